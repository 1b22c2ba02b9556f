// Rewriting the region ids of an instance's regions from a file of pattern rules, so that each
// use of an instanced combination can carry its own id.

#include <regex.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/cmd.h>
#include <tracer/raytrace.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <string>

extern "C" RT_EXPORT unsigned int rt_debug;

namespace {

// The rule file of the instance: the one the application set, else the database file name
// with everything from its last '.' replaced by ".regexp".
std::string rule_file_name(const struct rt_i *rtip) {
    if (rtip->rti_region_fix_file) return rtip->rti_region_fix_file;
    std::string name = (rtip->rti_db && rtip->rti_db->dbi_filename)
                           ? rtip->rti_db->dbi_filename
                           : "";
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name + ".regexp";
}

// Decimal integer from the start of the text; anything that is no number reads as 0.
// Out-of-range values wrap to int rather than overflow.
int leading_int(const char *s) { return (int)strtoll(s, NULL, 10); }

}  // namespace

void rt_regionfix(struct rt_i *rtip) {
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    const std::string file = rule_file_name(rtip);
    FILE *fp = fopen(file.c_str(), "rb");
    if (!fp) {
        if (rtip->rti_region_fix_file) zu_log("unable to open REGEXP file: %s\n", file.c_str());
        return;
    }
    zu_log("libtracer/rt_regionfix(%s):  Modifying instanced region-ids.\n", file.c_str());

    int linenum = 0;
    char *line;
    while ((line = rt_read_cmd(fp)) != NULL) {
        linenum++;
        char *tab = strchr(line, '\t');
        if (!tab) {
            zu_log("%s: missing TAB on line %d:\n%s\n", file.c_str(), linenum, line);
            zu_free(line, "rt_read_cmd command");
            continue;
        }
        *tab = '\0';
        const char *pattern = line;
        const char *repl = tab + 1;
        while (*repl == ' ' || *repl == '\t' || *repl == '\n' || *repl == '\r' ||
               *repl == '\v' || *repl == '\f')
            repl++;

        regex_t re;
        int err = regcomp(&re, pattern, 0);
        if (err != 0) {
            zu_log("%s: line %d, regcomp error '%d'\n", file.c_str(), linenum, err);
            zu_free(line, "rt_read_cmd command");
            continue;
        }

        struct region *rp;
        ZU_LIST_FOR(rp, region, &rtip->rti_regions) {
            ZU_CK_MAGIC(rp, RT_REGION_MAGIC, "struct region");
            // A region without a name has nothing to match.
            if (!rp->reg_name) continue;
            int m = regexec(&re, rp->reg_name, 0, NULL, 0);
            if (rt_debug & RT_DEBUG_INSTANCE)
                zu_log("'%s' %s '%s'\n", pattern, m == 0 ? "==" : "!=", rp->reg_name);
            if (m == REG_NOMATCH) continue;
            if (m != 0) {
                zu_log("%s: line %d, invalid regular expression\n", file.c_str(), linenum);
                break;
            }
            int oldid = rp->reg_regionid;
            int newid;
            if (strcmp(repl, "+uses") == 0) {
                newid = (int)((long long)oldid + rp->reg_instnum);
            } else if (repl[0] == '+') {
                newid = (int)((long long)oldid + leading_int(repl + 1));
            } else {
                newid = leading_int(repl);
                if (newid == 0)
                    zu_log("%s, line %d Warning:  new id = 0\n", file.c_str(), linenum);
            }
            if (rt_debug & RT_DEBUG_INSTANCE)
                zu_log("%s instance %ld:  region id changed from %d to %d\n", rp->reg_name,
                       rp->reg_instnum, oldid, newid);
            rp->reg_regionid = newid;
        }
        regfree(&re);
        zu_free(line, "rt_read_cmd command");
    }
    fclose(fp);
}

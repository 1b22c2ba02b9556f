// rmater: a material file, as wmater writes it, read back into the combinations it names.

#include <cstdio>
#include <cstring>
#include <string>

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_combtext_private.h"
#include "../ged_edit_cmds_private.h"
#include "../ged_private.h"

namespace {

constexpr int kLineMax = 256;  // 255 characters and the terminator

bool line_end(char c) { return c == '\0' || c == '\n'; }

// A token after blanks and tabs from *p: the text inside double quotes, or up to a blank, a
// tab or the end of the line. *p moves past its terminator; false when the line ends inside
// the token or right after it.
bool token(const char *&p, std::string &out) {
    while (*p == ' ' || *p == '\t') ++p;
    const char *end;
    if (*p == '"') {
        ++p;
        end = std::strchr(p, '"');
        if (!end) return false;
    } else {
        end = p;
        while (!line_end(*end) && *end != ' ' && *end != '\t') ++end;
        if (line_end(*end)) return false;
    }
    out.assign(p, (size_t)(end - p));
    p = end + 1;
    return !line_end(*p);
}

}  // namespace

int ged_rmater_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "filename";
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc != 2) return _ged_edit_usage(gedp, argv[0], usage, argc == 1 ? GED_HELP : GED_ERROR);
    FILE *fp = std::fopen(argv[1], "r");
    if (!fp) {
        zu_vls_printf(gedp->ged_result, "ged_rmater: Failed to read file - %s", argv[1]);
        return GED_ERROR;
    }
    struct db_i *dbip = gedp->dbip;
    bool failed = false;
    char line[kLineMax];
    while (zu_fgets(line, kLineMax, fp)) {
        const char *p = line;
        std::string name, shader;
        if (!token(p, name) || !token(p, shader)) continue;
        int r, g, b, set, inherit;
        if (std::sscanf(p, "%d%*c%d%*c%d%*c%d%*c%d", &r, &g, &b, &set, &inherit) != 5) continue;
        struct directory *dp = db_lookup(dbip, name.c_str(), 1);
        if (!dp) {
            zu_vls_printf(gedp->ged_result, "ged_rmater: Failed to find %s\n", name.c_str());
            failed = true;
            continue;
        }
        // Only combinations carry these settings.
        if (!(dp->d_flags & RT_DIR_COMB)) {
            zu_vls_printf(gedp->ged_result, "ged_rmater: %s is not a combination\n", name.c_str());
            failed = true;
            continue;
        }
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, dp, dbip, nullptr) != ID_COMBINATION) {
            zu_vls_printf(gedp->ged_result, "Database read error, aborting\n");
            failed = true;
            continue;
        }
        auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
        if (shader[0] == '-')
            zu_vls_trunc(&comb->shader, 0);
        else
            zu_vls_strcpy(&comb->shader, shader.c_str());
        comb->rgb[0] = (unsigned char)r;
        comb->rgb[1] = (unsigned char)g;
        comb->rgb[2] = (unsigned char)b;
        comb->rgb_set = (char)(unsigned char)set;
        comb->inherit = (char)(unsigned char)inherit;
        if (rt_db_put_internal(dp, dbip, &intern, nullptr) < 0) {
            zu_vls_printf(gedp->ged_result, "Database write error, aborting\n");
            failed = true;
        }
    }
    std::fclose(fp);
    return failed ? GED_ERROR : GED_OK;
}

// ASC plug-in: the ASCII dump of a geometry database. The v5 form is a sequence of Tcl-style
// commands ("title", "units", "put", "attr", "color"), one per logical line; reading it replays
// them through the database library's command calls.
//
// Every name, the title and every attribute word is written as one Tcl list element (braces
// when its braces balance and it does not end in a backslash, backslash escapes otherwise), so
// that any value reads back unchanged. The region-id colour table is written after the objects
// as "color <low> <high> <r> <g> <b>" lines. The v4 form (asc_v4) is read and written beside it;
// a v4 record that cannot be read or written ends the run with result 0.

#include <stdio.h>
#include <string.h>

#include <sstream>
#include <string>

#include <conv/gcv.h>
#include <tracer/cmd.h>
#include <tracer/attr_cmd.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/wdb.h>
#include <zu/avs.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/tcl_list.h>
#include <zu/units.h>
#include <zu/vls.h>

#include "asc_v4.h"

namespace {

constexpr uint32_t kMimeAsc = 12;  // ZU_MIME_MODEL_VND_ZARVIK_PLUS_ASC

// Accepts any non-null path without opening the file; whether the text is v5 or v4 is settled
// later, in asc_read.
int asc_can_read(const char *path) {
    if (!path) return 0;
    zu_log("asc can read: %s\n", path);
    return 1;
}

// ---- Reading ----

struct Scanner {
    // Braces open so far, kept from line to line so that a braced value can span several.
    int depth = 0;
    bool in_quote = false, escape = false, top_quote = false;

    void scan(const std::string &line) {
        if (depth == 0 && in_quote && top_quote) {
            for (char c : line) {
                if (escape) {
                    escape = false;
                } else if (c == '\\') {
                    escape = true;
                } else if (c == '"') {
                    in_quote = false;
                    return;
                }
            }
            return;
        }
        for (char c : line) {
            if (escape) {
                escape = false;
            } else if (c == '\\') {
                escape = true;
            } else if (in_quote) {
                if (c == '"') in_quote = false;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}') {
                // A surplus closing brace leaves the depth at 0; a negative depth would keep
                // complete() false and swallow the commands that follow.
                if (depth > 0) --depth;
            } else if (c == '"') {
                in_quote = true;
                if (depth == 0) top_quote = true;
            }
        }
    }
    // A command is whole once no quote and no brace is open. For example "attr set {a} note
    // {first" leaves depth 1, so read_v5 appends the next line before it parses.
    bool complete() const { return !in_quote && depth == 0; }
};

// Gathers lines until the scanner finds the command whole, splits it as a Tcl list and picks the
// call by its first word. The results of the calls are not looked at, so a command that fails does
// not end the read. Text still inside an open brace or quote at the end of input is dropped
// without being run.
void read_v5(gcv_context *context, FILE *fp) {
    zu_log("Reading v5...\n");
    rt_wdb *wdbp = wdb_dbopen(context->dbip, RT_WDB_TYPE_DB_INMEM);
    std::string command;
    Scanner sc;
    zu_vls line;
    zu_vls_init(&line);
    while (true) {
        zu_vls_trunc(&line, 0);
        if (zu_vls_gets(&line, fp) < 0) break;
        const std::string text = zu_vls_addr(&line);
        command += text;
        // The line break is put back so that a braced value spanning lines keeps it as part of the
        // value.
        command += '\n';
        sc.scan(text);
        if (!sc.complete()) continue;

        int argc = 0;
        char **argv = nullptr;
        // A blank line between commands counts as whole but holds no words, so it is reported here
        // too.
        if (zu_argv_from_tcl_list(command.c_str(), &argc, &argv) != 0 || argc < 1) {
            zu_log("Skipping invalid Tcl list command: %s\n", command.c_str());
        } else {
            const char **av = const_cast<const char **>(argv);
            const std::string word = argv[0];
            if (word == "attr")
                rt_cmd_attr(nullptr, context->dbip, argc, av);
            else if (word == "color")
                rt_cmd_color(nullptr, context->dbip, argc, av);
            else if (word == "put")
                rt_cmd_put(nullptr, wdbp, argc, av);
            else if (word == "title")
                rt_cmd_title(nullptr, context->dbip, argc, av);
            else if (word == "units")
                rt_cmd_units(nullptr, context->dbip, argc, av);
            else
                zu_log("Unknown command: %s\n", argv[0]);
        }
        if (argv) zu_free(argv, "tcl argv list");
        command.clear();
        // The next command starts with a fresh scanner, so no depth or escape state leaks into it.
        sc = Scanner();
    }
    zu_vls_free(&line);
}

int asc_read(gcv_context *context, const gcv_opts *opts, const void *, const char *path) {
    if (!context || !opts || !path) return 0;
    FILE *fp = fopen(path, "rb");
    if (!fp) {
        fprintf(stderr, "Unable to open %s for reading, skipping\n", path);
        return 1;
    }
    zu_vls line, trimmed;
    zu_vls_init(&line);
    zu_vls_init(&trimmed);
    int form = 0;  // 5 or 4 once decided
    // Looks for the first line that is neither blank nor starts with '#'; that line decides the
    // form. Without one, form stays 0, nothing is read and the result is 1.
    while (!form) {
        zu_vls_trunc(&line, 0);
        if (zu_vls_gets(&line, fp) < 0) break;
        printf("%s\n", zu_vls_addr(&line));
        zu_vls_trunc(&trimmed, 0);
        zu_vls_strcat(&trimmed, zu_vls_addr(&line));
        zu_vls_trimspace(&trimmed);
        const char *t = zu_vls_addr(&trimmed);
        if (!*t || *t == '#') continue;
        // Text from asc_write opens with its title command, so "title {Car}" gives 5, while a v4
        // identity line such as "I 1 v4" gives 4.
        form = (strncmp(t, "title", 5) == 0 || strncmp(t, "put ", 4) == 0) ? 5 : 4;
    }
    zu_vls_free(&line);
    zu_vls_free(&trimmed);
    int ret = 1;
    if (form) {
        // The deciding line is itself a command or a record, so the chosen reader has to start
        // again from the first byte.
        fseek(fp, 0, SEEK_SET);
        if (form == 5)
            read_v5(context, fp);
        else if (asc_v4_read(context->dbip, fp) < 0)
            ret = 0;
    }
    fclose(fp);
    return ret;
}

// ---- Writing ----

// One Tcl list element that reads back as `s`.
std::string tcl_element(const std::string &s) {
    int depth = 0;
    bool balanced = true;
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash takes the next character with it, so an escaped brace does not count towards
        // the balance.
        if (s[i] == '\\') {
            ++i;
        } else if (s[i] == '{') {
            // Order matters as well as number: "a}b{" has one brace of either kind, but its first
            // brace takes the depth to -1 and rules the braced form out.
            ++depth;
        } else if (s[i] == '}' && --depth < 0) {
            balanced = false;
            break;
        }
    }
    // A final backslash would escape the closing brace added here. An empty string becomes "{}",
    // which still reads back as one word.
    if (balanced && depth == 0 && (s.empty() || s.back() != '\\')) return "{" + s + "}";
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\n': out += "\\n"; continue;
        case '\t': out += "\\t"; continue;
        case '{': case '}': case '[': case ']': case '$': case '"': case '\\': case ';': case ' ':
            out += '\\';
            break;
        default:
            break;
        }
        out += c;
    }
    return out;
}

// Puts all pairs of one object on a single "attr set" command. The lead is written as it stands,
// so the caller passes a finished list element. The command's start is held back until a pair
// survives the filter, so a set without usable pairs writes nothing.
void write_attrs(FILE *fp, const char *lead, const zu_attribute_value_set &avs, bool global) {
    bool first = true;
    for (size_t i = 0; i < avs.count; ++i) {
        const char *n = avs.avp[i].name;
        const char *v = avs.avp[i].value ? avs.avp[i].value : "";
        if (!n || !*n) continue;
        // These global attributes have commands of their own: asc_write prints title and units at
        // the top and the colour table after the objects.
        if (global && (!strcmp(n, "title") || !strcmp(n, "units") ||
                       !strncmp(n, "regionid_colortable", 19)))
            continue;
        if (first) fprintf(fp, "attr set %s", lead);
        first = false;
        fprintf(fp, " %s %s", tcl_element(n).c_str(), tcl_element(v).c_str());
    }
    if (!first) fputc('\n', fp);
}

// The colour table as "color" commands: groups of five words.
void write_colors(FILE *fp, const char *table) {
    int argc = 0;
    char **argv = nullptr;
    // The table is a list of lists: "{1 10 255 0 0} {11 20 0 255 0}" gives two color lines, the
    // first "color 1 10 255 0 0". A group without exactly five words is left out.
    if (zu_argv_from_tcl_list(table, &argc, &argv) == 0) {
        for (int i = 0; i < argc; ++i) {
            int c = 0;
            char **w = nullptr;
            if (zu_argv_from_tcl_list(argv[i], &c, &w) == 0 && c == 5)
                fprintf(fp, "color %s %s %s %s %s\n", w[0], w[1], w[2], w[3], w[4]);
            if (w) zu_free(w, "tcl argv list");
        }
    }
    if (argv) zu_free(argv, "tcl argv list");
}

int asc_write(gcv_context *context, const gcv_opts *opts, const void *, const char *path) {
    if (!context || !opts || !path) return 0;
    db_i *dbip = context->dbip;
    // Databases of version 4 and below go to the v4 writer, whose -1 becomes the filter result 0.
    if (db_version(dbip) <= 4) return asc_v4_write(context, path) < 0 ? 0 : 1;
    FILE *fp = fopen(path, "wb");
    if (!fp) {
        zu_log("Could not open %s for writing.\n", path);
        return 1;
    }
    if (!dbip->dbi_title || !*dbip->dbi_title)
        fprintf(fp, "title {Untitled Zarvik Database}\n");
    else
        fprintf(fp, "title %s\n", tcl_element(dbip->dbi_title).c_str());
    if (const char *u = zu_units_string(dbip->dbi_local2base)) fprintf(fp, "units %s\n", u);

    std::string colors;
    for (int b = RT_DBNHASH - 1; b >= 0; --b) {
        for (directory *dp = db_dirptr(dbip, b); dp; dp = dp->d_next) {
            const std::string name = tcl_element(dp->d_namep);
            // This object carries the database-wide attributes and no geometry, so it gets an
            // "attr" line and no "put".
            if (dp->d_major_type == 2 && dp->d_minor_type == 0) {
                zu_attribute_value_set avs;
                zu_avs_init_empty(&avs);
                if (db5_get_attributes(dbip, &avs, dp) < 0) {
                    zu_log("Failed to find any attributes on _GLOBAL\n");
                    zu_avs_free(&avs);
                    continue;
                }
                write_attrs(fp, "{_GLOBAL}", avs, true);
                // Copied into a string of its own because the attribute set is freed before the
                // table is written.
                if (const char *t = zu_avs_get(&avs, "regionid_colortable")) colors = t;
                zu_avs_free(&avs);
                continue;
            }
            rt_db_internal ip;
            if (rt_db_get_internal(&ip, dp, dbip, nullptr) < 0) {
                zu_log("Unable to read '%s', skipping\n", dp->d_namep);
                continue;
            }
            if (!ip.idb_functab || !ip.idb_functab->ft_get) {
                zu_log("Unable to get '%s' (unimplemented), skipping\n", dp->d_namep);
                rt_db_free_internal(&ip);
                continue;
            }
            zu_vls text;
            zu_vls_init(&text);
            bool ok = true;
            // For a combination just the tree is asked for; the region flag comes from the
            // directory entry, and the other properties follow through the attribute line.
            if (dp->d_flags & RT_DIR_COMB) {
                if (ip.idb_functab->ft_get(&text, &ip, "tree") != 0) {
                    ok = false;
                } else {
                    fprintf(fp, "put %s comb region %s tree {%s}\n", name.c_str(),
                            (dp->d_flags & RT_DIR_REGION) ? "yes" : "no", zu_vls_addr(&text));
                }
            } else if (ip.idb_minor_type == ID_CONSTRAINT) {
                fprintf(fp, "put %s \n", name.c_str());
            } else if (ip.idb_functab->ft_get(&text, &ip, nullptr) != 0) {
                ok = false;
            } else {
                fprintf(fp, "put %s %s\n", name.c_str(), zu_vls_addr(&text));
            }
            if (!ok) {
                // On failure the text buffer is logged as the reason, so it must not be freed
                // before this point.
                zu_log("Unable to export '%s', skipping: %s\n", dp->d_namep, zu_vls_addr(&text));
            } else if (ip.idb_attrs.magic == ZU_AVS_MAGIC && ip.idb_attrs.count > 0) {
                // The attribute line comes after the object's "put" because reading replays the
                // commands in order and the object has to exist first. The magic is tested before
                // the count is relied on.
                write_attrs(fp, name.c_str(), ip.idb_attrs, false);
            }
            zu_vls_free(&text);
            rt_db_free_internal(&ip);
        }
    }
    if (!colors.empty()) write_colors(fp, colors.c_str());
    fclose(fp);
    return 1;
}

// The reader and the writer share one model code; the null option functions mean that neither
// takes options of its own.
const gcv_filter asc_reader = {"ASC Reader", GCV_FILTER_READ, kMimeAsc, asc_can_read,
                               nullptr, nullptr, asc_read};
const gcv_filter asc_writer = {"ASC Writer", GCV_FILTER_WRITE, kMimeAsc, nullptr,
                               nullptr, nullptr, asc_write};
const gcv_filter *const filters[] = {&asc_reader, &asc_writer, nullptr};
const gcv_plugin plugin = {filters};

}  // namespace

// Hands out static data, so the caller has nothing to free.
GCV_PLUGIN_EXPORT const gcv_plugin *gcv_plugin_info() {
    return &plugin;
}

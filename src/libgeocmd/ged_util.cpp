// Helpers shared by the commands: the result lines and command help.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <geocmd/dbi_state.h>
#include "dbi_state/dbi_state_private.h"
#include <geocmd/subcmd.h>
#include <geocmd/util.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/internal.h>
#include <tracer/functab.h>
#include <zn/defines.h>
#include <zu/avs.h>
#include <zu/cmd.h>
#include <zu/external.h>
#include <zu/sort.h>
#include <zu/tcl_list.h>
#include <zu/units.h>
#include <zv/display_list.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/ptbl.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "ged_private.h"

// Gives the commands their shared services: an owned list of result lines, help and dispatch for
// subcommands, and listings and lookups of database objects. The subcommand code comes in two
// forms, one driven by a table of functions and one by a map of objects, and both print through
// help_heading and help_names. Text for the user is mostly appended to ged_result, while the
// return value carries success or a count. Several helpers hand back memory that the caller must
// release.
const char *_ged_src_path(const char *file) {
    // The result points into the caller's string and lives as long as it does:
    // "/a/src/libgeocmd/b.cpp" gives "src/libgeocmd/b.cpp". Without a match the input comes back
    // unchanged, null included.
    const char *p = file ? std::strstr(file, "src/libgeocmd/") : nullptr;
    return p ? p : file;
}

// ---- Result lines ----

extern "C" int _ged_results_add(struct ged_results *results, const char *result_string) {
    // A null line counts as success with nothing added, even when results is null too, because
    // this test comes first.
    if (!result_string) return 0;
    if (!results) return 1;
    if (!results->results_tbl || results->results_tbl->l.magic != ZU_PTBL_MAGIC) return 1;
    // The table owns this copy, and ged_results_clear frees it; the caller keeps its own string.
    zu_ptbl_ins(results->results_tbl, zu_strdupm(result_string, "result line"));
    return 0;
}

extern "C" int ged_results_ret(struct ged_results *results) {
    return results ? results->ret : 1;
}

extern "C" size_t ged_results_count(struct ged_results *results) {
    if (!results || !results->results_tbl) return 0;
    return static_cast<size_t>(results->results_tbl->count);
}

// Checks nothing: results and its table must exist and index must be below ged_results_count. The
// line still belongs to the table, so the pointer is dead after a clear or free.
extern "C" const char *ged_results_get(struct ged_results *results, size_t index) {
    return static_cast<const char *>(ZU_PTBL_GET(results->results_tbl, index));
}

extern "C" void ged_results_clear(struct ged_results *results) {
    if (!results || !results->results_tbl) return;
    zu_ptbl *t = results->results_tbl;
    // The counter is signed so that the downward loop can end at -1; an empty table starts there
    // and skips the loop.
    for (int64_t k = t->count - 1; k >= 0; k--) {
        void *line = ZU_PTBL_GET(t, k);
        if (line) zu_free(line, "result line");
    }
    // Drops the freed pointers from the table but keeps the table itself, so new lines can be
    // added afterwards.
    zu_ptbl_reset(t);
}

extern "C" void ged_results_free(struct ged_results *results) {
    if (!results || !results->results_tbl) return;
    ged_results_clear(results);
    zu_ptbl_free(results->results_tbl);
    zu_free(results->results_tbl, "results_tbl");
    // Makes a second call harmless and lets the other functions that test the table see that it is
    // gone. The ged_results structure itself is not freed here.
    results->results_tbl = nullptr;
}

// ---- Help ----

extern "C" void _ged_cmd_help(struct ged *gedp, const char *usage, struct zu_opt_desc *d) {
    if (!gedp || !gedp->ged_result) return;
    // The usage text goes through "%s" so that a percent sign in it is printed and not read as a
    // format.
    zu_vls_printf(gedp->ged_result, "%s", usage ? usage : "");
    char *option_help = d ? zu_opt_describe(d, nullptr) : nullptr;
    if (option_help) {
        zu_vls_printf(gedp->ged_result, "Options:\n%s\n", option_help);
        zu_free(option_help, "help str");
    }
}

// ---- Subcommands ----

namespace {

using zu_cmdtab_handler = int (*)(void *, int, const char **);

// The rows of a table grouped by function: each function's row names in ascending byte order,
// joined with ",".
std::map<zu_cmdtab_handler, std::string> joined_names(const struct zu_cmdtab *cmds) {
    std::map<zu_cmdtab_handler, std::set<std::string>> names;
    // The table ends at a row with a null command. Rows sharing a function are aliases: "ls" and
    // "list" with one handler become "list,ls", and a name entered twice appears once.
    for (const zu_cmdtab *c = cmds; c->command; c++) names[c->handler].insert(c->command);
    std::map<zu_cmdtab_handler, std::string> joined;
    for (const auto &g : names) {
        std::string j;
        for (const auto &n : g.second) {
            if (!j.empty()) j += ",";
            j += n;
        }
        joined[g.first] = j;
    }
    return joined;
}

void help_heading(struct ged *gedp, struct zu_opt_desc *gopts, const char *cmdname,
                  const char *cmdargs) {
    zu_vls_printf(gedp->ged_result, "%s %s\n", cmdname, cmdargs ? cmdargs : "");
    char *option_help = zu_opt_describe(gopts, nullptr);
    if (option_help) {
        zu_vls_printf(gedp->ged_result, "Options:\n%s\n", option_help);
        zu_free(option_help, "help str");
    }
    zu_vls_printf(gedp->ged_result, "Available subcommands:\n");
}

// "  names" padded so that the descriptions line up two blanks after the longest group.
void help_names(struct ged *gedp, const std::string &names, size_t width) {
    // width must be the longest group's length, since a shorter one would make the unsigned
    // subtraction wrap. With width 7, "ls" is followed by 7 blanks and a name of 7 characters by
    // 2.
    zu_vls_printf(gedp->ged_result, "  %s%*s", names.c_str(),
                  static_cast<int>(width - names.size() + 2), " ");
}

}  // namespace

extern "C" int _ged_subcmd_help(struct ged *gedp, struct zu_opt_desc *gopts,
                                const struct zu_cmdtab *cmds, const char *cmdname,
                                const char *cmdargs, void *gd, int argc, const char **argv) {
    if (!gedp || !gopts || !cmds || !cmdname) return GED_ERROR;

    // The word "help" itself is not looked up as a subcommand here but falls through to the full
    // list, as does an empty argument list.
    if (argc > 0 && argv && argv[0] && std::strcmp(argv[0], "help") != 0) {
        // Help of one subcommand: {name, "--print-help", further arguments...}.
        std::vector<const char *> av;
        av.push_back(argv[0]);
        av.push_back("--print-help");
        for (int k = 1; k < argc; k++) av.push_back(argv[k]);
        av.push_back(nullptr);
        int ret = GED_ERROR;
        // The count grows by one for the inserted flag, and the closing null is not counted: {"a",
        // "x"} becomes {"a", "--print-help", "x"} with a count of 3.
        if (zu_cmd(cmds, argc + 1, av.data(), 0, gd, &ret) != 0) return GED_ERROR;
        return ret;
    }

    help_heading(gedp, gopts, cmdname, cmdargs);
    auto joined = joined_names(cmds);
    size_t width = 0;
    for (const auto &j : joined) width = std::max(width, j.second.size());
    std::set<zu_cmdtab_handler> listed;
    for (const zu_cmdtab *c = cmds; c->command; c++) {
        // Aliases share one line, placed where the first of them stands in the table; later rows
        // with the same function are skipped.
        if (!listed.insert(c->handler).second) continue;
        help_names(gedp, joined[c->handler], width);
        if (std::strcmp(c->command, "help") == 0) {
            zu_vls_printf(gedp->ged_result, "print help and exit\n");
        } else {
            // The subcommand itself is run to print its purpose, so each handler must answer this
            // flag with one finished line, newline included. Its return value does not affect the
            // listing.
            const char *av[] = {c->command, "--print-purpose", nullptr};
            int ret = 0;
            zu_cmd(cmds, 2, av, 0, gd, &ret);
        }
    }
    return GED_OK;
}

extern "C" int _ged_subcmd_exec(struct ged *gedp, struct zu_opt_desc *gopts,
                                const struct zu_cmdtab *cmds, const char *cmdname,
                                const char *cmdargs, void *gd, int argc, const char **argv,
                                int help, int cmd_pos) {
    if (!gedp || !gopts || !cmds || !cmdname) return GED_ERROR;
    if (help) {
        // Help starts at the subcommand's position, so options before it are left out: with argc 5
        // and cmd_pos 2, three arguments are passed on. The outcome of the help call is dropped
        // and the request ends in GED_OK.
        if (cmd_pos >= 0)
            _ged_subcmd_help(gedp, gopts, cmds, cmdname, cmdargs, gd, argc - cmd_pos,
                             argv + cmd_pos);
        else
            _ged_subcmd_help(gedp, gopts, cmds, cmdname, cmdargs, gd, 0, nullptr);
        return GED_OK;
    }
    if (cmd_pos < 0) {
        zu_vls_printf(gedp->ged_result, ": no valid subcommand specified\n");
        _ged_subcmd_help(gedp, gopts, cmds, cmdname, cmdargs, gd, 0, nullptr);
        return GED_ERROR;
    }
    // Two results are kept apart: the return value of zu_cmd tells whether the call could be
    // dispatched, and ret receives what the subcommand returned.
    int ret = GED_ERROR;
    if (argc < 1 || !argv || zu_cmd(cmds, argc, argv, 0, gd, &ret) != 0) {
        zu_vls_printf(gedp->ged_result, "subcommand %s not defined",
                      (argc > 0 && argv && argv[0]) ? argv[0] : "");
        return GED_ERROR;
    }
    return ret;
}

int _ged_subcmd2_help(struct ged *gedp, struct zu_opt_desc *gopts,
                      const std::map<std::string, ged_subcmd *> &subcmds, const char *cmdname,
                      const char *cmdargs, int argc, const char **argv) {
    if (!gedp || !gopts || !cmdname) return GED_ERROR;
    if (argc > 0 && argv && argv[0] && std::strcmp(argv[0], "help") != 0) {
        auto it = subcmds.find(argv[0]);
        // An unknown name and a name mapped to null are treated alike: GED_ERROR without any text,
        // so the caller has to report it.
        if (it == subcmds.end() || !it->second) return GED_ERROR;
        zu_vls_printf(gedp->ged_result, "%s", it->second->usage().c_str());
        return GED_OK;
    }
    help_heading(gedp, gopts, cmdname, cmdargs);
    // The map is ordered by address, which does not matter because it is only searched and
    // measured. The order of the printed lines comes from walking subcmds by name.
    std::map<ged_subcmd *, std::string> joined;
    for (const auto &e : subcmds) {
        std::string &j = joined[e.second];
        if (!j.empty()) j += ",";
        j += e.first;  // the map walks its names in ascending byte order
    }
    size_t width = 0;
    for (const auto &j : joined) width = std::max(width, j.second.size());
    std::set<ged_subcmd *> listed;
    for (const auto &e : subcmds) {
        if (!listed.insert(e.second).second) continue;
        help_names(gedp, joined[e.second], width);
        // A name mapped to a null object is still listed, with an empty purpose.
        zu_vls_printf(gedp->ged_result, "%s\n", e.second ? e.second->purpose().c_str() : "");
    }
    return GED_OK;
}

// ---- Listings ----

extern "C" void _ged_vls_col_pr4v(struct zu_vls *vls, struct directory **list_of_names,
                                  size_t num_in_list, int no_decorate, int ssflag) {
    if (!vls || !list_of_names || num_in_list == 0) return;
    // The elements are pointers, so the comparison gets pointers to pointers. Sizes are compared
    // and not subtracted, because a size_t difference need not fit the int result.
    auto by_size = [](const void *a, const void *b, void *) {
        size_t la = (*static_cast<directory *const *>(a))->d_len;
        size_t lb = (*static_cast<directory *const *>(b))->d_len;
        return la < lb ? -1 : (la > lb ? 1 : 0);
    };
    auto by_name = [](const void *a, const void *b, void *) {
        return zu_strcmp((*static_cast<directory *const *>(a))->d_namep,
                         (*static_cast<directory *const *>(b))->d_namep);
    };
    // The sort works on the caller's own array, which stays in the new order after the call.
    if (ssflag)
        zu_sort(list_of_names, num_in_list, sizeof(directory *), by_size, nullptr);
    else
        zu_sort(list_of_names, num_in_list, sizeof(directory *), by_name, nullptr);

    size_t longest = 0;
    for (size_t k = 0; k < num_in_list; k++)
        longest = std::max(longest, std::strlen(list_of_names[k]->d_namep));
    // A column takes the longest name, counted as at least 16, plus 4, but no more than 80, so
    // there is always at least one column. Ten names of up to 10 characters give width 20, 4
    // columns and (10 + 3) / 4 = 3 lines.
    const size_t width = std::min<size_t>(std::max<size_t>(longest, 16) + 4, 80);
    const size_t columns = 80 / width;
    const size_t lines = (num_in_list + columns - 1) / columns;

    for (size_t i = 0; i < lines; i++) {
        for (size_t j = 0; j < columns; j++) {
            // Entries run down the columns, not across. With ten entries on 3 lines, the first
            // line shows entries 0, 3, 6 and 9 and the second 1, 4 and 7.
            size_t idx = i + j * lines;
            if (idx >= num_in_list) break;
            const directory *dp = list_of_names[idx];
            size_t used = std::strlen(dp->d_namep);
            zu_vls_strcat(vls, dp->d_namep);
            // An entry with both flags gets "/R". The marks count towards used, so the next column
            // still lines up; the gap of 4 leaves room for them.
            if (!no_decorate) {
                if (dp->d_flags & RT_DIR_COMB) {
                    zu_vls_putc(vls, '/');
                    used++;
                }
                if (dp->d_flags & RT_DIR_REGION) {
                    zu_vls_putc(vls, 'R');
                    used++;
                }
            }
            // True for the last entry of a line, which gets a newline in place of padding. Since
            // columns * lines is at least num_in_list, every line gets here.
            if (idx + lines >= num_in_list) {
                zu_vls_putc(vls, '\n');
                break;
            }
            if (used < width) zu_vls_spaces(vls, width - used);
        }
    }
}

extern "C" int _ged_sort_existing_objs(struct db_i *dbip, int argc, const char *argv[],
                                       struct directory **dpa) {
    if (!dbip) return 1;
    // Two lists keep the given order within each group: {"a", "x", "b"} with "x" missing becomes
    // {"a", "b", "x"} and the result is 1.
    std::vector<const char *> found, missing;
    std::vector<directory *> entries;
    for (int k = 0; k < argc; k++) {
        directory *dp = db_lookup(dbip, argv[k], 0);
        if (dp) {
            found.push_back(argv[k]);
            entries.push_back(dp);
        } else {
            missing.push_back(argv[k]);
        }
    }
    size_t pos = 0;
    for (const char *n : found) argv[pos++] = n;
    for (const char *n : missing) argv[pos++] = n;
    // After the reordering dpa[k] belongs to argv[k]. Only the slots of found names are written,
    // so dpa needs room for as many entries as may be found, up to argc.
    if (dpa)
        for (size_t k = 0; k < entries.size(); k++) dpa[k] = entries[k];
    return static_cast<int>(missing.size());
}

extern "C" size_t ged_who_argc(struct ged *gedp) {
    if (gedp && gedp->ged_new_draw) {
        if (!gedp->ged_current_view || !gedp->dbi_state) return 0;
        return gedp->dbi_state->get_view_state(gedp->ged_current_view)->all_collapsed.size();
    }
    // Counts every entry of the display list, including those ged_who_argv leaves out, so for such
    // a list the number is an upper bound on the paths it yields.
    if (!gedp || !gedp->i || !gedp->i->ged_gdp || !gedp->i->ged_gdp->gd_headDisplay) return 0;
    return static_cast<size_t>(zu_list_len(gedp->i->ged_gdp->gd_headDisplay));
}

extern "C" int ged_who_argv(struct ged *gedp, char **start, const char **end) {
    if (!gedp) return 0;
    char **vp = start;
    if (gedp->ged_new_draw) {
        if (!gedp->ged_current_view || !gedp->dbi_state) return 0;
        // The collapsed drawn paths of every mode, in natural order
        ZViewState *vs = gedp->dbi_state->get_view_state(gedp->ged_current_view);
        for (const std::string &text : vs->list_drawn_paths(-1, true)) {
            if (!start || static_cast<const void *>(vp) >= static_cast<const void *>(end)) {
                zu_vls_printf(gedp->ged_result,
                              "INTERNAL ERROR: ged_who_argv() ran out of space at %s\n",
                              text.c_str());
                break;
            }
            *vp++ = zu_strdupm(text.c_str(), "ged_who_argv");
        }
    }
    zu_list *head = (gedp->i && gedp->i->ged_gdp) ? gedp->i->ged_gdp->gd_headDisplay : nullptr;
    if (!head) return 0;
    if (!start || !end) {
        zu_vls_printf(gedp->ged_result, "INTERNAL ERROR: ged_who_argv() called with NULL args\n");
        return 0;
    }
    display_list *gdlp;
    ZU_LIST_FOR(gdlp, display_list, head) {
        // Entries without a directory record, or whose record has the phony address, do not stand
        // for an object stored in the database and are not reported.
        if (!gdlp->dl_leaf || gdlp->dl_leaf->d_addr == RT_DIR_PHONY_ADDR) continue;
        if (static_cast<const void *>(vp) >= static_cast<const void *>(end)) {
            zu_vls_printf(gedp->ged_result,
                          "INTERNAL ERROR: ged_who_argv() ran out of space at %s\n",
                          gdlp->dl_leaf->d_namep);
            break;
        }
        *vp++ = zu_strdupm(zu_vls_cstr(&gdlp->dl_pathname), "ged_who_argv");
    }
    // The closing null is written only if a slot is left, so a caller relying on it must provide
    // one slot more than there are paths. The returned count does not include it, and the copied
    // strings are the caller's to free.
    if (static_cast<const void *>(vp) < static_cast<const void *>(end)) *vp = nullptr;
    return static_cast<int>(vp - start);
}

extern "C" void _ged_do_list(struct ged *gedp, struct directory *dp, int verbose) {
    if (!gedp || !dp) return;
    RT_CK_DBI(gedp->dbip);
    struct zu_vls *out = gedp->ged_result;

    // Such an object holds attributes and no geometry, so it is handled before the import below.
    if (dp->d_major_type == DB5_MAJORTYPE_ATTRIBUTE_ONLY) {
        zu_vls_printf(out, "%s: global attributes object\n", dp->d_namep);
        struct zu_attribute_value_set avs;
        zu_avs_init_empty(&avs);
        if (db5_get_attributes(gedp->dbip, &avs, dp)) {
            zu_vls_printf(out, "Cannot get attributes for %s\n", dp->d_namep);
            zu_avs_free(&avs);
            return;
        }
        // Testing before decrementing lets the unsigned index run from count - 1 down to 0 and
        // skips an empty set. The attributes come out last first.
        for (size_t k = avs.count; k-- > 0;) {
            const zu_attribute_value_pair &p = avs.avp[k];
            const char *value = p.value ? p.value : "";
            if (std::strcmp(p.name, "units") == 0) {
                const char *units = zu_units_string(std::atof(value));
                if (units)
                    zu_vls_printf(out, "\tunits: %s\n", units);
                else
                    zu_vls_printf(out, "\tunits: Unrecognized units\n");
            } else {
                zu_vls_printf(out, "\t%s: %s\n", p.name, value);
            }
        }
        zu_avs_free(&avs);
        return;
    }

    struct rt_db_internal intern;
    // Must come before the import, because the failure path frees intern as well and needs it in a
    // defined state.
    RT_DB_INTERNAL_INIT(&intern);
    if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) {
        zu_vls_printf(out, "rt_db_get_internal(%s) failure\n", dp->d_namep);
        rt_db_free_internal(&intern);
        return;
    }
    zu_vls_printf(out, "%s:  ", dp->d_namep);
    // The order of the tests matters: a missing function table or describe function is found
    // before the call. All three cases give the same message, after the name already printed
    // above.
    if (!intern.idb_functab || !intern.idb_functab->ft_describe ||
        intern.idb_functab->ft_describe(out, &intern, verbose, gedp->dbip->dbi_base2local) < 0)
        zu_vls_printf(out, "%s: describe error\n", dp->d_namep);
    rt_db_free_internal(&intern);
}

extern "C" struct directory **_ged_build_dpp(struct ged *gedp, const char *path) {
    if (!gedp || !path) return nullptr;
    // Each '/'-separated piece is followed by one blank, and the text is read as a list.
    std::string text;
    // "/a/b" becomes " a b ", which reads as the two elements "a" and "b".
    for (const char *c = path; *c; c++) text += (*c == '/') ? ' ' : *c;
    text += ' ';
    int ac = 0;
    char **av = nullptr;
    if (zu_argv_from_tcl_list(text.c_str(), &ac, &av) != 0) {
        zu_vls_printf(gedp->ged_result, "-1");
        return nullptr;
    }
    int first = 0, last = ac;
    // Drops an empty element at either end. The range is tested again for the second one, so a
    // single empty element is removed once and leaves an empty range.
    if (last > first && av[first][0] == '\0') first++;
    if (last > first && av[last - 1][0] == '\0') last--;
    // The extra zeroed slot ends the array with a null, so an empty path yields an array holding
    // just that null. The caller frees the array; the directory entries stay with the database.
    auto *dpp = static_cast<directory **>(
        zu_calloc(static_cast<size_t>(last - first) + 1, sizeof(directory *), "_ged_build_dpp"));
    for (int k = first; k < last; k++) {
        directory *dp = gedp->dbip ? db_lookup(gedp->dbip, av[k], 0) : nullptr;
        // One unknown name, or no open database, discards the whole array: the caller gets either
        // the full path or null with "-1" in the result.
        if (!dp) {
            zu_vls_printf(gedp->ged_result, "-1");
            zu_free(dpp, "_ged_build_dpp");
            zu_free(av, "_ged_build_dpp argv");
            return nullptr;
        }
        dpp[k - first] = dp;
    }
    zu_free(av, "_ged_build_dpp argv");
    return dpp;
}

extern "C" struct directory **_ged_dir_getspace(struct db_i *dbip, size_t num_entries) {
    // Zero asks for room for the whole database, so all hash chains are walked and counted. A
    // nonzero number is taken as it is.
    if (num_entries == 0 && dbip) {
        for (int b = 0; b < RT_DBNHASH; b++)
            for (directory *dp = db_dirptr(dbip, b); dp; dp = dp->d_next) num_entries++;
    }
    // The one extra slot leaves room for a closing null and keeps the request above zero bytes.
    // The slots are not initialised, so the caller must fill them before reading.
    return static_cast<directory **>(
        zu_malloc((num_entries + 1) * sizeof(directory *), "_ged_dir_getspace"));
}

// Tests whether an object survives being exported and imported again in the database's own format
// version. Only the success of both steps counts; the result is not compared with the original. A
// type lacking either function for that version gives false.
bool _ged_reads_back(const struct rt_db_internal *ip, struct db_i *dbip) {
    const struct rt_functab *ft = ip->idb_functab;
    if (!ft) return false;
    const bool v5 = db_version(dbip) >= 5;
    auto exporter = v5 ? ft->ft_export5 : ft->ft_export4;
    auto importer = v5 ? ft->ft_import5 : ft->ft_import4;
    if (!exporter || !importer) return false;
    struct zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    struct rt_db_internal back;
    RT_DB_INTERNAL_INIT(&back);
    bool ok = exporter(&ext, ip, 1.0, dbip) >= 0;
    // Runs only after a successful export, since ext has no usable data otherwise.
    if (ok) ok = importer(&back, &ext, zn_mat_identity, dbip) >= 0;
    // The importer may have filled back or not, so it is freed only if it holds an object. ext is
    // released on both outcomes.
    if (back.idb_ptr) rt_db_free_internal(&back);
    zu_free_external(&ext);
    return ok;
}

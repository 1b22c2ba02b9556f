// mv (move), mvall (move_all) and prefix: renaming one object (and the drawn paths that start
// with it), renaming an object and every reference to it (members, extrusion sketches, drawn
// path components; also from a mapping file, or only listing the uses), and prefixing names.

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <geocmd/display_list.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/extrude.h>
#include <tracer/tree.h>
#include <zu/argv.h>
#include <zu/getopt.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "ged_edit_cmds_private.h"
#include "ged_private.h"

namespace {

constexpr size_t kV4NameLen = 16;

bool is_v4(struct db_i *dbip) { return db_version(dbip) == 4; }

std::vector<std::string> split_path(const std::string &path) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (true) {
        const size_t next = path.find('/', pos);
        out.push_back(path.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    return out;
}

// Rewrites the drawn paths: the first component only (first_only), else every component.
void rename_drawn(struct ged *gedp, const char *from, const char *to, bool first_only) {
    struct zu_list *hdlp = ged_dl(gedp);
    if (!hdlp) return;
    for (struct zu_list *l = hdlp->forw; l != hdlp; l = l->forw) {
        auto *gdlp = reinterpret_cast<struct display_list *>(l);
        std::vector<std::string> comps = split_path(zu_vls_cstr(&gdlp->dl_pathname));
        bool changed = false;
        for (size_t k = 0; k < comps.size() && (!first_only || k == 0); ++k) {
            if (comps[k] == from) {
                comps[k] = to;
                changed = true;
            }
        }
        if (!changed) continue;
        std::string joined = comps[0];
        for (size_t k = 1; k < comps.size(); ++k) joined += "/" + comps[k];
        zu_vls_strcpy(&gdlp->dl_pathname, joined.c_str());
    }
}

// Renames a directory entry and rewrites the object under its new name. GED_OK, or GED_ERROR
// with the failing step's report (rename_msg names the new name with %s).
int rename_object(struct ged *gedp, struct directory *dp, const char *to, const char *rename_msg,
                  bool read_first) {
    struct db_i *dbip = gedp->dbip;
    struct rt_db_internal intern;
    if (read_first && rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database read error, aborting");
        return GED_ERROR;
    }
    if (db_rename(dbip, dp, to) < 0) {
        if (read_first) rt_db_free_internal(&intern);
        zu_vls_printf(gedp->ged_result, rename_msg, to);
        return GED_ERROR;
    }
    if (!read_first && rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database read error, aborting");
        return GED_ERROR;
    }
    if (rt_db_put_internal(dp, dbip, &intern, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database write error, aborting");
        return GED_ERROR;
    }
    return GED_OK;
}

template <class F>
void each_entry(struct db_i *dbip, F f) {
    for (int bucket = 0; bucket < RT_DBNHASH; ++bucket)
        for (struct directory *dp = db_dirptr(dbip, bucket); dp; dp = dp->d_next) f(dp);
}

// One rename of move_all (or, with list set, the listing of the uses of from).
int mvall_one(struct ged *gedp, const char *from, const char *to, bool list) {
    struct db_i *dbip = gedp->dbip;
    if (strchr(to, '/')) {
        zu_vls_printf(gedp->ged_result, "%s: destination name may not contain slashes", to);
        return GED_ERROR;
    }
    struct directory *dp = db_lookup(dbip, from, 1);
    if (dp && db_lookup(dbip, to, 0)) {
        zu_vls_printf(gedp->ged_result, "%s: already exists", to);
        return GED_ERROR;
    }
    long count = 0;

    if (dp && dp->d_major_type == DB5_MAJORTYPE_ZARVIK && dp->d_minor_type == ID_SKETCH) {
        each_entry(dbip, [&](struct directory *edp) {
            if (edp->d_major_type != DB5_MAJORTYPE_ZARVIK || edp->d_minor_type != ID_EXTRUDE)
                return;
            struct rt_db_internal intern;
            if (rt_db_get_internal(&intern, edp, dbip, nullptr) < 0) {
                zu_log("WARNING: Can't get extrude %s?\n", edp->d_namep);
                return;
            }
            auto *extr = static_cast<struct rt_extrude_internal *>(intern.idb_ptr);
            if (zu_strcmp(extr->sketch_name, from) != 0) {
                rt_db_free_internal(&intern);
                return;
            }
            if (list) {
                zu_vls_printf(gedp->ged_result, "%s ", edp->d_namep);
                rt_db_free_internal(&intern);
                return;
            }
            if (extr->sketch_name) zu_free(extr->sketch_name, "rt_extrude_internal sketch_name");
            extr->sketch_name = zu_strdupm(to, "rt_extrude_internal sketch_name");
            if (rt_db_put_internal(edp, dbip, &intern, nullptr) < 0)
                zu_log("INTERNAL ERROR: unable to write sketch [%s] during mvall\n", to);
            else
                ++count;
        });
    }

    if (list) {
        each_entry(dbip, [&](struct directory *cdp) {
            if (!(cdp->d_flags & RT_DIR_COMB)) return;
            struct rt_db_internal intern;
            if (rt_db_get_internal(&intern, cdp, dbip, nullptr) < 0) return;
            _ged_edit_each_leaf(static_cast<struct rt_comb_internal *>(intern.idb_ptr)->tree,
                                [&](union tree *leaf) {
                                    if (strcmp(leaf->tr_l.tl_name, from) == 0)
                                        zu_vls_printf(gedp->ged_result, "%s ", cdp->d_namep);
                                });
            rt_db_free_internal(&intern);
            ++count;
        });
    } else {
        if (dp) {
            if (rename_object(gedp, dp, to, "error in rename to %s, aborting", false) != GED_OK)
                return GED_ERROR;
            ++count;
        }
        struct zu_ptbl stack;
        zu_ptbl_init(&stack, 64, "comb mvall working stack");
        int ret = GED_OK;
        each_entry(dbip, [&](struct directory *cdp) {
            if (ret != GED_OK || !(cdp->d_flags & RT_DIR_COMB)) return;
            const int r = db_comb_mvall(cdp, dbip, from, to, &stack);
            if (r == 2) {
                zu_vls_printf(gedp->ged_result, "Database write error, aborting");
                ret = GED_ERROR;
            } else if (r == 1) {
                ++count;
            }
        });
        zu_ptbl_free(&stack);
        if (ret != GED_OK) return ret;
        rename_drawn(gedp, from, to, false);
    }
    if (count > 0) return GED_OK;
    zu_log("ERROR: move %s to %s: no such object or reference\n", from, to);
    return GED_ERROR;
}

}  // namespace

int ged_move_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "from to";
    if (_ged_edit_cmd_open(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_edit_usage(gedp, argv[0], usage, GED_HELP);
    if (argc != 3) return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);
    struct db_i *dbip = gedp->dbip;
    if (strchr(argv[2], '/')) {
        zu_vls_printf(gedp->ged_result, "%s: destination name may not contain slashes", argv[2]);
        return GED_ERROR;
    }
    struct directory *dp = db_lookup(dbip, argv[1], 1);
    if (!dp) return GED_ERROR;
    if (db_lookup(dbip, argv[2], 0)) {
        zu_vls_printf(gedp->ged_result, "%s: already exists", argv[2]);
        return GED_ERROR;
    }
    const std::string from = dp->d_namep;
    if (rename_object(gedp, dp, argv[2], "error in db_rename to %s, aborting", true) != GED_OK)
        return GED_ERROR;
    rename_drawn(gedp, from.c_str(), argv[2], true);
    return GED_OK;
}

int ged_move_all_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "[-n] {-f <mapping_file>|<from> <to>}";
    if (_ged_edit_cmd_open(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_edit_usage(gedp, argv[0], usage, GED_HELP);
    if (argc < 3 || argc > 4) return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);
    struct db_i *dbip = gedp->dbip;
    if (is_v4(dbip) && strlen(argv[2]) > kV4NameLen) {
        zu_vls_printf(gedp->ged_result,
                      "ERROR: name length limited to %zu characters in v4 databases\n",
                      kV4NameLen);
        return GED_ERROR;
    }
    bool from_file = false, list = false;
    zu_optind = 1;
    int c;
    while ((c = zu_getopt(argc, (char *const *)argv, "fn")) != -1) {
        switch (c) {
            case 'f':
                from_file = true;
                break;
            case 'n':
                list = true;
                break;
            default:
                return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);
        }
    }
    const int rest = argc - zu_optind;
    if (rest != (from_file ? 1 : 2)) return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);
    if (!from_file) return mvall_one(gedp, argv[zu_optind], argv[zu_optind + 1], list);

    const char *file = argv[zu_optind];
    FILE *fp = fopen(file, "r");
    if (!fp) {
        zu_vls_printf(gedp->ged_result, "cannot open %s\n", file);
        return GED_ERROR;
    }
    char line[512];
    while (zu_fgets(line, (int)sizeof(line), fp)) {
        char *hash = strchr(line, '#');
        if (hash) *hash = '\0';
        char *words[3] = {nullptr, nullptr, nullptr};
        if (zu_argv_from_string(words, 2, line) == 2) mvall_one(gedp, words[0], words[1], list);
    }
    fclose(fp);
    return GED_OK;
}

int ged_prefix_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "new_prefix object(s)";
    if (_ged_edit_cmd_open(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_edit_usage(gedp, argv[0], usage, GED_HELP);
    if (argc < 3) return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);
    struct db_i *dbip = gedp->dbip;
    const bool v4 = is_v4(dbip);
    const std::string prefix = argv[1];
    zu_log("!!! ged_prefix_core: step 1\n");

    // The names renamed, each with its new name; the others take no part in the rest.
    std::vector<std::pair<std::string, std::string>> renamed;
    for (int i = 2; i < argc; ++i) {
        struct directory *dp = db_lookup(dbip, argv[i], 1);
        if (!dp) continue;
        if (v4 && prefix.size() + strlen(argv[i]) > kV4NameLen) {
            zu_vls_printf(gedp->ged_result, "'%s%s' too long, must be %d characters or less.\n",
                          prefix.c_str(), argv[i], (int)kV4NameLen);
            continue;
        }
        const std::string to = prefix + argv[i];
        if (db_lookup(dbip, to.c_str(), 0)) {
            zu_vls_printf(gedp->ged_result, "%s: already exists\n", to.c_str());
            continue;
        }
        if (rename_object(gedp, dp, to.c_str(), "error in rename to %s, aborting\n", false) !=
            GED_OK)
            return GED_ERROR;
        zu_log("XXXged_prefix_core: changed name from %s to %s\n", argv[i], to.c_str());
        renamed.emplace_back(argv[i], to);
    }

    int ret = GED_OK;
    each_entry(dbip, [&](struct directory *cdp) {
        if (ret != GED_OK || !(cdp->d_flags & RT_DIR_COMB)) return;
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, cdp, dbip, nullptr) < 0) {
            zu_vls_printf(gedp->ged_result, "Database read error, aborting");
            ret = GED_ERROR;
            return;
        }
        _ged_edit_each_leaf(static_cast<struct rt_comb_internal *>(intern.idb_ptr)->tree,
                            [&](union tree *leaf) {
                                for (const auto &r : renamed) {
                                    if (strcmp(leaf->tr_l.tl_name, r.first.c_str()) != 0) continue;
                                    std::string to = r.second;
                                    if (v4 && to.size() > kV4NameLen) to.resize(kV4NameLen);
                                    zu_free(leaf->tr_l.tl_name, "tl_name");
                                    leaf->tr_l.tl_name = zu_strdupm(to.c_str(), "tl_name");
                                    break;
                                }
                            });
        if (rt_db_put_internal(cdp, dbip, &intern, nullptr) < 0) {
            zu_vls_printf(gedp->ged_result, "Database write error, aborting");
            ret = GED_ERROR;
        }
    });
    return ret;
}

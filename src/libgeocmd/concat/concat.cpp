// concat, dbconcat: every object of another database file copied into the open one, with
// incoming names mapped to names that do not clash and the references inside the copies
// following the mapping; or, in overwrite mode, clashing objects replaced.

#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <geocmd/display_list.h>
#include <geocmd/util.h>
#include <tracer/attr.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/mem.h>
#include <tracer/prim/dsp.h>
#include <tracer/prim/extrude.h>
#include <tracer/prim/revolve.h>
#include <tracer/tree.h>
#include <tracer/v4.h>
#include <zu/avs.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/name.h>
#include <zu/opt.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_dbcmds_private.h"
#include "../ged_edit_cmds_private.h"
#include "../ged_private.h"

namespace {

// The state of one merge.
struct MergeState {
    struct db_i *incoming = nullptr;
    struct db_i *destination = nullptr;
    std::string affix;
    int prefix = 0;
    int suffix = 0;
    int lazy = 0;
    int overwrite = 0;
    int colortab = 0;
    int title = 0;
    int units = 0;
    std::unordered_map<std::string, std::string> name_map;
    std::unordered_set<std::string> used_names;

    // A destination name is taken when an object has it or this run handed it out already
    // (two incoming objects must never land on one name).
    bool taken(const std::string &name) const {
        return used_names.count(name) || db_lookup(destination, name.c_str(), 0);
    }
    std::string affixed(const std::string &name) const {
        return suffix ? name + affix : affix + name;
    }
    // The mapped name of a reference; an unmapped one keeps its name.
    const char *mapped(const char *name) const {
        if (!name) return name;
        auto it = name_map.find(name);
        return it == name_map.end() ? name : it->second.c_str();
    }
};

int name_free(struct zu_vls *name, void *data) {
    return !static_cast<const MergeState *>(data)->taken(zu_vls_cstr(name));
}

int not_in_db(struct zu_vls *name, void *data) {
    return db_lookup(static_cast<struct db_i *>(data), zu_vls_cstr(name), 0) == nullptr;
}

// Visits the incoming objects that concat copies, last hash bucket first: every one but the
// global attributes object (also when a damaged file stores another kind under its name, which
// would otherwise take the destination's place in overwrite mode).
template <class F>
void each_incoming(struct db_i *dbip, F f) {
    for (int h = RT_DBNHASH - 1; h >= 0; --h)
        for (struct directory *dp = db_dirptr(dbip, h); dp; dp = dp->d_next)
            if (dp->d_major_type != DB5_MAJORTYPE_ATTRIBUTE_ONLY &&
                zu_strcmp(dp->d_namep, DB5_GLOBAL_OBJECT_NAME) != 0)
                f(dp);
}

// Gives every incoming name a destination name; false after "Name mapping failed".
bool map_names(struct ged *gedp, MergeState &st) {
    bool ok = true;
    each_incoming(st.incoming, [&](struct directory *dp) {
        if (!ok) return;
        std::string name;
        if (!dp->d_namep) {
            zu_log("WARNING: encountered NULL name, renaming to \"UNKNOWN\"\n");
            name = "UNKNOWN";
        } else {
            name = dp->d_namep;
        }
        if (st.name_map.count(name)) return;
        std::string cand = (!st.lazy && !st.affix.empty()) ? st.affixed(name) : name;
        if (!st.taken(cand)) {
            st.name_map[name] = cand;
            st.used_names.insert(cand);
            return;
        }
        if (st.lazy && !st.affix.empty()) {
            cand = st.affixed(name);
            if (!st.taken(cand)) {
                st.name_map[name] = cand;
                st.used_names.insert(cand);
                return;
            }
        }
        struct zu_vls num = ZU_VLS_EMPTY;
        if (st.suffix)
            zu_vls_sprintf(&num, "%s_0%s", name.c_str(), st.affix.c_str());
        else
            zu_vls_sprintf(&num, "%s0_%s", st.affix.c_str(), name.c_str());
        const char *pattern = st.suffix ? nullptr : "[!0-9]*([0-9+]).*";
        if (zu_vls_incr(&num, pattern, nullptr, name_free, &st) < 0) {
            zu_vls_printf(gedp->ged_result, "Name mapping failed for %s, aborting", name.c_str());
            ok = false;
        } else {
            st.name_map[name] = zu_vls_cstr(&num);
            st.used_names.insert(zu_vls_cstr(&num));
        }
        zu_vls_free(&num);
    });
    return ok;
}

// Takes the incoming title, units and region colour table as asked; false after a message.
bool merge_globals(struct ged *gedp, const char *cmd, MergeState &st) {
    struct directory *dest_global = db_lookup(st.destination, DB5_GLOBAL_OBJECT_NAME, 1);
    struct directory *in_global = db_lookup(st.incoming, DB5_GLOBAL_OBJECT_NAME, 1);
    if (!dest_global || !in_global) {
        zu_vls_printf(gedp->ged_result, "%s: Can't get global attributes from %s", cmd,
                      (dest_global ? st.incoming : st.destination)->dbi_filename);
        return false;
    }
    if (st.title || st.units) {
        const char *title = st.title ? st.incoming->dbi_title : st.destination->dbi_title;
        const double l2b = st.units ? st.incoming->dbi_local2base : st.destination->dbi_local2base;
        std::string kept = title ? title : "";
        if (db_update_ident(st.destination, kept.c_str(), l2b) < 0) {
            zu_vls_printf(gedp->ged_result, "%s: db_update_ident failed (%s)", cmd,
                          st.incoming->dbi_filename);
            return false;
        }
        st.destination->dbi_local2base = l2b;
        st.destination->dbi_base2local = 1.0 / l2b;
    }
    if (!st.colortab) return true;
    struct zu_attribute_value_set in_avs, dest_avs;
    zu_avs_init_empty(&in_avs);
    zu_avs_init_empty(&dest_avs);
    bool ok = false;
    const char *table = nullptr;
    if (db5_get_attributes(st.incoming, &in_avs, in_global) == 0)
        table = zu_avs_get(&in_avs, "regionid_colortable");
    if (!table) {
        zu_vls_printf(gedp->ged_result, "%s: Can't get regionid_colortable from %s", cmd,
                      st.incoming->dbi_filename);
    } else {
        db5_get_attributes(st.destination, &dest_avs, dest_global);
        zu_avs_add(&dest_avs, "regionid_colortable", table);
        db5_import_color_table(st.destination, table);
        ok = db5_update_attributes(dest_global, &dest_avs, st.destination) == 0;
        if (!ok)
            zu_vls_printf(gedp->ged_result, "%s: Can't get regionid_colortable from %s", cmd,
                          st.incoming->dbi_filename);
    }
    zu_avs_free(&in_avs);
    zu_avs_free(&dest_avs);
    return ok;
}

void replace_name(char **name, const MergeState &st) {
    const char *to = st.mapped(*name);
    if (to == *name) return;
    char *copy = zu_strdupm(to, "tl_name");
    zu_free(*name, "tl_name");
    *name = copy;
}

// Points the references of a copied geometry object at the mapped names.
void map_references(struct rt_db_internal &intern, const MergeState &st) {
    if (intern.idb_major_type != DB5_MAJORTYPE_ZARVIK || !intern.idb_ptr) return;
    switch (intern.idb_minor_type) {
        case ID_DSP: {
            auto *dsp = static_cast<struct rt_dsp_internal *>(intern.idb_ptr);
            if (dsp->dsp_datasrc == RT_DSP_SRC_OBJ) {
                std::string to = st.mapped(zu_vls_cstr(&dsp->dsp_name));
                zu_vls_strcpy(&dsp->dsp_name, to.c_str());
            }
            break;
        }
        case ID_EXTRUDE: {
            auto *ext = static_cast<struct rt_extrude_internal *>(intern.idb_ptr);
            if (ext->sketch_name) replace_name(&ext->sketch_name, st);
            break;
        }
        case ID_REVOLVE: {
            auto *rev = static_cast<struct rt_revolve_internal *>(intern.idb_ptr);
            std::string to = st.mapped(zu_vls_cstr(&rev->sk_name));
            zu_vls_strcpy(&rev->sk_name, to.c_str());
            break;
        }
        case ID_COMBINATION:
            _ged_edit_each_leaf(static_cast<struct rt_comb_internal *>(intern.idb_ptr)->tree,
                             [&](union tree *leaf) { replace_name(&leaf->tr_l.tl_name, st); });
            break;
        default:
            break;
    }
}

// Copies one incoming object; 1 when it replaced an existing object, else 0.
int copy_object(struct ged *gedp, MergeState &st, struct directory *dp) {
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, st.incoming, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Failed to get internal form of object (%s) - aborting!!!\n",
                      dp->d_namep);
        return 0;
    }
    if (!st.overwrite) map_references(intern, st);
    std::string name;
    if (st.overwrite) {
        name = dp->d_namep;
    } else {
        auto it = st.name_map.find(dp->d_namep);
        if (it == st.name_map.end()) {
            zu_log("Error - no mapped name for %s\n", dp->d_namep);
            rt_db_free_internal(&intern);
            return 0;
        }
        name = it->second;
    }

    // Overwriting: the existing object steps aside under a backup name until the copy is in.
    std::string backup;
    if (st.overwrite) {
        if (struct directory *old = db_lookup(st.destination, name.c_str(), 0)) {
            struct zu_vls bak = ZU_VLS_EMPTY;
            zu_vls_sprintf(&bak, "%s.bak", name.c_str());
            if (zu_vls_incr(&bak, nullptr, nullptr, not_in_db, st.destination) < 0)
                zu_vls_sprintf(&bak, "%s.bak", name.c_str());
            backup = zu_vls_cstr(&bak);
            zu_vls_free(&bak);
            db_rename(st.destination, old, backup.c_str());
        }
    }

    unsigned char minor = dp->d_minor_type;
    struct directory *ndp = db_diradd(st.destination, name.c_str(), RT_DIR_PHONY_ADDR, 0,
                                      dp->d_flags & ~RT_DIR_INMEM, &minor);
    if (!ndp) {
        zu_vls_printf(gedp->ged_result, "Failed to add new object name (%s) to directory - aborting!!\n",
                      name.c_str());
        rt_db_free_internal(&intern);
        return 0;
    }
    ndp->d_major_type = dp->d_major_type;
    if (rt_db_put_internal(ndp, st.destination, &intern, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Failed to write new object (%s) to database - aborting!!\n",
                      name.c_str());
        return 0;
    }
    if (backup.empty()) return 0;

    _dl_eraseAllNamesFromDisplay(gedp, backup.c_str(), 0);
    struct directory *bdp = db_lookup(st.destination, backup.c_str(), 0);
    if (!bdp || db_delete(st.destination, bdp) != 0 || db_dirdelete(st.destination, bdp) != 0)
        zu_vls_printf(gedp->ged_result, "an error occurred while deleting %s\n", backup.c_str());
    db_update_nref(st.destination);
    return 1;
}

}  // namespace

int ged_concat_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) {
        zu_vls_trunc(gedp->ged_result, 0);
        return GED_CMD_NAME_MISSING(gedp);
    }
    const int version = db_version(gedp->dbip);
    if (version < 5) {
        zu_log("ERROR: %s does not support v%d files as import destinations.\n", argv[0], 4);
        return GED_ERROR;
    }
    zu_vls_trunc(gedp->ged_result, 0);

    MergeState st;
    st.destination = gedp->dbip;
    int help = 0;
    struct zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help and exit"},
        {"O", "overwrite", "", nullptr, &st.overwrite,
         "Overwrite existing objects if names conflict."},
        {"c", "", "", nullptr, &st.colortab, "Use incoming region colortable"},
        {"p", "prefix", "", nullptr, &st.prefix,
         "Apply naming adjustments to the beginning of the object name"},
        {"s", "suffix", "", nullptr, &st.suffix,
         "Apply naming adjustments to the end of the object name"},
        {"L", "lazy-affix", "", nullptr, &st.lazy,
         "Lazily affix to objects - only use when needed to avoid name conflicts."},
        {"t", "", "", nullptr, &st.title, "Use incoming database title"},
        {"u", "", "", nullptr, &st.units, "Use incoming units"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    std::vector<const char *> args(argv + 1, argv + argc);
    args.push_back(nullptr);
    struct zu_vls msgs = ZU_VLS_EMPTY;
    const int npos = zu_opt_parse(&msgs, static_cast<size_t>(argc - 1), args.data(), d);
    if (npos < 0) {
        zu_vls_printf(gedp->ged_result, "option parsing failed: %s\n", zu_vls_cstr(&msgs));
        zu_vls_free(&msgs);
        return GED_ERROR;
    }
    zu_vls_free(&msgs);
    static const char *usage = "[options] file.g [affix]";
    if (help || npos < 1 || npos > 2) {
        zu_vls_printf(gedp->ged_result, "Usage: %s ", argv[0]);
        _ged_cmd_help(gedp, usage, d);
        return help ? GED_OK : GED_ERROR;
    }
    const char *file = args[0];
    if (npos == 2 && std::strcmp(args[1], "/") != 0) st.affix = args[1];

    st.incoming = db_open(file, "r");
    if (!st.incoming) {
        zu_vls_printf(gedp->ged_result, "%s: Can't open geometry database file %s", argv[0], file);
        return GED_ERROR;
    }
    if (db_version(st.incoming) != version) {
        zu_vls_printf(gedp->ged_result, "%s: databases are incompatible, use tarnwick on %s first",
                      argv[0], file);
        db_close(st.incoming);
        return GED_ERROR;
    }
    if (db_dirbuild(st.incoming) < 0) {
        zu_vls_printf(gedp->ged_result, "%s: Can't open geometry database file %s", argv[0], file);
        db_close(st.incoming);
        return GED_ERROR;
    }

    if (!map_names(gedp, st) ||
        ((st.colortab || st.title || st.units) && !merge_globals(gedp, argv[0], st))) {
        db_close(st.incoming);
        return GED_ERROR;
    }

    long overwritten = 0;
    each_incoming(st.incoming, [&](struct directory *dp) {
        if (dp->d_namep) overwritten += copy_object(gedp, st, dp);
    });
    rt_mempurge(&st.incoming->i->dbi_free_map);
    db_close(st.incoming);
    if (st.overwrite)
        zu_vls_printf(gedp->ged_result, "    [%ld] objects overwritten", overwritten);
    db_sync(gedp->dbip);
    db_update_nref(gedp->dbip);
    return GED_OK;
}

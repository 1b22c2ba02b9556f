// get_comb: a combination as one list of words (name, colour, shader, inherit, members with
// their matrices, region values), the form put_comb reads back.

#include <vector>

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_combtext_private.h"
#include "../ged_edit_cmds_private.h"
#include "../ged_private.h"

// Looks the name up and writes one of three results: a template for a name not in the database, a
// refusal for an object that is no combination, or the combination's own values. An existing
// combination is read into an internal record, its tree is flattened into a member array, and the
// list is written from both. The array and the record stay alive until the last value is out.
int ged_get_comb_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "comb";
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc != 2) return _ged_edit_usage(gedp, argv[0], usage, argc == 1 ? GED_HELP : GED_ERROR);
    struct db_i *dbip = gedp->dbip;
    struct zu_vls *out = gedp->ged_result;
    struct directory *dp = db_lookup(dbip, argv[1], 0);
    if (!dp) {
        // The template of a new region with the current region defaults.
        const int *d = wdb_dbopen(dbip, 0)->wdb_defaults;
        // With defaults 1000, 0, 1 and 100, the unused name r1 gives "r1 {} {} No {} Yes 1000 0 1
        // 100" and GED_OK, so a missing object is not an error here.
        zu_vls_printf(out, "%s {} {} No {} Yes %d %d %d %d", argv[1], d[0], d[1], d[2], d[3]);
        return GED_OK;
    }
    if (!(dp->d_flags & RT_DIR_COMB)) {
        zu_vls_printf(out, "%s is not a combination, so cannot be edited this way\n", argv[1]);
        return GED_ERROR;
    }
    struct rt_db_internal intern;
    // The call returns the type it read, so this one test catches a failed read as well as an
    // unexpected type.
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) != ID_COMBINATION) {
        zu_vls_printf(out, "Database read error, aborting\n");
        return GED_ERROR;
    }
    const auto *comb = static_cast<const struct rt_comb_internal *>(intern.idb_ptr);
    std::vector<struct rt_tree_array> members;
    // Flattening comes before the first word is written, so a failure here leaves just the message
    // in the result.
    if (!_ged_comb_members(comb, members)) {
        zu_vls_printf(out, "Cannot flatten tree for editing\n");
        rt_db_free_internal(&intern);
        return GED_ERROR;
    }
    zu_vls_printf(out, "%s", argv[1]);
    if (comb->rgb_set)
        zu_vls_printf(out, " {%d %d %d}", comb->rgb[0], comb->rgb[1], comb->rgb[2]);
    else
        zu_vls_printf(out, " {}");
    zu_vls_printf(out, " {%s}", zu_vls_cstr(&comb->shader));
    zu_vls_printf(out, comb->inherit ? " Yes" : " No");
    zu_vls_printf(out, " {");
    int ret = GED_OK;
    for (const struct rt_tree_array &m : members) {
        // A failure midway keeps the members already written, with the message after them; the
        // closing brace and region values are then skipped.
        if (!_ged_member_line(out, m, "\t", false)) {
            zu_vls_printf(out, "\nIllegal op code in tree\n");
            ret = GED_ERROR;
            break;
        }
    }
    if (ret == GED_OK) {
        zu_vls_printf(out, "}");
        if (comb->region_flag)
            zu_vls_printf(out, " Yes %ld %ld %ld %ld", (long)comb->region_id, (long)comb->aircode,
                          (long)comb->DUVOmater, (long)comb->los);
        else
            zu_vls_printf(out, " No");
    }
    _ged_free_members(members);
    // comb points into intern, so this must follow the last read of the region values.
    rt_db_free_internal(&intern);
    return ret;
}

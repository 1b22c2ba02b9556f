// r (region): adds operator/member pairs to a region, creating it with the region defaults.

#include <geocmd/obj_util.h>
#include <tracer/db.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zu/vls.h>

#include "ged_edit_cmds_private.h"
#include "ged_private.h"

// Walks the operator/member pairs and hands each to _ged_combadd2, along with the region's name
// and the item number and air code read before the loop. Pairs with an unknown member or operator
// are reported and skipped. The command fails if a usable pair cannot be added or if no region
// exists at the end.
int ged_region_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "reg_name <op obj ...>";
    if (_ged_edit_cmd_open(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_edit_usage(gedp, argv[0], usage, GED_HELP);
    if (argc < 4) return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);
    // Command, region name and pairs make an even count: "r reg u a - b" has 6 words.
    if (argc & 1) {
        zu_vls_printf(gedp->ged_result, "error in number of args!");
        return GED_ERROR;
    }
    struct db_i *dbip = gedp->dbip;
    struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DEFAULT);
    if (!wdbp) return GED_ERROR;

    // The new region takes the item number as it is now; the default moves on past it.
    const int ident = wdbp->wdb_defaults[0];
    const int air = wdbp->wdb_defaults[1];
    // A default of 0 is left alone. With 1001 the new region gets 1001, while the default moves to
    // 1002, which is the number printed.
    if (!db_lookup(dbip, argv[1], 0) && wdbp->wdb_defaults[0] != 0) {
        wdbp->wdb_defaults[0]++;
        zu_vls_printf(gedp->ged_result, "Defaulting item number to %d\n", wdbp->wdb_defaults[0]);
    }

    for (int i = 2; i + 1 < argc; i += 2) {
        struct directory *dp = db_lookup(dbip, argv[i + 1], 1);
        if (!dp) {
            zu_vls_printf(gedp->ged_result, "skipping %s\n", argv[i + 1]);
            continue;
        }
        const int oper = db_str2op(argv[i]);
        if (!oper) {
            const unsigned char c = (unsigned char)argv[i][0];
            zu_vls_printf(gedp->ged_result, "bad operation: %c (0x%x) skip member: %s\n", c, c,
                          argv[i + 1]);
            continue;
        }
        if (dp->d_flags & RT_DIR_REGION)
            zu_vls_printf(gedp->ged_result, "Note: %s is a region\n", argv[i + 1]);
        if (_ged_combadd2(gedp, argv[1], 1, &argv[i + 1], 1, oper, ident, air, nullptr, 1) !=
                GED_OK ||
            !db_lookup(dbip, argv[1], 0)) {
            zu_vls_printf(gedp->ged_result, "error in combadd");
            return GED_ERROR;
        }
        db_update_nref(dbip);
    }

    if (db_lookup(dbip, argv[1], 0)) return GED_OK;
    // Nothing was made: the item number taken for it is given back.
    if (wdbp->wdb_defaults[0] > 1) wdbp->wdb_defaults[0]--;
    return GED_ERROR;
}

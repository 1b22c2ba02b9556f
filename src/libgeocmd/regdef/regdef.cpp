// regdef: prints or sets the region defaults (item number, air code, line-of-sight, material)
// that new regions take.

#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zu/scan.h>
#include <zu/vls.h>

#include "ged_edit_cmds_private.h"
#include "ged_private.h"

int ged_regdef_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "item air los mat";
    if (_ged_edit_cmd_open(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc > 5) return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT);
    if (!wdbp) return GED_ERROR;
    int *defaults = wdbp->wdb_defaults;  // item, air, material, los
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "ident %d air %d los %d material %d", defaults[0],
                      defaults[1], defaults[3], defaults[2]);
        return GED_OK;
    }
    // The words come as item, air, los, material; each is stored as soon as it is read.
    static const int slot[4] = {0, 1, 3, 2};
    for (int i = 1; i < argc; ++i) {
        int value = 0;
        if (zu_sscanf(argv[i], "%d", &value) != 1)
            return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);
        defaults[slot[i - 1]] = value;
        if (i == 2 && value != 0) defaults[0] = 0;  // air regions take no item number
    }
    return GED_OK;
}

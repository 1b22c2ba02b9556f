// adjust: sets parameters of an object by name and value through its type's adjust operation
// and writes it back.

#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/wdb.h>
#include <zu/vls.h>

#include "ged_checks_private.h"
#include "ged_objxform_private.h"
#include "ged_private.h"

int ged_adjust_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);
    if (argc < 4) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "object attr value ?attr value?");
        return argc == 1 ? GED_HELP : GED_ERROR;
    }

    const char *name = argv[1];
    struct directory *dp = db_lookup(gedp->dbip, name, 0);
    if (!dp) {
        zu_vls_printf(gedp->ged_result, "Unable to find %s in the database.", name);
        return GED_ERROR;
    }
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database read failure.");
        return GED_ERROR;
    }
    if (!intern.idb_functab || !intern.idb_functab->ft_adjust) {
        rt_db_free_internal(&intern);
        zu_vls_printf(gedp->ged_result, "wdb_export(%s) adjust failure", name);
        return GED_ERROR;
    }
    // A refused pair ends the command as an error, with the operation's message and nothing
    // written
    if (intern.idb_functab->ft_adjust(gedp->ged_result, &intern, argc - 2, argv + 2) != 0) {
        rt_db_free_internal(&intern);
        return GED_ERROR;
    }
    if (wdb_put_internal(wdb_dbopen(gedp->dbip, 0), name, &intern, 1.0) < 0) {
        zu_vls_printf(gedp->ged_result, "wdb_export(%s) failure", name);
        return GED_ERROR;
    }
    return GED_OK;
}

// sync: flush the database file.

#include <geocmd/ged.h>
#include <tracer/db.h>
#include <zu/log.h>
#include <zu/vls.h>

#include "ged_private.h"

// Passes the open database to db_sync once every check has succeeded. A null context can only be
// reported through the log, since there is no result string to write to; the later refusals go
// into ged_result.
int ged_sync_core(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp) {
        zu_log("A database is not open!\n");
        return GED_ERROR;
    }
    if (!gedp->ged_result) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (!gedp->dbip) {
        zu_vls_printf(gedp->ged_result, "A database is not open!");
        return GED_ERROR;
    }
    if (gedp->dbip->dbi_read_only) {
        zu_vls_printf(gedp->ged_result, "Sorry, this database is READ-ONLY.");
        return GED_ERROR;
    }
    if (argc > 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s", argv[0]);
        return GED_ERROR;
    }
    db_sync(gedp->dbip);
    return GED_OK;
}

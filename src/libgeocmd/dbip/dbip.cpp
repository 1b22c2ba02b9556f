// dbip, get_dbip: the address of the open database record, for scripts that pass it on.

#include <tracer/db.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_dbcmds_private.h"
#include "../ged_private.h"

int ged_dbip_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc != 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s", argv[0]);
        return GED_ERROR;
    }
    zu_vls_printf(gedp->ged_result, "%p", static_cast<void *>(gedp->dbip));
    return GED_OK;
}

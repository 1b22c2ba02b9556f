// title: reads or sets the title of the open database.

#include <tracer/db.h>
#include <tracer/v4.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_dbcmds_private.h"
#include "../ged_private.h"

int ged_title_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    struct db_i *dbip = gedp->dbip;
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "%s", dbip->dbi_title ? dbip->dbi_title : "");
        return GED_OK;
    }
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    struct zu_vls title = ZU_VLS_EMPTY;
    zu_vls_from_argv(&title, argc - 1, argv + 1);
    const int rc = db_update_ident(dbip, zu_vls_cstr(&title), dbip->dbi_local2base);
    zu_vls_free(&title);
    if (rc < 0) {
        zu_vls_printf(gedp->ged_result, "Error: unable to change database title");
        return GED_ERROR;
    }
    return GED_OK;
}

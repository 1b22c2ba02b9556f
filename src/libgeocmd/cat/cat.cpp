// cat: the short description of each named object.

#include <geocmd/ged.h>
#include <geocmd/util.h>
#include <tracer/db.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_inspect_private.h"
#include "../ged_private.h"

int ged_cat_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "<objects>");
        return GED_HELP;
    }
    for (int k = 1; k < argc; k++) {
        struct directory *dp = db_lookup(gedp->dbip, argv[k], 1);
        if (dp) _ged_do_list(gedp, dp, 0);
    }
    return GED_OK;
}

// echo: write the arguments, separated by blanks, and a line break.

#include <geocmd/ged.h>
#include <zu/log.h>
#include <zu/vls.h>

#include "ged_checks_private.h"
#include "ged_private.h"

int ged_echo_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_context(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    zu_vls_trunc(gedp->ged_result, 0);
    for (int k = 1; k < argc; ++k) zu_vls_printf(gedp->ged_result, "%s%s", k == 1 ? "" : " ", argv[k]);
    zu_vls_printf(gedp->ged_result, "\n");
    return GED_OK;
}

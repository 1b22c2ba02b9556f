// shrinkwrap: reserved name that reports that the command is not implemented yet.

#include <geocmd/ged.h>
#include <zu/vls.h>

#include "../ged_mesh_cmds_private.h"
#include "../ged_private.h"

int ged_shrinkwrap_core(struct ged *gedp, int argc, const char *argv[]) {
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);
    zu_vls_printf(gedp->ged_result, "%s command is not yet implemented\n", argv[0]);
    return GED_OK;
}

// inside: asks for an outside solid, a new name and one thickness per bounding surface, then
// writes the solid that lies that far inside the outside one.

#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <zn/mat.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_mesh_cmds_private.h"
#include "../ged_private.h"

int ged_inside_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);
    if (argc < 2) {
        zu_vls_printf(gedp->ged_result, "Enter name of outside solid: ");
        return GED_MORE;
    }
    const char *outside = argv[1];
    struct directory *dp = db_lookup(gedp->dbip, outside, 0);
    if (!dp) {
        zu_vls_printf(gedp->ged_result, "%s: %s not found", argv[0], outside);
        return GED_ERROR;
    }
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, gedp->dbip, zn_mat_identity) < 0) {
        zu_vls_printf(gedp->ged_result, "Database read error, aborting");
        return GED_ERROR;
    }
    const int ret = ged_inside_internal(gedp, &intern, argc, argv, 2, outside);
    rt_db_free_internal(&intern);
    return ret;
}

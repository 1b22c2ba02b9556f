// heal: closes the holes of a triangle mesh object in place.

#include <cstdlib>

#include <geocmd/ged.h>
#include <measure/mesh.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_mesh_cmds_private.h"
#include "../ged_private.h"

int ged_heal_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s <bot_solid>", argv[0]);
        return GED_HELP;
    }
    // The zipper tolerance is taken as given, without unit conversion
    const double zipper_tol = argc > 2 ? atof(argv[2]) : 0.0;

    struct directory *dp = db_lookup(gedp->dbip, argv[1], 1);
    if (!dp) {
        zu_vls_printf(gedp->ged_result, "Unable to find %s in the database.", argv[1]);
        return GED_ERROR;
    }
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database read failure.");
        return GED_ERROR;
    }
    if (intern.idb_major_type != DB5_MAJORTYPE_ZARVIK || intern.idb_minor_type != ID_BOT) {
        rt_db_free_internal(&intern);
        zu_vls_printf(gedp->ged_result, "%s: %s is not a BOT solid!", argv[0], argv[1]);
        return GED_ERROR;
    }
    analyze_heal_bot(static_cast<struct rt_bot_internal *>(intern.idb_ptr), zipper_tol);
    // A mesh that cannot be written back is reported as a failure, not as healed
    if (rt_db_put_internal(dp, gedp->dbip, &intern, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database write failure.");
        return GED_ERROR;
    }
    zu_vls_printf(gedp->ged_result, "Healed Mesh!");
    return GED_OK;
}

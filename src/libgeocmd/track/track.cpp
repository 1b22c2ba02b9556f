// track: a vehicle track around its wheels, through the track generator.

#include <geocmd/ged.h>
#include <geocmd/track.h>
#include <tracer/wdb.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_private.h"

// Refuses a database it cannot write, then passes exactly 15 words, the command name and 14
// values, to ged_track2; the name alone returns the usage with GED_HELP, and other counts return
// it with GED_ERROR.
int ged_track_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "basename rX1 rX2 rZ rR dX dZ dR iX iZ iR minX minY th";
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 15) return ged_track2(gedp->ged_result, wdb_dbopen(gedp->dbip, 0), argv);
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
    return argc == 1 ? GED_HELP : GED_ERROR;
}

// importFg4Section: one FASTGEN4 section, given as text, becomes a BoT object.

#include <geocmd/fg4.h>
#include <geocmd/ged.h>
#include <tracer/wdb.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_private.h"

// Guards the wdb import command: only a writable database and exactly two arguments after the name
// reach it, and its return value is passed back unchanged.
int ged_importFg4Section_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 3) return wdb_importFg4Section_cmd(wdb_dbopen(gedp->dbip, 0), argc, argv);
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "obj section");
    // The bare name (argc 1) counts as asking for help; argc 2 or 4 is an error with the same
    // usage text.
    return argc == 1 ? GED_HELP : GED_ERROR;
}

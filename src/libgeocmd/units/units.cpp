// units: reads or sets the local length unit of the open database.

#include <cstring>

#include <tracer/db.h>
#include <tracer/v4.h>
#include <zu/units.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_dbcmds_private.h"
#include "../ged_private.h"

namespace {

// Looks up a name for a length given in millimetres. A factor that matches no named unit yields a
// null name, and the fallback text keeps the "%s" conversions below from receiving a null pointer.
const char *unit_name(double mm) {
    const char *name = zu_units_string(mm);
    return name ? name : "Unknown_unit";
}

}  // namespace

// With no argument it reports the unit, with one it prints or changes it. The result string is
// emptied first, so a caller reads just this command's text.
int ged_units_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc > 2) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "[-s] [mm|cm|m|in|ft|...]");
        return GED_ERROR;
    }
    struct db_i *dbip = gedp->dbip;
    const char *name = unit_name(dbip->dbi_local2base);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "You are editing in '%s'.  1 %s = %g mm \n", name, name,
                      dbip->dbi_local2base);
        return GED_OK;
    }
    if (std::strcmp(argv[1], "-s") == 0) {
        zu_vls_printf(gedp->ged_result, "%s", name);
        return GED_OK;
    }
    // Prints the names of the known units. The list is handed over to this function, so it is
    // freed once its text has been copied.
    if (std::strcmp(argv[1], "-t") == 0) {
        struct zu_vls *all = zu_units_strings_vls();
        zu_vls_vlscat(gedp->ged_result, all);
        zu_vls_vlsfree(all);
        return GED_OK;
    }
    const double mm = zu_mm_value(argv[1]);
    // Written as a negated test so that NaN is refused along with zero and negative values; the
    // reciprocal below therefore has a positive divisor.
    if (!(mm > 0)) {
        zu_vls_printf(gedp->ged_result,
                      "%s: unrecognized unit\nvalid units: <um|mm|cm|m|km|in|ft|yd|mi>\n", argv[1]);
        return GED_ERROR;
    }
    // The working unit changes even when it cannot be stored.
    if (db_update_ident(dbip, dbip->dbi_title, mm) < 0)
        zu_vls_printf(gedp->ged_result, "Warning: unable to stash working units into database\n");
    dbip->dbi_local2base = mm;
    // The two factors must stay reciprocal, so they change together: for "cm" dbi_local2base
    // becomes 10 and dbi_base2local 0.1.
    dbip->dbi_base2local = 1.0 / mm;
    name = unit_name(mm);
    zu_vls_printf(gedp->ged_result, "You are now editing in '%s'.  1 %s = %g mm \n", name, name,
                  mm);
    return GED_OK;
}

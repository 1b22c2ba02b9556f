// get_type: the primitive type name of one object.

#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/walk.h>
#include <tracer/wdb.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_inspect_private.h"
#include "../ged_private.h"

namespace {

// Turns an object's stored type into a short word. The command imports the object at the given
// path, checks its major type, and only then maps the minor type to a name through the switch. The
// name follows the stored type number, not the geometry, except for arbs, which are examined with
// the database's tolerance. An unrecognised type still yields a word and GED_OK.
const char *type_name(const struct rt_db_internal *ip, const struct zn_tol *tol) {
    switch (ip->idb_minor_type) {
        case ID_TOR:
            return "tor";
        case ID_TGC:
            return "tgc";
        case ID_ELL:
            return "ell";
        case ID_ARB8:
            // One stored type covers the whole arb family, so the variant must be worked out from
            // the shape and tol: a result of 6 gives "arb6", and one outside 4 to 8 gives
            // "invalid".
            switch (rt_arb_std_type(ip, tol)) {
                case 4:
                    return "arb4";
                case 5:
                    return "arb5";
                case 6:
                    return "arb6";
                case 7:
                    return "arb7";
                case 8:
                    return "arb8";
                default:
                    return "invalid";
            }
        case ID_ARS:
            return "ars";
        case ID_HALF:
            return "half";
        case ID_REC:
            return "rec";
        case ID_POLY:
            return "poly";
        case ID_BSPLINE:
            return "spline";
        // Spheres have their own type number; a round ellipsoid stored as ID_ELL still reports
        // "ell".
        case ID_SPH:
            return "sph";
        case ID_NMG:
            return "nmg";
        case ID_EBM:
            return "ebm";
        case ID_VOL:
            return "vol";
        case ID_ARBN:
            return "arbn";
        case ID_PIPE:
            return "pipe";
        case ID_PARTICLE:
            return "part";
        case ID_RPC:
            return "rpc";
        case ID_RHC:
            return "rhc";
        case ID_EPA:
            return "epa";
        case ID_EHY:
            return "ehy";
        case ID_ETO:
            return "eto";
        case ID_GRIP:
            return "grip";
        case ID_JOINT:
            return "joint";
        case ID_HF:
            return "hf";
        case ID_DSP:
            return "dsp";
        case ID_SKETCH:
            return "sketch";
        case ID_EXTRUDE:
            return "extrude";
        case ID_SUBMODEL:
            return "submodel";
        case ID_CLINE:
            return "cline";
        case ID_BOT:
            return "bot";
        case ID_COMBINATION:
            return "comb";
        case ID_SUPERELL:
            return "superell";
        case ID_METABALL:
            return "metaball";
        case ID_BREP:
            return "brep";
        case ID_HYP:
            return "hyp";
        case ID_ANNOT:
            return "annot";
        case ID_SCRIPT:
            return "script";
        // A minor type without a case above ends here, so a newly added primitive reads as "other"
        // until it gets one.
        default:
            return "other";
    }
}

}  // namespace

int ged_get_type_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    // The same usage text serves both wrong counts; only the bare command name counts as a request
    // for help.
    if (argc != 2) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "object");
        return argc == 1 ? GED_HELP : GED_ERROR;
    }
    // The handle is needed twice, for the import and for the tolerance passed to type_name.
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, 0);
    if (!wdbp) return GED_ERROR;
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    // Any non-zero return ends the command, with no message added here.
    if (wdb_import_from_path(gedp->ged_result, &intern, argv[1], wdbp) != 0) return GED_ERROR;
    // Minor type numbers have meaning only within their major type, so the switch is skipped for
    // other major types and the answer is "unknown".
    const char *name = intern.idb_major_type == DB5_MAJORTYPE_ZARVIK
                           ? type_name(&intern, &wdbp->wdb_tol)
                           : "unknown";
    zu_vls_printf(gedp->ged_result, "%s", name);
    // Released only after type_name has run, since the arb case reads the imported object itself;
    // the returned name is a string literal and does not depend on it.
    rt_db_free_internal(&intern);
    return GED_OK;
}

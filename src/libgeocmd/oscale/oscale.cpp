// oscale: scales an object about its centre as seen through a path, or about a key point in
// its own coordinates.

#include <cmath>

#include <zn/mat.h>
#include <zn/vmath.h>
#include <tracer/db.h>
#include <zu/vls.h>

#include "ged_objxform_private.h"
#include "ged_oxform_private.h"

namespace {

// Factors this small would crush the object to a point (a zero matrix at 0).
constexpr double kMinScale = 1e-77;

}  // namespace

int ged_oscale_core(struct ged *gedp, int argc, const char *argv[]) {
    int ret = _ged_oxform_open(gedp, argc, argv, true, "obj sf [kX kY kZ]", 3, 6);
    if (ret != GED_OK) return ret;

    static const char *const kFactor[] = {"sf"};
    fastf_t sf = 0.0;
    if (_ged_oxform_read_numbers(gedp, argv, 2, 1, kFactor, &sf) != GED_OK) return GED_ERROR;
    if (!(std::fabs(sf) >= kMinScale)) {
        zu_vls_printf(gedp->ged_result, "%s: bad sf value - %s", argv[0], argv[2]);
        return GED_ERROR;
    }

    struct ged_oxform_target t;
    point_t about;
    if (argc == 3) {
        if (_ged_oxform_resolve(gedp, argv[1], &t) != GED_OK) return GED_ERROR;
        VMOVE(about, t.centre);
    } else {
        static const char *const kKey[] = {"kx", "ky", "kz"};
        if (_ged_oxform_key_target(gedp, argv, 3, kKey, &t, about) != GED_OK) return GED_ERROR;
    }

    mat_t change;
    MAT_IDN(change);
    zn_mat_scale_about_pnt(change, about, sf);
    return _ged_oxform_apply(gedp, &t, change);
}

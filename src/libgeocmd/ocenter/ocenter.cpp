// ocenter: reports the centre of an object's box as seen through a path, or moves the object
// so that its centre lands on a given point.

#include <zn/encdec.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include "ged_checks_private.h"
#include "ged_objxform_private.h"
#include "ged_oxform_private.h"

int ged_ocenter_core(struct ged *gedp, int argc, const char *argv[]) {
    int ret = _ged_oxform_open(gedp, argc, argv, false, "object [x y z]", 2, 5);
    if (ret != GED_OK) return ret;

    struct ged_oxform_target t;
    if (_ged_oxform_resolve(gedp, argv[1], &t) != GED_OK) return GED_ERROR;

    if (argc == 2) {
        vect_t local;
        VSCALE(local, t.centre, gedp->dbip->dbi_base2local);
        zn_encode_vect(gedp->ged_result, local, 1);
        return GED_OK;
    }

    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    static const char *const kNames[] = {"x", "y", "z"};
    point_t at;
    if (_ged_oxform_read_numbers(gedp, argv, 2, 3, kNames, at) != GED_OK) return GED_ERROR;
    VSCALE(at, at, gedp->dbip->dbi_local2base);

    vect_t delta;
    VSUB2(delta, at, t.centre);
    mat_t change;
    MAT_IDN(change);
    MAT_DELTAS_VEC(change, delta);
    return _ged_oxform_apply(gedp, &t, change);
}

// otranslate: moves an object by a vector given in the coordinates in which a path shows it.

#include <tracer/db.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include "ged_objxform_private.h"
#include "ged_oxform_private.h"

int ged_otranslate_core(struct ged *gedp, int argc, const char *argv[]) {
    int ret = _ged_oxform_open(gedp, argc, argv, true, "obj dx dy dz", 5, 5);
    if (ret != GED_OK) return ret;

    struct ged_oxform_target t;
    if (_ged_oxform_resolve(gedp, argv[1], &t) != GED_OK) return GED_ERROR;

    static const char *const kNames[] = {"x", "y", "z"};
    vect_t delta;
    if (_ged_oxform_read_numbers(gedp, argv, 2, 3, kNames, delta) != GED_OK) return GED_ERROR;
    VSCALE(delta, delta, gedp->dbip->dbi_local2base);

    mat_t change;
    MAT_IDN(change);
    MAT_DELTAS_VEC(change, delta);
    return _ged_oxform_apply(gedp, &t, change);
}

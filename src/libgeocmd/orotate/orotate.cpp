// orotate: rotates an object about its centre as seen through a path, or about a key point in
// its own coordinates.

#include <zn/mat.h>
#include <zn/vmath.h>
#include <tracer/db.h>
#include <zu/vls.h>

#include "ged_objxform_private.h"
#include "ged_oxform_private.h"

int ged_orotate_core(struct ged *gedp, int argc, const char *argv[]) {
    int ret = _ged_oxform_open(gedp, argc, argv, true, "obj rX rY rZ [kX kY kZ]", 5, 8);
    if (ret != GED_OK) return ret;

    static const char *const kAngles[] = {"rX", "rY", "rZ"};
    vect_t angles;
    if (_ged_oxform_read_numbers(gedp, argv, 2, 3, kAngles, angles) != GED_OK) return GED_ERROR;

    struct ged_oxform_target t;
    point_t about;
    if (argc == 5) {
        if (_ged_oxform_resolve(gedp, argv[1], &t) != GED_OK) return GED_ERROR;
        VMOVE(about, t.centre);
    } else {
        static const char *const kKey[] = {"kX", "kY", "kZ"};
        if (_ged_oxform_key_target(gedp, argv, 5, kKey, &t, about) != GED_OK) return GED_ERROR;
    }

    mat_t rot, change;
    zn_mat_angles(rot, angles[X], angles[Y], angles[Z]);
    zn_mat_xform_about_pnt(change, rot, about);
    return _ged_oxform_apply(gedp, &t, change);
}

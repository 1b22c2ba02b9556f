// rfarb: a slab ARB8 from a face point, the face's rotation and fallback angles, three more
// corners each solved on the face plane, and a thickness.

#include <cmath>
#include <cstdio>

#include <geocmd/ged.h>
#include <zu/vls.h>

#include "ged_checks_private.h"
#include "ged_private.h"
#include "ged_slab_private.h"

namespace {

// Builds one face as four corners in base units: the first is given outright, the other three each
// name an axis to solve and give two known coordinates. The two angles fix the normal, and with
// the first corner they fix the plane on which the others are solved. The directory is not changed
// until the arguments have been read, so a bad value adds no object; then come the solid, its
// directory entry and the write.
const char usage_text[] = "name pX pY pZ rA fbA c X Y c X Y c X Y th";

bool read_double(const char *text, double *out) {
    return std::sscanf(text, "%lf", out) == 1;
}

}  // namespace

int ged_rfarb_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    // Command, name, 3 coordinates, 2 angles, 3 corners of 3 words and a thickness: 1 + 1 + 3 + 2
    // + 9 + 1 = 17.
    if (argc != 17) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage_text);
        return argc == 1 ? GED_HELP : GED_ERROR;
    }
    if (db_lookup(gedp->dbip, argv[1], 0)) {
        zu_vls_printf(gedp->ged_result, "%s: %s already exists\n", argv[0], argv[1]);
        return GED_ERROR;
    }
    fastf_t face[4][3];
    double p[3];
    if (!read_double(argv[2], &p[0]) || !read_double(argv[3], &p[1]) || !read_double(argv[4], &p[2])) {
        zu_vls_printf(gedp->ged_result, "%s: bad value - %s %s %s", argv[0], argv[2], argv[3], argv[4]);
        return GED_ERROR;
    }
    double rot, fb;
    if (!read_double(argv[5], &rot)) {
        zu_vls_printf(gedp->ged_result, "%s: bad rotation angle - %s", argv[0], argv[5]);
        return GED_ERROR;
    }
    if (!read_double(argv[6], &fb)) {
        zu_vls_printf(gedp->ged_result, "%s: bad fallback angle - %s", argv[0], argv[6]);
        return GED_ERROR;
    }
    rot *= 0.017453292519943295;
    fb *= 0.017453292519943295;
    // Unit normal of the face: angles 0 and 0 give (1, 0, 0), and a fallback angle of 90 turns it
    // to z.
    const fastf_t n[3] = {std::cos(rot) * std::cos(fb), std::sin(rot) * std::cos(fb), std::sin(fb)};

    const double l2b = gedp->dbip->dbi_local2base;
    for (int k = 0; k < 3; ++k) face[0][k] = p[k] * l2b;
    // Plane offset: a point q lies on the face when n . q = d. It is in base units, so a and b are
    // converted too before the solve.
    const double d = n[0] * face[0][0] + n[1] * face[0][1] + n[2] * face[0][2];
    for (int i = 1; i < 4; ++i) {
        // The corner groups start at argv[7], argv[10] and argv[13].
        const int at = 7 + 3 * (i - 1);
        const int axis = _ged_slab_axis(argv[at]);
        if (axis < 0) {
            zu_vls_printf(gedp->ged_result, "coordinate must be x, y, or z\n");
            return GED_ERROR;
        }
        // A normal with no part along the axis leaves that coordinate open: with (1, 0, 0) only x
        // can be solved.
        if (!_ged_slab_solvable(n, axis)) {
            zu_vls_printf(gedp->ged_result, "%c not unique in this face\n", "XYZ"[axis]);
            return GED_ERROR;
        }
        double a, b;
        if (!read_double(argv[at + 1], &a) || !read_double(argv[at + 2], &b)) {
            zu_vls_printf(gedp->ged_result, "%s: at least one bad value - %s %s", argv[0], argv[at + 1],
                          argv[at + 2]);
            return GED_ERROR;
        }
        _ged_slab_solve(n, d, axis, a * l2b, b * l2b, face[i]);
    }
    double thick;
    // A thickness of practically zero is refused, while a negative one is let through.
    if (!read_double(argv[16], &thick) || std::fabs(thick) < 1e-77) {
        zu_vls_printf(gedp->ged_result, "%s: bad thickness - %s", argv[0], argv[16]);
        return GED_ERROR;
    }

    struct rt_db_internal internal;
    _ged_slab_make(&internal, face, n, thick * l2b);
    unsigned char minor = ID_ARB8;
    struct directory *dp = db_diradd(gedp->dbip, argv[1], RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    if (!dp) {
        rt_db_free_internal(&internal);
        zu_vls_printf(gedp->ged_result, "%s: Cannot add %s to the directory\n", argv[0], argv[1]);
        return GED_ERROR;
    }
    if (rt_db_put_internal(dp, gedp->dbip, &internal, nullptr) < 0) {
        rt_db_free_internal(&internal);
        zu_vls_printf(gedp->ged_result, "%s: Database write error, aborting.\n", argv[0]);
        return GED_ERROR;
    }
    return GED_OK;
}

// move_arb_face: moves one ARB face parallel to itself through a point, in the frame of a path.

#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include <cstdio>

#include "../arb/arb_private.h"
#include "../edit/edit_private.h"

namespace {

// The number of faces and each face's reference vertex (from 1) of the types ARB4 to ARB8.
const int face_count[5] = {4, 5, 5, 6, 6};
const int face_ref_vertex[5][6] = {
    {1, 1, 2, 1}, {1, 1, 2, 3, 1}, {1, 2, 1, 1, 3}, {1, 1, 2, 2, 2, 1}, {1, 5, 1, 2, 1, 3},
};

}  // namespace

int ged_move_arb_face_core(struct ged *gedp, int argc, const char *argv[]) {
    bool relative = false;
    const int open = arb_cmd_open(gedp, argc, argv, "[-r] arb face pt", &relative);
    if (open != GED_OK) return open;
    const char **args = argv + (relative ? 1 : 0);
    ArbPathEdit obj(gedp);
    const int read = obj.read(args[1]);
    if (read != GED_OK) return read < 0 ? GED_OK : GED_ERROR;
    int face;
    if (std::sscanf(args[2], "%d", &face) != 1) return obj.fail("bad face - %s", args[2]);
    double p[3];
    if (std::sscanf(args[3], "%lf %lf %lf", &p[0], &p[1], &p[2]) != 3)
        return obj.fail("bad point - %s", args[3]);
    const struct zn_tol *tol = arb_cmd_tol(gedp);
    const int type = rt_arb_std_type(obj.internal(), tol);
    if (type < 4 || type > 8) return obj.fail("unrecognized arb type", nullptr);
    rt_arb_internal *arb = obj.arb();
    plane_t planes[6];
    if (rt_arb_calc_planes(gedp->ged_result, arb, type, planes, tol) < 0) return GED_ERROR;
    if (face < 1 || face > face_count[type - 4]) return obj.fail("bad face - %s", args[2]);
    vect_t pt;
    VSCALE(pt, p, gedp->dbip->dbi_local2base);
    if (relative) VADD2(pt, pt, arb->pt[face_ref_vertex[type - 4][face - 1] - 1]);
    planes[face - 1][3] = VDOT(planes[face - 1], pt);
    // The points are rebuilt with a looser distance tolerance than the handle's.
    struct zn_tol loose = *tol;
    loose.dist *= 2;
    if (rt_arb_calc_points(arb, type, planes, &loose) < 0) return GED_ERROR;
    return obj.write();
}

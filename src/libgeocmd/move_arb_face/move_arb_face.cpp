// move_arb_face: moves one ARB face parallel to itself through a point, in the frame of a path.

#include <cstdio>

#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <zn/vmath.h>
#include <zu/vls.h>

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
    struct rt_db_internal intern;
    struct directory *dp = nullptr;
    mat_t mat;
    const int read = arb_path_read(gedp, args[1], &intern, &dp, mat);
    if (read != GED_OK) {
        if (read < 0) rt_db_free_internal(&intern);
        return read < 0 ? GED_OK : GED_ERROR;
    }
    auto fail = [&](const char *fmt, const char *arg) {
        if (fmt) zu_vls_printf(gedp->ged_result, fmt, arg);
        rt_db_free_internal(&intern);
        return GED_ERROR;
    };
    int face;
    if (std::sscanf(args[2], "%d", &face) != 1) return fail("bad face - %s", args[2]);
    double p[3];
    if (std::sscanf(args[3], "%lf %lf %lf", &p[0], &p[1], &p[2]) != 3) return fail("bad point - %s", args[3]);
    const struct zn_tol *tol = arb_cmd_tol(gedp);
    const int type = rt_arb_std_type(&intern, tol);
    if (type < 4 || type > 8) return fail("unrecognized arb type", nullptr);
    auto *arb = static_cast<rt_arb_internal *>(intern.idb_ptr);
    plane_t planes[6];
    if (rt_arb_calc_planes(gedp->ged_result, arb, type, planes, tol) < 0) return fail(nullptr, nullptr);
    if (face < 1 || face > face_count[type - 4]) return fail("bad face - %s", args[2]);
    vect_t pt;
    VSCALE(pt, p, gedp->dbip->dbi_local2base);
    if (relative) VADD2(pt, pt, arb->pt[face_ref_vertex[type - 4][face - 1] - 1]);
    planes[face - 1][3] = VDOT(planes[face - 1], pt);
    // The points are rebuilt with a looser distance tolerance than the handle's.
    struct zn_tol loose = *tol;
    loose.dist *= 2;
    if (rt_arb_calc_points(arb, type, planes, &loose) < 0) return fail(nullptr, nullptr);
    return arb_path_write(gedp, dp, &intern, mat);
}

// rotate_arb_face: turns one face of an ARB about one of its vertices, in the frame of a path.

#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include <cstdio>

#include "../edit/edit_private.h"
#include "arb_private.h"

// Turns the plane of the face rather than its corners. The normal is rotated by the three angles,
// the plane is moved to pass through the chosen vertex, and the points are then recomputed from
// all the planes, so the other faces keep theirs.
int ged_rotate_arb_face_core(struct ged *gedp, int argc, const char *argv[]) {
    const int open = arb_cmd_open(gedp, argc, argv, "arb face pt rvec", nullptr);
    if (open != GED_OK) return open;
    ArbPathEdit obj(gedp);
    const int read = obj.read(argv[1]);
    // A negative value means the object is not an ARB; the message stays in the result but the
    // command reports success.
    if (read != GED_OK) return read < 0 ? GED_OK : GED_ERROR;
    int face, vertex;
    if (std::sscanf(argv[2], "%d", &face) != 1 || face < 1 || face > 6)
        return obj.fail("bad face - %s", argv[2]);
    if (std::sscanf(argv[3], "%d", &vertex) != 1) return obj.fail("bad vertex index - %s", argv[3]);
    if (vertex < 1 || vertex > 8) return obj.fail("bad vertex - %s", argv[3]);
    double r[3];
    if (std::sscanf(argv[4], "%lf %lf %lf", &r[0], &r[1], &r[2]) != 3)
        return obj.fail("bad point - %s", argv[4]);

    const struct zn_tol *tol = arb_cmd_tol(gedp);
    const int type = rt_arb_std_type(obj.internal(), tol);
    rt_arb_internal *arb = obj.arb();
    plane_t planes[6];
    if (type < 4 || rt_arb_calc_planes(gedp->ged_result, arb, type, planes, tol) < 0)
        return GED_ERROR;

    // The stored index of the fixed vertex, where the type keeps it.
    if (type == 4 && vertex > 3) vertex = 5;
    if (type == 6 && vertex > 5) vertex = 7;
    if (type == 7)
        for (int k = 0; k < 4; ++k)
            if (rt_arb_vertices[type - 4][face - 1][k] == 5) vertex = 5;

    mat_t m;
    zn_mat_angles(m, r[0], r[1], r[2]);
    fastf_t *n = planes[face - 1];
    // The loop overwrites n one component at a time, and each new component needs all three old
    // ones.
    vect_t old;
    VMOVE(old, n);
    for (int i = 0; i < 3; ++i)
        n[i] = (m[4 * i] * old[0] + m[4 * i + 1] * old[1] + m[4 * i + 2] * old[2]) / m[15];
    // With normal (0, 0, 1) and vertex (3, 4, 5) the plane's distance becomes 5.
    n[3] = VDOT(n, arb->pt[vertex - 1]);
    rt_arb_calc_points(arb, type, planes, tol);
    return obj.write();
}

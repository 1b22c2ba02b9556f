// 2D coordinate frames of coplanar 3D point sets and conversions into and out of them.
#include <zg/coplanar.h>

#include <math.h>

#include <zg/plane.h>
#include <zn/vmath.h>

namespace {

// Points closer to their mean than this have no far point to orient the frame by.
constexpr double kMinSpread = 1.1920928955078125e-7;

// Tolerance of the plane test that accepts the second frame point.
const zn_tol kFrameTol = {ZN_TOL_MAGIC, 2.5e-4, 6.25e-8, 1e-6, 0.999999};

}  // namespace

int coplanar_2d_coord_sys(point_t origin, vect_t u_axis, vect_t v_axis, const point_t *pnts, int n)
{
    if (n <= 0 || !pnts) return -1;

    VSETALL(origin, 0.0);
    for (int i = 0; i < n; i++) VADD2(origin, origin, pnts[i]);
    VSCALE(origin, origin, 1.0 / n);

    // The point farthest from the mean orients the first axis (the first of equals wins)
    int far_idx = 0;
    double far_sq = DIST_PNT_PNT_SQ(pnts[0], origin);
    for (int i = 1; i < n; i++) {
        double d_sq = DIST_PNT_PNT_SQ(pnts[i], origin);
        if (d_sq > far_sq) {
            far_sq = d_sq;
            far_idx = i;
        }
    }
    VSUB2(u_axis, pnts[far_idx], origin);
    VUNITIZE(u_axis);
    if (sqrt(far_sq) < kMinSpread) return -1;

    // The point whose direction is closest to perpendicular to the first axis fixes the plane
    double best = 1.0;
    bool accepted = false;
    vect_t normal = {0.0, 0.0, 0.0};
    for (int i = 0; i < n; i++) {
        if (i == far_idx) continue;
        vect_t w;
        VSUB2(w, pnts[i], origin);
        VUNITIZE(w);
        double c = fabs(VDOT(w, u_axis));
        if (c < best) {
            plane_t plane;
            if (zg_make_plane_3pnts(plane, origin, pnts[far_idx], pnts[i], &kFrameTol) == 0) {
                VMOVE(normal, plane);
                best = c;
                accepted = true;
            }
        }
    }
    if (!accepted) return -1;

    VUNITIZE(normal);
    VCROSS(v_axis, u_axis, normal);
    VUNITIZE(v_axis);
    return 0;
}

int coplanar_3d_to_2d(point2d_t *p2d, const point_t origin, const vect_t u_axis, const vect_t v_axis,
                      const point_t *pnts, int n)
{
    double u_sq = MAGSQ(u_axis);
    for (int i = 0; i < n; i++) {
        vect_t d, along, rest;
        VSUB2(d, pnts[i], origin);
        VSCALE(along, u_axis, VDOT(d, u_axis) / u_sq);
        double x = MAGNITUDE(along);
        if (!(VDOT(along, u_axis) > 0.0)) x = -x;
        VSUB2(rest, d, along);
        double y = MAGNITUDE(rest);
        if (!(VDOT(rest, v_axis) > 0.0)) y = -y;
        V2SET(p2d[i], x, y);
    }
    return 0;
}

int coplanar_2d_to_3d(point_t *p3d, const point_t origin, const vect_t u_axis, const vect_t v_axis,
                      const point2d_t *p2d, int n)
{
    for (int i = 0; i < n; i++) VJOIN2(p3d[i], origin, p2d[i][0], u_axis, p2d[i][1], v_axis);
    return 0;
}

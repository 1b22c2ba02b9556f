// Point, plane, line and segment tests in 3D and 2D, and relations between planes.
#include <zg/plane.h>

#include <float.h>
#include <math.h>
#include <stdio.h>

#include <Eigen/Dense>

#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>

#include "geom_private.h"

using zg::detail::clamped_distsq_line3;
using zg::detail::math_trace;
using zg::detail::unit_copy;

namespace {

// Origin and in-plane axes of a plane's own 2D frame; false when the normal is all but zero.
bool plane_frame(point_t origin, vect_t u_axis, vect_t v_axis, const plane_t plane)
{
    // The frame is worked out from the plane alone, so zg_plane_closest_pt and zg_plane_pt_at get
    // the same one and undo each other. The normal need not have unit length, because plane[3] is
    // read as the distance along the unit normal: (0, 0, 2, 3) has its origin at (0, 0, 3).
    double largest = fabs(plane[0]);
    int big = 0;
    for (int i = 1; i < 3; i++) {
        if (fabs(plane[i]) > largest) {
            largest = fabs(plane[i]);
            big = i;
        }
    }
    if (largest < SMALL_FASTF) return false;

    // Length of the normal, scaled by its largest component against overflow
    double a = plane[(big + 1) % 3] / largest;
    double b = plane[(big + 2) % 3] / largest;
    // With the largest component taken out, the squares under the root are at most 1. A normal of
    // (3, 0, 4) gives largest 4, ratios 0.75 and 0, and a length of 4 * 1.25 = 5.
    double mag = largest * sqrt(1.0 + a * a + b * b);
    VSCALE(origin, plane, plane[3] / mag);

    vect_t n, perp;
    unit_copy(n, plane);
    zn_vec_perp(perp, n);
    unit_copy(u_axis, perp);
    VCROSS(v_axis, n, u_axis);
    VUNITIZE(v_axis);
    return true;
}

// Classification of a 2D delta pair for the parallel test: the code and, for code 0, the slope.
int delta_code(double a, double b, double tol, double *slope)
{
    // The codes name the components that vanish: with a tolerance of 0.0005, (0, 5) gives 1, (5,
    // 0) gives 2, (0, 0) gives 3 and (2, 1) gives 0 with a slope of 0.5. The slope is written for
    // code 0 alone, so callers must look at the code first.
    bool a_small = fabs(a) < tol;
    bool b_small = fabs(b) < tol;
    if (a_small && fabs(b) > tol) return 1;
    if (fabs(a) > tol && b_small) return 2;
    if (a_small && b_small) return 3;
    *slope = b / a;
    return 0;
}

// Squared distance of x from the 2D line p + t*d (x and y only), clamped to 0 at 1e-77.
double distsq_line2(const point_t p, const vect_t d, const point_t x)
{
    // Pythagoras: the squared length from x to p less the squared part along the line. For p = (0,
    // 0), d = (2, 0) and x = (3, 4) that is 25 - 9 = 16. A direction of no length returns 0, which
    // callers read as lying on the line.
    double mag_d = sqrt(d[0] * d[0] + d[1] * d[1]);
    if (mag_d <= SMALL_FASTF) return 0.0;
    double px = p[0] - x[0];
    double py = p[1] - x[1];
    double along = (px * d[0] + py * d[1]) / mag_d;
    double s = px * px + py * py - along * along;
    // Rounding can leave a small negative difference for a point on the line, so tiny and negative
    // values both become 0.
    return s <= SMALL_FASTF ? 0.0 : s;
}

// Snaps a segment parameter onto an end when it lies strictly within tol of it.
void snap_param(double *t, double tol)
{
    // Snapping lets callers compare against 0 and 1 exactly afterwards. With a tolerance of 0.01,
    // -0.004 becomes 0 and 0.995 becomes 1, while 1.02 stays as it is and still counts as outside.
    if (NEAR_ZERO(*t, tol)) {
        *t = 0.0;
    } else if (NEAR_EQUAL(*t, 1.0, tol)) {
        *t = 1.0;
    }
}

// Difference of two values for the near-equality tests of zg_distsq_pnt3_lseg3_v2: each moved
// one unit in the last place towards the other, then compared by fractional parts when their
// integral parts agree.
double ulp_diff(double a, double b)
{
    // Equal inputs stay put and give 0. For 5.25 and 5.0 both integral parts are 5, so the result
    // is the difference of the fractions, a hair under 0.25.
    double an = nextafter(a, b);
    double bn = nextafter(b, a);
    double ai = 0.0, bi = 0.0;
    double af = modf(an, &ai);
    double bf = modf(bn, &bi);
    if (NEAR_ZERO(ai - bi, SMALL_FASTF)) return af - bf;
    return an - bn;
}

}  // namespace

/* Points and planes ---------------------------------------------------------------------------- */

fastf_t zg_dist_pnt3_pnt3(const point_t a, const point_t b)
{
    return DIST_PNT_PNT(a, b);
}

int zg_pnt3_pnt3_equal(const point_t a, const point_t b, const zn_tol *tol)
{
    // Squared values are compared to save the root. A distance of exactly the tolerance still
    // counts as equal.
    return DIST_PNT_PNT_SQ(a, b) <= tol->dist_sq ? 1 : 0;
}

// Tests the height of the triangle over its longest edge. For a given area that is the smallest of
// the three heights, so the answer does not hinge on the order in which the points are passed.
int zg_3pnts_collinear(point_t a, point_t b, point_t c, const zn_tol *tol)
{
    vect_t ab, bc, ca;
    VSUB2(ab, b, a);
    VSUB2(bc, c, b);
    VSUB2(ca, a, c);
    double mag_ab = MAGNITUDE(ab);
    double mag_bc = MAGNITUDE(bc);
    double mag_ca = MAGNITUDE(ca);

    // Two points at one spot: the three are collinear
    if (NEAR_ZERO(mag_ab, tol->dist_sq) || NEAR_ZERO(mag_bc, tol->dist_sq) ||
        NEAR_ZERO(mag_ca, tol->dist_sq)) {
        return 1;
    }

    // Squared distance of the third point from the line of the longest edge
    int longest = 0;
    double longest_len = mag_ab;
    if (mag_bc > longest_len) {
        longest = 1;
        longest_len = mag_bc;
    }
    if (mag_ca > longest_len) longest = 2;

    // Each case takes the angle at one end of the longest edge and computes the squared height as
    // side² * (1 - cosine²). For a = (0, 0, 0), b = (4, 0, 0) and c = (1, 1, 0) the edge is ab,
    // side² is 10, cosine² is 0.9 and the squared height is 1. The minus sign turns one of the two
    // chained edge vectors round so that both leave the shared corner.
    double cosine = 0.0, dist_sq = 0.0;
    switch (longest) {
        case 0:
            cosine = -VDOT(ab, bc) / (mag_ab * mag_bc);
            dist_sq = mag_bc * mag_bc * (1.0 - cosine * cosine);
            break;
        case 1:
            cosine = -VDOT(bc, ca) / (mag_bc * mag_ca);
            dist_sq = mag_ca * mag_ca * (1.0 - cosine * cosine);
            break;
        default:
            cosine = -VDOT(ca, ab) / (mag_ca * mag_ab);
            dist_sq = mag_ab * mag_ab * (1.0 - cosine * cosine);
            break;
    }
    return dist_sq <= tol->dist_sq ? 1 : 0;
}

// Looks at pairwise distances alone, so three separate points on one line still count as distinct.
// Points exactly one tolerance apart count as the same.
int zg_3pnts_distinct(const point_t a, const point_t b, const point_t c, const zn_tol *tol)
{
    ZN_CK_TOL(tol);
    if (DIST_PNT_PNT_SQ(b, a) <= tol->dist_sq) return 0;
    if (DIST_PNT_PNT_SQ(c, a) <= tol->dist_sq) return 0;
    if (DIST_PNT_PNT_SQ(c, b) <= tol->dist_sq) return 0;
    return 1;
}

// Compares each pair once, so the cost grows with the square of count. A count of 0 or 1 has no
// pairs and returns 1.
int zg_npnts_distinct(int count, const point_t *points, const zn_tol *tol)
{
    ZN_CK_TOL(tol);
    for (int i = 0; i < count; i++) {
        for (int j = i + 1; j < count; j++) {
            if (DIST_PNT_PNT_SQ(points[i], points[j]) <= tol->dist_sq) return 0;
        }
    }
    return 1;
}

// The normal is (b - a) x (c - a), so swapping two points flips it. For (0, 0, 1), (1, 0, 1) and
// (0, 1, 1) the result is (0, 0, 1, 1). The output is written before the later checks, so its
// contents mean nothing after a return of -1.
int zg_make_plane_3pnts(plane_t plane, const point_t a, const point_t b, const point_t c,
                        const zn_tol *tol)
{
    ZN_CK_TOL(tol);
    vect_t ba, ca, cb;
    VSUB2(ba, b, a);
    VSUB2(ca, c, a);
    VSUB2(cb, c, b);
    if (MAGSQ(ba) <= tol->dist_sq || MAGSQ(ca) <= tol->dist_sq || MAGSQ(cb) <= tol->dist_sq) {
        return -1;
    }

    VCROSS(plane, ba, ca);
    double mag = MAGNITUDE(plane);
    if (isinf(mag)) {
        // |N|² overflowed for far-apart points: measure N scaled down by its largest component
        double big = fmax(fabs(plane[0]), fmax(fabs(plane[1]), fabs(plane[2])));
        // Scaling changes the length of the normal but not its direction, and the length is
        // divided out below anyway. If a component is itself infinite, the product turns into NaN
        // and the final finiteness test rejects the plane.
        VSCALE(plane, plane, 1.0 / big);
        mag = MAGNITUDE(plane);
    }
    if (mag <= SMALL_FASTF) return -1;  // collinear
    double inv = 1.0 / mag;
    VSCALE(plane, plane, inv);
    plane[3] = VDOT(plane, a);
    // Points that are not numbers, or too far out to cross, give no plane: a caller must never
    // be handed a normal that is not of unit length.
    if (!isfinite(plane[0]) || !isfinite(plane[1]) || !isfinite(plane[2]) || !isfinite(plane[3]))
        return -1;
    return 0;
}

// The caller's normal is normalised in place, so it comes back changed to unit length. The fourth
// value is then the signed distance of the plane from the origin along it.
int zg_plane_pt_nrml(plane_t *plane, const point_t pt, vect_t normal)
{
    if (!plane) return -1;
    VUNITIZE(normal);
    VMOVE(*plane, normal);
    (*plane)[3] = VDOT(normal, pt);
    return 0;
}

// Returns 1 for coplanar, 0 for not, and -1 for bad arguments or when the first three points are
// coincident or collinear and so span no plane. Fewer than four points return 1 without a look at
// their positions.
int zg_coplanar_pts(const point_t *points, int count, const zn_tol *tol)
{
    if (!points || count <= 0 || !tol) return -1;
    if (count < 4) return 1;

    plane_t plane;
    if (zg_make_plane_3pnts(plane, points[0], points[1], points[2], tol) < 0) return -1;
    for (int i = 3; i < count; i++) {
        if (fabs(VDOT(plane, points[i]) - plane[3]) > tol->dist) return 0;
    }
    return 1;
}

// The normal moves as a direction and the foot of the perpendicular from the origin as a point;
// the new distance is read off the moved foot. The input normal must have unit length for the foot
// to lie on the plane. Shifting (0, 0, 1, 2) by 3 in z moves the foot from (0, 0, 2) to (0, 0, 5)
// and gives distance 5.
void zg_rotate_plane(plane_t out, const mat_t matrix, const plane_t in)
{
    point_t foot, moved;
    VSCALE(foot, in, in[3]);
    MAT4X3VEC(out, matrix, in);
    MAT4X3PNT(moved, matrix, foot);
    out[3] = VDOT(out, moved);
}

// Gives the coordinates of the point's projection in the plane's own frame. The height above the
// plane is dropped, so points on one perpendicular share the same u and v. A normal that is all
// but zero returns -1 and leaves both outputs alone.
int zg_plane_closest_pt(fastf_t *u, fastf_t *v, const plane_t plane, const point_t pt)
{
    if (!u || !v || !plane || !pt) return -1;
    point_t origin;
    vect_t u_axis, v_axis;
    if (!plane_frame(origin, u_axis, v_axis, plane)) return -1;
    vect_t rel;
    VSUB2(rel, pt, origin);
    *u = VDOT(rel, u_axis);
    *v = VDOT(rel, v_axis);
    return 0;
}

// Inverse of zg_plane_closest_pt for points on the plane: steps u and v along the unit axes from
// the frame's origin, so the same plane must be passed to both.
int zg_plane_pt_at(point_t out, const plane_t plane, fastf_t u, fastf_t v)
{
    if (!out) return -1;
    point_t origin;
    vect_t u_axis, v_axis;
    if (!plane_frame(origin, u_axis, v_axis, plane)) return -1;
    VJOIN2(out, origin, u, u_axis, v, v_axis);
    return 0;
}

// Both projections are negated and half a turn is added back, which moves the range of atan2 from
// -pi..pi to 0..2 pi. A vector along y_dir projects to (0, -1), whose angle is -pi/2, and comes
// out as pi/2. Only the ratio of the projections counts, so vec need not have unit length.
fastf_t zg_angle_measure(vect_t vec, const vect_t x_dir, const vect_t y_dir)
{
    double xproj = -VDOT(vec, x_dir);
    double yproj = -VDOT(vec, y_dir);
    double angle = atan2(yproj, xproj) + ZN_PI;
    if (angle < -SMALL_FASTF) {
        while (angle < -SMALL_FASTF) angle += ZN_2PI;
    } else {
        while (angle > ZN_2PI) angle -= ZN_2PI;
    }
    if (angle < -SMALL_FASTF || angle > ZN_2PI) zu_bomb("zg_angle_measure() angle out of range\n");
    return angle;
}

/* Plane relations ------------------------------------------------------------------------------ */

int zg_coplanar(const plane_t a, const plane_t b, const zn_tol *tol)
{
    // Returns 0 when the planes are not parallel, -1 when parallel but apart, 1 when they coincide
    // with normals alike and 2 when they coincide with normals opposed. The negated comparison
    // also stops on normals that are not numbers, which a plain "greater than" would let through.
    ZN_CK_TOL(tol);
    if (!(fabs(MAGSQ(a) - 1.0) < VUNITIZE_TOL) || !(fabs(MAGSQ(b) - 1.0) < VUNITIZE_TOL)) {
        zu_bomb("zg_coplanar(): input vector(s) 'a' and/or 'b' is not a unit vector.\n");
    }

    double cosine = VDOT(a, b);
    if (NEAR_ZERO(cosine, tol->perp)) return 0;

    // Parallel test: the cosine must be within perp of +1 or -1
    double off = cosine <= -SMALL_FASTF ? cosine + 1.0 : cosine - 1.0;
    if (!NEAR_ZERO(off, tol->perp)) return 0;

    // Feet of the perpendiculars from the origin
    double gap_sq = 0.0;
    // Comparing feet rather than plane[3] makes the test blind to the normal's sense: (0, 0, 1, 5)
    // and (0, 0, -1, -5) both have their foot at (0, 0, 5), so the gap is 0 and the result is 2.
    for (int i = 0; i < 3; i++) {
        double diff = a[i] * a[3] - b[i] * b[3];
        gap_sq += diff * diff;
    }
    if (gap_sq > tol->dist_sq) return -1;
    return cosine >= SMALL_FASTF ? 1 : 2;
}

// Returns 0 with the common point or -1. The output may already be written when a later test
// fails, so a caller must go by the return value.
int zg_make_pnt_3planes(point_t out, const plane_t p1, const plane_t p2, const plane_t p3)
{
    if (!out || !p1 || !p2 || !p3) return -1;
    const double *planes[3] = {p1, p2, p3};
    for (const double *p : planes) {
        for (int i = 0; i < 4; i++) {
            if (!isfinite(p[i])) return -1;
        }
    }
    double mag1 = MAGNITUDE(p1), mag2 = MAGNITUDE(p2), mag3 = MAGNITUDE(p3);
    if (mag1 <= SMALL_FASTF || mag2 <= SMALL_FASTF || mag3 <= SMALL_FASTF) return -1;

    // Each plane is N.P = |N|*d, so non-unit normals are accepted
    double d1 = mag1 * p1[3], d2 = mag2 * p2[3], d3 = mag3 * p3[3];
    // The allowed error grows with the plane distances, as rounding does, and the added 1 keeps it
    // at 1e-9 or more for planes through the origin.
    double residual_limit = (fabs(d1) + fabs(d2) + fabs(d3) + 1.0) * 1e-9;

    // Cramer's rule when the normals are well apart
    vect_t c23, c31, c12;
    VCROSS(c23, p2, p3);
    VCROSS(c31, p3, p1);
    VCROSS(c12, p1, p2);
    double det = VDOT(p1, c23);
    // Dividing out the three lengths makes the test depend on the angles between the normals and
    // not on their scale. It also keeps the division by det away from zero.
    if (fabs(det) > 1e-10 * mag1 * mag2 * mag3) {
        double inv = 1.0 / det;
        point_t pt;
        // For the planes x = 1, y = 2 and z = 3 the cross products are the coordinate axes and det
        // is 1, so the point is (1, 2, 3).
        for (int i = 0; i < 3; i++) pt[i] = (d1 * c23[i] + d2 * c31[i] + d3 * c12[i]) * inv;
        VMOVE(out, pt);
        // The point is put back into all three plane equations. If rounding spoiled it, control
        // goes on to the decomposition below instead of returning a poor answer.
        if (isfinite(pt[0]) && isfinite(pt[1]) && isfinite(pt[2]) &&
            fabs(VDOT(p1, pt) - d1) <= residual_limit && fabs(VDOT(p2, pt) - d2) <= residual_limit &&
            fabs(VDOT(p3, pt) - d3) <= residual_limit) {
            return 0;
        }
    }

    // Least-squares fallback through the singular value decomposition
    Eigen::MatrixXd m(3, 3);
    m << p1[0], p1[1], p1[2], p2[0], p2[1], p2[2], p3[0], p3[1], p3[2];
    Eigen::VectorXd rhs(3);
    rhs << d1, d2, d3;
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(m, Eigen::ComputeFullU | Eigen::ComputeFullV);
    double s_max = svd.singularValues()(0), s_min = svd.singularValues()(2);
    // A smallest singular value near zero means the normals do not span space and no single point
    // exists. The negated form also turns away values that are not numbers.
    if (!(isfinite(s_max) && s_max > SMALL_FASTF && isfinite(s_min) && s_min > s_max * 1e-12)) return -1;
    Eigen::VectorXd sol = svd.solve(rhs);
    if (!(isfinite(sol(0)) && isfinite(sol(1)) && isfinite(sol(2)))) return -1;
    VSET(out, sol(0), sol(1), sol(2));
    double residual = (m * sol - rhs).norm();
    return residual <= residual_limit ? 0 : -1;
}

// Returns 0 with a point and a direction, -1 when the planes coincide, -2 when they are parallel
// but apart and -3 when no point can be found. Both outputs are zeroed first, so they hold zeros
// after -1 or -2. zg_coplanar stops the program on normals that are not of unit length, so both
// must be normalised.
int zg_isect_2planes(point_t pt, vect_t dir, const plane_t a, const plane_t b, const vect_t rpp_min,
                     const zn_tol *tol)
{
    VSETALL(pt, 0.0);
    VSETALL(dir, 0.0);
    int rel = zg_coplanar(a, b, tol);
    if (rel > 0) return -1;
    if (rel < 0) return -2;

    // The cross product is not normalised: its length is the sine of the angle between the planes.
    VCROSS(dir, a, b);

    // Dominant axis of the direction
    vect_t abs_dir;
    for (int i = 0; i < 3; i++) {
        abs_dir[i] = fabs(dir[i]);
        if (ZERO(abs_dir[i])) abs_dir[i] = 0.0;
    }
    int axis;
    if (abs_dir[0] >= abs_dir[1]) {
        axis = abs_dir[0] >= abs_dir[2] ? 0 : 2;
    } else {
        axis = abs_dir[1] >= abs_dir[2] ? 1 : 2;
    }
    // The direction is turned to run towards larger values on its dominant axis, so swapping the
    // two planes does not reverse the line.
    if (dir[axis] < -SMALL_FASTF) VREVERSE(dir, dir);

    // The line crosses the box's minimum face on that axis
    plane_t face = {0.0, 0.0, 0.0, rpp_min[axis]};
    // Cutting on the dominant axis gives the face that meets the line most squarely, which keeps
    // the three-plane solution stable. For x = 1, y = 2 and a box minimum of (0, 0, -5) the
    // direction is (0, 0, 1) and the point is (1, 2, -5).
    face[axis] = 1.0;
    if (zg_make_pnt_3planes(pt, face, a, b) < 0) return -3;
    return 0;
}

// With unit normals this finds the point with the least sum of squared distances to all planes, so
// more than three planes need not meet exactly. Returns 1 and leaves the output alone when the
// normals do not fix a single point, as with fewer than three planes.
int zg_isect_planes(point_t out, const plane_t planes[], size_t count)
{
    if (math_trace()) {
        zu_log("zg_isect_planes:\n");
        for (size_t i = 0; i < count; i++) {
            zu_log("Plane #%zu (%f %f %f %f)\n", i, planes[i][0], planes[i][1], planes[i][2], planes[i][3]);
        }
    }

    // Normal equations: sum of N*N^T against sum of N*d
    mat_t m;
    MAT_ZERO(m);
    // The 3x3 sums sit inside a 4x4 matrix. A 1 in its last corner leaves the determinant equal to
    // that of the 3x3 part, and the 1 at the end of rhs makes it a homogeneous point.
    m[15] = 1.0;
    hvect_t rhs = {0.0, 0.0, 0.0, 1.0};
    for (size_t i = 0; i < count; i++) {
        const double *n = planes[i];
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 3; c++) m[4 * r + c] += n[r] * n[c];
            rhs[r] += n[r] * n[3];
        }
    }
    if (fabs(zn_mat_determinant(m)) < SMALL_FASTF) return 1;

    mat_t inv;
    zn_mat_inv(inv, m);
    MAT4X3PNT(out, inv, rhs);
    return 0;
}

// The normal points out of the half-space, so the box is inside when all its corners lie more than
// the tolerance below the plane. A box that merely touches the plane counts as overlapping: for
// (0, 0, 1, 0), z from -2 to -1 is inside and z from 0 to 1 overlaps.
int zg_hlf_class(const plane_t half, const point_t min, const point_t max, const zn_tol *tol)
{
    bool all_inside = true, all_outside = true;
    for (int corner = 0; corner < 8; corner++) {
        // The bits of corner pick minimum or maximum per axis: 5 is binary 101 and gives maximum
        // x, minimum y and maximum z.
        point_t p = {(corner & 4) ? max[0] : min[0], (corner & 2) ? max[1] : min[1],
                     (corner & 1) ? max[2] : min[2]};
        double v = VDOT(half, p) - half[3];
        if (!(v < -tol->dist)) all_inside = false;
        if (!(v > tol->dist)) all_outside = false;
    }
    if (all_inside) return ZG_CLASSIFY_INSIDE;
    if (all_outside) return ZG_CLASSIFY_OUTSIDE;
    return ZG_CLASSIFY_OVERLAPPING;
}

/* 3D lines ------------------------------------------------------------------------------------- */

fastf_t zg_distsq_line3_pnt3(const point_t p, const vect_t d, const point_t a)
{
    double ret = clamped_distsq_line3(p, d, a);
    if (math_trace()) zu_log("zg_distsq_line3_pnt3() ret=%g\n", ret);
    return ret;
}

// The direction may have any length, since the projection is divided by it. A direction of no
// length gives 0, as does a point so close that rounding swamps the difference of squares.
fastf_t zg_dist_line3_pnt3(const point_t p, const vect_t d, const point_t a)
{
    double ret = 0.0;
    double mag_d = MAGNITUDE(d);
    if (mag_d > SMALL_FASTF) {
        vect_t pa;
        VSUB2(pa, p, a);
        double along = VDOT(pa, d) / mag_d;
        double s = MAGSQ(pa) - along * along;
        if (s > SMALL_FASTF) ret = sqrt(s);
    }
    if (math_trace()) zu_log("zg_dist_line3_pnt3() ret=%g\n", ret);
    return ret;
}

fastf_t zg_dist_line_origin(const point_t p, const vect_t d)
{
    static const point_t origin = {0.0, 0.0, 0.0};
    return zg_dist_line3_pnt3(p, d, origin);
}

// The result is a signed distance only for a unit direction; otherwise it is scaled by the length
// of d. From the origin with d = (2, 0, 0), the point (3, 0, 0) gives 6.
fastf_t zg_dist_pnt3_along_line3(const point_t p, const vect_t d, const point_t x)
{
    vect_t px;
    VSUB2(px, x, p);
    return VDOT(px, d);
}

// Returns 0 when x is at a, 1 when it is on the line and 2 when it is off it. Within tolerance the
// distance is reported as exactly 0, but the foot of the perpendicular is still given.
int zg_dist_pnt3_line3(fastf_t *dist, point_t pca, const point_t a, const vect_t dir, const point_t x,
                       const zn_tol *tol)
{
    if (math_trace()) {
        zu_log("zg_dist_pnt3_line3(a=(%f %f %f), dir=(%f %f %f), p=(%f %f %f)\n", a[0], a[1], a[2], dir[0],
               dir[1], dir[2], x[0], x[1], x[2]);
    }
    ZN_CK_TOL(tol);

    vect_t ax;
    VSUB2(ax, x, a);
    double ax_sq = MAGSQ(ax);
    if (ax_sq < tol->dist_sq) {
        VMOVE(pca, a);
        *dist = 0.0;
        return 0;
    }

    vect_t unit;
    unit_copy(unit, dir);
    double t = VDOT(ax, unit);
    VJOIN1(pca, a, t, unit);
    double s = ax_sq - t * t;
    if (s < tol->dist_sq) {
        *dist = 0.0;
        return 1;
    }
    *dist = sqrt(s);
    return 2;
}

// The parameter counts lengths of d, while the parallel test uses the unit direction so that it
// depends on the angle alone. From the origin with d = (0, 0, 2) to the plane (0, 0, 1, 4),
// norm_dist is 4 and slant is 2, so t is 2 and the result is 2.
int zg_isect_line3_plane(fastf_t *t, const point_t p, const vect_t d, const plane_t plane,
                         const zn_tol *tol)
{
    ZN_CK_TOL(tol);
    double norm_dist = plane[3] - VDOT(plane, p);
    double slant = VDOT(plane, d);
    vect_t unit;
    unit_copy(unit, d);
    double cosine = VDOT(plane, unit);

    if (slant < -SMALL_FASTF && cosine < -tol->perp) {
        *t = norm_dist / slant;
        return 1;  // enters against the normal
    }
    if (slant > SMALL_FASTF && cosine > tol->perp) {
        *t = norm_dist / slant;
        return 2;  // leaves along the normal
    }

    // Parallel: on which side does the line run?
    *t = 0.0;
    // norm_dist is negative when p lies on the side the normal points to, so -2 means the line
    // runs outside, -1 inside and 0 within the plane.
    if (norm_dist < -tol->dist) return -2;
    if (norm_dist > tol->dist) return -1;
    return 0;
}

int zg_2line3_colinear(const point_t p1, const vect_t d1, const point_t p2, const vect_t d2, fastf_t range,
                       const zn_tol *tol)
{
    ZN_CK_TOL(tol);
    if (!p1 || !d1 || !p2 || !d2) return 0;

    double mag1 = MAGNITUDE(d1);
    double mag2 = MAGNITUDE(d2);
    if (mag1 < SMALL_FASTF) zu_bomb("zg_2line3_colinear() mag1 zero\n");
    if (mag2 < SMALL_FASTF) zu_bomb("zg_2line3_colinear() mag2 zero\n");

    int ret = 0;
    // A coarse filter: lines more than about 25 degrees apart are dropped at once. The absolute
    // value lets opposed directions pass.
    if (fabs(VDOT(d1, d2)) >= 0.9 * mag1 * mag2) {
        point_t far1, far2;
        VJOIN1(far1, p1, range / mag1, d1);
        VJOIN1(far2, p2, range / mag2, d2);
        // Checking a point range away on each line catches small angles that the base points miss.
        // An angle of 0.001 radians drifts by 1 over a range of 1000.
        ret = zg_distsq_line3_pnt3(p1, d1, p2) <= tol->dist_sq &&
              zg_distsq_line3_pnt3(p2, d2, p1) <= tol->dist_sq &&
              zg_distsq_line3_pnt3(p2, d2, far1) <= tol->dist_sq &&
              zg_distsq_line3_pnt3(p1, d1, far2) <= tol->dist_sq;
    }
    if (math_trace()) zu_log("zn_2line3colinear(range=%g) ret=%d\n", range, ret);
    return ret;
}

// Returns -2 for parallel lines apart, -1 for the same line, 0 for lines that meet and 1 for lines
// that pass each other. The distances are written only for 0 and 1. Directions that are not of
// unit length stop the program.
int zg_dist_line3_line3(fastf_t dist[2], const point_t p, const vect_t d, const point_t q, const vect_t e,
                        const zn_tol *tol)
{
    ZN_CK_TOL(tol);
    double dt = tol->dist > 0.0 ? tol->dist : 0.0005;
    double dt2 = tol->dist_sq > 0.0 ? tol->dist_sq : dt * dt;

    if (!NEAR_ZERO(MAGSQ(d) - 1.0, dt2)) {
        zu_log("zg_dist_line3_line3: non-unit length direction vector (%f %f %f)\n", d[0], d[1], d[2]);
        zu_bomb("zg_dist_line3_line3\n");
    }
    if (!NEAR_ZERO(MAGSQ(e) - 1.0, dt2)) {
        zu_log("zg_dist_line3_line3: non-unit length direction vector (%f %f %f)\n", e[0], e[1], e[2]);
        zu_bomb("zg_dist_line3_line3\n");
    }

    double cosine = VDOT(d, e);
    double off = cosine <= -SMALL_FASTF ? cosine + 1.0 : cosine - 1.0;
    if (NEAR_ZERO(off, tol->perp)) {
        // Parallel: the distance of q from line p tells collinear from apart
        double gap = zg_dist_line3_pnt3(p, d, q);
        return gap > dt ? -2 : -1;
    }

    vect_t w;
    VSUB2(w, p, q);
    double e_w = VDOT(e, w);
    // Nearest points where the joining vector is square to both lines; the parallel case has to
    // leave first, as the divisor goes to 0 there. For p at the origin along x and q = (3, -2, 1)
    // along y, s is 3 and t is 2. The points are (3, 0, 0) and (3, 0, 1), one apart.
    double s = (cosine * e_w - VDOT(d, w)) / (1.0 - cosine * cosine);
    double t = e_w + s * cosine;
    dist[0] = s;
    dist[1] = t;

    point_t on_p, on_q;
    VJOIN1(on_p, p, s, d);
    VJOIN1(on_q, q, t, e);
    return DIST_PNT_PNT(on_q, on_p) >= dt ? 1 : 0;
}

int zg_dist_line3_lseg3(fastf_t dist[2], const point_t p, const vect_t d, const point_t a, const point_t b,
                        const zn_tol *tol)
{
    ZN_CK_TOL(tol);
    vect_t ab;
    VSUB2(ab, b, a);
    double len = MAGNITUDE(ab);
    // A zero-length segment leaves a zero direction, which zg_dist_line3_line3 refuses
    vect_t u = {0.0, 0.0, 0.0};
    if (len > SMALL_FASTF) VSCALE(u, ab, 1.0 / len);

    int ret = zg_dist_line3_line3(dist, p, d, a, u, tol);
    // For parallel lines there is no single nearest point, so the end of the segment that comes
    // first along d is reported: its signed distance and 0 for a or 1 for b.
    if (ret < 0) {
        vect_t ap, bp;
        VSUB2(ap, a, p);
        VSUB2(bp, b, p);
        double e0 = VDOT(ap, d);
        double e1 = VDOT(bp, d);
        if (e0 <= e1) {
            dist[0] = e0;
            dist[1] = 0.0;
        } else {
            dist[0] = e1;
            dist[1] = 1.0;
        }
        return ret;
    }

    double along = dist[1];
    // The direction passed on had unit length, so the value that came back is a length; dividing
    // by len makes it a fraction of the segment. An along of 1 on a segment of length 4 becomes
    // 0.25.
    dist[1] = along / len;
    if (along >= -tol->dist && along <= len + tol->dist) {
        if (dist[1] < 0.0) dist[1] = 0.0;
        if (dist[1] > 1.0) dist[1] = 1.0;
        // The code doubles the line result and adds 1 when the nearest point is off the segment: 0
        // and 1 for lines that meet, 2 and 3 for lines that pass each other.
        return 2 * ret;
    }
    return 2 * ret + 1;
}

int zg_isect_line3_line3(fastf_t *t, fastf_t *u, const point_t p, const vect_t d, const point_t q,
                         const vect_t e, const zn_tol *tol)
{
    if (MAGSQ(d) < tol->dist_sq || MAGSQ(e) < tol->dist_sq) {
        zu_log("  p0 = %g %g %g\n", p[0], p[1], p[2]);
        zu_log("pdir = %g %g %g\n", d[0], d[1], d[2]);
        zu_log("  q0 = %g %g %g\n", q[0], q[1], q[2]);
        zu_log("qdir = %g %g %g\n", e[0], e[1], e[2]);
        zu_bomb("zg_isect_line3_line3(): input vector(s) 'pdir' and/or 'qdir' is zero magnitude.\n");
    }

    *t = 0.0;
    *u = 0.0;
    point_t p1, q1;
    VADD2(p1, p, d);
    VADD2(q1, q, e);

    // Returns -2 for parallel lines apart, 0 for the same line, 1 for a crossing and -1 for a
    // miss. For 0 both outputs are distances on p's line, to q and to q + e; for 1 each is a
    // distance on its own line.
    if (zg_lseg3_lseg3_parallel(p, p1, q, q1, tol)) {
        bool collinear = zg_distsq_line3_pnt3(q, e, p) < tol->dist_sq &&
                         zg_distsq_line3_pnt3(q, e, p1) < tol->dist_sq &&
                         zg_distsq_line3_pnt3(p, d, q) < tol->dist_sq &&
                         zg_distsq_line3_pnt3(p, d, q1) < tol->dist_sq;
        if (!collinear) return -2;

        // Signed distances along d from p to q and to q + e
        vect_t pq, q1p;
        VSUB2(pq, p, q);
        VSUB2(q1p, q1, p);
        *t = MAGNITUDE(pq);
        // pq points from q back to p, so a positive product means q lies behind p. With p at the
        // origin, d = (1, 0, 0), q = (3, 0, 0) and e = (2, 0, 0), the results are 3 and 5.
        if (VDOT(d, pq) > SMALL_FASTF) *t = -*t;
        *u = MAGNITUDE(q1p);
        if (VDOT(d, q1p) < -SMALL_FASTF) *u = -*u;
        return 0;
    }

    // Closest approach of the two lines
    vect_t w;
    VSUB2(w, p, q);
    // Solves the two conditions that the joining vector is square to d and to e. With p at the
    // origin, d = (2, 0, 0), q = (3, -1, 0) and e = (0, 1, 0), den is 4, s_num 6 and t_num 4, so
    // sc is 1.5 and tc is 1. Scaled by the lengths of d and e they become the distances 3 and 1.
    double a = VDOT(d, d), b = VDOT(d, e), c = VDOT(e, e);
    double dw = VDOT(d, w), ew = VDOT(e, w);
    double den = a * c - b * b;
    double s_num = b * ew - c * dw;
    double t_num = a * ew - b * dw;
    bool den_zero = ZERO(den);
    bool s_zero = ZERO(s_num);
    bool t_zero = ZERO(t_num);
    if (s_zero) s_num = 0.0;
    if (t_zero) t_num = 0.0;

    double sc, tc;
    if (den_zero) {
        sc = s_zero ? 1.0 : MAX_FASTF;
        tc = t_zero ? 1.0 : MAX_FASTF;
    } else {
        sc = s_zero ? 0.0 : s_num / den;
        tc = t_zero ? 0.0 : t_num / den;
    }
    double scale = den_zero ? MAX_FASTF : 1.0 / den;
    vect_t gap;
    for (int i = 0; i < 3; i++) gap[i] = w[i] + (s_num * d[i] - t_num * e[i]) * scale;

    if (MAGSQ(gap) <= tol->dist_sq) {
        *t = sqrt(a) * sc;
        *u = sqrt(c) * tc;
        return 1;
    }
    return -1;
}

int zg_lseg3_lseg3_parallel(const point_t p0, const point_t p1, const point_t q0, const point_t q1,
                            const zn_tol *tol)
{
    vect_t dp, dq;
    VSUB2(dp, p1, p0);
    VSUB2(dq, q1, q0);
    static const int kPlanes[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    // The segments are parallel when their projections agree in all three coordinate planes. A
    // slope ignores the sense of the segment: (2, 1, 0) and (-4, -2, 0) both have slope 0.5 in xy
    // and code 2 in the other two planes, so they count as parallel.
    for (const auto &axes : kPlanes) {
        double slope_p = 0.0, slope_q = 0.0;
        int code_p = delta_code(dp[axes[0]], dp[axes[1]], tol->dist, &slope_p);
        int code_q = delta_code(dq[axes[0]], dq[axes[1]], tol->dist, &slope_q);
        if (code_p != code_q) return 0;
        if (code_p == 0 && !(fabs(slope_p - slope_q) <= tol->dist)) return 0;
    }
    return 1;
}

// Returns 1 for parallel lines and 0 otherwise. The first two values are parameters in lengths of
// d and e, the third is the squared distance between the nearest points, which are also written to
// pt1 and pt2.
int zg_distsq_line3_line3(fastf_t dist[3], const point_t p, const vect_t d, const point_t q, const vect_t e,
                          point_t pt1, point_t pt2)
{
    double mag_d = MAGNITUDE(d);
    double mag_e = MAGNITUDE(e);
    if (mag_e < SMALL_FASTF || mag_d < SMALL_FASTF) {
        zu_bomb("zg_distsq_line3_line3() called with zero length vector\n");
    }

    vect_t ud, ue, pq;
    VSCALE(ud, d, 1.0 / mag_d);
    VSCALE(ue, e, 1.0 / mag_e);
    VSUB2(pq, p, q);
    double cosine = VDOT(ud, ue);

    int ret = 0;
    double s, t;
    if (ZERO(cosine)) {
        // Perpendicular
        s = -VDOT(pq, ud);
        t = VDOT(pq, ue);
    } else {
        double den = 1.0 - cosine * cosine;
        if (ZERO(den)) {
            // Any pair of facing points would do on parallel lines, so p itself is taken along
            // with its foot on the other line.
            s = 0.0;
            t = VDOT(pq, ue);
            ret = 1;
        } else {
            vect_t skew;
            // skew is the part of ue square to ud. Projecting onto it removes the motion along the
            // first line, which leaves t alone to solve for; s then follows from t.
            VJOIN1(skew, ue, -cosine, ud);
            t = VDOT(pq, skew) / den;
            s = t * cosine - VDOT(pq, ud);
        }
    }

    VJOIN1(pt1, p, s, ud);
    VJOIN1(pt2, q, t, ue);
    dist[0] = s / mag_d;
    dist[1] = t / mag_e;
    dist[2] = DIST_PNT_PNT_SQ(pt1, pt2);
    return ret;
}

/* 2D lines and segments ------------------------------------------------------------------------ */

fastf_t zg_distsq_line2_point2(const point_t p, const vect_t d, const point_t x)
{
    return distsq_line2(p, d, x);
}

fastf_t zg_dist_pnt2_along_line2(const point_t p, const vect_t d, const point_t x)
{
    double ret = (x[0] - p[0]) * d[0] + (x[1] - p[1]) * d[1];
    if (math_trace()) {
        zu_log("zg_dist_pnt2_along_line2() p=(%g, %g), d=(%g, %g), x=(%g, %g) ret=%g\n", p[0], p[1], d[0], d[1],
               x[0], x[1], ret);
    }
    return ret;
}

// The ends may come in either order and both belong to the interval. With a tolerance of 0.0005,
// an interval from 2 to 2 grows to 1.99995..2.00005, which lets a point on a vertical segment pass
// the x test despite rounding.
int zg_between(fastf_t left, fastf_t value, fastf_t right, const zn_tol *tol)
{
    ZN_CK_TOL(tol);
    double widen = tol->dist * 0.1;
    double lo, hi;
    if (left < right) {
        lo = left;
        hi = right;
    } else {
        lo = right;
        hi = left;
    }
    // A tiny interval is widened so that rounding cannot exclude a value at its ends
    if (hi - lo < widen) {
        lo -= widen;
        hi += widen;
    }
    if (value >= lo && value <= hi) return 1;
    if (math_trace()) zu_log("zg_between(%.17e, %.17e, %.17e) ret=0 FAIL\n", lo, value, hi);
    return 0;
}

// Returns -1 for parallel lines, 0 for the same line and 1 for a crossing. The meaning of dist[1]
// changes with the code: for 0 it is the parameter of a + c on p's line, for 1 the parameter of
// the crossing on a's line.
int zg_isect_line2_line2(fastf_t dist[2], const point_t p, const vect_t d, const point_t a, const vect_t c,
                         const zn_tol *tol)
{
    ZN_CK_TOL(tol);
    if (math_trace()) {
        zu_log("zg_isect_line2_line2() p=(%g, %g), d=(%g, %g)\n\t\t\ta=(%g, %g), c=(%g, %g)\n", p[0], p[1], d[0],
               d[1], a[0], a[1], c[0], c[1]);
    }

    vect_t h = {a[0] - p[0], a[1] - p[1], 0.0};
    vect_t ud = {d[0], d[1], 0.0}, uc = {c[0], c[1], 0.0}, uh;
    VUNITIZE(ud);
    VUNITIZE(uc);
    unit_copy(uh, h);

    double det = c[0] * d[1] - c[1] * d[0];
    double det1 = c[0] * h[1] - c[1] * h[0];

    if (fabs(VDOT(ud, uc)) >= tol->para || fabs(det) < 1e-14) {
        // a is off the line only if both the angle and the cross product say so. When a and p
        // coincide, det1 is 0 and the lines count as the same.
        if (fabs(VDOT(uh, uc)) < tol->para && fabs(det1) >= 1e-14) {
            if (math_trace()) zu_log("\tparallel, not co-linear.  det=%e, det1=%g\n", det, det1);
            return -1;
        }
        // Collinear: parameters on line p of a and of a + c
        if (fabs(d[0]) >= fabs(d[1])) {
            dist[0] = h[0] / d[0];
            dist[1] = (h[0] + c[0]) / d[0];
        } else {
            dist[0] = h[1] / d[1];
            dist[1] = (h[1] + c[1]) / d[1];
        }
        if (math_trace()) zu_log("\tcollinear, t = %g, u = %g\n", dist[0], dist[1]);
        return 0;
    }

    double det2 = d[0] * h[1] - d[1] * h[0];
    if (math_trace()) zu_log("\thx=%g, hy=%g, det=%g, det1=%g, det2=%g\n", h[0], h[1], det, det1, det2);
    // Cramer's rule on t * d - u * c = h. For p = (0, 0), d = (2, 0), a = (1, -1) and c = (0, 4)
    // the determinants are -8, -4 and -2, so t is 0.5, u is 0.25 and the crossing is (1, 0).
    dist[0] = det1 / det;
    dist[1] = det2 / det;
    if (math_trace()) zu_log("\tintersection, t = %g, u = %g\n", dist[0], dist[1]);
    return 1;
}

// Returns 1 at a, 2 at b, 3 in between, -2 on the line but beyond an end and -1 off the line or
// for a segment too short. The parameter is written only for 3 and -2, so callers that read it
// must set it beforehand.
int zg_isect_pnt2_lseg2(fastf_t *t, const point_t a, const point_t b, const point_t x, const zn_tol *tol)
{
    ZN_CK_TOL(tol);
    double ax = x[0] - a[0], ay = x[1] - a[1];
    double bx = x[0] - b[0], by = x[1] - b[1];
    if (ax * ax + ay * ay < tol->dist_sq) return 1;
    if (bx * bx + by * by < tol->dist_sq) return 2;

    vect_t ab = {b[0] - a[0], b[1] - a[1], 0.0};
    double ab_sq = ab[0] * ab[0] + ab[1] * ab[1];
    if (ab_sq < tol->dist_sq) {
        if (math_trace()) zu_log("distsq A=%g\n", ab_sq);
        return -1;
    }

    double off_sq = distsq_line2(a, ab, x);
    if (off_sq > tol->dist_sq) {
        if (math_trace()) {
            vect_t unit;
            unit_copy(unit, ab);
            zu_log("%s (%.6f, %.6g)\n", "ABunit", unit[0], unit[1]);
            zu_log("distsq B=%g\n", off_sq);
        }
        return -1;
    }

    *t = (ax * ab[0] + ay * ab[1]) / ab_sq;
    if (*t < 0.0 || *t > 1.0) return -2;
    return 3;
}

namespace {

// Body of zg_isect_line2_lseg2; the caller traces the result.
int isect_line2_lseg2(fastf_t dist[2], const point_t p, const vect_t d, const point_t a, const vect_t c,
                      const zn_tol *tol)
{
    double c_sq = c[0] * c[0] + c[1] * c[1];
    if (c_sq <= tol->dist_sq) return -4;  // zero-length segment

    point_t b = {a[0] + c[0], a[1] + c[1], 0.0};
    double a_off = distsq_line2(p, d, a);
    double b_off = distsq_line2(p, d, b);
    if (a_off <= tol->dist_sq && b_off <= tol->dist_sq) {
        if (math_trace()) {
            zu_log("b=(%g, %g), b_dist_sq=%g\n", b[0], b[1], b_off);
            zu_log("zg_isect_line2_lseg2() pnts A and B within tol of line\n");
        }
        // The segment lies along the line
        dist[0] = (a[0] - p[0]) * d[0] + (a[1] - p[1]) * d[1];
        // These are plain products with d, so they are distances along the line when d has unit
        // length.
        dist[1] = (b[0] - p[0]) * d[0] + (b[1] - p[1]) * d[1];
        return 0;
    }

    int ret = zg_isect_line2_line2(dist, p, d, a, c, tol);
    if (ret < 0) return -3;

    if (ret == 0) {
        // Dividing by the length of d turns the distance tolerance into a parameter tolerance:
        // 0.01 with a direction of length 2 becomes 0.005.
        double ptol = tol->dist / sqrt(d[0] * d[0] + d[1] * d[1]);
        if (math_trace()) zu_log("zg_isect_line2_lseg2() dtol=%g, dist[0]=%g, dist[1]=%g\n", ptol, dist[0], dist[1]);
        snap_param(&dist[0], ptol);
        snap_param(&dist[1], ptol);
        return 0;
    }

    // The lines cross: where does the crossing lie on the segment?
    point_t hit = {p[0] + dist[0] * d[0], p[1] + dist[0] * d[1], 0.0};
    point_t hit_a = {a[0] + dist[1] * c[0], a[1] + dist[1] * c[1], 0.0};
    ZN_CK_TOL(tol);
    double tol_sq = tol->dist_sq;
    auto dist2_sq = [](const point_t u, const point_t v) {
        double dx = u[0] - v[0], dy = u[1] - v[1];
        return dx * dx + dy * dy;
    };
    if (dist2_sq(hit, a) < tol_sq || dist2_sq(hit_a, a) < tol_sq) dist[1] = 0.0;
    if (dist2_sq(hit, b) < tol_sq) dist[1] = 1.0;

    double t = 0.0;
    int where = zg_isect_pnt2_lseg2(&t, a, b, hit, tol);
    if (math_trace()) {
        zu_log("%s (%.6f, %.6g)\n", "a", a[0], a[1]);
        zu_log("%s (%.6f, %.6g)\n", "hit", hit[0], hit[1]);
        zu_log("%s (%.6f, %.6g)\n", "b", b[0], b[1]);
        zu_log("zg_isect_pnt2_lseg2() hit2d=(%g, %g) ab_dist=%g, ret=%d\n", hit[0], hit[1], t, where);
        zu_log("\tother hit2d=(%g, %g)\n", hit_a[0], hit_a[1]);
    }
    // t keeps its initial 0 unless the point was projected onto the segment's line, so -2 needs a
    // hit before a, while beyond b gives -1.
    if (where <= 0) return t < 0.0 ? -2 : -1;
    if (where == 2) {
        dist[1] = 1.0;
        return 2;
    }
    if (where == 1) {
        dist[1] = 0.0;
        return 1;
    }

    if (!zg_between(a[0], hit[0], b[0], tol) || !zg_between(a[1], hit[1], b[1], tol)) {
        zu_bomb("zg_isect_line2_lseg2() hit_pt not between A and B!\n");
    }
    double ctol = tol->dist / sqrt(c_sq);
    if (math_trace()) zu_log("zg_isect_line2_lseg2() ctol=%g, dist[1]=%g\n", ctol, dist[1]);
    if (dist[1] < -ctol) return -2;
    if (dist[1] - 1.0 > ctol) return -1;
    if (dist[1] < ctol) {
        dist[1] = 0.0;
        return 1;
    }
    if (dist[1] - 1.0 >= -ctol) {
        dist[1] = 1.0;
        return 2;
    }
    return 3;
}

}  // namespace

// Returns -4 for a segment too short, -3 for parallel, -2 for a crossing before a, -1 for one
// beyond b, 0 for a segment along the line, and 1, 2 or 3 for a crossing at a, at b or between
// them.
int zg_isect_line2_lseg2(fastf_t dist[2], const point_t p, const vect_t d, const point_t a, const vect_t c,
                         const zn_tol *tol)
{
    ZN_CK_TOL(tol);
    if (math_trace()) {
        zu_log("zg_isect_line2_lseg2() p=(%g, %g), pdir=(%g, %g)\n\t\t\ta=(%g, %g), adir=(%g, %g)\n", p[0], p[1],
               d[0], d[1], a[0], a[1], c[0], c[1]);
    }
    int ret = isect_line2_lseg2(dist, p, d, a, c, tol);
    if (math_trace()) zu_log("zg_isect_line2_lseg2() dist[0]=%g, dist[1]=%g, ret=%d\n", dist[0], dist[1], ret);
    return ret;
}

// Returns 1 for a crossing, 0 for collinear segments that overlap and -1 for a miss.
// zg_polygons_overlap takes only 1 as a crossing, so a change to these codes changes its answers.
int zg_isect_lseg2_lseg2(fastf_t dist[2], const point_t p, const vect_t d, const point_t q, const vect_t e,
                         const zn_tol *tol)
{
    ZN_CK_TOL(tol);
    if (math_trace()) {
        zu_log("zg_isect_lseg2_lseg2() p=(%g, %g), pdir=(%g, %g)\n\t\tq=(%g, %g), qdir=(%g, %g)\n", p[0], p[1], d[0],
               d[1], q[0], q[1], e[0], e[1]);
    }

    int ret = zg_isect_line2_line2(dist, p, d, q, e, tol);
    if (ret < 0) return -1;

    double ptol = tol->dist / sqrt(d[0] * d[0] + d[1] * d[1]);
    double qtol = tol->dist / sqrt(e[0] * e[0] + e[1] * e[1]);

    if (ret == 0) {
        // Collinear: both parameters lie on p's line
        if (math_trace()) zu_log("ptol=%g\n", ptol);
        snap_param(&dist[0], ptol);
        snap_param(&dist[1], ptol);
        // Collinear segments miss only when both ends of the second lie beyond the same end of the
        // first. Values of -0.5 and 1.5 mean the second covers the first, which counts as overlap.
        if ((dist[0] < 0.0 && dist[1] < 0.0) || (dist[0] > 1.0 && dist[1] > 1.0)) return -1;
        if (math_trace()) zu_log("  HIT collinear!\n");
        return 0;
    }

    snap_param(&dist[0], ptol);
    snap_param(&dist[1], qtol);
    if (math_trace()) zu_log("ptol=%g, qtol=%g\n", ptol, qtol);
    if (dist[0] < 0.0 || dist[0] > 1.0 || dist[1] < 0.0 || dist[1] > 1.0) {
        if (math_trace()) zu_log("  MISS\n");
        return -1;
    }
    if (math_trace()) zu_log("  HIT!\n");
    return 1;
}

// Returns 1 at a, 2 at b, 3 before a, 4 beyond b, 5 beside the segment and 0 on it. For 0 the
// first output is no squared distance, so callers must check the code before using it.
int zg_dist_pnt2_lseg2(fastf_t *dist_sq, fastf_t pca[2], const point_t a, const point_t b, const point_t x,
                       const zn_tol *tol)
{
    if (math_trace()) {
        zu_log("zg_dist_pnt3_lseg3() a=(%g, %g, %g) b=(%g, %g, %g)\n\tp=(%g, %g, %g), tol->dist=%g sq=%g\n", a[0],
               a[1], a[2], b[0], b[1], b[2], x[0], x[1], x[2], tol ? tol->dist : 0.0, tol ? tol->dist_sq : 0.0);
    }
    ZN_CK_TOL(tol);

    double ax[2] = {x[0] - a[0], x[1] - a[1]};
    double bx[2] = {x[0] - b[0], x[1] - b[1]};
    double ax_sq = ax[0] * ax[0] + ax[1] * ax[1];
    double bx_sq = bx[0] * bx[0] + bx[1] * bx[1];
    if (ax_sq < tol->dist_sq) {
        V2MOVE(pca, a);
        *dist_sq = 0.0;
        if (math_trace()) zu_log("  at A\n");
        return 1;
    }
    if (bx_sq < tol->dist_sq) {
        V2MOVE(pca, b);
        *dist_sq = 0.0;
        if (math_trace()) zu_log("  at B\n");
        return 2;
    }

    double ab[2] = {b[0] - a[0], b[1] - a[1]};
    double len = sqrt(ab[0] * ab[0] + ab[1] * ab[1]);
    double t = (ax[0] * ab[0] + ax[1] * ab[1]) / len;
    if (math_trace()) zu_log("zg_dist_pnt3_lseg3() B_A=%g, t=%g\n", len, t);

    if (t <= 0.0) {
        V2MOVE(pca, a);
        *dist_sq = ax_sq;
        if (math_trace()) zu_log("  left of A\n");
        return 3;
    }
    if (t >= len) {
        V2MOVE(pca, b);
        *dist_sq = bx_sq;
        if (math_trace()) zu_log("  right of B\n");
        return 4;
    }

    double frac = t / len;
    V2JOIN1(pca, a, frac, ab);
    // t is the distance from a along the segment, so the squares subtract directly. With a = (0,
    // 0) and b = (4, 0), x = (1, 3) gives 10 - 1 = 9 and code 5, and x = (1, 0) gives 0, the
    // fraction 0.25 and code 0.
    double s = ax_sq - t * t;
    if (s <= tol->dist_sq) {
        *dist_sq = frac;  // the fraction of the way from a to b
        if (math_trace()) zu_log("  ON lseg\n");
        return 0;
    }
    *dist_sq = s;
    if (math_trace()) zu_log("  closest to lseg\n");
    return 5;
}

/* 3D segments ---------------------------------------------------------------------------------- */

int zg_dist_pnt3_lseg3(fastf_t *dist, point_t pca, const point_t a, const point_t b, const point_t x,
                       const zn_tol *tol)
{
    if (math_trace()) {
        zu_log("zg_dist_pnt3_lseg3() a=(%g, %g, %g) b=(%g, %g, %g)\n\tp=(%g, %g, %g), tol->dist=%g sq=%g\n", a[0],
               a[1], a[2], b[0], b[1], b[2], x[0], x[1], x[2], tol ? tol->dist : 0.0, tol ? tol->dist_sq : 0.0);
    }
    ZN_CK_TOL(tol);

    vect_t ax, bx, ab;
    VSUB2(ax, x, a);
    VSUB2(bx, x, b);
    double ax_sq = MAGSQ(ax);
    if (ax_sq < tol->dist_sq) {
        VMOVE(pca, a);
        *dist = 0.0;
        if (math_trace()) zu_log("  at A\n");
        return 1;
    }
    if (MAGSQ(bx) < tol->dist_sq) {
        VMOVE(pca, b);
        *dist = 0.0;
        if (math_trace()) zu_log("  at B\n");
        return 2;
    }

    VSUB2(ab, b, a);
    double len = MAGNITUDE(ab);
    // The codes match those of zg_dist_pnt2_lseg2, but here a true distance is reported and not
    // its square. The end tests above come first, so a point near an end gets code 1 or 2 even if
    // it projects past it.
    double t = VDOT(ax, ab) / len;
    if (math_trace()) zu_log("zg_dist_pnt3_lseg3() B_A=%g, t=%g\n", len, t);

    if (t <= SMALL_FASTF) {
        VMOVE(pca, a);
        *dist = sqrt(ax_sq);
        if (math_trace()) zu_log("  left of A\n");
        return 3;
    }
    if (t >= len) {
        VMOVE(pca, b);
        *dist = MAGNITUDE(bx);
        if (math_trace()) zu_log("  right of B\n");
        return 4;
    }

    double frac = t / len;
    VJOIN1(pca, a, frac, ab);
    double s = ax_sq - t * t;
    if (s <= tol->dist_sq) {
        *dist = frac;  // the fraction of the way from a to b, not a distance
        if (math_trace()) zu_log("  ON lseg\n");
        return 0;
    }
    *dist = sqrt(s);
    if (math_trace()) zu_log("  closest to lseg\n");
    return 5;
}

// Uses the same codes from 0 to 5 as zg_dist_pnt3_lseg3, yet the output is a squared distance in
// each case, and 0 for a point on the segment.
int zg_distsq_pnt3_lseg3_v2(fastf_t *distsq, const point_t a, const point_t b, const point_t x,
                            const zn_tol *tol)
{
    double tol_sq = tol->dist_sq;

    // Degenerate segment
    if (DIST_PNT_PNT_SQ(a, b) <= tol_sq) {
        double ax_sq = DIST_PNT_PNT_SQ(x, a);
        if (ax_sq <= tol_sq) {
            *distsq = 0.0;
            return 1;
        }
        *distsq = ax_sq;
        return 3;
    }
    if (DIST_PNT_PNT_SQ(x, a) <= tol_sq) {
        *distsq = 0.0;
        return 1;
    }
    if (DIST_PNT_PNT_SQ(x, b) <= tol_sq) {
        *distsq = 0.0;
        return 2;
    }

    // Measure from the end whose projection is not degenerate
    const double *start = a, *far_end = b;
    bool swapped = false;
    vect_t sx, sf;
    VSUB2(sx, x, start);
    VSUB2(sf, far_end, start);
    // A point square to the segment at a has no projection from there, so it is measured from b.
    // For a = (0, 0, 0), b = (4, 0, 0) and x = (0, 3, 0) the swapped projection squared is 16,
    // equal to sf_sq, which leads to beyond_far: code 3 and a squared distance of 9.
    if (fabs(VDOT(sx, sf)) < SMALL_FASTF) {
        start = b;
        far_end = a;
        swapped = true;
        VSUB2(sx, x, start);
        VSUB2(sf, far_end, start);
        if (fabs(VDOT(sx, sf)) < SMALL_FASTF) zu_bomb("zg_distsq_pnt3_lseg3_v2(): failed");
    }
    // Swapping the ends swaps their codes as well, so 3 still refers to a and 4 to b.
    int before_start = swapped ? 4 : 3;
    int beyond_far = swapped ? 3 : 4;

    double along = VDOT(sx, sf);
    if (along <= SMALL_FASTF) {
        *distsq = MAGSQ(sx);
        return before_start;
    }

    double sf_sq = MAGSQ(sf);
    double proj_sq = along * along / sf_sq;
    if (NEAR_ZERO(ulp_diff(proj_sq, 0.0), tol_sq)) {
        *distsq = MAGSQ(sx);
        return before_start;
    }
    if (!NEAR_ZERO(ulp_diff(proj_sq, sf_sq), tol_sq) && proj_sq < sf_sq) {
        double perp_sq = fabs(MAGSQ(sx) - proj_sq);
        if (perp_sq < tol_sq) {
            *distsq = 0.0;
            return 0;
        }
        *distsq = perp_sq;
        return 5;
    }
    *distsq = DIST_PNT_PNT_SQ(x, far_end);
    return beyond_far;
}

int zg_isect_pnt_lseg(fastf_t *t, const point_t a, const point_t b, const point_t x, const zn_tol *tol)
{
    ZN_CK_TOL(tol);
    vect_t ax, ab;
    VSUB2(ax, x, a);
    double ax_sq = MAGSQ(ax);
    if (ax_sq < tol->dist_sq) return 1;
    if (DIST_PNT_PNT_SQ(x, b) < tol->dist_sq) return 2;

    VSUB2(ab, b, a);
    double ab_sq = MAGSQ(ab);
    if (ab_sq < tol->dist_sq) return -1;

    vect_t unit;
    unit_copy(unit, ab);
    double along = VDOT(ax, unit);
    if (ax_sq - along * along > tol->dist_sq) return -1;

    *t = VDOT(ax, ab) / ab_sq;
    // As in the 2D test, the parameter is a fraction of the segment and is written for both -2 and
    // 3.
    if (*t < -SMALL_FASTF || *t > 1.0) return -2;
    return 3;
}

int zg_isect_lseg3_lseg3(fastf_t dist[2], const point_t p, const vect_t d, const point_t q, const vect_t e,
                         const zn_tol *tol)
{
    if (math_trace()) {
        zu_log("zg_isect_lseg3_lseg3() p=(%g, %g, %g), pdir=(%g, %g, %g)\n\t\tq=(%g, %g, %g), qdir=(%g, %g, "
               "%g)\n",
               p[0], p[1], p[2], d[0], d[1], d[2], q[0], q[1], q[2], e[0], e[1], e[2]);
    }
    ZN_CK_TOL(tol);

    int ret = zg_isect_line3_line3(&dist[0], &dist[1], p, d, q, e, tol);
    if (ret == -2) {
        if (math_trace()) zu_log("zg_isect_lseg3_lseg3(): MISS, line segments are parallel, i.e. do not intersect\n");
        return -2;
    }
    if (ret == -1) {
        if (math_trace()) {
            zu_log("zg_isect_lseg3_lseg3(): MISS, line segments do not intersect and are not parallel\n");
        }
        return -3;
    }

    double mag_d = MAGNITUDE(d);
    double mag_e = MAGNITUDE(e);
    if (mag_d < SMALL_FASTF) zu_bomb("zg_isect_lseg3_lseg3(): |p|=0\n");
    if (mag_e < SMALL_FASTF) zu_bomb("zg_isect_lseg3_lseg3(): |q|=0\n");

    // Distances along the lines become segment parameters
    dist[0] /= mag_d;
    // For collinear lines both distances were measured on p's line, so both are divided by its
    // length. With d of length 2, distances of 3 and 5 become 1.5 and 2.5: both beyond 1, a miss.
    dist[1] /= ret == 0 ? mag_d : mag_e;
    double ptol = tol->dist / mag_d;
    double qtol = tol->dist / mag_e;
    if (math_trace()) zu_log("ptol=%g, qtol=%g\n", ptol, qtol);
    snap_param(&dist[0], ptol);

    if (ret == 0) {
        snap_param(&dist[1], ptol);
        if ((dist[0] > 1.0 + ptol && dist[1] > 1.0 + ptol) || (dist[0] < -ptol && dist[1] < -ptol)) {
            if (math_trace()) zu_log("zg_isect_lseg3_lseg3(): MISS, line segments are collinear but not overlapping!\n");
            return -1;
        }
        if (math_trace()) zu_log("zg_isect_lseg3_lseg3(): HIT, line segments are collinear and overlapping!\n");
        return 0;
    }

    snap_param(&dist[1], qtol);
    if (dist[0] < -ptol || dist[0] > 1.0 + ptol || dist[1] < -qtol || dist[1] > 1.0 + qtol) {
        if (math_trace()) zu_log("zg_isect_lseg3_lseg3(): MISS, infinite lines intersect but line segments do not!\n");
        return -3;
    }
    if (math_trace()) zu_log("zg_isect_lseg3_lseg3(): HIT, line segments intersect!\n");

    // A crossing exactly one tolerance outside an end counts as a hit at that end
    for (int i = 0; i < 2; i++) {
        if (dist[i] < 0.0) dist[i] = 0.0;
        if (dist[i] > 1.0) dist[i] = 1.0;
    }
    // Written in the negated form so that a value that is not a number stops the program too.
    if (!(dist[0] >= 0.0 && dist[0] <= 1.0 && dist[1] >= 0.0 && dist[1] <= 1.0)) {
        zu_bomb("zg_isect_lseg3_lseg3(): INTERNAL ERROR, intersect distance values must be in the range 0-1\n");
    }
    return 1;
}

// Treats the line as starting at p. Returns 1 at a, 2 at b, 3 between them, 0 for a segment along
// the line, -4 for one too short, -3 for passing before a, -2 for beyond b and -1 for no meeting
// or one behind p.
int zg_isect_line_lseg(fastf_t *t, const point_t p, const vect_t d, const point_t a, const point_t b,
                       const zn_tol *tol)
{
    ZN_CK_TOL(tol);
    *t = 0.0;
    if (NEAR_ZERO(MAGSQ(d), tol->dist_sq)) zu_bomb("zg_isect_line_lseg(): ray direction vector zero magnitude\n");

    vect_t ab, ap, bp;
    VSUB2(ab, b, a);
    if (MAGNITUDE(ab) < tol->dist) return -4;  // degenerate segment

    VSUB2(ap, a, p);
    VSUB2(bp, b, p);
    if (MAGSQ(ap) < tol->dist_sq) {
        *t = MAGNITUDE(ap);
        return 1;
    }
    if (MAGSQ(bp) < tol->dist_sq) {
        *t = MAGNITUDE(bp);
        return 2;
    }

    // Both ends on the line: the segment lies along it
    double a_off = zg_distsq_line3_pnt3(p, d, a);
    double b_off = zg_distsq_line3_pnt3(p, d, b);
    if (a_off < tol->dist_sq && b_off < tol->dist_sq) {
        double da = MAGNITUDE(ap);
        if (VDOT(ap, d) < -SMALL_FASTF) da = -da;
        double db = MAGNITUDE(bp);
        if (VDOT(bp, d) < -SMALL_FASTF) db = -db;
        if (da < SMALL_FASTF && db < SMALL_FASTF) return -1;  // behind p
        // The output is the nearer end ahead of p. When p lies within the segment only one end is
        // ahead: signed distances of 3 and -1 give 3.
        if (da > SMALL_FASTF && db > SMALL_FASTF) {
            *t = da < db ? da : db;
            return 0;
        }
        if (da > SMALL_FASTF && db < SMALL_FASTF) {
            *t = da;
            return 0;
        }
        if (da < SMALL_FASTF && db > SMALL_FASTF) {
            *t = db;
            return 0;
        }
    }

    double s = 0.0, x = 0.0;
    int ret = zg_isect_line3_line3(&s, &x, p, d, a, ab, tol);
    if (ret == 0) zu_bomb("zg_isect_line_lseg(): we should have already detected a collinear condition\n");
    if (ret < 0) return -1;
    if (ret != 1) zu_bomb("zg_isect_line_lseg(): logic error, should not be here\n");

    if (s < -tol->dist) return -1;  // the crossing lies behind p
    *t = fabs(s);
    vect_t unit;
    // zg_isect_line3_line3 returns a distance and not a parameter, so the hit point must be built
    // with the unit direction.
    unit_copy(unit, d);
    point_t hit;
    VJOIN1(hit, p, *t, unit);
    if (DIST_PNT_PNT_SQ(hit, a) < tol->dist_sq) return 1;
    if (DIST_PNT_PNT_SQ(hit, b) < tol->dist_sq) return 2;
    vect_t ah, bh;
    VSUB2(ah, hit, a);
    VSUB2(bh, hit, b);
    // The hit is on the segment's line, so the sign of its product with ab tells on which side of
    // an end it lies.
    if (VDOT(ah, ab) < -SMALL_FASTF) return -3;  // passes before a
    if (VDOT(bh, ab) > SMALL_FASTF) return -2;   // passes beyond b
    return 3;
}

// Box tests and clipping: ray slabs, segment clipping, transformed boxes and separating axes.
#include <zg/box.h>

#include <math.h>

#include <utility>

#include <zn/vmath.h>

namespace {

// Half-axis vectors shorter than this make a flat box along x.
constexpr double kMinHalfAxis = 1.1920928955078125e-7;

// An oriented box: centre, unit axes and half extents.
struct Box {
    point_t center;
    vect_t axis[3];
    double extent[3];
};

// Box from a centre and three half-axis vectors (assumed orthogonal).
Box make_obb(const point_t center, const vect_t h1, const vect_t h2, const vect_t h3)
{
    Box box;
    VMOVE(box.center, center);
    const double *half[3] = {h1, h2, h3};
    for (int i = 0; i < 3; i++) {
        double len = MAGNITUDE(half[i]);
        // The threshold also avoids dividing by a length near zero. An extent of 0 makes the
        // placeholder axis add nothing to box_radius.
        if (len > kMinHalfAxis) {
            VSCALE(box.axis[i], half[i], 1.0 / len);
            box.extent[i] = len;
        } else {
            VSET(box.axis[i], 1.0, 0.0, 0.0);
            box.extent[i] = 0.0;
        }
    }
    return box;
}

// Box with the coordinate axes from a centre and half extents.
Box make_aabb(const point_t center, const vect_t extent)
{
    Box box;
    VMOVE(box.center, center);
    for (int i = 0; i < 3; i++) {
        VSETALL(box.axis[i], 0.0);
        box.axis[i][i] = 1.0;
        box.extent[i] = extent[i];
    }
    return box;
}

// Radius of the box's projection on axis l.
double box_radius(const Box &box, const vect_t l)
{
    // The absolute values pick the corner farthest along l. As l need not have unit length, the
    // result is scaled by its length, just like the projections it is compared with.
    return box.extent[0] * fabs(VDOT(l, box.axis[0])) + box.extent[1] * fabs(VDOT(l, box.axis[1])) +
           box.extent[2] * fabs(VDOT(l, box.axis[2]));
}

// Whether the triangle and the box are separated on axis l (touching intervals are not).
bool tri_box_separated(const vect_t l, const point_t v0, const point_t v1, const point_t v2, const Box &box)
{
    double p0 = VDOT(l, v0), p1 = VDOT(l, v1), p2 = VDOT(l, v2);
    double tri_min = fmin(p0, fmin(p1, p2));
    double tri_max = fmax(p0, fmax(p1, p2));
    double center = VDOT(l, box.center);
    double radius = box_radius(box, l);
    // The strict comparisons keep touching shapes together. They also make a zero axis harmless:
    // both intervals shrink to 0 and nothing is separated.
    return tri_min > center + radius || tri_max < center - radius;
}

// The separating-axis test of a triangle against a box.
int sat_tri_box(const point_t v0, const point_t v1, const point_t v2, const Box &box)
{
    vect_t e0, e1, e2, n;
    VSUB2(e0, v1, v0);
    VSUB2(e1, v2, v0);
    VCROSS(n, e0, e1);

    // The triangle's plane
    double plane_val = VDOT(n, v0);
    double center = VDOT(n, box.center);
    double radius = box_radius(box, n);
    if (plane_val > center + radius || plane_val < center - radius) return 0;

    // The box's face normals
    for (int i = 0; i < 3; i++) {
        if (tri_box_separated(box.axis[i], v0, v1, v2, box)) return 0;
    }

    // Edge-by-axis cross products
    VSUB2(e2, e1, e0);
    // e1 runs from v0 to v2, so e2 = e1 - e0 is the remaining side from v1 to v2.
    const double *edges[3] = {e0, e1, e2};
    for (const double *edge : edges) {
        for (int i = 0; i < 3; i++) {
            vect_t l;
            // An edge parallel to the box axis gives a zero vector, which separates nothing.
            VCROSS(l, edge, box.axis[i]);
            if (tri_box_separated(l, v0, v1, v2, box)) return 0;
        }
    }
    return 1;
}

// The separating-axis test of an infinite line against a box.
int sat_line_box(const point_t origin, const vect_t dir, const Box &box)
{
    vect_t delta;
    VSUB2(delta, origin, box.center);
    double da[3], wa[3];
    for (int i = 0; i < 3; i++) {
        da[i] = VDOT(dir, box.axis[i]);
        wa[i] = VDOT(delta, box.axis[i]);
    }
    const double *e = box.extent;
    if (fabs(da[1] * wa[2] - da[2] * wa[1]) > e[1] * fabs(da[2]) + e[2] * fabs(da[1])) return 0;
    if (fabs(da[2] * wa[0] - da[0] * wa[2]) > e[0] * fabs(da[2]) + e[2] * fabs(da[0])) return 0;
    // For half extents of 1, a line along x through (0, 2, 0) relative to the centre gives 2 on
    // the left and 1 on the right, so it misses.
    if (fabs(da[0] * wa[1] - da[1] * wa[0]) > e[0] * fabs(da[1]) + e[1] * fabs(da[0])) return 0;
    return 1;
}

// The separating-axis test of two oriented boxes.
int sat_box_box(const Box &a, const Box &b)
{
    vect_t delta;
    VSUB2(delta, b.center, a.center);
    double c[3][3], abs_c[3][3], ta[3];
    for (int i = 0; i < 3; i++) {
        ta[i] = VDOT(delta, a.axis[i]);
        for (int j = 0; j < 3; j++) {
            // c[i][j] is the cosine between axis i of a and axis j of b. With it the later tests
            // run on numbers already at hand instead of new projections of both boxes.
            c[i][j] = VDOT(a.axis[i], b.axis[j]);
            abs_c[i][j] = fabs(c[i][j]);
        }
    }
    const double *e = a.extent, *f = b.extent;

    // Face normals of the first box, then of the second
    for (int i = 0; i < 3; i++) {
        double rb = f[0] * abs_c[i][0] + f[1] * abs_c[i][1] + f[2] * abs_c[i][2];
        // On a face normal of a, its own radius is just e[i]; the other box contributes its
        // extents weighted by the cosines.
        if (fabs(ta[i]) > e[i] + rb) return 0;
    }
    for (int j = 0; j < 3; j++) {
        double ra = e[0] * abs_c[0][j] + e[1] * abs_c[1][j] + e[2] * abs_c[2][j];
        if (fabs(VDOT(delta, b.axis[j])) > f[j] + ra) return 0;
    }

    // A pair of parallel axes: the cross axes add nothing
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            // With one shared axis direction, the cross products merely repeat face normals that
            // were tested above.
            if (abs_c[i][j] >= 1.0) return 1;
        }
    }

    for (int i = 0; i < 3; i++) {
        int k = (i + 1) % 3, l = (i + 2) % 3;
        for (int j = 0; j < 3; j++) {
            int m = (j + 1) % 3, n = (j + 2) % 3;
            // The axis is a's axis i crossed with b's axis j. Expanding the triple products leaves
            // the two other indices of each box, k and l for a, m and n for b, so the cross vector
            // itself is not formed.
            double dist = fabs(ta[l] * c[k][j] - ta[k] * c[l][j]);
            double reach = e[k] * abs_c[l][j] + e[l] * abs_c[k][j] + f[m] * abs_c[i][n] + f[n] * abs_c[i][m];
            if (dist > reach) return 0;
        }
    }
    return 1;
}

// Cohen-Sutherland outcode of (x, y) against the window [min, max]^2.
int outcode(double x, double y, double min, double max)
{
    // One bit per violated side: 1 and 2 for x below and above, 4 and 8 for y. A coordinate equal
    // to a limit counts as inside.
    int code = 0;
    if (x < min) {
        code |= 1;
    } else if (x > max) {
        code |= 2;
    }
    if (y < min) {
        code |= 4;
    } else if (y > max) {
        code |= 8;
    }
    return code;
}

}  // namespace

void zg_ray_invdir(vect_t invdir, vect_t dir)
{
    if (!invdir || !dir) return;
    for (int i = 0; i < 3; i++) {
        if (dir[i] < -SQRT_SMALL_FASTF || dir[i] > SQRT_SMALL_FASTF) {
            invdir[i] = 1.0 / dir[i];
        } else {
            // INFINITY marks a direction component too small to invert; zg_isect_aabb_ray
            // recognises it with isfinite and treats the ray as parallel to that slab.
            invdir[i] = INFINITY;
            if (i == 0) dir[0] = 0.0;
        }
    }
}

// Intersects the parameter intervals of the three slabs. Returns 1 and writes rnear and rfar on a
// hit; on a miss it returns 0 and leaves them unchanged. Parameters are not limited to positive
// values, so a box behind the origin also counts.
int zg_isect_aabb_ray(fastf_t *rnear, fastf_t *rfar, const point_t origin, const vect_t invdir, const point_t min,
                      const point_t max)
{
    double near_t = -MAX_FASTF, far_t = MAX_FASTF;
    for (int i = 0; i < 3; i++) {
        double inv = invdir[i];
        double slab_near, slab_far;
        if (isfinite(inv) && inv < -SMALL_FASTF) {
            // A negative direction enters through the max face. With inv = -0.5, origin 0 and the
            // slab from -6 to -2, the near value is 1 and the far value 3.
            slab_near = inv * (max[i] - origin[i]);
            slab_far = inv * (min[i] - origin[i]);
        } else if (isfinite(inv) && inv > SMALL_FASTF) {
            slab_near = inv * (min[i] - origin[i]);
            slab_far = inv * (max[i] - origin[i]);
        } else {
            // Parallel to the slab: the origin must lie between its faces
            if (origin[i] < min[i] || origin[i] > max[i]) return 0;
            continue;
        }
        if (slab_near > near_t) near_t = slab_near;
        if (slab_far < far_t) far_t = slab_far;
    }
    if (far_t < near_t) return 0;
    *rnear = near_t;
    *rfar = far_t;
    return 1;
}

// Returns 0 when a part of the segment lies in the window and 1 when it is rejected. The ends may
// come back swapped, and a rejected segment may already have been changed.
int zg_lseg_clip(fastf_t *x1, fastf_t *y1, fastf_t *x2, fastf_t *y2, fastf_t min, fastf_t max)
{
    int code1 = outcode(*x1, *y1, min, max);
    int code2 = outcode(*x2, *y2, min, max);
    for (;;) {
        if (code1 == 0 && code2 == 0) return 0;
        // A shared bit means both ends lie beyond the same side, so nothing can be visible.
        if (code1 & code2) return 1;
        // The step below moves the first point, so an outside end is swapped there, its code with
        // it.
        if (code1 == 0) {
            std::swap(*x1, *x2);
            std::swap(*y1, *y2);
            std::swap(code1, code2);
        }
        // The other end lacks this bit, so it lies on the far side of the limit and the divisor is
        // not zero. For (-1,0) to (3,4) and the window from 0 to 2, the first point becomes (0,1).
        if (code1 & 1) {
            *y1 += (*y2 - *y1) * (min - *x1) / (*x2 - *x1);
            *x1 = min;
        } else if (code1 & 2) {
            *y1 += (*y2 - *y1) * (max - *x1) / (*x2 - *x1);
            *x1 = max;
        } else if (code1 & 4) {
            *x1 += (*x2 - *x1) * (min - *y1) / (*y2 - *y1);
            *y1 = min;
        } else {
            *x1 += (*x2 - *x1) * (max - *y1) / (*y2 - *y1);
            *y1 = max;
        }
        code1 = outcode(*x1, *y1, min, max);
    }
}

// Clips the segment from a to b in place, with parameter 0 at a and 1 at b. Returns 0 on a miss,
// leaving both points as they were.
int zg_ray_vclip(point_t a, point_t b, const fastf_t *min, const fastf_t *max)
{
    vect_t d;
    VSUB2(d, b, a);
    double mindist = -1e8, maxdist = 1e8;
    for (int i = 0; i < 3; i++) {
        double near_t, far_t;
        if (d[i] < -1e-4) {
            far_t = (min[i] - a[i]) / d[i];
            // A negative exit parameter means the slab lies wholly behind a.
            if (far_t < 0.0) return 0;
            near_t = (max[i] - a[i]) / d[i];
        } else if (d[i] > 1e-4) {
            far_t = (max[i] - a[i]) / d[i];
            if (far_t < 0.0) return 0;
            near_t = (min[i] - a[i]) / d[i];
        } else {
            if (a[i] < min[i] || a[i] > max[i]) return 0;
            continue;
        }
        if (near_t > mindist) mindist = near_t;
        if (far_t < maxdist) maxdist = far_t;
    }
    // Equal entry and exit, as when a corner is grazed, count as a miss; an entry beyond 1 lies
    // past b.
    if (mindist >= maxdist || mindist > 1.0) return 0;

    if (!(mindist <= 0.0 && maxdist >= 1.0)) {
        double hi = maxdist < 1.0 ? maxdist : 1.0;
        double lo = mindist > 0.0 ? mindist : 0.0;
        // b must be computed first, since both results start from the old a. For x from 0 to 10
        // and a box from 2 to 5, the parameters 0.5 and 0.2 give b = 5 and a = 2; moving a first
        // would put b at 7.
        VJOIN1(b, a, hi, d);
        VJOIN1(a, a, lo, d);
    }
    return 1;
}

void zg_rotate_bbox(point_t omin, point_t omax, const mat_t m, const point_t imin, const point_t imax)
{
    for (int corner = 0; corner < 8; corner++) {
        point_t in = {(corner & 4) ? imax[0] : imin[0], (corner & 2) ? imax[1] : imin[1],
                      (corner & 1) ? imax[2] : imin[2]};
        point_t out;
        MAT4X3PNT(out, m, in);
        // The output box is only ever enlarged, so the caller must initialise omin and omax. Thus
        // several boxes can be merged by repeated calls.
        VMINMAX(omin, omax, out);
    }
}

int zg_sat_line_aabb(const point_t origin, const vect_t dir, const point_t center, const vect_t extent)
{
    return sat_line_box(origin, dir, make_aabb(center, extent));
}

int zg_sat_line_obb(const point_t origin, const vect_t dir, const point_t center, const vect_t extent1,
                    const vect_t extent2, const vect_t extent3)
{
    return sat_line_box(origin, dir, make_obb(center, extent1, extent2, extent3));
}

int zg_sat_tri_aabb(const point_t v0, const point_t v1, const point_t v2, const point_t center, const vect_t extent)
{
    return sat_tri_box(v0, v1, v2, make_aabb(center, extent));
}

int zg_sat_tri_obb(const point_t v0, const point_t v1, const point_t v2, const point_t center, const vect_t extent1,
                   const vect_t extent2, const vect_t extent3)
{
    return sat_tri_box(v0, v1, v2, make_obb(center, extent1, extent2, extent3));
}

// The first box comes as two corners and is converted to centre and half extents: 2 and 6 become
// centre 4 and extent 2.
int zg_sat_aabb_obb(const point_t min, const point_t max, const point_t center, const vect_t extent1,
                    const vect_t extent2, const vect_t extent3)
{
    point_t aabb_center;
    vect_t aabb_extent;
    for (int i = 0; i < 3; i++) {
        aabb_center[i] = (min[i] + max[i]) * 0.5;
        aabb_extent[i] = (max[i] - min[i]) * 0.5;
    }
    return sat_box_box(make_aabb(aabb_center, aabb_extent), make_obb(center, extent1, extent2, extent3));
}

// The three vectors of a box are half axes: their directions give the orientation and their
// lengths the half extents. They must be perpendicular to one another, which is not checked.
int zg_sat_obb_obb(const point_t c1, const vect_t a1, const vect_t a2, const vect_t a3, const point_t c2,
                   const vect_t b1, const vect_t b2, const vect_t b3)
{
    return sat_box_box(make_obb(c1, a1, a2, a3), make_obb(c2, b1, b2, b3));
}

// Triangle tests: area, closest point, ray crossing and triangle-triangle intersection.
#include <zg/tri.h>

#include <math.h>

#include <utility>

#include <zg/plane.h>
#include <zn/vmath.h>

#include "geom_private.h"

namespace {

// Signed distances of magnitude below this count as lying in the other triangle's plane.
constexpr double kPlaneEps = 1e-6;

// The fixed tolerance record of the coplanar tests.
const zn_tol kCoplanarTol = {ZN_TOL_MAGIC, 1e-6, 1e-12, 1e-6, 0.999999};

// R(num, den) of the closest-point regions: 1 when num >= den, else num / den.
inline double ratio_or_one(double num, double den) { return num >= den ? 1.0 : num / den; }

// Projection plane (i0, i1) of the coplanar test for normal n.
void projection_axes(const vect_t n, int *i0, int *i1)
{
    double ax = fabs(n[0]), ay = fabs(n[1]), az = fabs(n[2]);
    if (ax > ay) {
        if (ax > az) {
            *i0 = 1;
            *i1 = 2;
        } else {
            *i0 = 0;
            *i1 = 1;
        }
    } else {
        if (az > ay) {
            *i0 = 0;
            *i1 = 1;
        } else {
            *i0 = 0;
            *i1 = 2;
        }
    }
}

// Whether the projected edge p0-p1 meets the projected edge q0-q1; area_only admits only proper
// crossings (touching ends do not count).
bool edges_meet(const point_t p0, const point_t p1, const point_t q0, const point_t q1, int i0, int i1,
                bool area_only)
{
    double ax = p1[i0] - p0[i0], ay = p1[i1] - p0[i1];
    double bx = q0[i0] - q1[i0], by = q0[i1] - q1[i1];
    double cx = p0[i0] - q0[i0], cy = p0[i1] - q0[i1];
    double f = ay * bx - ax * by;
    double d = by * cx - bx * cy;
    if (!area_only) {
        if ((f > 0.0 && d >= 0.0 && d <= f) || (f < 0.0 && d <= 0.0 && d >= f)) {
            double e = ax * cy - ay * cx;
            if (f > 0.0) return e >= 0.0 && e <= f;
            return e >= f && e <= 0.0;
        }
        return false;
    }
    if ((f > 0.0 && d > 0.0 && d < f && fabs(d - f) >= kPlaneEps) ||
        (f < 0.0 && d < 0.0 && d > f && fabs(d - f) >= kPlaneEps)) {
        double e = ax * cy - ay * cx;
        if (f > kPlaneEps) return e > kPlaneEps && e < f && fabs(e - f) >= kPlaneEps;
        return e > f && e < kPlaneEps && fabs(e - f) >= kPlaneEps;
    }
    return false;
}

// Whether the projected edge p0-p1 meets any projected edge of triangle u.
bool edge_meets_tri(const point_t p0, const point_t p1, const point_t u0, const point_t u1, const point_t u2,
                    int i0, int i1, bool area_only)
{
    return edges_meet(p0, p1, u0, u1, i0, i1, area_only) || edges_meet(p0, p1, u1, u2, i0, i1, area_only) ||
           edges_meet(p0, p1, u2, u0, i0, i1, area_only);
}

// Whether the projection of p lies strictly inside the projected triangle u.
bool point_in_tri(const point_t p, const point_t u0, const point_t u1, const point_t u2, int i0, int i1)
{
    const double *u[3] = {u0, u1, u2};
    double side[3];
    for (int k = 0; k < 3; k++) {
        const double *q = u[k];
        const double *q1 = u[(k + 1) % 3];
        double a = q1[i1] - q[i1];
        double b = -(q1[i0] - q[i0]);
        double c = -a * q[i0] - b * q[i1];
        side[k] = a * p[i0] + b * p[i1] + c;
    }
    return side[0] * side[1] > 0.0 && side[0] * side[2] > 0.0;
}

// Edge tests of the coplanar pair in the projection chosen by n.
bool coplanar_edges_meet(const vect_t n, const point_t v0, const point_t v1, const point_t v2, const point_t u0,
                         const point_t u1, const point_t u2, bool area_only, int *i0, int *i1)
{
    projection_axes(n, i0, i1);
    return edge_meets_tri(v0, v1, u0, u1, u2, *i0, *i1, area_only) ||
           edge_meets_tri(v1, v2, u0, u1, u2, *i0, *i1, area_only) ||
           edge_meets_tri(v2, v0, u0, u1, u2, *i0, *i1, area_only);
}

// Overlap of two triangles known to lie in one plane of normal n.
int coplanar_tri_tri(const vect_t n, const point_t v0, const point_t v1, const point_t v2, const point_t u0,
                     const point_t u1, const point_t u2, bool area_only)
{
    int i0, i1;
    if (coplanar_edges_meet(n, v0, v1, v2, u0, u1, u2, area_only, &i0, &i1)) return 1;
    if (point_in_tri(v0, u0, u1, u2, i0, i1) || point_in_tri(u0, v0, v1, v2, i0, i1)) return 1;
    return 0;
}

// Signed distances of triangle u from the plane (n, through p), with the tiny ones set to zero.
void plane_distances(double dist[3], const vect_t n, const point_t p, const point_t u0, const point_t u1,
                     const point_t u2)
{
    double offset = VDOT(n, p);
    dist[0] = VDOT(n, u0) - offset;
    dist[1] = VDOT(n, u1) - offset;
    dist[2] = VDOT(n, u2) - offset;
    for (int i = 0; i < 3; i++) {
        if (fabs(dist[i]) < kPlaneEps) dist[i] = 0.0;
    }
}

// Axis of the largest component of l (a later axis must be strictly larger).
int dominant_axis(const vect_t l)
{
    int axis = 0;
    double best = fabs(l[0]);
    if (fabs(l[1]) > best) {
        axis = 1;
        best = fabs(l[1]);
    }
    if (fabs(l[2]) > best) axis = 2;
    return axis;
}

// The vertex lying alone on its side of the other plane, and its two neighbours, in the order
// of the interval computation; false when the triangle lies in the other plane.
bool lone_vertex(const double dist[3], int *lone, int *nb1, int *nb2)
{
    auto pick = [&](int a, int b, int c) {
        *lone = a;
        *nb1 = b;
        *nb2 = c;
        return true;
    };
    if (dist[0] * dist[1] > 0.0) return pick(2, 0, 1);
    if (dist[0] * dist[2] > 0.0) return pick(1, 0, 2);
    if (dist[1] * dist[2] > 0.0 || !ZERO(dist[0])) return pick(0, 1, 2);
    if (!ZERO(dist[1])) return pick(1, 0, 2);
    if (!ZERO(dist[2])) return pick(2, 0, 1);
    return false;
}

}  // namespace

fastf_t zg_area_of_triangle(const point_t a, const point_t b, const point_t c)
{
    double nx = a[1] * (b[2] - c[2]) + b[1] * (c[2] - a[2]) + c[1] * (a[2] - b[2]);
    double ny = a[2] * (b[0] - c[0]) + b[2] * (c[0] - a[0]) + c[2] * (a[0] - b[0]);
    double nz = a[0] * (b[1] - c[1]) + b[0] * (c[1] - a[1]) + c[0] * (a[1] - b[1]);
    return 0.5 * sqrt(nx * nx + ny * ny + nz * nz);
}

fastf_t zg_tri_closest_pt(point_t closest, const point_t x, const point_t v0, const point_t v1, const point_t v2)
{
    vect_t e0, e1, w;
    VSUB2(e0, v1, v0);
    VSUB2(e1, v2, v0);
    VSUB2(w, v0, x);
    double a = VDOT(e0, e0), b = VDOT(e0, e1), c = VDOT(e1, e1);
    double d = VDOT(e0, w), e = VDOT(e1, w);
    double det = a * c - b * b;
    if (det < 0.0) det = 0.0;

    // A degenerate triangle (its edges all but collinear, or a vertex repeated) has no parameter
    // plane: answer with the closest point over its three edges.
    if (det <= 1e-12 * a * c) {
        point_t best, cand;
        double best_sq = zg_distsq_lseg3_pt(best, v0, v1, x);
        double cand_sq = zg_distsq_lseg3_pt(cand, v1, v2, x);
        if (cand_sq < best_sq) {
            best_sq = cand_sq;
            VMOVE(best, cand);
        }
        cand_sq = zg_distsq_lseg3_pt(cand, v2, v0, x);
        if (cand_sq < best_sq) {
            best_sq = cand_sq;
            VMOVE(best, cand);
        }
        if (closest) VMOVE(closest, best);
        return sqrt(best_sq);
    }

    double s = b * e - c * d;
    double t = b * d - a * e;
    if (s + t <= det) {
        if (s < 0.0 && t < 0.0) {
            // Region of corner v0
            if (d < 0.0) {
                t = 0.0;
                s = ratio_or_one(-d, a);
            } else {
                s = 0.0;
                t = e >= 0.0 ? 0.0 : ratio_or_one(-e, c);
            }
        } else if (s < 0.0) {
            s = 0.0;
            t = e >= 0.0 ? 0.0 : ratio_or_one(-e, c);
        } else if (t < 0.0) {
            t = 0.0;
            s = d >= 0.0 ? 0.0 : ratio_or_one(-d, a);
        } else {
            s /= det;
            t /= det;
        }
    } else {
        if (s < 0.0) {
            // Region of corner v2
            double p0 = b + d, p1 = c + e;
            if (p1 > p0) {
                s = ratio_or_one(p1 - p0, a - 2.0 * b + c);
                t = 1.0 - s;
            } else {
                s = 0.0;
                t = p1 <= 0.0 ? 1.0 : (e >= 0.0 ? 0.0 : -e / c);
            }
        } else if (t < 0.0) {
            // Region of corner v1
            double p0 = b + e, p1 = a + d;
            if (p1 > p0) {
                t = ratio_or_one(p1 - p0, a - 2.0 * b + c);
                s = 1.0 - t;
            } else {
                t = 0.0;
                s = p1 <= 0.0 ? 1.0 : (d >= 0.0 ? 0.0 : -d / a);
            }
        } else {
            double num = c + e - b - d;
            if (num <= 0.0) {
                s = 0.0;
                t = 1.0;
            } else {
                s = ratio_or_one(num, a - 2.0 * b + c);
                t = 1.0 - s;
            }
        }
    }

    point_t foot;
    VJOIN2(foot, v0, s, e0, t, e1);
    if (closest) VMOVE(closest, foot);
    return DIST_PNT_PNT(x, foot);
}

int zg_isect_tri_ray(const point_t origin, const vect_t dir, const point_t v0, const point_t v1, const point_t v2,
                     point_t hit)
{
    vect_t e1, e2, p, q, r;
    VSUB2(e1, v1, v0);
    VSUB2(e2, v2, v0);
    VCROSS(p, dir, e2);
    double det = VDOT(e1, p);
    if (fabs(det) < 1e-6) return 0;

    VSUB2(q, origin, v0);
    double u = VDOT(q, p) / det;
    if (u < 0.0 || u > 1.0) return 0;
    VCROSS(r, q, e1);
    double v = VDOT(dir, r) / det;
    if (v < 0.0 || u + v > 1.0) return 0;
    double t = VDOT(e2, r) / det;
    if (t < 0.0) return 0;

    if (hit) VJOIN1(hit, origin, t, dir);
    return 1;
}

int zg_does_ray_isect_tri(const point_t origin, const vect_t dir, const point_t v, const point_t a, const point_t b,
                          point_t hit)
{
    vect_t va, vb, n;
    VSUB2(va, a, v);
    VSUB2(vb, b, v);
    VCROSS(n, va, vb);
    VUNITIZE(n);

    double slant = VDOT(n, dir);
    if (fabs(slant) < SMALL_FASTF) return 0;
    double t = (VDOT(n, v) - VDOT(n, origin)) / slant;
    VJOIN1(hit, origin, t, dir);

    // The hit must lie on the inner side of all three edges
    const double *corner[3] = {v, a, b};
    for (int i = 0; i < 3; i++) {
        const double *from = corner[i];
        const double *to = corner[(i + 1) % 3];
        vect_t edge, rel, side;
        VSUB2(edge, to, from);
        VSUB2(rel, hit, from);
        VCROSS(side, edge, rel);
        if (VDOT(side, n) < 0.0) return 0;
    }
    return 1;
}

namespace {

// The interval of one triangle on the line of the two planes, in the division-free form.
struct Interval {
    double a, b, c, x0, x1;
};

// Fills the division-free interval terms for a triangle with projections vp and distances dist.
bool division_free_interval(Interval *out, const double vp[3], const double dist[3])
{
    int lone, nb1, nb2;
    if (!lone_vertex(dist, &lone, &nb1, &nb2)) return false;
    out->a = vp[lone];
    out->b = (vp[nb1] - vp[lone]) * dist[lone];
    out->c = (vp[nb2] - vp[lone]) * dist[lone];
    out->x0 = dist[lone] - dist[nb1];
    out->x1 = dist[lone] - dist[nb2];
    return true;
}

}  // namespace

int zg_tri_tri_isect(const point_t v0, const point_t v1, const point_t v2, const point_t u0, const point_t u1,
                     const point_t u2)
{
    // Triangle u against the plane of v
    vect_t e1, e2, n1, n2;
    VSUB2(e1, v1, v0);
    VSUB2(e2, v2, v0);
    VCROSS(n1, e1, e2);
    double du[3];
    plane_distances(du, n1, v0, u0, u1, u2);
    if (du[0] * du[1] > 0.0 && du[0] * du[2] > 0.0) return 0;

    // Triangle v against the plane of u
    VSUB2(e1, u1, u0);
    VSUB2(e2, u2, u0);
    VCROSS(n2, e1, e2);
    double dv[3];
    plane_distances(dv, n2, u0, v0, v1, v2);
    if (dv[0] * dv[1] > 0.0 && dv[0] * dv[2] > 0.0) return 0;

    // Project onto the dominant axis of the planes' line
    vect_t line;
    VCROSS(line, n1, n2);
    int k = dominant_axis(line);
    double vp[3] = {v0[k], v1[k], v2[k]};
    double up[3] = {u0[k], u1[k], u2[k]};

    Interval iv, iu;
    if (!division_free_interval(&iv, vp, dv)) return coplanar_tri_tri(n1, v0, v1, v2, u0, u1, u2, false);
    if (!division_free_interval(&iu, up, du)) return coplanar_tri_tri(n1, v0, v1, v2, u0, u1, u2, false);

    double xx = iv.x0 * iv.x1;
    double yy = iu.x0 * iu.x1;
    double xxyy = xx * yy;
    double s1[2] = {iv.a * xxyy + iv.b * iv.x1 * yy, iv.a * xxyy + iv.c * iv.x0 * yy};
    double s2[2] = {iu.a * xxyy + iu.b * xx * iu.x1, iu.a * xxyy + iu.c * xx * iu.x0};
    if (s1[0] > s1[1]) std::swap(s1[0], s1[1]);
    if (s2[0] > s2[1]) std::swap(s2[0], s2[1]);
    if (s1[1] < s2[0] || s2[1] < s1[0]) return 0;
    return 1;
}

namespace {

// The interval of one triangle on the line of the two planes with its two end points.
struct LineInterval {
    double t[2];
    point_t pt[2];
};

// Fills the interval for triangle (t0, t1, t2) with projections vp and distances dist.
bool interval_with_points(LineInterval *out, const point_t t0, const point_t t1, const point_t t2,
                          const double vp[3], const double dist[3])
{
    int lone, nb1, nb2;
    if (!lone_vertex(dist, &lone, &nb1, &nb2)) return false;
    const double *vert[3] = {t0, t1, t2};
    double f1 = dist[lone] / (dist[lone] - dist[nb1]);
    double f2 = dist[lone] / (dist[lone] - dist[nb2]);
    out->t[0] = vp[lone] + (vp[nb1] - vp[lone]) * f1;
    out->t[1] = vp[lone] + (vp[nb2] - vp[lone]) * f2;
    vect_t edge;
    VSUB2(edge, vert[nb1], vert[lone]);
    VJOIN1(out->pt[0], vert[lone], f1, edge);
    VSUB2(edge, vert[nb2], vert[lone]);
    VJOIN1(out->pt[1], vert[lone], f2, edge);
    return true;
}

// Orders the interval ascending; returns the index of the end that was the smaller one.
int sort_interval(LineInterval *iv)
{
    if (iv->t[0] > iv->t[1]) {
        std::swap(iv->t[0], iv->t[1]);
        return 1;
    }
    return 0;
}

}  // namespace

int zg_tri_tri_isect_with_line(const point_t v0, const point_t v1, const point_t v2, const point_t u0,
                               const point_t u1, const point_t u2, int *coplanar, point_t isectpt1,
                               point_t isectpt2)
{
    vect_t e1, e2, n1, n2;
    VSUB2(e1, v1, v0);
    VSUB2(e2, v2, v0);
    VCROSS(n1, e1, e2);
    double du[3];
    plane_distances(du, n1, v0, u0, u1, u2);
    if (du[0] * du[1] > 0.0 && du[0] * du[2] > 0.0) return 0;

    VSUB2(e1, u1, u0);
    VSUB2(e2, u2, u0);
    VCROSS(n2, e1, e2);
    double dv[3];
    plane_distances(dv, n2, u0, v0, v1, v2);
    if (dv[0] * dv[1] > 0.0 && dv[0] * dv[2] > 0.0) return 0;

    vect_t line;
    VCROSS(line, n1, n2);
    int k = dominant_axis(line);
    double vp[3] = {v0[k], v1[k], v2[k]};
    double up[3] = {u0[k], u1[k], u2[k]};

    LineInterval iv, iu;
    if (!interval_with_points(&iv, v0, v1, v2, vp, dv)) {
        *coplanar = 1;
        return coplanar_tri_tri(n1, v0, v1, v2, u0, u1, u2, false);
    }
    *coplanar = 0;
    if (!interval_with_points(&iu, u0, u1, u2, up, du)) {
        *coplanar = 1;
        return coplanar_tri_tri(n1, v0, v1, v2, u0, u1, u2, false);
    }

    // Keep track of which end point went where while sorting
    int small_v = sort_interval(&iv);
    int small_u = sort_interval(&iu);
    if (iv.t[1] < iu.t[0] || iu.t[1] < iv.t[0]) return 0;

    const double *v_min = iv.pt[small_v], *v_max = iv.pt[1 - small_v];
    const double *u_min = iu.pt[small_u], *u_max = iu.pt[1 - small_u];
    if (iu.t[0] < iv.t[0]) {
        VMOVE(isectpt1, v_min);
        if (iu.t[1] < iv.t[1]) {
            VMOVE(isectpt2, u_max);
        } else {
            VMOVE(isectpt2, v_max);
        }
    } else {
        VMOVE(isectpt1, u_min);
        if (iu.t[1] > iv.t[1]) {
            VMOVE(isectpt2, v_max);
        } else {
            VMOVE(isectpt2, u_max);
        }
    }
    return 1;
}

namespace {

// Checks of the two coplanar entries: both triangles proper and in one plane.
bool coplanar_pair(const point_t v0, const point_t v1, const point_t v2, const point_t u0, const point_t u1,
                   const point_t u2)
{
    plane_t pv, pu;
    if (zg_make_plane_3pnts(pv, v0, v1, v2, &kCoplanarTol) < 0) return false;
    if (zg_make_plane_3pnts(pu, u0, u1, u2, &kCoplanarTol) < 0) return false;
    return zg_coplanar(pv, pu, &kCoplanarTol) >= 1;
}

}  // namespace

int zg_tri_tri_isect_coplanar(const point_t v0, const point_t v1, const point_t v2, const point_t u0,
                              const point_t u1, const point_t u2, int area_flag)
{
    if (!coplanar_pair(v0, v1, v2, u0, u1, u2)) return -1;
    vect_t e1, e2, n;
    VSUB2(e1, v1, v0);
    VSUB2(e2, v2, v0);
    VCROSS(n, e1, e2);
    return coplanar_tri_tri(n, v0, v1, v2, u0, u1, u2, area_flag != 0);
}

int zg_tri_tri_isect_coplanar2(const point_t v0, const point_t v1, const point_t v2, const point_t u0,
                               const point_t u1, const point_t u2, int area_flag)
{
    if (!coplanar_pair(v0, v1, v2, u0, u1, u2)) return -1;
    vect_t e1, e2, n;
    VSUB2(e1, v1, v0);
    VSUB2(e2, v2, v0);
    VCROSS(n, e1, e2);

    int i0, i1;
    if (coplanar_edges_meet(n, v0, v1, v2, u0, u1, u2, area_flag != 0, &i0, &i1)) return 1;
    bool v_in_u = point_in_tri(v0, u0, u1, u2, i0, i1) && point_in_tri(v1, u0, u1, u2, i0, i1) &&
                  point_in_tri(v2, u0, u1, u2, i0, i1);
    bool u_in_v = point_in_tri(u0, v0, v1, v2, i0, i1) && point_in_tri(u1, v0, v1, v2, i0, i1) &&
                  point_in_tri(u2, v0, v1, v2, i0, i1);
    return (v_in_u || u_in_v) ? 1 : 0;
}

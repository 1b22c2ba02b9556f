// Revolution preparation and ray queries. The shot works in the sketch's plane: the ray's
// distance from the axis as a function of height is a hyperbola, crossed with every straight
// segment and arc of the sketch; caps close the open ends, two end faces close a partial sweep,
// and hits outside the sweep or inside the solid are dropped before the rest are paired.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/poly_roots.h>
#include <tracer/prim/revolve.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/poly.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <algorithm>
#include <vector>

#include "../sketch/sketch_private.h"
#include "../swept_private.h"
#include "revolve_private.h"

namespace {

// Carries a revolution from its object record to finished hit data. Preparation measures the
// sketch and stores a copy with a unit frame; each shot moves the ray into that frame, gathers
// hits on one stack, then sorts and pairs them. A hit's surface number, either a segment index or
// -1 to -5 for flat faces, tells the later callbacks how to read the three private values the shot
// left in it. The normal has to be computed before curvature and uv, because it sets the normal
// and replaces the sketch-plane hit point with the model one. Freeing releases what preparation
// stored.
constexpr double kTwoPi = 2.0 * M_PI;
constexpr double kAxisTol = 0.001;     // |nz| bounds of rays parallel or perpendicular to the axis
constexpr double kFlatSlope = 1e78;    // |k| of a segment perpendicular to the axis
constexpr double kArcMatch = 1e-6;     // relative miss of a quartic root from its circle

const char *const kUnknownKind = "rt_revolve_prep: ERROR: unrecognized segment type!\n";

const revolve_specific *specific_of(const soltab *stp) {
    return static_cast<const revolve_specific *>(stp->st_specific);
}

struct Ray {
    double px, py, pz;  // local start
    double dx, dy, dz;  // local direction (unit)
    bool parallel, perpendicular;
    double s_star, z_star, rho_star;  // closest approach to the axis
    double rho0;                      // radius of a parallel ray
    double K;                         // (1 - nz^2) / nz^2: r(h)^2 = rho*^2 + K (h - z*)^2

    // With rho* = 3, z* = 0 and K = 1, height 4 gives 9 + 16 = 25, so a radius of 5. A parallel
    // ray has the same radius at every height.
    double radius_sq(double h) const {
        if (parallel) return rho0 * rho0;
        const double dh = h - z_star;
        return rho_star * rho_star + K * dh * dh;
    }
};

// The shot's state: the prepared solid, the ray and the hits found so far.
struct Shot {
    const revolve_specific *rev;
    const Ray &ray;
    swept::HitStack<hit> &hits;

    // Azimuth of the local point (a, b) seen from a sketch point of signed radius r.
    static double azimuth(double a, double b, double r) {
        // A negative r means the sketch's far half made the point, so the sketch itself stands
        // half a turn away from it: local (0, -1) belongs to the sketch at 90 degrees when r < 0
        // and at 270 otherwise. Results lie between 0 and 2 pi.
        double t = atan2(b, a);
        if (r < 0.0)
            t += M_PI;
        else if (t < 0.0)
            t += kTwoPi;
        return t;
    }

    bool contains(double r, double h) const {
        const point2d_t p = {r, h};
        return rt_sketch_contains(rev->sketch, p) != 0;
    }

    // The opposite azimuth also lies inside the sweep.
    bool mirrored(double theta) const { return theta - M_PI > 0.0 || theta + M_PI < rev->ang; }

    // Sweep test of a segment candidate of signed radius r at height h.
    bool keep(double theta, double r, double h) const {
        // The start angle counts as swept, the end angle does not. A point that the opposite half
        // of the sketch also covers is inside the solid and not on its surface.
        if (theta >= rev->ang) return false;
        return !(mirrored(theta) && contains(-r, h));
    }

    // Callers fill in the remaining fields through the returned reference before they push another
    // hit.
    hit &add(double dist, int surf) {
        hit &h = hits.push();
        memset(&h, 0, sizeof(h));
        h.hit_magic = RT_HIT_MAGIC;
        h.hit_dist = dist;
        h.hit_surfno = surf;
        return h;
    }

    // A hit of segment `surf` at ray distance t, signed radius r, height h, slope ratio k.
    void segment_hit(double t, double r, double h, double k, int surf) {
        const double a = ray.px + t * ray.dx, b = ray.py + t * ray.dy;
        if (!keep(azimuth(a, b, r), r, h)) return;
        hit &hh = add(t, surf);
        // Until the normal is computed hit_point holds sketch coordinates, which the odd-count
        // message prints. hit_vpriv keeps the local point and the slope for the normal and uv
        // callbacks.
        VSET(hh.hit_point, r, h, 0.0);
        VSET(hh.hit_vpriv, a, b, k);
    }

    // Candidates of a ray perpendicular to the axis meeting the sketch at (r, height z*).
    void perpendicular_hits(double r, double k, int surf) {
        // The hits lie half a chord either side of the closest approach: rho* = 3 and r = 5 give w
        // = 4. A ray that just touches, with rho* = |r|, adds neither.
        if (!(ray.rho_star < fabs(r))) return;
        const double w = sqrt(r * r - ray.rho_star * ray.rho_star);
        segment_hit(ray.s_star + w, r, ray.z_star, k, surf);
        segment_hit(ray.s_star - w, r, ray.z_star, k, surf);
    }

    void line(const point2d_t S, const point2d_t E, int surf);
    void arc(const point2d_t C, double radius, const carc_seg *csg, const point2d_t S,
             const point2d_t E, bool full, int surf);
};

void Shot::line(const point2d_t S, const point2d_t E, int surf) {
    const double r0 = S[0], z0 = S[1], r1 = E[0], z1 = E[1];
    const double dr = r1 - r0, dz = z1 - z0;
    const bool along_axis = fabs(dr) < SMALL_FASTF;
    const bool across_axis = fabs(dz) < SMALL_FASTF;
    // A segment along the axis has no usable dz / dr, so slope_for and the radius of the
    // perpendicular case test along_axis before they use m.
    const double m = along_axis ? 1.0 : dz / dr;
    // k: axial over radial part of the normal. A segment along the axis has a radial normal
    // (k = 0); one across it an axial normal (|k| huge, so that |1/k| reads as zero).
    auto slope_for = [&](double r) {
        if (along_axis) return 0.0;
        if (across_axis) return kFlatSlope;
        // The normal of a line of slope m is (1, -1/m) in the sketch plane, so slope 2 gives k =
        // -0.5. At negative r the outward radial direction is opposite to the sketch's x, which
        // turns the sign.
        return r >= 0.0 ? -1.0 / m : 1.0 / m;
    };

    if (ray.parallel) {
        // A parallel ray can meet the sketch at +rho0 and at -rho0, as the sketch may lie on
        // either side of the axis. The strict comparisons exclude the segment's end points.
        for (int sign = 1; sign >= -1; sign -= 2) {
            const double rr = sign * ray.rho0;
            if (!(std::min(r0, r1) < rr && rr < std::max(r0, r1))) continue;
            const double h = z0 + m * (rr - r0);
            segment_hit((h - ray.pz) / ray.dz, rr, h, slope_for(rr), surf);
        }
        return;
    }
    if (ray.perpendicular) {
        const double h = ray.z_star;
        if (!(std::min(z0, z1) < h && h < std::max(z0, z1))) return;
        // From (2, 0) to (4, 4) the slope is 2, so height 1 gives r = 2 + 1 / 2 = 2.5.
        const double r = along_axis ? r0 : r0 + (h - z0) / m;
        perpendicular_hits(r, slope_for(r), surf);
        return;
    }
    // (r0 + s dr)^2 - K (z0 - z* + s dz)^2 - rho*^2 = 0, for s in (0, 1).
    const double rs2 = ray.rho_star * ray.rho_star;
    const double zz = z0 - ray.z_star;
    // For (5, 0) to (5, 10) with K = 1, z* = 0 and rho* = 3 these are a = -100, b = 0, c = 16. The
    // roots are -0.4 and 0.4, and only 0.4 lies on the segment, at height 4.
    const double a = dr * dr - ray.K * dz * dz;
    const double b = 2.0 * (r0 * dr - ray.K * zz * dz);
    const double c = r0 * r0 - ray.K * zz * zz - rs2;
    double roots[2];
    int n = 0;
    // The square term vanishes when the segment is as steep as an asymptote of the hyperbola,
    // which leaves one crossing at -c / b. If b vanishes too there is no crossing to take.
    if (fabs(a) < 1e-10 * rs2) {
        if (fabs(b) < 1e-10 * rs2) return;
        roots[n++] = -c / b;
    } else {
        const double disc = b * b - 4.0 * a * c;
        // A zero discriminant means the ray only touches the surface, and a touch adds no hit.
        if (disc <= 0.0) return;
        const double q = sqrt(disc);
        roots[n++] = (q - b) / (2.0 * a);
        roots[n++] = (-b - q) / (2.0 * a);
    }
    for (int i = 0; i < n; i++) {
        const double s = roots[i];
        if (!(s > 0.0 && s < 1.0)) continue;
        const double h = z0 + s * dz, r = r0 + s * dr;
        segment_hit((h - ray.pz) / ray.dz, r, h, slope_for(r), surf);
    }
}

// Whether the direction (x, y) from the arc's centre lies on the arc from S to E.
bool on_arc(const point2d_t C, const carc_seg *csg, const point2d_t S, const point2d_t E,
            double x, double y) {
    const double as = atan2(S[1] - C[1], S[0] - C[0]);
    double ae = atan2(E[1] - C[1], E[0] - C[0]);
    double phi = atan2(y, x);
    // Angles are unwrapped so that the end and the tested direction lie within one turn of the
    // start: downwards when orientation is set, upwards otherwise. With the start at 170 and the
    // end at -170 degrees, direction 180 is on the upward arc (180 <= 190) but off the downward
    // one (-180 < -170). Both end points count as on the arc.
    if (csg->orientation) {
        while (ae > as) ae -= kTwoPi;
        while (phi > as) phi -= kTwoPi;
        while (phi <= as - kTwoPi) phi += kTwoPi;
        return phi >= ae;
    }
    while (ae < as) ae += kTwoPi;
    while (phi < as) phi += kTwoPi;
    while (phi >= as + kTwoPi) phi -= kTwoPi;
    return phi <= ae;
}

void Shot::arc(const point2d_t C, double radius, const carc_seg *csg, const point2d_t S,
               const point2d_t E, bool full, int surf) {
    const double cx = C[0], cz = C[1], ra2 = radius * radius;
    auto candidate = [&](double r, double h, double t) {
        const double x = r - cx, y = h - cz;
        if (!full && !on_arc(C, csg, S, E, x, y)) return;
        // The normal is (x, y) in the sketch plane; the radial part flips with the side.
        double k;
        // At the top and bottom of the circle x vanishes and the normal is axial, so the flat
        // slope replaces a division by zero.
        if (fabs(x) < SMALL_FASTF * fabs(y) || x == 0.0)
            k = kFlatSlope;
        else
            k = r >= 0.0 ? y / x : -y / x;
        segment_hit(t, r, h, k, surf);
    };

    if (ray.parallel) {
        for (int sign = 1; sign >= -1; sign -= 2) {
            const double rr = sign * ray.rho0;
            // Centre (10, 0), radius 5 and rho0 = 7 give rem = 25 - 9 = 16 and heights -4 and 4.
            // At -7 rem is negative, so that side has no hit.
            const double rem = ra2 - (rr - cx) * (rr - cx);
            if (!(rem > 0.0)) continue;
            const double q = sqrt(rem);
            for (double h : {cz - q, cz + q}) candidate(rr, h, (h - ray.pz) / ray.dz);
        }
        return;
    }
    if (ray.perpendicular) {
        const double y = ray.z_star - cz;
        const double rem = ra2 - y * y;
        if (!(rem > 0.0)) return;
        const double q = sqrt(rem);
        // At height 3 a circle of radius 5 about (10, 0) has r = 6 and r = 14. A ray with rho* = 8
        // passes outside the inner radius and meets only the outer one, twice.
        for (double r : {cx - q, cx + q}) {
            if (!(ray.rho_star < fabs(r))) continue;
            const double w = sqrt(r * r - ray.rho_star * ray.rho_star);
            candidate(r, ray.z_star, ray.s_star + w);
            candidate(r, ray.z_star, ray.s_star - w);
        }
        return;
    }

    // With u = h - cz: R(u) = r(h)^2 = c2 u^2 + c1 u + c0 and Q(u) = R(u) + u^2 + cx^2 - ra^2;
    // the circle (r - cx)^2 + u^2 = ra^2 holds where Q^2 - 4 cx^2 R = 0.
    const double zs = ray.z_star - cz;
    const double c2 = ray.K, c1 = -2.0 * ray.K * zs,
                 c0 = ray.rho_star * ray.rho_star + ray.K * zs * zs;
    // On the circle Q = 2 cx r, and squaring removes the root hidden in r, leaving a polynomial in
    // u. Squaring also admits solutions for -r, which the miss test below sorts out.
    const double q2 = c2 + 1.0, q1 = c1, q0 = c0 + cx * cx - ra2;
    const double f = 4.0 * cx * cx;
    zn_poly eq = ZN_POLY_INIT_ZERO;
    eq.dgr = 4;
    // Coefficients run from the highest power down. K is not negative, so q2 is at least 1 and the
    // degree is truly 4.
    eq.cf[0] = q2 * q2;
    eq.cf[1] = 2.0 * q2 * q1;
    eq.cf[2] = q1 * q1 + 2.0 * q2 * q0 - f * c2;
    eq.cf[3] = 2.0 * q1 * q0 - f * c1;
    eq.cf[4] = q0 * q0 - f * c0;
    zn_complex_t roots[4];
    const int n = rt_poly_roots(&eq, roots, zu_vls_addr(&rev->name));
    // Any other number of roots gives up on this arc alone; the shot goes on with the remaining
    // segments.
    if (n != 4) {
        if (n > 0) {
            zu_log("tor:  rt_poly_roots() 4!=%d\n", n);
            zn_pr_roots(zu_vls_addr(&rev->name), roots, n);
        }
        return;
    }
    double found[4];
    int nfound = 0;
    for (int i = 0; i < 4; i++) {
        // The roots are found numerically, so a small imaginary part relative to the root's size
        // still counts as real.
        if (fabs(roots[i].im) > 1e-6 * (1.0 + fabs(roots[i].re))) continue;
        const double u = roots[i].re;
        bool dup = false;
        // With cx = 0 the quartic is the square of Q and its roots come in equal pairs. Skipping
        // repeats avoids trying the same height again.
        for (int j = 0; j < nfound; j++) dup = dup || fabs(found[j] - u) < 1e-9;
        if (dup) continue;
        found[nfound++] = u;
        const double R = c2 * u * u + c1 * u + c0;
        // A negative squared radius belongs to no point of the ray.
        if (R < 0.0) continue;
        const double rabs = sqrt(R);
        const double h = u + cz;
        // Either side of the axis may carry the circle.
        for (int sign = 1; sign >= -1; sign -= 2) {
            const double r = sign * rabs;
            const double miss = (r - cx) * (r - cx) + u * u - ra2;
            // With cx = 10 and radius 5, a root u = 4 with rabs = 7 misses by 9 + 16 - 25 = 0 at r
            // = 7, but by 289 + 16 - 25 = 280 at r = -7, far above the limit of 0.000125.
            if (fabs(miss) > kArcMatch * (ra2 + cx * cx)) continue;
            // On the axis both signs name the same point, so it is tried once.
            if (rabs == 0.0 && sign < 0) continue;
            candidate(r, h, (h - ray.pz) / ray.dz);
        }
    }
}

// Open ends, bounds, centre and radius of the bounding sphere.
struct Extent {
    // Allocated by extent on success and then owned by its caller.
    int *ends = nullptr;
    fastf_t bounds[4];
    point_t center;
    double radius;
};

// 0, or -1 after a message when the revolution cannot be prepared.
int extent(const rt_revolve_internal *rip, const char *func, Extent *out) {
    const rt_sketch_internal *sk = rip->sketch;
    if (!sk) {
        zu_log("%s: ERROR: no sketch for revolve!\n", func);
        return -1;
    }
    RT_SKETCH_CK_MAGIC(sk);
    if (sk->vert_count == 0 || !sk->verts) return -1;
    if (sk->curve.count && rt_check_curve(&sk->curve, sk, 1)) {
        zu_log("ERROR: referenced sketch (%s) is bad!\n", zu_vls_addr(&rip->sk_name));
        return -1;
    }
    // The failures above all return before this allocation, so a caller that gets -1 has no list
    // to free.
    out->ends = revolve::open_ends(sk);
    rt_sketch_bounds(sk, out->bounds);
    // Caps may reach in to the axis, so the x range is widened to 0. The radius does not change,
    // since the larger x decides it here, but the uv mapping of the end faces uses this range.
    if (out->ends[0] != -1 && out->bounds[0] > 0.0) out->bounds[0] = 0.0;
    vect_t zdir;
    VMOVE(zdir, rip->axis);
    VUNITIZE(zdir);
    const fastf_t *b = out->bounds;
    VJOIN1(out->center, rip->V, 0.5 * (b[2] + b[3]), zdir);
    const double dy = b[3] - b[2];
    // The centre is on the axis at half height, so half the height and the largest |x| are the
    // legs of a right triangle: x from 2 to 3 and y from 0 to 8 give sqrt(16 + 9) = 5.
    out->radius = sqrt(dy * dy / 4.0 + std::max(b[0] * b[0], b[1] * b[1]));
    return 0;
}

}  // namespace

namespace revolve {

int *open_ends(const rt_sketch_internal *sk) {
    const size_t nv = sk->vert_count;
    int *ends = static_cast<int *>(zu_calloc(nv ? nv : 1, sizeof(int), "endcount"));
    auto bump = [&](int i) {
        // Indices outside the vertex list are ignored. A segment that starts and ends at one
        // vertex adds two, so the vertex stays even and is not an open end.
        if (i >= 0 && (size_t)i < nv) ends[i]++;
    };
    for (size_t i = 0; i < sk->curve.count; i++) {
        const void *seg = sk->curve.segment[i];
        switch (*static_cast<const uint32_t *>(seg)) {
            case CURVE_LSEG_MAGIC: {
                auto *lsg = static_cast<const line_seg *>(seg);
                bump(lsg->start);
                bump(lsg->end);
                break;
            }
            case CURVE_CARC_MAGIC: {
                auto *csg = static_cast<const carc_seg *>(seg);
                // A full circle is closed by itself and leaves no open end.
                if (csg->radius <= 0.0) break;
                bump(csg->start);
                bump(csg->end);
                break;
            }
            case CURVE_BEZIER_MAGIC: {
                auto *bsg = static_cast<const bezier_seg *>(seg);
                if (bsg->degree < 0) break;
                bump(bsg->ctl_points[0]);
                bump(bsg->ctl_points[bsg->degree]);
                break;
            }
            case CURVE_NURB_MAGIC: {
                auto *nsg = static_cast<const nurb_seg *>(seg);
                if (nsg->c_size < 1) break;
                bump(nsg->ctl_points[0]);
                bump(nsg->ctl_points[nsg->c_size - 1]);
                break;
            }
            default:
                zu_log(kUnknownKind);
                break;
        }
    }
    // Sorted prefix of the odd-count vertices: height ascending, then x descending.
    size_t nends = 0;
    // The array holds the counts first and is then overwritten by the sorted list. This works in
    // place because the list never extends past entry i, whose count has already been read.
    for (size_t i = 0; i < nv; i++) {
        if (ends[i] % 2 == 0) continue;
        const fastf_t *v = sk->verts[i];
        size_t at = nends;
        for (size_t j = 0; j < nends; j++) {
            const fastf_t *w = sk->verts[ends[j]];
            const bool same = fabs(v[1] - w[1]) < SMALL_FASTF;
            // Vertices (1, 0), (3, 0), (2, 5) end up as (3, 0), (1, 0), (2, 5). For positive x the
            // outer end of a ring therefore comes first, as the cap code of the shot expects.
            if ((!same && v[1] < w[1]) || (same && v[0] > w[0])) {
                at = j;
                break;
            }
        }
        for (size_t j = nends; j > at; j--) ends[j] = ends[j - 1];
        ends[at] = (int)i;
        nends++;
    }
    for (size_t i = nends; i < nv; i++) ends[i] = -1;
    // One entry is allocated even without vertices, so the list still begins with its end mark.
    if (nv == 0) ends[0] = -1;
    return ends;
}

}  // namespace revolve

extern "C" {

int rt_revolve_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    if (rtip) ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    const rt_revolve_internal *rip = revolve::record_of(ip);
    Extent ext;
    // Measuring comes first, so a revolution that cannot be prepared leaves stp unchanged.
    if (extent(rip, "rt_revolve_prep", &ext)) return -1;
    stp->st_id = ID_REVOLVE;
    stp->st_meth = &OBJ[ID_REVOLVE];

    auto *rev = static_cast<revolve_specific *>(
        zu_calloc(1, sizeof(revolve_specific), "revolve_specific"));
    stp->st_specific = rev;
    VMOVE(rev->V, rip->V);
    rev->ang = rip->ang;
    zu_vls_init(&rev->name);
    zu_vls_strcpy(&rev->name, zu_vls_addr(&rip->sk_name));
    // The prepared solid keeps its own sketch: the object record may be released first.
    rev->sketch = rt_copy_sketch(rip->sketch);
    vect_t unused_a, unused_e;
    revolve::frame(rip, rev->xdir, rev->ydir, unused_a, unused_e);
    VMOVE(rev->zdir, rip->axis);
    VUNITIZE(rev->zdir);
    VCOMB2(rev->end_dir, cos(rip->ang), rev->xdir, sin(rip->ang), rev->ydir);
    VUNITIZE(rev->end_dir);
    // The prepared record takes over the list of ends and frees it later; the bounding box
    // callback, which needs only centre and radius, frees its own at once.
    rev->ends = ext.ends;
    memcpy(rev->bounds, ext.bounds, sizeof(rev->bounds));

    VMOVE(stp->st_center, ext.center);
    stp->st_aradius = stp->st_bradius = ext.radius;
    // The box is the cube around the sphere whatever the sweep angle, so a quarter turn gets the
    // same box as a full one.
    for (int i = 0; i < 3; i++) {
        stp->st_min[i] = ext.center[i] - ext.radius;
        stp->st_max[i] = ext.center[i] + ext.radius;
    }
    return 0;
}

int rt_revolve_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                    const struct zn_tol *tol) {
    (void)tol;
    const rt_revolve_internal *rip = revolve::record_of(ip);
    Extent ext;
    if (extent(rip, "rt_revolve_bbox", &ext)) return -1;
    zu_free(ext.ends, "endcount");
    for (int i = 0; i < 3; i++) {
        (*min)[i] = ext.center[i] - ext.radius;
        (*max)[i] = ext.center[i] + ext.radius;
    }
    return 0;
}

int rt_revolve_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                    struct seg *seghead) {
    const revolve_specific *rev = specific_of(stp);
    const rt_sketch_internal *sk = rev->sketch;
    const char *name = swept::solid_name(stp);

    Ray ray;
    vect_t rel;
    VSUB2(rel, rp->r_pt, rev->V);
    ray.px = VDOT(rel, rev->xdir);
    ray.py = VDOT(rel, rev->ydir);
    ray.pz = VDOT(rel, rev->zdir);
    ray.dx = VDOT(rp->r_dir, rev->xdir);
    ray.dy = VDOT(rp->r_dir, rev->ydir);
    ray.dz = VDOT(rp->r_dir, rev->zdir);
    vect_t n = {ray.dx, ray.dy, ray.dz};
    VUNITIZE(n);
    // Rays within about 2.6 degrees of the axis (|nz| above 0.999) take the parallel branch, and
    // those with |nz| below 0.001 the perpendicular one.
    ray.parallel = fabs(fabs(n[2]) - 1.0) < kAxisTol;
    ray.perpendicular = fabs(n[2]) < kAxisTol;
    const double nxy2 = n[0] * n[0] + n[1] * n[1];
    // This is the distance at which the ray comes nearest to the axis. A ray exactly along the
    // axis has no single nearest point, and 0 avoids the division.
    ray.s_star = nxy2 > 0.0 ? -(ray.px * n[0] + ray.py * n[1]) / nxy2 : 0.0;
    ray.z_star = ray.pz + ray.s_star * ray.dz;
    ray.rho_star = hypot(ray.px + ray.s_star * ray.dx, ray.py + ray.s_star * ray.dy);
    ray.rho0 = ray.parallel ? hypot(ray.px, ray.py) : ray.rho_star;
    // For a perpendicular ray the divisor may be zero. Its K is not read: line and arc branch off
    // before they use it, and the caps are skipped.
    ray.K = ray.parallel ? 0.0 : nxy2 / (n[2] * n[2]);

    swept::HitStack<hit> hits;
    Shot shot{rev, ray, hits};

    // End faces of a partial sweep.
    if (rev->ang < kTwoPi) {
        auto face = [&](double t, const vect_t side, int surf_pos) {
            // A ray parallel to the end plane divides by zero, which yields an infinity or NaN and
            // no hit.
            if (!isfinite(t)) return;
            point_t at;
            VJOIN1(at, rp->r_pt, t, rp->r_dir);
            vect_t off;
            VSUB2(off, at, rev->V);
            const double z = VDOT(off, rev->zdir);
            const double a = VDOT(off, rev->xdir), b = VDOT(off, rev->ydir);
            double r = sqrt(a * a + b * b);
            // The sign tells which half of the sketch the point falls on, side being the sketch's
            // x direction on this face.
            if (VDOT(side, off) < 0.0) r = -r;
            if (!shot.contains(r, z)) return;
            // Once the sweep exceeds half a turn, the sketch's other half comes round over this
            // plane; where it covers the point, the face is inside the solid.
            if (!(rev->ang <= M_PI || !shot.contains(-r, z))) return;
            // The start face gives -1 and -2, the end face -3 and -4; the second of each pair
            // marks the half beyond the axis, whose outward normal is reversed.
            hit &h = shot.add(t, r >= 0.0 ? surf_pos : surf_pos - 1);
            VSET(h.hit_vpriv, r, z, 0.0);
        };
        // The start plane is y = 0 in local coordinates, while the end plane is solved in model
        // coordinates with its normal ne.
        face(-ray.py / ray.dy, rev->xdir, -1);
        vect_t ne;
        VCROSS(ne, rev->zdir, rev->end_dir);
        face((VDOT(ne, rev->V) - VDOT(ne, rp->r_pt)) / VDOT(ne, rp->r_dir), rev->end_dir, -3);
    }

    // Caps closing the open ends.
    if (fabs(n[2]) >= kAxisTol) {
        const int *ends = rev->ends;
        for (size_t i = 0; i < sk->vert_count && ends[i] != -1; i++) {
            const double x = sk->verts[ends[i]][0], y = sk->verts[ends[i]][1];
            const double r = sqrt(ray.radius_sq(y));
            // The radius takes the sign of the open end, so that the azimuth and the containment
            // test refer to the half of the sketch that swept this cap.
            const double E = x < 0.0 ? -r : r;
            if (!(r < fabs(x))) continue;
            const double t = (y - ray.pz) / ray.dz;
            const double a = ray.px + t * ray.dx, b = ray.py + t * ray.dy;
            const double theta = Shot::azimuth(a, b, E);
            if (theta > rev->ang) continue;
            if (shot.mirrored(theta) && shot.contains(-E, y) && E < 0.0) continue;
            double x2 = 0.0;
            // Two ends at one height bound a ring and are consumed together; a lone end bounds a
            // disc down to x2 = 0. Ends at x = 3 and x = 1 accept radii from 1 up to, but not
            // including, 3.
            if (i + 1 < sk->vert_count && ends[i + 1] != -1 &&
                fabs(sk->verts[ends[i + 1]][1] - y) < 1e-39) {
                x2 = sk->verts[ends[i + 1]][0];
                i++;
                if (r < fabs(x2)) continue;
            }
            hit &h = shot.add(t, -5);
            VSET(h.hit_point, E, y, 0.0);
            // Outer x, angle and inner x, in the order in which the uv mapping reads them back.
            VSET(h.hit_vpriv, x, theta, x2);
        }
    }

    // The surfaces swept by the sketch's segments.
    for (size_t i = 0; i < sk->curve.count; i++) {
        const void *seg = sk->curve.segment[i];
        switch (*static_cast<const uint32_t *>(seg)) {
            case CURVE_LSEG_MAGIC: {
                auto *lsg = static_cast<const line_seg *>(seg);
                shot.line(sk->verts[lsg->start], sk->verts[lsg->end], (int)i);
                break;
            }
            case CURVE_CARC_MAGIC: {
                auto *csg = static_cast<const carc_seg *>(seg);
                const fastf_t *S = sk->verts[csg->start], *E = sk->verts[csg->end];
                // For a full circle the end vertex is the centre and the start vertex a rim point.
                if (csg->radius <= 0.0) {
                    shot.arc(E, hypot(S[0] - E[0], S[1] - E[1]), csg, S, E, true, (int)i);
                    break;
                }
                double radius = csg->radius;
                const double half = 0.5 * hypot(E[0] - S[0], E[1] - S[1]);
                // An arc cannot have a radius below half its chord. A shortfall under 1e-8 is
                // taken as rounding and the radius is raised to the half chord; anything larger
                // abandons the whole ray.
                if (half > radius) {
                    if (half - radius >= 1e-8) {
                        zu_log("Impossible radius for circular arc in extrusion (%s), is %g, "
                               "cannot be more than %g!\n",
                               name, radius, half);
                        zu_log("Difference is %g\n", half - radius);
                        return -1;
                    }
                    radius = half;
                }
                point2d_t C;
                // Without a centre the arc adds no hits, and the shot goes on with the next
                // segment.
                if (!sketch::arc_center(C, S, E, radius, csg->center_is_left,
                                        "start and end points are too close together in "
                                        "circular arc of sketch\n"))
                    break;
                shot.arc(C, radius, csg, S, E, false, (int)i);
                break;
            }
            case CURVE_BEZIER_MAGIC:
            case CURVE_NURB_MAGIC:
                break;
            default:
                zu_log(kUnknownKind);
                break;
        }
    }

    const size_t nhits = hits.size();
    // Entry and exit hits must pair up, so an odd count makes the ray fail without adding any
    // segment.
    if (nhits % 2) {
        zu_log("odd number of hits: %zu\n", nhits);
        for (size_t i = 0; i < nhits; i++)
            zu_log("\t(%6.2f, %6.2f)\t%6.2f\t%2d\n", hits[i].hit_point[0], hits[i].hit_point[1],
                   hits[i].hit_dist, hits[i].hit_surfno);
        return -1;
    }
    if (nhits == 0) return 0;

    // Pair the nearest two, again and again; of equal distances the later hit is the nearer.
    std::vector<size_t> order(nhits);
    for (size_t i = 0; i < nhits; i++) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (hits[a].hit_dist != hits[b].hit_dist) return hits[a].hit_dist < hits[b].hit_dist;
        return a > b;
    });
    // Callers without an application or resource share the global one.
    resource *resp = (ap && ap->a_resource) ? ap->a_resource : &rt_uniresource;
    for (size_t i = 0; i + 1 < nhits; i += 2) {
        const hit &in = hits[order[i]], &out = hits[order[i + 1]];
        // Two hits at practically one distance enclose nothing. They are still consumed as a pair,
        // so the pairing of later hits does not shift; distances 2, 5, 5, 9 give the segments 2 to
        // 5 and 5 to 9.
        if (out.hit_dist - in.hit_dist < SMALL_FASTF) continue;
        seg *segp;
        RT_GET_SEG(segp, resp);
        segp->seg_stp = stp;
        segp->seg_in = in;
        segp->seg_out = out;
        zu_list_insert(&seghead->l, &segp->l);
    }
    // This counts the hits found, so it is nonzero even when each pair was too thin to keep.
    return (int)nhits;
}

void rt_revolve_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    const revolve_specific *rev = specific_of(stp);
    // From here on hit_point is the model point and no longer sketch coordinates; the uv mapping
    // depends on that.
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    vect_t N;
    switch (hitp->hit_surfno) {
        // The sweep leaves the start face towards ydir, so outward is -ydir. Beyond the axis the
        // rotation moves the other way, which reverses the normal for -2.
        case -1:
            VREVERSE(N, rev->ydir);
            break;
        case -2:
            VMOVE(N, rev->ydir);
            break;
        // The axis crossed with the end direction is the way the sweep was travelling at its end,
        // hence outward; beyond the axis, at -4, it is reversed.
        case -3:
            VCROSS(N, rev->zdir, rev->end_dir);
            VUNITIZE(N);
            break;
        case -4:
            VCROSS(N, rev->end_dir, rev->zdir);
            VUNITIZE(N);
            break;
        case -5:
            VMOVE(N, rev->zdir);
            break;
        default: {
            // The radial part is the local point itself and k scales the axial part against its
            // length: a = 3, b = 4, k = -0.5 gives (3, 4, -2.5) before scaling to unit length. The
            // huge flat slope leaves practically only the axial part.
            const double a = hitp->hit_vpriv[0], b = hitp->hit_vpriv[1], k = hitp->hit_vpriv[2];
            const double rho = sqrt(a * a + b * b);
            VCOMB2(N, a, rev->xdir, b, rev->ydir);
            VJOIN1(N, N, k * rho, rev->zdir);
            VUNITIZE(N);
            break;
        }
    }
    // Cap and segment normals are turned against the ray on entry and exit alike, while end faces
    // keep the direction chosen above.
    if ((hitp->hit_surfno == -5 || hitp->hit_surfno >= 0) && !(VDOT(N, rp->r_dir) < 0.0))
        VREVERSE(N, N);
    VMOVE(hitp->hit_normal, N);
}

void rt_revolve_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp) {
    if (stp) ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    if (!cvp || !hitp) return;
    cvp->c1 = cvp->c2 = 0.0;
    // The principal direction is derived from hit_normal, so the normal must already be set.
    zn_vec_ortho(cvp->pdir, hitp->hit_normal);
}

void rt_revolve_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                   struct uv_coords *uvp) {
    if (ap) ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    const revolve_specific *rev = specific_of(stp);
    const fastf_t *bd = rev->bounds;
    const double a = hitp->hit_vpriv[0], b = hitp->hit_vpriv[1], k = hitp->hit_vpriv[2];
    vect_t off;
    VSUB2(off, hitp->hit_point, rev->V);
    const double h = VDOT(off, rev->zdir);
    // Radius from the squared length minus the axial part; rounding can make that difference
    // slightly negative near the axis, hence the clamp before the root.
    const double rho = sqrt(MAGSQ(off) - h * h > 0.0 ? MAGSQ(off) - h * h : 0.0);
    const int surf = hitp->hit_surfno;
    if (surf <= -1 && surf >= -4) {
        // On end faces a and b are the sketch point, scaled to the sketch's bounds: (1, 5) in x 0
        // to 4 and y 0 to 10 gives u = 0.25, v = 0.5.
        uvp->uv_u = fabs((a - bd[0]) / (bd[1] - bd[0]));
        uvp->uv_v = fabs((b - bd[2]) / (bd[3] - bd[2]));
    } else if (surf == -5) {
        uvp->uv_u = b / rev->ang;
        // On caps a is the outer x, b the angle and k the inner x: radius 2 in a ring from 1 to 3
        // gives v = 0.5.
        uvp->uv_v = fabs((rho - k) / (a - k));
    } else if (surf >= 0 && (size_t)surf < rev->sketch->curve.count) {
        double t = atan2(b, a);
        if (t < 0.0) t += kTwoPi;
        uvp->uv_u = t / rev->ang;
        const void *seg = rev->sketch->curve.segment[surf];
        switch (*static_cast<const uint32_t *>(seg)) {
            case CURVE_LSEG_MAGIC: {
                auto *lsg = static_cast<const line_seg *>(seg);
                const fastf_t *S = rev->sketch->verts[lsg->start], *E = rev->sketch->verts[lsg->end];
                // A segment across the axis has equal end heights, so v is measured by radius
                // there and by height elsewhere. v is 1 at the start and 0 at the end: heights 0
                // to 8 with a hit at 2 give (2 - 8) / (0 - 8) = 0.75.
                if (fabs(1.0 / k) < SMALL_FASTF)
                    uvp->uv_v = (rho - E[0]) / (S[0] - E[0]);
                else
                    uvp->uv_v = (h - E[1]) / (S[1] - E[1]);
                break;
            }
            case CURVE_CARC_MAGIC:
            case CURVE_BEZIER_MAGIC:
            case CURVE_NURB_MAGIC:
                break;
            default:
                zu_log(kUnknownKind);
                break;
        }
    }
    if (uvp->uv_u < 0.0 || uvp->uv_u > 1.0 || uvp->uv_v < 0.0 || uvp->uv_v > 1.0) {
        zu_log("UV error:\t%d\t%2.2f\t%2.2f\t", surf, uvp->uv_u, uvp->uv_v);
        zu_log("\tX: (%3.2f, %3.2f)\tY: (%3.2f, %3.2f)\n", bd[0], bd[1], bd[2], bd[3]);
        // Values outside 0 to 1 are reported first and then clamped, so the caller gets
        // coordinates in range.
        uvp->uv_u = std::min(1.0, std::max(0.0, (double)uvp->uv_u));
        uvp->uv_v = std::min(1.0, std::max(0.0, (double)uvp->uv_v));
    }
}

void rt_revolve_print(const struct soltab *stp) {
    const revolve_specific *rev = specific_of(stp);
    // The directions printed after V are the unit vectors of the prepared frame, not the lengths
    // stored in the object record.
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "V", rev->V[0], rev->V[1], rev->V[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Axis", rev->zdir[0], rev->zdir[1], rev->zdir[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Start", rev->xdir[0], rev->xdir[1], rev->xdir[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "End", rev->end_dir[0], rev->end_dir[1],
            rev->end_dir[2]);
    fprintf(stderr, "angle = %g\n", rev->ang);
    fprintf(stderr, "sketch = %s\n", zu_vls_addr(&rev->name));
}

void rt_revolve_free(struct soltab *stp) {
    auto *rev = static_cast<revolve_specific *>(stp->st_specific);
    // A solid without prepared data is left alone, and because the pointer is reset at the end, a
    // second call does nothing.
    if (!rev) return;
    if (rev->ends) zu_free(rev->ends, "endcount");
    swept::free_sketch(rev->sketch);
    zu_vls_free(&rev->name);
    memset(rev, 0, sizeof(void *));
    zu_free(rev, "revolve_specific");
    stp->st_specific = nullptr;
}

}  // extern "C"

// Pipe segments, preparation and ray queries. The point chain becomes a list of straight
// segments (truncated cones, less a coaxial bore) and bends (torus sections, less a smaller
// torus); a ray meets each of them and the end and step faces, and its hits are sorted, cleaned
// and paired into segments.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <topomesh/curvature.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/poly_roots.h>
#include <tracer/prim/pipe.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/poly.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <atomic>
#include <utility>
#include <vector>

#include "pipe_private.h"

using pipe_prim::bend_pipe;
using pipe_prim::lin_pipe;

namespace {

constexpr int kMaxHits = 128;
// Serves two kinds of test: lengths, when points and joints are compared, and differences of
// squared radii, when shoot_bend decides whether a joint has a step.
constexpr double kSame = 1e-8;
constexpr zn_tol kStdTol = ZN_TOL_INIT_STD;

// One flag for the outer torus and one for the bore. Both are shared by every pipe and thread in
// the process, so the ray details of a solver failure are printed once for each kind.
std::atomic<bool> g_outer_reported{false};
std::atomic<bool> g_inner_reported{false};

const char *solid_name(const soltab *stp) {
    return (stp && stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "_unnamed_";
}

// Compares axis by axis, so the tolerance region is a small cube rather than a ball.
// build_segments relies on it to keep zero-length pieces away from add_linear.
bool near_point(const point_t a, const point_t b) {
    return fabs(a[X] - b[X]) < kSame && fabs(a[Y] - b[Y]) < kSame && fabs(a[Z] - b[Z]) < kSame;
}

void widen(point_t min, point_t max, const point_t p) {
    VMINMAX(min, max, p);
}

// Builds one straight piece from a to e, with the diameters given at each end. The two points must
// differ, because the axis is normalised by dividing by its length.
void add_linear(zu_list *head, const point_t a, const point_t e, double ia, double oa, double ie,
                double oe, point_t min, point_t max) {
    auto *lp = static_cast<lin_pipe *>(zu_calloc(1, sizeof(lin_pipe), "struct lin_pipe"));
    lp->l.magic = pipe_prim::kLinMagic;
    lp->pipe_is_bend = 0;
    VMOVE(lp->pipe_V, a);
    vect_t h;
    VSUB2(h, e, a);
    lp->pipe_len = MAGNITUDE(h);
    VSCALE(lp->pipe_H, h, 1.0 / lp->pipe_len);
    lp->pipe_ribase = ia / 2.0;
    lp->pipe_ritop = ie / 2.0;
    lp->pipe_ribase_sq = lp->pipe_ribase * lp->pipe_ribase;
    lp->pipe_ritop_sq = lp->pipe_ritop * lp->pipe_ritop;
    lp->pipe_ridiff = lp->pipe_ritop - lp->pipe_ribase;
    lp->pipe_ridiff_sq = lp->pipe_ridiff * lp->pipe_ridiff;
    lp->pipe_robase = oa / 2.0;
    lp->pipe_rotop = oe / 2.0;
    lp->pipe_robase_sq = lp->pipe_robase * lp->pipe_robase;
    lp->pipe_rotop_sq = lp->pipe_rotop * lp->pipe_rotop;
    lp->pipe_rodiff = lp->pipe_rotop - lp->pipe_robase;
    lp->pipe_rodiff_sq = lp->pipe_rodiff * lp->pipe_rodiff;

    // The rows of r are two perpendiculars and the axis, so r turns the axis onto z, and s then
    // shrinks z by the length. Inside this frame the piece runs from z = 0 to z = 1 while x and y
    // keep their world scale. The base point is not part of the matrix, so callers subtract pipe_V
    // first.
    vect_t va, vb;
    zn_vec_ortho(va, lp->pipe_H);
    VCROSS(vb, lp->pipe_H, va);
    mat_t r, rinv, s;
    MAT_IDN(r);
    VMOVE(&r[0], va);
    VMOVE(&r[4], vb);
    VMOVE(&r[8], lp->pipe_H);
    zn_mat_trn(rinv, r);
    MAT_IDN(s);
    s[10] = 1.0 / lp->pipe_len;
    zn_mat_mul(lp->pipe_SoR, s, r);
    // This is the transpose of pipe_SoR, which is what carries a normal (not a point) back to
    // world space. With radii 1 and 2 over length 3, the local normal (1.5, 0, -1.5) at mid-height
    // becomes 1.5 outward and -0.5 along the axis, matching the true slope of 1/3.
    zn_mat_mul(lp->pipe_invRoS, rinv, s);

    VSETALL(lp->pipe_min, INFINITY);
    VSETALL(lp->pipe_max, -INFINITY);
    // The corners lie a full diameter from the axis along va and vb, twice the radius, so the box
    // surely encloses the end discs and, between them, the whole cone.
    for (int end = 0; end < 2; end++) {
        const fastf_t *c = end ? e : a;
        const double d = end ? oe : oa;
        for (int i = -1; i <= 1; i += 2) {
            for (int j = -1; j <= 1; j += 2) {
                point_t p;
                VJOIN2(p, c, i * d, va, j * d, vb);
                widen(lp->pipe_min, lp->pipe_max, p);
                widen(min, max, p);
            }
        }
    }
    // With no list the call only widens the caller's box. Inserting at the head appends, so a
    // forward walk follows the point chain; the segment numbers used by the hits depend on that
    // order.
    if (head)
        zu_list_insert(head, &lp->l);
    else
        zu_free(lp, "struct lin_pipe");
}

// Builds the bend at p between the tangent points bs and be. For p at the origin, s on +x, next on
// +y and radius 2, bs is (2,0,0), be is (0,2,0) and the centre comes out at (2,2,0).
void add_bend(zu_list *head, const wdb_pipe_pnt *prev, const wdb_pipe_pnt *p,
              const wdb_pipe_pnt *next, const point_t s, const point_t bs, const point_t be,
              const vect_t v1, double angle, point_t min, point_t max) {
    const double radius = p->bend_radius;
    vect_t a, b, n0, w;
    VSUB2(a, s, p->coord);
    VSUB2(b, next->coord, p->coord);
    VCROSS(n0, a, b);
    pipe_prim::unit(n0);
    VCROSS(w, v1, n0);
    auto *bp = static_cast<bend_pipe *>(zu_calloc(1, sizeof(bend_pipe), "struct bend_pipe"));
    bp->l.magic = pipe_prim::kBendMagic;
    bp->pipe_is_bend = 1;
    bp->bend_radius = radius;
    VJOIN1(bp->bend_V, bs, -radius, w);
    VMOVE(bp->bend_start, bs);
    VMOVE(bp->bend_end, be);
    vect_t to_s, to_e;
    VSUB2(to_s, bs, bp->bend_V);
    VSUB2(to_e, be, bp->bend_V);
    // bend_ra points from the centre to the start, and bend_rb points along the sweep at the
    // start. Angles measured from ra towards rb therefore run from 0 at bend_start to bend_angle
    // at bend_end.
    VSCALE(bp->bend_ra, to_s, 1.0 / radius);
    VCROSS(bp->bend_N, to_s, to_e);
    pipe_prim::unit(bp->bend_N);
    VCROSS(bp->bend_rb, bp->bend_N, bp->bend_ra);
    // Both end normals point out of the bend, away from its material. The face normals and the
    // step faces take their sign from this.
    VCROSS(bp->bend_startNorm, bp->bend_ra, bp->bend_N);
    VCROSS(bp->bend_endNorm, bp->bend_N, to_e);
    pipe_prim::unit(bp->bend_endNorm);
    bp->bend_or = p->od / 2.0;
    bp->bend_ir = p->id / 2.0;
    bp->bend_angle = angle;
    if (angle >= M_PI) {
        zu_log("Error: rt_pipe_prep: Bend section bends through more than 180 degrees\n");
        zu_free(bp, "struct bend_pipe");
        return;
    }
    bp->bend_alpha_i = bp->bend_ir / radius;
    bp->bend_alpha_o = bp->bend_or / radius;
    mat_t r;
    MAT_IDN(r);
    VMOVE(&r[0], bp->bend_ra);
    VMOVE(&r[4], bp->bend_rb);
    VMOVE(&r[8], bp->bend_N);
    if (!zn_mat_inverse(bp->bend_invR, r)) {
        zu_free(bp, "struct bend_pipe");
        return;
    }
    MAT_COPY(bp->bend_SoR, r);
    // The radius in the last element makes the matrix divide by it, so the torus ring has radius 1
    // in the local frame and the tube radius becomes alpha. bend_invR was taken before this and
    // stays a pure rotation, enough for normals.
    bp->bend_SoR[15] = radius;

    VADD2(bp->bend_bound_center, bs, be);
    VSCALE(bp->bend_bound_center, bp->bend_bound_center, 0.5);
    // The neighbours' diameters count too, because step faces at the joints may reach beyond the
    // bend's own tube and shoot_bend skips them along with the walls when the sphere is missed.
    // For radius 2, largest tube radius 1 and a right angle, the squared bound is 1 + (0.7071 *
    // 3)^2 = 5.5.
    double m = fmax(prev->od, fmax(p->od, next->od)) / 2.0;
    const double sh = sin(angle / 2.0) * (radius + m);
    bp->bend_bound_radius_sq = m * m + sh * sh;
    const double br = sqrt(bp->bend_bound_radius_sq);
    point_t lo, hi;
    VSETALL(lo, -br);
    VSETALL(hi, br);
    VADD2(lo, lo, bp->bend_bound_center);
    VADD2(hi, hi, bp->bend_bound_center);
    widen(min, max, lo);
    widen(min, max, hi);
    if (head)
        zu_list_insert(head, &bp->l);
    else
        zu_free(bp, "struct bend_pipe");
}

// The segment k (counted from 1) of a prepared list, or null.
const zu_list *segment_at(const zu_list *head, int k) {
    int i = 1;
    for (const zu_list *l = head->forw; l != head; l = l->forw, i++)
        if (i == k) return l;
    return nullptr;
}

// Reads the flag through lin_pipe whatever the node really is, so both segment types must keep the
// list link first and pipe_is_bend at the same offset.
bool is_bend(const zu_list *l) { return reinterpret_cast<const lin_pipe *>(l)->pipe_is_bend != 0; }

// Fixed store for the hits of one ray. A surface number is the segment number times ten plus a
// code: 1 and 2 for outer and inner cone wall, 3 and 4 for the far and near end of a straight
// piece, 5 and 6 for outer and inner torus, 7 and 8 for a bend's start and end face, 9 for a step.
// So 25 is the outer torus of segment 2.
struct Hits {
    hit h[kMaxHits];
    int n = 0;
    const char *name;
    hit *add(double dist, int surfno, const void *seg) {
        // A full store refuses the hit and returns null, which callers that go on to fill in the
        // hit must check. The hits already held stay valid.
        if (n >= kMaxHits) {
            zu_log("Too many hits (%d) on primitive (%s)\n", n + 1, name);
            return nullptr;
        }
        hit *p = &h[n++];
        memset(p, 0, sizeof(*p));
        p->hit_magic = RT_HIT_MAGIC;
        p->hit_dist = dist;
        p->hit_surfno = surfno;
        p->hit_private = const_cast<void *>(seg);
        return p;
    }
};

// Where the ray crosses the plane through `c` with normal `nrm`: its distance and the squared
// distance of the crossing from `c`; false when the ray runs along the plane.
bool plane_crossing(const xray *rp, const point_t c, const vect_t nrm, double *t, double *r2) {
    const double dn = VDOT(nrm, rp->r_dir);
    if (fabs(dn) < 1e-77) return false;
    vect_t rel;
    VSUB2(rel, c, rp->r_pt);
    *t = VDOT(nrm, rel) / dn;
    point_t q;
    VJOIN1(q, rp->r_pt, *t, rp->r_dir);
    *r2 = DIST_PNT_PNT_SQ(c, q);
    return true;
}

// A flat ring face: the plane through `c` with normal `nrm`, hit between the radii.
void face_hit(Hits &hits, const xray *rp, const point_t c, const vect_t nrm, double ir, double orad,
              int surfno, const void *seg) {
    double t, d2;
    if (plane_crossing(rp, c, nrm, &t, &d2) && d2 >= ir * ir && d2 <= orad * orad)
        hits.add(t, surfno, seg);
}

// Intersects in the local frame. The direction is deliberately left unnormalised after the
// transform, so each root t is still the distance along the world ray.
void shoot_cone(Hits &hits, const lin_pipe *lp, const xray *rp, int segno) {
    vect_t rel, p, d;
    VSUB2(rel, rp->r_pt, lp->pipe_V);
    MAT4X3VEC(p, lp->pipe_SoR, rel);
    MAT4X3VEC(d, lp->pipe_SoR, rp->r_dir);
    // Solves x^2 + y^2 = (r0 + c*z)^2 along the ray. For a cylinder of radius 1, with local start
    // (-5, 0, 0.5) and direction (1, 0, 0), a = 1, b = -10 and c0 = 24, which gives t = 4 and t =
    // 6.
    auto wall = [&](double r0, double c, int code) {
        const double a = d[X] * d[X] + d[Y] * d[Y] - c * c * d[Z] * d[Z];
        const double b = 2.0 * (p[X] * d[X] + p[Y] * d[Y] - c * d[Z] * (c * p[Z] + r0));
        const double rr = r0 + c * p[Z];
        const double c0 = p[X] * p[X] + p[Y] * p[Y] - rr * rr;
        const double disc = b * b - 4.0 * a * c0;
        // Written as a negation so that a NaN is rejected as well. A tangent ray has a zero
        // discriminant and records nothing.
        if (!(disc > 0.0)) return;
        const double sq = sqrt(disc);
        const double roots[2] = {(-b - sq) / (2.0 * a), (-b + sq) / (2.0 * a)};
        for (double t : roots) {
            const double z = p[Z] + t * d[Z];
            if (z < 0.0 || z > 1.0) continue;
            hit *h = hits.add(t, segno * 10 + code, lp);
            if (!h) continue;
            // Stores half the gradient of the cone equation, which rt_pipe_norm later turns into
            // the world normal. The z part tilts the normal towards the base when the radius grows
            // along the axis.
            VSET(h->hit_vpriv, p[X] + t * d[X], p[Y] + t * d[Y], -c * (r0 + c * z));
        }
    };
    wall(lp->pipe_robase, lp->pipe_rodiff, 1);
    if (lp->pipe_ribase > 0.0 || lp->pipe_ritop > 0.0) wall(lp->pipe_ribase, lp->pipe_ridiff, 2);
}

void convergence_report(std::atomic<bool> &flag, const char *name, const xray *rp) {
    zu_log("The root solver failed to converge on a solution for %s\n", name);
    // The exchange lets exactly one caller through, even when several threads fail together. The
    // short log line above is still written for each failure.
    if (flag.exchange(true)) return;
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "while shooting from:\t", V3ARGS(rp->r_pt));
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "while shooting at:\t", V3ARGS(rp->r_dir));
    zu_log("Additional pipe convergence failure details will be suppressed.\n");
}

// The torus of alpha `alpha` in the bend's unit frame; false when the solver gave no usable set.
bool shoot_torus(Hits &hits, const bend_pipe *bp, const xray *rp, double alpha, int surfno,
                 const char *label, std::atomic<bool> &flag) {
    vect_t rel, p, d;
    VSUB2(rel, rp->r_pt, bp->bend_V);
    MAT4X3VEC(p, bp->bend_SoR, rel);
    MAT4X3VEC(d, bp->bend_SoR, rp->r_dir);
    VUNITIZE(d);
    // Moves the origin of the parameter to the point of the ray nearest the torus centre, which
    // keeps the quartic's coefficients moderate however far away the ray starts. The shift s is
    // taken off each root again below.
    const double s = VDOT(p, d);
    vect_t q;
    VJOIN1(q, p, -s, d);
    const double e = MAGSQ(q) + 1.0 - alpha * alpha;
    const double g = 2.0 * VDOT(d, q);
    const double qq = VDOT(d, d);
    // Expands (|P|^2 + 1 - alpha^2)^2 = 4(x^2 + y^2) for P = q + u*d, highest power first. With
    // alpha 0.25 and a ray along x through the centre, the roots are -1.25, -0.75, 0.75 and 1.25.
    zn_poly eq = ZN_POLY_INIT_ZERO;
    eq.dgr = 4;
    eq.cf[0] = qq * qq;
    eq.cf[1] = 2.0 * qq * g;
    eq.cf[2] = g * g + 2.0 * qq * e - 4.0 * (d[X] * d[X] + d[Y] * d[Y]);
    eq.cf[3] = 2.0 * g * e - 8.0 * (d[X] * q[X] + d[Y] * q[Y]);
    eq.cf[4] = e * e - 4.0 * (q[X] * q[X] + q[Y] * q[Y]);
    zn_complex_t val[4];
    const int n = rt_poly_roots(&eq, val, hits.name);
    if (n == 0) return false;
    if (n < 0) {
        convergence_report(flag, hits.name, rp);
        return false;
    }
    if (n != 4) {
        zu_log("%s:  rt_poly_roots() 4!=%d\n", label, n);
        zn_pr_roots(hits.name, val, n);
        return false;
    }
    for (int i = 0; i < 4; i++) {
        // Roots with a tiny imaginary part count as real, since near-tangent rays yield them
        // through rounding. The negated test also drops NaN.
        if (!(fabs(val[i].im) < 1e-4)) continue;
        const double u = val[i].re - s;
        // The local frame is scaled down by the bend radius, so the root is scaled up again. This
        // is a world distance only if the ray direction has unit length.
        const double t = u * bp->bend_radius;
        point_t pt;
        vect_t w;
        VJOIN1(pt, rp->r_pt, t, rp->r_dir);
        VSUB2(w, pt, bp->bend_V);
        double phi = atan2(VDOT(bp->bend_rb, w), VDOT(bp->bend_ra, w));
        // Lifts the angle into 0 to 2 pi so that one comparison selects the swept part. On a 90
        // degree bend, a point 10 degrees before the start becomes 350 degrees and is dropped.
        if (phi < 0.0) phi += 2.0 * M_PI;
        if (phi > bp->bend_angle) continue;
        hit *h = hits.add(t, surfno, bp);
        if (h) VJOIN1(h->hit_vpriv, p, u, d);
    }
    return true;
}

// A step face where the bend meets a neighbour of another cross-section.
void step_hit(Hits &hits, const xray *rp, const point_t joint, const vect_t nrm, double bir,
              double bor, double nir, double nor, int surfno, const void *seg) {
    double t, r2;
    if (!plane_crossing(rp, joint, nrm, &t, &r2)) return;
    const bool in_bend = r2 >= bir * bir && r2 <= bor * bor;
    const bool in_next = r2 >= nir * nir && r2 <= nor * nor;
    // Material on both sides means the crossing is inside the pipe, and on neither side that it is
    // outside; a real face needs exactly one. With a bend ring from 0.5 to 1 and a neighbour from
    // 0.5 to 2, a crossing at 1.5 belongs to the neighbour alone, so its normal points back
    // towards the bend.
    if (in_bend == in_next) return;
    hit *h = hits.add(t, surfno, seg);
    if (!h) return;
    if (in_bend)
        VMOVE(h->hit_normal, nrm);
    else
        VREVERSE(h->hit_normal, nrm);
}

void shoot_bend(Hits &hits, const zu_list *head, const zu_list *l, const xray *rp, int segno) {
    const auto *bp = reinterpret_cast<const bend_pipe *>(l);
    vect_t to_c, cr;
    VSUB2(to_c, bp->bend_bound_center, rp->r_pt);
    // For a unit direction the cross product's length is the distance from the sphere centre to
    // the ray's line, so this compares squared distances without a root.
    VCROSS(cr, to_c, rp->r_dir);
    if (MAGSQ(cr) > bp->bend_bound_radius_sq) return;

    bool walls = true;
    double h = 0.0;
    // A ray parallel to the bend plane keeps a constant height h above it. If h exceeds the tube
    // radius it cannot meet the torus, and the solver is spared. For other rays h stays 0 and
    // excludes nothing.
    if (fabs(VDOT(bp->bend_N, rp->r_dir)) < 5e-7) {
        vect_t rel;
        VSUB2(rel, rp->r_pt, bp->bend_V);
        h = fabs(VDOT(bp->bend_N, rel));
        if (bp->bend_or < h) walls = false;
    }
    if (walls && shoot_torus(hits, bp, rp, bp->bend_alpha_o, segno * 10 + 5, "pipe",
                             g_outer_reported)) {
        // The bore is shot only after the outer torus gave a usable set of roots; otherwise bore
        // hits would stand without the wall that encloses them.
        if (bp->bend_alpha_i > 0.0 && !(h > bp->bend_ir))
            shoot_torus(hits, bp, rp, bp->bend_alpha_i, segno * 10 + 6, "tor", g_inner_reported);
    }

    const double bor2 = bp->bend_or * bp->bend_or, bir2 = bp->bend_ir * bp->bend_ir;
    const zu_list *pl = l->back;
    // A preceding bend is passed over here because it tests the shared joint itself, as its end
    // against its following segment. Testing it twice would record the same face twice.
    if (pl != head && !is_bend(pl)) {
        const auto *lp = reinterpret_cast<const lin_pipe *>(pl);
        if (fabs(lp->pipe_rotop_sq - bor2) >= kSame || fabs(lp->pipe_ritop_sq - bir2) >= kSame)
            step_hit(hits, rp, bp->bend_start, bp->bend_startNorm, bp->bend_ir, bp->bend_or,
                     lp->pipe_ritop, lp->pipe_rotop, segno * 10 + 9, bp);
    }
    const zu_list *nl = l->forw;
    if (nl != head) {
        double nir, nor;
        if (is_bend(nl)) {
            const auto *nb = reinterpret_cast<const bend_pipe *>(nl);
            nir = nb->bend_ir;
            nor = nb->bend_or;
        } else {
            const auto *lp = reinterpret_cast<const lin_pipe *>(nl);
            nir = lp->pipe_ribase;
            nor = lp->pipe_robase;
        }
        if (fabs(nor * nor - bor2) >= kSame || fabs(nir * nir - bir2) >= kSame)
            step_hit(hits, rp, bp->bend_end, bp->bend_endNorm, bp->bend_ir, bp->bend_or, nir, nor,
                     segno * 10 + 9, bp);
    }
}

void remove_hit(Hits &hits, int i) {
    for (int j = i; j + 1 < hits.n; j++) hits.h[j] = hits.h[j + 1];
    hits.n--;
}

}  // namespace

void pipe_prim::build_segments(zu_list *head, const rt_pipe_internal *pip, point_t min,
                               point_t max) {
    VSETALL(min, INFINITY);
    VSETALL(max, -INFINITY);
    const std::vector<const wdb_pipe_pnt *> pts = point_list(pip);
    const size_t n = pts.size();
    if (n < 2) return;
    point_t s;
    VMOVE(s, pts[0]->coord);
    double id_s = pts[0]->id, od_s = pts[0]->od;
    for (size_t k = 1; k < n; k++) {
        const wdb_pipe_pnt *p = pts[k];
        const bool last = k + 1 == n;
        // A repeated point adds no segment but hands its diameters to the next piece, which makes
        // an abrupt change of cross-section possible. When it is the last point, the chain simply
        // ends.
        if (near_point(p->coord, s)) {
            if (last) return;
            id_s = p->id;
            od_s = p->od;
            continue;
        }
        if (last) {
            add_linear(head, s, p->coord, id_s, od_s, p->id, p->od, min, max);
            return;
        }
        const wdb_pipe_pnt *b = pts[k + 1];
        vect_t v1, v2, raw1, raw2, cr;
        VSUB2(raw1, s, p->coord);
        VSUB2(raw2, b->coord, p->coord);
        VMOVE(v1, raw1);
        VMOVE(v2, raw2);
        unit(v1);
        unit(v2);
        // Both unit vectors point away from p, so a straight run gives 0 and a right-angled corner
        // pi/2. The tangent points lie t from p along each leg: radius 2 at a right angle gives 2
        // * tan(45 degrees) = 2.
        const double angle = M_PI - acos(VDOT(v1, v2));
        const double t = p->bend_radius * tan(angle / 2.0);
        VCROSS(cr, raw1, raw2);
        const bool straight = fabs(cr[X]) < 1e-39 && fabs(cr[Y]) < 1e-39 && fabs(cr[Z]) < 1e-39;
        // Collinear legs, a zero bend radius or an undefined angle leave no arc to build, so the
        // straight piece runs right up to the point.
        if (isnan(t) || straight || fabs(t) < 1e-39) {
            add_linear(head, s, p->coord, id_s, od_s, p->id, p->od, min, max);
            VMOVE(s, p->coord);
        } else {
            point_t bs, be;
            VJOIN1(bs, p->coord, t, v1);
            VJOIN1(be, p->coord, t, v2);
            // The straight piece already ends with p's diameters, so any taper is finished before
            // the bend, whose cross-section is constant. If there is no room for a piece, bs snaps
            // to s so that the joint stays closed.
            if (DIST_PNT_PNT(bs, s) > kSame)
                add_linear(head, s, bs, id_s, od_s, p->id, p->od, min, max);
            else
                VMOVE(bs, s);
            add_bend(head, pts[k - 1], p, b, s, bs, be, v1, angle, min, max);
            VMOVE(s, be);
        }
        id_s = p->id;
        od_s = p->od;
    }
}

// Works for both segment types because the list link is the first member, so the link's address is
// the address of the allocation. The head itself is left to the caller.
void pipe_prim::free_segments(zu_list *head) {
    while (head->forw != head) {
        zu_list *l = head->forw;
        zu_list_dequeue(l);
        zu_free(l, "pipe segment");
    }
}

extern "C" {

int rt_pipe_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    const rt_pipe_internal *pip = pipe_prim::record_of(ip);
    if (rtip) ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    auto *head = static_cast<zu_list *>(zu_malloc(sizeof(zu_list), "pipe_specific head"));
    ZU_LIST_INIT(head);
    pipe_prim::build_segments(head, pip, stp->st_min, stp->st_max);
    // The solid now owns the head and its segments until rt_pipe_free releases them.
    stp->st_specific = head;
    // Decision: a pipe of fewer than two points keeps its empty box; its radius is not positive,
    // so the core drops the solid and it is never hit.
    VADD2(stp->st_center, stp->st_min, stp->st_max);
    VSCALE(stp->st_center, stp->st_center, 0.5);
    vect_t work;
    VSUB2(work, stp->st_max, stp->st_min);
    VSCALE(work, work, 0.5);
    // The approximate radius is half the longest box side, and the bounding radius is half the
    // diagonal. A 2 by 4 by 4 box gives 2 and 3.
    double f = work[X];
    if (work[Y] > f) f = work[Y];
    if (work[Z] > f) f = work[Z];
    stp->st_aradius = f;
    stp->st_bradius = MAGNITUDE(work);
    return 0;
}

int rt_pipe_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct zn_tol *tol) {
    (void)tol;
    const rt_pipe_internal *pip = pipe_prim::record_of(ip);
    // Shares the builder with rt_pipe_prep, so both always report the same box; the null list
    // makes it build nothing lasting.
    pipe_prim::build_segments(nullptr, pip, *min, *max);
    return 0;
}

int rt_pipe_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                 struct seg *seghead) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    const auto *head = static_cast<const zu_list *>(stp->st_specific);
    if (!head || head->forw == head) return 0;
    Hits hits;
    hits.name = solid_name(stp);

    const zu_list *firstl = head->forw, *lastl = head->back;
    int m = 0;
    for (const zu_list *l = head->forw; l != head; l = l->forw) m++;
    if (is_bend(firstl)) {
        const auto *bp = reinterpret_cast<const bend_pipe *>(firstl);
        // Only the plane matters at this point, so the sign of the vector is irrelevant;
        // rt_pipe_norm supplies the outward normal from code 7.
        face_hit(hits, rp, bp->bend_start, bp->bend_rb, bp->bend_ir, bp->bend_or, 17, bp);
    } else {
        const auto *lp = reinterpret_cast<const lin_pipe *>(firstl);
        face_hit(hits, rp, lp->pipe_V, lp->pipe_H, lp->pipe_ribase, lp->pipe_robase, 14, lp);
    }
    if (is_bend(lastl)) {
        const auto *bp = reinterpret_cast<const bend_pipe *>(lastl);
        face_hit(hits, rp, bp->bend_end, bp->bend_endNorm, bp->bend_ir, bp->bend_or, m * 10 + 8,
                 bp);
    } else {
        const auto *lp = reinterpret_cast<const lin_pipe *>(lastl);
        point_t e;
        VJOIN1(e, lp->pipe_V, lp->pipe_len, lp->pipe_H);
        face_hit(hits, rp, e, lp->pipe_H, lp->pipe_ritop, lp->pipe_rotop, m * 10 + 3, lp);
    }

    // The inverse direction is formed here: the box test must not depend on a caller having
    // filled the application's copy.
    vect_t inv;
    for (int i = 0; i < 3; i++) inv[i] = rp->r_dir[i] != 0.0 ? 1.0 / rp->r_dir[i] : INFINITY;
    int k = 1;
    for (const zu_list *l = head->forw; l != head; l = l->forw, k++) {
        if (is_bend(l)) {
            shoot_bend(hits, head, l, rp, k);
        } else {
            const auto *lp = reinterpret_cast<const lin_pipe *>(l);
            // The copy keeps the caller's ray unchanged, whatever the box test stores in the one
            // it is given.
            xray box_ray = *rp;
            if (!rt_in_rpp(&box_ray, inv, lp->pipe_min, lp->pipe_max)) continue;
            shoot_cone(hits, lp, rp, k);
        }
    }
    if (hits.n == 0) return 0;

    // Normals come before the clean-up because the pairing below tells entries from exits by their
    // sign. The sort swaps whole hits, so each normal travels with its distance.
    for (int i = 0; i < hits.n; i++) rt_pipe_norm(&hits.h[i], stp, rp);
    for (int i = 0; i < hits.n; i++)
        for (int j = i + 1; j < hits.n; j++)
            if (hits.h[j].hit_dist < hits.h[i].hit_dist) std::swap(hits.h[i], hits.h[j]);

    const double tol = (ap && ap->a_rt_i) ? ap->a_rt_i->rti_tol.dist : kStdTol.dist;
    // Two neighbouring hits on one surface at practically the same distance are a graze, and both
    // go, which keeps the parity of the count. The index stays put so that the hits moving into
    // its place are compared too.
    for (int i = 0; i + 1 < hits.n;) {
        if (fabs(hits.h[i].hit_dist - hits.h[i + 1].hit_dist) < tol &&
            hits.h[i].hit_surfno == hits.h[i + 1].hit_surfno) {
            remove_hit(hits, i);
            remove_hit(hits, i);
        } else {
            i++;
        }
    }
    if (hits.n > 2) {
        // Merges overlapping pieces into one span. Repeated entries after the first are dropped,
        // then all but the last of a run of exits: in, in, out, out becomes in, out. The first hit
        // is taken as an entry without a test.
        for (int i = 0; i < hits.n - 1; i += 2) {
            while (i + 1 < hits.n && VDOT(hits.h[i + 1].hit_normal, rp->r_dir) < 0.0)
                remove_hit(hits, i + 1);
            while (i + 2 < hits.n && VDOT(hits.h[i + 2].hit_normal, rp->r_dir) > 0.0)
                remove_hit(hits, i + 1);
        }
    }
    if (hits.n == 0) return 0;
    // An odd count cannot be paired into entry and exit, so the ray is treated as a miss after its
    // hits are logged.
    if (hits.n % 2) {
        zu_log("rt_pipe_shot: bad number of hits on solid %s (%d)\n", hits.name, hits.n);
        zu_log("Ignoring this solid for this ray\n");
        zu_log("\tray start = (%e %e %e), ray dir = (%e %e %e)\n", V3ARGS(rp->r_pt),
               V3ARGS(rp->r_dir));
        for (int i = 0; i < hits.n; i++) {
            zu_log("#%d, dist = %g, surfno=%d\n", i, hits.h[i].hit_dist, hits.h[i].hit_surfno);
            zu_log("\t(%g %g %g)\n", V3ARGS(hits.h[i].hit_point));
        }
        return 0;
    }
    struct resource *resp = (ap && ap->a_resource) ? ap->a_resource : &rt_uniresource;
    for (int i = 0; i < hits.n; i += 2) {
        struct seg *segp;
        RT_GET_SEG(segp, resp);
        segp->seg_stp = stp;
        segp->seg_in = hits.h[i];
        segp->seg_out = hits.h[i + 1];
        zu_list_insert(&seghead->l, &segp->l);
    }
    return 1;
}

void rt_pipe_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    const int code = hitp->hit_surfno % 10;
    const zu_list *l = static_cast<const zu_list *>(hitp->hit_private);
    // Hits normally carry their segment. Without it, the segment is found again by its number, so
    // the list order must not have changed since the hit was made.
    if (!l && code != 9) {
        const auto *head = static_cast<const zu_list *>(stp->st_specific);
        l = head ? segment_at(head, hitp->hit_surfno / 10) : nullptr;
    }
    const auto *lp = reinterpret_cast<const lin_pipe *>(l);
    const auto *bp = reinterpret_cast<const bend_pipe *>(l);
    const bool bend = l && is_bend(l);
    switch (code) {
        case 1:
        case 2:
            if (!l || bend) break;
            MAT4X3VEC(hitp->hit_normal, lp->pipe_invRoS, hitp->hit_vpriv);
            VUNITIZE(hitp->hit_normal);
            // The bore's normal is turned towards the axis, out of the material and into the
            // hollow.
            if (code == 2) VREVERSE(hitp->hit_normal, hitp->hit_normal);
            return;
        case 3:
            if (l && !bend) VMOVE(hitp->hit_normal, lp->pipe_H);
            return;
        case 4:
            if (l && !bend) VREVERSE(hitp->hit_normal, lp->pipe_H);
            return;
        case 5:
        case 6: {
            if (!l || !bend) break;
            const double alpha = code == 5 ? bp->bend_alpha_o : bp->bend_alpha_i;
            const double x = hitp->hit_vpriv[X], y = hitp->hit_vpriv[Y], z = hitp->hit_vpriv[Z];
            // The vector below is a quarter of the torus gradient. With alpha 0.25, at (1.25, 0,
            // 0) w is 2.5 and x gives +0.625, pointing outward; at (0.75, 0, 0) w is 1.5 and x
            // gives -0.375, pointing into the ring's hole.
            const double w = x * x + y * y + z * z + 1.0 - alpha * alpha;
            vect_t local = {x * (w - 2.0), y * (w - 2.0), z * w};
            VUNITIZE(local);
            MAT3X3VEC(hitp->hit_normal, bp->bend_invR, local);
            if (code == 6) VREVERSE(hitp->hit_normal, hitp->hit_normal);
            return;
        }
        case 7:
            if (l && bend) VMOVE(hitp->hit_normal, bp->bend_startNorm);
            return;
        case 8:
            if (l && bend) VMOVE(hitp->hit_normal, bp->bend_endNorm);
            return;
        // step_hit already stored this normal, since it depends on which side holds the material
        // and cannot be recovered from the code alone.
        case 9:
            return;
        default:
            break;
    }
    if (code == 0 || !l) zu_log("rt_pipe_norm: Unrecognized surfno (%d)\n", hitp->hit_surfno);
}

void rt_pipe_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp) {
    if (!cvp || !hitp) return;
    if (stp) ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    cvp->c1 = cvp->c2 = 0.0;
    // The direction is derived from hit_normal, so rt_pipe_norm must have run on this hit first.
    zn_vec_ortho(cvp->pdir, hitp->hit_normal);
}

void rt_pipe_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                struct uv_coords *uvp) {
    (void)ap;
    (void)stp;
    (void)hitp;
    (void)uvp;
}

void rt_pipe_free(struct soltab *stp) {
    if (!stp) return;
    auto *head = static_cast<zu_list *>(stp->st_specific);
    if (head) {
        pipe_prim::free_segments(head);
        zu_free(head, "pipe_specific head");
    }
    // Clearing the pointer makes a repeated call find nothing to free, and makes rt_pipe_shot
    // report a miss.
    stp->st_specific = nullptr;
}

}  // extern "C"

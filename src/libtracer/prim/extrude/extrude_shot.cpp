// Extrusion preparation and ray queries. The frame turns H onto +z with V at the origin; there a
// ray's projection is crossed with the projected sketch (circles become ellipses), and the
// crossings inside the slab between the bottom and top planes, with the plane hits that the
// parity of the crossings outside it implies, are paired into segments.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <topomesh/bezier.h>
#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/extrude.h>
#include <tracer/raytrace.h>
#include <zg/plane.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <algorithm>

#include "../swept_private.h"
#include "extrude_private.h"

namespace {

// The shot's own tolerance: distance 1e-8, no perpendicularity, parallel at 1.
const zn_tol kShotTol = {ZN_TOL_MAGIC, 1e-8, 1e-16, 0.0, 1.0};
// Used when the caller gives no tolerance: in rt_extrude_prep without an rt_i, and in
// rt_extrude_bbox with a null `tol`.
const zn_tol kPrepTol = {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999};

// Smallest extrusion height that gives the frame an inverse.
constexpr double kMinHeight = 1e-8;
// Limit distance for a ray parallel to the end planes. No real crossing falls outside plus or
// minus this value, so the slab clips nothing.
constexpr double kHuge = 1e73;
// Two crossings closer than this in ray parameter count as one. It keeps the parity counts right
// where two neighbouring segments both report their shared vertex.
constexpr double kSameHit = 1e-8;
constexpr double kSmall = 1e-39;  // products of lengths treated as zero

// Takes the point and its copy shifted by H. A box is convex, so the line swept between the two
// lies inside it as well.
void grow_box(point_t lo, point_t hi, const point_t p, const vect_t H) {
    VMINMAX(lo, hi, p);
    point_t q;
    VADD2(q, p, H);
    VMINMAX(lo, hi, q);
}

// Grows the box by the circle of radius r about c at the bottom and at the top.
void grow_circle(point_t lo, point_t hi, const point_t c, double r, const double ext[3],
                 const vect_t H) {
    // Two points per axis, each the centre moved by `r * ext[i]` along that axis alone, and each
    // taken again at the top by grow_box.
    for (int i = 0; i < 3; i++) {
        for (int s = -1; s <= 1; s += 2) {
            point_t p;
            VMOVE(p, c);
            p[i] += s * r * ext[i];
            grow_box(lo, hi, p, H);
        }
    }
}

// Frees what a (partly) filled prepared record owns, not the record.
void release_parts(extrude_specific *es) {
    // Each part is tested before it is freed, so a zero-filled record, or one that build left
    // early, can be passed here.
    if (es->verts) zu_free(es->verts, "extrude_specific verts");
    es->verts = nullptr;
    // The curve is the record's own copy made by rt_copy_curve, so freeing it leaves the sketch
    // untouched.
    if (es->curve.segment || es->curve.reverse) rt_curve_free(&es->curve);
}

// Steps shared by preparation and the bounding box: fills `es` and the box. 0, or -1 after a
// message when the sketch cannot be used. `name` is the solid's name, null for the box slot.
int build(extrude_specific *es, const rt_extrude_internal *eip, const zn_tol *tol,
          const char *name, point_t lo, point_t hi) {
    const rt_sketch_internal *sk = eip->sketch;
    // Comes first because the loops below index the sketch's vertices through the segments without
    // checking the indices again.
    if (rt_check_curve(&sk->curve, sk, 1)) {
        zu_log("ERROR: referenced sketch (%s) is bad!\n", eip->sketch_name);
        return -1;
    }
    // A full circle through its own centre has no extent in the frame.
    for (size_t i = 0; i < sk->curve.count; i++) {
        auto *csg = static_cast<const carc_seg *>(sk->curve.segment[i]);
        // The magic is tested before `radius` is read, because the cast was made before the
        // segment's type was known. A radius of zero or less marks a full circle: `end` is its
        // centre and `start` a point on it.
        if (csg->magic != CURVE_CARC_MAGIC || csg->radius > 0.0) continue;
        point_t S, E;
        extrude::place(S, eip, sk->verts[csg->start]);
        extrude::place(E, eip, sk->verts[csg->end]);
        const double r2 = DIST_PNT_PNT_SQ(S, E);
        // `r2` is already a squared distance, so this compares its fourth power. Written as a
        // negated "greater than", the test also rejects a NaN distance.
        if (!(r2 * r2 > SMALL_FASTF)) {
            zu_log("ERROR: referenced sketch (%s) is bad!\n", eip->sketch_name);
            return -1;
        }
    }
    const double height = MAGNITUDE(eip->H);
    // The negated comparison also turns away a NaN height. It must precede VUNITIZE, which divides
    // by the length of H.
    if (!(height >= kMinHeight)) {
        zu_log("ERROR: extrusion (%s) has a height of %g, below %g mm\n",
               name ? name : eip->sketch_name, height, kMinHeight);
        return -1;
    }

    VMOVE(es->unit_height, eip->H);
    VUNITIZE(es->unit_height);
    es->u_length = MAGNITUDE(eip->u_vec);

    static const vect_t kZ = {0.0, 0.0, 1.0};
    zn_mat_fromto(es->rotation, es->unit_height, kZ, tol);
    // Fills the translation column of the row-major matrix with minus V seen through each rotation
    // row, so V itself lands on the origin. The rotation part has to be in place first.
    for (int row = 0; row < 3; row++) es->rotation[4 * row + 3] = -VDOT(eip->V, &es->rotation[4 * row]);
    // Taken after the translation is set, so the inverse also moves points back to model space, as
    // cross_segment does with arc centres.
    zn_mat_inv(es->inverse_rotation, es->rotation);

    vect_t N;
    VCROSS(N, eip->u_vec, eip->v_vec);
    VUNITIZE(N);
    VMOVE(es->bottom_plane, N);
    es->bottom_plane[3] = VDOT(N, eip->V);
    // Both planes share one normal and differ only in their distance. The shot relies on this when
    // it uses a single direction product for the two.
    VMOVE(es->top_plane, N);
    point_t top;
    VADD2(top, eip->V, eip->H);
    es->top_plane[3] = VDOT(N, top);

    size_t arcs = 0;
    for (size_t i = 0; i < sk->curve.count; i++) {
        auto *csg = static_cast<const carc_seg *>(sk->curve.segment[i]);
        // Counts just the arcs that need a computed centre; a full circle has its centre among the
        // sketch vertices. The condition must match the loop below that fills the centre slots.
        // With 4 vertices and 2 arcs there are 6 points, and the centres go to slots 4 and 5.
        if (csg->magic == CURVE_CARC_MAGIC && csg->radius > 0.0) arcs++;
    }
    const size_t total = sk->vert_count + arcs;
    if (total)
        es->verts = static_cast<point_t *>(zu_calloc(total, sizeof(point_t), "extrude_specific verts"));

    // The box starts inside out, so the first point taken sets both corners.
    VSETALL(lo, INFINITY);
    VSETALL(hi, -INFINITY);
    for (size_t i = 0; i < sk->vert_count; i++) {
        point_t P;
        extrude::place(P, eip, sk->verts[i]);
        // Bezier control points are sketch vertices too, and a Bezier curve stays within the hull
        // of its control points, so the box needs no further step for such segments.
        grow_box(lo, hi, P, eip->H);
        MAT4X3PNT(es->verts[i], es->rotation, P);
    }

    // Directions go through the vector form of the transform, which leaves out the translation
    // that points receive.
    MAT4X3VEC(es->u_rotated, es->rotation, eip->u_vec);
    MAT4X3VEC(es->v_rotated, es->rotation, eip->v_vec);
    vect_t rn;
    VCROSS(rn, es->u_rotated, es->v_rotated);
    VUNITIZE(rn);
    VMOVE(es->rotated_plane, rn);
    // Any placed vertex lies in the sketch plane, so the first one fixes its distance.
    es->rotated_plane[3] = total ? VDOT(rn, es->verts[0]) : 0.0;

    const double *h = es->unit_height;
    bool fallback = fabs(fabs(h[2]) - 1.0) < kSmall;
    if (!fallback) {
        VSET(es->axis_a, -h[1], h[0], 0.0);
        if (MAGNITUDE(es->axis_a) < kSmall) {
            fallback = true;
        } else {
            VUNITIZE(es->axis_a);
            VCROSS(es->axis_b, es->axis_a, rn);
            VUNITIZE(es->axis_b);
        }
    }
    if (fallback) {
        VSET(es->axis_a, 1.0, 0.0, 0.0);
        VSET(es->axis_b, 0.0, 1.0, 0.0);
    }

    // A copy is needed because the loop below rewrites the radius and centre of the arcs; the
    // sketch itself must keep its own units and indices.
    rt_copy_curve(&es->curve, &sk->curve);

    static const vect_t kAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double ext[3];
    for (int i = 0; i < 3; i++) {
        vect_t c;
        VCROSS(c, es->unit_height, kAxes[i]);
        ext[i] = MAGNITUDE(c);
    }

    size_t next_centre = sk->vert_count;
    for (size_t i = 0; i < es->curve.count; i++) {
        auto *csg = static_cast<carc_seg *>(es->curve.segment[i]);
        if (csg->magic != CURVE_CARC_MAGIC) continue;
        point_t S, E;
        extrude::place(S, eip, sk->verts[csg->start]);
        extrude::place(E, eip, sk->verts[csg->end]);
        if (csg->radius <= 0.0) {
            // The radius is measured between placed points, so it is already a model length and is
            // not multiplied by `u_length`.
            const double r = DIST_PNT_PNT(S, E);
            csg->center = csg->end;
            // The negative sign stays as the mark of a full circle, which cross_segment tests.
            // With the points 5 apart, -5 is stored, and readers of the copy negate it or take its
            // absolute value.
            csg->radius = -r;
            grow_circle(lo, hi, E, r, ext, eip->H);
            continue;
        }
        point_t M, C;
        vect_t half, w;
        VBLEND2(M, 0.5, S, 0.5, E);
        VSUB2(half, M, S);
        // N x half points to the left of the way from start to end, seen with N towards the
        // viewer. The centre lies on this line through the midpoint M.
        VCROSS(w, N, half);
        VUNITIZE(w);
        double r = csg->radius * es->u_length;
        const double hlen2 = MAGSQ(half), hlen = sqrt(hlen2);
        if (hlen2 > r * r) {
            // Half the chord cannot exceed the radius. An excess below 1e-8 is taken as rounding,
            // and the arc becomes a half circle with its centre at M; a larger one fails the
            // build.
            if (fabs(hlen - r) < kMinHeight) {
                r = hlen;
            } else {
                if (name)
                    zu_log("Impossible radius for circular arc in extrusion (%s), is %g, cannot "
                           "be more than %g!\n",
                           name, r, hlen);
                else
                    zu_log("Impossible radius for circular arc in extrusion - is %g, cannot be "
                           "more than %g!\n",
                           r, hlen);
                zu_log("Difference is %g\n", hlen - r);
                return -1;
            }
        }
        csg->radius = r;
        // Distance from the chord to the centre, by Pythagoras. With S = (0,0), E = (6,0) and r =
        // 5, half the chord is 3 and c is 4, so the centre is (3,4) on the left or (3,-4) on the
        // right. The max keeps rounding from putting a negative value under the root.
        double c = sqrt(std::max(0.0, r * r - hlen2));
        if (!csg->center_is_left) c = -c;
        VJOIN1(C, M, c, w);
        MAT4X3PNT(es->verts[next_centre], es->rotation, C);
        // The centre becomes an index into `es->verts`, past the sketch vertices. It has no
        // meaning in the sketch's own vertex array.
        csg->center = (int)next_centre++;
        // The points are taken from the whole circle, whichever part of it the arc covers, so the
        // box may be looser than the arc needs.
        grow_circle(lo, hi, C, r, ext, eip->H);
    }
    return 0;
}

// Makes a hit on an end plane, with `surf` 1 for the top and 2 for the bottom. The normal is
// stored as given; rt_extrude_norm later turns it to suit the ray. Clearing the record leaves
// `hit_vpriv` zero and `hit_private` null.
void set_plane_hit(hit *h, double dist, int surf, const plane_t N) {
    memset(h, 0, sizeof(*h));
    h->hit_magic = RT_HIT_MAGIC;
    h->hit_dist = dist;
    h->hit_surfno = surf;
    VMOVE(h->hit_normal, N);
}

// One crossing of the projected ray with the projected sketch.
struct Crossing {
    // Parameter along s + t e. For an ordinary ray it equals the hit distance, since the frame
    // change is linear and dropping z does not alter t. For a ray along H it counts multiples of
    // the projected u vector instead.
    double t;
    // 3 for a line, 4 for an arc or circle, 6 for a Bezier curve. rt_extrude_norm chooses its
    // method by this number.
    int surf;
    // The content depends on `surf`: the edge direction in the frame for 3, the circle's centre in
    // model space for 4, the curve normal in the frame for 6.
    vect_t priv;
    // Set for arcs only. It points into the prepared record's curve, so a hit that carries it must
    // not be used after rt_extrude_free.
    void *seg;
};

bool near_any(const double *ts, size_t n, double t) {
    for (size_t i = 0; i < n; i++)
        if (fabs(ts[i] - t) < kSameHit) return true;
    return false;
}

// Crossings of the 2D ray s + t e with one segment, appended to `out`.
void cross_segment(const extrude_specific *es, void *seg, const point_t s, const vect_t e,
                   const char *name, swept::HitStack<Crossing> &out) {
    const point_t *verts = es->verts;
    // The magic is the first word of each segment type, so it can be read before the type is
    // known.
    switch (*static_cast<const uint32_t *>(seg)) {
        case CURVE_LSEG_MAGIC: {
            auto *lsg = static_cast<const line_seg *>(seg);
            vect_t E;
            VSUB2(E, verts[lsg->end], verts[lsg->start]);
            fastf_t dist[2];
            if (zg_isect_line2_line2(dist, s, e, verts[lsg->start], E, &kShotTol) < 1) return;
            // `dist[1]` is a fraction of the edge, because E is not made unit: on an edge from
            // (0,0) to (4,0), a crossing at (3,0) gives 0.75. Both ends are included, so two edges
            // meeting at a vertex may each report it; the shot drops the repeat.
            if (dist[1] < 0.0 || dist[1] > 1.0) return;
            Crossing &c = out.push();
            c.t = dist[0];
            c.surf = 3;
            VMOVE(c.priv, E);
            c.seg = nullptr;
            return;
        }
        case CURVE_CARC_MAGIC: {
            auto *csg = static_cast<const carc_seg *>(seg);
            fastf_t dist[2];
            int n;
            vect_t ra, rb;
            if (csg->radius <= 0.0) {
                const double r = -csg->radius;
                VSCALE(ra, es->axis_a, r);
                VSCALE(rb, es->axis_b, r);
                n = isect_line2_ellipse(dist, s, e, verts[csg->end], ra, rb);
            } else {
                VSCALE(ra, es->axis_a, csg->radius);
                VSCALE(rb, es->axis_b, csg->radius);
                n = isect_line2_elliptic_arc(dist, s, e, verts[csg->center], ra, rb,
                                             es->rotated_plane, verts[csg->start],
                                             verts[csg->end], csg->orientation);
            }
            for (int k = 0; k < n; k++) {
                Crossing &c = out.push();
                c.t = dist[k];
                c.surf = 4;
                // `center` is valid for both kinds by now: build sets it to `end` for a circle and
                // to an added slot for an arc. The point goes back to model space because
                // rt_extrude_norm compares it with the model hit point.
                MAT4X3PNT(c.priv, es->inverse_rotation, verts[csg->center]);
                c.seg = seg;
            }
            return;
        }
        case CURVE_BEZIER_MAGIC: {
            auto *bsg = static_cast<const bezier_seg *>(seg);
            auto *ctl = static_cast<point2d_t *>(
                zu_calloc((size_t)bsg->degree + 1, sizeof(point2d_t), "Bezier control points"));
            // A curve of degree n has n + 1 control points. They are copied because the root
            // finder takes a contiguous 2D array, while the segment holds indices into 3D points.
            for (int k = 0; k <= bsg->degree; k++) V2MOVE(ctl[k], verts[bsg->ctl_points[k]]);
            const double L = hypot(e[0], e[1]);
            point2d_t start = {s[0], s[1]}, u = {e[0] / L, e[1] / L}, perp = {e[1], -e[0]};
            point2d_t *intercept = nullptr, *normal = nullptr;
            int n = bezier_roots(ctl, bsg->degree, &intercept, &normal, start, u, perp, 0, 1e-8);
            for (int k = 0; k < n; k++) {
                Crossing &c = out.push();
                // The projection on the unit direction gives a length in the plane, and dividing
                // by L turns it into the ray's parameter. With s at the origin, e = (3,4) and an
                // intercept at (6,8), the length is 10, L is 5 and t is 2.
                c.t = ((intercept[k][0] - s[0]) * u[0] + (intercept[k][1] - s[1]) * u[1]) / L;
                c.surf = 6;
                VSET(c.priv, normal[k][0], normal[k][1], 0.0);
                c.seg = nullptr;
            }
            // The root finder's arrays belong to this function once it returns; the crossings hold
            // copies of the values.
            if (intercept) zu_free(intercept, "Bezier intercepts");
            if (normal) zu_free(normal, "Bezier normals");
            zu_free(ctl, "Bezier control points");
            return;
        }
        case CURVE_NURB_MAGIC:
            return;
        default:
            zu_log("Unrecognized segment type in sketch referenced by extrusion (%s)\n", name);
            zu_bomb("Unrecognized segment type in sketch\n");
    }
}

void append_seg(soltab *stp, application *ap, seg *seghead, const hit &in, const hit &out) {
    // Without an application or its resource, the segment comes from the shared rt_uniresource.
    resource *resp = (ap && ap->a_resource) ? ap->a_resource : &rt_uniresource;
    seg *segp;
    RT_GET_SEG(segp, resp);
    segp->seg_stp = stp;
    segp->seg_in = in;
    segp->seg_out = out;
    // A negative surface number marks the leaving hit. rt_extrude_norm reads the sign to choose
    // which way the normal faces, and takes the absolute value for the surface.
    segp->seg_out.hit_surfno = -segp->seg_out.hit_surfno;
    zu_list_insert(&seghead->l, &segp->l);
}

const extrude_specific *specific_of(const soltab *stp) {
    return static_cast<const extrude_specific *>(stp->st_specific);
}

}  // namespace

extern "C" {

int rt_extrude_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    if (rtip) ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    const rt_extrude_internal *eip = extrude::record_of(ip);
    if (extrude::no_sketch(eip, "rt_extrude_prep")) return -1;
    auto *es = static_cast<extrude_specific *>(
        zu_calloc(1, sizeof(extrude_specific), "extrude_specific"));
    // Attached before build runs, so that on failure rt_extrude_free finds the record, frees
    // whatever was filled and clears the pointer.
    stp->st_specific = es;
    point_t lo, hi;
    if (build(es, eip, rtip ? &rtip->rti_tol : &kPrepTol, swept::solid_name(stp), lo, hi)) {
        rt_extrude_free(stp);
        return -1;
    }
    VMOVE(stp->st_min, lo);
    VMOVE(stp->st_max, hi);
    VBLEND2(stp->st_center, 0.5, lo, 0.5, hi);
    // Half the box diagonal, so the sphere about the centre holds the whole box. A box of 3 x 4 x
    // 12 gives 6.5.
    stp->st_aradius = stp->st_bradius = 0.5 * DIST_PNT_PNT(lo, hi);
    return 0;
}

int rt_extrude_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                    const struct zn_tol *tol) {
    const rt_extrude_internal *eip = extrude::record_of(ip);
    if (extrude::no_sketch(eip, "rt_extrude_bbox")) return -1;
    extrude_specific es;
    // Must be cleared because build can return before it sets the owned pointers, and
    // release_parts tests them.
    memset(&es, 0, sizeof(es));
    point_t lo, hi;
    int ret = build(&es, eip, tol ? tol : &kPrepTol, nullptr, lo, hi);
    // Runs before the result is looked at, so a failed build leaks nothing. In that case `*min`
    // and `*max` are left unwritten.
    release_parts(&es);
    if (ret) return -1;
    VMOVE(*min, lo);
    VMOVE(*max, hi);
    return 0;
}

int rt_extrude_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                    struct seg *seghead) {
    const extrude_specific *es = specific_of(stp);
    const char *name = swept::solid_name(stp);
    const double *N = es->bottom_plane;

    // Clip the ray to the slab between the planes.
    const double dn = VDOT(rp->r_dir, N);
    // Signed heights of the ray start over the two planes; N is unit, so these are lengths.
    const double hb = VDOT(rp->r_pt, N) - es->bottom_plane[3];
    const double ht = VDOT(rp->r_pt, N) - es->top_plane[3];
    double near, far, tb = 0.0;
    int near_surf, far_surf;
    if (fabs(dn) < SMALL_FASTF) {
        // Parallel to the planes, the ray misses only if its start is strictly on the same side of
        // both. A ray lying in one of the planes still goes on.
        if ((hb < 0.0 && ht < 0.0) || (hb > 0.0 && ht > 0.0)) return 0;
        near = -kHuge;
        far = kHuge;
        near_surf = 2;
        far_surf = 1;
    } else {
        // With planes at z = 0 and z = 10 and a ray from z = -5 straight up, hb is -5 and ht is
        // -15, so tb = 5 and tt = 15: the ray enters by the bottom (2) and leaves by the top (1).
        tb = -hb / dn;
        const double tt = -ht / dn;
        near = std::min(tb, tt);
        far = std::max(tb, tt);
        near_surf = tt >= tb ? 2 : 1;
        far_surf = near_surf == 2 ? 1 : 2;
    }

    point_t s;
    vect_t e;
    MAT4X3PNT(s, es->rotation, rp->r_pt);
    MAT4X3VEC(e, es->rotation, rp->r_dir);
    // A ray along H projects to a single point, so it has no 2D line to cross with the sketch.
    const bool along = fabs(fabs(e[2]) - 1.0) < 1e-8;
    if (along) {
        point_t p;
        VJOIN1(p, rp->r_pt, tb, rp->r_dir);
        MAT4X3PNT(s, es->rotation, p);
        // The question becomes whether that point is inside the outline. A line through it along
        // the projected u vector is crossed with the sketch, and the crossings on one side are
        // counted.
        VMOVE(e, es->u_rotated);
    }

    // Crossings with every segment; one met again at a shared vertex counts once.
    swept::HitStack<hit> hits;
    swept::HitStack<double> before, after, counted;
    swept::HitStack<Crossing> found;
    for (size_t i = 0; i < es->curve.count; i++) {
        found.clear();
        cross_segment(es, es->curve.segment[i], s, e, name, found);
        for (size_t k = 0; k < found.size(); k++) {
            const Crossing &c = found[k];
            bool seen = near_any(before.data(), before.size(), c.t) ||
                        near_any(after.data(), after.size(), c.t) ||
                        near_any(counted.data(), counted.size(), c.t);
            for (size_t j = 0; j < hits.size() && !seen; j++)
                seen = fabs(hits[j].hit_dist - c.t) < kSameHit;
            if (seen) continue;
            if (along) {
                counted.push() = c.t;
                // Only crossings behind the point count for parity. `counted` also holds those
                // ahead, just so that repeats are recognised.
                if (c.t < 0.0) before.push() = c.t;
                continue;
            }
            // Crossings outside the slab are no hits, but their number tells whether the ray is
            // inside the outline when it meets a plane. Those exactly at `near` or `far` are kept
            // as hits.
            if (c.t < near) {
                before.push() = c.t;
            } else if (c.t > far) {
                after.push() = c.t;
            } else {
                hit &h = hits.push();
                memset(&h, 0, sizeof(h));
                h.hit_magic = RT_HIT_MAGIC;
                h.hit_dist = c.t;
                h.hit_surfno = c.surf;
                VMOVE(h.hit_vpriv, c.priv);
                h.hit_private = c.seg;
            }
        }
    }

    if (along) {
        // An even count puts the point outside the outline, which is a miss. Otherwise the ray
        // runs from one end plane to the other.
        if (before.size() % 2 == 0) return 0;
        hit in, out;
        set_plane_hit(&in, near, near_surf, N);
        set_plane_hit(&out, far, far_surf, N);
        append_seg(stp, ap, seghead, in, out);
        return 2;
    }

    // Crossings arrive in segment order, not ray order, and the pairing below needs them by
    // distance. Sorting comes before the plane hits are added, since those belong at the two ends.
    std::stable_sort(hits.data(), hits.data() + hits.size(),
                     [](const hit &a, const hit &b) { return a.hit_dist < b.hit_dist; });
    // An odd count means the ray is already inside the outline at the near plane, so it enters
    // there. With near = 5 and far = 20, crossings at 2 and 9 give the segment from 5 to 9.
    if (before.size() % 2) {
        hits.push();
        // The push only makes room at the end; the shift then frees slot 0 for the plane hit,
        // which precedes the others.
        for (size_t j = hits.size() - 1; j > 0; j--) hits[j] = hits[j - 1];
        set_plane_hit(&hits[0], near, near_surf, N);
    }
    // By the same rule, an odd number of crossings beyond the far plane means the ray is still
    // inside there and leaves through it.
    if (after.size() % 2) set_plane_hit(&hits.push(), far, far_surf, N);

    if (hits.size() == 0) return 0;
    if (hits.size() % 2) {
        // A lone hit has no partner and is dropped without a message; longer odd lists are logged
        // and lose their last hit.
        if (hits.size() == 1) return 0;
        const double t_last = hits[hits.size() - 1].hit_dist;
        zu_log("ERROR: rt_extrude_shot(): odd number of hits (%zu) (ignoring last hit)\n",
               hits.size());
        zu_log("ray start = (%20.10f %20.10f %20.10f)\n", rp->r_pt[0], rp->r_pt[1], rp->r_pt[2]);
        zu_log("\tray dir = (%20.10f %20.10f %20.10f)", rp->r_dir[0], rp->r_dir[1], rp->r_dir[2]);
        point_t last;
        VJOIN1(last, rp->r_pt, t_last, rp->r_dir);
        zu_log("\tignored hit at (%g %g %g)\n", last[0], last[1], last[2]);
        hits.pop();
    }
    for (size_t j = 0; j + 1 < hits.size(); j += 2) append_seg(stp, ap, seghead, hits[j], hits[j + 1]);
    // The result is the number of hits, twice the number of segments added.
    return (int)hits.size();
}

// Works from what the shot stored in the hit: the surface number, `hit_vpriv` and, for the end
// planes, `hit_normal`. It also fills `hit_point`, which the shot does not compute.
void rt_extrude_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    const extrude_specific *es = specific_of(stp);
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    vect_t n;
    switch (abs(hitp->hit_surfno)) {
        case 1:
        case 2:
            VMOVE(n, hitp->hit_normal);
            break;
        case 3: {
            vect_t side;
            // The edge was kept in the frame, so it is turned back first. The wall holds both this
            // edge and H, so their cross product is normal to it.
            MAT4X3VEC(side, es->inverse_rotation, hitp->hit_vpriv);
            VCROSS(n, es->unit_height, side);
            VUNITIZE(n);
            break;
        }
        case 4: {
            const double *N = es->bottom_plane;
            // Slides the hit point along H back to the bottom plane, where the arc's centre lies.
            // Without this the radius vector would include the height of the hit.
            const double k = -(VDOT(N, hitp->hit_point) - N[3]) / VDOT(N, es->unit_height);
            point_t on_bottom;
            VJOIN1(on_bottom, hitp->hit_point, k, es->unit_height);
            vect_t r, tangent;
            VSUB2(r, on_bottom, hitp->hit_vpriv);
            // The tangent of the circle in the sketch plane. Crossed with H it gives the wall's
            // normal, which also holds when H leans away from N; there the radius itself would not
            // be perpendicular to the wall.
            VCROSS(tangent, N, r);
            VCROSS(n, tangent, es->unit_height);
            VUNITIZE(n);
            break;
        }
        case 6:
            MAT4X3VEC(n, es->inverse_rotation, hitp->hit_vpriv);
            VUNITIZE(n);
            break;
        default:
            zu_bomb("ERROR: rt_extrude_norm(): unrecognized surf_no in hit structure!\n");
    }
    const double along = VDOT(n, rp->r_dir);
    // An entering normal must face against the ray and a leaving one along it. The test uses the
    // direction alone, so the order in which the shape's edges were drawn does not matter.
    if ((hitp->hit_surfno > 0 && along > 0.0) || (hitp->hit_surfno < 0 && along < 0.0))
        VREVERSE(n, n);
    VMOVE(hitp->hit_normal, n);
}

// For arcs this reads `hit_point` and `hit_normal`, so rt_extrude_norm must have run on the hit
// first.
void rt_extrude_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp) {
    const extrude_specific *es = specific_of(stp);
    switch (abs(hitp->hit_surfno)) {
        case 3:
            VMOVE(cvp->pdir, hitp->hit_vpriv);
            VUNITIZE(cvp->pdir);
            cvp->c1 = cvp->c2 = 0.0;
            break;
        case 4: {
            auto *csg = static_cast<const carc_seg *>(hitp->hit_private);
            VCROSS(cvp->pdir, es->unit_height, hitp->hit_normal);
            const double r = fabs(csg->radius);
            vect_t ra, rb, D;
            VSCALE(ra, es->axis_a, r);
            VSCALE(rb, es->axis_b, r);
            const double a2 = ra[0] * ra[0] + ra[1] * ra[1];
            const double b2 = rb[0] * rb[0] + rb[1] * rb[1];
            VSUB2(D, hitp->hit_point, hitp->hit_vpriv);
            const double sa = VDOT(D, ra), sb = VDOT(D, rb);
            const double G = sqrt(sb * sb * a2 / (b2 * b2) + sa * sa * b2 / (a2 * a2));
            const double c = sqrt(a2) * sqrt(b2) / (G * G * G);
            cvp->c1 = VDOT(hitp->hit_normal, D) > 0.0 ? c : -c;
            // The wall is straight along H, so it bends in one direction only.
            cvp->c2 = 0.0;
            break;
        }
        default:
            break;
    }
}

void rt_extrude_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                   struct uv_coords *uvp) {
    if (ap) ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    if (stp) ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    uvp->uv_u = hitp->hit_vpriv[0];
    uvp->uv_v = hitp->hit_vpriv[1];
    uvp->uv_du = uvp->uv_dv = 0.0;
}

void rt_extrude_print(const struct soltab *stp) {
    const extrude_specific *es = specific_of(stp);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "u vector", es->u_rotated[0], es->u_rotated[1], es->u_rotated[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "v vector", es->v_rotated[0], es->v_rotated[1], es->v_rotated[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "h vector", es->unit_height[0], es->unit_height[1], es->unit_height[2]);
    zn_mat_print("rotation matrix", es->rotation);
    zn_mat_print("inverse rotation matrix", es->inverse_rotation);
}

void rt_extrude_free(struct soltab *stp) {
    auto *es = static_cast<extrude_specific *>(stp->st_specific);
    // Nothing to do when no record is attached. Since the pointer is cleared at the end, a second
    // call returns here.
    if (!es) return;
    release_parts(es);
    zu_free(es, "extrude_specific");
    stp->st_specific = nullptr;
}

}  // extern "C"

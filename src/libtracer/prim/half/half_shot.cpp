// Ray tracing of half-spaces: preparation with infinite bounds, segments that run to minus or
// plus infinity, normal, curvature, texture coordinates, and the drawing of the plane.

#include <math.h>
#include <stdio.h>
#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/half.h>
#include <tracer/raytrace.h>
#include <topomesh/curvature.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/vlist.h>

#include "../in_plane_private.h"
#include "../marker_private.h"

namespace {

// Intersects rays with a half-space, whose solid side is where N . P is below d, and answers
// questions about the resulting hits. Preparation copies the plane and builds two unit vectors
// lying in it, and the later callbacks read this data from the soltab. A ray yields at most one
// segment, with at least one end at infinity, so the normal and texture callbacks must cope with
// infinite distances. The normal callback fills in the hit point that the texture callback reads,
// so it has to run first. Drawing works from the database record instead and needs no preparation.
struct half_specific {
    vect_t N;
    fastf_t d;
    vect_t Xbase;
    vect_t Ybase;
};

// Below this |N . D| a ray runs parallel to the plane.
constexpr double kParallel = 1.0e-10;

const half_specific *specific_of(const soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    return static_cast<const half_specific *>(stp->st_specific);
}

// The in and out distances of the ray; false for a miss.
bool crossing(const half_specific *h, const xray *rp, bool check_finite, double *in,
              double *out) {
    // dn tells whether the ray runs out along the normal or into the solid, and norm_dist is
    // positive outside. For N = (0, 0, 1), d = 0 and a ray from (0, 0, 10) going (0, 0, -1), dn =
    // -1, norm_dist = 10 and t = 10: the ray enters at 10 and never leaves.
    const double dn = VDOT(h->N, rp->r_dir);
    const double norm_dist = VDOT(h->N, rp->r_pt) - h->d;
    const double t = norm_dist / -dn;
    if (dn > kParallel) {
        *in = -INFINITY;
        *out = t;
    } else if (dn < -kParallel) {
        *in = t;
        *out = INFINITY;
    } else {
        // In the plane the ray counts on one side of it only, as a planar face's does.
        if (norm_dist > 0.0 || (norm_dist == 0.0 && !rt_in_plane_counts_inside(h->N))) return false;
        *in = -INFINITY;
        *out = INFINITY;
        // Returns at once because t was divided by a dn near zero here and may be infinite or NaN,
        // which the finite test below would turn into a miss.
        return true;
    }
    // The single shot asks for this test and drops a crossing at a distance that is not finite;
    // the vector shot passes false and keeps it.
    return !check_finite || isfinite(t);
}

// The triangle wave of period 10000 mm: 0 on the centre line, 1 at 5000 mm.
double wave(double m) {
    // m counts periods, and fabs makes both sides of the centre line alike. At 7500 mm m = 0.75, f
    // = 0.75 and the result is 2 * 0.25 = 0.5.
    const double f = fabs(m) - floor(fabs(m));
    return f < 0.5 ? 2.0 * f : 2.0 * (1.0 - f);
}

}  // namespace

extern "C" {

int rt_hlf_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *) {
    RT_CK_DB_INTERNAL(ip);
    auto *hip = static_cast<const rt_half_internal *>(ip->idb_ptr);
    RT_HALF_CK_MAGIC(hip);
    auto *h = static_cast<half_specific *>(zu_calloc(1, sizeof(half_specific), "half_specific"));
    VMOVE(h->N, hip->N);
    h->d = hip->d;
    // Xbase has to be finished first, because Ybase is its cross product with N. Both are made
    // unit length so that the texture code can read millimetres straight from a dot product.
    zn_vec_perp(h->Xbase, h->N);
    VUNITIZE(h->Xbase);
    VCROSS(h->Ybase, h->Xbase, h->N);
    VUNITIZE(h->Ybase);
    stp->st_specific = h;
    // The centre is the point of the plane nearest the origin and also serves as the origin of the
    // texture coordinates.
    VSCALE(stp->st_center, hip->N, hip->d);
    // The solid has no finite extent, so the radii and the box are infinite and can never exclude
    // a ray.
    stp->st_aradius = stp->st_bradius = INFINITY;
    VSETALL(stp->st_min, -INFINITY);
    VSETALL(stp->st_max, INFINITY);
    return 0;
}

void rt_hlf_print(const struct soltab *stp) {
    const half_specific *h = specific_of(stp);
    if (!h) {
        zu_log("half(%s):  no data?\n", special::solid_name(stp));
        return;
    }
    special::pr_vector("Normal", h->N);
    zu_log("d = %f\n", h->d);
    special::pr_vector("Xbase", h->Xbase);
    special::pr_vector("Ybase", h->Ybase);
}

int rt_hlf_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                struct seg *seghead) {
    const half_specific *h = specific_of(stp);
    double in, out;
    if (!crossing(h, rp, true, &in, &out)) return 0;
    if (rt_debug & RT_DEBUG_ARB8) zu_log("half: in=%f, out=%f\n", in, out);
    special::append_seg(stp, ap, seghead, in, out, 0, 0);
    // One segment was added, and its two hits are what is counted; a miss returns 0.
    return 2;
}

void rt_hlf_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                  struct application *) {
    for (int i = 0; i < n; i++) {
        // A null entry is skipped and its segment left untouched, whereas a miss is marked by a
        // null seg_stp.
        if (!stp[i]) continue;
        double in, out;
        if (!crossing(specific_of(stp[i]), rp[i], false, &in, &out)) {
            segp[i].seg_stp = nullptr;
            continue;
        }
        segp[i].seg_stp = stp[i];
        segp[i].seg_in.hit_magic = segp[i].seg_out.hit_magic = RT_HIT_MAGIC;
        segp[i].seg_in.hit_dist = in;
        segp[i].seg_out.hit_dist = out;
        segp[i].seg_in.hit_surfno = segp[i].seg_out.hit_surfno = 0;
    }
}

void rt_hlf_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    const half_specific *h = specific_of(stp);
    // The outward normal is stored for entry and exit alike, without turning it toward the ray.
    VMOVE(hitp->hit_normal, h->N);
    if (isinf(hitp->hit_dist)) {
        const bool minus = hitp->hit_dist < 0.0;
        zu_log(minus ? "rt_hlf_norm:  hit_dist = -INFINITY, unable to compute pt.\n"
                     : "rt_hlf_norm:  hit_dist = +INFINITY, unable to compute pt.\n");
        // An infinite distance times a zero direction component would give NaN, so the point is
        // set to the signed infinity in all three coordinates instead.
        VSETALL(hitp->hit_point, hitp->hit_dist);
        return;
    }
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
}

void rt_hlf_curve(struct curvature *cvp, struct hit *, struct soltab *stp) {
    const half_specific *h = specific_of(stp);
    // A plane curves in no direction, so any vector perpendicular to N will do as the principal
    // direction.
    zn_vec_ortho(cvp->pdir, h->N);
    cvp->c1 = cvp->c2 = 0.0;
}

void rt_hlf_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
               struct uv_coords *uvp) {
    const half_specific *h = specific_of(stp);
    auto report = [hitp](const char *title) {
        zu_vls v;
        zu_vls_init(&v);
        rt_pr_hit_vls(&v, title, hitp);
        zu_log("%s", zu_vls_addr(&v));
        zu_vls_free(&v);
    };
    // A hit at infinity has no usable point, so it is logged and all four outputs are set to zero.
    if (isinf(hitp->hit_dist)) {
        zu_log("rt_hlf_uv:  infinite dist\n");
        report("rt_hlf_uv");
        uvp->uv_u = uvp->uv_v = uvp->uv_du = uvp->uv_dv = 0.0;
        return;
    }
    vect_t r;
    VSUB2(r, hitp->hit_point, stp->st_center);
    // One coordinate along a base vector of the plane; 0 when it cannot be computed.
    auto coordinate = [&](const fastf_t *base, const char *what, const char *title) {
        // Dividing by 10000 turns millimetres into periods of the wave.
        double m = VDOT(r, base) / 10000.0;
        if (!isinf(m)) return wave(m);
        zu_log("%s", what);
        special::pr_vector(title, base);
        report("rt_hlf_uv");
        special::pr_vector("st_center", stp->st_center);
        return wave(0.0);
    };
    uvp->uv_u = coordinate(h->Xbase, "rt_hlf_uv:  bad X vdot\n", "Xbase");
    uvp->uv_v = coordinate(h->Ybase, "rt_hlf_uv:  bad Y vdot\n", "Ybase");
    // The beam's radius at the hit is divided by the 5000 mm over which a coordinate runs from 0
    // to 1, so a radius of 50 mm gives 0.01. Without an application the spread is 0.
    const double spread = ap ? (ap->a_rbeam + ap->a_diverge * hitp->hit_dist) / 5000.0 : 0.0;
    // A hit behind the ray's start has a negative distance, which can make the radius of a
    // diverging beam negative; the spread is then reported and set to zero.
    if (spread < 0.0) {
        report("rt_hlf_uv");
        uvp->uv_du = uvp->uv_dv = 0.0;
    } else {
        uvp->uv_du = uvp->uv_dv = spread;
    }
}

void rt_hlf_free(struct soltab *stp) {
    special::free_specific(stp, "half_specific");
}

int rt_hlf_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                const struct zg_tess_tol *, const struct zn_tol *,
                const struct zview *) {
    RT_CK_DB_INTERNAL(ip);
    auto *hip = static_cast<const rt_half_internal *>(ip->idb_ptr);
    RT_HALF_CK_MAGIC(hip);
    point_t c;
    vect_t x, y, perp;
    VSCALE(c, hip->N, hip->d);
    zn_vec_perp(perp, hip->N);
    VMOVE(x, perp);
    VUNITIZE(x);
    VSCALE(x, x, 1000.0);
    // Uses the unscaled perp, as x is already stretched to 1000; only the direction matters,
    // because y is made unit length next.
    VCROSS(y, perp, hip->N);
    VUNITIZE(y);
    VSCALE(y, y, 1000.0);
    point_t cpx, cmx, cpy, cmy, tip;
    VADD2(cpx, c, x);
    VSUB2(cmx, c, x);
    VADD2(cpy, c, y);
    VSUB2(cmy, c, y);
    VJOIN1(tip, c, 500.0, hip->N);
    auto add = [vhead](const fastf_t *p, int cmd) { zv_vlist_append(&rt_vlfree, vhead, p, cmd); };
    // Draws a finite patch to stand for the endless plane: two crossing lines of 2000 mm, then the
    // rim through their four ends, continuing from cmy without a move. A 500 mm stroke from the
    // centre shows the side N points to, away from the solid.
    add(cpx, ZV_VLIST_LINE_MOVE);
    add(cmx, ZV_VLIST_LINE_DRAW);
    add(cpy, ZV_VLIST_LINE_MOVE);
    add(cmy, ZV_VLIST_LINE_DRAW);
    add(cmx, ZV_VLIST_LINE_DRAW);
    add(cpy, ZV_VLIST_LINE_DRAW);
    add(cpx, ZV_VLIST_LINE_DRAW);
    add(cmy, ZV_VLIST_LINE_DRAW);
    add(c, ZV_VLIST_LINE_MOVE);
    add(tip, ZV_VLIST_LINE_DRAW);
    return 0;
}

int rt_hlf_tess(struct nmgregion **r, struct model *, struct rt_db_internal *,
                const struct zg_tess_tol *, const struct zn_tol *) {
    // An unbounded solid has no closed surface to tessellate, so the region is cleared and failure
    // returned.
    if (r) *r = nullptr;
    return -1;
}

void rt_hlf_brep(ON_Brep **b, struct rt_db_internal *, const struct zn_tol *) {
    if (b) *b = nullptr;
}

}  // extern "C"

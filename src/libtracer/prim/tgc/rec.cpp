// The right elliptical cylinder: a cone whose ends are equal perpendicular ellipses, prepared and
// traced in the space where it is the unit cylinder x^2 + y^2 <= 1, 0 <= z <= 1.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/tgc.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "tgc_private.h"

namespace {

// Millimetre limit used twice in rt_rec_prep: H, A and B must be at least this long, and A - C and
// B - D must be shorter than this for the two ends to count as equal.
constexpr double kZeroLength = 1.0e-8;  // mm
// The shape tests compare |cos| of the angle between two axes with this, so axes may be about
// 0.057 degrees off perpendicular and still pass.
constexpr double kAngleTol = 0.001;     // cosine tolerance of the shape tests
constexpr unsigned kDebugRepeatHits = 0x80;  // rt_debug bit of the repeated-hit messages

// Gives the callbacks the block that rt_rec_prep hung on the solid. The magic check comes before
// st_specific is read; the pointer itself is not tested for null, so prep must have succeeded
// first.
const rec_specific *specific_of(const soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    return static_cast<const rec_specific *>(stp->st_specific);
}

// One candidate hit: distance, surface and canonical point.
struct Cand {
    // Counted in lengths of r_dir, so it is a model distance when r_dir is a unit vector.
    double k;
    int surf;
    vect_t p;
};

// The ray in canonical space: direction d (not normalised, so that parameters are model
// distances) and start p.
void to_canonical(const rec_specific *rec, const xray *rp, vect_t d, vect_t p) {
    // s_r holds no translation, so the start is first taken relative to the base centre, while the
    // direction needs only the matrix. Example with radius 2, height 10 along z and base at the
    // origin: start (5,0,3) and direction (-1,0,0) become p = (2.5,0,0.3) and d = (-0.5,0,0). The
    // unit circle is then met at k = 3 and k = 7, which are the model distances to x = 2 and x =
    // -2.
    vect_t rel;
    MAT4X3VEC(d, rec->s_r, rp->r_dir);
    VSUB2(rel, rp->r_pt, rec->base_v);
    MAT4X3VEC(p, rec->s_r, rel);
}

// Keeps the canonical point p + k d with the distance, because rt_rec_norm later derives the
// lateral normal from that point and does not transform the ray again.
void set_cand(Cand *c, double k, int surf, const vect_t d, const vect_t p) {
    c->k = k;
    c->surf = surf;
    VJOIN1(c->p, p, k, d);
}

// Fills what the shot knows. hit_point and hit_normal stay unset until rt_rec_norm computes them
// from hit_dist, hit_surfno and hit_vpriv.
void fill_hit(hit *h, const Cand &c) {
    h->hit_magic = RT_HIT_MAGIC;
    h->hit_dist = c.k;
    h->hit_surfno = c.surf;
    VMOVE(h->hit_vpriv, c.p);
}

// Orders the two hits into the segment: the smaller distance enters (the second on a tie).
void fill_seg(seg *segp, const Cand &h0, const Cand &h1) {
    // The candidates arrive in the order they were found, not by distance, so this is where entry
    // and exit are decided. Two equal distances give a segment of zero thickness.
    if (h0.k < h1.k) {
        fill_hit(&segp->seg_in, h0);
        fill_hit(&segp->seg_out, h1);
    } else {
        fill_hit(&segp->seg_in, h1);
        fill_hit(&segp->seg_out, h0);
    }
}

}  // namespace

extern "C" {

// Returns -1 for missing arguments, 1 when the cone is not a right elliptical cylinder and 0 when
// it is prepared. All the shape tests run before the first write to stp, so a cone they turn down
// leaves the solid as it was.
int rt_rec_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    if (!stp || !ip) return -1;
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    RT_CK_DB_INTERNAL(ip);
    if (rtip) ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    const rt_tgc_internal *tip = tgc::record_of(ip);

    const double mag_h = MAGNITUDE(tip->H);
    const double mag_a = MAGNITUDE(tip->A);
    const double mag_b = MAGNITUDE(tip->B);
    // Must precede the angle tests and the matrices, which divide by these three lengths.
    if (mag_h < kZeroLength || mag_a < kZeroLength || mag_b < kZeroLength) return 1;
    vect_t diff;
    VSUB2(diff, tip->A, tip->C);
    // Written as a negated "less than" so that a NaN in the axes fails the test and is turned
    // down; a plain "greater or equal" would let it pass. The tests below use the same form.
    if (!(MAGNITUDE(diff) < kZeroLength)) return 1;
    VSUB2(diff, tip->B, tip->D);
    if (!(MAGNITUDE(diff) < kZeroLength)) return 1;
    if (!(fabs(VDOT(tip->A, tip->B)) / (mag_a * mag_b) < kAngleTol)) return 1;
    if (!(fabs(VDOT(tip->H, tip->A)) / (mag_h * mag_a) < kAngleTol)) return 1;
    if (!(fabs(VDOT(tip->H, tip->B)) / (mag_h * mag_b) < kAngleTol)) return 1;

    // From here the solid belongs to the ID_REC row, and the ft_bbox call below already goes
    // through it.
    stp->st_id = ID_REC;
    stp->st_meth = &OBJ[ID_REC];

    // Owned by the solid through st_specific and released by rt_rec_free.
    auto *rec =
        static_cast<rec_specific *>(zu_calloc(1, sizeof(rec_specific), "struct rec_specific"));
    stp->st_specific = rec;
    VMOVE(rec->h_unit, tip->H);
    VUNITIZE(rec->h_unit);
    VMOVE(rec->base_v, tip->V);
    VMOVE(rec->a, tip->A);
    VMOVE(rec->b, tip->B);
    rec->inv_a_sq = 1.0 / MAGSQ(tip->A);
    rec->inv_b_sq = 1.0 / MAGSQ(tip->B);

    mat_t rot, rot_trn, scale;
    // The rows of the rotation are the unit vectors of A, B and H, so multiplying a vector by it
    // yields its components along those axes. The axes are perpendicular within tolerance, which
    // is why the transpose can stand for the inverse below. The identity supplies the fourth row
    // and column.
    MAT_IDN(rot);
    VSCALE(&rot[0], tip->A, 1.0 / mag_a);
    VSCALE(&rot[4], tip->B, 1.0 / mag_b);
    VSCALE(&rot[8], tip->H, 1.0 / mag_h);
    zn_mat_trn(rot_trn, rot);
    MAT_IDN(scale);
    // The diagonal holds 1/|A|, 1/|B| and 1/|H|: with |A| = 2, inv_a_sq is 0.25 and the entry 0.5,
    // so a point 2 units along A lands at x = 1.
    scale[0] = sqrt(rec->inv_a_sq);
    scale[5] = sqrt(rec->inv_b_sq);
    scale[10] = sqrt(1.0 / (mag_h * mag_h));
    // Rotates first, then scales; the other order would scale along the model axes instead of
    // along A, B and H.
    zn_mat_mul(rec->s_r, scale, rot);
    // This is the transpose of s_r, not its inverse: the scale is the same, not its reciprocal.
    // The transpose is what carries a surface normal from canonical space back to the model, and
    // rt_rec_norm uses it for that; it must not be used to bring points back.
    zn_mat_mul(rec->inv_r_s, rot_trn, scale);

    const zn_tol *tol = rtip ? &rtip->rti_tol : nullptr;
    if (stp->st_meth->ft_bbox(ip, &stp->st_min, &stp->st_max, tol)) return 1;
    tgc::radii_from_box(stp);
    return 0;
}

// Boxes the two end ellipses and joins the boxes. Along a coordinate axis i an ellipse with
// semi-axes A and B reaches sqrt(A[i]^2 + B[i]^2) from its centre: components 3 and 4 give 5. The
// top uses the directions of A and B with the lengths of C and D, so it relies on C being parallel
// to A and D to B.
int rt_rec_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct zn_tol *tol) {
    (void)tol;
    const rt_tgc_internal *tip = tgc::record_of(ip);
    vect_t ua, ub;
    VMOVE(ua, tip->A);
    VUNITIZE(ua);
    VMOVE(ub, tip->B);
    VUNITIZE(ub);
    const double aa = MAGSQ(tip->A), bb = MAGSQ(tip->B);
    const double cc = MAGSQ(tip->C), dd = MAGSQ(tip->D);
    point_t top;
    VADD2(top, tip->V, tip->H);
    for (int i = 0; i < 3; i++) {
        // Half-extents of the two end ellipses along this axis.
        double r = aa * ua[i] * ua[i] + bb * ub[i] * ub[i];
        // Tiny squares, such as rounding residue on an axis the ellipse is perpendicular to, count
        // as no extent.
        const double base = r > SQRT_SMALL_FASTF ? sqrt(r) : 0.0;
        r = cc * ua[i] * ua[i] + dd * ub[i] * ub[i];
        const double up = r > SQRT_SMALL_FASTF ? sqrt(r) : 0.0;
        (*min)[i] = tip->V[i] - base;
        (*max)[i] = tip->V[i] + base;
        // The box starts as that of the base ellipse, and the top ellipse can only widen it.
        if (top[i] - up < (*min)[i]) (*min)[i] = top[i] - up;
        if (top[i] + up > (*max)[i]) (*max)[i] = top[i] + up;
    }
    return 0;
}

// Returns 2 with one segment linked into seghead, or 0 on a miss. Up to three candidates are
// gathered, caps first, and then reduced to the two that bound the segment.
int rt_rec_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead) {
    if (!stp || !rp || !ap || !seghead) return 0;
    const rec_specific *rec = specific_of(stp);
    vect_t d, p;
    to_canonical(rec, rp, d, p);

    Cand hits[4];
    int n = 0;

    // The caps.
    if (!NEAR_ZERO(d[Z], SMALL_FASTF)) {
        // Distances at which the ray reaches z = 0 and z = 1. A ray parallel to the caps is kept
        // out by the test above, since it would divide by zero.
        const double kb = -p[Z] / d[Z];
        double x = p[X] + kb * d[X], y = p[Y] + kb * d[Y];
        if (x * x + y * y - 1.0 < SMALL_FASTF) set_cand(&hits[n++], kb, TGC_SURF_BASE, d, p);
        const double kt = (1.0 - p[Z]) / d[Z];
        x = p[X] + kt * d[X];
        y = p[Y] + kt * d[Y];
        if (x * x + y * y - 1.0 < SMALL_FASTF) set_cand(&hits[n++], kt, TGC_SURF_TOP, d, p);
    }

    // The lateral surface, unless both caps already bound the segment.
    if (n < 2) {
        // Substituting p + k d into x^2 + y^2 = 1 and dividing by a gives k^2 + b k + c = 0. For p
        // = (2.5,0,0.3) and d = (-0.5,0,0): a = 0.25, b = -10, disc = 100 - 84 = 16, and the roots
        // are 7 and 3.
        const double a = d[X] * d[X] + d[Y] * d[Y];
        const double b = 2.0 * (d[X] * p[X] + d[Y] * p[Y]) / a;
        const double disc = b * b - 4.0 * (p[X] * p[X] + p[Y] * p[Y] - 1.0) / a;
        double roots[2];
        int nroots = 0;
        // A ray that just touches the side has one double root and adds one candidate instead of
        // two equal ones.
        if (NEAR_ZERO(disc, SMALL_FASTF)) {
            roots[nroots++] = -b * 0.5;
        } else if (disc > SMALL_FASTF) {
            const double s = sqrt(disc);
            roots[nroots++] = (s - b) * 0.5;
            roots[nroots++] = (-b - s) * 0.5;
        }
        for (int i = 0; i < nroots; i++) {
            const double z = p[Z] + d[Z] * roots[i];
            // Keeps crossings between the two cap planes; the others lie on the endless cylinder
            // beyond the ends. The hair of tolerance keeps a crossing on the rim itself.
            if (z > -SMALL_FASTF && z - 1.0 < SMALL_FASTF)
                set_cand(&hits[n++], roots[i], TGC_SURF_BODY, d, p);
        }
    }

    if (n == 0) return 0;
    // A lone crossing, as for a ray grazing the side, is doubled so that the segment still has an
    // entry and an exit, both at the same distance.
    if (n == 1) {
        hits[1] = hits[0];
        n = 2;
    }
    if (n == 3) {
        // A cap and both lateral roots: two of them are one crossing of the rim.
        const double t = ap->a_rt_i ? ap->a_rt_i->rti_tol.dist : 0.0005;
        const bool dbg = rt_debug & kDebugRepeatHits;
        const char *name = tgc::solid_name(stp);
        // Only slots 0 and 1 reach the segment. When slot 2 repeats either of them it is simply
        // ignored; when 0 and 1 are the same crossing, slot 2 has to move into slot 1 or the
        // segment would lose its far end. Example: distances 3, 3 and 7 become 3 and 7.
        if (fabs(hits[0].k - hits[2].k) < t) {
            if (dbg) zu_log("rt_rec_shot(%s): repeat hit, collapsing 0&2\n", name);
        } else if (fabs(hits[1].k - hits[2].k) < t) {
            if (dbg) zu_log("rt_rec_shot(%s): repeat hit, collapsing 1&2\n", name);
        } else if (fabs(hits[0].k - hits[1].k) < t) {
            hits[1] = hits[2];
            if (dbg) zu_log("rt_rec_shot(%s): repeat hit, collapsing 0&1\n", name);
        } else {
            zu_log("rt_rec_shot(%s): %d unique hits?!?  %g, %g, %g\n", name, 3, hits[0].k,
                   hits[1].k, hits[2].k);
        }
    }

    // An application without its own resource draws segments from the shared rt_uniresource.
    struct resource *resp = ap->a_resource ? ap->a_resource : &rt_uniresource;
    struct seg *segp;
    RT_GET_SEG(segp, resp);
    segp->seg_stp = stp;
    fill_seg(segp, hits[0], hits[1]);
    zu_list_insert(&seghead->l, &segp->l);
    return 2;
}

// Shoots ray i at solid i and writes the answer into segp[i], where a null seg_stp means a miss.
// Entries whose solid is null are skipped and their segp is left untouched. The side is tried
// before the caps here, the reverse of rt_rec_shot.
void rt_rec_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                  struct application *ap) {
    if (ap) ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    for (int i = 0; i < n; i++) {
        if (!stp[i]) continue;
        const rec_specific *rec = specific_of(stp[i]);
        vect_t d, p;
        to_canonical(rec, rp[i], d, p);
        Cand hits[4];
        int nh = 0;
        // A ray along the axis has a = 0 and no quadratic to solve; it can meet only the caps.
        if (!(NEAR_ZERO(d[X], SMALL_FASTF) && NEAR_ZERO(d[Y], SMALL_FASTF))) {
            const double a = d[X] * d[X] + d[Y] * d[Y];
            const double b = 2.0 * (d[X] * p[X] + d[Y] * p[Y]) / a;
            const double disc = b * b - 4.0 * (p[X] * p[X] + p[Y] * p[Y] - 1.0) / a;
            // A tangent ray, with disc at 0, adds no lateral candidates here, whereas rt_rec_shot
            // keeps its single root.
            if (disc >= SMALL_FASTF) {
                const double s = sqrt(disc);
                const double roots[2] = {(s - b) * 0.5, -(b + s) * 0.5};
                for (double k : roots) {
                    const double z = p[Z] + d[Z] * k;
                    if (z >= 0.0 && z <= 1.0) set_cand(&hits[nh++], k, TGC_SURF_BODY, d, p);
                }
            }
        }
        // Two lateral crossings already bound the segment, so the caps are tried only when at
        // least one end is still open.
        if (nh < 2 && !NEAR_ZERO(d[Z], SMALL_FASTF)) {
            const double kb = -p[Z] / d[Z];
            double x = p[X] + kb * d[X], y = p[Y] + kb * d[Y];
            if (x * x + y * y <= 1.0) set_cand(&hits[nh++], kb, TGC_SURF_BASE, d, p);
            const double kt = (1.0 - p[Z]) / d[Z];
            x = p[X] + kt * d[X];
            y = p[Y] + kt * d[Y];
            // A crossing on the rim can count for both the side and the base; the nh test stops
            // the top from adding a third candidate.
            if (nh < 2 && x * x + y * y <= 1.0) set_cand(&hits[nh++], kt, TGC_SURF_TOP, d, p);
        }
        // A single crossing is a miss in this routine; it is not doubled.
        if (nh != 2) {
            segp[i].seg_stp = nullptr;
            continue;
        }
        segp[i].seg_stp = stp[i];
        fill_seg(&segp[i], hits[0], hits[1]);
    }
}

// Completes a hit made by fill_hit, and has to run before rt_rec_curve and rt_rec_uv, which read
// the hit_point set here; the curve also reads hit_normal.
void rt_rec_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    const rec_specific *rec = specific_of(stp);
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    switch (hitp->hit_surfno) {
        case TGC_SURF_BODY:
            // The normal of the unit cylinder at (x, y, z) is (x, y, 0), so z is dropped, in the
            // hit itself. inv_r_s then turns it into the model normal. With |A| = 2 and |B| = 1,
            // canonical (0.6, 0.8) gives (0.3, 0.8) along the two axes before it is made unit
            // length.
            hitp->hit_vpriv[Z] = 0.0;
            MAT4X3VEC(hitp->hit_normal, rec->inv_r_s, hitp->hit_vpriv);
            VUNITIZE(hitp->hit_normal);
            break;
        case TGC_SURF_TOP:
            VMOVE(hitp->hit_normal, rec->h_unit);
            break;
        case TGC_SURF_BASE:
            // The base faces away from the solid, against H.
            VREVERSE(hitp->hit_normal, rec->h_unit);
            break;
        default:
            zu_log("rt_rec_norm: surfno=%d bad\n", hitp->hit_surfno);
            break;
    }
}

// Needs the point and normal from rt_rec_norm. The side is straight along H, so c1 is 0 there and
// c2 carries the bend of the ellipse.
void rt_rec_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp) {
    const rec_specific *rec = specific_of(stp);
    switch (hitp->hit_surfno) {
        case TGC_SURF_BODY: {
            VMOVE(cvp->pdir, rec->h_unit);
            cvp->c1 = 0.0;
            vect_t rel;
            VSUB2(rel, hitp->hit_point, rec->base_v);
            // alpha and beta are the canonical x and y of the point, so t is sqrt(x^2/|A|^2 +
            // y^2/|B|^2). On a circle of radius 2 both inverse squares are 0.25, t is 0.5, and c2
            // = -0.0625 / 0.125 = -0.5, that is -1/radius.
            const double alpha = rec->inv_a_sq * VDOT(rel, rec->a);
            const double beta = rec->inv_b_sq * VDOT(rel, rec->b);
            const double t = sqrt(alpha * alpha * rec->inv_a_sq + beta * beta * rec->inv_b_sq);
            cvp->c2 = -(rec->inv_a_sq * rec->inv_b_sq) / (t * t * t);
            break;
        }
        case TGC_SURF_TOP:
        case TGC_SURF_BASE:
            // A cap is flat, so any direction in its plane serves as the principal one.
            zn_vec_ortho(cvp->pdir, hitp->hit_normal);
            cvp->c1 = cvp->c2 = 0.0;
            break;
        default:
            zu_log("rt_rec_curve: bad surfno %d\n", hitp->hit_surfno);
            break;
    }
}

// Works from hit_point, so rt_rec_norm must have run. u goes once round the axis starting at B,
// and v is the height on the side or a function of the radius on a cap.
void rt_rec_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
               struct uv_coords *uvp) {
    if (ap) ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    const rec_specific *rec = specific_of(stp);
    vect_t rel, p;
    VSUB2(rel, hitp->hit_point, rec->base_v);
    MAT4X3VEC(p, rec->s_r, rel);
    switch (hitp->hit_surfno) {
        case TGC_SURF_BODY: {
            // Rounding can push y slightly past 1, where acos returns NaN; hence the clamp.
            const double y = fmin(1.0, fmax(-1.0, p[Y]));
            uvp->uv_u = acos(y) / (2.0 * M_PI);
            uvp->uv_v = p[Z];
            break;
        }
        case TGC_SURF_TOP:
        case TGC_SURF_BASE: {
            const double r = sqrt(p[X] * p[X] + p[Y] * p[Y]);
            // At the exact centre of a cap the direction is undefined: u is taken as 0.
            const double c = r > 0.0 ? fmin(1.0, fmax(-1.0, p[Y] / r)) : 1.0;
            uvp->uv_u = acos(c) / (2.0 * M_PI);
            // Makes v agree where cap and side meet: at the rim, r = 1 gives v = 1 on the top and
            // v = 0 on the base, the same values the side has there.
            uvp->uv_v = hitp->hit_surfno == TGC_SURF_TOP ? r : 1.0 - r;
            break;
        }
        default:
            break;
    }
    // acos covers only half a turn, 0 to 0.5, so points with negative x take the other half.
    // Canonical (0,1) gives u = 0, (1,0) gives 0.25, (0,-1) gives 0.5 and (-1,0) gives 0.75.
    if (p[X] < 0.0) uvp->uv_u = 1.0 - uvp->uv_u;
    uvp->uv_u = fmin(1.0, fmax(0.0, uvp->uv_u));
    uvp->uv_v = fmin(1.0, fmax(0.0, uvp->uv_v));
    uvp->uv_du = uvp->uv_dv = 0.0;
}

void rt_rec_print(const struct soltab *stp) {
    const rec_specific *rec = specific_of(stp);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "V", rec->base_v[X], rec->base_v[Y],
            rec->base_v[Z]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Hunit", rec->h_unit[X], rec->h_unit[Y],
            rec->h_unit[Z]);
    zn_mat_print("S o R", rec->s_r);
    zn_mat_print("invR o S", rec->inv_r_s);
}

void rt_rec_free(struct soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    // A solid without a block is accepted, and the pointer is cleared below, so freeing twice does
    // nothing the second time.
    if (!stp->st_specific) return;
    *static_cast<char *>(stp->st_specific) = 0;
    zu_free(stp->st_specific, "struct rec_specific");
    stp->st_specific = nullptr;
}

int rt_rec_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip) {
    (void)ps;
    if (ip) RT_CK_DB_INTERNAL(ip);
    return 0;
}

}  // extern "C"

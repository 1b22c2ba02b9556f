// Elliptical paraboloid preparation and ray queries. The ray is taken into the canonical space
// in which the body is x^2 + y^2 = z + 1 and the plate is the unit disc at z = 0; the helpers in
// namespace epa serve the elliptical hyperboloid too.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/epa.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "epa_private.h"

namespace {

// Validates a solid, caches its matrices in an epa_specific on the soltab, and answers ray,
// normal, curvature and texture queries from that record. A shot moves the ray into canonical
// space, solves for the body, closes a single body hit with the plate, and leaves the canonical
// point of each hit in hit_vpriv. The normal query derives the world point and normal from the
// hit, then overwrites hit_vpriv[X] with the gradient scale that the curvature query reads. So the
// normal must be computed once per hit, before curvature and texture coordinates, and prep must
// precede them all.
const epa_specific *specific_of(const soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    return static_cast<const epa_specific *>(stp->st_specific);
}

// A recorded hit: distance, surface and canonical point.
void record_hit(hit *h, double k, int surfno, const vect_t pprime, const vect_t dprime) {
    h->hit_magic = RT_HIT_MAGIC;
    h->hit_dist = k;
    h->hit_surfno = surfno;
    // hit_point and hit_normal stay unset here; rt_epa_norm fills them in later, using the
    // canonical point kept in hit_vpriv.
    VJOIN1(h->hit_vpriv, pprime, k, dprime);
}

// The paraboloid keeps every root on the apex side of the plate.
bool below_plate(double z) {
    // No lower limit is needed, since x^2 + y^2 = z + 1 already forces z >= -1 on the body.
    return z <= 0.0;
}

}  // namespace

namespace epa {

bool valid_shape(const vect_t H, const vect_t A, double r_1, double r_2) {
    // The tests are written as negated comparisons so that a NaN fails them too.
    if (!(r_1 > 0.0) || !(r_2 > 0.0)) return false;
    if (!(fabs(VDOT(A, A) - 1.0) < 1.0e-8)) return false;
    const double mag_h = MAGNITUDE(H);
    if (!(mag_h >= 1.0e-8)) return false;
    // With A of unit length this is the cosine of the angle between A and H; the length test above
    // keeps the divisor from being zero.
    return fabs(VDOT(A, H)) / mag_h < 0.001;
}

void build_frame(const vect_t H, const vect_t A, double r_1, double r_2, vect_t Hunit, vect_t Bunit,
                 mat_t SoR, mat_t invRoS) {
    VMOVE(Hunit, H);
    VUNITIZE(Hunit);
    VCROSS(Bunit, A, Hunit);

    // R turns -B, A and -H onto the canonical axes; S scales the radii and height to 1.
    mat_t R, Rinv, S;
    MAT_IDN(R);
    // The vectors form the rows of R, so R times a world vector gives its components along them.
    // Reversing both B and H keeps the frame right-handed: -B x A = -H.
    VREVERSE(&R[0], Bunit);
    VMOVE(&R[4], A);
    VREVERSE(&R[8], Hunit);
    // The rows are unit vectors, perpendicular within the tolerance of valid_shape, so the
    // transpose serves as the inverse.
    zn_mat_trn(Rinv, R);
    MAT_IDN(S);
    // -B lies on canonical x and A on canonical y, hence r_2 scales x and r_1 scales y.
    S[0] = 1.0 / r_2;
    S[5] = 1.0 / r_1;
    S[10] = 1.0 / MAGNITUDE(H);
    zn_mat_mul(SoR, S, R);
    // Gradients transform by the transpose of SoR, which is Rinv times S because S is diagonal.
    // The inverse of SoR would tilt the normals whenever the scales differ.
    zn_mat_mul(invRoS, Rinv, S);
}

void bbox_of(point_t *min, point_t *max, const point_t V, const vect_t H, const vect_t A,
             double r_1, double r_2) {
    vect_t hu, b;
    VMOVE(hu, H);
    VUNITIZE(hu);
    VCROSS(b, A, hu);
    // An inverted infinite box lets the first corner set both limits. With V at the origin, H =
    // (0, 0, 2), A = (1, 0, 0), r_1 = 3 and r_2 = 1, the result is (-3, -1, 0) to (3, 1, 2).
    VSETALL(*min, INFINITY);
    VSETALL(*max, -INFINITY);
    for (int end = 0; end < 2; end++) {
        point_t base;
        VMOVE(base, V);
        if (end) VADD2(base, base, H);
        for (int sa = -1; sa <= 1; sa += 2) {
            for (int sb = -1; sb <= 1; sb += 2) {
                point_t p;
                VJOIN2(p, base, sa * r_1, A, sb * r_2, b);
                VMINMAX(*min, *max, p);
            }
        }
    }
}

void set_bounds(soltab *stp, const point_t V, const vect_t H, const vect_t A, double r_1,
                double r_2) {
    const double mag_h = MAGNITUDE(H);
    vect_t hu;
    VMOVE(hu, H);
    VUNITIZE(hu);
    VJOIN1(stp->st_center, V, mag_h * 0.5, hu);
    // Centred halfway along H, the sphere reaches the corners of the box: radii 2 and 1 with |H| =
    // 4 give sqrt(4 + 1 + 4) = 3.
    stp->st_aradius = stp->st_bradius = sqrt(r_1 * r_1 + r_2 * r_2 + mag_h * mag_h * 0.25);
    bbox_of(&stp->st_min, &stp->st_max, V, H, A, r_1, r_2);
}

void canonical_ray(vect_t pprime, vect_t dprime, const xray *rp, const point_t V, const mat_t SoR) {
    vect_t rel;
    // The direction is not normalised after scaling, so k marks the same point in both spaces and
    // can be stored directly as hit_dist.
    MAT4X3VEC(dprime, SoR, rp->r_dir);
    VSUB2(rel, rp->r_pt, V);
    MAT4X3VEC(pprime, SoR, rel);
}

int finish_shot(soltab *stp, application *ap, seg *seghead, const vect_t pprime,
                const vect_t dprime, double a, double b, double c, bool (*on_body)(double z)) {
    hit hits[2];
    memset(hits, 0, sizeof(hits));
    int nhits = 0;

    if (fabs(a) < kCoefZero) {
        // Linear: the ray runs parallel to the axis and crosses the body once at most.
        if (fabs(b) < kCoefZero) return 0;
        // For the paraboloid, a canonical start (0.5, 0, 5) and direction (0, 0, -1) give b = 1
        // and c = -5.75, so k = 5.75 and z = -0.75; the plate is then met at k = 5.
        const double k = -c / b;
        if (!on_body(pprime[Z] + k * dprime[Z])) return 0;
        record_hit(&hits[nhits++], k, kBody, pprime, dprime);
    } else {
        const double disc = b * b - 4.0 * a * c;
        // A tangent ray, with a discriminant of zero, counts as a miss, and so does a NaN.
        if (!(disc > 0.0)) return 0;
        const double root = sqrt(disc);
        const double ks[2] = {(root - b) / (2.0 * a), (-b - root) / (2.0 * a)};
        for (double k : ks) {
            // Each root is tested on its own, since one may lie beyond the plate while the other
            // is kept.
            if (on_body(pprime[Z] + k * dprime[Z]))
                record_hit(&hits[nhits++], k, kBody, pprime, dprime);
        }
        if (nhits == 0) return 0;
    }

    if (nhits == 1) {
        // The other end of the segment lies on the plate.
        if (fabs(dprime[Z]) < SMALL_FASTF) return 0;
        const double k = -pprime[Z] / dprime[Z];
        const double x = pprime[X] + k * dprime[X];
        const double y = pprime[Y] + k * dprime[Y];
        if (!(x * x + y * y <= 1.0)) return 0;
        record_hit(&hits[nhits++], k, kPlate, pprime, dprime);
    }

    // Without a list the caller gets just the hit count, and no segment is taken from the
    // resource.
    if (!seghead) return 2;
    resource *resp = (ap && ap->a_resource) ? ap->a_resource : &rt_uniresource;
    seg *segp;
    RT_GET_SEG(segp, resp);
    segp->seg_stp = stp;
    // The hits are stored in the order found, not by distance: for a positive a the larger root
    // comes first.
    const bool first_in = hits[0].hit_dist < hits[1].hit_dist;
    segp->seg_in = hits[first_in ? 0 : 1];
    segp->seg_out = hits[first_in ? 1 : 0];
    zu_list_insert(&seghead->l, &segp->l);
    return 2;
}

void canonical_uv(application *ap, const hit *hitp, const point_t V, const mat_t SoR,
                  uv_coords *uvp) {
    if (ap) ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    vect_t rel, p;
    // Relies on hit_point, so the normal query must have run for this hit.
    VSUB2(rel, hitp->hit_point, V);
    MAT4X3VEC(p, SoR, rel);
    const double rho = sqrt(p[X] * p[X] + p[Y] * p[Y]);

    // On the axis (the apex, the plate's centre) the angle is undefined: u is 0 there.
    double u = 0.0;
    if (rho > SMALL_FASTF && !(hitp->hit_surfno == kBody && fabs(p[Z] + 1.0) < SMALL_FASTF)) {
        double cosang = p[X] / rho;
        // Rounding can push the quotient just past 1, where acos returns NaN.
        if (cosang > 1.0) cosang = 1.0;
        if (cosang < -1.0) cosang = -1.0;
        u = acos(cosang) / (2.0 * M_PI);
    }
    double v = 0.0;
    if (hitp->hit_surfno == kPlate) {
        v = 1.0 - rho;
    } else {
        v = -p[Z];
    }
    // acos covers half a turn, so points with negative y are mirrored into the other half: for p =
    // (0, -1) the 0.25 from acos becomes 0.75.
    if (p[Y] < 0.0) u = 1.0 - u;
    uvp->uv_u = u;
    uvp->uv_v = v;
    uvp->uv_du = uvp->uv_dv = 0.0;
}

void body_normal(hit *hitp, const vect_t grad, const mat_t invRoS) {
    MAT4X3VEC(hitp->hit_normal, invRoS, grad);
    const double s = 1.0 / MAGNITUDE(hitp->hit_normal);
    VSCALE(hitp->hit_normal, hitp->hit_normal, s);
    // Replaces the canonical x of the hit with the reciprocal gradient length, which
    // body_curvature needs.
    hitp->hit_vpriv[X] = s;
}

void body_curvature(curvature *cvp, const hit *hitp, const mat_t SoR, const mat_t invRoS,
                    const vect_t hess) {
    vect_t u, v, mu, mv, e1, e2;
    zn_vec_ortho(u, hitp->hit_normal);
    VCROSS(v, hitp->hit_normal, u);

    // The world Hessian (up to the gradient's scale) is invRoS . T . SoR.
    mat_t T, tmp, M;
    MAT_IDN(T);
    T[0] = hess[X];
    T[5] = hess[Y];
    T[10] = hess[Z];
    zn_mat_mul(tmp, invRoS, T);
    zn_mat_mul(M, tmp, SoR);
    MAT4X3VEC(mu, M, u);
    MAT4X3VEC(mv, M, v);
    const double s = hitp->hit_vpriv[X];
    // These are the entries of the second fundamental form in the tangent basis u, v. The minus
    // sign makes the curvature negative where the surface bends away from its outward normal.
    const double a = -s * VDOT(u, mu);
    const double b = -s * VDOT(v, mu);
    const double c = -s * VDOT(v, mv);

    zn_eigen2x2(&cvp->c1, &cvp->c2, e1, e2, a, b, c);
    // e1 is expressed in the u, v basis, so it is taken back to world space here.
    VCOMB2(cvp->pdir, e1[X], u, e1[Y], v);
    VUNITIZE(cvp->pdir);
}

void print_vect(const char *name, const vect_t v) {
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", name, v[X], v[Y], v[Z]);
}

}  // namespace epa

extern "C" {

int rt_epa_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    (void)rtip;
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    RT_CK_DB_INTERNAL(ip);
    auto *xip = static_cast<const rt_epa_internal *>(ip->idb_ptr);
    RT_EPA_CK_MAGIC(xip);
    // Rejecting the shape before anything is allocated or written leaves stp untouched on failure.
    if (!epa::valid_shape(xip->H, xip->A, xip->r_1, xip->r_2)) return 1;

    stp->st_id = ID_EPA;
    stp->st_meth = &OBJ[ID_EPA];
    // stp takes ownership of this block, and rt_epa_free releases it.
    auto *epa = static_cast<epa_specific *>(zu_calloc(1, sizeof(epa_specific), "epa_specific"));
    VMOVE(epa->V, xip->V);
    VMOVE(epa->Aunit, xip->A);
    epa::build_frame(xip->H, xip->A, xip->r_1, xip->r_2, epa->Hunit, epa->Bunit, epa->SoR,
                     epa->invRoS);
    stp->st_specific = epa;
    epa::set_bounds(stp, xip->V, xip->H, xip->A, xip->r_1, xip->r_2);
    return 0;
}

int rt_epa_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead) {
    const epa_specific *epa = specific_of(stp);
    vect_t pp, dp;
    epa::canonical_ray(pp, dp, rp, epa->V, epa->SoR);

    // Body: x^2 + y^2 - z - 1 = 0 along p' + k d'.
    const double a = dp[X] * dp[X] + dp[Y] * dp[Y];
    // z enters the body equation linearly, so it contributes to b and c but not to a.
    const double b = 2.0 * (dp[X] * pp[X] + dp[Y] * pp[Y]) - dp[Z];
    const double c = pp[X] * pp[X] + pp[Y] * pp[Y] - pp[Z] - 1.0;
    return epa::finish_shot(stp, ap, seghead, pp, dp, a, b, c, below_plate);
}

void rt_epa_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    const epa_specific *epa = specific_of(stp);
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    switch (hitp->hit_surfno) {
        case epa::kBody: {
            // Half the gradient (2x, 2y, -1) of the body equation. The Hessian in rt_epa_curve is
            // halved in the same way, so the factor cancels.
            const vect_t grad = {hitp->hit_vpriv[X], hitp->hit_vpriv[Y], -0.5};
            epa::body_normal(hitp, grad, epa->invRoS);
            break;
        }
        case epa::kPlate:
            VREVERSE(hitp->hit_normal, epa->Hunit);
            break;
        default:
            zu_log("rt_epa_norm: surfno=%d bad\n", hitp->hit_surfno);
            break;
    }
}

void rt_epa_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp) {
    const epa_specific *epa = specific_of(stp);
    switch (hitp->hit_surfno) {
        case epa::kBody: {
            const vect_t hess = {1.0, 1.0, 0.0};
            epa::body_curvature(cvp, hitp, epa->SoR, epa->invRoS, hess);
            break;
        }
        case epa::kPlate:
            cvp->c1 = cvp->c2 = 0.0;
            zn_vec_ortho(cvp->pdir, hitp->hit_normal);
            break;
        default:
            break;
    }
}

void rt_epa_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
               struct uv_coords *uvp) {
    const epa_specific *epa = specific_of(stp);
    epa::canonical_uv(ap, hitp, epa->V, epa->SoR, uvp);
}

void rt_epa_print(const struct soltab *stp) {
    const epa_specific *epa = specific_of(stp);
    epa::print_vect("V", epa->V);
    epa::print_vect("Hunit", epa->Hunit);
    epa::print_vect("Aunit", epa->Aunit);
    epa::print_vect("Bunit", epa->Bunit);
    zn_mat_print("S o R", epa->SoR);
    zn_mat_print("invR o S", epa->invRoS);
}

void rt_epa_free(struct soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    if (stp->st_specific) zu_free(stp->st_specific, "epa_specific");
    // Clearing the pointer means a repeated call frees nothing twice.
    stp->st_specific = nullptr;
}

int rt_epa_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct zn_tol *tol) {
    (void)tol;
    RT_CK_DB_INTERNAL(ip);
    auto *xip = static_cast<const rt_epa_internal *>(ip->idb_ptr);
    RT_EPA_CK_MAGIC(xip);
    // Works from the raw parameters, so the solid need not be prepared first.
    epa::bbox_of(min, max, xip->V, xip->H, xip->A, xip->r_1, xip->r_2);
    return 0;
}

}  // extern "C"

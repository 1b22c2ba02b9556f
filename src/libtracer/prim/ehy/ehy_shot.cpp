// Elliptical hyperboloid preparation and ray queries. In the paraboloid's canonical space (plate
// the unit disc at z = 0, apex at z = -1) the body is the sheet
// (2c' + 1)(x^2 + y^2 - 1) = z^2 + 2(c' + 1) z between z = -1 and z = 0, c' = c / |H|.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/ehy.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "../epa/epa_private.h"

// Prepared values of a hyperboloid.
struct ehy_specific {
    point_t V;       // vertex: centre of the plate
    vect_t Hunit;    // unit H
    vect_t Aunit;    // A as stored
    vect_t Bunit;    // Aunit x Hunit
    mat_t SoR;       // world offset from V -> canonical coordinates
    mat_t invRoS;    // canonical gradient -> world normal
    fastf_t cprime;  // c / |H|
};

namespace {

const ehy_specific *specific_of(const soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    return static_cast<const ehy_specific *>(stp->st_specific);
}

// Only the part of the sheet between the apex and the plate bounds the solid; the other sheet
// lies below z = -(2c' + 1).
bool between_apex_and_plate(double z) {
    return z >= -1.0 && z <= 0.0;
}

}  // namespace

extern "C" {

int rt_ehy_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    (void)rtip;
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    RT_CK_DB_INTERNAL(ip);
    auto *xip = static_cast<const rt_ehy_internal *>(ip->idb_ptr);
    RT_EHY_CK_MAGIC(xip);
    if (!(xip->c > 0.0) || !epa::valid_shape(xip->H, xip->A, xip->r_1, xip->r_2)) return -2;

    stp->st_id = ID_EHY;
    stp->st_meth = &OBJ[ID_EHY];
    auto *ehy = static_cast<ehy_specific *>(zu_calloc(1, sizeof(ehy_specific), "ehy_specific"));
    VMOVE(ehy->V, xip->V);
    VMOVE(ehy->Aunit, xip->A);
    epa::build_frame(xip->H, xip->A, xip->r_1, xip->r_2, ehy->Hunit, ehy->Bunit, ehy->SoR,
                     ehy->invRoS);
    ehy->cprime = xip->c / MAGNITUDE(xip->H);
    stp->st_specific = ehy;
    epa::set_bounds(stp, xip->V, xip->H, xip->A, xip->r_1, xip->r_2);
    return 0;
}

int rt_ehy_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead) {
    const ehy_specific *ehy = specific_of(stp);
    vect_t pp, dp;
    epa::canonical_ray(pp, dp, rp, ehy->V, ehy->SoR);

    // Body: z^2 + 2(c' + 1) z - (2c' + 1)(x^2 + y^2 - 1) = 0 along p' + k d'.
    const double cp = ehy->cprime;
    const double w = 2.0 * cp + 1.0;
    const double a = dp[Z] * dp[Z] - (dp[X] * dp[X] + dp[Y] * dp[Y]) * w;
    const double b = 2.0 * (dp[Z] * (cp + pp[Z] + 1.0) - (dp[X] * pp[X] + dp[Y] * pp[Y]) * w);
    const double c =
        2.0 * (cp + 1.0) * pp[Z] + pp[Z] * pp[Z] - (pp[X] * pp[X] + pp[Y] * pp[Y] - 1.0) * w;
    return epa::finish_shot(stp, ap, seghead, pp, dp, a, b, c, between_apex_and_plate);
}

void rt_ehy_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    const ehy_specific *ehy = specific_of(stp);
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    switch (hitp->hit_surfno) {
        case epa::kBody: {
            const double w = 2.0 * ehy->cprime + 1.0;
            const vect_t grad = {w * hitp->hit_vpriv[X], w * hitp->hit_vpriv[Y],
                                 -(hitp->hit_vpriv[Z] + ehy->cprime + 1.0)};
            epa::body_normal(hitp, grad, ehy->invRoS);
            break;
        }
        case epa::kPlate:
            VREVERSE(hitp->hit_normal, ehy->Hunit);
            break;
        default:
            zu_log("rt_ehy_norm: surfno=%d bad\n", hitp->hit_surfno);
            break;
    }
}

void rt_ehy_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp) {
    const ehy_specific *ehy = specific_of(stp);
    switch (hitp->hit_surfno) {
        case epa::kBody: {
            // The derivative of the gradient used for the normal.
            const double w = 2.0 * ehy->cprime + 1.0;
            const vect_t hess = {w, w, -1.0};
            epa::body_curvature(cvp, hitp, ehy->SoR, ehy->invRoS, hess);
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

void rt_ehy_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
               struct uv_coords *uvp) {
    const ehy_specific *ehy = specific_of(stp);
    epa::canonical_uv(ap, hitp, ehy->V, ehy->SoR, uvp);
}

void rt_ehy_print(const struct soltab *stp) {
    const ehy_specific *ehy = specific_of(stp);
    epa::print_vect("V", ehy->V);
    epa::print_vect("Hunit", ehy->Hunit);
    epa::print_vect("Aunit", ehy->Aunit);
    epa::print_vect("Bunit", ehy->Bunit);
    fprintf(stderr, "c = %g\n", ehy->cprime);
    zn_mat_print("S o R", ehy->SoR);
    zn_mat_print("invR o S", ehy->invRoS);
}

void rt_ehy_free(struct soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    if (stp->st_specific) zu_free(stp->st_specific, "ehy_specific");
    stp->st_specific = nullptr;
}

int rt_ehy_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct zn_tol *tol) {
    (void)tol;
    RT_CK_DB_INTERNAL(ip);
    auto *xip = static_cast<const rt_ehy_internal *>(ip->idb_ptr);
    RT_EHY_CK_MAGIC(xip);
    epa::bbox_of(min, max, xip->V, xip->H, xip->A, xip->r_1, xip->r_2);
    return 0;
}

}  // extern "C"

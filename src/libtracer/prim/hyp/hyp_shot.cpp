// Hyperboloid of one sheet: preparation and ray queries. The ray is taken into the solid's local
// frame, where the side is a quadric in the ray parameter and the caps are the planes z = +-h.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/hyp.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "hyp_private.h"

namespace {

// Coefficients below this make the side's equation lower in degree.
constexpr double kCoefZero = 1.0e-10;

enum Surface { kSide = 1, kTopCap = 2, kBottomCap = 3 };

const hyp_specific *specific_of(const soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    return static_cast<const hyp_specific *>(stp->st_specific);
}

struct LocalHit {
    double dist;
    vect_t local;
    int surfno;
};

void fill_hit(hit *out, const LocalHit &in) {
    out->hit_magic = RT_HIT_MAGIC;
    out->hit_dist = in.dist;
    VMOVE(out->hit_vpriv, in.local);
    out->hit_surfno = in.surfno;
}

void print_vect(const char *title, const fastf_t *v) {
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", title, v[X], v[Y], v[Z]);
}

}  // namespace

extern "C" {

int rt_hyp_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    (void)rtip;
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    RT_CK_DB_INTERNAL(ip);
    auto *hip = static_cast<const rt_hyp_internal *>(ip->idb_ptr);
    RT_HYP_CK_MAGIC(hip);

    auto *hs = static_cast<hyp_specific *>(zu_malloc(sizeof(hyp_specific), "hyp_specific"));
    hyp::prepare(hs, hip);
    stp->st_specific = hs;
    stp->st_id = ID_HYP;
    stp->st_meth = &OBJ[ID_HYP];
    VMOVE(stp->st_center, hs->hyp_V);

    // The farthest point of the solid from its centre is a rim point of a cap: at most
    // sqrt(h^2 + max(|A|, b)^2) away. For b <= |A| this is sqrt((1 + c^2) h^2 + r1^2).
    const double rim = fmax(MAGNITUDE(hip->A), fabs(hip->b));
    stp->st_aradius = stp->st_bradius = sqrt(hs->hyp_h * hs->hyp_h + rim * rim);
    rt_hyp_bbox(ip, &stp->st_min, &stp->st_max, rtip ? &rtip->rti_tol : nullptr);
    return 0;
}

int rt_hyp_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead) {
    const hyp_specific *hs = specific_of(stp);

    // The ray in the local frame.
    vect_t rel;
    VSUB2(rel, rp->r_pt, hs->hyp_V);
    const double x0 = VDOT(rel, hs->hyp_Aunit);
    const double y0 = VDOT(rel, hs->hyp_Bunit);
    const double z0 = VDOT(rel, hs->hyp_Hunit);
    const double dx = VDOT(rp->r_dir, hs->hyp_Aunit);
    const double dy = VDOT(rp->r_dir, hs->hyp_Bunit);
    const double dz = VDOT(rp->r_dir, hs->hyp_Hunit);
    const double h = hs->hyp_h;

    LocalHit hits[4];
    int nhits = 0;
    auto record = [&](double t, int surfno) {
        hits[nhits].dist = t;
        VSET(hits[nhits].local, x0 + t * dx, y0 + t * dy, z0 + t * dz);
        hits[nhits].surfno = surfno;
        nhits++;
    };

    // Side: qa t^2 + qb t + qc = 0.
    const double qa = dx * dx * hs->hyp_rx + dy * dy * hs->hyp_ry - dz * dz * hs->hyp_rz;
    const double qb = 2.0 * (x0 * dx * hs->hyp_rx + y0 * dy * hs->hyp_ry - z0 * dz * hs->hyp_rz);
    const double qc = x0 * x0 * hs->hyp_rx + y0 * y0 * hs->hyp_ry - z0 * z0 * hs->hyp_rz - 1.0;
    if (fabs(qa) < kCoefZero) {
        if (fabs(qb) >= kCoefZero) {
            const double t = -qc / qb;
            const double z = z0 + t * dz;
            if (z >= -h && z <= h) record(t, kSide);
        }
    } else {
        const double disc = qb * qb - 4.0 * qa * qc;
        if (disc > 0.0) {
            const double root = sqrt(disc);
            const double t1 = (root - qb) / (2.0 * qa);
            const double t2 = (-qb - root) / (2.0 * qa);
            if (fabs(z0 + t1 * dz) <= h) record(t1, kSide);
            if (fabs(z0 + t2 * dz) <= h) record(t2, kSide);
        }
    }

    // Caps: inside the rim ellipse, strictly. A ray parallel to the caps meets neither.
    if (dz != 0.0) {
        const double ends[2] = {h, -h};
        const int surfs[2] = {kTopCap, kBottomCap};
        for (int e = 0; e < 2; e++) {
            const double t = (ends[e] - z0) / dz;
            const double x = x0 + t * dx;
            const double y = y0 + t * dy;
            if (x * x * hs->hyp_rx + y * y * hs->hyp_ry < hs->hyp_bounds) record(t, surfs[e]);
        }
    }

    if (nhits != 2 && nhits != 4) return 0;

    ZU_ASSERT(seghead != nullptr);
    struct resource *resp = (ap && ap->a_resource) ? ap->a_resource : &rt_uniresource;
    auto emit = [&](const LocalHit &in, const LocalHit &out) {
        struct seg *segp;
        RT_GET_SEG(segp, resp);
        segp->seg_stp = stp;
        fill_hit(&segp->seg_in, in);
        fill_hit(&segp->seg_out, out);
        zu_list_insert(&seghead->l, &segp->l);
    };

    if (nhits == 2) {
        if (hits[0].dist < hits[1].dist) {
            emit(hits[0], hits[1]);
        } else {
            emit(hits[1], hits[0]);
        }
        return 2;
    }

    // Four hits: the two side hits come first, then the two cap hits. The ray enters through
    // one cap, leaves and re-enters through the side, and leaves through the other cap.
    const LocalHit *s1 = &hits[0], *s2 = &hits[1], *c1 = &hits[2], *c2 = &hits[3];
    if (s2->dist < s1->dist) {
        const LocalHit *t = s1;
        s1 = s2;
        s2 = t;
    }
    if (c2->dist < c1->dist) {
        const LocalHit *t = c1;
        c1 = c2;
        c2 = t;
    }
    if (s2->dist > c2->dist || s2->dist < s1->dist || s1->dist < c1->dist)
        zu_log("sorting error\n");
    emit(*c1, *s1);
    emit(*s2, *c2);
    return 4;
}

void rt_hyp_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    const hyp_specific *hs = specific_of(stp);
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    switch (hitp->hit_surfno) {
        case kSide: {
            const fastf_t *p = hitp->hit_vpriv;
            vect_t ax;
            VSCALE(ax, hs->hyp_Aunit, p[X] * hs->hyp_rx);
            VJOIN2(hitp->hit_normal, ax, p[Y] * hs->hyp_ry, hs->hyp_Bunit, -p[Z] * hs->hyp_rz,
                   hs->hyp_Hunit);
            VUNITIZE(hitp->hit_normal);
            break;
        }
        case kTopCap:
            VMOVE(hitp->hit_normal, hs->hyp_Hunit);
            break;
        case kBottomCap:
            VREVERSE(hitp->hit_normal, hs->hyp_Hunit);
            break;
        default:
            zu_log("rt_hyp_norm: surfno=%d bad\n", hitp->hit_surfno);
            break;
    }
}

void rt_hyp_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp) {
    const hyp_specific *hs = specific_of(stp);
    const fastf_t *n = hitp->hit_normal;
    switch (hitp->hit_surfno) {
        case kTopCap:
        case kBottomCap:
            zn_vec_ortho(cvp->pdir, n);
            cvp->c1 = cvp->c2 = 0.0;
            return;
        case kSide:
            break;
        default:
            return;
    }

    // u: the tangent perpendicular to the model's z axis; w: the tangent across it.
    vect_t lift, u, w;
    VSET(lift, n[X], n[Y], n[Z] + 10.0);
    VCROSS(u, lift, n);
    VUNITIZE(u);
    VCROSS(w, n, u);
    VUNITIZE(w);

    const double x = hitp->hit_vpriv[X];
    const double y = hitp->hit_vpriv[Y];
    const double z = hitp->hit_vpriv[Z];
    const double c = hs->hyp_c;
    const double c2 = c * c, c4 = c2 * c2;
    const double rho = sqrt(x * x + y * y);

    // Along the axis: the curvature of the meridian rho(z) = sqrt(r^2 + c^2 z^2).
    const double kb =
        fabs(c2 / rho - z * z * c4 / (rho * rho * rho)) / pow(1.0 + z * z * c4 / (rho * rho), 1.5);

    // Around the axis: the curvature of the elliptical section x^2/r1^2 + y^2/r2^2 = s^2
    // through the hit, (x^2/(r1^4 r2^2) + y^2/(r1^2 r2^4)) / (x^2/r1^4 + y^2/r2^4)^1.5, negative
    // because the side bends away from its normal around the axis. (1/rho on a circular section.)
    const double rx = hs->hyp_rx, ry = hs->hyp_ry;
    const double gx = x * rx, gy = y * ry;
    const double ka = -(gx * gx * ry + gy * gy * rx) / pow(gx * gx + gy * gy, 1.5);

    if (kb < fabs(ka)) {
        VMOVE(cvp->pdir, w);
        cvp->c1 = kb;
        cvp->c2 = ka;
    } else {
        VMOVE(cvp->pdir, u);
        cvp->c1 = ka;
        cvp->c2 = kb;
    }
}

void rt_hyp_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
               struct uv_coords *uvp) {
    const hyp_specific *hs = specific_of(stp);
    if (ap) ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    const double x = hitp->hit_vpriv[X];
    const double y = hitp->hit_vpriv[Y];
    const double z = hitp->hit_vpriv[Z];

    uvp->uv_u = (atan2(-x * hs->hyp_r2, y * hs->hyp_r1) + M_PI) * (1.0 / (2.0 * M_PI));
    const double radial =
        sqrt((x * x * hs->hyp_rx + y * y * hs->hyp_ry) / (1.0 + z * z * hs->hyp_rz));
    switch (hitp->hit_surfno) {
        case kBottomCap:
            uvp->uv_v = radial;
            break;
        case kTopCap:
            uvp->uv_v = 1.0 - radial;
            break;
        case kSide:
            uvp->uv_v = (z + hs->hyp_h) / (2.0 * hs->hyp_h);
            break;
        default:
            break;
    }
    uvp->uv_u = fmin(1.0, fmax(0.0, uvp->uv_u));
    uvp->uv_v = fmin(1.0, fmax(0.0, uvp->uv_v));
    uvp->uv_du = uvp->uv_dv = 0.0;
}

void rt_hyp_print(const struct soltab *stp) {
    const hyp_specific *hs = specific_of(stp);
    print_vect("V", hs->hyp_V);
    print_vect("Hunit", hs->hyp_Hunit);
    print_vect("Aunit", hs->hyp_Aunit);
    print_vect("Bunit", hs->hyp_Bunit);
    fprintf(stderr, "h = %g\n", hs->hyp_h);
}

void rt_hyp_free(struct soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    if (!stp->st_specific) return;
    zu_free(stp->st_specific, "hyp_specific");
    stp->st_specific = nullptr;
}

}  // extern "C"

// Right parabolic and hyperbolic cylinders: preparation and ray queries. The ray is taken into
// unit coordinates, where the curved face is a parabola or hyperbola swept along x', the
// rectangular face is z' = 0 and the end faces are x' = 0 and x' = -1.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <topomesh/curvature.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "../epa/epa_private.h"
#include "cyl_private.h"

namespace {

enum Surface { kCurved = 1, kRect = 2, kStartEnd = 3, kFarEnd = 4 };

const cyl::specific *specific_of(const soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    return static_cast<const cyl::specific *>(stp->st_specific);
}

// The hits of one shot, at most three (three only at an edge, which counts as a miss).
struct Hits {
    hit h[3];
    int n = 0;
    const fastf_t *pp, *dp;
    void add(double k, int surfno) {
        if (n >= 3) return;
        hit &out = h[n++];
        memset(&out, 0, sizeof(out));
        out.hit_magic = RT_HIT_MAGIC;
        out.hit_dist = k;
        VJOIN1(out.hit_vpriv, pp, k, dp);
        out.hit_surfno = surfno;
    }
    // The unit-space point at distance k.
    void at(double k, vect_t w) const { VJOIN1(w, pp, k, dp); }
};

// Whether the unit-space point w lies in an end face (between the conic and the chord).
bool in_end_face(const cyl::specific *cs, const vect_t w) {
    if (!cs->hyper) return w[Y] * w[Y] - w[Z] <= 1.0 && w[Z] <= 0.0;
    const double cp = cs->cprime;
    const double g = cp + w[Z] + 1.0;
    return g * g - (2.0 * cp + 1.0) * w[Y] * w[Y] >= cp * cp && w[Z] >= -1.0 && w[Z] <= 0.0;
}

bool on_curved_face(const cyl::specific *cs, const vect_t w) {
    return w[X] >= -1.0 && w[X] <= 0.0 && w[Z] <= 0.0 && (!cs->hyper || w[Z] >= -1.0);
}

}  // namespace

namespace cyl {

int prep(soltab *stp, rt_db_internal *ip, const Shape &s) {
    if (!valid(s)) return 1;
    stp->st_id = s.id;
    stp->st_meth = &OBJ[s.id];
    auto *cs = static_cast<specific *>(zu_calloc(1, sizeof(specific), "cyl specific"));
    stp->st_specific = cs;

    const double mag_h = MAGNITUDE(s.H), mag_b = MAGNITUDE(s.B);
    cs->hyper = s.hyper;
    cs->b = mag_b;
    cs->r = s.r;
    cs->rsq = s.r * s.r;
    cs->c = s.c;
    cs->cprime = s.c / mag_b;
    VMOVE(cs->V, s.V);
    VMOVE(cs->Hunit, s.H);
    VUNITIZE(cs->Hunit);
    VMOVE(cs->Bunit, s.B);
    VUNITIZE(cs->Bunit);
    VCROSS(cs->Runit, cs->Bunit, cs->Hunit);

    // R turns (-Hunit, Runit, -Bunit) onto the axes; S scales each to unit length.
    mat_t R, Rinv, S;
    MAT_IDN(R);
    for (int i = 0; i < 3; i++) {
        R[i] = -cs->Hunit[i];
        R[4 + i] = cs->Runit[i];
        R[8 + i] = -cs->Bunit[i];
    }
    zn_mat_trn(Rinv, R);
    MAT_IDN(S);
    S[0] = sqrt(1.0 / (mag_h * mag_h));
    S[5] = sqrt(1.0 / cs->rsq);
    S[10] = sqrt(1.0 / (mag_b * mag_b));
    zn_mat_mul(cs->SoR, S, R);
    zn_mat_mul(cs->invRoS, Rinv, S);

    VJOIN2(stp->st_center, s.V, mag_h / 2.0, cs->Hunit, mag_b / 2.0, cs->Bunit);
    stp->st_aradius = stp->st_bradius =
        0.5 * sqrt(mag_b * mag_b + 4.0 * cs->rsq + mag_h * mag_h);
    stp->st_meth->ft_bbox(ip, &stp->st_min, &stp->st_max, nullptr);
    return 0;
}

int shot(soltab *stp, xray *rp, application *ap, seg *seghead) {
    const specific *cs = specific_of(stp);
    // Below these a direction component counts as parallel to a face.
    const double eps = cs->hyper ? SMALL_FASTF : 1.0e-10;
    constexpr double kCoefZero = 1.0e-10;

    vect_t dp, pp, rel;
    MAT4X3VEC(dp, cs->SoR, rp->r_dir);
    VSUB2(rel, rp->r_pt, cs->V);
    MAT4X3VEC(pp, cs->SoR, rel);
    Hits hits;
    hits.pp = pp;
    hits.dp = dp;
    vect_t w;

    // The curved face: one or two roots of the conic along the ray.
    auto curved = [&](double k) {
        hits.at(k, w);
        if (on_curved_face(cs, w)) hits.add(k, kCurved);
    };
    double a, b, c;
    bool quadratic = false;
    if (!cs->hyper) {
        a = dp[Y] * dp[Y];
        b = 2.0 * dp[Y] * pp[Y] - dp[Z];
        c = pp[Y] * pp[Y] - pp[Z] - 1.0;
        if (fabs(dp[Y]) >= kCoefZero) {
            quadratic = true;
        } else if (fabs(dp[Z]) >= kCoefZero) {
            curved(c / dp[Z]);
        }
    } else if (!(fabs(dp[Y]) < eps && fabs(dp[Z]) < eps)) {
        const double cp = cs->cprime;
        const double f = 2.0 * cp + 1.0;
        const double g = cp + pp[Z] + 1.0;
        a = dp[Z] * dp[Z] - f * dp[Y] * dp[Y];
        b = 2.0 * (g * dp[Z] - f * pp[Y] * dp[Y]);
        c = g * g - f * pp[Y] * pp[Y] - cp * cp;
        if (fabs(a) >= kCoefZero) {
            quadratic = true;
        } else if (fabs(b) >= kCoefZero) {
            curved(-c / b);
        }
    }
    if (quadratic) {
        // A tangent ray (no positive discriminant) misses the curved face.
        const double disc = b * b - 4.0 * a * c;
        if (disc > 0.0) {
            const double root = sqrt(disc);
            curved((root - b) / (2.0 * a));
            curved((-b - root) / (2.0 * a));
        }
    }

    // The end faces.
    if (hits.n < 2 && fabs(dp[X]) >= eps) {
        const double ks[2] = {-pp[X] / dp[X], (-1.0 - pp[X]) / dp[X]};
        const int surf[2] = {kStartEnd, kFarEnd};
        for (int i = 0; i < 2; i++) {
            hits.at(ks[i], w);
            if (in_end_face(cs, w)) hits.add(ks[i], surf[i]);
        }
    }

    // The rectangular face closes a segment with one hit.
    if (hits.n == 1) {
        if (!(fabs(dp[Z]) >= eps)) return 0;
        const double k = -pp[Z] / dp[Z];
        hits.at(k, w);
        if (!(w[X] >= -1.0 && w[X] <= 0.0 && fabs(w[Y]) <= 1.0)) return 0;
        hits.add(k, kRect);
    }
    if (hits.n != 2) return 0;

    resource *resp = (ap && ap->a_resource) ? ap->a_resource : &rt_uniresource;
    seg *segp;
    RT_GET_SEG(segp, resp);
    segp->seg_stp = stp;
    const bool first_in = hits.h[0].hit_dist < hits.h[1].hit_dist;
    segp->seg_in = hits.h[first_in ? 0 : 1];
    segp->seg_out = hits.h[first_in ? 1 : 0];
    zu_list_insert(&seghead->l, &segp->l);
    return 2;
}

void norm(hit *hitp, soltab *stp, xray *rp) {
    const specific *cs = specific_of(stp);
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    switch (hitp->hit_surfno) {
        case kCurved: {
            const fastf_t *w = hitp->hit_vpriv;
            vect_t n;
            if (cs->hyper) {
                const double cp = cs->cprime;
                VSET(n, 0.0, (2.0 * cp + 1.0) * w[Y], -(w[Z] + cp + 1.0));
            } else {
                VSET(n, 0.0, w[Y], -0.5);
            }
            MAT4X3VEC(hitp->hit_normal, cs->invRoS, n);
            VUNITIZE(hitp->hit_normal);
            break;
        }
        case kRect:
            VREVERSE(hitp->hit_normal, cs->Bunit);
            break;
        case kStartEnd:
            VREVERSE(hitp->hit_normal, cs->Hunit);
            break;
        case kFarEnd:
            VMOVE(hitp->hit_normal, cs->Hunit);
            break;
        default:
            zu_log("rt_%s_norm: surfno=%d bad\n", cs->hyper ? "rhc" : "rpc", hitp->hit_surfno);
            break;
    }
}

void curve(curvature *cvp, hit *hitp, soltab *stp) {
    const specific *cs = specific_of(stp);
    switch (hitp->hit_surfno) {
        case kRect:
        case kStartEnd:
        case kFarEnd:
            zn_vec_ortho(cvp->pdir, hitp->hit_normal);
            cvp->c1 = cvp->c2 = 0.0;
            return;
        case kCurved:
            break;
        default:
            return;
    }
    // Along H the face is straight; across it the conic bends. y runs across the width in the
    // solid's own frame, so the answer does not change when the solid moves.
    VMOVE(cvp->pdir, cs->Hunit);
    cvp->c1 = 0.0;
    const double y = cs->r * hitp->hit_vpriv[Y];
    if (!cs->hyper) {
        // z = (b / r^2) y^2 - b.
        const double k = 2.0 * cs->b / cs->rsq;
        cvp->c2 = k / pow(1.0 + (k * y) * (k * y), 1.5);
        return;
    }
    // z = Z(y) - b - c with Z = sqrt(c^2 + k y^2 / r^2): curvature Z'' / (1 + Z'^2)^1.5.
    const double c = cs->c;
    const double k = cs->b * cs->b + 2.0 * cs->b * c;
    const double Z = sqrt(c * c + k * y * y / cs->rsq);
    const double dZ = k * y / (cs->rsq * Z);
    cvp->c2 = (k / cs->rsq) * c * c / (Z * Z * Z) / pow(1.0 + dZ * dZ, 1.5);
}

void uv(application *ap, soltab *stp, hit *hitp, uv_coords *uvp) {
    if (ap) ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    const specific *cs = specific_of(stp);
    vect_t rel, p;
    VSUB2(rel, hitp->hit_point, cs->V);
    MAT4X3VEC(p, cs->SoR, rel);
    const double len = sqrt(p[Y] * p[Y] + p[Z] * p[Z]);
    constexpr double kInvPi = 0.3183098861837907;
    switch (hitp->hit_surfno) {
        case kStartEnd:
        case kFarEnd:
            uvp->uv_u = acos(p[Y] / len) * kInvPi;
            uvp->uv_v = len;
            break;
        case kRect:
            uvp->uv_u = (1.0 - p[Y]) / 2.0;
            uvp->uv_v = -p[X];
            break;
        case kCurved:
            uvp->uv_u = acos(p[Y] / len) / M_PI;
            uvp->uv_v = -p[X];
            break;
        default:
            break;
    }
    uvp->uv_du = 0.0;
    uvp->uv_dv = 0.0;
}

void print(const soltab *stp) {
    const specific *cs = specific_of(stp);
    epa::print_vect("V", cs->V);
    epa::print_vect("Bunit", cs->Bunit);
    epa::print_vect("Hunit", cs->Hunit);
    epa::print_vect("Runit", cs->Runit);
    zn_mat_print("S o R", cs->SoR);
    zn_mat_print("invR o S", cs->invRoS);
}

void free_specific(soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    zu_free(stp->st_specific, "cyl specific");
    stp->st_specific = nullptr;
}

}  // namespace cyl

// Torus preparation and ray queries. The ray is taken into the unit frame of the torus, where
// its hits are the real roots of one quartic in the distance along the ray.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/poly_roots.h>
#include <tracer/prim/tor.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/poly.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <algorithm>
#include <functional>

#include "tor_private.h"

namespace {

// Stands in where no ray tracing instance is there to supply its own tolerance.
constexpr zn_tol kStdTol = ZN_TOL_INIT_STD;

const tor_specific *specific_of(const soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    return static_cast<const tor_specific *>(stp->st_specific);
}

double dist_tol(const application *ap) {
    return (ap && ap->a_rt_i) ? ap->a_rt_i->rti_tol.dist : kStdTol.dist;
}

// The ray in the unit frame: unit direction dp, start pp, and the offset c of the point of the
// line nearest the centre (q = pp + c dp).
struct UnitRay {
    vect_t dp, pp;
    double c;
};

// Maps the ray and solves its quartic; the real roots (as parameters from pp) in `k`, their
// number, or -1 when the solver gave an unexpected count (already reported).
int quartic_hits(const tor_specific *tor, const xray *rp, double tol, const char *name, UnitRay *ur,
                 double k[4], zn_complex_t val[4]) {
    vect_t rel;
    // Element 15 of SoR is r1, so the mapping also divides by r1. That puts pp in units of the
    // sweep radius; the direction must be made unit length again.
    MAT4X3VEC(ur->dp, tor->SoR, rp->r_dir);
    VUNITIZE(ur->dp);
    VSUB2(rel, rp->r_pt, tor->V);
    MAT4X3VEC(ur->pp, tor->SoR, rel);
    const fastf_t *d = ur->dp;
    // q = pp - c dp is the point nearest the centre, and solving from there keeps the coefficients
    // small for a distant ray start. With pp = (3,0,0) and dp = (-1,0,0), c is -3 and q is the
    // centre.
    ur->c = VDOT(d, ur->pp);
    vect_t q;
    VJOIN1(q, ur->pp, -ur->c, d);

    // (C t^2 + H t + B)^2 - 4 (A2 t^2 + P t + F) along dp from q.
    const double a2 = d[X] * d[X] + d[Y] * d[Y];
    const double cc = VDOT(d, d);
    const double hh = 2.0 * VDOT(d, q);
    const double pp = 2.0 * (d[X] * q[X] + d[Y] * q[Y]);
    const double ff = q[X] * q[X] + q[Y] * q[Y];
    const double bb = VDOT(q, q) + 1.0 - tor->alpha * tor->alpha;
    zn_poly eq = ZN_POLY_INIT_ZERO;
    eq.dgr = 4;
    // cf[0] belongs to the highest power. For the ray through the centre with alpha = 0.5 the
    // coefficients are 1, 0, -2.5, 0 and 0.5625, whose roots are +-0.5 and +-1.5.
    eq.cf[0] = cc * cc;
    eq.cf[1] = 2.0 * cc * hh;
    eq.cf[2] = hh * hh + 2.0 * bb * cc - 4.0 * a2;
    eq.cf[3] = 2.0 * hh * bb - 4.0 * pp;
    eq.cf[4] = bb * bb - 4.0 * ff;

    const int n = rt_poly_roots(&eq, val, name);
    // No roots at all is a plain miss and is not reported, unlike the other unexpected counts.
    if (n == 0) return 0;
    if (n != 4) {
        zu_log("tor:  rt_poly_roots() 4!=%d\n", n);
        zn_pr_roots(name, val, n);
        return -1;
    }
    int kept = 0;
    // The solver works in floating point, so a real root may carry a tiny imaginary part. Taking
    // off c moves the origin from q back to pp: with c = -3 the roots -1.5 and 1.5 become 1.5 and
    // 4.5.
    for (int i = 0; i < 4; i++)
        if (val[i].im > -tol && val[i].im < tol) k[kept++] = val[i].re - ur->c;
    return kept;
}

void set_hit(hit *h, const UnitRay &ur, double k, double r1, int surfno) {
    h->hit_magic = RT_HIT_MAGIC;
    // The distance goes back to model units, which is right for a ray direction of unit length.
    // hit_vpriv stays in the unit frame, where rt_tor_norm reads it.
    h->hit_dist = k * r1;
    h->hit_surfno = surfno;
    VJOIN1(h->hit_vpriv, ur.pp, k, ur.dp);
}

}  // namespace

extern "C" {

int rt_tor_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct zn_tol *tol) {
    (void)tol;
    const rt_tor_internal *tip = tor::record_of(ip);
    for (int i = 0; i < 3; i++) {
        vect_t e = {0, 0, 0}, w;
        e[i] = 1.0;
        // For a unit normal, |h x e| is the sine of its angle to the axis, so r_a times it is the
        // reach of the sweep circle along that axis, and the tube adds r_h. With h along z, r_a =
        // 4 and r_h = 1 the box reaches 5 in x and y and 1 in z.
        VCROSS(w, tip->h, e);
        const double f = fabs(tip->r_h + tip->r_a * MAGNITUDE(w));
        (*min)[i] = tip->v[i] - f;
        (*max)[i] = tip->v[i] + f;
    }
    return 0;
}

int rt_tor_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    const rt_tor_internal *tip = tor::record_of(ip);
    if (rtip) ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    const zn_tol *tol = rtip ? &rtip->rti_tol : &kStdTol;
    const double dist = tol->dist;
    const char *name = tor::solid_name(stp);

    // Written as a negated test so that a NaN fails it too; the checks below follow the same
    // pattern.
    if (!(fabs(tip->r_a - tip->r_b) < 0.001)) {
        zu_log("tor(%s):  (|A|=%f) != (|B|=%f) \n", name, tip->r_a, tip->r_b);
        return 1;
    }
    // Dividing by both lengths turns the dot product into a cosine. The two tests with h divide by
    // one length, as h is taken to be a unit vector.
    double f = VDOT(tip->a, tip->b) / (tip->r_a * tip->r_b);
    if (!(f > -dist && f < dist)) {
        zu_log("tor(%s):  A not perpendicular to B, f=%f\n", name, f);
        return 1;
    }
    f = VDOT(tip->b, tip->h) / tip->r_b;
    if (!(f > -dist && f < dist)) {
        zu_log("tor(%s):  B not perpendicular to H, f=%f\n", name, f);
        return 1;
    }
    f = VDOT(tip->a, tip->h) / tip->r_a;
    if (!(f > -dist && f < dist)) {
        zu_log("tor(%s):  A not perpendicular to H, f=%f\n", name, f);
        return 1;
    }
    const bool bad_a = !(tip->r_a > 0.0), bad_h = !(tip->r_h > 0.0);
    if (bad_a) zu_log("tor(%s):  r1 > 0 is not true\n", name);
    if (bad_h) zu_log("tor(%s):  r2 > 0 is not true\n", name);
    if (bad_a || bad_h) {
        zu_log("r1 = %f, r2 = %f\n", tip->r_a, tip->r_h);
        return 1;
    }

    mat_t r, inv_r;
    MAT_IDN(r);
    // The rows are the unit axes, so the matrix takes a model direction to its components along a,
    // b and h.
    VSCALE(&r[0], tip->a, 1.0 / tip->r_a);
    VSCALE(&r[4], tip->b, 1.0 / tip->r_b);
    VMOVE(&r[8], tip->h);
    // Axes that pass the checks above yet span no space (a zero normal, say, in a damaged
    // record) give no frame to trace in.
    if (!zn_mat_inverse(inv_r, r)) {
        zu_log("tor(%s):  A, B and H do not span space\n", name);
        return 1;
    }

    // Allocation waits until the checks have passed, so a rejected record leaves nothing to free.
    // The solid then holds the block until rt_tor_free.
    auto *tor =
        static_cast<tor_specific *>(zu_calloc(1, sizeof(tor_specific), "struct tor_specific"));
    stp->st_specific = tor;
    tor->alpha = tip->r_h / tip->r_a;
    tor->r1 = tip->r_a;
    tor->r2 = tip->r_h;
    VMOVE(tor->V, tip->v);
    VMOVE(tor->N, tip->h);
    MAT_COPY(tor->invR, inv_r);
    MAT_COPY(tor->SoR, r);
    // The scale goes into SoR alone. invR stays a pure rotation, so rt_tor_norm gets a unit normal
    // out of it.
    tor->SoR[15] = tor->r1;

    VMOVE(stp->st_center, tip->v);
    stp->st_aradius = stp->st_bradius = tip->r_a + tip->r_h;
    if (rt_tor_bbox(ip, &stp->st_min, &stp->st_max, tol) != 0) return 1;
    return 0;
}

int rt_tor_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead) {
    const tor_specific *tor = specific_of(stp);
    const char *name = tor::solid_name(stp);
    UnitRay ur;
    double k[4];
    zn_complex_t val[4];
    const int kept = quartic_hits(tor, rp, dist_tol(ap), name, &ur, k, val);
    if (kept <= 0) return 0;
    // A line crosses a closed surface an even number of times, so one or three roots mean that a
    // root was lost to the tolerance. The ray is reported and treated as a miss.
    if (kept != 2 && kept != 4) {
        zu_log("rt_tor_shot: reduced 4 to %d roots\n", kept);
        zn_pr_roots(name, val, 4);
        return 0;
    }
    // Descending order puts the farthest crossing in k[0].
    std::sort(k, k + kept, std::greater<double>());

    // Segment pairs (entry, exit), first segment first.
    double pairs[2][2] = {{k[1], k[0]}, {0.0, 0.0}};
    int nseg = 1;
    if (kept == 4) {
        // pairs[0] holds the far segment and pairs[1] the near one. Roots 4.5, 3.5, 2.5 and 1.5
        // give (3.5, 4.5) and (1.5, 2.5).
        pairs[1][0] = k[3];
        pairs[1][1] = k[2];
        nseg = 2;
        if (tor->r2 > tor->r1) {
            // A spindle torus: a crossing between the sheets joins both segments into one.
            point_t p;
            VJOIN1(p, rp->r_pt, tor->r1 * k[1], rp->r_dir);
            // The cusps lie at distance sqrt(r2^2 - r1^2) from the centre, and points of the inner
            // sheet are nearer than that. With r1 = 1 and r2 = 2 the limit is 1.732: a ray in the
            // sweep plane through the centre crosses at distances 3, 1, 1 and 3, so k[1] is on the
            // inner sheet and one segment of length 6 remains.
            if (DIST_PNT_PNT_SQ(tor->V, p) < tor->r2 * tor->r2 - tor->r1 * tor->r1) {
                pairs[0][0] = k[3];
                nseg = 1;
            }
        }
    } else {
        pairs[0][0] = k[1];
    }

    // Without a list head the hits are counted but no segment is taken. The result counts hits,
    // two per segment.
    if (!seghead) return 2 * nseg;
    struct resource *resp = (ap && ap->a_resource) ? ap->a_resource : &rt_uniresource;
    for (int s = 0; s < nseg; s++) {
        struct seg *segp;
        RT_GET_SEG(segp, resp);
        segp->seg_stp = stp;
        set_hit(&segp->seg_in, ur, pairs[s][0], tor->r1, s);
        set_hit(&segp->seg_out, ur, pairs[s][1], tor->r1, s);
        zu_list_insert(&seghead->l, &segp->l);
    }
    return 2 * nseg;
}

void rt_tor_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                  struct application *ap) {
    if (!stp || !stp[0] || !rp || !segp || !ap) return;
    ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    for (int i = 0; i < n; i++) segp[i].seg_stp = stp[i];
    const double tol = dist_tol(ap);
    for (int i = 0; i < n; i++) {
        if (!stp[i] || !rp[i]) {
            segp[i].seg_stp = nullptr;
            continue;
        }
        const tor_specific *tor = specific_of(stp[i]);
        UnitRay ur;
        double k[4];
        zn_complex_t val[4];
        const int kept = quartic_hits(tor, rp[i], tol, "tor", &ur, k, val);
        // A null seg_stp marks a miss in this slot. That covers no hit, a solver failure and an
        // odd number of roots.
        if (kept != 2 && kept != 4) {
            segp[i].seg_stp = nullptr;
            continue;
        }
        // One slot per ray: the far pair of four roots.
        std::sort(k, k + kept, std::greater<double>());
        segp[i].seg_in.hit_magic = segp[i].seg_out.hit_magic = RT_HIT_MAGIC;
        segp[i].seg_in.hit_dist = k[1] * tor->r1;
        segp[i].seg_out.hit_dist = k[0] * tor->r1;
        VJOIN1(segp[i].seg_in.hit_vpriv, ur.pp, k[1], ur.dp);
        VJOIN1(segp[i].seg_out.hit_vpriv, ur.pp, k[0], ur.dp);
    }
}

void rt_tor_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    const tor_specific *tor = specific_of(stp);
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    const double x = hitp->hit_vpriv[X], y = hitp->hit_vpriv[Y], z = hitp->hit_vpriv[Z];
    const double w = x * x + y * y + z * z + 1.0 - tor->alpha * tor->alpha;
    vect_t n;
    // This is the gradient of the surface equation without its common factor 4. With alpha = 0.5,
    // the point (1.5,0,0) has w = 3 and a normal along +x, while (0.5,0,0) has w = 1 and a normal
    // along -x, into the hole and so out of the tube.
    VSET(n, x * (w - 2.0), y * (w - 2.0), z * w);
    VUNITIZE(n);
    MAT4X3VEC(hitp->hit_normal, tor->invR, n);
}

void rt_tor_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp) {
    const tor_specific *tor = specific_of(stp);
    const double nx = tor->N[X], ny = tor->N[Y], nz = tor->N[Z];
    vect_t w;
    // hit_point is filled in by rt_tor_norm, which must run before this.
    VSUB2(w, hitp->hit_point, tor->V);

    // Project the hit onto the sweep plane along N, dividing by the largest usable component.
    double x1, y1, z1;
    // The divisor is the first of nz, ny and nx whose size passes 1e-5. A unit normal has at least
    // one such component, so the last branch can divide by nx.
    if (!NEAR_ZERO(nz, 1e-5)) {
        z1 = w[Z] * (nx * nx + ny * ny) - w[X] * nx * nz - w[Y] * ny * nz;
        x1 = w[X] + nx * (z1 - w[Z]) / nz;
        y1 = w[Y] + ny * (z1 - w[Z]) / nz;
    } else if (!NEAR_ZERO(ny, 1e-5)) {
        y1 = w[Y] * (nx * nx + nz * nz) - w[X] * nx * ny - w[Z] * ny * nz;
        x1 = w[X] + nx * (y1 - w[Y]) / ny;
        z1 = w[Z] + nz * (y1 - w[Y]) / ny;
    } else {
        x1 = w[X] * (ny * ny + nz * nz) - w[Y] * nx * ny - w[Z] * nz * nx;
        y1 = w[Y] + ny * (x1 - w[X]) / nx;
        z1 = w[Z] + nz * (x1 - w[X]) / nx;
    }
    const double d = sqrt(x1 * x1 + y1 * y1 + z1 * z1);
    // d is the distance from the axis. c1 is the curvature along the sweep and c2 the one around
    // the tube; negative means bending away from the normal. With r1 = 4 and r2 = 1, c1 is -1/5 at
    // the outer rim (d = 5), 0 on top (d = 4) and 1/3 at the inner rim (d = 3).
    cvp->c1 = (tor->r1 - d) / (d * tor->r2);
    cvp->c2 = -1.0 / tor->r2;

    vect_t u, nxu;
    VSET(u, x1 / d, y1 / d, z1 / d);
    VCROSS(nxu, tor->N, u);
    VCROSS(cvp->pdir, nxu, hitp->hit_normal);
    VUNITIZE(cvp->pdir);
}

void rt_tor_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
               struct uv_coords *uvp) {
    if (ap) ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    const tor_specific *tor = specific_of(stp);
    if (!hitp || !uvp) return;
    ZU_CK_MAGIC(hitp, RT_HIT_MAGIC, "struct hit");
    vect_t rel, p;
    VSUB2(rel, hitp->hit_point, tor->V);
    MAT4X3VEC(p, tor->SoR, rel);
    // atan2 covers -pi to pi, so u runs from 0 to 1: the a axis gets 0.5 and the b axis 0.75.
    uvp->uv_u = atan2(p[Y], p[X]) * (1.0 / (2.0 * M_PI)) + 0.5;
    vect_t rho, w;
    VSET(rho, p[X], p[Y], 0.0);
    VUNITIZE(rho);
    // In the unit frame the sweep radius is 1, so the unit vector rho is itself the centre of the
    // tube circle. The angle around it gives v = 0.5 at the outer rim and 0.75 on the side of the
    // normal.
    VSUB2(w, p, rho);
    VUNITIZE(w);
    uvp->uv_v = atan2(w[Z], VDOT(w, rho)) * (1.0 / (2.0 * M_PI)) + 0.5;
}

void rt_tor_print(const struct soltab *stp) {
    // A solid that was never prepared has nothing to print.
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    if (!stp->st_specific) return;
    const tor_specific *tor = specific_of(stp);
    zu_log("r2/r1 (alpha) = %f\n", tor->alpha);
    zu_log("r1 = %f\n", tor->r1);
    zu_log("r2 = %f\n", tor->r2);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "V", tor->V[X], tor->V[Y], tor->V[Z]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "N", tor->N[X], tor->N[Y], tor->N[Z]);
    zn_mat_print("S o R", tor->SoR);
    zn_mat_print("invR", tor->invR);
}

void rt_tor_free(struct soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    if (!stp->st_specific) return;
    zu_free(stp->st_specific, "struct tor_specific");
    // Clearing the pointer lets a second call return early and tells rt_tor_print that there is
    // nothing to print.
    stp->st_specific = nullptr;
}

}  // extern "C"

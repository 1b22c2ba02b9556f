// Ellipsoid preparation and ray queries: the ray is taken into the space in which the solid is
// the unit sphere at the origin, where its hits are the roots of a quadratic.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/ell.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "ell_private.h"

namespace {

// Prepares an ellipsoid once into an ell_specific and then answers ray queries from it.
// Preparation hangs that record on st_specific, where the later routines find it through
// specific_of until rt_ell_free releases it. The shot routines store only distances in their
// segments. rt_ell_norm turns a distance into a point and a normal and leaves a scale in
// hit_vpriv[0], so it has to run before rt_ell_curve, which needs the normal and scale, and before
// rt_ell_uv, which needs the point.
constexpr zn_tol kStdTol = ZN_TOL_INIT_STD;

const char *solid_name(const soltab *stp) {
    // Falls back to a fixed name so that messages can be logged for a solid with no directory
    // entry.
    return (stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "_unnamed_";
}

const ell_specific *specific_of(const soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    // Only the soltab's magic is checked here; the cast relies on a successful rt_ell_prep having
    // filled st_specific.
    return static_cast<const ell_specific *>(stp->st_specific);
}

// The entry and exit distances of the ray (pt, dir) through the prepared ellipsoid; false for a
// miss. The distances are model-space ones: the direction is not renormalised after mapping.
bool intersect(const ell_specific *ell, const xray *rp, double *in, double *out) {
    vect_t dprime, pprime, rel;
    MAT4X3VEC(dprime, ell->ell_SoR, rp->r_dir);
    VSUB2(rel, rp->r_pt, ell->ell_V);
    MAT4X3VEC(pprime, ell->ell_SoR, rel);

    // Solve |p' + k d'|^2 = 1 for the two hit distances.
    const double dd = VDOT(dprime, dprime);
    const double pd = VDOT(pprime, dprime);
    // For an ellipsoid at the origin with |A| = 2 along x and a ray from x = -10 with direction
    // +x, p' is -5 and d' is 0.5. Then dd = 0.25, pd = -2.5 and disc = 6.25 - 0.25 * 24 = 0.25,
    // giving distances 8 and 12, which are the points x = -2 and x = 2.
    const double disc = pd * pd - dd * (VDOT(pprime, pprime) - 1.0);
    // A grazing ray with disc = 0 still counts as a hit, with equal entry and exit. Distances may
    // be negative when the solid lies behind the ray's start; they are not filtered here.
    if (disc < 0.0) return false;
    const double root = sqrt(disc);
    const double k1 = (root - pd) / dd;
    const double k2 = (-pd - root) / dd;
    *in = fmin(k1, k2);
    *out = fmax(k1, k2);
    return true;
}

}  // namespace

extern "C" {

int rt_ell_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    RT_CK_DB_INTERNAL(ip);
    auto *eip = static_cast<const rt_ell_internal *>(ip->idb_ptr);
    RT_ELL_CK_MAGIC(eip);
    if (rtip) ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    // Without an rt_i the standard tolerances apply, so a solid can be prepared on its own.
    const zn_tol *tol = rtip ? &rtip->rti_tol : &kStdTol;

    // A zero return means the sphere code has taken the solid, and no ell_specific is made for it
    // here. Any other result goes on to the general ellipsoid.
    if (rt_sph_prep(stp, ip, rtip) == 0) return 0;

    const double magsq[3] = {MAGSQ(eip->A), MAGSQ(eip->B), MAGSQ(eip->C)};
    const char *who = "rt_ell_prep():  ell";
    // Must precede the divisions by axis length below. Both axis checks also come before the
    // allocation, so a rejected solid leaves nothing to free.
    if (!ell::axes_long_enough(who, solid_name(stp), magsq, tol)) return 1;

    // The axes must be perpendicular within the distance tolerance.
    vect_t u[3];
    VSCALE(u[0], eip->A, 1.0 / sqrt(magsq[0]));
    VSCALE(u[1], eip->B, 1.0 / sqrt(magsq[1]));
    VSCALE(u[2], eip->C, 1.0 / sqrt(magsq[2]));
    if (!ell::axes_perpendicular(who, solid_name(stp), u, tol)) return 1;
    const double magsq_a = magsq[0], magsq_b = magsq[1], magsq_c = magsq[2];
    const fastf_t *au = u[0], *bu = u[1], *cu = u[2];

    auto *ell =
        static_cast<ell_specific *>(zu_calloc(1, sizeof(ell_specific), "struct ell_specific"));
    VMOVE(ell->ell_V, eip->V);
    VMOVE(ell->ell_Au, au);
    VMOVE(ell->ell_Bu, bu);
    VMOVE(ell->ell_Cu, cu);
    VSET(ell->ell_invsq, 1.0 / magsq_a, 1.0 / magsq_b, 1.0 / magsq_c);

    // S o R: rows A/|A|^2, B/|B|^2, C/|C|^2, no translation.
    mat_t r;
    MAT_IDN(r);
    VMOVE(&r[0], au);
    VMOVE(&r[4], bu);
    VMOVE(&r[8], cu);
    MAT_IDN(ell->ell_SoR);
    // Dividing by the squared length both projects onto the axis and scales by its length. For A =
    // (2, 0, 0) the row is (0.5, 0, 0), so the tip of A maps to 1.
    VSCALE(&ell->ell_SoR[0], eip->A, ell->ell_invsq[0]);
    VSCALE(&ell->ell_SoR[4], eip->B, ell->ell_invsq[1]);
    VSCALE(&ell->ell_SoR[8], eip->C, ell->ell_invsq[2]);

    // invRSSR = R^T diag(invsq) R.
    MAT_IDN(ell->ell_invRSSR);
    // Only the upper 3x3 part is written; the rest stays as MAT_IDN set it. r[4 * k + i] reads
    // column i of R, which supplies the transpose on the left. Applied to a point relative to V,
    // the product gives half the gradient of the surface equation, hence the normal's direction.
    // Axis-aligned lengths 2, 1, 1 give the diagonal 0.25, 1, 1.
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            double sum = 0.0;
            for (int k = 0; k < 3; k++) sum += r[4 * k + i] * ell->ell_invsq[k] * r[4 * k + j];
            ell->ell_invRSSR[4 * i + j] = sum;
        }
    }
    stp->st_specific = ell;

    VMOVE(stp->st_center, eip->V);
    // With perpendicular axes no surface point is further from V than the longest axis, so the
    // bounding sphere is exact. rt_ell_uv also divides by this radius.
    const double radius = sqrt(fmax(magsq_a, fmax(magsq_b, magsq_c)));
    stp->st_aradius = stp->st_bradius = radius;

    if (rt_ell_bbox(ip, &stp->st_min, &stp->st_max, tol) != 0) return 1;
    return 0;
}

int rt_ell_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead) {
    const ell_specific *ell = specific_of(stp);
    double in, out;
    if (!intersect(ell, rp, &in, &out)) return 0;

    // The result 2 counts the two surface crossings, entry and exit, and is the same whether or
    // not a segment is recorded.
    if (!seghead) return 2;  // asked only whether the ray hits
    // A caller without its own resource draws segments from the global rt_uniresource.
    struct resource *resp = (ap && ap->a_resource) ? ap->a_resource : &rt_uniresource;
    struct seg *segp;
    RT_GET_SEG(segp, resp);
    segp->seg_stp = stp;
    segp->seg_in.hit_magic = RT_HIT_MAGIC;
    segp->seg_in.hit_dist = in;
    // The solid has a single surface, so its number is 0 at both ends.
    segp->seg_in.hit_surfno = 0;
    segp->seg_out.hit_magic = RT_HIT_MAGIC;
    segp->seg_out.hit_dist = out;
    segp->seg_out.hit_surfno = 0;
    zu_list_insert(&seghead->l, &segp->l);
    return 2;
}

void rt_ell_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                  struct application *ap) {
    if (ap) ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    for (int i = 0; i < n; i++) {
        // A null solid skips the entry and leaves segp[i] exactly as the caller set it, unlike a
        // miss, which is marked by a null seg_stp.
        if (!stp[i]) continue;
        double in, out;
        // The null test on rp[i] has to stay first, because intersect reads the ray at once.
        if (!rp[i] || !intersect(specific_of(stp[i]), rp[i], &in, &out)) {
            segp[i].seg_stp = nullptr;
            continue;
        }
        segp[i].seg_stp = stp[i];
        segp[i].seg_in.hit_magic = RT_HIT_MAGIC;
        segp[i].seg_in.hit_dist = in;
        segp[i].seg_in.hit_surfno = 0;
        segp[i].seg_out.hit_magic = RT_HIT_MAGIC;
        segp[i].seg_out.hit_dist = out;
        segp[i].seg_out.hit_surfno = 0;
    }
}

void rt_ell_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    const ell_specific *ell = specific_of(stp);
    vect_t rel, n;
    // Needs hit_dist from a shot. For |A| = 2 along x and a hit at its tip, rel = (2, 0, 0) gives
    // n = (0.5, 0, 0), so s = 2 and the unit normal is (1, 0, 0).
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    VSUB2(rel, hitp->hit_point, ell->ell_V);
    MAT4X3VEC(n, ell->ell_invRSSR, rel);
    const double s = 1.0 / MAGNITUDE(n);
    VSCALE(hitp->hit_normal, n, s);
    // Kept for the curvature.
    hitp->hit_vpriv[0] = s;
}

void rt_ell_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp) {
    const ell_specific *ell = specific_of(stp);
    vect_t u, v, mu, mv;
    zn_vec_ortho(u, hitp->hit_normal);
    // The normal and u are perpendicular unit vectors, so v is a unit vector too and needs no
    // normalising.
    VCROSS(v, hitp->hit_normal, u);

    // The second fundamental form in the (u, v) frame of the tangent plane.
    MAT4X3VEC(mu, ell->ell_invRSSR, u);
    MAT4X3VEC(mv, ell->ell_invRSSR, v);
    const double s = hitp->hit_vpriv[0];
    // The scale s makes up for the unnormalised gradient, and the minus sign makes a convex
    // surface with an outward normal curve negatively. At the tip of A with lengths 2, 1, 1, s = 2
    // and u * M * u = 1, so both curvatures come out as -2, in size |A| / |B|^2.
    const double a = -s * VDOT(u, mu);
    const double b = -s * VDOT(v, mu);
    const double c = -s * VDOT(v, mv);

    vect_t vec1, vec2;
    zn_eigen2x2(&cvp->c1, &cvp->c2, vec1, vec2, a, b, c);
    // The eigenvector is expressed in (u, v) coordinates, so it is carried back into model space
    // before being stored.
    VCOMB2(cvp->pdir, vec1[X], u, vec1[Y], v);
    VUNITIZE(cvp->pdir);
}

void rt_ell_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
               struct uv_coords *uvp) {
    const ell_specific *ell = specific_of(stp);
    if (ap) ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");

    // Longitude and latitude of the hit on the unit sphere.
    vect_t rel, p;
    VSUB2(rel, hitp->hit_point, ell->ell_V);
    MAT4X3VEC(p, ell->ell_SoR, rel);
    // Angles run from -pi to pi, so the negative half is shifted up by one turn: -90 degrees gives
    // -0.25 and becomes 0.75.
    uvp->uv_u = zn_atan2(p[Y], p[X]) * (1.0 / (2.0 * M_PI));
    if (uvp->uv_u < 0.0) uvp->uv_u += 1.0;
    // Latitude maps to 0 at the -C pole, 0.5 on the equator and 1 at the +C pole.
    uvp->uv_v = zn_atan2(p[Z], sqrt(p[X] * p[X] + p[Y] * p[Y])) * (1.0 / M_PI) + 0.5;

    const double rbeam = ap ? ap->a_rbeam : 0.0;
    const double diverge = ap ? ap->a_diverge : 0.0;
    // The beam's radius at the hit as a fraction of the bounding sphere's circumference. With
    // rbeam 0.5, diverge 0.001, distance 500 and radius 10, this is 1 / 62.8, about 0.016. A null
    // ap gives zero.
    uvp->uv_du = uvp->uv_dv =
        (rbeam + diverge * hitp->hit_dist) * (1.0 / (2.0 * M_PI)) / stp->st_aradius;
}

void rt_ell_print(const struct soltab *stp) {
    const ell_specific *ell = specific_of(stp);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "V", ell->ell_V[X], ell->ell_V[Y], ell->ell_V[Z]);
    zn_mat_print("S o R", ell->ell_SoR);
    zn_mat_print("invRSSR", ell->ell_invRSSR);
}

void rt_ell_free(struct soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    // A solid with nothing attached is accepted, and clearing the pointer below makes a second
    // call harmless.
    if (!stp->st_specific) return;
    zu_free(stp->st_specific, "struct ell_specific");
    stp->st_specific = nullptr;
}

}  // extern "C"

// Superellipsoid preparation and ray queries. Rays, normals and the box treat the solid as its
// axis ellipsoid: in the unit frame p = SoR (P - V) it is the unit sphere, and a ray meets it at
// the real roots of one quadratic. The exponents are checked here and kept for the record.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/poly_roots.h>
#include <tracer/prim/superell.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/poly.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <algorithm>
#include <atomic>

#include "superell_private.h"

namespace {

// Turns a superellipsoid record into prepared matrices and uses them to answer rays.
// rt_superell_prep validates the axes, builds a superell_specific and hangs it on the soltab; the
// shot and normal functions only read it, so prep must have succeeded first. A shot moves the ray
// into the unit frame, solves the quadratic and stores entry and exit distances in a segment, and
// rt_superell_norm later turns such a distance into a point and a normal. rt_superell_free
// releases the prepared data. The one state shared between rays is an atomic counter that limits
// log output.
constexpr double kLargeExponent = 10000.0;
// Roots whose imaginary part is this small count as real (a fixed amount, not a tolerance).
constexpr double kImagTol = 0.001;
// Used by prep when it is called without an rt_i to take tolerances from.
constexpr zn_tol kStdTol = ZN_TOL_INIT_STD;

// How many more two-root hits are reported in this process.
std::atomic<int> realroot_reports{10};

// Checks only the soltab's magic. The result is null before prep and after rt_superell_free.
const superell_specific *specific_of(const soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    return static_cast<const superell_specific *>(stp->st_specific);
}

const char *solid_name(const soltab *stp) {
    return (stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "_unnamed_";
}

// Takes one report from the counter; false once it has run out.
bool take_report() {
    int left = realroot_reports.load();
    // A failed exchange reloads left, so the loop retries with the current count. Testing for a
    // positive value each time keeps the counter from dropping below zero when several threads
    // compete for the last report.
    while (left > 0)
        if (realroot_reports.compare_exchange_weak(left, left - 1)) return true;
    return false;
}

}  // namespace

extern "C" {

int rt_superell_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                     const struct zn_tol *tol) {
    (void)tol;
    const rt_superell_internal *sip = superell::record_of(ip);
    for (int k = 0; k < 3; k++) {
        // The half-width of an ellipsoid along a coordinate axis is the root of the summed squares
        // of its axes' components there. With A (3, 4, 0), B (-4, 3, 0), C (0, 0, 2) and V at the
        // origin, the box runs from (-5, -5, -2) to (5, 5, 2).
        const double h =
            sqrt(sip->A[k] * sip->A[k] + sip->B[k] * sip->B[k] + sip->C[k] * sip->C[k]);
        (*min)[k] = sip->V[k] - h;
        (*max)[k] = sip->V[k] + h;
    }
    return 0;
}

// Returns 0 when the solid is ready and 1 when it is refused. Each refusal comes before the
// allocation and before any write to stp, so there is nothing to undo.
int rt_superell_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    const rt_superell_internal *sip = superell::record_of(ip);
    if (rtip) ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    const zn_tol *tol = rtip ? &rtip->rti_tol : &kStdTol;
    const char *name = solid_name(stp);

    // These are squared lengths, which is why they are compared with dist_sq and not with dist.
    const double ma = MAGSQ(sip->A), mb = MAGSQ(sip->B), mc = MAGSQ(sip->C);
    // Written so that an axis that is no number is refused as well.
    if (!(ma >= tol->dist_sq) || !(mb >= tol->dist_sq) || !(mc >= tol->dist_sq)) {
        zu_log("rt_superell_prep():  superell(%s) near-zero length A(%g), B(%g), or C(%g) vector\n",
               name, ma, mb, mc);
        return 1;
    }
    // Exponents out of range are only reported, here and in the next test; preparation goes on.
    if (sip->n < tol->dist || sip->e < tol->dist)
        zu_log(
            "rt_superell_prep():  superell(%s) near-zero length <n, e> curvature (%g, %g) causes "
            "problems\n",
            name, sip->n, sip->e);
    if (sip->n > kLargeExponent || sip->e > kLargeExponent)
        zu_log(
            "rt_superell_prep():  superell(%s) very large <n, e> curvature (%g, %g) causes "
            "problems\n",
            name, sip->n, sip->e);

    // The axes are made unit length so that the dot products below are plain cosines, independent
    // of the size of the solid.
    vect_t au, bu, cu;
    VMOVE(au, sip->A);
    VUNITIZE(au);
    VMOVE(bu, sip->B);
    VUNITIZE(bu);
    VMOVE(cu, sip->C);
    VUNITIZE(cu);
    const struct {
        const fastf_t *p, *q;
        const char *fmt;
    } pairs[3] = {
        {au, bu, "rt_superell_prep():  superell(%s) A not perpendicular to B, f=%f\n"},
        {bu, cu, "rt_superell_prep():  superell(%s) B not perpendicular to C, f=%f\n"},
        {au, cu, "rt_superell_prep():  superell(%s) A not perpendicular to C, f=%f\n"},
    };
    for (const auto &pr : pairs) {
        const double f = VDOT(pr.p, pr.q);
        // Negating the accepted range also refuses a dot product that is not a number. Axes one
        // degree off square give f of about 0.017, which fails under a dist of 0.0005.
        if (!(f > -tol->dist && f < tol->dist)) {
            zu_log(pr.fmt, name, f);
            return 1;
        }
    }

    // From here on nothing fails. The block belongs to stp through st_specific until
    // rt_superell_free.
    auto *sp = static_cast<superell_specific *>(
        zu_calloc(1, sizeof(superell_specific), "superell_specific"));
    VMOVE(sp->superell_V, sip->V);
    VMOVE(sp->superell_Au, au);
    VMOVE(sp->superell_Bu, bu);
    VMOVE(sp->superell_Cu, cu);
    sp->superell_n = sip->n;
    sp->superell_e = sip->e;
    sp->superell_invmsAu = 1.0 / ma;
    sp->superell_invmsBu = 1.0 / mb;
    sp->superell_invmsCu = 1.0 / mc;
    VSET(sp->superell_invmsq, 1.0 / ma, 1.0 / mb, 1.0 / mc);

    mat_t r, s, sr;
    // Starting from the identity leaves the fourth row and column neutral, since the moves below
    // set only three entries in each row.
    MAT_IDN(r);
    VMOVE(&r[0], au);
    VMOVE(&r[4], bu);
    VMOVE(&r[8], cu);
    // The rows are perpendicular unit vectors, so the transpose is the inverse.
    zn_mat_trn(sp->superell_invR, r);
    MAT_IDN(s);
    s[0] = sp->superell_invmsq[0];
    s[5] = sp->superell_invmsq[1];
    s[10] = sp->superell_invmsq[2];
    zn_mat_mul(sr, s, r);
    // The product takes a relative point into the axis frame, divides each coordinate by its
    // squared axis length and turns the result back, giving half the gradient of the ellipsoid
    // equation. With axis-aligned lengths 2, 1, 1, the surface point (1.2, 0.8, 0) gives (0.3,
    // 0.8, 0).
    zn_mat_mul(sp->superell_invRSSR, sp->superell_invR, sr);
    MAT_IDN(sp->superell_SoR);
    // Dividing by the squared length makes the tip of an axis map to 1: for A (2, 0, 0) the row is
    // (0.5, 0, 0), and the point (2, 0, 0) gives 1.
    VSCALE(&sp->superell_SoR[0], sip->A, sp->superell_invmsq[0]);
    VSCALE(&sp->superell_SoR[4], sip->B, sp->superell_invmsq[1]);
    VSCALE(&sp->superell_SoR[8], sip->C, sp->superell_invmsq[2]);
    stp->st_specific = sp;

    VMOVE(stp->st_center, sip->V);
    // The longest axis is the radius of the smallest sphere about V that holds the ellipsoid.
    stp->st_aradius = stp->st_bradius = sqrt(std::max({ma, mb, mc}));
    rt_superell_bbox(ip, &stp->st_min, &stp->st_max, tol);
    return 0;
}

// Returns 2 for a hit and 0 for a miss. With a null seghead a hit is still counted, but no segment
// is made.
int rt_superell_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                     struct seg *seghead) {
    const superell_specific *sp = specific_of(stp);
    const char *name = solid_name(stp);
    vect_t rel, p, d;
    VSUB2(rel, rp->r_pt, sp->superell_V);
    MAT4X3VEC(p, sp->superell_SoR, rel);
    MAT4X3VEC(d, sp->superell_SoR, rp->r_dir);
    // The length must be saved before the direction is made unit, because the roots are distances
    // in the unit frame and are divided by it later. For A (2, 0, 0), V at the origin and a ray
    // from (-10, 0, 0) along +x, p is (-5, 0, 0) and len is 0.5; the roots 4 and 6 become
    // distances 8 and 12.
    const double len = MAGNITUDE(d);
    VUNITIZE(d);

    zn_poly eq = ZN_POLY_INIT_ZERO;
    eq.dgr = 2;
    eq.cf[0] = VDOT(d, d);
    eq.cf[1] = 2.0 * VDOT(p, d);
    eq.cf[2] = VDOT(p, p) - 1.0;
    zn_complex_t val[2];
    const int n = rt_poly_roots(&eq, val, name);
    if (n == 0) return 0;
    if (n != 2) {
        zu_log("rt_superell_shot():  poly roots %d != 2\n", n);
        zn_pr_roots(name, val, n);
        return 0;
    }
    double k[2];
    int kept = 0;
    // A ray that misses gives a conjugate pair, and both roots are dropped. One that passes the
    // unit sphere by a hair, with an imaginary part below 0.001, keeps both with equal real parts
    // and counts as a hit of zero thickness.
    for (int i = 0; i < 2; i++)
        if (fabs(val[i].im) < kImagTol) k[kept++] = val[i].re;
    if (kept == 0) return 0;
    if (kept == 1) {
        zn_pr_roots(name, val, 2);
        return 0;
    }
    // The solver's order is not relied on: the smaller root has to be the entry.
    if (k[0] > k[1]) std::swap(k[0], k[1]);
    if (take_report()) zu_log("rt_superell_shot():  realroot in %f out %f\n", k[0], k[1]);
    if (!seghead) return 2;

    // Segments come from the application's resource when it has one, else from the shared
    // rt_uniresource.
    struct resource *resp = (ap && ap->a_resource) ? ap->a_resource : &rt_uniresource;
    struct seg *segp;
    RT_GET_SEG(segp, resp);
    segp->seg_stp = stp;
    segp->seg_in.hit_magic = RT_HIT_MAGIC;
    // Distances are not clipped at the ray's start, so a ray that begins inside the solid gets a
    // negative entry distance.
    segp->seg_in.hit_dist = k[0] / len;
    segp->seg_out.hit_magic = RT_HIT_MAGIC;
    segp->seg_out.hit_dist = k[1] / len;
    zu_list_insert(&seghead->l, &segp->l);
    return 2;
}

// Needs hit_dist already set by the shot, and fills in hit_point before the normal, which is
// computed from it.
void rt_superell_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    const superell_specific *sp = specific_of(stp);
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    vect_t rel;
    VSUB2(rel, hitp->hit_point, sp->superell_V);
    MAT4X3VEC(hitp->hit_normal, sp->superell_invRSSR, rel);
    // A point on the surface is never the centre, so the length divided by is not zero.
    const double m = MAGNITUDE(hitp->hit_normal);
    VSCALE(hitp->hit_normal, hitp->hit_normal, 1.0 / m);
}

void rt_superell_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp) {
    if (!cvp || !hitp || !stp) return;
    ZU_CK_MAGIC(hitp, RT_HIT_MAGIC, "struct hit");
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    zu_log("called rt_superell_curve()\n");
}

void rt_superell_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                    struct uv_coords *uvp) {
    if (ap) ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    if (!stp || !hitp || !uvp) return;
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    ZU_CK_MAGIC(hitp, RT_HIT_MAGIC, "struct hit");
    zu_log("called rt_superell_uv()\n");
}

void rt_superell_print(const struct soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    const superell_specific *sp = specific_of(stp);
    // A solid without prepared data prints nothing.
    if (!sp) return;
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "V", sp->superell_V[X], sp->superell_V[Y],
            sp->superell_V[Z]);
}

void rt_superell_free(struct soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    if (!stp->st_specific) return;
    zu_free(stp->st_specific, "superell_specific");
    // Clearing the pointer makes a second call return at the test above and not free the block
    // twice.
    stp->st_specific = nullptr;
}

}  // extern "C"

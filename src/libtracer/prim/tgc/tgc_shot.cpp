// Truncated general cone ray queries. The ray is taken into the canonical space of the prepared
// cone, where the lateral surface is x^2 Q^2 + y^2 R^2 - R^2 Q^2 = 0 (R, Q linear in z): a
// quadric when both ends have one eccentricity, else a quartic.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/poly_roots.h>
#include <tracer/prim/tgc.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/poly.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>

#include <atomic>

#include "tgc_private.h"

namespace {

constexpr double kDirZero = 1.0e-10;     // direction components below this are taken as 0
constexpr double kImagTol = 1.0e-5;      // a root with a smaller imaginary part is real
constexpr double kVshotImagTol = 1.0e-4;  // the same for the vector shot
constexpr double kCapCosine = 0.001;     // rays flatter than this to the ends skip the caps
constexpr int kMaxOddReports = 10;

// Odd root counts reported so far, by every cone and thread.
std::atomic<int> odd_reports{0};

const tgc_specific *specific_of(const soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    return static_cast<const tgc_specific *>(stp->st_specific);
}

// A ray in canonical space: unit direction d, start p, the scale from canonical parameters to
// model distances, and the start c of the same line nearest the origin (c = p - cor_proj d).
struct CanonRay {
    vect_t d, p, c;
    double t_scale;
    double cor_proj;
};

// Maps the ray; false when its canonical direction has no length.
bool to_canonical(const tgc_specific *tgc, const xray *rp, CanonRay *cr) {
    vect_t rel;
    MAT4X3VEC(cr->d, tgc->sc_sh_r, rp->r_dir);
    // sc_sh_r holds no translation, so the start point is taken relative to base_v before it is
    // mapped, while the direction is mapped as it is.
    VSUB2(rel, rp->r_pt, tgc->base_v);
    MAT4X3VEC(cr->p, tgc->sc_sh_r, rel);
    const double mag = MAGNITUDE(cr->d);
    if (mag < SMALL_FASTF) return false;
    // The direction is made unit length, so canonical parameters are canonical distances and
    // t_scale turns them back. On a circular cylinder of radius 2, a unit model ray across the
    // axis maps to length 0.5 and t_scale is 2: the canonical width 2 becomes a model distance of
    // 4.
    cr->t_scale = 1.0 / mag;
    VSCALE(cr->d, cr->d, cr->t_scale);
    // With d.z exactly 0, R and Q are constant along the ray and the cap tests are skipped,
    // instead of dividing by a tiny number.
    if (NEAR_ZERO(cr->d[Z], kDirZero)) cr->d[Z] = 0.0;
    // Solving from the point nearest the origin keeps the coefficients small for a distant start.
    // With p = (-1000, 0, 0) and d = (1, 0, 0), cor_proj is -1000 and c is the origin; roots of 1
    // and -1 become 1001 and 999 from p once the caller subtracts cor_proj.
    cr->cor_proj = VDOT(cr->d, cr->p);
    VJOIN1(cr->c, cr->p, -cr->cor_proj, cr->d);
    return true;
}

// The lateral roots of the ray c + t d, in t; their number. Quadratic when the ends share one
// eccentricity (and, with `check_lead`, its leading coefficient is not negligible).
int lateral_roots(const tgc_specific *tgc, const CanonRay &cr, bool check_lead, double imag_tol,
                  const char *name, double roots[4], int *solver_count) {
    // Each squared term is held as three coefficients with the highest power of t first, so index
    // 0 belongs to t^2. The quartic below keeps the same order.
    const double cam1 = tgc->c_over_a_m1, dbm1 = tgc->d_over_b_m1;
    // X = d.x t + c.x, Y = d.y t + c.y, R = cam1 d.z t + (cam1 c.z + 1), Q likewise with dbm1.
    const double x1 = cr.d[X], x0 = cr.c[X];
    const double y1 = cr.d[Y], y0 = cr.c[Y];
    const double r1 = cam1 * cr.d[Z], r0 = cam1 * cr.c[Z] + 1.0;
    const double q1 = dbm1 * cr.d[Z], q0 = dbm1 * cr.c[Z] + 1.0;
    const double xx[3] = {x1 * x1, 2.0 * x1 * x0, x0 * x0};
    const double yy[3] = {y1 * y1, 2.0 * y1 * y0, y0 * y0};
    const double rr[3] = {r1 * r1, 2.0 * r1 * r0, r0 * r0};
    const double qq[3] = {q1 * q1, 2.0 * q1 * q0, q0 * q0};
    if (solver_count) *solver_count = 0;

    // The t^2 coefficient disappears when the ray runs parallel to a line of the surface, such as
    // d = (0, 0, 1) on a cylinder. With check_lead such a ray goes to the quartic solver, because
    // the quadratic formula divides by this value.
    const double lead = xx[0] + yy[0] - rr[0];
    if (tgc->equal_ecc && (!check_lead || !NEAR_ZERO(lead, kDirZero))) {
        // Solve the quadratic X^2 + Y^2 - R^2 = 0.
        const double a = lead;
        // One eccentricity means R = Q, so the common factor R^2 drops out of the quartic.
        // Example: a cylinder with d = (1, 0, 0) and c.y = 0.6 gives a = 1, b = 0, e = -0.64, disc
        // = 2.56 and roots 0.8 and -0.8.
        const double b = xx[1] + yy[1] - rr[1];
        const double e = xx[2] + yy[2] - rr[2];
        const double disc = b * b - 4.0 * a * e;
        if (disc < 0.0) return 0;
        const double s = sqrt(disc);
        // Which root is larger depends on the sign of a, which is negative for rays steeper than
        // the cone's side, so callers must sort.
        roots[0] = (s - b) * (0.5 / a);
        roots[1] = -(b + s) * (0.5 / a);
        if (solver_count) *solver_count = 2;
        return 2;
    }

    // Solve the quartic X^2 Q^2 + Y^2 R^2 - R^2 Q^2 = 0.
    zn_poly eq = ZN_POLY_INIT_ZERO;
    // cf[i] gathers the products whose indices j and k add up to i, which makes cf[0] the t^4
    // coefficient and cf[4] the constant.
    eq.dgr = 4;
    for (int i = 0; i <= 4; i++) {
        double sum = 0.0;
        for (int j = 0; j <= 2; j++) {
            const int k = i - j;
            if (k < 0 || k > 2) continue;
            sum += xx[j] * qq[k] + yy[j] * rr[k] - rr[j] * qq[k];
        }
        eq.cf[i] = sum;
    }
    zn_complex_t val[4];
    const int found = rt_poly_roots(&eq, val, name);
    if (solver_count) *solver_count = found;
    int n = 0;
    // Complex roots are dropped here, so the returned number can be odd even though the solver
    // found four; solver_count keeps the number before this filter.
    for (int i = 0; i < found && i < 4; i++)
        if (NEAR_ZERO(val[i].im, imag_tol)) roots[n++] = val[i].re;
    return n;
}

// One candidate hit: canonical parameter and surface.
struct Cand {
    double k;
    int surf;
};

// Exchange sort into descending order of k: a pair moves only past a strictly larger k.
void sort_desc(Cand *c, int n) {
    for (int pass = n - 1; pass > 0; pass--)
        for (int i = 0; i < pass; i++)
            if (c[i].k < c[i + 1].k) std::swap(c[i], c[i + 1]);
}

void lateral_hit(hit *h, const CanonRay &cr, double k) {
    h->hit_magic = RT_HIT_MAGIC;
    // The canonical point is stored along with the distance because rt_tgc_norm and rt_tgc_curve
    // evaluate the surface there.
    h->hit_dist = cr.t_scale * k;
    h->hit_surfno = TGC_SURF_BODY;
    VJOIN1(h->hit_vpriv, cr.p, k, cr.d);
}

void cap_hit(hit *h, const CanonRay &cr, double k, int surf) {
    h->hit_magic = RT_HIT_MAGIC;
    // hit_vpriv is left unset for caps; the normal and curvature code reads it only for
    // TGC_SURF_BODY.
    h->hit_dist = cr.t_scale * k;
    h->hit_surfno = surf;
}

bool in_base(const CanonRay &cr, double k) {
    // The height is not checked: k must already be the parameter where the ray meets z = 0. The
    // rim counts as inside.
    const double x = cr.p[X] + cr.d[X] * k, y = cr.p[Y] + cr.d[Y] * k;
    return x * x + y * y <= 1.0;
}

bool in_top(const tgc_specific *tgc, const CanonRay &cr, double k) {
    const double x = cr.p[X] + cr.d[X] * k, y = cr.p[Y] + cr.d[Y] * k;
    // The top ellipse has canonical semi-axes |C|/|A| and |D|/|B|. With |A| = 2 and |C| = 1 the
    // factor is 4, so x = 0.5 lies on the rim. A point top uses 1e6 and still accepts a ray within
    // 0.001 of the tip, so a ray through the apex has a cap to pair with.
    return x * x * tgc->aa_over_cc + y * y * tgc->bb_over_dd <= 1.0;
}

void report_odd(const soltab *stp, const xray *rp, const CanonRay &cr, const Cand *c, int n) {
    // The atomic increment gives each caller its own number, so one thread alone prints the
    // closing notice after ten full reports.
    const int seen = odd_reports.fetch_add(1);
    if (seen < kMaxOddReports) {
        zu_log("Root solver reported %d intersections != {0, 2, 4} on %s\n", n,
               tgc::solid_name(stp));
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "\tshooting point (units mm): ", rp->r_pt[X],
                rp->r_pt[Y], rp->r_pt[Z]);
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "\tshooting direction:        ",
                rp->r_dir[X], rp->r_dir[Y], rp->r_dir[Z]);
        for (int i = 0; i < n; i++) zu_log("\t%g", cr.t_scale * c[i].k);
        zu_log("\n");
    } else if (seen == kMaxOddReports) {
        zu_log("Too many grazings.  Suppressing further TGC odd hit reports.\n");
    }
}

// The lateral normal (not unit length) at canonical point (x, y, z).
void lateral_gradient(const tgc_specific *tgc, const vect_t cp, vect_t out) {
    const double x = cp[X], y = cp[Y], z = cp[Z];
    const double cam1 = tgc->c_over_a_m1, dbm1 = tgc->d_over_b_m1;
    const double r = 1.0 + cam1 * z, q = 1.0 + dbm1 * z;
    vect_t g;
    // Half the gradient of x^2 Q^2 + y^2 R^2 - R^2 Q^2. The halving matters to rt_tgc_curve, which
    // divides half the Hessian by this length. Gradients transform by the transpose of the point
    // mapping, hence the separate matrix.
    VSET(g, x * q * q, y * r * r, q * (x * x - r * r) * dbm1 + r * (y * y - q * q) * cam1);
    MAT4X3VEC(out, tgc->inv_r_trn_sh_sc, g);
}

}  // namespace

extern "C" {

// Collects lateral and cap crossings as candidates, sorts them by distance, makes their number
// even and turns neighbouring pairs into segments. Returns the number of segments added to
// seghead, 0 for a miss.
int rt_tgc_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead) {
    const tgc_specific *tgc = specific_of(stp);
    ZU_ASSERT(seghead != nullptr);
    CanonRay cr;
    if (!to_canonical(tgc, rp, &cr)) {
        vect_t d;
        MAT4X3VEC(d, tgc->sc_sh_r, rp->r_dir);
        zu_log("tgc(%s) dprime=(%g, %g, %g), t_scale=%e, miss.\n", tgc::solid_name(stp), d[X],
               d[Y], d[Z], MAGNITUDE(d));
        return 0;
    }
    // Directions this close to an axis are taken as on it; tiny offsets as none.
    if (NEAR_ZERO(cr.d[X], kDirZero)) cr.d[X] = 0.0;
    if (NEAR_ZERO(cr.d[Y], kDirZero)) cr.d[Y] = 0.0;
    for (int i = 0; i < 3; i++)
        if (NEAR_ZERO(cr.c[i], SMALL_FASTF)) cr.c[i] = 0.0;

    // Room for four lateral roots and two caps, the most that can be gathered below.
    Cand cand[6];
    int n = 0;
    double roots[4];
    const int nroots =
        lateral_roots(tgc, cr, true, kImagTol, tgc::solid_name(stp), roots, nullptr);
    for (int i = 0; i < nroots; i++) {
        const double k = roots[i] - cr.cor_proj;
        const double z = cr.p[Z] + cr.d[Z] * k;
        // The open interval leaves a crossing exactly on a rim to the cap tests, which include
        // their rims, so it is not counted twice.
        if (z > 0.0 && z < 1.0) cand[n++] = {k, TGC_SURF_BODY};
    }

    const double dir_dot_n = VDOT(tgc->top_normal, rp->r_dir);
    if (!NEAR_ZERO(cr.d[Z], SMALL_FASTF) && !NEAR_ZERO(dir_dot_n, kCapCosine)) {
        // The parameters where z reaches 0 and 1. With p.z = 2 and d.z = -1, the base is at 2 and
        // the top at 1.
        const double kb = -cr.p[Z] / cr.d[Z];
        if (in_base(cr, kb)) cand[n++] = {kb, TGC_SURF_BASE};
        const double kt = (1.0 - cr.p[Z]) / cr.d[Z];
        if (in_top(tgc, cr, kt)) cand[n++] = {kt, TGC_SURF_TOP};
    }
    sort_desc(cand, n);

    if (n == 1) {
        // A graze: a segment of no thickness.
        cand[1] = cand[0];
        // Raising the first entry keeps the descending order that the pairing below relies on.
        cand[0].k += SMALL_FASTF;
        n = 2;
    } else if (n & 1) {
        const double dist = (ap && ap->a_rt_i) ? ap->a_rt_i->rti_tol.dist : 0.0005;
        bool fixed = false;
        // The search runs from the near end of the ray and drops the nearer of the first two
        // candidates that almost coincide. One removal is enough to make the count even.
        for (int i = n - 1; i > 0; i--) {
            if (cand[i - 1].k - cand[i].k < dist) {
                for (int j = i; j < n - 1; j++) cand[j] = cand[j + 1];
                n--;
                fixed = true;
                break;
            }
        }
        if (!fixed && n == 3) {
            // With three well separated candidates the middle one is dropped, leaving the nearest
            // and farthest as one segment. Five have no such simple choice and are reported as a
            // miss.
            cand[1] = cand[2];
            n = 2;
        } else if (!fixed) {
            report_odd(stp, rp, cr, cand, n);
            return 0;
        }
    }
    if (n == 0) return 0;

    struct resource *resp = (ap && ap->a_resource) ? ap->a_resource : &rt_uniresource;
    int nseg = 0;
    // The order is descending, so the walk starts at the nearest crossing. For k = 9, 7, 4, 1 the
    // segments are 1 to 4 and then 7 to 9. An odd n would leave a crossing unpaired.
    for (int i = n - 1; i > 0; i -= 2) {
        struct seg *segp;
        RT_GET_SEG(segp, resp);
        segp->seg_stp = stp;
        // A cap's surface follows the ray's direction, not the cap that was tested.
        if (cand[i].surf == TGC_SURF_BODY)
            lateral_hit(&segp->seg_in, cr, cand[i].k);
        else
            cap_hit(&segp->seg_in, cr, cand[i].k, dir_dot_n <= 0.0 ? TGC_SURF_TOP : TGC_SURF_BASE);
        if (cand[i - 1].surf == TGC_SURF_BODY)
            lateral_hit(&segp->seg_out, cr, cand[i - 1].k);
        else
            cap_hit(&segp->seg_out, cr, cand[i - 1].k,
                    dir_dot_n <= 0.0 ? TGC_SURF_BASE : TGC_SURF_TOP);
        zu_list_insert(&seghead->l, &segp->l);
        nseg++;
    }
    return nseg;
}

// Handles one ray per solid and writes at most one segment for each, directly into segp[i]. A null
// seg_stp marks a miss, and the other fields of that entry then mean nothing.
void rt_tgc_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                  struct application *ap) {
    if (ap) ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    // A null solid therefore already reads as a miss when the main loop skips it.
    for (int i = 0; i < n; i++) segp[i].seg_stp = stp[i];

    for (int i = 0; i < n; i++) {
        if (!stp[i]) continue;
        const tgc_specific *tgc = specific_of(stp[i]);
        const char *name = tgc::solid_name(stp[i]);
        CanonRay cr;
        if (!to_canonical(tgc, rp[i], &cr)) {
            segp[i].seg_stp = nullptr;
            continue;
        }
        double roots[4];
        int solver_count = 0;
        int nroots = lateral_roots(tgc, cr, false, kVshotImagTol, name, roots, &solver_count);
        // Only the quartic can lose single roots to the imaginary-part filter; the quadratic gives
        // none or two.
        if (!tgc->equal_ecc && nroots >= 1 && nroots != 2 && nroots != 4) {
            zu_log("tgc:  reduced %d to %d roots\n", solver_count, nroots);
            zn_complex_t shown[4];
            for (int j = 0; j < nroots; j++) shown[j] = {roots[j], 0.0};
            zn_pr_roots("tgc", shown, nroots);
        }
        for (int j = 0; j < nroots; j++) roots[j] -= cr.cor_proj;
        if (nroots != 0 && nroots != 2 && nroots != 4) {
            zu_log("tgc(%s):  %d intersects != {0, 2, 4}\n", name, nroots);
            segp[i].seg_stp = nullptr;
            continue;
        }
        rt_pnt_sort(roots, nroots);
        int in_range = 0;
        double first = 0.0, second = 0.0;
        for (int j = 0; j < nroots; j++) {
            const double z = cr.p[Z] + cr.d[Z] * roots[j];
            if (!(z > 0.0 && z < 1.0)) continue;
            // The roots are in descending order, so first is the farther crossing and second the
            // nearer, which is why second becomes the entry point below.
            if (in_range == 0) first = roots[j];
            if (in_range == 1) second = roots[j];
            in_range++;
        }

        seg *sp = &segp[i];
        if (in_range == 1) {
            // One lateral crossing: the other end of the segment is a cap.
            double kc = 0.0;
            // Zero means that no cap was found, which relies on the cap surface codes being
            // nonzero.
            int surf = 0;
            if (!NEAR_ZERO(cr.d[Z], SMALL_FASTF)) {
                const double kb = -cr.p[Z] / cr.d[Z];
                const double kt = (1.0 - cr.p[Z]) / cr.d[Z];
                // The base is tried first, and the top is considered only when the ray misses the
                // base disc.
                if (in_base(cr, kb)) {
                    kc = kb;
                    surf = TGC_SURF_BASE;
                } else if (in_top(tgc, cr, kt)) {
                    kc = kt;
                    surf = TGC_SURF_TOP;
                }
            }
            if (!surf) {
                sp->seg_stp = nullptr;
                continue;
            }
            // The cap may lie on either side of the lateral crossing, so the smaller parameter
            // becomes the entry.
            if (kc < first) {
                cap_hit(&sp->seg_in, cr, kc, surf);
                lateral_hit(&sp->seg_out, cr, first);
            } else {
                lateral_hit(&sp->seg_in, cr, first);
                cap_hit(&sp->seg_out, cr, kc, surf);
            }
        } else if (in_range == 2) {
            lateral_hit(&sp->seg_in, cr, second);
            lateral_hit(&sp->seg_out, cr, first);
        } else {
            const double dir_dot_n = VDOT(tgc->top_normal, rp[i]->r_dir);
            bool both = false;
            double kb = 0.0, kt = 0.0;
            // With no lateral crossing between the ends, the ray hits only if it passes through
            // both caps.
            if (!NEAR_ZERO(cr.d[Z], SMALL_FASTF) && !NEAR_ZERO(dir_dot_n, kCapCosine)) {
                kb = -cr.p[Z] / cr.d[Z];
                kt = (1.0 - cr.p[Z]) / cr.d[Z];
                both = in_base(cr, kb) && in_top(tgc, cr, kt);
            }
            if (!both) {
                sp->seg_stp = nullptr;
                continue;
            }
            // A ray running against the top normal descends in z, so it enters through the top and
            // leaves through the base.
            if (dir_dot_n <= 0.0) {
                cap_hit(&sp->seg_in, cr, kt, TGC_SURF_TOP);
                cap_hit(&sp->seg_out, cr, kb, TGC_SURF_BASE);
            } else {
                cap_hit(&sp->seg_in, cr, kb, TGC_SURF_BASE);
                cap_hit(&sp->seg_out, cr, kt, TGC_SURF_TOP);
            }
        }
    }
}

// Must run before rt_tgc_uv and rt_tgc_curve, which read the hit_point and hit_normal set here. An
// unknown surface number is logged and leaves hit_normal as it was.
void rt_tgc_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    const tgc_specific *tgc = specific_of(stp);
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    switch (hitp->hit_surfno) {
        case TGC_SURF_BODY:
            lateral_gradient(tgc, hitp->hit_vpriv, hitp->hit_normal);
            VUNITIZE(hitp->hit_normal);
            break;
        case TGC_SURF_TOP:
            VMOVE(hitp->hit_normal, tgc->top_normal);
            break;
        case TGC_SURF_BASE:
            VREVERSE(hitp->hit_normal, tgc->top_normal);
            break;
        default:
            zu_log("rt_tgc_norm: bad surfno=%d\n", hitp->hit_surfno);
            break;
    }
}

void rt_tgc_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
               struct uv_coords *uvp) {
    if (ap) ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    const tgc_specific *tgc = specific_of(stp);
    vect_t rel, p;
    VSUB2(rel, hitp->hit_point, tgc->base_v);
    MAT4X3VEC(p, tgc->sc_sh_r, rel);
    const double x = p[X], y = p[Y], z = p[Z];
    switch (hitp->hit_surfno) {
        case TGC_SURF_BODY:
            // Dividing by the local radii, y by Q and x by R, keeps u constant along each
            // connecting line. With |A| = 2, |C| = 1 and z = 0.5, R is 0.75, so x = 0.75 and y = 0
            // give the angle 0 and u = 0.5.
            uvp->uv_u = atan2(y * tgc->mag_b / (tgc->mag_b * (1.0 - z) + tgc->mag_d * z),
                              x * tgc->mag_a / (tgc->mag_a * (1.0 - z) + tgc->mag_c * z)) /
                            (2.0 * M_PI) +
                        0.5;
            uvp->uv_v = z;
            break;
        case TGC_SURF_TOP: {
            const double xt = x * tgc->mag_a / tgc->mag_c, yt = y * tgc->mag_b / tgc->mag_d;
            uvp->uv_u = atan2(yt, xt) / (2.0 * M_PI) + 0.5;
            // v is 1 at the top rim and falls to 0 at the centre, while on the base it is 0 at the
            // rim and 1 at the centre. Both caps thus meet the body's v at their shared rims.
            uvp->uv_v = sqrt(xt * xt + yt * yt);
            break;
        }
        case TGC_SURF_BASE:
            uvp->uv_u = atan2(y, x) / (2.0 * M_PI) + 0.5;
            uvp->uv_v = 1.0 - sqrt(x * x + y * y);
            break;
        default:
            break;
    }
    // Rounding can push a coordinate slightly outside 0 to 1. The inner fmax also turns a result
    // that is not a number into 0.
    uvp->uv_u = fmin(1.0, fmax(0.0, uvp->uv_u));
    uvp->uv_v = fmin(1.0, fmax(0.0, uvp->uv_v));
    uvp->uv_du = uvp->uv_dv = 0.0;
}

void rt_tgc_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp) {
    const tgc_specific *tgc = specific_of(stp);
    if (hitp->hit_surfno != TGC_SURF_BODY) {
        // A cap is flat, so any direction perpendicular to the normal serves as the principal one.
        zn_vec_ortho(cvp->pdir, hitp->hit_normal);
        cvp->c1 = cvp->c2 = 0.0;
        return;
    }
    const double x = hitp->hit_vpriv[X], y = hitp->hit_vpriv[Y], z = hitp->hit_vpriv[Z];
    const double cam1 = tgc->c_over_a_m1, dbm1 = tgc->d_over_b_m1;
    const double r = 1.0 + cam1 * z, q = 1.0 + dbm1 * z;

    // Half the Hessian of the lateral function in canonical space, then in model space.
    mat_t m;
    MAT_ZERO(m);
    m[0] = q * q;
    m[2] = m[8] = 2.0 * q * dbm1 * x;
    m[5] = r * r;
    m[6] = m[9] = 2.0 * r * cam1 * y;
    m[10] = x * x * dbm1 * dbm1 + y * y * cam1 * cam1 - q * q * cam1 * cam1 - r * r * dbm1 * dbm1 -
            4.0 * cam1 * dbm1 * r * q;
    m[15] = 1.0;
    mat_t tmp, w;
    zn_mat_mul(tmp, m, tgc->sc_sh_r);
    // This forms S^T M S, with S the model-to-canonical matrix, so that w can be applied directly
    // to model vectors.
    zn_mat_mul(w, tgc->inv_r_trn_sh_sc, tmp);

    vect_t grad;
    lateral_gradient(tgc, hitp->hit_vpriv, grad);
    const double len = MAGNITUDE(grad);

    vect_t u, v, wu, wv;
    zn_vec_ortho(u, hitp->hit_normal);
    VCROSS(v, hitp->hit_normal, u);
    MAT4X3VEC(wu, w, u);
    MAT4X3VEC(wv, w, v);
    // Curvature along a tangent direction is the second derivative over the gradient length,
    // negative where the surface bends away from its outward normal. A circular cylinder of radius
    // 2 gives 1/4 over 1/2, so -1/2 around it and 0 along it.
    const double a = -VDOT(u, wu) / len;
    const double b = -VDOT(v, wu) / len;
    const double c = -VDOT(v, wv) / len;
    vect_t e1, e2;
    zn_eigen2x2(&cvp->c1, &cvp->c2, e1, e2, a, b, c);
    // The eigenvector is expressed in the u, v tangent frame and has to be brought back to model
    // space.
    VCOMB2(cvp->pdir, e1[X], u, e1[Y], v);
    VUNITIZE(cvp->pdir);
}

}  // extern "C"

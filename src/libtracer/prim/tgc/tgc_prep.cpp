// Truncated general cone preparation: the cone is checked, offered to the right elliptical
// cylinder, and mapped by rotation, shear and scale onto the canonical cone whose base is the
// unit circle at z = 0 and whose top lies at z = 1.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/tgc.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <utility>

#include "tgc_private.h"

namespace {

constexpr double kZeroLength = 1.0e-8;  // mm: a vector this short has no length
constexpr double kAngleTol = 0.001;     // cosine tolerance of the shape tests
constexpr double kEqualEcc = 1.0e-4;    // |a d - c b| below this: one eccentricity
constexpr double kPointTop = 1.0e6;     // aa_over_cc and bb_over_dd of a point top

// Builds the rotation whose rows are the unit A, unit B and the top normal, its transpose, and
// stores the top normal.
void rotate(const vect_t a, const vect_t b, const vect_t h, mat_t rot, mat_t inv_rot,
            tgc_specific *tgc) {
    vect_t ua, ub, uc;
    VMOVE(ua, a);
    VUNITIZE(ua);
    VMOVE(ub, b);
    VUNITIZE(ub);
    // The part of H perpendicular to the base plane.
    const double ha = VDOT(h, ua);
    const double hb = VDOT(h, ub);
    for (int i = 0; i < 3; i++) uc[i] = h[i] - ha * ua[i] - hb * ub[i];
    VUNITIZE(uc);
    VMOVE(tgc->top_normal, uc);

    MAT_IDN(rot);
    MAT_IDN(inv_rot);
    for (int j = 0; j < 3; j++) {
        rot[j] = ua[j];
        rot[4 + j] = ub[j];
        rot[8 + j] = uc[j];
        inv_rot[4 * j] = ua[j];
        inv_rot[4 * j + 1] = ub[j];
        inv_rot[4 * j + 2] = uc[j];
    }
}

// The shear along z that maps v onto (0, 0, v.z), its transpose and its inverse.
void shear(const vect_t v, mat_t sh, mat_t sh_trn, mat_t sh_inv) {
    MAT_IDN(sh);
    MAT_IDN(sh_trn);
    MAT_IDN(sh_inv);
    if (NEAR_ZERO(v[Z], SMALL_FASTF)) zu_bomb("rt_tgc_shear() divide by zero\n");
    sh[2] = -v[X] / v[Z];
    sh[6] = -v[Y] / v[Z];
    sh_trn[8] = sh[2];
    sh_trn[9] = sh[6];
    sh_inv[2] = -sh[2];
    sh_inv[6] = -sh[6];
}

const tgc_specific *specific_of(const soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    return static_cast<const tgc_specific *>(stp->st_specific);
}

}  // namespace

extern "C" {

int rt_tgc_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    rt_tgc_internal *tip = tgc::record_of(ip);
    if (rt_rec_prep(stp, ip, rtip) == 0) return 0;
    const char *name = tgc::solid_name(stp);

    const double mag_h = MAGNITUDE(tip->H);
    if (mag_h < kZeroLength) {
        zu_log("tgc(%s):  zero length H vector\n", name);
        return 1;
    }

    double magsq_a = MAGSQ(tip->A), magsq_b = MAGSQ(tip->B);
    double magsq_c = MAGSQ(tip->C), magsq_d = MAGSQ(tip->D);
    double mag_a = sqrt(magsq_a), mag_b = sqrt(magsq_b);
    double mag_c = sqrt(magsq_c), mag_d = sqrt(magsq_d);
    if (mag_a < kZeroLength && mag_c < kZeroLength) {
        zu_log("tgc(%s):  vectors A, C zero length\n", name);
        return 1;
    }
    if (mag_b < kZeroLength && mag_d < kZeroLength) {
        zu_log("tgc(%s):  vectors B, D zero length\n", name);
        return 1;
    }

    double prod_ab = mag_a * mag_b;
    double prod_cd = mag_c * mag_d;
    if (prod_ab <= SQRT_SMALL_FASTF) {
        if (prod_cd <= SQRT_SMALL_FASTF) {
            zu_log("tgc(%s):  Both ends degenerate\n", name);
            return 1;
        }
        // Put the point end at the top, in the caller's record too.
        VADD2(tip->V, tip->V, tip->H);
        VREVERSE(tip->H, tip->H);
        for (int i = 0; i < 3; i++) {
            std::swap(tip->A[i], tip->C[i]);
            std::swap(tip->B[i], tip->D[i]);
        }
        std::swap(magsq_a, magsq_c);
        std::swap(magsq_b, magsq_d);
        std::swap(mag_a, mag_c);
        std::swap(mag_b, mag_d);
        std::swap(prod_ab, prod_cd);
        zu_log("NOTE: tgc(%s): degenerate end exchanged\n", name);
    }

    vect_t axb;
    VCROSS(axb, tip->A, tip->B);
    // Written so that lengths that overflow (no number for the ratio) are refused too.
    if (!(fabs(VDOT(tip->H, axb)) / (mag_h * prod_ab) >= kAngleTol)) {
        zu_log("tgc(%s):  H lies in A-B plane\n", name);
        return 1;
    }
    if (prod_ab > SQRT_SMALL_FASTF) {
        const double dot = VDOT(tip->A, tip->B);
        const double f = dot / prod_ab;
        if (!(fabs(f) < kAngleTol)) {
            zu_log("tgc(%s):  A not perpendicular to B, f=%g\n", name, f);
            zu_log("tgc: dot=%g / a*b=%g\n", dot, prod_ab);
            return 1;
        }
    }
    if (prod_cd > SQRT_SMALL_FASTF) {
        const double dot = VDOT(tip->C, tip->D);
        const double f = dot / prod_cd;
        if (!(fabs(f) < kAngleTol)) {
            zu_log("tgc(%s):  C not perpendicular to D, f=%g\n", name, f);
            zu_log("tgc: dot=%g / c*d=%g\n", dot, prod_cd);
            return 1;
        }
    }
    if (mag_a * mag_c > SQRT_SMALL_FASTF) {
        const double f = 1.0 - VDOT(tip->A, tip->C) / (mag_a * mag_c);
        if (!(fabs(f) < kAngleTol)) {
            zu_log("tgc(%s):  A not parallel to C, f=%g\n", name, f);
            return 1;
        }
    }
    if (mag_b * mag_d > SQRT_SMALL_FASTF) {
        const double f = 1.0 - VDOT(tip->B, tip->D) / (mag_b * mag_d);
        if (!(fabs(f) < kAngleTol)) {
            zu_log("tgc(%s):  B not parallel to D, f=%g\n", name, f);
            return 1;
        }
    }

    auto *tgc =
        static_cast<tgc_specific *>(zu_calloc(1, sizeof(tgc_specific), "struct tgc_specific"));
    stp->st_specific = tgc;
    VMOVE(tgc->base_v, tip->V);
    tgc->mag_a = mag_a;
    tgc->mag_b = mag_b;
    tgc->mag_c = mag_c;
    tgc->mag_d = mag_d;

    if (rt_debug & RT_DEBUG_SOLIDS)
        zu_log("%s: a is %.20f, b is %.20f, c is %.20f, d is %.20f\n", name, magsq_a, magsq_b,
               magsq_c, magsq_d);

    tgc->aa_over_cc = (magsq_c < SMALL_FASTF) ? kPointTop : magsq_a / magsq_c;
    tgc->bb_over_dd = (magsq_d < SMALL_FASTF) ? kPointTop : magsq_b / magsq_d;
    tgc->equal_ecc = fabs(mag_a * mag_d - mag_c * mag_b) < kEqualEcc ? 1 : 0;

    mat_t rot, inv_rot;
    rotate(tip->A, tip->B, tip->H, rot, inv_rot, tgc);

    vect_t hprime;
    MAT4X3VEC(hprime, rot, tip->H);
    tgc->sheared_h = hprime[Z];

    tgc->c_over_a_m1 = mag_c / mag_a - 1.0;
    if (NEAR_ZERO(tgc->c_over_a_m1, SMALL_FASTF)) tgc->c_over_a_m1 = 0.0;
    tgc->d_over_b_m1 = mag_d / mag_b - 1.0;
    if (NEAR_ZERO(tgc->d_over_b_m1, SMALL_FASTF)) tgc->d_over_b_m1 = 0.0;

    // The check of H against the base plane keeps this height away from zero, except for
    // records whose lengths overflow, where the check itself gives no number: refuse them like
    // an H in the base plane rather than stop in the shear.
    if (!(fabs(hprime[Z]) >= SMALL_FASTF) || !isfinite(hprime[Z])) {
        zu_log("tgc(%s):  H lies in A-B plane\n", name);
        return 1;
    }
    mat_t sh, sh_trn, sh_inv;
    shear(hprime, sh, sh_trn, sh_inv);

    mat_t scale;
    MAT_IDN(scale);
    scale[0] = 1.0 / mag_a;
    scale[5] = 1.0 / mag_b;
    scale[10] = 1.0 / hprime[Z];

    mat_t tmp;
    zn_mat_mul(tmp, sh, rot);
    zn_mat_mul(tgc->sc_sh_r, scale, tmp);
    zn_mat_mul(tmp, sh_trn, scale);
    zn_mat_mul(tgc->inv_r_trn_sh_sc, inv_rot, tmp);

    const zn_tol *tol = rtip ? &rtip->rti_tol : nullptr;
    if (!stp->st_meth->ft_bbox || stp->st_meth->ft_bbox(ip, &stp->st_min, &stp->st_max, tol))
        return 1;
    tgc::radii_from_box(stp);
    return 0;
}

void rt_tgc_print(const struct soltab *stp) {
    const tgc_specific *tgc = specific_of(stp);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "V", tgc->base_v[X], tgc->base_v[Y],
            tgc->base_v[Z]);
    zu_log("mag sheared H = %f\n", tgc->sheared_h);
    zu_log("mag A = %f\n", tgc->mag_a);
    zu_log("mag B = %f\n", tgc->mag_b);
    zu_log("mag C = %f\n", tgc->mag_c);
    zu_log("mag D = %f\n", tgc->mag_d);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Top normal", tgc->top_normal[X],
            tgc->top_normal[Y], tgc->top_normal[Z]);
    zn_mat_print("Sc o Sh o R", tgc->sc_sh_r);
    zn_mat_print("invR o trnSh o Sc", tgc->inv_r_trn_sh_sc);
    if (tgc->equal_ecc)
        zu_log("A*D == C*B.  Equal eccentricities gives quadratic equation.\n");
    else
        zu_log("A*D != C*B.  Quartic equation.\n");
    zu_log("(C/A - 1) = %f\n", tgc->c_over_a_m1);
    zu_log("(D/B - 1) = %f\n", tgc->d_over_b_m1);
    zu_log("(|A|**2)/(|C|**2) = %f\n", tgc->aa_over_cc);
    zu_log("(|B|**2)/(|D|**2) = %f\n", tgc->bb_over_dd);
}

void rt_tgc_free(struct soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    if (!stp->st_specific) return;
    *static_cast<char *>(stp->st_specific) = 0;
    zu_free(stp->st_specific, "struct tgc_specific");
    stp->st_specific = nullptr;
}

void rt_pnt_sort(fastf_t t[], int npts) {
    if (!t || npts < 2) return;
    // The pass counter is a 16-bit quantity: at most 32768 values take part.
    const int n = npts > 32768 ? 32768 : npts;
    for (int pass = n - 1; pass > 0; pass--) {
        for (int i = 0; i < pass; i++) {
            if (t[i] < t[i + 1]) {
                const fastf_t tmp = t[i];
                t[i] = t[i + 1];
                t[i + 1] = tmp;
            }
        }
    }
}

}  // extern "C"

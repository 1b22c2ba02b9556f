// Elliptical torus preparation and ray queries. The ray is rotated into the frame whose z axis is
// the torus axis, where its hits are the real roots of one quartic.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/poly_roots.h>
#include <tracer/prim/eto.h>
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

#include "eto_private.h"

namespace {

constexpr double kImagTol = 1.0e-4;  // a root with a smaller imaginary part is real

// It does not test st_specific for null, so a caller must know that rt_eto_prep succeeded on stp;
// rt_eto_print, which can meet an unprepared solid, tests the pointer itself first.
const eto_specific *specific_of(const soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    return static_cast<const eto_specific *>(stp->st_specific);
}

// The rotated frame's vector for the model-space vector `in`.
void to_frame(vect_t out, const eto_specific *eto, const vect_t in) {
    // Multiplies as a vector, so no translation enters; a point has to have eu_V subtracted from
    // it first, as rt_eto_shot does with the ray's start.
    MAT4X3VEC(out, eto->eu_R, in);
}

}  // namespace

extern "C" {

int rt_eto_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct zn_tol *tol) {
    (void)tol;
    const rt_eto_internal *tip = eto::record_of(ip);
    vect_t n;
    VMOVE(n, tip->N);
    VUNITIZE(n);
    const double mag_c = MAGNITUDE(tip->C);
    for (int i = 0; i < 3; i++) {
        vect_t e = {0, 0, 0}, w;
        e[i] = 1.0;
        VCROSS(w, n, e);
        // A circle of radius r about n reaches r * |n x e| along the axis e, and the section adds
        // at most |C| to that. With N along z, the x and y half extents are r + |C| and the z half
        // extent is |C|, since n x e vanishes there.
        const double f = fabs(tip->r * MAGNITUDE(w) + mag_c);
        (*min)[i] = tip->V[i] - f;
        (*max)[i] = tip->V[i] + f;
    }
    return 0;
}

int rt_eto_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    const rt_eto_internal *tip = eto::record_of(ip);
    if (rtip) ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    if (!eto::valid(tip)) return 1;

    const double rc = MAGNITUDE(tip->C);
    vect_t n, a, c;
    VMOVE(n, tip->N);
    VUNITIZE(n);
    zn_vec_ortho(a, n);
    VUNITIZE(a);
    VMOVE(c, tip->C);
    VUNITIZE(c);

    // A section that crosses the axis would make the solid overlap itself.
    const double ch = VDOT(tip->C, n);
    // The radial reach of C: with |C| = 5 and ch = 4 it is 3, so a ring of radius 2 is refused.
    // The fmax keeps a rounding error from putting a negative number under the root when C is
    // parallel to the axis.
    const double cv = sqrt(fmax(rc * rc - ch * ch, 0.0));
    if (tip->r < cv || tip->r < tip->r_d * ch / rc) {
        zu_log("eto(%s): revolved ellipse overlaps itself\n", eto::solid_name(stp));
        return 1;
    }

    // Allocated after the refusals above, so a solid turned down there leaves st_specific
    // untouched. The block belongs to stp until rt_eto_free releases it.
    auto *eto =
        static_cast<eto_specific *>(zu_calloc(1, sizeof(eto_specific), "struct eto_specific"));
    stp->st_specific = eto;
    VMOVE(eto->eu_V, tip->V);
    // Stored as given, not as a unit vector, so rt_eto_curve normalises its own copy.
    VMOVE(eto->eu_N, tip->N);
    VMOVE(eto->eu_C, tip->C);
    eto->eu_r = tip->r;
    eto->eu_rc = rc;
    eto->eu_rd = tip->r_d;

    vect_t b;
    VCROSS(b, n, a);
    // The rows a, b and n turn a model vector into its components along those three axes, which
    // makes n the new z. VMOVE fills three of the four numbers in a row, so the identity has to be
    // laid down first.
    MAT_IDN(eto->eu_R);
    VMOVE(&eto->eu_R[0], a);
    VMOVE(&eto->eu_R[4], b);
    VMOVE(&eto->eu_R[8], n);
    zn_mat_inv(eto->eu_invR, eto->eu_R);

    // The tilt keeps its sign: a C pointing below the sweep plane tilts the section downwards.
    const double sin_a = VDOT(c, n);
    // cos_a is taken as the non-negative root, so the sign of the tilt lives in sin_a alone. The
    // fmax covers a sin_a that rounds to slightly more than 1.
    const double cos_a = sqrt(fmax(1.0 - sin_a * sin_a, 0.0));
    eto->eu_cs[0] = cos_a;
    eto->eu_cs[1] = sin_a;
    eto->eu_cs[2] = -sin_a;
    eto->eu_cs[3] = cos_a;

    // The centre is set too: the bounding radii are measured from it.
    VMOVE(stp->st_center, tip->V);
    // No point of the section is farther than r + rc from V, so one sphere serves as both radii.
    stp->st_aradius = stp->st_bradius = tip->r + rc;
    const zn_tol std_tol = ZN_TOL_INIT_STD;
    if (rt_eto_bbox(ip, &stp->st_min, &stp->st_max, rtip ? &rtip->rti_tol : &std_tol) != 0)
        return 1;
    return 0;
}

// Returns the number of surface hits, 0, 2 or 4, and adds one segment per pair. Nothing here drops
// hits behind the ray's start, so the distances can be negative.
int rt_eto_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead) {
    const eto_specific *eto = specific_of(stp);
    const char *name = eto::solid_name(stp);
    vect_t dp, pp, rel;
    to_frame(dp, eto, rp->r_dir);
    // hit_dist is measured along this unit vector, while rt_eto_norm applies it to the ray's own
    // r_dir, so r_dir has to be of unit length for the two to agree.
    VUNITIZE(dp);
    VSUB2(rel, rp->r_pt, eto->eu_V);
    to_frame(pp, eto, rel);
    // q is the point of the ray nearest to V, and the quartic is solved from there, which keeps
    // its coefficients small for a distant ray. A root t lies at t - cor from the ray's start:
    // with cor = -10, t = -2 becomes the distance 8.
    const double cor = VDOT(dp, pp);
    vect_t q;
    VJOIN1(q, pp, -cor, dp);

    // The section in meridian coordinates, then the quartic
    // (c2 t^2 + c1 t + c0)^2 - (P t^2 + M t + O)(J t + L)^2 along dp from q.
    const double cos_a = eto->eu_cs[0], sin_a = eto->eu_cs[1];
    const double rc = eto->eu_rc, rd = eto->eu_rd, r = eto->eu_r;
    const double F = rd * cos_a, H = -rc * sin_a;
    const double G = dp[Z] * rd * sin_a, I = dp[Z] * rc * cos_a;
    const double J = 2.0 * (F * G + H * I);
    const double D = rd * sin_a * q[Z] - rd * cos_a * r;
    const double E = rc * r * sin_a + rc * cos_a * q[Z];
    const double L = 2.0 * (F * D + H * E);
    const double O = q[X] * q[X] + q[Y] * q[Y];
    const double M = 2.0 * (dp[X] * q[X] + dp[Y] * q[Y]);
    const double P = dp[X] * dp[X] + dp[Y] * dp[Y];
    const double FH = F * F + H * H;
    const double c0 = D * D + E * E + FH * O - rd * rd * rc * rc;
    const double c1 = 2.0 * E * I + 2.0 * D * G + FH * M;
    const double c2 = I * I + G * G + FH * P;
    zn_poly eq = ZN_POLY_INIT_ZERO;
    eq.dgr = 4;
    // cf[0] holds the coefficient of t^4 and cf[4] the constant term.
    eq.cf[0] = c2 * c2 - J * J * P;
    eq.cf[1] = 2.0 * c1 * c2 - J * J * M - 2.0 * L * J * P;
    eq.cf[2] = c1 * c1 + 2.0 * c0 * c2 - J * J * O - 2.0 * L * J * M - L * L * P;
    eq.cf[3] = 2.0 * c0 * c1 - 2.0 * L * J * O - L * L * M;
    eq.cf[4] = c0 * c0 - L * L * O;

    zn_complex_t val[4];
    const int n = rt_poly_roots(&eq, val, name);
    if (n == 0) return 0;
    // A quartic has four complex roots, so any other nonzero count means that the solver failed;
    // it is logged and the ray counts as a miss.
    if (n != 4) {
        zu_log("eto:  rt_poly_roots() 4!=%d\n", n);
        zn_pr_roots(name, val, n);
        return 0;
    }
    double k[4];
    int kept = 0;
    for (int i = 0; i < 4; i++)
        if (fabs(val[i].im) < kImagTol) k[kept++] = val[i].re - cor;
    if (kept == 0) return 0;
    // With real coefficients, complex roots come in conjugate pairs, so the real ones are even in
    // number. One or three left over is a numerical failure, and going on would pair a hit with an
    // unset entry of k.
    if (kept != 2 && kept != 4) {
        zu_log("rt_eto_shot: reduced 4 to %d roots\n", kept);
        zn_pr_roots(name, val, 4);
        return 0;
    }
    std::sort(k, k + kept, std::greater<double>());
    // Without a list to fill, the caller gets just the count and no segment is taken from the
    // resource.
    if (!seghead) return kept;

    struct resource *resp = (ap && ap->a_resource) ? ap->a_resource : &rt_uniresource;
    for (int s = 0; s < kept; s += 2) {
        struct seg *segp;
        RT_GET_SEG(segp, resp);
        segp->seg_stp = stp;
        hit *hits[2] = {&segp->seg_in, &segp->seg_out};
        // k runs from far to near, so each pair holds its exit before its entry. Distances 9, 7,
        // 4, 2 give the segments 7 to 9 and 2 to 4.
        const double ks[2] = {k[s + 1], k[s]};
        for (int h = 0; h < 2; h++) {
            hits[h]->hit_magic = RT_HIT_MAGIC;
            hits[h]->hit_dist = ks[h];
            hits[h]->hit_surfno = 0;
            // The hit in the rotated frame, relative to V. rt_eto_norm, rt_eto_curve and rt_eto_uv
            // start from this value, so it must be set for each hit.
            VJOIN1(hits[h]->hit_vpriv, pp, ks[h], dp);
        }
        zu_list_insert(&seghead->l, &segp->l);
    }
    return kept;
}

void rt_eto_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    const eto_specific *eto = specific_of(stp);
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    const double x = hitp->hit_vpriv[X], y = hitp->hit_vpriv[Y], z = hitp->hit_vpriv[Z];
    const double cos_a = eto->eu_cs[0], sin_a = eto->eu_cs[1];
    const double rho = sqrt(x * x + y * y);
    const double u = rho - eto->eu_r;
    // A and B are the derivatives of the section's equation along its own two axes. Turned back by
    // the tilt they give the radial and axial parts of the gradient, which points outwards.
    // Without tilt, the outermost point has u = rc and z = 0, so B = 0 and the normal is purely
    // radial.
    const double A = 2.0 * eto->eu_rd * eto->eu_rd * (cos_a * u + sin_a * z);
    const double B = 2.0 * eto->eu_rc * eto->eu_rc * (-sin_a * u + cos_a * z);
    const double k = (A * cos_a - B * sin_a) / rho;
    vect_t n;
    VSET(n, x * k, y * k, A * sin_a + B * cos_a);
    VUNITIZE(n);
    MAT4X3VEC(hitp->hit_normal, eto->eu_invR, n);
}

// Worked in the rotated frame, where the axis is z, and turned back into model space.
void rt_eto_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp) {
    const eto_specific *eto = specific_of(stp);
    const double rc = eto->eu_rc, rd = eto->eu_rd;
    vect_t n;
    VMOVE(n, eto->eu_N);
    VUNITIZE(n);
    const double ch = VDOT(eto->eu_C, n);
    // Rounding can carry ch / rc just past 1, where acos would return NaN; hence the clamp.
    const double phi = acos(fmax(-1.0, fmin(1.0, ch / rc)));
    const double cv = sqrt(fmax(rc * rc - ch * ch, 0.0));

    const vect_t axis = {0.0, 0.0, 1.0};
    vect_t rho, d, cp, s;
    VSET(rho, hitp->hit_vpriv[X], hitp->hit_vpriv[Y], 0.0);
    VUNITIZE(rho);
    VCOMB2(d, -rd * cos(phi), rho, rd * sin(phi), axis);
    VUNITIZE(d);
    VCOMB2(cp, cv, rho, ch, axis);
    VUNITIZE(cp);
    VSCALE(s, rho, eto->eu_r);

    vect_t off;
    VSUB2(off, hitp->hit_vpriv, s);
    const double g = VDOT(off, d);
    const double kk = 1.0 / sqrt(1.0 - g * g / (rc * rc));
    const double l = -(rd / (rc * rc)) * g * kk;
    const double m = 1.0 + l * l;
    const double ke = -(rd / (rc * rc)) * kk * (1.0 + g * g * kk * kk) / (m * sqrt(m));
    const double ks = -1.0 / MAGNITUDE(s);

    vect_t dir;
    // c1 receives the curvature of smaller magnitude and pdir the direction that belongs to it; a
    // tie goes to the circle round the axis.
    if (fabs(ke) < fabs(ks)) {
        VCOMB2(dir, g, d, l, cp);
        cvp->c1 = ke;
        cvp->c2 = ks;
    } else {
        // The circle round the axis: its tangent is axis x s (normal x s vanishes wherever the
        // normal is radial, as on the outer and inner equators).
        VCROSS(dir, axis, s);
        cvp->c1 = ks;
        cvp->c2 = ke;
    }
    VUNITIZE(dir);
    MAT4X3VEC(cvp->pdir, eto->eu_invR, dir);
}

void rt_eto_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
               struct uv_coords *uvp) {
    if (ap) ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    const eto_specific *eto = specific_of(stp);
    const double x = hitp->hit_vpriv[X], y = hitp->hit_vpriv[Y], z = hitp->hit_vpriv[Z];
    vect_t rho, w;
    VSET(rho, x, y, 0.0);
    VUNITIZE(rho);
    // w runs from the centre of the section under the hit to the hit itself.
    VJOIN1(w, hitp->hit_vpriv, -eto->eu_r, rho);
    (void)z;
    // In the rotated frame the axis is z.
    double a1 = atan2(w[Z], -VDOT(w, rho));
    double a2 = atan2(y, x);
    if (a1 < 0.0) a1 += 2.0 * M_PI;
    // atan2 gives angles from -pi to pi, and the shift brings them to the range of a full turn:
    // -pi/2 becomes 3 pi/2, so v is 0.75.
    if (a2 < 0.0) a2 += 2.0 * M_PI;
    uvp->uv_u = a1 / (2.0 * M_PI);
    uvp->uv_v = a2 / (2.0 * M_PI);
    uvp->uv_du = uvp->uv_dv = 0.0;
}

void rt_eto_print(const struct soltab *stp) {
    // A solid that was never prepared has nothing to print.
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    if (!stp->st_specific) return;
    const eto_specific *eto = specific_of(stp);
    const fastf_t *vs[3] = {eto->eu_V, eto->eu_N, eto->eu_C};
    const char *names[3] = {"V", "N", "C"};
    for (int i = 0; i < 3; i++)
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", names[i], vs[i][X], vs[i][Y], vs[i][Z]);
    zu_log("r = %f\n", eto->eu_r);
    zu_log("rc = %f\n", eto->eu_rc);
    zu_log("rd = %f\n", eto->eu_rd);
    zn_mat_print("R", eto->eu_R);
    zn_mat_print("invR", eto->eu_invR);
    zu_log("rpp: (%g, %g, %g) to (%g, %g, %g)\n", stp->st_min[X], stp->st_min[Y], stp->st_min[Z],
           stp->st_max[X], stp->st_max[Y], stp->st_max[Z]);
}

void rt_eto_free(struct soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    if (!stp->st_specific) return;
    zu_free(stp->st_specific, "struct eto_specific");
    // Cleared so that a second rt_eto_free, or an rt_eto_print after it, returns at its null test.
    stp->st_specific = nullptr;
}

}  // extern "C"

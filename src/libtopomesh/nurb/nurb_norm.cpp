// Surface normals and principal curvatures of NURBS surfaces.
#include <topomesh/nurb_eval.h>

#include "nurb/nurb_private.h"
#include <zn/mat.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <cmath>
#include <cstring>

namespace {

// One evaluated point with all its coordinates; at least four slots, the missing ones zero.
struct Pt {
    fastf_t local[16];
    fastf_t *p;
    explicit Pt(int coords) : p(local) {
        if (coords > 16) p = (fastf_t *)zu_calloc((size_t)coords, sizeof(fastf_t), "nurb norm point");
        else std::memset(local, 0, sizeof(local));
    }
    ~Pt() {
        if (p != local) zu_free(p, "nurb norm point");
    }
    Pt(const Pt &) = delete;
    Pt &operator=(const Pt &) = delete;
    fastf_t &operator[](int i) { return p[i]; }
};

void vsub(vect_t out, const fastf_t *a, const fastf_t *b) {
    for (int i = 0; i < 3; i++) out[i] = a[i] - b[i];
}

void vcross(vect_t out, const fastf_t *a, const fastf_t *b) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

fastf_t vdot(const fastf_t *a, const fastf_t *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// In place: the first three coordinates divided by the point's fourth.
void project(fastf_t *p) {
    const fastf_t w = p[3];
    for (int i = 0; i < 3; i++) p[i] /= w;
}

// Derivative of the projected surface from a homogeneous derivative d and the homogeneous point se:
// d/w - (d.w / w^2) se.
void proj_deriv(fastf_t *d, const fastf_t *se) {
    const fastf_t w = se[3];
    const fastf_t f = d[3] / (w * w);
    for (int i = 0; i < 3; i++) d[i] = d[i] / w - f * se[i];
}

void unitize(fastf_t *v) {
    const fastf_t sq = vdot(v, v);
    if (std::fabs(sq - 1.0) <= 1.0 / (1 << 23)) return;
    const fastf_t len = std::sqrt(sq);
    if (len < std::ldexp(1.0, -52)) {
        v[0] = v[1] = v[2] = 0.0;
        return;
    }
    for (int i = 0; i < 3; i++) v[i] /= len;
}

// The knot next to t: over the spans holding t, the last one gives its far end when t sits on its
// start and its start otherwise; 0 when no span holds t.
fastf_t neighbour(const struct knot_vector *kv, fastf_t t) {
    fastf_t out = 0.0;
    for (int i = 0; i < kv->k_size - 1; i++) {
        const fastf_t a = kv->knots[i], b = kv->knots[i + 1];
        if (a <= t && t < b) out = (t == a) ? b : a;
    }
    return out;
}

// Evaluates the derivative of srf in dir at (u, v) into out: directly from the control points
// of the two spans when possible, else through the whole derivative surface (whose evaluator
// reports a parameter or mesh fault).
void eval_diff(const struct face_g_snurb *srf, int dir, fastf_t u, fastf_t v, fastf_t *out) {
    if (nurb_s_eval_diff(srf, dir, u, v, out)) return;
    struct face_g_snurb *d = nmg_nurb_s_diff(srf, dir);
    nmg_nurb_s_eval(d, u, v, out);
    nmg_nurb_free_snurb(d);
}

}  // namespace

void nmg_nurb_s_norm(const struct face_g_snurb *srf, fastf_t u, fastf_t v, vect_t norm) {
    ZU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    const int coords = RT_NURB_EXTRACT_COORDS(srf->pt_type);
    const bool rat = RT_NURB_IS_PT_RATIONAL(srf->pt_type);
    Pt se(coords), ue(coords), ve(coords);
    vect_t a, b;

    if (srf->order[0] == 2 && srf->order[1] == 2) {
        nmg_nurb_s_eval(srf, u, v, se.p);
        nmg_nurb_s_eval(srf, neighbour(&srf->u, u), v, ue.p);
        nmg_nurb_s_eval(srf, u, neighbour(&srf->v, v), ve.p);
        if (rat) {
            project(se.p);
            project(ue.p);
            project(ve.p);
        }
        vsub(a, se.p, ue.p);
        vsub(b, se.p, ve.p);
        vcross(norm, a, b);
    } else if (srf->order[0] == 2 && srf->order[1] > 2) {
        nmg_nurb_s_eval(srf, u, v, se.p);
        nmg_nurb_s_eval(srf, neighbour(&srf->u, u), v, ue.p);
        eval_diff(srf, 1, u, v, ve.p);
        if (rat) {
            proj_deriv(ve.p, se.p);
            project(se.p);
            project(ue.p);
        }
        vsub(a, se.p, ue.p);
        vcross(norm, a, ve.p);
    } else if (srf->order[0] > 2 && srf->order[1] == 2) {
        nmg_nurb_s_eval(srf, u, v, se.p);
        nmg_nurb_s_eval(srf, u, neighbour(&srf->v, v), ve.p);
        eval_diff(srf, 0, u, v, ue.p);
        if (rat) {
            proj_deriv(ue.p, se.p);
            project(se.p);
            project(ve.p);
        }
        vsub(b, se.p, ve.p);
        vcross(norm, ue.p, b);
    } else {
        if (rat) nmg_nurb_s_eval(srf, u, v, se.p);
        eval_diff(srf, 0, u, v, ue.p);
        eval_diff(srf, 1, u, v, ve.p);
        if (rat) {
            proj_deriv(ue.p, se.p);
            proj_deriv(ve.p, se.p);
        }
        vcross(norm, ue.p, ve.p);
    }
    unitize(norm);
}

void nmg_nurb_curvature(struct curvature *cvp, const struct face_g_snurb *srf, fastf_t u, fastf_t v) {
    ZU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    const int coords = RT_NURB_EXTRACT_COORDS(srf->pt_type);
    const bool rat = RT_NURB_IS_PT_RATIONAL(srf->pt_type);
    Pt se(coords), ue(coords), ve(coords), uue(coords), vve(coords), uve(coords);

    // A direction of order 2 or less has no second derivative (it stays zero); one of order 1 or
    // less has no first derivative either. Derivative surfaces of order 0 are never evaluated.
    struct face_g_snurb *us = srf->order[0] > 1 ? nmg_nurb_s_diff(srf, 0) : nullptr;
    struct face_g_snurb *vs = srf->order[1] > 1 ? nmg_nurb_s_diff(srf, 1) : nullptr;
    struct face_g_snurb *uus = (us && srf->order[0] > 2) ? nmg_nurb_s_diff(us, 0) : nullptr;
    struct face_g_snurb *vvs = (vs && srf->order[1] > 2) ? nmg_nurb_s_diff(vs, 1) : nullptr;
    struct face_g_snurb *uvs = (vs && srf->order[0] > 1) ? nmg_nurb_s_diff(vs, 0) : nullptr;
    nmg_nurb_s_eval(srf, u, v, se.p);
    if (us) nmg_nurb_s_eval(us, u, v, ue.p);
    if (vs) nmg_nurb_s_eval(vs, u, v, ve.p);
    if (uus) nmg_nurb_s_eval(uus, u, v, uue.p);
    if (vvs) nmg_nurb_s_eval(vvs, u, v, vve.p);
    if (uvs) nmg_nurb_s_eval(uvs, u, v, uve.p);
    struct face_g_snurb *all[5] = {us, vs, uus, vvs, uvs};
    for (struct face_g_snurb *s : all)
        if (s) nmg_nurb_free_snurb(s);

    if (rat) {
        // Quotient rule on x = X / w, with x the projected point and X its homogeneous form:
        //   x_u  = (X_u - w_u x) / w
        //   x_uu = (X_uu - 2 w_u x_u - w_uu x) / w
        //   x_uv = (X_uv - w_u x_v - w_v x_u - w_uv x) / w
        //   x_vv = (X_vv - 2 w_v x_v - w_vv x) / w
        const fastf_t w = se[3], wu = ue[3], wv = ve[3], wuu = uue[3], wuv = uve[3], wvv = vve[3];
        proj_deriv(ue.p, se.p);
        proj_deriv(ve.p, se.p);
        project(se.p);
        for (int i = 0; i < 3; i++) {
            uue[i] = (uue[i] - 2.0 * wu * ue[i] - wuu * se[i]) / w;
            uve[i] = (uve[i] - wu * ve[i] - wv * ue[i] - wuv * se[i]) / w;
            vve[i] = (vve[i] - 2.0 * wv * ve[i] - wvv * se[i]) / w;
        }
    }

    vect_t n;
    vcross(n, ue.p, ve.p);
    unitize(n);
    const fastf_t E = vdot(ue.p, ue.p), F = vdot(ue.p, ve.p), G = vdot(ve.p, ve.p);
    const fastf_t L = vdot(n, uue.p), M = vdot(n, uve.p), N = vdot(n, vve.p);

    if (srf->order[0] <= 2 && srf->order[1] <= 2) {
        cvp->c1 = cvp->c2 = 0.0;
        zn_vec_ortho(cvp->pdir, n);
        return;
    }

    const fastf_t det = E * G - F * F;
    const fastf_t H = (N * E + G * L - 2.0 * F * M) / (2.0 * det);
    const fastf_t K = (L * N - M * M) / det;
    // H^2 - K is never negative in exact arithmetic; rounding must not turn an umbilic into NaN.
    fastf_t disc = H * H - K;
    if (disc < 0.0) disc = 0.0;
    const fastf_t root = std::sqrt(disc);
    cvp->c1 = H - root;
    cvp->c2 = H + root;

    if (std::fabs(det) < 1e-4) {
        zu_log("nmg_nurb_curvature: first fundamental form is singular E = %g F= %g G = %g\n", E, F, G);
        zn_vec_ortho(cvp->pdir, n);
        return;
    }

    const fastf_t w0 = (G * L - F * M) / det;
    const fastf_t w1 = (G * M - F * N) / det;
    const fastf_t w2 = (E * M - F * L) / det;
    const fastf_t w3 = (E * N - F * M) / det;
    const fastf_t c1 = cvp->c1;
    if (std::fabs(w1) < 1e-4 && std::fabs(w3 - c1) < 1e-4) {
        for (int i = 0; i < 3; i++) cvp->pdir[i] = ve[i];
    } else if (std::fabs(w1) > std::fabs(w3 - c1)) {
        const fastf_t f = (c1 - w0) / w1;
        for (int i = 0; i < 3; i++) cvp->pdir[i] = ue[i] + f * ve[i];
    } else {
        const fastf_t f = w2 / (c1 - w3);
        for (int i = 0; i < 3; i++) cvp->pdir[i] = ue[i] + f * ve[i];
    }
    unitize(cvp->pdir);
}

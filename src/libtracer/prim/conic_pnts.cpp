// Polyline approximations of parabolas and hyperbolas for the drawing and meshing of the
// primitives with conic cross-sections, and the curve tolerances their callers derive from the
// tessellation tolerances.

#include <math.h>
#include <tracer/prim_util.h>
#include <zg/tol.h>
#include <zn/defines.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/malloc.h>

#include "conic_pnts_private.h"

namespace {

// Tangent and distance values this close to 0 are taken as 0, so that the apex comes out exact.
constexpr fastf_t kSnap = 1e-4;

bool positive_finite(fastf_t v) { return v > 0.0 && isfinite(v); }

// Inserts the point (0, y, z) after `p`.
rt_pnt_node *insert_after(rt_pnt_node *p, fastf_t y, fastf_t z) {
    auto *node = (rt_pnt_node *)zu_calloc(1, sizeof(rt_pnt_node), "rt_pnt_node");
    VSET(node->p, 0.0, y, z);
    node->next = p->next;
    p->next = node;
    return node;
}

// The angle between unit vector `nc` and the vector (x, y, z) once made unit length.
fastf_t angle_to(const vect_t nc, fastf_t x, fastf_t y, fastf_t z) {
    vect_t n;
    VSET(n, x, y, z);
    VUNITIZE(n);
    return acos(VDOT(nc, n));
}

// The shortest span worth splitting: a tenth of the smaller of the distance tolerance and the
// chord length that the angle tolerance `w` allows.
fastf_t min_span(fastf_t w, fastf_t dtol, fastf_t mintol) {
    if (w < mintol) w = mintol;
    return 0.1 * (w < dtol ? w : dtol);
}

// Whether the chord is good enough; written as "not greater than" so that NaN values (a span
// whose ends share y) pass and end the refinement.
bool within(fastf_t ang_p, fastf_t ang_q, fastf_t d, fastf_t ntol, fastf_t dtol) {
    return !(ang_p > ntol) && !(ang_q > ntol) && !(d > dtol);
}

}  // namespace

int prim::mk_parabola_budget(struct rt_pnt_node *pts, fastf_t r, fastf_t b, fastf_t dtol,
                             fastf_t ntol, fastf_t mintol, int *budget) {
    if (!pts || !pts->next) return 0;
    if (!positive_finite(r) || !positive_finite(b) || !positive_finite(dtol)) return 0;

    const fastf_t w = ntol < ZN_PI ? r * (r * ntol) / (2.0 * b) : dtol;
    const fastf_t minspan = min_span(w, dtol, mintol);
    const fastf_t g = 2.0 * b / (r * r);

    int count = 0;
    rt_pnt_node *p = pts;
    for (;;) {
        rt_pnt_node *q = p->next;
        const fastf_t s = (q->p[2] - p->p[2]) / (q->p[1] - p->p[1]);

        // Angles between the chord's normal and the curve's normals at its ends.
        vect_t nc;
        VSET(nc, 0.0, s, -1.0);
        VUNITIZE(nc);
        const fastf_t ang_p = angle_to(nc, 0.0, g * p->p[1], -1.0);
        const fastf_t ang_q = angle_to(nc, 0.0, g * q->p[1], -1.0);

        // The point whose tangent is parallel to the chord, and its distance from the chord.
        fastf_t y = r * r * s / (2.0 * b);
        if (fabs(y) < kSnap) y = 0.0;
        fastf_t z = s * y / 2.0 - b;
        if (fabs(z) < kSnap) z = 0.0;
        const fastf_t d = fabs(p->p[2] - s * p->p[1] + 2.0 * b + z) / sqrt(1.0 + s * s);

        if (within(ang_p, ang_q, d, ntol, dtol) || fabs(q->p[1] - p->p[1]) < minspan ||
            *budget <= 0) {
            return count;
        }

        // Split: refine the first half here, loop over the second.
        rt_pnt_node *mid = insert_after(p, y, z);
        --*budget;
        count += 1 + mk_parabola_budget(p, r, b, dtol, ntol, mintol, budget);
        p = mid;
    }
}

extern "C" int rt_mk_parabola_refine(struct rt_pnt_node *pts, fastf_t r, fastf_t b, fastf_t dtol,
                                     fastf_t ntol, fastf_t mintol) {
    int budget = prim::kConicMaxInserted;
    return prim::mk_parabola_budget(pts, r, b, dtol, ntol, mintol, &budget);
}

extern "C" int rt_mk_parabola(struct rt_pnt_node *pts, fastf_t r, fastf_t b, fastf_t dtol,
                              fastf_t ntol, fastf_t mintol) {
    return rt_mk_parabola_refine(pts, r, b, dtol, ntol, mintol);
}

extern "C" int rt_mk_parabola_old(struct rt_pnt_node *pts, fastf_t r, fastf_t b, fastf_t dtol,
                                  fastf_t ntol) {
    return rt_mk_parabola(pts, r, b, dtol, ntol, ZN_SMALL_FASTF);
}

int prim::mk_hyperbola_budget(struct rt_pnt_node *pts, fastf_t r, fastf_t b, fastf_t c,
                              fastf_t dtol, fastf_t ntol, fastf_t mintol, int *budget) {
    if (!pts || !pts->next) return 0;
    if (!positive_finite(r) || !positive_finite(b) || !positive_finite(c) ||
        !positive_finite(dtol)) {
        return 0;
    }

    const fastf_t u = b * (2.0 * c + b);
    const fastf_t w = ntol < ZN_PI ? c * (r * (r * ntol)) / u : dtol;
    const fastf_t minspan = min_span(w, dtol, mintol);
    const fastf_t bc = b + c;

    int count = 0;
    rt_pnt_node *p = pts;
    for (;;) {
        rt_pnt_node *q = p->next;
        const fastf_t s = (q->p[2] - p->p[2]) / (q->p[1] - p->p[1]);

        // Depth t of the point whose tangent is parallel to the chord: the root on the branch
        // through the apex.
        const fastf_t I = 1.0 - r * r * s * s / u;
        const fastf_t J = 2.0 * bc * I;
        const fastf_t D = J * J - 4.0 * I * (bc * bc * I - c * c);
        fastf_t t = (sqrt(D) - J) / (2.0 * I);
        if (!(t + kSnap >= -b)) t = (-J - sqrt(D)) / (2.0 * I);
        if (fabs(t) < kSnap) t = 0.0;

        // Its y on the side of the span's start.
        const fastf_t P = ((c + b + t) * (c + b + t) - c * c) / u;
        fastf_t y = fabs(P) < kSnap ? 0.0 : r * sqrt(P);
        if (p->p[1] < 0.0) y = -y;
        const fastf_t lo = fmin(p->p[1], q->p[1]);
        const fastf_t hi = fmax(p->p[1], q->p[1]);
        if (!isfinite(y) || !(y > lo && y < hi)) return count;

        const fastf_t d = fabs(s * (y - p->p[1]) - (t - p->p[2])) / sqrt(1.0 + s * s);

        // The end normals depend on the end's depth alone.
        vect_t nc;
        VSET(nc, 0.0, s, -1.0);
        VUNITIZE(nc);
        const fastf_t xp = (2.0 * c + 1.0) / (c + p->p[2] + 1.0);
        const fastf_t xq = (2.0 * c + 1.0) / (c + q->p[2] + 1.0);
        const fastf_t ang_p = fabs(angle_to(nc, -1.0, 0.0, xp));
        const fastf_t ang_q = fabs(angle_to(nc, -1.0, 0.0, xq));

        if (within(ang_p, ang_q, d, ntol, dtol) || fabs(q->p[1] - p->p[1]) < minspan ||
            *budget <= 0) {
            return count;
        }

        rt_pnt_node *mid = insert_after(p, y, t);
        --*budget;
        count += 1 + mk_hyperbola_budget(p, r, b, c, dtol, ntol, mintol, budget);
        p = mid;
    }
}

extern "C" int rt_mk_hyperbola_refine(struct rt_pnt_node *pts, fastf_t r, fastf_t b, fastf_t c,
                                      fastf_t dtol, fastf_t ntol, fastf_t mintol) {
    int budget = prim::kConicMaxInserted;
    return prim::mk_hyperbola_budget(pts, r, b, c, dtol, ntol, mintol, &budget);
}

extern "C" int rt_mk_hyperbola(struct rt_pnt_node *pts, fastf_t r, fastf_t b, fastf_t c,
                               fastf_t dtol, fastf_t ntol, fastf_t mintol) {
    return rt_mk_hyperbola_refine(pts, r, b, c, dtol, ntol, mintol);
}

extern "C" int rt_mk_hyperbola_old(struct rt_pnt_node *pts, fastf_t r, fastf_t b, fastf_t c,
                                   fastf_t dtol, fastf_t ntol) {
    return rt_mk_hyperbola(pts, r, b, c, dtol, ntol, ZN_SMALL_FASTF);
}

extern "C" int rt_parabola_insert_pnts(struct rt_pnt_node *pts, int n, fastf_t r, fastf_t b) {
    if (!pts || !pts->next || n <= 0) return 0;
    const fastf_t y0 = pts->p[1];
    const fastf_t z0 = pts->p[2];
    const fastf_t k = r * r / (2.0 * b);

    // The point of the last pass, reused when no chord strays from the curve.
    fastf_t new_y = 0.0;
    fastf_t new_z = 0.0;
    for (int i = 0; i < n; i++) {
        fastf_t max_dist = 0.0;
        rt_pnt_node *chosen = pts;
        for (rt_pnt_node *a = pts; a->next; a = a->next) {
            const rt_pnt_node *e = a->next;
            const fastf_t s = (e->p[2] - a->p[2]) / (e->p[1] - a->p[1]);
            const fastf_t y = y0 + k * s;
            const fastf_t z = z0 + (k * s) * (k * s) / (r * r / b);
            const fastf_t dist = fabs((z - s * y) - (a->p[2] - s * a->p[1])) / sqrt(s * s + 1.0);
            if (dist > max_dist) {
                max_dist = dist;
                chosen = a;
                new_y = y;
                new_z = z;
            }
        }
        insert_after(chosen, new_y, new_z);
    }
    return n;
}

extern "C" void rt_curve_tolerances(const struct zg_tess_tol *ttol, fastf_t r, fastf_t b,
                                    fastf_t *dtol, fastf_t *ntol, fastf_t *mintol) {
    ZG_CK_TESS_TOL(ttol);
    *ntol = ttol->norm > 0.0 ? ttol->norm : ZN_PI;

    // The absolute tolerance wins unless a usable relative one is the smaller number.
    const bool rel_usable = ttol->rel > 0.0 && ttol->rel < 1.0;
    if (ttol->abs > 0.0 && (!rel_usable || ttol->rel > ttol->abs)) {
        *dtol = ttol->abs;
    } else {
        *dtol = 2.0 * fmin(r, b) * (rel_usable ? ttol->rel : 0.1);
    }

    rt_prim_tess_tol_clamp(dtol, ntol, 2.0 * fmax(r, b));
    *mintol = rt_prim_min_abs_tol();
}

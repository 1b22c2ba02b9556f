// NURBS evaluation: basis functions, the de Boor recurrence, surface and curve points.
#include <topomesh/nurb_eval.h>

#include "nurb/nurb_private.h"
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <cmath>
#include <cstring>

namespace {

// Knots closer than this count as coincident, and the term that would divide by their distance is
// left out.
constexpr fastf_t KNOT_EPS = 1e-77;

// De Boor recurrence on the `order` points that span s depends on, held at w[0 .. order-1]
// (point s - order + 1 first). The result lands in the last of them.
inline void deboor_local(fastf_t *w, int order, fastf_t t, const fastf_t *k, int s, int coords) {
    const int base = s - order + 1;
    for (int j = order; j >= 2; j--) {
        // Runs downwards because each point is blended with its lower neighbour from the previous
        // round; going upwards would read values already replaced.
        for (int i = s; i >= s - j + 2; i--) {
            const fastf_t d = k[i + j - 1] - k[i];
            // Leaves the point as it was in the previous round.
            if (std::fabs(d) < KNOT_EPS) continue;
            const fastf_t a = (k[i + j - 1] - t) / d;
            const fastf_t b = (t - k[i]) / d;
            fastf_t *pi = w + (i - base) * coords;
            const fastf_t *pm = pi - coords;
            for (int c = 0; c < coords; c++) pi[c] = a * pm[c] + b * pi[c];
        }
    }
}

// A work buffer that lives on the stack when small.
struct Work {
    fastf_t local[256];
    fastf_t *p;
    explicit Work(long n) : p(local) {
        // Requests above 256 numbers go to the heap. An order 4 by 4 surface with 4 coordinates
        // needs (4 + 4) * 4 = 32 and stays on the stack.
        if (n > (long)(sizeof(local) / sizeof(local[0])))
            p = (fastf_t *)zu_malloc((size_t)n * sizeof(fastf_t), "nurb eval work");
    }
    ~Work() {
        if (p != local) zu_free(p, "nurb eval work");
    }
    // A copy would point into the other object's local array or free the same heap block twice.
    Work(const Work &) = delete;
    Work &operator=(const Work &) = delete;
};

[[noreturn]] void mesh_mismatch(const char *msg) {
    zu_log("%s", msg);
    zu_bomb(msg);
}

}  // namespace

// Value at t of one B-spline basis function, by the recursive definition. It reads knots interval
// to interval + order, which must exist. On knots 0 0 1 1 with interval 0, order 2 and t = 0.25,
// the first term drops out and the second gives 0.75.
fastf_t nmg_nurb_basis_eval(const struct knot_vector *knts, int interval, int order, fastf_t t) {
    const fastf_t *k = knts->knots;
    // The span is half open, so t equal to the last knot of the vector gives 0.
    if (order <= 1) return (k[interval] <= t && t < k[interval + 1]) ? 1.0 : 0.0;
    fastf_t value = 0.0;
    const fastf_t den1 = k[interval + order - 1] - k[interval];
    if (std::fabs(den1) >= KNOT_EPS)
        value += (t - k[interval]) * nmg_nurb_basis_eval(knts, interval, order - 1, t) / den1;
    const fastf_t den2 = k[interval + order] - k[interval + 1];
    if (std::fabs(den2) >= KNOT_EPS)
        value += (k[interval + order] - t) * nmg_nurb_basis_eval(knts, interval + 1, order - 1, t) / den2;
    return value;
}

// Runs the de Boor recurrence directly in crv: the control points of the span are overwritten and
// the result is a pointer into that same array. Callers that still need the curve must pass a
// copy. k_index has to be at least order - 1, because the point order - 1 places before it is
// read.
fastf_t *nmg_nurb_eval_crv(fastf_t *crv, int order, fastf_t param, const struct knot_vector *k_vec, int k_index,
                           int coords) {
    if (order <= 1 || coords <= 0) return crv + (long)k_index * (coords > 0 ? coords : 0);
    const fastf_t *k = k_vec->knots;
    for (int j = order; j >= 2; j--) {
        for (int i = k_index; i >= k_index - j + 2; i--) {
            const fastf_t d = k[i + j - 1] - k[i];
            // Skipping coincident knots keeps the point and avoids a division by zero.
            if (std::fabs(d) < KNOT_EPS) continue;
            fastf_t *pi = crv + (long)i * coords;
            const fastf_t *pm = pi - coords;
            for (int c = 0; c < coords; c++) pi[c] = ((k[i + j - 1] - param) * pm[c] + (param - k[i]) * pi[c]) / d;
        }
    }
    return crv + (long)k_index * coords;
}

// Writes the surface point at (u, v) to final_value, coords numbers still multiplied by the
// weight. A parameter outside the knot range, or knots that do not fit the mesh, ends in zu_bomb;
// callers that want a plain failure must test the range first.
void nmg_nurb_s_eval(const struct face_g_snurb *srf, fastf_t u, fastf_t v, fastf_t *final_value) {
    ZU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    const int ou = srf->order[0], ov = srf->order[1];
    const int ui = nmg_nurb_knot_index(&srf->u, u, ou);
    if (ui < 0) {
        zu_log("nmg_nurb_s_eval: u value outside parameter range\n");
        zu_log("\tUV = (%g %g)\n", u, v);
        nmg_nurb_s_print("", srf);
        zu_bomb("nmg_nurb_s_eval: u value outside parameter range\n");
    }
    const int vi = nmg_nurb_knot_index(&srf->v, v, ov);
    if (vi < 0) {
        zu_log("nmg_nurb_s_eval: v value outside parameter range\n");
        zu_log("\tUV = (%g %g)\n", u, v);
        nmg_nurb_s_print("", srf);
        zu_bomb("nmg_nurb_s_eval: v value outside parameter range\n");
    }
    const int coords = RT_NURB_EXTRACT_COORDS(srf->pt_type);
    if (coords <= 0) return;
    // Knot vectors that do not fit the mesh would send the recurrence outside the control points.
    if (ui - ou + 1 < 0 || ui >= srf->s_size[1] || vi - ov + 1 < 0 || vi >= srf->s_size[0])
        mesh_mismatch("nmg_nurb_s_eval: knot vectors do not match the control mesh\n");

    // Only the rows and columns of the two spans reach the result, so only they are worked.
    const int cols = srf->s_size[1];
    // Room for one row of ou points, followed by one column of ov points.
    Work work((long)(ou + ov) * coords);
    fastf_t *row = work.p;
    fastf_t *col = work.p + (long)ou * coords;
    const size_t run = (size_t)ou * coords * sizeof(fastf_t);
    // Reduces each of the ov rows to a single point at u and collects these in col, which is then
    // reduced at v. The row is copied afresh on each pass because the recurrence overwrites it.
    // With ou = 3 and ui = 2, columns 0 to 2 are used.
    for (int r = 0; r < ov; r++) {
        const int rr = vi - ov + 1 + r;
        std::memcpy(row, srf->ctl_points + ((long)rr * cols + (ui - ou + 1)) * coords, run);
        deboor_local(row, ou, u, srf->u.knots, ui, coords);
        std::memcpy(col + (long)r * coords, row + (long)(ou - 1) * coords, (size_t)coords * sizeof(fastf_t));
    }
    deboor_local(col, ov, v, srf->v.knots, vi, coords);
    std::memcpy(final_value, col + (long)(ov - 1) * coords, (size_t)coords * sizeof(fastf_t));
}

// Evaluates the derivative in direction dir (0 for u, 1 for v) without building the derivative
// surface. Where nmg_nurb_s_eval would stop the program over the range or the mesh, this returns
// false and leaves out unwritten.
bool nurb_s_eval_diff(const struct face_g_snurb *srf, int dir, fastf_t u, fastf_t v, fastf_t *out) {
    // The derivative surface in `dir` has one order less and one knot fewer at each end in that
    // direction, and control points f * (P[i + 1] - P[i]) with f = (order - 1) / (k[i + order] -
    // k[i + 1]). Only the points of its two evaluation spans are formed here, with the same
    // arithmetic as the whole surface would use, so the value is the same bit for bit.
    const int coords = RT_NURB_EXTRACT_COORDS(srf->pt_type);
    if (coords <= 0) return false;
    const int rows = srf->s_size[0], cols = srf->s_size[1];
    const int ou = srf->order[0] - (dir == 0 ? 1 : 0);
    const int ov = srf->order[1] - (dir == 1 ? 1 : 0);
    if (ou < 1 || ov < 1) return false;
    // These are shallow copies: the knot arrays still belong to srf. Moving the pointer and
    // shortening the count drops one knot at each end, so 0 0 0 1 1 1 reads as 0 0 1 1.
    struct knot_vector ku = srf->u, kv = srf->v;
    if (dir == 0) {
        ku.k_size -= 2;
        ku.knots += 1;
    } else {
        kv.k_size -= 2;
        kv.knots += 1;
    }
    const int d_rows = rows - (dir == 1 ? 1 : 0), d_cols = cols - (dir == 0 ? 1 : 0);
    if (ku.k_size < 2 || kv.k_size < 2 || d_rows < 1 || d_cols < 1) return false;
    const int ui = nmg_nurb_knot_index(&ku, u, ou);
    const int vi = nmg_nurb_knot_index(&kv, v, ov);
    // Checks against the smaller derivative mesh, which also guarantees that the next control
    // point p1 read below exists.
    if (ui < 0 || vi < 0 || ui - ou + 1 < 0 || ui >= d_cols || vi - ov + 1 < 0 || vi >= d_rows)
        return false;

    // The differences use the full order and the untrimmed knots, while the recurrence further
    // down uses the reduced order and the trimmed ku and kv; mixing the two would shift the
    // indices by one.
    const int order = srf->order[dir];
    const fastf_t *knots = dir == 0 ? srf->u.knots : srf->v.knots;
    Work work((long)(ou + ov) * coords);
    fastf_t *row = work.p;
    fastf_t *col = work.p + (long)ou * coords;
    for (int r = 0; r < ov; r++) {
        const int rr = vi - ov + 1 + r;
        for (int c = 0; c < ou; c++) {
            const int cc = ui - ou + 1 + c;
            const int i = dir == 0 ? cc : rr;  // index along the differentiated direction
            const fastf_t *p0 = srf->ctl_points + ((long)rr * cols + cc) * coords;
            // The neighbour is the next column for u and the next row for v.
            const fastf_t *p1 = p0 + (dir == 0 ? coords : (long)cols * coords);
            fastf_t *q = row + (long)c * coords;
            const fastf_t d = knots[i + order] - knots[i + 1];
            if (std::fabs(d) < 1e-77) {
                for (int k = 0; k < coords; k++) q[k] = 0.0;
                continue;
            }
            const fastf_t f = (order - 1) / d;
            for (int k = 0; k < coords; k++) q[k] = f * (p1[k] - p0[k]);
        }
        deboor_local(row, ou, u, ku.knots, ui, coords);
        std::memcpy(col + (long)r * coords, row + (long)(ou - 1) * coords, (size_t)coords * sizeof(fastf_t));
    }
    deboor_local(col, ov, v, kv.knots, vi, coords);
    std::memcpy(out, col + (long)(ov - 1) * coords, (size_t)coords * sizeof(fastf_t));
    return true;
}

// Writes the curve point at param, still multiplied by its weight. A param outside the knot range
// or a knot vector that does not fit the points ends in zu_bomb.
void nmg_nurb_c_eval(const struct edge_g_cnurb *crv, fastf_t param, fastf_t *final_value) {
    ZU_CK_MAGIC(crv, NMG_EDGE_G_CNURB_MAGIC, "cnurb");
    const int order = crv->order;
    const int idx = nmg_nurb_knot_index(&crv->k, param, order);
    if (idx < 0) {
        zu_log("nmg_nurb_c_eval: param value outside parameter range\n");
        zu_log("\tparam = (%g)\n", param);
        nmg_nurb_c_print(crv);
        zu_bomb("nmg_nurb_c_eval: param value outside parameter range\n");
    }
    const int coords = RT_NURB_EXTRACT_COORDS(crv->pt_type);
    if (coords <= 0) return;
    if (idx - order + 1 < 0 || idx >= crv->c_size)
        mesh_mismatch("nmg_nurb_c_eval: knot vector does not match the control points\n");
    Work work((long)order * coords);
    // Copies just the `order` points of the span, so the recurrence never touches the curve
    // itself. Order 3 with idx 4 takes points 2 to 4.
    std::memcpy(work.p, crv->ctl_points + (long)(idx - order + 1) * coords, (size_t)order * coords * sizeof(fastf_t));
    deboor_local(work.p, order, param, crv->k.knots, idx, coords);
    std::memcpy(final_value, work.p + (long)(order - 1) * coords, (size_t)coords * sizeof(fastf_t));
}

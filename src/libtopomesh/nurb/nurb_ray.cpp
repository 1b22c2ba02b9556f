// Ray intersection with Bezier patches: projection onto the two planes that define the ray, Bezier
// clipping of the projected surface, and splitting when clipping stalls.
#include <topomesh/nurb_eval.h>
#include <topomesh/nurb_ray.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <cmath>

namespace {

// Range of signed distances at one position along the clipping direction, where param is that
// position as a fraction from 0 to 1. The extremes start at 1.0e8 and -1.0e8 so that the first
// distance replaces both, which holds for distances within those limits.
struct clip_rec {
    fastf_t param;
    fastf_t min;
    fastf_t max;
};

// Signed distance for a normal of unit length. It reads three coordinates and knows no weight, so
// a rational point must be divided by its weight first.
fastf_t plane_dist(const plane_t pl, const fastf_t *p) { return pl[0] * p[0] + pl[1] * p[1] + pl[2] * p[2] - pl[3]; }

bool mesh_empty(const struct face_g_snurb *s) {
    return s->ctl_points == nullptr || s->s_size[0] <= 0 || s->s_size[1] <= 0;
}

// Tests the bounding box of the projected control points. A polynomial patch lies inside the
// convex hull of its control points, so if the box misses the origin the patch cannot meet the
// ray. The reverse does not hold: a box around the origin may still belong to a patch that misses.
bool has_origin(const struct face_g_snurb *s) {
    fastf_t lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    const int coords = RT_NURB_EXTRACT_COORDS(s->pt_type);
    const int n = s->s_size[0] * s->s_size[1];
    for (int i = 0; i < n; i++) {
        const fastf_t *p = s->ctl_points + i * coords;
        for (int k = 0; k < 2; k++) {
            if (p[k] < lo[k]) lo[k] = p[k];
            if (p[k] > hi[k]) hi[k] = p[k];
        }
    }
    return lo[0] <= 0.0 && lo[1] <= 0.0 && hi[0] >= 0.0 && hi[1] >= 0.0;
}

bool classify_on() { return (nmg_debug & NMG_DEBUG_CLASSIFY) != 0; }

// The cast relies on the list link being the first member of the surface. An entry is unlinked
// before it is freed because the loop then reads the head again.
void free_work_list(struct zu_list *hd) {
    while (!ZU_LIST_IS_EMPTY(hd)) {
        struct face_g_snurb *s = (struct face_g_snurb *)hd->forw;
        zu_list_dequeue(&s->l);
        nmg_nurb_free_snurb(s);
    }
}

// Appends list b behind list a and returns the combined head.
struct nmg_nurb_uv_hit *chain_hits(struct nmg_nurb_uv_hit *a, struct nmg_nurb_uv_hit *b) {
    if (!a) return b;
    struct nmg_nurb_uv_hit *t = a;
    while (t->next) t = t->next;
    t->next = b;
    return a;
}

// Debug output: evaluates the unprojected surface at two opposite corners of the final patch, so
// the logged distance shows how much model space the parameter tolerance leaves open.
void log_precision(const struct face_g_snurb *srf, const struct face_g_snurb *s) {
    const int coords = RT_NURB_EXTRACT_COORDS(srf->pt_type);
    fastf_t *p1 = (fastf_t *)zu_calloc((size_t)coords + 1, sizeof(fastf_t), "nmg_nurb_intersect: p1");
    fastf_t *p2 = (fastf_t *)zu_calloc((size_t)coords + 1, sizeof(fastf_t), "nmg_nurb_intersect: p2");
    nmg_nurb_s_eval(srf, s->u.knots[0], s->v.knots[0], p1);
    nmg_nurb_s_eval(srf, s->u.knots[s->u.k_size - 1], s->v.knots[s->v.k_size - 1], p2);
    if (RT_NURB_IS_PT_RATIONAL(srf->pt_type)) {
        for (int k = 0; k < coords - 1; k++) {
            p1[k] /= p1[coords - 1];
            p2[k] /= p2[coords - 1];
        }
    }
    const fastf_t d = std::sqrt((p1[0] - p2[0]) * (p1[0] - p2[0]) + (p1[1] - p2[1]) * (p1[1] - p2[1]) +
                                (p1[2] - p2[2]) * (p1[2] - p2[2]));
    zu_log("Precision of hit point = %g (%f %f %f) <-> (%f %f %f)\n", d, p1[0], p1[1], p1[2], p2[0], p2[1], p2[2]);
    zu_free(p1, "nmg_nurb_intersect: p1");
    zu_free(p2, "nmg_nurb_intersect: p2");
}

}  // namespace

// Replaces each control point by its distances from the two planes, in a new surface that the
// caller must free. The ray is where both distances are zero, so a hit becomes a point where the
// projected surface passes through the origin. Orders, knots and mesh size are kept, so a (u, v)
// pair means the same on both surfaces.
struct face_g_snurb *nmg_nurb_project_srf(const struct face_g_snurb *srf, const plane_t plane1,
                                          const plane_t plane2) {
    ZU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    const bool dbg = (nmg_debug & NMG_DEBUG_RT_ISECT) != 0;
    if (dbg)
        zu_log("nmg_nurb_project_srf: projecting surface, planes = (%g %g %g %g) (%g %g %g %g)\n", plane1[0],
               plane1[1], plane1[2], plane1[3], plane2[0], plane2[1], plane2[2], plane2[3]);
    const int out_type = RT_NURB_MAKE_PT_TYPE(2, RT_NURB_PT_PROJ, RT_NURB_PT_NONRAT);
    struct face_g_snurb *ps = nmg_nurb_new_snurb(srf->order[0], srf->order[1], srf->u.k_size, srf->v.k_size,
                                                 srf->s_size[0], srf->s_size[1], out_type);
    for (int i = 0; i < srf->u.k_size; i++) ps->u.knots[i] = srf->u.knots[i];
    for (int i = 0; i < srf->v.k_size; i++) ps->v.knots[i] = srf->v.knots[i];
    ps->dir = 1;
    const int coords = RT_NURB_EXTRACT_COORDS(srf->pt_type);
    const bool rat = RT_NURB_IS_PT_RATIONAL(srf->pt_type) != 0;
    const int n = srf->s_size[0] * srf->s_size[1];
    for (int i = 0; i < n; i++) {
        const fastf_t *p = srf->ctl_points + i * coords;
        fastf_t *q = ps->ctl_points + i * 2;
        if (rat) {
            const fastf_t w = p[coords - 1];
            const fastf_t pt[3] = {p[0] / w, p[1] / w, p[2] / w};
            // Multiplying by the weight again keeps the projection polynomial without moving its
            // zeros. Homogeneous (6, 0, 0) with weight 2 is the point x = 3; its distance from
            // plane (1, 0, 0, 2) is 1, and the stored value is 2.
            q[0] = w * plane_dist(plane1, pt);
            q[1] = w * plane_dist(plane2, pt);
            if (dbg) zu_log("\tmesh pt (%g %g %g %g), becomes (%g %g)\n", p[0], p[1], p[2], w, q[0], q[1]);
        } else {
            q[0] = plane_dist(plane1, p);
            q[1] = plane_dist(plane2, p);
            if (dbg) zu_log("\tmesh pt (%g %g %g), becomes (%g %g)\n", p[0], p[1], p[2], q[0], q[1]);
        }
    }
    return ps;
}

// Finds the fraction of the range in dir where the patch can reach the origin. Control points are
// reduced to signed distances from a line through the origin and set against their position along
// dir; where the lines joining these distances cross zero bounds the window. A result with smax
// below 0 or smin above 1 tells nmg_nurb_intersect that nothing crosses.
void nmg_nurb_clip_srf(const struct face_g_snurb *srf, int dir, fastf_t *smin, fastf_t *smax) {
    ZU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    const int rows = srf->s_size[0], cols = srf->s_size[1];
    const int coords = RT_NURB_EXTRACT_COORDS(srf->pt_type);
    const fastf_t *P = srf->ctl_points;
    const fastf_t *p1 = P, *p2 = P + (cols - 1) * coords, *p3 = P + (rows - 1) * cols * coords,
                  *p4 = P + (rows * cols - 1) * coords;
    fastf_t a[2], b[2];
    for (int k = 0; k < 2; k++) {
        // These are the two mesh edges that run across dir, one at each end of it. Their sum gives
        // the reference line a direction that follows the patch, so the distances vary mainly
        // along dir.
        a[k] = dir == 0 ? p1[k] - p3[k] : p1[k] - p2[k];
        b[k] = dir == 0 ? p2[k] - p4[k] : p3[k] - p4[k];
    }
    const fastf_t c[2] = {a[0] + b[0], a[1] + b[1]};
    const fastf_t len = std::sqrt(c[0] * c[0] + c[1] * c[1]);
    const fastf_t nx = c[1] / len, ny = -c[0] / len;

    *smin = 1.0e8;
    *smax = -1.0e8;
    // The table holds one record per control point along the direction, whatever the order.
    const int n = dir == 0 ? cols : rows;
    struct clip_rec *rec = (struct clip_rec *)zu_calloc((size_t)n, sizeof(struct clip_rec), "nmg_nurb_clip_srf");
    for (int i = 0; i < n; i++) {
        // A single position gets 0, which avoids dividing by n - 1 = 0.
        rec[i].param = n > 1 ? (fastf_t)i / (fastf_t)(n - 1) : 0.0;
        rec[i].min = 1.0e8;
        rec[i].max = -1.0e8;
    }
    for (int r = 0; r < rows; r++)
        for (int col = 0; col < cols; col++) {
            const fastf_t *p = P + (r * cols + col) * coords;
            const fastf_t value = -(p[0] * nx + p[1] * ny);
            // Columns run along u and rows along v, so clipping in u gathers a whole column into
            // one record.
            struct clip_rec *cr = &rec[dir == 0 ? col : r];
            if (value <= cr->min) cr->min = value;
            if (value >= cr->max) cr->max = value;
        }
    // Joining each pair of records, once by their maxima and once by their minima, covers the
    // edges of the convex hull without having to build it.
    for (int k = 0; k < n; k++)
        for (int j = k + 1; j < n; j++) {
            for (int pass = 0; pass < 2; pass++) {
                const fastf_t mk = pass == 0 ? rec[k].max : rec[k].min;
                const fastf_t mj = pass == 0 ? rec[j].max : rec[j].min;
                // Zero of the line through two extremes: positions 0 and 1 with distances -1 and 3
                // give 0.25, which can move smin to 0.2475 and smax to 0.2575, a small margin on
                // both sides. Two distances of 0 give NaN, which fails both comparisons and
                // changes nothing.
                const fastf_t z = rec[k].param - mk * (rec[j].param - rec[k].param) / (mj - mk);
                if (z <= *smin) *smin = 0.99 * z;
                if (z >= *smax) *smax = 0.99 * z + 0.01;
            }
        }
    // Each bound is clamped at one end, so a window outside the range stays recognisable:
    // crossings at -0.5 alone give smin = 0 and smax = -0.485, which the caller rejects.
    if (*smin <= 0.0) *smin = 0.0;
    if (*smax >= 1.0) *smax = 1.0;
    // Distances on both sides of zero at the first position mean that the hull is crossed on its
    // end edge, which no pair of records describes, so the window has to start at 0. The last
    // position does the same for 1.
    if ((rec[0].min < 0.0) != (rec[0].max < 0.0)) *smin = 0.0;
    if ((rec[n - 1].min < 0.0) != (rec[n - 1].max < 0.0)) *smax = 1.0;
    zu_free(rec, "nmg_nurb_clip_srf");
}

// Works through a list of projected patches, shrinking each by clipping until it is dropped, small
// enough to be a hit, or split. With a null plist the call projects srf and owns the list;
// otherwise the listed patches must already be projected, and they are consumed. The returned hits
// are allocated nodes that pass to the caller.
struct nmg_nurb_uv_hit *nmg_nurb_intersect(const struct face_g_snurb *srf, const plane_t plane1,
                                           const plane_t plane2, double uv_tol, struct zu_list *plist, int depth) {
    ZU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    // A call makes at most one split and then hands the whole list to a nested call, so depth
    // counts splits made so far. Patches still listed at the limit are left to the owner of the
    // list.
    if (depth > 50) {
        zu_log("Maximum recursion depth reached, aborting\n");
        return nullptr;
    }
    struct zu_list own;
    const bool own_list = plist == nullptr;
    if (own_list) {
        ZU_LIST_INIT(&own);
        plist = &own;
        struct face_g_snurb *ps = nmg_nurb_project_srf(srf, plane2, plane1);
        ps->dir = 1;
        zu_list_insert(plist, &ps->l);
        if (classify_on()) nmg_nurb_s_print("srf", ps);
    }

    struct nmg_nurb_uv_hit *hits = nullptr;
    while (!ZU_LIST_IS_EMPTY(plist)) {
        struct face_g_snurb *psrf = (struct face_g_snurb *)plist->forw;
        ZU_CK_MAGIC(psrf, NMG_FACE_G_SNURB_MAGIC, "snurb");
        zu_list_dequeue(&psrf->l);
        int clip_count = 0;
        // Begins with the direction that was not cut last. A freshly projected surface has dir 1
        // and so starts with u.
        int dir = psrf->dir == 0 ? 1 : 0;
        for (;;) {
            if (classify_on()) nmg_nurb_s_print("psrf", psrf);
            if (mesh_empty(psrf)) {
                nmg_nurb_free_snurb(psrf);
                break;
            }
            clip_count++;
            if (!has_origin(psrf)) {
                if (classify_on()) zu_log("this srf doesn't include the origin\n");
                nmg_nurb_free_snurb(psrf);
                break;
            }
            fastf_t smin = 0.0, smax = 0.0;
            nmg_nurb_clip_srf(psrf, dir, &smin, &smax);
            // A window wider than 80 percent of the range means clipping gains little, as can
            // happen with several hits in one patch, so both halves are searched instead. A window
            // from 0.05 to 0.95 spans 0.9 and leads to a split.
            if (smax - smin > 0.8) {
                if (classify_on()) zu_log("splitting this surface\n");
                nmg_nurb_s_split(plist, psrf, dir);
                nmg_nurb_free_snurb(psrf);
                struct nmg_nurb_uv_hit *nested = nmg_nurb_intersect(srf, plane1, plane2, uv_tol, plist, depth + 1);
                // Our own list is gone with this call; what the depth limit left on it goes too.
                if (own_list) free_work_list(plist);
                return chain_hits(nested, hits);
            }
            if (smax < 0.0 || smin > 1.0) {
                if (classify_on()) zu_log("eliminating this surface (smin=%g, smax=%g)\n", smin, smax);
                nmg_nurb_free_snurb(psrf);
                break;
            }
            const struct knot_vector *kv = dir == 0 ? &psrf->u : &psrf->v;
            const fastf_t k0 = kv->knots[0], k1 = kv->knots[kv->k_size - 1];
            // Turns fractions into knot values: over knots from 2 to 6, a window of 0.25 to 0.5
            // becomes 3 to 4.
            smin = (1.0 - smin) * k0 + smin * k1;
            smax = (1.0 - smax) * k0 + smax * k1;
            struct face_g_snurb *next = nmg_nurb_region_from_srf(psrf, dir, smin, smax);
            next->dir = dir;
            nmg_nurb_free_snurb(psrf);
            psrf = next;
            if (classify_on()) {
                zu_log("After call to nmg_nurb_region_from_srf() (smin=%g, smax=%g)\n", smin, smax);
                nmg_nurb_s_print("psrf", psrf);
            }
            const fastf_t du = psrf->u.knots[psrf->u.k_size - 1] - psrf->u.knots[0];
            const fastf_t dv = psrf->v.knots[psrf->v.k_size - 1] - psrf->v.knots[0];
            // Both spans must be below the tolerance. The middle of the patch is then the hit,
            // already in the parameters of srf because the patches carry knot values from its
            // range.
            if (du < uv_tol && dv < uv_tol) {
                if (classify_on()) log_precision(srf, psrf);
                struct nmg_nurb_uv_hit *h =
                    (struct nmg_nurb_uv_hit *)zu_calloc(1, sizeof(struct nmg_nurb_uv_hit), "nmg_nurb_uv_hit");
                h->clip_count = clip_count;
                h->u = (psrf->u.knots[0] + psrf->u.knots[psrf->u.k_size - 1]) / 2.0;
                h->v = (psrf->v.knots[0] + psrf->v.knots[psrf->v.k_size - 1]) / 2.0;
                h->next = hits;
                hits = h;
                nmg_nurb_free_snurb(psrf);
                break;
            }
            // The wider span is clipped next, v on a tie, so that both get below the tolerance.
            dir = du > dv ? 0 : 1;
        }
    }
    return hits;
}

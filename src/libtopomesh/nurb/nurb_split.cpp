// Splitting NURBS surfaces and curves in two by knot insertion.
#include <topomesh/nurb_eval.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <cstring>

namespace {

// The knot vector with `value` at full multiplicity, and the index where that run starts. A value
// that already has full multiplicity needs nothing inserted: the cut is at that knot.
int knots_for_cut(struct knot_vector *out, const struct knot_vector *kv, int order, fastf_t value) {
    // For order 4 and knots 0 0 0 0 1 1 1 1, cutting at 0.5 gives 0 0 0 0 .5 .5 .5 .5 1 1 1 1 and
    // the index 4. That index is also the number of control points in the first half. The vector
    // placed in out is released by the caller.
    if (nmg_nurb_kvcheck(value, kv) >= order)
        nmg_nurb_kvcopy(out, kv);
    else
        nmg_nurb_kvmult(out, kv, order, value);
    for (int i = 0; i < out->k_size; i++)
        if (out->knots[i] == value) return i;
    return order;
}

// The split value of the knots of a direction and the index where it starts.
fastf_t split_value(const struct knot_vector *kv) {
    // Picks an existing knot near the middle where it can: 0 0 0 1 2 3 3 3 has 8 knots, so index 3
    // gives 1. For 0 0 0 0 1 1 1 1 index 3 is still the first value, and the result is 0.5.
    const int n = kv->k_size;
    fastf_t value = kv->knots[(n - 1) / 2];
    // The middle knot equal to the first (a Bezier vector): cut in the middle of the range.
    if (value == kv->knots[0]) value = (value + kv->knots[n - 1]) / 2.0;
    return value;
}

// Copies the knots from lower up to but not including upper; the destination must have been
// allocated for that many.
void extract(struct knot_vector *dst, const struct knot_vector *src, int lower, int upper) {
    if (dst->knots && upper > lower)
        std::memcpy(dst->knots, src->knots + lower, (size_t)(upper - lower) * sizeof(fastf_t));
}

void copy_kv(struct knot_vector *dst, const struct knot_vector *src) {
    if (dst->knots && src->k_size > 0) std::memcpy(dst->knots, src->knots, (size_t)src->k_size * sizeof(fastf_t));
}

// Cuts srf in direction dir at value; the halves come back through lo and hi.
void cut_surface(const struct face_g_snurb *srf, int dir, fastf_t value, struct face_g_snurb **lo,
                 struct face_g_snurb **hi) {
    const int coords = RT_NURB_EXTRACT_COORDS(srf->pt_type);
    const int rows = srf->s_size[0], cols = srf->s_size[1];
    const struct knot_vector *old = dir == 0 ? &srf->u : &srf->v;
    // Indexes the orders with dir, so the public functions check dir before they come here.
    const int p = srf->order[dir];
    struct knot_vector nk {};
    const int s = knots_for_cut(&nk, old, p, value);
    // One matrix serves both halves: it maps the old points to the whole refined mesh, and each
    // half then takes its own range of the result, 0 to s and s to s + n2.
    struct oslo_mat *om = nmg_nurb_calc_oslo(p, old, &nk);
    // Knots minus order again, for the knots from s to the end. With 12 knots, s = 4 and order 4,
    // this is 4 points.
    const int n2 = nk.k_size - s - p;  // points of the second half in the cut direction

    struct face_g_snurb *a, *b;
    if (dir == 0) {
        a = nmg_nurb_new_snurb(srf->order[0], srf->order[1], s + p, srf->v.k_size, rows, s, srf->pt_type);
        b = nmg_nurb_new_snurb(srf->order[0], srf->order[1], nk.k_size - s, srf->v.k_size, rows, n2, srf->pt_type);
        // The two ranges overlap in the p knots of the cut value. Each half needs that full run,
        // since it makes the half end exactly at the cut.
        extract(&a->u, &nk, 0, s + p);
        extract(&b->u, &nk, s, nk.k_size);
        copy_kv(&a->v, &srf->v);
        copy_kv(&b->v, &srf->v);
        // A cut in u shortens the rows, so the same row starts at r * cols points in the source, r
        // * s in the first half and r * n2 in the second.
        for (int r = 0; r < rows; r++) {
            const fastf_t *src = srf->ctl_points + (long)r * cols * coords;
            if (a->ctl_points)
                nmg_nurb_map_oslo(om, src, a->ctl_points + (long)r * s * coords, coords, coords, 0, s, srf->pt_type);
            if (b->ctl_points)
                nmg_nurb_map_oslo(om, src, b->ctl_points + (long)r * n2 * coords, coords, coords, s, s + n2,
                                  srf->pt_type);
        }
    } else {
        a = nmg_nurb_new_snurb(srf->order[0], srf->order[1], srf->u.k_size, s + p, s, cols, srf->pt_type);
        b = nmg_nurb_new_snurb(srf->order[0], srf->order[1], srf->u.k_size, nk.k_size - s, n2, cols, srf->pt_type);
        copy_kv(&a->u, &srf->u);
        copy_kv(&b->u, &srf->u);
        extract(&a->v, &nk, 0, s + p);
        extract(&b->v, &nk, s, nk.k_size);
        // A cut in v leaves the row length alone, so source and halves share the stride of cols *
        // coords, and a column starts at the same offset in all three.
        for (int c = 0; c < cols; c++) {
            const fastf_t *src = srf->ctl_points + (long)c * coords;
            if (a->ctl_points)
                nmg_nurb_map_oslo(om, src, a->ctl_points + (long)c * coords, cols * coords, cols * coords, 0, s,
                                  srf->pt_type);
            if (b->ctl_points)
                nmg_nurb_map_oslo(om, src, b->ctl_points + (long)c * coords, cols * coords, cols * coords, s, s + n2,
                                  srf->pt_type);
        }
    }
    // Records the direction of the cut; nmg_nurb_intersect reads it to clip the halves in the
    // other direction first.
    a->dir = b->dir = dir;
    // The matrix and the temporary knots can go now, because the halves hold copies of their knots
    // and mapped points of their own.
    nmg_nurb_free_oslo(om);
    zu_free(nk.knots, "nurb split knots");
    *lo = a;
    *hi = b;
}

// Works like cut_surface with a single row of points: the first half gets s points and s + p
// knots, the second the remaining points and the knots from s on.
void cut_curve(const struct edge_g_cnurb *crv, fastf_t value, struct edge_g_cnurb **lo, struct edge_g_cnurb **hi) {
    const int coords = RT_NURB_EXTRACT_COORDS(crv->pt_type);
    const int p = crv->order;
    struct knot_vector nk {};
    const int s = knots_for_cut(&nk, &crv->k, p, value);
    struct oslo_mat *om = nmg_nurb_calc_oslo(p, &crv->k, &nk);
    const int n2 = nk.k_size - s - p;
    struct edge_g_cnurb *a = nmg_nurb_new_cnurb(p, s + p, s, crv->pt_type);
    struct edge_g_cnurb *b = nmg_nurb_new_cnurb(p, nk.k_size - s, n2, crv->pt_type);
    extract(&a->k, &nk, 0, s + p);
    extract(&b->k, &nk, s, nk.k_size);
    if (a->ctl_points) nmg_nurb_map_oslo(om, crv->ctl_points, a->ctl_points, coords, coords, 0, s, crv->pt_type);
    if (b->ctl_points)
        nmg_nurb_map_oslo(om, crv->ctl_points, b->ctl_points, coords, coords, s, s + n2, crv->pt_type);
    nmg_nurb_free_oslo(om);
    zu_free(nk.knots, "nurb split knots");
    *lo = a;
    *hi = b;
}

void check_dir(int dir, const char *who) {
    if (dir == 0 || dir == 1) return;
    zu_log("%s: direction %d is neither 0 (u) nor 1 (v)\n", who, dir);
    zu_bomb("nurb split: bad direction\n");
}

}  // namespace

// Chooses the cut itself through split_value and adds both halves to the caller's list, which then
// owns them. The source surface is left unchanged and is still the caller's to free, as
// nmg_nurb_intersect does right after the call.
void nmg_nurb_s_split(struct zu_list *split_hd, const struct face_g_snurb *srf, int dir) {
    ZU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    check_dir(dir, "nmg_nurb_s_split");
    struct face_g_snurb *a, *b;
    cut_surface(srf, dir, split_value(dir == 0 ? &srf->u : &srf->v), &a, &b);
    zu_list_append(split_hd, &b->l);
    zu_list_append(split_hd, &a->l);
}

// Curve form of nmg_nurb_s_split, with the same ownership: two new curves on the list, and crv
// untouched.
void nmg_nurb_c_split(struct zu_list *split_hd, const struct edge_g_cnurb *crv) {
    ZU_CK_MAGIC(crv, NMG_EDGE_G_CNURB_MAGIC, "cnurb");
    struct edge_g_cnurb *a, *b;
    cut_curve(crv, split_value(&crv->k), &a, &b);
    zu_list_append(split_hd, &b->l);
    zu_list_append(split_hd, &a->l);
}

// Cuts at a parameter chosen by the caller instead of split_value. The result is the half below
// param; the upper half is reached through its list link. There is no separate list head, so the
// caller must take b off that link before freeing a, and must free both.
struct face_g_snurb *nmg_nurb_s_xsplit(const struct face_g_snurb *srf, fastf_t param, int dir) {
    ZU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    check_dir(dir, "nmg_nurb_s_xsplit");
    struct face_g_snurb *a, *b;
    cut_surface(srf, dir, param, &a, &b);
    zu_list_append(&a->l, &b->l);
    return a;
}

// Curve form of nmg_nurb_s_xsplit: returns the lower half with the upper one linked to it, both
// owned by the caller.
struct edge_g_cnurb *nmg_nurb_c_xsplit(const struct edge_g_cnurb *crv, fastf_t param) {
    ZU_CK_MAGIC(crv, NMG_EDGE_G_CNURB_MAGIC, "cnurb");
    struct edge_g_cnurb *a, *b;
    cut_curve(crv, param, &a, &b);
    zu_list_append(&a->l, &b->l);
    return a;
}

// Refinement of NURBS surfaces and curves to finer knot vectors, and sub-range extraction.
#include <topomesh/nurb_eval.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <cstring>

namespace {

// The destination must have room for src->k_size knots; if it has no array, nothing is copied.
void copy_kv(struct knot_vector *dst, const struct knot_vector *src) {
    if (dst->knots && src->k_size > 0) std::memcpy(dst->knots, src->knots, (size_t)src->k_size * sizeof(fastf_t));
}

}  // namespace

// Builds a new surface over kv in one direction and keeps the other direction as it is. The Oslo
// matrix, computed from the old and new knots, expresses new control points as combinations of old
// ones and is applied to each row or column in turn. Neither srf nor kv is changed, and the caller
// owns the result.
struct face_g_snurb *nmg_nurb_s_refine(const struct face_g_snurb *srf, int dir, const struct knot_vector *kv) {
    ZU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    if (dir != 0 && dir != 1) {
        zu_log("nmg_nurb_s_refine: direction %d is neither 0 (u) nor 1 (v)\n", dir);
        zu_bomb("nmg_nurb_s_refine: bad direction\n");
    }
    const int coords = RT_NURB_EXTRACT_COORDS(srf->pt_type);
    const int rows = srf->s_size[0], cols = srf->s_size[1];
    struct face_g_snurb *n;
    if (dir == 0) {
        // A B-spline has as many points as knots minus order: 10 knots at order 4 give 6 columns.
        const int ncols = kv->k_size - srf->order[0];
        n = nmg_nurb_new_snurb(srf->order[0], srf->order[1], kv->k_size, srf->v.k_size, rows, ncols, srf->pt_type);
        copy_kv(&n->u, kv);
        copy_kv(&n->v, &srf->v);
        struct oslo_mat *om = nmg_nurb_calc_oslo(srf->order[0], &srf->u, kv);
        // Neighbours in a row are coords values apart in both meshes, but rows start cols points
        // apart in the old mesh and ncols apart in the new one.
        if (n->ctl_points)
            for (int r = 0; r < rows; r++)
                nmg_nurb_map_oslo(om, srf->ctl_points + (long)r * cols * coords,
                                  n->ctl_points + (long)r * ncols * coords, coords, coords, 0, ncols, srf->pt_type);
        nmg_nurb_free_oslo(om);
    } else {
        const int nrows = kv->k_size - srf->order[1];
        n = nmg_nurb_new_snurb(srf->order[0], srf->order[1], srf->u.k_size, kv->k_size, nrows, cols, srf->pt_type);
        copy_kv(&n->u, &srf->u);
        copy_kv(&n->v, kv);
        struct oslo_mat *om = nmg_nurb_calc_oslo(srf->order[1], &srf->v, kv);
        // Going down a column, the step is a full row of cols * coords values. It is the same in
        // both meshes because the number of columns does not change.
        if (n->ctl_points)
            for (int c = 0; c < cols; c++)
                nmg_nurb_map_oslo(om, srf->ctl_points + (long)c * coords, n->ctl_points + (long)c * coords,
                                  cols * coords, cols * coords, 0, nrows, srf->pt_type);
        nmg_nurb_free_oslo(om);
    }
    n->dir = 0;
    return n;
}

// The curve counterpart of nmg_nurb_s_refine: its points form a single row, so one mapping call is
// enough.
struct edge_g_cnurb *nmg_nurb_c_refine(const struct edge_g_cnurb *crv, const struct knot_vector *kv) {
    ZU_CK_MAGIC(crv, NMG_EDGE_G_CNURB_MAGIC, "cnurb");
    const int coords = RT_NURB_EXTRACT_COORDS(crv->pt_type);
    const int npts = kv->k_size - crv->order;
    struct edge_g_cnurb *n = nmg_nurb_new_cnurb(crv->order, kv->k_size, npts, crv->pt_type);
    copy_kv(&n->k, kv);
    struct oslo_mat *om = nmg_nurb_calc_oslo(crv->order, &crv->k, kv);
    if (n->ctl_points) nmg_nurb_map_oslo(om, crv->ctl_points, n->ctl_points, coords, coords, 0, npts, crv->pt_type);
    nmg_nurb_free_oslo(om);
    return n;
}

// Extracts the part between two parameters by refining to a knot vector generated from them.
// nmg_nurb_intersect uses it to shrink a patch to its clipping window.
struct face_g_snurb *nmg_nurb_region_from_srf(const struct face_g_snurb *srf, int dir, fastf_t param1,
                                              fastf_t param2) {
    ZU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    const int order = srf->order[dir == 0 ? 0 : 1];
    struct knot_vector kv {};
    nmg_nurb_gen_knot_vector(&kv, order, param1, param2);
    struct face_g_snurb *region = nmg_nurb_s_refine(srf, dir, &kv);
    // The region holds its own copy of these knots, so the temporary vector can be released.
    zu_free(kv.knots, "nmg_nurb_region_from_srf knots");
    return region;
}

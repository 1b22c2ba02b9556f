// Derivative surfaces and curves of NURBS records (homogeneous form, weight included).
#include <topomesh/nurb_eval.h>
#include <zu/bomb.h>
#include <zu/log.h>

#include <cmath>
#include <cstring>

namespace {

// The knots of kv without its first and last one.
void copy_inner_knots(struct knot_vector *dst, const struct knot_vector *src) {
    // Drops the first and last knot, which lowers the multiplicity of both clamped ends by one: 0
    // 0 0 1 1 1 becomes 0 0 1 1. Two knots or fewer copy nothing.
    if (dst->knots && src->k_size > 2)
        std::memcpy(dst->knots, src->knots + 1, (size_t)(src->k_size - 2) * sizeof(fastf_t));
}

void copy_knots(struct knot_vector *dst, const struct knot_vector *src) {
    if (dst->knots && src->k_size > 0) std::memcpy(dst->knots, src->knots, (size_t)src->k_size * sizeof(fastf_t));
}

}  // namespace

// Writes the o_size - 1 control points of the derivative, each (order - 1) / (knot span) times the
// difference of two neighbours. At order 3 on knots 0 0 0 1 1 1, the values 0, 1, 4 become 2 and
// 6. Strides count numbers, not points, so the same loop can walk a row or a column.
void nmg_nurb_mesh_diff(int order, const fastf_t *o_pts, fastf_t *n_pts, const fastf_t *knots, int o_stride,
                        int n_stride, int o_size, int pt_type) {
    const int coords = RT_NURB_EXTRACT_COORDS(pt_type);
    if (o_size < 2 || coords <= 0) return;
    for (int i = 0; i < o_size - 1; i++) {
        const fastf_t d = knots[i + order] - knots[i + 1];
        const fastf_t *p0 = o_pts + (long)i * o_stride;
        const fastf_t *p1 = p0 + o_stride;
        fastf_t *q = n_pts + (long)i * n_stride;
        // Coincident knots have no span to divide by; the derivative point is set to zero.
        if (std::fabs(d) < 1e-77) {
            for (int c = 0; c < coords; c++) q[c] = 0.0;
            continue;
        }
        const fastf_t f = (order - 1) / d;
        for (int c = 0; c < coords; c++) q[c] = f * (p1[c] - p0[c]);
    }
}

// Returns a new surface with order one lower, two knots fewer and one control point fewer in
// direction dir; the other direction is copied unchanged. Values stay multiplied by their weights,
// so the result is not the derivative of the projected surface.
struct face_g_snurb *nmg_nurb_s_diff(const struct face_g_snurb *srf, int dir) {
    ZU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    if (dir != 0 && dir != 1) {
        zu_log("nmg_nurb_s_diff: direction %d is neither 0 (u) nor 1 (v)\n", dir);
        zu_bomb("nmg_nurb_s_diff: bad direction\n");
    }
    const int coords = RT_NURB_EXTRACT_COORDS(srf->pt_type);
    const int rows = srf->s_size[0], cols = srf->s_size[1];
    struct face_g_snurb *n;
    if (dir == 0) {
        // u runs along the columns of the mesh, so a row of cols points shrinks to cols - 1 and
        // neighbours lie coords apart.
        n = nmg_nurb_new_snurb(srf->order[0] - 1, srf->order[1], srf->u.k_size - 2, srf->v.k_size, rows, cols - 1,
                               srf->pt_type);
        copy_inner_knots(&n->u, &srf->u);
        copy_knots(&n->v, &srf->v);
        if (n->ctl_points)
            for (int r = 0; r < rows; r++)
                nmg_nurb_mesh_diff(srf->order[0], srf->ctl_points + (long)r * cols * coords,
                                   n->ctl_points + (long)r * (cols - 1) * coords, srf->u.knots, coords, coords, cols,
                                   srf->pt_type);
    } else {
        // v runs down the rows, so each column is differentiated with a stride of one full row,
        // cols * coords.
        n = nmg_nurb_new_snurb(srf->order[0], srf->order[1] - 1, srf->u.k_size, srf->v.k_size - 2, rows - 1, cols,
                               srf->pt_type);
        copy_knots(&n->u, &srf->u);
        copy_inner_knots(&n->v, &srf->v);
        if (n->ctl_points)
            for (int c = 0; c < cols; c++)
                nmg_nurb_mesh_diff(srf->order[1], srf->ctl_points + (long)c * coords, n->ctl_points + (long)c * coords,
                                   srf->v.knots, cols * coords, cols * coords, rows, srf->pt_type);
    }
    return n;
}

struct edge_g_cnurb *nmg_nurb_c_diff(const struct edge_g_cnurb *crv) {
    ZU_CK_MAGIC(crv, NMG_EDGE_G_CNURB_MAGIC, "cnurb");
    const int coords = RT_NURB_EXTRACT_COORDS(crv->pt_type);
    // An order 4 curve with 8 knots and 4 points yields order 3, 6 knots and 3 points, keeping
    // knots = points + order.
    struct edge_g_cnurb *n = nmg_nurb_new_cnurb(crv->order - 1, crv->k.k_size - 2, crv->c_size - 1, crv->pt_type);
    copy_inner_knots(&n->k, &crv->k);
    if (n->ctl_points)
        nmg_nurb_mesh_diff(crv->order, crv->ctl_points, n->ctl_points, crv->k.knots, coords, coords, crv->c_size,
                           crv->pt_type);
    return n;
}

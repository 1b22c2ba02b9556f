// Two triangles over the corners of a flat NURBS surface.
#include <topomesh/nurb_interp.h>
#include <zu/malloc.h>

#include <cstring>

namespace {

// The Euclidean point of one control point: its first three coordinates (missing ones 0),
// divided by the weight (last coordinate) when rational.
void corner(const struct face_g_snurb *srf, int idx, point_t out) {
    // The index counts points row by row, so it is scaled by the number of values per point.
    int coords = RT_NURB_EXTRACT_COORDS(srf->pt_type);
    const fastf_t *p = srf->ctl_points + (size_t)idx * coords;
    for (int i = 0; i < 3; i++) out[i] = i < coords ? p[i] : 0.0;
    if (RT_NURB_IS_PT_RATIONAL(srf->pt_type) && coords > 0) {
        fastf_t w = p[coords - 1];
        for (int i = 0; i < 3; i++) out[i] /= w;
    }
}

}  // namespace

// Copies the three positions and parameter pairs into a new node, so the arguments may be local
// arrays, as they are in nmg_nurb_to_poly. The caller owns the node.
struct nmg_nurb_poly *nmg_nurb_mk_poly(const fastf_t *v1, const fastf_t *v2, const fastf_t *v3,
                                       const fastf_t uv1[2], const fastf_t uv2[2],
                                       const fastf_t uv3[2]) {
    auto *p = static_cast<struct nmg_nurb_poly *>(
        zu_calloc(1, sizeof(struct nmg_nurb_poly), "nmg_nurb_mk_poly"));
    p->next = nullptr;
    const fastf_t *v[3] = {v1, v2, v3};
    const fastf_t *uv[3] = {uv1, uv2, uv3};
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) p->pt[i][j] = v[i][j];
        p->uv[i][0] = uv[i][0];
        p->uv[i][1] = uv[i][1];
    }
    return p;
}

// Uses the four corner points of the control mesh, which lie on the surface when the end knots
// have full multiplicity. The mesh must have at least one point.
struct nmg_nurb_poly *nmg_nurb_to_poly(const struct face_g_snurb *srf) {
    NMG_CK_FACE_G_SNURB(srf);
    int rows = srf->s_size[0], cols = srf->s_size[1];
    point_t p00, p10, p11, p01;
    // In a mesh of 3 rows and 4 columns the corners are at indices 0, 3, 11 and 8.
    corner(srf, 0, p00);
    corner(srf, cols - 1, p10);
    corner(srf, rows * cols - 1, p11);
    corner(srf, (rows - 1) * cols, p01);

    fastf_t u0 = srf->u.knots[0], u1 = srf->u.knots[srf->u.k_size - 1];
    fastf_t v0 = srf->v.knots[0], v1 = srf->v.knots[srf->v.k_size - 1];
    // Columns run along u and rows along v, so the last column pairs with u1 and the last row with
    // v1, matching the corner points above.
    fastf_t uv00[2] = {u0, v0}, uv10[2] = {u1, v0}, uv11[2] = {u1, v1}, uv01[2] = {u0, v1};

    // Both triangles share the diagonal from p00 to p11 and go round the patch in the same sense,
    // so their normals agree on a flat surface. The list starts with the second triangle.
    struct nmg_nurb_poly *first = nmg_nurb_mk_poly(p00, p10, p11, uv00, uv10, uv11);
    struct nmg_nurb_poly *second = nmg_nurb_mk_poly(p11, p01, p00, uv11, uv01, uv00);
    second->next = first;
    return second;
}

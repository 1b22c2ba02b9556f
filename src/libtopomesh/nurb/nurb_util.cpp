// NURBS surfaces and curves: making, copying, freeing, checking, bounding and printing.
#include <topomesh/nurb.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A zeroed array of n values, or NULL when n is not positive (an empty array).
fastf_t *zeroed(long n, const char *label) {
    // A size that is not positive yields null, which the copy functions test for before they write
    // into an array.
    if (n <= 0) return nullptr;
    return (fastf_t *)zu_calloc((size_t)n, sizeof(fastf_t), label);
}

// Clamps at 0, so that array sizes derived from it can't turn negative.
long coords_of(int pt_type) {
    long n = RT_NURB_EXTRACT_COORDS(pt_type);
    return n > 0 ? n : 0;
}

bool finite_value(fastf_t v) {
    return std::fabs(v) <= DBL_MAX;  // false for infinities and NaN
}

// Widens the box by the control points; rational points are divided by their weight, and a point
// whose weight is (nearly) zero is reported and skipped.
void bound_points(const fastf_t *pts, long npts, int pt_type, point_t bmin, point_t bmax, const char *h_msg) {
    const long nc = coords_of(pt_type);
    const bool rat = RT_NURB_IS_PT_RATIONAL(pt_type) != 0;
    // Points are nc values apart. A type without coordinates has nothing to read, and the loop
    // ends at once.
    for (long i = 0; i < npts && nc > 0; i++) {
        const fastf_t *p = pts + i * nc;
        // Coordinates a point lacks count as 0: short points never read past their array.
        fastf_t c[4] = {0, 0, 0, 0};
        for (long k = 0; k < nc && k < 4; k++) c[k] = p[k];
        if (rat) {
            // The weight is the point's last coordinate (the fourth of an x, y, z, w point).
            const fastf_t w = p[nc - 1];
            if (std::fabs(w) < 1e-77) {
                std::fprintf(stderr, "%s (%.6f, %.6f, %.6f, %.6f)\n", "mesh point", c[0], c[1], c[2], c[3]);
                zu_log("%s", h_msg);
                continue;
            }
            const fastf_t inv = 1.0 / w;
            // For a rational point with three stored values, (4, 6, 2) becomes (2, 3, 0): the
            // weight is the divisor and must not be taken for a z coordinate.
            for (int k = 0; k < 3; k++) c[k] = (k < nc - 1) ? c[k] * inv : 0.0;
        }
        // Both limits are tested separately because the first point has to replace the infinities
        // in both.
        for (int k = 0; k < 3; k++) {
            if (c[k] < bmin[k]) bmin[k] = c[k];
            if (c[k] > bmax[k]) bmax[k] = c[k];
        }
    }
}

// Starts the box inside out, so the first point sets both corners. If no point is added, bmin
// stays above bmax, which is how a caller can recognise an empty box.
void start_box(point_t bmin, point_t bmax) {
    for (int k = 0; k < 3; k++) {
        bmin[k] = INFINITY;
        bmax[k] = -INFINITY;
    }
}

}  // namespace

// Allocates a surface that the caller owns and releases with nmg_nurb_free_snurb. Sizes are stored
// as given, while an array whose size is not positive stays null. A 4 by 3 mesh with 4 coordinates
// per point gets 48 control values.
struct face_g_snurb *nmg_nurb_new_snurb(int u_order, int v_order, int n_u, int n_v, int n_rows, int n_cols,
                                        int pt_type) {
    struct face_g_snurb *srf = (struct face_g_snurb *)zu_calloc(1, sizeof(struct face_g_snurb), "nmg_nurb_new_snurb");
    // Sets the magic number that the other functions check before they use the surface.
    zu_list_init_magic(&srf->l, NMG_FACE_G_SNURB_MAGIC);
    srf->order[0] = u_order;
    srf->order[1] = v_order;
    srf->dir = 0;
    srf->u.k_size = n_u;
    srf->v.k_size = n_v;
    srf->s_size[0] = n_rows;
    srf->s_size[1] = n_cols;
    srf->pt_type = pt_type;
    // Knots and control values come zero-filled rather than uninitialised.
    srf->u.knots = zeroed(n_u, "nmg_nurb_new_snurb: u kv knots");
    srf->v.knots = zeroed(n_v, "nmg_nurb_new_snurb: v kv knots");
    // Both dimensions are tested first, since two negative ones would multiply to a positive
    // count. The product is formed in long, not int.
    long n = (n_rows > 0 && n_cols > 0) ? (long)n_rows * n_cols * coords_of(pt_type) : 0;
    srf->ctl_points = zeroed(n, "nmg_nurb_new_snurb: control mesh points");
    return srf;
}

// The curve counterpart of nmg_nurb_new_snurb, released with nmg_nurb_free_cnurb; arrays of no
// size are null here too.
struct edge_g_cnurb *nmg_nurb_new_cnurb(int order, int n_knots, int n_pts, int pt_type) {
    struct edge_g_cnurb *crv = (struct edge_g_cnurb *)zu_calloc(1, sizeof(struct edge_g_cnurb), "nmg_nurb_new_cnurb");
    zu_list_init_magic(&crv->l, NMG_EDGE_G_CNURB_MAGIC);
    crv->order = order;
    crv->k.k_size = n_knots;
    crv->c_size = n_pts;
    crv->pt_type = pt_type;
    // Knots and control values come zero-filled rather than uninitialised.
    crv->k.knots = zeroed(n_knots, "nmg_nurb_new_cnurb: knot values");
    crv->ctl_points = zeroed(n_pts > 0 ? (long)n_pts * coords_of(pt_type) : 0, "nmg_nurb_new_cnurb: mesh points");
    return crv;
}

// Makes a deep copy: the knots and control points get arrays of their own, so either surface can
// be changed or freed without affecting the other. The copy isn't linked into the list the source
// may be on.
struct face_g_snurb *nmg_nurb_scopy(const struct face_g_snurb *srf) {
    ZU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    struct face_g_snurb *n = nmg_nurb_new_snurb(srf->order[0], srf->order[1], srf->u.k_size, srf->v.k_size,
                                                srf->s_size[0], srf->s_size[1], srf->pt_type);
    if (n->u.knots) std::memcpy(n->u.knots, srf->u.knots, (size_t)srf->u.k_size * sizeof(fastf_t));
    if (n->v.knots) std::memcpy(n->v.knots, srf->v.knots, (size_t)srf->v.k_size * sizeof(fastf_t));
    // A null array means the mesh is empty. Otherwise both dimensions are positive, and the count
    // matches the one used in the allocation.
    if (n->ctl_points) {
        size_t cnt = (size_t)srf->s_size[0] * srf->s_size[1] * coords_of(srf->pt_type);
        std::memcpy(n->ctl_points, srf->ctl_points, cnt * sizeof(fastf_t));
    }
    return n;
}

// Makes a deep copy with its own arrays, not linked into the source's list.
struct edge_g_cnurb *nmg_nurb_crv_copy(const struct edge_g_cnurb *crv) {
    ZU_CK_MAGIC(crv, NMG_EDGE_G_CNURB_MAGIC, "cnurb");
    struct edge_g_cnurb *n = nmg_nurb_new_cnurb(crv->order, crv->k.k_size, crv->c_size, crv->pt_type);
    if (n->k.knots) std::memcpy(n->k.knots, crv->k.knots, (size_t)crv->k.k_size * sizeof(fastf_t));
    if (n->ctl_points)
        std::memcpy(n->ctl_points, crv->ctl_points, (size_t)crv->c_size * coords_of(crv->pt_type) * sizeof(fastf_t));
    return n;
}

// Frees the arrays and the structure but does not take the surface off a list, so a caller has to
// unlink it first.
void nmg_nurb_free_snurb(struct face_g_snurb *srf) {
    ZU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    zu_free(srf->u.knots, "nmg_nurb_free_snurb: u kv knots");
    zu_free(srf->v.knots, "nmg_nurb_free_snurb: v kv knots");
    zu_free(srf->ctl_points, "nmg_nurb_free_snurb: mesh points");
    // Cleared before the memory goes back, so that the structure no longer carries a valid magic
    // number.
    srf->l.magic = 0;
    zu_free(srf, "nmg_nurb_free_snurb");
}

// As with surfaces, a curve that is still on a list must be dequeued before this call.
void nmg_nurb_free_cnurb(struct edge_g_cnurb *crv) {
    ZU_CK_MAGIC(crv, NMG_EDGE_G_CNURB_MAGIC, "cnurb");
    zu_free(crv->k.knots, "nmg_nurb_free_cnurb: knots");
    zu_free(crv->ctl_points, "nmg_nurb_free_cnurb: control points");
    crv->l.magic = 0;
    zu_free(crv, "nmg_nurb_free_cnurb");
}

// Releases the contents but keeps the structure, which remains the caller's. Since the magic
// number is cleared as well, the curve no longer passes the check in nmg_nurb_free_cnurb or the
// other curve functions.
void nmg_nurb_clean_cnurb(struct edge_g_cnurb *crv) {
    ZU_CK_MAGIC(crv, NMG_EDGE_G_CNURB_MAGIC, "cnurb");
    zu_free(crv->k.knots, "nmg_nurb_clean_cnurb: knots");
    zu_free(crv->ctl_points, "nmg_nurb_clean_cnurb: control points");
    crv->k.knots = nullptr;
    crv->ctl_points = nullptr;
    crv->c_size = 0;
    crv->order = -1;
    crv->l.magic = 0;
}

// Returns -1 at the first control value that is infinite or NaN, otherwise 0. Weights are tested
// like other coordinates; knots are not looked at. An empty mesh passes.
int nmg_nurb_s_check(const struct face_g_snurb *srf) {
    ZU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    long n = (srf->s_size[0] > 0 && srf->s_size[1] > 0)
                 ? (long)srf->s_size[0] * srf->s_size[1] * coords_of(srf->pt_type) : 0;
    for (long i = 0; i < n; i++) {
        if (!finite_value(srf->ctl_points[i])) {
            zu_log("nurb_s_check:  bad mesh found\n");
            return -1;
        }
    }
    return 0;
}

// Same test and results as nmg_nurb_s_check, over the control points of a curve.
int nmg_nurb_c_check(const struct edge_g_cnurb *crv) {
    ZU_CK_MAGIC(crv, NMG_EDGE_G_CNURB_MAGIC, "cnurb");
    long n = crv->c_size > 0 ? (long)crv->c_size * coords_of(crv->pt_type) : 0;
    for (long i = 0; i < n; i++) {
        if (!finite_value(crv->ctl_points[i])) {
            zu_log("nurb_c_check:  bad mesh found\n");
            return -1;
        }
    }
    return 0;
}

// Bounds the control points, not the surface itself. The box is initialised before the null test,
// so it is inside out when -1 is returned.
int nmg_nurb_s_bound(const struct face_g_snurb *srf, point_t bmin, point_t bmax) {
    start_box(bmin, bmax);
    if (!srf) {
        zu_log("nurb_s_bound:  NULL surface\n");
        return -1;
    }
    ZU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    long n = (srf->s_size[0] > 0 && srf->s_size[1] > 0) ? (long)srf->s_size[0] * srf->s_size[1] : 0;
    bound_points(srf->ctl_points, n, srf->pt_type, bmin, bmax, "nurb_s_bound:  H too small\n");
    return 0;
}

// Works like nmg_nurb_s_bound: 0 with a box around the control points, which stays inside out when
// there are none, or -1 for a null curve.
int nmg_nurb_c_bound(const struct edge_g_cnurb *crv, point_t bmin, point_t bmax) {
    start_box(bmin, bmax);
    if (!crv) {
        zu_log("nurb_c_bound:  NULL surface\n");
        return -1;
    }
    ZU_CK_MAGIC(crv, NMG_EDGE_G_CNURB_MAGIC, "cnurb");
    bound_points(crv->ctl_points, crv->c_size > 0 ? crv->c_size : 0, crv->pt_type, bmin, bmax,
                 "nurb_c_bound:  H too small\n");
    return 0;
}

void nmg_nurb_pr_kv(const struct knot_vector *kv) {
    zu_log("[%d]\t", kv->k_size);
    for (int i = 0; i < kv->k_size; i++) zu_log("%2.5f  ", kv->knots[i]);
    zu_log("\n");
}

// A type that the switch doesn't know prints no name, just the line ending, with the W suffix if
// it is rational.
void nmg_nurb_print_pnt_type(int c) {
    switch (RT_NURB_EXTRACT_PT_TYPE(c)) {
        case RT_NURB_PT_XY: zu_log("Point Type = RT_NURB_PT_XY"); break;
        case RT_NURB_PT_XYX: zu_log("Point Type = RT_NURB_PT_XYX"); break;
        case RT_NURB_PT_UV: zu_log("Point Type = RT_NURB_PT_UV"); break;
        default: break;
    }
    zu_log(RT_NURB_IS_PT_RATIONAL(c) ? "W\n" : "\n");
}

void nmg_nurb_c_print(const struct edge_g_cnurb *crv) {
    ZU_CK_MAGIC(crv, NMG_EDGE_G_CNURB_MAGIC, "cnurb");
    zu_log("curve = {\n");
    zu_log("\tOrder = %d\n", crv->order);
    zu_log("\tKnot Vector = {\n\t\t");
    for (int i = 0; i < crv->k.k_size; i++) zu_log("%10.8f ", crv->k.knots[i]);
    zu_log("\n\t}\n");
    zu_log("\t");
    nmg_nurb_print_pnt_type(crv->pt_type);
    zu_log("\tmesh = {\n");
    const long nc = coords_of(crv->pt_type);
    for (int i = 0; i < crv->c_size; i++) {
        zu_log("\t\t");
        // Prints the values as stored: rational coordinates are not divided by their weight, which
        // appears as the last number.
        for (long k = 0; k < nc; k++) zu_log("%4.5f\t", crv->ctl_points[i * nc + k]);
        zu_log("\n");
    }
    zu_log("\t}\n}\n");
}

// A null title prints as an empty line. The mesh itself is left to nmg_nurb_pr_mesh.
void nmg_nurb_s_print(const char *c, const struct face_g_snurb *srf) {
    zu_log("%s\n", c ? c : "");
    zu_log("order %d %d\n", srf->order[0], srf->order[1]);
    zu_log("u knot vector \n");
    nmg_nurb_pr_kv(&srf->u);
    zu_log("v knot vector \n");
    nmg_nurb_pr_kv(&srf->v);
    nmg_nurb_pr_mesh(srf);
}

// Points are stored row by row, so one moving pointer is enough. With 4 columns and 3 coordinates,
// the point in row 1, column 2 starts at value (4 + 2) * 3 = 18.
void nmg_nurb_pr_mesh(const struct face_g_snurb *m) {
    ZU_CK_MAGIC(m, NMG_FACE_G_SNURB_MAGIC, "snurb");
    const long nc = coords_of(m->pt_type);
    const fastf_t *p = m->ctl_points;
    zu_log("\t[%d] [%d]\n", m->s_size[0], m->s_size[1]);
    for (int i = 0; i < m->s_size[0]; i++) {
        for (int j = 0; j < m->s_size[1]; j++) {
            zu_log("\t");
            for (long k = 0; k < nc; k++) zu_log("%f    ", p[k]);
            p += nc;
            zu_log("\n");
        }
        zu_log("\n");
    }
}

// Interpolation of points by a NURBS curve and of a grid of points by a NURBS surface.
#include <topomesh/nurb_eval.h>
#include <topomesh/nurb_interp.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <cstring>

namespace {
// Fits curves and surfaces through given points by solving for control points over evenly spaced,
// clamped knots. The curve fit sets up one linear equation per data point; the surface fit runs it
// along x for each y, then across the resulting control points for each x. Points are three plain
// coordinates without weight. On success the caller owns the knots and control points; when a
// solve fails, both are released and their pointers nulled.
constexpr int kInterpPtType = RT_NURB_MAKE_PT_TYPE(3, RT_NURB_PT_XYX, RT_NURB_PT_NONRAT);
}

// Returns 0 or -1. Bad arguments leave crv untouched; otherwise its fields are overwritten without
// freeing what they held. The curve's own l.magic is not set here, so the caller must do that.
int nmg_nurb_cinterp(struct edge_g_cnurb *crv, int order, const fastf_t *data, int n) {
    if (!crv) return -1;
    if (!data || order < 2 || n < order) {
        zu_log("nmg_nurb_cinterp: cannot interpolate %d points with order %d\n", n, order);
        return -1;
    }
    crv->order = order;
    crv->c_size = n;
    crv->pt_type = kInterpPtType;
    crv->k.magic = 0;
    // n - order interior knots give n + order in total, the count that n control points need. This
    // is why n may not be less than order.
    nmg_nurb_kvknot(&crv->k, order, 0.0, 1.0, n - order);
    crv->ctl_points =
        static_cast<fastf_t *>(zu_malloc((size_t)n * 3 * sizeof(fastf_t), "nmg_nurb_cinterp: ctl"));

    auto *nodes =
        static_cast<fastf_t *>(zu_malloc((size_t)n * sizeof(fastf_t), "nmg_nurb_cinterp: nodes"));
    auto *mat = static_cast<fastf_t *>(
        zu_calloc((size_t)n * n, sizeof(fastf_t), "nmg_nurb_cinterp: matrix"));
    auto *work = static_cast<fastf_t *>(
        zu_malloc((size_t)n * 3 * sizeof(fastf_t), "nmg_nurb_cinterp: data"));

    for (int i = 0; i < n; i++) {
        fastf_t sum = 0.0;
        // Each node is the average of the order - 1 knots after knot i. With order 3 and n = 4 the
        // knots are 0,0,0,0.5,1,1,1 and the nodes 0, 0.25, 0.75, 1.
        for (int j = i + 1; j <= i + order - 1; j++) sum += crv->k.knots[j];
        nodes[i] = sum / (order - 1);
    }
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            mat[i * n + j] = nmg_nurb_basis_eval(&crv->k, j, order, nodes[i]);
    // The last node is the end knot, where every half-open basis function vanishes.
    mat[n * n - 1] = 1.0;

    // The solver is given a copy, which keeps the caller's const data out of its reach.
    std::memcpy(work, data, (size_t)n * 3 * sizeof(fastf_t));
    int rc = nmg_nurb_solve(mat, work, crv->ctl_points, n, 3);

    zu_free(work, "nmg_nurb_cinterp: data");
    zu_free(mat, "nmg_nurb_cinterp: matrix");
    zu_free(nodes, "nmg_nurb_cinterp: nodes");
    if (rc != 0) {
        zu_free(crv->ctl_points, "nmg_nurb_cinterp: ctl");
        zu_free(crv->k.knots, "nmg_nurb_cinterp: knots");
        crv->ctl_points = nullptr;
        crv->k.knots = nullptr;
        crv->k.k_size = 0;
        crv->c_size = 0;
        return -1;
    }
    return 0;
}

int nmg_nurb_sinterp(struct face_g_snurb *srf, int order, const fastf_t *data, int ymax, int xmax) {
    if (!srf) return -1;
    if (!data || order < 2 || ymax < order || xmax < order) {
        zu_log("nmg_nurb_sinterp: cannot interpolate a %d x %d grid with order %d\n", xmax, ymax,
               order);
        return -1;
    }
    srf->l.magic = NMG_FACE_G_SNURB_MAGIC;
    srf->order[0] = srf->order[1] = order;
    srf->dir = 0;
    // Mesh rows follow x and columns follow y, whereas data stores y by y. With xmax = 5 and ymax
    // = 4, the sample x = 2, y = 1 starts at data[21] and its mesh point at ctl_points[27].
    srf->s_size[0] = xmax;
    srf->s_size[1] = ymax;
    srf->pt_type = kInterpPtType;
    srf->u.magic = 0;
    srf->v.magic = 0;
    // u pairs with s_size[1] and so takes its knot count from ymax; v pairs with s_size[0] and
    // takes it from xmax.
    nmg_nurb_kvknot(&srf->u, order, 0.0, 1.0, ymax - order);
    nmg_nurb_kvknot(&srf->v, order, 0.0, 1.0, xmax - order);
    srf->ctl_points = static_cast<fastf_t *>(
        zu_malloc((size_t)xmax * ymax * 3 * sizeof(fastf_t), "nmg_nurb_sinterp: ctl"));

    // One curve along x for every y.
    auto *crv = static_cast<struct edge_g_cnurb *>(
        zu_calloc((size_t)ymax, sizeof(struct edge_g_cnurb), "nmg_nurb_sinterp: curves"));
    auto *tmp = static_cast<fastf_t *>(
        zu_malloc((size_t)ymax * 3 * sizeof(fastf_t), "nmg_nurb_sinterp: column"));
    int rc = 0;
    int made = 0;
    for (int y = 0; y < ymax && rc == 0; y++) {
        crv[y].l.magic = NMG_EDGE_G_CNURB_MAGIC;
        rc = nmg_nurb_cinterp(&crv[y], order, data + (size_t)y * xmax * 3, xmax);
        // A curve whose fit failed is counted too; its pointers are already null by then.
        made = y + 1;
    }
    // Then across the curves for every x: mesh row x.
    for (int x = 0; x < xmax && rc == 0; x++) {
        for (int y = 0; y < ymax; y++)
            std::memcpy(tmp + y * 3, crv[y].ctl_points + x * 3, 3 * sizeof(fastf_t));
        struct edge_g_cnurb across {};
        across.l.magic = NMG_EDGE_G_CNURB_MAGIC;
        rc = nmg_nurb_cinterp(&across, order, tmp, ymax);
        // Only a successful fit leaves storage in across, since a failed one has released its own.
        if (rc == 0) {
            std::memcpy(srf->ctl_points + (size_t)x * ymax * 3, across.ctl_points,
                        (size_t)ymax * 3 * sizeof(fastf_t));
            nmg_nurb_clean_cnurb(&across);
        }
    }
    for (int y = 0; y < made; y++) {
        crv[y].l.magic = NMG_EDGE_G_CNURB_MAGIC;
        nmg_nurb_clean_cnurb(&crv[y]);
    }
    zu_free(tmp, "nmg_nurb_sinterp: column");
    zu_free(crv, "nmg_nurb_sinterp: curves");
    if (rc != 0) {
        zu_free(srf->ctl_points, "nmg_nurb_sinterp: ctl");
        zu_free(srf->u.knots, "nmg_nurb_sinterp: u");
        zu_free(srf->v.knots, "nmg_nurb_sinterp: v");
        srf->ctl_points = nullptr;
        srf->u.knots = srf->v.knots = nullptr;
        srf->u.k_size = srf->v.k_size = 0;
        return -1;
    }
    return 0;
}

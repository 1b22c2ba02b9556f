// Flatness measures of control polygons and meshes, and the tessellation step of a curve.
#include <topomesh/nurb_eval.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <cmath>
#include <limits>

namespace {

// Measures how far control polygons and meshes stray from straight or flat, and derives a
// parameter step for walking a curve. nmg_nurb_s_flat passes the mesh rows, then the columns
// copied into a buffer, to nmg_nurb_crv_flat and turns the results into a split direction, 0 or 1,
// or 2 for no split. Both measure Euclidean points, with the weight divided out. Minus infinity
// marks a polygon without a usable chord, so it cannot win a maximum. rt_cnurb_par_edge is
// independent of them and works from second derivatives.
constexpr fastf_t NEG_INF = -std::numeric_limits<fastf_t>::infinity();

// The Euclidean position of point i of a strided run: up to three coordinates, divided by the
// weight (the last coordinate) when rational.
void euclid(point_t out, const fastf_t *pts, int i, int coords, bool rat) {
    const fastf_t *p = pts + (long)i * coords;
    const int n = coords < 3 ? coords : 3;
    for (int k = 0; k < 3; k++) out[k] = k < n ? p[k] : 0.0;
    if (rat && coords > 0) {
        // With three rational coordinates the weight also lands in out[2], so (6, 4, 2) becomes
        // (3, 2, 1). That third value is 1 at every such point and cancels in the differences
        // taken later.
        const fastf_t w = p[coords - 1];
        for (int k = 0; k < 3; k++) out[k] /= w;
    }
}

fastf_t dist3(const point_t a, const point_t b) {
    const fastf_t d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
    return std::sqrt(d0 * d0 + d1 * d1 + d2 * d2);
}

}  // namespace

// Returns the largest distance of a control point from the infinite line through the chord. For
// (0,0,0), (1,1,0), (2,0,0) the chord direction is (1,0,0) and the result is 1.
fastf_t nmg_nurb_crv_flat(const fastf_t *crv, int size, int pt_type) {
    const int coords = RT_NURB_EXTRACT_COORDS(pt_type);
    const bool rat = RT_NURB_IS_PT_RATIONAL(pt_type);
    if (size < 2 || coords <= 0) return NEG_INF;
    point_t p0, pe;
    euclid(p0, crv, 0, coords, rat);
    int end = -1;
    // A closed polygon ends where it began, which would give a chord of length zero. The search
    // therefore walks back to the last point that differs from the first, and pe keeps that point
    // for the division by len.
    for (int i = size - 1; i >= 1; i--) {
        euclid(pe, crv, i, coords, rat);
        if (dist3(p0, pe) >= 1e-39) {
            end = i;
            break;
        }
    }
    if (end < 0) return NEG_INF;
    const fastf_t len = dist3(p0, pe);
    vect_t c = {(pe[0] - p0[0]) / len, (pe[1] - p0[1]) / len, (pe[2] - p0[2]) / len};
    fastf_t dmax = NEG_INF;
    for (int i = 1; i < size; i++) {
        point_t pi;
        euclid(pi, crv, i, coords, rat);
        const vect_t d = {p0[0] - pi[0], p0[1] - pi[1], p0[2] - pi[2]};
        // As c has unit length, the length of this cross product is the perpendicular distance to
        // the line.
        const vect_t x = {d[1] * c[2] - d[2] * c[1], d[2] * c[0] - d[0] * c[2], d[0] * c[1] - d[1] * c[0]};
        const fastf_t dist = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
        if (dist > dmax) dmax = dist;
    }
    return dmax;
}

int nmg_nurb_s_flat(const struct face_g_snurb *srf, fastf_t epsilon) {
    ZU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    const int coords = RT_NURB_EXTRACT_COORDS(srf->pt_type);
    const bool rat = RT_NURB_IS_PT_RATIONAL(srf->pt_type);
    const int rows = srf->s_size[0], cols = srf->s_size[1];
    if (coords <= 0 || rows <= 0 || cols <= 0) return 2;

    fastf_t rowmax = NEG_INF, colmax = NEG_INF;
    for (int r = 0; r < rows; r++) {
        const fastf_t f = nmg_nurb_crv_flat(srf->ctl_points + (long)r * cols * coords, cols, srf->pt_type);
        if (f > rowmax) rowmax = f;
    }
    // Column points lie cols * coords values apart in the mesh, while the curve measure expects
    // them packed, so one buffer is refilled for each column.
    fastf_t *col = (fastf_t *)zu_malloc((size_t)rows * coords * sizeof(fastf_t), "nmg_nurb_s_flat column");
    for (int c = 0; c < cols; c++) {
        for (int r = 0; r < rows; r++)
            for (int k = 0; k < coords; k++)
                col[(long)r * coords + k] = srf->ctl_points[((long)r * cols + c) * coords + k];
        const fastf_t f = nmg_nurb_crv_flat(col, rows, srf->pt_type);
        if (f > colmax) colmax = f;
    }
    zu_free(col, "nmg_nurb_s_flat column");

    const fastf_t worst = rowmax > colmax ? rowmax : colmax;
    // The direction with the larger deviation is split first; a tie goes to 1.
    if (worst > epsilon) return rowmax > colmax ? 0 : 1;

    // Twist: the four corners of the mesh.
    point_t p00, p0n, pmn, pm0;
    euclid(p00, srf->ctl_points, 0, coords, rat);
    euclid(p0n, srf->ctl_points, cols - 1, coords, rat);
    euclid(pmn, srf->ctl_points, rows * cols - 1, coords, rat);
    euclid(pm0, srf->ctl_points, (rows - 1) * cols, coords, rat);
    const vect_t a = {p0n[0] - p00[0], p0n[1] - p00[1], p0n[2] - p00[2]};
    const vect_t b = {pmn[0] - p00[0], pmn[1] - p00[1], pmn[2] - p00[2]};
    // The normal of the plane through three corners; its length is twice the area of their
    // triangle. For (0,0,0), (1,0,0), (1,1,0) it is (0,0,1), and a fourth corner at (0,1,1) lies 1
    // off the plane.
    const vect_t n = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const fastf_t nlen = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (nlen < 1e-4) return 2;
    const fastf_t dist =
        std::fabs((pm0[0] - p00[0]) * n[0] + (pm0[1] - p00[1]) * n[1] + (pm0[2] - p00[2]) * n[2]) / nlen;
    // Rows and columns can all be straight while the mesh is still twisted. Neither direction is
    // worse then, so the one other than srf->dir is chosen.
    if (dist > epsilon) return srf->dir == 0 ? 1 : 0;
    return 2;
}

// Returns a parameter step for the tolerance epsilon, or -1 when the order is below 3 or no second
// derivative is measurable. Callers must test for the negative value before stepping.
fastf_t rt_cnurb_par_edge(const struct edge_g_cnurb *crv, fastf_t epsilon) {
    ZU_CK_MAGIC(crv, NMG_EDGE_G_CNURB_MAGIC, "cnurb");
    if (crv->order < 3) return -1.0;
    const int coords = RT_NURB_EXTRACT_COORDS(crv->pt_type);
    // dmax below has five slots, so the count has to be checked before it is indexed.
    if (coords > 5) {
        zu_log("ERROR: rt_cnurb_par_edge() cannot handle curves with more than 5 coordinates (curve has %d)\n",
               coords);
        zu_bomb("ERROR: rt_cnurb_par_edge() cannot handle curves with more than 5 coordinates\n");
    }
    struct edge_g_cnurb *d1 = nmg_nurb_c_diff(crv);
    struct edge_g_cnurb *d2 = nmg_nurb_c_diff(d1);
    fastf_t dmax[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < d2->c_size; i++)
        for (int j = 0; j < coords; j++) {
            const fastf_t a = std::fabs(d2->ctl_points[(long)i * coords + j]);
            if (a > dmax[j]) dmax[j] = a;
        }
    nmg_nurb_free_cnurb(d1);
    nmg_nurb_free_cnurb(d2);

    fastf_t best = -1.0;
    for (int j = 0; j < coords; j++) {
        if (dmax[j] < 1e-77) continue;
        // The coordinate with the strongest bend gives the smallest step and wins. With four
        // coordinates, epsilon 0.02 and dmax 8 this is sqrt(0.04 / (2 * 8)) = 0.05, which the
        // return halves to 0.025.
        const fastf_t t = std::sqrt(2.0 * epsilon / (std::sqrt((fastf_t)coords) * dmax[j]));
        if (best < 0.0 || t < best) best = t;
    }
    return best < 0.0 ? -1.0 : best * 0.5;
}

// Convex hulls in the plane (Melkman's deque over a simple polyline), of coplanar 3D points
// (through a 2D frame of their plane) and of 3D point clouds (through our quickhull layer).
#include <zg/hull.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include <zg/coplanar.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/sort.h>

#include "hull/convex_hull3.h"

namespace {

// Coordinates closer than this sort as equal.
constexpr double kSortEqual = 1e-77;
// Relative tolerance of the 3D hull, and the per-axis distance of the fallback vertex match.
constexpr double kHullTol = 5e-4;

double is_left(const fastf_t *a, const fastf_t *b, const fastf_t *c)
{
    return (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
}

// Melkman's deque hull over the simple polyline P(0) .. P(n-1); at(k) gives the k-th point's
// coordinates and ids are copied as they are. Returns h and fills out with h + 1 ids, first
// equal to last. The deque has 2n + 1 slots, so neither end can run out.
template <typename Id, typename At>
int melkman(std::vector<Id> &out, const std::vector<Id> &poly, At at)
{
    int n = static_cast<int>(poly.size());
    std::vector<Id> d(static_cast<size_t>(2 * n + 1));
    int bot = n - 2, top = bot + 3;
    d[bot] = d[top] = poly[2];
    if (is_left(at(poly[0]), at(poly[1]), at(poly[2])) > 0) {
        d[bot + 1] = poly[0];
        d[bot + 2] = poly[1];
    } else {
        d[bot + 1] = poly[1];
        d[bot + 2] = poly[0];
    }
    for (int k = 3; k < n; k++) {
        const fastf_t *pk = at(poly[k]);
        if (is_left(at(d[bot]), at(d[bot + 1]), pk) > 0 && is_left(at(d[top - 1]), at(d[top]), pk) > 0)
            continue;
        // The bounds keep straight runs (all turns zero) from walking off the deque: such a run
        // keeps its two extreme points.
        while (bot + 1 < top && is_left(at(d[bot]), at(d[bot + 1]), pk) <= 0) bot++;
        d[--bot] = poly[k];
        while (top - 1 > bot && is_left(at(d[top - 1]), at(d[top]), pk) <= 0) top--;
        d[++top] = poly[k];
    }
    out.assign(d.begin() + bot, d.begin() + top + 1);
    return top - bot;
}

// Decreasing x, then decreasing y; points within kSortEqual on both axes are equal.
int cmp_decreasing(const fastf_t *a, const fastf_t *b)
{
    double dx = a[0] - b[0], dy = a[1] - b[1];
    if (fabs(dx) < kSortEqual && fabs(dy) < kSortEqual) return 0;
    if (fabs(dx) >= kSortEqual) return dx > 0 ? -1 : 1;
    return dy > 0 ? -1 : 1;
}

int cmp_point2d(const void *a, const void *b, void *)
{
    return cmp_decreasing(static_cast<const fastf_t *>(a), static_cast<const fastf_t *>(b));
}

struct IndexedPoint {
    point2d_t p;
    int index;
};

int cmp_indexed(const void *a, const void *b, void *)
{
    return cmp_decreasing(static_cast<const IndexedPoint *>(a)->p, static_cast<const IndexedPoint *>(b)->p);
}

int polyline_hull(point2d_t **hull, const point2d_t *polyline, int n)
{
    std::vector<int> poly(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) poly[i] = i;
    std::vector<int> loop;
    int h = melkman(loop, poly, [polyline](int i) { return polyline[i]; });
    point2d_t *out = static_cast<point2d_t *>(zu_calloc(loop.size() + 1, sizeof(point2d_t), "hull"));
    for (size_t i = 0; i < loop.size(); i++) V2MOVE(out[i], polyline[loop[i]]);
    *hull = out;
    return h;
}

// Hull of the sorted 2D points as indices into the input: h entries and a closing 0.
int point_set_hull_indices(int **hull, const point2d_t *pnts, int n)
{
    IndexedPoint *sorted = static_cast<IndexedPoint *>(zu_calloc(static_cast<size_t>(n), sizeof(IndexedPoint),
                                                                 "sorted points_2d"));
    for (int i = 0; i < n; i++) {
        V2MOVE(sorted[i].p, pnts[i]);
        sorted[i].index = i;
    }
    zu_sort(sorted, static_cast<size_t>(n), sizeof(IndexedPoint), cmp_indexed, nullptr);

    std::vector<int> poly(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) poly[i] = i;
    std::vector<int> loop;
    int h = melkman(loop, poly, [sorted](int i) { return sorted[i].p; });

    int *out = static_cast<int *>(zu_calloc(static_cast<size_t>(h) + 1, sizeof(int), "hull"));
    for (int i = 0; i < h; i++) out[i] = sorted[loop[i]].index;
    zu_free(sorted, "free sorted points");
    *hull = out;
    return h;
}

// The 2D frame of the points' plane and every point's coordinates in it; false without a frame.
bool coplanar_coords(std::vector<double> &flat, point_t origin, vect_t u, vect_t v, const point_t *pnts,
                     int n)
{
    if (coplanar_2d_coord_sys(origin, u, v, pnts, n) < 0) return false;
    flat.resize(static_cast<size_t>(2 * n));
    coplanar_3d_to_2d(reinterpret_cast<point2d_t *>(flat.data()), origin, u, v, pnts, n);
    return true;
}

std::string point_key(const double *p)
{
    char buf[96];
    snprintf(buf, sizeof buf, "%.17g|%.17g|%.17g", p[0], p[1], p[2]);
    return buf;
}

}  // namespace

// Fewer than three points or a missing array give 0: the deque needs a first triangle.
int zg_polyline_2d_chull(point2d_t **hull, const point2d_t *polyline, int n)
{
    if (!hull || !polyline || n < 3) return 0;
    return polyline_hull(hull, polyline, n);
}

int zg_2d_chull(point2d_t **hull, const point2d_t *points, int n)
{
    if (!hull || !points || n < 3) return 0;
    point2d_t *sorted = static_cast<point2d_t *>(zu_calloc(static_cast<size_t>(n), sizeof(point2d_t),
                                                           "sorted points_2d"));
    memcpy(sorted, points, static_cast<size_t>(n) * sizeof(point2d_t));
    zu_sort(sorted, static_cast<size_t>(n), sizeof(point2d_t), cmp_point2d, nullptr);
    int h = polyline_hull(hull, sorted, n);
    zu_free(sorted, "free sorted points");
    return h;
}

int zg_polyline_2d_chull2(int **hull, const int *polyline, int n, const point2d_t *pnts)
{
    if (!hull || !polyline || !pnts || n < 3) return 0;
    std::vector<int> poly(polyline, polyline + n);
    std::vector<int> loop;
    int h = melkman(loop, poly, [pnts](int i) { return pnts[i]; });
    int *out = static_cast<int *>(zu_calloc(loop.size() + 1, sizeof(int), "hull"));
    std::copy(loop.begin(), loop.end(), out);
    *hull = out;
    return h;
}

int zg_2d_chull2(int **hull, const point2d_t *pnts, int n)
{
    if (!hull || !pnts || n < 3) return 0;
    return point_set_hull_indices(hull, pnts, n);
}

int zg_2d_polyline_gc(point2d_t **opts, int n, const int *polyline, const point2d_t *pnts)
{
    if (!opts || !polyline || !pnts || n <= 0) return -1;
    point2d_t *out = static_cast<point2d_t *>(zu_calloc(static_cast<size_t>(n), sizeof(point2d_t),
                                                        "point_2d array"));
    for (int i = 0; i < n; i++) V2MOVE(out[i], pnts[polyline[i]]);
    *opts = out;
    return n;
}

int zg_3d_coplanar_chull(point_t **hull, const point_t *pnts, int n)
{
    if (!hull || !pnts || n < 3) return 0;
    point_t origin;
    vect_t u, v;
    std::vector<double> flat;
    if (!coplanar_coords(flat, origin, u, v, pnts, n)) return 0;

    point2d_t *flat_pts = reinterpret_cast<point2d_t *>(flat.data());
    zu_sort(flat_pts, static_cast<size_t>(n), sizeof(point2d_t), cmp_point2d, nullptr);
    point2d_t *loop = nullptr;
    int h = polyline_hull(&loop, flat_pts, n);

    point_t *out = static_cast<point_t *>(zu_calloc(static_cast<size_t>(h) + 1, sizeof(point_t), "hull array"));
    coplanar_2d_to_3d(out, origin, u, v, loop, h);
    zu_free(loop, "free hull");
    *hull = out;
    return h;
}

int zg_3d_coplanar_chull2(int **hull, const point_t *pnts, int n)
{
    if (!hull || !pnts || n < 3) return 0;
    point_t origin;
    vect_t u, v;
    std::vector<double> flat;
    if (!coplanar_coords(flat, origin, u, v, pnts, n)) return 0;
    return point_set_hull_indices(hull, reinterpret_cast<point2d_t *>(flat.data()), n);
}

namespace {

// Our quickhull on the points with the tolerance scaled to their extent; empty when flat.
zg::hull::TriangleHull hull3(const point_t *pnts, int n)
{
    double c = 0.0;
    for (int i = 0; i < n; i++) {
        for (int k = 0; k < 3; k++) c = fmax(c, fabs(pnts[i][k]));
    }
    double eps = c < 1e-10 ? kHullTol : kHullTol / c;
    return zg::hull::convex_hull3(pnts, static_cast<size_t>(n), eps);
}

}  // namespace

// A cloud without volume (flat, straight or one point) gives no triangles and returns 0 with the
// outputs untouched, since an empty array cannot be allocated.
// The hull layer already lists faces counter-clockwise from outside, so no index exchange follows.
int zg_3d_chull(int **faces, int *num_faces, point_t **vertices, int *num_vertices, const point_t *pnts, int n)
{
    if (!faces || !num_faces || !vertices || !num_vertices || !pnts || n <= 3) return 0;
    zg::hull::TriangleHull h = hull3(pnts, n);
    if (h.indices.empty()) return 0;

    size_t nv = h.vertices.size(), nf = h.indices.size() / 3;
    point_t *verts = static_cast<point_t *>(zu_calloc(nv, sizeof(point_t), "new pnt array"));
    for (size_t i = 0; i < nv; i++) VMOVE(verts[i], h.vertices[i]);
    int *tri = static_cast<int *>(zu_calloc(3 * nf, sizeof(int), "new face array"));
    for (size_t i = 0; i < 3 * nf; i++) tri[i] = static_cast<int>(h.indices[i]);

    *num_vertices = static_cast<int>(nv);
    *num_faces = static_cast<int>(nf);
    *vertices = verts;
    *faces = tri;
    return 3;
}

int zg_3d_chull2(int **faces, int *num_faces, int **point_indices, int *num_pnts, const point_t *pnts, int n)
{
    if (!faces || !num_faces || !point_indices || !num_pnts || !pnts || n <= 3) return 0;
    zg::hull::TriangleHull h = hull3(pnts, n);
    if (h.indices.empty()) return 0;

    // Input indices under each point's exact text form, in input order
    std::unordered_map<std::string, std::vector<int>> by_key;
    for (int i = 0; i < n; i++) by_key[point_key(pnts[i])].push_back(i);

    // Every hull vertex back to an input point: the last unused one of the same text, else the
    // first one within the tolerance on each axis
    std::vector<int> match(h.vertices.size());
    for (size_t vi = 0; vi < h.vertices.size(); vi++) {
        const double *vp = h.vertices[vi].data();
        auto it = by_key.find(point_key(vp));
        if (it != by_key.end() && !it->second.empty()) {
            match[vi] = it->second.back();
            it->second.pop_back();
            continue;
        }
        int found = -1;
        for (int i = 0; i < n && found < 0; i++) {
            if (fabs(pnts[i][0] - vp[0]) < kHullTol && fabs(pnts[i][1] - vp[1]) < kHullTol &&
                fabs(pnts[i][2] - vp[2]) < kHullTol)
                found = i;
        }
        if (found < 0) {
            zu_log("zg_3d_chull2: failed to map hull vertex (%g, %g, %g) back to input point\n", vp[0], vp[1], vp[2]);
            return 0;
        }
        match[vi] = found;
    }

    std::vector<int> used(match);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());

    size_t nf = h.indices.size() / 3;
    int *tri = static_cast<int *>(zu_calloc(3 * nf, sizeof(int), "new face array"));
    for (size_t i = 0; i < 3 * nf; i++) tri[i] = match[h.indices[i]];
    int *idx = static_cast<int *>(zu_calloc(used.size(), sizeof(int), "new hull vertex index array"));
    std::copy(used.begin(), used.end(), idx);

    *num_faces = static_cast<int>(nf);
    *faces = tri;
    *num_pnts = static_cast<int>(used.size());
    *point_indices = idx;
    return 3;
}

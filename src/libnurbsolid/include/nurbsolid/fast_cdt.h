#pragma once
// The planar triangulator of the fast per-face tessellation: a sweep-line Delaunay triangulation
// of the convex hull of a point set, with loop and fixed edges forced in as constraints and every
// triangle labelled with the innermost loop that encloses it.
#include <nurbsolid/export.h>
#include <zg/predicates/predicates.h>

#include <cmath>

#include <cstdint>
#include <vector>

/// Outcome of FastCdt::triangulate; the failure details each code records are listed beside it.
enum FastCdtStatus : int32_t {
    FASTCDT_OK = 0,
    FASTCDT_NOT_RUN = 1,
    FASTCDT_NO_INPUT = 2,
    FASTCDT_NONFINITE_POINT = 3,     ///< fail_idx[0] = point, fail_y() = the bad coordinate
    FASTCDT_DUPLICATE_POINT = 4,     ///< fail_x(), fail_y(); fail_idx[4], fail_idx[5] in sweep order
    FASTCDT_COLLINEAR_INPUT = 5,
    FASTCDT_SHORT_LOOP = 6,
    FASTCDT_INDEX_RANGE = 7,         ///< fail_idx[0] = the index, fail_idx[1] = npoints
    FASTCDT_DEGENERATE_EDGE = 8,     ///< fail_idx[0] = the point
    FASTCDT_EDGE_KIND_CONFLICT = 9,  ///< fail_idx[0], fail_idx[1] = the edge as given
    FASTCDT_EDGE_THROUGH_VERTEX = 10,  ///< fail_idx[0] = the point, [1], [2] = the edge
    FASTCDT_EDGES_CROSS = 11,        ///< [0], [1] = the new edge, [2], [3] = the crossed one, right end first
    FASTCDT_HOLE_ON_HULL = 12,
    FASTCDT_BAD_NESTING = 13,        ///< first byte of the details: 1 when the loop edge is a hole edge
    FASTCDT_INTERNAL = 14,
};

/// Edge kinds; loops carry kinds 2 to 4.
enum : uint8_t { EDGE_FREE = 0, EDGE_FIXED = 1, LOOP_AUTO = 2, LOOP_OUTER = 3, LOOP_HOLE = 4 };

/// One input point (x, y).
struct FastCdtPoint {
    double x;
    double y;
};

/// One closed constraint loop; its index array is borrowed. A last index equal to the first is
/// accepted and closes the loop.
struct FastCdtLoop {
    const int32_t *indices = nullptr;
    uint64_t count = 0;
    uint8_t kind = LOOP_AUTO;
};

/// The label both half-edges of an edge carry: free, fixed, or an edge of loop `loop`.
struct FastCdtLabel {
    uint8_t kind = EDGE_FREE;
    int32_t loop = -1;
};

/// One half-edge; the twin of half-edge h is h ^ 1.
struct FastCdtHalfEdge {
    static constexpr uint8_t kDelaunayOk = 1;
    static constexpr uint8_t kOuter = 2;
    int32_t origin = -1;
    int32_t ccw = -1;
    int32_t cw = -1;
    FastCdtLabel label;
    uint8_t flags = 0;
};

/// A region: unset, or set to an optional loop index (-1: outside every loop).
struct FastCdtRegion {
    bool set = false;
    int32_t loop = -1;
};

/// One output triangle, clockwise in (x, y).
struct FastCdtTriangle {
    int32_t v[3] = {-1, -1, -1};
    FastCdtRegion region;
    int32_t edge = -1;
};

/// The triangulator; the caller sets points, points_len, points_set, npoints and loops (and
/// optionally fixed_edges), then calls triangulate.
class NS_EXPORT FastCdt {
public:
    struct LegalizeEntry {
        int32_t origin = -1;
        int32_t dest = -1;
        int32_t half_edge = -1;
    };

    const FastCdtPoint *points = nullptr;
    uint64_t points_len = 0;
    uint8_t points_set = 0;
    uint64_t npoints = 0;
    std::vector<FastCdtLoop> loops;
    std::vector<std::pair<int32_t, int32_t>> fixed_edges;
    std::vector<uint8_t> loop_kinds;
    std::vector<int32_t> vertices;
    std::vector<FastCdtHalfEdge> half_edges;
    std::vector<int32_t> order;
    std::vector<int32_t> right_chain;
    std::vector<int32_t> left_chain;
    std::vector<int32_t> free_edges;
    std::vector<int32_t> fill_stack;
    std::vector<int32_t> edge_triangle;
    std::vector<bool> edge_seen;
    std::vector<bool> triangle_seen;
    std::vector<int32_t> flood_stack;
    std::vector<FastCdtTriangle> triangles;
    int32_t anchor = -1;
    std::vector<int32_t> loop_parent;  ///< -1: outside every loop
    std::vector<LegalizeEntry> legalize_stack;
    /// Failure details; fail_idx[0..1] double as fail_x and fail_idx[2..3] as fail_y.
    int32_t fail_idx[6] = {0, 0, 0, 0, 0, 0};
    int32_t status = FASTCDT_NOT_RUN;

    /// Runs the whole pipeline; true with status 0, or false with the failure status.
    bool triangulate();
    /// 0 inside material, 1 inside a hole, 2 outside every loop (triangle of a successful run).
    int triangle_region(uint64_t i) const;

    double fail_x() const;
    double fail_y() const;

    // Mesh steps, public for the tests of their effects.
    int32_t add_edge(int32_t u, int32_t v, int32_t after_u, int32_t after_v, int32_t reuse);
    void legalize(int32_t p, int32_t h);
    bool insert_constraint(int32_t a, int32_t b, uint8_t kind, int32_t loop);
    /// The half-edge from u to v, -1 when there is none.
    int32_t find_edge(int32_t u, int32_t v) const;

private:
    int32_t dest(int32_t h) const { return half_edges[static_cast<size_t>(h ^ 1)].origin; }
    FastCdtHalfEdge &he(int32_t h) { return half_edges[static_cast<size_t>(h)]; }
    const FastCdtHalfEdge &he(int32_t h) const { return half_edges[static_cast<size_t>(h)]; }
    double orient(int32_t a, int32_t b, int32_t c) const;  // defined after the predicates
    bool fail(int32_t code);
    void set_fail_xy(double x, double y);
    bool sweep();
    bool constrain();
    bool label_regions();
    void push_legalize(int32_t h);
    void flip(int32_t f);
    void unlink(int32_t h);
    bool cut_cavity(int32_t a, int32_t b, int32_t R, int32_t L, int32_t D);
    bool fill_pseudo_polygon(std::vector<int32_t> &chain, int side);
    uint8_t loop_kind(int32_t loop) const;
};

namespace fastcdt {

/// Orientation of (a, b, c): positive counter-clockwise, negative clockwise, exactly 0 when
/// collinear. The plain determinant is returned when its error bound decides the sign; otherwise
/// the exact predicate gives the sign.
inline double orient2d(const double *a, const double *b, const double *c) {
    const double detleft = (a[0] - c[0]) * (b[1] - c[1]);
    const double detright = (a[1] - c[1]) * (b[0] - c[0]);
    const double det = detleft - detright;
    double detsum;
    if (detleft > 0.0) {
        if (detright <= 0.0) return det;
        detsum = detleft + detright;
    } else if (detleft < 0.0) {
        if (detright >= 0.0) return det;
        detsum = -detleft - detright;
    } else {
        return det;
    }
    const double errbound = 3.3306690738754716e-16 * detsum;
    if (det >= errbound || -det >= errbound) return det;
    return static_cast<double>(zg::pred::orient2d(a, b, c));
}

/// Positive when d lies strictly inside the circle through the counter-clockwise a, b, c,
/// negative outside, exactly 0 on it.
inline double incircle(const double *a, const double *b, const double *c, const double *d) {
    const double adx = a[0] - d[0], ady = a[1] - d[1];
    const double bdx = b[0] - d[0], bdy = b[1] - d[1];
    const double cdx = c[0] - d[0], cdy = c[1] - d[1];
    const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
    const double cdxady = cdx * ady, adxcdy = adx * cdy;
    const double adxbdy = adx * bdy, bdxady = bdx * ady;
    const double alift = adx * adx + ady * ady;
    const double blift = bdx * bdx + bdy * bdy;
    const double clift = cdx * cdx + cdy * cdy;
    const double det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
    const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * alift +
                             (std::fabs(cdxady) + std::fabs(adxcdy)) * blift +
                             (std::fabs(adxbdy) + std::fabs(bdxady)) * clift;
    const double errbound = 1.1102230246251577e-15 * permanent;
    if (det > errbound || -det > errbound) return det;
    return static_cast<double>(zg::pred::incircle(a, b, c, d));
}

}  // namespace fastcdt

inline double FastCdt::orient(int32_t a, int32_t b, int32_t c) const {
    return fastcdt::orient2d(&points[a].x, &points[b].x, &points[c].x);
}

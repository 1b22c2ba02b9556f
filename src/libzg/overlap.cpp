// Whether two polygons overlap in a view plane: edge crossings found through an R-tree join of
// their edge boxes, then containment of a contour's first point by the crossing-number rule.
#include <math.h>

#include <algorithm>
#include <array>
#include <new>
#include <utility>
#include <vector>

#include <zg/plane.h>
#include <zg/polygon.h>
#include <zg/polygon_op.h>
#include <zu/bomb.h>

#include <zg/rtree/rtree.h>

namespace {

// Smallest scale applied to the plane coordinates.
constexpr double kMinScale = 65535.0;

using EdgeTree = zg::rtree::RTree<int, double, 2>;

// A polygon flattened into the view plane: scaled 2D points per contour, and its edges.
struct FlatPolygon {
    struct Contour {
        std::vector<std::array<double, 2>> pts;
        bool hole = false;
    };
    struct Edge {
        size_t contour;
        size_t first;  // the edge runs from this point to the next, the last back to the first
    };
    std::vector<Contour> contours;
    std::vector<Edge> edges;
    EdgeTree tree;

    FlatPolygon(const zg_polygon &poly, const plane_t &vp, double scale)
    {
        contours.resize(poly.num_contours);
        for (size_t c = 0; c < poly.num_contours; c++) {
            const zg_polygon_contour &src = poly.contour[c];
            contours[c].hole = poly.hole[c] != 0;
            contours[c].pts.resize(src.num_points);
            for (size_t k = 0; k < src.num_points; k++) {
                fastf_t u = 0.0, v = 0.0;
                zg_plane_closest_pt(&u, &v, vp, src.point[k]);
                contours[c].pts[k] = {u * scale, v * scale};
            }
            // Every contour counts as closed here, whatever its open flag
            for (size_t k = 0; k < src.num_points; k++) {
                const auto &a = contours[c].pts[k];
                const auto &b = contours[c].pts[(k + 1) % src.num_points];
                const double lo[2] = {std::min(a[0], b[0]), std::min(a[1], b[1])};
                const double hi[2] = {std::max(a[0], b[0]), std::max(a[1], b[1])};
                tree.insert(lo, hi, static_cast<int>(edges.size()));
                edges.push_back({c, k});
            }
        }
    }

    // The edge's first point and its direction, as the 3D vectors the segment test takes.
    void edge_ray(point_t start, vect_t dir, int edge) const
    {
        const Contour &c = contours[edges[edge].contour];
        const auto &a = c.pts[edges[edge].first];
        const auto &b = c.pts[(edges[edge].first + 1) % c.pts.size()];
        start[0] = a[0];
        start[1] = a[1];
        start[2] = 0.0;
        dir[0] = b[0] - a[0];
        dir[1] = b[1] - a[1];
        dir[2] = 0.0;
    }
};

bool inside(const FlatPolygon::Contour &c, const std::array<double, 2> &t)
{
    return zg_pnt_in_polygon(c.pts.size(), reinterpret_cast<const point2d_t *>(c.pts.data()),
                             reinterpret_cast<const point2d_t *>(t.data())) != 0;
}

// True when the first point of some contour of a lies inside a solid contour of b and inside
// none of b's holes.
bool first_point_contained(const FlatPolygon &a, const FlatPolygon &b)
{
    for (const auto &ca : a.contours) {
        if (ca.pts.empty()) continue;
        const auto &t = ca.pts[0];
        bool in_hole = std::any_of(b.contours.begin(), b.contours.end(),
                                   [&](const auto &cb) { return cb.hole && !cb.pts.empty() && inside(cb, t); });
        if (in_hole) continue;
        bool in_solid = std::any_of(b.contours.begin(), b.contours.end(),
                                    [&](const auto &cb) { return !cb.hole && !cb.pts.empty() && inside(cb, t); });
        if (in_solid) return true;
    }
    return false;
}

int overlap(const zg_polygon &pa, const zg_polygon &pb, const plane_t &vp, const zn_tol *tol, double iscale)
{
    // fmax passes over a NaN scale
    double scale = fmax(iscale, kMinScale);
    FlatPolygon a(pa, vp, scale), b(pb, vp, scale);

    // Edge pairs whose boxes touch, in increasing order of a's edge, then b's
    std::vector<std::pair<int, int>> pairs;
    EdgeTree::join(a.tree, b.tree, [&pairs](int ea, int eb) {
        pairs.emplace_back(ea, eb);
        return true;
    });
    std::sort(pairs.begin(), pairs.end());
    for (const auto &[ea, eb] : pairs) {
        point_t p, q;
        vect_t d, e;
        fastf_t dist[2];
        a.edge_ray(p, d, ea);
        b.edge_ray(q, e, eb);
        if (zg_isect_lseg2_lseg2(dist, p, d, q, e, tol) == 1) return 1;
    }

    return first_point_contained(a, b) || first_point_contained(b, a) ? 1 : 0;
}

}  // namespace

int zg_polygons_overlap(const zg_polygon *polyA, const zg_polygon *polyB, const plane_t *vp, const zn_tol *tol,
                        fastf_t iscale)
{
    if (polyA->num_contours == 0 || polyA->contour[0].num_points == 0) return 0;
    if (polyB->num_contours == 0 || polyB->contour[0].num_points == 0) return 0;
    try {
        return overlap(*polyA, *polyB, *vp, tol, iscale);
    } catch (const std::bad_alloc &) {
        zu_bomb("zg_polygons_overlap: out of memory\n");
    }
}

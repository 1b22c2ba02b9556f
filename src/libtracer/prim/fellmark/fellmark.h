#pragma once
// The terrain mesher: turns a regular grid of heights into closed triangle meshes, one per
// 8-connected patch of non-empty samples: a top surface through the heights, vertical walls
// along the patch's edge and a flat bottom at z = 0 triangulated from the patch outline, its
// small enclosed holes and a few interior Steiner points. Progress lines go to standard output;
// failures inside fall back to simpler results and are never reported.

#include <stddef.h>
#include <stdint.h>
#include <tracer/export.h>
#include <zg/rtree/rtree.h>

#include <set>
#include <utility>
#include <vector>

namespace Fellmark {

// A grid cell named by (column, row); sets of cells order by column, then row.
using Cell = std::pair<int32_t, int32_t>;
using CellSet = std::set<Cell>;

// A planar point (x, y); a ring is a closed polygon of them.
using Point2 = std::pair<double, double>;
using Ring = std::vector<Point2>;

struct Point3 {
    double x, y, z;
};

struct Triangle {
    size_t indices[3];  // vertex indices, corners in order
    Point3 normal;      // right-hand rule over the corners; (0, 0, 0) when degenerate
};

// The accepted Steiner points of one bottom face, with an R-tree over them for nearness tests.
class RT_EXPORT SteinerIndex {
  public:
    // True when an accepted point lies closer than `radius` to (x, y).
    bool hasNear(double x, double y, double radius) const;
    // Accepts (x, y).
    void addPoint(double x, double y);
    // Forgets every point.
    void clear();

    // Every entry is a zero-size box at one point; its payload the point's position in points.
    zg::rtree::RTree<int32_t, double, 2, 8> tree;
    std::vector<Point2> points;
};

// The mesher's input grid. The sample at (col, row) stands at x = originX + col * cellSize,
// y = originY - row * cellSize; a height of 1e-6 or less marks an empty cell.
struct RT_EXPORT TerrainData {
    std::vector<std::vector<double>> heights;  // height rows of width values
    int32_t width = 0;
    int32_t height = 0;
    double minHeight = 0.0;  // kept for the producers; the mesher never reads them
    double maxHeight = 0.0;
    double cellSize = 1.0;
    double originX = 0.0;
    double originY = 0.0;

    // Steiner points for a bottom face bounded by `outline` and `holes` on the cells `cells`:
    // candidates along guide lines from the rings towards the centre (cx, cy), at least `clearance`
    // from every ring edge and from each other; rings points nearer than `guideMin` to the centre
    // cast no guide line. Deterministic; prints the number of accepted points.
    std::vector<Point2> generateSteinerPoints(const Ring &outline, const std::vector<Ring> &holes,
                                              const CellSet &cells, double cx, double cy,
                                              double guideMin, double clearance) const;
};

// The mesher's output.
struct RT_EXPORT TerrainMesh {
    std::vector<Point3> vertices;  // append-only while meshing
    std::vector<Triangle> triangles;
    size_t surfaceTriangleCount = 0;  // triangles of the top surfaces

    // Appends a vertex; its index.
    size_t addVertex(const Point3 &p);
    // Appends the triangle (a, b, c) with its normal; surfaceTriangleCount is not changed.
    void addTriangle(size_t a, size_t b, size_t c);
};

// Normal of the triangle pa, pb, pc by the right-hand rule; (0, 0, 0) when degenerate.
RT_EXPORT Point3 triangleNormal(const Point3 &pa, const Point3 &pb, const Point3 &pc);

// Clears `mesh` and fills it with the closed pieces of every component of `terrain`.
RT_EXPORT void triangulateVolume(TerrainMesh &mesh, const TerrainData &terrain);

// Bottom grid entry meaning "no vertex here".
constexpr size_t kNoVertex = ~(size_t)0;

// Closes a component at z = 0: a constrained triangulation of its outline, holes and Steiner
// points over the bottom vertices in `bottom` (height rows of width entries), or the grid bottom
// when that fails.
RT_EXPORT void triangulateBottom(TerrainMesh &mesh, const std::vector<size_t> &bottom,
                                 const TerrainData &terrain, const CellSet &cells);

// Two triangles facing -z for every grid square whose four corners are component cells.
RT_EXPORT void triangulateBottomGrid(TerrainMesh &mesh, const std::vector<size_t> &bottom,
                                     const TerrainData &terrain, const CellSet &cells);

// Even-odd test of (x, y) against a ring (false for an empty ring).
RT_EXPORT bool insideRing(const Ring &ring, double x, double y);

// One Steiner point search over the rings of a bottom face (what generateSteinerPoints runs).
class RT_EXPORT SteinerSearch {
  public:
    SteinerSearch(const TerrainData &terrain, const Ring &outline, const std::vector<Ring> &holes,
                  const CellSet &cells, double cx, double cy, double guideMin, double clearance);

    // Next draw of the sequence state = state * 1664525 + 1013904223 (mod 2^32):
    // (state mod 1000) / 1000.
    double nextRandom();
    // Smallest distance from (x, y) to an edge of the outline or a hole; the largest finite
    // double without edges.
    double distanceToBoundary(double x, double y) const;
    // Candidates along guide lines from every stride-th point of `ring` towards the centre, with
    // the proposal probabilities density[0 .. n-1] and the spacing divisor `divisor`.
    void addGuideLinePoints(const Ring &ring, const double *density, int n, double divisor,
                            size_t stride);
    // Accepts (x, y) when it is inside the outline, in no hole, farther than the clearance from
    // the rings, on a component cell and not near an accepted point.
    bool tryAddSteinerPoint(double x, double y);

    SteinerIndex index;
    uint32_t state = 12345;
    std::vector<Point2> *tried = nullptr;  // when set, receives every candidate in order

  private:
    const TerrainData &terrain_;
    const Ring &outline_;
    const std::vector<Ring> &holes_;
    const CellSet &cells_;
    double cx_, cy_, guideMin_, clearance_;
};

}  // namespace Fellmark

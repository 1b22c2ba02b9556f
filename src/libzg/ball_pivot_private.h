#pragma once
// Internal records of the ball-pivoting reconstruction: vertices, edges and faces of the growing
// mesh, the reconstruction state with its KD-tree, and the geometric tests the pivoting relies on.
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <list>
#include <memory>
#include <nanoflann.hpp>
#include <unordered_set>
#include <vector>

namespace bpiv {

using Vec3 = std::array<double, 3>;

struct Edge;
struct Face;

/** One input point with the edges that end at it. */
struct Vertex {
    enum State : int32_t { ORPHAN = 0, FRONT = 1, INNER = 2 };
    int32_t index = 0;
    Vec3 pos{};
    Vec3 normal{};
    std::unordered_set<std::shared_ptr<Edge>> edges;
    int32_t state = ORPHAN;
};

/** A triangle of the reconstruction with the centre of the ball that touched its corners. */
struct Face {
    Vertex *corner0 = nullptr;
    Vertex *corner1 = nullptr;
    Vertex *corner2 = nullptr;
    Vec3 center{};
};

/** An edge shared by the edge sets of its ends and by the front or boundary list. */
struct Edge {
    enum State : int32_t { BOUNDARY = 0, ACTIVE = 1, INNER = 2 };
    Vertex *end0 = nullptr;
    Vertex *end1 = nullptr;
    std::shared_ptr<Face> face1;
    std::shared_ptr<Face> face2;
    int32_t state = ACTIVE;
    int32_t sign = 1;
};

/** A chain of boundary edges; verts has one entry more than edges. */
struct BoundaryLoop {
    std::vector<std::shared_ptr<Edge>> edges;
    std::vector<Vertex *> verts;
    bool closed = false;
};

/** What a run hands back: the triangles and one unit normal per triangle. */
struct Mesh {
    std::vector<std::array<int32_t, 3>> faces;
    std::vector<Vec3> normals;
};

/** Point-set view of a point array for the KD-tree. */
struct PCAdaptor {
    const std::vector<Vec3> &pts;
    size_t kdtree_get_point_count() const { return pts.size(); }
    double kdtree_get_pt(uint32_t i, size_t d) const { return pts[i][d]; }
    template <class BBox>
    bool kdtree_get_bbox(BBox &) const {
        return false;
    }
};

using KDTree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, PCAdaptor>,
                                                   PCAdaptor, 3, uint32_t>;

// Vector steps shared by the pivoting sources.
inline Vec3 add(const Vec3 &a, const Vec3 &b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
inline Vec3 sub(const Vec3 &a, const Vec3 &b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline Vec3 scale(const Vec3 &a, double s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
inline double dot(const Vec3 &a, const Vec3 &b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline Vec3 cross(const Vec3 &a, const Vec3 &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline Vec3 midpoint(const Vec3 &a, const Vec3 &b) {
    return {(a[0] + b[0]) * 0.5, (a[1] + b[1]) * 0.5, (a[2] + b[2]) * 0.5};
}
inline double dist(const Vec3 &a, const Vec3 &b) {
    Vec3 d = sub(a, b);
    return std::sqrt(dot(d, d));
}

/** First corner of f that is neither a nor b. */
inline Vertex *opposite_corner(const Face &f, const Vertex *a, const Vertex *b) {
    for (Vertex *c : {f.corner0, f.corner1, f.corner2})
        if (c != a && c != b) return c;
    return nullptr;
}

/** Unit vector of v: zero for a (near) zero vector, v itself when already of unit length. */
Vec3 unitize(const Vec3 &v);

/** Mean distance from each point to its nearest other point; per-point distances on request. */
double meanSpacing(const std::vector<Vec3> &points, std::vector<double> *distances_out);
/** The same through an existing KD-tree over exactly these points. */
double meanSpacing(const KDTree &tree, const std::vector<Vec3> &points,
                   std::vector<double> *distances_out);

/** Squared distance between the segments p0p1 and q0q1. */
double segSegDistSq(const Vec3 &p0, const Vec3 &p1, const Vec3 &q0, const Vec3 &q1);

/** The reconstruction state: points, KD-tree, growing mesh, front and boundary lists. */
class Pivoter {
  public:
    /** Builds the KD-tree and one orphan vertex per point; the arrays must outlive the pivoter. */
    Pivoter(const std::vector<Vec3> &points, const std::vector<Vec3> &normals);
    Pivoter(const Pivoter &) = delete;
    Pivoter &operator=(const Pivoter &) = delete;

    /** Runs the radius passes in order and hands over the mesh (faces and face_normals are
     * left empty). */
    Mesh reconstruct(const std::vector<double> &radii);

    std::vector<int32_t> neighborsWithin(const Vec3 &center, double radius) const;
    bool ballCenter(int32_t i0, int32_t i1, int32_t i2, const Vec3 *mid, const Vec3 *old_center,
                    double radius, Vec3 &center_out) const;
    static bool normalsCompatible(const Vertex &p, const Vertex &q, const Vertex &r,
                                  double threshold);
    static bool coplanarFoldBack(const Vec3 &mid, const Vertex &cand, const Vertex &e0,
                                 const Vertex &e1, const Vertex &opp);
    static std::shared_ptr<Edge> findEdge(const Vertex &va, const Vertex &vb);
    std::shared_ptr<Edge> getOrCreateEdge(Vertex &va, Vertex &vb,
                                          const std::shared_ptr<Face> &face);
    void makeFace(Vertex &a, Vertex &b, Vertex &c, const Vec3 &center);
    static void updateVertexState(Vertex &v);

    void expandFront(double r);
    void findSeeds(double r);
    void reactivateBoundary(double r);
    void orientFaces();

    void boundaryLoopPass(double r);
    std::vector<BoundaryLoop> traceBoundaryLoops() const;
    Vertex *findClosingCandidate(const Edge &e, double r, Vec3 &center_out) const;

    // Fields in the record's order.
    PCAdaptor adaptor_;
    KDTree tree_;
    const std::vector<Vec3> &points_;
    const std::vector<Vec3> &normals_;
    std::vector<std::unique_ptr<Vertex>> vertices;
    std::list<std::shared_ptr<Edge>> front;
    std::list<std::shared_ptr<Edge>> boundary;
    std::vector<std::array<int32_t, 3>> faces;
    std::vector<Vec3> face_normals;
    double retry_radius_factor = 1.5;
    int32_t retry_max_candidates = 256;
    double loop_one_side_max = 0.9;
    double loop_other_side_min = 0.05;
    double loop_perimeter_factor = 100.0;
    bool retry_all_loops = false;
    double normal_threshold = 0.5;
    double mean_spacing = 0.0;

  private:
    void makeBoundary(const std::shared_ptr<Edge> &e);
};

}  // namespace bpiv

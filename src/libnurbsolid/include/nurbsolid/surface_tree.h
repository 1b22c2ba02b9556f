#pragma once
// The bounding-box tree of one trimmed face (SurfaceTree) and its nodes (BBNode): rays collect
// the leaves they cross, and each leaf decides whether a parameter point is trimmed away.
#include <brepkit/brep.h>
#include <nurbsolid/curve_tree.h>
#include <nurbsolid/export.h>
#include <nurbsolid/serialize.h>

#include <list>
#include <vector>

/// A ray: an origin and a direction.
struct NS_EXPORT ON_Ray {
    ON_3dPoint origin;
    ON_3dVector direction;
};

namespace zarvik {

/// A node of the surface tree: the model-space box of the face's surface over a parameter rectangle.
class NS_EXPORT BBNode {
public:
    /// An internal node over node_box.
    BBNode(const ON_BoundingBox &node_box, const CurveTree *ct);
    /// A node with its rectangle and trim flags.
    BBNode(const CurveTree *ct, const ON_BoundingBox &node_box, const ON_Interval &u, const ON_Interval &v,
           bool needs_trim_check, bool fully_trimmed);
    /// Rebuilds a node and its subtree from cached bytes; throws std::runtime_error on bad bytes
    /// and std::out_of_range ("vector") on a key past the curve tree's leaves.
    BBNode(Deserializer &in, const CurveTree *ct);
    ~BBNode();
    BBNode(const BBNode &) = delete;
    BBNode &operator=(const BBNode &) = delete;

    static void *operator new(size_t size);
    static void operator delete(void *ptr, size_t size);

    void serialize(Serializer &out) const;
    /// Slab test; a fully trimmed leaf is never hit.
    bool intersectedBy(const ON_Ray &ray, double *tnear = nullptr, double *tfar = nullptr) const;
    /// Appends, depth first, the leaves that the ray crosses and that are not fully trimmed.
    bool intersectsHierarchy(const ON_Ray &ray, std::list<const BBNode *> &out) const;
    bool containsUV(const ON_2dPoint &uv) const;
    int depth() const;
    void getLeaves(std::list<const BBNode *> &out) const;
    const BBNode *closer(const ON_3dPoint &p, const BBNode *a, const BBNode *b) const;
    /// A (u, v) estimate of the surface point nearest p; throws when there is no curve tree or a
    /// corner cannot be evaluated.
    ON_2dPoint getClosestPointEstimate(const ON_3dPoint &p, ON_Interval &u, ON_Interval &v) const;
    ON_2dPoint getClosestPointEstimate(const ON_3dPoint &p) const;
    /// Appends the leaves whose boxes hold p; returns how many.
    int getLeavesBoundingPoint(const ON_3dPoint &p, std::list<const BBNode *> &out) const;
    /// Whether uv is trimmed away; closest (when given, holding null) and dist receive the nearest piece.
    bool isTrimmed(const ON_2dPoint &uv, const BRNode **closest, double &dist, double tol) const;
    /// Appends the trim pieces whose u range holds uv.x.
    void getTrimsAbove(const ON_2dPoint &uv, std::list<const BRNode *> &out) const;
    /// Recomputes the boxes of internal nodes from their children, bottom up.
    void BuildBBox();
    /// Prepares a leaf's trim list and decides, where it can, the whole rectangle at once.
    void prepTrims();

    ON_BoundingBox box;
    ON_Interval uRange;
    ON_Interval vRange;
    bool needsTrimCheck = true;
    bool fullyTrimmed = false;
    ON_3dPoint estimate;
    ON_3dVector normal;
    const CurveTree *curveTree = nullptr;
    std::vector<BBNode *> children;
    std::list<const BRNode *> trims;

private:
    void destroyChildren();
};

/// The bounding-box tree of one face, subdivided until its leaves are flat and straight.
class NS_EXPORT SurfaceTree {
public:
    SurfaceTree(const ON_BrepFace *face, bool removeTrimmed = true, int depthLimit = 8, double tolerance = 0.005);
    ~SurfaceTree();
    SurfaceTree(const SurfaceTree &) = delete;
    SurfaceTree &operator=(const SurfaceTree &) = delete;

    const BBNode *getRootNode() const { return root; }
    int depth() const;
    void getLeaves(std::list<const BBNode *> &out) const;
    const ON_Surface *getSurface() const;
    ON_2dPoint getClosestPointEstimate(const ON_3dPoint &p) const;
    ON_2dPoint getClosestPointEstimate(const ON_3dPoint &p, ON_Interval &u, ON_Interval &v) const;

    bool isFlat(const ON_Plane *frames) const;
    bool isStraight(const ON_Plane *frames) const;
    bool isFlatU(const ON_Plane *frames) const;
    bool isFlatV(const ON_Plane *frames) const;

    BBNode *subdivideSurface(const ON_Surface *surf, const ON_Interval &u, const ON_Interval &v, ON_Plane *frames,
                             int depth, int depthLimit, bool knotMode, double tolerance);
    BBNode *surfaceBBox(const ON_Surface *surf, bool leaf, const ON_Plane *frames, const ON_Interval &u,
                        const ON_Interval &v, double tolerance);

    /// The (u, v) of a point known to lie on the surface: 1 when found, -1 otherwise.
    int getSurfacePoint(const ON_3dPoint &p, ON_2dPoint &uv, const ON_3dPoint &newPoint, double tolerance) const;

    CurveTree *curveTree = nullptr;
    bool removeTrimmed = true;
    const ON_BrepFace *face = nullptr;
    BBNode *root = nullptr;

private:
    BBNode *rootNodeRule(const ON_Surface *surf, const ON_Interval &u, const ON_Interval &v);
    bool estimateFailed_ = false;
};

/// The (u, v) of the point of face nearest p, searched through tree (or a temporary tree).
NS_EXPORT bool get_closest_point(ON_2dPoint &uv, const ON_BrepFace *face, const ON_3dPoint &p,
                                 const SurfaceTree *tree = nullptr, double tolerance = 1e-6);

}  // namespace zarvik

#pragma once
// Trees of the trimming curves of one face: monotone trim pieces (BRNode) and the per-face
// tree that holds them sorted by u (CurveTree), with the tangent tests that cut the trims.
#include <brepkit/brep.h>
#include <nurbsolid/export.h>
#include <nurbsolid/serialize.h>

#include <cstddef>
#include <list>
#include <map>
#include <vector>

namespace zarvik {

/// A node of a face's trim-curve tree: a leaf is one piece of a trim curve that is monotone in u
/// and in v; a box node only bounds its children.
class NS_EXPORT BRNode {
public:
    /// A leaf for the piece of curve over t; classifies it (vertical, horizontal, slope).
    BRNode(const ON_Curve *curve, int trim_index, int adjacent_face, const ON_BoundingBox &node_box,
           const ON_BrepFace *trim_face, const ON_Interval &t, bool reverse_vertical, bool inner_loop,
           bool trimmed_outside);
    /// A box node over node_box, its degenerate axes widened by 0.001 on both sides.
    explicit BRNode(const ON_BoundingBox &node_box);
    /// Rebuilds a node and its subtree from cached bytes; throws std::runtime_error on bad bytes.
    BRNode(Deserializer &in, const ON_Brep &brep);
    ~BRNode();
    BRNode(const BRNode &) = delete;
    BRNode &operator=(const BRNode &) = delete;

    static void *operator new(size_t size);
    static void operator delete(void *ptr, size_t size);

    /// Appends the node and its subtree in cache form.
    void serialize(Serializer &out) const;
    /// 0 for a leaf; for each child d = max(d, child depth) + 1.
    int depth() const;
    /// Appends the leaves of the subtree, depth first.
    void getLeaves(std::list<const BRNode *> &out) const;
    /// a when p is strictly nearer to a's estimate than to b's, else b.
    const BRNode *closer(const ON_3dPoint &p, const BRNode *a, const BRNode *b) const;
    /// Whether uv lies on the trimmed side of this piece; dist receives the piece's v above uv.
    bool isTrimmed(const ON_2dPoint &uv, double &dist) const;
    /// The v of the piece at parameter-plane u.
    double getCurveEstimateOfV(double u, double tol) const;
    /// The u of the piece at parameter-plane v.
    double getCurveEstimateOfU(double v, double tol) const;
    /// v of the chord at u.
    double getLinearEstimateOfV(double u) const;
    /// A (u, v) estimate of the surface point nearest p; throws when the surface cannot be evaluated.
    ON_2dPoint getClosestPointEstimate(const ON_3dPoint &p, ON_Interval &u, ON_Interval &v) const;
    ON_2dPoint getClosestPointEstimate(const ON_3dPoint &p) const;
    /// The box of start and end (unset points skipped).
    ON_BoundingBox endPointBox() const;

    ON_BoundingBox box;
    ON_Interval vRange;
    int adjacentFace = -1;
    bool increasing = false;
    bool horizontal = false;
    bool vertical = false;
    bool reverseVertical = false;
    std::vector<BRNode *> children;
    const ON_BrepFace *face = nullptr;
    ON_Interval uRange;
    const ON_Curve *trimCurve = nullptr;
    int trimIndex = -1;
    ON_Interval tRange;
    bool innerLoop = false;
    bool trimmedOutside = false;
    ON_3dPoint estimate;
    double slope = 0.0;
    double chord = 0.0;
    ON_3dPoint start;
    ON_3dPoint end;

private:
    void destroyChildren();
};

/// The trims of one face cut into monotone pieces, with the leaves sorted by their smallest u.
class NS_EXPORT CurveTree {
public:
    explicit CurveTree(const ON_BrepFace *face);
    /// Rebuilds the tree from cached bytes; throws std::runtime_error on bad bytes.
    CurveTree(Deserializer &in, const ON_BrepFace *face);
    ~CurveTree();
    CurveTree(const CurveTree &) = delete;
    CurveTree &operator=(const CurveTree &) = delete;

    static void *operator new(size_t size);
    static void operator delete(void *ptr, size_t size);

    const BRNode *getRootNode() const { return root; }
    int depth() const;
    void getLeaves(std::list<const BRNode *> &out) const;
    ON_2dPoint getClosestPointEstimate(const ON_3dPoint &p) const;
    ON_2dPoint getClosestPointEstimate(const ON_3dPoint &p, ON_Interval &u, ON_Interval &v) const;

    /// Appends the pieces that may lie above the rectangle u x v, in u order.
    void getLeavesAbove(std::list<const BRNode *> &out, const ON_Interval &u, const ON_Interval &v) const;
    /// Appends the pieces above the point within tol, in u order.
    void getLeavesAbove(std::list<const BRNode *> &out, const ON_2dPoint &uv, double tol) const;
    /// Appends the pieces that may lie to the right of the rectangle u x v, in u order.
    void getLeavesRight(std::list<const BRNode *> &out, const ON_Interval &u, const ON_Interval &v) const;
    /// Appends the pieces to the right of the point within tol, in u order.
    void getLeavesRight(std::list<const BRNode *> &out, const ON_2dPoint &uv, double tol) const;

    bool isLinear(const ON_Curve *curve, double t0, double t1) const;
    bool getHVTangents(const ON_Curve *curve, const ON_Interval &t, std::list<double> &out) const;
    BRNode *subdivideCurve(const ON_Curve *curve, int trim_index, int adjacent_face, double t0, double t1,
                           bool inner, int depth) const;
    ON_BoundingBox initialLoopBBox(const ON_BrepFace *f) const;
    BRNode *curveBBox(const ON_Curve *curve, int trim_index, int adjacent_face, const ON_Interval &t, bool leaf,
                      bool inner, const ON_BoundingBox &bb) const;

    /// Appends the root's record.
    void serialize(Serializer &out) const;
    /// The positions in sortedLeaves of the listed leaves; std::out_of_range for a stranger.
    std::vector<size_t> serialize_get_leaves_keys(const std::list<const BRNode *> &leaves) const;
    /// The leaves at the given positions; std::out_of_range ("vector") past the end.
    std::list<const BRNode *> serialize_get_leaves(const size_t *keys, size_t count) const;
    void serialize_cleanup() const;

    const ON_BrepFace *face = nullptr;
    BRNode *root = nullptr;
    std::vector<const BRNode *> sortedLeaves;
    mutable std::map<const BRNode *, size_t> *leafIndex = nullptr;

private:
    void sortLeaves();
};

}  // namespace zarvik

extern "C" {
/// 0 no tangent inside [t0, t1], 1 a vertical one, 2 a horizontal one, 3 possibly both.
NS_EXPORT int ON_Curve_Has_Tangent(const ON_Curve *curve, double t0, double t1, double tol);
/// The parameter in [t0, t1] where the tangent's y component vanishes.
NS_EXPORT double ON_Curve_Get_Horizontal_Tangent(const ON_Curve *curve, double t0, double t1, double tol);
/// The parameter in [t0, t1] where the tangent's x component vanishes.
NS_EXPORT double ON_Curve_Get_Vertical_Tangent(const ON_Curve *curve, double t0, double t1, double tol);
}


#pragma once
// Closed 2D loops of parameter-space curves (arrays of curves joined end to start): validity,
// whether a point lies on a loop or inside it, and the closing of tiny gaps between curves.
#include <nurbsolid/boolean_records.h>

#include <memory>
#include <vector>

class LoopOutline;
class Subcurve;

/// Whether the loop is continuous (joints within 2^-32), closed, of some size and not straight;
/// the faults are logged. Duplicates of the loop's curves are appended to the poly-curve when one
/// is given (they stay there whatever the answer).
NS_EXPORT bool is_loop_valid(const ON_SimpleArray<ON_Curve *> &loop, ON_PolyCurve *polycurve = nullptr);

/// Whether the point lies within 1e-4 of a curve of the loop. Throws InvalidGeometry for an
/// invalid loop.
NS_EXPORT bool is_point_on_loop(const ON_2dPoint &pt, const ON_SimpleArray<ON_Curve *> &loop);

/// 1 when the point lies inside the loop, 0 outside (either for a point on the loop): for a point
/// well clear of the loop, whether a polyline through points of its curves winds round it; else
/// by the parity of the crossings of a ray leaving the loop's box. Throws InvalidGeometry for an
/// invalid loop.
NS_EXPORT int point_loop_location(const ON_2dPoint &pt, const ON_SimpleArray<ON_Curve *> &loop);

/// The point tests of one loop made ready for many points: the loop is checked once, its outline
/// made once, and each of its curves keeps a subdivision tree, cut further as the tests need.
/// Answers, logs and throws as is_point_on_loop and point_loop_location do. Borrows the loop's curves (not the array), which
/// must stay as they are while it is used.
class NS_EXPORT LoopPointTests {
public:
    explicit LoopPointTests(const ON_SimpleArray<ON_Curve *> &loop);
    ~LoopPointTests();
    LoopPointTests(const LoopPointTests &) = delete;
    LoopPointTests &operator=(const LoopPointTests &) = delete;

    /// As is_point_on_loop(pt, loop).
    bool on(const ON_2dPoint &pt);
    /// As point_loop_location(pt, loop).
    int location(const ON_2dPoint &pt);

private:
    enum class Checked { kNot, kValid, kInvalid };
    void check(const char *message);
    int ray_parity(const ON_3dPoint &from);
    Subcurve *tree(std::vector<std::unique_ptr<Subcurve>> &trees, int i, const ON_Curve *curve);

    const ON_SimpleArray<ON_Curve *> loop_;
    Checked checked_ = Checked::kNot;
    ON_PolyCurve pc_;
    ON_BoundingBox box_;
    std::vector<ON_3dPoint> joints_;
    std::unique_ptr<LoopOutline> outline_;
    // Trees of the loop's curves (on) and of the poly-curve's plain segments (location).
    std::vector<std::unique_ptr<Subcurve>> curve_trees_, segment_trees_;
};

/// Inserts a line at j from the end of curve i to the start of curve j when they lie between
/// 2^-32 and 1e-4 apart; true when it did. The line belongs to the owner of the loop's curves.
NS_EXPORT bool bridge_gap(ON_SimpleArray<ON_Curve *> &loop, int i, int j);

/// Closes every gap of 2^-32 to 1e-4 between consecutive curves, the last to the first included.
NS_EXPORT void bridge_loop_gaps(ON_SimpleArray<ON_Curve *> &loop);

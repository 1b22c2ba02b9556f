#pragma once
// A loop of 2D curves as a closed polyline through points of its curves, with a bound on how far
// the curves stray from it: for a point well clear of the loop it tells at once whether the loop
// winds round the point, where the exact tests (rays met with the curves) take far longer.
#include <brepkit/brepkit.h>

#include <vector>

class LoopOutline {
public:
    /// Points at `samples` equal steps of each span of the loop's curves, at the ends of a line.
    LoopOutline(const ON_SimpleArray<ON_Curve *> &loop, int samples);
    /// False for an empty loop or one with a missing curve, which has no outline.
    bool usable() const { return usable_; }
    /// How far the curves may lie from the polyline.
    double slack() const { return slack_; }
    /// The distance from the point to the polyline.
    double distance(const ON_2dPoint &q) const;
    /// Whether the two polylines lie more than gap apart: neither crosses the other, and no
    /// vertex of either comes within gap of the other.
    bool apart(const LoopOutline &other, double gap) const;
    /// Whether the polyline winds round the point.
    bool winds(const ON_2dPoint &q) const;

private:
    std::vector<ON_2dPoint> pts_;
    double slack_ = 0.0;
    bool usable_ = false;
};

// Trim-segment nodes: monotone pieces of trim curves with their trimming test and estimates.
#include <nurbsolid/curve_tree.h>
#include "trees/tree_nodes.h"
#include <zu/log.h>
#include <zu/malloc.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace zarvik {

namespace {

constexpr int kEstimateIterations = 1000;
// Halving any finite parameter range reaches any tolerance long before this many steps; the
// bound only stops pieces whose cached ranges are not numbers.
constexpr int kBisectionSteps = 2200;

bool near_within(double x, double tol) { return -tol < x && x < tol; }

}  // namespace

// Nodes come from the labelled allocator rather than the small-object heap, whose blocks are
// never reused once given back: trees built and read again and again would grow the process.
void *BRNode::operator new(size_t size) { return zu_calloc(1, size, "trim segment node"); }
void BRNode::operator delete(void *ptr, size_t) { zu_free(ptr, "trim segment node"); }

BRNode::BRNode(const ON_Curve *curve, int trim_index, int adjacent_face, const ON_BoundingBox &node_box,
               const ON_BrepFace *trim_face, const ON_Interval &t, bool reverse_vertical, bool inner_loop,
               bool trimmed_outside)
    : box(node_box),
      adjacentFace(adjacent_face),
      reverseVertical(reverse_vertical),
      face(trim_face),
      trimCurve(curve),
      trimIndex(trim_index),
      tRange(t),
      innerLoop(inner_loop),
      trimmedOutside(trimmed_outside),
      estimate(0.0, 0.0, 0.0) {
    // Classify the piece by its end points
    start = curve->PointAt(t[0]);
    end = curve->PointAt(t[1]);
    uRange = ON_Interval(std::min(start.x, end.x), std::max(start.x, end.x));
    vRange = ON_Interval(std::min(start.y, end.y), std::max(start.y, end.y));
    if (near_within(end.x - start.x, 1e-6)) {
        vertical = true;
        increasing = !reverseVertical;
    } else if (near_within(end.y - start.y, 1e-6)) {
        horizontal = true;
        increasing = start.x < end.x;
        slope = 0.0;
    } else {
        increasing = start.x < end.x;
        slope = (end.y - start.y) / (end.x - start.x);
    }
    chord = start.DistanceTo(end);
}

BRNode::BRNode(const ON_BoundingBox &node_box)
    : box(node_box), adjacentFace(-1), innerLoop(true), estimate(0.0, 0.0, 0.0) {
    detail::widen_degenerate_axes(box);
    start = box.m_min;
    end = box.m_max;
}

BRNode::~BRNode() { destroyChildren(); }

void BRNode::destroyChildren() {
    for (BRNode *c : children) delete c;
    children.clear();
}

int BRNode::depth() const {
    int d = 0;
    for (const BRNode *c : children) d = std::max(d, c->depth()) + 1;
    return d;
}

void BRNode::getLeaves(std::list<const BRNode *> &out) const {
    if (children.empty()) {
        out.push_back(this);
        return;
    }
    for (const BRNode *c : children) c->getLeaves(out);
}

const BRNode *BRNode::closer(const ON_3dPoint &p, const BRNode *a, const BRNode *b) const {
    return p.DistanceTo(a->estimate) < p.DistanceTo(b->estimate) ? a : b;
}

ON_BoundingBox BRNode::endPointBox() const {
    const double big = std::numeric_limits<double>::infinity();
    ON_BoundingBox b(ON_3dPoint(big, big, big), ON_3dPoint(-big, -big, -big));
    for (const ON_3dPoint *p : {&start, &end}) {
        if (*p == ON_3dPoint::UnsetPoint) continue;
        for (int i = 0; i < 3; ++i) {
            b.m_min[i] = std::min(b.m_min[i], (*p)[i]);
            b.m_max[i] = std::max(b.m_max[i], (*p)[i]);
        }
    }
    return b;
}

bool BRNode::isTrimmed(const ON_2dPoint &uv, double &dist) const {
    const ON_BoundingBox b = endPointBox();
    if (uv.x < b.m_min.x || uv.x > b.m_max.x) {
        dist = -1.0;
        return trimmedOutside;
    }
    const double v = getCurveEstimateOfV(uv.x, 1e-7);
    dist = v - uv.y;
    if (v >= uv.y) return increasing;
    if (v < uv.y) return !increasing;
    return true;  // not a number: undecided counts as trimmed
}

namespace {

// Root finding on a monotone piece: the coordinate `out` (1 - in) of the point of the piece whose
// coordinate `in` (0 for u, 1 for v) is target. The search for v at u takes a bisection point on
// the target as the answer and moves its lower end on points at or below the target; the search
// for u at v moves it only on points strictly below.
double curve_estimate(const BRNode &n, int in, double target, double tol, const char *message) {
    const int out = 1 - in;
    const bool from_u = in == 0;
    const bool start_low = n.start[in] < n.end[in];
    double lo = start_low ? n.start[in] : n.end[in];
    double hi = start_low ? n.end[in] : n.start[in];
    double t_lo = start_low ? n.tRange[0] : n.tRange[1];
    double t_hi = start_low ? n.tRange[1] : n.tRange[0];
    double answer = start_low ? n.start[out] : n.end[out];
    if (near_within(hi - lo, tol)) return answer;

    // Bisection on t until the span in `in` is small; ranges that are not numbers end it as a
    // converged one would
    for (int step = 0; std::fabs(hi - lo) >= tol && step < kBisectionSteps; ++step) {
        if (!(std::fabs(t_hi - t_lo) >= tol)) break;
        const double t = t_lo + (t_hi - t_lo) * 0.5;
        const ON_3dPoint p = n.trimCurve->PointAt(t);
        if (from_u && near_within(p[in] - target, 1e-77)) return p[out];
        if (from_u ? p[in] <= target : p[in] < target) {
            answer = p[out];
            t_lo = t;
            lo = p[in];
        } else {
            t_hi = t;
            hi = p[in];
        }
    }
    if (near_within(hi - lo, tol)) return answer;

    // False position on t
    ON_3dPoint p;
    for (int i = 0; i < kEstimateIterations; ++i) {
        const double t = t_lo + (t_hi - t_lo) * (target - lo) / (hi - lo);
        p = n.trimCurve->PointAt(t);
        if (near_within(p[in] - target, tol)) return p[out];
        if (p[in] < target) {
            answer = p[out];
            t_lo = t;
            lo = p[in];
        } else {
            t_hi = t;
            hi = p[in];
        }
        if (near_within(hi - lo, tol)) return answer;
    }
    zu_log(message, kEstimateIterations);
    return p[out];
}

}  // namespace

double BRNode::getCurveEstimateOfV(double u, double tol) const {
    return curve_estimate(*this, 0, u, tol,
                          "getCurveEstimateOfV(): estimate of 'v' given a trim curve and 'u' did not converge "
                          "within iteration bound(%d).\n");
}

double BRNode::getCurveEstimateOfU(double v, double tol) const {
    return curve_estimate(*this, 1, v, tol,
                          "getCurveEstimateOfV(): estimate of 'u' given a trim curve and 'v' did not converge "
                          "within iteration bound(%d).\n");
}

double BRNode::getLinearEstimateOfV(double u) const { return start.y + slope * (u - start.x); }

ON_2dPoint BRNode::getClosestPointEstimate(const ON_3dPoint &p) const {
    ON_Interval u, v;
    return getClosestPointEstimate(p, u, v);
}

ON_2dPoint BRNode::getClosestPointEstimate(const ON_3dPoint &p, ON_Interval &u, ON_Interval &v) const {
    const auto surface_of = [](const BRNode *leaf) { return leaf->face ? leaf->face->SurfaceOf() : nullptr; };
    return detail::closest_point_estimate(this, p, surface_of, u, v);
}

}  // namespace zarvik

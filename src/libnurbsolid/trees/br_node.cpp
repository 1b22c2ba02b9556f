// Trim-segment nodes: monotone pieces of trim curves with their trimming test and estimates.
#include <nurbsolid/curve_tree.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace zarvik {

namespace {

constexpr double kBoxZeroTol = 2.3283064365386963e-10;
constexpr int kEstimateIterations = 1000;
// Halving any finite parameter range reaches any tolerance long before this many steps; the
// bound only stops pieces whose cached ranges are not numbers.
constexpr int kBisectionSteps = 2200;

// Widens every axis of box whose extent is below the zero tolerance by 0.001 on both sides.
void widen_degenerate_axes(ON_BoundingBox &box) {
    for (int i = 0; i < 3; ++i) {
        if (box.m_max[i] - box.m_min[i] < kBoxZeroTol) {
            box.m_min[i] -= 0.001;
            box.m_max[i] += 0.001;
        }
    }
}

bool near_within(double x, double tol) { return -tol < x && x < tol; }

}  // namespace

void *BRNode::operator new(size_t size) { return zu_heap_get(size); }
void BRNode::operator delete(void *ptr, size_t size) { zu_heap_put(ptr, size); }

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
    widen_degenerate_axes(box);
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

double BRNode::getCurveEstimateOfV(double u, double tol) const {
    const bool start_low = start.x < end.x;
    ON_3dPoint lo = start_low ? start : end;
    ON_3dPoint hi = start_low ? end : start;
    double t_lo = start_low ? tRange[0] : tRange[1];
    double t_hi = start_low ? tRange[1] : tRange[0];
    double answer = lo.y;
    if (near_within(hi.x - lo.x, tol)) return lo.y;

    // Bisection on t until the u span is small
    // Ranges that are not numbers end the search as a converged one would
    for (int step = 0; std::fabs(hi.x - lo.x) >= tol && step < kBisectionSteps; ++step) {
        if (!(std::fabs(t_hi - t_lo) >= tol)) break;
        const double t = t_lo + (t_hi - t_lo) * 0.5;
        const ON_3dPoint p = trimCurve->PointAt(t);
        if (near_within(p.x - u, 1e-77)) return p.y;
        if (p.x <= u) {
            answer = p.y;
            t_lo = t;
            lo.x = p.x;
        } else {
            t_hi = t;
            hi.x = p.x;
        }
    }
    if (near_within(hi.x - lo.x, tol)) return answer;

    // False position on t
    ON_3dPoint p;
    for (int i = 0; i < kEstimateIterations; ++i) {
        const double t = t_lo + (t_hi - t_lo) * (u - lo.x) / (hi.x - lo.x);
        p = trimCurve->PointAt(t);
        if (near_within(p.x - u, tol)) return p.y;
        if (p.x < u) {
            answer = p.y;
            t_lo = t;
            lo.x = p.x;
        } else {
            t_hi = t;
            hi.x = p.x;
        }
        if (near_within(hi.x - lo.x, tol)) return answer;
    }
    zu_log("getCurveEstimateOfV(): estimate of 'v' given a trim curve and 'u' did not converge within "
           "iteration bound(%d).\n",
           kEstimateIterations);
    return p.y;
}

double BRNode::getCurveEstimateOfU(double v, double tol) const {
    const bool start_low = start.y < end.y;
    ON_3dPoint lo = start_low ? start : end;
    ON_3dPoint hi = start_low ? end : start;
    double t_lo = start_low ? tRange[0] : tRange[1];
    double t_hi = start_low ? tRange[1] : tRange[0];
    double answer = lo.x;
    if (near_within(hi.y - lo.y, tol)) return lo.x;

    // Ranges that are not numbers end the search as a converged one would
    for (int step = 0; std::fabs(hi.y - lo.y) >= tol && step < kBisectionSteps; ++step) {
        if (!(std::fabs(t_hi - t_lo) >= tol)) break;
        const double t = t_lo + (t_hi - t_lo) * 0.5;
        const ON_3dPoint p = trimCurve->PointAt(t);
        if (v <= p.y) {
            t_hi = t;
            hi.y = p.y;
        } else {
            answer = p.x;
            t_lo = t;
            lo.y = p.y;
        }
    }
    if (near_within(hi.y - lo.y, tol)) return answer;

    ON_3dPoint p;
    for (int i = 0; i < kEstimateIterations; ++i) {
        const double t = t_lo + (t_hi - t_lo) * (v - lo.y) / (hi.y - lo.y);
        p = trimCurve->PointAt(t);
        if (near_within(p.y - v, tol)) return p.x;
        if (v <= p.y) {
            t_hi = t;
            hi.y = p.y;
        } else {
            answer = p.x;
            t_lo = t;
            lo.y = p.y;
        }
        if (near_within(hi.y - lo.y, tol)) return answer;
    }
    zu_log("getCurveEstimateOfV(): estimate of 'u' given a trim curve and 'v' did not converge within "
           "iteration bound(%d).\n",
           kEstimateIterations);
    return p.x;
}

double BRNode::getLinearEstimateOfV(double u) const { return start.y + slope * (u - start.x); }

ON_2dPoint BRNode::getClosestPointEstimate(const ON_3dPoint &p) const {
    ON_Interval u, v;
    return getClosestPointEstimate(p, u, v);
}

ON_2dPoint BRNode::getClosestPointEstimate(const ON_3dPoint &p, ON_Interval &u, ON_Interval &v) const {
    // Descend toward the child whose estimate is nearest
    const BRNode *node = this;
    while (!node->children.empty()) {
        const BRNode *best = node->children.front();
        for (const BRNode *c : node->children) best = closer(p, best, c);
        node = best;
    }
    const ON_Surface *surf = node->face ? node->face->SurfaceOf() : nullptr;
    if (!surf) throw std::runtime_error("trim piece without a surface");
    const ON_Interval &ur = node->uRange, &vr = node->vRange;
    const ON_2dPoint cand[5] = {ON_2dPoint(ur.Min(), vr.Min()), ON_2dPoint(ur.Max(), vr.Min()),
                                ON_2dPoint(ur.Max(), vr.Max()), ON_2dPoint(ur.Min(), vr.Max()),
                                ON_2dPoint(ur.Mid(), vr.Mid())};
    ON_3dPoint pts[5];
    for (int i = 0; i < 4; ++i)
        if (!surf->EvPoint(cand[i].x, cand[i].y, pts[i])) throw std::runtime_error("surface evaluation failed");
    pts[4] = node->estimate;
    int best = 0;
    for (int i = 1; i < 5; ++i)
        if (pts[i].DistanceTo(p) < pts[best].DistanceTo(p)) best = i;
    u = node->uRange;
    v = node->vRange;
    return cand[best];
}

}  // namespace zarvik

// Validity of 2D loops, points on and inside them, and the bridging of small gaps.
#include <nurbsolid/intersect.h>
#include <nurbsolid/loop2d.h>

#include <zu/log.h>

#include "loop_outline.h"

#include <cmath>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

namespace {

// Intersections and event comparisons.
const double kIntersectTol = 1e-4;
// Ray and loop tangent closer than a tenth of a degree: a grazing contact.
const double kGrazingAngle = ON_PI / 1800.0;
// Points farther than this from a loop's outline, beyond its curves' stray, are located by it.
const double kClearance = 10.0 * kIntersectTol;
// Points of a loop's outline per span of a curve.
const int kOutlineSamples = 8;

ON_3dPoint lift(const ON_2dPoint &p) { return ON_3dPoint(p.x, p.y, 0.0); }

bool same_event_points(const ON_X_EVENT &a, const ON_X_EVENT &b) {
    return a.m_A[0].DistanceTo(b.m_A[0]) < kIntersectTol && a.m_A[1].DistanceTo(b.m_A[1]) < kIntersectTol &&
           a.m_B[0].DistanceTo(b.m_B[0]) < kIntersectTol && a.m_B[1].DistanceTo(b.m_B[1]) < kIntersectTol;
}

}  // namespace

void append_to_polycurve(ON_Curve *curve, ON_PolyCurve *polycurve) {
    if (!curve) return;
    if (ON_PolyCurve *nested = ON_PolyCurve::Cast(curve)) {
        for (int i = 0; i < nested->Count(); i++) {
            const ON_Curve *segment = nested->SegmentCurve(i);
            if (segment) append_to_polycurve(segment->Duplicate(), polycurve);
        }
        delete nested;
        return;
    }
    // Face-space curves come in two and in three dimensions (z = 0): one of the other kind is
    // carried over into the poly-curve's, which refuses it as it is.
    if (polycurve && polycurve->Count() > 0 && curve->Dimension() != polycurve->Dimension()) {
        ON_Curve *same = curve_with_dimension(*curve, polycurve->Dimension());
        delete curve;
        curve = same;
        if (!curve) return;
    }
    if (!polycurve || !polycurve->Append(curve)) delete curve;
}

ON_Curve *curve_with_dimension(const ON_Curve &c, int dim) {
    ON_NurbsCurve n;
    if (dim < 2 || dim > 3 || !c.GetNurbForm(n, 0.0)) return nullptr;
    auto *out = new ON_NurbsCurve(dim, n.IsRational(), n.Order(), n.CVCount());
    for (int k = 0; k < n.KnotCount(); ++k) out->SetKnot(k, n.Knot(k));
    for (int i = 0; i < n.CVCount(); ++i) {
        ON_4dPoint h;
        n.GetCV(i, h);
        if (!n.IsRational()) h.w = 1.0;
        if (dim == 2 || n.Dimension() == 2) h.z = 0.0;
        out->SetCV(i, h);
    }
    return out;
}

bool is_loop_valid(const ON_SimpleArray<ON_Curve *> &loop, ON_PolyCurve *polycurve) {
    if (loop.Count() == 0) {
        zu_log("The input loop is empty.\n");
        return false;
    }
    ON_PolyCurve local;
    ON_PolyCurve *pc = polycurve ? polycurve : &local;

    if (loop[0]) append_to_polycurve(loop[0]->Duplicate(), pc);
    bool valid = true;
    for (int i = 1; i < loop.Count(); i++) {
        if (loop[i] && loop[i - 1] &&
            loop[i]->PointAtStart().DistanceTo(loop[i - 1]->PointAtEnd()) < ON_ZERO_TOLERANCE) {
            append_to_polycurve(loop[i]->Duplicate(), pc);
        } else {
            zu_log("The input loop is not continuous.\n");
            valid = false;
        }
    }
    if (!valid) return false;

    if (pc->PointAtStart().DistanceTo(pc->PointAtEnd()) >= ON_ZERO_TOLERANCE || !pc->IsClosed()) {
        zu_log("The input loop is not closed.\n");
        return false;
    }
    if (pc->BoundingBox().Diagonal().Length() < ON_ZERO_TOLERANCE) return false;
    // A loop whose points all lie on one line encloses nothing.
    return clearly_not_straight(*pc) || !pc->IsLinear(ON_ZERO_TOLERANCE);
}

LoopPointTests::LoopPointTests(const ON_SimpleArray<ON_Curve *> &loop) : loop_(loop) {}

LoopPointTests::~LoopPointTests() = default;

// The loop is checked at the first test; a loop found invalid is checked (and logged) again at
// every test, as each test of the loop on its own does.
void LoopPointTests::check(const char *message) {
    if (checked_ == Checked::kValid) return;
    if (checked_ == Checked::kInvalid) {
        is_loop_valid(loop_);
        throw InvalidGeometry(message);
    }
    if (!is_loop_valid(loop_, &pc_)) {
        checked_ = Checked::kInvalid;
        throw InvalidGeometry(message);
    }
    checked_ = Checked::kValid;
    box_ = pc_.BoundingBox();
    for (int i = 0; i < pc_.Count(); i++)
        if (const ON_Curve *seg = pc_.SegmentCurve(i)) joints_.push_back(seg->PointAtStart());
    curve_trees_.resize(static_cast<size_t>(loop_.Count()));
    segment_trees_.resize(static_cast<size_t>(pc_.Count()));
}

// The tree of the curve, built at its first use; null (each test builds its own) when memory
// runs out.
Subcurve *LoopPointTests::tree(std::vector<std::unique_ptr<Subcurve>> &trees, int i, const ON_Curve *curve) {
    std::unique_ptr<Subcurve> &t = trees[static_cast<size_t>(i)];
    if (!t) {
        try {
            t.reset(make_subcurve_root(*curve, nullptr));
        } catch (const std::bad_alloc &) {
            return nullptr;
        }
    }
    return t.get();
}

bool LoopPointTests::on(const ON_2dPoint &pt) {
    check("is_point_on_loop() given invalid loop\n");
    const ON_3dPoint p = lift(pt);
    for (int i = 0; i < loop_.Count(); i++) {
        ON_ClassArray<ON_PX_EVENT> events;
        if (ON_Intersect(p, *loop_[i], events, kIntersectTol, nullptr, tree(curve_trees_, i, loop_[i]))) return true;
    }
    return false;
}

int LoopPointTests::location(const ON_2dPoint &pt) {
    check("point_loop_location() given invalid loop\n");
    const ON_3dPoint from = lift(pt);
    if (!box_.IsPointIn(from, false)) return 0;
    // A point well clear of the loop is inside where the loop's outline winds round it.
    if (!outline_) outline_ = std::make_unique<LoopOutline>(loop_, kOutlineSamples);
    if (outline_->usable() && outline_->distance(pt) > outline_->slack() + kClearance) return outline_->winds(pt) ? 1 : 0;
    return ray_parity(from);
}

// The parity of the crossings of a ray from the point with the loop.
int LoopPointTests::ray_parity(const ON_3dPoint &from) {
    // A ray through a joint of the loop, or along a curve, may touch the loop there without
    // crossing it, and a crossing at a joint is reported by both curves: parity decides only
    // for a ray that keeps clear of every joint and meets no curve at a grazing angle. The box
    // diagonal is tried first, then fixed directions, each long enough to leave the box.
    const ON_3dVector diagonal = box_.Diagonal();
    const double reach = 2.0 * diagonal.Length();
    const ON_3dVector others[] = {{0.8660254037844387, 0.5, 0.0},      {-0.3826834323650898, 0.9238795325112867, 0.0},
                                  {-0.9396926207859083, -0.3420201433256687, 0.0}, {0.2588190451025208, -0.9659258165930539, 0.0},
                                  {0.6427876096865394, 0.766044443118978, 0.0},   {-0.7071067811865476, -0.7071067811865476, 0.0}};
    // Every ray from a point this close to a joint passes near it: the one leading straight away
    // from the joint, which meets the two curves there nowhere near the point when the point lies
    // beyond the tolerance of both, is tried first, clear of the other joints.
    int near = -1;
    for (size_t k = 0; k < joints_.size(); ++k) {
        const double d = joints_[k].DistanceTo(from);
        if (d < 2.0 * kIntersectTol && d > ON_ZERO_TOLERANCE && (near < 0 || d < joints_[near].DistanceTo(from)))
            near = static_cast<int>(k);
    }
    int parity = -1;
    for (int attempt = near < 0 ? 0 : -1; attempt <= static_cast<int>(std::size(others)) && parity < 0; attempt++) {
        const ON_3dVector dir = attempt < 0    ? reach * ON_3dVector(from - joints_[near]).UnitVector()
                                : attempt == 0 ? ON_3dVector(diagonal.x, diagonal.y, 0.0)
                                               : reach * others[attempt - 1];
        const bool last = attempt == static_cast<int>(std::size(others));
        const ON_LineCurve ray(from, from + dir);
        bool clear = true;
        for (size_t k = 0; k < joints_.size(); ++k)
            if ((attempt >= 0 || static_cast<int>(k) != near) && ray.m_line.MinimumDistanceTo(joints_[k]) < 2.0 * kIntersectTol)
                clear = false;
        if (!clear && !last) continue;
        const ON_3dVector ray_dir = ray.m_line.Direction();
        std::vector<ON_X_EVENT> crossings;
        // The ray meets each plain curve of the loop on its own: a chain of lines met as one
        // curve near one of its corners gave the crossing twice, a tolerance apart.
        for (int i = 0; i < pc_.Count() && clear; i++) {
            const ON_Curve *seg = pc_.SegmentCurve(i);
            if (!seg) continue;
            ON_SimpleArray<ON_X_EVENT> events;
            ON_Intersect(&ray, seg, events, kIntersectTol, 0.0, nullptr, nullptr, nullptr, tree(segment_trees_, i, seg));
            for (int k = 0; k < events.Count(); k++) {
                const ON_X_EVENT &ev = events[k];
                const bool grazing = ev.m_type == ON_X_EVENT::ccx_overlap ||
                                     seg->TangentAt(ev.m_b[0]).IsParallelTo(ray_dir, kGrazingAngle) != 0;
                if (grazing) {
                    clear = last;
                    continue;
                }
                crossings.push_back(ev);
            }
        }
        if (!clear) continue;
        // On the last resort, a crossing at a joint of two loop curves is reported by both:
        // count it once.
        std::vector<const ON_X_EVENT *> kept;
        for (const ON_X_EVENT &ev : crossings) {
            bool seen = false;
            for (const ON_X_EVENT *k : kept) {
                if (same_event_points(*k, ev)) {
                    seen = true;
                    break;
                }
            }
            if (!seen) kept.push_back(&ev);
        }
        parity = static_cast<int>(kept.size() % 2);
    }
    return parity < 0 ? 0 : parity;
}

bool is_point_on_loop(const ON_2dPoint &pt, const ON_SimpleArray<ON_Curve *> &loop) {
    return LoopPointTests(loop).on(pt);
}

int point_loop_location(const ON_2dPoint &pt, const ON_SimpleArray<ON_Curve *> &loop) {
    return LoopPointTests(loop).location(pt);
}

bool bridge_gap(ON_SimpleArray<ON_Curve *> &loop, int i, int j) {
    if (i < 0 || j < 0 || i >= loop.Count() || j >= loop.Count()) return false;
    // A missing curve has no ends to bridge.
    if (!loop[i] || !loop[j]) return false;
    const ON_3dPoint end = loop[i]->PointAtEnd();
    const ON_3dPoint start = loop[j]->PointAtStart();
    const double gap = end.DistanceTo(start);
    if (gap < ON_ZERO_TOLERANCE || gap > kIntersectTol) return false;
    ON_LineCurve *line = loop[i]->Dimension() == 2 ? new ON_LineCurve(ON_2dPoint(end.x, end.y), ON_2dPoint(start.x, start.y))
                                                   : new ON_LineCurve(end, start);
    // The line's parameter runs as far as it does in space, as a bridge between the pieces of a
    // chain does.
    line->SetDomain(0.0, gap);
    loop.Insert(j, line);
    return true;
}

void bridge_loop_gaps(ON_SimpleArray<ON_Curve *> &loop) {
    if (loop.Count() == 0) return;
    if (loop.Count() == 1) {
        bridge_gap(loop, 0, 0);
        return;
    }
    int i = 0;
    while (i < loop.Count() - 1) i += bridge_gap(loop, i, i + 1) ? 2 : 1;
    bridge_gap(loop, loop.Count() - 1, 0);
}

// The 2D loop boolean: cutting both loops into classified segments, selecting the segments the
// operation keeps, and walking them into closed loops.
#include <nurbsolid/intersect.h>
#include <nurbsolid/loop2d.h>
#include <nurbsolid/loop_boolean.h>

#include <zu/log.h>

#include "intersect/intersect_common.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

// Intersections, coincidence of points and parameters, and the smallest segment.
const double kTol = 1e-4;

ON_2dPoint flat(const ON_3dPoint &p) { return ON_2dPoint(p.x, p.y); }

bool near(const ON_2dPoint &a, const ON_2dPoint &b) { return a.DistanceTo(b) < kTol; }

bool equivalent(const LoopPoint &a, const LoopPoint &b) {
    const LoopPointOrder before;
    return !before(a, b) && !before(b, a);
}

// Inserts the point unless two equivalent points are there already.
void insert_point(LoopPointSet &points, const LoopPoint &p) {
    int same = 0;
    for (const LoopPoint &q : points)
        if (equivalent(p, q) && ++same >= 2) return;
    points.insert(p);
}

LoopPoint loop_point(int loop, int seg, double t, const ON_3dPoint &pt) {
    LoopPoint p;
    p.m_loop = loop;
    p.m_seg = seg;
    p.m_t = t;
    p.m_pt = flat(pt);
    p.m_pos = POS_ON;
    return p;
}

int locate(const ON_2dPoint &pt, LoopPointTests &other) {
    if (other.on(pt)) return POS_ON;
    return other.location(pt) == 1 ? POS_IN : POS_OUT;
}

void delete_curves(ON_SimpleArray<ON_Curve *> &loop) {
    for (int i = 0; i < loop.Count(); i++) delete loop[i];
    loop.Empty();
}

// Gauss-Legendre nodes and weights on [-1, 1], 8 points: exact for the area under a polynomial
// span up to degree 8, close for the rational spans of arcs.
constexpr double kGaussX[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290, -0.1834346424956498,
                               0.1834346424956498,  0.5255324099163290,  0.7966664774136267,  0.9602898564975363};
constexpr double kGaussW[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873, 0.3626837833783620,
                               0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};

// Adds twice the signed area the curve sweeps about `origin` to `sum` and its points to `box`;
// false where the curve cannot be evaluated. Straight pieces are summed at their vertices, the
// rest span by span, the segments of a poly-curve one by one, without copying any of them.
bool add_swept_area(const ON_Curve &c, const ON_3dPoint &origin, double &sum, ON_BoundingBox &box) {
    auto chord = [&](const ON_3dPoint &a, const ON_3dPoint &b) {
        box.Set(a, box.IsValid());
        box.Set(b, true);
        const ON_3dVector p = a - origin, q = b - origin;
        sum += p.x * q.y - p.y * q.x;
    };
    if (const ON_PolyCurve *pc = ON_PolyCurve::Cast(&c)) {
        for (int i = 0; i < pc->Count(); i++) {
            const ON_Curve *seg = pc->SegmentCurve(i);
            if (!seg || !add_swept_area(*seg, origin, sum, box)) return false;
        }
        return true;
    }
    if (const ON_LineCurve *lc = ON_LineCurve::Cast(&c)) {
        chord(lc->m_line.from, lc->m_line.to);
        return true;
    }
    if (const ON_PolylineCurve *pl = ON_PolylineCurve::Cast(&c)) {
        for (int i = 0; i + 1 < pl->PointCount(); i++) chord(pl->m_pline[i], pl->m_pline[i + 1]);
        return true;
    }
    const int n = c.SpanCount();
    std::vector<double> k(static_cast<size_t>(std::max(n, 1)) + 1);
    if (n < 1 || !c.GetSpanVector(k.data())) {
        const ON_Interval d = c.Domain();
        k = {d[0], d[1]};
    }
    for (size_t i = 0; i + 1 < k.size(); ++i) {
        if (!(k[i + 1] > k[i])) continue;
        const double h = 0.5 * (k[i + 1] - k[i]), m = 0.5 * (k[i + 1] + k[i]);
        for (int g = 0; g < 8; ++g) {
            ON_3dPoint p;
            ON_3dVector d;
            if (!c.Ev1Der(m + h * kGaussX[g], p, d)) return false;
            box.Set(p, box.IsValid());
            const ON_3dVector q = p - origin;
            sum += kGaussW[g] * h * (q.x * d.y - q.y * d.x);
        }
    }
    return true;
}

// +1 counter-clockwise, -1 clockwise, 0 undetermined (open, empty or enclosing no area).
int loop_orientation(const ON_SimpleArray<ON_Curve *> &loop) {
    const ON_Curve *first = nullptr, *last = nullptr;
    for (int i = 0; i < loop.Count(); i++)
        if (loop[i]) {
            if (!first) first = loop[i];
            last = loop[i];
        }
    if (!first || first->PointAtStart().DistanceTo(last->PointAtEnd()) > ON_ZERO_TOLERANCE) return 0;
    const ON_3dPoint origin = first->PointAtStart();
    double sum = 0.0;
    ON_BoundingBox box;
    for (int i = 0; i < loop.Count(); i++)
        if (loop[i] && !add_swept_area(*loop[i], origin, sum, box)) return 0;
    const double diag = box.IsValid() ? box.Diagonal().Length() : 0.0;
    if (!std::isfinite(sum) || !(diag > 0.0) || std::fabs(sum) <= 1e-12 * diag * diag) return 0;
    return sum > 0.0 ? 1 : -1;
}

// The subdivision trees of a loop's curves, each built at its first use; null (the
// intersection then builds its own) where memory runs out.
class CurveTrees {
public:
    explicit CurveTrees(const ON_SimpleArray<ON_Curve *> &loop) : loop_(loop), trees_(loop.Count()) {}
    Subcurve *of(int i) {
        std::unique_ptr<Subcurve> &t = trees_[static_cast<size_t>(i)];
        if (!t && !failed_) {
            try {
                t.reset(make_subcurve_root(*loop_[i], nullptr));
            } catch (const std::bad_alloc &) {
                failed_ = true;
            }
        }
        return t.get();
    }

private:
    const ON_SimpleArray<ON_Curve *> &loop_;
    std::vector<std::unique_ptr<Subcurve>> trees_;
    bool failed_ = false;
};

// The working duplicates of both input loops, deleted whichever way loop_boolean leaves.
struct WorkingLoops {
    ON_SimpleArray<ON_Curve *> a, b;
    ~WorkingLoops() {
        delete_curves(a);
        delete_curves(b);
    }
};

// Copies: the same class holding the same numbers, bit for bit, so that every evaluation of one
// gives what the other gives.
bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same(const ON_3dPoint &a, const ON_3dPoint &b) { return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z); }
bool same(const ON_3dVector &a, const ON_3dVector &b) { return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z); }
bool same(const ON_Interval &a, const ON_Interval &b) { return same(a.m_t[0], b.m_t[0]) && same(a.m_t[1], b.m_t[1]); }
bool same(const ON_Plane &a, const ON_Plane &b) {
    const ON_PlaneEquation &e = a.plane_equation, &f = b.plane_equation;
    return same(a.origin, b.origin) && same(a.xaxis, b.xaxis) && same(a.yaxis, b.yaxis) && same(a.zaxis, b.zaxis) &&
           same(e.x, f.x) && same(e.y, f.y) && same(e.z, f.z) && same(e.d, f.d);
}

// Whether two curves are copies of one another; only lines, arcs and NURBS curves are compared.
bool copies(const ON_Curve *a, const ON_Curve *b) {
    if (a == b) return true;
    if (!a || !b || typeid(*a) != typeid(*b)) return false;
    if (const ON_LineCurve *la = ON_LineCurve::Cast(a)) {
        const ON_LineCurve *lb = ON_LineCurve::Cast(b);
        return lb && la->m_dim == lb->m_dim && same(la->m_t, lb->m_t) && same(la->m_line.from, lb->m_line.from) &&
               same(la->m_line.to, lb->m_line.to);
    }
    if (const ON_ArcCurve *aa = ON_ArcCurve::Cast(a)) {
        const ON_ArcCurve *ab = ON_ArcCurve::Cast(b);
        return ab && aa->m_dim == ab->m_dim && same(aa->m_t, ab->m_t) && same(aa->m_arc.plane, ab->m_arc.plane) &&
               same(aa->m_arc.radius, ab->m_arc.radius) && same(aa->m_arc.m_angle, ab->m_arc.m_angle);
    }
    if (const ON_NurbsCurve *na = ON_NurbsCurve::Cast(a)) {
        const ON_NurbsCurve *nb = ON_NurbsCurve::Cast(b);
        if (!nb || na->m_dim != nb->m_dim || na->m_is_rat != nb->m_is_rat || na->m_order != nb->m_order ||
            na->m_cv_count != nb->m_cv_count || na->m_order < 1 || na->m_cv_count < na->m_order)
            return false;
        for (int i = 0; i < na->m_order + na->m_cv_count - 2; i++)
            if (!same(na->m_knot[i], nb->m_knot[i])) return false;
        const int size = na->m_is_rat ? na->m_dim + 1 : na->m_dim;
        for (int i = 0; i < na->m_cv_count; i++)
            for (int k = 0; k < size; k++)
                if (!same(na->CV(i)[k], nb->CV(i)[k])) return false;
        return true;
    }
    return false;
}

// For each curve of a loop, the index of its first copy in the loop.
std::vector<int> first_copies(const ON_SimpleArray<ON_Curve *> &loop) {
    std::vector<int> first(loop.Count());
    for (int i = 0; i < loop.Count(); i++) {
        first[i] = i;
        for (int j = 0; j < i; j++)
            if (first[j] == j && copies(loop[j], loop[i])) {
                first[i] = j;
                break;
            }
    }
    return first;
}

// The segments that run between the same two points as s the other way and along the same curve.
bool cancels(const LoopSegment &x, const LoopSegment &s) {
    if (!near(x.m_from.m_pt, s.m_to.m_pt) || !near(x.m_to.m_pt, s.m_from.m_pt)) return false;
    ON_Curve *cx = nullptr, *cs = nullptr;
    bool coincide = false;
    try {
        cx = segment_curve(x);
        cs = segment_curve(s);
        ON_SimpleArray<ON_X_EVENT> events;
        ON_Intersect(cx, cs, events, kTol, 0.0);
        coincide = events.Count() == 1 && events[0].m_type == ON_X_EVENT::ccx_overlap;
    } catch (const InvalidInterval &) {
        coincide = false;
    }
    delete cx;
    delete cs;
    return coincide;
}

bool same_direction(const LoopSegment &a, const LoopSegment &b) { return near(a.m_from.m_pt, b.m_from.m_pt); }

// Selects the shared (on-both-loops) segments the operation keeps.
void select_shared_segments(LoopSegmentSet &selected, const LoopSegmentSet &sa, const LoopSegmentSet &sb, int op) {
    LoopSegmentSet sa0, sb0;
    for (const LoopSegment &s : sa)
        if (s.m_pos == POS_ON) sa0.insert(s);
    for (const LoopSegment &s : sb)
        if (s.m_pos == POS_ON) sb0.insert(s);

    for (const LoopSegment &z : sa0) {
        const LoopSegmentSet ma = matching_segments(sa0, z);
        const LoopSegmentSet mb = matching_segments(sb0, z);
        if (op == BOOLEAN_UNION) {
            if (ma.size() >= 2 && mb.size() >= 2) continue;
            for (const LoopSegment &a : ma)
                for (const LoopSegment &b : mb)
                    if (same_direction(a, b)) selected.insert(z);
        } else if (op == BOOLEAN_DIFF) {
            // Without a shared segment of B between the same points the stretch is dropped, as
            // for the intersection.
            if (ma.size() != 1) continue;
            if (mb.size() >= 2 || (!mb.empty() && same_direction(*mb.begin(), z))) selected.insert(z);
        } else {
            if (ma.size() != 1 || mb.size() > 1) continue;
            if (!mb.empty() && same_direction(*mb.begin(), z)) selected.insert(z);
        }
    }
}

// How many points of the set lie within the tolerance of p.
int count_near(const std::multiset<LoopPoint, bool (*)(const LoopPoint &, const LoopPoint &)> &points,
               const ON_2dPoint &p) {
    int n = 0;
    for (const LoopPoint &q : points)
        if (near(q.m_pt, p)) n++;
    return n;
}

// x, then y. Points convert to pointers to their coordinates, so that a plain < between them
// compares where they lie in memory: a loop walk then started where the heap put a point, and
// one boolean gave a closed solid on one run and was refused on another.
bool xy_before(const ON_2dPoint &a, const ON_2dPoint &b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

bool point_before(const LoopPoint &a, const LoopPoint &b) {
    return a.m_pt.DistanceTo(b.m_pt) >= kTol && xy_before(a.m_pt, b.m_pt);
}

}  // namespace

bool LoopPointOrder::operator()(const LoopPoint &a, const LoopPoint &b) const {
    if (a.m_loop == b.m_loop) {
        if (a.m_seg != b.m_seg) return a.m_seg < b.m_seg;
        // Parameters within the tolerance are one point only where the points are too: on a
        // curve longer than its domain (a circle of radius 0.55 over [0, 1]) a crossing 2e-4
        // from the curve's start is another point, after the start.
        if (a.m_t >= b.m_t) return false;
        return b.m_t - a.m_t >= kTol || a.m_pt.DistanceTo(b.m_pt) >= kTol;
    }
    return a.m_pt.DistanceTo(b.m_pt) >= kTol && xy_before(a.m_pt, b.m_pt);
}

bool standardize_loop_orientation(ON_SimpleArray<ON_Curve *> &loop, int orientation) {
    // A loop with a missing curve has no orientation to change.
    for (int i = 0; i < loop.Count(); i++)
        if (!loop[i]) return false;
    if (loop.Count() == 0) return true;
    const int current = loop_orientation(loop);
    if (current == 0) return false;
    if (current == orientation) return true;
    for (int i = 0; i < loop.Count(); i++)
        if (!loop[i]->Reverse()) return false;
    loop.Reverse();
    return true;
}

namespace {

// The loop's points against the other loop, whose tests are shared by every point located on it.
LoopPointSet loop_points(int loop_id, const ON_SimpleArray<ON_Curve *> &loop, LoopPointTests &other) {
    LoopPointSet points;
    if (loop.Count() == 0) return points;
    std::vector<LoopPoint> ends;
    const double t0 = loop[0]->Domain().Min();
    ends.push_back(loop_point(loop_id, 0, t0, loop[0]->PointAt(t0)));
    for (int i = 0; i < loop.Count(); i++) {
        const double t1 = loop[i]->Domain().Max();
        ends.push_back(loop_point(loop_id, i, t1, loop[i]->PointAt(t1)));
    }
    for (LoopPoint &p : ends) {
        p.m_pos = locate(p.m_pt, other);
        points.insert(p);
    }
    return points;
}

}  // namespace

LoopPointSet get_loop_points(int loop_id, const ON_SimpleArray<ON_Curve *> &loop,
                             const ON_SimpleArray<ON_Curve *> &other) {
    LoopPointTests tests(other);
    return loop_points(loop_id, loop, tests);
}

namespace {

// The segment's curve, cut from its loop's curves by `cut`: sub_curve, or sub_curve_or_null,
// whose null gives null.
template <class Cut>
ON_Curve *cut_segment(const LoopSegment &segment, Cut cut) {
    const ON_Curve *c_from = segment.m_curves[segment.m_from.m_seg];
    const ON_Curve *c_to = segment.m_curves[segment.m_to.m_seg];
    if (segment.m_from.m_seg == segment.m_to.m_seg) return cut(c_from, segment.m_from.m_t, segment.m_to.m_t);
    const double d = c_from->Domain().Max();
    const double a = c_to->Domain().Min();
    if (std::fabs(segment.m_from.m_t - d) < kTol) return cut(c_to, a, segment.m_to.m_t);
    if (std::fabs(segment.m_to.m_t - a) < kTol) return cut(c_from, segment.m_from.m_t, d);
    ON_Curve *first = cut(c_from, segment.m_from.m_t, d);
    if (!first) return nullptr;
    ON_Curve *second = nullptr;
    try {
        second = cut(c_to, a, segment.m_to.m_t);
    } catch (...) {
        delete first;
        throw;
    }
    if (!second) {
        delete first;
        return nullptr;
    }
    auto *pc = new ON_PolyCurve();
    append_to_polycurve(first, pc);
    append_to_polycurve(second, pc);
    return pc;
}

}  // namespace

ON_Curve *segment_curve(const LoopSegment &segment) { return cut_segment(segment, sub_curve); }

namespace {

// The point halfway along the stretch of the curve by its length, the stretch followed in short
// chords, segment by segment on a poly-curve: its parameters say nothing of its length (a
// bridge across a gap of a rounding, joined into a chain, takes as much of them as a curve
// across the face), and the middle by parameter may lie at the bridge.
ON_3dPoint middle_by_length(const ON_Curve &c, const ON_Interval &span) {
    constexpr int n = 16;
    std::vector<double> ts{span.Min()};
    const ON_PolyCurve *pc = ON_PolyCurve::Cast(&c);
    for (int i = 1; pc && i < pc->Count(); ++i)
        if (pc->m_t[i] > span.Min() && pc->m_t[i] < span.Max()) ts.push_back(pc->m_t[i]);
    ts.push_back(span.Max());
    std::vector<double> t{span.Min()}, at{0.0};
    ON_3dPoint prev = c.PointAt(span.Min());
    for (size_t k = 0; k + 1 < ts.size(); ++k)
        for (int i = 1; i <= n; ++i) {
            t.push_back(ts[k] + (ts[k + 1] - ts[k]) * i / n);
            const ON_3dPoint next = c.PointAt(t.back());
            at.push_back(at.back() + prev.DistanceTo(next));
            prev = next;
        }
    const double half = 0.5 * at.back();
    for (size_t k = 1; k < t.size(); ++k)
        if (at[k] >= half && at[k] > at[k - 1])
            return c.PointAt(t[k - 1] + (t[k] - t[k - 1]) * (half - at[k - 1]) / (at[k] - at[k - 1]));
    return c.PointAt(span.Mid());
}

LoopSegmentSet loop_segments(const LoopPointSet &points, const ON_SimpleArray<ON_Curve *> &loop,
                             LoopPointTests &other) {
    LoopSegmentSet segments;
    if (points.empty()) return segments;
    for (auto p = points.begin(), q = std::next(p); q != points.end(); ++p, ++q) {
        LoopSegment seg;
        seg.m_curves = loop;
        seg.m_from = *p;
        seg.m_to = *q;
        seg.m_pos = POS_ON;

        // Measure the stretch; slivers between coinciding points are left out.
        ON_Curve *curve = cut_segment(seg, sub_curve_or_null);
        if (!curve) continue;
        const double size = curve->IsLinear(kTol) ? curve->PointAtStart().DistanceTo(curve->PointAtEnd())
                                                  : curve->BoundingBox().Diagonal().Length();
        delete curve;
        if (size < kTol) continue;

        if (p->m_pos != POS_ON || q->m_pos != POS_ON) {
            seg.m_pos = (p->m_pos == POS_IN || q->m_pos == POS_IN) ? POS_IN : POS_OUT;
        } else {
            // Both ends on the other loop: the middle decides, on the curve the segment runs
            // along, as cut_segment takes it. From the end of one curve the segment runs along
            // the next (a chain's stretch after the bridge from the loop to the chain's end),
            // and what it has of the first is that end alone, which lies on the other loop.
            const ON_Curve *c = loop[p->m_seg];
            ON_Interval span(p->m_t, p->m_seg == q->m_seg ? q->m_t : c->Domain().Max());
            if (p->m_seg != q->m_seg && std::fabs(p->m_t - c->Domain().Max()) < kTol) {
                c = loop[q->m_seg];
                span = ON_Interval(c->Domain().Min(), q->m_t);
            }
            seg.m_pos = locate(flat(middle_by_length(*c, span)), other);
        }
        segments.insert(seg);
    }
    return segments;
}

}  // namespace

LoopSegmentSet get_loop_segments(const LoopPointSet &points, const ON_SimpleArray<ON_Curve *> &loop,
                                 const ON_SimpleArray<ON_Curve *> &other) {
    LoopPointTests tests(other);
    return loop_segments(points, loop, tests);
}

void insert_or_cancel(LoopSegmentSet &segments, const LoopSegment &segment) {
    for (auto it = segments.begin(); it != segments.end(); ++it) {
        if (cancels(*it, segment)) {
            segments.erase(it);
            return;
        }
    }
    segments.insert(segment);
}

LoopSegmentSet matching_segments(const LoopSegmentSet &segments, const LoopSegment &segment) {
    LoopSegmentSet matches;
    for (const LoopSegment &s : segments) {
        const bool same = near(s.m_from.m_pt, segment.m_from.m_pt) && near(s.m_to.m_pt, segment.m_to.m_pt);
        const bool opposite = near(s.m_from.m_pt, segment.m_to.m_pt) && near(s.m_to.m_pt, segment.m_from.m_pt);
        if (same || opposite) matches.insert(s);
    }
    return matches;
}

std::list<ON_SimpleArray<ON_Curve *>> construct_loops_from_segments(LoopSegmentSet &segments) {
    using PointSet = std::multiset<LoopPoint, bool (*)(const LoopPoint &, const LoopPoint &)>;
    std::list<ON_SimpleArray<ON_Curve *>> loops;
    while (!segments.empty()) {
        std::vector<LoopSegmentSet::iterator> path{segments.begin()};
        PointSet reached(&point_before);
        reached.insert(path[0]->m_from);
        reached.insert(path[0]->m_to);

        bool closed = near(path[0]->m_from.m_pt, path[0]->m_to.m_pt);
        bool dangling = false;
        while (!closed) {
            const ON_2dPoint end = path.back()->m_to.m_pt;
            auto next = segments.begin();
            while (next != segments.end() && !near(next->m_from.m_pt, end)) ++next;
            if (next == segments.end()) {
                segments.erase(path.back());
                zu_log("construct_loops_from_segments: found unconnected segment\n");
                dangling = true;
                break;
            }
            path.push_back(next);
            reached.insert(next->m_to);
            closed = count_near(reached, next->m_to.m_pt) >= 2;
        }
        if (dangling) continue;

        // The loop is the part of the path from the segment that starts where the path ends.
        size_t first = 0;
        if (path.size() > 1) {
            const ON_2dPoint e = path.back()->m_to.m_pt;
            double best = -1.0;
            for (size_t k = 0; k < path.size(); k++) {
                const double dist = path[k]->m_from.m_pt.DistanceTo(e);
                if (dist < kTol) {
                    first = k;
                    break;
                }
                // Should tolerances ever chain past every start, the nearest start closes the
                // loop, so that every walk uses up segments.
                if (best < 0.0 || dist < best) {
                    best = dist;
                    first = k;
                }
            }
        }

        ON_SimpleArray<ON_Curve *> loop;
        std::set<const LoopSegment *> removed;
        for (size_t k = first; k < path.size(); k++) {
            if (!removed.insert(&*path[k]).second) continue;
            try {
                loop.Append(segment_curve(*path[k]));
            } catch (const InvalidInterval &e) {
                zu_log("%s", e.what());
            }
            segments.erase(path[k]);
        }
        loops.push_back(loop);
    }
    return loops;
}

bool loops_apart(const ON_SimpleArray<ON_Curve *> &loop_a, const ON_SimpleArray<ON_Curve *> &loop_b, double tol) {
    ON_BoundingBox box[2];
    const ON_SimpleArray<ON_Curve *> *loops[2] = {&loop_a, &loop_b};
    for (int l = 0; l < 2; ++l)
        for (int i = 0; i < loops[l]->Count(); ++i) {
            const ON_Curve *c = (*loops[l])[i];
            const ON_BoundingBox b = c ? c->BoundingBox() : ON_BoundingBox();
            if (!b.IsValid()) return false;
            box[l].Union(b);
        }
    if (!box[0].IsValid() || !box[1].IsValid()) return false;
    for (int k = 0; k < 3; ++k)
        if (box[0].m_min[k] - tol > box[1].m_max[k] || box[1].m_min[k] - tol > box[0].m_max[k]) return true;
    return false;
}

bool loops_meet_nowhere(const ON_SimpleArray<ON_Curve *> &loop_a, const ON_SimpleArray<ON_Curve *> &loop_b,
                        double tol) {
    for (int i = 0; i < loop_a.Count(); ++i)
        for (int k = 0; k < loop_b.Count(); ++k)
            if (!loop_a[i] || !loop_b[k] || !ns_intersect::curves_far_apart(*loop_a[i], *loop_b[k], tol)) return false;
    return true;
}

namespace {

// Adds to the points of a loop (`to`, numbered to_id) the joints of the other loop that lie on
// it where it has no point yet: where both loops run along one stretch and one of them is cut
// into curves there (a loop of a piece cut from a face before), the other is cut at the same
// points, and each shared stretch has its match end to end.
void add_joints_on(LoopPointSet &to, int to_id, const ON_SimpleArray<ON_Curve *> &to_loop, CurveTrees &to_trees,
                   const LoopPointSet &joints) {
    for (const LoopPoint &j : joints) {
        if (j.m_pos != POS_ON) continue;
        bool known = false;
        for (const LoopPoint &q : to) known = known || near(q.m_pt, j.m_pt);
        if (known) continue;
        for (int m = 0; m < to_loop.Count(); ++m) {
            ON_ClassArray<ON_PX_EVENT> events;
            if (!ON_Intersect(ON_3dPoint(j.m_pt.x, j.m_pt.y, 0.0), *to_loop[m], events, kTol, nullptr, to_trees.of(m)) ||
                events.Count() == 0)
                continue;
            const double t = events[0].m_paramB.x;
            insert_point(to, loop_point(to_id, m, t, to_loop[m]->PointAt(t)));
            break;
        }
    }
}

// An overlap of two curves that meet at one end of it and part there at an angle, by more than
// half the tolerance at its other end, is a shallow crossing (a chain leaving a face's edge at a
// few degrees stays within the tolerance of it for many times the tolerance): each loop goes its
// own way from where they meet. Taken as a stretch both loops run along, the piece cut along the
// chain follows the edge there while the piece on the chain's other side, its own loop, follows
// the chain, and the sliver between them is counted twice. Such an overlap becomes the point
// where the curves meet.
void shallow_crossing(const ON_Curve &a, const ON_Curve &b, ON_X_EVENT &ev) {
    const bool flip = ev.m_A[0].DistanceTo(ev.m_B[0]) > ev.m_A[0].DistanceTo(ev.m_B[1]);
    const auto other = [flip](int i) { return flip ? 1 - i : i; };
    const double gap[2] = {ev.m_A[0].DistanceTo(ev.m_B[other(0)]), ev.m_A[1].DistanceTo(ev.m_B[other(1)])};
    const int at = gap[0] <= gap[1] ? 0 : 1, far = 1 - at;
    if (!(gap[at] <= 1e-2 * kTol && gap[far] >= 0.5 * kTol)) return;
    const double length = ev.m_A[at].DistanceTo(ev.m_A[far]);
    if (!(length > kTol)) return;
    // A curve leaving the other along its tangent and parting by the square of the distance (a
    // chain tangent to an edge) shares the stretch; one crossing it parts at the angle the gap
    // at the far end makes.
    const ON_3dVector ta = a.TangentAt(ev.m_a[at]), tb = b.TangentAt(ev.m_b[other(at)]);
    if (!(std::fabs(ta.x * tb.y - ta.y * tb.x) >= 0.5 * gap[far] / length)) return;
    const ON_3dPoint pa = ev.m_A[at], pb = ev.m_B[other(at)];
    const double ta0 = ev.m_a[at], tb0 = ev.m_b[other(at)];
    ev.m_type = ON_X_EVENT::ccx_point;
    ev.m_A[0] = ev.m_A[1] = pa;
    ev.m_B[0] = ev.m_B[1] = pb;
    ev.m_a[0] = ev.m_a[1] = ta0;
    ev.m_b[0] = ev.m_b[1] = tb0;
}

}  // namespace

void loop_boolean(LoopBooleanResult &result, const ON_SimpleArray<ON_Curve *> &loop_a,
                  const ON_SimpleArray<ON_Curve *> &loop_b, int op) {
    // A loop with a missing curve is as unusable as an empty one.
    bool usable = loop_a.Count() > 0 && loop_b.Count() > 0;
    for (int i = 0; usable && i < loop_a.Count(); i++) usable = loop_a[i] != nullptr;
    for (int i = 0; usable && i < loop_b.Count(); i++) usable = loop_b[i] != nullptr;
    if (!usable) {
        zu_log("loop_boolean: one or more empty loops\n");
        return;
    }

    WorkingLoops work;
    for (int i = 0; i < loop_a.Count(); i++) work.a.Append(loop_a[i]->Duplicate());
    for (int i = 0; i < loop_b.Count(); i++) work.b.Append(loop_b[i]->Duplicate());
    if (!standardize_loop_orientation(work.a, 1) ||
        !standardize_loop_orientation(work.b, op == BOOLEAN_DIFF ? -1 : 1)) {
        zu_log("loop_boolean: couldn't standardize curve directions\n");
        return;
    }

    // Cut both loops at their joints and where they meet. Copies of a curve meet the other loop
    // where the curve does, so a pair of curves is intersected once for all pairs of their copies:
    // loops that run over one stretch many times would otherwise repeat the costliest
    // intersections, of curves that coincide, for every pair of copies.
    LoopPointTests tests_a(work.a), tests_b(work.b);
    LoopPointSet pa = loop_points(1, work.a, tests_b);
    LoopPointSet pb = loop_points(2, work.b, tests_a);
    // The joints of each loop that lie on the other, before the crossings join them.
    const LoopPointSet joints_a = pa, joints_b = pb;
    const std::vector<int> copy_a = first_copies(work.a), copy_b = first_copies(work.b);
    std::map<std::pair<int, int>, ON_SimpleArray<ON_X_EVENT>> met;
    // One tree per curve serves every pair it takes part in: its pieces are the same whichever
    // pair cuts them first.
    CurveTrees trees_a(work.a), trees_b(work.b);
    for (int l = 0; l < work.a.Count(); l++) {
        for (int m = 0; m < work.b.Count(); m++) {
            const std::pair<int, int> key(copy_a[l], copy_b[m]);
            auto found = met.find(key);
            if (found == met.end()) {
                found = met.emplace(key, ON_SimpleArray<ON_X_EVENT>()).first;
                ON_Intersect(work.a[key.first], work.b[key.second], found->second, kTol, 0.0, nullptr, nullptr,
                             trees_a.of(key.first), trees_b.of(key.second));
            }
            const ON_SimpleArray<ON_X_EVENT> &events = found->second;
            for (int k = 0; k < events.Count(); k++) {
                ON_X_EVENT ev = events[k];
                if (ev.m_type == ON_X_EVENT::ccx_overlap) shallow_crossing(*work.a[l], *work.b[m], ev);
                insert_point(pa, loop_point(1, l, ev.m_a[0], ev.m_A[0]));
                insert_point(pb, loop_point(2, m, ev.m_b[0], ev.m_B[0]));
                if (ev.m_type == ON_X_EVENT::ccx_overlap) {
                    insert_point(pa, loop_point(1, l, ev.m_a[1], ev.m_A[1]));
                    insert_point(pb, loop_point(2, m, ev.m_b[1], ev.m_B[1]));
                }
            }
        }
    }
    add_joints_on(pb, 2, work.b, trees_b, joints_a);
    add_joints_on(pa, 1, work.a, trees_a, joints_b);
    const LoopSegmentSet sa = loop_segments(pa, work.a, tests_b);
    const LoopSegmentSet sb = loop_segments(pb, work.b, tests_a);

    // Select what bounds the answer: B' runs clockwise for a difference, so its inside part
    // bounds the hole B cuts.
    const int keep_a = op == BOOLEAN_UNION || op == BOOLEAN_DIFF ? POS_OUT : POS_IN;
    const int keep_b = op == BOOLEAN_UNION ? POS_OUT : POS_IN;
    LoopSegmentSet selected;
    for (const LoopSegment &s : sa)
        if (s.m_pos == keep_a) insert_or_cancel(selected, s);
    for (const LoopSegment &s : sb)
        if (s.m_pos == keep_b) insert_or_cancel(selected, s);
    select_shared_segments(selected, sa, sb, op);

    std::list<ON_SimpleArray<ON_Curve *>> loops = construct_loops_from_segments(selected);

    for (ON_SimpleArray<ON_Curve *> &loop : loops) {
        bridge_loop_gaps(loop);
        const int orientation = loop_orientation(loop);
        if (orientation == 1) {
            result.m_outer_loops.Append(loop);
        } else if (orientation == -1) {
            result.m_hole_loops.Append(loop);
        } else {
            delete_curves(loop);
        }
    }
}

// New face pieces from the loops of a loop boolean, with the holes each one gets.
#include <nurbsolid/loop2d.h>
#include <nurbsolid/loop_boolean.h>

#include <algorithm>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Loop = ON_SimpleArray<ON_Curve *>;

constexpr double kTol = 1e-4;  // the loop boolean's intersection tolerance

void delete_curves(Loop &loop) {
    for (int i = 0; i < loop.Count(); i++) delete loop[i];
    loop.Empty();
}

// Loops whose curves are deleted with the holder, unless taken out first. Intermediate loops
// that no piece takes are released this way too.
class LoopStore {
public:
    LoopStore() = default;
    LoopStore(const LoopStore &) = delete;
    LoopStore &operator=(const LoopStore &) = delete;
    ~LoopStore() {
        for (Loop &loop : loops_) delete_curves(loop);
    }
    // The stored copy; stable as the store grows.
    const Loop &keep(const Loop &loop) {
        loops_.push_back(loop);
        return loops_.back();
    }

private:
    std::list<Loop> loops_;
};

// Loops whose curves go with the list.
struct Candidates {
    std::list<Loop> loops;
    Candidates() = default;
    Candidates(const Candidates &) = delete;
    Candidates &operator=(const Candidates &) = delete;
    ~Candidates() {
        for (Loop &loop : loops) delete_curves(loop);
    }
};

// A loop boolean whose loops are deleted with it unless taken.
struct OwnedResult {
    LoopBooleanResult r;
    ~OwnedResult() {
        for (int i = 0; i < r.m_outer_loops.Count(); i++) delete_curves(r.m_outer_loops[i]);
        for (int i = 0; i < r.m_hole_loops.Count(); i++) delete_curves(r.m_hole_loops[i]);
    }
    Loop take_outer(int i) {
        Loop loop = r.m_outer_loops[i];
        r.m_outer_loops[i].Empty();
        return loop;
    }
    Loop take_hole(int i) {
        Loop loop = r.m_hole_loops[i];
        r.m_hole_loops[i].Empty();
        return loop;
    }
};

// Appends the bytes that fix the curve's shape and parametrization to `key`: its kind, its
// domain and, for a NURBS curve, its knots and control points; false for kinds it does not know.
bool append_curve_key(const ON_Curve &c, std::string &key) {
    auto put = [&key](const void *p, size_t n) { key.append(static_cast<const char *>(p), n); };
    const ON_Interval d = c.Domain();
    put(&d, sizeof d);
    if (const ON_PolyCurve *pc = ON_PolyCurve::Cast(&c)) {
        key.push_back('P');
        for (int i = 0; i < pc->Count(); i++) {
            const ON_Interval sd = pc->SegmentDomain(i);
            put(&sd, sizeof sd);
            if (!pc->SegmentCurve(i) || !append_curve_key(*pc->SegmentCurve(i), key)) return false;
        }
        key.push_back('p');
        return true;
    }
    if (const ON_LineCurve *lc = ON_LineCurve::Cast(&c)) {
        key.push_back('L');
        put(&lc->m_line, sizeof lc->m_line);
        return true;
    }
    if (const ON_NurbsCurve *nc = ON_NurbsCurve::Cast(&c)) {
        key.push_back('N');
        const int head[4] = {nc->m_dim, nc->m_is_rat, nc->m_order, nc->m_cv_count};
        put(head, sizeof head);
        put(nc->Knot(), sizeof(double) * static_cast<size_t>(std::max(nc->KnotCount(), 0)));
        for (int i = 0; i < nc->CVCount(); i++) put(nc->CV(i), sizeof(double) * static_cast<size_t>(nc->CVSize()));
        return true;
    }
    return false;
}

// ON_ClosedCurveOrientation of a poly-curve of duplicates of the loop's curves. The answer
// depends on the curves' content alone, and the holes of a face cut by many closed curves are
// copied with each cut: it is kept by that content, so that a copy costs a look-up.
int closed_loop_orientation(const Loop &loop) {
    static thread_local std::unordered_map<std::string, int> known;
    std::string key;
    bool keyed = true;
    for (int i = 0; keyed && i < loop.Count(); i++) keyed = !loop[i] || append_curve_key(*loop[i], key);
    if (keyed) {
        auto found = known.find(key);
        if (found != known.end()) return found->second;
    }
    ON_PolyCurve pc;
    for (int i = 0; i < loop.Count(); i++)
        if (loop[i]) append_to_polycurve(loop[i]->Duplicate(), &pc);
    const int orientation = ON_ClosedCurveOrientation(pc);
    if (keyed) {
        // The table serves the cuts of one face after another; a bound keeps it small.
        if (known.size() >= 4096) known.clear();
        known.emplace(std::move(key), orientation);
    }
    return orientation;
}

// Turns a loop that runs against `way` (1 counter-clockwise, -1 clockwise) round; a failed
// reversal leaves it as it then is. Returns the orientation the loop had: 1 counter-clockwise,
// -1 clockwise, 0 undecided.
int make_running(Loop &loop, int way) {
    const int orientation = closed_loop_orientation(loop);
    if (orientation != -way || loop.Count() == 0) return orientation;
    for (int i = 0; i < loop.Count(); i++)
        if (!loop[i] || !loop[i]->Reverse()) return orientation;
    if (loop.Count() > 1) loop.Reverse();
    return orientation;
}

int make_clockwise(Loop &loop) { return make_running(loop, -1); }

// The loop boolean of an outer loop and a hole of one closed curve that lies wholly inside it,
// meeting it nowhere, gives that curve alone, run clockwise (the hole a difference cuts, the
// region an intersection keeps, turned clockwise): its copy made here, without the loop boolean,
// so that the holes of a face already cut by many closed curves cost each new cut only box
// tests. False, with `hole` empty, where the curves come near each other, the hole lies
// outside, or its orientation is undecided; the loop boolean then decides.
bool clockwise_hole_inside(const Loop &outer, LoopPointTests &outer_tests, const Loop &hole_in, Loop &hole) {
    if (hole_in.Count() != 1 || !hole_in[0] || !loops_meet_nowhere(outer, hole_in, kTol)) return false;
    const ON_Curve &c = *hole_in[0];
    try {
        if (outer_tests.location(ON_2dPoint(c.PointAt(c.Domain().Mid()))) != 1) return false;
    } catch (const InvalidGeometry &) {
        return false;
    }
    hole.Append(c.Duplicate());
    if (make_clockwise(hole) == 0) {
        delete_curves(hole);
        return false;
    }
    return true;
}

// Appends to `made` the pieces of `source` bounded by the candidate outer loops, taken over, with
// the holes cut out of the loops they cross and the parts of those lying inside a loop attached.
void pieces_with_holes(std::vector<std::unique_ptr<TrimmedFace>> &made, const TrimmedFace &source, Candidates &pending,
                       const std::vector<const Loop *> &holes, LoopStore &intermediate) {
    // Cut the holes that cross an outer loop out of it; collect those lying inside one.
    Candidates finals;  // P
    std::vector<const Loop *> inside_holes;  // X
    while (!pending.loops.empty()) {
        Candidates candidates;  // L
        candidates.loops.splice(candidates.loops.end(), pending.loops, pending.loops.begin());
        // The point tests of each candidate, made when first asked for and dropped with it.
        std::map<const Loop *, std::unique_ptr<LoopPointTests>> tests;
        auto tests_of = [&tests](const Loop &loop) -> LoopPointTests & {
            std::unique_ptr<LoopPointTests> &t = tests[&loop];
            if (!t) t = std::make_unique<LoopPointTests>(loop);
            return *t;
        };
        for (const Loop *h : holes) {
            const size_t visits = candidates.loops.size();
            auto n = candidates.loops.begin();
            for (size_t k = 0; k < visits; k++) {
                Loop inside;
                if (clockwise_hole_inside(*n, tests_of(*n), *h, inside)) {
                    inside_holes.push_back(&intermediate.keep(inside));
                    ++n;
                    continue;
                }
                // An outer loop of one closed curve apart from the hole comes out of their
                // difference as it went in, and goes to the front as the difference's loop would.
                if (n->Count() == 1 && loops_apart(*n, *h, 2.0 * kTol)) {
                    const auto next = std::next(n);
                    candidates.loops.splice(candidates.loops.begin(), candidates.loops, n);
                    n = next;
                    continue;
                }
                OwnedResult cut;
                loop_boolean(cut.r, *n, *h, BOOLEAN_DIFF);
                if (cut.r.m_hole_loops.Count() == 1) {
                    inside_holes.push_back(&intermediate.keep(cut.take_hole(0)));
                    ++n;
                    continue;
                }
                tests.erase(&*n);
                delete_curves(*n);
                n = candidates.loops.erase(n);
                std::list<Loop> dented;
                for (int i = 0; i < cut.r.m_outer_loops.Count(); i++) dented.push_back(cut.take_outer(i));
                candidates.loops.splice(candidates.loops.begin(), dented);
            }
        }
        finals.loops.splice(finals.loops.end(), candidates.loops);
    }

    // One piece per final outer loop, with the part of every inside hole that lies in it.
    while (!finals.loops.empty()) {
        auto piece = std::make_unique<TrimmedFace>();
        piece->m_boundary = finals.loops.front();
        finals.loops.pop_front();
        piece->m_src_face = source.m_src_face;
        std::unique_ptr<LoopPointTests> boundary_tests;
        for (const Loop *x : inside_holes) {
            // A hole apart from the piece has no part in it.
            if (loops_apart(piece->m_boundary, *x, 2.0 * kTol)) continue;
            if (!boundary_tests) boundary_tests = std::make_unique<LoopPointTests>(piece->m_boundary);
            Loop inside;
            if (clockwise_hole_inside(piece->m_boundary, *boundary_tests, *x, inside)) {
                piece->m_holes.Append(inside);
                continue;
            }
            OwnedResult part;
            loop_boolean(part.r, piece->m_boundary, *x, BOOLEAN_INTERSECT);
            for (int i = 0; i < part.r.m_outer_loops.Count(); i++) {
                Loop hole = part.take_outer(i);
                make_clockwise(hole);
                piece->m_holes.Append(hole);
            }
        }
        made.push_back(std::move(piece));
    }
}

}  // namespace

void pieces_from_loop_result(ON_SimpleArray<TrimmedFace *> &pieces, const TrimmedFace &source,
                             LoopBooleanResult &result) {
    LoopStore intermediate;

    // Take the outer loops over at once: from here they are kept or released.
    Candidates pending;
    for (int i = 0; i < result.m_outer_loops.Count(); i++) pending.loops.push_back(result.m_outer_loops[i]);
    result.m_outer_loops.Empty();

    // The holes to apply: the result's one new hole merged with the old holes it overlaps.
    // Holes meeting twice enclose a region of the face between them (four holes in a ring):
    // it is no hole but a piece of its own, lying outside the holes merged so far. The other
    // old holes may reach into it or lie inside it.
    std::vector<const Loop *> holes;
    std::vector<std::pair<Loop, int>> islands;  // each with the old hole whose merge enclosed it
    std::vector<bool> merged(static_cast<size_t>(source.m_holes.Count()), false);
    if (result.m_hole_loops.Count() == 1) {
        const Loop *w = &result.m_hole_loops[0];
        for (int i = 0; i < source.m_holes.Count(); i++) {
            const Loop &h = source.m_holes[i];
            // Holes apart stay apart: their union is the two of them.
            if (loops_apart(*w, h, 2.0 * kTol)) {
                holes.push_back(&h);
                continue;
            }
            OwnedResult merged_r;
            loop_boolean(merged_r.r, *w, h, BOOLEAN_UNION);
            if (merged_r.r.m_outer_loops.Count() == 1) {
                w = &intermediate.keep(merged_r.take_outer(0));
                merged[static_cast<size_t>(i)] = true;
                for (int k = 0; k < merged_r.r.m_hole_loops.Count(); k++) {
                    islands.emplace_back(merged_r.take_hole(k), i);
                    make_running(islands.back().first, 1);
                }
            } else {
                holes.push_back(&h);
            }
        }
        holes.push_back(w);
    } else {
        for (int i = 0; i < source.m_holes.Count(); i++) holes.push_back(&source.m_holes[i]);
    }
    // An old hole kept apart from the merged one that lies in an island is the island's alone
    // (it cannot cross the island's edge, which is that of the merged hole).
    auto in_island = [&](const Loop &h) {
        for (const auto &island : islands) {
            if (h.Count() == 0 || !h[0] || loops_apart(island.first, h, 2.0 * kTol)) continue;
            try {
                if (LoopPointTests(island.first).location(ON_2dPoint(h[0]->PointAtStart())) == 1) return true;
            } catch (const InvalidGeometry &) {
            }
        }
        return false;
    };
    if (!islands.empty())
        holes.erase(std::remove_if(holes.begin(), holes.end() - 1, [&](const Loop *h) { return in_island(*h); }),
                    holes.end() - 1);

    std::vector<std::unique_ptr<TrimmedFace>> made;
    pieces_with_holes(made, source, pending, holes, intermediate);
    for (auto &[island, at] : islands) {
        Candidates one;
        one.loops.push_back(island);
        std::vector<const Loop *> cutting;
        for (int i = 0; i < source.m_holes.Count(); i++)
            if ((i > at || !merged[static_cast<size_t>(i)]) && !loops_apart(island, source.m_holes[i], 2.0 * kTol))
                cutting.push_back(&source.m_holes[i]);
        pieces_with_holes(made, source, one, cutting, intermediate);
    }
    for (auto &piece : made) pieces.Append(piece.release());
}

// New face pieces from the loops of a loop boolean, with the holes each one gets.
#include <nurbsolid/loop_boolean.h>

#include <list>
#include <memory>
#include <vector>

namespace {

using Loop = ON_SimpleArray<ON_Curve *>;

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

// Turns a counter-clockwise loop clockwise; a failed reversal leaves it as it then is.
void make_clockwise(Loop &loop) {
    ON_PolyCurve pc;
    for (int i = 0; i < loop.Count(); i++)
        if (loop[i]) append_to_polycurve(loop[i]->Duplicate(), &pc);
    if (ON_ClosedCurveOrientation(pc) != 1 || loop.Count() == 0) return;
    for (int i = 0; i < loop.Count(); i++)
        if (!loop[i] || !loop[i]->Reverse()) return;
    if (loop.Count() > 1) loop.Reverse();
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
    std::vector<const Loop *> holes;
    if (result.m_hole_loops.Count() == 1) {
        const Loop *w = &result.m_hole_loops[0];
        for (int i = 0; i < source.m_holes.Count(); i++) {
            const Loop &h = source.m_holes[i];
            OwnedResult merged;
            loop_boolean(merged.r, *w, h, BOOLEAN_UNION);
            if (merged.r.m_outer_loops.Count() == 1) {
                w = &intermediate.keep(merged.take_outer(0));
            } else {
                holes.push_back(&h);
            }
        }
        holes.push_back(w);
    } else {
        for (int i = 0; i < source.m_holes.Count(); i++) holes.push_back(&source.m_holes[i]);
    }

    // Cut the holes that cross an outer loop out of it; collect those lying inside one.
    Candidates finals;  // P
    std::vector<const Loop *> inside_holes;  // X
    while (!pending.loops.empty()) {
        Candidates candidates;  // L
        candidates.loops.splice(candidates.loops.end(), pending.loops, pending.loops.begin());
        for (const Loop *h : holes) {
            const size_t visits = candidates.loops.size();
            auto n = candidates.loops.begin();
            for (size_t k = 0; k < visits; k++) {
                OwnedResult cut;
                loop_boolean(cut.r, *n, *h, BOOLEAN_DIFF);
                if (cut.r.m_hole_loops.Count() == 1) {
                    inside_holes.push_back(&intermediate.keep(cut.take_hole(0)));
                    ++n;
                    continue;
                }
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
    std::vector<std::unique_ptr<TrimmedFace>> made;
    while (!finals.loops.empty()) {
        auto piece = std::make_unique<TrimmedFace>();
        piece->m_boundary = finals.loops.front();
        finals.loops.pop_front();
        piece->m_src_face = source.m_src_face;
        for (const Loop *x : inside_holes) {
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
    for (auto &piece : made) pieces.Append(piece.release());
}

// A face cut into pieces along its intersection chains with the 2D loop boolean.
#include <nurbsolid/boolean_eval.h>
#include <nurbsolid/boolean_records.h>
#include <nurbsolid/loop_boolean.h>

#include <cstdio>
#include <memory>

namespace {

constexpr double kBoolTol = 1e-4;

// An intersection curve of two faces leaves and re-enters a face a few times at most; one that
// cuts it into more pieces than this has broken up where the surfaces all but touch (sides of
// cylinders tangent along a line), and cutting every piece with each of its loops would take
// seconds to end in slivers that cannot be joined.
constexpr int kMaxChainLoops = 32;

using Loop = ON_SimpleArray<ON_Curve *>;

void delete_curves(Loop &loop) {
    for (int i = 0; i < loop.Count(); ++i) delete loop[i];
    loop.Empty();
}

void delete_curves(ON_ClassArray<Loop> &loops) {
    for (int i = 0; i < loops.Count(); ++i) delete_curves(loops[i]);
    loops.Empty();
}

void delete_pieces(ON_SimpleArray<TrimmedFace *> &pieces) {
    for (int i = 0; i < pieces.Count(); ++i) delete pieces[i];
    pieces.Empty();
}

// A poly-curve of duplicates of the loop's curves, owned by the caller.
std::unique_ptr<ON_PolyCurve> joined_copy(const Loop &loop) {
    auto pc = std::make_unique<ON_PolyCurve>();
    for (int i = 0; i < loop.Count(); ++i) append_to_polycurve(loop[i] ? loop[i]->Duplicate() : nullptr, pc.get());
    return pc;
}

// A loop whose quarter and three-quarter points meet encloses nothing worth cutting.
bool too_thin(const Loop &loop) {
    const std::unique_ptr<ON_PolyCurve> pc = joined_copy(loop);
    const ON_Interval d = pc->Domain();
    return pc->PointAt(d.ParameterAt(0.25)).DistanceTo(pc->PointAt(d.ParameterAt(0.75))) < kBoolTol;
}

// True when the point lies on the loop, within the tolerance.
bool on_loop(const ON_3dPoint &at, const Loop &loop, double tol) {
    for (int i = 0; i < loop.Count(); ++i) {
        ON_ClassArray<ON_PX_EVENT> ev;
        if (loop[i] && ON_Intersect(at, *loop[i], ev, tol) && ev.Count() > 0) return true;
    }
    return false;
}

// True when the point lies inside the closed loop: the parity of the crossings of a ray in +u
// with the loop, its curves followed in short chords.
bool inside_loop(const ON_3dPoint &at, const Loop &loop) {
    constexpr int n = 64;
    bool inside = false;
    for (int i = 0; i < loop.Count(); ++i) {
        if (!loop[i]) return false;
        const ON_Interval d = loop[i]->Domain();
        ON_3dPoint p = loop[i]->PointAt(d[0]);
        for (int k = 1; k <= n; ++k) {
            const ON_3dPoint q = loop[i]->PointAt(d.ParameterAt(static_cast<double>(k) / n));
            if ((p.y > at.y) != (q.y > at.y) && at.x < p.x + (at.y - p.y) * (q.x - p.x) / (q.y - p.y)) inside = !inside;
            p = q;
        }
    }
    return inside;
}

// Whether an open chain stops just short inside the face: an end off the boundary but nearer
// to it, or to the chain's other end, than a hundredth of the chain's length. Such a chain is a
// crossing traced short of a seam or of closing on itself; cut along, it would leave the face
// uncut where the surfaces cross. A chain ending well inside (meeting another chain there) is
// not.
bool stops_short(const ON_Curve &j, const Loop &boundary) {
    constexpr int n = 64;
    const ON_Interval d = j.Domain();
    double len = 0.0;
    ON_3dPoint p = j.PointAtStart();
    for (int k = 1; k <= n; ++k) {
        const ON_3dPoint q = j.PointAt(d.ParameterAt(static_cast<double>(k) / n));
        len += p.DistanceTo(q);
        p = q;
    }
    const double near = 0.01 * len;
    if (!(near > kBoolTol)) return false;
    for (const auto &[at, other] : {std::pair{j.PointAtStart(), j.PointAtEnd()}, {j.PointAtEnd(), j.PointAtStart()}}) {
        if (on_loop(at, boundary, kBoolTol) || !inside_loop(at, boundary)) continue;
        if (at.DistanceTo(other) < near || on_loop(at, boundary, near)) return true;
    }
    return false;
}

// Everything one chain works with, released whatever happens.
struct ChainWork {
    ON_ClassArray<Loop> loops;
    ON_SimpleArray<TrimmedFace *> next;
    LoopBooleanResult inside, outside;
    ~ChainWork() {
        delete_curves(loops);
        delete_pieces(next);
        for (LoopBooleanResult *r : {&inside, &outside}) {
            delete_curves(r->m_outer_loops);
            delete_curves(r->m_hole_loops);
        }
    }
    void reset(LoopBooleanResult &r) {
        delete_curves(r.m_outer_loops);
        delete_curves(r.m_hole_loops);
    }
};

// Cuts every current piece with the chain's loops; false when the chain left them all as they were.
// `whole` tells a face no chain has cut yet, whose one piece is the face itself.
bool cut_with_chain(ON_SimpleArray<TrimmedFace *> &current, const TrimmedFace &face_piece, const LinkedCurve &chain,
                    bool whole) {
    ChainWork w;
    const bool closed = chain.chain_is_closed();
    if (closed) {
        if (const ON_Curve *j = chain.joined_curve()) w.loops.AppendNew().Append(j->Duplicate());
    } else {
        if (const ON_Curve *j = chain.joined_curve(); j && stops_short(*j, face_piece.m_boundary))
            throw GeometryGenerationError(
                "ON_Boolean() Error: an intersection curve ends inside a face, just short of its edges or of "
                "closing: the face cannot be cut along it.\n");
        w.loops = loops_from_open_chain(face_piece.m_boundary, chain);
        if (w.loops.Count() > kMaxChainLoops) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "ON_Boolean() Error: an intersection curve cuts a face into %d pieces (at most %d are "
                          "taken): the surfaces all but touch along it.\n",
                          w.loops.Count(), kMaxChainLoops);
            throw GeometryGenerationError(text);
        }
    }
    for (int l = 0; l < w.loops.Count(); ++l) {
        const Loop &L = w.loops[l];
        if (L.Count() == 0 || too_thin(L)) continue;
        for (int x = 0; x < current.Count(); ++x) {
            const TrimmedFace &X = *current[x];
            w.reset(w.inside);
            loop_boolean(w.inside, X.m_boundary, L, BOOLEAN_INTERSECT);
            // A loop cut from the face's own outer loop lies inside it: where the face is still
            // whole and the loop boolean finds no region in common (the chain passes within the
            // tolerance of a side collapsed to a point, a pole, which it meets nowhere in
            // space), the region is the loop itself.
            if (!closed && whole && w.inside.m_outer_loops.Count() == 0) {
                Loop &copy = w.inside.m_outer_loops.AppendNew();
                for (int i = 0; i < L.Count(); ++i) copy.Append(L[i] ? L[i]->Duplicate() : nullptr);
            }
            if (closed) {
                if (w.inside.m_outer_loops.Count() == 0) {
                    w.next.Append(X.duplicate_piece());
                    continue;
                }
                w.reset(w.outside);
                loop_boolean(w.outside, X.m_boundary, L, BOOLEAN_DIFF);
                pieces_from_loop_result(w.next, X, w.outside);
                w.reset(w.outside);
            }
            pieces_from_loop_result(w.next, X, w.inside);
            w.reset(w.inside);
        }
    }
    if (w.next.Count() == 0) return false;
    delete_pieces(current);
    current = w.next;
    w.next.Empty();
    return true;
}

}  // namespace

ON_SimpleArray<TrimmedFace *> split_face_piece(const TrimmedFace &piece, const ON_ClassArray<LinkedCurve> &chains) {
    ON_SimpleArray<TrimmedFace *> current;
    current.Append(piece.duplicate_piece());
    if (chains.Count() == 0) return current;
    if (!joined_copy(piece.m_boundary)->IsClosed()) return current;
    try {
        // The face is whole until a chain cuts it.
        bool whole = true;
        for (int c = 0; c < chains.Count(); ++c)
            if (cut_with_chain(current, piece, chains[c], whole)) whole = false;
    } catch (...) {
        delete_pieces(current);
        throw;
    }
    for (int i = 0; i < current.Count(); ++i) {
        bridge_loop_gaps(current[i]->m_boundary);
        for (int h = 0; h < current[i]->m_holes.Count(); ++h) bridge_loop_gaps(current[i]->m_holes[h]);
    }
    return current;
}

// A face cut into pieces along its intersection chains with the 2D loop boolean.
#include <nurbsolid/boolean_eval.h>
#include <nurbsolid/boolean_records.h>
#include <nurbsolid/face_curves.h>
#include <nurbsolid/loop2d.h>
#include <nurbsolid/loop_boolean.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "closed_cut.h"
#include "loop_outline.h"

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

// The points a quarter and three quarters of the way round the loop by its length, each curve
// followed in short chords: a loop's parameters say nothing of its length (a bridge across a
// gap of a rounding takes as much of them as a curve across the face).
std::pair<ON_3dPoint, ON_3dPoint> quarter_points(const Loop &loop) {
    constexpr int n = 32;
    struct Sample {
        const ON_Curve *c;
        double t, at;  // parameter on c, length of the loop up to it
    };
    std::vector<Sample> samples;
    double len = 0.0;
    for (int i = 0; i < loop.Count(); ++i) {
        if (!loop[i]) continue;
        const ON_Interval d = loop[i]->Domain();
        ON_3dPoint p = loop[i]->PointAt(d[0]);
        samples.push_back({loop[i], d[0], len});
        for (int k = 1; k <= n; ++k) {
            const double t = d.ParameterAt(static_cast<double>(k) / n);
            const ON_3dPoint q = loop[i]->PointAt(t);
            len += p.DistanceTo(q);
            samples.push_back({loop[i], t, len});
            p = q;
        }
    }
    const auto point_at = [&](double at) {
        for (size_t k = 1; k < samples.size(); ++k) {
            const Sample &a = samples[k - 1], &b = samples[k];
            if (a.c != b.c || b.at < at) continue;
            const double f = b.at > a.at ? (at - a.at) / (b.at - a.at) : 0.0;
            return a.c->PointAt(a.t + f * (b.t - a.t));
        }
        return samples.empty() ? ON_3dPoint::Origin : samples.back().c->PointAt(samples.back().t);
    };
    return {point_at(0.25 * len), point_at(0.75 * len)};
}

// A loop whose quarter and three-quarter points meet encloses nothing worth cutting: in (u, v),
// or in space on the face's surface where it is given (a sliver between a torus's seam and a
// crossing that dips 1.2e-4 across it in u, 9e-5 in space).
// Beside lines of the face's loops, where strips that narrow are cut, tol is a rounding of space.
bool too_thin(const Loop &loop, const ON_Surface *surface = nullptr, double tol = kBoolTol) {
    const auto [a, b] = quarter_points(loop);
    if (a.DistanceTo(b) < tol) return true;
    return surface && surface->PointAt(a.x, a.y).DistanceTo(surface->PointAt(b.x, b.y)) < tol;
}

// The area the loop encloses and its length, its curves followed in short chords.
std::pair<double, double> chord_area_and_length(const Loop &loop) {
    constexpr int n = 32;
    double twice = 0.0, len = 0.0;
    for (int i = 0; i < loop.Count(); ++i) {
        if (!loop[i]) continue;
        const ON_Interval d = loop[i]->Domain();
        ON_3dPoint p = loop[i]->PointAt(d[0]);
        for (int k = 1; k <= n; ++k) {
            const ON_3dPoint q = loop[i]->PointAt(d.ParameterAt(static_cast<double>(k) / n));
            twice += p.x * q.y - q.x * p.y;
            len += p.DistanceTo(q);
            p = q;
        }
    }
    return {0.5 * std::fabs(twice), len};
}

// A closed intersection curve is too thin to cut along when it runs there and back, not when it
// is round and only small: a plane cutting a cone more than the tolerance below its apex meets
// it in a circle that may be less than the tolerance across, the rim of the tip the cone's side
// is cut along and of the disc the plane's face is. Round is most of the area a circle of its
// length encloses; a loop there and back encloses next to none of it.
bool closed_too_thin(const Loop &loop) {
    if (!too_thin(loop)) return false;
    const auto [area, len] = chord_area_and_length(loop);
    return !(len > 1e-2 * kBoolTol && 4 * ON_PI * area > 0.5 * len * len);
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

// Appends a copy of the loop's curves to `loops`.
void append_copy(ON_ClassArray<Loop> &loops, const Loop &loop) {
    Loop &copy = loops.AppendNew();
    for (int i = 0; i < loop.Count(); ++i) copy.Append(loop[i] ? loop[i]->Duplicate() : nullptr);
}

// Whether the loop lies within the piece: the ends and middles of its curves inside the piece's
// outer loop or on it, within the tolerance, and the piece without holes. A loop cut from the
// face's outer loop by a chain ending on it at a shallow angle has a sharp corner there, along
// which the chain runs within the tolerance of the loop; the loop boolean of such a loop with the
// piece it lies in may find no region, and the region is the loop itself.
bool loop_within_piece(const Loop &loop, const TrimmedFace &piece) {
    if (piece.m_holes.Count() > 0 || loop.Count() == 0) return false;
    for (int i = 0; i < loop.Count(); ++i) {
        if (!loop[i]) return false;
        for (const double f : {0.0, 0.5}) {
            const ON_3dPoint at = loop[i]->PointAt(loop[i]->Domain().ParameterAt(f));
            if (!inside_loop(at, piece.m_boundary) && !on_loop(at, piece.m_boundary, kBoolTol)) return false;
        }
    }
    return true;
}

// Whether an open chain stops just short inside the face: an end off the boundary but nearer
// to it, or to the chain's other end, than a hundredth of the chain's length. Such a chain is a
// crossing traced short of a seam or of closing on itself; cut along, it would leave the face
// uncut where the surfaces cross. A chain ending well inside (meeting another chain there) is
// not, nor one ending on one of the face's other chains (`others`).
bool stops_short(const ON_Curve &j, const Loop &boundary, const std::vector<const ON_Curve *> &others) {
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
        // An end on another chain (a coplanar face's edge ending beside the boundary on the line
        // where a third face crosses) stops where that chain cuts the face.
        bool on_other = false;
        for (const ON_Curve *o : others) {
            ON_ClassArray<ON_PX_EVENT> ev;
            on_other = on_other || (ON_Intersect(at, *o, ev, kBoolTol) && ev.Count() > 0);
        }
        if (on_other) continue;
        if (at.DistanceTo(other) < near || on_loop(at, boundary, near)) return true;
    }
    return false;
}

// The factor that takes the face's (u, v) to the plane closed curves are cut on.
double closed_cut_scale(const TrimmedFace &face) {
    const ON_Surface *s = face.m_src_face ? face.m_src_face->SurfaceOf() : nullptr;
    return s ? closed_cut_scale(*s) : 1.0;
}

// Whether the open chain closes in space across a seam of the face's surface: it ends where it
// starts on the seam's other side (a plane's section of a torus's tube running round the tube
// across its seam), as a closed curve of the crossing does.
bool closes_across_seam(const LinkedCurve &chain, const TrimmedFace &face) {
    const ON_Curve *j = chain.joined_curve();
    const ON_Surface *s = face.m_src_face ? face.m_src_face->SurfaceOf() : nullptr;
    if (!j || !s) return false;
    const ON_3dPoint a = j->PointAtStart(), b = j->PointAtEnd();
    for (int dir = 0; dir < 2; ++dir) {
        if (!s->IsClosed(dir)) continue;
        const ON_Interval d = s->Domain(dir), e = s->Domain(1 - dir);
        const double span = std::fabs(a[dir] - b[dir]), rounding = 1e-9 * d.Length();
        if (std::fabs(span - d.Length()) <= rounding && std::fabs(a[1 - dir] - b[1 - dir]) <= 1e-9 * e.Length())
            return true;
    }
    return false;
}

// Every loop of the result scaled about the origin by k, in place.
bool scale_result(LoopBooleanResult &r, double k) {
    const ON_Xform scale = ON_Xform::ScaleTransformation(ON_3dPoint::Origin, k);
    for (ON_ClassArray<Loop> *loops : {&r.m_outer_loops, &r.m_hole_loops})
        for (int l = 0; l < loops->Count(); ++l)
            for (int i = 0; i < (*loops)[l].Count(); ++i)
                if ((*loops)[l][i] && !(*loops)[l][i]->Transform(scale)) return false;
    return true;
}

// Whether a curve of the loop passes within the loops' tolerance of the box, by its own box.
bool near_box(const Loop &loop, const ON_BoundingBox &box) {
    for (int i = 0; i < loop.Count(); ++i) {
        if (!loop[i]) continue;
        ON_BoundingBox b = loop[i]->BoundingBox();
        b.m_min -= ON_3dVector(kBoolTol, kBoolTol, kBoolTol);
        b.m_max += ON_3dVector(kBoolTol, kBoolTol, kBoolTol);
        if (b.Intersection(box)) return true;
    }
    return false;
}

// The loop boolean of a piece's outer loop and a loop of a closed chain, worked on the face's
// (u, v) scaled by k where the chain comes near the loop (elsewhere the scale changes nothing).
void closed_loop_boolean(LoopBooleanResult &out, const Loop &boundary, const Loop &closed, int op, double k) {
    ON_BoundingBox box;
    for (int i = 0; i < closed.Count(); ++i)
        if (closed[i]) box.Union(closed[i]->BoundingBox());
    if (k == 1.0 || !near_box(boundary, box)) {
        loop_boolean(out, boundary, closed, op);
        return;
    }
    Loop a = scaled_loop(boundary, k), b = scaled_loop(closed, k);
    loop_boolean(out, a, b, op);
    delete_curves(a);
    delete_curves(b);
    if (!scale_result(out, 1.0 / k)) {
        delete_curves(out.m_outer_loops);
        delete_curves(out.m_hole_loops);
        throw GeometryGenerationError("ON_Boolean() Error: the pieces cut along a closed curve could not be scaled back.\n");
    }
}

// A new piece of the same face with its loops scaled about the origin of (u, v) by k, as
// scaled_loop scales them; owned by the caller.
TrimmedFace *scaled_piece(const TrimmedFace &piece, double k) {
    auto *out = new TrimmedFace();
    out->m_src_face = piece.m_src_face;
    out->m_boundary = scaled_loop(piece.m_boundary, k);
    for (int h = 0; h < piece.m_holes.Count(); ++h)
        out->m_holes.Append(scaled_loop(piece.m_holes[h], k));
    return out;
}

// Scales the loops of the pieces from `from` on about the origin by k, in place.
void scale_pieces(ON_SimpleArray<TrimmedFace *> &pieces, int from, double k) {
    const ON_Xform scale = ON_Xform::ScaleTransformation(ON_3dPoint::Origin, k);
    for (int x = from; x < pieces.Count(); ++x) {
        TrimmedFace &X = *pieces[x];
        for (int l = 0; l <= X.m_holes.Count(); ++l) {
            Loop &loop = l == 0 ? X.m_boundary : X.m_holes[l - 1];
            for (int i = 0; i < loop.Count(); ++i)
                if (loop[i] && !loop[i]->Transform(scale))
                    throw GeometryGenerationError(
                        "ON_Boolean() Error: the pieces cut along a closed curve could not be "
                        "scaled back.\n");
        }
    }
}

// Whether the closed loop's box comes within the tolerance of a curve of the piece's loops.
bool near_piece(const TrimmedFace &piece, const Loop &closed) {
    ON_BoundingBox box;
    for (int i = 0; i < closed.Count(); ++i)
        if (closed[i]) box.Union(closed[i]->BoundingBox());
    if (near_box(piece.m_boundary, box)) return true;
    for (int h = 0; h < piece.m_holes.Count(); ++h)
        if (near_box(piece.m_holes[h], box)) return true;
    return false;
}

// Whether the closed loop of one curve runs along the piece's outer loop all round, within the
// tolerance of it and apart from it by more than the tolerance closed curves are cut to (the rim
// of a cylinder standing on a coaxial one's cap, its radius less than the tolerance short of the
// cap's): the ring between them is a piece of the face only on the plane closed curves are cut on.
bool closed_beside_outer(const TrimmedFace &piece, const Loop &closed) {
    if (closed.Count() != 1 || !closed[0]) return false;
    FaceLoops outer;
    outer.Append(piece.m_boundary);
    return closed_beside_loops_inside(*closed[0], outer);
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

// Whether a line of the open chain runs beside lines of the outer loop, within the tolerance of
// them but apart by more than a rounding (a face's side crossing it 8.3e-5 from its edge, where
// the other operand's corner stands just beyond that side), all along or over a stretch (a rib's
// side crossing the face's edge at a small angle): the chain and the loop meet along that
// stretch to the loops' tolerance, and the strip between them is cut on the plane closed curves
// are cut on.
bool beside_loop_lines(const LinkedCurve &chain, const Loop &boundary) {
    FaceLoops loops;
    loops.Append(boundary);
    for (int i = 0; i < chain.m_pieces.Count(); ++i) {
        const ON_Curve *c = chain.m_pieces[i].m_uv_curve;
        if (c && line_apart_from_loop_lines(*c, loops)) return true;
        for (int k = 0; c && k < boundary.Count(); ++k)
            if (boundary[k] && line_beside_line(*c, *boundary[k])) return true;
    }
    return false;
}

// How far in space the surface's point at (u, v) lies from the seam at the end `end` of the
// closed direction dir.
double off_seam(const ON_Surface &s, int dir, double end, const ON_3dPoint &uv) {
    ON_2dPoint on(uv.x, uv.y);
    on[dir] = end;
    return s.PointAt(uv.x, uv.y).DistanceTo(s.PointAt(on.x, on.y));
}

// Whether a piece of the open chain runs beside a closed seam of the face's surface: within the
// tolerance of it in (u, v) and not on it, or a line within the tolerance of it in space but apart
// by more than a rounding (two holes crossing 4e-5 from one's
// seam), which in (u, v) may lie farther from it than the tolerance: the strip between them is a
// piece of the face however thin, and is cut on the plane closed curves are cut on.
bool beside_seam(const LinkedCurve &chain, const TrimmedFace &face) {
    constexpr double kExact = 1e-9, kRounding = 1e-6;
    const ON_Surface *s = face.m_src_face ? face.m_src_face->SurfaceOf() : nullptr;
    for (int i = 0; s && i < chain.m_pieces.Count(); ++i) {
        const ON_Curve *c = chain.m_pieces[i].m_uv_curve;
        // A piece within the tolerance of the seam in (u, v) and not on it (a plane just past a
        // cone's seam).
        if (c && curve_beside_seam(*c, *s)) return true;
        if (!c || !c->IsLinear(kExact)) continue;
        const ON_3dPoint a = c->PointAtStart(), b = c->PointAtEnd();
        if (s->PointAt(a.x, a.y).DistanceTo(s->PointAt(b.x, b.y)) <= 10 * kBoolTol) continue;
        for (int dir = 0; dir < 2; ++dir) {
            if (!s->IsClosed(dir)) continue;
            for (const double end : {s->Domain(dir)[0], s->Domain(dir)[1]}) {
                int beside = 0;
                for (int k = 1; k < 8; ++k) {
                    const double off = off_seam(*s, dir, end, c->PointAt(c->Domain().ParameterAt(k / 8.0)));
                    if (off > kRounding && off <= kBoolTol) ++beside;
                }
                if (beside >= 2) return true;
            }
        }
    }
    return false;
}

// Whether the face is a strip beside a closed seam of its surface, within the tolerance of it in
// space all round but not too thin in (u, v) (the strip of a hole's wall between a crossing and
// the seam, which an earlier boolean kept): its pieces are as thin, and it is cut on the plane
// closed curves are cut on.
bool strip_beside_seam(const TrimmedFace &face) {
    const ON_Surface *s = face.m_src_face ? face.m_src_face->SurfaceOf() : nullptr;
    if (!s || face.m_boundary.Count() == 0 || too_thin(face.m_boundary)) return false;
    for (int dir = 0; dir < 2; ++dir) {
        if (!s->IsClosed(dir)) continue;
        for (const double end : {s->Domain(dir)[0], s->Domain(dir)[1]}) {
            bool near = true;
            for (int i = 0; i < face.m_boundary.Count() && near; ++i) {
                const ON_Curve *c = face.m_boundary[i];
                for (int k = 0; c && k < 4 && near; ++k)
                    near = off_seam(*s, dir, end, c->PointAt(c->Domain().ParameterAt(k / 4.0))) <= kBoolTol;
            }
            if (near) return true;
        }
    }
    return false;
}

// Whether a line of the loop longer than the tolerance runs beside other lines of it so (the
// strip such a chain cut from a face, cut again by a later chain): the loop's own curves meet
// along it to the loops' tolerance.
bool loop_lines_beside(const Loop &loop) {
    for (int i = 0; i < loop.Count(); ++i) {
        const ON_Curve *c = loop[i];
        if (!c || !c->IsLinear(1e-9) || c->PointAtStart().DistanceTo(c->PointAtEnd()) <= kBoolTol) continue;
        FaceLoops others;
        ON_SimpleArray<ON_Curve *> &rest = others.AppendNew();
        for (int k = 0; k < loop.Count(); ++k)
            if (k != i) rest.Append(loop[k]);
        if (line_apart_from_loop_lines(*c, others)) return true;
    }
    return false;
}

// The line from the chain's end to the nearest point of the loop, where the end lies off the
// loop by less than the loops' tolerance but by more than a rounding of it on (u, v) scaled by
// k: the end meets the loop to the tolerance, and its meeting is found on the scaled plane too.
// Null where the end lies on the loop or off it by more, or on one of the face's other chains
// (`others`), which it ends on instead. Owned by the caller.
ON_Curve *bridge_to_loop(const ON_3dPoint &end, const Loop &boundary, double k,
                         const std::vector<const ON_Curve *> &others) {
    for (const ON_Curve *o : others) {
        ON_ClassArray<ON_PX_EVENT> ev;
        if (o && ON_Intersect(end, *o, ev, kBoolTol) && ev.Count() > 0) return nullptr;
    }
    double nearest = kBoolTol;
    ON_3dPoint to = ON_3dPoint::UnsetPoint;
    for (int i = 0; i < boundary.Count(); ++i) {
        ON_ClassArray<ON_PX_EVENT> ev;
        if (!boundary[i] || !ON_Intersect(end, *boundary[i], ev, kBoolTol)) continue;
        for (int e = 0; e < ev.Count(); ++e) {
            const ON_3dPoint q = boundary[i]->PointAt(ev[e].m_paramB.x);
            if (q.DistanceTo(end) < nearest) {
                nearest = q.DistanceTo(end);
                to = q;
            }
        }
    }
    if (!to.IsValid() || !(nearest * k > kBoolTol)) return nullptr;
    return new ON_LineCurve(end, to);
}

// The loops the open chain cuts from the outer loop, found on (u, v) scaled by k and scaled back.
// An end meeting the loop only to its tolerance is bridged to it on the scaled plane: a rib's
// corner edge 5.5e-5 inside a plate's side, where the line the plate's top cuts the rib's end
// face along, from the plate's side to that corner, is shorter than the tolerance and taken for
// none.
ON_ClassArray<Loop> scaled_loops_from_open_chain(const Loop &boundary, const LinkedCurve &chain, double k,
                                                 const std::vector<const ON_Curve *> &others = {}) {
    Loop big = scaled_loop(boundary, k);
    LinkedCurve big_chain;
    const ON_Xform scale = ON_Xform::ScaleTransformation(ON_3dPoint::Origin, k);
    bool scaled = true;
    for (int i = 0; i < chain.m_pieces.Count(); ++i) {
        SSICurve piece;
        piece.m_uv_curve = chain.m_pieces[i].m_uv_curve ? chain.m_pieces[i].m_uv_curve->DuplicateCurve() : nullptr;
        scaled = scaled && piece.m_uv_curve && piece.m_uv_curve->Transform(scale);
        big_chain.m_pieces.Append(piece);
    }
    if (scaled && chain.m_pieces.Count() > 0) {
        if (ON_Curve *to = bridge_to_loop(chain.chain_end(), boundary, k, others)) {
            to->Transform(scale);
            big_chain.m_pieces.Append(SSICurve{to});
        }
        if (ON_Curve *from = bridge_to_loop(chain.chain_start(), boundary, k, others)) {
            from->Reverse();
            from->Transform(scale);
            big_chain.m_pieces.Insert(0, SSICurve{from});
        }
    }
    ON_ClassArray<Loop> loops;
    if (scaled) loops = loops_from_open_chain(big, big_chain);
    for (int i = 0; i < big_chain.m_pieces.Count(); ++i) delete big_chain.m_pieces[i].m_uv_curve;
    big_chain.Empty();
    delete_curves(big);
    const ON_Xform back = ON_Xform::ScaleTransformation(ON_3dPoint::Origin, 1.0 / k);
    for (int l = 0; l < loops.Count(); ++l)
        for (int i = 0; i < loops[l].Count(); ++i)
            if (loops[l][i] && !loops[l][i]->Transform(back)) scaled = false;
    if (!scaled) {
        delete_curves(loops);
        throw GeometryGenerationError("ON_Boolean() Error: the pieces cut beside a face's edge could not be scaled back.\n");
    }
    return loops;
}

// Cuts every current piece along an open chain that ends on the boundaries the face's other
// chains made (a curve from a face's edge to another curve across the face: the rim of a
// coplanar face of the other operand meeting the line where a third face crosses): each piece
// the chain crosses from side to side is cut by the loops the chain makes with the piece's own
// outer loop. False when it cuts none.
bool cut_pieces_with_chain(ON_SimpleArray<TrimmedFace *> &current, const LinkedCurve &chain) {
    ChainWork w;
    bool cut = false;
    for (int x = 0; x < current.Count(); ++x) {
        const TrimmedFace &X = *current[x];
        delete_curves(w.loops);
        const bool beside = beside_loop_lines(chain, X.m_boundary);
        w.loops = beside ? scaled_loops_from_open_chain(X.m_boundary, chain, closed_cut_scale(X))
                         : loops_from_open_chain(X.m_boundary, chain);
        if (w.loops.Count() < 2) {
            w.next.Append(X.duplicate_piece());
            continue;
        }
        const int before = w.next.Count();
        for (int l = 0; l < w.loops.Count(); ++l) {
            const Loop &L = w.loops[l];
            if (L.Count() == 0 ||
                too_thin(L, X.m_src_face ? X.m_src_face->SurfaceOf() : nullptr, beside ? kClosedCutTol : kBoolTol))
                continue;
            w.reset(w.inside);
            closed_loop_boolean(w.inside, X.m_boundary, L, BOOLEAN_INTERSECT, beside ? closed_cut_scale(X) : 1.0);
            // The loop is cut from the piece's own outer loop and lies inside it: where the loop
            // boolean finds no region in common, the region is the loop itself.
            if (w.inside.m_outer_loops.Count() == 0) append_copy(w.inside.m_outer_loops, L);
            pieces_from_loop_result(w.next, X, w.inside);
            w.reset(w.inside);
        }
        if (w.next.Count() == before) w.next.Append(X.duplicate_piece());
        cut = cut || w.next.Count() > before + 1;
    }
    if (!cut) return false;
    delete_pieces(current);
    current = w.next;
    w.next.Empty();
    return true;
}

// The box of a loop's curves, as loops_apart takes it: unset where a curve is missing or has none.
ON_BoundingBox loop_box(const Loop &loop) {
    ON_BoundingBox box;
    for (int i = 0; i < loop.Count(); ++i) {
        const ON_BoundingBox b = loop[i] ? loop[i]->BoundingBox() : ON_BoundingBox();
        if (!b.IsValid()) return ON_BoundingBox();
        box.Union(b);
    }
    return box;
}

// Whether two loop boxes lie more than tol apart on some axis, as loops_apart tells of their loops.
bool boxes_apart(const ON_BoundingBox &a, const ON_BoundingBox &b, double tol) {
    if (!a.IsValid() || !b.IsValid()) return false;
    for (int k = 0; k < 3; ++k)
        if (a.m_min[k] - tol > b.m_max[k] || b.m_min[k] - tol > a.m_max[k]) return true;
    return false;
}

// A loop's box (loop_box) and, made when first asked for, its outline.
class LoopShape {
public:
    explicit LoopShape(const Loop &loop) : box_(loop_box(loop)) {}
    const ON_BoundingBox &box() const { return box_; }
    const LoopOutline &outline(const Loop &loop) {
        if (!outline_) outline_ = std::make_shared<const LoopOutline>(loop, 8);
        return *outline_;
    }

private:
    ON_BoundingBox box_;
    std::shared_ptr<const LoopOutline> outline_;
};

// The shapes of the current pieces' outer loops and holes, in the pieces' order, found once for
// the many closed chains of a face (a plate's holes) that each cut one piece.
struct PieceShapes {
    struct Piece {
        LoopShape outer;
        std::vector<LoopShape> holes;
    };
    bool found = false;
    std::vector<Piece> pieces;
    void find(const ON_SimpleArray<TrimmedFace *> &current) {
        if (found) return;
        pieces.clear();
        for (int x = 0; x < current.Count(); ++x) {
            pieces.push_back({LoopShape(current[x]->m_boundary), {}});
            for (int h = 0; h < current[x]->m_holes.Count(); ++h)
                pieces.back().holes.emplace_back(current[x]->m_holes[h]);
        }
        found = true;
    }
};

// A point of the loop's first curve, at the middle of its domain.
ON_2dPoint loop_point(const Loop &loop) {
    const ON_Curve &c = *loop[0];
    return ON_2dPoint(c.PointAt(c.Domain().Mid()));
}

// Whether each curve of the loop starts where the one before it ends and the last ends where
// the first starts, as the loop tests require of a loop (which log the faults they find): a
// loop that is not is left to them.
bool joined_and_closed(const Loop &loop) {
    if (loop.Count() == 0) return false;
    for (int i = 0; i < loop.Count(); ++i) {
        const ON_Curve *c = loop[i], *next = loop[(i + 1) % loop.Count()];
        if (!c || !next || !(c->PointAtEnd().DistanceTo(next->PointAtStart()) < ON_ZERO_TOLERANCE))
            return false;
    }
    return true;
}

// Whether the point lies inside the loop: by the loop's outline where the point lies clear of
// it by more than the curves' stray, else by the exact test.
bool inside(const ON_2dPoint &q, const Loop &loop, const LoopOutline &outline) {
    if (outline.usable() && outline.distance(q) > outline.slack() + 2.0 * kBoolTol)
        return outline.winds(q);
    LoopPointTests tests(loop);
    return tests.location(q) == 1;
}

// How a closed loop of one curve lies by a loop, from their shapes: kApart where neither curve
// comes within twice the tolerance of the other and neither loop lies inside the other, which
// their loop booleans leave as they are; kInside where the closed loop lies inside the other,
// meeting it nowhere; kMeets otherwise, the loop booleans to decide.
enum class Lying { kApart, kInside, kMeets };
Lying closed_loop_lies(const Loop &closed, LoopShape &closed_shape, const Loop &loop,
                       LoopShape &shape) {
    if (boxes_apart(shape.box(), closed_shape.box(), 2.0 * kBoolTol)) return Lying::kApart;
    if (!joined_and_closed(loop)) return Lying::kMeets;
    // Two circles side by side, whose arcs' boxes meet, are told apart by their outlines; the
    // boxes of the curves' pieces tell the others.
    const LoopOutline &a = shape.outline(loop), &b = closed_shape.outline(closed);
    if (!(a.usable() && b.usable() && a.apart(b, a.slack() + b.slack() + 2.0 * kBoolTol)) &&
        !loops_meet_nowhere(loop, closed, kBoolTol))
        return Lying::kMeets;
    try {
        if (inside(loop_point(closed), loop, a)) return Lying::kInside;
        return inside(loop_point(loop), closed, b) ? Lying::kMeets : Lying::kApart;
    } catch (const InvalidGeometry &) {
        return Lying::kMeets;
    }
}

// A closed loop of one curve that lies inside one piece's outer loop, meeting it nowhere, apart
// from the piece's holes and from every other piece, cuts that piece into the piece with one
// more hole and the loop's inside, put right after it, and leaves the others whole: what the
// loop booleans of cut_with_chain make of it, found by box tests against the pieces and exact
// tests against the few loops whose boxes meet the loop's, so that the work of each of a face's
// many holes does not grow with the holes cut before it. True when the pieces are cut so, or
// when the loop lies apart from all of them, which leaves them whole; false, with nothing
// changed, where the loop booleans must decide.
bool cut_inside_one_piece(ON_SimpleArray<TrimmedFace *> &current, PieceShapes &shapes,
                          const Loop &closed) {
    if (closed.Count() != 1 || !joined_and_closed(closed)) return false;
    LoopShape shape(closed);
    if (!shape.box().IsValid()) return false;
    shapes.find(current);
    int host = -1;
    for (int x = 0; x < current.Count(); ++x) {
        const Lying lies = closed_loop_lies(closed, shape, current[x]->m_boundary,
                                            shapes.pieces[static_cast<size_t>(x)].outer);
        if (lies == Lying::kApart) continue;
        if (lies == Lying::kMeets || host >= 0) return false;
        host = x;
    }
    if (host < 0) return true;
    TrimmedFace &X = *current[host];
    PieceShapes::Piece &hosting = shapes.pieces[static_cast<size_t>(host)];
    for (int h = 0; h < X.m_holes.Count(); ++h)
        if (closed_loop_lies(closed, shape, X.m_holes[h], hosting.holes[static_cast<size_t>(h)]) !=
            Lying::kApart)
            return false;
    Loop hole, inner;
    hole.Append(closed[0]->Duplicate());
    inner.Append(closed[0]->Duplicate());
    if (!standardize_loop_orientation(hole, -1) || !standardize_loop_orientation(inner, 1)) {
        delete_curves(hole);
        delete_curves(inner);
        return false;
    }
    auto *piece = new TrimmedFace();
    piece->m_boundary = inner;
    piece->m_src_face = X.m_src_face;
    X.m_holes.Append(hole);
    current.Insert(host + 1, piece);
    hosting.holes.push_back(shape);
    shapes.pieces.insert(shapes.pieces.begin() + host + 1, {shape, {}});
    return true;
}

// Cuts every current piece with the chain's loops; false when the chain left them all as they were.
// `whole` tells a face no chain has cut yet, whose one piece is the face itself. An open chain
// that does not run across the face's outer loop from side to side leaves the pieces alone
// (*across false): it may end on another chain, and cuts the pieces that chain made.
bool cut_with_chain(ON_SimpleArray<TrimmedFace *> &current, PieceShapes &shapes, const TrimmedFace &face_piece,
                    const LinkedCurve &chain, const std::vector<const ON_Curve *> &others, bool whole,
                    bool lines_beside, bool *across) {
    ChainWork w;
    const bool closed = chain.chain_is_closed();
    bool beside = false;
    *across = true;
    if (closed) {
        if (const ON_Curve *j = chain.joined_curve()) w.loops.AppendNew().Append(j->Duplicate());
        // The holes of the face's first piece are taken as the loop booleans leave them once a
        // chain has cut it.
        if (w.loops.Count() == 1 && !closed_too_thin(w.loops[0]) &&
            !(whole && face_piece.m_holes.Count() > 0) &&
            cut_inside_one_piece(current, shapes, w.loops[0]))
            return true;
    } else {
        if (const ON_Curve *j = chain.joined_curve(); j && stops_short(*j, face_piece.m_boundary, others))
            throw GeometryGenerationError(
                "ON_Boolean() Error: an intersection curve ends inside a face, just short of its edges or of "
                "closing: the face cannot be cut along it.\n");
        beside = lines_beside || beside_loop_lines(chain, face_piece.m_boundary) || beside_seam(chain, face_piece) ||
                 strip_beside_seam(face_piece);
        w.loops = beside ? scaled_loops_from_open_chain(face_piece.m_boundary, chain,
                                                        closed_cut_scale(face_piece), others)
                         : loops_from_open_chain(face_piece.m_boundary, chain);
        if (w.loops.Count() < 2) {
            *across = false;
            return false;
        }
        if (w.loops.Count() > kMaxChainLoops) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "ON_Boolean() Error: an intersection curve cuts a face into %d pieces (at most %d are "
                          "taken): the surfaces all but touch along it.\n",
                          w.loops.Count(), kMaxChainLoops);
            throw GeometryGenerationError(text);
        }
    }
    const double k = closed || beside || closes_across_seam(chain, face_piece) ? closed_cut_scale(face_piece) : 1.0;
    for (int l = 0; l < w.loops.Count(); ++l) {
        const Loop &L = w.loops[l];
        // A chain closing across a seam is cut on the plane where the tolerance spans far less of
        // space: the strip between it and the seam is a piece of the face however thin it is in
        // space (a plane 8e-5 past a torus's seam), and is too thin only in (u, v).
        const bool across_seam = !closed && !beside && k != 1.0;
        const ON_Surface *surface =
            face_piece.m_src_face && !across_seam ? face_piece.m_src_face->SurfaceOf() : nullptr;
        if (L.Count() == 0 || (closed ? closed_too_thin(L) : too_thin(L, surface, beside ? kClosedCutTol : kBoolTol)))
            continue;
        for (int x = 0; x < current.Count(); ++x) {
            const TrimmedFace &X = *current[x];
            // A closed loop apart from the piece leaves it whole, as their loop boolean would.
            if (closed && loops_apart(X.m_boundary, L, 2.0 * kBoolTol)) {
                w.next.Append(X.duplicate_piece());
                continue;
            }
            // A closed loop near one of the piece's holes is cut from the piece, holes and all,
            // on the plane the loop boolean of its outer loop works on: the loop and a hole it
            // passes just outside (a hole's rim a little beyond a counterbore's) bound a strip
            // there as they do at the outer loop, and the strip must be cut from the face, its
            // edges matching those the faces beside it receive. So too the ring between the
            // outer loop and a closed loop running beside it all round.
            if (closed && k != 1.0 &&
                ((X.m_holes.Count() > 0 && near_piece(X, L)) || closed_beside_outer(X, L))) {
                const std::unique_ptr<TrimmedFace> big(scaled_piece(X, k));
                struct Owned {
                    Loop loop;
                    ~Owned() { delete_curves(loop); }
                } scaled{scaled_loop(L, k)};
                w.reset(w.inside);
                loop_boolean(w.inside, big->m_boundary, scaled.loop, BOOLEAN_INTERSECT);
                if (w.inside.m_outer_loops.Count() == 0) {
                    w.next.Append(X.duplicate_piece());
                    continue;
                }
                const int first = w.next.Count();
                w.reset(w.outside);
                loop_boolean(w.outside, big->m_boundary, scaled.loop, BOOLEAN_DIFF);
                pieces_from_loop_result(w.next, *big, w.outside);
                w.reset(w.outside);
                pieces_from_loop_result(w.next, *big, w.inside);
                w.reset(w.inside);
                scale_pieces(w.next, first, 1.0 / k);
                continue;
            }
            // A piece thinner than the tolerance is a strip an earlier chain cut beside the face's
            // edge on the finer plane (where a rib's side crosses another's 6.1e-5 short of its
            // corner edge): a later chain's loops take it on that plane too, or the loop boolean
            // finds nothing of it and the strip is lost.
            const double kx = k == 1.0 && too_thin(X.m_boundary) ? closed_cut_scale(face_piece) : k;
            w.reset(w.inside);
            closed_loop_boolean(w.inside, X.m_boundary, L, BOOLEAN_INTERSECT, kx);
            // A loop cut from the face's own outer loop lies inside it: where the face is still
            // whole and the loop boolean finds no region in common (the chain passes within the
            // tolerance of a side collapsed to a point, a pole, which it meets nowhere in
            // space), the region is the loop itself; so too where the loop lies within the piece.
            if (!closed && w.inside.m_outer_loops.Count() == 0 && (whole || loop_within_piece(L, X)))
                append_copy(w.inside.m_outer_loops, L);
            if (closed) {
                if (w.inside.m_outer_loops.Count() == 0) {
                    w.next.Append(X.duplicate_piece());
                    continue;
                }
                w.reset(w.outside);
                closed_loop_boolean(w.outside, X.m_boundary, L, BOOLEAN_DIFF, k);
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
    shapes.found = false;
    return true;
}

// Curves a split makes for itself, deleted when it is done.
using OwnedCurves = std::vector<std::unique_ptr<ON_Curve>>;

// Appends duplicates of the pieces [from, to) of the chain to `out`, reversed and in reverse
// order where `reversed`, and a line across a gap from the piece before where one is left.
void append_run(ON_SimpleArray<SSICurve> &out, const LinkedCurve &chain, int from, int to, bool reversed,
                OwnedCurves &owned) {
    for (int k = 0; k < to - from; ++k) {
        const ON_Curve *c = chain.m_pieces[reversed ? to - 1 - k : from + k].m_uv_curve;
        std::unique_ptr<ON_Curve> dup(c ? c->DuplicateCurve() : nullptr);
        if (!dup || (reversed && !dup->Reverse())) continue;
        if (out.Count() > 0) {
            const ON_3dPoint end = out[out.Count() - 1].m_uv_curve->PointAtEnd();
            if (end.DistanceTo(dup->PointAtStart()) >= ON_ZERO_TOLERANCE) {
                owned.push_back(std::make_unique<ON_LineCurve>(end, dup->PointAtStart()));
                out.Append(SSICurve{owned.back().get()});
            }
        }
        owned.push_back(std::move(dup));
        out.Append(SSICurve{owned.back().get()});
    }
}

// Two open chains each ending on the other inside the face, neither reaching across it (where a
// line and a circle meet, a coplanar face's edge ending on the line and the line ending on the
// circle): no piece has both ends of either on its loop, and neither cuts. Where an end of
// chain c lies at a joint of chain d, c joined with the run of d from that joint to d's end off
// every other chain is `across`, from the face's loop to its loop, and the rest of d, ending on
// `across`, is `rest`. False where no such pair is among the chains.
bool join_at_joint(const ON_ClassArray<LinkedCurve> &chains, const std::vector<int> &left, LinkedCurve &across,
                   LinkedCurve &rest, int &used_c, int &used_d, OwnedCurves &owned) {
    const auto on_other_chain = [&](const ON_3dPoint &p, int except) {
        for (const int o : left)
            if (o != except && chains[o].joined_curve()) {
                ON_ClassArray<ON_PX_EVENT> ev;
                if (ON_Intersect(p, *chains[o].joined_curve(), ev, kBoolTol) && ev.Count() > 0) return true;
            }
        return false;
    };
    for (const int c : left) {
        for (int e = 0; e < 2; ++e) {
            const ON_3dPoint at = e == 0 ? chains[c].chain_start() : chains[c].chain_end();
            for (const int d : left) {
                const LinkedCurve &D = chains[d];
                if (d == c || D.chain_is_closed()) continue;
                for (int j = 1; j < D.m_pieces.Count(); ++j) {
                    if (D.m_pieces[j].m_uv_curve->PointAtStart().DistanceTo(at) > kBoolTol) continue;
                    // The run of d that reaches the face's loop: from its start where that lies on
                    // no other chain, else to its end where that does not.
                    const bool head = !on_other_chain(D.chain_start(), d);
                    if (!head && on_other_chain(D.chain_end(), d)) continue;
                    across.Empty();
                    rest.Empty();
                    const int n = chains[c].m_pieces.Count();
                    if (head) {
                        append_run(across.m_pieces, D, 0, j, false, owned);
                        append_run(across.m_pieces, chains[c], 0, n, e == 1, owned);
                        append_run(rest.m_pieces, D, j, D.m_pieces.Count(), false, owned);
                    } else {
                        append_run(across.m_pieces, chains[c], 0, n, e == 0, owned);
                        append_run(across.m_pieces, D, j, D.m_pieces.Count(), false, owned);
                        append_run(rest.m_pieces, D, 0, j, false, owned);
                    }
                    used_c = c;
                    used_d = d;
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace

ON_SimpleArray<TrimmedFace *> split_face_piece(const TrimmedFace &piece, const ON_ClassArray<LinkedCurve> &chains) {
    ON_SimpleArray<TrimmedFace *> current;
    current.Append(piece.duplicate_piece());
    if (chains.Count() == 0) return current;
    if (!joined_copy(piece.m_boundary)->IsClosed()) return current;
    OwnedCurves owned;
    try {
        // The face is whole until a chain cuts it.
        bool whole = true;
        std::vector<int> later;
        PieceShapes shapes;
        // Once a chain has cut a strip narrower than the tolerance from the face on the finer
        // plane, the chains after it cut the face there too, as where the face's own loop has
        // such a strip: on the plane of the loops' tolerance the strip's edges meet.
        bool lines_beside = loop_lines_beside(piece.m_boundary);
        for (int c = 0; c < chains.Count(); ++c) {
            bool across = true;
            std::vector<const ON_Curve *> others;
            for (int o = 0; o < chains.Count(); ++o)
                if (o != c && chains[o].joined_curve()) others.push_back(chains[o].joined_curve());
            if (cut_with_chain(current, shapes, piece, chains[c], others, whole, lines_beside, &across)) {
                whole = false;
                lines_beside = lines_beside ||
                               (!chains[c].chain_is_closed() && beside_loop_lines(chains[c], piece.m_boundary));
            }
            if (!across) later.push_back(c);
        }
        // Chains ending on other chains cut the pieces those made, once all are there; one may
        // end on another such chain, so the rounds repeat while they cut.
        for (bool cut = true; cut && !later.empty();) {
            cut = false;
            std::vector<int> left;
            for (const int c : later) {
                if (cut_pieces_with_chain(current, chains[c]))
                    cut = true;
                else
                    left.push_back(c);
            }
            later.swap(left);
            // Chains ending on each other that neither cuts are joined into one across the
            // face, and the rest cuts the pieces that one makes.
            LinkedCurve across, rest;
            int c = -1, d = -1;
            if (!cut && later.size() > 1 && join_at_joint(chains, later, across, rest, c, d, owned)) {
                std::vector<const ON_Curve *> others;
                for (const int o : later)
                    if (o != c && o != d && chains[o].joined_curve()) others.push_back(chains[o].joined_curve());
                bool reaches = true;
                if (!cut_with_chain(current, shapes, piece, across, others, whole, lines_beside, &reaches) || !reaches)
                    break;
                whole = false;
                cut = true;
                later.erase(std::remove_if(later.begin(), later.end(), [&](int o) { return o == c || o == d; }),
                            later.end());
                if (!cut_pieces_with_chain(current, rest)) break;
            }
        }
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

// The boolean of two closed B-reps face by face: intersection curves per face, faces split into
// pieces along them, pieces classified against the other operand, and the kept pieces written
// into the output as one sewn solid.
#include <nurbsolid/boolean_eval.h>
#include <nurbsolid/boolean_result.h>
#include <nurbsolid/face_curves.h>
#include <nurbsolid/loop2d.h>

#include <zu/log.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "closed_cut.h"

namespace {

constexpr double kZeroTol = 2.3283064365386963e-10;  // 2^-32
constexpr double kJointGap = 1e-6;  // trims of a B-rep meeting closer than this are joined
constexpr double kBoolTol = 1e-4;  // the intersection tolerance

boolean_stage_hook g_stage_hook = nullptr;

void stage_done(const char *stage) {
    if (g_stage_hook) g_stage_hook(stage);
}

// A kept piece leaves its curves to the output B-rep, emptying its loops as it hands them over;
// what a kept piece still holds (a stage failed after classification, or its face has no
// surface) was never handed over and goes with it, as an undecided piece's curves do.
void delete_pieces(ON_SimpleArray<TrimmedFace *> &pieces) {
    for (int i = 0; i < pieces.Count(); ++i) {
        if (pieces[i]) pieces[i]->m_keep = KEEP_UNDECIDED;
        delete pieces[i];
    }
    pieces.Empty();
}

// Deletes the curves of the chains' pieces when it goes.
struct ChainCurves {
    ON_ClassArray<LinkedCurve> chains;
    ~ChainCurves() {
        for (int i = 0; i < chains.Count(); ++i)
            for (int k = 0; k < chains[i].m_pieces.Count(); ++k) delete chains[i].m_pieces[k].m_uv_curve;
    }
};

// The stretches of an open curve that a face is cut along: those inside the face, and those
// inside one of its holes, each cut where it meets the face's loops, and where it runs on along
// them (the side of a box across a notch in the face), so that such a stretch can be left out.
// The curves the other
// operand's faces give a face are the section of a closed solid, which closes or reaches the
// face's outer loop; where it crosses a hole, the stretch across the hole joins those on either
// side into a chain that cuts the face from side to side, and the hole is taken out of the
// pieces the chain cuts. Cut at the hole, the stretches would end on it and cut nothing.
ON_SimpleArray<ON_Interval> stretches_to_cut_along(const ON_Curve *c, const FaceLoops &loops) {
    ON_SimpleArray<ON_Interval> in = curve_intervals_in_face(c, loops, true);
    if (loops.Count() < 2) return in;
    FaceLoops outer;
    outer.Append(loops[0]);
    if (curve_intervals_in_face(c, outer).Count() == 0) return in;
    for (int h = 1; h < loops.Count(); ++h) {
        FaceLoops hole;
        hole.Append(loops[h]);
        const ON_SimpleArray<ON_Interval> across = curve_intervals_in_face(c, hole, true);
        for (int i = 0; i < across.Count(); ++i) in.Append(across[i]);
    }
    return in;
}

// A closed curve on a surface closed in one direction that reaches the seam along a stretch, where
// the crossing runs a little beyond the seam (a hole whose side passes 9e-5 across the seam line
// of a cross hole it meets): beyond it, the surface intersection finds the crossing as an open
// curve of its own on the seam's other side, both ends on the seam. Where the two cross the seam
// at a shallow angle, the ends of the closed curve's stretch on the seam stray along it by more
// than the tolerance from the open curve's, and the two sides of the seam would be cut apart.
// The closed curve is opened there, its ends moved onto the open curve's: both sides are cut at
// one place. False, with nothing changed, where the curve meets the seam otherwise.
bool open_along_seam(ON_SimpleArray<SSICurve> &curves, int k, const ON_Surface &s) {
    const ON_Curve *c = curves[k].m_uv_curve;
    const ON_Interval cd = c->Domain();
    for (int dir = 0; dir < 2; ++dir) {
        if (!s.IsClosed(dir)) continue;
        const ON_Interval d = s.Domain(dir);
        const double rounding = 1e-9 * d.Length();
        const ON_BoundingBox box = c->BoundingBox();
        for (const bool at_max : {true, false}) {
            const double seam = at_max ? d.Max() : d.Min(), other = at_max ? d.Min() : d.Max();
            if (std::fabs((at_max ? box.m_max[dir] : box.m_min[dir]) - seam) > rounding) continue;
            // The one stretch of samples on the seam, as parameters just off it on either side.
            constexpr int kSamples = 1024;
            auto on_seam = [&](double t) { return std::fabs(c->PointAt(t)[dir] - seam) <= rounding; };
            int runs = 0, first_on = -1, last_on = -1;
            bool before = on_seam(cd.Min());
            if (before) continue;  // a stretch across the curve's joint is left as it is
            for (int i = 1; i <= kSamples; ++i) {
                const bool now = on_seam(cd.ParameterAt(static_cast<double>(i) / kSamples));
                if (now && !before) ++runs;
                if (now) {
                    if (first_on < 0) first_on = i;
                    last_on = i;
                }
                before = now;
            }
            if (runs != 1 || last_on >= kSamples) continue;
            const double ta = cd.ParameterAt(static_cast<double>(first_on - 1) / kSamples);
            const double tb = cd.ParameterAt(static_cast<double>(last_on + 1) / kSamples);
            const double a_along = c->PointAt(ta)[1 - dir], b_along = c->PointAt(tb)[1 - dir];
            // The open curve beyond the seam: both ends on the seam's other side, none of it
            // farther than the tolerance from it, its ends about where the stretch is.
            for (int o = 0; o < curves.Count(); ++o) {
                const ON_Curve *x = curves[o].m_uv_curve;
                if (o == k || !x || x->IsClosed()) continue;
                if (std::fabs(x->PointAtStart()[dir] - other) > rounding ||
                    std::fabs(x->PointAtEnd()[dir] - other) > rounding)
                    continue;
                bool near = true;
                for (int i = 1; i < 8 && near; ++i) {
                    ON_3dPoint q = x->PointAt(x->Domain().ParameterAt(i / 8.0)), on = q;
                    on[dir] = other;
                    near = s.PointAt(q.x, q.y).DistanceTo(s.PointAt(on.x, on.y)) <= kBoolTol;
                }
                if (!near) continue;
                const double e0 = x->PointAtStart()[1 - dir], e1 = x->PointAtEnd()[1 - dir];
                const double reach = std::fabs(e1 - e0);
                // Each end of the stretch goes to the open curve's end nearer it.
                const double to_a = std::fabs(a_along - e0) < std::fabs(a_along - e1) ? e0 : e1;
                const double to_b = to_a == e0 ? e1 : e0;
                if (!(std::fabs(a_along - to_a) < reach && std::fabs(b_along - to_b) < reach)) continue;
                std::unique_ptr<ON_Curve> head(sub_curve_or_null(c, tb, cd.Max())), tail(sub_curve_or_null(c, cd.Min(), ta));
                if (!head || !tail) return false;
                auto opened = std::make_unique<ON_PolyCurve>();
                opened->Append(head.release());
                opened->Append(tail.release());
                ON_3dPoint start = opened->PointAtStart(), end = opened->PointAtEnd();
                start[dir] = end[dir] = seam;
                start[1 - dir] = to_b;
                end[1 - dir] = to_a;
                if (!opened->SetStartPoint(start) || !opened->SetEndPoint(end)) return false;
                delete curves[k].m_uv_curve;
                curves[k].m_uv_curve = opened.release();
                return true;
            }
        }
    }
    return false;
}

// A face's loops scaled about the origin of (u, v) by k, owned: the plane on which a curve beside
// a seam is cut.
struct ScaledLoops {
    FaceLoops loops;
    double k;
    ScaledLoops(const FaceLoops &from, double k_) : k(k_) {
        for (int l = 0; l < from.Count(); ++l) loops.Append(scaled_loop(from[l], k));
    }
    ScaledLoops(const ScaledLoops &) = delete;
    ScaledLoops &operator=(const ScaledLoops &) = delete;
    ~ScaledLoops() {
        for (int l = 0; l < loops.Count(); ++l)
            for (int i = 0; i < loops[l].Count(); ++i) delete loops[l][i];
    }
    // A duplicate of the curve scaled as the loops are.
    std::unique_ptr<ON_Curve> scaled(const ON_Curve &c) const {
        std::unique_ptr<ON_Curve> out(c.DuplicateCurve());
        out->Transform(ON_Xform::ScaleTransformation(ON_3dPoint::Origin, k));
        return out;
    }
};

// The face's intersection curves as the stretches that lie inside the face or across its holes
// and do not run along its loops; the curves given are deleted. Where the other operand meets
// the face along one of its own edges, the edge already divides the face, and a second copy of
// it would cut a sliver off nothing; a curve found on the face's untrimmed surface may run
// beyond its loops.
ON_SimpleArray<SSICurve> curves_for_face(ON_SimpleArray<SSICurve> &curves, const TrimmedFace &piece) {
    FaceLoops loops;
    loops.Append(piece.m_boundary);
    for (int h = 0; h < piece.m_holes.Count(); ++h) loops.Append(piece.m_holes[h]);
    ON_SimpleArray<SSICurve> kept;
    if (const ON_Surface *s = piece.m_src_face ? piece.m_src_face->SurfaceOf() : nullptr) {
        for (int k = 0; k < curves.Count(); ++k)
            if (curves[k].m_uv_curve && curves[k].m_uv_curve->IsClosed()) open_along_seam(curves, k, *s);
    }
    for (int k = 0; k < curves.Count(); ++k) {
        std::unique_ptr<ON_Curve> c(curves[k].m_uv_curve);
        if (!c) continue;
        if (c->IsClosed()) {
            // A closed curve on one of the face's loops (a solid of revolution meeting a face
            // along the rim of its hole) cuts nothing off; one beside a loop inside the face,
            // apart from it by more than closed curves are cut to, cuts off the ring between.
            if (!curve_runs_along_loops(*c, loops) || closed_beside_loops_inside(*c, loops))
                kept.Append(SSICurve{c.release()});
            continue;
        }
        // A curve beside a seam is judged on the plane closed curves are cut on, where the
        // strip between it and the seam is wider than the loops' tolerance.
        const ON_Surface *surface = piece.m_src_face ? piece.m_src_face->SurfaceOf() : nullptr;
        const std::unique_ptr<ScaledLoops> big(
            surface && curve_beside_seam(*c, *surface) ? new ScaledLoops(loops, closed_cut_scale(*surface)) : nullptr);
        const ON_SimpleArray<ON_Interval> in =
            big ? stretches_to_cut_along(big->scaled(*c).get(), big->loops) : stretches_to_cut_along(c.get(), loops);
        for (int i = 0; i < in.Count(); ++i) {
            std::unique_ptr<ON_Curve> piece_c;
            if (in.Count() == 1 && in[0] == c->Domain()) {
                piece_c = std::move(c);
            } else {
                try {
                    piece_c.reset(sub_curve(c.get(), in[i].Min(), in[i].Max()));
                } catch (const InvalidInterval &) {
                    continue;
                }
            }
            if (!piece_c) continue;
            // A line beside an edge of the face is kept where it lies in the face, not just beyond
            // the edge (the plate's side crossing a rib's foot past where the rib's side leaves it,
            // on to the foot's corner 8.5e-6 inside the plate).
            const bool along = big ? curve_runs_along_loops(*big->scaled(*piece_c), big->loops)
                                   : curve_runs_along_loops(*piece_c, loops) &&
                                         !(line_apart_from_loop_lines(*piece_c, loops) && !curve_beyond_loops(*piece_c, loops));
            if (!along) kept.Append(SSICurve{piece_c.release()});
        }
    }
    curves.Empty();
    return kept;
}

// Whether one of the face's intersection lines runs beside another or beside a line of the
// face's outer loop over a stretch, within the tolerance of it at two or more of seven points
// between its ends but apart from it there by more than a rounding: exact lines a few millionths
// apart (two ribs' sides crossing just outside a plate's side, each beside the plate's side; a
// plate's side crossing a rib's foot at a small angle), which pruning and chaining to the
// tolerance would take for one line. Only where every open curve of the face is a line: the
// ends of fitted curves meet to the tolerance alone.
bool lines_beside_each_other(const ON_SimpleArray<SSICurve> &curves, const ON_SimpleArray<ON_Curve *> &boundary) {
    constexpr double kExact = 1e-9;
    for (int i = 0; i < curves.Count(); ++i) {
        const ON_Curve *c = curves[i].m_uv_curve;
        if (c && !c->IsClosed() && !c->IsLinear(kExact)) return false;
    }
    for (int i = 0; i < curves.Count(); ++i) {
        const ON_Curve *c = curves[i].m_uv_curve;
        if (!c) continue;
        for (int j = 0; j < curves.Count(); ++j)
            if (curves[j].m_uv_curve && line_beside_line(*c, *curves[j].m_uv_curve)) return true;
        for (int j = 0; j < boundary.Count(); ++j)
            if (boundary[j] && line_beside_line(*c, *boundary[j])) return true;
    }
    return false;
}

// Scales every piece of the chains about the origin of (u, v) by k, in place.
void scale_chains(ON_ClassArray<LinkedCurve> &chains, double k) {
    const ON_Xform scale = ON_Xform::ScaleTransformation(ON_3dPoint::Origin, k);
    for (int i = 0; i < chains.Count(); ++i) {
        for (int p = 0; p < chains[i].m_pieces.Count(); ++p)
            if (ON_Curve *c = chains[i].m_pieces[p].m_uv_curve) c->Transform(scale);
        delete chains[i].m_joined;
        chains[i].m_joined = nullptr;
    }
}

}  // namespace

void set_boolean_stage_hook(boolean_stage_hook hook) { g_stage_hook = hook; }

double parameter_speed(const ON_Surface &s, int dir) {
    const ON_Interval du = s.Domain(0), dv = s.Domain(1);
    double most = 0.0;
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j) {
            ON_3dPoint p;
            ON_3dVector su, sv;
            if (s.Ev1Der(du.ParameterAt(i / 4.0), dv.ParameterAt(j / 4.0), p, su, sv))
                most = std::max(most, (dir == 0 ? su : sv).Length());
        }
    return most;
}

namespace {

// Moves each curve's start onto the end of the curve before it where the two miss each other by
// less than `gap`: the trims of a B-rep meet within its tolerance (a result of another boolean,
// whose trims are pieces of fitted curves), while the loop tests ask for joints to 2^-32.
void close_loop_joints(ON_SimpleArray<ON_Curve *> &loop, double gap) {
    for (int k = 0; k < loop.Count(); ++k) {
        ON_Curve *prev = loop[(k + loop.Count() - 1) % loop.Count()], *c = loop[k];
        if (!prev || !c || prev == c) continue;
        const ON_3dPoint end = prev->PointAtEnd();
        const double d = end.DistanceTo(c->PointAtStart());
        if (d >= kZeroTol && d < gap) c->SetStartPoint(end);
    }
}

}  // namespace

ON_SimpleArray<TrimmedFace *> make_face_pieces(const ON_Brep &brep) {
    ON_SimpleArray<TrimmedFace *> pieces;
    for (int fi = 0; fi < brep.m_F.Count(); ++fi) {
        const ON_BrepFace &face = brep.m_F[fi];
        if (face.m_li.Count() == 0) continue;
        auto *piece = new TrimmedFace();
        piece->m_src_face = &face;
        pieces.Append(piece);
        for (int l = 0; l < face.m_li.Count(); ++l) {
            ON_SimpleArray<ON_Curve *> &loop = l == 0 ? piece->m_boundary : piece->m_holes.AppendNew();
            const ON_BrepLoop *bl = brep.Loop(face.m_li[l]);
            for (int k = 0; bl && k < bl->m_ti.Count(); ++k) {
                const ON_BrepTrim *t = brep.Trim(bl->m_ti[k]);
                const int c2i = t ? t->m_c2i : -1;
                const ON_Curve *c = c2i >= 0 && c2i < brep.m_C2.Count() ? brep.m_C2[c2i] : nullptr;
                loop.Append(c ? c->Duplicate() : nullptr);
            }
            close_loop_joints(loop, kJointGap);
        }
    }
    return pieces;
}

BooleanWork::~BooleanWork() {
    for (int i = 0; i < curves.Count(); ++i)
        for (int k = 0; k < curves[i].Count(); ++k) delete curves[i][k].m_uv_curve;
    delete_pieces(original_faces);
    for (int i = 0; i < trimmed_faces.Count(); ++i) delete_pieces(trimmed_faces[i]);
    release_trees();
}

void BooleanWork::release_trees() {
    for (ON_SimpleArray<Subsurface *> *trees : {&trees_a, &trees_b}) {
        for (int i = 0; i < trees->Count(); ++i) delete (*trees)[i];
        trees->Empty();
    }
}

void evaluate_face_pieces(BooleanWork &work, const ON_Brep &a, const ON_Brep &b, int op) {
    face_pair_subcurves(work.curves, work.trees_a, work.trees_b, a, b, op);
    stage_done("intersect");
    for (const ON_Brep *brep : {&a, &b}) {
        ON_SimpleArray<TrimmedFace *> pieces = make_face_pieces(*brep);
        for (int i = 0; i < pieces.Count(); ++i) work.original_faces.Append(pieces[i]);
    }
    if (work.original_faces.Count() != a.m_F.Count() + b.m_F.Count())
        throw GeometryGenerationError("ON_Boolean() Error: TrimmedFace generation failed.\n");
    for (int i = 0; i < work.original_faces.Count(); ++i) {
        ChainCurves chained;
        ON_SimpleArray<SSICurve> face_curves;
        if (i < work.curves.Count()) face_curves = curves_for_face(work.curves[i], *work.original_faces[i]);
        // Pruning takes the curves over; every curve it keeps goes into a chain. Lines beside
        // each other, and a face's curves where one runs beside its seam, are pruned and chained
        // on the plane closed curves are cut on, where the tolerance spans a rounding of space.
        const ON_Surface *surface = work.original_faces[i]->m_src_face->SurfaceOf();
        bool beside = lines_beside_each_other(face_curves, work.original_faces[i]->m_boundary);
        for (int c = 0; surface && c < face_curves.Count() && !beside; ++c)
            beside = face_curves[c].m_uv_curve && curve_beside_seam(*face_curves[c].m_uv_curve, *surface);
        const double k = surface && beside ? closed_cut_scale(*surface) : 1.0;
        if (k != 1.0) {
            const ON_Xform scale = ON_Xform::ScaleTransformation(ON_3dPoint::Origin, k);
            for (int c = 0; c < face_curves.Count(); ++c)
                if (face_curves[c].m_uv_curve) face_curves[c].m_uv_curve->Transform(scale);
        }
        chained.chains = chain_ssi_curves(prune_ssi_curves(face_curves), k == 1.0 ? surface : nullptr);
        if (k != 1.0) scale_chains(chained.chains, 1.0 / k);
        work.trimmed_faces.Append(split_face_piece(*work.original_faces[i], chained.chains));
    }
    stage_done("split");
    if (work.trimmed_faces.Count() != work.original_faces.Count())
        throw GeometryGenerationError("ON_Boolean() Error: trimmed_faces.Count() != original_faces.Count()\n");
    delete_pieces(work.original_faces);
    classify_face_pieces(work.trimmed_faces, a, b, work.trees_a, work.trees_b, op);
    work.release_trees();
    stage_done("classify");
}

namespace {

// Appends the curve to `out` cut at every span boundary where it turns a corner (a polyline's
// or a degree-one curve's vertices), taking the curve over.
void append_cut_at_corners(ON_Curve *c, ON_SimpleArray<ON_Curve *> &out) {
    const ON_Interval d = c->Domain();
    std::vector<double> spans(static_cast<size_t>(std::max(c->SpanCount(), 0) + 1));
    std::vector<double> corners;
    if (spans.size() > 2 && c->GetSpanVector(spans.data())) {
        const double eps = 1e-9 * d.Length();
        for (size_t k = 1; k + 1 < spans.size(); ++k) {
            const ON_3dVector before = c->TangentAt(spans[k] - eps), after = c->TangentAt(spans[k] + eps);
            if (before * after < std::cos(ON_PI / 180.0)) corners.push_back(spans[k]);
        }
    }
    if (corners.empty()) {
        out.Append(c);
        return;
    }
    corners.insert(corners.begin(), d[0]);
    corners.push_back(d[1]);
    for (size_t k = 0; k + 1 < corners.size(); ++k) {
        try {
            if (ON_Curve *piece = sub_curve(c, corners[k], corners[k + 1])) out.Append(piece);
        } catch (const InvalidInterval &) {
        }
    }
    delete c;
}

// A loop with every poly-curve replaced by its segments and every curve cut at its corners, so
// that each joint of two intersection curves, where pieces of other faces have their corners,
// becomes a vertex of the result and the edges there can be joined one to one. Takes the
// loop's curves over.
ON_SimpleArray<ON_Curve *> split_at_joints(ON_SimpleArray<ON_Curve *> &loop) {
    ON_SimpleArray<ON_Curve *> out;
    for (int i = 0; i < loop.Count(); ++i) {
        ON_PolyCurve *pc = ON_PolyCurve::Cast(loop[i]);
        if (!pc) {
            if (loop[i]) append_cut_at_corners(loop[i], out);
            continue;
        }
        for (int k = 0; k < pc->Count(); ++k) {
            const ON_Curve *seg = pc->SegmentCurve(k);
            if (seg && seg->PointAtStart().DistanceTo(seg->PointAtEnd()) + seg->BoundingBox().Diagonal().Length() > kZeroTol)
                append_cut_at_corners(seg->Duplicate(), out);
        }
        delete pc;
    }
    loop.Empty();
    return out;
}

// The kept pieces as faces of the B-rep, one new surface per source face that keeps any.
void write_kept_pieces(ON_Brep &out, BooleanWork &work, const ON_Brep &a, const ON_Brep &b) {
    const int na = a.m_F.Count();
    for (int i = 0; i < work.trimmed_faces.Count(); ++i) {
        ON_SimpleArray<TrimmedFace *> &list = work.trimmed_faces[i];
        if (list.Count() == 0 || !list[0]->m_src_face) continue;
        const ON_Surface *S = list[0]->m_src_face->SurfaceOf();
        const ON_BrepFace &src = i < na ? a.m_F[i] : b.m_F[i - na];
        bool surface_added = false;
        for (int k = 0; k < list.Count(); ++k) {
            TrimmedFace *piece = list[k];
            if (piece->m_keep != KEEP_YES || !S) continue;
            if (!surface_added) {
                out.AddSurface(S->Duplicate());
                surface_added = true;
            }
            ON_BrepFace &face = out.NewFace(out.m_S.Count() - 1);
            // The output takes the curves over from here on.
            ON_SimpleArray<ON_Curve *> outer = split_at_joints(piece->m_boundary);
            add_piece_loop(&out, face, outer, ON_BrepLoop::outer);
            for (int h = 0; h < piece->m_holes.Count(); ++h) {
                ON_SimpleArray<ON_Curve *> hole = split_at_joints(piece->m_holes[h]);
                add_piece_loop(&out, face, hole, ON_BrepLoop::inner);
            }
            out.SetTrimIsoFlags(face);
            if (src.m_bRev != piece->m_flip) out.FlipFace(face);
        }
    }
    for (int i = 0; i < work.trimmed_faces.Count(); ++i) delete_pieces(work.trimmed_faces[i]);
    work.trimmed_faces.Empty();
}

void report_validity(const ON_Brep &out) {
    ON_wString text;
    ON_TextLog log(text);
    out.IsValid(&log);
    const ON_String s(text);
    if (!s.IsEmpty()) zu_log("%s", s.Array());
}

// Edges that one face runs along twice in place, with both of its sides, where no seam of its
// surface lies: the face is cut through along them and closes the shell only in appearance,
// each edge counted as joining two trims.
int edges_doubled_in_place(const ON_Brep &b) {
    int doubled = 0;
    for (const ON_BrepEdge &e : b.m_E) {
        if (e.m_edge_index < 0 || e.m_ti.Count() < 2) continue;
        bool found = false;
        for (int i = 0; i < e.m_ti.Count() && !found; ++i)
            for (int k = i + 1; k < e.m_ti.Count() && !found; ++k)
                found = trims_in_place(b, b.m_T[e.m_ti[i]], b.m_T[e.m_ti[k]]);
        if (found) ++doubled;
    }
    return doubled;
}

// Which way a closed, oriented B-rep of one shell faces, where one of its faces shows it: a face
// lying in a plane that bounds the whole B-rep's box (a box's top) faces out when its normal
// points away from the box, and every face of a shell turns the way its neighbours do. +1 for
// outward, -1 for inward, 0 where no face shows it or the B-rep is not one closed shell.
int evident_orientation(const ON_Brep &b) {
    const int nf = b.m_F.Count();
    if (nf == 0 || !b.IsSolid()) return 0;
    // One shell: every face reached from the first across edges.
    std::vector<int> root(static_cast<size_t>(nf));
    for (int f = 0; f < nf; ++f) root[f] = f;
    const auto find = [&](int f) {
        while (root[f] != f) f = root[f] = root[root[f]];
        return f;
    };
    for (const ON_BrepEdge &e : b.m_E)
        for (int k = 1; k < e.m_ti.Count(); ++k) {
            const ON_BrepTrim *t0 = b.Trim(e.m_ti[0]), *tk = b.Trim(e.m_ti[k]);
            const ON_BrepFace *f0 = t0 ? t0->Face() : nullptr, *fk = tk ? tk->Face() : nullptr;
            if (f0 && fk) root[find(f0->m_face_index)] = find(fk->m_face_index);
        }
    for (int f = 1; f < nf; ++f)
        if (find(f) != find(0)) return 0;
    const ON_BoundingBox box = b.BoundingBox();
    if (!box.IsValid()) return 0;
    const double flat = 1e-12 * std::max(1.0, box.Diagonal().Length());
    for (const ON_BrepFace &face : b.m_F) {
        const ON_Surface *s = face.SurfaceOf();
        ON_BoundingBox fb;
        if (!s || !s->GetBoundingBox(fb)) continue;
        for (int k = 0; k < 3; ++k)
            for (const int side : {-1, 1}) {
                const double bound = side < 0 ? box.m_min[k] : box.m_max[k];
                if (std::fabs(fb.m_min[k] - bound) > flat || std::fabs(fb.m_max[k] - bound) > flat) continue;
                ON_3dVector n = s->NormalAt(s->Domain(0).Mid(), s->Domain(1).Mid());
                if (face.m_bRev) n = -n;
                if (std::fabs(n[k]) < 0.5) continue;
                return n[k] * side > 0.0 ? 1 : -1;
            }
    }
    return 0;
}

// Whether every piece of every face was classified to be kept.
bool every_piece_kept(const BooleanWork &work) {
    for (int i = 0; i < work.trimmed_faces.Count(); ++i)
        for (int k = 0; k < work.trimmed_faces[i].Count(); ++k)
            if (!work.trimmed_faces[i][k] || work.trimmed_faces[i][k]->m_keep != KEEP_YES) return false;
    return true;
}

// The stages that split faces work in each face's (u, v) with the tolerance of space: on a face
// whose unit of (u, v) spans more than a unit of space (a box's side of height 1.5 on v from 0
// to 1), features farther apart in space than the tolerance (a face of the other operand 1.3e-4
// off its edge) would fall within it in (u, v). The operand itself when no face is so; else its
// copy in `copy`, with such faces given longer domains, their trims moving with them, so that a
// unit of (u, v) spans at most a unit of space.
const ON_Brep &with_unit_speed_faces(const ON_Brep &in, ON_Brep &copy) {
    std::vector<std::array<double, 2>> speeds(static_cast<size_t>(in.m_F.Count()), {0.0, 0.0});
    bool stretched = false;
    for (int fi = 0; fi < in.m_F.Count(); ++fi)
        if (const ON_Surface *s = in.m_F[fi].SurfaceOf())
            for (int dir = 0; dir < 2; ++dir) {
                speeds[fi][dir] = parameter_speed(*s, dir);
                stretched = stretched || speeds[fi][dir] > 1.0 + 1e-9;
            }
    if (!stretched) return in;
    copy = in;
    for (int fi = 0; fi < copy.m_F.Count(); ++fi) {
        ON_BrepFace &face = copy.m_F[fi];
        for (int dir = 0; dir < 2; ++dir) {
            const ON_Surface *s = face.SurfaceOf();
            if (!s) break;
            if (!(speeds[fi][dir] > 1.0 + 1e-9)) continue;
            const ON_Interval d = s->Domain(dir);
            face.SetDomain(dir, d[0], d[0] + d.Length() * speeds[fi][dir]);
        }
    }
    return copy;
}

// The result of A op B built apart from the output, so that a failure leaves the output as it was.
int boolean_into(ON_Brep &result, const ON_Brep &a_in, const ON_Brep &b_in, int op) {
    if (a_in.BoundingBox().MinimumDistanceTo(b_in.BoundingBox()) > kZeroTol) {
        if (op == BOOLEAN_INTERSECT) return 0;
        result.Append(a_in);
        if (op == BOOLEAN_UNION) result.Append(b_in);
        result.ShrinkSurfaces();
        result.Compact();
        return 1;
    }
    ON_Brep copy_a, copy_b;
    const ON_Brep &a = with_unit_speed_faces(a_in, copy_a), &b = with_unit_speed_faces(b_in, copy_b);
    BooleanWork work;
    evaluate_face_pieces(work, a, b, op);
    // A union keeping every piece of both: neither operand reaches into the other, nor do they
    // share a face; they touch at most along edges or at corners (boxes meeting edge to edge),
    // where four faces would meet at one edge, and come back as they are, one solid each.
    if (op == BOOLEAN_UNION && every_piece_kept(work)) {
        result.Append(a);
        result.Append(b);
        result.ShrinkSurfaces();
        result.Compact();
        return 1;
    }
    write_kept_pieces(result, work, a, b);
    result.ShrinkSurfaces();
    result.Compact();
    orient_result_loops(&result);
    // Each loop curve is its own edge so far: join the faces into one closed shell.
    sew_result_faces(&result, 0);
    // An edge left with one face is a gap in the shell: what the stages could not decide is
    // reported, never handed on as an open solid.
    int open_edges = 0;
    for (int ei = 0; ei < result.m_E.Count(); ++ei)
        if (result.m_E[ei].m_edge_index >= 0 && result.m_E[ei].m_ti.Count() < 2) ++open_edges;
    if (open_edges > 0) {
        char text[160];
        std::snprintf(text, sizeof text, "ON_Boolean() Error: the result is not closed: %d edge%s one face.\n",
                      open_edges, open_edges == 1 ? " joins only" : "s join only");
        throw GeometryGenerationError(text);
    }
    // Nor one that a face closes by running along an edge twice where it has no seam.
    if (const int doubled = edges_doubled_in_place(result)) {
        char text[160];
        std::snprintf(text, sizeof text, "ON_Boolean() Error: the result is not closed: %d edge%s one face twice.\n",
                      doubled, doubled == 1 ? " runs along" : "s run along");
        throw GeometryGenerationError(text);
    }
    // Nor is a shell whose loops the sewing left running through vertices they do not share.
    ON_wString report;
    ON_TextLog log(report);
    if (result.m_F.Count() > 0 && !result.IsValid(&log))
        throw GeometryGenerationError(std::string("ON_Boolean() Error: the result is not a valid B-rep:\n") +
                                      ON_String(report).Array());
    // Nor faces that close a shell but turn against each other across an edge.
    if (result.m_F.Count() > 0 && !result.IsSolid())
        throw GeometryGenerationError(
            "ON_Boolean() Error: the result is not a solid: faces meeting at an edge face opposite ways.\n");
    stage_done("write");
    return 2;
}

}  // namespace

extern "C" int ON_Boolean(ON_Brep *out, const ON_Brep *a, const ON_Brep *b, int op) {
    if (!out || !a || !b) {
        zu_log("ON_Boolean() Error: null B-rep.\n");
        return -1;
    }
    // Refused on entry, whether the operands meet or not.
    if (op < BOOLEAN_UNION || op > BOOLEAN_DIFF) {
        zu_log("%s", InvalidBooleanOperation("Error - unknown boolean operation\n").what());
        return -1;
    }
    try {
        // A closed operand whose faces all point inward bounds the same solid as one whose
        // faces point outward, and is taken so: the pieces are kept and turned by the way
        // their faces point.
        ON_Brep turned_a, turned_b;
        if (a->SolidOrientation() == -1) {
            turned_a = *a;
            turned_a.Flip();
            a = &turned_a;
        }
        if (b->SolidOrientation() == -1) {
            turned_b = *b;
            turned_b.Flip();
            b = &turned_b;
        }
        ON_Brep result;
        const int how = boolean_into(result, *a, *b, op);
        if (how == 0) return 0;
        const bool alone = out->m_F.Count() == 0;
        out->Append(result);
        if (how == 2) {
            report_validity(*out);
            // A result that shows which way it faces is marked so, and the next boolean that
            // takes it does not integrate its faces to learn it again.
            if (alone)
                if (const int way = evident_orientation(*out)) out->SetSolidOrientationForExperts(way);
        }
        return 0;
    } catch (const std::exception &e) {
        // Every refusal says it is the boolean's, whichever stage gave up.
        static const char kPrefix[] = "ON_Boolean() Error: ";
        if (std::strncmp(e.what(), kPrefix, sizeof kPrefix - 1) == 0)
            zu_log("%s", e.what());
        else
            zu_log("%s%s", kPrefix, e.what());
    } catch (...) {
        zu_log("ON_Boolean() Error: unknown exception.\n");
    }
    return -1;
}

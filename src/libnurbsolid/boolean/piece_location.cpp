// Face pieces located against the other operand (outside, inside, or on one of its surfaces)
// and classified: kept or dropped, turned over or not, by the operation.
#include <nurbsolid/boolean_eval.h>
#include <nurbsolid/face_curves.h>
#include <nurbsolid/loop2d.h>

#include <zu/log.h>

#include "intersect/intersect_common.h"
#include "loop_outline.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr double kBoolTol = 1e-4;

using Loop = ON_SimpleArray<ON_Curve *>;

ON_BoundingBox grown_box(const ON_Brep &brep) {
    ON_BoundingBox box = brep.BoundingBox();
    const ON_3dVector g(kBoolTol, kBoolTol, kBoolTol);
    box.m_min = box.m_min - g;
    box.m_max = box.m_max + g;
    return box;
}

// The 2D curves of the face's loop l, in trim order (borrowed from the B-rep).
Loop face_loop(const ON_Brep &brep, const ON_BrepFace &face, int l) {
    Loop loop;
    if (l >= face.m_li.Count()) return loop;
    const ON_BrepLoop *bl = brep.Loop(face.m_li[l]);
    if (!bl) return loop;
    for (int k = 0; k < bl->m_ti.Count(); ++k) {
        const ON_BrepTrim *t = brep.Trim(bl->m_ti[k]);
        const int c2i = t ? t->m_c2i : -1;
        loop.Append(c2i >= 0 && c2i < brep.m_C2.Count() ? brep.m_C2[c2i] : nullptr);
    }
    return loop;
}

// The point tests of a face's loops: the first is its outer loop, the others its holes. A point
// in a hole is off the face: a B-rep that is itself a boolean's result has holes where another
// solid went through a face, and a ray or a point there meets nothing of that face.
struct FaceTests {
    FaceTests(const ON_Brep &brep, const ON_BrepFace &face) : outer(face_loop(brep, face, 0)) {
        for (int l = 0; l < face.m_li.Count(); ++l) loops.Append(face_loop(brep, face, l));
        for (int l = 1; l < face.m_li.Count(); ++l)
            holes.push_back(std::make_unique<LoopPointTests>(loops[l]));
    }
    // Whether (u, v) lies on one of the face's loops.
    bool on(const ON_2dPoint &uv) {
        if (outer.on(uv)) return true;
        for (const std::unique_ptr<LoopPointTests> &h : holes)
            if (h->on(uv)) return true;
        return false;
    }
    // Whether (u, v) lies on the face: inside or on its outer loop and not inside a hole (on a
    // hole's loop is on the face). An invalid loop throws InvalidGeometry.
    bool holds(const ON_2dPoint &uv) {
        if (outer.location(uv) != 1 && !outer.on(uv)) return false;
        for (const std::unique_ptr<LoopPointTests> &h : holes)
            if (h->location(uv) == 1 && !h->on(uv)) return false;
        return true;
    }
    FaceLoops loops;  // curves borrowed from the B-rep
    LoopPointTests outer;
    std::vector<std::unique_ptr<LoopPointTests>> holes;
};

Subsurface *tree_of(const ON_SimpleArray<Subsurface *> &trees, int si) {
    return si >= 0 && si < trees.Count() ? trees[si] : nullptr;
}

// The B-rep's faces in a tree of their surfaces' boxes, for the few faces a ray or a point may
// come near among the many of a large operand (a plate's hundreds of holes): each point or ray
// located against the B-rep would otherwise test every face's box. A face whose surface has no
// usable box is always near.
class FaceBoxTree {
public:
    FaceBoxTree(const ON_Brep &brep, const ON_SimpleArray<Subsurface *> &trees) {
        for (int fi = 0; fi < brep.m_F.Count(); ++fi) {
            const ON_BrepFace &face = brep.m_F[fi];
            if (face.m_face_index < 0 || !face.SurfaceOf()) continue;
            const Subsurface *tree = tree_of(trees, face.m_si);
            if (tree && ns_intersect::box_valid(tree->m_bbox))
                boxed_.push_back({tree->m_bbox, fi});
            else
                always_.push_back(fi);
        }
        if (!boxed_.empty()) build(0, boxed_.size());
    }
    // The faces whose boxes, grown by gap, the segment may meet, in the order of the B-rep's faces.
    std::vector<int> near_segment(const ON_3dPoint &from, const ON_3dPoint &to, double gap) const {
        ON_BoundingBox reach;
        reach.Set(from, false);
        reach.Set(to, true);
        reach = ns_intersect::grown(reach, gap);
        return faces_where([&](const ON_BoundingBox &box) {
            return ns_intersect::boxes_overlap(reach, box) &&
                   !ns_intersect::segment_clear_of_box(from, to, box, gap);
        });
    }
    // The faces whose boxes, grown by gap, hold the point, in the order of the B-rep's faces.
    std::vector<int> near_point(const ON_3dPoint &p, double gap) const {
        return faces_where(
            [&](const ON_BoundingBox &box) { return ns_intersect::grown(box, gap).IsPointIn(p); });
    }

private:
    struct Boxed {
        ON_BoundingBox box;
        int face;
    };
    // A node holds boxed_[first, first + count) under its box; an inner node's children are
    // the next node and node `right`.
    struct Node {
        ON_BoundingBox box;
        size_t first, count, right;
    };
    static constexpr size_t kLeaf = 4;

    void build(size_t first, size_t count) {
        const size_t at = nodes_.size();
        nodes_.push_back({boxed_[first].box, first, count, 0});
        for (size_t i = first + 1; i < first + count; ++i) nodes_[at].box.Union(boxed_[i].box);
        if (count <= kLeaf) return;
        const ON_3dVector d = nodes_[at].box.Diagonal();
        const int axis = d.x >= d.y && d.x >= d.z ? 0 : d.y >= d.z ? 1 : 2;
        const size_t half = count / 2;
        std::nth_element(boxed_.begin() + static_cast<long>(first),
                         boxed_.begin() + static_cast<long>(first + half),
                         boxed_.begin() + static_cast<long>(first + count),
                         [axis](const Boxed &a, const Boxed &b) {
                             return a.box.m_min[axis] + a.box.m_max[axis] <
                                    b.box.m_min[axis] + b.box.m_max[axis];
                         });
        build(first, half);
        nodes_[at].right = nodes_.size();
        build(first + half, count - half);
    }
    template <class Meets>
    std::vector<int> faces_where(const Meets &meets) const {
        std::vector<int> out(always_);
        std::vector<size_t> stack;
        if (!nodes_.empty()) stack.push_back(0);
        while (!stack.empty()) {
            const size_t n = stack.back();
            stack.pop_back();
            const Node &node = nodes_[n];
            if (!meets(node.box)) continue;
            if (node.count <= kLeaf) {
                for (size_t i = node.first; i < node.first + node.count; ++i)
                    if (node.count == 1 || meets(boxed_[i].box)) out.push_back(boxed_[i].face);
                continue;
            }
            stack.push_back(node.right);
            stack.push_back(n + 1);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    std::vector<Boxed> boxed_;
    std::vector<int> always_;
    std::vector<Node> nodes_;
};

// The point tests of the B-rep's faces, each made at its face's first test, so that the many
// points located against one B-rep share the loops' curve trees.
class FaceLoopTests {
public:
    explicit FaceLoopTests(const ON_Brep &brep) : brep_(brep), tests_(static_cast<size_t>(brep.m_F.Count())) {}
    // The tree of the faces' boxes, made at the first test that asks for it.
    const FaceBoxTree &boxes(const ON_SimpleArray<Subsurface *> &trees) {
        if (!boxes_) boxes_ = std::make_unique<FaceBoxTree>(brep_, trees);
        return *boxes_;
    }
    FaceTests &of(int fi) {
        std::unique_ptr<FaceTests> &t = tests_[static_cast<size_t>(fi)];
        if (!t) t = std::make_unique<FaceTests>(brep_, brep_.m_F[fi]);
        return *t;
    }
    // The B-rep's grown box, found at the first test: every point and piece located against the
    // B-rep asks for it, and finding it visits every face.
    const ON_BoundingBox &box() {
        if (!box_found_) {
            box_ = grown_box(brep_);
            box_found_ = true;
        }
        return box_;
    }

private:
    const ON_Brep &brep_;
    std::vector<std::unique_ptr<FaceTests>> tests_;
    std::unique_ptr<FaceBoxTree> boxes_;
    ON_BoundingBox box_;
    bool box_found_ = false;
};

// The point tests of a piece's outer loop and holes, for the candidate points tried inside it.
struct PieceLoopTests {
    explicit PieceLoopTests(const TrimmedFace &piece) : boundary(piece.m_boundary) {
        for (int h = 0; h < piece.m_holes.Count(); ++h) holes.push_back(std::make_unique<LoopPointTests>(piece.m_holes[h]));
    }
    LoopPointTests boundary;
    std::vector<std::unique_ptr<LoopPointTests>> holes;
};

bool qualifies(const ON_2dPoint &q, PieceLoopTests &loops) {
    if (loops.boundary.location(q) != 1 || loops.boundary.on(q)) return false;
    for (const std::unique_ptr<LoopPointTests> &hole : loops.holes)
        if (hole->location(q) != 0 || hole->on(q)) return false;
    return true;
}

// The outward normal of the face's surface at (u, v): negated for a reversed face.
ON_3dVector facing_normal(const ON_BrepFace &face, double u, double v) {
    const ON_Surface *s = face.SurfaceOf();
    if (!s) return ON_3dVector(0, 0, 0);
    ON_3dVector n(0, 0, 0);
    if (!s->EvNormal(u, v, n)) return ON_3dVector(0, 0, 0);
    return face.m_bRev ? -n : n;
}

// Whether the face's surface passes within 1e-4 of the point (its trims aside), and where.
bool surface_holds(const ON_BrepFace &face, const ON_SimpleArray<Subsurface *> &trees, const ON_3dPoint &pt,
                   ON_2dPoint &uv) {
    const ON_Surface *s = face.SurfaceOf();
    if (face.m_face_index < 0 || !s) return false;
    ON_ClassArray<ON_PX_EVENT> ev;
    if (!ON_Intersect(pt, *s, ev, kBoolTol, nullptr, nullptr, tree_of(trees, face.m_si)) || ev.Count() == 0)
        return false;
    uv = ev[0].m_paramB;
    return true;
}

// The arguments of a point test: a set point and one tree per surface; faults are logged.
bool usable_point_test(const char *test, const ON_3dPoint &pt, const ON_Brep &brep,
                       const ON_SimpleArray<Subsurface *> &trees) {
    if (pt.IsUnset()) {
        zu_log("%s(): brep == NULL || pt.IsUnsetPoint()\n", test);
        return false;
    }
    if (trees.Count() != brep.m_S.Count()) {
        zu_log("%s(): surf_tree.Count() != brep->m_S.Count()\n", test);
        return false;
    }
    return true;
}

}  // namespace

namespace {

// The points tried inside the piece, in turn: its middle first, then (off_grid) at odd
// fractions of its box, then on finer grids. Each must still pass `qualifies`.
std::vector<ON_2dPoint> candidate_points(const TrimmedFace &piece, bool off_grid) {
    ON_PolyCurve pc;
    if (!is_loop_valid(piece.m_boundary, &pc)) throw InvalidGeometry("face_brep_location(): invalid outerloop.\n");
    const ON_BoundingBox box = pc.BoundingBox();
    const double x0 = box.m_min.x, y0 = box.m_min.y;
    const double w = box.m_max.x - x0, h = box.m_max.y - y0;
    std::vector<ON_2dPoint> cand;
    cand.emplace_back(x0 + w / 2, y0 + h / 2);
    // Golden-section fractions: no simple fraction of the box (a cylinder's quarter turns,
    // where boxes' faces touch it) lies on them.
    if (off_grid)
        for (const auto &f : {std::pair{0.381966, 0.618034}, std::pair{0.618034, 0.381966}, std::pair{0.236068, 0.763932},
                              std::pair{0.763932, 0.236068}})
            cand.emplace_back(x0 + w * f.first, y0 + h * f.second);
    cand.emplace_back(x0 + w / 4, y0 + h / 4);
    cand.emplace_back(x0 + w / 4, y0 + 3 * h / 4);
    cand.emplace_back(x0 + 3 * w / 4, y0 + h / 4);
    cand.emplace_back(x0 + 3 * w / 4, y0 + 3 * h / 4);
    for (int n : {4, 8})
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                cand.emplace_back(x0 + w * (2 * j + 1) / (2 * n), y0 + h * (2 * k + 1) / (2 * n));
    return cand;
}

// Points inside a piece too narrow for the grids (a ring between circles 1e-3 apart): on
// lines across the piece's box, the midpoints between the places where its loops cross them,
// in turn. Tried only when no grid point lies inside, so that a piece the grids locate is
// located as before. With `between_in`, whether each lies between an odd and an even crossing
// on a line crossing the loops an even number of times: inside the piece, however narrow.
std::vector<ON_2dPoint> crossing_midpoints(const TrimmedFace &piece, std::vector<bool> *between_in = nullptr) {
    ON_PolyCurve pc;
    if (!is_loop_valid(piece.m_boundary, &pc)) return {};
    const ON_BoundingBox box = pc.BoundingBox();
    std::vector<const ON_Curve *> curves;
    for (int k = 0; k < piece.m_boundary.Count(); ++k) curves.push_back(piece.m_boundary[k]);
    for (int h = 0; h < piece.m_holes.Count(); ++h)
        for (int k = 0; k < piece.m_holes[h].Count(); ++k) curves.push_back(piece.m_holes[h][k]);
    std::vector<ON_2dPoint> cand;
    for (int dir = 0; dir < 2; ++dir) {
        const int along = 1 - dir;  // lines of constant coordinate dir, crossings along the other
        for (const double f : {0.5, 0.381966, 0.618034}) {
            const double at = box.m_min[dir] + f * (box.m_max[dir] - box.m_min[dir]);
            std::vector<double> xs;
            for (const ON_Curve *c : curves) {
                if (!c) continue;
                const ON_Interval d = c->Domain();
                const int n = 64 * std::max(1, c->SpanCount());
                double t0 = d[0], g0 = c->PointAt(t0)[dir] - at;
                for (int i = 1; i <= n; ++i) {
                    const double t1 = d.ParameterAt(static_cast<double>(i) / n), g1 = c->PointAt(t1)[dir] - at;
                    if ((g0 < 0.0) != (g1 < 0.0)) {
                        double lo = t0, hi = t1, glo = g0;
                        for (int it = 0; it < 60; ++it) {
                            const double mid = 0.5 * (lo + hi), gm = c->PointAt(mid)[dir] - at;
                            if ((gm < 0.0) == (glo < 0.0))
                                lo = mid, glo = gm;
                            else
                                hi = mid;
                        }
                        xs.push_back(c->PointAt(0.5 * (lo + hi))[along]);
                    }
                    t0 = t1;
                    g0 = g1;
                }
            }
            std::sort(xs.begin(), xs.end());
            for (size_t i = 0; i + 1 < xs.size(); ++i) {
                ON_2dPoint q;
                q[dir] = at;
                q[along] = 0.5 * (xs[i] + xs[i + 1]);
                cand.push_back(q);
                if (between_in) between_in->push_back(i % 2 == 0 && xs.size() % 2 == 0);
            }
        }
    }
    return cand;
}

// How far beyond its stray a point must lie from a loop's outline for the outline to place it.
constexpr double kClear = 1e-6;

// Whether the point lies farther than `clear` from every curve of the piece's loops.
bool clear_of_loops(const ON_2dPoint &q, const TrimmedFace &piece, double clear) {
    const ON_3dPoint p(q.x, q.y, 0.0);
    for (int l = 0; l <= piece.m_holes.Count(); ++l) {
        const Loop &loop = l == 0 ? piece.m_boundary : piece.m_holes[l - 1];
        for (int k = 0; k < loop.Count(); ++k) {
            ON_ClassArray<ON_PX_EVENT> ev;
            if (loop[k] && ON_Intersect(p, *loop[k], ev, kBoolTol) && ev.Count() > 0 && 2 * ev[0].m_radius <= clear)
                return false;
        }
    }
    return true;
}

const char *const kNoInteriorPoint = "Cannot find a point inside this trimmed face. Aborted.\n";

// The piece's loops as closed polylines through points of their curves, to turn down at once
// candidates lying far outside the outer loop or far inside a hole: the exact test of each
// (rays met with the loop's curves) takes far longer, and most grid points of a narrow piece
// (a ring) fail it. Points near a loop are left to the exact test.
class PieceOutline {
public:
    explicit PieceOutline(const TrimmedFace &piece) {
        loops_.emplace_back(piece.m_boundary, 32);
        for (int h = 0; h < piece.m_holes.Count(); ++h) loops_.emplace_back(piece.m_holes[h], 32);
    }
    // Whether the point is surely outside the outer loop or inside a hole.
    bool surely_out(const ON_2dPoint &q) const {
        for (size_t l = 0; l < loops_.size(); ++l) {
            const LoopOutline &p = loops_[l];
            if (!p.usable() || p.distance(q) <= p.slack() + kMargin) continue;
            if (p.winds(q) != (l == 0)) return true;
        }
        return false;
    }
    // Whether some loop's outline, clear of the point by more than `clear` beyond the loop's
    // stray from it, puts the point outside the piece (outside the outer loop or inside a hole):
    // the ray tests of a piece narrower than the tolerance (a strip between a hole's rim and a
    // circle 6e-5 beyond it) meet both of its sides within the tolerance and can count a point
    // beside it inside.
    bool outside_clear(const ON_2dPoint &q, double clear) const {
        for (size_t l = 0; l < loops_.size(); ++l) {
            const LoopOutline &p = loops_[l];
            if (p.usable() && p.distance(q) > p.slack() + clear && p.winds(q) != (l == 0))
                return true;
        }
        return false;
    }
    // Whether the point lies inside a hole's outline, clear of it by more than `clear` beyond
    // the hole's stray from it: the exact test of a hole about as small as the tolerance (a
    // circle 1e-4 across where a plane cuts a cone just below its apex) meets the hole's curve
    // within the tolerance from every point inside, and finds such a point outside it.
    bool surely_in_hole(const ON_2dPoint &q, double clear) const {
        for (size_t l = 1; l < loops_.size(); ++l) {
            const LoopOutline &p = loops_[l];
            if (p.usable() && p.distance(q) > p.slack() + clear && p.winds(q)) return true;
        }
        return false;
    }
    // Whether the point lies inside the outer loop and outside every hole, clear of each by
    // more than `clear` beyond the loops' stray from their polylines: for pieces narrower than
    // twice the tolerance, in which every point lies on a loop to within it.
    bool surely_in(const ON_2dPoint &q, double clear) const {
        for (size_t l = 0; l < loops_.size(); ++l) {
            const LoopOutline &p = loops_[l];
            if (!p.usable() || p.distance(q) <= p.slack() + clear || p.winds(q) != (l == 0)) return false;
        }
        return !loops_.empty();
    }

private:
    static constexpr double kMargin = 10 * kBoolTol;
    std::vector<LoopOutline> loops_;
};

}  // namespace

ON_2dPoint find_interior_point(const TrimmedFace &piece) {
    const std::vector<ON_2dPoint> grid = candidate_points(piece, false);
    const PieceOutline outline(piece);
    PieceLoopTests loops(piece);
    for (const ON_2dPoint &q : grid)
        if (!outline.surely_out(q) && !outline.surely_in_hole(q, kClear) && qualifies(q, loops)) return q;
    for (const ON_2dPoint &q : crossing_midpoints(piece))
        if (!outline.surely_out(q) && !outline.surely_in_hole(q, kClear) && qualifies(q, loops)) return q;
    throw AlgorithmError(kNoInteriorPoint);
}

namespace {

bool on_brep_surface(const ON_3dPoint &pt, const ON_Brep &brep, const ON_SimpleArray<Subsurface *> &trees,
                     FaceLoopTests &loops) {
    if (!usable_point_test("is_point_on_brep_surface", pt, brep, trees)) return false;
    if (!loops.box().IsPointIn(pt, false)) return false;
    for (const int fi : loops.boxes(trees).near_point(pt, 2.0 * kBoolTol)) {
        const ON_BrepFace &face = brep.m_F[fi];
        ON_2dPoint uv;
        if (!surface_holds(face, trees, pt, uv)) continue;
        try {
            if (loops.of(fi).holds(uv)) return true;
        } catch (const InvalidGeometry &e) {
            zu_log("%s", e.what());
        }
    }
    return false;
}

}  // namespace

bool is_point_on_brep_surface(const ON_3dPoint &pt, const ON_Brep &brep, const ON_SimpleArray<Subsurface *> &trees) {
    FaceLoopTests loops(brep);
    return on_brep_surface(pt, brep, trees, loops);
}

namespace {

// The B-rep's faces whose surfaces the ray may pass near, in the B-rep's order. A surface whose
// box lies clear of the ray's, grown by twice the tolerance, or on one side of a plane along the
// ray, has no point within the tolerance of it: the faces of a large operand mostly lie so.
std::vector<int> faces_near_ray(const ON_LineCurve &ray, const ON_Brep &brep,
                                const ON_SimpleArray<Subsurface *> &trees, FaceLoopTests &loops) {
    if (ray.m_line.from.IsValid() && ray.m_line.to.IsValid())
        return loops.boxes(trees).near_segment(ray.m_line.from, ray.m_line.to, 2.0 * kBoolTol);
    std::vector<int> all;
    for (int fi = 0; fi < brep.m_F.Count(); ++fi)
        if (brep.m_F[fi].m_face_index >= 0 && brep.m_F[fi].SurfaceOf()) all.push_back(fi);
    return all;
}

// The crossings of the ray with those of the B-rep's faces it passes near (faces_near_ray) that
// lie on them (inside or on their outer loops, not in a hole), coinciding ones merged. *grazing
// tells whether one of them lies on a loop, where a crossing near an edge may be counted on both
// faces or on neither, or runs along a surface, or meets one within a degree of it.
std::vector<ON_3dPoint> ray_crossings(const ON_LineCurve &ray, const std::vector<int> &near,
                                      const ON_Brep &brep,
                                      const ON_SimpleArray<Subsurface *> &trees,
                                      FaceLoopTests &loops, bool *grazing) {
    std::vector<ON_3dPoint> hits;
    *grazing = false;
    for (const int fi : near) {
        const ON_BrepFace &face = brep.m_F[fi];
        const ON_Surface *s = face.SurfaceOf();
        ON_SimpleArray<ON_X_EVENT> ev;
        ON_Intersect(&ray, s, ev, kBoolTol, 0.0, nullptr, nullptr, nullptr, nullptr, nullptr,
                     tree_of(trees, face.m_si));
        FaceTests &tests = loops.of(fi);
        auto take = [&](double u, double v, const ON_3dPoint &p) {
            const ON_2dPoint uv(u, v);
            const bool on = tests.on(uv);
            if (on || tests.holds(uv)) hits.push_back(p);
            *grazing = *grazing || on;
        };
        try {
            ON_3dVector along = ray.m_line.Direction();
            along.Unitize();
            for (int e = 0; e < ev.Count(); ++e) {
                take(ev[e].m_b[0], ev[e].m_b[1], ev[e].m_B[0]);
                // A ray crossing a surface at a shallow angle stays within the tolerance of it
                // over a stretch, reported as an overlap whose ends need not merge; one lying
                // in the surface says nothing either. Either way other rays decide.
                if (ev[e].m_type == ON_X_EVENT::csx_overlap) *grazing = true;
                // A point where the ray runs within a degree of the surface may be where it only
                // comes within the tolerance of it, or one of two where it dips in and out again
                // close by (a ray nicking a torus's tube 3e-6 deep, the crossings 3e-3 apart).
                ON_3dVector n = s->NormalAt(ev[e].m_b[0], ev[e].m_b[1]);
                if (n.Unitize() && std::fabs(n * along) < std::sin(ns_intersect::kParallelAngle)) *grazing = true;
            }
        } catch (const InvalidGeometry &e) {
            zu_log("%s", e.what());
        }
    }
    std::vector<ON_3dPoint> distinct;
    for (const ON_3dPoint &h : hits) {
        bool seen = false;
        for (const ON_3dPoint &d : distinct) seen = seen || d.DistanceTo(h) <= kBoolTol;
        if (!seen) distinct.push_back(h);
    }
    return distinct;
}

bool inside_brep(const ON_3dPoint &pt, const ON_Brep &brep, const ON_SimpleArray<Subsurface *> &trees,
                 FaceLoopTests &loops) {
    if (!usable_point_test("is_point_inside_brep", pt, brep, trees)) return false;
    const ON_BoundingBox box = loops.box();
    if (!box.IsPointIn(pt, false)) return false;
    // A ray decides by the parity of its crossings, unless it grazes an edge of the B-rep: then
    // the two faces' crossings, each found within the tolerance, need not merge, and the parity
    // says nothing. Rays in fixed directions, as long as 1.5 times the box diagonal, are tried
    // until one does not graze: first the one that passes near the fewest faces (the one along
    // the diagonal where none passes near fewer), since every face it passes near is met with
    // it, and a ray from among many walls (a plate's holes) running along them crosses them all
    // where one leaving them soonest crosses one; then the others in turn. When all graze, the
    // ray along the diagonal decides.
    const ON_3dVector diagonal = box.m_max - box.m_min;
    const double reach = 1.5 * diagonal.Length();
    const ON_3dVector directions[] = {
        diagonal / diagonal.Length(),
        {0.2672612419124244, 0.5345224838248488, 0.8017837257372732},
        {-0.7071067811865476, 0.3162277660168379, 0.6324555320336759},
        {0.5547001962252291, -0.8320502943378437, 0.0},
        {-0.3015113445777636, -0.3015113445777636, -0.9045340337332909}};
    constexpr int kDirections = static_cast<int>(sizeof(directions) / sizeof(directions[0]));
    auto ray = [&](int d) {
        return ON_LineCurve(pt, pt + (d == 0 ? 1.5 * diagonal : reach * directions[d]));
    };
    std::vector<int> near[kDirections];
    bool found[kDirections] = {};
    auto near_of = [&](int d) -> const std::vector<int> & {
        if (!found[d]) near[d] = faces_near_ray(ray(d), brep, trees, loops), found[d] = true;
        return near[d];
    };
    int first = 0;
    for (int d = 1; d < kDirections && near_of(first).size() > 1; ++d)
        if (near_of(d).size() < near_of(first).size()) first = d;
    int diagonal_parity = 0;
    for (int k = 0; k < kDirections; ++k) {
        const int d = k == 0 ? first : k <= first ? k - 1 : k;
        bool grazing = false;
        const int parity = static_cast<int>(
            ray_crossings(ray(d), near_of(d), brep, trees, loops, &grazing).size() % 2);
        if (!grazing) return parity == 1;
        if (d == 0) diagonal_parity = parity;
    }
    return diagonal_parity == 1;
}

}  // namespace

bool is_point_inside_brep(const ON_3dPoint &pt, const ON_Brep &brep, const ON_SimpleArray<Subsurface *> &trees) {
    FaceLoopTests loops(brep);
    return inside_brep(pt, brep, trees, loops);
}

namespace {

// A piece whose points all lie within the tolerance of the other B-rep's faces, where those
// cross the piece's surface at an angle, does not lie on them: it is a sliver beside the curve
// where the surfaces cross (a box's corner edge just inside a cylinder's side, a face just off
// another's edge), and lies on the side of the face its points do. The point farthest from the
// face decides. FACE_ON_UNRESOLVED when the faces run along the piece (coincident pieces, for
// the facing rule) and every point lies on the face to within 1e-6, when a point lies near two
// faces of the B-rep on different sides of them, or when every point lies on the face to within
// a rounding. A point near two faces on the same side of both (a sliver of a sphere cut off by
// two planes that meet in an edge just inside it) lies on that side of the B-rep, whichever way
// the edge turns; the nearer face gives its offset. Faces that run along the piece but apart
// from it by more (a plane cutting a cap 2e-5 high off a sphere) do not hold it: the cap lies on
// the side its points do.
FaceLocation sliver_side(const TrimmedFace &piece, const std::vector<ON_2dPoint> &points, const ON_Brep &brep,
                         const ON_SimpleArray<Subsurface *> &trees, FaceLoopTests &loops) {
    constexpr double kAlong = 0.9961946980917455;  // cos 5 degrees
    constexpr double kDecides = 1e-7;
    constexpr double kApart = 1e-6;
    const ON_Surface *src = piece.m_src_face->SurfaceOf();
    double best = 0.0;
    bool along = false;
    for (const ON_2dPoint &q : points) {
        const ON_3dPoint P = src->PointAt(q.x, q.y);
        const ON_3dVector n_piece = facing_normal(*piece.m_src_face, q.x, q.y);
        int holding = 0;
        double offset = 0.0;
        for (const int fi : loops.boxes(trees).near_point(P, 2.0 * kBoolTol)) {
            const ON_BrepFace &face = brep.m_F[fi];
            ON_2dPoint other_uv;
            if (!surface_holds(face, trees, P, other_uv)) continue;
            try {
                if (!loops.of(fi).holds(other_uv)) continue;
            } catch (const InvalidGeometry &) {
                return FACE_ON_UNRESOLVED;
            }
            const ON_3dVector n_other = facing_normal(face, other_uv.x, other_uv.y);
            if (n_other.IsZero()) return FACE_ON_UNRESOLVED;
            const bool runs_along = std::fabs(n_other * n_piece) > kAlong;
            const ON_3dPoint foot = face.SurfaceOf()->PointAt(other_uv.x, other_uv.y);
            const double here = (P - foot) * n_other;
            // A face along the piece through the point that holds it only to the tolerance,
            // the point lying beyond its surface's side or beside its loops outside it (the ring
            // of a cap beyond the rim of a coaxial cylinder standing on it, the radii less than
            // the tolerance apart), does not hold it: the faces across that edge tell the side.
            if (runs_along && std::fabs(here) <= kDecides &&
                (P.DistanceTo(foot) > kApart || side_beside_loops(other_uv, loops.of(fi).loops, kApart) == -1))
                continue;
            along = along || runs_along;
            if (holding++ > 0) {
                if ((here < 0.0) != (offset < 0.0) || std::fabs(here) <= kDecides || std::fabs(offset) <= kDecides)
                    return FACE_ON_UNRESOLVED;
                if (std::fabs(here) >= std::fabs(offset)) continue;
            }
            offset = here;
        }
        if (holding > 0 && std::fabs(offset) > std::fabs(best)) best = offset;
    }
    if (std::fabs(best) <= (along ? kApart : kDecides)) return FACE_ON_UNRESOLVED;
    return best < 0.0 ? FACE_INSIDE : FACE_OUTSIDE;
}

FaceLocation brep_location(const TrimmedFace &piece, const ON_Brep &brep, const ON_SimpleArray<Subsurface *> &trees,
                           FaceLoopTests &loops, double *dot) {
    if (!piece.m_src_face) throw InvalidGeometry("face_brep_location(): TrimmedFace has NULL face.\n");
    ON_BoundingBox common;
    if (!common.Intersection(loops.box(), piece.m_src_face->BoundingBox())) return FACE_OUTSIDE;
    if (piece.m_boundary.Count() == 0)
        throw InvalidGeometry("face_brep_location(): the input TrimmedFace is not trimmed.\n");
    if (!is_loop_valid(piece.m_boundary)) throw InvalidGeometry("face_brep_location(): invalid outerloop.\n");
    const ON_Surface *src = piece.m_src_face->SurfaceOf();
    if (!src) throw InvalidGeometry("face_brep_location(): TrimmedFace has NULL face.\n");
    // A piece lies on the other's surface when a few points inside it all do: one point may lie
    // where the piece only touches it (a box's face touching a cylinder's side along a line
    // through the face's middle, a cylinder's side touching box faces at its quarter turns),
    // and the piece is then located by a point off it.
    ON_2dPoint uv;
    int inside = 0;
    std::vector<ON_2dPoint> on_points;
    const PieceOutline outline(piece);
    PieceLoopTests piece_loops(piece);
    std::vector<ON_2dPoint> grid, midpoints;  // the midpoints made once, for passes 1 and 2
    std::vector<bool> between_in;
    for (const int pass : {0, 1, 2}) {
        // A piece too narrow for the grids is tried at the midpoints between its loops; one
        // narrower than twice the tolerance (a strip between faces 1.5e-4 apart), whose every
        // point lies on a loop to within it, at those midpoints clear of its loops.
        if (pass > 0 && inside > 0) break;
        if (pass == 0) grid = candidate_points(piece, true);
        if (pass == 1) midpoints = crossing_midpoints(piece, &between_in);
        const std::vector<ON_2dPoint> &tried = pass == 0 ? grid : midpoints;
        for (size_t t = 0; t < tried.size(); ++t) {
            const ON_2dPoint &q = tried[t];
            // A piece narrower than its outlines' stray (a ring 7.85e-5 wide between circles of
            // radius 0.86) is found between its crossings, clear of its curves.
            if (pass < 2 ? outline.outside_clear(q, kClear) || !qualifies(q, piece_loops)
                         : !outline.surely_in(q, kClear) && !(between_in[t] && clear_of_loops(q, piece, kClear)))
                continue;
            if (inside++ == 0) uv = q;
            on_points.push_back(q);
            const ON_3dPoint Q = src->PointAt(q.x, q.y);
            if (!on_brep_surface(Q, brep, trees, loops))
                return inside_brep(Q, brep, trees, loops) ? FACE_INSIDE : FACE_OUTSIDE;
            if (inside == 3) break;
        }
    }
    if (inside == 0) throw AlgorithmError(kNoInteriorPoint);
    const FaceLocation side = sliver_side(piece, on_points, brep, trees, loops);
    if (side != FACE_ON_UNRESOLVED) return side;
    const ON_3dPoint P = src->PointAt(uv.x, uv.y);
    // The face whose surface holds the point and runs most nearly along the piece gives the
    // other normal: a point of a narrow piece lies within the tolerance of the faces across its
    // edges too (a box's face along the edge of a sliver of a torus's side). Both normals face
    // the way their faces do, so that a positive product means the same facing.
    const ON_3dVector n_piece = facing_normal(*piece.m_src_face, uv.x, uv.y);
    bool held = false;
    double best = 0.0;
    for (const int fi : loops.boxes(trees).near_point(P, 2.0 * kBoolTol)) {
        const ON_BrepFace &face = brep.m_F[fi];
        ON_2dPoint other_uv;
        if (!surface_holds(face, trees, P, other_uv)) continue;
        const double d = facing_normal(face, other_uv.x, other_uv.y) * n_piece;
        if (held && !(std::fabs(d) > std::fabs(best))) continue;
        held = true;
        best = d;
    }
    if (!held) return FACE_ON_UNRESOLVED;
    if (dot) *dot = best;
    return FACE_ON_SURFACE;
}

}  // namespace

FaceLocation face_brep_location(const TrimmedFace &piece, const ON_Brep &brep,
                                const ON_SimpleArray<Subsurface *> &trees, double *dot) {
    FaceLoopTests loops(brep);
    return brep_location(piece, brep, trees, loops, dot);
}

void classify_face_pieces(ON_ClassArray<ON_SimpleArray<TrimmedFace *>> &trimmed_faces, const ON_Brep &a,
                          const ON_Brep &b, const ON_SimpleArray<Subsurface *> &trees_a,
                          const ON_SimpleArray<Subsurface *> &trees_b, int op) {
    const int na = a.m_F.Count();
    FaceLoopTests loops_a(a), loops_b(b);
    for (int i = 0; i < trimmed_faces.Count(); ++i) {
        const bool from_a = i < na;
        const ON_Brep &other = from_a ? b : a;
        const ON_SimpleArray<Subsurface *> &trees = from_a ? trees_b : trees_a;
        FaceLoopTests &loops = from_a ? loops_b : loops_a;
        for (int k = 0; k < trimmed_faces[i].Count(); ++k) {
            TrimmedFace *piece = trimmed_faces[i][k];
            if (!piece || piece->m_keep != KEEP_UNDECIDED) continue;
            try {
                double dot = 0.0;
                const FaceLocation where = brep_location(*piece, other, trees, loops, &dot);
                bool keep = false, flip = false;
                switch (where) {
                    case FACE_OUTSIDE:
                        keep = op == BOOLEAN_UNION || (op == BOOLEAN_DIFF && from_a);
                        break;
                    case FACE_INSIDE:
                        keep = op == BOOLEAN_INTERSECT || (op == BOOLEAN_DIFF && !from_a);
                        flip = op == BOOLEAN_DIFF;
                        break;
                    case FACE_ON_SURFACE:
                        // Of two coincident pieces facing the same way only A's is kept, so that
                        // the face is written once.
                        if (dot > 0.0)
                            keep = (op == BOOLEAN_UNION || op == BOOLEAN_INTERSECT) && from_a;
                        else
                            keep = op == BOOLEAN_DIFF && from_a;
                        break;
                    case FACE_ON_UNRESOLVED:
                        break;
                }
                piece->m_keep = keep ? KEEP_YES : KEEP_NO;
                piece->m_flip = flip;
            } catch (const InvalidGeometry &e) {
                zu_log("%s", e.what());
                piece->m_keep = KEEP_NO;
            } catch (const AlgorithmError &e) {
                zu_log("%s", e.what());
                piece->m_keep = KEEP_NO;
            }
        }
    }
}

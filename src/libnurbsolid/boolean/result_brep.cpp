// Writing kept face pieces into the output B-rep: loops of 2D curves become trims on edges whose
// 3D curves are the 2D curves pushed up onto the face's surface; loops against their type are
// turned round; the faces one boolean wrote are sewn into one shell.
#include <nurbsolid/boolean_result.h>
#include <nurbsolid/closest_point.h>
#include <nurbsolid/face_curves.h>
#include <nurbsolid/intersect.h>

#include "hermite.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <new>
#include <numeric>
#include <set>
#include <tuple>
#include <vector>

namespace {

constexpr double kZeroTol = 2.3283064365386963e-10;  // 2^-32
constexpr double kBoolTol = 1e-4;
constexpr double kOpenTol = 1e73;

void set_open_tolerances(ON_BrepTrim &t) { t.m_tolerance[0] = t.m_tolerance[1] = kOpenTol; }

// The vertex nearest to p within 2^-32, searched first to last (or last to first), else -1.
int find_vertex(const ON_Brep &brep, const ON_3dPoint &p, bool from_last) {
    const int n = brep.m_V.Count();
    for (int k = 0; k < n; ++k) {
        const int i = from_last ? n - 1 - k : k;
        const ON_BrepVertex &v = brep.m_V[i];
        if (v.m_vertex_index >= 0 && v.point.DistanceTo(p) < kZeroTol) return i;
    }
    return -1;
}

int vertex_at(ON_Brep &brep, const ON_3dPoint &p, bool from_last) {
    const int vi = find_vertex(brep, p, from_last);
    return vi >= 0 ? vi : brep.NewVertex(p, 0.0).m_vertex_index;
}

ON_3dPoint surface_point(const ON_Surface &s, const ON_3dPoint &uv) { return s.PointAt(uv.x, uv.y); }

// The seam side opposite to the one the curve runs along, or not_iso when seams do not apply.
ON_Surface::ISO opposite_seam_side(const ON_Surface &s, const ON_Curve &c) {
    const bool cu = s.IsClosed(0), cv = s.IsClosed(1);
    const ON_Surface::ISO iso = s.IsIsoparametric(c);
    if (cu && iso == ON_Surface::E_iso) return ON_Surface::W_iso;
    if (cu && iso == ON_Surface::W_iso) return ON_Surface::E_iso;
    if (iso == ON_Surface::S_iso && cv) return ON_Surface::N_iso;
    if (cv && iso == ON_Surface::N_iso) return ON_Surface::S_iso;
    return ON_Surface::not_iso;
}

// A boundary trim of the loop running along the opposite seam side against the curve: its
// start meets the curve's end and its end the curve's start, on the other side of the seam.
ON_BrepTrim *seam_partner(ON_Brep &brep, const ON_BrepLoop &loop, const ON_Surface &s, const ON_Curve &c) {
    const ON_Surface::ISO b = opposite_seam_side(s, c);
    if (b == ON_Surface::not_iso) return nullptr;
    const int along = (b == ON_Surface::W_iso || b == ON_Surface::E_iso) ? 1 : 0;
    const int across = 1 - along;
    const ON_3dPoint cs = c.PointAtStart(), ce = c.PointAtEnd();
    const ON_Interval I(cs[along], ce[along]);
    const bool up = b == ON_Surface::N_iso || b == ON_Surface::W_iso;
    if (!(up ? I.IsIncreasing() : I.IsDecreasing())) return nullptr;
    const ON_Interval D = s.Domain(across);
    const double nk = D.NormalizedParameterAt(cs[across]);
    for (int k = 0; k < loop.m_ti.Count(); ++k) {
        ON_BrepTrim *t = brep.Trim(loop.m_ti[k]);
        if (!t || t->m_type != ON_BrepTrim::boundary || s.IsIsoparametric(*t) != b) continue;
        const ON_3dPoint ts = t->PointAtStart(), te = t->PointAtEnd();
        if (std::fabs(I.NormalizedParameterAt(ts[along]) - 1.0) > kBoolTol) continue;
        if (std::fabs(I.NormalizedParameterAt(te[along])) > kBoolTol) continue;
        if (surface_point(s, ts).DistanceTo(surface_point(s, ce)) >= kZeroTol) continue;
        if (surface_point(s, te).DistanceTo(surface_point(s, cs)) >= kZeroTol) continue;
        const double nt = D.NormalizedParameterAt(ts[across]);
        const bool opposite = (std::fabs(nk - 1.0) <= kBoolTol && std::fabs(nt) <= kBoolTol) ||
                              (std::fabs(nk) <= kBoolTol && std::fabs(nt - 1.0) <= kBoolTol);
        if (opposite) return t;
    }
    return nullptr;
}

// The map of a planar surface whose points are affine in (u, v): S(u, v) = o + u du + v dv.
bool affine_surface(const ON_Surface &s, ON_3dPoint &o, ON_3dVector &du, ON_3dVector &dv) {
    if (!s.IsPlanar(nullptr, ON_ZERO_TOLERANCE)) return false;
    const ON_Interval U = s.Domain(0), V = s.Domain(1);
    if (!(U.Length() > 0.0) || !(V.Length() > 0.0)) return false;
    const ON_3dPoint p00 = s.PointAt(U[0], V[0]);
    du = (s.PointAt(U[1], V[0]) - p00) / U.Length();
    dv = (s.PointAt(U[0], V[1]) - p00) / V.Length();
    o = p00 - U[0] * du - V[0] * dv;
    const double size = (U.Length() * du).Length() + (V.Length() * dv).Length();
    for (const double a : {0.25, 0.5, 1.0})
        for (const double b : {0.3, 0.5, 1.0}) {
            const double u = U.ParameterAt(a), v = V.ParameterAt(b);
            if (s.PointAt(u, v).DistanceTo(o + u * du + v * dv) > 1e-12 * (1.0 + size)) return false;
        }
    return true;
}

// The 2D curve carried onto an affine planar surface exactly: the map applied to the control
// points of its NURBS form, weights kept. Null for other surfaces or curves without that form.
ON_Curve *affine_pushup(const ON_Surface &s, const ON_Curve &c) {
    ON_3dPoint o;
    ON_3dVector du, dv;
    if (!affine_surface(s, o, du, dv)) return nullptr;
    ON_NurbsCurve flat;
    if (c.GetNurbForm(flat) <= 0 || flat.m_dim < 2 || flat.m_order < 2 || flat.m_cv_count < flat.m_order) return nullptr;
    auto out = std::make_unique<ON_NurbsCurve>();
    if (!out->Create(3, flat.m_is_rat != 0, flat.m_order, flat.m_cv_count)) return nullptr;
    for (int k = 0; k < flat.KnotCount(); ++k) out->m_knot[k] = flat.m_knot[k];
    for (int i = 0; i < flat.m_cv_count; ++i) {
        const double *cv = flat.CV(i);
        double *q = out->CV(i);
        const double w = flat.m_is_rat ? cv[flat.m_dim] : 1.0;
        for (int k = 0; k < 3; ++k) q[k] = o[k] * w + cv[0] * du[k] + cv[1] * dv[k];
        if (flat.m_is_rat) q[3] = w;
    }
    return out.release();
}

// A point of a 2D curve carried onto the surface, with the surface's derivative along the curve
// on either side of the parameter (they differ at a kink of the curve).
struct PushedPoint {
    double t;
    ON_3dPoint p;
    ON_3dVector before, after;
};

bool pushed_point(const ON_Surface &s, const ON_Curve &c, double t, PushedPoint &out) {
    out.t = t;
    out.p = surface_point(s, c.PointAt(t));
    for (const int side : {-1, 1}) {
        ON_3dPoint q, p;
        ON_3dVector dq, su, sv;
        if (!c.Ev1Der(t, q, dq, side) || !s.Ev1Der(q.x, q.y, p, su, sv)) return false;
        (side < 0 ? out.before : out.after) = dq.x * su + dq.y * sv;
    }
    return true;
}

// How far the push-up of a 2D curve may stray from the surface points of the curve, in space: far
// below the boolean's tolerance, so that edges of two faces cut along one intersection curve
// lie on each other where the vertices of either lie on both.
constexpr double kPushupTol = 1e-9;
constexpr int kMostPushupSpans = 8192;

// The 2D curve carried onto the surface as Hermite cubics on the curve's own parameter, through
// surface points of the curve with the surface's derivatives along it: at the curve's span
// ends, and more where a cubic strays from the surface points between. Null when the surface or
// the curve cannot be evaluated, or the cubics do not come within the tolerance.
ON_Curve *hermite_pushup(const ON_Surface &s, const ON_Curve &c) {
    const ON_Interval d = c.Domain();
    if (!d.IsIncreasing()) return nullptr;
    std::vector<double> start(static_cast<size_t>(std::max(c.SpanCount(), 1) + 1));
    if (start.size() < 2 || !c.GetSpanVector(start.data())) start = {d[0], d[1]};
    std::vector<PushedPoint> pts;
    for (size_t k = 0; k < start.size(); ++k) {
        // Each span of the curve at least in quarters: a cubic through its ends alone can miss
        // what a seam or a pole does to the surface between.
        const int parts = k + 1 < start.size() ? 4 : 1;
        for (int i = 0; i < parts; ++i) {
            const double t = k + 1 < start.size() ? start[k] + (start[k + 1] - start[k]) * i / parts : start[k];
            if (!pts.empty() && !(t > pts.back().t)) continue;
            PushedPoint x;
            if (!pushed_point(s, c, t, x)) return nullptr;
            pts.push_back(x);
        }
    }
    if (pts.size() < 2) return nullptr;
    std::unique_ptr<ON_NurbsCurve> cubic;
    for (int round = 0; round < 40; ++round) {
        std::vector<ON_3dPoint> x;
        std::vector<ON_3dVector> after, before;
        std::vector<double> knots;
        for (const PushedPoint &q : pts) {
            x.push_back(q.p);
            after.push_back(q.after);
            before.push_back(q.before);
            knots.push_back(q.t);
        }
        cubic.reset(hermite_cubic(3, x, after, before, knots));
        std::vector<PushedPoint> next{pts.front()};
        bool added = false;
        for (size_t k = 0; k + 1 < pts.size(); ++k) {
            const double t0 = pts[k].t, t1 = pts[k + 1].t;
            bool strays = false;
            for (const double f : {0.25, 0.5, 0.75}) {
                const double t = t0 + f * (t1 - t0);
                strays = strays || cubic->PointAt(t).DistanceTo(surface_point(s, c.PointAt(t))) > kPushupTol;
            }
            if (strays && t1 - t0 > 1e-12 * d.Length()) {
                PushedPoint m;
                if (!pushed_point(s, c, 0.5 * (t0 + t1), m)) return nullptr;
                next.push_back(m);
                added = true;
            }
            next.push_back(pts[k + 1]);
        }
        if (!added) return cubic.release();
        if (static_cast<int>(next.size()) > kMostPushupSpans) return nullptr;
        pts.swap(next);
    }
    return nullptr;
}

// The 2D curve pushed up onto the surface: an isocurve of it, the curve carried exactly onto an
// affine plane, Hermite cubics following the surface, or, failing them, a polyline through 101
// samples of it. A polyline along an arc strays from the other face's edge by its sag (2e-4 on a
// circle of radius 0.875), and near a cone's apex, where a curve turns within a few steps, by
// more than the sewing's tolerance.
ON_Curve *edge_curve_of(const ON_Surface &s, const ON_Curve &c) {
    if (ON_Curve *pushed = ON_Surface_Pushup(&s, &c, nullptr)) return pushed;
    if (ON_Curve *pushed = affine_pushup(s, c)) return pushed;
    if (ON_Curve *pushed = hermite_pushup(s, c)) return pushed;
    ON_3dPointArray pts;
    const ON_Interval d = c.Domain();
    for (int j = 0; j <= 100; ++j) pts.Append(surface_point(s, c.PointAt(d.ParameterAt(j / 100.0))));
    return new ON_PolylineCurve(pts);
}

}  // namespace

void add_piece_loop(ON_Brep *brep, ON_BrepFace &face, const ON_SimpleArray<ON_Curve *> &curves,
                    ON_BrepLoop::TYPE loop_type) {
    if (!brep || curves.Count() == 0) return;
    ON_BrepLoop &loop = brep->NewLoop(loop_type, face);
    const ON_Surface *F = face.SurfaceOf();
    for (int k = 0; k < curves.Count(); ++k) {
        ON_Curve *c = curves[k];
        if (!c) continue;
        if (!F) {
            delete c;
            continue;
        }
        // A curve running back along a seam side shares the first side's edge.
        if (F->IsClosed(0) || F->IsClosed(1)) {
            if (ON_BrepTrim *partner = seam_partner(*brep, loop, *F, *c)) {
                ON_BrepEdge *edge = partner->Edge();
                const int c2i = brep->AddTrimCurve(c);
                if (edge) {
                    set_open_tolerances(brep->NewTrim(*edge, true, loop, c2i));
                    continue;
                }
            }
        }
        ON_Curve *C = edge_curve_of(*F, *c);
        const ON_3dPoint cs = surface_point(*F, c->PointAtStart());
        const ON_3dPoint ce = surface_point(*F, c->PointAtEnd());
        if (C->BoundingBox().Diagonal().Length() < kZeroTol) {
            // A side collapsed to a point: a singular trim at a shared vertex.
            const int vi = vertex_at(*brep, C->PointAtStart(), true);
            const int c2i = brep->AddTrimCurve(c);
            set_open_tolerances(brep->NewSingularTrim(brep->m_V[vi], loop, F->IsIsoparametric(*c), c2i));
            delete C;
            continue;
        }
        int v0;
        if (loop.m_ti.Count() == 0 || brep->m_T.Count() == 0)
            v0 = vertex_at(*brep, cs, false);
        else
            v0 = brep->m_T[brep->m_T.Count() - 1].m_vi[1];
        if (!brep->Vertex(v0)) v0 = vertex_at(*brep, cs, false);
        const int v1 = C->IsClosed() ? v0 : vertex_at(*brep, ce, false);
        const int c3i = brep->AddEdgeCurve(C);
        const int c2i = brep->AddTrimCurve(c);
        ON_BrepEdge &edge = brep->NewEdge(brep->m_V[v0], brep->m_V[v1], c3i, nullptr, kOpenTol);
        set_open_tolerances(brep->NewTrim(edge, false, loop, c2i));
    }
}

void orient_result_loops(ON_Brep *brep) {
    if (!brep) return;
    std::map<int, int> curve_copy, edge_copy;
    std::set<int> replaced_edges;
    for (int fi = 0; fi < brep->m_F.Count(); ++fi) {
        const ON_BrepFace &face = brep->m_F[fi];
        if (face.m_face_index < 0) continue;
        for (int l = 0; l < face.m_li.Count(); ++l) {
            ON_BrepLoop *loop = brep->Loop(face.m_li[l]);
            if (!loop || (loop->m_type != ON_BrepLoop::outer && loop->m_type != ON_BrepLoop::inner)) continue;
            const int d = brep->LoopDirection(*loop);
            const bool wrong =
                (loop->m_type == ON_BrepLoop::outer && d == -1) || (loop->m_type == ON_BrepLoop::inner && d == 1);
            if (!wrong) continue;
            for (int k = 0; k < loop->m_ti.Count(); ++k) {
                ON_BrepTrim *t = brep->Trim(loop->m_ti[k]);
                if (!t) continue;
                // The 2D curve: a reversed copy, made once per curve.
                const auto cc = curve_copy.find(t->m_c2i);
                if (cc != curve_copy.end()) {
                    t->ChangeTrimCurve(cc->second);
                } else if (t->m_c2i >= 0 && t->m_c2i < brep->m_C2.Count() && brep->m_C2[t->m_c2i]) {
                    const int old = t->m_c2i;
                    const int copy = brep->AddTrimCurve(brep->m_C2[old]->DuplicateCurve());
                    curve_copy[old] = copy;
                    t->ChangeTrimCurve(copy);
                    t->Reverse();
                }
                // The edge: a reversed copy, made once per edge.
                ON_BrepEdge *e = t->Edge();
                if (!e) continue;
                const auto ec = edge_copy.find(e->m_edge_index);
                if (ec != edge_copy.end()) {
                    const bool rev = t->m_bRev3d;
                    t->RemoveFromEdge(false, false);
                    t->AttachToEdge(ec->second, rev);
                } else {
                    const int old = e->m_edge_index;
                    const int v0 = e->m_vi[0], v1 = e->m_vi[1];
                    const ON_Interval dom = e->ProxyCurveDomain();
                    const double tol = e->m_tolerance;
                    const ON_Curve *c3 = e->EdgeCurveOf();
                    if (!c3 || !brep->Vertex(v0) || !brep->Vertex(v1)) continue;
                    const int c3i = brep->AddEdgeCurve(c3->DuplicateCurve());
                    ON_BrepEdge &ne = brep->NewEdge(brep->m_V[v0], brep->m_V[v1], c3i, &dom, tol);
                    if (ne.m_edge_index < 0) continue;
                    edge_copy[old] = ne.m_edge_index;
                    replaced_edges.insert(old);
                    const bool rev = t->m_bRev3d;
                    t->RemoveFromEdge(false, false);
                    t->AttachToEdge(ne.m_edge_index, rev);
                    ne.Reverse();
                }
            }
            loop->m_ti.Reverse();
        }
    }
    // An edge whose every trim moved to its copy would be left hanging without a trim.
    for (const int ei : replaced_edges)
        if (ON_BrepEdge *e = brep->Edge(ei); e && e->m_ti.Count() == 0) brep->DeleteEdge(*e, false);
}

// ---- sewing ----

namespace {

// Parameter of the trim whose surface point lies nearest p: sampled, then narrowed.
double trim_param_nearest(const ON_Surface &s, const ON_Curve &trim, const ON_3dPoint &p) {
    return face_curve_param_nearest(s, trim, p);
}

// Parameter of the curve nearest p when the curve passes within tol of it, else unset.
double curve_param_near(const ON_Curve &c, const ON_3dPoint &p, double tol) {
    ON_ClassArray<ON_PX_EVENT> ev;
    if (!ON_Intersect(p, c, ev, tol) || ev.Count() == 0) return ON_UNSET_VALUE;
    return ev[0].m_paramB.x;
}

double chord_length(const ON_Curve &c) {
    const ON_Interval d = c.Domain();
    double len = 0.0;
    ON_3dPoint prev = c.PointAt(d[0]);
    for (int i = 1; i <= 32; ++i) {
        const ON_3dPoint q = c.PointAt(d.ParameterAt(i / 32.0));
        len += q.DistanceTo(prev);
        prev = q;
    }
    return len;
}

constexpr int kSplitPasses = 8;
// Trims whose ends lie closer than this meet already.
constexpr double kJointRounding = 1e-12;
// Gaps between crossings this short are roundings of where they meet, far under the tolerance.
constexpr double kRoundingGap = 1e-8;

class Sewing {
public:
    Sewing(ON_Brep &brep, int first_face) : b_(brep), first_face_(first_face) {}

    void run() {
        collect();
        merge_vertices();
        // Each pass cuts edges at the vertices near them; a cut can bring a piece near another
        // vertex, so passes repeat, but only a few times: pieces that keep being cut near the
        // same vertices (curves straying by about the tolerance) would repeat for ever. What is
        // left unsplit shows as an open edge, which the result's checks refuse.
        for (int pass = 0; pass < kSplitPasses && split_edges_at_vertices(); ++pass) {
        }
        merge_coincident_edges();
        drop_short_edges();
        close_loop_joints();
        join_open_edges();
        set_trim_types();
        b_.Compact();
    }

private:
    void collect() {
        std::set<int> es, vs;
        for (int fi = first_face_; fi < b_.m_F.Count(); ++fi) {
            const ON_BrepFace &f = b_.m_F[fi];
            if (f.m_face_index < 0) continue;
            for (int l = 0; l < f.m_li.Count(); ++l) {
                const ON_BrepLoop *loop = b_.Loop(f.m_li[l]);
                if (!loop) continue;
                for (int k = 0; k < loop->m_ti.Count(); ++k) {
                    const ON_BrepTrim *t = b_.Trim(loop->m_ti[k]);
                    if (!t) continue;
                    trims_.push_back(t->m_trim_index);
                    for (int s = 0; s < 2; ++s)
                        if (t->m_vi[s] >= 0) vs.insert(t->m_vi[s]);
                    if (const ON_BrepEdge *e = t->Edge()) {
                        es.insert(e->m_edge_index);
                        for (int s = 0; s < 2; ++s)
                            if (e->m_vi[s] >= 0) vs.insert(e->m_vi[s]);
                    }
                }
            }
        }
        edges_.assign(es.begin(), es.end());
        verts_.assign(vs.begin(), vs.end());
    }

    // Vertices within 1e-4 of each other become the lowest-numbered one of their cluster, whose
    // tolerance grows to the largest distance it absorbs.
    // Calls near(i, j), i < j, for every pair of entries of verts_ whose points lie within `reach`
    // of each other along x, and so for every pair within `reach`: the points swept in order of
    // x. Every pair when a coordinate is not a number. The unions made of the pairs do not
    // depend on their order: each part's root is its least entry.
    template <class Near>
    void near_pairs(double reach, const Near &near) const {
        const size_t n = verts_.size();
        std::vector<size_t> order(n);
        std::iota(order.begin(), order.end(), 0);
        bool finite = true;
        for (size_t i = 0; i < n; ++i) finite = finite && std::isfinite(b_.m_V[verts_[i]].point.x);
        if (!finite) {
            for (size_t i = 0; i < n; ++i)
                for (size_t j = i + 1; j < n; ++j) near(i, j);
            return;
        }
        const auto x = [&](size_t i) { return b_.m_V[verts_[i]].point.x; };
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return x(a) < x(b); });
        for (size_t a = 0; a < n; ++a)
            for (size_t b = a + 1; b < n && x(order[b]) - x(order[a]) <= reach; ++b)
                near(std::min(order[a], order[b]), std::max(order[a], order[b]));
    }

    void merge_vertices() {
        const size_t n = verts_.size();
        std::vector<size_t> parent(n);
        std::iota(parent.begin(), parent.end(), 0);
        auto root = [&](size_t i) {
            while (parent[i] != i) i = parent[i] = parent[parent[i]];
            return i;
        };
        const auto unite = [&](size_t i, size_t j) {
            const size_t ri = root(i), rj = root(j);
            if (ri != rj) parent[std::max(ri, rj)] = std::min(ri, rj);
        };
        const auto distance = [&](size_t i, size_t j) {
            return b_.m_V[verts_[i]].point.DistanceTo(b_.m_V[verts_[j]].point);
        };
        // Vertices of exact curves that meet lie within a rounding of each other.
        near_pairs(kExactMeet, [&](size_t i, size_t j) {
            if (distance(i, j) <= kExactMeet) unite(i, j);
        });
        // Where two faces have an edge each between the same two of those, however short (the
        // end of a face a little off a seam cuts a sliver there), the edge is a side of both
        // and its ends stay apart.
        std::vector<size_t> meet(n);
        for (size_t i = 0; i < n; ++i) meet[i] = root(i);
        std::map<int, size_t> slot;
        for (size_t i = 0; i < n; ++i) slot[verts_[i]] = i;
        std::map<std::pair<size_t, size_t>, int> edges_between;
        for (const int ei : edges_) {
            const ON_BrepEdge &e = b_.m_E[ei];
            if (e.m_edge_index < 0 || !slot.count(e.m_vi[0]) || !slot.count(e.m_vi[1])) continue;
            const size_t a = meet[slot[e.m_vi[0]]], c = meet[slot[e.m_vi[1]]];
            if (a != c) ++edges_between[{std::min(a, c), std::max(a, c)}];
        }
        const auto shared_edge = [&](size_t i, size_t j) {
            const size_t a = meet[i], c = meet[j];
            const auto it = edges_between.find({std::min(a, c), std::max(a, c)});
            return it != edges_between.end() && it->second >= 2;
        };
        near_pairs(kBoolTol, [&](size_t i, size_t j) {
            if (distance(i, j) <= kBoolTol && !shared_edge(i, j)) unite(i, j);
        });
        std::map<int, int> to;
        for (size_t i = 0; i < n; ++i) {
            const int rep = verts_[root(i)];
            if (rep == verts_[i]) continue;
            to[verts_[i]] = rep;
            ON_BrepVertex &rv = b_.m_V[rep];
            const double d = rv.point.DistanceTo(b_.m_V[verts_[i]].point);
            if (rv.m_tolerance == ON_UNSET_VALUE || rv.m_tolerance < d) rv.m_tolerance = d;
        }
        if (to.empty()) return;
        auto map = [&](int &vi) {
            const auto it = to.find(vi);
            if (it != to.end()) vi = it->second;
        };
        const std::set<int> eset(edges_.begin(), edges_.end());
        for (const int vi : verts_) {
            ON_SimpleArray<int> &ei = b_.m_V[vi].m_ei;
            for (int k = ei.Count() - 1; k >= 0; --k)
                if (eset.count(ei[k])) ei.Remove(k);
        }
        for (const int ei : edges_) {
            ON_BrepEdge &e = b_.m_E[ei];
            map(e.m_vi[0]);
            map(e.m_vi[1]);
        }
        for (const int ti : trims_) {
            ON_BrepTrim &t = b_.m_T[ti];
            map(t.m_vi[0]);
            map(t.m_vi[1]);
        }
        for (const int ei : edges_) link_edge_vertices(ei);
        std::vector<int> kept;
        for (const int vi : verts_)
            if (!to.count(vi)) kept.push_back(vi);
        verts_ = kept;
    }

    void link_edge_vertices(int ei) {
        const ON_BrepEdge &e = b_.m_E[ei];
        b_.m_V[e.m_vi[0]].m_ei.Append(ei);
        if (e.m_vi[1] != e.m_vi[0]) b_.m_V[e.m_vi[1]].m_ei.Append(ei);
    }

    // One pass: every edge that passes near a vertex away from its ends is cut there. Near is
    // within 1e-4, or a thousandth of the edge's size: intersection curves stray from the
    // surfaces they lie on, and so from the vertices of the faces they meet, by more than the
    // tolerance.
    bool split_edges_at_vertices() {
        bool any = false;
        // Each entry's grown box and tolerance, found at its first test in the pass and again
        // after its edge is cut: the pass tests every vertex against every edge.
        struct Reach {
            bool known = false;
            ON_BoundingBox box;
            double tol = 0.0;
        };
        std::vector<Reach> reach;
        for (const int vi : verts_) {
            const ON_3dPoint p = b_.m_V[vi].point;
            // A vertex where exact curves alone meet (a hole's rim circle, cut in halves) lies
            // where it is: beside a line by more than a rounding, it is a feature of its own.
            const bool exact_vertex = exact_curves_meet_at(vi);
            for (size_t k = 0; k < edges_.size(); ++k) {
                ON_BrepEdge &e = b_.m_E[edges_[k]];
                if (e.m_edge_index < 0 || e.m_vi[0] == vi || e.m_vi[1] == vi) continue;
                if (reach.size() <= k) reach.resize(edges_.size());
                Reach &r = reach[k];
                if (!r.known) {
                    r.box = e.BoundingBox();
                    // Lines lie where their faces meet, exactly: a vertex beside one by more than
                    // the tolerance is a feature of its own (a face just off the edge), not a
                    // stray end of a fitted curve, and must not cut it.
                    r.tol = is_line(k) ? kBoolTol : std::max(kBoolTol, 1e-3 * r.box.Diagonal().Length());
                    r.box.m_min -= ON_3dVector(r.tol, r.tol, r.tol);
                    r.box.m_max += ON_3dVector(r.tol, r.tol, r.tol);
                    r.known = true;
                }
                const double tol = exact_vertex && is_line(k) ? kExactMeet : r.tol;
                if (!r.box.IsPointIn(p)) continue;
                const double t = curve_param_near(e, p, tol);
                if (t == ON_UNSET_VALUE) continue;
                if (e.PointAtStart().DistanceTo(p) <= kBoolTol || e.PointAtEnd().DistanceTo(p) <= kBoolTol) continue;
                // A vertex beside an end, off the edge, would cut a piece shorter than the
                // tolerance; one beside the end rather than beside the edge (nearer the end along
                // the edge than it is to the edge) is another corner, not one on the edge:
                // cutting there would leave a sliver and move the end onto it.
                const ON_3dPoint foot = e.PointAt(t);
                const double off = foot.DistanceTo(p);
                const double along = std::min(foot.DistanceTo(e.PointAtStart()), foot.DistanceTo(e.PointAtEnd()));
                if (along <= kBoolTol || (off > kBoolTol && along < off)) continue;
                if (split_edge(edges_[k], vi, t)) {
                    any = true;
                    reach[k].known = false;
                }
            }
        }
        return any;
    }

    // Whether every edge at the vertex is a line or an arc of a circle.
    bool exact_curves_meet_at(int vi) const {
        const ON_BrepVertex &v = b_.m_V[vi];
        if (v.m_ei.Count() == 0) return false;
        for (int k = 0; k < v.m_ei.Count(); ++k) {
            const ON_BrepEdge *e = b_.Edge(v.m_ei[k]);
            const ON_Curve *c = e ? e->EdgeCurveOf() : nullptr;
            if (!c || !(c->IsLinear(kExactTol) || is_arc(*c))) return false;
        }
        return true;
    }

    // Whether the curve lies on the circle through its points at a third and two thirds of its
    // domain and its end, to kExactTol.
    static bool is_arc(const ON_Curve &c) {
        const ON_Interval d = c.Domain();
        const ON_Circle circle(c.PointAt(d.ParameterAt(1.0 / 3)), c.PointAt(d.ParameterAt(2.0 / 3)), c.PointAt(d[1]));
        if (!circle.IsValid()) return false;
        for (int i = 0; i <= 16; ++i) {
            const ON_3dPoint q = c.PointAt(d.ParameterAt(i / 16.0));
            if (std::fabs(q.DistanceTo(circle.Center()) - circle.Radius()) > kExactTol ||
                std::fabs(circle.plane.DistanceTo(q)) > kExactTol)
                return false;
        }
        return true;
    }

    // Whether entry k of edges_ is a line, remembered per entry (edges a cut adds included).
    bool is_line(size_t k) {
        while (lines_.size() <= k) {
            const ON_Curve *c = b_.m_E[edges_[lines_.size()]].EdgeCurveOf();
            lines_.push_back(c && c->IsLinear(kExactTol));
        }
        return lines_[k];
    }

    bool split_edge(int ei, int vi, double t) {
        ON_BrepEdge &e = b_.m_E[ei];
        const ON_Interval d = e.Domain();
        if (!(t > d[0] && t < d[1])) return false;
        std::unique_ptr<ON_Curve> whole(e.DuplicateCurve());
        if (!whole) return false;
        std::unique_ptr<ON_Curve> c0, c1;
        try {
            c0.reset(sub_curve(whole.get(), d[0], t));
            c1.reset(sub_curve(whole.get(), t, d[1]));
        } catch (const InvalidInterval &) {
            return false;
        }
        if (!c0 || !c1) return false;
        // Cut the trims' 2D curves at the vertex first, so that nothing changes on failure.
        struct TrimCut {
            int ti;
            std::unique_ptr<ON_Curve> first, second;
        };
        std::vector<TrimCut> cuts;
        for (int k = 0; k < e.m_ti.Count(); ++k) {
            const ON_BrepTrim *tr = b_.Trim(e.m_ti[k]);
            const ON_Curve *c2 = tr ? tr->TrimCurveOf() : nullptr;
            const ON_Surface *s = tr ? tr->SurfaceOf() : nullptr;
            if (!c2 || !s) return false;
            std::unique_ptr<ON_Curve> c2w(tr->DuplicateCurve());
            if (!c2w) return false;
            const double s_at = trim_param_nearest(*s, *c2w, b_.m_V[vi].point);
            const ON_Interval td = c2w->Domain();
            if (!(s_at > td[0] && s_at < td[1])) return false;
            TrimCut cut{tr->m_trim_index, nullptr, nullptr};
            try {
                cut.first.reset(sub_curve(c2w.get(), td[0], s_at));
                cut.second.reset(sub_curve(c2w.get(), s_at, td[1]));
            } catch (const InvalidInterval &) {
                return false;
            }
            if (!cut.first || !cut.second) return false;
            cuts.push_back(std::move(cut));
        }
        // The edge keeps the first part; a new edge takes the rest.
        const int end_vi = e.m_vi[1];
        const double tol = e.m_tolerance;
        const int c3a = b_.AddEdgeCurve(c0.release());
        const int c3b = b_.AddEdgeCurve(c1.release());
        e.m_c3i = c3a;
        e.SetProxyCurve(b_.m_C3[c3a]);
        e.m_vi[1] = vi;
        ON_SimpleArray<int> &end_ei = b_.m_V[end_vi].m_ei;
        for (int k = end_ei.Count() - 1; k >= 0; --k)
            if (end_ei[k] == ei) {
                end_ei.Remove(k);
                break;
            }
        if (e.m_vi[0] != vi) b_.m_V[vi].m_ei.Append(ei);
        if (e.m_vi[0] == end_vi) b_.m_V[end_vi].m_ei.Append(ei);
        ON_BrepEdge &ne = b_.NewEdge(b_.m_V[vi], b_.m_V[end_vi], c3b, nullptr, tol);
        const int nei = ne.m_edge_index;
        edges_.push_back(nei);
        for (auto &cut : cuts) {
            ON_BrepTrim &tr = b_.m_T[cut.ti];
            const bool rev = tr.m_bRev3d;
            const int li = tr.m_li;
            // A trim along the edge runs first on the kept part; a trim against it first on the new one.
            const int first_edge = rev ? nei : ei, second_edge = rev ? ei : nei;
            tr.RemoveFromEdge(false, false);
            tr.ChangeTrimCurve(b_.AddTrimCurve(cut.first.release()));
            tr.AttachToEdge(first_edge, rev);
            const int c2b = b_.AddTrimCurve(cut.second.release());
            ON_BrepTrim &nt = b_.NewTrim(b_.m_E[second_edge], rev, c2b);
            nt.m_type = tr.m_type;
            nt.m_iso = tr.m_iso;
            nt.m_tolerance[0] = tr.m_tolerance[0];
            nt.m_tolerance[1] = tr.m_tolerance[1];
            nt.m_li = li;
            if (ON_BrepLoop *loop = b_.Loop(li)) {
                for (int k = 0; k < loop->m_ti.Count(); ++k)
                    if (loop->m_ti[k] == cut.ti) {
                        loop->m_ti.Insert(k + 1, nt.m_trim_index);
                        break;
                    }
            }
            trims_.push_back(nt.m_trim_index);
        }
        return true;
    }

    // Edges shorter than the tolerance: stray ends of fitted curves, unless two faces share the
    // edge and run along it opposite ways, as faces of a solid do: then it is a stretch of both
    // their loops (an operand's edge from its corner to where a curve crosses it just beside the
    // corner), kept, or the loops would gap by its length. A loop running out and back along an
    // edge of a rounding's length, one trim right after the other (a bridge across a gap of
    // 3e-10 where two crossings meet), is no such stretch: the pair encloses nothing. One out
    // and back along a longer edge is left to the checks, a sign of a piece wrongly cut.
    bool shared_as_in_a_solid(const ON_BrepEdge &e) const {
        if (e.m_ti.Count() != 2) return false;
        const ON_BrepTrim *t0 = b_.Trim(e.m_ti[0]), *t1 = b_.Trim(e.m_ti[1]);
        const ON_BrepFace *f0 = t0 ? t0->Face() : nullptr, *f1 = t1 ? t1->Face() : nullptr;
        if (f0 && f1 && chord_length(e) < kRoundingGap && out_and_back(*t0, *t1)) return false;
        return f0 && f1 && (t0->m_bRev3d != f0->m_bRev) != (t1->m_bRev3d != f1->m_bRev);
    }

    // Whether the two trims follow each other in one loop.
    bool out_and_back(const ON_BrepTrim &a, const ON_BrepTrim &b) const {
        if (a.m_li < 0 || a.m_li != b.m_li) return false;
        const ON_BrepLoop &loop = b_.m_L[a.m_li];
        const int n = loop.m_ti.Count();
        for (int k = 0; k < n; ++k) {
            const int here = loop.m_ti[k], next = loop.m_ti[(k + 1) % n];
            if ((here == a.m_trim_index && next == b.m_trim_index) || (here == b.m_trim_index && next == a.m_trim_index))
                return true;
        }
        return false;
    }

    // A trim dropped with its short edge leaves a gap of its length in the loop, and trims
    // meeting at a vertex end a rounding apart: each trim starts where the one before it ends,
    // so that the result's loops are whole curves to a later boolean cutting its faces again.
    // Of the two, the one whose span at the joint is the shorter moves its end: a curve swings
    // over the whole of the span it moves, and an operand's straight edge swung across the gap
    // from a fitted curve ending just short of it loses a sliver of the face along all its length.
    // Two straight trims both move their ends to where their lines meet, where that lies near both.
    void close_loop_joints() {
        for (int li = 0; li < b_.m_L.Count(); ++li) {
            ON_BrepLoop &loop = b_.m_L[li];
            const int n = loop.m_ti.Count();
            if (loop.m_loop_index < 0 || loop.m_fi < first_face_) continue;
            bool moved = false;
            for (int k = 0; k < n; ++k) {
                ON_BrepTrim *before = b_.Trim(loop.m_ti[k]);
                ON_BrepTrim *after = b_.Trim(loop.m_ti[(k + 1) % n]);
                if (!before || !after || before == after || !before->TrimCurveOf() || !after->TrimCurveOf()) continue;
                const ON_3dPoint end = before->PointAtEnd(), start = after->PointAtStart();
                const double gap = end.DistanceTo(start);
                if (!(gap > kJointRounding && gap <= kBoolTol)) continue;
                const bool movable_after = own_curve(*after), movable_before = own_curve(*before);
                ON_3dPoint meet;
                if (movable_before && movable_after && lines_meet_near(*before, *after, meet)) {
                    ON_Curve *b = curve_to_move(*before);
                    ON_Curve *a = b && b->SetEndPoint(meet) ? curve_to_move(*after) : nullptr;
                    if (a && a->SetStartPoint(meet)) {
                        before->m_pbox = before->BoundingBox();
                        after->m_pbox = after->BoundingBox();
                        moved = true;
                        continue;
                    }
                    if (b) b->SetEndPoint(end);
                }
                if (movable_before && (!movable_after || end_span(*before, false) < end_span(*after, true))) {
                    if (ON_Curve *c = curve_to_move(*before); c && c->SetEndPoint(start)) {
                        before->m_pbox = before->BoundingBox();
                        moved = true;
                    }
                } else if (movable_after) {
                    if (ON_Curve *c = curve_to_move(*after); c && c->SetStartPoint(end)) {
                        after->m_pbox = after->BoundingBox();
                        moved = true;
                    }
                }
            }
            if (moved) loop.m_pbox = loop.BoundingBox();
        }
    }

    // Where two straight trims that gap at a joint would meet, each carried on along its own line:
    // within the tolerance of both ends, and short of where either starts over. Moved there,
    // neither swings across the face (a side of a box cut off just where it comes within the
    // tolerance of the other box's edge, the short edge between the two cuts dropped).
    static bool lines_meet_near(const ON_BrepTrim &before, const ON_BrepTrim &after, ON_3dPoint &meet) {
        const ON_Curve *cb = before.TrimCurveOf(), *ca = after.TrimCurveOf();
        if (!cb || !ca || !cb->IsLinear(kExactTol) || !ca->IsLinear(kExactTol)) return false;
        const ON_2dPoint b0(cb->PointAtStart()), b1(cb->PointAtEnd()), a0(ca->PointAtStart()), a1(ca->PointAtEnd());
        const ON_2dVector db = b1 - b0, da = a1 - a0;
        const double cross = db.x * da.y - db.y * da.x;
        // Lines within a thousandth of a radian of each other meet nowhere near the gap.
        if (!(std::fabs(cross) > 1e-3 * db.Length() * da.Length())) return false;
        const ON_2dVector w = a0 - b1;
        const ON_2dPoint m = b1 + db * ((w.x * da.y - w.y * da.x) / cross);
        if (m.DistanceTo(b1) > kBoolTol || m.DistanceTo(a0) > kBoolTol) return false;
        if (!((m - b0) * db > 0.0 && (a1 - m) * da > 0.0)) return false;
        meet = ON_3dPoint(m.x, m.y, 0.0);
        return true;
    }

    // Whether the trim runs along the whole of its 2D curve, its own way.
    bool own_curve(const ON_BrepTrim &t) const {
        const ON_Curve *c = t.m_c2i >= 0 ? b_.m_C2[t.m_c2i] : nullptr;
        return c && !t.ProxyCurveIsReversed() && t.ProxyCurveDomain() == c->Domain();
    }

    // The trim's 2D curve, to move an end of: a curve another trim shares is copied first.
    ON_Curve *curve_to_move(ON_BrepTrim &t) {
        bool shared = false;
        for (int ti = 0; ti < b_.m_T.Count() && !shared; ++ti)
            shared = ti != t.m_trim_index && b_.m_T[ti].m_c2i == t.m_c2i;
        if (shared) {
            ON_Curve *copy = b_.m_C2[t.m_c2i]->DuplicateCurve();
            if (!copy) return nullptr;
            t.ChangeTrimCurve(b_.AddTrimCurve(copy));
        }
        return b_.m_C2[t.m_c2i];
    }

    // The chord of the trim's first span (at_start) or last.
    static double end_span(const ON_BrepTrim &t, bool at_start) {
        const ON_Curve *c = t.TrimCurveOf();
        const int spans = c->SpanCount();
        if (spans < 1) return 0.0;
        std::vector<double> knots(static_cast<size_t>(spans) + 1);
        if (!c->GetSpanVector(knots.data())) return 0.0;
        const double a = at_start ? knots[0] : knots[static_cast<size_t>(spans) - 1];
        const double b = at_start ? knots[1] : knots[static_cast<size_t>(spans)];
        return c->PointAt(a).DistanceTo(c->PointAt(b));
    }

    void drop_short_edges() {
        for (const int ei : edges_) {
            ON_BrepEdge &e = b_.m_E[ei];
            if (e.m_edge_index < 0 || e.m_vi[0] != e.m_vi[1] || shared_as_in_a_solid(e) ||
                chord_length(e) >= kBoolTol)
                continue;
            while (e.m_ti.Count() > 0) {
                ON_BrepTrim *t = b_.Trim(e.m_ti[0]);
                if (!t) {
                    e.m_ti.Remove(0);
                    continue;
                }
                b_.DeleteTrim(*t, false);
            }
            b_.DeleteEdge(e, false);
        }
    }

    // The curves of two edges on the same two vertices agree when samples of each lie near the
    // other: within 1e-4, or within a hundredth of the edges' size, as intersection curves stray
    // from the surfaces they lie on by more than the tolerance. Edges between the same vertices
    // that differ, the two arcs of a circle cut at two points say, lie far apart.
    static bool curves_agree(const ON_Curve &a, const ON_Curve &b, double least = kBoolTol) {
        return curves_gap(a, b, least) >= 0.0;
    }

    // The widest gap between samples of either curve and the other, where the curves agree; -1
    // where they do not.
    static double curves_gap(const ON_Curve &a, const ON_Curve &b, double least = kBoolTol) {
        const double size = std::max(a.BoundingBox().Diagonal().Length(), b.BoundingBox().Diagonal().Length());
        const double tol = std::max(least, 0.01 * size);
        double gap = 0.0;
        for (const ON_Curve *x : {&a, &b}) {
            const ON_Curve *y = x == &a ? &b : &a;
            // One tree of y serves every point of x.
            std::unique_ptr<Subcurve> tree;
            try {
                tree.reset(make_subcurve_root(*y, nullptr));
            } catch (const std::bad_alloc &) {
                // Without it each point builds a tree of its own.
            }
            const ON_Interval d = x->Domain();
            for (int i = 1; i < 8; ++i) {
                ON_ClassArray<ON_PX_EVENT> ev;
                if (!ON_Intersect(x->PointAt(d.ParameterAt(i / 8.0)), *y, ev, tol, nullptr, tree.get()) || ev.Count() == 0)
                    return -1.0;
                gap = std::max(gap, 2 * ev[0].m_radius);
            }
        }
        return gap;
    }

    // Whether a trim of one edge and a trim of the other pass the test.
    template <class Test> bool some_trims(const ON_BrepEdge &x, const ON_BrepEdge &y, Test test) const {
        for (int i = 0; i < x.m_ti.Count(); ++i)
            for (int k = 0; k < y.m_ti.Count(); ++k) {
                const ON_BrepTrim *s = b_.Trim(x.m_ti[i]), *t = b_.Trim(y.m_ti[k]);
                if (s && t && test(*s, *t)) return true;
            }
        return false;
    }

    // Whether a trim of each edge lies on one face.
    bool same_face(const ON_BrepEdge &x, const ON_BrepEdge &y) const {
        return some_trims(x, y, [](const ON_BrepTrim &s, const ON_BrepTrim &t) { return s.Face() && s.Face() == t.Face(); });
    }

    // Whether a trim of one edge and a trim of the other lie in one face at one place: joined,
    // the face would run along the edge twice, there and back, with no seam of its surface
    // between (short stretches of one loop whose ends the vertices' merge made one).
    bool run_in_place(const ON_BrepEdge &a, const ON_BrepEdge &c) const {
        return some_trims(a, c, [&](const ON_BrepTrim &s, const ON_BrepTrim &t) { return trims_in_place(b_, s, t); });
    }

    void merge_coincident_edges() {
        std::map<std::pair<int, int>, std::vector<int>> by_ends;
        for (const int ei : edges_) {
            const ON_BrepEdge &e = b_.m_E[ei];
            if (e.m_edge_index < 0) continue;
            by_ends[{std::min(e.m_vi[0], e.m_vi[1]), std::max(e.m_vi[0], e.m_vi[1])}].push_back(ei);
        }
        for (auto &[ends, list] : by_ends) {
            // Where more than two edges agree on the same vertices (a seam and a crossing closer
            // to it than the tolerance, each with a copy from the face between them), edges of
            // two faces merge before edges of one face, the nearest pairs of two faces first.
            std::vector<std::tuple<bool, double, size_t, size_t>> pairs;
            for (size_t i = 0; i < list.size(); ++i)
                for (size_t j = i + 1; j < list.size(); ++j) {
                    const ON_BrepEdge &x = b_.m_E[list[i]], &y = b_.m_E[list[j]];
                    if (x.m_edge_index < 0 || y.m_edge_index < 0 || x.m_ti.Count() + y.m_ti.Count() > 2 ||
                        run_in_place(x, y))
                        continue;
                    const double gap = curves_gap(x, y);
                    if (gap < 0.0) continue;
                    const bool one_face = list.size() > 2 && same_face(x, y);
                    pairs.emplace_back(one_face, list.size() > 2 && !one_face ? gap : 0.0, i, j);
                }
            std::stable_sort(pairs.begin(), pairs.end(), [](const auto &p, const auto &q) {
                return std::tie(std::get<0>(p), std::get<1>(p)) < std::tie(std::get<0>(q), std::get<1>(q));
            });
            for (const auto &[one_face, gap, i, j] : pairs) {
                ON_BrepEdge &keep = b_.m_E[list[i]];
                ON_BrepEdge &gone = b_.m_E[list[j]];
                if (keep.m_edge_index < 0 || gone.m_edge_index < 0) continue;
                if (keep.m_ti.Count() + gone.m_ti.Count() > 2) continue;
                bool same;
                if (keep.m_vi[0] != keep.m_vi[1]) {
                    same = keep.m_vi[0] == gone.m_vi[0];
                } else {
                    const ON_3dPoint q = gone.PointAt(gone.Domain().ParameterAt(0.25));
                    same = q.DistanceTo(keep.PointAt(keep.Domain().ParameterAt(0.25))) <=
                           q.DistanceTo(keep.PointAt(keep.Domain().ParameterAt(0.75)));
                }
                while (gone.m_ti.Count() > 0) {
                    ON_BrepTrim *t = b_.Trim(gone.m_ti[0]);
                    if (!t) {
                        gone.m_ti.Remove(0);
                        continue;
                    }
                    const bool rev = same ? t->m_bRev3d : !t->m_bRev3d;
                    t->RemoveFromEdge(false, false);
                    t->AttachToEdge(keep.m_edge_index, rev);
                }
                b_.DeleteEdge(gone, false);
            }
        }
    }

    // Every edge and trim on vertex `from` moves to vertex `to`, whose tolerance grows to cover it.
    void replace_vertex(int from, int to) {
        if (from == to) return;
        ON_BrepVertex &tv = b_.m_V[to];
        const double d = tv.point.DistanceTo(b_.m_V[from].point);
        if (tv.m_tolerance == ON_UNSET_VALUE || tv.m_tolerance < d) tv.m_tolerance = d;
        for (const int ei : edges_) {
            ON_BrepEdge &e = b_.m_E[ei];
            if (e.m_edge_index < 0 || (e.m_vi[0] != from && e.m_vi[1] != from)) continue;
            for (int s = 0; s < 2; ++s)
                if (e.m_vi[s] == from) e.m_vi[s] = to;
            tv.m_ei.Append(ei);
        }
        b_.m_V[from].m_ei.Empty();
        for (const int ti : trims_) {
            ON_BrepTrim &t = b_.m_T[ti];
            if (t.m_trim_index < 0) continue;
            for (int s = 0; s < 2; ++s)
                if (t.m_vi[s] == from) t.m_vi[s] = to;
        }
    }

    // Edges still on one face whose curves agree and whose ends lie near each other, though
    // farther apart than the vertices were merged: where two surfaces meet at a shallow angle,
    // the ends of their intersection curve, placed on each face from its own parameters, stray
    // along the surfaces by many times the tolerance. Their ends become one vertex each and the
    // edges one edge. Only edges that would leave the shell open are touched.
    void join_open_edges() {
        std::vector<int> open;
        for (const int ei : edges_)
            if (b_.m_E[ei].m_edge_index >= 0 && b_.m_E[ei].m_ti.Count() == 1) open.push_back(ei);
        if (open.empty()) return;
        // A ten-thousandth of the shell's size: how far such ends stray on small edges.
        ON_BoundingBox shell;
        for (const int ei : edges_)
            if (b_.m_E[ei].m_edge_index >= 0) shell.Union(b_.m_E[ei].BoundingBox());
        const double loose = std::max(kBoolTol, 1e-4 * shell.Diagonal().Length());
        bool moved = false;
        for (size_t i = 0; i < open.size(); ++i) {
            for (size_t j = i + 1; j < open.size(); ++j) {
                ON_BrepEdge &a = b_.m_E[open[i]], &c = b_.m_E[open[j]];
                if (a.m_edge_index < 0 || c.m_edge_index < 0 || a.m_ti.Count() != 1 || c.m_ti.Count() != 1) continue;
                const double size =
                    std::max(a.BoundingBox().Diagonal().Length(), c.BoundingBox().Diagonal().Length());
                const double tol = std::max(loose, 1e-3 * size);
                auto near = [&](int va, int vc) { return b_.m_V[va].point.DistanceTo(b_.m_V[vc].point) <= tol; };
                const bool same = near(a.m_vi[0], c.m_vi[0]) && near(a.m_vi[1], c.m_vi[1]);
                const bool reversed = near(a.m_vi[0], c.m_vi[1]) && near(a.m_vi[1], c.m_vi[0]);
                if (!same && !reversed) continue;
                if ((a.m_vi[0] == a.m_vi[1]) != (c.m_vi[0] == c.m_vi[1])) continue;
                if (!curves_agree(a, c, loose)) continue;
                const int c0 = c.m_vi[0], c1 = c.m_vi[1];
                replace_vertex(c0, same ? a.m_vi[0] : a.m_vi[1]);
                if (c1 != c0) replace_vertex(c1, same ? a.m_vi[1] : a.m_vi[0]);
                moved = true;
            }
        }
        if (moved) merge_coincident_edges();
    }

    void set_trim_types() {
        for (const int ti : trims_) {
            ON_BrepTrim &t = b_.m_T[ti];
            if (t.m_trim_index < 0) continue;
            const ON_BrepEdge *e = t.Edge();
            if (!e) continue;
            t.m_type = e->m_ti.Count() == 1 ? ON_BrepTrim::boundary : ON_BrepTrim::mated;
            for (int k = 0; k < e->m_ti.Count(); ++k) {
                const ON_BrepTrim *o = b_.Trim(e->m_ti[k]);
                if (o && o != &t && o->FaceIndexOf() == t.FaceIndexOf()) t.m_type = ON_BrepTrim::seam;
            }
        }
    }

    static constexpr double kExactTol = 1e-9;
    // How far apart the ends of exact curves at one point may lie: their fits' and push-ups'
    // strays, far below the narrowest feature the tolerance would otherwise close.
    static constexpr double kExactMeet = 1e-6;

    ON_Brep &b_;
    const int first_face_;
    std::vector<int> trims_, edges_, verts_;
    std::vector<bool> lines_;  // per entry of edges_, as far as asked: a line
};

}  // namespace

bool trims_in_place(const ON_Brep &brep, const ON_BrepTrim &s, const ON_BrepTrim &t) {
    const int fi = s.FaceIndexOf();
    if (fi < 0 || fi != t.FaceIndexOf()) return false;
    const ON_Surface *srf = brep.m_F[fi].SurfaceOf();
    if (!srf) return false;
    const ON_3dPoint ps = s.PointAt(s.Domain().Mid()), pt = t.PointAt(t.Domain().Mid());
    return std::fabs(ps.x - pt.x) <= 0.01 * srf->Domain(0).Length() &&
           std::fabs(ps.y - pt.y) <= 0.01 * srf->Domain(1).Length();
}

void sew_result_faces(ON_Brep *brep, int first_face) {
    if (!brep) return;
    Sewing(*brep, first_face).run();
}

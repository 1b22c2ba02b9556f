// The first-call boundary set-up of a tessellation: face domains scaled to surface size, one
// shared point per B-rep vertex, averaged normals at singular vertices, edge kinds, one piece per
// edge on the edge's NURBS form, the loop polygons, end tangents and the first forced splits of
// closed and curved edges.
#include <float.h>
#include <stdio.h>

#include <vector>

#include "cdt_phases.h"

namespace {

constexpr double kZeroTol = 2.3283064365386963e-10;
// 2^-23: how close to -1 the dot product of two opposite normals comes.
constexpr double kOppositeTol = 1.1920928955078125e-07;
// Linearity and planarity tolerance of the edge kinds.
constexpr double kShapeTol = 0.0005;

bool edge_curved(const ON_BrepEdge &edge) {
    const ON_Curve *c = edge.EdgeCurveOf();
    return c && !c->IsLinear(kShapeTol);
}

bool surface_planar(const ON_BrepTrim *trim, double tol) {
    const ON_Surface *surf = trim ? trim->SurfaceOf() : nullptr;
    return surf && surf->IsPlanar(nullptr, tol);
}

// The kind of an edge: 0 no curve, 1 curved, 2 straight on a curved face, 3 straight between
// planes at a vertex of a curved edge, 4 straight between planes.
int edge_kind(const ON_BrepEdge &edge, const std::vector<int> &vertex_flags) {
    const ON_Curve *c = edge.EdgeCurveOf();
    if (!c) return 0;
    if (!c->IsLinear(kShapeTol)) return 1;
    if (surface_planar(edge.Trim(0), kShapeTol) && surface_planar(edge.Trim(1), kShapeTol)) {
        const bool flagged = (edge.m_vi[0] >= 0 && vertex_flags[edge.m_vi[0]]) ||
                             (edge.m_vi[1] >= 0 && vertex_flags[edge.m_vi[1]]);
        return flagged ? 3 : 4;
    }
    return 2;
}

// The edge tangent at t on the piece's curve, or the mean of its two trims' tangents at the trim
// parameters when the curve has none there.
ON_3dVector piece_tangent(const ON_Brep *brep, const bedge_seg *seg, double t, bool at_start) {
    ON_3dPoint p;
    ON_3dVector tangent;
    if (seg->nurbs_curve->EvTangent(t, p, tangent)) return tangent;
    const polyedge *pe1 = seg->polyedge1, *pe2 = seg->polyedge2;
    if (!pe1 || !pe2) return ON_3dVector::UnsetVector;
    const double t1 = at_start ? pe1->trim_start : pe1->trim_end;
    const double t2 = at_start ? pe2->trim_start : pe2->trim_end;
    if (!(t1 < DBL_MAX && t2 < DBL_MAX)) return ON_3dVector::UnsetVector;
    const ON_BrepEdge *edge = brep->Edge(seg->edge_index);
    const ON_BrepTrim *a = edge ? edge->Trim(0) : nullptr;
    const ON_BrepTrim *b = edge ? edge->Trim(1) : nullptr;
    ON_3dVector ta, tb;
    if (!a || !b || !a->EvTangent(t1, p, ta) || !b->EvTangent(t2, p, tb))
        return ON_3dVector::UnsetVector;
    return (ta + tb) * 0.5;
}

// A forced split with the trees updated; the pieces, or empty when it failed.
std::set<bedge_seg *> forced_split(ON_Brep_CDT_Context *s, bedge_seg *seg) {
    return split_bedge_seg(s, seg, 1, nullptr, 1);
}

// The first splits of one edge: closed trims in two, curved edges twice more. False on failure.
bool first_splits(ON_Brep_CDT_Context *s, int e) {
    const ON_BrepEdge *edge = s->work_brep->Edge(e);
    const ON_BrepTrim *A = edge ? edge->Trim(0) : nullptr;
    const ON_BrepTrim *B = edge ? edge->Trim(1) : nullptr;
    if (!A || !B || A->m_type == ON_BrepTrim::singular) return false;

    const std::set<bedge_seg *> pieces = s->edge_segments[e];
    std::set<bedge_seg *> final_pieces;
    for (bedge_seg *seg : pieces) {
        std::set<bedge_seg *> work{seg};
        if (A->IsClosed() || B->IsClosed()) {
            work = forced_split(s, seg);
            if (work.empty()) return false;
        }
        if (edge->EdgeCurveOf()->IsLinear(kShapeTol)) {
            final_pieces.insert(work.begin(), work.end());
            continue;
        }
        for (bedge_seg *w : work) {
            const std::set<bedge_seg *> halves = forced_split(s, w);
            if (halves.empty()) return false;
            for (bedge_seg *h : halves) {
                const std::set<bedge_seg *> quarters = forced_split(s, h);
                if (quarters.empty()) {
                    final_pieces.insert(h);
                } else {
                    final_pieces.insert(quarters.begin(), quarters.end());
                }
            }
        }
    }
    s->edge_segments[e] = final_pieces;
    return true;
}

}  // namespace

void average_singular_vertex_normal(ON_Brep_CDT_Context *s, int vertex) {
    const ON_BrepVertex *v = s->work_brep->Vertex(vertex);
    if (!v) return;
    ON_3dPoint *vp = (*s->vertex_points)[vertex];
    if (s->point_normals->count(vp)) return;

    ON_3dVector sum(0.0, 0.0, 0.0);
    bool have_normal = false;
    for (int k = 0; k < v->EdgeCount(); k++) {
        const ON_BrepEdge *edge = v->Edge(k);
        if (!edge || edge->TrimCount() != 2) continue;
        const ON_BrepTrim *A = edge->Trim(0), *B = edge->Trim(1);
        ON_3dVector nA = ON_3dVector::UnsetVector, nB = ON_3dVector::UnsetVector;
        if (A->m_type != ON_BrepTrim::singular) nA = trim_vertex_normal(v, A);
        if (B->m_type != ON_BrepTrim::singular) nB = trim_vertex_normal(v, B);
        const bool planarA = surface_planar(A, kZeroTol), planarB = surface_planar(B, kZeroTol);

        // An edge whose trims give no normal at all adds nothing
        if (!vector_is_set(nA) && !vector_is_set(nB)) continue;
        if (!vector_is_set(nA)) {
            if (!planarB) continue;
            nA = nB;
        } else if (!vector_is_set(nB)) {
            if (!planarA) continue;
            nB = nA;
        }
        const double d = ON_DotProduct(nA, nB) + 1.0;
        if (d > -kOppositeTol && d < kOppositeTol) {
            // Opposite normals: the plane's wins over the curved face's
            if (planarA == planarB) continue;
            if (planarA) {
                nB = nA;
            } else {
                nA = nB;
            }
        }
        sum += nA;
        sum += nB;
        have_normal = true;
    }
    if (!have_normal) return;
    sum.Unitize();
    auto *n = new ON_3dPoint(sum.x, sum.y, sum.z);
    (*s->vertex_normals)[vertex] = n;
    s->owned_normals->push_back(n);
    (*s->point_normals)[vp] = n;
}

bool cdt_boundary_setup(ON_Brep_CDT_Context *s) {
    ON_Brep *brep = s->work_brep;
    cdt_tol_derive(s);

    // Face domains as long as the surface is wide and high: parameter distances approximate
    // lengths on the surface
    for (int f = 0; f < brep->m_F.Count(); f++) {
        ON_BrepFace &face = brep->m_F[f];
        const ON_Surface *surf = face.SurfaceOf();
        double w = 0.0, h = 0.0;
        if (surf && surf->GetSurfaceSize(&w, &h)) {
            face.SetDomain(0, 0.0, w);
            face.SetDomain(1, 0.0, h);
        }
    }

    for (int i = 0; i < brep->m_V.Count(); i++) {
        auto *p = new ON_3dPoint(brep->m_V[i].Point());
        (*s->vertex_points)[i] = p;
        add_audited_point(s, p, -1, i, -1, -1.0, -1.0);
        s->edge_points->insert(p);
    }

    for (int i = 0; i < brep->m_T.Count(); i++) {
        const ON_BrepTrim &trim = brep->m_T[i];
        if (trim.m_type != ON_BrepTrim::singular) continue;
        average_singular_vertex_normal(s, trim.m_vi[0]);
        average_singular_vertex_normal(s, trim.m_vi[1]);
    }

    // Vertex flags (a curved edge meets there), then every edge's kind
    std::vector<int> vertex_flags(brep->m_V.Count(), 0);
    for (int e = 0; e < brep->m_E.Count(); e++) {
        const ON_BrepEdge &edge = brep->m_E[e];
        if (!edge_curved(edge)) continue;
        for (int vi : edge.m_vi) {
            if (vi >= 0 && vi < static_cast<int>(vertex_flags.size())) vertex_flags[vi] = 1;
        }
    }
    std::vector<int> kinds(brep->m_E.Count());
    for (int e = 0; e < brep->m_E.Count(); e++) kinds[e] = edge_kind(brep->m_E[e], vertex_flags);

    // One piece per edge over the edge's NURBS form; edge and trims share its parameter
    for (int e = 0; e < brep->m_E.Count(); e++) {
        ON_BrepEdge &edge = brep->m_E[e];
        if (!edge.EdgeCurveOf()) continue;
        ON_NurbsCurve *nc = edge.NurbsCurve(nullptr, 0.0, nullptr);
        if (!nc) continue;
        ON_BrepTrim *t0 = edge.Trim(0), *t1 = edge.Trim(1);
        if (!t0 || !t1 || t0->m_c2i < 0 || t1->m_c2i < 0) {
            delete nc;
            continue;
        }
        auto *seg = new bedge_seg;
        seg->edge_index = e;
        seg->edge_type = kinds[e];
        seg->nurbs_curve = nc;
        seg->cp_length = nc->ControlPolygonLength();
        nc->SetDomain(0.0, seg->cp_length);
        seg->t_start = 0.0;
        seg->t_end = seg->cp_length;
        seg->brep = brep;
        seg->state = s;
        seg->p_start = seg->root_start = (*s->vertex_points)[edge.m_vi[0]];
        seg->p_end = seg->root_end = (*s->vertex_points)[edge.m_vi[1]];
        t0->SetDomain(0.0, seg->cp_length);
        t1->SetDomain(0.0, seg->cp_length);
        s->edge_segments[e].insert(seg);
    }

    if (!build_loop_polygons(s)) return false;

    for (auto &entry : s->edge_segments) {
        for (bedge_seg *seg : entry.second) {
            seg->tangent_start = piece_tangent(brep, seg, seg->t_start, true);
            seg->tangent_end = piece_tangent(brep, seg, seg->t_end, false);
        }
    }

    std::vector<int> edges;
    for (auto &entry : s->edge_segments) edges.push_back(entry.first);
    for (int e : edges) {
        if (!first_splits(s, e)) {
            printf("Initialization failed for edges\n");
            return false;
        }
    }
    return true;
}

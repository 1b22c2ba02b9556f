// The refinement passes over the boundary set up on the first tessellation call: overlapping
// polygon edges are split apart, curved and straight edges meet the tolerances, curved edges are
// balanced against their neighbours, singular trims are divided, and the faces' R-trees are
// rebuilt from the final polygons.
#include <float.h>
#include <stdio.h>

#include <deque>
#include <map>

#include "cdt_phases.h"

namespace {

constexpr double kEps = 2.3283064365386963e-10;
constexpr double kShapeTol = 0.0005;
// Overlap sweeps of one face: the statuses are reset between the first nine.
constexpr int kLastResetPass = 8;
constexpr int kLastPass = 9;
// A singular sweep that made this many polygon edges ends the edge's refinement.
constexpr int kSingularPieces = 6;

double chord(const bedge_seg *seg) {
    return seg->p_start->DistanceTo(*seg->p_end);
}

// -1 for an edge without a curve, 1 for a curved one, 0 for a straight one.
int edge_shape(const ON_Brep *brep, int e) {
    const ON_BrepEdge *edge = brep->Edge(e);
    const ON_Curve *c = edge ? edge->EdgeCurveOf() : nullptr;
    if (!c) return -1;
    return c->IsLinear(kShapeTol) ? 0 : 1;
}

// Marks each polygon edge of the list whose box runs into a longer or equal non-neighbour.
void overlap_search(ON_Brep_CDT_Context *s, int face, const std::vector<polyedge *> &edges) {
    PolyedgeTree2d &tree = s->face_trees_2d[face];
    for (polyedge *pe : edges) {
        const ON_2dPoint &p = pe->polygon->points_2d[pe->v[0]];
        const ON_2dPoint &q = pe->polygon->points_2d[pe->v[1]];
        double min[2] = {std::min(p.x, q.x) - kEps, std::min(p.y, q.y) - kEps};
        double max[2] = {std::max(p.x, q.x) + kEps, std::max(p.y, q.y) + kEps};
        const double h = 0.5 * p.DistanceTo(q);
        for (int d = 0; d < 2; d++) {
            if (max[d] - min[d] < h) {
                min[d] -= 0.51 * h;
                max[d] += 0.51 * h;
            }
        }
        tree.search(min, max, [pe](polyedge *const &found, const PolyedgeTree2d::Rect &) {
            return polyedge_overlap_test(found, pe);
        });
    }
}

// Pass 1 for one face: up to ten sweeps of overlap search and forced splits.
void refine_face_overlaps(ON_Brep_CDT_Context *s, int face) {
    std::vector<polyedge *> edges;
    cdt_face_polyedges(edges, s, face);
    if (edges.empty()) return;
    const ON_Brep *brep = s->work_brep;
    for (int pass = 0;; pass++) {
        overlap_search(s, face, edges);

        std::set<polyedge *> todo(edges.begin(), edges.end());
        std::vector<polyedge *> next;
        bool changed = false;
        while (!todo.empty()) {
            polyedge *pe = *todo.begin();
            const int status = pe->split_status;
            if (pe->bedge) {
                bedge_seg *seg = pe->bedge;
                // The first of the piece's two edges met decides for both
                todo.erase(seg->polyedge1);
                todo.erase(seg->polyedge2);
                todo.erase(pe);
                if (status == 1) {
                    next.push_back(pe);
                } else if (status == 2) {
                    const std::set<bedge_seg *> pieces = split_bedge_seg(s, seg, 1, nullptr, 1);
                    if (pieces.empty()) {
                        fprintf(stderr, "Forced edge split failed???\n");
                        next.push_back(pe);
                    }
                    for (bedge_seg *piece : pieces) {
                        const ON_BrepTrim *t1 = brep->Trim(piece->polyedge1->trim_index);
                        next.push_back(t1 && t1->FaceIndexOf() == face ? piece->polyedge1
                                                                       : piece->polyedge2);
                        changed = true;
                    }
                }
            } else {
                todo.erase(pe);
                if (status == 1) {
                    next.push_back(pe);
                } else if (status == 2) {
                    // A pole edge still waiting for the singular pass hands its place in the
                    // queue on to its halves, so that the pole ends as finely divided as one
                    // no overlap touched
                    const bool queued = s->singular_polyedges.count(pe) > 0;
                    const std::set<polyedge *> halves = split_singular_polyedge(s, pe, 1);
                    if (halves.empty()) {
                        fprintf(stderr, "Forced trim split failed???\n");
                        next.push_back(pe);
                    }
                    if (queued) s->singular_polyedges.insert(halves.begin(), halves.end());
                    next.insert(next.end(), halves.begin(), halves.end());
                    if (!halves.empty()) changed = true;
                }
            }
        }

        if (changed) {
            edges = next;
            if (pass <= kLastResetPass) {
                for (polyedge *pe : edges) pe->split_status = 0;
            }
        } else {
            edges.clear();
        }
        if (edges.empty() || pass >= kLastPass) return;
    }
}

// Splits the edge's pieces sweep by sweep until none splits; with a limit, only pieces longer
// than it are split (forced), otherwise the split test decides.
void refine_edge(ON_Brep_CDT_Context *s, int e, const double *limit) {
    auto entry = s->edge_segments.find(e);
    if (entry == s->edge_segments.end()) return;
    std::set<bedge_seg *> todo = entry->second;
    std::set<bedge_seg *> next_sweep, final_pieces;
    while (!todo.empty() || !next_sweep.empty()) {
        if (todo.empty()) std::swap(todo, next_sweep);
        bedge_seg *seg = *todo.begin();
        todo.erase(todo.begin());
        std::set<bedge_seg *> pieces;
        if (!limit) {
            pieces = split_bedge_seg(s, seg, 0, nullptr, 0);
        } else if (*limit < chord(seg)) {
            pieces = split_bedge_seg(s, seg, 1, nullptr, 0);
        }
        if (pieces.empty()) {
            final_pieces.insert(seg);
        } else {
            next_sweep.insert(pieces.begin(), pieces.end());
        }
    }
    s->edge_segments[e] = final_pieces;
}

void vertex_min_chords(ON_Brep_CDT_Context *s) {
    const ON_Brep *brep = s->work_brep;
    for (int v = 0; v < brep->m_V.Count(); v++) {
        const ON_BrepVertex &vertex = brep->m_V[v];
        ON_3dPoint *vp = (*s->vertex_points)[v];
        double m = DBL_MAX;
        for (int k = 0; k < vertex.EdgeCount(); k++) {
            const int e = vertex.m_ei[k];
            auto it = s->edge_segments.find(e);
            if (it == s->edge_segments.end()) continue;
            for (const bedge_seg *seg : it->second) {
                if (seg->p_start == vp || seg->p_end == vp) m = std::min(m, chord(seg));
            }
        }
        s->vertex_seg_min[vp] = m;
    }
}

// Pass 5: limits of curved edges whose curved neighbours have shorter pieces, then the splits.
void balance_curved_edges(ON_Brep_CDT_Context *s) {
    const ON_Brep *brep = s->work_brep;
    std::map<int, double> limits;
    for (int e = 0; e < brep->m_E.Count(); e++) {
        if (edge_shape(brep, e) != 1) continue;
        const double me = edge_median_seg_length(s, e);
        bool shorter = false;
        double limit = DBL_MAX;
        const ON_BrepEdge &edge = brep->m_E[e];
        for (int vi : edge.m_vi) {
            const ON_BrepVertex *v = brep->Vertex(vi);
            if (!v) continue;
            for (int k = 0; k < v->EdgeCount(); k++) {
                const int x = v->m_ei[k];
                if (edge_shape(brep, x) != 1) continue;
                const double mx = edge_median_seg_length(s, x);
                if (mx < me) shorter = true;
                if (2.0 * mx < limit && mx < me) limit = 2.0 * mx;
            }
        }
        if (shorter) limits[e] = limit;
    }
    for (const auto &entry : limits) refine_edge(s, entry.first, &entry.second);
}

}  // namespace

void refine_singular_polyedges(ON_Brep_CDT_Context *s) {
    while (!s->singular_polyedges.empty()) {
        polyedge *first = *s->singular_polyedges.begin();
        s->singular_polyedges.erase(s->singular_polyedges.begin());
        std::deque<polyedge *> a{first}, b;
        for (;;) {
            int made = 0;
            while (!a.empty()) {
                polyedge *pe = a.front();
                a.pop_front();
                for (polyedge *half : split_singular_polyedge(s, pe, 0)) {
                    b.push_back(half);
                    made++;
                }
            }
            // A sweep that made nothing has nothing left to split either
            if (made >= kSingularPieces || made == 0) break;
            std::swap(a, b);
        }
    }
}

bool finalize_2d_rtrees(ON_Brep_CDT_Context *s) {
    const ON_Brep *brep = s->work_brep;
    for (int f = 0; f < brep->m_F.Count(); f++) {
        s->face_trees_2d[f].clear();
        const ON_BrepFace &face = brep->m_F[f];
        const ON_BrepLoop *outer = face.OuterLoop();
        FaceMesh &fmesh = cdt_face_mesh(s, f);
        for (int j = 0; j < face.LoopCount(); j++) {
            const ON_BrepLoop *loop = face.Loop(j);
            LoopPolygon *polygon = (loop && outer && loop->m_loop_index == outer->m_loop_index)
                                       ? &fmesh.outer_loop
                                       : fmesh.inner_loops[j];
            if (!polygon || polygon->edges.empty()) continue;
            polyedge *start = *polygon->edges.begin();
            polyedge *pe = start;
            size_t steps = 0;
            do {
                if (++steps > polygon->edges.size()) {
                    fprintf(stderr, "\nfinalize_2d_rtrees: ERROR! encountered infinite loop\n");
                    return false;
                }
                rtree_2d_add_polyedge(s, pe, 1);
                pe = pe->next;
            } while (pe && pe != start);
        }
    }
    return true;
}

bool cdt_boundary_refine(ON_Brep_CDT_Context *s) {
    const ON_Brep *brep = s->work_brep;

    for (int f = 0; f < brep->m_F.Count(); f++) refine_face_overlaps(s, f);

    for (int e = 0; e < brep->m_E.Count(); e++) {
        if (edge_shape(brep, e) == 1) refine_edge(s, e, nullptr);
    }
    vertex_min_chords(s);
    compute_loop_median_lengths(s);
    balance_curved_edges(s);
    compute_loop_median_lengths(s);
    for (int e = 0; e < brep->m_E.Count(); e++) {
        if (edge_shape(brep, e) == 0) refine_edge(s, e, nullptr);
    }
    refine_singular_polyedges(s);

    if (!finalize_2d_rtrees(s)) return false;
    for (int f = 0; f < brep->m_F.Count(); f++) s->face_trees_3d[f].clear();
    for (int e = 0; e < brep->m_E.Count(); e++) {
        auto it = s->edge_segments.find(e);
        if (it == s->edge_segments.end()) continue;
        for (bedge_seg *seg : it->second) {
            rtree_3d_add_polyedge(s, seg->polyedge1);
            rtree_3d_add_polyedge(s, seg->polyedge2);
        }
    }
    return true;
}

// Edge pieces and loop polygons: every face's loops as 2D polygons built from its trims, with the
// 2D-to-3D point mapping and the normals at the trim ends; the median piece lengths the split
// test uses; and the two mesh edges a piece became.
#include <float.h>
#include <stdio.h>
#include <zu/log.h>

#include <algorithm>

#include "cdt_phases.h"

namespace {

// A curve that exists and is not straight within the tessellation's linearity tolerance.
bool curve_is_curved(const ON_Curve *c) {
    return c && !c->IsLinear(0.0005);
}

// The median of the lengths (which are reordered): the middle one, or the mean of the middle two.
double median_of(std::vector<double> &lengths) {
    const size_t n = lengths.size();
    const size_t mid = n / 2;
    std::nth_element(lengths.begin(), lengths.begin() + mid, lengths.end());
    const double upper = lengths[mid];
    if (n % 2) return upper;
    const double lower = *std::max_element(lengths.begin(), lengths.begin() + mid);
    return 0.5 * (lower + upper);
}

void add_piece_chords(const std::set<bedge_seg *> &pieces, std::vector<double> &lengths) {
    for (const bedge_seg *seg : pieces) {
        if (seg->p_start && seg->p_end) lengths.push_back(seg->p_start->DistanceTo(*seg->p_end));
    }
}

// Maps one trim end into the face: a uv point of the mesh and of the polygon, the vertex's 3D
// point, and the normal there as seen from the trim. The polygon index.
int64_t map_trim_point(ON_Brep_CDT_Context *s, FaceMesh &fmesh, LoopPolygon &polygon,
                       const ON_BrepTrim &trim, double t, int vertex_index) {
    const ON_3dPoint tp = trim.PointAt(t);
    const ON_2dPoint uv(tp.x, tp.y);
    const int64_t i2 = fmesh.add_point_2d(uv.x, uv.y);
    const int64_t pind = polygon.add_point(i2, uv.x, uv.y);

    ON_3dPoint *p = (*s->vertex_points)[vertex_index];
    ON_3dVector n = ON_3dVector::UnsetVector;
    if (trim.m_type != ON_BrepTrim::singular) {
        n = trim_vertex_normal(s->work_brep->Vertex(vertex_index), &trim);
    }
    const int64_t i3 = fmesh.add_point(p);
    auto *normal = new ON_3dPoint(n.x, n.y, n.z);
    const int64_t j = fmesh.add_normal(normal);
    add_audited_trim_point(s, normal, p, fmesh.face_id, vertex_index, trim.m_trim_index, -1, uv.x,
                           uv.y);
    if (fmesh.p2d3d.count(i2)) {
        printf("%d: 2d->3d mapping already exists for %lld\n", fmesh.face_id, (long long)i2);
    }
    fmesh.p2d3d[i2] = i3;
    fmesh.normal_map[i3] = j;
    return pind;
}

}  // namespace

int build_loop_polygons(ON_Brep_CDT_Context *s) {
    ON_Brep *brep = s->work_brep;
    for (int f = 0; f < brep->m_F.Count(); f++) {
        const ON_BrepFace &face = brep->m_F[f];
        FaceMesh &fmesh = cdt_face_mesh(s, f);
        fmesh.face_id = f;
        fmesh.m_bRev = face.m_bRev;
        fmesh.has_singular_trims = false;
        const ON_BrepLoop *outer = face.OuterLoop();

        for (int li = 0; li < face.LoopCount(); li++) {
            const ON_BrepLoop *loop = face.Loop(li);
            if (!loop) continue;
            const bool is_outer = outer && loop->m_loop_index == outer->m_loop_index;
            LoopPolygon *polygon = &fmesh.outer_loop;
            if (!is_outer) {
                LoopPolygon *&slot = fmesh.inner_loops[li];
                delete slot;
                slot = new LoopPolygon;
                polygon = slot;
            }
            const int loop_type = is_outer ? 1 : 2;

            int64_t first = -1, start = -1;
            const int ntrims = loop->TrimCount();
            for (int k = 0; k < ntrims; k++) {
                const ON_BrepTrim *trim = loop->Trim(k);
                if (!trim) continue;
                const ON_Interval dom = trim->Domain();
                if (k == 0) {
                    first = start = map_trim_point(s, fmesh, *polygon, *trim, dom[0], trim->m_vi[0]);
                }
                const int64_t end = (k < ntrims - 1)
                                        ? map_trim_point(s, fmesh, *polygon, *trim, dom[1], trim->m_vi[1])
                                        : first;

                polyedge *pe = polygon->add_edge(start, end);
                pe->trim_index = trim->m_trim_index;
                pe->loop_type = loop_type;
                pe->trim_start = dom[0];
                pe->trim_end = dom[1];
                rtree_2d_add_polyedge(s, pe, 0);

                if (trim->m_ei < 0) {
                    s->singular_polyedges.insert(pe);
                    fmesh.has_singular_trims = true;
                } else {
                    auto it = s->edge_segments.find(trim->m_ei);
                    if (it == s->edge_segments.end() || it->second.empty()) {
                        // An edge the set-up made no piece for (no 3D curve, or a trim without
                        // a 2D curve) cannot be carried: splitting it as if singular would tear
                        // the faces apart.
                        zu_log("error - edge %d has no edge segment\n", trim->m_ei);
                        return 0;
                    }
                    bedge_seg *seg = *it->second.begin();
                    pe->bedge = seg;
                    if (!seg->polyedge1) {
                        seg->polyedge1 = pe;
                    } else if (!seg->polyedge2) {
                        seg->polyedge2 = pe;
                    } else {
                        zu_log("error - more than two trims associated with an edge\n");
                        return 0;
                    }
                    rtree_3d_add_polyedge(s, pe);
                }
                start = end;
            }
        }
    }
    return 1;
}

void compute_loop_median_lengths(ON_Brep_CDT_Context *s) {
    ON_Brep *brep = s->work_brep;
    for (int li = 0; li < brep->m_L.Count(); li++) {
        const ON_BrepLoop &loop = brep->m_L[li];
        std::vector<double> lengths;
        for (int k = 0; k < loop.TrimCount(); k++) {
            const ON_BrepTrim *trim = loop.Trim(k);
            if (!trim || trim->m_ei < 0) continue;
            const ON_BrepEdge *edge = brep->Edge(trim->m_ei);
            if (!edge || !curve_is_curved(edge->EdgeCurveOf())) continue;
            auto it = s->edge_segments.find(trim->m_ei);
            if (it != s->edge_segments.end()) add_piece_chords(it->second, lengths);
        }
        s->loop_seg_median[li] = lengths.empty() ? -1.0 : median_of(lengths);
    }
}

double edge_median_seg_length(ON_Brep_CDT_Context *s, int edge) {
    std::vector<double> lengths;
    auto it = s->edge_segments.find(edge);
    if (it != s->edge_segments.end()) add_piece_chords(it->second, lengths);
    return lengths.empty() ? -DBL_MAX : median_of(lengths);
}

std::vector<std::pair<FaceMesh *, uedge>> bedge_seg_mesh_edges(bedge_seg *seg) {
    std::vector<std::pair<FaceMesh *, uedge>> out;
    ON_Brep_CDT_Context *s = seg->state;
    for (polyedge *pe : {seg->polyedge1, seg->polyedge2}) {
        if (!pe || !s || !s->work_brep) continue;
        const ON_BrepTrim *trim = s->work_brep->Trim(pe->trim_index);
        if (!trim) continue;
        FaceMesh &m = cdt_face_mesh(s, trim->FaceIndexOf());
        int64_t ind[2];
        for (int i = 0; i < 2; i++) {
            const int64_t p2 = pe->polygon->poly_to_outer[pe->v[i]];
            const int64_t p3 = m.p2d3d[p2];
            ON_3dPoint *p = (p3 >= 0 && p3 < static_cast<int64_t>(m.points.size())) ? m.points[p3]
                                                                                    : nullptr;
            ind[i] = m.point_index[p];
        }
        out.emplace_back(&m, uedge(ind[0], ind[1]));
    }
    return out;
}

// Splitting of edge pieces and of the polygon edges of singular trims, keeping the 3D edge chain,
// both faces' loop polygons, their point, normal and origin tables and the R-trees in step; and
// the search for the trim point that belongs to a 3D edge point.
#include <float.h>
#include <math.h>
#include <stdio.h>
#include <zu/log.h>

#include <algorithm>

#include <nurbsolid/surface_services.h>

#include "cdt_phases.h"

namespace {

constexpr double kZeroTol = 2.3283064365386963e-10;
// 2^-23: slack of the normal comparison.
constexpr double kNormalSlack = 1.1920928955078125e-07;
// The bisection answers where it stands once it is this deep, so a trim that jumps in its
// parameter cannot make it recurse without end.
constexpr int kMaxBisectDepth = 64;

// The surface point of the trim's uv point at parameter x.
ON_3dPoint trim_surface_point(const ON_BrepTrim *trim, const ON_Surface *surf, double x) {
    const ON_3dPoint uv = trim->PointAt(x);
    return surf->PointAt(uv.x, uv.y);
}

// The face mesh of a polygon edge's trim.
FaceMesh *polyedge_mesh(ON_Brep_CDT_Context *s, const polyedge *pe) {
    const ON_BrepTrim *trim = s->work_brep->Trim(pe->trim_index);
    return trim ? &cdt_face_mesh(s, trim->FaceIndexOf()) : nullptr;
}

// The stored normal of point record q in a face mesh; unset when the mesh has none.
ON_3dVector mesh_point_normal(const FaceMesh &m, ON_3dPoint *q) {
    auto pi = m.point_index.find(q);
    if (pi == m.point_index.end()) return ON_3dVector::UnsetVector;
    auto ni = m.normal_map.find(pi->second);
    if (ni == m.normal_map.end() || ni->second < 0 ||
        ni->second >= static_cast<int64_t>(m.normals.size()) || !m.normals[ni->second])
        return ON_3dVector::UnsetVector;
    const ON_3dPoint *n = m.normals[ni->second];
    return ON_3dVector(n->x, n->y, n->z);
}

// True when the normals of the piece's ends in the mesh are both set and turn by more than the
// tolerances allow.
bool normals_differ(const ON_Brep_CDT_Context *s, const FaceMesh &m, const bedge_seg *seg) {
    const ON_3dVector n1 = mesh_point_normal(m, seg->p_start);
    const ON_3dVector n2 = mesh_point_normal(m, seg->p_end);
    if (!vector_is_set(n1) || !vector_is_set(n2)) return false;
    return ON_DotProduct(n1, n2) < s->turn_cos - kNormalSlack;
}

// The length target of a piece between a plane and a curved face: the loop medians' smaller
// positive value. False (logged) when neither loop has one.
bool median_limits(ON_Brep_CDT_Context *s, const bedge_seg *seg, double &max, double &min) {
    double m[2];
    const polyedge *pes[2] = {seg->polyedge1, seg->polyedge2};
    for (int k = 0; k < 2; k++) {
        const ON_BrepTrim *trim = s->work_brep->Trim(pes[k]->trim_index);
        const ON_BrepLoop *loop = trim ? trim->Loop() : nullptr;
        const ON_Surface *surf = trim ? trim->SurfaceOf() : nullptr;
        if (!loop || !surf || surf->IsPlanar(nullptr, 0.0005)) {
            m[k] = -1.0;
            continue;
        }
        auto it = s->loop_seg_median.find(loop->m_loop_index);
        m[k] = it == s->loop_seg_median.end() ? 0.0 : it->second;
    }
    if (m[0] < 0 && m[1] < 0) {
        zu_log("Error - both loops report invalid median lengths\n");
        return false;
    }
    double med = m[0] > 0 ? m[0] : m[1];
    if (m[1] > 0 && m[1] < med) med = m[1];
    max = 5.0 * med;
    min = 0.2 * med;
    return true;
}

// The length target of a straight piece at a vertex of a curved edge: twice (and half) the
// shortest piece at its end vertices. False (logged) when the vertices have no lengths.
bool vertex_limits(ON_Brep_CDT_Context *s, const bedge_seg *seg, double &max, double &min) {
    auto seg_min = [s](ON_3dPoint *root) {
        auto it = s->vertex_seg_min.find(root);
        return it == s->vertex_seg_min.end() ? 0.0 : it->second;
    };
    const bool at_start = seg->root_start && (seg->p_start == seg->root_start || seg->p_end == seg->root_start);
    const bool at_end = seg->root_end && (seg->p_start == seg->root_end || seg->p_end == seg->root_end);
    const double len1 = at_start ? seg_min(seg->root_start) : -1.0;
    const double len2 = at_end ? seg_min(seg->root_end) : -1.0;
    if (at_start && len1 < 0 && len2 < 0) {
        zu_log("Error - verts report invalid lengths on type 3 line segment\n");
        return false;
    }
    double m = len1 > 0 ? len1 : len2;
    if (len2 > 0 && len2 < m) m = len2;
    if (m > 0) {
        max = 2.0 * m;
        min = 0.5 * m;
    }
    return true;
}

// The split test: whether a piece with split point P must be cut.
bool needs_split(ON_Brep_CDT_Context *s, const bedge_seg *seg, const ON_3dPoint &P) {
    const zg_tess_tol &tol = s->tess_tol;
    const double chord = seg->p_start->DistanceTo(*seg->p_end);
    double max = tol.absmax > kZeroTol ? tol.absmax : 1.1 * seg->cp_length;
    double min = tol.rel > kZeroTol ? tol.rel * seg->cp_length : 0.0;
    // How far the piece's middle may lie from its chord: the state's deviation limit, which the
    // absolute and relative tolerances set.
    const double within = s->dist_max > kZeroTol ? s->dist_max
                          : tol.abs > kZeroTol   ? tol.abs
                                                 : chord;

    switch (seg->edge_type) {
        case 0:
            return false;
        case 1:
        case 4:
            break;
        case 2:
            if (!median_limits(s, seg, max, min)) return false;
            break;
        case 3:
            if (!vertex_limits(s, seg, max, min)) return false;
            break;
        default:
            zu_log("Error - invalid edge type: %d\n", seg->edge_type);
            return false;
    }

    if (chord > max) return true;
    if (chord < min || seg->edge_type > 1) return false;

    // A curved piece within its lengths: straightness and tangents
    const ON_Line line(*seg->p_start, *seg->p_end);
    if (P.DistanceTo(line.ClosestPointTo(P)) > within) return true;
    // Unset tangents carry no direction to compare
    if (vector_is_set(seg->tangent_start) && vector_is_set(seg->tangent_end) &&
        ON_DotProduct(seg->tangent_start, seg->tangent_end) < s->turn_cos)
        return true;

    // Normals at the ends, in the face of each trim of the edge
    const ON_BrepEdge *edge = s->work_brep->Edge(seg->edge_index);
    for (int k = 0; k < 2 && edge; k++) {
        const ON_BrepTrim *trim = edge->Trim(k);
        if (!trim) continue;
        if (normals_differ(s, cdt_face_mesh(s, trim->FaceIndexOf()), seg)) return true;
    }
    return false;
}

// Maps a new uv point of a mesh to the 3D point record, reporting a mapping it replaces.
void map_2d_to_3d(FaceMesh &m, int64_t i2, int64_t i3) {
    if (m.p2d3d.count(i2)) {
        printf("%d: 2d->3d mapping already exists for %lld\n", m.face_id, (long long)i2);
    }
    m.p2d3d[i2] = i3;
}

}  // namespace

double trim_closest_point_bisect(double &t, const ON_BrepTrim *trim, const ON_3dPoint &p, int depth,
                                 double a, double b) {
    const ON_Surface *surf = trim->SurfaceOf();
    const double m = 0.5 * (a + b);
    const double dist = p.DistanceTo(trim_surface_point(trim, surf, m));
    if (dist <= 0.0 || depth >= kMaxBisectDepth) {
        t = m;
        return dist;
    }
    const ON_3dVector to_a = p - trim_surface_point(trim, surf, a);
    const ON_3dVector to_b = p - trim_surface_point(trim, surf, b);
    const double D = ON_DotProduct(to_a, to_b);

    if (dist > kZeroTol && D < 0) {
        double tl = DBL_MAX, tr = DBL_MAX;
        const double rl = trim_closest_point_bisect(tl, trim, p, depth + 1, a, m);
        const double rr = trim_closest_point_bisect(tr, trim, p, depth + 1, m, b);
        if (rl >= 0 && rr < -1) {
            t = tl;
            return rl;
        }
        if (rr >= 0 && rl < -1) {
            t = tr;
            return rr;
        }
        if (rl < -1 && rr < -1) {
            const double q1 = 0.5 * (a + m), q2 = 0.5 * (m + b);
            const double d1 = p.DistanceTo(trim_surface_point(trim, surf, q1));
            const double d2 = p.DistanceTo(trim_surface_point(trim, surf, q2));
            if (dist > d1 && d1 < d2) {
                t = q1;
                return d1;
            }
            if (d1 > d2 && d2 < dist) {
                t = q2;
                return d2;
            }
        }
        t = m;
        return dist;
    }
    if (fabs(D) >= kZeroTol && depth > 0) return -2.0;
    t = m;
    return dist;
}

ON_2dPoint trim_point_for_3d(const ON_Brep *brep, const polyedge *pe, const ON_3dPoint &p,
                             double &t) {
    const ON_BrepTrim *trim = brep->Trim(pe->trim_index);
    if (trim->m_type == ON_BrepTrim::singular) {
        t = pe->trim_start;
    } else if (trim_closest_point_bisect(t, trim, p, 0, pe->trim_start, pe->trim_end) < 0) {
        zu_log("Warning - could not find suitable trim point\n");
        t = 0.5 * (pe->trim_start + pe->trim_end);
    }
    const ON_3dPoint uv = trim->PointAt(t);
    return ON_2dPoint(uv.x, uv.y);
}

ON_3dVector trim_normal_at(const ON_BrepTrim *trim, double u, double v) {
    if (trim->m_type == ON_BrepTrim::singular) return ON_3dVector::UnsetVector;
    const ON_Surface *surf = trim->SurfaceOf();
    ON_BoundingBox box;
    surf->GetBoundingBox(box);
    const double d = box.IsValid() ? box.Diagonal().Length() : 0.0;
    ON_3dVector n = ON_3dVector::UnsetVector;
    ON_Plane plane;
    if (surf->IsPlanar(&plane, fmin(0.001 * d, 0.05))) {
        n = plane.zaxis;
    } else {
        ON_3dPoint p;
        surface_EvNormal(surf, u, v, p, n, 0, nullptr);
    }
    const ON_BrepFace *face = trim->Face();
    if (face && face->m_bRev && vector_is_set(n)) n = -n;
    return n;
}

std::set<bedge_seg *> split_bedge_seg(ON_Brep_CDT_Context *s, bedge_seg *seg, int force,
                                      const double *t_split, int update_trees) {
    std::set<bedge_seg *> out;
    if (!seg || !seg->polyedge1 || !seg->polyedge2 || !seg->nurbs_curve) return out;

    const double t = t_split ? *t_split : 0.5 * (seg->t_start + seg->t_end);
    ON_3dPoint P;
    ON_3dVector T;
    if (!seg->nurbs_curve->EvTangent(t, P, T)) {
        P = seg->nurbs_curve->PointAt(t);
        T = ON_3dVector::UnsetVector;
    }
    if (!force && !needs_split(s, seg, P)) return out;

    ON_Brep *brep = s->work_brep;
    const int E = seg->edge_index;

    // The new edge point, shared by both faces
    auto *N = new ON_3dPoint(P);
    add_audited_point(s, N, -1, -1, E, 0.0, 0.0);
    s->edge_points->insert(N);

    polyedge *pes[2] = {seg->polyedge1, seg->polyedge2};
    const ON_BrepTrim *trims[2];
    FaceMesh *meshes[2];
    ON_2dPoint uv[2];
    double tk[2];
    int64_t i2[2];
    for (int k = 0; k < 2; k++) {
        trims[k] = brep->Trim(pes[k]->trim_index);
        meshes[k] = polyedge_mesh(s, pes[k]);
        uv[k] = trim_point_for_3d(brep, pes[k], P, tk[k]);
    }
    for (int k = 0; k < 2; k++) {
        i2[k] = meshes[k]->add_point_2d(uv[k].x, uv[k].y);
        const int64_t i3 = meshes[k]->add_point(N);
        map_2d_to_3d(*meshes[k], i2[k], i3);
        const ON_3dVector n = trim_normal_at(trims[k], uv[k].x, uv[k].y);
        auto *normal = new ON_3dPoint(n.x, n.y, n.z);
        const int64_t ni = meshes[k]->add_normal(normal);
        add_audited_trim_point(s, normal, N, meshes[k]->face_id, -1, trims[k]->m_trim_index, E,
                               uv[k].x, uv[k].y);
        meshes[k]->normal_map[i3] = ni;
    }

    // The two halves
    auto *s1 = new bedge_seg;
    auto *s2 = new bedge_seg;
    for (bedge_seg *half : {s1, s2}) {
        half->edge_index = seg->edge_index;
        half->edge_type = seg->edge_type;
        half->cp_length = seg->cp_length;
        half->nurbs_curve = seg->nurbs_curve;
        half->brep = seg->brep;
        half->state = seg->state;
    }
    s1->t_start = seg->t_start;
    s1->t_end = t;
    s1->p_start = seg->p_start;
    s1->p_end = N;
    s1->tangent_start = seg->tangent_start;
    s1->tangent_end = T;
    s2->t_start = t;
    s2->t_end = seg->t_end;
    s2->p_start = N;
    s2->p_end = seg->p_end;
    s2->tangent_start = T;
    s2->tangent_end = seg->tangent_end;

    if (update_trees) {
        for (polyedge *pe : pes) rtree_2d_remove_polyedge(s, pe);
        for (polyedge *pe : pes) rtree_3d_remove_polyedge(s, pe);
    }

    // Each face's polygon edge becomes two through the new uv point
    for (int k = 0; k < 2; k++) {
        polyedge *ek = pes[k];
        LoopPolygon *polygon = ek->polygon;
        const int64_t a = ek->v[0], b = ek->v[1];
        const int trim_index = ek->trim_index;
        const int loop_type = ek->loop_type;
        const double ts = ek->trim_start, te = ek->trim_end;
        polygon->remove_edge(a, b);
        const int64_t n = polygon->add_point(i2[k], uv[k].x, uv[k].y);
        polyedge *first = polygon->add_edge(a, n);
        polyedge *second = polygon->add_edge(n, b);
        first->trim_index = second->trim_index = trim_index;
        first->loop_type = second->loop_type = loop_type;
        first->trim_start = ts;
        first->trim_end = tk[k];
        second->trim_start = tk[k];
        second->trim_end = te;

        // A trim running against the edge meets the second half first
        polyedge *to_s1 = trims[k]->m_bRev3d ? second : first;
        polyedge *to_s2 = trims[k]->m_bRev3d ? first : second;
        (k == 0 ? s1->polyedge1 : s1->polyedge2) = to_s1;
        (k == 0 ? s2->polyedge1 : s2->polyedge2) = to_s2;
        to_s1->bedge = s1;
        to_s2->bedge = s2;
    }

    out.insert(s1);
    out.insert(s2);
    if (update_trees) {
        polyedge *added[4] = {s1->polyedge1, s1->polyedge2, s2->polyedge1, s2->polyedge2};
        for (polyedge *pe : added) rtree_2d_add_polyedge(s, pe, 0);
        for (polyedge *pe : added) rtree_3d_add_polyedge(s, pe);
    }

    std::set<bedge_seg *> &pieces = s->edge_segments[E];
    pieces.erase(seg);
    pieces.insert(s1);
    pieces.insert(s2);
    delete seg;
    return out;
}

std::set<polyedge *> split_singular_polyedge(ON_Brep_CDT_Context *s, polyedge *pe,
                                             int update_trees) {
    std::set<polyedge *> out;
    if (!pe || !pe->polygon) return out;
    const ON_BrepTrim *trim = s->work_brep->Trim(pe->trim_index);
    if (!trim) return out;
    FaceMesh &m = cdt_face_mesh(s, trim->FaceIndexOf());
    LoopPolygon *G = pe->polygon;

    const double a = 0.5 * (pe->trim_start + pe->trim_end);
    const ON_3dPoint uvp = trim->PointAt(a);
    const int64_t i2 = m.add_point_2d(uvp.x, uvp.y);
    // The new uv point is the same 3D point as the edge's start: the singular vertex
    map_2d_to_3d(m, i2, m.p2d3d[G->poly_to_outer[pe->v[0]]]);

    if (update_trees) rtree_2d_remove_polyedge(s, pe);
    s->singular_polyedges.erase(pe);

    const int64_t a0 = pe->v[0], b0 = pe->v[1];
    const int trim_index = pe->trim_index;
    const int loop_type = pe->loop_type;
    const double ts = pe->trim_start, te = pe->trim_end;
    G->remove_ordered_edge(std::min(a0, b0), std::max(a0, b0));
    const int64_t n = G->add_point(i2, uvp.x, uvp.y);
    polyedge *B = G->add_ordered_edge(std::min(a0, n), std::max(a0, n));
    polyedge *D = G->add_ordered_edge(std::min(n, b0), std::max(n, b0));
    for (polyedge *half : {B, D}) {
        half->trim_index = trim_index;
        half->loop_type = loop_type;
        half->bedge = nullptr;
    }
    B->trim_start = ts;
    B->trim_end = a;
    D->trim_start = a;
    D->trim_end = te;

    if (update_trees) {
        rtree_2d_add_polyedge(s, B, 0);
        rtree_2d_add_polyedge(s, D, 0);
    }
    out.insert(B);
    out.insert(D);
    return out;
}

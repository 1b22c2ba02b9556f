// Services of the tessellation steps: the polygon edges of a face's loops, the registration of
// points and normals with their origins, and the normal at a B-rep vertex seen from a trim.
#include <math.h>
#include <nurbsolid/cdt_mesh.h>
#include <nurbsolid/surface_services.h>
#include <stdio.h>

// Gathers the polygon edges of a face and records where mesh points and normals come from. The
// edge walk follows each loop from its first edge through next, resets split_status and appends;
// it gives up with a partial list once a chain outruns its polygon's edge count. Both registration
// functions write to one map, point_origins, keyed by the address of the point or normal. The
// normal lookup returns an unset vector when it finds none, so callers must test for that.
void cdt_face_polyedges(std::vector<polyedge *> &out, ON_Brep_CDT_Context *s, int face) {
    out.clear();
    FaceMesh &fmesh = cdt_face_mesh(s, face);
    const ON_Brep *brep = s->work_brep;
    const ON_BrepFace *bface = brep ? brep->Face(face) : nullptr;
    if (!bface) return;
    const ON_BrepLoop *outer = bface->OuterLoop();
    for (int j = 0; j < bface->LoopCount(); j++) {
        const ON_BrepLoop *loop = bface->Loop(j);
        LoopPolygon *polygon = nullptr;
        if (loop && outer && loop->m_loop_index == outer->m_loop_index) {
            polygon = &fmesh.outer_loop;
        } else {
            polygon = fmesh.inner_loops[j];
        }
        if (!polygon || polygon->edges.empty()) continue;
        polyedge *first = *polygon->edges.begin();
        size_t appended = 0;
        polyedge *pe = first;
        do {
            if (++appended > polygon->edges.size()) {
                fprintf(stderr, "\ncdt_face_polyedges: ERROR! encountered infinite loop\n");
                return;
            }
            pe->split_status = 0;
            out.push_back(pe);
            pe = pe->next;
        } while (pe && pe != first);
    }
}

void add_audited_point(ON_Brep_CDT_Context *s, ON_3dPoint *p, int face, int vertex, int edge,
                       double u, double v) {
    s->owned_points->push_back(p);
    auto *origin = new point_origin;
    origin->face_index = face;
    origin->vertex_index = vertex;
    origin->trim_index = -1;
    origin->edge_index = edge;
    origin->uv = ON_2dPoint(u, v);
    origin->point = ON_3dPoint(0.0, 0.0, 0.0);
    // The slot is null for a new address; for one already registered the old record is freed
    // before it is replaced. The owned list has no such check, so register each pointer once.
    point_origin *&slot = (*s->point_origins)[p];
    delete slot;
    slot = origin;
}

void add_audited_trim_point(ON_Brep_CDT_Context *s, ON_3dPoint *n, const ON_3dPoint *p, int face,
                            int vertex, int trim, int edge, double u, double v) {
    s->owned_normals->push_back(n);
    auto *origin = new point_origin;
    origin->face_index = face;
    origin->vertex_index = vertex;
    origin->trim_index = trim;
    origin->edge_index = edge;
    origin->uv = ON_2dPoint(u, v);
    origin->point = p ? *p : ON_3dPoint(0.0, 0.0, 0.0);
    point_origin *&slot = (*s->point_origins)[n];
    delete slot;
    slot = origin;
}

ON_3dVector trim_vertex_normal(const ON_BrepVertex *vertex, const ON_BrepTrim *trim) {
    if (!vertex || !trim) return ON_3dVector::UnsetVector;
    const ON_Surface *surf = trim->SurfaceOf();
    const ON_BrepFace *face = trim->Face();
    if (!surf || !face) return ON_3dVector::UnsetVector;
    const bool rev = face->m_bRev;

    const ON_Interval dom = trim->Domain();
    const ON_3dPoint uv0 = trim->PointAt(dom.m_t[0]);
    const ON_3dPoint uv1 = trim->PointAt(dom.m_t[1]);

    ON_BoundingBox sbox;
    surf->GetBoundingBox(sbox);
    // The flatness tolerance grows with the surface up to 0.05: a diagonal of 10 gives 0.01, one
    // of 200 gives 0.05 instead of 0.2, and an invalid box gives 0.
    const double tol = fmin(0.001 * (sbox.IsValid() ? sbox.Diagonal().Length() : 0.0), 0.05);

    ON_Plane plane;
    if (surf->IsPlanar(&plane, tol)) return rev ? -plane.zaxis : plane.zaxis;

    ON_3dPoint p_start, p_end;
    ON_3dVector n_start, n_end;
    const bool ok_start = surface_EvNormal(surf, uv0.x, uv0.y, p_start, n_start, 0, nullptr);
    const bool ok_end = surface_EvNormal(surf, uv1.x, uv1.y, p_end, n_end, 0, nullptr);
    if (rev) {
        n_start = -n_start;
        n_end = -n_end;
    }
    if (ok_start && ok_end) {
        const ON_3dPoint vp = vertex->Point();
        // The trim may meet the vertex at either end, so the end whose surface point lies nearer
        // supplies the normal; a tie takes n_end.
        return vp.DistanceTo(p_start) < vp.DistanceTo(p_end) ? n_start : n_end;
    }
    // With one usable end, its normal is taken without comparing distances.
    if (ok_start) return n_start;
    if (ok_end) return n_end;
    return ON_3dVector::UnsetVector;
}

// Drawing a tessellation as vector lists: the live triangles of every face, shaded with their
// vertex normals or as a wireframe, appended to the chain of one colour.
#include <zu/color.h>
#include <zv/vlist.h>

#include "cdt_phases.h"

namespace {

enum DrawMode { kShaded = 0, kWireframe = 1 };

void append(zu_list *vlfree, zu_list *chain, const ON_3dPoint &p, int cmd) {
    const point_t pt = {p.x, p.y, p.z};
    zv_vlist_append(vlfree, chain, pt, cmd);
}

// The normal drawn at a vertex: the state's averaged normal of a singular vertex point, else the
// face's stored normal of the point; the zero vector when there is none.
ON_3dPoint vertex_normal(ON_Brep_CDT_Context *s, FaceMesh &fmesh, int64_t v) {
    ON_3dPoint *p = fmesh.points[v];
    auto pn = s->point_normals->find(p);
    if (pn != s->point_normals->end() && pn->second) return *pn->second;
    auto nm = fmesh.normal_map.find(v);
    if (nm == fmesh.normal_map.end() || nm->second < 0 ||
        nm->second >= static_cast<int64_t>(fmesh.normals.size()) || !fmesh.normals[nm->second])
        return ON_3dPoint(0.0, 0.0, 0.0);
    return *fmesh.normals[nm->second];
}

}  // namespace

extern "C" int ON_Brep_CDT_VList(struct zv_vlblock *vbp, struct zu_list *vlfree, struct zu_color *c,
                                 int mode, ON_Brep_CDT_Context *s) {
    if (!c || mode < 0 || !s) return -1;
    int r = 0, g = 0, b = 0;
    if (!zu_color_to_rgb_ints(c, &r, &g, &b)) return -1;
    // A missing or foreign block has no chain for the colour (the view library would end the
    // process on it)
    if (!vbp || vbp->magic != ZV_VLBLOCK_MAGIC) return -1;
    zu_list *chain = zv_vlblock_find(vbp, r, g, b);
    if (!chain) return -1;
    if ((mode != kShaded && mode != kWireframe) || !s->work_brep) return 0;

    for (int f = 0; f < s->work_brep->m_F.Count(); f++) {
        FaceMesh &fmesh = cdt_face_mesh(s, f);
        if (fmesh.triangles_vect.empty()) continue;
        const int64_t npoints = static_cast<int64_t>(fmesh.points.size());
        fmesh.triangles_tree.walk([&](const int64_t &ind, const TriangleTree::Rect &) {
            if (ind < 0 || ind >= static_cast<int64_t>(fmesh.triangles_vect.size())) return true;
            const MeshTriangle &t = fmesh.triangles_vect[ind];
            for (int64_t v : t.v) {
                if (v < 0 || v >= npoints || !fmesh.points[v]) return true;
            }
            const ON_3dPoint &pa = *fmesh.points[t.v[0]];
            const ON_3dPoint &pb = *fmesh.points[t.v[1]];
            const ON_3dPoint &pc = *fmesh.points[t.v[2]];
            if (mode == kShaded) {
                const ON_3dPoint na = vertex_normal(s, fmesh, t.v[0]);
                const ON_3dPoint nb = vertex_normal(s, fmesh, t.v[1]);
                const ON_3dPoint nc = vertex_normal(s, fmesh, t.v[2]);
                append(vlfree, chain, na, ZV_VLIST_TRI_START);
                append(vlfree, chain, na, ZV_VLIST_TRI_VERTNORM);
                append(vlfree, chain, pa, ZV_VLIST_TRI_MOVE);
                append(vlfree, chain, nb, ZV_VLIST_TRI_VERTNORM);
                append(vlfree, chain, pb, ZV_VLIST_TRI_DRAW);
                append(vlfree, chain, nc, ZV_VLIST_TRI_VERTNORM);
                append(vlfree, chain, pc, ZV_VLIST_TRI_DRAW);
                append(vlfree, chain, pa, ZV_VLIST_TRI_END);
            } else {
                append(vlfree, chain, pa, ZV_VLIST_LINE_MOVE);
                append(vlfree, chain, pb, ZV_VLIST_LINE_DRAW);
                append(vlfree, chain, pc, ZV_VLIST_LINE_DRAW);
                append(vlfree, chain, pa, ZV_VLIST_LINE_DRAW);
            }
            return true;
        });
    }
    return 0;
}

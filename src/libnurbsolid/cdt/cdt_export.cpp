// Export of the face meshes as shared-vertex arrays, and the solidity check of the exported mesh
// with its report of offending triangles, edges and vertex origins.
#include <nurbsolid/cdt_mesh.h>
#include <stdio.h>
#include <zg/trimesh.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <set>

namespace {

// The normal of a triangle corner: the state's normal of a singular vertex point, else the face's
// stored normal of the point; null when there is none.
ON_3dPoint *corner_normal(ON_Brep_CDT_Context *s, FaceMesh &fmesh, int64_t corner) {
    // The corner index is used unchecked. Both callers pass corners of triangles from
    // live_triangles, which has already dropped those with an out-of-range or null point.
    ON_3dPoint *p = fmesh.points[corner];
    auto pn = s->point_normals->find(p);
    if (pn != s->point_normals->end()) return pn->second;
    // Two lookups lead from the point record to its mesh index and from there to its normal. A
    // result outside the normals array means the corner has none.
    const int64_t ni = fmesh.normal_map[fmesh.point_index[p]];
    if (ni < 0 || ni >= static_cast<int64_t>(fmesh.normals.size())) return nullptr;
    return fmesh.normals[ni];
}

// Live triangles of a face in tree order whose corners name points of the mesh.
std::vector<int64_t> live_triangles(const FaceMesh &fmesh) {
    std::vector<int64_t> out;
    const int64_t npts = static_cast<int64_t>(fmesh.points.size());
    // Walking the tree rather than triangles_vect leaves out vector entries that the tree does not
    // hold.
    fmesh.triangles_tree.walk([&](const int64_t &ind, const TriangleTree::Rect &) {
        if (ind < 0 || ind >= static_cast<int64_t>(fmesh.triangles_vect.size())) return true;
        const MeshTriangle &t = fmesh.triangles_vect[ind];
        for (int64_t c : t.v) {
            // One bad corner drops the whole triangle, so the export can dereference each corner's
            // point without a check.
            if (c < 0 || c >= npts || !fmesh.points[c]) return true;
        }
        out.push_back(ind);
        return true;
    });
    return out;
}

}  // namespace

// Returns 0 on success and -1 on refusal, in which case no output has been written or allocated.
// An absent or empty face list means all faces. Points and normals are numbered in a first pass,
// which also gives the array sizes; the index arrays are filled in a second. The caller releases
// the arrays with zu_free.
extern "C" int ON_Brep_CDT_Mesh(int **faces, int *fcnt, double **vertices, int *vcnt,
                                int **face_normals, int *fncnt, double **normals, int *ncnt,
                                ON_Brep_CDT_Context *s, int face_count, const int *face_list) {
    if (!faces || !fcnt || !vertices || !vcnt || !s || !s->work_brep) return -1;
    // The four normal outputs come together or not at all. Passing just normals and ncnt gives 2,
    // which is refused.
    const int given = (face_normals ? 1 : 0) + (fncnt ? 1 : 0) + (normals ? 1 : 0) + (ncnt ? 1 : 0);
    if (given != 0 && given != 4) return -1;
    const bool want_normals = given == 4;

    std::vector<int> flist;
    if (face_count > 0 && face_list) {
        flist.assign(face_list, face_list + face_count);
    } else {
        for (int i = 0; i < s->work_brep->m_F.Count(); i++) flist.push_back(i);
    }

    // First pass: number vertices and normals by first use (face, tree, corner order)
    std::map<ON_3dPoint *, int> vert_ind, norm_ind;
    // These keep the pointers in numbering order, so the position in the vector equals the index
    // held in the map.
    std::vector<ON_3dPoint *> verts, norms;
    // The triangle lists are kept for the second pass, so both passes see the same triangles in
    // the same order.
    std::vector<std::vector<int64_t>> live(flist.size());
    size_t ntris = 0;
    for (size_t fi = 0; fi < flist.size(); fi++) {
        FaceMesh &fmesh = cdt_face_mesh(s, flist[fi]);
        live[fi] = live_triangles(fmesh);
        ntris += live[fi].size();
        for (int64_t ind : live[fi]) {
            for (int64_t c : fmesh.triangles_vect[ind].v) {
                ON_3dPoint *p = fmesh.points[c];
                // Points are matched by address, not by coordinates, so triangles share a vertex
                // only where they use the same record. The number is the size before the push: two
                // triangles on corners A B C and A C D give 0 1 2 and 0 2 3, with four vertices
                // for six corners.
                if (vert_ind.emplace(p, static_cast<int>(verts.size())).second) verts.push_back(p);
                if (!want_normals) continue;
                ON_3dPoint *n = corner_normal(s, fmesh, c);
                if (n && norm_ind.emplace(n, static_cast<int>(norms.size())).second)
                    norms.push_back(n);
            }
        }
    }
    // Nothing to export: refuse before allocating anything
    if (!ntris || (want_normals && norms.empty())) return -1;

    *faces = static_cast<int *>(zu_calloc(ntris * 3, sizeof(int), "new faces array"));
    *vertices =
        static_cast<double *>(zu_calloc(verts.size() * 3, sizeof(double), "new vert array"));
    *fcnt = static_cast<int>(ntris);
    *vcnt = static_cast<int>(verts.size());
    // Each triangle has one triple of normal indices, so the face normal count equals the face
    // count.
    if (want_normals) {
        *ncnt = static_cast<int>(norms.size());
        *fncnt = static_cast<int>(ntris);
        *normals =
            static_cast<double *>(zu_calloc(norms.size() * 3, sizeof(double), "new normals array"));
        *face_normals =
            static_cast<int *>(zu_calloc(ntris * 3, sizeof(int), "new face_normals array"));
    }

    // Besides copying coordinates, this records which point each exported index stands for.
    // describe_vertex needs that to trace an index back to its origin.
    for (size_t j = 0; j < verts.size(); j++) {
        (*vertices)[3 * j] = verts[j]->x;
        (*vertices)[3 * j + 1] = verts[j]->y;
        (*vertices)[3 * j + 2] = verts[j]->z;
        (*s->mesh_index_points)[static_cast<int>(j)] = verts[j];
    }
    // Normals of reversed faces are stored already turned: they go out as stored
    if (want_normals) {
        for (size_t e = 0; e < norms.size(); e++) {
            (*normals)[3 * e] = norms[e]->x;
            (*normals)[3 * e + 1] = norms[e]->y;
            (*normals)[3 * e + 2] = norms[e]->z;
        }
    }

    // Second pass: the index arrays in the same order
    size_t t = 0;
    for (size_t fi = 0; fi < flist.size(); fi++) {
        FaceMesh &fmesh = cdt_face_mesh(s, flist[fi]);
        for (int64_t ind : live[fi]) {
            const MeshTriangle &tri = fmesh.triangles_vect[ind];
            for (int i = 0; i < 3; i++) {
                (*faces)[3 * t + i] = vert_ind[fmesh.points[tri.v[i]]];
                if (!want_normals) continue;
                ON_3dPoint *n = corner_normal(s, fmesh, tri.v[i]);
                // A corner without a normal gets index 0. That index exists, because an export
                // with normals is refused when none were found.
                auto it = n ? norm_ind.find(n) : norm_ind.end();
                (*face_normals)[3 * t + i] = it != norm_ind.end() ? it->second : 0;
            }
            // The counter runs on across faces, so the triangles of all listed faces are packed
            // without gaps.
            t++;
        }
    }
    return 0;
}

namespace {

// Triangle k starts at faces[3k] and vertex v at vertices[3v]: triangle 2 reads faces[6] to
// faces[8], and vertex 5 starts at vertices[15]. The caller must keep k below the face count.
void log_triangle(const char *tag, int k, const int *faces, const double *vertices) {
    const int *f = &faces[3 * k];
    const double *a = &vertices[3 * f[0]], *b = &vertices[3 * f[1]], *c = &vertices[3 * f[2]];
    zu_log("%s %d: %d %d %d :  %f %f %f->%f %f %f->%f %f %f \n", tag, k, f[0], f[1], f[2], a[0],
           a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]);
}

// Goes from exported index to point record to audit record, so the export must have filled
// mesh_index_points first. A missing step is logged and ends the description.
void describe_vertex(const ON_Brep_CDT_Context *s, int i) {
    auto mp = s->mesh_index_points->find(i);
    if (mp == s->mesh_index_points->end()) {
        zu_log("unmapped point??? %d\n", i);
        return;
    }
    auto po = s->point_origins->find(mp->second);
    if (po == s->point_origins->end() || !po->second) {
        zu_log("point with no audit info??? %d\n", i);
        return;
    }
    const point_origin *o = po->second;
    zu_log("point %d: Face(%d) Vert(%d) Trim(%d) Edge(%d) UV(%f,%f)\n", i, o->face_index,
           o->vertex_index, o->trim_index, o->edge_index, o->uv.x, o->uv.y);
}

// Lists each edge with the triangles that run it in its direction, then describes their vertices.
void report_edges(const ON_Brep_CDT_Context *s, const zg_trimesh_edges &edges, int fcnt, int vcnt,
                  const int *faces, const double *vertices) {
    // The set makes a vertex shared by several listed triangles appear once, in ascending order.
    std::set<int> verts;
    for (int i = 0; i < edges.count; i++) {
        const int a = edges.edges[2 * i], b = edges.edges[2 * i + 1];
        if (a < 0 || a >= vcnt || b < 0 || b >= vcnt) continue;
        const double *pa = &vertices[3 * a], *pb = &vertices[3 * b];
        zu_log("%d->%d: %f %f %f->%f %f %f\n", a, b, pa[0], pa[1], pa[2], pb[0], pb[1], pb[2]);
        for (int k = 0; k < fcnt; k++) {
            const int *f = &faces[3 * k];
            bool runs = false;
            // The match is directed and wraps around: triangle 4 7 9 runs 4->7, 7->9 and 9->4, but
            // not 7->4.
            for (int j = 0; j < 3; j++) runs = runs || (f[j] == a && f[(j + 1) % 3] == b);
            if (!runs) continue;
            log_triangle("eface", k, faces, vertices);
            verts.insert(f, f + 3);
        }
    }
    for (int v : verts) describe_vertex(s, v);
}

}  // namespace

// Returns -1 when there is nothing to export, 0 when the mesh passes and 1 when errors were found
// and logged. It exports all faces without normals.
int cdt_mesh_solidity_check(ON_Brep_CDT_Context *s) {
    int *faces = nullptr, fcnt = 0, vcnt = 0;
    double *vertices = nullptr;
    if (ON_Brep_CDT_Mesh(&faces, &fcnt, &vertices, &vcnt, nullptr, nullptr, nullptr, nullptr, s, 0,
                         nullptr) < 0) {
        return -1;
    }
    zg_trimesh_solid_errors errors = {};
    if (!zg_trimesh_solid2(vcnt, fcnt, vertices, faces, &errors)) {
        zu_free(faces, "faces");
        zu_free(vertices, "vertices");
        return 0;
    }

    if (errors.degenerate.count > 0) {
        zu_log("%d degenerate faces\n", errors.degenerate.count);
        std::set<int> verts;
        for (int i = 0; i < errors.degenerate.count; i++) {
            const int k = errors.degenerate.faces[i];
            // Indices outside the mesh are passed over before they are used to read the faces
            // array.
            if (k < 0 || k >= fcnt) continue;
            log_triangle("dface", k, faces, vertices);
            verts.insert(&faces[3 * k], &faces[3 * k + 3]);
        }
        for (int v : verts) describe_vertex(s, v);
    }
    if (errors.excess.count > 0) zu_log("extra edges???\n");
    if (errors.unmatched.count > 0) {
        zu_log("%d unmatched edges\n", errors.unmatched.count);
        report_edges(s, errors.unmatched, fcnt, vcnt, faces, vertices);
    }
    if (errors.misoriented.count > 0) {
        zu_log("%d misoriented edges\n", errors.misoriented.count);
        report_edges(s, errors.misoriented, fcnt, vcnt, faces, vertices);
    }

    // Released only now, since the reports above read the edge and face lists it holds.
    zg_free_trimesh_solid_errors(&errors);
    zu_free(faces, "faces");
    zu_free(vertices, "vertices");
    return 1;
}

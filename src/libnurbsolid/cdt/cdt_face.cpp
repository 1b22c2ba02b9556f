// Triangulation of one face: the outer loop polygon as boundary, the inner ones as holes and the
// interior samples as Steiner points go to the constrained Delaunay triangulator in parameter
// space (stretched when the face is much longer one way than the other); the triangles join the
// face mesh turned to agree with the surface normals, and the mesh's B-rep boundary is recorded.
#include <stdio.h>
#include <zg/polygon.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <algorithm>
#include <limits>

#include "cdt_phases.h"

namespace {

// A face this much longer one way than the other is stretched before triangulation.
constexpr double kMaxAspect = 10.0;

// What was handed to the triangulator, kept for the reproducer.
struct TriangulatorInput {
    const point2d_t *points = nullptr;
    size_t npoints = 0;
    const int *outer = nullptr;
    size_t nouter = 0;
    std::vector<int *> holes;
    std::vector<size_t> hole_counts;
    std::vector<int> steiner;
};

// Writes a program that repeats the failed triangulation; false when the file cannot be opened.
bool write_face_reproducer(const char *path, const TriangulatorInput &in) {
    FILE *fp = cdt_debug_fopen(path);
    if (!fp) return false;
    fprintf(fp, "#include <stdio.h>\n");
    fprintf(fp, "#include \"zu/malloc.h\"\n");
    fprintf(fp, "#include \"zg/polygon.h\"\n");
    fprintf(fp, "int main() {\n");
    fprintf(fp, "    point2d_t *zgp_2d = (point2d_t *)zu_calloc(%zu, sizeof(point2d_t), \"2d pts\");\n",
            in.npoints);
    for (size_t i = 0; i < in.npoints; i++) {
        fprintf(fp, "    zgp_2d[%zu][X] = %.17g;\n", i, in.points[i][0]);
        fprintf(fp, "    zgp_2d[%zu][Y] = %.17g;\n", i, in.points[i][1]);
    }
    fprintf(fp, "    int *opoly = (int *)zu_calloc(%zu, sizeof(int), \"opoly\");\n", in.nouter);
    for (size_t i = 0; i < in.nouter; i++) fprintf(fp, "    opoly[%zu] = %d;\n", i, in.outer[i]);
    const int nholes = static_cast<int>(in.holes.size());
    if (nholes) {
        fprintf(fp, "    const int **holes = (const int **)zu_calloc(%d+1, sizeof(int *), \"holes\");\n",
                nholes);
        fprintf(fp, "    size_t *holes_npts = (size_t *)zu_calloc(%d+1, sizeof(size_t), \"hnpts\");\n",
                nholes);
        for (int i = 0; i < nholes; i++) {
            fprintf(fp, "    int *hole%d = (int *)zu_calloc(%zu, sizeof(int), \"h%d\");\n", i,
                    in.hole_counts[i], i);
            for (size_t j = 0; j < in.hole_counts[i]; j++)
                fprintf(fp, "    hole%d[%zu] = %d;\n", i, j, in.holes[i][j]);
            fprintf(fp, "    holes[%d] = hole%d; holes_npts[%d] = %zu;\n", i, i, i, in.hole_counts[i]);
        }
    } else {
        fprintf(fp, "    const int **holes = NULL;\n");
        fprintf(fp, "    size_t *holes_npts = NULL;\n");
    }
    if (!in.steiner.empty()) {
        fprintf(fp, "    int *steiner = (int *)zu_calloc(%zu, sizeof(int), \"stei\");\n", in.steiner.size());
        for (size_t i = 0; i < in.steiner.size(); i++)
            fprintf(fp, "    steiner[%zu] = %d;\n", i, in.steiner[i]);
    } else {
        fprintf(fp, "    int *steiner = NULL;\n");
    }
    fprintf(fp, "    int *faces = NULL; int num_faces = 0;\n");
    fprintf(fp, "    int r = !zg_nested_poly_triangulate(&faces, &num_faces,\n");
    fprintf(fp, "        NULL, NULL, opoly, %zu, holes, holes_npts, %d,\n", in.nouter, nholes);
    fprintf(fp, "        steiner, %zu, zgp_2d, %zu, TRI_CONSTRAINED_DELAUNAY);\n", in.steiner.size(),
            in.npoints);
    fprintf(fp, "    if (r) printf(\"success\\n\"); else printf(\"FAIL\\n\");\n");
    fprintf(fp, "    return !r;\n}\n");
    fclose(fp);
    return true;
}

// The entries of a ring to hand to the triangulator: a closing repetition of the first is left out.
size_t ring_count(const int *ring, size_t n) {
    return (n > 1 && ring[0] == ring[n - 1]) ? n - 1 : n;
}

// The face's inner polygons in key order.
std::vector<LoopPolygon *> inner_polygons(FaceMesh &fmesh) {
    std::vector<LoopPolygon *> out;
    for (auto &entry : fmesh.inner_loops) {
        if (entry.second) out.push_back(entry.second);
    }
    return out;
}

// Empties the mesh's triangles, their tree and adjacency maps.
void clear_triangles(FaceMesh &fmesh) {
    fmesh.triangles_vect.clear();
    fmesh.triangles_tree.clear();
    fmesh.vertex_triangles.clear();
    fmesh.edge_triangle.clear();
    fmesh.uedge_triangles.clear();
    fmesh.v2edges.clear();
    fmesh.boundary_edges_stale = true;
}

// The mesh point index of a face uv point: through p2d3d to a point record, then its index.
int64_t mesh_index_of(FaceMesh &fmesh, int64_t i2) {
    const int64_t i3 = fmesh.p2d3d[i2];
    ON_3dPoint *p = (i3 >= 0 && i3 < static_cast<int64_t>(fmesh.points.size())) ? fmesh.points[i3]
                                                                                : nullptr;
    return fmesh.point_index[p];
}

// Lists the mesh points whose records carry a singular vertex normal.
void mark_singularities(ON_Brep_CDT_Context *s, FaceMesh &fmesh) {
    for (ON_3dPoint *p : fmesh.points) {
        if (s->point_normals->count(p)) fmesh.singularities.insert(fmesh.point_index[p]);
    }
}

}  // namespace

int *polygon_loop_indices(LoopPolygon &loop) {
    if (loop.edges.empty()) return nullptr;
    const size_t n = loop.edges.size();
    int *out = static_cast<int *>(zu_calloc(n + 1, sizeof(int), "polygon points"));
    polyedge *first = *loop.edges.begin();
    size_t count = 0;
    out[count++] = static_cast<int>(loop.poly_to_outer[first->v[0]]);
    out[count++] = static_cast<int>(loop.poly_to_outer[first->v[1]]);
    for (polyedge *pe = first->next; pe != first; pe = pe->next) {
        if (!pe || count >= n + 1) {
            zu_free(out, "free libzg 2d points array)");
            fprintf(stderr,
                    "cdt attempt on infinite loop in outer loop (shouldn't be possible - closed() "
                    "test failed to detect this somehow...)\n");
            return nullptr;
        }
        out[count++] = static_cast<int>(loop.poly_to_outer[pe->v[1]]);
    }
    return out;
}

bool face_mesh_cdt(ON_Brep_CDT_Context *s, FaceMesh &fmesh) {
    if (!fmesh.outer_loop.closed()) {
        zu_log("%d: outer loop reports not closed!\n", fmesh.face_id);
        return false;
    }
    const std::vector<LoopPolygon *> inner = inner_polygons(fmesh);
    for (LoopPolygon *polygon : inner) {
        if (!polygon->closed()) {
            zu_log("inner loop reports not closed!\n");
            return false;
        }
    }

    // A face much longer one way than the other is stretched the short way
    const size_t npoints = fmesh.points_2d.size();
    double uscale = 1.0, vscale = 1.0;
    if (npoints) {
        double umin = fmesh.points_2d[0].x, umax = umin, vmin = fmesh.points_2d[0].y, vmax = vmin;
        for (const ON_2dPoint &p : fmesh.points_2d) {
            umin = std::min(umin, p.x);
            umax = std::max(umax, p.x);
            vmin = std::min(vmin, p.y);
            vmax = std::max(vmax, p.y);
        }
        const double du = umax - umin, dv = vmax - vmin;
        if (du > 0 && dv > 0) {
            const double ratio = std::max(du, dv) / std::min(du, dv);
            if (ratio > kMaxAspect) {
                if (du >= dv) {
                    vscale = du / dv;
                } else {
                    uscale = dv / du;
                }
                zu_log("Face %d: UV aspect ratio %.1f:1, normalizing (uscale=%.4g vscale=%.4g)\n",
                       fmesh.face_id, ratio, uscale, vscale);
            }
        }
    }
    auto *pts = static_cast<point2d_t *>(zu_calloc(npoints + 1, sizeof(point2d_t), "2D points array"));
    for (size_t i = 0; i < npoints; i++) {
        pts[i][0] = fmesh.points_2d[i].x * uscale;
        pts[i][1] = fmesh.points_2d[i].y * vscale;
    }

    TriangulatorInput in;
    in.points = pts;
    in.npoints = npoints;
    int *outer = polygon_loop_indices(fmesh.outer_loop);
    std::vector<std::vector<point2d_t>> hole_points;
    bool ok = outer != nullptr;
    for (size_t h = 0; ok && h < inner.size(); h++) {
        int *hole = polygon_loop_indices(*inner[h]);
        if (!hole) {
            ok = false;
            break;
        }
        const size_t count = inner[h]->edges.size() + 1;
        in.holes.push_back(hole);
        in.hole_counts.push_back(count);
        std::vector<point2d_t> hp(count);
        for (size_t j = 0; j < count; j++) {
            hp[j][0] = pts[hole[j]][0];
            hp[j][1] = pts[hole[j]][1];
        }
        hole_points.push_back(std::move(hp));
    }

    int *faces = nullptr;
    int num_faces = 0;
    std::vector<MeshTriangle> raw;
    bool triangulated = false;
    if (ok) {
        in.outer = outer;
        in.nouter = fmesh.outer_loop.edges.size() + 1;
        // Samples that fell inside a hole are not triangulated
        for (int64_t i2 : fmesh.interior_points) {
            bool in_hole = false;
            for (const auto &hp : hole_points) {
                if (zg_pnt_in_polygon(hp.size(), hp.data(), &pts[i2])) {
                    in_hole = true;
                    break;
                }
            }
            if (!in_hole) in.steiner.push_back(static_cast<int>(i2));
        }
        if (outer[0] != outer[in.nouter - 1]) {
            zu_log("Face %d CDT: outer polygon NOT CLOSED (first=%d last=%d)\n", fmesh.face_id,
                   outer[0], outer[in.nouter - 1]);
        }
        for (size_t h = 0; h < in.holes.size(); h++) {
            const int *hole = in.holes[h];
            const size_t last = in.hole_counts[h] - 1;
            if (hole[0] != hole[last]) {
                zu_log("Face %d CDT: hole[%d] NOT CLOSED (first=%d last=%d)\n", fmesh.face_id,
                       static_cast<int>(h), hole[0], hole[last]);
            }
        }

        // The geometry library's triangulator refuses a ring that repeats its first index at
        // its end: it is handed each ring without the repetition
        in.nouter = ring_count(outer, in.nouter);
        for (size_t h = 0; h < in.holes.size(); h++)
            in.hole_counts[h] = ring_count(in.holes[h], in.hole_counts[h]);
        const int r = zg_nested_poly_triangulate(
            &faces, &num_faces, nullptr, nullptr, outer, in.nouter,
            const_cast<const int **>(in.holes.data()), in.hole_counts.data(), in.holes.size(),
            in.steiner.empty() ? nullptr : in.steiner.data(), in.steiner.size(), pts, npoints,
            TRI_CONSTRAINED_DELAUNAY);
        if (r) {
            zu_log("Face %d: zg_nested_poly_triangulate FAILED (bnd_pnts=%zu steiner=%zu/%zu holes=%d)\n",
                   fmesh.face_id, fmesh.outer_loop.edges.size(), in.steiner.size(),
                   fmesh.interior_points.size(), static_cast<int>(in.holes.size()));
            char path[64];
            snprintf(path, sizeof(path), "cdt_face%d_fail.c", fmesh.face_id);
            if (write_face_reproducer(path, in)) {
                zu_log("Face %d: CDT failure inputs written to %s\n", fmesh.face_id, path);
            }
        } else {
            triangulated = true;
            for (int i = 0; i < num_faces; i++)
                raw.emplace_back(faces[3 * i], faces[3 * i + 1], faces[3 * i + 2]);
            zu_free(faces, "faces array");
        }
    }

    zu_free(pts, "free libzg 2d points array)");
    if (outer) zu_free(outer, "polygon points");
    for (int *hole : in.holes) zu_free(hole, "hole array");
    if (!ok) return false;

    clear_triangles(fmesh);
    if (!triangulated) return false;

    // Singular points first, so that their unset trim normals do not take part in the
    // orientation vote below
    mark_singularities(s, fmesh);
    for (const MeshTriangle &t2 : raw) {
        MeshTriangle t(mesh_index_of(fmesh, t2.v[0]), mesh_index_of(fmesh, t2.v[1]),
                       mesh_index_of(fmesh, t2.v[2]));
        const ON_3dVector nt = fmesh.tnorm(t);
        const ON_3dVector na = tri_surface_normal(fmesh, t);
        if (nt.Length() > 0 && na.Length() > 0 && ON_DotProduct(nt, na) < 0.1) std::swap(t.v[1], t.v[2]);
        fmesh.tri_add(t);
    }

    fmesh.brep_edges.clear();
    fmesh.bedge_segs.clear();
    register_loop_boundary(fmesh, fmesh.outer_loop);
    for (LoopPolygon *polygon : inner) register_loop_boundary(fmesh, *polygon);
    return true;
}

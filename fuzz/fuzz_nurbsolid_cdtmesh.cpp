// Reads arbitrary bytes as cdtmesh text into a face mesh, refreshes its boundary sets and walks
// every index of what was read: each live triangle through its points, normals and maps, then
// removes them all, which must leave the triangle tree and the maps empty.
#include <nurbsolid/cdt_mesh.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    // The reader echoes every section header on standard output
    static FILE *quiet = freopen("/dev/null", "w", stdout);
    (void)quiet;
    const char *path = fuzz::write_input("fuzz_cdtmesh", data, size);
    if (!path) return 0;

    FaceMesh m;
    m.deserialize(path);
    boundary_edges_update(m);

    double sum = 0.0;
    std::vector<MeshTriangle> live;
    m.triangles_tree.walk([&](const int64_t &ind, const TriangleTree::Rect &) {
        if (ind < 0 || ind >= static_cast<int64_t>(m.triangles_vect.size())) abort();
        const MeshTriangle &t = m.triangles_vect[ind];
        for (int64_t v : t.v) {
            if (v < 0 || v >= static_cast<int64_t>(m.points.size())) abort();
            sum += m.points[v]->x;
            sum += vertex_surface_normal(m, v).z;
            if (!m.vertex_triangles[v].count(ind)) abort();
        }
        sum += tri_surface_normal(m, t).x;
        live.push_back(t);
        return true;
    });
    for (const uedge &e : m.problem_edges) {
        if (m.uedge_triangles[e].size() != 1) abort();
    }
    for (const MeshTriangle &t : live) m.tri_remove(t);
    if (!m.triangles_tree.empty() || !m.edge_triangle.empty()) abort();
    for (const auto &entry : m.uedge_triangles) {
        if (!entry.second.empty()) abort();
    }
    if (sum == 12345.678) fprintf(stderr, "%g\n", sum);
    return 0;
}

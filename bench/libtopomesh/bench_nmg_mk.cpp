// Building and killing an NMG model of grid triangles on shared vertices, beside building and
// destroying an OpenMesh triangle mesh of the same triangles.
#include <benchmark/benchmark.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <vector>

#include "ratio_reporter.h"

namespace {

// A grid of cols x rows quads, two triangles each, on (cols + 1) x (rows + 1) shared corners.
struct Grid {
    int cols, rows;
    int corners() const { return (cols + 1) * (rows + 1); }
    // Row-major numbering with cols + 1 corners in a row: on the 250 x 200 grid corner(2, 1) is
    // 251 + 2 = 253.
    int corner(int i, int j) const { return j * (cols + 1) + i; }
    // Triangles as corner index triples, counter-clockwise.
    std::vector<int> triangles() const {
        std::vector<int> t;
        t.reserve(6 * (size_t)cols * rows);
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < cols; ++i) {
                // Quad i = 1, j = 0 of the 250 x 200 grid has corners 1, 2, 253 and 252, giving
                // triangles 1 2 253 and 1 253 252.
                int a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1),
                    d = corner(i, j + 1);
                t.insert(t.end(), {a, b, c, a, c, d});
            }
        return t;
    }
};

constexpr Grid kGrid100k{250, 200};  // 100 000 triangles
constexpr Grid kGrid1M{1000, 500};   // 1 000 000 triangles

// One face: wire edges v3->v1, v2->v3, v1->v2 gathered into a loop, then a face over it.
void nmg_triangle(struct shell *s, struct vertex **va, struct vertex **vb, struct vertex **vc) {
    // The arguments are slots of the caller's vertex table. A null slot makes nmg_me create the
    // vertex, which is then stored for later triangles; a filled one is shared.
    struct edgeuse *eu = nmg_me(*vc, *va, s);
    if (!*vc) *vc = eu->vu_p->v_p;
    if (!*va) *va = eu->eumate_p->vu_p->v_p;
    eu = nmg_me(*vb, *vc, s);
    if (!*vb) *vb = eu->vu_p->v_p;
    nmg_me(*va, *vb, s);
    // Turning the three edges into a loop at once keeps them from mixing with the wire edges of
    // the next triangle.
    nmg_mf(nmg_ml(s));
}

void run_nmg(benchmark::State &state, const Grid &g) {
    const std::vector<int> tris = g.triangles();
    std::vector<struct vertex *> verts((size_t)g.corners());
    for (auto _ : state) {
        // The previous pass killed its model and the vertices with it, so the old pointers must be
        // cleared before nmg_me could take them for existing vertices.
        std::fill(verts.begin(), verts.end(), nullptr);
        struct model *m = nmg_mm();
        struct shell *s = (struct shell *)nmg_mrsv(m)->s_hd.forw;
        for (size_t t = 0; t < tris.size(); t += 3)
            nmg_triangle(s, &verts[tris[t]], &verts[tris[t + 1]], &verts[tris[t + 2]]);
        benchmark::DoNotOptimize(m->maxindex);
        // Killing the model is inside the timed loop, just as the mesh is deleted in the OpenMesh
        // run.
        nmg_km(m);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)(tris.size() / 3));
}

// Unlike the NMG run, which sets no coordinates, this one gives every vertex a flat position as it
// is added. The handle vector is also allocated anew in each timed pass.
void run_openmesh(benchmark::State &state, const Grid &g) {
    using Mesh = OpenMesh::TriMesh_ArrayKernelT<>;
    const std::vector<int> tris = g.triangles();
    for (auto _ : state) {
        // Held by pointer so that the delete below puts destruction at a definite point within the
        // timed pass.
        Mesh *mesh = new Mesh;
        std::vector<Mesh::VertexHandle> vh((size_t)g.corners());
        for (int j = 0; j <= g.rows; ++j)
            for (int i = 0; i <= g.cols; ++i)
                vh[(size_t)g.corner(i, j)] =
                    mesh->add_vertex(Mesh::Point((float)i, (float)j, 0.0f));
        for (size_t t = 0; t < tris.size(); t += 3)
            mesh->add_face(vh[tris[t]], vh[tris[t + 1]], vh[tris[t + 2]]);
        benchmark::DoNotOptimize(mesh->n_faces());
        delete mesh;
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)(tris.size() / 3));
}

void BM_nmg_tris_100k(benchmark::State &state) {
    run_nmg(state, kGrid100k);
}
void BM_openmesh_tris_100k(benchmark::State &state) {
    run_openmesh(state, kGrid100k);
}
void BM_nmg_tris_1M(benchmark::State &state) {
    run_nmg(state, kGrid1M);
}
void BM_openmesh_tris_1M(benchmark::State &state) {
    run_openmesh(state, kGrid1M);
}

BENCHMARK(BM_nmg_tris_100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_openmesh_tris_100k)->Unit(benchmark::kMillisecond);
// Three passes only, which adds "/iterations:3" to the name that main looks up.
BENCHMARK(BM_nmg_tris_1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_openmesh_tris_1M)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Our benchmark comes first and its peer second, both by registered name.
    reporter.PrintRatio("100k triangles make+kill: nmg vs OpenMesh", "BM_nmg_tris_100k",
                        "BM_openmesh_tris_100k");
    reporter.PrintRatio("1M triangles make+kill: nmg vs OpenMesh", "BM_nmg_tris_1M/iterations:3",
                        "BM_openmesh_tris_1M/iterations:3");
    benchmark::Shutdown();
    return 0;
}

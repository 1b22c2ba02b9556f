// Face geometry of an NMG model of grid triangles on a gently curved sheet: refreshing every
// bounding box, computing every face plane and summing the model's area, beside CGAL's face
// normals, area and bounding box of the same triangles in a Surface_mesh.
// The peer comes first: its templates call functions named `face`, which the NMG record of that
// name would hide if it were declared before them.
#if __has_include(<CGAL/Surface_mesh.h>)
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/bbox.h>
#include <CGAL/Polygon_mesh_processing/compute_normal.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Surface_mesh.h>
// Gates the CGAL types, their benchmarks and the ratio lines in main together. Without the header
// the NMG benchmarks still run, but no ratio is printed.
#define HAVE_CGAL 1
#endif

#include <benchmark/benchmark.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "ratio_reporter.h"

namespace {

// A grid of cols x rows quads, two triangles each, on (cols + 1) x (rows + 1) shared corners
// lifted onto a smooth bump so that no two neighbouring faces share a plane.
struct Grid {
    int cols, rows;
    int corners() const { return (cols + 1) * (rows + 1); }
    // Corners are numbered row by row from 0, with cols + 1 of them in a row. On the 50 x 20 grid
    // a row holds 51, so corner(1, 1) is 52 and the last, corner(50, 20), is 1070, one below
    // corners().
    int corner(int i, int j) const { return j * (cols + 1) + i; }
    void point(int i, int j, fastf_t *p) const {
        p[0] = i;
        p[1] = j;
        // The height stays within 3 of zero. It depends only on i and j, so both libraries get the
        // same coordinates.
        p[2] = 3.0 * std::sin(0.05 * i) * std::cos(0.07 * j);
    }
    // Triangles as corner index triples, counter-clockwise seen from above.
    std::vector<int> triangles() const {
        std::vector<int> t;
        // Six indices per quad. The cast comes first so that the whole product is computed in
        // size_t rather than int.
        t.reserve(6 * (size_t)cols * rows);
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < cols; ++i) {
                // The first quad of the 50 x 20 grid has a = 0, b = 1, c = 52 and d = 51, giving
                // triangles 0 1 52 and 0 52 51. The shared diagonal runs from 52 to 0 in the first
                // and from 0 to 52 in the second, so both face the same way.
                int a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1),
                    d = corner(i, j + 1);
                t.insert(t.end(), {a, b, c, a, c, d});
            }
        return t;
    }
};

// The sheet caches use the address of these objects as their key, so a grid handed to a benchmark
// has to outlive the whole run, as these do.
constexpr Grid kGrid2k{50, 20};      // 2 000 triangles: the model stays in cache
constexpr Grid kGrid100k{250, 200};  // 100 000 triangles
constexpr Grid kGrid1M{1000, 500};   // 1 000 000 triangles

const zn_tol kTol = ZN_TOL_INIT_STD;

// The NMG model of a grid: one faceuse per triangle whose loop runs a -> b -> c, points on every
// vertex; built once per grid and kept for the whole run.
struct NmgSheet {
    struct model *m = nullptr;
    std::vector<struct faceuse *> faces;  // one use per face, the one holding the a-b-c loop

    // Builds in a fixed order: topology, then coordinates, then planes, then boxes, each step
    // relying on the one before. Whichever benchmark runs first therefore finds a model that
    // already has its planes and boxes.
    explicit NmgSheet(const Grid &g) {
        const std::vector<int> tris = g.triangles();
        // A null entry means that no triangle has used this corner yet. The vector keeps its size
        // from here on, because the loop below holds pointers to its elements.
        std::vector<struct vertex *> verts((size_t)g.corners(), nullptr);
        m = nmg_mm();
        struct shell *s = (struct shell *)nmg_mrsv(m)->s_hd.forw;
        faces.reserve(tris.size() / 3);
        for (size_t t = 0; t < tris.size(); t += 3) {
            // These point to the table's slots, not to copies, so a vertex stored by this triangle
            // is reused by every later triangle on the same corner.
            struct vertex **va = &verts[tris[t]], **vb = &verts[tris[t + 1]],
                          **vc = &verts[tris[t + 2]];
            // Wire edges c->a, b->c, a->b, gathered into a loop a -> b -> c.
            struct edgeuse *eu = nmg_me(*vc, *va, s);
            // nmg_me makes a new vertex for a null argument, and it is read back here: the
            // returned edgeuse starts at c and its mate at a. Without this the next triangle on
            // the corner would get a vertex of its own.
            if (!*vc) *vc = eu->vu_p->v_p;
            if (!*va) *va = eu->eumate_p->vu_p->v_p;
            // c is known by now, so only b can still be new. The last edge, a to b, then has both
            // ends and nothing to read back.
            eu = nmg_me(*vb, *vc, s);
            if (!*vb) *vb = eu->vu_p->v_p;
            nmg_me(*va, *vb, s);
            // The loop is closed before the next triangle starts, so the shell never holds loose
            // edges of two triangles when nmg_ml gathers them.
            faces.push_back(nmg_mf(nmg_ml(s)));
        }
        // Runs to rows and cols inclusive, since there is one more corner than quads each way.
        // Each corner belongs to at least one triangle, so no slot is still null here.
        for (int j = 0; j <= g.rows; ++j)
            for (int i = 0; i <= g.cols; ++i) {
                point_t p;
                g.point(i, j, p);
                nmg_vertex_gv(verts[(size_t)g.corner(i, j)], p);
            }
        // Planes are derived from the vertex coordinates, so this has to wait until all the points
        // are set.
        for (struct faceuse *fu : faces) nmg_calc_face_g(fu, nullptr);
        nmg_rebound(m, &kTol);
    }
    // Killing the model also frees the faceuses that the faces vector points to, so those pointers
    // must not be used after the sheet is gone.
    ~NmgSheet() { nmg_km(m); }
};

// Returns the sheet of a grid, building it on the first request. The runners call this before
// their timing loop, so construction is never part of a measurement.
NmgSheet &sheet(const Grid &g) {
    static std::map<const Grid *, std::unique_ptr<NmgSheet>> cache;
    // The key is the address of the grid, not its dimensions: two equal grids at different
    // addresses would each get a sheet. A first lookup inserts a null pointer, which the next line
    // fills.
    auto &slot = cache[&g];
    if (!slot) slot = std::make_unique<NmgSheet>(g);
    return *slot;
}

void run_nmg_rebound(benchmark::State &state, const Grid &g) {
    NmgSheet &sh = sheet(g);
    for (auto _ : state) {
        nmg_rebound(sh.m, &kTol);
        // The boxes are written into the model and nothing is returned, so the barrier makes the
        // compiler treat those writes as observed.
        benchmark::ClobberMemory();
    }
    // Counts triangles, so the rates of all benchmarks in this file are in the same unit: 2 000
    // items per pass on the smallest grid.
    state.SetItemsProcessed(state.iterations() * (int64_t)sh.faces.size());
}

void run_nmg_face_g(benchmark::State &state, const Grid &g) {
    NmgSheet &sh = sheet(g);
    for (auto _ : state) {
        // The list has one use per face, so each plane is computed once per pass, over the one
        // left by construction or by the previous pass.
        for (struct faceuse *fu : sh.faces) nmg_calc_face_g(fu, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)sh.faces.size());
}

void run_nmg_area(benchmark::State &state, const Grid &g) {
    NmgSheet &sh = sheet(g);
    // Lives outside the loop so that the last result can be reported as a counter. The CGAL run
    // reports its own under the same name, which lets the two sums be compared.
    fastf_t area = 0;
    for (auto _ : state) {
        area = nmg_model_area(sh.m);
        benchmark::DoNotOptimize(area);
    }
    state.counters["area"] = area;
    state.SetItemsProcessed(state.iterations() * (int64_t)sh.faces.size());
}

#ifdef HAVE_CGAL
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

// The same corners and triangles as the NMG sheet, taken from the same Grid functions, with a slot
// for one normal per face.
struct CgalSheet {
    Mesh mesh;
    Mesh::Property_map<Mesh::Face_index, Kernel::Vector_3> fnormals;

    explicit CgalSheet(const Grid &g) {
        std::vector<Mesh::Vertex_index> vh((size_t)g.corners());
        for (int j = 0; j <= g.rows; ++j)
            for (int i = 0; i <= g.cols; ++i) {
                point_t p;
                g.point(i, j, p);
                vh[(size_t)g.corner(i, j)] = mesh.add_vertex(Kernel::Point_3(p[0], p[1], p[2]));
            }
        const std::vector<int> tris = g.triangles();
        for (size_t t = 0; t < tris.size(); t += 3)
            mesh.add_face(vh[tris[t]], vh[tris[t + 1]], vh[tris[t + 2]]);
        // add_property_map returns the map and a flag telling whether it is new; only the map is
        // kept. Creating it here leaves just the computing and storing of normals to be timed.
        fnormals = mesh.add_property_map<Mesh::Face_index, Kernel::Vector_3>("f:normals",
                                                                             CGAL::NULL_VECTOR)
                       .first;
    }
};

CgalSheet &cgal_sheet(const Grid &g) {
    static std::map<const Grid *, std::unique_ptr<CgalSheet>> cache;
    auto &slot = cache[&g];
    if (!slot) slot = std::make_unique<CgalSheet>(g);
    return *slot;
}

// PMP::bbox yields a single box for the whole mesh, whereas nmg_rebound refreshes the boxes stored
// throughout the model, so the two do different amounts of work.
void run_cgal_bbox(benchmark::State &state, const Grid &g) {
    CgalSheet &sh = cgal_sheet(g);
    for (auto _ : state) {
        CGAL::Bbox_3 box = PMP::bbox(sh.mesh);
        benchmark::DoNotOptimize(box);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)sh.mesh.number_of_faces());
}

void run_cgal_normals(benchmark::State &state, const Grid &g) {
    CgalSheet &sh = cgal_sheet(g);
    for (auto _ : state) {
        PMP::compute_face_normals(sh.mesh, sh.fnormals);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)sh.mesh.number_of_faces());
}

void run_cgal_area(benchmark::State &state, const Grid &g) {
    CgalSheet &sh = cgal_sheet(g);
    double area = 0;
    for (auto _ : state) {
        area = PMP::area(sh.mesh);
        benchmark::DoNotOptimize(area);
    }
    state.counters["area"] = area;
    state.SetItemsProcessed(state.iterations() * (int64_t)sh.mesh.number_of_faces());
}
#endif

// Each wrapper binds a runner to one grid. Its name is also the key that main passes to
// PrintRatio, so a rename has to be made in both places.
void BM_nmg_rebound_2k(benchmark::State &s) {
    run_nmg_rebound(s, kGrid2k);
}
void BM_nmg_calc_face_g_2k(benchmark::State &s) {
    run_nmg_face_g(s, kGrid2k);
}
void BM_nmg_model_area_2k(benchmark::State &s) {
    run_nmg_area(s, kGrid2k);
}
BENCHMARK(BM_nmg_rebound_2k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_nmg_calc_face_g_2k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_nmg_model_area_2k)->Unit(benchmark::kMicrosecond);
void BM_nmg_rebound_100k(benchmark::State &s) {
    run_nmg_rebound(s, kGrid100k);
}
void BM_nmg_calc_face_g_100k(benchmark::State &s) {
    run_nmg_face_g(s, kGrid100k);
}
void BM_nmg_model_area_100k(benchmark::State &s) {
    run_nmg_area(s, kGrid100k);
}
void BM_nmg_rebound_1M(benchmark::State &s) {
    run_nmg_rebound(s, kGrid1M);
}
void BM_nmg_calc_face_g_1M(benchmark::State &s) {
    run_nmg_face_g(s, kGrid1M);
}
void BM_nmg_model_area_1M(benchmark::State &s) {
    run_nmg_area(s, kGrid1M);
}
BENCHMARK(BM_nmg_rebound_100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_nmg_calc_face_g_100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_nmg_model_area_100k)->Unit(benchmark::kMillisecond);
// A fixed count bounds the time spent on the largest grid. It also adds "/iterations:5" to the
// reported name.
BENCHMARK(BM_nmg_rebound_1M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_nmg_calc_face_g_1M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_nmg_model_area_1M)->Unit(benchmark::kMillisecond)->Iterations(5);

#ifdef HAVE_CGAL
void BM_cgal_bbox_2k(benchmark::State &s) {
    run_cgal_bbox(s, kGrid2k);
}
void BM_cgal_face_normals_2k(benchmark::State &s) {
    run_cgal_normals(s, kGrid2k);
}
void BM_cgal_area_2k(benchmark::State &s) {
    run_cgal_area(s, kGrid2k);
}
BENCHMARK(BM_cgal_bbox_2k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_cgal_face_normals_2k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_cgal_area_2k)->Unit(benchmark::kMicrosecond);
void BM_cgal_bbox_100k(benchmark::State &s) {
    run_cgal_bbox(s, kGrid100k);
}
void BM_cgal_face_normals_100k(benchmark::State &s) {
    run_cgal_normals(s, kGrid100k);
}
void BM_cgal_area_100k(benchmark::State &s) {
    run_cgal_area(s, kGrid100k);
}
void BM_cgal_bbox_1M(benchmark::State &s) {
    run_cgal_bbox(s, kGrid1M);
}
void BM_cgal_face_normals_1M(benchmark::State &s) {
    run_cgal_normals(s, kGrid1M);
}
void BM_cgal_area_1M(benchmark::State &s) {
    run_cgal_area(s, kGrid1M);
}
BENCHMARK(BM_cgal_bbox_100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cgal_face_normals_100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cgal_area_100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cgal_bbox_1M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_cgal_face_normals_1M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_cgal_area_1M)->Unit(benchmark::kMillisecond)->Iterations(5);
#endif

}  // namespace

// The ratios can only be printed after the run, from the results the reporter has received by
// then.
int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
#ifdef HAVE_CGAL
    reporter.PrintRatio("2k rebound vs CGAL bbox", "BM_nmg_rebound_2k", "BM_cgal_bbox_2k");
    reporter.PrintRatio("2k calc_face_g vs CGAL face normals", "BM_nmg_calc_face_g_2k",
                        "BM_cgal_face_normals_2k");
    reporter.PrintRatio("2k model_area vs CGAL area", "BM_nmg_model_area_2k", "BM_cgal_area_2k");
    reporter.PrintRatio("100k rebound vs CGAL bbox", "BM_nmg_rebound_100k", "BM_cgal_bbox_100k");
    reporter.PrintRatio("100k calc_face_g vs CGAL face normals", "BM_nmg_calc_face_g_100k",
                        "BM_cgal_face_normals_100k");
    reporter.PrintRatio("100k model_area vs CGAL area", "BM_nmg_model_area_100k",
                        "BM_cgal_area_100k");
    // The names must carry the suffix that the fixed iteration count adds, unlike those of the
    // smaller grids above.
    reporter.PrintRatio("1M rebound vs CGAL bbox", "BM_nmg_rebound_1M/iterations:5",
                        "BM_cgal_bbox_1M/iterations:5");
    reporter.PrintRatio("1M calc_face_g vs CGAL face normals", "BM_nmg_calc_face_g_1M/iterations:5",
                        "BM_cgal_face_normals_1M/iterations:5");
    reporter.PrintRatio("1M model_area vs CGAL area", "BM_nmg_model_area_1M/iterations:5",
                        "BM_cgal_area_1M/iterations:5");
#endif
    benchmark::Shutdown();
    return 0;
}

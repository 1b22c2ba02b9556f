// Face triangulation: nmg_triangulate_fu on one face of 100 000 boundary vertices with 100 square
// holes, beside CGAL's Constrained_Delaunay_triangulation_2 on the same rings and beside the
// geometry library's zg_nested_poly_triangulate called directly; nmg_triangulate_model on a grid
// of 100 000 quadrilateral faces beside CGAL's PMP::triangulate_faces on the same grid as a
// Surface_mesh; and the floor under the latter, the making of its 200 000 triangle faces alone.
// Building the inputs is not timed.
// The peer comes first: its templates call functions named `face`, which the NMG record of that
// name would hide if it were declared before them.
#if __has_include(<CGAL/Constrained_Delaunay_triangulation_2.h>)
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/triangulate_faces.h>
#include <CGAL/Surface_mesh.h>
#define HAVE_CGAL 1
#endif

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tri.h>
#include <zg/polygon.h>
#include <zu/list.h>
#include <zu/malloc.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "ratio_reporter.h"

namespace {

constexpr int kOuterVerts = 100000;
constexpr int kHoleGrid = 10;  // 10 x 10 square holes
constexpr double kRadius = 100.0;
constexpr double kHoleSide = 2.0;
constexpr int kQuadCols = 400;
constexpr int kQuadRows = 250;  // 100 000 quadrilaterals

const zn_tol kTol = ZN_TOL_INIT_STD;

// The rings of the holed face in z = 0: the outer circle counter-clockwise, then the holes
// clockwise, each four corners of a square on a 10 x 10 grid inside the circle.
struct Rings {
    std::vector<std::array<double, 2>> pts;
    std::vector<int> outer;
    std::vector<std::vector<int>> holes;
    Rings() {
        for (int i = 0; i < kOuterVerts; ++i) {
            const double a = 2.0 * M_PI * i / kOuterVerts;
            outer.push_back((int)pts.size());
            pts.push_back({kRadius * std::cos(a), kRadius * std::sin(a)});
        }
        const double step = 10.0, first = -step * (kHoleGrid - 1) / 2.0;
        for (int j = 0; j < kHoleGrid; ++j)
            for (int i = 0; i < kHoleGrid; ++i) {
                const double cx = first + step * i, cy = first + step * j, h = kHoleSide / 2;
                std::vector<int> hole;
                for (const auto &c :
                     {std::array<double, 2>{cx - h, cy - h}, std::array<double, 2>{cx - h, cy + h},
                      std::array<double, 2>{cx + h, cy + h},
                      std::array<double, 2>{cx + h, cy - h}}) {
                    hole.push_back((int)pts.size());
                    pts.push_back(c);
                }
                holes.push_back(hole);
            }
    }
};

const Rings &rings() {
    static const Rings r;
    return r;
}

struct Model {
    struct model *m = nmg_mm();
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = (struct shell *)r->s_hd.forw;
    Model() {
        if (s->vu_p) nmg_kvu(s->vu_p);
    }
    ~Model() { nmg_km(m); }
    Model(const Model &) = delete;
    Model &operator=(const Model &) = delete;
};

// The holed face as one NMG face: an OT_SAME outer loop and OT_OPPOSITE hole loops.
struct faceuse *holed_face(Model &md) {
    const Rings &rg = rings();
    std::vector<struct vertex *> v(rg.outer.size(), nullptr);
    struct faceuse *fu = nmg_cface(md.s, v.data(), (int)v.size());
    for (size_t i = 0; i < v.size(); ++i)
        nmg_vertex_g(v[i], rg.pts[rg.outer[i]][0], rg.pts[rg.outer[i]][1], 0.0);
    for (const std::vector<int> &h : rg.holes) {
        std::vector<struct vertex *> hv(h.size(), nullptr);
        nmg_add_loop_to_face(md.s, fu, hv.data(), (int)hv.size(), OT_OPPOSITE);
        for (size_t i = 0; i < hv.size(); ++i)
            nmg_vertex_g(hv[i], rg.pts[h[i]][0], rg.pts[h[i]][1], 0.0);
    }
    const plane_t up = {0, 0, 1, 0};
    nmg_face_g(fu, up);
    return fu;
}

void BM_nmg_triangulate_fu(benchmark::State &state) {
    struct zu_list vlfree;
    ZU_LIST_INIT(&vlfree);
    long faces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto md = std::make_unique<Model>();
        struct faceuse *fu = holed_face(*md);
        state.ResumeTiming();
        benchmark::DoNotOptimize(nmg_triangulate_fu(fu, &vlfree, &kTol));
        state.PauseTiming();
        faces = 0;
        const struct faceuse *f;
        ZU_LIST_FOR(f, faceuse, &md->s->fu_hd)
        faces += f->orientation == OT_SAME;
        md.reset();
        state.ResumeTiming();
    }
    state.counters["triangles"] = (double)faces;
}
BENCHMARK(BM_nmg_triangulate_fu)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_zg_nested_poly_triangulate(benchmark::State &state) {
    const Rings &rg = rings();
    std::vector<const int *> hp;
    std::vector<size_t> hn;
    for (const auto &h : rg.holes) {
        hp.push_back(h.data());
        hn.push_back(h.size());
    }
    static_assert(sizeof(std::array<double, 2>) == sizeof(point2d_t));
    const point2d_t *pts = reinterpret_cast<const point2d_t *>(rg.pts.data());
    int num = 0;
    for (auto _ : state) {
        int *faces = nullptr;
        const int ret = zg_nested_poly_triangulate(
            &faces, &num, nullptr, nullptr, rg.outer.data(), rg.outer.size(), hp.data(), hn.data(),
            hp.size(), nullptr, 0, pts, rg.pts.size(), TRI_CONSTRAINED_DELAUNAY);
        benchmark::DoNotOptimize(ret);
        if (faces) zu_free(faces, "bench faces");
    }
    state.counters["triangles"] = num;
}
BENCHMARK(BM_zg_nested_poly_triangulate)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

// A grid of quadrilateral faces in z = 0 on shared corners, made with shared edges.
void quad_grid(Model &md) {
    const int w = kQuadCols + 1;
    std::vector<struct vertex *> v((size_t)w * (kQuadRows + 1), nullptr);
    std::vector<struct faceuse *> fus;
    fus.reserve((size_t)kQuadCols * kQuadRows);
    for (int j = 0; j < kQuadRows; ++j)
        for (int i = 0; i < kQuadCols; ++i) {
            struct vertex **q[4] = {&v[j * w + i], &v[j * w + i + 1], &v[(j + 1) * w + i + 1],
                                    &v[(j + 1) * w + i]};
            fus.push_back(nmg_cmface(md.s, q, 4));
        }
    for (int j = 0; j <= kQuadRows; ++j)
        for (int i = 0; i <= kQuadCols; ++i) nmg_vertex_g(v[j * w + i], i, j, 0.0);
    const plane_t up = {0, 0, 1, 0};
    for (struct faceuse *fu : fus) {
        nmg_face_g(fu, up);
        // Every edge gets its line, as a tessellator's output has.
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &((struct loopuse *)fu->lu_hd.forw)->down_hd) {
            if (!eu->g.magic_p) nmg_edge_g(eu);
        }
    }
}

void BM_nmg_triangulate_model(benchmark::State &state) {
    struct zu_list vlfree;
    ZU_LIST_INIT(&vlfree);
    for (auto _ : state) {
        state.PauseTiming();
        auto md = std::make_unique<Model>();
        quad_grid(*md);
        state.ResumeTiming();
        nmg_triangulate_model(md->m, &vlfree, &kTol);
        state.PauseTiming();
        md.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_nmg_triangulate_model)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The floor under nmg_triangulate_model on the grid: only the 200 000 triangle faces that replace
// its quadrilaterals, made with the primitive the triangulation makes them with (nmg_cface on the
// grid's existing vertices), without planes, without joining their edges and without killing the
// quadrilaterals. The records come from fresh memory (the process's heap gave its free pages
// back when the previous model went), or, with `warm`, from memory the heap already holds, as a
// long-running process's heap does.
void cface_floor(benchmark::State &state, bool warm) {
    for (auto _ : state) {
        state.PauseTiming();
        auto md = std::make_unique<Model>();
        quad_grid(*md);
        std::vector<std::array<struct vertex *, 4>> quads;
        quads.reserve((size_t)kQuadCols * kQuadRows);
        const struct faceuse *fu;
        ZU_LIST_FOR(fu, faceuse, &md->s->fu_hd) {
            if (fu->orientation != OT_SAME) continue;
            std::array<struct vertex *, 4> q{};
            int k = 0;
            const struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &((const struct loopuse *)fu->lu_hd.forw)->down_hd) {
                if (k < 4) q[k] = eu->vu_p->v_p;
                k++;
            }
            quads.push_back(q);
        }
        auto make_all = [&]() {
            for (const auto &q : quads) {
                struct vertex *t1[3] = {q[0], q[2], q[1]};
                struct vertex *t2[3] = {q[0], q[3], q[2]};
                benchmark::DoNotOptimize(nmg_cface(md->s, t1, 3));
                benchmark::DoNotOptimize(nmg_cface(md->s, t2, 3));
            }
        };
        // A scratch model of as many triangles, freed whole, with the heap told to keep the
        // memory it gets back.
        if (warm) {
            mallopt(M_TRIM_THRESHOLD, INT_MAX);
            auto scratch = std::make_unique<Model>();
            for (size_t i = 0; i < 2 * quads.size(); i++)
                benchmark::DoNotOptimize(nmg_cface(scratch->s, nullptr, 3));
            scratch.reset();
        }
        state.ResumeTiming();
        make_all();
        state.PauseTiming();
        md.reset();
        if (warm) {
            mallopt(M_TRIM_THRESHOLD, 128 * 1024);  // the C library's default
            malloc_trim(0);
        }
        state.ResumeTiming();
    }
    state.counters["faces"] = 2.0 * kQuadCols * kQuadRows;
}

void BM_nmg_cface_floor(benchmark::State &state) {
    cface_floor(state, false);
}
BENCHMARK(BM_nmg_cface_floor)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

#ifdef HAVE_CGAL
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CDT = CGAL::Constrained_Delaunay_triangulation_2<Kernel>;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;

void BM_cgal_cdt(benchmark::State &state) {
    const Rings &rg = rings();
    std::vector<Kernel::Point_2> outer;
    for (int i : rg.outer) outer.emplace_back(rg.pts[i][0], rg.pts[i][1]);
    std::vector<std::vector<Kernel::Point_2>> holes;
    for (const auto &h : rg.holes) {
        holes.emplace_back();
        for (int i : h) holes.back().emplace_back(rg.pts[i][0], rg.pts[i][1]);
    }
    size_t faces = 0;
    for (auto _ : state) {
        CDT cdt;
        cdt.insert_constraint(outer.begin(), outer.end(), true);
        for (const auto &h : holes) cdt.insert_constraint(h.begin(), h.end(), true);
        faces = cdt.number_of_faces();
        benchmark::DoNotOptimize(faces);
        state.PauseTiming();
        { CDT gone = std::move(cdt); }
        state.ResumeTiming();
    }
    state.counters["triangles"] = (double)faces;
}
BENCHMARK(BM_cgal_cdt)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_cgal_triangulate_faces(benchmark::State &state) {
    Mesh grid;
    const int w = kQuadCols + 1;
    std::vector<Mesh::Vertex_index> v;
    for (int j = 0; j <= kQuadRows; ++j)
        for (int i = 0; i <= kQuadCols; ++i) v.push_back(grid.add_vertex(Kernel::Point_3(i, j, 0)));
    for (int j = 0; j < kQuadRows; ++j)
        for (int i = 0; i < kQuadCols; ++i)
            grid.add_face(v[j * w + i], v[j * w + i + 1], v[(j + 1) * w + i + 1],
                          v[(j + 1) * w + i]);
    for (auto _ : state) {
        state.PauseTiming();
        Mesh m = grid;
        state.ResumeTiming();
        CGAL::Polygon_mesh_processing::triangulate_faces(m);
        state.PauseTiming();
        { Mesh gone = std::move(m); }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_cgal_triangulate_faces)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
#endif

// Last, as it changes the C library's heap settings while it runs.
void BM_nmg_cface_floor_warm(benchmark::State &state) {
    cface_floor(state, true);
}
BENCHMARK(BM_nmg_cface_floor_warm)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("nmg_triangulate_fu vs zg_nested_poly_triangulate",
                        "BM_nmg_triangulate_fu/iterations:1/repeats:3",
                        "BM_zg_nested_poly_triangulate/iterations:1/repeats:3");
#ifdef HAVE_CGAL
    reporter.PrintRatio("nmg_triangulate_fu vs CGAL CDT_2",
                        "BM_nmg_triangulate_fu/iterations:1/repeats:3",
                        "BM_cgal_cdt/iterations:1/repeats:3");
    reporter.PrintRatio("zg_nested_poly_triangulate vs CGAL CDT_2",
                        "BM_zg_nested_poly_triangulate/iterations:1/repeats:3",
                        "BM_cgal_cdt/iterations:1/repeats:3");
    reporter.PrintRatio("nmg_triangulate_model vs PMP::triangulate_faces",
                        "BM_nmg_triangulate_model/iterations:1/repeats:3",
                        "BM_cgal_triangulate_faces/iterations:1/repeats:3");
    reporter.PrintRatio("nmg_cface floor (200 000 triangles) vs PMP::triangulate_faces",
                        "BM_nmg_cface_floor/iterations:1/repeats:3",
                        "BM_cgal_triangulate_faces/iterations:1/repeats:3");
    reporter.PrintRatio("nmg_cface floor, warm heap, vs PMP::triangulate_faces",
                        "BM_nmg_cface_floor_warm/iterations:1/repeats:3",
                        "BM_cgal_triangulate_faces/iterations:1/repeats:3");
#endif
    benchmark::Shutdown();
    return 0;
}

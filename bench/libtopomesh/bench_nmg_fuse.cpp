// Vertex and edge fuse on a closed icosphere of 327 680 unshared triangles (nmg_cface, each with
// its own three vertices and plane): nmg_vertex_fuse then nmg_edge_fuse on its shell, beside
// CGAL's merge_duplicate_points_in_polygon_soup plus polygon_soup_to_polygon_mesh on the same
// triangles. Making the faces is not timed on either side.
// The peer comes first: its templates call functions named `face`, which the NMG record of that
// name would hide if it were declared before them.
#if __has_include(<CGAL/Polygon_mesh_processing/repair_polygon_soup.h>)
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/repair_polygon_soup.h>
#include <CGAL/Surface_mesh.h>
// Guards both the CGAL benchmark and the lines in main that read its results.
#define HAVE_CGAL 1
#endif

#include <benchmark/benchmark.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "ratio_reporter.h"

namespace {

using P3 = std::array<double, 3>;
using Tri = std::array<int, 3>;

const zn_tol kTol = ZN_TOL_INIT_STD;
// The point count follows as 10 * 4^7 + 2 = 163 842, against 983 040 corners when no triangle
// shares any.
constexpr int kLevels = 7;  // 20 * 4^7 = 327 680 triangles

struct Sphere {
    std::vector<P3> pts;
    std::vector<Tri> tris;
};

// A unit icosphere: an icosahedron subdivided kLevels times, points pushed onto the sphere.
const Sphere &sphere() {
    // The lambda runs on the first call only. BM_nmg_fuse first reaches it through loose_model
    // while the clock is paused, so building the mesh is not measured.
    static const Sphere s = [] {
        Sphere sp;
        const double t = (1.0 + std::sqrt(5.0)) / 2.0;
        sp.pts = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                  {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
        for (auto &p : sp.pts) {
            const double l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            for (double &c : p) c /= l;
        }
        sp.tris = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                   {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                   {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                   {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
        for (int lv = 0; lv < kLevels; lv++) {
            // One table per level is enough, because splitting replaces every edge and no pair of
            // end points comes up again later.
            std::map<std::pair<int, int>, int> mid;
            auto midpoint = [&](int a, int b) {
                // Sorted, so that edge 5-11 and edge 11-5 find the same midpoint.
                const auto key = std::make_pair(std::min(a, b), std::max(a, b));
                auto it = mid.find(key);
                if (it != mid.end()) return it->second;
                P3 m;
                // The average lies inside the sphere, and dividing by its length moves it out to
                // radius 1. m is a local copy, so the push below may reallocate sp.pts without
                // harm.
                for (int i = 0; i < 3; i++) m[i] = (sp.pts[a][i] + sp.pts[b][i]) / 2;
                const double l = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
                for (double &c : m) c /= l;
                sp.pts.push_back(m);
                return mid[key] = (int)sp.pts.size() - 1;
            };
            std::vector<Tri> next;
            next.reserve(sp.tris.size() * 4);
            for (const Tri &tr : sp.tris) {
                const int ab = midpoint(tr[0], tr[1]), bc = midpoint(tr[1], tr[2]),
                          ca = midpoint(tr[2], tr[0]);
                // All four children keep the parent's turning direction, so the plane normals
                // computed later go on pointing outward.
                next.push_back({tr[0], ab, ca});
                next.push_back({tr[1], bc, ab});
                next.push_back({tr[2], ca, bc});
                next.push_back({ab, bc, ca});
            }
            sp.tris.swap(next);
        }
        return sp;
    }();
    return s;
}

// A model whose one shell holds every triangle as an unshared face with its plane.
struct model *loose_model(struct shell **s_out) {
    const Sphere &sp = sphere();
    struct model *m = nmg_mm();
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = (struct shell *)r->s_hd.forw;
    for (const Tri &tr : sp.tris) {
        // Fresh null slots for every triangle make nmg_cface create three new vertices each time,
        // so nothing is shared. Coincident corners still match bit for bit, as their coordinates
        // come from the same entry of sp.pts.
        struct vertex *v[3] = {nullptr, nullptr, nullptr};
        struct faceuse *fu = nmg_cface(s, v, 3);
        for (int i = 0; i < 3; i++) nmg_vertex_gv(v[i], sp.pts[tr[i]].data());
        // Needs the coordinates set just above, as the plane is computed from the face's vertices.
        nmg_fu_planeeqn(fu, &kTol);
    }
    *s_out = s;
    return m;
}

// Return values of the last fuse run, printed by main. They stay 0 if the benchmark is filtered
// out.
int g_vfused = 0, g_efused = 0;

void BM_nmg_fuse(benchmark::State &state) {
    for (auto _ : state) {
        // Fusing uses up the duplicates, so each iteration needs a new loose model. Building and
        // killing it both happen with the clock paused.
        state.PauseTiming();
        struct shell *s = nullptr;
        struct model *m = loose_model(&s);
        state.ResumeTiming();
        // Vertices go first: two edges can be joined only when they run between the same vertices,
        // and before this call no two triangles have a vertex in common.
        g_vfused = nmg_vertex_fuse(&s->l.magic, nullptr, &kTol);
        g_efused = nmg_edge_fuse(&s->l.magic, nullptr, &kTol);
        state.PauseTiming();
        nmg_km(m);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)sphere().tris.size());
}
// One iteration per run, as every pass needs an expensive rebuild, with three repetitions to show
// the spread. Both settings become part of the name that main passes to PrintRatio.
BENCHMARK(BM_nmg_fuse)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

#ifdef HAVE_CGAL
using K = CGAL::Exact_predicates_inexact_constructions_kernel;
size_t g_cgal_vertices = 0;

void BM_cgal_fuse(benchmark::State &state) {
    const Sphere &sp = sphere();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<K::Point_3> points;
        std::vector<std::vector<std::size_t>> polys;
        points.reserve(sp.tris.size() * 3);
        polys.reserve(sp.tris.size());
        for (const Tri &tr : sp.tris) {
            std::vector<std::size_t> poly;
            for (int i = 0; i < 3; i++) {
                const P3 &p = sp.pts[tr[i]];
                // The index is taken before the point is added, so the triangles get 0 1 2, then 3
                // 4 5, and so on, with no sharing.
                poly.push_back(points.size());
                points.emplace_back(p[0], p[1], p[2]);
            }
            polys.push_back(std::move(poly));
        }
        CGAL::Surface_mesh<K::Point_3> mesh;
        state.ResumeTiming();
        // Merging compares points for exact equality, which suffices because the copies are
        // identical. It must come before the mesh is made, or every triangle would stay a separate
        // piece.
        CGAL::Polygon_mesh_processing::merge_duplicate_points_in_polygon_soup(points, polys);
        CGAL::Polygon_mesh_processing::polygon_soup_to_polygon_mesh(points, polys, mesh);
        state.PauseTiming();
        // If all copies merge, this equals the number of distinct points, 163 842.
        g_cgal_vertices = mesh.number_of_vertices();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)sp.tris.size());
}
BENCHMARK(BM_cgal_fuse)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
#endif

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const Sphere &sp = sphere();
    // Absorbing every duplicate vertex means 983 040 - 163 842 = 819 198, a figure to hold the
    // first count against.
    printf("%zu triangles, %zu distinct points; vertex fuse absorbed %d, edge fuse joined %d\n",
           sp.tris.size(), sp.pts.size(), g_vfused, g_efused);
#ifdef HAVE_CGAL
    printf("CGAL mesh vertices: %zu\n", g_cgal_vertices);
    reporter.PrintRatio("vertex+edge fuse vs CGAL soup merge+mesh", "BM_nmg_fuse/iterations:1/repeats:3",
                        "BM_cgal_fuse/iterations:1/repeats:3");
#endif
    return 0;
}

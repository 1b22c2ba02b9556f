// Triangulation speed: constrained Delaunay of 100,000 random points with 1,000 constraint
// edges, and Delaunay triangulation of 1,000,000 random points, beside CGAL's constrained
// Delaunay triangulation of the same input in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <zg/polygon.h>
#include <zu/malloc.h>

#if __has_include(<CGAL/Constrained_Delaunay_triangulation_2.h>)
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include "ratio_reporter.h"
// Builds a repeatable point set, hands it to `zg_nested_poly_triangulate` and, when the CGAL
// header is found, to a CGAL triangulation, then prints the time ratios. `make_input` seeds its
// generator with a constant, so separate calls with the same arguments give both libraries
// identical coordinates. `run_ours` and `run_cgal` convert that input to each library's form
// before their timed loops, so the conversion is not measured. `main` pairs the results by
// benchmark name, so a renamed benchmark must keep its `BM_Zg` or `BM_Cgal` prefix and the shared
// ending.
#define HAVE_CGAL 1
#endif

namespace {

// Random points in the unit square, the first 1,000 of them the corners of an outline and of
// 249 small quadrilateral holes, one per cell of a 16 x 16 grid: 1,000 constraint edges.
struct Input {
    std::vector<std::array<double, 2>> pts;
    // Rings are stored as indices into `pts`, without repeating the first corner at the end.
    std::vector<int> outer;
    std::vector<std::vector<int>> holes;
};

Input make_input(size_t n, bool constraints)
{
    // The order of points is a contract with `run_ours`: four outline corners, then four corners
    // per hole, then free points up to n. With constraints that is 4 + 249 * 4 = 1,000 ring points
    // ahead of the free ones.
    Input in;
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    if (constraints) {
        // The outline lies 0.01 outside the unit square, so the holes and the free points all fall
        // strictly inside it.
        const double corners[4][2] = {{-0.01, -0.01}, {1.01, -0.01}, {1.01, 1.01}, {-0.01, 1.01}};
        for (auto &c : corners) {
            in.outer.push_back(int(in.pts.size()));
            in.pts.push_back({c[0], c[1]});
        }
        for (int cell = 0; cell < 249; cell++) {
            // Cells are numbered row by row: cell 248 is column 8, row 15, so its lower left
            // corner is (0.5, 0.9375).
            double x0 = (cell % 16) / 16.0, y0 = (cell / 16) / 16.0, w = 1 / 16.0;
            // Each corner is drawn from its own quarter of the cell, between 0.1 and 0.3 or 0.7
            // and 0.9 of its width. The quadrilateral therefore cannot cross itself or touch a
            // hole in a neighbouring cell.
            const double q[4][2] = {{0.1 + 0.2 * u(rng), 0.1 + 0.2 * u(rng)},
                                    {0.7 + 0.2 * u(rng), 0.1 + 0.2 * u(rng)},
                                    {0.7 + 0.2 * u(rng), 0.7 + 0.2 * u(rng)},
                                    {0.1 + 0.2 * u(rng), 0.7 + 0.2 * u(rng)}};
            std::vector<int> hole;
            for (auto &c : q) {
                hole.push_back(int(in.pts.size()));
                in.pts.push_back({x0 + c[0] * w, y0 + c[1] * w});
            }
            in.holes.push_back(hole);
        }
    }
    while (in.pts.size() < n) in.pts.push_back({u(rng), u(rng)});
    return in;
}

void run_ours(benchmark::State &state, const Input &in, int type)
{
    std::vector<int> steiner;
    // Skips the ring corners, which reach the library through the outline and holes instead. With
    // 249 holes the first free point is index 1,000.
    for (size_t i = 4 + 4 * in.holes.size(); i < in.pts.size(); i++) steiner.push_back(int(i));
    std::vector<const int *> hp;
    std::vector<size_t> hn;
    for (auto &h : in.holes) {
        hp.push_back(h.data());
        hn.push_back(h.size());
    }
    // Without constraints there is no outline, so the first three points stand in for one; the
    // Steiner count passed below is then 0 as well, while the full point array is still given.
    std::vector<int> outer = in.outer.empty() ? std::vector<int>{0, 1, 2} : in.outer;
    for (auto _ : state) {
        int *faces = nullptr, nf = 0, nextra = 0;
        point2d_t *extra = nullptr;
        int ret = zg_nested_poly_triangulate(&faces, &nf, &extra, &nextra, outer.data(), outer.size(),
                                             hp.empty() ? nullptr : hp.data(), hn.empty() ? nullptr : hn.data(),
                                             hp.size(), steiner.data(), type == TRI_POINT_DELAUNAY ? 0 : steiner.size(),
                                             (const point2d_t *)in.pts.data(), in.pts.size(), type);
        if (ret != 0) state.SkipWithError("triangulation failed");
        benchmark::DoNotOptimize(faces);
        // The face array is released in every iteration, inside the timed region.
        if (faces) zu_free(faces, "faces");
        state.counters["faces"] = nf;
    }
}

void BM_ZgConstrainedDelaunay(benchmark::State &state)
{
    // A static input is built once, although the framework may call this function several times
    // while it settles on an iteration count.
    static const Input in = make_input(100000, true);
    run_ours(state, in, TRI_CONSTRAINED_DELAUNAY);
}
BENCHMARK(BM_ZgConstrainedDelaunay)->Unit(benchmark::kMillisecond);

void BM_ZgPointDelaunay(benchmark::State &state)
{
    static const Input in = make_input(1000000, false);
    run_ours(state, in, TRI_POINT_DELAUNAY);
}
BENCHMARK(BM_ZgPointDelaunay)->Unit(benchmark::kMillisecond);

#ifdef HAVE_CGAL
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel>;

void run_cgal(benchmark::State &state, const Input &in)
{
    std::vector<Kernel::Point_2> pts;
    for (auto &p : in.pts) pts.emplace_back(p[0], p[1]);
    auto add_ring = [&](Cdt &cdt, const std::vector<int> &r) {
        // The modulo joins the last corner back to the first: a ring of four gives edges 0-1, 1-2,
        // 2-3 and 3-0.
        for (size_t i = 0; i < r.size(); i++) cdt.insert_constraint(pts[r[i]], pts[r[(i + 1) % r.size()]]);
    };
    for (auto _ : state) {
        Cdt cdt;
        // All points go in as one range, which lets CGAL choose its insertion order. The ring
        // corners are then already vertices when `insert_constraint` meets them.
        cdt.insert(pts.begin(), pts.end());
        if (!in.outer.empty()) add_ring(cdt, in.outer);
        for (auto &h : in.holes) add_ring(cdt, h);
        benchmark::DoNotOptimize(cdt.number_of_faces());
        // Counts all finite faces, those inside the holes included, since nothing is removed after
        // the constraints go in.
        state.counters["faces"] = double(cdt.number_of_faces());
    }
}

void BM_CgalConstrainedDelaunay(benchmark::State &state)
{
    static const Input in = make_input(100000, true);
    run_cgal(state, in);
}
BENCHMARK(BM_CgalConstrainedDelaunay)->Unit(benchmark::kMillisecond);

void BM_CgalPointDelaunay(benchmark::State &state)
{
    static const Input in = make_input(1000000, false);
    run_cgal(state, in);
}
BENCHMARK(BM_CgalPointDelaunay)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    for (const char *what : {"ConstrainedDelaunay", "PointDelaunay"}) {
        const double ours = rep.real_time(std::string("BM_Zg") + what), peer = rep.real_time(std::string("BM_Cgal") + what);
        // Needs a positive time from both sides. A value below 1 means ours was faster: 40 ms
        // against 50 ms prints 0.80.
        if (ours > 0 && peer > 0) printf("%s: ours / CGAL = %.2f\n", what, ours / peer);
    }
    benchmark::Shutdown();
    return 0;
}

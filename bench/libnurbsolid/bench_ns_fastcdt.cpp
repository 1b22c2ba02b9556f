// Speed of the fast triangulator: 100,000 random points with an outline and 249 quadrilateral
// holes (1,000 constraint edges), beside CGAL's constrained Delaunay triangulation of the same
// input in the same run.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <nurbsolid/fast_cdt.h>

#if __has_include(<CGAL/Constrained_Delaunay_triangulation_2.h>)
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#define HAVE_CGAL 1
#endif

#include "ratio_reporter.h"

namespace {

// The input of the polygon triangulation benchmark: the first 1,000 points are the corners of an
// outline and of one small quadrilateral hole per cell of a 16 x 16 grid (249 of them).
struct Input {
    // Both outer and holes store indices into pts. The benchmarks hand out raw pointers to these
    // vectors, so nothing may resize them once input() has returned.
    std::vector<FastCdtPoint> pts;
    std::vector<int32_t> outer;
    std::vector<std::vector<int32_t>> holes;
};

// Built on the first call and then shared, so every benchmark here works on the same points and
// rings.
const Input &input() {
    static const Input in = [] {
        Input in;
        std::mt19937_64 rng(7);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        // The corners lie 0.01 outside the unit square, so the random points, all drawn from it,
        // fall strictly inside the outline.
        const double corners[4][2] = {{-0.01, -0.01}, {1.01, -0.01}, {1.01, 1.01}, {-0.01, 1.01}};
        for (auto &c : corners) {
            in.outer.push_back(int32_t(in.pts.size()));
            in.pts.push_back({c[0], c[1]});
        }
        for (int cell = 0; cell < 249; cell++) {
            // Integer division picks the grid row: cell 18 is column 2, row 1, giving x0 = 0.125
            // and y0 = 0.0625.
            double x0 = (cell % 16) / 16.0, y0 = (cell / 16) / 16.0, w = 1 / 16.0;
            // Each coordinate stays between 0.1 and 0.9 of the cell, so holes of neighbouring
            // cells never touch, and the corners run counterclockwise. Braces evaluate left to
            // right, which fixes the order of the draws.
            const double q[4][2] = {{0.1 + 0.2 * u(rng), 0.1 + 0.2 * u(rng)},
                                    {0.7 + 0.2 * u(rng), 0.1 + 0.2 * u(rng)},
                                    {0.7 + 0.2 * u(rng), 0.7 + 0.2 * u(rng)},
                                    {0.1 + 0.2 * u(rng), 0.7 + 0.2 * u(rng)}};
            std::vector<int32_t> hole;
            for (auto &c : q) {
                hole.push_back(int32_t(in.pts.size()));
                in.pts.push_back({x0 + c[0] * w, y0 + c[1] * w});
            }
            in.holes.push_back(hole);
        }
        while (in.pts.size() < 100000) in.pts.push_back({u(rng), u(rng)});
        return in;
    }();
    return in;
}

void BM_FastCdt(benchmark::State &state) {
    const Input &in = input();
    FastCdt cdt;
    cdt.points = in.pts.data();
    cdt.points_len = cdt.npoints = in.pts.size();
    cdt.points_set = 1;
    cdt.loops.push_back({in.outer.data(), in.outer.size(), LOOP_OUTER});
    // Taken by reference because h.data() must point into the shared input; a copy's buffer would
    // be gone after each pass.
    for (auto &h : in.holes) cdt.loops.push_back({h.data(), h.size(), LOOP_HOLE});
    for (auto _ : state) {
        if (!cdt.triangulate()) state.SkipWithError("triangulation failed");
        benchmark::DoNotOptimize(cdt.triangles.data());
    }
    state.counters["faces"] = double(cdt.triangles.size());
}
BENCHMARK(BM_FastCdt)->Unit(benchmark::kMillisecond);

// The unavoidable part of a run: sorting the points into sweep order.
void BM_FastCdtSortFloor(benchmark::State &state) {
    const Input &in = input();
    // Allocated once outside the loop, so the timing covers only the refill and the sort.
    std::vector<int32_t> order(in.pts.size());
    const FastCdtPoint *p = in.pts.data();
    for (auto _ : state) {
        // The indices are reset on each pass, otherwise every later iteration would sort an
        // already sorted list.
        for (size_t i = 0; i < order.size(); ++i) order[i] = int32_t(i);
        std::sort(order.begin(), order.end(), [p](int32_t a, int32_t b) {
            return p[a].x < p[b].x || (p[a].x == p[b].x && p[a].y < p[b].y);
        });
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_FastCdtSortFloor)->Unit(benchmark::kMillisecond);

#ifdef HAVE_CGAL
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel>;

void BM_CgalCdt(benchmark::State &state) {
    const Input &in = input();
    std::vector<Kernel::Point_2> pts;
    for (auto &p : in.pts) pts.emplace_back(p.x, p.y);
    // The modulo closes the ring: with four corners, i = 3 joins r[3] back to r[0].
    auto add_ring = [&](Cdt &cdt, const std::vector<int32_t> &r) {
        for (size_t i = 0; i < r.size(); i++) cdt.insert_constraint(pts[r[i]], pts[r[(i + 1) % r.size()]]);
    };
    for (auto _ : state) {
        // A new triangulation per iteration, since insert adds to what is already there. Its
        // construction and destruction are timed too.
        Cdt cdt;
        cdt.insert(pts.begin(), pts.end());
        add_ring(cdt, in.outer);
        for (auto &h : in.holes) add_ring(cdt, h);
        benchmark::DoNotOptimize(cdt.number_of_faces());
        state.counters["faces"] = double(cdt.number_of_faces());
    }
}
BENCHMARK(BM_CgalCdt)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    // The ratio is our time over CGAL's, so lower is better: 30 ms against 24 ms prints 1.25.
    // Without a positive time for both, nothing is printed.
    const double ours = rep.real_time("BM_FastCdt"), peer = rep.real_time("BM_CgalCdt");
    if (ours > 0 && peer > 0) printf("FastCdt / CGAL = %.2f (target at most 1.5)\n", ours / peer);
    benchmark::Shutdown();
    return 0;
}

// 3D convex hull of a million points against the qhull library, in one run.
#include <benchmark/benchmark.h>
#include <zg/hull.h>
#include <zu/malloc.h>

#include <array>
#include <random>
#include <vector>

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include "ratio_reporter.h"

namespace {

// One million points uniform in a ball of radius 1000.
const std::vector<std::array<double, 3>> &ball_points() {
    // Rejection sampling: points are drawn in the cube from -1 to 1 and kept if they fall in the
    // unit ball. About pi/6, or 52%, are kept, so filling the vector takes some 1.9 million draws.
    static const std::vector<std::array<double, 3>> pts = [] {
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::vector<std::array<double, 3>> out;
        out.reserve(1000000);
        while (out.size() < 1000000) {
            std::array<double, 3> p = {u(rng), u(rng), u(rng)};
            if (p[0] * p[0] + p[1] * p[1] + p[2] * p[2] <= 1.0)
                out.push_back({1000 * p[0], 1000 * p[1], 1000 * p[2]});
        }
        return out;
    }();
    return pts;
}

void BM_zg_3d_chull(benchmark::State &state) {
    const auto &pts = ball_points();
    for (auto _ : state) {
        // Both output arrays are released at the end of each pass, so the pointers start afresh as
        // null. That release is timed, as is qhull's below.
        int *faces = nullptr, nf = 0, nv = 0;
        point_t *verts = nullptr;
        int ret =
            zg_3d_chull(&faces, &nf, &verts, &nv, reinterpret_cast<const point_t *>(pts.data()),
                        static_cast<int>(pts.size()));
        benchmark::DoNotOptimize(ret);
        state.counters["faces"] = nf;
        zu_free(faces, "bench");
        zu_free(verts, "bench");
    }
}
BENCHMARK(BM_zg_3d_chull)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_qhull(benchmark::State &state) {
    const auto &pts = ball_points();
    // qhull takes a flat, writable coordinate array, so the points are copied before timing
    // starts; point i occupies entries 3i to 3i + 2.
    std::vector<coordT> coords(3 * pts.size());
    for (size_t i = 0; i < pts.size(); i++)
        for (int k = 0; k < 3; k++) coords[3 * i + k] = pts[i][k];
    for (auto _ : state) {
        qhT qh_storage;
        qhT *qh = &qh_storage;
        qh_zero(qh, stderr);
        // Qt triangulates the facets, so the facet count is a count of triangles.
        char options[] = "qhull Qt";
        // False tells qhull that it does not own the coordinates, so they survive qh_freeqhull and
        // serve the next pass.
        int code = qh_new_qhull(qh, 3, static_cast<int>(pts.size()), coords.data(), False, options,
                                nullptr, stderr);
        benchmark::DoNotOptimize(code);
        state.counters["faces"] = qh->num_facets;
        int curlong, totlong;
        qh_freeqhull(qh, !qh_ALL);
        qh_memfreeshort(qh, &curlong, &totlong);
    }
}
// UseRealTime adds "/real_time" to the reported name, which main uses for its lookup.
BENCHMARK(BM_qhull)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Target: at most twice qhull's time, so a ratio of at least 0.5
    reporter.PrintRatio("3d hull of 1M points (qhull time / ours)", "BM_zg_3d_chull/real_time",
                        "BM_qhull/real_time");
    benchmark::Shutdown();
    return 0;
}

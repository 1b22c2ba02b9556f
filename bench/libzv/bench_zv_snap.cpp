// Line snapping over one million drawn segments against a bare loop of the segment-distance
// call over the same points, in one run, with the ratio.
#include <benchmark/benchmark.h>
#include <zg/plane.h>
#include <zv/scene_obj.h>
#include <zv/snap.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "ratio_reporter.h"

namespace {

// Both benchmarks work on one shared scene that is built on first use. One snaps a fixed query
// point through the view's object, the other runs the distance call over the plain copy of the
// same points. After the run, main divides the two CPU times and prints the ratio.
constexpr size_t kSegments = 1000000;

// One polyline of kSegments segments through random points, drawn by one object of a view.
struct Scene {
    zview v;
    std::vector<std::array<double, 3>> pts;
    Scene() {
        std::memset(&v, 0, sizeof(v));
        zv_init(&v, nullptr);
        v.gv_width = 1000;
        v.gv_height = 1000;
        v.gv_scale = 500.0;
        v.gv_size = 1000.0;
        // This is the reciprocal of gv_size (1 / 1000 = 0.001), so the two have to change
        // together.
        v.gv_isize = 0.001;
        zv_update(&v);
        // The fixed seed gives the same polyline on each run, which keeps timings comparable.
        std::mt19937_64 gen(4242);
        std::uniform_real_distribution<double> u(0.0, 1000.0);
        zv_scene_obj *s = zv_obj_get(&v, ZV_VIEW_OBJS);
        // The bound is inclusive because N segments need N + 1 points. Point 0 is a move and the
        // rest are draws, and the bare loop relies on the extra point when it reads pts[i + 1].
        for (size_t i = 0; i <= kSegments; i++) {
            pts.push_back({u(gen), u(gen), u(gen)});
            zv_vlist_append(s->vlfree, &s->vlist, pts.back().data(),
                            i ? ZV_VLIST_LINE_DRAW : ZV_VLIST_LINE_MOVE);
        }
    }
    ~Scene() {
        zv_clear(&v, 0);
        zv_free(&v);
    }
};

Scene &scene() {
    // Construction happens on the first call, before the timed loops, and the destructor releases
    // the view at program exit.
    static Scene s;
    return s;
}

const point_t kQuery = {500.0, 500.0, 500.0};

void BM_zv_snap_lines_3d(benchmark::State &state) {
    Scene &sc = scene();
    point_t out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zv_snap_lines_3d(out, &sc.v, kQuery));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSegments);
}
BENCHMARK(BM_zv_snap_lines_3d)->Unit(benchmark::kMillisecond);

void BM_bare_distsq_loop(benchmark::State &state) {
    const std::vector<std::array<double, 3>> &pts = scene().pts;
    for (auto _ : state) {
        double best = 1e300;
        point_t c, bc = {0, 0, 0};
        for (size_t i = 0; i < kSegments; i++) {
            const double d = zg_distsq_lseg3_pt(c, pts[i].data(), pts[i + 1].data(), kQuery);
            // The call overwrites c each time, so the closest point is copied out on improvement.
            // On a tie the earlier segment stays.
            if (d < best) {
                best = d;
                bc[0] = c[0];
                bc[1] = c[1];
                bc[2] = c[2];
            }
        }
        benchmark::DoNotOptimize(best);
        benchmark::DoNotOptimize(bc);
    }
    state.SetItemsProcessed(state.iterations() * kSegments);
}
BENCHMARK(BM_bare_distsq_loop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.cpu_time("BM_zv_snap_lines_3d");
    const double bare = reporter.cpu_time("BM_bare_distsq_loop");
    // Requiring both times to be positive also keeps the division away from zero.
    if (ours > 0 && bare > 0)
        std::printf("ratio snap_lines_3d/bare loop = %.2f  (%.2f ms vs %.2f ms)  target <= 1.5\n",
                    ours / bare, ours, bare);
    benchmark::Shutdown();
    return 0;
}

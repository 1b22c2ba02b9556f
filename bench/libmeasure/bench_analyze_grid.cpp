// Grid analysis against its floor: perform_raytracing for volume, mass, centroid, moments and
// overlaps over 1000 random box regions at one final spacing, beside the ray-tracing core
// loading, preparing and shooting the same grid rays with an empty hit handler. Also the
// polygonizer's speed at three cube sizes.

#include <benchmark/benchmark.h>
#include <dbwrite/wdb.h>
#include <math.h>
#include <measure/analyze.h>
#include <measure/grid.h>
#include <measure/mesh.h>
#include <stdio.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/overlap.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/semaphore.h>

#include <random>
#include <string>
#include <vector>

#include "ratio_reporter.h"

namespace {

constexpr double kSpacing = 5.0;  // the one and final grid spacing, mm
constexpr int kBoxes = 1000;

// 1000 random boxes in a 1000 mm cube, each its own region, under one combination "all".
struct Model {
    // The fixed seed makes each process build the same geometry. A low corner lies in [0, 900) and
    // an edge in [10, 100), so a high corner stays below 1000. Boxes may overlap one another,
    // which gives the overlap handling on both sides of the comparison something to do.
    Model() {
        dbip = db_create_inmem();
        struct rt_wdb *w = wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM);
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> pos(0, 900), len(10, 100);
        struct zu_list all;
        ZU_LIST_INIT(&all);
        for (int i = 0; i < kBoxes; i++) {
            point_t lo, hi;
            for (int k = 0; k < 3; k++) {
                // The order of draws is part of the geometry: position, then length, axis by axis
                // from one generator. Swapping them or adding a draw changes each later box, and
                // timings no longer compare with earlier runs.
                lo[k] = pos(rng);
                hi[k] = lo[k] + len(rng);
            }
            const std::string s = "b" + std::to_string(i) + ".s", r = "b" + std::to_string(i);
            mk_rpp(w, s.c_str(), lo, hi);
            struct zu_list member;
            ZU_LIST_INIT(&member);
            mk_addmember(s.c_str(), &member, nullptr, WMOP_UNION);
            // The flag 1 makes the combination a region, and 1000 + i gives the boxes distinct
            // region ids from 1000 to 1999.
            mk_comb(w, r.c_str(), &member, 1, nullptr, nullptr, nullptr, 1000 + i, 0, 1, 100, 0,
                    0, 0);
            mk_addmember(r.c_str(), &all, nullptr, WMOP_UNION);
        }
        // Written after the loop, once the list holds each region. The region flag is 0 here
        // because this is a plain group above regions.
        mk_comb(w, "all", &all, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
        point_t c = {0, 0, 0};
        mk_sph(w, "ball.s", c, 100);
        mk_comb1(w, "ball", "ball.s", 1);
    }
    ~Model() { db_close(dbip); }
    struct db_i *dbip;
};

// Built on the first call, then shared by the benchmarks and closed at program exit. Callers treat
// the database as read-only input.
Model &model() {
    static Model m;
    return m;
}

void quiet() {
    // The comma expression registers the hook inside a static's initializer, so it is added once
    // however often the benchmark functions are entered.
    static const bool once = (zu_log_add_hook([](void *, void *) -> int { return 0; }, nullptr), true);
    (void)once;
}

// Despite its name it counts nothing: the analysis gets a callback to call, and the benchmark adds
// no work of its own.
void count_overlap(const struct xray *, const struct partition *, const struct region *,
                   const struct region *, double, void *) {}

void BM_AnalyzeGrid(benchmark::State &state) {
    quiet();
    // An argument of 0 stands for all available processors; another value is the thread count
    // itself.
    const int ncpu = state.range(0) ? (int)state.range(0) : zu_avail_cpus();
    char name[] = "all";
    char *names[] = {name};
    for (auto _ : state) {
        // A fresh state per iteration, so no result of one run carries over into the next.
        current_state *s = analyze_current_state_init();
        analyze_set_ncpu(s, ncpu);
        analyze_set_grid_spacing(s, kSpacing, kSpacing);
        analyze_register_overlaps_callback(s, count_overlap, nullptr);
        const int flags = ANALYZE_VOLUME | ANALYZE_MASS | ANALYZE_CENTROID | ANALYZE_MOMENTS |
                          ANALYZE_OVERLAPS;
        benchmark::DoNotOptimize(perform_raytracing(s, model().dbip, names, 1, flags));
        analyze_free_current_state(s);
    }
}
// main finds these runs by their full names, which contain the argument, the repetition count and
// the real_time suffix. A change here needs the same change in those strings.
BENCHMARK(BM_AnalyzeGrid)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// The floor: the same instance build and the same three axis grids, shot with empty handlers.
struct FloorRun {
    struct rt_i *rtip;
    // One resource per worker, indexed by its cpu number, so that no two threads share one while
    // shooting.
    std::vector<resource> *res;
    // The shared cursor over the rays of one view; workers advance it only while holding sem.
    rectangular_grid grid;
    int sem;
};

int empty_hit(struct application *, struct partition *, struct seg *) { return 0; }
int empty_miss(struct application *) { return 0; }
int keep_first(struct application *, struct partition *, struct region *, struct region *,
               struct partition *) {
    // Returning 1 keeps the overlapping partition and gives it to the first region.
    return 1;
}

void floor_worker(int cpu, void *ptr) {
    auto *run = static_cast<FloorRun *>(ptr);
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_APPLICATION_MAGIC;
    ap.a_rt_i = run->rtip;
    ap.a_resource = &(*run->res)[(size_t)cpu];
    ap.a_hit = empty_hit;
    ap.a_miss = empty_miss;
    ap.a_overlap = keep_first;
    ap.a_logoverlap = rt_silent_logoverlap;
    for (;;) {
        // The semaphore covers only the step of the generator, which writes the next ray into this
        // worker's own ap. Shooting runs outside it, or the threads would take turns. The done
        // flag is tested after the release, so a finishing worker never leaves the semaphore held.
        zu_semaphore_acquire(run->sem);
        const int done = rectangular_grid_generator(&ap.a_ray, &run->grid);
        zu_semaphore_release(run->sem);
        if (done) return;
        rt_shootray(&ap);
    }
}

void BM_CoreFloor(benchmark::State &state) {
    quiet();
    const int ncpu = state.range(0) ? (int)state.range(0) : zu_avail_cpus();
    for (auto _ : state) {
        FloorRun run;
        memset(&run.grid, 0, sizeof(run.grid));
        run.rtip = rt_i_create(model().dbip);
        std::vector<resource> res(RT_MAX_CPUS);
        memset(res.data(), 0, res.size() * sizeof(resource));
        for (int i = 0; i < RT_MAX_CPUS; i++) rt_init_resource(&res[(size_t)i], i, run.rtip);
        run.res = &res;
        run.sem = zu_semaphore_register("bench_floor");
        // Trees are loaded before preparation, and the model bounds read below are valid only
        // after it. This setup is timed on purpose, as the analysis builds its instance too.
        rt_gettree(run.rtip, "all");
        rt_prep_parallel(run.rtip, ncpu);
        // The rays of the analysis's grid: a third of a spacing in from the box's corner.
        double first[3], first_cell, last_cell;
        size_t count[3];
        // A side of about 1000 mm at 5 mm spacing gives about 200 rays per axis, so about 40,000
        // per view and 120,000 for the three views.
        for (int k = 0; k < 3; k++)
            count[k] = analyze_grid_rays(run.rtip->rti_model_max[k] - run.rtip->rti_model_min[k],
                                         kSpacing, &first[k], &first_cell, &last_cell);
        for (int i = 0; i < 3; i++) {
            // The two axes across the ray, taken cyclically: i = 0 gives u = 1, v = 2, and i = 2
            // gives u = 0, v = 1.
            const int u = (i + 1) % 3, v = (i + 2) % 3;
            // Clears the generator's progress along with the previous view's direction and steps,
            // which would otherwise skew the new grid.
            memset(&run.grid, 0, sizeof(run.grid));
            run.grid.ray_dir[i] = 1;
            VMOVE(run.grid.start_point, run.rtip->rti_model_min);
            run.grid.start_point[u] += first[u];
            run.grid.start_point[v] += first[v];
            run.grid.dx[u] = kSpacing;
            run.grid.dy[v] = kSpacing;
            run.grid.x_points = count[u];
            run.grid.total_points = count[v] * run.grid.x_points;
            // The next view overwrites run.grid, so the loop relies on all workers having finished
            // when this returns.
            zu_parallel(floor_worker, (size_t)ncpu, &run);
        }
        rt_i_destroy(run.rtip);
        for (int i = 0; i < RT_MAX_CPUS; i++) rt_clean_resource_basic(nullptr, &res[(size_t)i]);
    }
}
BENCHMARK(BM_CoreFloor)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

void BM_Polygonize(benchmark::State &state) {
    quiet();
    // Benchmark arguments are integers, so they hold twice the cube size: 8, 4 and 2 become 4, 2
    // and 1.
    const double size = (double)state.range(0) / 2.0;
    // Lies on the surface of the ball of radius 100 around the origin.
    const point_t seed = {100, 0, 0};
    for (auto _ : state) {
        int *faces = nullptr, nf = 0, nv = 0;
        point_t *verts = nullptr;
        benchmark::DoNotOptimize(
            analyze_polygonize(&faces, &nf, &verts, &nv, size, seed, "ball", model().dbip, nullptr));
        zu_free(faces, "bench");
        zu_free(verts, "bench");
    }
    // Cubes on a sphere of radius 100: about its area over one cube face.
    const double cubes = 4 * M_PI * 100 * 100 / (size * size);
    // An estimate from the area, not a count from the polygonizer: size 4 gives about 7,854 cubes,
    // size 1 about 125,664.
    state.counters["cubes/s"] = benchmark::Counter(cubes, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Polygonize)->Arg(8)->Arg(4)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char *runs[2][3] = {
        {"1 thread", "BM_AnalyzeGrid/1/repeats:3/real_time", "BM_CoreFloor/1/repeats:3/real_time"},
        {"all threads", "BM_AnalyzeGrid/0/repeats:3/real_time", "BM_CoreFloor/0/repeats:3/real_time"}};
    for (const auto &r : runs) {
        // The ratio is printed only if both times are positive, which also rules out dividing by
        // zero. With 130 ms against a floor of 100 ms it prints 1.30x.
        const double ours = reporter.real_time(r[1]), floor = reporter.real_time(r[2]);
        if (ours > 0 && floor > 0)
            printf("perform_raytracing, %s: %.1f ms; floor %.1f ms; %.2fx the floor (target <= 1.3x)\n",
                   r[0], ours, floor, ours / floor);
    }
    benchmark::Shutdown();
    return 0;
}

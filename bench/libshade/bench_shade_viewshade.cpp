// Shading throughput: 512 x 512 orthographic rays onto 100 plastic spheres on every core, shaded
// through viewshade with 1, 4 and 16 lights of one shadow ray each, against the floor of the bare
// shooter (the same rays, first partition only). BM_ShadowFloor times the work the shading cannot
// skip: the primary ray and one bare shadow ray per light per hit.

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <shade/shade.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/wdb.h>
#include <zu/log.h>
#include <zu/parallel.h>

#include "ratio_reporter.h"
#include "shade_bench_scene.h"

namespace {

constexpr int kSize = 512;

// Adds the light centres to the loaded scene, so that shadow_hit can aim its rays without going
// through the shaders.
struct Model : ShadedScene {
    std::vector<std::array<double, 3>> lights;
};

// 100 plastic spheres of radius 40 on a 10 x 10 grid in the x-z plane, and `nlights` small light
// spheres beside the grid, outside the rays' footprint.
std::unique_ptr<Model> make_model(int nlights) {
    // The static initialiser runs the hook registration once per process, however many models are
    // built; the comma operator then yields true for the flag.
    static const bool quiet = (zu_log_add_hook([](void *, void *) -> int { return 0; }, nullptr), true);
    (void)quiet;
    auto m = std::make_unique<Model>();
    char db[] = "/tmp/bench_shade-XXXXXX";
    struct rt_wdb *wdbp = bench_scene_create(db);
    struct zu_list members;
    ZU_LIST_INIT(&members);
    bench_scene_sphere_grid(wdbp, &members, "plastic", nullptr);
    for (int i = 0; i < nlights; i++) {
        // Spaces the lights evenly on a circle of radius 900 about x = z = 450, at y = -600. With
        // nlights = 4 the centres (x, z) are (1350, 450), (450, 1350), (-450, 450) and (450,
        // -450).
        const double a = 2 * M_PI * i / nlights;
        const point_t c = {450 + 900 * std::cos(a), -600, 450 + 900 * std::sin(a)};
        const std::string s = "l" + std::to_string(i) + ".s", r = "l" + std::to_string(i) + ".r";
        mk_sph(wdbp, s.c_str(), c, 10);
        mk_region1(wdbp, r.c_str(), s.c_str(), "light", "shadows=1", nullptr);
        mk_addmember(r.c_str(), &members, nullptr, 'u');
        m->lights.push_back({c[0], c[1], c[2]});
    }
    mk_comb(wdbp, "scene", &members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
    // Closed before loading, because shaded_scene_load is given the same path and needs the
    // finished database.
    wdb_close(wdbp);
    shaded_scene_load(*m, db, "scene", zu_avail_cpus());
    return m;
}

// Keeps one model at a time and rebuilds it when the light count changes. A returned reference
// therefore lasts only until a call with another count.
Model &model(int nlights) {
    // The registry links static records: one set of regions is bound at a time.
    static std::map<int, std::unique_ptr<Model>> models;
    static int current = -1;
    if (current != nlights) {
        // Each old scene is released while its Model still exists; clear then destroys it, and
        // only after that does make_model bind the next set of regions.
        for (auto &[n, mp] : models) {
            shaded_scene_release(*mp);
        }
        models.clear();
        models[nlights] = make_model(nlights);
        current = nlights;
    }
    return *models[nlights];
}

enum class Mode { Bare, Shaded, ShadowFloor };

// State of one frame, shared by its workers. Rays reach it through a_uptr, and hits is atomic
// because every worker adds its own total.
struct Run {
    Model *m;
    Mode mode;
    std::atomic<long> hits{0};
};

int bare_hit(struct application *, struct partition *, struct seg *) { return 1; }
int bare_miss(struct application *) { return 0; }

int shadow_hit(struct application *ap, struct partition *PartHeadp, struct seg *) {
    auto *run = static_cast<Run *>(ap->a_uptr);
    const struct partition *pp = PartHeadp->pt_forw;
    point_t p;
    for (int k = 0; k < 3; k++) p[k] = ap->a_ray.r_pt[k] + pp->pt_inhit->hit_dist * ap->a_ray.r_dir[k];
    for (const auto &l : run->m->lights) {
        // The copy keeps the primary ray's scene and resource. Its callbacks must be replaced
        // below, or a shadow ray that hits something would enter shadow_hit again.
        struct application sh = *ap;
        double d[3], len = 0;
        for (int k = 0; k < 3; k++) {
            d[k] = l[k] - p[k];
            len += d[k] * d[k];
        }
        // Dividing by the length makes the direction a unit vector, so the 0.0005 below is a
        // distance. From (450, -40, 450) to a light at (1350, -600, 450), d is (900, -560, 0) and
        // the length 1060.
        len = std::sqrt(len);
        for (int k = 0; k < 3; k++) {
            sh.a_ray.r_dir[k] = d[k] / len;
            // Starts slightly off the surface, so that the ray does not meet its own starting
            // point.
            sh.a_ray.r_pt[k] = p[k] + sh.a_ray.r_dir[k] * 0.0005;
        }
        sh.a_hit = bare_hit;
        sh.a_miss = bare_miss;
        sh.a_onehit = 1;
        rt_shootray(&sh);
    }
    // The shadow results are ignored: a blocked light costs a shot too, and the hit count stays
    // comparable with the other modes.
    return 1;
}

constexpr auto shaded_hit = shaded_scene_hit;

void rows(int worker, void *arg) {
    auto *run = static_cast<Run *>(arg);
    run->hits += shaded_scene_rows(*run->m, worker, kSize, [run](struct application &ap) {
        ap.a_hit = run->mode == Mode::Shaded ? shaded_hit : run->mode == Mode::Bare ? bare_hit : shadow_hit;
        ap.a_miss = bare_miss;
        ap.a_uptr = run;
    });
}

void BM_Shade(benchmark::State &state, Mode mode) {
    Model &m = model((int)state.range(0));
    long hits = 0;
    for (auto _ : state) {
        // A fresh Run per iteration starts hits at zero. Every frame shoots the same rays, so the
        // last count stands for each when multiplied by the iterations.
        Run run{&m, mode};
        zu_parallel(rows, m.resources.size(), &run);
        hits = run.hits;
    }
    state.SetItemsProcessed(state.iterations() * hits);
    state.counters["hits"] = (double)hits;
}

void BM_Bare(benchmark::State &state) { BM_Shade(state, Mode::Bare); }
void BM_Shaded(benchmark::State &state) { BM_Shade(state, Mode::Shaded); }
void BM_ShadowFloor(benchmark::State &state) { BM_Shade(state, Mode::ShadowFloor); }

}  // namespace

// Real time is used because the work runs on several workers. The arguments, the repetitions and
// the real-time setting all become part of the names that main looks up.
BENCHMARK(BM_Bare)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_ShadowFloor)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_Shaded)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int n : {1, 4, 16}) {
        const std::string suffix = "/" + std::to_string(n) + "/repeats:3/real_time";
        // Rates are hits per second, so bare over shaded is a ratio of times: 3.0 million against
        // 2.5 million gives 1.20x.
        const double bare = reporter.rate("BM_Bare" + suffix);
        const double floor = reporter.rate("BM_ShadowFloor" + suffix);
        const double shaded = reporter.rate("BM_Shaded" + suffix);
        if (bare > 0 && shaded > 0)
            printf("%2d lights: shaded %.0f hits/s, bare shooter %.0f hits/s: %.2fx the floor (target <= 1.3x); "
                   "primary + shadow rays alone %.0f hits/s: %.2fx\n",
                   n, shaded, bare, bare / shaded, floor, floor > 0 ? floor / shaded : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}

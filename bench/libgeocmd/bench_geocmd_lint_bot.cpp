// The four ray-traced checks of lint on a closed solid BoT of 2·10^5 triangles (a latitude and
// longitude sphere of radius 100 mm), on one processor and on all, beside the floor: the same
// preparation and the same one ray per face per check, shot with rt_shootray and empty hit and
// miss callbacks on as many workers over the same face ranges.

#include <benchmark/benchmark.h>
#include <sched.h>
#include <stdio.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/parallel.h>

#include "lint/lint_private.h"
#include "ratio_reporter.h"

namespace {

// Times lint_bot_ray_checks on a generated sphere against a loop of plain rays, then prints the
// ratio of the two. Both benchmarks share one fixture, built on first use and kept until main
// frees it, so scene building stays outside the timed loops. A Cpus object alive for the whole
// benchmark sets which processors the workers get. After the runs, main looks the times up by the
// names the registrations produce, so a change to one must be made in the other.
constexpr int kSegments = 400;
constexpr int kBands = 251;
// The two caps give 2 * 400 triangles and the 249 strips between the 250 rings give 800 each: 800
// + 199,200 = 200,000. The floor indexes bot->faces up to this count, so it must match the mesh
// built below.
constexpr size_t kFaces = 2 * kSegments * (kBands - 1);  // 200,000
constexpr int kChecks = 4;

struct Fixture {
    struct db_i *dbip = nullptr;
    struct ged *gedp = nullptr;
    struct directory *dp = nullptr;
    struct rt_db_internal intern;
    struct rt_bot_internal *bot = nullptr;
};

Fixture &fixture() {
    static Fixture f = [] {
        Fixture fx;
        fx.dbip = db_create_inmem();
        struct rt_wdb *wdbp = wdb_dbopen(fx.dbip, RT_WDB_TYPE_DB_INMEM);
        std::vector<fastf_t> v = {0, 0, 100};
        // The rings run from 1 to 250, so the angle never reaches 0 or pi and each pole stays a
        // single vertex: index 0 and, after 1 + 250 * 400 others, index 100,001.
        for (int b = 1; b < kBands; b++) {
            const double th = M_PI * b / kBands;
            for (int s = 0; s < kSegments; s++) {
                const double ph = 2 * M_PI * s / kSegments;
                v.insert(v.end(), {100 * sin(th) * cos(ph), 100 * sin(th) * sin(ph), 100 * cos(th)});
            }
        }
        v.insert(v.end(), {0, 0, -100});
        const int south = static_cast<int>(v.size() / 3) - 1;
        // Wrapping s makes the last segment reuse the first vertex of its ring, ring(1, 400) =
        // ring(1, 0) = 1, which closes the seam without duplicate vertices.
        auto ring = [](int b, int s) { return 1 + (b - 1) * kSegments + (s % kSegments); };
        std::vector<int> f;
        for (int s = 0; s < kSegments; s++) {
            f.insert(f.end(), {0, ring(1, s), ring(1, s + 1)});
            // The two ring vertices are swapped against the north cap, so that the winding stays
            // counter-clockwise seen from outside, as RT_BOT_CCW declares.
            f.insert(f.end(), {south, ring(kBands - 1, s + 1), ring(kBands - 1, s)});
        }
        for (int b = 1; b < kBands - 1; b++)
            for (int s = 0; s < kSegments; s++) {
                f.insert(f.end(), {ring(b, s), ring(b + 1, s), ring(b + 1, s + 1)});
                f.insert(f.end(), {ring(b, s), ring(b + 1, s + 1), ring(b, s + 1)});
            }
        mk_bot(wdbp, "sph", RT_BOT_SOLID, RT_BOT_CCW, 0, v.size() / 3, f.size() / 3, v.data(),
               f.data(), nullptr, nullptr);
        fx.gedp = ged_create();
        fx.gedp->dbip = fx.dbip;
        fx.dp = db_lookup(fx.dbip, "sph", 0);
        rt_db_get_internal(&fx.intern, fx.dp, fx.dbip, nullptr);
        fx.bot = static_cast<struct rt_bot_internal *>(fx.intern.idb_ptr);
        return fx;
    }();
    return f;
}

// Runs the process on one processor (threads 1) or on all it started with (threads 0).
class Cpus {
  public:
    explicit Cpus(int threads) {
        // Process id 0 means the calling thread, and threads it creates later inherit its mask, so
        // this object must exist before the workers start. The mask saved here is what the
        // destructor restores.
        sched_getaffinity(0, sizeof(all_), &all_);
        if (threads == 1) {
            cpu_set_t one;
            CPU_ZERO(&one);
            for (int c = 0; c < CPU_SETSIZE; c++)
                if (CPU_ISSET(c, &all_)) {
                    CPU_SET(c, &one);
                    break;
                }
            sched_setaffinity(0, sizeof(one), &one);
        }
    }
    ~Cpus() { sched_setaffinity(0, sizeof(all_), &all_); }

  private:
    cpu_set_t all_;
};

void BM_LintBot(benchmark::State &state) {
    Fixture &f = fixture();
    Cpus cpus(static_cast<int>(state.range(0)));
    size_t records = 0;
    for (auto _ : state) {
        lint_data ld;
        ld.gedp = f.gedp;
        lint_bot_ray_checks(ld, f.dp, f.bot);
        records = ld.problems.is_array() ? ld.problems.size() : 0;
    }
    state.counters["records"] = static_cast<double>(records);
    // Read while cpus is still in scope, so under the mask the timed loop ran with.
    state.counters["threads"] = zu_avail_cpus();
    state.SetItemsProcessed(state.iterations() * kFaces * kChecks);
}

// The floor's workers: one face range each, shot with empty callbacks.
struct FloorWorker {
    struct application ap;
    size_t start, end;
};
struct FloorJob {
    std::vector<FloorWorker> *workers;
    const struct rt_bot_internal *bot;
    std::atomic<int> next{0};
};

int empty_hit(struct application *, struct partition *, struct seg *) { return 0; }
int empty_miss(struct application *) { return 0; }

void floor_shoot(int, void *arg) {
    auto *job = static_cast<FloorJob *>(arg);
    // The counter, not the processor number, hands out the ranges, so no two calls share an
    // application. A job allows as many calls as it has workers; one more would index past the
    // vector.
    FloorWorker &w = (*job->workers)[static_cast<size_t>(job->next.fetch_add(1))];
    const struct rt_bot_internal *bot = job->bot;
    for (size_t i = w.start; i < w.end; i++) {
        vect_t n;
        if (!lint_face_normal(bot, i, n)) continue;
        const int *fc = &bot->faces[3 * i];
        point_t c;
        VADD3(c, &bot->vertices[3 * fc[0]], &bot->vertices[3 * fc[1]], &bot->vertices[3 * fc[2]]);
        VSCALE(c, c, 0.3333333333333333);
        VJOIN1(w.ap.a_ray.r_pt, c, 1e-39, n);
        VREVERSE(w.ap.a_ray.r_dir, n);
        rt_shootray(&w.ap);
    }
}

void BM_LintBot_Floor(benchmark::State &state) {
    Fixture &f = fixture();
    Cpus cpus(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        struct rt_i *rtip = rt_i_create(f.dbip);
        rt_gettree(rtip, "sph");
        rt_prep(rtip);
        const int n = zu_avail_cpus();
        auto *res = static_cast<struct resource *>(
            zu_calloc(static_cast<size_t>(n), sizeof(struct resource), "bench resources"));
        std::vector<FloorWorker> workers(static_cast<size_t>(n));
        const size_t q = kFaces / static_cast<size_t>(n);
        for (int i = 0; i < n; i++) {
            rt_init_resource(&res[i], i, rtip);
            FloorWorker &w = workers[static_cast<size_t>(i)];
            w.ap = {};
            w.ap.a_magic = RT_APPLICATION_MAGIC;
            w.ap.a_rt_i = rtip;
            w.ap.a_resource = &res[i];
            w.ap.a_hit = empty_hit;
            w.ap.a_miss = empty_miss;
            w.start = static_cast<size_t>(i) * q;
            w.end = w.start + q;
        }
        // The division drops the remainder, which the last worker takes: with 12 workers q is
        // 16,666 and the last range holds 16,674 faces.
        workers.back().end = kFaces;
        for (int check = 0; check < kChecks; check++) {
            for (FloorWorker &w : workers) w.ap.a_onehit = check == 0 ? 1 : 0;
            // A new job per check starts the counter at 0 again; reusing one would run past the
            // workers.
            FloorJob job{&workers, f.bot};
            zu_parallel(floor_shoot, static_cast<size_t>(n), &job);
        }
        rt_i_destroy(rtip);
        for (int i = 0; i < n; i++) rt_clean_resource_basic(nullptr, &res[i]);
        zu_free(res, "bench resources");
    }
    state.counters["threads"] = zu_avail_cpus();
    state.SetItemsProcessed(state.iterations() * kFaces * kChecks);
}

// Wall time is needed because the default CPU time covers the main thread alone and would miss the
// work done on other threads.
BENCHMARK(BM_LintBot)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LintBot_Floor)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Ours / floor in real time: the target is at most 1.3.
    for (const char *arg : {"1", "0"}) {
        const std::string suffix = std::string("/") + arg + "/iterations:3/real_time";
        const double o = reporter.real_time("BM_LintBot" + suffix);
        const double p = reporter.real_time("BM_LintBot_Floor" + suffix);
        // Dividing by 1e3 takes the times as milliseconds, the registered unit: 400 ms for 800,000
        // rays gives 2,000,000 rays/s.
        if (o > 0 && p > 0)
            printf("%-12s %12.0f rays/s   floor %12.0f rays/s   ours/floor %.2fx\n",
                   *arg == '1' ? "1 thread" : "all threads", kFaces * kChecks / (o / 1e3),
                   kFaces * kChecks / (p / 1e3), o / p);
    }
    Fixture &f = fixture();
    rt_db_free_internal(&f.intern);
    // Detached first, so that ged_destroy no longer holds the database that db_close closes next.
    f.gedp->dbip = nullptr;
    ged_destroy(f.gedp);
    db_close(f.dbip);
    return 0;
}

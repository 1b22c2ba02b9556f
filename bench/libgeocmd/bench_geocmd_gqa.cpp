// gqa against its floor: "gqa -A v" and "gqa -A vwo" over a lattice of 1000 box regions, one
// pass at one spacing, at 1, 2 and all threads, beside the ray-tracing core loading, preparing
// and shooting the same grid rays with an empty hit handler on as many threads. "check volume"
// on the same grid is reported alongside. Rays per second are counted for each.

#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <measure/grid.h>
#include <tracer/db.h>
#include <tracer/overlap.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/parallel.h>
#include <zu/semaphore.h>

#include "ratio_reporter.h"

namespace {

// Both sides take this value: run_command passes it for both numbers of -g, and the floor lays and
// steps its rays by it. The command gets it through std::to_string, which keeps six decimals, so a
// spacing that needs more would no longer match the floor's.
constexpr double kSpacing = 0.5;  // the one grid spacing shot, mm
constexpr int kSide = 10;         // boxes along each axis
// The pitch must stay above the box edge to keep the boxes apart: 10 against 8 leaves gaps of 2
// mm, and the lattice runs from 0 to 9 * 10 + 8 = 98 mm along each axis.
constexpr double kPitch = 10.0;   // box placement, mm
constexpr double kBox = 8.0;      // box edge, mm

// The lattice, each box its own region of material 1, all under "all"; a context holds it.
struct Model {
    Model() {
        dbip = db_create_inmem();
        struct rt_wdb *w = wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM);
        struct zu_list all;
        ZU_LIST_INIT(&all);
        int n = 0;
        for (int i = 0; i < kSide; i++)
            for (int j = 0; j < kSide; j++)
                for (int k = 0; k < kSide; k++, n++) {
                    const point_t lo = {i * kPitch, j * kPitch, k * kPitch};
                    const point_t hi = {lo[0] + kBox, lo[1] + kBox, lo[2] + kBox};
                    const std::string s = "b" + std::to_string(n) + ".s";
                    const std::string r = "b" + std::to_string(n) + ".r";
                    mk_rpp(w, s.c_str(), lo, hi);
                    struct zu_list member;
                    ZU_LIST_INIT(&member);
                    mk_addmember(s.c_str(), &member, nullptr, WMOP_UNION);
                    // Region ids run from 1000 to 1999, one per box. The material number 1 must
                    // match the first field of the density file's line below.
                    mk_comb(w, r.c_str(), &member, 1, nullptr, nullptr, nullptr, 1000 + n, 0, 1,
                            100, 0, 0, 0);
                    mk_addmember(r.c_str(), &all, nullptr, WMOP_UNION);
                }
        mk_comb(w, "all", &all, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
        gedp = ged_create();
        gedp->dbip = dbip;
        density = "/tmp/bench_geocmd_gqa_" + std::to_string(getpid()) + ".density";
        // The temporary stream closes at the end of this statement, so the line is on disk before
        // a command reads the file.
        std::ofstream(density) << "1 7.8 steel\n";
    }
    // The context lets go of the database before it is destroyed, which leaves db_close as the one
    // release made here.
    ~Model() {
        unlink(density.c_str());
        gedp->dbip = nullptr;
        ged_destroy(gedp);
        db_close(dbip);
    }
    struct db_i *dbip;
    struct ged *gedp;
    std::string density;
};

// Built on the first call and shared by all the benchmarks, so they work on the same database and
// context; destruction at exit also unlinks the density file.
Model &model() {
    static Model m;
    return m;
}

// The static's initializer runs once, so the hook is added a single time however many benchmarks
// call this; the comma expression only supplies a value to store.
void quiet() {
    static const bool once =
        (zu_log_add_hook([](void *, void *) -> int { return 0; }, nullptr), true);
    (void)once;
}

// An argument of 0 stands for as many threads as there are available CPUs.
int threads(const benchmark::State &state) {
    return state.range(0) ? (int)state.range(0) : zu_avail_cpus();
}

// The rays of one pass over the model box, as the analyses' grid lays them: count[k] rays
// along axis k, the first a third of a spacing in from the box's corner.
struct PassGrid {
    explicit PassGrid(const double *span) {
        double first_cell, last_cell;
        for (int k = 0; k < 3; k++)
            count[k] = analyze_grid_rays(span[k], kSpacing, &first[k], &first_cell, &last_cell);
    }
    // Each axis is shot over the plane of the other two, so the sum is of pairwise products:
    // counts of 2, 3 and 4 give 3 * 4 + 4 * 2 + 2 * 3 = 26 rays.
    double rays() const {
        double n = 0;
        for (int i = 0; i < 3; i++) n += (double)count[(i + 1) % 3] * (double)count[(i + 2) % 3];
        return n;
    }
    double first[3];
    size_t count[3];
};

// The model box is known only after preparation, so an instance is built just to measure it.
// Callers ask for the count after their timing loop, and the static keeps it for later calls.
double model_rays() {
    static const double rays = [] {
        struct rt_i *rtip = rt_i_create(model().dbip);
        rt_gettree(rtip, "all");
        rt_prep_parallel(rtip, 1);
        double span[3];
        for (int k = 0; k < 3; k++) span[k] = rtip->rti_model_max[k] - rtip->rti_model_min[k];
        rt_i_destroy(rtip);
        return PassGrid(span).rays();
    }();
    return rays;
}

void run_command(benchmark::State &state, std::vector<std::string> words) {
    quiet();
    const std::string ncpu = std::to_string(threads(state));
    const std::string g = std::to_string(kSpacing) + "," + std::to_string(kSpacing);
    // For "gqa -A v" on two threads the full line is "gqa -A v -g 0.500000,0.500000 -P 2 all".
    words.insert(words.end(), {"-g", g, "-P", ncpu, "all"});
    std::vector<const char *> av;
    // These pointers refer to the strings in words, which must not change from here on. The
    // closing null is not counted in the argument count passed below.
    for (const std::string &w : words) av.push_back(w.c_str());
    av.push_back(nullptr);
    for (auto _ : state) {
        const int ret = vud_odov(model().gedp, (int)words.size(), av.data());
        if (ret != 0) state.SkipWithError(zu_vls_cstr(model().gedp->ged_result));
    }
    // The count is for one iteration; this flag multiplies it by the iterations before dividing by
    // the time.
    state.counters["rays/s"] =
        benchmark::Counter(model_rays(), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_GqaVolume(benchmark::State &state) { run_command(state, {"gqa", "-A", "v"}); }
void BM_GqaVolumeWeightOverlaps(benchmark::State &state) {
    run_command(state, {"gqa", "-A", "vwo", "-f", model().density});
}
void BM_CheckVolume(benchmark::State &state) { run_command(state, {"check", "volume"}); }

// The floor: the same instance build and the same rays, shot with empty handlers.
struct FloorRun {
    struct rt_i *rtip;
    std::vector<resource> *res;
    const PassGrid *grid;
    // Rays run along axis i, rows are counted along v and columns along u.
    int u, v, i;
    // Shared by the workers, so it is read and advanced only while sem is held; BM_Floor resets it
    // before each axis.
    size_t next_row;
    int sem;
};

int empty_hit(struct application *, struct partition *, struct seg *) { return 0; }
int empty_miss(struct application *) { return 0; }
int keep_first(struct application *, struct partition *, struct region *, struct region *,
               struct partition *) {
    return 1;
}

void floor_worker(int cpu, void *ptr) {
    auto *run = static_cast<FloorRun *>(ptr);
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_APPLICATION_MAGIC;
    ap.a_rt_i = run->rtip;
    // Each worker shoots with the resource at its own cpu index, so no two share one.
    ap.a_resource = &(*run->res)[(size_t)cpu];
    ap.a_hit = empty_hit;
    ap.a_miss = empty_miss;
    ap.a_overlap = keep_first;
    ap.a_logoverlap = rt_silent_logoverlap;
    const double *mn = run->rtip->rti_model_min;
    const PassGrid &g = *run->grid;
    for (;;) {
        zu_semaphore_acquire(run->sem);
        // Claims one row under the semaphore, while the shooting runs outside it. Once the rows
        // are used up next_row stays at the count and each worker gets SIZE_MAX, its signal to
        // stop.
        const size_t row = run->next_row < g.count[run->v] ? run->next_row++ : SIZE_MAX;
        zu_semaphore_release(run->sem);
        if (row == SIZE_MAX) return;
        for (size_t col = 0; col < g.count[run->u]; col++) {
            // The position is computed from the column number, not summed up, so rounding errors
            // don't build up along a row. With a minimum of 0 and a first offset of 0.1667, column
            // 2 lies at 1.1667.
            ap.a_ray.r_pt[run->u] = mn[run->u] + g.first[run->u] + (double)col * kSpacing;
            ap.a_ray.r_pt[run->v] = mn[run->v] + g.first[run->v] + (double)row * kSpacing;
            ap.a_ray.r_pt[run->i] = mn[run->i];
            VSETALL(ap.a_ray.r_dir, 0);
            ap.a_ray.r_dir[run->i] = 1;
            rt_shootray(&ap);
        }
    }
}

void BM_Floor(benchmark::State &state) {
    quiet();
    const int ncpu = threads(state);
    // Loading, preparation and cleanup are inside the timed loop on purpose, as the command under
    // comparison also starts from the bare database.
    for (auto _ : state) {
        FloorRun run;
        run.rtip = rt_i_create(model().dbip);
        // One entry per possible cpu index, not per thread asked for. The vector must outlive the
        // workers, which reach it through run.res.
        std::vector<resource> res(RT_MAX_CPUS);
        memset(res.data(), 0, res.size() * sizeof(resource));
        for (int i = 0; i < RT_MAX_CPUS; i++) rt_init_resource(&res[(size_t)i], i, run.rtip);
        run.res = &res;
        run.sem = zu_semaphore_register("bench_gqa_floor");
        rt_gettree(run.rtip, "all");
        rt_prep_parallel(run.rtip, ncpu);
        double span[3];
        for (int k = 0; k < 3; k++)
            span[k] = run.rtip->rti_model_max[k] - run.rtip->rti_model_min[k];
        // Needs the model box, so it must come after the preparation.
        const PassGrid grid(span);
        run.grid = &grid;
        for (int i = 0; i < 3; i++) {
            run.i = i;
            run.u = (i + 1) % 3;
            run.v = (i + 2) % 3;
            run.next_row = 0;
            zu_parallel(floor_worker, (size_t)ncpu, &run);
        }
        rt_i_destroy(run.rtip);
        // The instance is already gone here, so the resources are cleaned with a null one.
        for (int i = 0; i < RT_MAX_CPUS; i++) rt_clean_resource_basic(nullptr, &res[(size_t)i]);
    }
    state.counters["rays/s"] =
        benchmark::Counter(model_rays(), benchmark::Counter::kIsIterationInvariantRate);
}

// Wall-clock time is used because the work is spread over threads. The arguments, the repetitions
// and the real-time setting all become part of each benchmark's name, which main spells out to
// find its results.
#define GQA_BENCH(fn) \
    BENCHMARK(fn)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)
GQA_BENCH(BM_GqaVolume);
GQA_BENCH(BM_GqaVolumeWeightOverlaps);
GQA_BENCH(BM_CheckVolume);
GQA_BENCH(BM_Floor);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *arg : {"1", "2", "0"}) {
        // Gives names such as "BM_Floor/2/repeats:3/real_time"; a change to GQA_BENCH must be made
        // here too, or the lookups miss.
        const std::string suffix = std::string("/") + arg + "/repeats:3/real_time";
        const double floor = reporter.real_time("BM_Floor" + suffix);
        // Without a floor time there is no ratio to print, and the division below would be by
        // zero.
        if (floor <= 0) continue;
        // Looking at the first character is enough only while the arguments have one digit: "16"
        // would be labelled "1 thread".
        const char *label = arg[0] == '0' ? "all threads" : (arg[0] == '1' ? "1 thread" : "2 threads");
        for (const char *bm : {"BM_GqaVolume", "BM_GqaVolumeWeightOverlaps", "BM_CheckVolume"}) {
            const double ours = reporter.real_time(bm + suffix);
            if (ours > 0)
                printf("%s, %s: %.1f ms; floor %.1f ms; %.2fx the floor (target <= 1.3x for gqa)\n",
                       bm, label, ours, floor, ours / floor);
        }
    }
    benchmark::Shutdown();
    return 0;
}

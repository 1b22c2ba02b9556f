// Running a host-registered command through vud_odov, without and with pre- and
// post-execution callbacks, beside the floor: one hash-map lookup of the name and a direct call.
// 10^6 runs each; prints runs/s and how many times the floor each run costs, and the
// specified work of a run (environment check, locked registry lookup, call) timed alone.

#include <benchmark/benchmark.h>
#include <stdio.h>

#include <string>
#include <unordered_map>

#include <geocmd/ged.h>
#include <geocmd/plugin.h>

#include "ratio_reporter.h"

namespace {

constexpr int64_t kRuns = 1000000;
const char *const kName = "bench_noop";

int noop_cmd(struct ged *, int argc, const char **) {
    return argc > 100 ? GED_ERROR : GED_OK;
}

int noop_clbk(int, const char **, struct ged *, void *) {
    return 0;
}

struct ged *context() {
    static struct ged *gedp = [] {
        setenv("GED_NO_PLUGIN_SCAN", "1", 0);
        zu_plugin_cmd_register(kName, noop_cmd);
        return ged_create();
    }();
    return gedp;
}

void BM_DirectCallAfterLookup(benchmark::State &state) {
    std::unordered_map<std::string, ged_cmd_func> map;
    map.max_load_factor(1.0f);
    map.emplace(kName, noop_cmd);
    for (int k = 0; k < 1000; k++) map.emplace("filler" + std::to_string(k), noop_cmd);
    struct ged *gedp = context();
    const char *argv[] = {kName, nullptr};
    for (auto _ : state) {
        const char *name = argv[0];
        benchmark::DoNotOptimize(name);
        auto it = map.find(name);
        benchmark::DoNotOptimize(it->second(gedp, 1, argv));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectCallAfterLookup)->Iterations(kRuns);

// The work every run must do, timed alone: the check of VUD_ODOV_TIME,
// the locked registry lookup of the trimmed name, and the call.
void BM_RequiredWorkAlone(benchmark::State &state) {
    struct ged *gedp = context();
    const char *argv[] = {kName, nullptr};
    for (auto _ : state) {
        benchmark::DoNotOptimize(getenv("VUD_ODOV_TIME"));
        ged_cmd_func f = zu_plugin_cmd_get(argv[0]);
        benchmark::DoNotOptimize(f(gedp, 1, argv));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RequiredWorkAlone)->Iterations(kRuns);

void BM_VudOdovCallbacksOff(benchmark::State &state) {
    struct ged *gedp = context();
    ged_clbk_set(gedp, kName, -1, nullptr, nullptr);
    ged_clbk_set(gedp, kName, 1, nullptr, nullptr);
    const char *argv[] = {kName, nullptr};
    for (auto _ : state) benchmark::DoNotOptimize(vud_odov(gedp, 1, argv));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VudOdovCallbacksOff)->Iterations(kRuns);

void BM_VudOdovCallbacksOn(benchmark::State &state) {
    struct ged *gedp = context();
    ged_clbk_set(gedp, kName, -1, noop_clbk, nullptr);
    ged_clbk_set(gedp, kName, 1, noop_clbk, nullptr);
    const char *argv[] = {kName, nullptr};
    for (auto _ : state) benchmark::DoNotOptimize(vud_odov(gedp, 1, argv));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VudOdovCallbacksOn)->Iterations(kRuns);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string floor = "BM_DirectCallAfterLookup/iterations:1000000";
    for (const char *run : {"BM_RequiredWorkAlone/iterations:1000000",
                            "BM_VudOdovCallbacksOff/iterations:1000000",
                            "BM_VudOdovCallbacksOn/iterations:1000000"}) {
        printf("%-45s %.3g runs/s, %.2fx the floor (%.3g runs/s)\n", run, reporter.rate(run),
               reporter.cpu_time(run) / reporter.cpu_time(floor), reporter.rate(floor));
    }
    ged_destroy(context());
    benchmark::Shutdown();
    return 0;
}

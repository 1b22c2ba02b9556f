// CPU used by zu_process_wait_n while a child sleeps for 2 s: the waiting thread's CPU time
// against the wall time of the wait, without a limit (blocking wait) and with a far limit (polled
// wait). Prints the share of one CPU for each.

#include <benchmark/benchmark.h>
#include <time.h>
#include <zu/process.h>

#include <cstdio>

namespace {

double seconds(clockid_t clock) {
    struct timespec ts;
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// range(0): the limit of the wait in microseconds (0 for none).
void BM_WaitOnSleeper(benchmark::State &state) {
    const int limit_us = static_cast<int>(state.range(0));
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const char *argv[] = {"/bin/sleep", "2", nullptr};
        zu_process *p = nullptr;
        zu_process_create(&p, argv, 0);
        const double cpu0 = seconds(CLOCK_THREAD_CPUTIME_ID);
        const double wall0 = seconds(CLOCK_MONOTONIC);
        benchmark::DoNotOptimize(zu_process_wait_n(&p, limit_us));
        cpu += seconds(CLOCK_THREAD_CPUTIME_ID) - cpu0;
        wall += seconds(CLOCK_MONOTONIC) - wall0;
    }
    const double share = wall > 0 ? 100.0 * cpu / wall : 0.0;
    state.counters["cpu_ms"] = cpu * 1e3;
    state.counters["wall_ms"] = wall * 1e3;
    state.counters["cpu_pct"] = share;
    std::printf("wait_n limit %d us: CPU %.3f ms over %.3f ms of waiting = %.3f%% of one CPU\n",
                limit_us, cpu * 1e3, wall * 1e3, share);
}

BENCHMARK(BM_WaitOnSleeper)
    ->Arg(0)
    ->Arg(10000000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

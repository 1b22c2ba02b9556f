// Overhead of one zu_parallel section with trivial work, against creating and joining the same
// number of std::thread; prints the ratio of the fastest repetitions per worker count.

#include <benchmark/benchmark.h>
#include <zu/parallel.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ratio_reporter.h"

namespace {

std::atomic<long> work_done{0};

void trivial_work(int worker, void *) {
    work_done.fetch_add(worker + 1, std::memory_order_relaxed);
}

void BM_ZuParallel(benchmark::State &state) {
    const size_t n = static_cast<size_t>(state.range(0));
    for (auto _ : state) zu_parallel(trivial_work, n, nullptr);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdThread(benchmark::State &state) {
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<std::thread> threads;
    threads.reserve(n);
    for (auto _ : state) {
        for (size_t k = 0; k < n; k++)
            threads.emplace_back(trivial_work, static_cast<int>(k + 1), nullptr);
        for (auto &t : threads) t.join();
        threads.clear();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_ZuParallel)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();
BENCHMARK(BM_StdThread)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    // Repetitions in random order by default, so that both sides see the same machine load;
    // flags given on the command line come later and win.
    std::vector<char *> args{argv[0], const_cast<char *>("--benchmark_repetitions=7"),
                             const_cast<char *>("--benchmark_enable_random_interleaving=true")};
    for (int i = 1; i < argc; i++) args.push_back(argv[i]);
    int nargs = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&nargs, args.data());
    if (benchmark::ReportUnrecognizedArguments(nargs, args.data())) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *count : {"2", "4", "8"}) {
        const double zu = reporter.real_time(std::string("BM_ZuParallel/") + count + "/real_time");
        const double std_thread = reporter.real_time(std::string("BM_StdThread/") + count + "/real_time");
        if (zu > 0 && std_thread > 0)
            std::printf(
                "workers %s: zu_parallel %.0f ns, std::thread %.0f ns, ratio zu/std: %.2f\n", count,
                zu, std_thread, zu / std_thread);
    }
    const double zu4 = reporter.real_time("BM_ZuParallel/4/real_time");
    const double std4 = reporter.real_time("BM_StdThread/4/real_time");
    if (zu4 > 0 && std4 > 0) std::printf("ratio zu/std: %.2f\n", zu4 / std4);
    benchmark::Shutdown();
    return 0;
}

// zu_malloc + zu_free against the C library's malloc + free on one thread, and their ratio.
// The ratio is measured twice: while the process has one thread, and again after a second thread
// has been started, when every call takes ZU_SEM_MALLOC.

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <zu/malloc.h>

#include <chrono>
#include <thread>

namespace {

constexpr size_t kSizes[] = {8, 24, 64, 200, 1000};

void BM_LibcMallocFree(benchmark::State &state) {
    size_t size = (size_t)state.range(0);
    for (auto _ : state) {
        void *p = malloc(size);
        benchmark::DoNotOptimize(p);
        free(p);
    }
}

void BM_ZuMallocFree(benchmark::State &state) {
    size_t size = (size_t)state.range(0);
    for (auto _ : state) {
        void *p = zu_malloc(size, "bench");
        benchmark::DoNotOptimize(p);
        zu_free(p, "bench");
    }
}

BENCHMARK(BM_LibcMallocFree)->Arg(8)->Arg(64)->Arg(1000);
BENCHMARK(BM_ZuMallocFree)->Arg(8)->Arg(64)->Arg(1000);

// Nanoseconds per allocate+free pair over a mix of sizes, one round.
template <typename Alloc, typename Free>
double ns_per_pair(Alloc alloc, Free release) {
    constexpr int kPairs = 2000000;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kPairs; i++) {
        void *p = alloc(kSizes[i % 5]);
        benchmark::DoNotOptimize(p);
        release(p);
    }
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / kPairs;
}

// Best of several alternating rounds of each, printed with their ratio.
void print_ratio(const char *title) {
    double libc = 1e30;
    double zu = 1e30;
    for (int r = 0; r < 9; r++) {
        double l = ns_per_pair([](size_t n) { return malloc(n); }, [](void *p) { free(p); });
        double z = ns_per_pair([](size_t n) { return zu_malloc(n, "bench"); },
                               [](void *p) { zu_free(p, "bench"); });
        libc = l < libc ? l : libc;
        zu = z < zu ? z : zu;
    }
    printf("%s: libc malloc+free %.2f ns/pair, zu_malloc+zu_free %.2f ns/pair\n", title, libc, zu);
    printf("ratio zu/libc: %.2f (%s)\n", zu / libc, title);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    print_ratio("one thread in the process");

    // From here on the process has had a second thread, so the allocator locks on every call.
    std::thread([] {}).join();
    print_ratio("one thread working, process with threads");

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

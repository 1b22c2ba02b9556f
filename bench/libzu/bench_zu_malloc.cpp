// zu_malloc + zu_free against the C library's malloc + free on one thread, and their ratio.
// The ratio is measured twice: while the process has one thread, and again after a second thread
// has been started, when every call takes ZU_SEM_MALLOC. Then the same number of allocations on
// one worker and split over two, by the C library alone and through the labelled allocator
// (whose lock serialises them), also with the frees released in batches: how much two workers
// that allocate a lot lose on the lock.

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <zu/malloc.h>
#include <zu/parallel.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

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

// One worker's share: allocations of mixed sizes kept in groups of 16 and freed a group at a
// time, as a tree walk's records are.
constexpr int kWorkerAllocs = 200000;

template <bool kLabelled, bool kBatched>
void allocating_worker(int, void *) {
    void *group[16];
    if (kBatched) zu_free_batch_begin();
    for (int i = 0; i < kWorkerAllocs; i++) {
        const size_t n = kSizes[i % 5];
        group[i % 16] = kLabelled ? zu_malloc(n, "bench") : malloc(n);
        benchmark::DoNotOptimize(group[i % 16]);
        if (i % 16 == 15)
            for (void *p : group) kLabelled ? zu_free(p, "bench") : free(p);
    }
    if (kBatched) zu_free_batch_end();
}

// Both shares one after the other on one worker; `arg` points to the share's function.
void both_shares(int cpu, void *arg) {
    auto work = *static_cast<void (**)(int, void *)>(arg);
    work(cpu, nullptr);
    work(cpu, nullptr);
}

// Median over rounds of (two shares on one worker) / (one share on each of two workers).
void print_two_workers(const char *title, void (*work)(int, void *)) {
    std::vector<double> one, two, ratio;
    for (int r = 0; r < 9; r++) {
        auto t0 = std::chrono::steady_clock::now();
        zu_parallel(both_shares, 1, &work);
        auto t1 = std::chrono::steady_clock::now();
        zu_parallel(work, 2, nullptr);
        auto t2 = std::chrono::steady_clock::now();
        one.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        two.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        ratio.push_back(one.back() / two.back());
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    printf("%s: %d allocations on one worker %.1f ms, on two workers %.1f ms: speed-up %.2fx\n",
           title, 2 * kWorkerAllocs, median(one), median(two), median(ratio));
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    print_ratio("one thread in the process");

    // From here on the process has had a second thread, so the allocator locks on every call.
    std::thread([] {}).join();
    print_ratio("one thread working, process with threads");

    print_two_workers("libc malloc+free", allocating_worker<false, false>);
    print_two_workers("zu_malloc+zu_free", allocating_worker<true, false>);
    print_two_workers("zu_malloc+zu_free, frees in batches", allocating_worker<true, true>);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

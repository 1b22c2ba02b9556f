// zu_sort against the C library's qsort_r on 1,000,000 ints and on 1,000,000 12-byte records,
// and the ratio of the two for each.

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zu/sort.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr size_t kCount = 1000000;

// A 12-byte record sorted by its first member.
struct Record {
    int32_t key;
    int32_t a;
    int32_t b;
};
// sizeof(T) is handed to the sorts as the element size, so padding in Record would change what is
// being measured.
static_assert(sizeof(Record) == 12);

// Gives -1, 0 or 1 from two comparisons. Subtracting instead would overflow for distant values:
// 2147483647 and -1 have no int difference, while here they give 1 - 0 = 1. The third parameter is
// there for the comparator type and is not used.
int compare_ints(const void *x, const void *y, void *) {
    const int a = *static_cast<const int *>(x);
    const int b = *static_cast<const int *>(y);
    return (a > b) - (a < b);
}

// Only `key` takes part, so records with equal keys compare as 0 whatever `a` and `b` hold.
int compare_records(const void *x, const void *y, void *) {
    const int a = static_cast<const Record *>(x)->key;
    const int b = static_cast<const Record *>(y)->key;
    return (a > b) - (a < b);
}

// Built on the first call and shared afterwards. The fixed seed gives both sorts, and every run,
// the same input; sorts work in place, so callers have to copy it first.
const std::vector<int> &random_ints() {
    static const std::vector<int> v = [] {
        std::mt19937 rng(42);
        std::vector<int> out(kCount);
        // The generator yields 32-bit unsigned values, and the cast turns the upper half negative:
        // 4294967295 becomes -1. Both signs therefore occur in the input.
        for (int &x : out) x = static_cast<int>(rng());
        return out;
    }();
    return v;
}

const std::vector<Record> &random_records() {
    static const std::vector<Record> v = [] {
        std::mt19937 rng(43);
        std::vector<Record> out(kCount);
        for (size_t i = 0; i < kCount; ++i) {
            // Braced initialisers are evaluated left to right; `a` keeps the record's position in
            // the unsorted input.
            out[i] = Record{static_cast<int32_t>(rng()), static_cast<int32_t>(i), 0};
        }
        return out;
    }();
    return v;
}

using SortFn = void (*)(void *, size_t, size_t, int (*)(const void *, const void *, void *),
                        void *);

// Gives qsort_r the SortFn shape so that it is called through the same kind of pointer as zu_sort.
// The extra call is paid once per sort, not once per comparison.
void libc_sort(void *base, size_t count, size_t size,
               int (*cmp)(const void *, const void *, void *), void *ctx) {
    qsort_r(base, count, size, cmp, ctx);
}

// Restores the unsorted input before each iteration; otherwise every sort after the first would be
// given data already in order. The copy happens with the timer paused, into a buffer allocated
// once before the loop.
template <typename T>
void run_sort(benchmark::State &state, const std::vector<T> &input, SortFn sort,
              int (*cmp)(const void *, const void *, void *)) {
    std::vector<T> work(input.size());
    for (auto _ : state) {
        state.PauseTiming();
        memcpy(work.data(), input.data(), input.size() * sizeof(T));
        state.ResumeTiming();
        sort(work.data(), work.size(), sizeof(T), cmp, nullptr);
        // Makes the compiler treat the sorted memory as observed, so the writes cannot be dropped.
        benchmark::ClobberMemory();
    }
}

void BM_ZuSortInts(benchmark::State &state) {
    run_sort(state, random_ints(), zu_sort, compare_ints);
}
void BM_QsortRInts(benchmark::State &state) {
    run_sort(state, random_ints(), libc_sort, compare_ints);
}
void BM_ZuSortRecords(benchmark::State &state) {
    run_sort(state, random_records(), zu_sort, compare_records);
}
void BM_QsortRRecords(benchmark::State &state) {
    run_sort(state, random_records(), libc_sort, compare_records);
}

BENCHMARK(BM_ZuSortInts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QsortRInts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZuSortRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QsortRRecords)->Unit(benchmark::kMillisecond);

// Milliseconds for one sort of a fresh copy of the input.
template <typename T>
double ms_per_sort(const std::vector<T> &input, SortFn sort,
                   int (*cmp)(const void *, const void *, void *)) {
    // The copy is finished before t0 is taken, so only the sort is timed.
    std::vector<T> work(input);
    auto t0 = std::chrono::steady_clock::now();
    sort(work.data(), work.size(), sizeof(T), cmp, nullptr);
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(work.data());
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// Best of several alternating rounds of each, printed with their ratio.
template <typename T>
void print_ratio(const char *what, const std::vector<T> &input,
                 int (*cmp)(const void *, const void *, void *)) {
    // Start values far above any real time, so the first round replaces both.
    double zu = 1e30;
    double libc = 1e30;
    for (int r = 0; r < 7; ++r) {
        const double z = ms_per_sort(input, zu_sort, cmp);
        const double l = ms_per_sort(input, libc_sort, cmp);
        zu = z < zu ? z : zu;
        libc = l < libc ? l : libc;
    }
    printf("%s: zu_sort %.2f ms, qsort_r %.2f ms\n", what, zu, libc);
    printf("ratio zu/qsort_r %s: %.2f\n", what, zu / libc);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // These rounds keep their own time and don't depend on the benchmark library, so they also run
    // when a filter on the command line selects no benchmark.
    print_ratio("ints", random_ints(), compare_ints);
    print_ratio("records", random_records(), compare_records);
    return 0;
}

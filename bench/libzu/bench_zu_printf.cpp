// Cost of formatting a mixed line (integers, doubles, strings, widths) with zu_vls_sprintf into a
// reused zu_vls, against snprintf into a fixed buffer; prints the ratio of the two.

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <zu/vls.h>

#include "ratio_reporter.h"

namespace {

// The `%*d` at the end takes two ints from MIXED_ARGS, first the width 5 and then the value, so a
// change to either macro must keep the order and the types of the other in step.
#define MIXED_FORMAT "id=%6d name=%-10s x=%10.4f y=%g n=%lu hex=%#x tag=%s w=%*d\n"
// Expands to the bare argument list for MIXED_FORMAT. `i` is evaluated four times, so pass a plain
// variable and never something like `i++`.
#define MIXED_ARGS(i)                                                                              \
    static_cast<int>(i), "bracket", 3.14159 * static_cast<double>(i), 2.5e-3, 123456789ul,        \
        static_cast<unsigned>(i) * 2654435761u, "region.r", 5, static_cast<int>(i) & 0xff

void BM_ZuVlsPrintf(benchmark::State &state) {
    struct zu_vls v = ZU_VLS_EMPTY;
    long i = 0;
    for (auto _ : state) {
        // The same `v` serves every iteration, hence the single zu_vls_free after the loop.
        zu_vls_sprintf(&v, MIXED_FORMAT, MIXED_ARGS(i));
        benchmark::DoNotOptimize(v.vls_str);
        i++;
    }
    zu_vls_free(&v);
}

void BM_Snprintf(benchmark::State &state) {
    char buf[1024];
    long i = 0;
    for (auto _ : state) {
        snprintf(buf, sizeof buf, MIXED_FORMAT, MIXED_ARGS(i));
        benchmark::DoNotOptimize(buf);
        i++;
    }
}

BENCHMARK(BM_ZuVlsPrintf)->Repetitions(5);
BENCHMARK(BM_Snprintf)->Repetitions(5);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Repetitions(5) makes the library append "/repeats:5" to the registered name, so this lookup
    // has to change together with the registration.
    const double zu = reporter.real_time("BM_ZuVlsPrintf/repeats:5");
    const double libc = reporter.real_time("BM_Snprintf/repeats:5");
    if (zu > 0.0 && libc > 0.0)
        std::printf("zu_vls_sprintf %.1f ns, snprintf %.1f ns per line\nratio zu/libc: %.2f\n", zu,
                    libc, zu / libc);
    return 0;
}

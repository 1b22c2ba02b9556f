// Nanoseconds per transform of libspectral's real and complex FFTs beside FFTW, in one run: the
// real transforms against FFTW's r2r R2HC and HC2R, the 256-point kernels against the same at
// n = 256, the complex transforms against fftw_plan_dft_1d, each at n = 256, 4096 and 65536.
// FFTW is planned with FFTW_MEASURE (the comparison) and FFTW_ESTIMATE (reported beside it),
// in place like ours. After the run a table gives each time, its ratio to FFTW_MEASURE against
// the target, and the largest difference of our result from FFTW's on the same input.
//
// The real transforms must evaluate cos and sin of A and of 3A directly for every stage and k
// (about n/4 pairs of angles), so the trigonometry alone is a floor under their time: the
// benchmark floor/twiddles times exactly those evaluations, and the table shows it beside
// rfft and irfft.
//
// Every benchmark transforms its buffer again and again in place, each output the next input;
// every 64 transforms the buffer starts over from the random input, before the values could
// grow into infinities or shrink into subnormals.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <math.h>
#include <spectral/fft.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "split_radix.h"

namespace {

constexpr int kRestart = 64;

// The kinds of transform compared, each with its FFTW counterpart.
enum Kind { kRfft, kIrfft, kRfft256, kIrfft256, kCfft, kIcfft };

struct Transform {
    const char *name;
    bool complex;
    bool inverse;
    double target;  // the largest ratio of our time to FFTW_MEASURE's aimed for
};

const Transform kTransforms[] = {
    {"rfft", false, false, 3.0},    {"irfft", false, true, 3.0}, {"rfft256", false, false, 1.5},
    {"irfft256", false, true, 1.5}, {"cfft", true, false, 5.0},  {"icfft", true, true, 5.0},
};

// Random values in [-1, 1): n doubles, or n complex values as 2n doubles.
std::vector<double> random_values(int count, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(count);
    for (double &x : v) x = dist(gen);
    return v;
}

// Applies our transform of the given kind in place.
void run_ours(Kind kind, double *data, int n) {
    switch (kind) {
        case kRfft:
            rfft(data, n);
            break;
        case kIrfft:
            irfft(data, n);
            break;
        case kRfft256:
            rfft256(data);
            break;
        case kIrfft256:
            irfft256(data);
            break;
        case kCfft:
            cfft(reinterpret_cast<fft_complex *>(data), n);
            break;
        case kIcfft:
            icfft(reinterpret_cast<fft_complex *>(data), n);
            break;
    }
}

// FFTW's in-place plan for the counterpart of the given kind.
fftw_plan plan_fftw(Kind kind, double *data, int n, unsigned flags) {
    const Transform &t = kTransforms[kind];
    if (t.complex) {
        fftw_complex *z = reinterpret_cast<fftw_complex *>(data);
        return fftw_plan_dft_1d(n, z, z, t.inverse ? FFTW_BACKWARD : FFTW_FORWARD, flags);
    }
    return fftw_plan_r2r_1d(n, data, data, t.inverse ? FFTW_HC2R : FFTW_R2HC, flags);
}

int values_of(Kind kind, int n) {
    return kTransforms[kind].complex ? 2 * n : n;
}

// Times `once`, which transforms buf in place.
template <class Once>
void time_transform(benchmark::State &state, double *buf, const std::vector<double> &input,
                    Once once) {
    int left = 0;
    for (auto _ : state) {
        if (left-- == 0) {
            memcpy(buf, input.data(), input.size() * sizeof(double));
            left = kRestart - 1;
        }
        once();
        benchmark::DoNotOptimize(buf);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// Both sides work in memory aligned as FFTW aligns it.
void BM_ours(benchmark::State &state, Kind kind) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> input = random_values(values_of(kind, n), 1);
    double *buf = fftw_alloc_real(input.size());
    memcpy(buf, input.data(), input.size() * sizeof(double));
    run_ours(kind, buf, n);  // the complex transforms build their tables here
    time_transform(state, buf, input, [&] { run_ours(kind, buf, n); });
    fftw_free(buf);
}

void BM_fftw(benchmark::State &state, Kind kind, unsigned flags) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> input = random_values(values_of(kind, n), 1);
    double *buf = fftw_alloc_real(input.size());
    // Planning may overwrite the buffer; the timing loop fills it.
    fftw_plan p = plan_fftw(kind, buf, n, flags);
    time_transform(state, buf, input, [&] { fftw_execute(p); });
    fftw_destroy_plan(p);
    fftw_free(buf);
}

// The twiddle evaluations of one real transform of n points, alone.
void BM_twiddle_floor(benchmark::State &state) {
    const spectral::index_t n = state.range(0);
    for (auto _ : state) {
        for (spectral::index_t m = 16; m <= n; m *= 2) {
            const double step = spectral::kTwoPi / static_cast<double>(m);
            for (spectral::index_t k = 1; k < m / 8; ++k) {
                const spectral::Twiddles<double> w = spectral::stage_twiddles(step, k);
                benchmark::DoNotOptimize(w);
            }
        }
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

int main(int argc, char **argv) {
    const int sizes[] = {256, 4096, 65536};
    const struct {
        const char *label;
        unsigned flags;
    } planners[] = {{"measure", FFTW_MEASURE}, {"estimate", FFTW_ESTIMATE}};

    for (int n : sizes) benchmark::RegisterBenchmark("floor/twiddles", BM_twiddle_floor)->Arg(n);
    for (int k = kRfft; k <= kIcfft; ++k) {
        const Kind kind = static_cast<Kind>(k);
        const bool fixed = kind == kRfft256 || kind == kIrfft256;
        for (int n : sizes) {
            if (fixed && n != 256) continue;
            benchmark::RegisterBenchmark((std::string("ours/") + kTransforms[k].name).c_str(),
                                         BM_ours, kind)
                ->Arg(n);
            if (fixed) continue;  // FFTW's side of the 256-point kernels is that of rfft/irfft
            for (const auto &pl : planners)
                benchmark::RegisterBenchmark(
                    (std::string("fftw_") + pl.label + "/" + kTransforms[k].name).c_str(), BM_fftw,
                    kind, pl.flags)
                    ->Arg(n);
        }
    }

    // Repetitions in random interleaving, so that both sides meet the same load on a shared
    // machine; the table takes the fastest repetition. Arguments given override these.
    std::vector<char *> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=5";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, {repetitions, interleave});
    int nargs = static_cast<int>(args.size());
    benchmark::Initialize(&nargs, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    printf("\n%-9s %6s %10s %10s %11s %7s %7s %6s %10s %7s %10s\n", "transform", "n", "ours ns",
           "measure ns", "estimate ns", "ratio", "target", "", "floor ns", "floor", "max |diff|");
    for (int k = kRfft; k <= kIcfft; ++k) {
        const Kind kind = static_cast<Kind>(k);
        const Transform &t = kTransforms[k];
        const bool fixed = kind == kRfft256 || kind == kIrfft256;
        const char *peer = fixed ? (t.inverse ? "irfft" : "rfft") : t.name;
        for (int n : sizes) {
            if (fixed && n != 256) continue;
            const std::string arg = "/" + std::to_string(n);
            const double ours = reporter.cpu_time(std::string("ours/") + t.name + arg);
            const double measure = reporter.cpu_time(std::string("fftw_measure/") + peer + arg);
            const double estimate = reporter.cpu_time(std::string("fftw_estimate/") + peer + arg);
            if (ours <= 0 || measure <= 0) continue;  // filtered out of this run

            // The largest difference from FFTW on one input, with FFTW's inverse scaled by 1/n.
            const std::vector<double> input = random_values(values_of(kind, n), 2);
            std::vector<double> mine = input, ref = input;
            run_ours(kind, mine.data(), n);
            fftw_plan p = plan_fftw(kind, ref.data(), n, FFTW_ESTIMATE);
            fftw_execute(p);
            fftw_destroy_plan(p);
            double diff = 0;
            for (size_t i = 0; i < ref.size(); ++i)
                diff = std::max(diff, fabs(mine[i] - (t.inverse ? ref[i] / n : ref[i])));

            // Targets hold for the 256-point kernels and for the general transforms at 4096
            // and 65536.
            const double ratio = ours / measure;
            char target[16] = "-", verdict[8] = "";
            if (fixed || n > 256) {
                snprintf(target, sizeof target, "%.1fx", t.target);
                snprintf(verdict, sizeof verdict, "%s", ratio <= t.target ? "met" : "missed");
            }
            char floor[16] = "-", floor_ratio[16] = "-";
            const double trig = reporter.cpu_time("floor/twiddles" + arg);
            if (!t.complex && !fixed && trig > 0) {
                snprintf(floor, sizeof floor, "%.0f", trig);
                snprintf(floor_ratio, sizeof floor_ratio, "%.2fx", trig / measure);
            }
            printf("%-9s %6d %10.0f %10.0f %11.0f %6.2fx %7s %6s %10s %7s %10.2e\n", t.name, n,
                   ours, measure, estimate, ratio, target, verdict, floor, floor_ratio, diff);
        }
    }
    benchmark::Shutdown();
    fftw_cleanup();
    return 0;
}

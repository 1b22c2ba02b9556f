// Noise and random-number throughput of libzn: zn_noise_fbm, and zn_randmt against
// std::mt19937_64, in one run, with the ratio.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <zn/zn.h>

#include "ratio_reporter.h"

namespace {

constexpr int kCount = 256;  // distinct points cycled through, so nothing folds to a constant

const std::vector<std::array<double, 3>> &points()
{
    static const std::vector<std::array<double, 3>> pts = [] {
        std::vector<std::array<double, 3>> v;
        std::mt19937_64 gen(7);
        std::uniform_real_distribution<double> u(-100.0, 100.0);
        for (int i = 0; i < kCount; i++)
            v.push_back(std::array<double, 3>{u(gen), u(gen), u(gen)});
        return v;
    }();
    return pts;
}

void BM_zn_noise_perlin(benchmark::State &state)
{
    const auto &pts = points();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zn_noise_perlin(pts[i].data()));
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_zn_noise_perlin);

// fBm of 6.5 octaves: 7 lattice evaluations and one cache lookup per call.
void BM_zn_noise_fbm(benchmark::State &state)
{
    const auto &pts = points();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zn_noise_fbm(pts[i].data(), 1.0, 2.17, 6.5));
        i = (i + 1) & (kCount - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_zn_noise_fbm);
BENCHMARK(BM_zn_noise_fbm)->Threads(2);

void BM_zn_randmt(benchmark::State &state)
{
    zn_randmt_seed(5489);
    for (auto _ : state)
        benchmark::DoNotOptimize(zn_randmt());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_zn_randmt);

// The reference: a 64-bit twister scaled to a double in [0, 1].
void BM_std_mt19937_64(benchmark::State &state)
{
    std::mt19937_64 gen(5489);
    for (auto _ : state)
        benchmark::DoNotOptimize((double)gen() * 5.421010862427522e-20);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_std_mt19937_64);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double zn = reporter.cpu_time("BM_zn_randmt"), std_mt = reporter.cpu_time("BM_std_mt19937_64");
    if (zn > 0.0 && std_mt > 0.0)
        std::printf("ratio %-10s zn/std = %.2f  (%.2f ns vs %.2f ns)\n", "randmt", zn / std_mt, zn, std_mt);
    benchmark::Shutdown();
    return 0;
}

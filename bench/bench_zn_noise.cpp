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

// Console output as usual, and the time per iteration of each benchmark kept for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                ns_[r.benchmark_name()] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void print_ratio(const char *what, const char *ours, const char *peer) const
    {
        auto a = ns_.find(ours);
        auto b = ns_.find(peer);
        if (a == ns_.end() || b == ns_.end() || b->second <= 0.0)
            return;
        std::printf("ratio %-10s zn/std = %.2f  (%.2f ns vs %.2f ns)\n", what, a->second / b->second,
                    a->second, b->second);
    }

private:
    std::map<std::string, double> ns_;
};

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("randmt", "BM_zn_randmt", "BM_std_mt19937_64");
    benchmark::Shutdown();
    return 0;
}

// Throughput of zg_isect_tri_ray against a plain Moller-Trumbore loop on the same random pairs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <zg/tri.h>

#include "ratio_reporter.h"

namespace {

constexpr size_t kPairs = 1000000;

// One ray and one triangle.
struct RayTri {
    point_t origin;
    vect_t dir;
    point_t v0, v1, v2;
};

// The same random pairs for every benchmark: triangles in the unit cube, rays from around it
// aimed at random points inside it (about a fifth of them hit).
const std::vector<RayTri> &pairs()
{
    // Built once from a fixed seed; the library may call a benchmark function several times while
    // choosing its iteration count, and each call gets the same data.
    static const std::vector<RayTri> data = [] {
        std::mt19937_64 rng(20240917);
        std::uniform_real_distribution<double> unit(0.0, 1.0), around(-1.0, 2.0);
        std::vector<RayTri> out(kPairs);
        for (RayTri &p : out) {
            for (int i = 0; i < 3; i++) {
                p.v0[i] = unit(rng);
                p.v1[i] = unit(rng);
                p.v2[i] = unit(rng);
                p.origin[i] = around(rng);
            }
            // The direction runs from the origin to the target point and is not normalised, so t =
            // 1 is the target itself.
            for (int i = 0; i < 3; i++) p.dir[i] = unit(rng) - p.origin[i];
        }
        return out;
    }();
    return data;
}

// A textbook Moller-Trumbore test without back-face culling, written inline.
inline bool plain_mt(const RayTri &p, double *t_out)
{
    double e1[3] = {p.v1[0] - p.v0[0], p.v1[1] - p.v0[1], p.v1[2] - p.v0[2]};
    double e2[3] = {p.v2[0] - p.v0[0], p.v2[1] - p.v0[1], p.v2[2] - p.v0[2]};
    double pv[3] = {p.dir[1] * e2[2] - p.dir[2] * e2[1], p.dir[2] * e2[0] - p.dir[0] * e2[2],
                    p.dir[0] * e2[1] - p.dir[1] * e2[0]};
    double det = e1[0] * pv[0] + e1[1] * pv[1] + e1[2] * pv[2];
    // The determinant nears zero when the ray is almost parallel to the triangle's plane or the
    // triangle is degenerate. Taking the absolute value accepts both facings. The limit is not
    // scale-free: det grows with the direction's length and the triangle's size.
    if (std::fabs(det) < 1e-6) return false;
    double inv_det = 1.0 / det;
    double tv[3] = {p.origin[0] - p.v0[0], p.origin[1] - p.v0[1], p.origin[2] - p.v0[2]};
    double u = (tv[0] * pv[0] + tv[1] * pv[1] + tv[2] * pv[2]) * inv_det;
    // u is the weight of v1. Rejecting here avoids the second cross product for many misses.
    if (u < 0.0 || u > 1.0) return false;
    double qv[3] = {tv[1] * e1[2] - tv[2] * e1[1], tv[2] * e1[0] - tv[0] * e1[2], tv[0] * e1[1] - tv[1] * e1[0]};
    double v = (p.dir[0] * qv[0] + p.dir[1] * qv[1] + p.dir[2] * qv[2]) * inv_det;
    // v is the weight of v2, and the sum test cuts off the far edge: u = 0.7 with v = 0.4 gives
    // 1.1, beyond the edge from v1 to v2.
    if (v < 0.0 || u + v > 1.0) return false;
    double t = (e2[0] * qv[0] + e2[1] * qv[1] + e2[2] * qv[2]) * inv_det;
    // A negative t puts the crossing behind the origin.
    if (t < 0.0) return false;
    *t_out = t;
    return true;
}

void BM_zg_isect_tri_ray(benchmark::State &state)
{
    const std::vector<RayTri> &data = pairs();
    // Unlike a per-pass count, this runs on over all iterations, so hit_rate divides by iterations
    // times pairs.
    size_t hits = 0;
    for (auto _ : state) {
        point_t hit;
        for (const RayTri &p : data) hits += zg_isect_tri_ray(p.origin, p.dir, p.v0, p.v1, p.v2, hit);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    state.counters["hit_rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations() * data.size());
}
BENCHMARK(BM_zg_isect_tri_ray)->Unit(benchmark::kMillisecond);

void BM_plain_moller_trumbore(benchmark::State &state)
{
    const std::vector<RayTri> &data = pairs();
    size_t hits = 0;
    // Summing t and passing the sum to DoNotOptimize keeps the compiler from dropping the distance
    // computation of the inlined test.
    double t_sum = 0.0;
    for (auto _ : state) {
        for (const RayTri &p : data) {
            double t;
            if (plain_mt(p, &t)) {
                hits++;
                t_sum += t;
            }
        }
        benchmark::DoNotOptimize(hits);
        benchmark::DoNotOptimize(t_sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    state.counters["hit_rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations() * data.size());
}
BENCHMARK(BM_plain_moller_trumbore)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Generates the pairs before any benchmark starts, so neither one bears the cost of building
    // them.
    pairs();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double ours = reporter.rate("BM_zg_isect_tri_ray");
    double plain = reporter.rate("BM_plain_moller_trumbore");
    // The summary needs both rates, so it is left out when a filter runs only one benchmark; the
    // test also guards the division.
    if (ours > 0.0 && plain > 0.0) {
        std::printf("zg_isect_tri_ray: %.3g rays/s; plain Moller-Trumbore: %.3g rays/s; ratio %.2f\n", ours, plain,
                    ours / plain);
    }
    benchmark::Shutdown();
    return 0;
}

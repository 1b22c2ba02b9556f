// Point and normal evaluation of a bicubic NURBS surface of 20 x 20 control points at a million
// random parameter pairs, against SISL's s1421 on the same surface.
#include <benchmark/benchmark.h>
#include <topomesh/nurb_eval.h>

#include <cmath>
#include <random>
#include <vector>

extern "C" {
#include <sisl.h>
}

#include "ratio_reporter.h"

namespace {

constexpr int N = 20, ORDER = 4, SAMPLES = 1000000;

std::vector<double> knots() {
    std::vector<double> k(ORDER, 0.0);
    for (int i = 1; i <= N - ORDER; i++) k.push_back(i);
    k.insert(k.end(), ORDER, (double)(N - ORDER + 1));
    return k;
}

// The control mesh: row r, column c (u along a row), a wavy height field.
std::vector<double> mesh() {
    std::vector<double> p;
    for (int r = 0; r < N; r++)
        for (int c = 0; c < N; c++) {
            p.push_back(c);
            p.push_back(r);
            p.push_back(std::sin(0.7 * c) * std::cos(0.4 * r) + 0.05 * r * c);
        }
    return p;
}

struct face_g_snurb *our_surface() {
    static struct face_g_snurb *s = [] {
        const std::vector<double> k = knots(), p = mesh();
        struct face_g_snurb *f = nmg_nurb_new_snurb(ORDER, ORDER, (int)k.size(), (int)k.size(), N, N,
                                                    RT_NURB_MAKE_PT_TYPE(3, RT_NURB_PT_XYX, RT_NURB_PT_NONRAT));
        for (size_t i = 0; i < k.size(); i++) f->u.knots[i] = f->v.knots[i] = k[i];
        for (size_t i = 0; i < p.size(); i++) f->ctl_points[i] = p[i];
        return f;
    }();
    return s;
}

SISLSurf *sisl_surface() {
    static SISLSurf *s = [] {
        std::vector<double> k = knots(), p = mesh();
        // SISL runs its first parameter fastest through the coefficients, as our rows do in u.
        return newSurf(N, N, ORDER, ORDER, k.data(), k.data(), p.data(), 1, 3, 1);
    }();
    return s;
}

const std::vector<double> &params() {
    static const std::vector<double> uv = [] {
        std::mt19937_64 rng(7);
        std::uniform_real_distribution<double> d(0.0, (double)(N - ORDER + 1));
        std::vector<double> out(2 * SAMPLES);
        for (double &x : out) x = d(rng);
        return out;
    }();
    return uv;
}

void BM_nmg_nurb_s_eval(benchmark::State &state) {
    struct face_g_snurb *s = our_surface();
    const auto &uv = params();
    for (auto _ : state) {
        double acc = 0, pt[3];
        for (int i = 0; i < SAMPLES; i++) {
            nmg_nurb_s_eval(s, uv[2 * i], uv[2 * i + 1], pt);
            acc += pt[2];
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * SAMPLES);
}
BENCHMARK(BM_nmg_nurb_s_eval)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_nmg_nurb_s_norm(benchmark::State &state) {
    struct face_g_snurb *s = our_surface();
    const auto &uv = params();
    for (auto _ : state) {
        double acc = 0;
        vect_t n;
        for (int i = 0; i < SAMPLES; i++) {
            nmg_nurb_s_norm(s, uv[2 * i], uv[2 * i + 1], n);
            acc += n[2];
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * SAMPLES);
}
BENCHMARK(BM_nmg_nurb_s_norm)->Unit(benchmark::kMillisecond)->UseRealTime();

// ider 0: the point; ider 1: point, both first derivatives and the normal.
void BM_sisl_s1421(benchmark::State &state) {
    SISLSurf *s = sisl_surface();
    const auto &uv = params();
    const int ider = (int)state.range(0);
    for (auto _ : state) {
        double acc = 0, der[9], norm[3], par[2];
        int left1 = 0, left2 = 0, stat = 0;
        for (int i = 0; i < SAMPLES; i++) {
            par[0] = uv[2 * i];
            par[1] = uv[2 * i + 1];
            s1421(s, ider, par, &left1, &left2, der, norm, &stat);
            acc += ider ? norm[2] : der[2];
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * SAMPLES);
}
BENCHMARK(BM_sisl_s1421)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Target: evaluation at most three times SISL's time, so a ratio of at least 0.333.
    reporter.PrintRatio("s_eval of 1M points (SISL time / ours)", "BM_nmg_nurb_s_eval/real_time",
                        "BM_sisl_s1421/0/real_time");
    reporter.PrintRatio("s_norm of 1M points (SISL time / ours)", "BM_nmg_nurb_s_norm/real_time",
                        "BM_sisl_s1421/1/real_time");
    benchmark::Shutdown();
    return 0;
}

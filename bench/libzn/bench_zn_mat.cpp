// Matrix product, inversion and polynomial roots of libzn against Eigen, in one run, with ratios.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <unsupported/Eigen/Polynomials>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <zn/zn.h>

#include "ratio_reporter.h"

namespace {

// Runs each libzn operation and its Eigen counterpart over the same 256 prepared inputs and prints
// the ratio of their CPU times. `inputs` creates the numbers once; each benchmark converts them to
// its library's layout before the timed loop and then steps through them by index. The index wraps
// with a bit mask, so `kCount` must stay a power of two. After the runs, `main` looks the results
// up by name, so those strings must match the benchmark functions.
constexpr int kCount = 256;  // distinct inputs cycled through, so nothing folds to a constant

// All coefficients are stored with the highest power first, and matrices as 16 numbers in row
// order. The fixed seed makes every run use the same values.
struct Inputs {
    std::vector<std::array<double, 16>> mats;
    std::vector<std::array<double, 4>> cubics;   // monic: 1, c1, c2, c3
    std::vector<std::array<double, 5>> quartics; // monic: 1, a, b, c, d
    Inputs()
    {
        std::mt19937_64 gen(12345);
        std::uniform_real_distribution<double> u(-2.0, 2.0);
        std::uniform_real_distribution<double> r(-5.0, 5.0);
        for (int i = 0; i < kCount; i++) {
            std::array<double, 16> m;
            for (double &v : m)
                v = u(gen);
            for (int d = 0; d < 4; d++)
                m[5 * d] += 4.0;  // diagonally dominant, so always invertible
            mats.push_back(m);

            // Cubics and quartics with real roots, built from random roots.
            const double a = r(gen), b = r(gen), c = r(gen), d = r(gen);
            // Expands (x - a)(x - b)(x - c). Roots 1, 2 and 3 give 1, -6, 11, -6.
            cubics.push_back({1.0, -(a + b + c), a * b + b * c + a * c, -a * b * c});
            // The same expansion with the fourth root d added. Roots 1, 2, 3 and 4 give 1, -10,
            // 35, -50, 24.
            quartics.push_back({1.0, -(a + b + c + d), a * b + a * c + a * d + b * c + b * d + c * d,
                                -(a * b * c + a * b * d + a * c * d + b * c * d), a * b * c * d});
        }
    }
};

const Inputs &inputs()
{
    // Built on the first call and shared by all the benchmarks, which only read it.
    static const Inputs in;
    return in;
}

void BM_zn_mat_mul(benchmark::State &state)
{
    const Inputs &in = inputs();
    mat_t o;
    int i = 0;
    for (auto _ : state) {
        // Multiplies each matrix by its successor; the mask sends the last one back to the start,
        // as (255 + 1) & 255 is 0.
        zn_mat_mul(o, in.mats[i].data(), in.mats[(i + 1) & (kCount - 1)].data());
        // Together these two calls make the compiler treat `o` as used and memory as read, so the
        // product has to be computed and stored each time.
        benchmark::DoNotOptimize(o);
        benchmark::ClobberMemory();
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_zn_mat_mul);

void BM_eigen_mat_mul(benchmark::State &state)
{
    // Mapping the numbers as row-major and copying them into Eigen's default column-major type
    // keeps the same mathematical matrix; a plain copy of the 16 values would transpose it.
    std::vector<Eigen::Matrix4d> mats;
    for (const auto &m : inputs().mats)
        mats.push_back(Eigen::Map<const Eigen::Matrix<double, 4, 4, Eigen::RowMajor>>(m.data()));
    Eigen::Matrix4d o;
    int i = 0;
    for (auto _ : state) {
        // `noalias` lets Eigen write straight into `o` without a temporary. That is valid because
        // `o` is not one of the factors.
        o.noalias() = mats[i] * mats[(i + 1) & (kCount - 1)];
        benchmark::DoNotOptimize(o.data());
        benchmark::ClobberMemory();
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_eigen_mat_mul);

void BM_zn_mat_inverse(benchmark::State &state)
{
    const Inputs &in = inputs();
    mat_t o;
    int i = 0;
    for (auto _ : state) {
        // The return value is kept alive as well as the matrix, so no part of the call can be
        // dropped as unused.
        benchmark::DoNotOptimize(zn_mat_inverse(o, in.mats[i].data()));
        benchmark::DoNotOptimize(o);
        benchmark::ClobberMemory();
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_zn_mat_inverse);

void BM_eigen_mat_inverse(benchmark::State &state)
{
    std::vector<Eigen::Matrix4d> mats;
    for (const auto &m : inputs().mats)
        mats.push_back(Eigen::Map<const Eigen::Matrix<double, 4, 4, Eigen::RowMajor>>(m.data()));
    Eigen::Matrix4d o;
    int i = 0;
    for (auto _ : state) {
        // Eigen's fixed-size 4 x 4 inverse does not report whether the matrix was singular.
        o = mats[i].inverse();
        benchmark::DoNotOptimize(o.data());
        benchmark::ClobberMemory();
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_eigen_mat_inverse);

void BM_zn_cubic_roots(benchmark::State &state)
{
    std::vector<zn_poly> polys;
    for (const auto &c : inputs().cubics) {
        // Each polynomial starts from the zero initializer, then gets its degree and its degree +
        // 1 coefficients in stored order, so `cf[0]` is the leading 1.
        zn_poly p = ZN_POLY_INIT_ZERO;
        p.dgr = 3;
        for (int k = 0; k < 4; k++)
            p.cf[k] = c[k];
        polys.push_back(p);
    }
    zn_complex_t roots[3];
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zn_poly_cubic_roots(roots, &polys[i]));
        benchmark::DoNotOptimize(roots);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_zn_cubic_roots);

void BM_eigen_cubic_roots(benchmark::State &state)
{
    std::vector<Eigen::Vector4d> polys;
    for (const auto &c : inputs().cubics)
        polys.emplace_back(c[3], c[2], c[1], c[0]);  // lowest power first
    // One solver object is reused for all inputs. Its degree is a template argument, so its
    // storage has a fixed size.
    Eigen::PolynomialSolver<double, 3> solver;
    int i = 0;
    for (auto _ : state) {
        // Eigen finds the roots as eigenvalues of a companion matrix, which requires a non-zero
        // leading coefficient; here it is 1.
        solver.compute(polys[i]);
        benchmark::DoNotOptimize(solver.roots().data());
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_eigen_cubic_roots);

void BM_zn_quartic_roots(benchmark::State &state)
{
    std::vector<zn_poly> polys;
    for (const auto &c : inputs().quartics) {
        zn_poly p = ZN_POLY_INIT_ZERO;
        p.dgr = 4;
        for (int k = 0; k < 5; k++)
            p.cf[k] = c[k];
        polys.push_back(p);
    }
    // Room for as many complex roots as the degree, overwritten on each pass.
    zn_complex_t roots[4];
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zn_poly_quartic_roots(roots, &polys[i]));
        benchmark::DoNotOptimize(roots);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_zn_quartic_roots);

void BM_eigen_quartic_roots(benchmark::State &state)
{
    std::vector<Eigen::Matrix<double, 5, 1>> polys;
    for (const auto &c : inputs().quartics) {
        Eigen::Matrix<double, 5, 1> v;
        // Reverses the stored order, because Eigen wants the constant term first: roots 1 to 4
        // become 24, -50, 35, -10, 1.
        v << c[4], c[3], c[2], c[1], c[0];
        polys.push_back(v);
    }
    Eigen::PolynomialSolver<double, 4> solver;
    int i = 0;
    for (auto _ : state) {
        solver.compute(polys[i]);
        benchmark::DoNotOptimize(solver.roots().data());
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_eigen_quartic_roots);

// Our time over Eigen's, with the target when there is one.
void print_time_ratio(const RatioReporter &rep, const char *what, const char *ours, const char *peer,
                      const char *target)
{
    const double a = rep.cpu_time(ours), b = rep.cpu_time(peer);
    // Nothing is printed unless both times are positive, which also avoids dividing by zero.
    if (a <= 0.0 || b <= 0.0)
        return;
    // With 30 ns against 20 ns this prints 1.50. The target is only text placed after the ratio;
    // it is not compared with it. The ns label holds because these benchmarks keep the default
    // time unit.
    std::printf("ratio %-16s zn/eigen = %.2f  (%.1f ns vs %.1f ns)%s%s\n", what, a / b, a, b,
                target ? "  target <= " : "", target ? target : "");
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_time_ratio(reporter, "mat_mul", "BM_zn_mat_mul", "BM_eigen_mat_mul", "1.5");
    print_time_ratio(reporter, "mat_inverse", "BM_zn_mat_inverse", "BM_eigen_mat_inverse", "2");
    print_time_ratio(reporter, "cubic_roots", "BM_zn_cubic_roots", "BM_eigen_cubic_roots", nullptr);
    print_time_ratio(reporter, "quartic_roots", "BM_zn_quartic_roots", "BM_eigen_quartic_roots", nullptr);
    benchmark::Shutdown();
    return 0;
}

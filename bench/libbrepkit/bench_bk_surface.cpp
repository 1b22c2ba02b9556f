// Point and first-derivative evaluation of a bicubic NURBS surface of 20 × 20 control points and
// of its rational twin at a million random (u, v), against OCCT's Geom_BSplineSurface D0 and D1
// on the same surfaces (when OCCT is found). BM_bk_Floor times the work no evaluation can skip:
// the span search and the basis functions of both directions.
#include <benchmark/benchmark.h>
#include <brepkit/nurbs_surface.h>

#include <cmath>
#include <random>
#include <vector>

#ifdef BK_BENCH_OCCT
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#endif

#include "ratio_reporter.h"

namespace {

// N applies to each direction, giving 400 control points and 17 × 17 spans over the domain [0, 17]
// in u and v.
constexpr int N = 20, ORDER = 4, SAMPLES = 1000000;

ON_3dPoint control_point(int i, int j) {
    return ON_3dPoint(i + 0.1 * j, j - 0.05 * i, std::sin(0.7 * i) * std::cos(0.4 * j) * 3.0);
}
// Between 1 and 1.5, so the weighted sum that a rational evaluation divides by stays positive.
double weight(int i, int j) { return 1.0 + 0.5 * std::sin(1.3 * i + 0.7 * j) * std::sin(1.3 * i + 0.7 * j); }

const ON_NurbsSurface &our_surface(bool rational) {
    auto make = [](bool rat) {
        ON_NurbsSurface s(3, rat, ORDER, ORDER, N, N);
        s.MakeClampedUniformKnotVector(0, 1.0);
        s.MakeClampedUniformKnotVector(1, 1.0);
        for (int i = 0; i < N; i++)
            for (int j = 0; j < N; j++) {
                const ON_3dPoint p = control_point(i, j);
                // For the plain surface w is 1 and the homogeneous point equals the plain one, so
                // a single SetCV call serves both cases. For the rational surface the coordinates
                // have to be multiplied by w first.
                const double w = rat ? weight(i, j) : 1.0;
                s.SetCV(i, j, ON_4dPoint(w * p.x, w * p.y, w * p.z, w));
            }
        return s;
    };
    static const ON_NurbsSurface surfaces[2] = {make(false), make(true)};
    return surfaces[rational ? 1 : 0];
}

const std::vector<double> &params() {
    static const std::vector<double> t = [] {
        std::mt19937_64 rng(17);
        std::uniform_real_distribution<double> d(0.0, static_cast<double>(N - ORDER + 1));
        // Holds u and v interleaved: sample i reads t[2 * i] and t[2 * i + 1]. One range works for
        // both because the two directions have the same knots.
        std::vector<double> out(2 * SAMPLES);
        for (double &x : out) x = d(rng);
        return out;
    }();
    return t;
}

// Argument 0 is the plain surface, 1 the rational one. The sum of z goes to DoNotOptimize so that
// the evaluations can't be removed.
void BM_bk_PointAt(benchmark::State &state) {
    const ON_NurbsSurface &s = our_surface(state.range(0) != 0);
    const auto &t = params();
    for (auto _ : state) {
        double acc = 0;
        for (int i = 0; i < SAMPLES; i++) acc += s.PointAt(t[2 * i], t[2 * i + 1]).z;
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * SAMPLES);
}
BENCHMARK(BM_bk_PointAt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_bk_Ev1Der(benchmark::State &state) {
    const ON_NurbsSurface &s = our_surface(state.range(0) != 0);
    const auto &t = params();
    for (auto _ : state) {
        double acc = 0;
        ON_3dPoint p;
        ON_3dVector du, dv;
        for (int i = 0; i < SAMPLES; i++) {
            s.Ev1Der(t[2 * i], t[2 * i + 1], p, du, dv);
            // Takes something from the point and from both partial derivatives, so all three
            // outputs count as used.
            acc += p.z + du.z + dv.z;
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * SAMPLES);
}
BENCHMARK(BM_bk_Ev1Der)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Span search by bisection and the cubic basis values by the triangular recurrence.
inline int span_of(const double *knot, double t) {
    // The knot array has N + ORDER - 2 = 22 entries, and the domain runs from knot[2] = 0 to
    // knot[19] = 17. The loop keeps knot[lo] <= t < knot[hi] for t inside it. For t = 5.3, (lo,
    // hi) goes (2, 19), (2, 10), (6, 10), (6, 8), (7, 8) and 7 is returned, where knot[7] = 5. A t
    // at the right end gives 18, the last span.
    int lo = ORDER - 2, hi = N - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        (t < knot[mid] ? hi : lo) = mid;
    }
    return lo;
}

// Fills b with the ORDER basis values that are nonzero on the span, raising the degree by one per
// pass of j. In the middle of an inner span, t = 5.5 with span 7, b goes from 1 to (1/2, 1/2),
// then (1/8, 3/4, 1/8), and ends as (1, 23, 23, 1) / 48. The values sum to 1.
inline void basis(const double *knot, int span, double t, double *b) {
    double left[ORDER], right[ORDER];
    b[0] = 1.0;
    for (int j = 1; j < ORDER; ++j) {
        left[j] = t - knot[span + 1 - j];
        right[j] = knot[span + j] - t;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            // The denominator is the distance between two knots that enclose the span, so it is
            // positive as long as the span itself isn't empty. span_of picks such a span for these
            // knots.
            const double tmp = b[r] / (right[r + 1] + left[j - r]);
            // b is updated in place: tmp takes the old b[r] before it is overwritten, and saved
            // carries the share that belongs to the next entry.
            b[r] = saved + right[r + 1] * tmp;
            saved = left[j - r] * tmp;
        }
        b[j] = saved;
    }
}

// The floor: span search and basis values of both directions, and the 16 control points of the
// patch combined with them (the point alone).
void BM_bk_Floor(benchmark::State &state) {
    // Uses the plain surface, so there is no weight to sum and no division.
    const ON_NurbsSurface &s = our_surface(false);
    const auto &t = params();
    for (auto _ : state) {
        double acc = 0, bu[ORDER], bv[ORDER];
        for (int i = 0; i < SAMPLES; i++) {
            // Span s uses control points s - ORDER + 2 up to s + 1. Span 7 therefore reads 5 to 8,
            // while the first span, 2, reads 0 to 3 and the last, 18, reads 16 to 19, all within
            // the 20 available.
            const int su = span_of(s.m_knot[0], t[2 * i]), sv = span_of(s.m_knot[1], t[2 * i + 1]);
            basis(s.m_knot[0], su, t[2 * i], bu);
            basis(s.m_knot[1], sv, t[2 * i + 1], bv);
            // Combines z alone, the one coordinate that the benchmarks add up, so x and y cost
            // nothing here.
            double z = 0.0;
            for (int a = 0; a < ORDER; ++a)
                for (int b = 0; b < ORDER; ++b) z += bu[a] * bv[b] * s.CV(su - ORDER + 2 + a, sv - ORDER + 2 + b)[2];
            acc += z;
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * SAMPLES);
}
BENCHMARK(BM_bk_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef BK_BENCH_OCCT
// The OCCT twin of our_surface, made from the same control_point and weight functions and likewise
// built once for both variants.
Handle(Geom_BSplineSurface) occt_surface(bool rational) {
    auto make = [](bool rat) {
        TColgp_Array2OfPnt poles(1, N, 1, N);
        TColStd_Array2OfReal weights(1, N, 1, N);
        for (int i = 0; i < N; i++)
            for (int j = 0; j < N; j++) {
                const ON_3dPoint p = control_point(i, j);
                // Plain coordinates, since OCCT receives the weights separately; the weights are
                // filled in both cases but passed on only for the rational surface.
                poles.SetValue(i + 1, j + 1, gp_Pnt(p.x, p.y, p.z));
                weights.SetValue(i + 1, j + 1, weight(i, j));
            }
        // 18 distinct knots, 0 to 17, with multiplicity 4 at the ends and 1 between them: 8 + 16 =
        // 24 = N + ORDER. The same two arrays are passed for u and v.
        const int nk = N - ORDER + 2;
        TColStd_Array1OfReal knots(1, nk);
        TColStd_Array1OfInteger mults(1, nk);
        for (int i = 0; i < nk; i++) {
            knots.SetValue(i + 1, i);
            mults.SetValue(i + 1, (i == 0 || i == nk - 1) ? ORDER : 1);
        }
        return rat ? new Geom_BSplineSurface(poles, weights, knots, knots, mults, mults, ORDER - 1, ORDER - 1)
                   : new Geom_BSplineSurface(poles, knots, knots, mults, mults, ORDER - 1, ORDER - 1);
    };
    static Handle(Geom_BSplineSurface) surfaces[2] = {make(false), make(true)};
    return surfaces[rational ? 1 : 0];
}

void BM_occt_D0(benchmark::State &state) {
    Handle(Geom_BSplineSurface) s = occt_surface(state.range(0) != 0);
    const auto &t = params();
    for (auto _ : state) {
        double acc = 0;
        gp_Pnt p;
        for (int i = 0; i < SAMPLES; i++) {
            // Reads the same (u, v) pair as sample i of BM_bk_PointAt, so both libraries evaluate
            // identical positions in identical order.
            s->D0(t[2 * i], t[2 * i + 1], p);
            acc += p.Z();
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * SAMPLES);
}
BENCHMARK(BM_occt_D0)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_occt_D1(benchmark::State &state) {
    Handle(Geom_BSplineSurface) s = occt_surface(state.range(0) != 0);
    const auto &t = params();
    for (auto _ : state) {
        double acc = 0;
        gp_Pnt p;
        gp_Vec du, dv;
        for (int i = 0; i < SAMPLES; i++) {
            s->D1(t[2 * i], t[2 * i + 1], p, du, dv);
            // Mirrors the sum in BM_bk_Ev1Der: z of the point and of both partial derivatives.
            acc += p.Z() + du.Z() + dv.Z();
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * SAMPLES);
}
BENCHMARK(BM_occt_D1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // Collects the times during the run. The PrintRatio calls look them up by full benchmark name,
    // so they have to follow the run and must match the registered arguments.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Target: at most 1.5 times OCCT's time, so a ratio of at least 0.667.
    reporter.PrintRatio("PointAt, bicubic (OCCT time / ours)", "BM_bk_PointAt/0/real_time", "BM_occt_D0/0/real_time");
    // The number in the name is the benchmark argument, so this compares the rational surface on
    // both sides.
    reporter.PrintRatio("PointAt, rational bicubic", "BM_bk_PointAt/1/real_time", "BM_occt_D0/1/real_time");
    reporter.PrintRatio("Ev1Der, bicubic", "BM_bk_Ev1Der/0/real_time", "BM_occt_D1/0/real_time");
    reporter.PrintRatio("Ev1Der, rational bicubic", "BM_bk_Ev1Der/1/real_time", "BM_occt_D1/1/real_time");
    benchmark::Shutdown();
    return 0;
}

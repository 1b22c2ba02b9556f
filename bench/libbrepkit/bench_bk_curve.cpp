// Point and first-derivative evaluation of a cubic NURBS curve of 100 control points and of its
// rational twin at a million random parameters, against OCCT's Geom_BSplineCurve D0 and D1 on
// the same curves (when OCCT is found).
#include <benchmark/benchmark.h>
#include <brepkit/nurbs_curve.h>

#include <cmath>
#include <random>
#include <vector>

#ifdef BK_BENCH_OCCT
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#endif

#include "ratio_reporter.h"

namespace {

// A clamped cubic with 100 control points has N - ORDER + 1 = 97 spans, so with unit knot spacing
// the parameter runs from 0 to 97.
constexpr int N = 100, ORDER = 4, SAMPLES = 1000000;

// Both libraries take their control points from here, so a change reaches the two curves together.
ON_3dPoint control_point(int i) { return ON_3dPoint(i, std::sin(0.7 * i) * 3.0, std::cos(0.3 * i) + 0.01 * i * i); }
// Lies between 1 and 1.5, so the rational denominator can't reach zero.
double weight(int i) { return 1.0 + 0.5 * std::sin(1.3 * i) * std::sin(1.3 * i); }

// The first call builds both curves, whichever is asked for; later calls only pick one by
// reference.
const ON_NurbsCurve &our_curve(bool rational) {
    static const ON_NurbsCurve curves[2] = {[] {
                                                ON_NurbsCurve c(3, false, ORDER, N);
                                                c.MakeClampedUniformKnotVector(1.0);
                                                for (int i = 0; i < N; i++) c.SetCV(i, control_point(i));
                                                return c;
                                            }(),
                                            [] {
                                                ON_NurbsCurve c(3, true, ORDER, N);
                                                c.MakeClampedUniformKnotVector(1.0);
                                                for (int i = 0; i < N; i++) {
                                                    ON_3dPoint p = control_point(i);
                                                    double w = weight(i);
                                                    // The library stores rational control points in
                                                    // homogeneous form, with coordinates already
                                                    // multiplied by the weight. Passing plain
                                                    // coordinates would give a different curve from the
                                                    // OCCT one.
                                                    c.SetCV(i, ON_4dPoint(w * p.x, w * p.y, w * p.z, w));
                                                }
                                                return c;
                                            }()};
    return curves[rational ? 1 : 0];
}

const std::vector<double> &params() {
    static const std::vector<double> t = [] {
        // The fixed seed gives every run and both libraries the same parameters, all within [0,
        // 97).
        std::mt19937_64 rng(11);
        std::uniform_real_distribution<double> d(0.0, (double)(N - ORDER + 1));
        std::vector<double> out(SAMPLES);
        for (double &x : out) x = d(rng);
        return out;
    }();
    return t;
}

// The benchmark argument selects the curve: 0 plain, 1 rational. Summing z and handing the sum to
// DoNotOptimize keeps the compiler from dropping the evaluations.
void BM_bk_PointAt(benchmark::State &state) {
    const ON_NurbsCurve &c = our_curve(state.range(0) != 0);
    const auto &t = params();
    for (auto _ : state) {
        double acc = 0;
        for (int i = 0; i < SAMPLES; i++) acc += c.PointAt(t[i]).z;
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * SAMPLES);
}
// Arg and UseRealTime shape the reported name, for example "BM_bk_PointAt/0/real_time", which main
// looks up.
BENCHMARK(BM_bk_PointAt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_bk_Ev1Der(benchmark::State &state) {
    const ON_NurbsCurve &c = our_curve(state.range(0) != 0);
    const auto &t = params();
    for (auto _ : state) {
        double acc = 0;
        ON_3dPoint p;
        ON_3dVector d;
        for (int i = 0; i < SAMPLES; i++) {
            c.Ev1Der(t[i], p, d);
            // Uses both outputs, so neither the point nor the derivative can be discarded as
            // unused.
            acc += p.z + d.z;
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * SAMPLES);
}
BENCHMARK(BM_bk_Ev1Der)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef BK_BENCH_OCCT
// Builds the same two curves for OCCT, whose arrays are declared here from index 1, hence the i +
// 1 throughout.
Handle(Geom_BSplineCurve) occt_curve(bool rational) {
    auto make = [](bool rat) {
        TColgp_Array1OfPnt poles(1, N);
        TColStd_Array1OfReal weights(1, N);
        for (int i = 0; i < N; i++) {
            ON_3dPoint p = control_point(i);
            // OCCT takes plain coordinates with the weights in a separate array, so nothing is
            // multiplied by the weight here.
            poles.SetValue(i + 1, gp_Pnt(p.x, p.y, p.z));
            weights.SetValue(i + 1, weight(i));
        }
        // OCCT wants distinct knots with multiplicities. There are 98 of them, 0 to 97; the ends
        // count 4 times and the 96 inner ones once, which sums to 104 = N + ORDER, as a clamped
        // cubic requires.
        const int nk = N - ORDER + 2;
        TColStd_Array1OfReal knots(1, nk);
        TColStd_Array1OfInteger mults(1, nk);
        for (int i = 0; i < nk; i++) {
            knots.SetValue(i + 1, i);
            mults.SetValue(i + 1, (i == 0 || i == nk - 1) ? ORDER : 1);
        }
        return rat ? new Geom_BSplineCurve(poles, weights, knots, mults, ORDER - 1)
                   : new Geom_BSplineCurve(poles, knots, mults, ORDER - 1);
    };
    static Handle(Geom_BSplineCurve) curves[2] = {make(false), make(true)};
    return curves[rational ? 1 : 0];
}

void BM_occt_D0(benchmark::State &state) {
    // The handle is taken once outside the loop, so its reference counting isn't timed.
    Handle(Geom_BSplineCurve) c = occt_curve(state.range(0) != 0);
    const auto &t = params();
    for (auto _ : state) {
        double acc = 0;
        gp_Pnt p;
        for (int i = 0; i < SAMPLES; i++) {
            c->D0(t[i], p);
            acc += p.Z();
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * SAMPLES);
}
BENCHMARK(BM_occt_D0)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_occt_D1(benchmark::State &state) {
    Handle(Geom_BSplineCurve) c = occt_curve(state.range(0) != 0);
    const auto &t = params();
    for (auto _ : state) {
        double acc = 0;
        gp_Pnt p;
        gp_Vec d;
        for (int i = 0; i < SAMPLES; i++) {
            c->D1(t[i], p, d);
            // Adds the same components as BM_bk_Ev1Der, which keeps the work around the two
            // evaluations alike.
            acc += p.Z() + d.Z();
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
    RatioReporter reporter;
    // The reporter must see the finished runs before the ratios below can be worked out from its
    // stored times.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Target: at most 1.5 times OCCT's time, so a ratio of at least 0.667.
    reporter.PrintRatio("PointAt, cubic (OCCT time / ours)", "BM_bk_PointAt/0/real_time", "BM_occt_D0/0/real_time");
    // The suffixes pair equal cases: /1 is the rational curve on both sides.
    reporter.PrintRatio("PointAt, rational cubic", "BM_bk_PointAt/1/real_time", "BM_occt_D0/1/real_time");
    reporter.PrintRatio("Ev1Der, cubic", "BM_bk_Ev1Der/0/real_time", "BM_occt_D1/0/real_time");
    reporter.PrintRatio("Ev1Der, rational cubic", "BM_bk_Ev1Der/1/real_time", "BM_occt_D1/1/real_time");
    benchmark::Shutdown();
    return 0;
}

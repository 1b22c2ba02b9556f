// The B-rep boolean: union, intersection and difference of the unit cube with a bar through its
// side (B = [0.5, 1.5] x [0.25, 0.75]^2), and of a 4 x 4 x 1 plate with a cylinder of radius 0.5
// through it, against OCCT's BRepAlgoAPI_Fuse, _Common and _Cut of the same solids when OCCT is
// found. BM_ns_Floor times the stage of the records no boolean of these operands can skip: the
// face-pair intersection curves with the surface trees they build.
#include <benchmark/benchmark.h>
#include <brepkit/brepkit.h>
#include <nurbsolid/boolean_eval.h>
#include <nurbsolid/face_curves.h>
#include <zu/log.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#ifdef NS_BENCH_OCCT
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#endif

#include "ns_test_solids.h"
#ifdef NS_BENCH_OCCT
#include "occt_solids.h"
#endif
#include "ratio_reporter.h"

namespace {

// The two pairs of operands.
struct Operands {
    std::unique_ptr<ON_Brep> a, b;
};

const Operands &operands(int pair) {
    static const Operands cube_bar{ns_test::make_box(0, 1, 0, 1, 0, 1),
                                   ns_test::make_box(0.5, 1.5, 0.25, 0.75, 0.25, 0.75)};
    static const Operands plate_rod{ns_test::make_box(0, 4, 0, 4, 0, 1),
                                    ns_test::make_capped_cylinder(2, 2, 0.5, -0.5, 1.5)};
    return pair == 0 ? cube_bar : plate_rod;
}

const char *const kPairs[] = {"cube_bar", "plate_rod"};
const char *const kOps[] = {"union", "intersection", "difference"};

void silence_log() {
    static const bool quiet = (zu_log_add_hook([](void *, void *) -> int { return 0; }, nullptr), true);
    (void)quiet;
}

void BM_ns_Boolean(benchmark::State &state) {
    silence_log();
    const Operands &o = operands(static_cast<int>(state.range(0)));
    const int op = static_cast<int>(state.range(1));
    for (auto _ : state) {
        ON_Brep out;
        if (ON_Boolean(&out, o.a.get(), o.b.get(), op) != 0) state.SkipWithError("boolean failed");
        benchmark::DoNotOptimize(out.m_F.Count());
    }
}
BENCHMARK(BM_ns_Boolean)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

void BM_ns_Floor(benchmark::State &state) {
    silence_log();
    const Operands &o = operands(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        BooleanWork work;
        face_pair_subcurves(work.curves, work.trees_a, work.trees_b, *o.a, *o.b, BOOLEAN_UNION);
        benchmark::DoNotOptimize(work.curves.Count());
    }
}
BENCHMARK(BM_ns_Floor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#ifdef NS_BENCH_OCCT
struct OcctOperands {
    TopoDS_Shape a, b;
};

const OcctOperands &occt_operands(int pair) {
    static const OcctOperands cube_bar{occt_solids::box(0, 0, 0, 1, 1, 1),
                                        occt_solids::box(0.5, 0.25, 0.25, 1.5, 0.75, 0.75)};
    static const OcctOperands plate_rod{occt_solids::box(0, 0, 0, 4, 4, 1),
                                         occt_solids::cylinder(2, 2, 0.5, -0.5, 1.5)};
    return pair == 0 ? cube_bar : plate_rod;
}

void BM_occt_Boolean(benchmark::State &state) {
    const OcctOperands &o = occt_operands(static_cast<int>(state.range(0)));
    const int op = static_cast<int>(state.range(1));
    for (auto _ : state) {
        TopoDS_Shape r;
        if (op == 0) r = BRepAlgoAPI_Fuse(o.a, o.b).Shape();
        if (op == 1) r = BRepAlgoAPI_Common(o.a, o.b).Shape();
        if (op == 2) r = BRepAlgoAPI_Cut(o.a, o.b).Shape();
        benchmark::DoNotOptimize(r.IsNull());
    }
}
BENCHMARK(BM_occt_Boolean)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Target: at most OCCT's time, so a ratio of at least 1.
    for (int pair = 0; pair < 2; ++pair) {
        for (int op = 0; op < 3; ++op) {
            const std::string args = "/" + std::to_string(pair) + "/" + std::to_string(op);
            const std::string label = std::string(kPairs[pair]) + " " + kOps[op] + " (OCCT time / ours)";
            reporter.PrintRatio(label.c_str(), "BM_ns_Boolean" + args, "BM_occt_Boolean" + args);
        }
        const std::string floor = std::string(kPairs[pair]) + " floor, union (OCCT time / floor)";
        reporter.PrintRatio(floor.c_str(), "BM_ns_Floor/" + std::to_string(pair),
                            "BM_occt_Boolean/" + std::to_string(pair) + "/0");
    }
    benchmark::Shutdown();
    return 0;
}

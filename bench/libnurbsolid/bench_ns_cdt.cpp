// Speed of the watertight tessellation: a cylinder, a sphere and a torus of size 10 tessellated
// (ON_Brep_CDT_Tessellate) and exported (ON_Brep_CDT_Mesh) with an absolute tolerance of 0.01,
// beside OCCT's incremental mesher at a linear deflection of 0.01 on the same solids, compared per
// output triangle. BM_BrepCdtFloor times the work the output records impose alone: one surface
// evaluation (point and normal) per triangle corner.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include <brepkit/brepkit.h>
#include <nurbsolid/cdt.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "cdt_bench_solids.h"
#include "ratio_reporter.h"

namespace {

using cdt_bench::kNames;
using cdt_bench::make_solid;

void silence_log() {
    static const bool quiet = (zu_log_add_hook([](void *, void *) -> int { return 0; }, nullptr), true);
    (void)quiet;
}

// Tessellates and exports the solid; the triangle count, or -1 when either step fails.
int tessellate(const ON_Brep &brep, int &result) {
    ON_Brep_CDT_Context *s = ON_Brep_CDT_Create(&brep, "bench");
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ttol.abs = 0.01;
    ON_Brep_CDT_Tol_Set(s, &ttol);
    result = ON_Brep_CDT_Tessellate(s, 0, nullptr);
    int *faces = nullptr, fcnt = 0, vcnt = 0;
    double *vertices = nullptr;
    const int exported = ON_Brep_CDT_Mesh(&faces, &fcnt, &vertices, &vcnt, nullptr, nullptr, nullptr,
                                          nullptr, s, 0, nullptr);
    if (faces) zu_free(faces, "faces");
    if (vertices) zu_free(vertices, "vertices");
    ON_Brep_CDT_Destroy(s);
    return result < 0 || exported != 0 ? -1 : fcnt;
}

void BM_BrepCdt(benchmark::State &state) {
    silence_log();
    auto brep = make_solid(int(state.range(0)));
    int tris = 0, result = 0;
    for (auto _ : state) {
        tris = tessellate(*brep, result);
        if (tris < 0) state.SkipWithError("tessellation failed");
    }
    state.SetLabel(kNames[state.range(0)]);
    state.counters["triangles"] = tris;
    state.counters["result"] = result;
    state.SetItemsProcessed(int64_t(state.iterations()) * (tris > 0 ? tris : 0));
}
BENCHMARK(BM_BrepCdt)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_BrepCdtFloor(benchmark::State &state) {
    silence_log();
    auto brep = make_solid(int(state.range(0)));
    int result = 0;
    const int tris = tessellate(*brep, result);
    if (tris <= 0) {
        state.SkipWithError("tessellation failed");
        return;
    }
    cdt_bench::floor_loop(state, *brep, tris);
    state.SetLabel(kNames[state.range(0)]);
    state.SetItemsProcessed(int64_t(state.iterations()) * tris);
}
BENCHMARK(BM_BrepCdtFloor)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

#ifdef HAVE_OCCT_MESH
BENCHMARK(cdt_bench::BM_OcctIncrementalMesh)->Name("BM_OcctIncrementalMesh")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    for (int i = 0; i < 3; ++i) {
        const std::string arg = "/" + std::to_string(i);
        const double ours = rep.rate("BM_BrepCdt" + arg), peer = rep.rate("BM_OcctIncrementalMesh" + arg);
        if (ours > 0 && peer > 0)
            printf("%s: time per triangle, ours / OCCT = %.2f (target at most 5)\n", kNames[i], peer / ours);
    }
    benchmark::Shutdown();
    return 0;
}

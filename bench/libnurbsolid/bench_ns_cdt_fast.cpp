// Speed of the fast per-face tessellation: a cylinder, a sphere and a torus of size 10 tessellated
// with an absolute tolerance of 0.01, beside OCCT's incremental mesher at a deflection of 0.01 on
// the same solids, compared per output triangle.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include <brepkit/brepkit.h>
#include <nurbsolid/brep_cdt_fast.h>
#include <zu/malloc.h>

#include "cdt_bench_solids.h"
#include "ratio_reporter.h"

namespace {

using cdt_bench::kNames;
using cdt_bench::make_solid;

void BM_BrepCdtFast(benchmark::State &state) {
    auto brep = make_solid(int(state.range(0)));
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ttol.abs = 0.01;
    zn_tol tol{ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6};
    int tris = 0;
    for (auto _ : state) {
        int *faces = nullptr, face_cnt = 0, pntcnt = 0;
        double *normals = nullptr, *pnts = nullptr;
        if (brep_cdt_fast(&faces, &face_cnt, &normals, &pnts, &pntcnt, brep.get(), -1, &ttol, &tol) != 0)
            state.SkipWithError("tessellation failed");
        tris = face_cnt;
        zu_free(faces, "faces");
        zu_free(normals, "normals");
        zu_free(pnts, "pnts");
    }
    state.SetLabel(kNames[state.range(0)]);
    state.counters["triangles"] = tris;
    state.SetItemsProcessed(int64_t(state.iterations()) * tris);
}
BENCHMARK(BM_BrepCdtFast)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The floor the output records impose: one surface evaluation (point and normal) per triangle
// corner, as many as the run above writes, spread over the first face's domain.
void BM_BrepCdtFastFloor(benchmark::State &state) {
    auto brep = make_solid(int(state.range(0)));
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ttol.abs = 0.01;
    zn_tol tol{ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6};
    int *faces = nullptr, face_cnt = 0, pntcnt = 0;
    double *normals = nullptr, *pnts = nullptr;
    if (brep_cdt_fast(&faces, &face_cnt, &normals, &pnts, &pntcnt, brep.get(), -1, &ttol, &tol) != 0) {
        state.SkipWithError("tessellation failed");
        return;
    }
    zu_free(faces, "faces");
    zu_free(normals, "normals");
    zu_free(pnts, "pnts");
    cdt_bench::floor_loop(state, *brep, face_cnt);
    state.SetLabel(kNames[state.range(0)]);
    state.SetItemsProcessed(int64_t(state.iterations()) * face_cnt);
}
BENCHMARK(BM_BrepCdtFastFloor)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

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
        const double ours = rep.rate("BM_BrepCdtFast" + arg), peer = rep.rate("BM_OcctIncrementalMesh" + arg);
        if (ours > 0 && peer > 0)
            printf("%s: time per triangle, ours / OCCT = %.2f (target at most 2)\n", kNames[i], peer / ours);
    }
    benchmark::Shutdown();
    return 0;
}

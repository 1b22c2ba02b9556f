// Speed of the watertight tessellation: a cylinder, a sphere and a torus of size 10 tessellated
// (ON_Brep_CDT_Tessellate) and exported (ON_Brep_CDT_Mesh) with an absolute tolerance of 0.01,
// beside OCCT's incremental mesher at a linear deflection of 0.01 on the same solids, compared per
// output triangle. BM_BrepCdtFloor times the work the output records impose alone: one surface
// evaluation (point and normal) per triangle corner.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include <brepkit/brepkit.h>
#include <nurbsolid/cdt.h>
#include <nurbsolid/surface_services.h>
#include <zu/log.h>
#include <zu/malloc.h>

// Debian 12's OCCT 7.6 headers lack NCollection_AliasedArray.hxx, which every header of the
// mesher and the primitives includes: without it only our side runs.
#if defined(NS_BENCH_OCCT) && __has_include(<NCollection_AliasedArray.hxx>)
#define HAVE_OCCT_MESH 1
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#endif

#include "ratio_reporter.h"

namespace {

// Each solid is a profile curve revolved about the z axis. The timed benchmarks rebuild everything
// per iteration from a solid made once, and report triangles as items processed, so their rates
// compare even though the meshers produce different counts. The benchmark argument 0 to 2 picks
// the solid throughout: it selects the case in make_solid, the label in kNames and the "/0" to
// "/2" suffix by which main looks up the recorded rates.
std::unique_ptr<ON_Brep> revolve(ON_Curve *profile, bool caps) {
    auto *rev = new ON_RevSurface();
    rev->m_curve = profile;
    rev->m_axis = ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1));
    rev->m_angle = ON_Interval(0.0, 2.0 * ON_PI);
    // The surface parameter runs over the same interval as the angle, so it is the angle in
    // radians.
    rev->m_t = rev->m_angle;
    return std::unique_ptr<ON_Brep>(ON_BrepRevSurface(rev, caps, caps));
}

// Radius 5 and height 10; radius 5; tube 1.5 about a circle of 3.5 (10 across).
std::unique_ptr<ON_Brep> make_solid(int which) {
    switch (which) {
        case 0:
            return revolve(new ON_LineCurve(ON_3dPoint(5, 0, 0), ON_3dPoint(5, 0, 10)), true);
        case 1:
            // The half circle starts and ends on the axis, so the revolved surface closes at its
            // poles and needs no caps.
            return revolve(new ON_ArcCurve(ON_Arc(ON_3dPoint(0, 0, -5), ON_3dPoint(5, 0, 0), ON_3dPoint(0, 0, 5))), false);
        default: {
            const ON_Circle minor(ON_Plane(ON_3dPoint(3.5, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 0, 1)), 1.5);
            return revolve(new ON_ArcCurve(ON_Arc(minor, ON_2PI)), false);
        }
    }
}

// The order must match the cases of make_solid.
const char *const kNames[] = {"cylinder", "sphere", "torus"};

void silence_log() {
    // The static initializer adds the hook once, however many benchmarks call this; the comma
    // expression only supplies a value to store.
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
    // The arrays belong to the caller and are freed even when a step failed; their pointers start
    // null, so an export that allocated nothing is harmless.
    if (faces) zu_free(faces, "faces");
    if (vertices) zu_free(vertices, "vertices");
    ON_Brep_CDT_Destroy(s);
    // The conditional covers the whole test: either failure gives -1, otherwise the triangle
    // count.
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
    // A failed run has -1 triangles, which is clamped to zero items so that the rate cannot turn
    // negative.
    state.SetItemsProcessed(int64_t(state.iterations()) * (tris > 0 ? tris : 0));
}
BENCHMARK(BM_BrepCdt)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_BrepCdtFloor(benchmark::State &state) {
    silence_log();
    auto brep = make_solid(int(state.range(0)));
    int result = 0;
    // One untimed run supplies the triangle count that sizes the loop below.
    const int tris = tessellate(*brep, result);
    if (tris <= 0) {
        state.SkipWithError("tessellation failed");
        return;
    }
    const ON_Surface *s = brep->m_F[0].SurfaceOf();
    const ON_Interval ud = s->Domain(0), vd = s->Domain(1);
    // The grid side is rounded up so that side * side exceeds n: 100 triangles give n = 300 and
    // side = 18, and the last index 299 falls in row 16, column 11.
    const int n = 3 * tris, side = int(std::sqrt(double(n))) + 1;
    for (auto _ : state) {
        for (int k = 0; k < n; ++k) {
            ON_3dPoint p;
            ON_3dVector nv;
            // The half-cell offset keeps every parameter strictly inside the domain, away from
            // seams and poles.
            surface_EvNormal(s, ud.ParameterAt((k % side + 0.5) / side), vd.ParameterAt((k / side + 0.5) / side), p, nv);
            benchmark::DoNotOptimize(p);
        }
    }
    state.SetLabel(kNames[state.range(0)]);
    // Items are triangles, not the 3 * tris evaluations, to match BM_BrepCdt.
    state.SetItemsProcessed(int64_t(state.iterations()) * tris);
}
BENCHMARK(BM_BrepCdtFloor)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

#ifdef HAVE_OCCT_MESH
void BM_OcctIncrementalMesh(benchmark::State &state) {
    TopoDS_Shape shape;
    switch (state.range(0)) {
        case 0:
            shape = BRepPrimAPI_MakeCylinder(5.0, 10.0).Shape();
            break;
        case 1:
            shape = BRepPrimAPI_MakeSphere(5.0).Shape();
            break;
        default:
            shape = BRepPrimAPI_MakeTorus(3.5, 1.5).Shape();
            break;
    }
    int tris = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The triangulation is stored on the shape, so the previous one is dropped, off the clock;
        // otherwise later iterations could reuse it.
        BRepTools::Clean(shape);
        state.ResumeTiming();
        BRepMesh_IncrementalMesh mesh(shape, 0.01, false, 0.5, false);
        // Reset per iteration, so the count describes one mesh rather than a running sum.
        tris = 0;
        for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
            TopLoc_Location loc;
            const Handle(Poly_Triangulation) &t = BRep_Tool::Triangulation(TopoDS::Face(ex.Current()), loc);
            if (!t.IsNull()) tris += t->NbTriangles();
        }
    }
    state.SetLabel(kNames[state.range(0)]);
    state.counters["triangles"] = tris;
    state.SetItemsProcessed(int64_t(state.iterations()) * tris);
}
BENCHMARK(BM_OcctIncrementalMesh)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    for (int i = 0; i < 3; ++i) {
        const std::string arg = "/" + std::to_string(i);
        const double ours = rep.rate("BM_BrepCdt" + arg), peer = rep.rate("BM_OcctIncrementalMesh" + arg);
        // A rate is 0 when a benchmark was filtered out, failed or was not built, and then no line
        // is printed. Time per triangle is the inverse of the rate, hence peer / ours: 1 million
        // against 4 million triangles per second prints 4.00.
        if (ours > 0 && peer > 0)
            printf("%s: time per triangle, ours / OCCT = %.2f (target at most 5)\n", kNames[i], peer / ours);
    }
    benchmark::Shutdown();
    return 0;
}

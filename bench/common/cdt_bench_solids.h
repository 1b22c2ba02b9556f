#pragma once
// The solids of the tessellation benchmarks, a cylinder, a sphere and a torus of size 10 as
// surfaces of revolution, the floor loop of one surface evaluation per triangle corner, and OCCT's
// incremental mesher on the same solids built with its primitives.
#include <benchmark/benchmark.h>
#include <brepkit/brepkit.h>
#include <nurbsolid/surface_services.h>

#include <cmath>
#include <memory>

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

namespace cdt_bench {

inline std::unique_ptr<ON_Brep> revolve(ON_Curve *profile, bool caps) {
    auto *rev = new ON_RevSurface();
    rev->m_curve = profile;
    rev->m_axis = ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1));
    rev->m_angle = ON_Interval(0.0, 2.0 * ON_PI);
    rev->m_t = rev->m_angle;
    return std::unique_ptr<ON_Brep>(ON_BrepRevSurface(rev, caps, caps));
}

// Radius 5 and height 10; radius 5; tube 1.5 about a circle of 3.5 (10 across).
inline std::unique_ptr<ON_Brep> make_solid(int which) {
    switch (which) {
        case 0:
            return revolve(new ON_LineCurve(ON_3dPoint(5, 0, 0), ON_3dPoint(5, 0, 10)), true);
        case 1:
            return revolve(new ON_ArcCurve(ON_Arc(ON_3dPoint(0, 0, -5), ON_3dPoint(5, 0, 0), ON_3dPoint(0, 0, 5))), false);
        default: {
            const ON_Circle minor(ON_Plane(ON_3dPoint(3.5, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 0, 1)), 1.5);
            return revolve(new ON_ArcCurve(ON_Arc(minor, ON_2PI)), false);
        }
    }
}

inline const char *const kNames[] = {"cylinder", "sphere", "torus"};

/// Evaluates point and normal at 3 * tris parameters spread over the first face's domain, once
/// per benchmark iteration.
inline void floor_loop(benchmark::State &state, const ON_Brep &brep, int tris) {
    const ON_Surface *s = brep.m_F[0].SurfaceOf();
    const ON_Interval ud = s->Domain(0), vd = s->Domain(1);
    const int n = 3 * tris, side = int(std::sqrt(double(n))) + 1;
    for (auto _ : state) {
        for (int k = 0; k < n; ++k) {
            ON_3dPoint p;
            ON_3dVector nv;
            surface_EvNormal(s, ud.ParameterAt((k % side + 0.5) / side), vd.ParameterAt((k / side + 0.5) / side), p, nv);
            benchmark::DoNotOptimize(p);
        }
    }
}

#ifdef HAVE_OCCT_MESH
inline void BM_OcctIncrementalMesh(benchmark::State &state) {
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
        BRepTools::Clean(shape);
        state.ResumeTiming();
        BRepMesh_IncrementalMesh mesh(shape, 0.01, false, 0.5, false);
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
#endif


}  // namespace cdt_bench

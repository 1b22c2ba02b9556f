// Surface trees of trimmed faces: building the tree (depth 8, tolerance 0.005) of a bicubic face
// of 8 x 8 spans with a round hole, then closest points through it, against OCCT's
// GeomAPI_ProjectPointOnSurf (initialised once, Perform per point) on the same surface when OCCT
// is found. BM_ns_Floor times the work the tree's records leave no way around: the descent to
// the estimate leaf with its corner evaluations and the two second-derivative evaluations that
// the least Newton run needs to see convergence. BM_ns_FirstOrder projects the same points onto
// the untrimmed surface by first-order steps over the cached span-cell boxes (sameTol 1e-9,
// withinTol 1). BM_ns_FirstOrderFloor times what that search cannot avoid per point: the boxes of
// the four sub-rectangles of the one span cell that holds the answer.
#include <benchmark/benchmark.h>
#include <brepkit/brepkit.h>
#include <nurbsolid/closest_point.h>
#include <nurbsolid/surface_services.h>
#include <nurbsolid/surface_tree.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#ifdef NS_BENCH_OCCT
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>
#endif

#include "ratio_reporter.h"

namespace {

constexpr int SPANS = 8;
constexpr int ORDER = 4;
constexpr int N = SPANS + ORDER - 1;  // control points per direction
constexpr int POINTS = 100000;

double height(double x, double y) { return 0.3 * std::sin(2.5 * x) * std::cos(1.7 * y) + 0.1 * x * y; }

ON_3dPoint control_point(int i, int j) {
    const double x = double(i) / (N - 1), y = double(j) / (N - 1);
    return ON_3dPoint(x, y, height(x, y));
}

// The face: the bicubic surface over [0, 1]^2 with its outer loop and a clockwise round hole.
struct HoledFace {
    ON_Brep brep;
    HoledFace() {
        ON_NurbsSurface srf(3, false, ORDER, ORDER, N, N);
        srf.MakeClampedUniformKnotVector(0, 1.0 / SPANS);
        srf.MakeClampedUniformKnotVector(1, 1.0 / SPANS);
        for (int i = 0; i < N; ++i)
            for (int j = 0; j < N; ++j) srf.SetCV(i, j, control_point(i, j));
        ON_BrepFace *face = brep.NewFace(srf);
        auto *circle = new ON_NurbsCurve();
        ON_Circle(ON_3dPoint(0.5, 0.5, 0), 0.2).GetNurbForm(*circle);
        circle->Reverse();
        const int c2 = brep.AddTrimCurve(circle);
        ON_BrepLoop &loop = brep.NewLoop(ON_BrepLoop::inner, *face);
        ON_BrepTrim &trim = brep.NewTrim(c2);
        trim.m_li = loop.m_loop_index;
        trim.m_type = ON_BrepTrim::boundary;
        loop.m_ti.Append(trim.m_trim_index);
    }
    const ON_BrepFace *face() const { return &brep.m_F[0]; }
};

const HoledFace &holed_face() {
    static const HoledFace f;
    return f;
}

// Points above and below the face outside the hole, off the surface along z.
const std::vector<ON_3dPoint> &query_points() {
    static const std::vector<ON_3dPoint> pts = [] {
        std::mt19937 rng(61);
        std::uniform_real_distribution<double> uv(0.02, 0.98), off(-0.1, 0.1);
        std::vector<ON_3dPoint> out;
        const ON_Surface *srf = holed_face().face()->SurfaceOf();
        while (out.size() < POINTS) {
            const double u = uv(rng), v = uv(rng);
            if (std::hypot(u - 0.5, v - 0.5) < 0.2) continue;
            out.push_back(srf->PointAt(u, v) + ON_3dVector(0, 0, off(rng)));
        }
        return out;
    }();
    return pts;
}

void BM_ns_TreeBuild(benchmark::State &state) {
    const ON_BrepFace *face = holed_face().face();
    for (auto _ : state) {
        zarvik::SurfaceTree tree(face, true, 8, 0.005);
        benchmark::DoNotOptimize(tree.getRootNode());
    }
}
BENCHMARK(BM_ns_TreeBuild)->Unit(benchmark::kMillisecond);

void BM_ns_ClosestPoint(benchmark::State &state) {
    const ON_BrepFace *face = holed_face().face();
    const zarvik::SurfaceTree tree(face, true, 8, 0.005);
    const std::vector<ON_3dPoint> &pts = query_points();
    for (auto _ : state) {
        int found = 0;
        for (const ON_3dPoint &p : pts) {
            ON_2dPoint uv;
            found += zarvik::get_closest_point(uv, face, p, &tree, 1e-9);
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(BM_ns_ClosestPoint)->Unit(benchmark::kMillisecond);

void BM_ns_Floor(benchmark::State &state) {
    const ON_BrepFace *face = holed_face().face();
    const ON_Surface *srf = face->SurfaceOf();
    const zarvik::SurfaceTree tree(face, true, 8, 0.005);
    const std::vector<ON_3dPoint> &pts = query_points();
    for (auto _ : state) {
        double sum = 0;
        for (const ON_3dPoint &p : pts) {
            const ON_2dPoint uv = tree.getClosestPointEstimate(p);
            ON_3dPoint s;
            ON_3dVector a, b, c, d, e;
            for (int k = 0; k < 2; ++k) {
                srf->Ev2Der(uv.x, uv.y, s, a, b, c, d, e);
                sum += s.x;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(BM_ns_Floor)->Unit(benchmark::kMillisecond);

void BM_ns_FirstOrder(benchmark::State &state) {
    const ON_Surface *srf = holed_face().face()->SurfaceOf();
    const std::vector<ON_3dPoint> &pts = query_points();
    for (auto _ : state) {
        int found = 0;
        for (const ON_3dPoint &p : pts) {
            ON_2dPoint uv;
            ON_3dPoint q;
            double dist = 0;
            found += surface_GetClosestPoint3dFirstOrder(srf, p, uv, q, dist, 0, 1e-9, 1);
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(BM_ns_FirstOrder)->Unit(benchmark::kMillisecond);

void BM_ns_FirstOrderFloor(benchmark::State &state) {
    const ON_Surface *srf = holed_face().face()->SurfaceOf();
    const std::vector<ON_3dPoint> &pts = query_points();
    for (auto _ : state) {
        double sum = 0;
        for (const ON_3dPoint &p : pts) {
            // The surface runs close to (u, v) = (x, y): the cell under the point.
            const double ua = std::floor(p.x * SPANS) / SPANS, va = std::floor(p.y * SPANS) / SPANS;
            const double h = 0.5 / SPANS;
            for (int k = 0; k < 4; ++k) {
                const double u0 = ua + (k / 2) * h, v0 = va + (k % 2) * h;
                ON_BoundingBox box;
                surface_GetBoundingBox(srf, ON_Interval(u0, u0 + h), ON_Interval(v0, v0 + h), box, false);
                sum += box.MinimumDistanceTo(p);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(BM_ns_FirstOrderFloor)->Unit(benchmark::kMillisecond);

#ifdef NS_BENCH_OCCT
Handle(Geom_BSplineSurface) occt_surface() {
    TColgp_Array2OfPnt poles(1, N, 1, N);
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            const ON_3dPoint p = control_point(i, j);
            poles.SetValue(i + 1, j + 1, gp_Pnt(p.x, p.y, p.z));
        }
    TColStd_Array1OfReal knots(1, SPANS + 1);
    TColStd_Array1OfInteger mults(1, SPANS + 1);
    for (int k = 0; k <= SPANS; ++k) {
        knots.SetValue(k + 1, double(k) / SPANS);
        mults.SetValue(k + 1, (k == 0 || k == SPANS) ? ORDER : 1);
    }
    return new Geom_BSplineSurface(poles, knots, knots, mults, mults, ORDER - 1, ORDER - 1);
}

void BM_occt_Project(benchmark::State &state) {
    Handle(Geom_BSplineSurface) s = occt_surface();
    const std::vector<ON_3dPoint> &pts = query_points();
    GeomAPI_ProjectPointOnSurf proj;
    proj.Init(s, 0.0, 1.0, 0.0, 1.0);
    for (auto _ : state) {
        int found = 0;
        for (const ON_3dPoint &p : pts) {
            proj.Perform(gp_Pnt(p.x, p.y, p.z));
            found += proj.NbPoints() > 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(BM_occt_Project)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Target: at most 1.5 times OCCT's time per point, so a ratio of at least 0.667.
    reporter.PrintRatio("closest point (OCCT time / ours)", "BM_ns_ClosestPoint", "BM_occt_Project");
    reporter.PrintRatio("floor (OCCT time / floor)", "BM_ns_Floor", "BM_occt_Project");
    // Target: at most 3 times OCCT's time per point, so a ratio of at least 0.333.
    reporter.PrintRatio("first-order closest point (OCCT time / ours)", "BM_ns_FirstOrder", "BM_occt_Project");
    reporter.PrintRatio("first-order floor (OCCT time / floor)", "BM_ns_FirstOrderFloor", "BM_occt_Project");
    benchmark::Shutdown();
    return 0;
}

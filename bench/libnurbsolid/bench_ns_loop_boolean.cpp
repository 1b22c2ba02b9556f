// 2D loop booleans: union, intersection and difference of [0, 2]^2 and the circle of radius 0.8
// about (2, 1), and of two regular 64-gons offset by half a side, against OCCT's
// BRepAlgoAPI_Fuse, BRepAlgoAPI_Common and BRepAlgoAPI_Cut of the same planar faces when OCCT is
// found. BM_ns_LoopFloor times the work the loop records cannot avoid: the curve/curve
// intersection of every pair of curves of the two loops.
#include <benchmark/benchmark.h>
#include <brepkit/brepkit.h>
#include <nurbsolid/intersect.h>
#include <nurbsolid/loop_boolean.h>
#include <zu/log.h>

#include <cmath>
#include <vector>

#ifdef NS_BENCH_OCCT
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#endif

#include "ratio_reporter.h"

namespace {

using Loop = ON_SimpleArray<ON_Curve *>;

constexpr int GON = 64;

std::vector<ON_2dPoint> square_points() { return {{0, 0}, {2, 0}, {2, 2}, {0, 2}}; }

// Vertex i lies at angle 2 pi i / 64 on the unit circle about (dx, 0), so the vertices run
// counterclockwise from (dx + 1, 0).
std::vector<ON_2dPoint> gon_points(double dx) {
    std::vector<ON_2dPoint> pts;
    for (int i = 0; i < GON; i++) {
        const double a = 2.0 * ON_PI * i / GON;
        pts.emplace_back(dx + std::cos(a), std::sin(a));
    }
    return pts;
}

// Half the side of the 64-gon of radius 1.
double half_side() { return std::sin(ON_PI / GON); }

// Builds one line per point, the modulo joining the last point to the first. The array holds plain
// pointers and does not delete the curves, so whoever keeps the loop must pass it to free_loop.
Loop polygon(const std::vector<ON_2dPoint> &pts) {
    Loop loop;
    for (size_t i = 0; i < pts.size(); i++) loop.Append(new ON_LineCurve(pts[i], pts[(i + 1) % pts.size()]));
    return loop;
}

Loop circle(double cx, double cy, double r) {
    auto *arc = new ON_ArcCurve(ON_Circle(ON_3dPoint(cx, cy, 0), r));
    // An arc curve made from a circle has dimension 3 by default; it is set to 2 to match the
    // lines, which get dimension 2 from their 2D end points.
    arc->m_dim = 2;
    Loop loop;
    // The full circle is one closed curve, so this loop has a single element.
    loop.Append(arc);
    return loop;
}

// Emptying the array after the deletes drops the dangling pointers and makes a second call
// harmless.
void free_loop(Loop &loop) {
    for (int i = 0; i < loop.Count(); i++) delete loop[i];
    loop.Empty();
}

// Owns the curves of both operands. Pass it by reference: a copy would hold the same pointers and
// delete them twice.
struct Pair {
    Loop a, b;
    ~Pair() {
        free_loop(a);
        free_loop(b);
    }
};

// Expects an empty pair, since assigning over filled loops would drop their curves without freeing
// them.
void make_pair(int which, Pair &p) {
    if (which == 0) {
        p.a = polygon(square_points());
        // The circle's centre is on the square's right side, which it crosses at (2, 0.2) and (2,
        // 1.8). Half the disc lies inside and half outside, so none of the three operations is
        // trivial.
        p.b = circle(2, 1, 0.8);
    } else {
        p.a = polygon(gon_points(0.0));
        // The shift is sin(pi / 64), about 0.049, so the two polygons overlap almost entirely.
        p.b = polygon(gon_points(half_side()));
    }
}

// range(0): 0 square and circle, 1 two 64-gons; range(1): the operation.
void BM_ns_LoopBoolean(benchmark::State &state) {
    // The operands are built once before the timing and serve every iteration; the destructor
    // frees them at the end.
    Pair p;
    make_pair(static_cast<int>(state.range(0)), p);
    const int op = static_cast<int>(state.range(1));
    for (auto _ : state) {
        LoopBooleanResult r;
        loop_boolean(r, p.a, p.b, op);
        benchmark::DoNotOptimize(r.m_outer_loops.Count());
        // The result's curves belong to the caller. They are freed on every pass, or memory would
        // grow with the iteration count, and that cost is part of the measured time.
        for (int i = 0; i < r.m_outer_loops.Count(); i++) free_loop(r.m_outer_loops[i]);
        for (int i = 0; i < r.m_hole_loops.Count(); i++) free_loop(r.m_hole_loops[i]);
    }
}
BENCHMARK(BM_ns_LoopBoolean)
    ->ArgsProduct({{0, 1}, {BOOLEAN_UNION, BOOLEAN_INTERSECT, BOOLEAN_DIFF}})
    ->Unit(benchmark::kMicrosecond);

void BM_ns_LoopFloor(benchmark::State &state) {
    Pair p;
    make_pair(static_cast<int>(state.range(0)), p);
    for (auto _ : state) {
        int n = 0;
        for (int l = 0; l < p.a.Count(); l++) {
            // No pair is skipped by a box test first: the square and circle take 4 x 1 = 4 calls,
            // the 64-gons 64 x 64 = 4096.
            for (int m = 0; m < p.b.Count(); m++) {
                ON_SimpleArray<ON_X_EVENT> events;
                n += ON_Intersect(p.a[l], p.b[m], events, 1e-4, 0.0);
            }
        }
        benchmark::DoNotOptimize(n);
    }
}
// The crossings to find do not depend on the operation, so only the case is an argument.
BENCHMARK(BM_ns_LoopFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

#ifdef NS_BENCH_OCCT
TopoDS_Face occt_polygon(const std::vector<ON_2dPoint> &pts) {
    BRepBuilderAPI_MakePolygon poly;
    for (const ON_2dPoint &p : pts) poly.Add(gp_Pnt(p.x, p.y, 0));
    // Close adds the edge from the last point back to the first; the true passed below asks for a
    // planar face only.
    poly.Close();
    return BRepBuilderAPI_MakeFace(poly.Wire(), true).Face();
}

TopoDS_Face occt_circle(double cx, double cy, double r) {
    const gp_Circ c(gp_Ax2(gp_Pnt(cx, cy, 0), gp_Dir(0, 0, 1)), r);
    return BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(c).Edge()).Wire(), true).Face();
}

void BM_occt_LoopBoolean(benchmark::State &state) {
    TopoDS_Face a, b;
    if (state.range(0) == 0) {
        a = occt_polygon(square_points());
        b = occt_circle(2, 1, 0.8);
    } else {
        a = occt_polygon(gon_points(0.0));
        b = occt_polygon(gon_points(half_side()));
    }
    const int op = static_cast<int>(state.range(1));
    for (auto _ : state) {
        bool done = false;
        if (op == BOOLEAN_UNION) {
            // The two-shape constructor performs the whole operation, so it has to sit inside the
            // timed loop.
            BRepAlgoAPI_Fuse f(a, b);
            done = f.IsDone();
        } else if (op == BOOLEAN_INTERSECT) {
            BRepAlgoAPI_Common f(a, b);
            done = f.IsDone();
        } else {
            // Reached for BOOLEAN_DIFF, the one remaining registered operation; Cut gives a minus
            // b, so the operand order matters.
            BRepAlgoAPI_Cut f(a, b);
            done = f.IsDone();
        }
        benchmark::DoNotOptimize(done);
    }
}
BENCHMARK(BM_occt_LoopBoolean)
    ->ArgsProduct({{0, 1}, {BOOLEAN_UNION, BOOLEAN_INTERSECT, BOOLEAN_DIFF}})
    ->Unit(benchmark::kMicrosecond);
#endif

int quiet(void *, void *) { return 0; }

}  // namespace

int main(int argc, char **argv) {
    // Registered before any benchmark runs, so the hook is in place for the first boolean.
    zu_log_add_hook(&quiet, nullptr);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Target: at most 5 times OCCT's time, so a ratio of at least 0.2.
    const char *ops[] = {"union", "intersection", "difference"};
    const char *cases[] = {"square and circle", "two 64-gons"};
    for (int c = 0; c < 2; c++) {
        for (int op = 0; op < 3; op++) {
            // Rebuilds the name the library gives each run: the 64-gon difference is
            // "BM_ns_LoopBoolean/1/2". This relies on the union, intersection and difference
            // constants being 0, 1 and 2, in the order of ops.
            const std::string args = "/" + std::to_string(c) + "/" + std::to_string(op);
            const std::string label = std::string(cases[c]) + " " + ops[op] + " (OCCT / ours)";
            reporter.PrintRatio(label.c_str(), "BM_ns_LoopBoolean" + args, "BM_occt_LoopBoolean" + args);
        }
        const std::string label = std::string(cases[c]) + " union (OCCT / floor)";
        // The floor has no operation in its name, so it is compared with OCCT's union, the "/0"
        // run.
        reporter.PrintRatio(label.c_str(), "BM_ns_LoopFloor/" + std::to_string(c),
                            "BM_occt_LoopBoolean/" + std::to_string(c) + "/0");
    }
    benchmark::Shutdown();
    return 0;
}

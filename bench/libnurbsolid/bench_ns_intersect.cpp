// NURBS intersections: 1000 random cubic curves against a bicubic surface of 4 x 4 spans with
// the curve/surface intersection (the surface's subdivision tree kept across calls, and built
// per call), and 20 pairs of crossing bicubic patches with the surface/surface intersection,
// beside OCCT's GeomAPI_IntCS and GeomAPI_IntSS on the same geometry when OCCT is found.
#include <benchmark/benchmark.h>
#include <brepkit/brepkit.h>
#include <nurbsolid/ssx.h>

#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#ifdef NS_BENCH_OCCT
#include <GeomAPI_IntCS.hxx>
#include <GeomAPI_IntSS.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>
#endif

#include "ratio_reporter.h"

namespace {

constexpr int SPANS = 4;
constexpr int ORDER = 4;
// A clamped B-spline has spans + degree control points: 4 + 4 - 1 = 7.
constexpr int N = SPANS + ORDER - 1;  // control points per direction
constexpr int CURVES = 1000;
constexpr int PATCH_PAIRS = 20;

// Control point (i, j) of patch k: a wavy sheet z = f(x, y), or for the partner of a pair the
// same kind of sheet stood up across it (x = g(y, z)).
ON_3dPoint control_point(int k, bool upright, int i, int j) {
    // Both parameters run from 0 to 1 over the seven control points. The wave w stays within 0.2
    // of zero, so the flat sheet keeps to z in [-0.2, 0.2], while the upright one keeps to x in
    // [0.3, 0.7] and spans z from -0.5 to 0.5. The two therefore always cross, and k shifts the
    // phases so that the pairs differ.
    const double s = double(i) / (N - 1), t = double(j) / (N - 1);
    const double w = 0.2 * std::sin(2.0 * s + 0.3 * k) * std::cos(1.5 * t - 0.2 * k);
    if (!upright) return ON_3dPoint(s, t, w);
    return ON_3dPoint(0.5 + w, s, t - 0.5);
}

ON_NurbsSurface make_surface(int k, bool upright) {
    ON_NurbsSurface srf(3, false, ORDER, ORDER, N, N);
    // A knot step of 1/4 over four spans makes the domain [0, 1] in both directions, the same as
    // the knots that occt_surface sets.
    srf.MakeClampedUniformKnotVector(0, 1.0 / SPANS);
    srf.MakeClampedUniformKnotVector(1, 1.0 / SPANS);
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) srf.SetCV(i, j, control_point(k, upright, i, j));
    return srf;
}

// Cubic Bezier curves from below the sheet to above it, wandering in between.
const std::vector<std::vector<ON_3dPoint>> &curve_points() {
    // Generated once and read by curves() as well as by the OCCT benchmark, so both sides
    // intersect the same curves.
    static const std::vector<std::vector<ON_3dPoint>> pts = [] {
        std::mt19937 rng(62);
        // The wobble can carry an inner control point outside the sheet's unit square, for example
        // from x = 0.05 to -0.25, so a curve is not bound to hit the sheet. In z each curve still
        // climbs from -0.5 to 0.5, clear of the sheet's range at both ends.
        std::uniform_real_distribution<double> xy(0.05, 0.95), wobble(-0.3, 0.3);
        std::vector<std::vector<ON_3dPoint>> out;
        for (int c = 0; c < CURVES; ++c) {
            const double x = xy(rng), y = xy(rng);
            out.push_back({ON_3dPoint(x, y, -0.5), ON_3dPoint(x + wobble(rng), y + wobble(rng), -0.1),
                           ON_3dPoint(x + wobble(rng), y + wobble(rng), 0.1),
                           ON_3dPoint(x + 0.5 * wobble(rng), y + 0.5 * wobble(rng), 0.5)});
        }
        return out;
    }();
    return pts;
}

const std::vector<std::unique_ptr<ON_NurbsCurve>> &curves() {
    static const std::vector<std::unique_ptr<ON_NurbsCurve>> out = [] {
        std::vector<std::unique_ptr<ON_NurbsCurve>> v;
        for (const auto &cp : curve_points()) {
            // Order 4 with four control points is a single Bezier span, and the knot step of 1.0
            // gives it the domain [0, 1].
            auto c = std::make_unique<ON_NurbsCurve>(3, false, 4, 4);
            c->MakeClampedUniformKnotVector(1.0);
            for (int i = 0; i < 4; ++i) c->SetCV(i, cp[static_cast<size_t>(i)]);
            v.push_back(std::move(c));
        }
        return v;
    }();
    return out;
}

void BM_ns_CurveSurfaceKeptTree(benchmark::State &state) {
    const ON_NurbsSurface srf = make_surface(0, false);
    // One root serves every curve and every iteration. It is declared after srf, so it is
    // destroyed before the surface it was made from.
    std::unique_ptr<Subsurface> tree(make_subsurface_root(srf, nullptr, nullptr));
    int found = 0;
    for (auto _ : state) {
        for (const auto &c : curves()) {
            ON_SimpleArray<ON_X_EVENT> x;
            // The five null pointers only fill the parameters between the tolerances and the tree.
            // The event array is new for each curve, so no events carry over from one call to the
            // next.
            found += ON_Intersect(c.get(), &srf, x, 0.001, 0.0, nullptr, nullptr, nullptr, nullptr, nullptr, tree.get());
        }
    }
    benchmark::DoNotOptimize(found);
    // Counts curves, not passes, so the reported rate is curves per second.
    state.SetItemsProcessed(state.iterations() * CURVES);
}
BENCHMARK(BM_ns_CurveSurfaceKeptTree)->Unit(benchmark::kMillisecond);

// Uses the same surface, curves and 0.001 tolerance as the kept-tree benchmark but passes no tree,
// so the gap between the two times shows what keeping the tree saves.
void BM_ns_CurveSurface(benchmark::State &state) {
    const ON_NurbsSurface srf = make_surface(0, false);
    int found = 0;
    for (auto _ : state) {
        for (const auto &c : curves()) {
            ON_SimpleArray<ON_X_EVENT> x;
            found += ON_Intersect(c.get(), &srf, x, 0.001);
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * CURVES);
}
BENCHMARK(BM_ns_CurveSurface)->Unit(benchmark::kMillisecond);

void BM_ns_SurfaceSurface(benchmark::State &state) {
    // All patches are made before the timed loop; only the intersections, and the release of their
    // events, are measured.
    std::vector<ON_NurbsSurface> a, b;
    for (int k = 0; k < PATCH_PAIRS; ++k) {
        a.push_back(make_surface(k, false));
        b.push_back(make_surface(k, true));
    }
    int found = 0;
    for (auto _ : state) {
        for (int k = 0; k < PATCH_PAIRS; ++k) {
            ON_ClassArray<ON_SSX_EVENT> x;
            found += ON_Intersect(&a[static_cast<size_t>(k)], &b[static_cast<size_t>(k)], x, 0.001);
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * PATCH_PAIRS);
}
BENCHMARK(BM_ns_SurfaceSurface)->Unit(benchmark::kMillisecond);

// The openNURBS unset markers are finite numbers of huge magnitude, so isfinite alone would let
// them through.
bool coordinate_valid(double x) { return std::isfinite(x) && x != ON_UNSET_VALUE && x != ON_UNSET_POSITIVE_VALUE; }

// Whether two boxes, both valid, share a point: the test the subdivision makes, inline there.
bool boxes_meet(const ON_BoundingBox &a, const ON_BoundingBox &b) {
    // An unset, non-finite or inverted box meets nothing. Checking this first keeps the
    // comparisons below to ordered, finite intervals.
    for (const ON_BoundingBox *box : {&a, &b})
        for (int i = 0; i < 3; ++i)
            if (!coordinate_valid(box->m_min[i]) || !coordinate_valid(box->m_max[i]) || !(box->m_min[i] <= box->m_max[i]))
                return false;
    // One separated axis is enough to tell the boxes apart. The comparisons are strict, so
    // touching boxes count as meeting: a maximum of 1.0 against a minimum of 1.0 passes.
    for (int i = 0; i < 3; ++i)
        if (a.m_min[i] > b.m_max[i] || b.m_min[i] > a.m_max[i]) return false;
    return true;
}

// The floor that the subdivision records impose: both trees split jointly for nine levels, keeping
// the pairs whose boxes (one widened by the tolerance) meet, as the surface/surface form does
// before it looks at any triangle.
void BM_ns_SubdivisionFloor(benchmark::State &state) {
    std::vector<ON_NurbsSurface> a, b;
    for (int k = 0; k < PATCH_PAIRS; ++k) {
        a.push_back(make_surface(k, false));
        b.push_back(make_surface(k, true));
    }
    size_t kept = 0;
    for (auto _ : state) {
        for (int k = 0; k < PATCH_PAIRS; ++k) {
            // Both roots are made anew for each pair and iteration. Splitting gives a node
            // children, so kept trees would leave later iterations little of the work being
            // measured.
            std::unique_ptr<Subsurface> ta(make_subsurface_root(a[size_t(k)], nullptr, nullptr));
            std::unique_ptr<Subsurface> tb(make_subsurface_root(b[size_t(k)], nullptr, nullptr));
            // These are raw pointers into the two trees, valid only while ta and tb live.
            std::vector<std::pair<Subsurface *, Subsurface *>> pairs{{ta.get(), tb.get()}};
            // Each level replaces a pair by up to 4 x 4 = 16 child pairs; the loop stops early
            // once no boxes meet.
            for (int level = 0; level < 9 && !pairs.empty(); ++level) {
                std::vector<std::pair<Subsurface *, Subsurface *>> next;
                for (const auto &p : pairs) {
                    // A node that cannot be split (Split returns nonzero) stands in for its own
                    // children, so its pair is carried to the next level instead of being lost.
                    std::vector<Subsurface *> ca{p.first}, cb{p.second};
                    if (p.first->Split() == 0) ca.assign(p.first->m_kids, p.first->m_kids + 4);
                    if (p.second->Split() == 0) cb.assign(p.second->m_kids, p.second->m_kids + 4);
                    for (Subsurface *x : ca)
                        for (Subsurface *y : cb) {
                            // Widens a copy, because the node's own box is used again in other
                            // pairs. If x ends at 0.2500 and y starts at 0.2508, the widened start
                            // of 0.2498 makes them meet.
                            ON_BoundingBox grown = y->m_bbox;
                            for (int i = 0; i < 3; ++i) {
                                grown.m_min[i] -= 0.001;
                                grown.m_max[i] += 0.001;
                            }
                            if (boxes_meet(grown, x->m_bbox)) next.emplace_back(x, y);
                        }
                }
                pairs.swap(next);
            }
            // Only the pairs left after the last level are counted. The sum goes to DoNotOptimize,
            // so the work cannot be dropped as unused.
            kept += pairs.size();
        }
    }
    benchmark::DoNotOptimize(kept);
    state.SetItemsProcessed(state.iterations() * PATCH_PAIRS);
}
BENCHMARK(BM_ns_SubdivisionFloor)->Unit(benchmark::kMillisecond);

#ifdef NS_BENCH_OCCT
Handle(Geom_BSplineSurface) occt_surface(int k, bool upright) {
    // OCCT arrays are indexed from 1 here, hence the i + 1 and j + 1 when the shared control
    // points are copied in.
    TColgp_Array2OfPnt poles(1, N, 1, N);
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            const ON_3dPoint p = control_point(k, upright, i, j);
            poles.SetValue(i + 1, j + 1, gp_Pnt(p.x, p.y, p.z));
        }
    // OCCT wants distinct knots with multiplicities: 0, 0.25, 0.5, 0.75, 1 with 4, 1, 1, 1, 4.
    // They must add up to poles + degree + 1, here 7 + 3 + 1 = 11, or the constructor throws.
    TColStd_Array1OfReal knots(1, SPANS + 1);
    TColStd_Array1OfInteger mults(1, SPANS + 1);
    for (int s = 0; s <= SPANS; ++s) {
        knots.SetValue(s + 1, double(s) / SPANS);
        mults.SetValue(s + 1, (s == 0 || s == SPANS) ? ORDER : 1);
    }
    return new Geom_BSplineSurface(poles, knots, knots, mults, mults, ORDER - 1, ORDER - 1);
}

void BM_occt_IntCS(benchmark::State &state) {
    Handle(Geom_BSplineSurface) srf = occt_surface(0, false);
    std::vector<Handle(Geom_BSplineCurve)> cs;
    for (const auto &cp : curve_points()) {
        TColgp_Array1OfPnt poles(1, 4);
        for (int i = 0; i < 4; ++i) poles.SetValue(i + 1, gp_Pnt(cp[size_t(i)].x, cp[size_t(i)].y, cp[size_t(i)].z));
        // Two knots of multiplicity 4 give 8 = 4 poles + degree 3 + 1, the same single Bezier span
        // that curves() builds.
        TColStd_Array1OfReal knots(1, 2);
        TColStd_Array1OfInteger mults(1, 2);
        knots.SetValue(1, 0.0);
        knots.SetValue(2, 1.0);
        mults.SetValue(1, 4);
        mults.SetValue(2, 4);
        cs.push_back(new Geom_BSplineCurve(poles, knots, mults, 3));
    }
    int found = 0;
    for (auto _ : state) {
        for (const auto &c : cs) {
            GeomAPI_IntCS inter(c, srf);
            // The result may be queried only when IsDone holds. Stretches where the curve lies on
            // the surface are reported as segments, so they are added to the points.
            if (inter.IsDone()) found += inter.NbPoints() + inter.NbSegments();
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * CURVES);
}
BENCHMARK(BM_occt_IntCS)->Unit(benchmark::kMillisecond);

void BM_occt_IntSS(benchmark::State &state) {
    std::vector<Handle(Geom_BSplineSurface)> a, b;
    for (int k = 0; k < PATCH_PAIRS; ++k) {
        a.push_back(occt_surface(k, false));
        b.push_back(occt_surface(k, true));
    }
    int found = 0;
    for (auto _ : state) {
        for (int k = 0; k < PATCH_PAIRS; ++k) {
            // The same 0.001 tolerance as in BM_ns_SurfaceSurface; the constructor itself runs the
            // intersection.
            GeomAPI_IntSS inter(a[size_t(k)], b[size_t(k)], 0.001);
            if (inter.IsDone()) found += inter.NbLines();
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * PATCH_PAIRS);
}
BENCHMARK(BM_occt_IntSS)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Targets: curve/surface with the kept tree at most 2 times OCCT (ratio at least 0.5),
    // surface/surface at most 2 times as well (ratio at least 0.5); the subdivision floor shows
    // what the subdivision records alone cost beside it.
    reporter.PrintRatio("curve/surface, kept tree (OCCT time / ours)", "BM_ns_CurveSurfaceKeptTree", "BM_occt_IntCS");
    // The arguments are the label, our benchmark and then the peer, and the ratio is peer over
    // ours, so higher is better: 5 ms for OCCT and 10 ms for ours give 0.5. The names are plain
    // strings, so renaming a benchmark function means changing them here too.
    reporter.PrintRatio("curve/surface, tree per call (OCCT time / ours)", "BM_ns_CurveSurface", "BM_occt_IntCS");
    reporter.PrintRatio("surface/surface (OCCT time / ours)", "BM_ns_SurfaceSurface", "BM_occt_IntSS");
    // The floor is set against OCCT's surface/surface time, as it splits the same patch pairs that
    // BM_ns_SurfaceSurface intersects.
    reporter.PrintRatio("subdivision floor (OCCT time / floor)", "BM_ns_SubdivisionFloor", "BM_occt_IntSS");
    benchmark::Shutdown();
    return 0;
}

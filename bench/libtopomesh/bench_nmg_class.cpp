// Point in face: nmg_class_pnt_fu_except on 100 000 random points of the face's box, against a
// regular polygon of 16 and of 256 vertices with a regular 8-vertex hole, beside CGAL's
// Polygon_2::bounded_side on the outer and hole polygons. The counts of points inside are printed
// for both; they differ only by the points within tolerance of a boundary.
// The peer comes first: its templates call functions named `face`, which the NMG record of that
// name would hide if it were declared before them.
#if __has_include(<CGAL/Polygon_2.h>)
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_2.h>
#define HAVE_CGAL 1
#endif

#include <benchmark/benchmark.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

#include "ratio_reporter.h"

namespace {

constexpr int kPoints = 100000;
constexpr int kHoleVerts = 8;
constexpr double kOuterRadius = 10.0;
constexpr double kHoleRadius = 4.0;

const zn_tol kTol = ZN_TOL_INIT_STD;

// Corners of a regular polygon about the origin in z = 0, counter-clockwise or clockwise.
std::vector<std::array<double, 2>> regular(int n, double radius, double phase, bool ccw) {
    std::vector<std::array<double, 2>> p(n);
    for (int i = 0; i < n; ++i) {
        const double a = phase + (ccw ? 1 : -1) * 2.0 * M_PI * i / n;
        p[i] = {radius * std::cos(a), radius * std::sin(a)};
    }
    return p;
}

std::vector<std::array<double, 2>> outer_pts(int n) {
    return regular(n, kOuterRadius, 0.1, true);
}
std::vector<std::array<double, 2>> hole_pts() {
    return regular(kHoleVerts, kHoleRadius, 0.3, false);
}

// Points spread evenly at random over the face's box, the same for every run.
const std::vector<std::array<double, 2>> &points() {
    static const std::vector<std::array<double, 2>> pts = [] {
        std::mt19937_64 rng(20261217);
        std::uniform_real_distribution<double> d(-kOuterRadius, kOuterRadius);
        std::vector<std::array<double, 2>> v(kPoints);
        for (auto &p : v) p = {d(rng), d(rng)};
        return v;
    }();
    return pts;
}

// A wire loop in s through new vertices at the points, in order.
struct loopuse *wire_loop(struct shell *s, const std::vector<std::array<double, 2>> &pts) {
    const size_t n = pts.size();
    std::vector<struct vertex *> v(n, nullptr);
    for (size_t k = n; k-- > 0;) {
        struct edgeuse *eu = nmg_me(v[k], v[(k + 1) % n], s);
        v[k] = eu->vu_p->v_p;
        v[(k + 1) % n] = eu->eumate_p->vu_p->v_p;
    }
    for (size_t k = 0; k < n; ++k) nmg_vertex_g(v[k], pts[k][0], pts[k][1], 0);
    return nmg_ml(s);
}

// The NMG face: the outer polygon as an OT_SAME loop and the hole, clockwise, as OT_OPPOSITE.
struct NmgFace {
    struct model *m;
    struct faceuse *fu;
    explicit NmgFace(int n) {
        m = nmg_mm();
        struct nmgregion *r = nmg_mrsv(m);
        struct shell *s = (struct shell *)r->s_hd.forw;
        fu = nmg_mf(wire_loop(s, outer_pts(n)));
        const plane_t pl = {0, 0, 1, 0};
        nmg_face_g(fu, pl);
        // Move the hole's loop pair out of a face of its own into this one
        struct faceuse *tmp = nmg_mf(wire_loop(s, hole_pts()));
        while (!ZU_LIST_IS_EMPTY(&tmp->lu_hd)) {
            struct loopuse *lu = (struct loopuse *)tmp->lu_hd.forw;
            struct loopuse *mate = lu->lumate_p;
            zu_list_dequeue(&lu->l);
            zu_list_insert(&fu->lu_hd, &lu->l);
            lu->up.fu_p = fu;
            zu_list_dequeue(&mate->l);
            zu_list_insert(&fu->fumate_p->lu_hd, &mate->l);
            mate->up.fu_p = fu->fumate_p;
            lu->orientation = mate->orientation = OT_OPPOSITE;
        }
        nmg_kfu(tmp);
        nmg_region_a(r, &kTol);
    }
    ~NmgFace() { nmg_km(m); }
    int count_inside() const {
        int in = 0;
        for (const auto &p : points()) {
            const point_t pt = {p[0], p[1], 0};
            in += nmg_class_pnt_fu_except(pt, fu, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr,
                                          &kTol) == NMG_CLASS_AinB;
        }
        return in;
    }
};

std::map<int, int> &nmg_counts() {
    static std::map<int, int> c;
    return c;
}

void BM_nmg_class(benchmark::State &state) {
    const int n = (int)state.range(0);
    NmgFace face(n);
    int in = 0;
    for (auto _ : state) {
        in = face.count_inside();
        benchmark::DoNotOptimize(in);
    }
    nmg_counts()[n] = in;
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_nmg_class)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

#ifdef HAVE_CGAL
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Polygon = CGAL::Polygon_2<Kernel>;

Polygon polygon(const std::vector<std::array<double, 2>> &pts) {
    Polygon poly;
    for (const auto &p : pts) poly.push_back(Kernel::Point_2(p[0], p[1]));
    return poly;
}

std::map<int, int> &cgal_counts() {
    static std::map<int, int> c;
    return c;
}

void BM_cgal_class(benchmark::State &state) {
    const int n = (int)state.range(0);
    const Polygon outer = polygon(outer_pts(n));
    const Polygon hole = polygon(hole_pts());
    std::vector<Kernel::Point_2> pts;
    pts.reserve(kPoints);
    for (const auto &p : points()) pts.emplace_back(p[0], p[1]);
    int in = 0;
    for (auto _ : state) {
        in = 0;
        for (const auto &p : pts) {
            // Boundaries count as inside, as they do for the NMG face
            in += outer.bounded_side(p) != CGAL::ON_UNBOUNDED_SIDE &&
                  hole.bounded_side(p) != CGAL::ON_BOUNDED_SIDE;
        }
        benchmark::DoNotOptimize(in);
    }
    cgal_counts()[n] = in;
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_cgal_class)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
#ifdef HAVE_CGAL
    reporter.PrintRatio("16-vertex face vs CGAL bounded_side", "BM_nmg_class/16",
                        "BM_cgal_class/16");
    reporter.PrintRatio("256-vertex face vs CGAL bounded_side", "BM_nmg_class/256",
                        "BM_cgal_class/256");
    for (const auto &[n, ours] : nmg_counts()) {
        auto it = cgal_counts().find(n);
        // Points within tolerance (0.0005) of a boundary count inside here, exactly as CGAL's
        // boundary points do; a band that narrow holds about 11 of the random points.
        if (it != cgal_counts().end())
            printf("inside at %d vertices: %d here, %d by CGAL (%+d within tolerance)\n", n, ours,
                   it->second, ours - it->second);
    }
#endif
    benchmark::Shutdown();
    return 0;
}

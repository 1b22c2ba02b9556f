// Mesh booleans: union, intersection and difference of two offset icospheres of 20,480 and
// 81,920 triangles each, and the union of 1,000 small overlapping spheres (a balanced tree of
// unions), through the exact engine beside CGAL's corefinement of the same meshes
// (PMP::corefine_and_compute_*). Items are the operands' triangles. The engine's union of the
// icosphere pair also runs at 327,680 and 1,310,720 triangles for how its time grows; the ratio
// lines print CGAL's time over ours (above 1: ours is faster).
//
// Faces that many cuts cross: a cube intersected with a cylinder of 256, 1,024 and 2,048 sides
// (each of the cube's caps cut along the whole circle), and a 10 x 10 plate less a 5 x 5 grid of
// 32-gon holes, less slots whose long sides hold many collinear corners, and less a 3 x 3 grid of
// 32-gons touching at corners (ours alone). Coincident operands: the 20,480-triangle icosphere united with itself. The
// status of a result: Status() after a boolean (kept from its making) and the full check
// FullCheck(), each as a fraction of the boolean's time.
// CGAL comes first: its templates call functions named `face`, which the tracer's records of that
// name would hide if declared before them.
#if __has_include(<CGAL/Polygon_mesh_processing/corefinement.h>)
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Surface_mesh.h>
#define HAVE_CGAL 1
#endif

#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <tracer/mesh_bool.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "../src/libtracer/prim/mesh_bool/mesh_bool_private.h"
#include "ratio_reporter.h"

namespace {

using zarvik::mesh_bool::Manifold;
using zarvik::mesh_bool::MeshGL64;
using zarvik::mesh_bool::OpType;

// The icosahedron subdivided sub times, on the unit sphere: 20 * 4^sub triangles.
MeshGL64 icosphere(int sub) {
    const double t = (1.0 + sqrt(5.0)) / 2.0;
    std::vector<std::array<double, 3>> p = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                            {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    auto unit = [](std::array<double, 3> &q) {
        const double l = sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        for (double &c : q) c /= l;
    };
    for (auto &q : p) unit(q);
    std::vector<std::array<uint64_t, 3>> f = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11},
                                              {1, 5, 9}, {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                              {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8}, {3, 8, 9},
                                              {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
    for (int s = 0; s < sub; s++) {
        std::map<std::pair<uint64_t, uint64_t>, uint64_t> mid;
        auto m = [&](uint64_t a, uint64_t b) {
            const auto key = std::minmax(a, b);
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            std::array<double, 3> q;
            for (int k = 0; k < 3; k++) q[k] = p[a][k] + p[b][k];
            unit(q);
            p.push_back(q);
            return mid[key] = p.size() - 1;
        };
        std::vector<std::array<uint64_t, 3>> next;
        for (const auto &t3 : f) {
            const uint64_t ab = m(t3[0], t3[1]), bc = m(t3[1], t3[2]), ca = m(t3[2], t3[0]);
            next.push_back({t3[0], ab, ca});
            next.push_back({t3[1], bc, ab});
            next.push_back({t3[2], ca, bc});
            next.push_back({ab, bc, ca});
        }
        f.swap(next);
    }
    MeshGL64 out;
    for (const auto &q : p) out.vertProperties.insert(out.vertProperties.end(), q.begin(), q.end());
    for (const auto &t3 : f) out.triVerts.insert(out.triVerts.end(), t3.begin(), t3.end());
    return out;
}

MeshGL64 moved(MeshGL64 m, double s, const std::array<double, 3> &v) {
    for (size_t i = 0; i < m.vertProperties.size(); i++) m.vertProperties[i] = m.vertProperties[i] * s + v[i % 3];
    return m;
}

const MeshGL64 &sphere_of(int sub) {
    static std::map<int, MeshGL64> cache;
    auto it = cache.find(sub);
    if (it == cache.end()) it = cache.emplace(sub, icosphere(sub)).first;
    return it->second;
}

// The 1,000 small spheres: 10 x 10 x 10 on a grid of spacing 1, radius 0.6, 320 triangles each.
const std::vector<MeshGL64> &small_spheres() {
    static std::vector<MeshGL64> s;
    if (s.empty())
        for (int i = 0; i < 1000; i++)
            s.push_back(moved(sphere_of(2), 0.6, {(double)(i % 10), (double)(i / 10 % 10), (double)(i / 100)}));
    return s;
}

// The cylinder of n sides about the z axis, radius 0.8, from z = -2 to 2, a little off centre.
MeshGL64 cylinder(int n) {
    MeshGL64 m;
    const uint64_t N = (uint64_t)n;
    for (double z : {-2.0, 2.0})
        for (int k = 0; k < n; k++) {
            const double a = 2 * M_PI * k / n;
            m.vertProperties.insert(m.vertProperties.end(), {0.01 + 0.8 * cos(a), 0.02 + 0.8 * sin(a), z});
        }
    m.vertProperties.insert(m.vertProperties.end(), {0.01, 0.02, -2, 0.01, 0.02, 2});
    for (uint64_t k = 0; k < N; k++) {
        const uint64_t k1 = (k + 1) % N;
        m.triVerts.insert(m.triVerts.end(), {k, k1, N + k1, k, N + k1, N + k, 2 * N, k1, k, 2 * N + 1, N + k, N + k1});
    }
    return m;
}

// The box [lo, hi] as twelve outward triangles.
MeshGL64 box(const std::array<double, 3> &lo, const std::array<double, 3> &hi) {
    MeshGL64 m;
    for (int i = 0; i < 8; i++)
        for (int c = 0; c < 3; c++) m.vertProperties.push_back(i >> c & 1 ? hi[c] : lo[c]);
    m.triVerts = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                  2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    return m;
}

// Prisms from z = -1 to 2 over the polygons (x, y pairs, counter-clockwise, star-shaped about
// their means), each cap a fan about its mean.
MeshGL64 prisms(const std::vector<std::vector<std::array<double, 2>>> &polys) {
    MeshGL64 m;
    for (const auto &poly : polys) {
        const uint64_t o = m.NumVert(), N = poly.size();
        double cx = 0, cy = 0;
        for (const auto &p : poly) cx += p[0] / (double)N, cy += p[1] / (double)N;
        for (double z : {-1.0, 2.0})
            for (const auto &p : poly) m.vertProperties.insert(m.vertProperties.end(), {p[0], p[1], z});
        m.vertProperties.insert(m.vertProperties.end(), {cx, cy, -1, cx, cy, 2});
        for (uint64_t k = 0; k < N; k++) {
            const uint64_t k1 = (k + 1) % N;
            m.triVerts.insert(m.triVerts.end(), {o + k, o + k1, o + N + k1, o + k, o + N + k1, o + N + k, o + 2 * N,
                                                 o + k1, o + k, o + 2 * N + 1, o + N + k, o + N + k1});
        }
    }
    return m;
}

std::vector<std::array<double, 2>> ngon(double cx, double cy, double r, int n) {
    std::vector<std::array<double, 2>> p;
    for (int k = 0; k < n; k++) p.push_back({cx + r * cos(2 * M_PI * k / n), cy + r * sin(2 * M_PI * k / n)});
    return p;
}

// Holes through the plate [0, 10]^2 x [0, 1]: 25 32-gons of radius 0.6 on a grid of spacing 2;
// 8 slots 6 long whose long sides are each 96 pieces of one line; 9 32-gons of radius 1 on a grid
// of spacing 2, each touching its neighbours at corners.
MeshGL64 grid_of_holes() {
    std::vector<std::vector<std::array<double, 2>>> polys;
    for (int h = 0; h < 25; h++) polys.push_back(ngon(1 + 2 * (h % 5), 1 + 2 * (h / 5), 0.6, 32));
    return prisms(polys);
}

MeshGL64 slots() {
    std::vector<std::vector<std::array<double, 2>>> polys;
    for (int j = 0; j < 8; j++) {
        const double y0 = 1 + j, y1 = 1.5 + j;
        std::vector<std::array<double, 2>> p;
        for (int k = 0; k <= 96; k++) p.push_back({2 + 6.0 * k / 96, y0});
        for (int k = 0; k <= 96; k++) p.push_back({8 - 6.0 * k / 96, y1});
        polys.push_back(p);
    }
    return prisms(polys);
}

MeshGL64 touching_holes() {
    std::vector<std::vector<std::array<double, 2>>> polys;
    for (int h = 0; h < 9; h++) polys.push_back(ngon(2.5 + 2 * (h % 3), 2.5 + 2 * (h / 3), 1, 32));
    return prisms(polys);
}

// The operands of the single-boolean cases, by number: cube and cylinder of 256, 1,024 and 2,048
// sides (0-2), plate and grid of holes (3), the sphere and itself (4), plate and slots (5), plate
// and touching holes (6: holes that touch each other are no operand CGAL's corefinement takes);
// and the operation of each.
struct Case {
    MeshGL64 a, b;
    OpType op;
    const char *label;
    bool cgal = true;
};

const Case &case_of(int i) {
    static std::map<int, Case> cache;
    auto it = cache.find(i);
    if (it != cache.end()) return it->second;
    Case c;
    if (i <= 2) {
        const int n = 256 << (i == 0 ? 0 : i == 1 ? 2 : 3);
        c = {box({-1, -1, -1}, {1, 1, 1}), cylinder(n), OpType::Intersect, nullptr};
        c.label = i == 0 ? "cube ^ 256-sided cylinder" : i == 1 ? "cube ^ 1,024-sided cylinder" : "cube ^ 2,048-sided cylinder";
    } else if (i == 3) {
        c = {box({0, 0, 0}, {10, 10, 1}), grid_of_holes(), OpType::Subtract, "plate - 5 x 5 grid of 32-gon holes"};
    } else if (i == 4) {
        c = {sphere_of(5), sphere_of(5), OpType::Add, "20,480-triangle sphere + itself"};
    } else if (i == 5) {
        c = {box({0, 0, 0}, {10, 10, 1}), slots(), OpType::Subtract, "plate - 8 slots of collinear sides"};
    } else {
        c = {box({0, 0, 0}, {10, 10, 1}), touching_holes(), OpType::Subtract, "plate - 3 x 3 touching 32-gons", false};
    }
    return cache.emplace(i, std::move(c)).first->second;
}
constexpr int kCases = 7;

const OpType kOps[] = {OpType::Add, OpType::Intersect, OpType::Subtract};
const char *kOpNames[] = {"union", "intersection", "difference"};

Manifold ours_union_tree(const std::vector<Manifold> &parts, size_t lo, size_t hi) {
    if (hi - lo == 1) return parts[lo];
    const size_t mid = lo + (hi - lo) / 2;
    return ours_union_tree(parts, lo, mid).Boolean(ours_union_tree(parts, mid, hi), OpType::Add);
}

void BM_ours_pair(benchmark::State &state) {
    const int sub = (int)state.range(0);
    const OpType op = kOps[state.range(1)];
    const Manifold a(sphere_of(sub)), b(moved(sphere_of(sub), 1.0, {0.3, 0.2, 0.1}));
    a.Status(), b.Status();
    double v = 0;
    for (auto _ : state) {
        const Manifold r = a.Boolean(b, op);
        v = r.Volume();
        benchmark::DoNotOptimize(v);
    }
    state.counters["volume"] = v;
    state.SetItemsProcessed(state.iterations() * 2 * (int64_t)sphere_of(sub).NumTri());
}

void BM_ours_case(benchmark::State &state) {
    const Case &c = case_of((int)state.range(0));
    const Manifold a(c.a), b(c.b);
    double v = 0;
    for (auto _ : state) {
        const Manifold r = a.Boolean(b, c.op);
        v = r.Volume();
        benchmark::DoNotOptimize(v);
    }
    state.counters["volume"] = v;
    state.SetItemsProcessed(state.iterations() * (int64_t)(c.a.NumTri() + c.b.NumTri()));
}

// The time of Status() (check 0) or FullCheck() (check 1) on a boolean's fresh result.
void BM_ours_status(benchmark::State &state) {
    const Case &c = case_of((int)state.range(0));
    const bool full = state.range(1) != 0;
    const Manifold a(c.a), b(c.b);
    for (auto _ : state) {
        state.PauseTiming();
        const Manifold r = a.Boolean(b, c.op);
        state.ResumeTiming();
        benchmark::DoNotOptimize(full ? r.FullCheck() : r.Status());
    }
}

// The icosphere of sub subdivisions less a small box across its surface (sub, 1), or united with
// its moved copy as in BM_ours_pair (sub, 0).
std::pair<MeshGL64, MeshGL64> status_operands(int sub, int kind) {
    if (kind == 0) return {sphere_of(sub), moved(sphere_of(sub), 1.0, {0.3, 0.2, 0.1})};
    return {sphere_of(sub), box({0.9, -0.05, -0.04}, {1.1, 0.06, 0.05})};
}

void BM_ours_sphere_less_box(benchmark::State &state) {
    const auto [ma, mb] = status_operands((int)state.range(0), 1);
    const Manifold a(ma), b(mb);
    a.Status(), b.Status();
    double v = 0;
    for (auto _ : state) {
        const Manifold r = a.Boolean(b, OpType::Subtract);
        v = r.Volume();
        benchmark::DoNotOptimize(v);
    }
    state.counters["volume"] = v;
    state.SetItemsProcessed(state.iterations() * (int64_t)(ma.NumTri() + mb.NumTri()));
}

zarvik::mesh_bool::Solid solid_of(const MeshGL64 &m) {
    zarvik::mesh_bool::Solid s;
    s.pos = m.vertProperties;
    s.tri.assign(m.triVerts.begin(), m.triVerts.end());
    s.compute_box();
    return s;
}

// The part of Boolean() that establishes the result's status, timed alone: the boolean without
// it first (not timed), then the status from what the boolean made.
void BM_ours_status_part(benchmark::State &state) {
    const auto [ma, mb] = status_operands((int)state.range(0), (int)state.range(1));
    const zarvik::mesh_bool::Solid a = solid_of(ma), b = solid_of(mb);
    const OpType op = state.range(1) ? OpType::Subtract : OpType::Add;
    std::vector<uint32_t> made;
    for (auto _ : state) {
        state.PauseTiming();
        zarvik::mesh_bool::Solid r = zarvik::mesh_bool::boolean_unchecked(a, b, op, &made);
        state.ResumeTiming();
        zarvik::mesh_bool::result_status(r, made);
        benchmark::DoNotOptimize(r.status);
    }
    state.counters["made"] = (double)made.size();
}

void BM_ours_spheres(benchmark::State &state) {
    std::vector<Manifold> parts;
    for (const MeshGL64 &m : small_spheres()) parts.emplace_back(m);
    double v = 0;
    for (auto _ : state) {
        v = ours_union_tree(parts, 0, parts.size()).Volume();
        benchmark::DoNotOptimize(v);
    }
    state.counters["volume"] = v;
    state.SetItemsProcessed(state.iterations() * 1000 * (int64_t)small_spheres()[0].NumTri());
}

#ifdef HAVE_CGAL
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalMesh = CGAL::Surface_mesh<Kernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

CgalMesh to_cgal(const MeshGL64 &m) {
    CgalMesh out;
    std::vector<CgalMesh::Vertex_index> v;
    for (size_t i = 0; i < m.NumVert(); i++)
        v.push_back(out.add_vertex(
            Kernel::Point_3(m.vertProperties[3 * i], m.vertProperties[3 * i + 1], m.vertProperties[3 * i + 2])));
    for (size_t i = 0; i < m.NumTri(); i++)
        out.add_face(v[m.triVerts[3 * i]], v[m.triVerts[3 * i + 1]], v[m.triVerts[3 * i + 2]]);
    return out;
}

CgalMesh cgal_bool(CgalMesh a, CgalMesh b, OpType op) {
    CgalMesh out;
    if (op == OpType::Add) PMP::corefine_and_compute_union(a, b, out);
    if (op == OpType::Intersect) PMP::corefine_and_compute_intersection(a, b, out);
    if (op == OpType::Subtract) PMP::corefine_and_compute_difference(a, b, out);
    return out;
}

void BM_cgal_pair(benchmark::State &state) {
    const int sub = (int)state.range(0);
    const OpType op = kOps[state.range(1)];
    const CgalMesh a = to_cgal(sphere_of(sub)), b = to_cgal(moved(sphere_of(sub), 1.0, {0.3, 0.2, 0.1}));
    for (auto _ : state) {
        // The copies are the operands corefinement changes; they are part of its work.
        CgalMesh r = cgal_bool(a, b, op);
        benchmark::DoNotOptimize(r.number_of_faces());
    }
    state.SetItemsProcessed(state.iterations() * 2 * (int64_t)sphere_of(sub).NumTri());
}

CgalMesh cgal_union_tree(const std::vector<CgalMesh> &parts, size_t lo, size_t hi) {
    if (hi - lo == 1) return parts[lo];
    const size_t mid = lo + (hi - lo) / 2;
    return cgal_bool(cgal_union_tree(parts, lo, mid), cgal_union_tree(parts, mid, hi), OpType::Add);
}

void BM_cgal_case(benchmark::State &state) {
    const Case &c = case_of((int)state.range(0));
    const CgalMesh a = to_cgal(c.a), b = to_cgal(c.b);
    for (auto _ : state) {
        CgalMesh r = cgal_bool(a, b, c.op);
        benchmark::DoNotOptimize(r.number_of_faces());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)(c.a.NumTri() + c.b.NumTri()));
}

void BM_cgal_sphere_less_box(benchmark::State &state) {
    const auto [ma, mb] = status_operands((int)state.range(0), 1);
    const CgalMesh a = to_cgal(ma), b = to_cgal(mb);
    for (auto _ : state) {
        CgalMesh r = cgal_bool(a, b, OpType::Subtract);
        benchmark::DoNotOptimize(r.number_of_faces());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)(ma.NumTri() + mb.NumTri()));
}

void BM_cgal_spheres(benchmark::State &state) {
    std::vector<CgalMesh> parts;
    for (const MeshGL64 &m : small_spheres()) parts.push_back(to_cgal(m));
    for (auto _ : state) {
        CgalMesh r = cgal_union_tree(parts, 0, parts.size());
        benchmark::DoNotOptimize(r.number_of_faces());
    }
    state.SetItemsProcessed(state.iterations() * 1000 * (int64_t)small_spheres()[0].NumTri());
}
#endif

void register_all() {
    for (int sub : {5, 6})
        for (int op = 0; op < 3; op++) {
            benchmark::RegisterBenchmark("BM_ours_pair", BM_ours_pair)->Args({sub, op})->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef HAVE_CGAL
            benchmark::RegisterBenchmark("BM_cgal_pair", BM_cgal_pair)->Args({sub, op})->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
        }
    for (int i = 0; i < kCases; i++) {
        benchmark::RegisterBenchmark("BM_ours_case", BM_ours_case)->Arg(i)->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef HAVE_CGAL
        if (case_of(i).cgal)
            benchmark::RegisterBenchmark("BM_cgal_case", BM_cgal_case)->Arg(i)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
    }
    for (int i : {2, 4})
        for (int full = 0; full < 2; full++)
            // A fixed count: the boolean before each check is not timed, and the check alone
            // would take millions of them to fill the benchmark's least time.
            benchmark::RegisterBenchmark("BM_ours_status", BM_ours_status)->Args({i, full})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
    for (int sub : {7, 8})
        benchmark::RegisterBenchmark("BM_ours_pair", BM_ours_pair)->Args({sub, 0})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
#ifdef HAVE_CGAL
    benchmark::RegisterBenchmark("BM_cgal_pair", BM_cgal_pair)->Args({7, 0})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
#endif
    for (int sub : {5, 7}) {
        benchmark::RegisterBenchmark("BM_ours_sphere_less_box", BM_ours_sphere_less_box)->Arg(sub)->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef HAVE_CGAL
        benchmark::RegisterBenchmark("BM_cgal_sphere_less_box", BM_cgal_sphere_less_box)->Arg(sub)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
    }
    for (int kind = 0; kind < 2; kind++)
        benchmark::RegisterBenchmark("BM_ours_status_part", BM_ours_status_part)->Args({7, kind})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    benchmark::RegisterBenchmark("BM_ours_spheres", BM_ours_spheres)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
#ifdef HAVE_CGAL
    benchmark::RegisterBenchmark("BM_cgal_spheres", BM_cgal_spheres)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
#endif
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    register_all();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int sub : {5, 6})
        for (int op = 0; op < 3; op++) {
            const std::string args = "/" + std::to_string(sub) + "/" + std::to_string(op) + "/real_time";
            const std::string label = std::string(kOpNames[op]) + " of two " + std::to_string(20 << (2 * sub)) + "-triangle spheres";
            const double o = reporter.real_time("BM_ours_pair" + args), p = reporter.real_time("BM_cgal_pair" + args);
            if (o > 0 && p > 0) printf("ratio %-50s %.3fx\n", label.c_str(), p / o);
        }
    for (int i = 0; i < kCases; i++) {
        const std::string args = "/" + std::to_string(i) + "/real_time";
        const double o = reporter.real_time("BM_ours_case" + args), p = reporter.real_time("BM_cgal_case" + args);
        if (o > 0) printf("time  %-50s %10.3f ms\n", case_of(i).label, o);
        if (o > 0 && p > 0) printf("ratio %-50s %.3fx\n", case_of(i).label, p / o);
    }
    {
        const double t256 = reporter.real_time("BM_ours_case/0/real_time"), t2048 = reporter.real_time("BM_ours_case/2/real_time");
        if (t256 > 0 && t2048 > 0) printf("growth cube ^ cylinder, 256 to 2,048 sides: %.2fx\n", t2048 / t256);
    }
    for (int i : {2, 4}) {
        const double b = reporter.real_time("BM_ours_case/" + std::to_string(i) + "/real_time");
        const double st = reporter.real_time("BM_ours_status/" + std::to_string(i) + "/0/iterations:10/real_time");
        const double full = reporter.real_time("BM_ours_status/" + std::to_string(i) + "/1/iterations:10/real_time");
        if (b > 0 && st > 0) printf("status %-49s Status() %.5fx, FullCheck() %.3fx of the boolean\n", case_of(i).label, st / b, full / b);
    }
    const double o = reporter.real_time("BM_ours_spheres/iterations:1/real_time"),
                 p = reporter.real_time("BM_cgal_spheres/iterations:1/real_time");
    if (o > 0 && p > 0) printf("ratio %-50s %.3fx\n", "union of 1,000 small spheres", p / o);
    for (int sub : {5, 7}) {
        const std::string arg = "/" + std::to_string(sub) + "/real_time";
        const double o = reporter.real_time("BM_ours_sphere_less_box" + arg), p = reporter.real_time("BM_cgal_sphere_less_box" + arg);
        const std::string label = std::to_string(20 << (2 * sub)) + "-triangle sphere less a small box";
        if (o > 0 && p > 0) printf("ratio %-50s %.3fx (ours / CGAL %.3f, target 1)\n", label.c_str(), p / o, o / p);
    }
    {
        const double o = reporter.real_time("BM_ours_pair/7/0/iterations:1/real_time"), p = reporter.real_time("BM_cgal_pair/7/0/iterations:1/real_time");
        if (o > 0 && p > 0) printf("ratio %-50s %.3fx\n", "union of two 327680-triangle spheres", p / o);
        const double t20 = reporter.real_time("BM_ours_pair/5/0/real_time");
        if (o > 0 && t20 > 0) printf("growth union 20,480 to 327,680 triangles: log-log slope %.3f (target 1.15)\n", log(o / t20) / log(16.0));
        const double c20 = reporter.real_time("BM_cgal_pair/5/0/real_time");
        if (p > 0 && c20 > 0) printf("growth union 20,480 to 327,680 triangles, CGAL: log-log slope %.3f\n", log(p / c20) / log(16.0));
    }
    for (int kind = 0; kind < 2; kind++) {
        const double st = reporter.real_time("BM_ours_status_part/7/" + std::to_string(kind) + "/iterations:3/real_time");
        const double whole = kind ? reporter.real_time("BM_ours_sphere_less_box/7/real_time") : reporter.real_time("BM_ours_pair/7/0/iterations:1/real_time");
        if (st > 0 && whole > 0)
            printf("status share of Boolean(), 327,680 triangles, %s: %.1f%% (target 10%%)\n", kind ? "sphere less a small box" : "sphere union its moved copy", 100 * st / whole);
    }
    // Growth: time per input triangle from 20,480 to 1,310,720 triangles.
    for (int sub : {5, 6, 7, 8}) {
        const std::string it = sub >= 7 ? "/iterations:1" : "";
        const double t = reporter.real_time("BM_ours_pair/" + std::to_string(sub) + "/0" + it + "/real_time");
        if (t > 0) printf("growth union %8d triangles each: %10.1f ms, %.3f us per input triangle\n", 20 << (2 * sub), t,
                          1000.0 * t / (2.0 * (20 << (2 * sub))));
    }
    benchmark::Shutdown();
    return 0;
}

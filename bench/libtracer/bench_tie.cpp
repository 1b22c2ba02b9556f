// The triangle engine against Embree 3 on one thread, in one run: building over a sphere of a
// million triangles, and first hits of a million random rays.
//
// Beside them, the floor that the engine's own rules set for those rays: its tree (middle
// splits, the depth limit, leaves of up to four triangles) fixes which triangles a shot tests,
// leaf by leaf in its order, and its leaves reach them through pointers to the instance's
// records, 104 bytes of doubles each. The floor is the reading of those records alone, in the
// same order and asked for leaf by leaf as a shot asks for them, without the walk that finds
// them or the arithmetic of the tests.
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/tie.h>

#include <random>
#include <vector>

#include "embree_ray.h"
#include "ratio_reporter.h"
#include "uv_sphere.h"

namespace {

constexpr size_t kRays = 1000000;

using bench::Mesh;
const Mesh &sphere() { return bench::uv_sphere(); }

struct Ray {
    double org[3], dir[3];
};

// Rays from random points on a sphere of radius 3 towards random points of the unit ball.
const std::vector<Ray> &rays() {
    static const std::vector<Ray> out = [] {
        std::mt19937_64 rng(7);
        std::normal_distribution<double> g(0, 1);
        std::uniform_real_distribution<double> u(-1, 1);
        std::vector<Ray> r(kRays);
        for (Ray &ray : r) {
            double o[3] = {g(rng), g(rng), g(rng)};
            double len = sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
            double t[3];
            do {
                t[0] = u(rng), t[1] = u(rng), t[2] = u(rng);
            } while (t[0] * t[0] + t[1] * t[1] + t[2] * t[2] > 1);
            for (int k = 0; k < 3; k++) {
                ray.org[k] = 3 * o[k] / len;
                ray.dir[k] = t[k] - ray.org[k];
            }
        }
        return r;
    }();
    return out;
}

// --- Triangle engine

void build_tie(tie_instance_s *tie) {
    const Mesh &m = sphere();
    std::vector<double *> tlist(m.indices.size());
    for (size_t i = 0; i < m.indices.size(); i++)
        tlist[i] = const_cast<double *>(&m.verts[3 * m.indices[i]]);
    tie_init_double(tie, (uint32_t)m.triangles(), TIE_KDTREE_MIDPOINT);
    tie_push_double(tie, tlist.data(), (uint32_t)m.triangles(), nullptr, 0);
    tie_prep_double(tie);
}

void *first_hit(tie_shot_ray_s *, tie_hit_s *, tie_triangle_s *tri, void *) {
    return tri;
}

void BM_tie_build(benchmark::State &state) {
    sphere();  // made once, outside the timing, as it is for Embree's build
    for (auto _ : state) {
        tie_instance_s tie;
        build_tie(&tie);
        state.PauseTiming();
        tie_free_double(&tie);
        state.ResumeTiming();
    }
    state.counters["triangles"] = (double)sphere().triangles();
}
BENCHMARK(BM_tie_build)->Unit(benchmark::kMillisecond)->Iterations(3);

tie_instance_s *engine() {
    static tie_instance_s tie;
    static bool built = false;
    if (!built) build_tie(&tie), built = true;
    return &tie;
}

void BM_tie_rays(benchmark::State &state) {
    tie_instance_s &tie = *engine();
    const std::vector<Ray> &rs = rays();
    size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const Ray &r : rs) {
            tie_shot_ray_s ray;
            for (int k = 0; k < 3; k++) ray.origin[k] = r.org[k], ray.dir[k] = r.dir[k];
            ray.level = 0;
            tie_hit_s hit;
            if (tie_work_double(&tie, &ray, &hit, first_hit, nullptr)) hits++;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)rs.size());
    state.counters["hits"] = (double)hits;
}
BENCHMARK(BM_tie_rays)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- The floor: the records of the triangles that the tree fixes, read alone

// The engine's test of one prepared triangle (the plane, then the weights of vertices 2 and 1,
// each step skipping the rest when it rules the triangle out), within lo..hi; true on a hit.
inline bool hits_triangle(const tie_triangle_s *t, const double o[3], const double d[3], double lo,
                          double hi) {
    const double denom = t->normal[0] * d[0] + t->normal[1] * d[1] + t->normal[2] * d[2];
    if (fabs(denom) < 1e-77) return false;
    const double dist =
        -(t->plane_d + t->normal[0] * o[0] + t->normal[1] * o[1] + t->normal[2] * o[2]) / denom;
    if (!(dist >= lo && dist <= hi)) return false;
    const int u = t->flags == 0 ? 1 : 0, v = t->flags == 2 ? 1 : 2;
    const double du = o[u] + dist * d[u] - t->p0[u], dv = o[v] + dist * d[v] - t->p0[v];
    const bool narrow = fabs(t->edge_u[0]) <= TIE_PREC;
    const double b2 = narrow ? du / t->edge_u[1]
                             : (dv * t->edge_u[0] - t->edge_v[0] * du) /
                                   (t->edge_v[1] * t->edge_u[0] - t->edge_v[0] * t->edge_u[1]);
    if (!(b2 >= 0 && b2 <= 1)) return false;
    const double b1 =
        narrow ? (dv - b2 * t->edge_v[1]) / t->edge_v[0] : (du - b2 * t->edge_u[1]) / t->edge_u[0];
    return b1 >= 0 && b1 + b2 <= 1;
}

// What a first-hit shot of one ray tests: the triangles of each leaf with any, in the order
// the shot meets the leaves, up to the first leaf with a hit, each leaf's interval with them.
struct LeafVisit {
    tie_triangle_s *const *tris;
    uint32_t count;
    double lo, hi;
};
struct RayWork {
    double org[3], dir[3];
    std::vector<LeafVisit> leaves;
};

// The shot's walk over the tree's own nodes: near child first, the far one on a stack.
RayWork tested_by(const tie_instance_s &tie, const Ray &r) {
    RayWork w;
    for (int k = 0; k < 3; k++) {
        w.org[k] = r.org[k];
        w.dir[k] = fabs(r.dir[k]) < 1e-77 ? TIE_PREC : r.dir[k];
    }
    struct Entry {
        const tie_kdtree_s *node;
        double near, far;
    };
    std::vector<Entry> stack;
    const int a0 = tie.kdtree->flags & 3;
    double near = 0,
           far = ((w.dir[a0] < 0 ? tie.box_min[a0] : tie.box_max[a0]) - w.org[a0]) / w.dir[a0];
    const tie_kdtree_s *node = tie.kdtree;
    for (;;) {
        while (node->data && (node->flags & 4)) {
            const int a = node->flags & 3;
            const auto *child = static_cast<const tie_kdtree_s *>(node->data);
            const double d = ((double)node->split - w.org[a]) * (1.0 / w.dir[a]);
            const int s = w.dir[a] < 0;
            if (near >= d) {
                node = &child[1 - s];
            } else if (far < d) {
                node = &child[s];
            } else {
                stack.push_back({&child[1 - s], d, far});
                node = &child[s];
                far = d;
            }
        }
        const auto *g = static_cast<const tie_geom_s *>(node->data);
        if (g && g->tri_count) {
            const LeafVisit leaf = {g->tri_list, g->tri_count, near - TIE_PREC, far + TIE_PREC};
            w.leaves.push_back(leaf);
            for (uint32_t j = 0; j < g->tri_count; j++)
                if (hits_triangle(g->tri_list[j], w.org, w.dir, leaf.lo, leaf.hi)) return w;
        }
        if (stack.empty()) return w;
        node = stack.back().node, near = stack.back().near, far = stack.back().far;
        stack.pop_back();
    }
}

void BM_tie_floor(benchmark::State &state) {
    const tie_instance_s &tie = *engine();
    static const std::vector<RayWork> work = [&] {
        std::vector<RayWork> out;
        for (const Ray &r : rays()) out.push_back(tested_by(tie, r));
        return out;
    }();
    size_t tests = 0;
    for (auto _ : state) {
        tests = 0;
        uint64_t seen = 0;
        for (const RayWork &w : work) {
            for (const LeafVisit &leaf : w.leaves) {
                // A leaf's records are asked for together, as the shot asks for them, then read
                // at their start, middle and end, which meets every cache line a record spans
                for (uint32_t j = 0; j < leaf.count; j++) {
                    const char *rec = reinterpret_cast<const char *>(leaf.tris[j]);
                    __builtin_prefetch(rec);
                    __builtin_prefetch(rec + 64);
                    __builtin_prefetch(rec + sizeof(tie_triangle_s) - 1);
                }
                for (uint32_t j = 0; j < leaf.count; j++) {
                    const tie_triangle_s *t = leaf.tris[j];
                    uint64_t start, middle;
                    memcpy(&start, &t->p0[0], sizeof(start));
                    memcpy(&middle, &t->edge_u[0], sizeof(middle));
                    seen ^= start ^ middle ^ t->flags;
                }
                tests += leaf.count;
            }
        }
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)work.size());
    state.counters["tests/ray"] = (double)tests / (double)work.size();
}
BENCHMARK(BM_tie_floor)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- Embree

RTCDevice embree_device() {
    // One build thread, as the engine builds on one
    static RTCDevice device = rtcNewDevice("threads=1");
    return device;
}

RTCScene build_embree() {
    const Mesh &m = sphere();
    RTCScene scene = rtcNewScene(embree_device());
    RTCGeometry geom = rtcNewGeometry(embree_device(), RTC_GEOMETRY_TYPE_TRIANGLE);
    float *v = static_cast<float *>(rtcSetNewGeometryBuffer(
        geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), m.verts.size() / 3));
    for (size_t i = 0; i < m.verts.size(); i++) v[i] = (float)m.verts[i];
    unsigned *idx = static_cast<unsigned *>(rtcSetNewGeometryBuffer(
        geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), m.triangles()));
    for (size_t i = 0; i < m.indices.size(); i++) idx[i] = m.indices[i];
    rtcCommitGeometry(geom);
    rtcAttachGeometry(scene, geom);
    rtcReleaseGeometry(geom);
    rtcCommitScene(scene);
    return scene;
}

void BM_embree_build(benchmark::State &state) {
    for (auto _ : state) {
        RTCScene scene = build_embree();
        state.PauseTiming();
        rtcReleaseScene(scene);
        state.ResumeTiming();
    }
    state.counters["triangles"] = (double)sphere().triangles();
}
BENCHMARK(BM_embree_build)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_embree_rays(benchmark::State &state) {
    static RTCScene scene = build_embree();
    const std::vector<Ray> &rs = rays();
    size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        RTCIntersectContext ctx;
        rtcInitIntersectContext(&ctx);
        for (const Ray &r : rs) {
            RTCRayHit rh = embree_ray(r);
            rtcIntersect1(scene, &ctx, &rh);
            if (rh.hit.geomID != RTC_INVALID_GEOMETRY_ID) hits++;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)rs.size());
    state.counters["hits"] = (double)hits;
}
BENCHMARK(BM_embree_rays)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.rate("BM_tie_rays/iterations:3");
    const double peer = reporter.rate("BM_embree_rays/iterations:3");
    const double floor = reporter.rate("BM_tie_floor/iterations:3");
    if (ours > 0 && peer > 0) printf("rays/s: ours %.0f, Embree %.0f\n", ours, peer);
    if (ours > 0 && floor > 0 && peer > 0)
        printf(
            "floor (the records of the triangles the tree fixes, read alone): %.0f rays/s, "
            "%.3fx Embree's rate; ours %.3fx the floor's\n",
            floor, floor / peer, ours / floor);
    // Targets: at least 0.6 of Embree's rays per second, and a build within twice its time
    reporter.PrintRatio("first-hit rays/s (ours / Embree)", "BM_tie_rays/iterations:3",
                        "BM_embree_rays/iterations:3");
    reporter.PrintRatio("build (Embree time / ours)", "BM_tie_build/iterations:3",
                        "BM_embree_build/iterations:3");
    const double build = reporter.cpu_time("BM_tie_build/iterations:3");
    const double peer_build = reporter.cpu_time("BM_embree_build/iterations:3");
    if (build > 0 && peer_build > 0)
        printf("build: ours %.0f ms, Embree %.0f ms: %.2fx Embree's time\n", build, peer_build,
               build / peer_build);
    benchmark::Shutdown();
    return 0;
}

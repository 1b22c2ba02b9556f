// The triangle engine against Embree 3 on one thread, in one run: building over a sphere of a
// million triangles, and first hits of a million random rays.
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>
#include <math.h>
#include <stdio.h>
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

void BM_tie_rays(benchmark::State &state) {
    static tie_instance_s tie;
    static bool built = false;
    if (!built) build_tie(&tie), built = true;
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
    if (ours > 0 && peer > 0) printf("rays/s: ours %.0f, Embree %.0f\n", ours, peer);
    // Target: at least 0.3 of Embree's rays per second
    reporter.PrintRatio("first-hit rays/s (ours / Embree)", "BM_tie_rays/iterations:3",
                        "BM_embree_rays/iterations:3");
    reporter.PrintRatio("build (Embree time / ours)", "BM_tie_build/iterations:3",
                        "BM_embree_build/iterations:3");
    benchmark::Shutdown();
    return 0;
}

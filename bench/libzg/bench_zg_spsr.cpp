// Screened Poisson reconstruction through zg_3d_spsr, one run each: a 5,000-point torus at depth 11
// with an octree refined only near the samples (full depth 0), with wall time and peak resident
// memory as counters, and a 20,000-point sphere at depths 7 and 8. Counters also give the mesh
// size, whether it is closed, and for the sphere the largest |r - 1| of its vertices.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zg/spsr.h>
#include <zg/trimesh.h>
#include <zu/malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace {

struct Cloud {
    std::vector<double> pts;      // x, y, z per point
    std::vector<double> normals;  // unit outward normal per point
};

Cloud sphere_cloud(int n) {
    Cloud c;
    std::mt19937 rng(1);
    std::normal_distribution<double> g;
    for (int i = 0; i < n; i++) {
        double d[3] = {g(rng), g(rng), g(rng)};
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (double &v : d) v /= len;
        c.pts.insert(c.pts.end(), d, d + 3);
        c.normals.insert(c.normals.end(), d, d + 3);
    }
    return c;
}

// Torus of radii 1 and 0.35 around z, random uniform over its surface.
Cloud torus_cloud(int n) {
    const double big = 1.0, small = 0.35;
    Cloud c;
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> u(0.0, 2 * M_PI), acc(0.0, 1.0);
    while (int(c.pts.size() / 3) < n) {
        const double a = u(rng), b = u(rng);
        // Area density is proportional to big + small cos(b).
        if (acc(rng) * (big + small) > big + small * std::cos(b)) continue;
        const double nx = std::cos(b) * std::cos(a), ny = std::cos(b) * std::sin(a),
                     nz = std::sin(b);
        c.pts.insert(c.pts.end(),
                     {big * std::cos(a) + small * nx, big * std::sin(a) + small * ny, small * nz});
        c.normals.insert(c.normals.end(), {nx, ny, nz});
    }
    return c;
}

zg_spsr_options options(int depth, int full_depth) {
    zg_spsr_options o = {};
    o.degree = 1;
    o.btype = 2;
    o.depth = depth;
    o.iterations = 8;
    o.full_depth = full_depth;
    o.base_vcycles = 1;
    o.samples_per_node = 1.5;
    o.scale = 1.1;
    o.cg_accuracy = 1e-3;
    o.point_weight = 2.0;
    return o;
}

// Runs the reconstruction once per iteration and reports the last mesh.
void run(benchmark::State &state, const Cloud &c, const zg_spsr_options &o, bool on_unit_sphere) {
    int *faces = nullptr, nf = 0, np = 0;
    point_t *points = nullptr;
    double wall = 0.0;
    for (auto _ : state) {
        if (faces) zu_free(faces, "bench faces");
        if (points) zu_free(points, "bench points");
        const auto t0 = std::chrono::steady_clock::now();
        zg_3d_spsr(&faces, &nf, &points, &np, (const point_t *)c.pts.data(),
                   (const vect_t *)c.normals.data(), int(c.pts.size() / 3), &o);
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    state.counters["wall_s"] = wall;
    state.counters["peak_rss_MiB"] = double(ru.ru_maxrss) / 1024.0;
    state.counters["faces"] = nf;
    state.counters["points"] = np;
    state.counters["solid"] = nf > 0 && zg_trimesh_solid2(np, nf, points[0], faces, nullptr) == 0;
    if (on_unit_sphere) {
        double worst = 0.0;
        for (int i = 0; i < np; i++)
            worst = std::max(worst, std::fabs(std::sqrt(points[i][0] * points[i][0] +
                                                        points[i][1] * points[i][1] +
                                                        points[i][2] * points[i][2]) -
                                              1.0));
        state.counters["max_radius_error"] = worst;
    }
    if (faces) zu_free(faces, "bench faces");
    if (points) zu_free(points, "bench points");
}

// Runs first, so that the peak memory counter is its own.
void BM_SpsrTorus5kDepth11(benchmark::State &state) {
    static const Cloud c = torus_cloud(5000);
    run(state, c, options(11, 0), false);
}

void BM_SpsrSphere20k(benchmark::State &state) {
    static const Cloud c = sphere_cloud(20000);
    run(state, c, options(int(state.range(0)), 5), true);
}

}  // namespace

BENCHMARK(BM_SpsrTorus5kDepth11)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_SpsrSphere20k)->Arg(7)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();

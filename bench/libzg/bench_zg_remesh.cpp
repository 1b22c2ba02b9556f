// Remeshing a 100k-triangle wavy torus to 50k vertices: time, and as counters the quality figures
// (solidity, vertex count against the target, share of triangles with a minimum angle of at least
// 25 degrees, Hausdorff distance to the input relative to the bounding-box diagonal).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include <zg/remesh.h>
#include <zg/trimesh.h>
#include <zu/malloc.h>

#include "../src/libzg/tests/mesh_measure_util.h"

namespace {

using namespace mesh_measure;

constexpr int kTarget = 50000;

// Torus of 250 x 200 vertices (100000 triangles) whose tube radius waves around it.
Mesh wavy_torus()
{
    const int nu = 250, nv = 200;
    Mesh m;
    for (int i = 0; i < nu; i++) {
        const double u = 2 * M_PI * i / nu;
        for (int j = 0; j < nv; j++) {
            const double v = 2 * M_PI * j / nv;
            // The tube radius stays between 0.4 * 0.85 = 0.34 and 0.4 * 1.15 = 0.46, well below
            // the ring radius of 1, so the surface never meets itself across the hole.
            const double r = 0.4 * (1.0 + 0.15 * std::sin(5 * u) * std::sin(3 * v));
            m.pts.push_back({(1.0 + r * std::cos(v)) * std::cos(u), (1.0 + r * std::cos(v)) * std::sin(u), r * std::sin(v)});
        }
    }
    for (int i = 0; i < nu; i++) {
        for (int j = 0; j < nv; j++) {
            // The modulo joins the last row and column to the first, closing the surface: for i =
            // 249, (i + 1) % 250 is row 0. Both triangles share the diagonal a-c and run the same
            // way round, which keeps the orientation consistent.
            const int a = i * nv + j, b = ((i + 1) % nu) * nv + j, c = ((i + 1) % nu) * nv + (j + 1) % nv,
                      d = i * nv + (j + 1) % nv;
            m.faces.insert(m.faces.end(), {a, b, c, a, c, d});
        }
    }
    return m;
}

// Largest distance from the vertices, edge midpoints and centroids of `from` to the surface `to`,
// searched within `radius` through a grid of triangle boxes; distances beyond come out as radius.
double one_sided(const Mesh &from, const Mesh &to, double radius)
{
    // With cells as wide as the search radius, anything within the radius of a sample lies in its
    // own cell or one of the 26 around it. A smaller cell would make the 3x3x3 search below miss
    // triangles.
    const double cell = radius;
    auto key = [&](double x, double y, double z) {
        const long long i = (long long)std::floor(x / cell), j = (long long)std::floor(y / cell),
                        k = (long long)std::floor(z / cell);
        // Different cells may hash to the same key. That only adds triangles to a bucket: each is
        // still measured exactly, so the minimum stays a true distance.
        return (i * 73856093LL) ^ (j * 19349663LL) ^ (k * 83492791LL);
    };
    std::unordered_map<long long, std::vector<int>> grid;
    for (size_t f = 0; f < to.faces.size(); f += 3) {
        P3 lo = to.pts[to.faces[f]], hi = lo;
        for (int k = 1; k < 3; k++)
            for (int i = 0; i < 3; i++)
                lo[i] = std::min(lo[i], to.pts[to.faces[f + k]][i]), hi[i] = std::max(hi[i], to.pts[to.faces[f + k]][i]);
        // A triangle is entered in every cell its bounding box overlaps. Keys are taken at cell
        // centres, so rounding in the multiplication cannot push the floor into a neighbouring
        // cell.
        for (double x = std::floor(lo[0] / cell); x <= std::floor(hi[0] / cell); x++)
            for (double y = std::floor(lo[1] / cell); y <= std::floor(hi[1] / cell); y++)
                for (double z = std::floor(lo[2] / cell); z <= std::floor(hi[2] / cell); z++)
                    grid[key((x + 0.5) * cell, (y + 0.5) * cell, (z + 0.5) * cell)].push_back((int)f);
    }
    double worst = 0;
    for (size_t f = 0; f < from.faces.size(); f += 3) {
        const P3 &a = from.pts[from.faces[f]], &b = from.pts[from.faces[f + 1]], &c = from.pts[from.faces[f + 2]];
        // Each triangle contributes its first corner, the midpoint of its first edge and its
        // centroid.
        const P3 samples[3] = {a, {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2},
                               {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3}};
        for (const P3 &s : samples) {
            // Starting from the radius caps the result: a sample with no triangle nearby counts as
            // exactly the radius.
            double best = radius;
            for (int dx = -1; dx <= 1; dx++)
                for (int dy = -1; dy <= 1; dy++)
                    for (int dz = -1; dz <= 1; dz++) {
                        auto it = grid.find(key(s[0] + dx * cell, s[1] + dy * cell, s[2] + dz * cell));
                        if (it == grid.end()) continue;
                        for (int g : it->second)
                            best = std::min(best, point_tri_dist(s, to.pts[to.faces[g]], to.pts[to.faces[g + 1]],
                                                                 to.pts[to.faces[g + 2]]));
                    }
            worst = std::max(worst, best);
        }
    }
    return worst;
}

void BM_RemeshWavyTorus(benchmark::State &state)
{
    static const Mesh in = wavy_torus();
    zg_remesh_settings s = {kTarget, 10.0, 0.04, 5, 30};
    Mesh out;
    for (auto _ : state) {
        int *of = nullptr, nf = 0, np = 0;
        point_t *op = nullptr;
        const int rc = zg_trimesh_remesh(&of, &nf, &op, &np, in.faces.data(), (int)in.faces.size() / 3,
                                         (const point_t *)in.pts.data(), (int)in.pts.size(), &s);
        if (rc != 0) {
            state.SkipWithError("remesh failed");
            // Returning here also skips the quality figures, which read out.pts[0] and need a
            // mesh.
            return;
        }
        // The result is copied out so that the returned arrays can be freed on each pass; the
        // casts rely on P3 and point_t both being three packed doubles.
        out.pts.assign((const P3 *)op, (const P3 *)op + np);
        out.faces.assign(of, of + 3 * nf);
        zu_free(of, "bench faces");
        zu_free(op, "bench points");
    }
    // Quality figures of the last result.
    const double diag = diagonal(in);
    // The search is capped at 2% of the diagonal, so a hausdorff_per_diag of 0.02 means "at least
    // 0.02".
    const double radius = 0.02 * diag;
    // Both directions are needed: a part of the input missing from the output shows up only when
    // measuring from the input.
    const double haus = std::max(one_sided(in, out, radius), one_sided(out, in, radius));
    // A return of 0 is the passing result, so the counter reads 1 for a solid mesh.
    state.counters["solid"] = zg_trimesh_solid2((int)out.pts.size(), (int)out.faces.size() / 3, out.pts[0].data(),
                                                out.faces.data(), nullptr) == 0;
    state.counters["vertices"] = (double)out.pts.size();
    state.counters["count_vs_target"] = (double)out.pts.size() / kTarget;
    state.counters["share_min_angle_25"] = share_min_angle_at_least(out, 25.0);
    state.counters["hausdorff_per_diag"] = haus / diag;
}

}  // namespace

BENCHMARK(BM_RemeshWavyTorus)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();

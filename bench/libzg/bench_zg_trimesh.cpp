// Triangle-mesh benchmarks: solidity check and repair of a finely tessellated torus of
// 1,000,000 triangles, and vertex de-duplication with the vertex tree against nanoflann.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include <zg/trimesh.h>
#include <zg/vert_tree.h>
#include <zu/malloc.h>

#include "ratio_reporter.h"

#if __has_include(<nanoflann.hpp>)
// The peer's header trips a maybe-uninitialized warning inside its own templates.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <nanoflann.hpp>
// Times solidity checking and repair on one shared torus, then vertex merging on one shared list
// of points, with nanoflann as the peer for merging when its header is present. Both data sets are
// function-local statics, built on first use and only read afterwards, so the benchmarks can run
// in any order. The repair and merging loops also check their result counts and mark the run as
// failed if these are off. `main` prints a ratio for the merging pair alone.
#define HAVE_NANOFLANN 1
#endif

namespace {

// An indexed mesh in flat arrays: three coordinates per vertex in `pts`, three vertex indices per
// triangle in `faces`. Counts are therefore the array sizes divided by three.
struct Torus {
    std::vector<fastf_t> pts;
    std::vector<int> faces;
};

// A closed, outward torus of 2 * nu * nv triangles (major radius 3, minor radius 1).
Torus make_torus(int nu, int nv) {
    Torus t;
    // i runs around the main ring and j around the tube. Vertices are appended with j fastest, so
    // vertex (i, j) has index i * nv + j, which `id` relies on.
    for (int i = 0; i < nu; i++) {
        fastf_t u = 2 * M_PI * i / nu;
        for (int j = 0; j < nv; j++) {
            fastf_t v = 2 * M_PI * j / nv;
            t.pts.insert(t.pts.end(), {(3 + std::cos(v)) * std::cos(u), (3 + std::cos(v)) * std::sin(u),
                                       std::sin(v)});
        }
    }
    // Wrapping both indices makes the last ring and the last tube step reuse the first vertices
    // instead of duplicating them, which is what closes the surface. With nu = 1000 and nv = 500,
    // both id(1000, 0) and id(0, 500) give 0.
    auto id = [&](int i, int j) { return (i % nu) * nv + (j % nv); };
    for (int i = 0; i < nu; i++)
        for (int j = 0; j < nv; j++) {
            // The quad a, b, c, d is split along the diagonal a-c. At i = j = 0, a is about (4, 0,
            // 0), b lies towards +y and d towards +z, so the normal points to +x, away from the
            // tube. Swapping two corners would turn the faces inward.
            int a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
            t.faces.insert(t.faces.end(), {a, b, c, a, c, d});
        }
    return t;
}

const Torus &torus() {
    // The grid has 1000 * 500 = 500,000 vertices and two triangles for each of its cells.
    static const Torus t = make_torus(1000, 500);  // 1,000,000 triangles
    return t;
}

void BM_trimesh_solid2_1M(benchmark::State &state) {
    // Fetched before the loop, so building the mesh on first use is not timed.
    const Torus &t = torus();
    int nv = (int)(t.pts.size() / 3), nf = (int)(t.faces.size() / 3);
    for (auto _ : state) benchmark::DoNotOptimize(zg_trimesh_solid2(nv, nf, t.pts.data(), t.faces.data(), nullptr));
}
BENCHMARK(BM_trimesh_solid2_1M)->Unit(benchmark::kMillisecond);

void BM_trimesh_repair_1M_one_hole(benchmark::State &state) {
    const Torus &t = torus();
    // Drop the last face so that every repair stage runs and one triangular hole is filled.
    int nv = (int)(t.pts.size() / 3), nf = (int)(t.faces.size() / 3) - 1;
    for (auto _ : state) {
        int *of = nullptr, nof = 0, nop = 0;
        point_t *op = nullptr;
        int r = zg_trimesh_repair(&of, &nof, &op, &nop, t.faces.data(), nf, (const point_t *)t.pts.data(), nv,
                                  nullptr);
        // The missing triangle leaves three open edges between existing vertices, so one new face
        // closes it: 999,999 faces go in and 1,000,000 must come out.
        if (r != 0 || nof != nf + 1) state.SkipWithError("repair did not close the hole");
        // Both output arrays belong to the caller and are freed each time round, within the timed
        // body.
        zu_free(of, "zg_trimesh_repair faces");
        zu_free(op, "zg_trimesh_repair verts");
    }
}
// The iteration count is fixed at two, so the framework does not search for one.
BENCHMARK(BM_trimesh_repair_1M_one_hole)->Unit(benchmark::kMillisecond)->Iterations(2);

// 1,000,000 corner points: 250,000 distinct random points, each met four times.
const std::vector<fastf_t> &corner_points() {
    static const std::vector<fastf_t> pts = [] {
        std::mt19937_64 rng(7);
        std::uniform_real_distribution<fastf_t> d(-100, 100);
        std::vector<fastf_t> distinct(3 * 250000);
        for (fastf_t &v : distinct) v = d(rng);
        std::vector<fastf_t> all;
        all.reserve(3 * 1000000);
        std::uniform_int_distribution<size_t> pick(0, 249999);
        // Every distinct point goes in once before any random repeats. This guarantees that
        // exactly 250,000 vertices remain after merging, which both benchmarks check; random picks
        // alone could leave some points out.
        for (size_t i = 0; i < 250000; i++) all.insert(all.end(), &distinct[3 * i], &distinct[3 * i + 3]);
        // The other 750,000 entries are random copies, so a point occurs four times on average,
        // not exactly. Copies are bit-identical to their source.
        for (size_t i = 250000; i < 1000000; i++) {
            size_t k = pick(rng);
            all.insert(all.end(), &distinct[3 * k], &distinct[3 * k + 3]);
        }
        return all;
    }();
    return pts;
}

void BM_vert_tree_dedup_1M(benchmark::State &state) {
    const std::vector<fastf_t> &pts = corner_points();
    for (auto _ : state) {
        // Each iteration starts from an empty tree, so creation, growth and destruction are all
        // part of the measured time.
        zg_vert_tree *tree = zg_vert_tree_create();
        for (size_t i = 0; i < pts.size(); i += 3) zg_vert_tree_add(tree, pts[i], pts[i + 1], pts[i + 2], 1e-12);
        if (tree->vert_count != 250000) state.SkipWithError("wrong vertex count");
        zg_vert_tree_destroy(tree);
    }
}
BENCHMARK(BM_vert_tree_dedup_1M)->Unit(benchmark::kMillisecond);

#ifdef HAVE_NANOFLANN
// The data-source interface that nanoflann expects. The index keeps a reference to this object and
// reads coordinates through it by point number, so the cloud must outlive the index.
struct PointCloud {
    std::vector<fastf_t> pts;
    size_t kdtree_get_point_count() const { return pts.size() / 3; }
    fastf_t kdtree_get_pt(size_t idx, size_t dim) const { return pts[3 * idx + dim]; }
    template <class BBOX>
    bool kdtree_get_bbox(BBOX &) const {
        // Returning false tells nanoflann to work out the bounding box itself.
        return false;
    }
};

void BM_nanoflann_dedup_1M(benchmark::State &state) {
    using Index = nanoflann::KDTreeSingleIndexDynamicAdaptor<nanoflann::L2_Simple_Adaptor<fastf_t, PointCloud>,
                                                             PointCloud, 3>;
    const std::vector<fastf_t> &pts = corner_points();
    for (auto _ : state) {
        PointCloud cloud;
        cloud.pts.reserve(3 * 250000);
        // The index starts on an empty cloud and grows point by point; 10 is the maximum number of
        // points in a leaf.
        Index index(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
        for (size_t i = 0; i < pts.size(); i += 3) {
            size_t nearest = 0;
            fastf_t dist_sq = 0;
            nanoflann::KNNResultSet<fastf_t> result(1);
            result.init(&nearest, &dist_sq);
            // The size test avoids searching an index that holds nothing yet, as happens for the
            // first point.
            bool found = cloud.pts.size() > 0 &&
                         index.findNeighbors(result, &pts[i], nanoflann::SearchParams()) && result.size() > 0;
            // The L2 adaptor returns a squared distance, so 1e-12 here means 1e-6 in length. An
            // exact copy gives 0 and is skipped.
            if (found && dist_sq <= 1e-12) continue;
            size_t idx = cloud.pts.size() / 3;
            // The coordinates must be in the cloud before `addPoints`, because the index reads
            // them from there. The range of `addPoints` includes both ends, so (idx, idx) adds one
            // point.
            cloud.pts.insert(cloud.pts.end(), &pts[i], &pts[i + 3]);
            index.addPoints(idx, idx);
        }
        if (cloud.pts.size() != 3 * 250000) state.SkipWithError("wrong vertex count");
    }
}
BENCHMARK(BM_nanoflann_dedup_1M)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
#ifdef HAVE_NANOFLANN
    // Compiled only with the peer present, since its benchmark does not exist otherwise.
    reporter.PrintRatio("vertex dedup 1M: vert_tree vs nanoflann", "BM_vert_tree_dedup_1M",
                        "BM_nanoflann_dedup_1M");
#endif
    benchmark::Shutdown();
    return 0;
}

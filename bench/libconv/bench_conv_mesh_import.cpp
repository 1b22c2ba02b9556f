// Mesh import: a torus of 1000 x 1000 quads written as binary STL and as little-endian PLY, read
// by "STL Reader --binary" and "PLY Reader" and, beside them, by the Asset Importer (joining
// identical vertices for STL, with no post-processing for PLY). The STL tree case times the vertex
// tree alone asked for all six million corners in file order, which the reader's hashes spare it.
// Each case runs once per repetition; the fastest runs' ratios to the peer are printed at the end.

#include <benchmark/benchmark.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <conv/gcv.h>
#include <zg/vert_tree.h>
#include <zu/log.h>

#include "conv_read.h"
#include "ratio_reporter.h"

namespace {

// With 1000 there are a million points, a million quads, two million triangles and six million
// triangle corners.
constexpr int kN = 1000;  // quads around each of the torus' two circles

struct Torus {
    // Three consecutive floats per point, the precision that both file formats written below
    // store.
    std::vector<float> points;  // kN x kN points
    // Four zero-based point indices per quad, in order around its edge. PLY writes them as they
    // are; STL and the tree case split them into triangles.
    std::vector<uint32_t> quads;
};

// Computed once on first use, then shared by both file writers and the tree case.
const Torus &torus() {
    static Torus t = [] {
        Torus out;
        const double R = 100, r = 30;
        for (int i = 0; i < kN; ++i)
            for (int j = 0; j < kN; ++j) {
                const double u = 2 * M_PI * i / kN, v = 2 * M_PI * j / kN;
                out.points.push_back(static_cast<float>((R + r * cos(v)) * cos(u)));
                out.points.push_back(static_cast<float>((R + r * cos(v)) * sin(u)));
                out.points.push_back(static_cast<float>(r * sin(v)));
            }
        for (int i = 0; i < kN; ++i)
            for (int j = 0; j < kN; ++j) {
                // Point (i, j) has index i * kN + j, and the remainder joins the last ring and
                // column to the first. The last quad becomes a = 999999, b = 999, c = 0, d =
                // 999000.
                const uint32_t a = i * kN + j, b = ((i + 1) % kN) * kN + j;
                const uint32_t c = ((i + 1) % kN) * kN + (j + 1) % kN, d = i * kN + (j + 1) % kN;
                out.quads.insert(out.quads.end(), {a, b, c, d});
            }
        return out;
    }();
    return t;
}

// The file is written on the first call, and later calls only return its name. Benchmarks call it
// before their timed loops, which keeps the writing out of the results.
std::string stl_path() {
    static const std::string path = [] {
        const std::string p = "/tmp/bench_conv_torus_" + std::to_string(getpid()) + ".stl";
        const Torus &t = torus();
        FILE *fp = fopen(p.c_str(), "wb");
        // The initialiser zeroes the rest of the array, so all 80 header bytes are defined when
        // written.
        char header[80] = "torus";
        fwrite(header, 1, 80, fp);
        // Two triangles per quad: 4,000,000 indices / 4 * 2 = 2,000,000. The count must equal the
        // records that follow, giving a file of 84 + 50 * 2,000,000 = 100,000,084 bytes.
        const uint32_t n = static_cast<uint32_t>(t.quads.size() / 4 * 2);
        fwrite(&n, 4, 1, fp);
        for (size_t q = 0; q < t.quads.size(); q += 4) {
            const uint32_t tris[2][3] = {{t.quads[q], t.quads[q + 1], t.quads[q + 2]},
                                         {t.quads[q], t.quads[q + 2], t.quads[q + 3]}};
            for (const auto &tri : tris) {
                // Twelve floats: a normal, left at zero, then three corners.
                float rec[12] = {0, 0, 0};
                // Copies the 12 bytes of one point. Corner k starts at float 3 + 3 * k, so the
                // last one fills floats 9 to 11.
                for (int k = 0; k < 3; ++k) memcpy(&rec[3 + 3 * k], &t.points[3 * tri[k]], 12);
                fwrite(rec, 4, 12, fp);
                // Written apart from the floats because a record is exactly 48 + 2 bytes; a struct
                // holding both would normally be padded to 52.
                const uint16_t attr = 0;
                fwrite(&attr, 2, 1, fp);
            }
        }
        fclose(fp);
        return p;
    }();
    return path;
}

// Unlike the STL file, this one keeps shared points and whole quads, so it holds a million
// vertices and a million four-sided faces.
std::string ply_path() {
    static const std::string path = [] {
        const std::string p = "/tmp/bench_conv_torus_" + std::to_string(getpid()) + ".ply";
        const Torus &t = torus();
        FILE *fp = fopen(p.c_str(), "wb");
        // The header fixes the binary layout: 12 bytes per vertex, then 17 per face, made of a
        // one-byte count and four 4-byte indices. The writes below must match it in type and
        // order.
        fprintf(fp, "ply\nformat binary_little_endian 1.0\nelement vertex %zu\nproperty float x\nproperty float y\n"
                    "property float z\nelement face %zu\nproperty list uchar int vertex_indices\nend_header\n",
                t.points.size() / 3, t.quads.size() / 4);
        fwrite(t.points.data(), 4, t.points.size(), fp);
        for (size_t q = 0; q < t.quads.size(); q += 4) {
            const unsigned char four = 4;
            fwrite(&four, 1, 1, fp);
            // The indices are unsigned here but declared int in the header. The largest is
            // 999,999, so the bytes are the same.
            fwrite(&t.quads[q], 4, 4, fp);
        }
        fclose(fp);
        return p;
    }();
    return path;
}

using conv_bench::read_with;

void BM_StlReader(benchmark::State &state) {
    const std::string p = stl_path();
    read_with(state, "STL Reader", p, {"--binary"});
}

void BM_PlyReader(benchmark::State &state) {
    const std::string p = ply_path();
    read_with(state, "PLY Reader", p, {});
}

// The importer owns the scene and frees it when the iteration ends, so construction and release
// are both timed.
void BM_AssimpStl(benchmark::State &state) {
    const std::string p = stl_path();
    for (auto _ : state) {
        Assimp::Importer importer;
        // STL repeats every corner, so without this step the peer would keep six million separate
        // vertices.
        const aiScene *scene = importer.ReadFile(p, aiProcess_JoinIdenticalVertices);
        if (!scene) state.SkipWithError("assimp failed");
        benchmark::DoNotOptimize(scene);
    }
}

void BM_AssimpPly(benchmark::State &state) {
    const std::string p = ply_path();
    for (auto _ : state) {
        Assimp::Importer importer;
        // No flags, so the quads are not asked to be triangulated.
        const aiScene *scene = importer.ReadFile(p, 0);
        if (!scene) state.SkipWithError("assimp failed");
        benchmark::DoNotOptimize(scene);
    }
}

// Every corner of every triangle added to a vertex tree in file order.
void BM_StlTreeAlone(benchmark::State &state) {
    const Torus &t = torus();
    // Flattened before the loop to 18,000,000 doubles, so the timed part does no index lookups.
    // The corner order 0, 1, 2, 0, 2, 3 matches the triangles in the STL file.
    std::vector<double> corners;
    for (size_t q = 0; q < t.quads.size(); q += 4)
        for (int k : {0, 1, 2, 0, 2, 3})
            for (int a = 0; a < 3; ++a) corners.push_back(t.points[3 * t.quads[q + k] + a]);
    for (auto _ : state) {
        // A new tree per iteration, so no run finds vertices left by an earlier one. Its
        // destruction is timed too.
        zg_vert_tree *tree = zg_vert_tree_create();
        for (size_t i = 0; i < corners.size(); i += 3)
            benchmark::DoNotOptimize(zg_vert_tree_add(tree, corners[i], corners[i + 1], corners[i + 2], 2.5e-7));
        zg_vert_tree_destroy(tree);
    }
}

BENCHMARK(BM_StlReader)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_StlTreeAlone)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_AssimpStl)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PlyReader)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_AssimpPly)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    // Suffix the library adds for the iteration and repetition settings above; it must follow any
    // change to them.
    const char *const kRuns = "/iterations:1/repeats:3";
    for (const char *format : {"Stl", "Ply"}) {
        // For "Stl" this looks up "BM_StlReader/iterations:1/repeats:3", and the next line
        // "BM_AssimpStl" with the same suffix. Benchmark names must keep this pattern; the tree
        // case stays outside it.
        const double ours = rep.real_time(std::string("BM_") + format + "Reader" + kRuns);
        const double peer = rep.real_time(std::string("BM_Assimp") + format + kRuns);
        if (ours > 0 && peer > 0) printf("%s reader / assimp = %.3f (target 1.5)\n", format, ours / peer);
    }
    benchmark::Shutdown();
    // The calls supply the names to delete. If no selected case used a file, the call creates it
    // first and it is then removed.
    unlink(stl_path().c_str());
    unlink(ply_path().c_str());
    return 0;
}

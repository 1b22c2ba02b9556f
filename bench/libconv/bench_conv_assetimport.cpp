// Asset Importer reader: a torus of 1000 x 1000 quads written as one OBJ group of two million
// triangles, read by "Assetimport Reader" into a fresh context and, beside it, by assimp alone
// with the reader's post-processing flags and property store: the import the reader wraps, and
// the floor under its time. The records the reader must write impose the closure test of every
// mesh (solid or plate): the import with that test alone is the floor of the reader's own work.
// Each case runs once per repetition.

#include <assimp/cimport.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <conv/gcv.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <zg/trimesh.h>
#include <zu/log.h>

#include "conv_read.h"
#include "ratio_reporter.h"

#include <string>
#include <vector>

namespace {

constexpr int kN = 1000;  // quads around each of the torus' two circles

std::string obj_path() {
    static const std::string path = [] {
        const std::string p = "/tmp/bench_conv_assetimport_" + std::to_string(getpid()) + ".obj";
        FILE *fp = fopen(p.c_str(), "wb");
        fprintf(fp, "g torus\n");
        const double R = 100, r = 30;
        for (int i = 0; i < kN; ++i)
            for (int j = 0; j < kN; ++j) {
                const double u = 2 * M_PI * i / kN, v = 2 * M_PI * j / kN;
                fprintf(fp, "v %.6f %.6f %.6f\n", (R + r * cos(v)) * cos(u), (R + r * cos(v)) * sin(u), r * sin(v));
            }
        for (int i = 0; i < kN; ++i)
            for (int j = 0; j < kN; ++j) {
                const int a = i * kN + j + 1, b = ((i + 1) % kN) * kN + j + 1;
                const int c = ((i + 1) % kN) * kN + (j + 1) % kN + 1, d = i * kN + (j + 1) % kN + 1;
                fprintf(fp, "f %d %d %d\nf %d %d %d\n", a, b, c, a, c, d);
            }
        fclose(fp);
        return p;
    }();
    return path;
}

void BM_AssetimportReader(benchmark::State &state) { conv_bench::read_with(state, "Assetimport Reader", obj_path(), {}); }

void BM_AssimpImport(benchmark::State &state) {
    const std::string p = obj_path();
    for (auto _ : state) {
        aiPropertyStore *store = aiCreatePropertyStore();
        aiSetImportPropertyInteger(store, "PP_SBP_REMOVE", 3);
        const aiScene *scene = aiImportFileExWithProperties(p.c_str(), 0x378ECB, nullptr, store);
        if (!scene) state.SkipWithError("assimp failed");
        benchmark::DoNotOptimize(scene);
        aiReleaseImport(scene);
        aiReleasePropertyStore(store);
    }
}

void BM_AssimpImportAndClosure(benchmark::State &state) {
    const std::string p = obj_path();
    for (auto _ : state) {
        aiPropertyStore *store = aiCreatePropertyStore();
        aiSetImportPropertyInteger(store, "PP_SBP_REMOVE", 3);
        const aiScene *scene = aiImportFileExWithProperties(p.c_str(), 0x378ECB, nullptr, store);
        if (!scene) {
            state.SkipWithError("assimp failed");
            break;
        }
        int open = 0;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
            const aiMesh *mesh = scene->mMeshes[m];
            std::vector<double> v(3 * mesh->mNumVertices);
            for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
                v[3 * i] = mesh->mVertices[i].x;
                v[3 * i + 1] = mesh->mVertices[i].y;
                v[3 * i + 2] = mesh->mVertices[i].z;
            }
            std::vector<int> f(3 * mesh->mNumFaces);
            for (unsigned i = 0; i < mesh->mNumFaces; ++i)
                for (int k = 0; k < 3; ++k) f[3 * i + k] = static_cast<int>(mesh->mFaces[i].mIndices[k]);
            open += zg_trimesh_solid(static_cast<int>(mesh->mNumVertices), static_cast<int>(mesh->mNumFaces), v.data(),
                                     f.data(), nullptr);
        }
        benchmark::DoNotOptimize(open);
        aiReleaseImport(scene);
        aiReleasePropertyStore(store);
    }
}

}  // namespace

BENCHMARK(BM_AssetimportReader)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_AssimpImport)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_AssimpImportAndClosure)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
int main(int argc, char **argv) {
    return run_benchmarks_and_print(argc, argv, [](const RatioReporter &rep) {
        // CPU times, the fastest of the repetitions: on a shared machine the wall clock of a run
        // is partly other work's.
        const double ours = rep.cpu_time("BM_AssetimportReader/iterations:1/repeats:3");
        const double import = rep.cpu_time("BM_AssimpImport/iterations:1/repeats:3");
        const double floor = rep.cpu_time("BM_AssimpImportAndClosure/iterations:1/repeats:3");
        if (ours > 0 && import > 0) printf("Assetimport reader / assimp import = %.3f\n", ours / import);
        if (ours > 0 && floor > 0) printf("Assetimport reader / its floor = %.3f (target 1.1)\n", ours / floor);
        unlink(obj_path().c_str());
    });
}

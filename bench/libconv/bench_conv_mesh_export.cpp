// Mesh writers: a BoT torus of 400 x 400 quads in one region written by "STL Writer" (binary)
// from the BoT's own triangles, beside assimp's binary STL exporter writing the same triangles
// from a scene made for it (the peer, and the floor of the work); and a 1 x 2 x 3 mm box
// sampled by marching cubes at the default tolerances and written by "Assetimport Writer".
// Each case runs once per repetition.

#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <conv/gcv.h>
#include <dbwrite/wdb.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/wdb.h>
#include <unistd.h>
#include <zu/log.h>

#include <assimp/Exporter.hpp>
#include "ratio_reporter.h"
#include <string>
#include <vector>

namespace {

// With 400 the mesh has 160,000 vertices and 320,000 triangles. Vertex numbers, wrap-around and
// triangle counts all follow from this value, so it can be changed alone.
constexpr int kN = 400;  // quads around each of the torus' two circles

// Flat arrays: three doubles per vertex and three zero-based vertex indices per triangle, which is
// why both sizes are divided by 3 wherever counts are needed.
struct Torus {
    std::vector<double> vertices;
    std::vector<int> faces;
};

// Built on the first call and shared afterwards. The STL cases call it before their loops, so
// generating the mesh is not part of the measured time.
const Torus &torus() {
    static const Torus t = [] {
        Torus m;
        const double R = 100, r = 30;
        for (int i = 0; i < kN; ++i)
            for (int j = 0; j < kN; ++j) {
                const double u = 2 * M_PI * i / kN, v = 2 * M_PI * j / kN;
                // Vertex (i, j) lands at index i * kN + j. The face loop below computes its
                // indices from that order, so the two loops must keep the same nesting.
                m.vertices.insert(m.vertices.end(), {(R + r * cos(v)) * cos(u),
                                                     (R + r * cos(v)) * sin(u), r * sin(v)});
            }
        for (int i = 0; i < kN; ++i)
            for (int j = 0; j < kN; ++j) {
                // The remainder closes the surface in both directions without duplicate vertices.
                // For the last quad, i = j = 399, the corners are a = 159999, b = 399, c = 0 and d
                // = 159600.
                const int a = i * kN + j, b = ((i + 1) % kN) * kN + j;
                const int c = ((i + 1) % kN) * kN + (j + 1) % kN, d = i * kN + (j + 1) % kN;
                // The quad is split along its a-c diagonal, and both triangles run around it in
                // the same direction.
                m.faces.insert(m.faces.end(), {a, b, c, a, c, d});
            }
        return m;
    }();
    return t;
}

// The process id keeps simultaneous runs apart. Cases with the same extension share one path, so
// each removes its file when it ends.
std::string scratch(const char *ext) {
    return "/tmp/bench_conv_mesh_export_" + std::to_string(getpid()) + ext;
}

// Log hook that drops what it is given. It is registered and removed with the same function and
// null data pair.
int quiet(void *, void *) {
    return 0;
}

// Linear search by exact name in the context's filter list, so the context must be initialised
// first. Returns null when no name matches, which run_writer turns into a benchmark error.
const gcv_filter *filter(gcv_context *ctx, const char *name) {
    const zu_ptbl *table = gcv_list_filters(ctx);
    for (int64_t i = 0; i < table->count; ++i) {
        auto *f = static_cast<const gcv_filter *>(ZU_PTBL_GET(table, i));
        if (strcmp(f->name, name) == 0) return f;
    }
    return nullptr;
}

// Wraps one solid, given by name, in a region of its own. The list head has to be initialised
// before a member is linked into it.
void add_region(rt_wdb *w, const char *solid, const char *region) {
    zu_list members;
    ZU_LIST_INIT(&members);
    mk_addmember(solid, &members, nullptr, WMOP_UNION);
    mk_comb(w, region, &members, 1, nullptr, nullptr, nullptr, 1000, 0, 1, 100, 0, 0, 0);
}

// Runs the writer on a database made by `fill`, once per iteration.
template <class Fill>
void run_writer(benchmark::State &state, const char *writer, const gcv_opts &opts, const char *ext,
                std::vector<const char *> args, Fill fill) {
    const std::string out = scratch(ext);
    zu_log_add_hook(quiet, nullptr);
    gcv_context ctx;
    gcv_context_init(&ctx);
    // The database is filled once, ahead of the timed loop, so only the export is measured.
    fill(wdb_dbopen(ctx.dbip, RT_WDB_TYPE_DB_INMEM));
    const gcv_filter *f = filter(&ctx, writer);
    for (auto _ : state) {
        // The null test comes first, so a missing filter never reaches gcv_execute. Each iteration
        // writes to the same output path.
        if (!f || gcv_execute(&ctx, f, &opts, args.size(), args.data(), out.c_str()) != 1) {
            state.SkipWithError("export failed");
            // SkipWithError does not leave a range-based loop by itself, so the break is required.
            break;
        }
    }
    // Reached after success and failure alike, because the loop is left by break and not by
    // return.
    gcv_context_destroy(&ctx);
    zu_log_delete_hook(quiet, nullptr);
    unlink(out.c_str());
}

void BM_StlWriterBotRegion(benchmark::State &state) {
    gcv_opts opts;
    gcv_opts_default(&opts);
    const Torus &t = torus();
    // The lambda may capture the torus by reference: run_writer calls it before returning, and the
    // torus is static.
    run_writer(state, "STL Writer", opts, ".stl", {"--binary"}, [&](rt_wdb *w) {
        mk_bot(w, "torus.s", 2, 2, 0, t.vertices.size() / 3, t.faces.size() / 3, t.vertices.data(),
               t.faces.data(), nullptr, nullptr);
        add_region(w, "torus.s", "torus.r");
    });
    state.counters["triangles"] = static_cast<double>(t.faces.size() / 3);
}

// The scene is built inside the loop, so its allocations, the narrowing to float and its
// destruction count towards the peer's time along with the export.
void BM_AssimpStlExport(benchmark::State &state) {
    const Torus &t = torus();
    const std::string out = scratch(".stl");
    for (auto _ : state) {
        aiScene scene;
        scene.mRootNode = new aiNode();
        scene.mRootNode->mNumMeshes = 1;
        // A node refers to meshes by their index in the scene's mesh array, here the single entry
        // 0.
        scene.mRootNode->mMeshes = new unsigned[1]{0};
        auto *mesh = new aiMesh();
        mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
        mesh->mNumVertices = static_cast<unsigned>(t.vertices.size() / 3);
        // The aiMesh destructor releases this array with delete[], so it must come from new[]. The
        // same goes for the faces and their index arrays.
        mesh->mVertices = new aiVector3D[mesh->mNumVertices];
        for (unsigned i = 0; i < mesh->mNumVertices; ++i)
            mesh->mVertices[i] = aiVector3D(static_cast<float>(t.vertices[3 * i]),
                                            static_cast<float>(t.vertices[3 * i + 1]),
                                            static_cast<float>(t.vertices[3 * i + 2]));
        mesh->mNumFaces = static_cast<unsigned>(t.faces.size() / 3);
        mesh->mFaces = new aiFace[mesh->mNumFaces];
        for (unsigned i = 0; i < mesh->mNumFaces; ++i) {
            mesh->mFaces[i].mNumIndices = 3;
            mesh->mFaces[i].mIndices = new unsigned[3]{static_cast<unsigned>(t.faces[3 * i]),
                                                       static_cast<unsigned>(t.faces[3 * i + 1]),
                                                       static_cast<unsigned>(t.faces[3 * i + 2])};
        }
        scene.mNumMeshes = 1;
        // The scene takes ownership of the mesh and of the pointer array, and frees both when it
        // goes out of scope at the end of the iteration.
        scene.mMeshes = new aiMesh *[1] { mesh };
        // The mesh keeps its default material index 0, so one material has to exist for it to
        // refer to.
        scene.mNumMaterials = 1;
        scene.mMaterials = new aiMaterial *[1] { new aiMaterial() };
        Assimp::Exporter exporter;
        // In assimp "stlb" selects binary STL, while plain "stl" would write text and make the
        // comparison unequal.
        if (exporter.Export(&scene, "stlb", out, 0) != AI_SUCCESS)
            state.SkipWithError("assimp failed");
    }
    unlink(out.c_str());
    state.counters["triangles"] = static_cast<double>(t.faces.size() / 3);
}

void BM_MarchingCubesBox(benchmark::State &state) {
    gcv_opts opts;
    gcv_opts_default(&opts);
    // Set after the defaults are filled in, since the call above would otherwise overwrite it.
    opts.tessellation_algorithm = GCV_TESS_MARCHING_CUBES;
    run_writer(state, "Assetimport Writer", opts, ".stl", {}, [](rt_wdb *w) {
        const point_t lo = {0, 0, 0}, hi = {1, 2, 3};
        mk_rpp(w, "box.s", lo, hi);
        add_region(w, "box.s", "box.r");
    });
}

}  // namespace

// One iteration and three repetitions give the run name the suffix "/iterations:1/repeats:3". The
// lookups in main spell it out, so both must change together.
BENCHMARK(BM_StlWriterBotRegion)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_AssimpStlExport)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_MarchingCubesBox)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
int main(int argc, char **argv) {
    return run_benchmarks_and_print(argc, argv, [](const RatioReporter &rep) {
        // CPU times, the fastest of the repetitions: the writes' wall clock on a shared machine
        // is mostly other work's.
        const double ours = rep.cpu_time("BM_StlWriterBotRegion/iterations:1/repeats:3");
        const double peer = rep.cpu_time("BM_AssimpStlExport/iterations:1/repeats:3");
        // Printed only when both times are positive, which also rules out division by zero. For
        // example, 30 ms against 25 ms gives 1.200, and values below 1 mean the STL writer is
        // faster.
        if (ours > 0 && peer > 0) printf("STL writer / assimp binary STL = %.3f (target 1.0)\n", ours / peer);
    });
}

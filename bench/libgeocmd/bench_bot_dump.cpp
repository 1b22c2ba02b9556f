// The mesh dump's binary STL, OBJ and GLB writers on one BoT of 10^6 triangles, beside the Asset
// Importer exporting an aiScene of the same arrays to "stlb", "obj" and "glb2". Throughput is
// the size of each side's own file per second; the ratios (ours / theirs, time) are printed at
// the end.

#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <geocmd/ged.h>
#include <sys/stat.h>
#include <unistd.h>

#include <assimp/Exporter.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bot_dump.h"

namespace {

constexpr int kCols = 1000, kRows = 500;  // 2 * 1000 * 500 = 10^6 triangles

// Flat arrays shared by both sides: three doubles per vertex, 1001 * 501 = 501,501 vertices, and
// three indices per triangle, 3,000,000 in all. Vertices go row by row, which the index arithmetic
// below relies on.
struct Grid {
    std::vector<double> v;
    std::vector<int> f;
    Grid() {
        for (int r = 0; r <= kRows; ++r)
            for (int c = 0; c <= kCols; ++c)
                v.insert(v.end(),
                         {c * 0.37, r * 0.41, std::sin(c * 0.05) * std::cos(r * 0.07) * 3});
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) {
                // Corners of one cell, a and b on this row, d and e on the next. For r = 1, c = 2
                // they are 1003, 1004, 2004 and 2005, giving triangles (1003, 1004, 2005) and
                // (1003, 2005, 2004). Both run counter-clockwise seen from +z, in keeping with
                // RT_BOT_CCW.
                const int a = r * (kCols + 1) + c, b = a + 1, d = a + kCols + 1, e = d + 1;
                f.insert(f.end(), {a, b, e, a, e, d});
            }
    }
};

const Grid &grid() {
    static const Grid g;
    return g;
}

// The result borrows the grid's arrays and copies nothing. The const_casts only satisfy the field
// types: the grid is a const object, so nothing may write to or free these arrays through the bot,
// and the grid must outlive it.
rt_bot_internal bot_of(const Grid &g) {
    rt_bot_internal bot{};
    bot.magic = RT_BOT_INTERNAL_MAGIC;
    bot.bot_mode = RT_BOT_SOLID;
    bot.orientation = RT_BOT_CCW;
    bot.num_vertices = g.v.size() / 3;
    bot.vertices = const_cast<double *>(g.v.data());
    bot.num_faces = g.f.size() / 3;
    bot.faces = const_cast<int *>(g.f.data());
    return bot;
}

// One scene holding the grid, built once and exported by every assimp run.
aiScene *scene_of(const Grid &g) {
    // The scene's destructor deletes its nodes, materials and meshes, so each part is allocated
    // with new and handed over to it.
    auto *scene = new aiScene;
    scene->mRootNode = new aiNode("root");
    scene->mRootNode->mNumMeshes = 1;
    // Nodes refer to meshes by index into mMeshes, so 0 means the single mesh stored at the end.
    scene->mRootNode->mMeshes = new unsigned[1]{0};
    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial *[1] { new aiMaterial };
    auto *mesh = new aiMesh;
    mesh->mName = "grid";
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mMaterialIndex = 0;
    mesh->mNumVertices = static_cast<unsigned>(g.v.size() / 3);
    // Coordinates are narrowed to ai_real, which is float unless the library is built for double
    // precision.
    mesh->mVertices = new aiVector3D[mesh->mNumVertices];
    for (unsigned i = 0; i < mesh->mNumVertices; ++i)
        mesh->mVertices[i] =
            aiVector3D(static_cast<ai_real>(g.v[3 * i]), static_cast<ai_real>(g.v[3 * i + 1]),
                       static_cast<ai_real>(g.v[3 * i + 2]));
    mesh->mNumFaces = static_cast<unsigned>(g.f.size() / 3);
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    // Each face owns a separate index array, which means a million small allocations. They happen
    // before timing starts, because theirs() builds the scene ahead of its call to timed().
    for (unsigned i = 0; i < mesh->mNumFaces; ++i) {
        mesh->mFaces[i].mNumIndices = 3;
        mesh->mFaces[i].mIndices = new unsigned[3]{static_cast<unsigned>(g.f[3 * i]),
                                                   static_cast<unsigned>(g.f[3 * i + 1]),
                                                   static_cast<unsigned>(g.f[3 * i + 2])};
    }
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh *[1] { mesh };
    return scene;
}

// The directory is made once per process, with mkdtemp filling in the X characters, and later
// calls only add a file name to it.
std::string scratch(const std::string &name) {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/bench_bot_dump_XXXXXX";
        return std::string(mkdtemp(tmpl));
    }();
    return dir + "/" + name;
}

size_t file_size(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

// Shortest time in seconds for each key, such as "ours.stl" or "assimp.stl". The runs fill it and
// main reads it after they have finished.
std::map<std::string, double> &best() {
    static std::map<std::string, double> b;
    return b;
}

// Clocks only the work itself and reports it by SetIterationTime, so each benchmark using this
// must be registered with UseManualTime. The file size is read after the loop, on the
// understanding that each iteration writes the same file again.
template <typename F>
void timed(benchmark::State &state, const std::string &key, const std::string &path, F &&work) {
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        // The first iteration inserts the key and later ones replace it only when faster: 120, 100
        // and 110 ms leave 0.100.
        auto it = best().find(key);
        if (it == best().end() || s < it->second) best()[key] = s;
    }
    const size_t bytes = file_size(path);
    // A binary STL has an 84-byte head and 50 bytes per triangle, so this mesh gives 50,000,084
    // bytes, counted once per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

ged *context() {
    static ged *g = ged_open("inmem", "0x0", 0);
    return g;
}

void ours(benchmark::State &state, int type) {
    const Grid &g = grid();
    rt_bot_internal bot = bot_of(g);
    // Indexed by the output type, so it holds only while GLB, OBJ and STL have the values 2, 4 and
    // 6. The extension is also part of the key that main looks up, so a wrong entry would lose the
    // ratio as well.
    static const char *const kExt[] = {"", "", ".glb", "", ".obj", "", ".stl"};
    const std::string path = scratch(std::string("ours") + kExt[type]);
    timed(state, std::string("ours") + kExt[type], path, [&] {
        // A fresh state for each iteration puts set-up, writing and clean-up inside the clock,
        // just as the other side constructs a new Exporter each time.
        bot_dump_state d;
        bot_dump_state_init(&d, context());
        d.output_type = type;
        if (type == BOT_DUMP_STL) {
            d.binary = 1;
            stl_setup(&d, path.c_str());
            d.total_faces = static_cast<int>(bot.num_faces);
            stl_write_bot_binary(&d, &bot, d.fd);
            stl_finish(&d);
        } else if (type == BOT_DUMP_OBJ) {
            d.materials = 0;
            obj_setup(&d, path.c_str(), 0);
            obj_write_bot(&d, &bot, d.fp, "grid");
            obj_finish(&d);
        } else {
            // Any type other than STL and OBJ arrives here; the wrappers below pass only
            // BOT_DUMP_GLB.
            d.binary = 1;
            gltf_setup(&d, path.c_str());
            gltf_add_bot(&d, &bot, "grid");
            gltf_write(&d);
        }
        bot_dump_state_free(&d);
    });
}

void theirs(benchmark::State &state, const char *format, const char *ext) {
    // Built on the first call and shared by the three formats, so converting the grid is not part
    // of any export time.
    static aiScene *scene = scene_of(grid());
    const std::string path = scratch(std::string("assimp") + ext);
    timed(state, std::string("assimp") + ext, path, [&] {
        Assimp::Exporter exporter;
        if (exporter.Export(scene, format, path) != AI_SUCCESS)
            state.SkipWithError(exporter.GetErrorString());
    });
}

void BM_OursStlBinary(benchmark::State &s) {
    ours(s, BOT_DUMP_STL);
}
void BM_AssimpStlBinary(benchmark::State &s) {
    theirs(s, "stlb", ".stl");
}
void BM_OursObj(benchmark::State &s) {
    ours(s, BOT_DUMP_OBJ);
}
void BM_AssimpObj(benchmark::State &s) {
    theirs(s, "obj", ".obj");
}
void BM_OursGlb(benchmark::State &s) {
    ours(s, BOT_DUMP_GLB);
}
void BM_AssimpGlb(benchmark::State &s) {
    theirs(s, "glb2", ".glb");
}

}  // namespace

// The measured time is the one handed over by timed(), and three iterations give best() three
// samples to choose from.
BENCHMARK(BM_OursStlBinary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AssimpStlBinary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OursObj)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AssimpObj)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OursGlb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AssimpGlb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Time ratios, ours over the Asset Importer's (targets: STL 1.0, OBJ and GLB 1.5).
    for (const char *ext : {".stl", ".obj", ".glb"}) {
        // Both keys must match those built in ours() and theirs(), a prefix followed by the
        // extension with its dot.
        const auto o = best().find(std::string("ours") + ext),
                   a = best().find(std::string("assimp") + ext);
        // A command-line filter may leave out either side, and then there is no ratio to print.
        if (o == best().end() || a == best().end()) continue;
        // ext + 1 skips the dot, so ".stl" prints as "stl". Stored seconds become milliseconds,
        // and 0.120 against 0.100 prints a ratio of 1.20.
        std::printf("%s: ours %.1f ms, Asset Importer %.1f ms, ratio %.2f\n", ext + 1,
                    o->second * 1e3, a->second * 1e3, o->second / a->second);
    }
    return 0;
}

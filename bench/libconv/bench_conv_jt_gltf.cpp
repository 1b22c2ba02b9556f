// JT and glTF readers. glTF: "GLTF Reader" into a fresh context beside assimp importing the same
// file (triangulated, as the reader writes triangles) on two files: a torus of 1000 x 1000 quads
// (two million triangles) as one indexed binary glTF written here, and the 2CylinderEngine model
// of assimp-testmodels (skipped when the package is absent). JT: "JT Reader" on a version-8 file
// of the same torus as 1000 deflated triangle strips written here (assimp reads no JT: no peer).
// Each case runs once per repetition.

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <conv/gcv.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zu/log.h>

#include <string>
#include <vector>

#include "conv_read.h"
#include "jt_bytes.h"
#include "ratio_reporter.h"

namespace {

constexpr int kN = 1000;  // quads around each of the torus' two circles
const char kEngine[] = "/usr/share/assimp/models/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb";

void torus_point(int i, int j, float *p) {
    const double R = 100, r = 30, u = 2 * M_PI * (i % kN) / kN, v = 2 * M_PI * (j % kN) / kN;
    p[0] = float((R + r * cos(v)) * cos(u));
    p[1] = float((R + r * cos(v)) * sin(u));
    p[2] = float(r * sin(v));
}

// The files written here, removed at the end of the run.
std::vector<std::string> &made() {
    static std::vector<std::string> paths;
    return paths;
}

void write_file(const std::string &path, const std::string &bytes) {
    made().push_back(path);
    FILE *fp = fopen(path.c_str(), "wb");
    if (fp) {
        fwrite(bytes.data(), 1, bytes.size(), fp);
        fclose(fp);
    }
}

template <class T>
void append(std::string &s, const T &v) {
    s.append(reinterpret_cast<const char *>(&v), sizeof v);
}

// The torus as a binary glTF: one mesh of float positions and 32-bit indices.
const std::string &glb_path() {
    static const std::string path = [] {
        const std::string p = "/tmp/bench_conv_jt_gltf_" + std::to_string(getpid()) + ".glb";
        std::string bin;
        float pt[3];
        for (int i = 0; i < kN; ++i)
            for (int j = 0; j < kN; ++j) {
                torus_point(i, j, pt);
                for (float f : pt) append(bin, f);
            }
        const size_t positions = bin.size();
        for (int i = 0; i < kN; ++i)
            for (int j = 0; j < kN; ++j) {
                const uint32_t a = uint32_t(i * kN + j), b = uint32_t(((i + 1) % kN) * kN + j);
                const uint32_t c = uint32_t(((i + 1) % kN) * kN + (j + 1) % kN), d = uint32_t(i * kN + (j + 1) % kN);
                for (uint32_t k : {a, b, c, a, c, d}) append(bin, k);
            }
        std::string json = R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":)" + std::to_string(bin.size()) +
                           R"(}],"bufferViews":[{"buffer":0,"byteLength":)" + std::to_string(positions) +
                           R"(},{"buffer":0,"byteOffset":)" + std::to_string(positions) + R"(,"byteLength":)" +
                           std::to_string(bin.size() - positions) +
                           R"(}],"accessors":[{"bufferView":0,"componentType":5126,"count":)" + std::to_string(kN * kN) +
                           R"(,"type":"VEC3","min":[-130,-130,-30],"max":[130,130,30]},{"bufferView":1,"componentType":5125,"count":)" +
                           std::to_string(6 * kN * kN) +
                           R"(,"type":"SCALAR"}],"meshes":[{"name":"torus","primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
                           R"("nodes":[{"name":"torus","mesh":0}],"scene":0,"scenes":[{"nodes":[0]}]})";
        json.resize((json.size() + 3) / 4 * 4, ' ');
        std::string glb = "glTF";
        append(glb, uint32_t(2));
        append(glb, uint32_t(12 + 8 + json.size() + 8 + bin.size()));
        append(glb, uint32_t(json.size()));
        glb += "JSON" + json;
        append(glb, uint32_t(bin.size()));
        glb += std::string("BIN\0", 4) + bin;
        write_file(p, glb);
        return p;
    }();
    return path;
}

// The torus as a version-8 JT file: one tri-strip element of kN strips, each running around the
// tube between two neighbouring rings, its vertex records deflated.
const std::string &jt_path() {
    static const std::string path = [] {
        const std::string p = "/tmp/bench_conv_jt_gltf_" + std::to_string(getpid()) + ".jt";
        const bool le = true;
        const uint32_t per_strip = 2 * (kN + 1);
        jt_test::Bytes b(le);
        b.u16(1), b.u32(0), b.u8(0), b.u8(0), b.u8(0), b.u8(0);
        b.u16(1), b.u16(1), b.u8(0), b.u8(0), b.u8(0), b.u8(0), b.u8(0), b.u8(0), b.u8(0);
        // Strip boundaries, in floats, as Stride1 residuals: four starts, then no change.
        b.u8(0), b.u32(kN + 1);
        for (uint32_t k = 0; k <= uint32_t(kN); ++k) b.u32(k < 4 ? k * 3 * per_strip : 0);
        std::string verts;
        float pt[3];
        for (int i = 0; i < kN; ++i)
            for (int j = 0; j <= kN; ++j)
                for (int ring : {i, i + 1}) {
                    torus_point(ring, j, pt);
                    for (float f : pt) append(verts, f);
                }
        std::vector<Bytef> packed(compressBound(uLong(verts.size())));
        uLongf n = packed.size();
        compress(packed.data(), &n, reinterpret_cast<const Bytef *>(verts.data()), uLong(verts.size()));
        b.u32(uint32_t(verts.size())), b.u32(uint32_t(n));
        b.raw(std::string(packed.begin(), packed.begin() + long(n)));
        write_file(p, jt_test::jt_file(8, le, {jt_test::Segment{7, {jt_test::element(le, 8, 0xAB, 0, b.s)}}}));
        return p;
    }();
    return path;
}

// One import by the named reader into a fresh context per iteration; the glTF reader reports
// what it loads on the standard output stream, which is kept out of the results.
void read_with(benchmark::State &state, const char *filter_name, const std::string &path) {
    fflush(stdout);
    const int saved = dup(1);
    FILE *null = fopen("/dev/null", "w");
    if (null) dup2(fileno(null), 1);
    conv_bench::read_with(state, filter_name, path, {});
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    if (null) fclose(null);
}

void assimp_with(benchmark::State &state, const std::string &path) {
    for (auto _ : state) {
        const aiScene *scene = aiImportFile(path.c_str(), aiProcess_Triangulate);
        if (!scene) state.SkipWithError("assimp failed");
        benchmark::DoNotOptimize(scene);
        aiReleaseImport(scene);
    }
}

void BM_GltfReaderTorus(benchmark::State &state) { read_with(state, "GLTF Reader", glb_path()); }
void BM_AssimpGltfTorus(benchmark::State &state) { assimp_with(state, glb_path()); }
void BM_GltfReaderEngine(benchmark::State &state) { read_with(state, "GLTF Reader", kEngine); }
void BM_AssimpGltfEngine(benchmark::State &state) { assimp_with(state, kEngine); }
void BM_JtReaderTorus(benchmark::State &state) { read_with(state, "JT Reader", jt_path()); }

}  // namespace

int main(int argc, char **argv) {
    struct stat st;
    const bool engine = stat(kEngine, &st) == 0;
    if (!engine) printf("%s is absent (install assimp-testmodels): the engine cases are skipped\n", kEngine);
    auto add = [](const char *name, void (*fn)(benchmark::State &)) {
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
    };
    add("BM_GltfReaderTorus", BM_GltfReaderTorus);
    add("BM_AssimpGltfTorus", BM_AssimpGltfTorus);
    if (engine) {
        add("BM_GltfReaderEngine", BM_GltfReaderEngine);
        add("BM_AssimpGltfEngine", BM_AssimpGltfEngine);
    }
    add("BM_JtReaderTorus", BM_JtReaderTorus);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("glTF torus (assimp time / ours)", "BM_GltfReaderTorus/iterations:1/repeats:3",
                        "BM_AssimpGltfTorus/iterations:1/repeats:3");
    reporter.PrintRatio("glTF engine (assimp time / ours)", "BM_GltfReaderEngine/iterations:1/repeats:3",
                        "BM_AssimpGltfEngine/iterations:1/repeats:3");
    benchmark::Shutdown();
    for (const std::string &path : made()) unlink(path.c_str());
    return 0;
}

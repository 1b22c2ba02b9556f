// pnts read of 10^6 "xyzijk" lines into a point cloud of a new database file, beside the
// Asset Importer reading the same vertices as an ASCII PLY mesh without post-processing, and
// the floor: strtod of the same six numbers a line. Throughput is reported in points per second.

#include <benchmark/benchmark.h>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <geocmd/ged.h>
#include <zu/log.h>
#include <zu/vls.h>

namespace {

// Times the pnts read command, an Assimp import and a bare strtod loop on the same million points.
// The first benchmark to run builds the data in files(): one text body, written to disk with and
// without a PLY header and kept in memory for the strtod loop. All three report the same points/s
// counter, so their rates compare directly.
constexpr int kPoints = 1000000;

struct Files {
    std::string dir, txt, ply, text;
};

int quiet(void *, void *) { return 0; }

Files &files() {
    static Files f = [] {
        Files fs;
        char tmpl[] = "/tmp/bench_geocmd_pnts_read_XXXXXX";
        fs.dir = mkdtemp(tmpl);
        fs.txt = fs.dir + "/points.txt";
        fs.ply = fs.dir + "/points.ply";
        std::string body;
        // The longest line, at x = 999.999, takes 57 characters with its newline, so 60 per point
        // avoids regrowing the string.
        body.reserve(static_cast<size_t>(kPoints) * 60);
        char line[160];
        for (int i = 0; i < kPoints; ++i) {
            // For i = 1000 this gives (1, 0.23, 8.3); x differs for every i, so no two points
            // coincide. The normal written beside it, (0, 0.6, 0.8), has length 1.
            const double x = i * 0.001, y = (i % 977) * 0.01, z = (i % 131) * 0.1;
            snprintf(line, sizeof line, "%.6f %.6f %.6f %.6f %.6f %.6f\n", x, y, z, 0.0, 0.6, 0.8);
            body += line;
        }
        // The temporary stream is closed at the end of the statement, so its buffer is flushed
        // before a benchmark opens the file.
        std::ofstream(fs.txt) << body;
        std::ofstream(fs.ply) << "ply\nformat ascii 1.0\nelement vertex " << kPoints
                              << "\nproperty float x\nproperty float y\nproperty float z\n"
                                 "property float nx\nproperty float ny\nproperty float nz\n"
                                 "element face 0\nend_header\n"
                              << body;
        fs.text = std::move(body);
        zu_log_add_hook(quiet, nullptr);
        setenv("GED_NO_PLUGIN_SCAN", "1", 1);
        return fs;
    }();
    return f;
}

void BM_PntsRead(benchmark::State &state) {
    const Files &f = files();
    for (auto _ : state) {
        state.PauseTiming();
        // The old file goes first, untimed, so the command meets no cloud left by the iteration
        // before.
        std::filesystem::remove(f.dir + "/cloud.g");
        struct ged *gedp = ged_open("db", (f.dir + "/cloud.g").c_str(), 0);
        state.ResumeTiming();
        const char *argv[] = {"pnts", "read", "-f", "xyzijk", f.txt.c_str(), "cloud", nullptr};
        const int ret = vud_odov(gedp, 6, argv);
        state.PauseTiming();
        if (ret != GED_OK) {
            fprintf(stderr, "pnts read: %s\n", zu_vls_cstr(gedp->ged_result));
            state.SkipWithError("pnts read failed");
        }
        ged_close(gedp);
        state.ResumeTiming();
    }
    // The rate is points times iterations over total time: 500 ms an iteration gives 2,000,000
    // points/s.
    state.counters["points/s"] = benchmark::Counter(double(kPoints), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PntsRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AssimpPly(benchmark::State &state) {
    const Files &f = files();
    for (auto _ : state) {
        // The importer owns the scene, so freeing it at the end of the iteration is timed too.
        Assimp::Importer importer;
        const aiScene *scene = importer.ReadFile(f.ply, 0);
        if (!scene) state.SkipWithError("assimp failed");
        benchmark::DoNotOptimize(scene);
    }
    state.counters["points/s"] = benchmark::Counter(double(kPoints), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AssimpPly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: every number of the file through strtod, from memory.
void BM_StrtodFloor(benchmark::State &state) {
    const Files &f = files();
    for (auto _ : state) {
        const char *p = f.text.c_str();
        double sum = 0;
        char *end;
        for (;;) {
            const double v = strtod(p, &end);
            // At the terminating null strtod converts nothing and leaves end at p, which ends the
            // loop; newlines are skipped as white space.
            if (end == p) break;
            sum += v;
            p = end;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["points/s"] = benchmark::Counter(double(kPoints), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StrtodFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Opening and building the directory of large generated databases beside a loop that decodes
// only the objects' headers, and directory lookup beside std::unordered_map.

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <tracer/db.h>
#include <tracer/db5.h>
#include <zu/log.h>
#include <zu/mapped_file.h>
#include <zu/parallel.h>

#include "ratio_reporter.h"

namespace {

std::string object_name(int k) { return "obj" + std::to_string(k) + ".s"; }

// Appends one object named `name` with an 8-byte body, built by hand with one-byte lengths.
void append_object(std::vector<unsigned char> &out, const std::string &name) {
    size_t start = out.size();
    unsigned char hdr[7] = {0x76, 0x20, 0x00, 0x20, 0x01, 0x04, 0x00};
    out.insert(out.end(), hdr, hdr + 7);
    out.push_back((unsigned char)(name.size() + 1));
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    out.push_back(8);
    for (int i = 0; i < 8; i++) out.push_back((unsigned char)i);
    while ((out.size() - start + 1) % 8) out.push_back(0);
    out.push_back(0x35);
    out[start + 6] = (unsigned char)((out.size() - start) / 8);
}

// Writes (once) a database of n objects after the header and _GLOBAL; returns its path.
std::string database_file(int n) {
    std::string path = "/tmp/bench_rt_db_" + std::to_string(getpid()) + "_" + std::to_string(n) + ".g";
    if (access(path.c_str(), R_OK) == 0) return path;
    struct db_i *dbip = db_create(path.c_str(), 5);
    db_close(dbip);
    std::vector<unsigned char> bytes;
    bytes.reserve((size_t)n * 24);
    for (int k = 0; k < n; k++) append_object(bytes, object_name(k));
    FILE *fp = fopen(path.c_str(), "ab");
    fwrite(bytes.data(), 1, bytes.size(), fp);
    fclose(fp);
    return path;
}

// Timed: the open and the directory build; the close, which frees the directory and unmaps the
// file, is not.
void BM_OpenDirbuild(benchmark::State &state) {
    const int n = (int)state.range(0);
    std::string path = database_file(n);
    for (auto _ : state) {
        struct db_i *dbip = db_open(path.c_str(), "r");
        if (!dbip || db_dirbuild(dbip) < 0) state.SkipWithError("open or build failed");
        // The objects and _GLOBAL.
        if (db_directory_size(dbip) != (size_t)n + 1) state.SkipWithError("entries missing");
        state.PauseTiming();
        db_close(dbip);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_OpenDirbuild)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_OpenDirbuild)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The floor: map the same file and decode every object's header in place. Timed: the mapping
// and the decoding; the unmapping is not.
void BM_DecodeHeaders(benchmark::State &state) {
    const int n = (int)state.range(0);
    std::string path = database_file(n);
    for (auto _ : state) {
        struct zu_mapped_file *mf = zu_open_mapped_file(path.c_str(), "bench");
        const unsigned char *base = (const unsigned char *)mf->buf;
        size_t off = 8, count = 0;
        db5_raw_internal raw;
        raw.magic = DB5_RAW_INTERNAL_MAGIC;
        while (off < mf->buflen) {
            if (!db5_get_raw_internal_ptr_len(&raw, base + off, mf->buflen - off)) break;
            off += raw.object_length;
            count++;
        }
        benchmark::DoNotOptimize(count);
        state.PauseTiming();
        zu_close_mapped_file(mf);
        zu_free_mapped_files(0);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DecodeHeaders)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_DecodeHeaders)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

constexpr int kLookupNames = 100000;

// Names in a shuffled order, the same for both lookups.
const std::vector<std::string> &lookup_order() {
    static std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (int k = 0; k < kLookupNames; k++) v.push_back(object_name(k));
        std::shuffle(v.begin(), v.end(), std::mt19937(42));
        return v;
    }();
    return names;
}

void BM_DbLookup(benchmark::State &state) {
    struct db_i *dbip = db_open(database_file(kLookupNames).c_str(), "r");
    db_dirbuild(dbip);
    const std::vector<std::string> &names = lookup_order();
    for (auto _ : state) {
        size_t found = 0;
        for (const std::string &s : names) found += db_lookup(dbip, s.c_str(), 0) != nullptr;
        if (found != names.size()) state.SkipWithError("missing names");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kLookupNames);
    db_close(dbip);
}
BENCHMARK(BM_DbLookup)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

void BM_UnorderedMapLookup(benchmark::State &state) {
    struct db_i *dbip = db_open(database_file(kLookupNames).c_str(), "r");
    db_dirbuild(dbip);
    std::unordered_map<std::string, struct directory *> map;
    for (int h = 0; h < RT_DBNHASH; h++)
        for (struct directory *dp = db_dirptr(dbip, h); dp; dp = dp->d_next) map[dp->d_namep] = dp;
    const std::vector<std::string> &names = lookup_order();
    for (auto _ : state) {
        size_t found = 0;
        // Looked up by C string, as callers of db_lookup hold their names.
        for (const std::string &s : names) found += map.find(s.c_str()) != map.end();
        if (found != names.size()) state.SkipWithError("missing names");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kLookupNames);
    db_close(dbip);
}
BENCHMARK(BM_UnorderedMapLookup)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

}  // namespace

int main(int argc, char **argv) {
    zu_log_add_hook([](void *, void *) -> int { return 0; }, nullptr);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Large builds are split among the available CPUs, so the ratios depend on their number.
    printf("%d CPUs available\n", zu_avail_cpus());
    for (const char *n : {"100000", "1000000"}) {
        std::string suffix = std::string("/") + n +
                             (std::string(n) == "100000" ? "/iterations:3/repeats:3" : "/iterations:1/repeats:3");
        const double ours = reporter.real_time("BM_OpenDirbuild" + suffix);
        const double peer = reporter.real_time("BM_DecodeHeaders" + suffix);
        if (ours > 0 && peer > 0)
            printf("%s objects: open+dirbuild %.1f ms, header decoding %.1f ms, ratio %.2fx (target <= 2x)\n",
                   n, ours, peer, ours / peer);
    }
    const double ours = reporter.cpu_time("BM_DbLookup/iterations:3/repeats:3");
    const double peer = reporter.cpu_time("BM_UnorderedMapLookup/iterations:3/repeats:3");
    if (ours > 0 && peer > 0)
        printf("100000 lookups: db_lookup %.2f ms, unordered_map %.2f ms, ratio %.2fx (target <= 2x)\n",
               ours, peer, ours / peer);
    for (int n : {100000, 1000000}) unlink(database_file(n).c_str());
    return 0;
}

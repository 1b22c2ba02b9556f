// garbage_collect -c of a database file of 10^5 boxes with half of them killed, beside the same
// file work done with bare calls: the objects dumped into a new file, one byte copy of the old
// file and two opens of the new file with directory builds (the floor). Both start from the
// open database and are timed in wall-clock time, as most of the work is file input and output.

#include <benchmark/benchmark.h>
#include <dbwrite/wdb.h>
#include <fcntl.h>
#include <geocmd/ged.h>
#include <stdio.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <unistd.h>
#include <zu/log.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ratio_reporter.h"

namespace {

constexpr int kObjects = 100000;

struct Files {
    std::string dir, model, work;
    double model_bytes = 0;
};

// The model file, written once: 10^5 boxes of which every second one is killed.
Files &files() {
    static Files f = [] {
        Files fs;
        char tmpl[] = "/tmp/bench_geocmd_gc_XXXXXX";
        fs.dir = mkdtemp(tmpl);
        fs.model = fs.dir + "/model.g";
        fs.work = fs.dir + "/work.g";
        struct rt_wdb *w = wdb_fopen(fs.model.c_str());
        const point_t lo = {0, 0, 0}, hi = {1, 1, 1};
        for (int k = 0; k < kObjects; ++k) mk_rpp(w, ("box" + std::to_string(k)).c_str(), lo, hi);
        struct db_i *dbip = w->wdb_dbip;
        for (int k = 0; k < kObjects; k += 2) {
            struct directory *dp = db_lookup(dbip, ("box" + std::to_string(k)).c_str(), 0);
            db_delete(dbip, dp);
            db_dirdelete(dbip, dp);
        }
        wdb_close(w);
        fs.model_bytes = static_cast<double>(std::filesystem::file_size(fs.model));
        return fs;
    }();
    return f;
}

void fresh_copy(const Files &f) {
    std::filesystem::copy_file(f.model, f.work, std::filesystem::copy_options::overwrite_existing);
}

// Removes every file of the scratch folder but the model.
void clear_scratch(const Files &f) {
    for (const auto &e : std::filesystem::directory_iterator(f.dir))
        if (e.path() != f.model) std::filesystem::remove(e.path());
}

void BM_GarbageCollect(benchmark::State &state) {
    Files &f = files();
    for (auto _ : state) {
        state.PauseTiming();
        clear_scratch(f);
        fresh_copy(f);
        struct ged *gedp = ged_open("db", f.work.c_str(), 1);
        state.ResumeTiming();
        const char *argv[] = {"garbage_collect", "-c", nullptr};
        const int rc = vud_odov(gedp, 2, argv);
        state.PauseTiming();
        if (rc != GED_OK) state.SkipWithError("garbage_collect failed");
        ged_close(gedp);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.model_bytes));
}

// One byte copy with plain reads and writes.
void copy_bytes(const std::string &from, const std::string &to) {
    const int in = open(from.c_str(), O_RDONLY);
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    std::vector<char> buf(1 << 20);
    for (ssize_t got; (got = read(in, buf.data(), buf.size())) > 0;)
        if (write(out, buf.data(), static_cast<size_t>(got)) != got) break;
    close(in);
    close(out);
}

void BM_GarbageCollect_Floor(benchmark::State &state) {
    Files &f = files();
    const std::string next = f.dir + "/next.g", backup = f.dir + "/backup.g";
    for (auto _ : state) {
        state.PauseTiming();
        clear_scratch(f);
        fresh_copy(f);
        struct db_i *dbip = db_open(f.work.c_str(), "rw");
        db_dirbuild(dbip);
        state.ResumeTiming();
        struct rt_wdb *w = wdb_fopen(next.c_str());
        db_dump(w, dbip);
        wdb_close(w);
        copy_bytes(f.work, backup);
        for (int k = 0; k < 2; ++k) {
            struct db_i *again = db_open(next.c_str(), "rw");
            db_dirbuild(again);
            db_close(again);
        }
        state.PauseTiming();
        db_close(dbip);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.model_bytes));
}

BENCHMARK(BM_GarbageCollect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_GarbageCollect_Floor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char **argv) {
    // The commands log their notes; the figures are what this program prints.
    zu_log_add_hook([](void *, void *) -> int { return 0; }, nullptr);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Ours / floor in wall-clock time: the target is at most 1.3.
    const double o = reporter.real_time("BM_GarbageCollect/iterations:5/real_time");
    const double p = reporter.real_time("BM_GarbageCollect_Floor/iterations:5/real_time");
    const double mb = files().model_bytes / 1e6;
    if (o > 0 && p > 0)
        printf("garbage_collect %7.1f MB/s   floor %7.1f MB/s   ours/floor (wall) %.2fx\n",
               mb / (o / 1e3), mb / (p / 1e3), o / p);
    std::filesystem::remove_all(files().dir);
    return 0;
}

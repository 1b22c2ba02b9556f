// clone of a region of eight spheres: a chain of 10^4 translated copies (90,000 new objects) and
// a 100 x 100 rectangular grid copied down to the primitives, each beside the floor: the same
// records, transformed before the clock starts, written with bare db_diradd and
// rt_db_put_internal under names made by snprintf. Both run on a fresh copy of the model file
// each iteration and are timed in wall-clock time.

#include <benchmark/benchmark.h>
#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <stdio.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/ell.h>
#include <tracer/wdb.h>
#include <zu/log.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ratio_reporter.h"

namespace {

constexpr int kPrims = 8;
constexpr int kChain = 10000;
constexpr int kRect = 100;

// The model file, written once: the region r of kPrims spheres; and the working copy that
// each iteration starts from.
struct Files {
    std::string dir, model, work;
};

Files &files() {
    static Files f = [] {
        Files fs;
        char tmpl[] = "/tmp/bench_clone_XXXXXX";
        fs.dir = mkdtemp(tmpl);
        fs.model = fs.dir + "/model.g";
        fs.work = fs.dir + "/work.g";
        struct rt_wdb *w = wdb_fopen(fs.model.c_str());
        struct wmember head;
        ZU_LIST_INIT(&head.l);
        for (int k = 0; k < kPrims; ++k) {
            const point_t c = {3.0 * k, 0, 0};
            const std::string name = "s" + std::to_string(k);
            mk_sph(w, name.c_str(), c, 1.0);
            mk_addmember(name.c_str(), &head.l, nullptr, WMOP_UNION);
        }
        mk_comb(w, "r", &head.l, 1, nullptr, nullptr, nullptr, 1000, 0, 1, 100, 0, 0, 0);
        wdb_close(w);
        return fs;
    }();
    return f;
}

const std::string &fresh_copy() {
    const Files &f = files();
    std::filesystem::copy_file(f.model, f.work, std::filesystem::copy_options::overwrite_existing);
    return f.work;
}

// The records of n copies of the spheres (k-th copy moved by step times k+1) and, when
// with_regions, of the region, each under its own name: made and transformed off the clock.
struct Prepared {
    std::vector<std::string> names;
    std::vector<struct rt_db_internal> records;
};

void prepare(struct db_i *dbip, int n, double step, bool with_regions, Prepared &out) {
    out.names.clear();
    out.records.clear();
    char name[64];
    for (int k = 0; k < n; ++k) {
        for (int p = 0; p < kPrims; ++p) {
            struct directory *dp = db_lookup(dbip, ("s" + std::to_string(p)).c_str(), 0);
            mat_t m;
            MAT_IDN(m);
            m[3] = step * (k + 1);
            struct rt_db_internal in;
            rt_db_get_internal(&in, dp, dbip, m);
            snprintf(name, sizeof(name), "s%d_%d", p, k);
            out.names.emplace_back(name);
            out.records.push_back(in);
        }
        if (with_regions) {
            struct directory *dp = db_lookup(dbip, "r", 0);
            struct rt_db_internal in;
            rt_db_get_internal(&in, dp, dbip, nullptr);
            snprintf(name, sizeof(name), "r_%d", k);
            out.names.emplace_back(name);
            out.records.push_back(in);
        }
    }
}

// Writes the prepared records as new objects; the records are consumed.
bool write_floor(struct db_i *dbip, Prepared &p) {
    for (size_t i = 0; i < p.records.size(); ++i) {
        struct rt_db_internal *in = &p.records[i];
        int type = in->idb_type;
        struct directory *dp = db_diradd(dbip, p.names[i].c_str(), RT_DIR_PHONY_ADDR, 0,
                                         in->idb_minor_type == ID_COMBINATION ? RT_DIR_COMB | RT_DIR_REGION
                                                                  : RT_DIR_SOLID,
                                         &type);
        if (!dp || rt_db_put_internal(dp, dbip, in, nullptr) < 0) return false;
    }
    p.records.clear();
    return true;
}

void run_clone(benchmark::State &state, std::vector<const char *> argv, size_t copies) {
    for (auto _ : state) {
        state.PauseTiming();
        struct ged *gedp = ged_open("db", fresh_copy().c_str(), 1);
        if (!gedp) {
            state.SkipWithError("cannot open the model");
            return;
        }
        state.ResumeTiming();
        const int rc = vud_odov(gedp, static_cast<int>(argv.size()), argv.data());
        state.PauseTiming();
        if (rc != GED_OK) {
            fprintf(stderr, "%s", zu_vls_cstr(gedp->ged_result));
            ged_close(gedp);
            state.SkipWithError("clone failed");
            return;
        }
        ged_close(gedp);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * copies));
}

void run_floor(benchmark::State &state, int n, bool with_regions) {
    Prepared p;
    for (auto _ : state) {
        state.PauseTiming();
        struct db_i *dbip = db_open(fresh_copy().c_str(), "rw");
        if (!dbip || db_dirbuild(dbip) < 0) {
            state.SkipWithError("cannot open the model");
            return;
        }
        prepare(dbip, n, 3.0 * kPrims, with_regions, p);
        state.ResumeTiming();
        const bool ok = write_floor(dbip, p);
        state.PauseTiming();
        db_close(dbip);
        if (!ok) {
            state.SkipWithError("write failed");
            return;
        }
        state.ResumeTiming();
    }
    const size_t per = kPrims + (with_regions ? 1 : 0);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n * per));
}

void BM_CloneChain(benchmark::State &state) {
    run_clone(state, {"clone", "-n", "10000", "-t", "1", "0", "0", "r"},
              static_cast<size_t>(kChain) * (kPrims + 1));
}
void BM_CloneChain_Floor(benchmark::State &state) { run_floor(state, kChain, true); }

void BM_CloneRect(benchmark::State &state) {
    run_clone(state, {"clone", "rect", "-n", "x=100", "-n", "y=100", "--depth", "primitives", "r"},
              static_cast<size_t>(kRect) * kRect * kPrims);
}
void BM_CloneRect_Floor(benchmark::State &state) { run_floor(state, kRect * kRect, false); }

BENCHMARK(BM_CloneChain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CloneChain_Floor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CloneRect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CloneRect_Floor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char **argv) {
    zu_log_add_hook([](void *, void *) -> int { return 0; }, nullptr);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Ours / floor in wall-clock time: the target is at most 1.3.
    const char *rows[][3] = {{"chain", "BM_CloneChain", "BM_CloneChain_Floor"},
                             {"rect", "BM_CloneRect", "BM_CloneRect_Floor"}};
    for (const auto &row : rows) {
        const std::string o = std::string(row[1]) + "/iterations:3/real_time";
        const std::string f = std::string(row[2]) + "/iterations:3/real_time";
        const double to = reporter.real_time(o), tf = reporter.real_time(f);
        if (to > 0 && tf > 0)
            printf("clone %-5s %9.0f copies/s   floor %9.0f copies/s   ours/floor (wall) %.2fx\n",
                   row[0], reporter.rate(o), reporter.rate(f), to / tf);
    }
    std::filesystem::remove_all(files().dir);
    return 0;
}

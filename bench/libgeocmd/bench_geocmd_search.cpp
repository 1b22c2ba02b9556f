// The search command over a generated database of 10^5 objects (50,000 regions of one box each
// under 500 groups and one top): full paths of every region from "/" and the names of every
// region from ".", each beside the bare search-language call with the same flags, expression
// and roots (and, for the paths, their text form): the floor the command's own work adds to.

#include <benchmark/benchmark.h>
#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <stdio.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/ls.h>
#include <tracer/search.h>
#include <tracer/wdb.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "ratio_reporter.h"

namespace {

// Times the search command against direct db_search calls on one in-memory database and prints the
// ratio of their CPU times. run_command drives the command through its argument words, while
// run_floor repeats the listing of top objects, the search and, for paths, the conversion to text.
// The fixture is built on first use and shared by all the benchmarks, so main destroys it once,
// after the runs.
constexpr int kGroups = 500;
constexpr int kRegionsPerGroup = 100;
constexpr int kRegions = kGroups * kRegionsPerGroup;

struct Fixture {
    struct db_i *dbip = nullptr;
    struct ged *gedp = nullptr;
};

Fixture &fixture() {
    static Fixture f = [] {
        Fixture fx;
        fx.dbip = db_create_inmem();
        struct rt_wdb *wdbp = wdb_dbopen(fx.dbip, RT_WDB_TYPE_DB_INMEM);
        struct zu_list top;
        ZU_LIST_INIT(&top);
        for (int g = 0; g < kGroups; g++) {
            struct zu_list group;
            ZU_LIST_INIT(&group);
            for (int r = 0; r < kRegionsPerGroup; r++) {
                // Numbers run on across groups, so names are unique: g = 3, r = 7 gives b307
                // inside r307.
                const std::string n = std::to_string(g * kRegionsPerGroup + r);
                const point_t lo = {0, 0, 0}, hi = {1, 1, 1};
                mk_rpp(wdbp, ("b" + n).c_str(), lo, hi);
                struct zu_list members;
                ZU_LIST_INIT(&members);
                mk_addmember(("b" + n).c_str(), &members, nullptr, 'u');
                // The 1 after the member list marks a region; groups and top pass 0 there, so a
                // search by type finds the 50,000 r objects alone.
                mk_comb(wdbp, ("r" + n).c_str(), &members, 1, nullptr, nullptr, nullptr, 1000, 0, 0,
                        0, 0, 0, 0);
                mk_addmember(("r" + n).c_str(), &group, nullptr, 'u');
            }
            const std::string gn = "g" + std::to_string(g);
            mk_comb(wdbp, gn.c_str(), &group, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
            mk_addmember(gn.c_str(), &top, nullptr, 'u');
        }
        mk_comb(wdbp, "top", &top, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
        fx.gedp = ged_create();
        fx.gedp->dbip = fx.dbip;
        return fx;
    }();
    return f;
}

// Takes the words by value because it appends the null terminator, which argc, read before, does
// not count.
void run_command(benchmark::State &state, std::vector<const char *> words) {
    Fixture &f = fixture();
    const int argc = static_cast<int>(words.size());
    words.push_back(nullptr);
    size_t bytes = 0;
    for (auto _ : state) {
        vud_odov(f.gedp, argc, words.data());
        bytes = zu_vls_strlen(f.gedp->ged_result);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * kRegions);
}

// The bare search from the top objects; with paths each is also put into text form.
void run_floor(benchmark::State &state, int flags, const char *expr, bool paths) {
    Fixture &f = fixture();
    size_t found = 0;
    for (auto _ : state) {
        db_update_nref(f.dbip);
        struct directory **tops = nullptr;
        // Every group, region and box has a parent, so top is the one object without one. The
        // array is this function's to free, at the end of the iteration.
        const size_t ntops = db_ls(f.dbip, LS_SEL_TOP, nullptr, &tops);
        struct zu_ptbl tbl;
        zu_ptbl_init(&tbl, 8, "bench results");
        db_search(&tbl, flags, expr, static_cast<int>(ntops), tops, f.dbip, nullptr, nullptr,
                  nullptr);
        // Read before either branch below frees the table.
        found = static_cast<size_t>(tbl.count);
        if (paths) {
            struct zu_vls text = ZU_VLS_EMPTY;
            for (int64_t k = 0; k < tbl.count; k++) {
                // One string is reused for all paths and cut to length 0 before each.
                zu_vls_trunc(&text, 0);
                db_fullpath_to_vls(&text,
                                   static_cast<const struct db_full_path *>(ZU_PTBL_GET(&tbl, k)),
                                   f.dbip, DB_FP_SHOW_INSTANCE);
                benchmark::DoNotOptimize(zu_vls_addr(&text));
            }
            zu_vls_free(&text);
            db_search_free(&tbl);
        } else {
            zu_ptbl_free(&tbl);
        }
        zu_free(tops, "directory pointer array");
    }
    state.counters["found"] = static_cast<double>(found);
    state.SetItemsProcessed(state.iterations() * kRegions);
}

void BM_Search_Paths(benchmark::State &s) {
    run_command(s, {"search", "/", "-type", "region"});
}
void BM_Search_Paths_Floor(benchmark::State &s) {
    run_floor(s, 0, "\"-type\" \"region\"", true);
}
void BM_Search_Names(benchmark::State &s) {
    // No box, group or top name begins with r, so the pattern matches just the 50,000 regions.
    run_command(s, {"search", ".", "-name", "r*"});
}
void BM_Search_Names_Floor(benchmark::State &s) {
    run_floor(s, DB_SEARCH_UNIQUE_OBJECTS, "\"-name\" \"r*\"", false);
}

BENCHMARK(BM_Search_Paths)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Search_Paths_Floor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Search_Names)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Search_Names_Floor)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Ours / floor in CPU time: the target is at most 1.5.
    for (const char *row : {"Paths", "Names"}) {
        // The names follow the registrations: without UseRealTime there is no real_time suffix,
        // and a changed iteration count must be changed here too.
        const std::string ours = std::string("BM_Search_") + row + "/iterations:3";
        const std::string floor = std::string("BM_Search_") + row + "_Floor/iterations:3";
        const double o = reporter.cpu_time(ours), p = reporter.cpu_time(floor);
        // Times are taken as milliseconds: 100 ms for 50,000 regions gives 500,000 results/s. The
        // row is left out unless both times are positive.
        if (o > 0 && p > 0)
            printf("%-6s %9.0f results/s   floor %9.0f results/s   ours/floor (CPU) %.2fx\n", row,
                   kRegions / (o / 1e3), kRegions / (p / 1e3), o / p);
    }
    // If a filter kept all benchmarks from running, this call builds the database just to free it.
    Fixture &f = fixture();
    f.gedp->dbip = nullptr;
    ged_destroy(f.gedp);
    db_close(f.dbip);
    return 0;
}

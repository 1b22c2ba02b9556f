// Searching a generated tree of 10111 paths (top, 10 groups of 10 subgroups of 100 shared leaves)
// with an -above and a -below expression: the search that answers them from its per-path caches
// beside the older engine, which scans the whole path table for every path.

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/search.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/str.h>

#include "db_build.h"
#include "ratio_reporter.h"

namespace {

// These sizes fix the shape of the tree and the number of paths: 1 + 10 + 10 * 10 * (1 + 100) =
// 10111, counting each shared leaf once under every group.
constexpr int kMids = 10;
constexpr int kGroupsPerMid = 10;
constexpr int kLeaves = 100;
constexpr int kPaths = 1 + kMids + kMids * kGroupsPerMid * (1 + kLeaves);

// Both names must exist in the generated tree. Leaf l42 is a member of all 100 groups, so it ends
// 100 different paths; m3 has 10 groups with 100 leaves each, so 1010 paths run below it.
const char *const kAboveExpr = "-above -name l42";
const char *const kBelowExpr = "-below -name m3";
// An operand that reads the object: evaluated once per combination with the cache, once per
// ancestor of every path without.
const char *const kBelowReadExpr = "-below ( -nnodes >=10 -name m3 )";

using bench_db::leaf_node;
using bench_db::leaf_object;
using bench_db::union_of;

// Stores a plain combination, never a region, whose tree is the union of the members. The internal
// form is freed after its conversion and the external one after its export.
void put_comb(struct db_i *dbip, const std::string &name, const std::vector<std::string> &members) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_comb_make(&OBJ[ID_COMBINATION], &ip, 0.0);
    static_cast<rt_comb_internal *>(ip.idb_ptr)->tree = union_of(members, 0, members.size());
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    rt_db_cvt_to_ext5(&ext, name.c_str(), &ip, dbip, 1, 1.0);
    rt_db_free_internal(&ip);
    wdb_export_external(wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM), &ext, name.c_str(), RT_DIR_COMB,
                        ID_COMBINATION);
    zu_free_external(&ext);
}

// Builds the tree once, from the leaves up, and hands out the same database afterwards. The check
// in main calls it first, so the build falls outside the timed loops.
struct db_i *search_database() {
    static struct db_i *dbip = nullptr;
    if (dbip) return dbip;
    dbip = db_create_inmem();
    std::vector<std::string> leaves;
    for (int k = 0; k < kLeaves; k++) {
        std::string name = "l" + std::to_string(k);
        std::vector<unsigned char> obj = leaf_object(name);
        // The leaf comes as ready-made bytes in a vector. They are copied into zu_malloc memory
        // because zu_free_external releases the buffer, which it could not do with the vector's
        // own storage.
        zu_external ext = {ZU_EXTERNAL_MAGIC, obj.size(),
                           (uint8_t *)zu_malloc(obj.size(), "bench external")};
        memcpy(ext.ext_buf, obj.data(), obj.size());
        wdb_export_external(wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM), &ext, name.c_str(),
                            RT_DIR_SOLID, ID_CONSTRAINT);
        zu_free_external(&ext);
        leaves.push_back(name);
    }
    std::vector<std::string> mids;
    for (int m = 0; m < kMids; m++) {
        std::vector<std::string> groups;
        for (int g = 0; g < kGroupsPerMid; g++) {
            groups.push_back("g" + std::to_string(m) + "_" + std::to_string(g));
            // Every group lists the same leaves, so 100 leaf objects stand for 10000 leaf paths.
            // That keeps the database small while the path table is large.
            put_comb(dbip, groups.back(), leaves);
        }
        mids.push_back("m" + std::to_string(m));
        put_comb(dbip, mids.back(), groups);
    }
    put_comb(dbip, "top", mids);
    // References are counted after the last combination is written, so that every membership is
    // included.
    db_update_nref(dbip);
    return dbip;
}

// Returns only the number of matches; no table for the results is passed. It has the same
// signature as count_old so that run can time either.
int count_new(const char *expr) {
    return db_search(nullptr, 0, expr, 0, nullptr, search_database(), nullptr, nullptr, nullptr);
}

// Takes the same flags, expression and database as count_new, so the two counts must be equal.
int count_old(const char *expr) {
    return db_search_old(nullptr, 0, expr, 0, nullptr, search_database(), nullptr);
}

// The count is kept outside the loop so that the last one can be shown beside the timing. The
// items are the paths of the tree, whatever number of them matched.
void run(benchmark::State &state, int (*fn)(const char *), const char *expr) {
    int n = 0;
    for (auto _ : state) {
        n = fn(expr);
        benchmark::DoNotOptimize(n);
    }
    state.counters["matches"] = n;
    state.SetItemsProcessed(state.iterations() * kPaths);
}

// Each expression is run by both engines, and the pairs differ only in the function passed.
void BM_SearchAbove(benchmark::State &s) { run(s, count_new, kAboveExpr); }
void BM_SearchOldAbove(benchmark::State &s) { run(s, count_old, kAboveExpr); }
void BM_SearchBelow(benchmark::State &s) { run(s, count_new, kBelowExpr); }
void BM_SearchOldBelow(benchmark::State &s) { run(s, count_old, kBelowExpr); }
void BM_SearchBelowRead(benchmark::State &s) { run(s, count_new, kBelowReadExpr); }
void BM_SearchOldBelowRead(benchmark::State &s) { run(s, count_old, kBelowReadExpr); }

// No argument, iteration or repetition count is set, so the reported names are the bare function
// names that main passes to PrintRatio.
BENCHMARK(BM_SearchAbove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchOldAbove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchBelow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchOldBelow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchBelowRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchOldBelowRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    // Both engines must agree before their speeds mean anything.
    for (const char *e : {kAboveExpr, kBelowExpr, kBelowReadExpr}) {
        // These calls also build the shared database, before any benchmark is started.
        int n = count_new(e), o = count_old(e);
        printf("%-36s db_search %d, db_search_old %d\n", e, n, o);
        // A disagreement ends the program with status 1 and no timing is taken.
        if (n != o) return 1;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("-above: cached vs older engine", "BM_SearchAbove", "BM_SearchOldAbove");
    reporter.PrintRatio("-below: cached vs older engine", "BM_SearchBelow", "BM_SearchOldBelow");
    reporter.PrintRatio("-below, reading operand: cached vs older", "BM_SearchBelowRead",
                        "BM_SearchOldBelowRead");
    benchmark::Shutdown();
    return 0;
}

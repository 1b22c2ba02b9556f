// Walking a database of many regions into region trees on 1, 2, 4 and 8 workers, beside reading
// every object's bytes once on one thread. Two namings: sequential names ("s123.4"), which the
// directory's position-weighted byte-sum hash gathers into few long chains, and hexadecimal names
// that spread over the chains, so that the cost of the walk itself shows.

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <tracer/wdb.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <atomic>
#include <string>
#include <vector>

#include "db_build.h"
#include "ratio_reporter.h"

namespace {

// Builds two in-memory databases, one per naming scheme, and times two ways of going through them.
// Each database is made on first use and kept in a static slot, so both benchmarks and their
// repeated runs share the same objects and building is never timed. The walk goes down from "top"
// and calls a counting callback at the leaves, and the total of that shared counter decides
// whether the walk was complete. After the runs, main finds the times by benchmark name and prints
// their ratios.
constexpr int kRegions = 10000;
constexpr int kLeavesPerRegion = 10;

using bench_db::leaf_node;
using bench_db::leaf_object;
using bench_db::union_of;

// The combination is serialized before ip is freed, because its tree hangs from ip. Being a region
// is recorded twice, as region_flag in the stored body and as RT_DIR_REGION in the directory
// entry, and the two must agree.
void put_comb(struct db_i *dbip, const std::string &name, const std::vector<std::string> &members,
              bool region) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_comb_make(&OBJ[ID_COMBINATION], &ip, 0.0);
    auto *c = static_cast<rt_comb_internal *>(ip.idb_ptr);
    c->tree = union_of(members, 0, members.size());
    c->region_flag = region ? 1 : 0;
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    rt_db_cvt_to_ext5(&ext, name.c_str(), &ip, dbip, 1, 1.0);
    rt_db_free_internal(&ip);
    wdb_export_external(wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM), &ext, name.c_str(),
                        RT_DIR_COMB | (region ? RT_DIR_REGION : 0), ID_COMBINATION);
    zu_free_external(&ext);
}

// Name of leaf k of region r (k < 0: the region itself) under naming scheme 0 or 1.
std::string object_name(int scheme, int r, int k) {
    if (scheme == 0)
        return k < 0 ? "r" + std::to_string(r) : "s" + std::to_string(r) + "." + std::to_string(k);
    char buf[40];
    // Each region takes 11 consecutive numbers, the region itself first: r = 2, k = 3 gives 2 * 11
    // + 4 = 26. Both multipliers are odd, so multiplying modulo 2^32 maps different numbers to
    // different names.
    unsigned idx = (unsigned)(r * (kLeavesPerRegion + 1) + (k + 1));
    snprintf(buf, sizeof(buf), k < 0 ? "%08x%08x.r" : "%08x%08x.s", idx * 2654435761u,
             idx * 2246822519u);
    return buf;
}

struct db_i *walk_database(int scheme) {
    static struct db_i *dbs[2] = {nullptr, nullptr};
    // A reference to the slot, so that the assignment below fills the static array and later calls
    // return early.
    struct db_i *&dbip = dbs[scheme];
    if (dbip) return dbip;
    dbip = db_create_inmem();
    std::vector<std::string> regions;
    for (int r = 0; r < kRegions; r++) {
        std::vector<std::string> leaves;
        for (int k = 0; k < kLeavesPerRegion; k++) {
            std::string name = object_name(scheme, r, k);
            std::vector<unsigned char> obj = leaf_object(name);
            zu_external ext = {ZU_EXTERNAL_MAGIC, obj.size(),
                               (uint8_t *)zu_malloc(obj.size(), "bench external")};
            memcpy(ext.ext_buf, obj.data(), obj.size());
            wdb_export_external(wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM), &ext, name.c_str(),
                                RT_DIR_SOLID, ID_CONSTRAINT);
            zu_free_external(&ext);
            leaves.push_back(name);
        }
        regions.push_back(object_name(scheme, r, -1));
        put_comb(dbip, regions.back(), leaves, true);
    }
    // "top" is no region, so the walk passes through it and finds the regions beneath.
    put_comb(dbip, "top", regions, false);
    return dbip;
}

std::atomic<long> leaf_count{0};

union tree *count_leaf(db_tree_state *, const db_full_path *, rt_db_internal *, void *) {
    // Workers may call this at the same time. Relaxed order is enough, as only the total matters
    // and it is read after the walk returns.
    leaf_count.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
}

void BM_WalkTree(benchmark::State &state) {
    struct db_i *dbip = walk_database((int)state.range(1));
    const int ncpu = (int)state.range(0);
    const char *argv[] = {"top"};
    db_tree_state init;
    db_init_db_tree_state(&init, dbip);
    // Every labelled allocation and release takes the allocator's lock once threads exist, so
    // their number per leaf is reported beside the time.
    uint64_t blocks = 0;
    for (auto _ : state) {
        leaf_count = 0;
        // Taking the difference around each walk leaves out the blocks used to build the database.
        // A block allocated and later freed counts as two.
        const uint64_t before = zu_n_malloc + zu_n_free + zu_n_realloc;
        int r = db_walk_tree(dbip, 1, argv, ncpu, &init, nullptr, nullptr, count_leaf, nullptr);
        blocks += zu_n_malloc + zu_n_free + zu_n_realloc - before;
        // A walk that reports success but misses or repeats leaves fails too: the count must be
        // 10000 * 10 = 100000.
        if (r != 0 || leaf_count != (long)kRegions * kLeavesPerRegion)
            state.SkipWithError("walk failed");
    }
    db_free_db_tree_state(&init);
    state.SetItemsProcessed(state.iterations() * kRegions * kLeavesPerRegion);
    state.counters["allocs_per_leaf"] =
        (double)blocks / ((double)state.iterations() * kRegions * kLeavesPerRegion);
}
// The argument order matches state.range(0) and state.range(1). main looks results up by names
// such as "BM_WalkTree/ncpu:1/hexnames:0/real_time", so changed argument names, or dropping
// UseRealTime, must be followed there.
BENCHMARK(BM_WalkTree)
    ->ArgsProduct({{1, 2, 4, 8}, {0, 1}})
    ->ArgNames({"ncpu", "hexnames"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_GetExternalAll(benchmark::State &state) {
    struct db_i *dbip = walk_database((int)state.range(0));
    for (auto _ : state) {
        size_t bytes = 0;
        // Goes through every hash chain, so combinations are read as well as leaves.
        for (int k = 0; k < RT_DBNHASH; k++) {
            for (struct directory *dp = db_dirptr(dbip, k); dp; dp = dp->d_next) {
                zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
                if (db_get_external(&ext, dp, dbip) == 0) bytes += ext.ext_nbytes;
                zu_free_external(&ext);
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_GetExternalAll)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("hexnames")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int scheme = 0; scheme < 2; scheme++) {
        const std::string h = "hexnames:" + std::to_string(scheme);
        const double one = reporter.real_time("BM_WalkTree/ncpu:1/" + h + "/real_time");
        const double eight = reporter.real_time("BM_WalkTree/ncpu:8/" + h + "/real_time");
        const double ext = reporter.real_time("BM_GetExternalAll/" + h + "/real_time");
        // A ratio is printed only when both times are positive, which also rules out division by
        // zero. With 80 ms on one worker and 20 ms on eight, the speed-up below prints as 4.00x.
        if (one > 0 && ext > 0)
            printf("%s: walk at ncpu 1 / reading every object: %.2fx\n", h.c_str(), one / ext);
        if (one > 0 && eight > 0)
            printf("%s: speed-up of ncpu 8 over ncpu 1: %.2fx\n", h.c_str(), one / eight);
    }
    benchmark::Shutdown();
    return 0;
}

// Loading and preparing a database of many one-box ARB8 regions (rt_gettrees + rt_prep_parallel)
// beside reading every object once into its internal form.

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zu/external.h>
#include <zu/malloc.h>

#include <map>
#include <string>
#include <vector>

#include "db_build.h"
#include "ratio_reporter.h"

namespace {

// Puts one box of side 0.8 with its lowest corner at (x, y, z). Callers pass whole-number grid
// positions, so neighbouring boxes stay 0.2 apart and never touch.
void put_box(struct rt_wdb *wdbp, const std::string &name, double x, double y, double z) {
    auto *arb = static_cast<rt_arb_internal *>(zu_calloc(1, sizeof(rt_arb_internal), "arb"));
    arb->magic = RT_ARB_INTERNAL_MAGIC;
    // The corners go round the bottom face and then round the top in the same order, so corner i +
    // 4 lies straight above corner i.
    const int pick[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                            {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (int i = 0; i < 8; i++) {
        arb->pt[i][0] = x + 0.8 * pick[i][0];
        arb->pt[i][1] = y + 0.8 * pick[i][1];
        arb->pt[i][2] = z + 0.8 * pick[i][2];
    }
    wdb_export(wdbp, name.c_str(), arb, ID_ARB8, 1.0);
}

// Builds the combination in memory, converts it to its external form and stores that in the
// in-memory database. The internal form can be freed as soon as the conversion is done; the
// external buffer is kept until the export has read it.
void put_comb(struct db_i *dbip, const std::string &name, const std::vector<std::string> &members,
              bool region, int id) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_comb_make(&OBJ[ID_COMBINATION], &ip, 0.0);
    auto *c = static_cast<rt_comb_internal *>(ip.idb_ptr);
    c->tree = bench_db::union_of(members, 0, members.size());
    c->region_flag = region ? 1 : 0;
    c->region_id = id;
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    rt_db_cvt_to_ext5(&ext, name.c_str(), &ip, dbip, 1, 1.0);
    rt_db_free_internal(&ip);
    // The directory flags repeat what region_flag says inside the object, so the two must be set
    // from the same argument.
    wdb_export_external(wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM), &ext, name.c_str(),
                        RT_DIR_COMB | (region ? RT_DIR_REGION : 0), ID_COMBINATION);
    zu_free_external(&ext);
}

// A database of n regions, each over one box on a grid, under the group "all".
struct db_i *box_database(int n) {
    // Databases are kept by size for the life of the process. Both benchmarks therefore work on
    // the same objects, and repetitions do not build them again.
    static std::map<int, struct db_i *> dbs;
    auto it = dbs.find(n);
    if (it != dbs.end()) return it->second;
    struct db_i *dbip = db_create_inmem();
    struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM);
    std::vector<std::string> regions;
    // The smallest grid side is rounded up so that n cells fit in a cube: for n = 10000 the cube
    // root is 21.5, side is 22, and 22^3 = 10648.
    const int side = 1 + (int)cbrt((double)n);
    for (int r = 0; r < n; r++) {
        const std::string box = "b" + std::to_string(r) + ".s";
        // The index is split into grid digits: with side 22, r = 500 gives x = 16, y = 0, z = 1.
        // No two boxes share a cell.
        put_box(wdbp, box, r % side, (r / side) % side, r / (side * side));
        regions.push_back("b" + std::to_string(r) + ".r");
        put_comb(dbip, regions.back(), {box}, true, 1000 + r);
    }
    // The group comes last, when every region it names is already in the database.
    put_comb(dbip, "all", regions, false, 0);
    dbs[n] = dbip;
    return dbip;
}

// The database is fetched before the timed loop, so building it is not measured. Each iteration
// starts from a new instance and has to load and prepare everything again.
void BM_GettreesPrep(benchmark::State &state) {
    const int n = (int)state.range(0);
    struct db_i *dbip = box_database(n);
    const char *argv[] = {"all"};
    for (auto _ : state) {
        struct rt_i *rtip = rt_new_rti(dbip);
        if (rt_gettrees(rtip, 1, argv, 1) != 0) state.SkipWithError("load failed");
        rt_prep_parallel(rtip, 1);
        // Each region has a box of its own, so a complete load yields exactly n solids.
        if (rtip->stats.nsolids != (uint64_t)n) state.SkipWithError("solids missing");
        // Releasing the instance is not part of what is measured.
        state.PauseTiming();
        rt_free_rti(rtip);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
// The settings become part of the reported name, for example
// BM_GettreesPrep/10000/repeats:3/real_time, and main looks results up by that exact text.
BENCHMARK(BM_GettreesPrep)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// The floor: every object of the database read once into its internal form.
void BM_ReadAllInternal(benchmark::State &state) {
    // Walks every hash chain of the directory. For n = 10000 that is 10000 boxes, 10000 regions
    // and the group: 20001 reads.
    const int n = (int)state.range(0);
    struct db_i *dbip = box_database(n);
    for (auto _ : state) {
        size_t read = 0;
        for (int k = 0; k < RT_DBNHASH; k++) {
            for (struct directory *dp = db_dirptr(dbip, k); dp; dp = dp->d_next) {
                if (!(dp->d_flags & (RT_DIR_SOLID | RT_DIR_COMB))) continue;
                rt_db_internal ip;
                // Only a successful read is counted and leaves an internal form to free.
                if (rt_db_get_internal(&ip, dp, dbip, nullptr) >= 0) {
                    read++;
                    rt_db_free_internal(&ip);
                }
            }
        }
        benchmark::DoNotOptimize(read);
    }
    // Items are regions here, not objects read, so the rate compares directly with that of the
    // preparing benchmark.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ReadAllInternal)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int n : {10000, 100000}) {
        const std::string arg = "/" + std::to_string(n) + "/repeats:3/real_time";
        const double prep = reporter.real_time("BM_GettreesPrep" + arg);
        const double read = reporter.real_time("BM_ReadAllInternal" + arg);
        // A ratio is printed only when both times are positive, which also keeps a zero out of the
        // division.
        if (prep > 0 && read > 0)
            printf("%d regions: load + prepare %.1f ms, reading every object %.1f ms, ratio %.2fx "
                   "(target <= 5x at 100000)\n",
                   n, prep, read, prep / read);
    }
    benchmark::Shutdown();
    return 0;
}

// zu_cache_write + zu_cache_get of 10,000 small values against raw LMDB puts and gets in one
// transaction each, in a temporary cache directory; prints the ratio after the runs.

#include <benchmark/benchmark.h>
#include <lmdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <zu/cache.h>
#include <zu/malloc.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ratio_reporter.h"

namespace {

// Stores and reads back the same keys and 32-byte value through the zu cache and through LMDB
// directly, then prints the ratio. Each iteration works on a fresh store, and opening, closing and
// deleting it happen while the clock is paused, so only the writes, the commit, the reads and the
// end of reading are timed. Both sides put their files under the directory from `temp_root`, which
// must be called before the first cache is opened because it also sets `ZU_DIR_CACHE`.
constexpr int kValues = 10000;

const std::vector<std::string> &keys() {
    static std::vector<std::string> k = [] {
        std::vector<std::string> v;
        // Gives distinct keys such as mesh/0.lod and mesh/7919.lod. The largest product, 9999 *
        // 7919 = 79,182,081, fits an int.
        for (int i = 0; i < kValues; i++) v.push_back("mesh/" + std::to_string(i * 7919) + ".lod");
        return v;
    }();
    return k;
}

std::string &temp_root() {
    static std::string root = [] {
        // Must be a writable array, as `mkdtemp` replaces the X characters in place with the name
        // it made.
        char tmpl[] = "/tmp/zu_bench_cache.XXXXXX";
        std::string r = mkdtemp(tmpl) ? tmpl : "/tmp";
        setenv("ZU_DIR_CACHE", r.c_str(), 1);
        return r;
    }();
    return root;
}

void BM_ZuCacheWriteGet(benchmark::State &state) {
    // Called for its side effect of setting the environment variable; the returned path is not
    // needed here.
    temp_root();
    const auto &k = keys();
    // 31 characters and the terminating zero fill the array exactly, and all 32 bytes are stored.
    const char value[32] = "small value of thirty-one bytes";
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The counter restarts whenever the framework calls this function again, so names recur.
        // Erasing each cache at the end of its iteration keeps a later one from finding old
        // entries.
        const std::string name = "bench" + std::to_string(run++);
        zu_cache *c = zu_cache_open(name.c_str(), 1, 0);
        state.ResumeTiming();
        // One transaction pointer is passed to every write and to the commit, then to every read
        // until `zu_cache_get_done`. The reads must be finished before the cache is closed.
        zu_cache_txn *t = nullptr;
        for (int i = 0; i < kValues; i++) zu_cache_write(value, sizeof(value), k[i].c_str(), c, &t);
        zu_cache_write_commit(c, &t);
        for (int i = 0; i < kValues; i++) {
            void *data = nullptr;
            benchmark::DoNotOptimize(zu_cache_get(&data, k[i].c_str(), c, &t));
        }
        zu_cache_get_done(&t);
        state.PauseTiming();
        zu_cache_close(c);
        zu_cache_erase(name.c_str());
        state.ResumeTiming();
    }
    // One item is a write together with its read, so each iteration counts 10,000.
    state.SetItemsProcessed((int64_t)state.iterations() * kValues);
}
BENCHMARK(BM_ZuCacheWriteGet)->Unit(benchmark::kMillisecond);

void BM_RawLmdbPutGet(benchmark::State &state) {
    const auto &k = keys();
    const char value[32] = "small value of thirty-one bytes";
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string dir = temp_root() + "/raw" + std::to_string(run++);
        // LMDB does not create the directory for an environment, so it has to exist before
        // `mdb_env_open`.
        std::filesystem::create_directories(dir);
        MDB_env *env = nullptr;
        mdb_env_create(&env);
        // The map size, 4 GiB here, is the upper limit on the database's size, not space filled at
        // once.
        mdb_env_set_mapsize(env, 4294967296ull);
        // `MDB_NOSYNC` leaves out the flush to disk at commit, so disk latency does not dominate
        // the result.
        mdb_env_open(env, dir.c_str(), MDB_NOSYNC, 0664);
        MDB_dbi dbi;
        MDB_txn *txn = nullptr;
        state.ResumeTiming();
        mdb_txn_begin(env, nullptr, 0, &txn);
        // A null name selects the unnamed main database. The handle stays valid after this
        // transaction commits, so the read transaction can use it.
        mdb_dbi_open(txn, nullptr, 0, &dbi);
        for (int i = 0; i < kValues; i++) {
            // The added 1 stores the terminating zero as part of the key; the lookups below must
            // use the same length to match.
            MDB_val key = {k[i].size() + 1, (void *)k[i].c_str()};
            MDB_val val = {sizeof(value), (void *)value};
            mdb_put(txn, dbi, &key, &val, 0);
        }
        mdb_txn_commit(txn);
        mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn);
        for (int i = 0; i < kValues; i++) {
            MDB_val key = {k[i].size() + 1, (void *)k[i].c_str()};
            MDB_val val;
            benchmark::DoNotOptimize(mdb_get(txn, dbi, &key, &val));
        }
        // Aborting a read-only transaction undoes nothing; it just ends it, which has to happen
        // before the environment closes.
        mdb_txn_abort(txn);
        state.PauseTiming();
        mdb_env_close(env);
        std::filesystem::remove_all(dir);
        state.ResumeTiming();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * kValues);
}
BENCHMARK(BM_RawLmdbPutGet)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("zu_cache / raw LMDB (10k write+get)", "BM_ZuCacheWriteGet",
                        "BM_RawLmdbPutGet");
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(temp_root(), ec);
    return 0;
}

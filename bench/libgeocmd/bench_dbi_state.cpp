// The database drawing state over a generated database of 10^5 objects (regions of one box
// each under one top combination): building the mirror without and with its cache, and the
// bounding box of every object without and with cached boxes, each beside its floor.
//
// Floors: for the cold build, the same directory walk with the attribute reads (and the tree
// reads of the combinations) and nothing else; for the warm build, bare LMDB gets of the same
// keys, each in its own read-write transaction as the cache does them; for the boxes, the box
// computation of every box (cold) and the bare gets of the cached boxes (warm).

#include <benchmark/benchmark.h>

#include <lmdb.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/dbi_state.h>
#include <geocmd/draw_cache.h>
#include <geocmd/ged.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <tracer/wdb.h>
#include <zg/tol.h>
#include <zu/avs.h>
#include <zu/file.h>
#include <zu/hash.h>
#include <zu/list.h>
#include <zu/log.h>

#include "ratio_reporter.h"

namespace {

constexpr int kRegions = 49999;  // + as many boxes + one top = 10^5 objects
constexpr size_t kObjects = 2 * kRegions + 1;

struct Fixture {
    std::string folder;
    std::string path;
    struct db_i *dbip = nullptr;
    struct ged *gedp = nullptr;
    std::vector<unsigned long long> hashes;
};

int quiet(void *, void *) { return 0; }

Fixture &fixture() {
    static Fixture f = [] {
        Fixture x;
        zu_log_add_hook(quiet, nullptr);
        char tmpl[] = "/tmp/bench_dbi_state_XXXXXX";
        x.folder = mkdtemp(tmpl) ? tmpl : "/tmp";
        setenv("ZU_DIR_CACHE", (x.folder + "/cache").c_str(), 1);
        zu_mkdir((x.folder + "/cache").c_str());
        x.path = x.folder + "/bench.g";
        struct rt_wdb *wdbp = wdb_fopen(x.path.c_str());
        struct zu_list top;
        ZU_LIST_INIT(&top);
        for (int i = 0; i < kRegions; ++i) {
            const std::string box = "box" + std::to_string(i), reg = "reg" + std::to_string(i);
            const point_t lo = {(double)i, 0, 0}, hi = {(double)i + 1, 1, 1};
            mk_rpp(wdbp, box.c_str(), lo, hi);
            struct zu_list head;
            ZU_LIST_INIT(&head);
            mk_addmember(box.c_str(), &head, nullptr, 'u');
            const unsigned char rgb[3] = {(unsigned char)i, 128, 0};
            mk_comb(wdbp, reg.c_str(), &head, 1, nullptr, nullptr, rgb, 1000 + i, 0, 1, 100, 0, 0,
                    0);
            mk_addmember(reg.c_str(), &top, nullptr, 'u');
        }
        mk_comb(wdbp, "top", &top, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
        wdb_close(wdbp);

        x.dbip = db_open(x.path.c_str(), "r");
        db_dirbuild(x.dbip);
        x.gedp = ged_create();
        x.gedp->dbip = x.dbip;
        for (int i = RT_DBNHASH - 1; i >= 0; --i)
            for (struct directory *dp = db_dirptr(x.dbip, i); dp; dp = dp->d_next)
                if (!(dp->d_flags & RT_DIR_HIDDEN))
                    x.hashes.push_back(zu_data_hash(dp->d_namep, strlen(dp->d_namep)));
        return x;
    }();
    return f;
}

std::string store_folder(const Fixture &f) {
    ged_draw_cache *c = draw_cache_create(f.path.c_str());
    std::string s = f.folder + "/cache/.Dbi/" + zu_vls_cstr(&c->store_name);
    draw_cache_destroy(c);
    return s;
}

void drop_store(const Fixture &f) { zu_dirclear(store_folder(f).c_str()); }

void all_boxes(DbiState &s, const Fixture &f) {
    for (unsigned long long h : f.hashes) {
        point_t lo = {INFINITY, INFINITY, INFINITY}, hi = {-INFINITY, -INFINITY, -INFINITY};
        s.get_bbox(&lo, &hi, nullptr, h);
    }
}

void warm_store(const Fixture &f) {
    DbiState s(f.gedp);
    all_boxes(s, f);
}

// ---- Building the mirror ----

void BM_Build_Cold(benchmark::State &st) {
    Fixture &f = fixture();
    std::unique_ptr<DbiState> s;
    for (auto _ : st) {
        st.PauseTiming();
        s.reset();
        drop_store(f);
        st.ResumeTiming();
        s = std::make_unique<DbiState>(f.gedp);
    }
    s.reset();
    st.SetItemsProcessed(st.iterations() * (int64_t)kObjects);
}

// Reads the internal form of one combination, as the mirror does to walk its tree.
void read_tree(const Fixture &f, struct directory *dp) {
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, f.dbip, nullptr) >= 0) rt_db_free_internal(&intern);
}

// The directory walk with the attribute reads, and the tree reads of the combinations.
size_t walk_and_read(const Fixture &f, bool attrs, bool trees) {
    size_t n = 0;
    for (int i = RT_DBNHASH - 1; i >= 0; --i) {
        for (struct directory *dp = db_dirptr(f.dbip, i); dp; dp = dp->d_next) {
            if (attrs) {
                struct zu_attribute_value_set avs;
                zu_avs_init_empty(&avs);
                db5_get_attributes(f.dbip, &avs, dp);
                n += avs.count;
                zu_avs_free(&avs);
            }
            if (trees && (dp->d_flags & RT_DIR_COMB)) read_tree(f, dp);
        }
    }
    return n;
}

void BM_Build_Cold_Floor(benchmark::State &st) {
    Fixture &f = fixture();
    for (auto _ : st) benchmark::DoNotOptimize(walk_and_read(f, true, false));
    st.SetItemsProcessed(st.iterations() * (int64_t)kObjects);
}

void BM_Build_Warm(benchmark::State &st) {
    Fixture &f = fixture();
    { DbiState prime(f.gedp); }
    std::unique_ptr<DbiState> s;
    for (auto _ : st) {
        st.PauseTiming();
        s.reset();
        st.ResumeTiming();
        s = std::make_unique<DbiState>(f.gedp);
    }
    s.reset();
    st.SetItemsProcessed(st.iterations() * (int64_t)kObjects);
}

// LMDB environment of the fixture's store, opened as the cache opens it.
MDB_env *open_store(const Fixture &f) {
    MDB_env *env = nullptr;
    mdb_env_create(&env);
    mdb_env_set_mapsize(env, 0x100000000ULL);
    mdb_env_open(env, store_folder(f).c_str(), MDB_NOSYNC, 0600);
    return env;
}

// One access of one key in its own read-write transaction: a get, or a put of the value.
size_t access(MDB_env *env, unsigned long long h, const char *suffix, const void *put,
              size_t len) {
    std::string key = std::to_string(h) + ":" + suffix;
    MDB_txn *txn = nullptr;
    mdb_txn_begin(env, nullptr, 0, &txn);
    MDB_dbi dbi;
    mdb_dbi_open(txn, nullptr, 0, &dbi);
    MDB_val k = {key.size(), key.data()}, v = {len, const_cast<void *>(put)};
    size_t got = 0;
    if (put)
        mdb_put(txn, dbi, &k, &v, 0);
    else if (mdb_get(txn, dbi, &k, &v) == 0)
        got = v.mv_size;
    mdb_txn_commit(txn);
    return got;
}

// Bare gets of the keys of every object, each in its own read-write transaction.
void bare_gets(benchmark::State &st, std::initializer_list<const char *> suffixes) {
    Fixture &f = fixture();
    MDB_env *env = open_store(f);
    for (auto _ : st) {
        size_t bytes = 0;
        for (unsigned long long h : f.hashes)
            for (const char *suffix : suffixes) bytes += access(env, h, suffix, nullptr, 0);
        benchmark::DoNotOptimize(bytes);
    }
    mdb_env_close(env);
    st.SetItemsProcessed(st.iterations() * (int64_t)kObjects);
}

// What the stored records impose on a cold build: the walk with attribute and tree reads, four
// missed gets and four puts per object, each in its own transaction.
void BM_Build_Cold_Records(benchmark::State &st) {
    Fixture &f = fixture();
    for (auto _ : st) {
        st.PauseTiming();
        drop_store(f);
        ged_draw_cache *c = draw_cache_create(f.path.c_str());
        draw_cache_destroy(c);
        MDB_env *env = open_store(f);
        st.ResumeTiming();
        benchmark::DoNotOptimize(walk_and_read(f, true, true));
        const int v = 1;
        for (unsigned long long h : f.hashes) {
            for (const char *suffix : {"rid", "rf", "if", "c"}) access(env, h, suffix, nullptr, 0);
            for (const char *suffix : {"rid", "rf", "if", "c"}) access(env, h, suffix, &v, 4);
        }
        st.PauseTiming();
        mdb_env_close(env);
        st.ResumeTiming();
    }
    st.SetItemsProcessed(st.iterations() * (int64_t)kObjects);
}

// What the stored records impose on a warm build: the four gets and the tree reads.
void BM_Build_Warm_Records(benchmark::State &st) {
    Fixture &f = fixture();
    { DbiState prime(f.gedp); }
    MDB_env *env = open_store(f);
    for (auto _ : st) {
        size_t bytes = 0;
        for (unsigned long long h : f.hashes)
            for (const char *suffix : {"rid", "rf", "if", "c"}) bytes += access(env, h, suffix, nullptr, 0);
        walk_and_read(f, false, true);
        benchmark::DoNotOptimize(bytes);
    }
    mdb_env_close(env);
    st.SetItemsProcessed(st.iterations() * (int64_t)kObjects);
}

void BM_Build_Warm_Floor(benchmark::State &st) {
    { DbiState prime(fixture().gedp); }
    bare_gets(st, {"rid", "rf", "if", "c"});
}

// ---- Boxes of every object ----

void BM_Bbox_Cold(benchmark::State &st) {
    Fixture &f = fixture();
    std::unique_ptr<DbiState> s;
    for (auto _ : st) {
        st.PauseTiming();
        s.reset();
        drop_store(f);
        s = std::make_unique<DbiState>(f.gedp);
        st.ResumeTiming();
        all_boxes(*s, f);
    }
    s.reset();
    st.SetItemsProcessed(st.iterations() * (int64_t)kObjects);
}

// The box computation of every box; with records, also the missed get and the put of "bb" of
// every object, each in its own transaction.
void bbox_cold_floor(benchmark::State &st, bool records) {
    Fixture &f = fixture();
    struct zg_tess_tol ttol;
    memset(&ttol, 0, sizeof(ttol));
    ttol.magic = ZG_TESS_TOL_MAGIC;
    struct zn_tol tol = {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999};
    mat_t ident = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (auto _ : st) {
        st.PauseTiming();
        MDB_env *env = nullptr;
        if (records) {
            drop_store(f);
            draw_cache_destroy(draw_cache_create(f.path.c_str()));
            env = open_store(f);
        }
        st.ResumeTiming();
        double sum = 0;
        for (int i = RT_DBNHASH - 1; i >= 0; --i) {
            for (struct directory *dp = db_dirptr(f.dbip, i); dp; dp = dp->d_next) {
                if (dp->d_flags & RT_DIR_HIDDEN) continue;
                const unsigned long long h = zu_data_hash(dp->d_namep, strlen(dp->d_namep));
                if (env) access(env, h, "bb", nullptr, 0);
                if (!(dp->d_flags & RT_DIR_SOLID)) continue;
                point_t lo, hi;
                if (rt_bound_instance(&lo, &hi, dp, f.dbip, &ttol, &tol, ident) == 0) sum += hi[0];
                const double box[6] = {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
                if (env) access(env, h, "bb", box, sizeof(box));
            }
        }
        benchmark::DoNotOptimize(sum);
        st.PauseTiming();
        if (env) mdb_env_close(env);
        st.ResumeTiming();
    }
    st.SetItemsProcessed(st.iterations() * (int64_t)kObjects);
}

void BM_Bbox_Cold_Floor(benchmark::State &st) { bbox_cold_floor(st, false); }
void BM_Bbox_Cold_Records(benchmark::State &st) { bbox_cold_floor(st, true); }

void BM_Bbox_Warm(benchmark::State &st) {
    Fixture &f = fixture();
    warm_store(f);
    std::unique_ptr<DbiState> s;
    for (auto _ : st) {
        st.PauseTiming();
        s.reset();
        s = std::make_unique<DbiState>(f.gedp);
        st.ResumeTiming();
        all_boxes(*s, f);
    }
    s.reset();
    st.SetItemsProcessed(st.iterations() * (int64_t)kObjects);
}

void BM_Bbox_Warm_Floor(benchmark::State &st) {
    warm_store(fixture());
    bare_gets(st, {"bb"});
}

BENCHMARK(BM_Build_Cold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Build_Cold_Floor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Build_Cold_Records)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Build_Warm)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Build_Warm_Records)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Build_Warm_Floor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Bbox_Cold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Bbox_Cold_Floor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Bbox_Cold_Records)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Bbox_Warm)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Bbox_Warm_Floor)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Floor time / our time: 1 is the floor itself, the target is at least 1/1.5 = 0.667
    struct Row {
        const char *ours;
        const char *floor;
    } rows[] = {{"Build_Cold", "Build_Cold_Floor"}, {"Build_Cold", "Build_Cold_Records"},
                {"Build_Warm", "Build_Warm_Floor"}, {"Build_Warm", "Build_Warm_Records"},
                {"Bbox_Cold", "Bbox_Cold_Floor"},   {"Bbox_Cold", "Bbox_Cold_Records"},
                {"Bbox_Warm", "Bbox_Warm_Floor"}};
    for (const Row &r : rows) {
        const std::string ours = std::string("BM_") + r.ours + "/iterations:3";
        const std::string floor = std::string("BM_") + r.floor + "/iterations:3";
        const double o = reporter.cpu_time(ours), p = reporter.cpu_time(floor);
        if (o > 0 && p > 0)
            printf("%-11s %9.0f objects/s   %-19s %9.0f objects/s   ours/floor (CPU) %.2fx\n",
                   r.ours, kObjects / (o / 1e3), r.floor, kObjects / (p / 1e3), o / p);
    }
    Fixture &f = fixture();
    f.gedp->dbip = nullptr;
    ged_destroy(f.gedp);
    db_close(f.dbip);
    zu_dirclear(f.folder.c_str());
    return 0;
}

// zv_mesh_lod_cache of a 1,000,000-triangle mesh and the level walk 0 -> 15 -> 0 of its record,
// beside raw LMDB writing the same values one transaction each (read back to compare, as the
// cache does) and reading them back level by level; prints the ratios after the runs.

#include <benchmark/benchmark.h>
#include <lmdb.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zv/lod.h>
#include <zv/scene_obj.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ratio_reporter.h"

namespace {

namespace fs = std::filesystem;

// A wavy height field of 1000 x 500 quads, two triangles each.
struct BenchMesh {
    // Flat x, y, z triples: 1001 x 501 = 501,501 points. `faces` holds three point indices per
    // triangle, 3,000,000 in all.
    std::vector<double> points;
    std::vector<int> faces;
    size_t point_count() const { return points.size() / 3; }
    size_t face_count() const { return faces.size() / 3; }
    // Relies on point_t being laid out as three consecutive doubles; no data is copied, so the
    // pointer lasts only as long as `points` is unchanged.
    const point_t *pts() const { return reinterpret_cast<const point_t *>(points.data()); }
};

const BenchMesh &mesh() {
    static const BenchMesh m = [] {
        BenchMesh b;
        const int nx = 1000, ny = 500;
        for (int j = 0; j <= ny; j++) {
            for (int i = 0; i <= nx; i++) {
                // Points go in row by row, which makes the index of point (i, j) equal to j * 1001
                // + i; the face loop below depends on this order.
                b.points.insert(b.points.end(),
                                {i * 0.01, j * 0.01, 0.1 * sin(i * 0.05) * cos(j * 0.07)});
            }
        }
        for (int j = 0; j < ny; j++) {
            for (int i = 0; i < nx; i++) {
                // Corners of one quad: a and b2 on row j, c and d on the row after it. For i = j =
                // 0 they are 0, 1, 1001 and 1002, giving triangles (0, 1, 1002) and (0, 1002,
                // 1001), which share the diagonal a-d and wind the same way. The last quad has a =
                // 500498 and d = 501500, the final point.
                const int a = j * (nx + 1) + i, b2 = a + 1, c = a + nx + 1, d = c + 1;
                b.faces.insert(b.faces.end(), {a, b2, d, a, d, c});
            }
        }
        return b;
    }();
    return m;
}

// The first call creates the scratch folder and sets the environment; later calls return the same
// path. It has to come before the first zv_mesh_lod_context is created, because lod_folder()
// expects the cache below this root, which is why benchmarks call it and ignore the result.
std::string &temp_root() {
    static std::string root = [] {
        char tmpl[] = "/tmp/zv_bench_lod.XXXXXX";
        std::string r = mkdtemp(tmpl) ? tmpl : "/tmp";
        setenv("XDG_CACHE_HOME", r.c_str(), 1);
        unsetenv("ZU_DIR_CACHE");
        return r;
    }();
    return root;
}

std::string lod_folder() {
    return temp_root() + "/Zarvik/.POPLoD";
}

// The data store folder of a database whose stem is `stem`.
std::string store_dir(const std::string &stem) {
    // Throws if the folder does not exist, so call it after a cache has been written. An empty
    // string means that no entry matched.
    for (const auto &e : fs::directory_iterator(lod_folder())) {
        const std::string name = e.path().filename();
        // `rfind(x, 0) == 0` tests for a prefix. The folder with "_namekey" in its name shares the
        // stem and is passed over, since the mesh values are read from the other one.
        if (name.rfind(stem + "_", 0) == 0 && name.find("_namekey") == std::string::npos)
            return e.path();
    }
    return "";
}

// Removes both stores of a database whose stem is `stem`.
void remove_stores(const std::string &stem) {
    std::error_code ec;
    // With `ec` a missing folder gives an empty loop instead of an exception. The underscore in
    // the test below keeps stems apart: "build1_" does not match a folder starting with
    // "build10_".
    for (const auto &e : fs::directory_iterator(lod_folder(), ec)) {
        const std::string name = e.path().filename();
        if (name.rfind(stem + "_", 0) == 0) fs::remove_all(e.path(), ec);
    }
}

using Value = std::pair<std::string, std::vector<unsigned char>>;

// Every value of the mesh as the cache stores it, in the order it writes them.
const std::vector<Value> &reference_values() {
    // Runs the real cache once and reads its store back through LMDB, so the raw benchmarks handle
    // the very same keys and bytes. The work is done on the first call only; both callers make
    // that call before their timed loop.
    static const std::vector<Value> values = [] {
        temp_root();
        zv_mesh_lod_context *ctx = zv_mesh_lod_context_create("/bench/reference.g");
        const BenchMesh &m = mesh();
        const uint64_t key = zv_mesh_lod_cache(ctx, m.pts(), m.point_count(), nullptr,
                                               m.faces.data(), m.face_count(), 0, 1.0);
        // The context goes before the store is opened below: LMDB does not allow one process to
        // have the same environment open twice.
        zv_mesh_lod_context_destroy(ctx);

        std::vector<Value> out;
        MDB_env *env = nullptr;
        mdb_env_create(&env);
        mdb_env_set_mapsize(env, 4294967296ull);
        // On failure the list stays empty; the walk benchmark has a branch for that when it
        // derives its key prefix.
        if (mdb_env_open(env, store_dir("reference").c_str(), MDB_RDONLY, 0664) != 0) return out;
        MDB_txn *txn = nullptr;
        MDB_dbi dbi;
        mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn);
        mdb_dbi_open(txn, nullptr, 0, &dbi);
        std::vector<std::string> order = {"bb", "th", "sw", "vc", "tc"};
        // Five header values, then v0 to v15, then t0 to t15: at most 37 entries.
        for (int l = 0; l <= 15; l++) order.push_back("v" + std::to_string(l));
        for (int l = 0; l <= 15; l++) order.push_back("t" + std::to_string(l));
        for (const std::string &suffix : order) {
            const std::string k = std::to_string(key) + ":" + suffix;
            // The length counts the terminating NUL, which is part of the stored key. LMDB
            // compares keys by length as well as content, so a lookup without it would find
            // nothing.
            MDB_val mk = {k.size() + 1, (void *)k.c_str()};
            MDB_val mv;
            // A name without a value is left out, so the list can be shorter than `order`.
            if (mdb_get(txn, dbi, &mk, &mv) != 0) continue;
            const auto *p = static_cast<const unsigned char *>(mv.mv_data);
            // mv_data points into the memory map and is valid only until the transaction ends,
            // hence the copy.
            out.emplace_back(k, std::vector<unsigned char>(p, p + mv.mv_size));
        }
        mdb_txn_abort(txn);
        mdb_env_close(env);
        return out;
    }();
    return values;
}

// Creates the folder first, since LMDB expects it to exist. MDB_NOSYNC means that commits don't
// wait for a flush to disk, so the raw timings contain no such wait. The caller closes the
// returned environment.
MDB_env *open_raw(const std::string &dir, MDB_dbi *dbi) {
    fs::create_directories(dir);
    MDB_env *env = nullptr;
    mdb_env_create(&env);
    mdb_env_set_mapsize(env, 4294967296ull);
    mdb_env_open(env, dir.c_str(), MDB_NOSYNC, 0664);
    MDB_txn *txn = nullptr;
    mdb_txn_begin(env, nullptr, 0, &txn);
    mdb_dbi_open(txn, nullptr, 0, dbi);
    // The commit is what makes the database handle usable in later transactions; after an abort it
    // would be closed again.
    mdb_txn_commit(txn);
    return env;
}

void BM_ZvLodCache(benchmark::State &state) {
    const BenchMesh &m = mesh();
    temp_root();
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A database name of its own for each iteration, so that a build doesn't meet the values
        // of the one before. `run` is already one ahead afterwards: the first pass uses "build0",
        // and the clean-up at its end computes 1 - 1 = 0.
        const std::string db = "/bench/build" + std::to_string(run++) + ".g";
        zv_mesh_lod_context *ctx = zv_mesh_lod_context_create(db.c_str());
        state.ResumeTiming();
        benchmark::DoNotOptimize(zv_mesh_lod_cache(ctx, m.pts(), m.point_count(), nullptr,
                                                   m.faces.data(), m.face_count(), 0, 1.0));
        state.PauseTiming();
        zv_mesh_lod_clear_cache(ctx, 0);
        zv_mesh_lod_context_destroy(ctx);
        // Like the raw writer's folder, the stores go once measured: a pile of stale store
        // files would leave the page cache writing them back while later runs are timed
        remove_stores("build" + std::to_string(run - 1));
        state.ResumeTiming();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)m.face_count());
}
BENCHMARK(BM_ZvLodCache)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawLmdbWriteValues(benchmark::State &state) {
    const auto &values = reference_values();
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string dir = temp_root() + "/raw_write" + std::to_string(run++);
        MDB_dbi dbi;
        MDB_env *env = open_raw(dir, &dbi);
        state.ResumeTiming();
        for (const Value &v : values) {
            // The casts only satisfy LMDB's non-const pointers; mdb_put does not write through
            // them. The key has the NUL counted in, as in the stored original.
            MDB_val key = {v.first.size() + 1, (void *)v.first.c_str()};
            MDB_val val = {v.second.size(), (void *)v.second.data()};
            MDB_txn *txn = nullptr;
            mdb_txn_begin(env, nullptr, 0, &txn);
            mdb_put(txn, dbi, &key, &val, 0);
            mdb_txn_commit(txn);
            // The write is committed before this read transaction starts, because a reader sees
            // the state as of its own start.
            mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn);
            MDB_val back;
            // Compared while the read transaction is still open, as `back` points into the map.
            // Passing the result on keeps the compiler from removing the comparison.
            if (mdb_get(txn, dbi, &key, &back) == 0)
                benchmark::DoNotOptimize(memcmp(back.mv_data, val.mv_data, val.mv_size));
            mdb_txn_abort(txn);
        }
        state.PauseTiming();
        // The environment is closed before its folder is deleted; both happen with the timer
        // paused.
        mdb_env_close(env);
        fs::remove_all(dir);
        state.ResumeTiming();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)mesh().face_count());
}
BENCHMARK(BM_RawLmdbWriteValues)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZvLodWalk(benchmark::State &state) {
    const BenchMesh &m = mesh();
    temp_root();
    zv_mesh_lod_context *ctx = zv_mesh_lod_context_create("/bench/walk.g");
    // The cache is built once outside the loop, so the walk measures only the level changes on a
    // stored mesh.
    const uint64_t key = zv_mesh_lod_cache(ctx, m.pts(), m.point_count(), nullptr, m.faces.data(),
                                           m.face_count(), 0, 1.0);
    zv_scene_obj s;
    // Everything in the scene object is zero except draw_data, which each iteration points at a
    // new record.
    memset(&s, 0, sizeof(s));
    for (auto _ : state) {
        state.PauseTiming();
        // A new record per iteration, so that no walk starts with levels loaded by the previous
        // one. Creating and destroying it is not timed.
        zv_mesh_lod *lod = zv_mesh_lod_create(ctx, key);
        s.draw_data = lod;
        state.ResumeTiming();
        // Sixteen steps up and fifteen down, 31 calls per iteration; level 15 is not asked for
        // twice.
        for (int l = 0; l <= 15; l++) benchmark::DoNotOptimize(zv_mesh_lod_level(&s, l, 0));
        for (int l = 14; l >= 0; l--) benchmark::DoNotOptimize(zv_mesh_lod_level(&s, l, 0));
        state.PauseTiming();
        zv_mesh_lod_destroy(lod);
        state.ResumeTiming();
    }
    zv_mesh_lod_context_destroy(ctx);
}
BENCHMARK(BM_ZvLodWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reads each level's values in a read transaction of its own and appends them on the way up;
// cuts the arrays back on the way down.
void BM_RawLmdbWalkRead(benchmark::State &state) {
    const auto &values = reference_values();
    const std::string dir = temp_root() + "/raw_walk";
    MDB_dbi dbi;
    MDB_env *env = open_raw(dir, &dbi);
    MDB_txn *txn = nullptr;
    // This is untimed preparation, so all values go into one transaction, unlike in the write
    // benchmark.
    mdb_txn_begin(env, nullptr, 0, &txn);
    for (const Value &v : values) {
        MDB_val key = {v.first.size() + 1, (void *)v.first.c_str()};
        MDB_val val = {v.second.size(), (void *)v.second.data()};
        mdb_put(txn, dbi, &key, &val, 0);
    }
    mdb_txn_commit(txn);
    // Keeps the mesh key with its colon: "123:bb" gives "123:", to which the names of the values
    // are added below.
    const std::string prefix =
        values.empty() ? "" : values[0].first.substr(0, values[0].first.find(':') + 1);

    // Appends to `out` rather than replacing it, so that successive levels build up one array. A
    // missing key leaves `out` alone and returns 0. The bytes are copied before the abort, which
    // ends the validity of mv_data.
    auto read_into = [&](const std::string &k, std::vector<unsigned char> &out) {
        MDB_txn *rtxn = nullptr;
        mdb_txn_begin(env, nullptr, MDB_RDONLY, &rtxn);
        MDB_val mk = {k.size() + 1, (void *)k.c_str()};
        MDB_val mv;
        size_t size = 0;
        if (mdb_get(rtxn, dbi, &mk, &mv) == 0) {
            const size_t old = out.size();
            out.resize(old + mv.mv_size);
            memcpy(out.data() + old, mv.mv_data, mv.mv_size);
            size = mv.mv_size;
        }
        mdb_txn_abort(rtxn);
        return size;
    };
    for (auto _ : state) {
        // Declared inside the loop so that each walk starts with empty arrays and pays for growing
        // them.
        std::vector<unsigned char> points, tris;
        std::vector<size_t> point_marks, tri_marks;
        // Read for their cost alone; the contents are dropped at once.
        for (const char *header : {"th", "sw", "vc", "tc", "bb"}) {
            std::vector<unsigned char> h;
            read_into(prefix + header, h);
        }
        for (int l = 0; l <= 15; l++) {
            read_into(prefix + "v" + std::to_string(l), points);
            read_into(prefix + "t" + std::to_string(l), tris);
            // Byte length of each array once level l is in. If v0 has 1200 bytes and v1 has 600,
            // the marks are 1200 and 1800, and stepping down to level 0 cuts the array to 1200.
            point_marks.push_back(points.size());
            tri_marks.push_back(tris.size());
        }
        for (int l = 14; l >= 0; l--) {
            points.resize(point_marks[l]);
            // resize alone keeps the capacity. Asking for it back usually means a reallocation and
            // a copy, and that is part of the timed cost of going down.
            points.shrink_to_fit();
            tris.resize(tri_marks[l]);
            tris.shrink_to_fit();
        }
        benchmark::DoNotOptimize(points.data());
    }
    mdb_env_close(env);
    fs::remove_all(dir);
}
BENCHMARK(BM_RawLmdbWalkRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Our time over the peer's, by the clock (the build runs on every CPU): the targets are at
    // most 2 (build) and 3 (walk)
    for (const auto &[label, ours, peer] : {std::tuple<const char *, const char *, const char *>{
                                                "build", "BM_ZvLodCache/real_time", "BM_RawLmdbWriteValues/real_time"},
                                            {"walk", "BM_ZvLodWalk/real_time", "BM_RawLmdbWalkRead/real_time"}}) {
        // The names carry "/real_time" because the benchmarks are registered with UseRealTime;
        // dropping that call would break the lookup.
        const double o = reporter.real_time(ours), p = reporter.real_time(peer);
        if (o > 0 && p > 0)
            printf("slowdown %-6s %.2fx (ours %.1f ms, raw LMDB %.1f ms)\n", label, o / p, o,
                   p);
    }
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(temp_root(), ec);
    return 0;
}

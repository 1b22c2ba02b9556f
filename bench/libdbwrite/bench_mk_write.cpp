// Writing with the one-call writers beside the same records built by hand and written with bare
// wdb_export and wdb_put_internal (the floor every writer of these records pays): 10^5 regions of
// one ARB8 and one region each, and one BoT of 10^6 triangles, into a fresh v5 file.

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/bot.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>

#include "ratio_reporter.h"

namespace {

// Each k yields two objects, a solid and a region, so the item counts and the objects/s line in
// main multiply this by 2.
constexpr int kRegions = 100000;
// A grid of kGridU x kGridV cells, two triangles a cell: 10^6 triangles.
constexpr int kGridU = 1000, kGridV = 500;

// The process id keeps simultaneous runs apart, but every Scratch of one process gets the same
// path, so two must not be alive at once.
std::string scratch_path() { return "/tmp/bench_mk_write_" + std::to_string(getpid()) + ".g"; }

// A fresh v5 file and its disk writer handle.
struct Scratch {
    Scratch() : path(scratch_path()) {
        dbip = db_create(path.c_str(), 5);
        wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DISK);
    }
    // Runs at the end of each benchmark iteration, inside the timed loop, so creating, closing and
    // removing the file weigh on the writers and the floor alike. The database is closed before
    // its file is unlinked.
    ~Scratch() {
        db_close(dbip);
        unlink(path.c_str());
    }
    std::string path;
    struct db_i *dbip;
    struct rt_wdb *wdbp;
};

// Writes the eight corners of a unit cube standing on cell k of a grid 1000 wide: the four at x +
// 1 first, then the four at x, in the same y/z order. Both region benchmarks take their points
// from here, so they store the same geometry.
void box_points(fastf_t pts[24], int k) {
    // The division is on integers and drops the remainder: k = 12345 gives x = 345, y = 12.
    const double x = k % 1000, y = k / 1000;
    const double c[8][3] = {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1},
                            {0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}};
    for (int v = 0; v < 8; v++) {
        pts[3 * v] = x + c[v][0];
        pts[3 * v + 1] = y + c[v][1];
        pts[3 * v + 2] = c[v][2];
    }
}

void BM_WriterRegions(benchmark::State &state) {
    for (auto _ : state) {
        Scratch db;
        struct zu_list head;
        ZU_LIST_INIT(&head);
        fastf_t pts[24];
        char solid[32], region[32];
        for (int k = 0; k < kRegions; k++) {
            snprintf(solid, sizeof solid, "s%d", k);
            snprintf(region, sizeof region, "r%d", k);
            box_points(pts, k);
            mk_arb8(db.wdbp, solid, pts);
            // Nothing in this loop empties head between regions, so a region of exactly one member
            // depends on mk_comb using up the list.
            mk_addmember(solid, &head, nullptr, WMOP_UNION);
            // The region flag 1, the id 1000 + k and the 100 have their counterparts in the fields
            // that BM_FloorRegions sets by hand; change both together or the ratio compares
            // different records.
            mk_comb(db.wdbp, region, &head, 1, nullptr, nullptr, nullptr, 1000 + k, 0, 1, 100, 0,
                    0, 0);
        }
    }
    state.SetItemsProcessed(state.iterations() * 2 * kRegions);
}

void BM_FloorRegions(benchmark::State &state) {
    for (auto _ : state) {
        Scratch db;
        fastf_t pts[24];
        char solid[32], region[32];
        for (int k = 0; k < kRegions; k++) {
            snprintf(solid, sizeof solid, "s%d", k);
            snprintf(region, sizeof region, "r%d", k);
            box_points(pts, k);
            // Allocated afresh for every solid and not freed after wdb_export, since the record is
            // handed over with that call.
            auto *arb = static_cast<rt_arb_internal *>(zu_calloc(1, sizeof(rt_arb_internal), "arb"));
            arb->magic = RT_ARB_INTERNAL_MAGIC;
            memcpy(arb->pt, pts, sizeof pts);
            wdb_export(db.wdbp, solid, arb, ID_ARB8, 1.0);

            auto *leaf = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
            leaf->tr_l.magic = RT_TREE_MAGIC;
            leaf->tr_l.tl_op = OP_DB_LEAF;
            // The leaf needs its own copy of the name, because the next pass overwrites the solid
            // buffer.
            leaf->tr_l.tl_name = zu_strdupm(solid, "tl_name");
            auto *comb = static_cast<rt_comb_internal *>(
                zu_calloc(1, sizeof(rt_comb_internal), "rt_comb_internal"));
            // Has to come before the assignments below, which it would otherwise reset to
            // defaults.
            rt_comb_internal_init(comb);
            comb->tree = leaf;
            comb->region_flag = 1;
            comb->region_id = 1000 + k;
            comb->DUVOmater = 1;
            comb->los = 100;
            // Unlike wdb_export, which is given a bare record and its type id, wdb_put_internal
            // needs this wrapper filled in. The wrapper lives on the stack; only the comb behind
            // idb_ptr is on the heap.
            struct rt_db_internal intern;
            RT_DB_INTERNAL_INIT(&intern);
            intern.idb_major_type = DB5_MAJORTYPE_ZARVIK;
            intern.idb_minor_type = ID_COMBINATION;
            intern.idb_functab = &OBJ[ID_COMBINATION];
            intern.idb_ptr = comb;
            wdb_put_internal(db.wdbp, region, &intern, 1.0);
        }
    }
    state.SetItemsProcessed(state.iterations() * 2 * kRegions);
}

// Vertices are stored row by row, so point (i, j) has index j * 1001 + i; there are 1001 x 501 =
// 501,501 of them. The height 0.001 * i * j keeps the sheet from being flat.
struct Mesh {
    Mesh() {
        for (int j = 0; j <= kGridV; j++)
            for (int i = 0; i <= kGridU; i++) {
                vertices.push_back(i);
                vertices.push_back(j);
                vertices.push_back(0.001 * i * j);
            }
        for (int j = 0; j < kGridV; j++)
            for (int i = 0; i < kGridU; i++) {
                // For the first cell a = 0, b = 1, c = 1001, d = 1002, giving triangles 0 1 1002
                // and 0 1002 1001. Both run counterclockwise seen from +z, matching the RT_BOT_CCW
                // passed by both benchmarks.
                const int a = j * (kGridU + 1) + i, b = a + 1, c = a + kGridU + 1, d = c + 1;
                const int tri[6] = {a, b, d, a, d, c};
                faces.insert(faces.end(), tri, tri + 6);
            }
    }
    size_t nverts() const { return vertices.size() / 3; }
    size_t nfaces() const { return faces.size() / 3; }
    // Size of the arrays in memory, not of the file written: about 24 MB with 8-byte fastf_t and
    // 4-byte int.
    size_t bytes() const { return vertices.size() * sizeof(fastf_t) + faces.size() * sizeof(int); }
    std::vector<fastf_t> vertices;
    std::vector<int> faces;
};

// Built on the first call and then shared. Callers fetch it before their timed loop, so its
// construction is not measured.
const Mesh &mesh() {
    static const Mesh m;
    return m;
}

void BM_WriterBot(benchmark::State &state) {
    const Mesh &m = mesh();
    for (auto _ : state) {
        Scratch db;
        mk_bot(db.wdbp, "mesh", RT_BOT_SOLID, RT_BOT_CCW, 0, m.nverts(), m.nfaces(),
               m.vertices.data(), m.faces.data(), nullptr, nullptr);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)m.bytes());
}

void BM_FloorBot(benchmark::State &state) {
    const Mesh &m = mesh();
    for (auto _ : state) {
        Scratch db;
        // The caller keeps its arrays, so the record holds copies.
        auto *bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "bot"));
        bot->magic = RT_BOT_INTERNAL_MAGIC;
        bot->bot_mode = RT_BOT_SOLID;
        bot->orientation = RT_BOT_CCW;
        bot->num_vertices = m.nverts();
        bot->num_faces = m.nfaces();
        bot->vertices = static_cast<fastf_t *>(
            zu_malloc(m.vertices.size() * sizeof(fastf_t), "BOT vertices"));
        memcpy(bot->vertices, m.vertices.data(), m.vertices.size() * sizeof(fastf_t));
        bot->faces = static_cast<int *>(zu_malloc(m.faces.size() * sizeof(int), "BOT faces"));
        memcpy(bot->faces, m.faces.data(), m.faces.size() * sizeof(int));
        wdb_export(db.wdbp, "mesh", bot, ID_BOT, 1.0);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)m.bytes());
}

// Iterations(1) and Repetitions(3) become part of the reported run name; the suffix in main must
// spell the same values for the lookups to match.
BENCHMARK(BM_WriterRegions)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_FloorRegions)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_WriterBot)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_FloorBot)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char **argv) {
    zu_log_add_hook([](void *, void *) -> int { return 0; }, nullptr);
    // The writers and the floor run in turns: whichever runs first in a process meets a colder
    // heap and file cache, which would otherwise weigh more than the writers' own work.
    std::vector<char *> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    // Placed right after the program name, ahead of the user's own flags, so the same flag given
    // on the command line is parsed later and wins.
    args.insert(args.begin() + 1, interleave);
    argc = (int)args.size();
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const char *suffix = "/iterations:1/repeats:3";
    struct Pair {
        const char *label, *ours, *floor;
    } pairs[] = {{"regions (mk_arb8 + mk_comb)", "BM_WriterRegions", "BM_FloorRegions"},
                 {"BoT of 10^6 triangles (mk_bot)", "BM_WriterBot", "BM_FloorBot"}};
    for (const Pair &p : pairs) {
        const double ours = reporter.real_time(std::string(p.ours) + suffix);
        const double floor = reporter.real_time(std::string(p.floor) + suffix);
        // Both times must be positive, which also keeps the division away from zero.
        if (ours > 0 && floor > 0)
            printf("%s: writers %.1f ms, by hand %.1f ms, ratio %.2fx (target <= 1.2x)\n", p.label,
                   ours, floor, ours / floor);
    }
    const double regions_ms = reporter.real_time(std::string("BM_WriterRegions") + suffix);
    // Milliseconds become seconds first: 2,000 ms for 200,000 objects prints 100000.
    if (regions_ms > 0) printf("objects/s: %.0f\n", 2.0 * kRegions / (regions_ms / 1000.0));
    const double bot_ms = reporter.real_time(std::string("BM_WriterBot") + suffix);
    if (bot_ms > 0) printf("mesh MB/s: %.1f\n", mesh().bytes() / 1e6 / (bot_ms / 1000.0));
    return 0;
}

// The facetize default conversion's two heavy stages beside their in-process floors:
// (1) 100 small primitives tessellated into a working copy by worker runs through the command
//     host (one NMG batch, and one run per object) beside the same nmg_tessellate and
//     write_tess_bot calls made in this process; one worker run's start-up is timed alone, as
//     the batch can at best match the in-process calls plus one start-up;
// (2) a CSG tree of 200 primitives evaluated over BoT leaves by bot_booleval beside nmg_boolean
//     over the rt_booltree_leaf_tess leaves of the same tree.
// (3) the K x K plate: a region `u plate.s - h0_0.s - h0_1.s ...`, a 100 x 100 x 10 rpp less
//     K x K rcc through holes, evaluated over its BoT leaves by bot_booleval as the facetize
//     command does, beside CGAL's corefinement of the same leaf meshes (the plate's mesh less
//     the union of the cylinders' meshes, which lie apart and so are one mesh), for K = 2, 4, 6,
//     8 and 16; the ratios and the growth exponent over the holes are printed.
// The worker and the host come from the build's staging tree.

// CGAL comes first: its templates call functions named `face`, which the tracer's records of that
// name would hide if declared before them.
#if __has_include(<CGAL/Polygon_mesh_processing/corefinement.h>)
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Surface_mesh.h>
#define HAVE_CGAL 1
#endif

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <dbwrite/wdb.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <tracer/booltree.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/nmg.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <tracer/wdb.h>
#include <zg/tol.h>
#include <zu/dir.h>
#include <zu/file.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "facetize_pipeline.h"
#include "facetworker.h"
#include "ratio_reporter.h"
#include "tess_opts.h"

namespace {

constexpr int kPrims = 100;
constexpr int kTreePrims = 200;

std::string g_dir;

struct State {
    facetize_method_opts opts;
    _ged_facetize_state *s = nullptr;
    State(struct db_i *dbip, const std::string &wfile) {
        s = static_cast<_ged_facetize_state *>(
            zu_calloc(1, sizeof(_ged_facetize_state), "facetize state"));
        for (zu_vls **v : {&s->wfile, &s->bname, &s->log_file, &s->first_error,
                           &s->tolerated_details, &s->prefix, &s->suffix, &s->output_suffix})
            *v = zu_vls_vlsinit();
        s->use_plan = 1;
        s->verbosity = -1;
        s->no_fixup = 1;
        s->dbip = dbip;
        s->method_opts = &opts;
        s->wdir = static_cast<char *>(zu_calloc(1024, 1, "wdir"));
        strncpy(s->wdir, g_dir.c_str(), 1023);
        zu_vls_strcpy(s->wfile, wfile.c_str());
    }
    ~State() {
        zu_free(s->wdir, "wdir");
        for (zu_vls *v : {s->wfile, s->bname, s->log_file, s->first_error, s->tolerated_details,
                          s->prefix, s->suffix, s->output_suffix})
            zu_vls_vlsfree(v);
        zu_free(s, "facetize state");
    }
};

// 100 small spheres and boxes in a row
std::string make_prims() {
    const std::string path = g_dir + "/prims.g";
    if (std::filesystem::exists(path)) return path;
    rt_wdb *w = wdb_fopen(path.c_str());
    for (int i = 0; i < kPrims; i++) {
        const std::string n = "p" + std::to_string(i);
        if (i % 2) {
            const point_t c = {i * 10.0, 0, 0};
            mk_sph(w, n.c_str(), c, 2);
        } else {
            const point_t lo = {i * 10.0, 0, 0}, hi = {i * 10.0 + 3, 3, 3};
            mk_rpp(w, n.c_str(), lo, hi);
        }
    }
    wdb_close(w);
    return path;
}

// A tree of 150 overlapping boxes less 50 smaller ones, at offsets that keep faces apart
std::string make_tree() {
    const std::string path = g_dir + "/tree.g";
    if (std::filesystem::exists(path)) return path;
    rt_wdb *w = wdb_fopen(path.c_str());
    wmember head;
    ZU_LIST_INIT(&head.l);
    for (int i = 0; i < kTreePrims; i++) {
        const std::string n = "b" + std::to_string(i);
        const double x = (i % 150) * 3.1 + 0.013 * i, y = 0.017 * i, z = 0.011 * i;
        if (i < 150) {
            const point_t lo = {x, y, z}, hi = {x + 4.3, y + 4.1, z + 3.9};
            mk_rpp(w, n.c_str(), lo, hi);
        } else {
            const double cx = (i - 150) * 9.3 + 1.07;
            const point_t lo = {cx, 1.03 + y, 1.05 + z}, hi = {cx + 1.9, 2.9 + y, 2.7 + z};
            mk_rpp(w, n.c_str(), lo, hi);
        }
    }
    for (int i = 0; i < 150; i++) mk_addmember(("b" + std::to_string(i)).c_str(), &head.l, nullptr, 'u');
    mk_comb(w, "pos", &head.l, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
    ZU_LIST_INIT(&head.l);
    mk_addmember("pos", &head.l, nullptr, 'u');
    for (int i = 150; i < kTreePrims; i++)
        mk_addmember(("b" + std::to_string(i)).c_str(), &head.l, nullptr, '-');
    mk_comb(w, "tree", &head.l, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
    wdb_close(w);
    return path;
}

void fresh_copy(const std::string &from, const std::string &to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

std::vector<directory *> prims_of(db_i *dbip) {
    std::vector<directory *> v;
    for (int i = 0; i < kPrims; i++) v.push_back(db_lookup(dbip, ("p" + std::to_string(i)).c_str(), 0));
    return v;
}

// (1) one NMG batch of all objects through the host
void BM_TessLeavesBatch(benchmark::State &st) {
    const std::string src = make_prims(), wfile = g_dir + "/work_batch.g";
    db_i *dbip = db_open(src.c_str(), "r");
    db_dirbuild(dbip);
    std::vector<directory *> dps = prims_of(dbip);
    for (auto _ : st) {
        st.PauseTiming();
        fresh_copy(src, wfile);
        State s(dbip, wfile);
        s.opts.methods = {"NMG"};
        zu_ptbl t;
        zu_ptbl_init(&t, kPrims, "leaves");
        for (directory *dp : dps) zu_ptbl_ins(&t, dp);
        st.ResumeTiming();
        if (tess_leaves(s.s, dbip, &t) != 0) st.SkipWithError("tessellation failed");
        zu_ptbl_free(&t);
    }
    st.SetItemsProcessed(st.iterations() * kPrims);
    db_close(dbip);
}

// (1) one run per object through the host
void BM_TessRunPerObject(benchmark::State &st) {
    const std::string src = make_prims(), wfile = g_dir + "/work_each.g";
    db_i *dbip = db_open(src.c_str(), "r");
    db_dirbuild(dbip);
    std::vector<directory *> dps = prims_of(dbip);
    for (auto _ : st) {
        st.PauseTiming();
        fresh_copy(src, wfile);
        State s(dbip, wfile);
        s.opts.methods = {"NMG"};
        st.ResumeTiming();
        for (directory *dp : dps) {
            zu_ptbl t;
            zu_ptbl_init(&t, 1, "leaves");
            zu_ptbl_ins(&t, dp);
            if (tess_leaves(s.s, dbip, &t) != 0) st.SkipWithError("tessellation failed");
            zu_ptbl_free(&t);
        }
    }
    st.SetItemsProcessed(st.iterations() * kPrims);
    db_close(dbip);
}

// (1) the same tessellations and writes in this process
void BM_TessInProcess(benchmark::State &st) {
    const std::string src = make_prims(), wfile = g_dir + "/work_inproc.g";
    for (auto _ : st) {
        st.PauseTiming();
        fresh_copy(src, wfile);
        st.ResumeTiming();
        db_i *w = db_open(wfile.c_str(), "rw");
        db_dirbuild(w);
        tess_opts t;
        for (int i = 0; i < kPrims; i++) {
            const std::string n = "p" + std::to_string(i);
            directory *dp = db_lookup(w, n.c_str(), 0);
            rt_db_internal in;
            RT_DB_INTERNAL_INIT(&in);
            rt_db_get_internal(&in, dp, w, nullptr);
            rt_bot_internal *bot = nullptr;
            if (nmg_tessellate(&bot, &in, &t) != 0 || !bot) st.SkipWithError("nmg failed");
            rt_db_free_internal(&in);
            if (bot) write_tess_bot(w, bot, n.c_str(), "NMG");
        }
        db_close(w);
    }
    st.SetItemsProcessed(st.iterations() * kPrims);
}

// (1) the start-up of one worker run: the host loads the worker, which lists its methods
void BM_WorkerStartup(benchmark::State &st) {
    const std::string src = make_prims(), wfile = g_dir + "/work_start.g";
    fresh_copy(src, wfile);
    db_i *dbip = db_open(src.c_str(), "r");
    db_dirbuild(dbip);
    State s(dbip, wfile);
    char host[1024] = {0};
    zu_dir(host, sizeof(host), ZU_DIR_BIN, "vud_odov", ZU_DIR_EXT, nullptr);
    const char *av[] = {host, "facetworker", "--list-methods", wfile.c_str(), nullptr, nullptr};
    for (auto _ : st) {
        // argument 3 only names the file the run backs up
        if (tess_subprocess_run(s.s, av, 4, 1, 30) != 0) st.SkipWithError("worker run failed");
    }
    db_close(dbip);
}

// (2) the tree over BoT leaves by the mesh booleans
void BM_BotBooleval(benchmark::State &st) {
    const std::string src = make_tree(), wfile = g_dir + "/tree_bots.g";
    if (!std::filesystem::exists(wfile)) {
        fresh_copy(src, wfile);
        db_i *w = db_open(wfile.c_str(), "rw");
        db_dirbuild(w);
        tess_opts t;
        for (int i = 0; i < kTreePrims; i++) {
            const std::string n = "b" + std::to_string(i);
            directory *dp = db_lookup(w, n.c_str(), 0);
            rt_db_internal in;
            RT_DB_INTERNAL_INIT(&in);
            rt_db_get_internal(&in, dp, w, nullptr);
            rt_bot_internal *bot = nullptr;
            nmg_tessellate(&bot, &in, &t);
            rt_db_free_internal(&in);
            if (bot) write_tess_bot(w, bot, n.c_str(), "NMG");
        }
        db_close(w);
    }
    db_i *w = db_open(wfile.c_str(), "rw");
    db_dirbuild(w);
    db_update_nref(w);
    rt_wdb *wdbp = wdb_dbopen(w, 0);
    State s(w, wfile);
    const char *names[] = {"tree"};
    for (auto _ : st) {
        if (bot_booleval(s.s, w, wdbp, 1, names, "tree.bot", 1, 1, 1) != 0)
            st.SkipWithError(zu_vls_cstr(s.s->first_error));
    }
    st.SetItemsProcessed(st.iterations() * kTreePrims);
    db_close(w);
}

union tree *collect_end(db_tree_state *, const db_full_path *, union tree *curtree, void *data) {
    auto **acc = static_cast<union tree **>(data);
    if (!curtree || curtree->tr_op == OP_NOP) return curtree;
    if (!*acc) {
        *acc = curtree;
    } else {
        auto *u = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
        u->magic = RT_TREE_MAGIC;
        u->tr_b.tb_op = OP_UNION;
        u->tr_b.tb_left = *acc;
        u->tr_b.tb_right = curtree;
        *acc = u;
    }
    return nullptr;
}

// (2) the peer: the NMG boolean over the NMG leaves of the same tree
void BM_NmgBoolean(benchmark::State &st) {
    const std::string src = make_tree();
    db_i *dbip = db_open(src.c_str(), "r");
    db_dirbuild(dbip);
    rt_wdb *wdbp = wdb_dbopen(dbip, 0);
    const char *names[] = {"tree"};
    for (auto _ : st) {
        db_tree_state init;
        db_init_db_tree_state(&init, dbip);
        init.ts_tess_tol = &wdbp->wdb_ttol;
        init.ts_dist_tol = &wdbp->wdb_tol;
        union tree *acc = nullptr;
        db_walk_tree(dbip, 1, names, 1, &init, nullptr, collect_end, rt_booltree_leaf_tess, &acc);
        if (!acc) {
            st.SkipWithError("no tree");
            break;
        }
        model *m = nmg_mm();
        if (nmg_boolean(acc, m, rt_vlfree_list(), &wdbp->wdb_tol) != 0)
            st.SkipWithError("nmg boolean failed");
        db_free_tree(acc);
        nmg_km(m);
    }
    st.SetItemsProcessed(st.iterations() * kTreePrims);
    db_close(dbip);
}

// (3) The plate of K x K holes, its leaves tessellated into BoTs in place.
std::string make_plate(int k) {
    const std::string src = g_dir + "/plate" + std::to_string(k) + ".g";
    const std::string bots = g_dir + "/plate" + std::to_string(k) + "_bots.g";
    if (std::filesystem::exists(bots)) return bots;
    rt_wdb *w = wdb_fopen(src.c_str());
    const point_t lo = {0, 0, 0}, hi = {100, 100, 10};
    mk_rpp(w, "plate.s", lo, hi);
    wmember head;
    ZU_LIST_INIT(&head.l);
    mk_addmember("plate.s", &head.l, nullptr, 'u');
    const double pitch = 100.0 / k;
    for (int i = 0; i < k; i++)
        for (int j = 0; j < k; j++) {
            const std::string n = "h" + std::to_string(i) + "_" + std::to_string(j) + ".s";
            const point_t base = {pitch * (i + 0.5), pitch * (j + 0.5), -1};
            const vect_t height = {0, 0, 12};
            mk_rcc(w, n.c_str(), base, height, 0.3 * pitch);
            mk_addmember(n.c_str(), &head.l, nullptr, '-');
        }
    mk_comb(w, "plate.r", &head.l, 1, nullptr, nullptr, nullptr, 1000, 0, 1, 100, 0, 0, 0);
    wdb_close(w);
    fresh_copy(src, bots);
    db_i *dbip = db_open(bots.c_str(), "rw");
    db_dirbuild(dbip);
    tess_opts t;
    std::vector<std::string> names(1, "plate.s");
    for (int i = 0; i < k; i++)
        for (int j = 0; j < k; j++) names.push_back("h" + std::to_string(i) + "_" + std::to_string(j) + ".s");
    for (const std::string &n : names) {
        directory *dp = db_lookup(dbip, n.c_str(), 0);
        rt_db_internal in;
        RT_DB_INTERNAL_INIT(&in);
        rt_db_get_internal(&in, dp, dbip, nullptr);
        rt_bot_internal *bot = nullptr;
        nmg_tessellate(&bot, &in, &t);
        rt_db_free_internal(&in);
        if (bot) write_tess_bot(dbip, bot, n.c_str(), "NMG");
    }
    db_close(dbip);
    return bots;
}

constexpr int kPlateSides[] = {2, 4, 6, 8, 16};

// (3) bot_booleval of the region, with the thin-face repair the command runs on one region
// (second argument 1) or without it (0).
void BM_PlateBooleval(benchmark::State &st) {
    const int k = (int)st.range(0);
    const std::string file = make_plate(k);
    db_i *w = db_open(file.c_str(), "rw");
    db_dirbuild(w);
    db_update_nref(w);
    rt_wdb *wdbp = wdb_dbopen(w, 0);
    State s(w, file);
    s.s->no_fixup = st.range(1) ? 0 : 1;
    const char *names[] = {"plate.r"};
    for (auto _ : st) {
        if (bot_booleval(s.s, w, wdbp, 1, names, "p.bot", 1, 1, 1) != 0)
            st.SkipWithError(zu_vls_cstr(s.s->first_error));
    }
    directory *dp = db_lookup(w, "p.bot", 0);
    if (dp) {
        rt_db_internal in;
        RT_DB_INTERNAL_INIT(&in);
        if (rt_db_get_internal(&in, dp, w, nullptr) >= 0) {
            auto *bot = static_cast<rt_bot_internal *>(in.idb_ptr);
            st.counters["faces"] = (double)bot->num_faces;
            rt_db_free_internal(&in);
        }
    }
    st.SetItemsProcessed(st.iterations() * k * k);
    db_close(w);
}

#ifdef HAVE_CGAL
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalMesh = CGAL::Surface_mesh<Kernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

// The BoT leaf named n appended to m.
void add_bot(db_i *dbip, const std::string &n, CgalMesh &m) {
    directory *dp = db_lookup(dbip, n.c_str(), 0);
    rt_db_internal in;
    RT_DB_INTERNAL_INIT(&in);
    if (!dp || rt_db_get_internal(&in, dp, dbip, nullptr) < 0) return;
    auto *bot = static_cast<rt_bot_internal *>(in.idb_ptr);
    std::vector<CgalMesh::Vertex_index> v;
    for (size_t i = 0; i < bot->num_vertices; i++)
        v.push_back(m.add_vertex(Kernel::Point_3(bot->vertices[3 * i], bot->vertices[3 * i + 1], bot->vertices[3 * i + 2])));
    const bool cw = bot->orientation == RT_BOT_CW;
    for (size_t f = 0; f < bot->num_faces; f++) {
        const int *q = &bot->faces[3 * f];
        m.add_face(v[q[0]], v[cw ? q[2] : q[1]], v[cw ? q[1] : q[2]]);
    }
    rt_db_free_internal(&in);
}

// (3) the peer: the plate's mesh less the cylinders' meshes in one corefinement.
void BM_PlateCgal(benchmark::State &st) {
    const int k = (int)st.range(0);
    const std::string file = make_plate(k);
    db_i *dbip = db_open(file.c_str(), "r");
    db_dirbuild(dbip);
    CgalMesh plate, holes;
    add_bot(dbip, "plate.s", plate);
    for (int i = 0; i < k; i++)
        for (int j = 0; j < k; j++) add_bot(dbip, "h" + std::to_string(i) + "_" + std::to_string(j) + ".s", holes);
    db_close(dbip);
    size_t faces = 0;
    for (auto _ : st) {
        // The copies are the operands corefinement changes; they are part of its work.
        CgalMesh a = plate, b = holes, out;
        if (!PMP::corefine_and_compute_difference(a, b, out)) st.SkipWithError("corefinement failed");
        faces = out.number_of_faces();
    }
    st.counters["faces"] = (double)faces;
    st.SetItemsProcessed(st.iterations() * k * k);
}
#endif

}  // namespace

BENCHMARK(BM_PlateBooleval)->ArgsProduct({{2, 4, 6, 8, 16}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef HAVE_CGAL
BENCHMARK(BM_PlateCgal)->Arg(2)->Arg(4)->Arg(6)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
BENCHMARK(BM_TessInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WorkerStartup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_TessLeavesBatch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TessRunPerObject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_BotBooleval)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_NmgBoolean)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv) {
    // The staging tree holds the host and the worker
    setenv("ZARVIK_ROOT", ZARVIK_STAGE_ROOT, 0);
    char tmpl[] = "/tmp/bench_facetize_XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    g_dir = tmpl;
    setenv("ZU_DIR_CACHE", (g_dir + "/cache").c_str(), 1);
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    const double inproc = rep.real_time("BM_TessInProcess/iterations:3/real_time");
    const double start = rep.real_time("BM_WorkerStartup/iterations:5/real_time");
    const double batch = rep.real_time("BM_TessLeavesBatch/iterations:3/real_time");
    if (inproc > 0 && batch > 0)
        printf("tessellation batch / (in-process + one start-up) = %.3f (target 1.3)\n",
               batch / (inproc + start));
    const double ours = rep.real_time("BM_BotBooleval/iterations:3/real_time");
    const double peer = rep.real_time("BM_NmgBoolean/iterations:3/real_time");
    if (ours > 0 && peer > 0)
        printf("bot_booleval / nmg_boolean = %.3f (target 1.0)\n", ours / peer);
    for (int repair : {1, 0}) {
        double first = 0, last = 0;
        const char *what = repair ? "bot_booleval" : "bot_booleval without thin-face repair";
        for (int k : kPlateSides) {
            const std::string arg = "/" + std::to_string(k);
            const double o = rep.real_time("BM_PlateBooleval" + arg + "/" + std::to_string(repair) + "/real_time");
            const double p = rep.real_time("BM_PlateCgal" + arg + "/real_time");
            if (o > 0) printf("plate %2d x %-2d holes: %s %9.2f ms", k, k, what, o);
            if (o > 0 && p > 0) printf(", CGAL %9.2f ms, ours / CGAL = %.3f (target 1.5)", p, o / p);
            if (o > 0) printf("\n");
            if (k == 2) first = o;
            if (k == 16) last = o;
        }
        if (first > 0 && last > 0)
            printf("plate growth exponent of %s, 4 to 256 holes: %.3f (target 1.2)\n", what,
                   log(last / first) / log(64.0));
    }
    std::filesystem::remove_all(g_dir);
    benchmark::Shutdown();
    return 0;
}

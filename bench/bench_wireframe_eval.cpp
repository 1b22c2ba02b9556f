// The evaluated wireframe (draw mode 3) of the union of two overlapping boxes, reported as
// candidate lines classified per second.
//
// Candidate lines: the edges of both boxes' tessellations, counted from the tessellations, and
// the curves where their faces meet. The instance set-up alone is timed beside it. Boxes [0,2]^3
// and [1,3]^3 meet in six face pairs (each face of the first at 2 against each non-parallel face of
// the second at 1), one line each.

#include <benchmark/benchmark.h>
#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <stdlib.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tab.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/raytrace.h>
#include <tracer/wdb.h>
#include <unistd.h>
#include <zg/tol.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/ptbl.h>
#include <zv/scene_obj.h>
#include <zv/vlist.h>

#include <string>

#include "../src/libgeocmd/draw/wireframe_eval.h"

namespace {

constexpr int kCrossingLines = 6;

struct Fixture {
    std::string folder;
    struct db_i *dbip = nullptr;
    struct ged *gedp = nullptr;
    struct zn_tol tol = ZN_TOL_INIT_STD;
    struct zg_tess_tol ttol = {ZG_TESS_TOL_MAGIC, 0.0, 0.01, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    long candidates = kCrossingLines;
};

int quiet(void *, void *) {
    return 0;
}

long tessellation_edges(Fixture &x, const char *name) {
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, db_lookup(x.dbip, name, 0), x.dbip, nullptr) < 0) return 0;
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;
    long n = 0;
    if (intern.idb_functab->ft_tessellate(&r, m, &intern, &x.ttol, &x.tol) >= 0) {
        struct zu_ptbl edges;
        nmg_edge_tabulate(&edges, &m->magic, &rt_vlfree);
        n = (long)edges.count;
        zu_ptbl_free(&edges);
    }
    nmg_km(m);
    rt_db_free_internal(&intern);
    return n;
}

Fixture &fixture() {
    static Fixture f = [] {
        Fixture x;
        zu_log_add_hook(quiet, nullptr);
        char tmpl[] = "/tmp/bench_wireframe_eval_XXXXXX";
        x.folder = mkdtemp(tmpl) ? tmpl : "/tmp";
        const std::string path = x.folder + "/boxes.g";
        struct rt_wdb *wdbp = wdb_fopen(path.c_str());
        const point_t lo1 = {0, 0, 0}, hi1 = {2, 2, 2}, lo2 = {1, 1, 1}, hi2 = {3, 3, 3};
        mk_rpp(wdbp, "a", lo1, hi1);
        mk_rpp(wdbp, "b", lo2, hi2);
        struct zu_list head;
        ZU_LIST_INIT(&head);
        mk_addmember("a", &head, nullptr, 'u');
        mk_addmember("b", &head, nullptr, 'u');
        mk_comb(wdbp, "r", &head, 1, nullptr, nullptr, nullptr, 1000, 0, 0, 0, 0, 0, 0);
        x.dbip = wdbp->wdb_dbip;
        x.gedp = ged_create();
        x.gedp->dbip = x.dbip;
        x.candidates += tessellation_edges(x, "a") + tessellation_edges(x, "b");
        return x;
    }();
    return f;
}

void BM_EvaluatedWireframeTwoBoxUnion(benchmark::State &state) {
    Fixture &f = fixture();
    struct zv_scene_obj *s = zv_obj_get(f.gedp->ged_current_view, ZV_DB_OBJS);
    for (auto _ : state) {
        const int ret = _ged_draw_evaluated(s, f.dbip, "r", &f.tol, &f.ttol, s->vlfree);
        benchmark::DoNotOptimize(ret);
        state.PauseTiming();
        if (ret != 0) state.SkipWithError("nothing drawn");
        while (!ZU_LIST_IS_EMPTY(&s->vlist)) {
            struct zu_list *l = s->vlist.forw;
            zu_list_dequeue(l);
            zu_list_insert(s->vlfree, l);
        }
        state.ResumeTiming();
    }
    zv_obj_put(s);
    state.counters["candidate_lines_per_s"] =
        benchmark::Counter((double)f.candidates, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EvaluatedWireframeTwoBoxUnion)->Unit(benchmark::kMicrosecond);

// Part of the floor: the ray-tracing instance that every drawing creates, loads the region's
// tree into and destroys.
void BM_InstanceSetUpAlone(benchmark::State &state) {
    Fixture &f = fixture();
    const char *argv[1] = {"r"};
    for (auto _ : state) {
        struct rt_i *rtip = rt_i_create(f.dbip);
        rtip->rti_use_air = 1;
        benchmark::DoNotOptimize(rt_gettrees(rtip, 1, argv, 1));
        rt_i_destroy(rtip);
    }
}
BENCHMARK(BM_InstanceSetUpAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Redrawing a view's drawing state over 10^4 primitive paths drawn in mode 0 (one top
// combination of 10^4 boxes): cold (every scene object made and drawn) and warm (nothing
// changed), beside the floor: the rows' ft_plot calls alone into fresh scene objects, with
// the internal forms read beforehand. A second floor adds the internal-form reads, which every
// drawing of an object does; a third is the least per-path work of the drawing state's tables on
// a warm redraw, and a fourth the same on a cold one in node-based tables, which the cold redraw
// is also set beside together with the first. A fifth keeps the fourth's records without an
// allocation per entry, and the cold redraw is set beside it together with the second. The
// evaluated wireframe of a two-box union is timed at the end, in candidate lines per second.

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/dbi_state.h>
#include "../../src/libgeocmd/dbi_state/dbi_state_private.h"
#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/wdb.h>
#include <zu/file.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zv/scene_obj.h>
#include <zv/view.h>

#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tab.h>
#include <tracer/plot.h>
#include <tracer/raytrace.h>
#include <zg/tol.h>
#include <zu/ptbl.h>
#include <zv/vlist.h>
#include "../src/libgeocmd/draw/wireframe_eval.h"

#include "ratio_reporter.h"

namespace {

constexpr int kPaths = 10000;

struct Fixture {
    std::string folder;
    std::string path;
    struct db_i *dbip = nullptr;
    struct ged *gedp = nullptr;
    std::unique_ptr<DbiState> state;
    std::vector<struct directory *> boxes;
    std::unordered_set<struct zview *> views;
};

int quiet(void *, void *) { return 0; }

// Mode-0 settings with the view library's defaults.
zv_obj_settings settings0() {
    zv_obj_settings s{};
    s.transparency = 1.0;
    s.line_width = 1;
    return s;
}

// Draws every path of the top combination in mode 0.
void draw_all(Fixture &f) {
    ZViewState *vs = f.state->get_view_state(f.gedp->ged_current_view);
    zv_obj_settings s = settings0();
    vs->add_path("top");
    vs->redraw(&s, f.views, 1);
}

void erase_all(Fixture &f) {
    ZViewState *vs = f.state->get_view_state(f.gedp->ged_current_view);
    const char *argv[] = {"top"};
    vs->erase_path(-1, 1, argv);
}

Fixture &fixture() {
    static Fixture f = [] {
        Fixture x;
        zu_log_add_hook(quiet, nullptr);
        char tmpl[] = "/tmp/bench_view_redraw_XXXXXX";
        x.folder = mkdtemp(tmpl) ? tmpl : "/tmp";
        setenv("ZU_DIR_CACHE", (x.folder + "/cache").c_str(), 1);
        zu_mkdir((x.folder + "/cache").c_str());
        x.path = x.folder + "/bench.g";
        struct rt_wdb *wdbp = wdb_fopen(x.path.c_str());
        struct zu_list top;
        ZU_LIST_INIT(&top);
        for (int i = 0; i < kPaths; ++i) {
            const std::string box = "box" + std::to_string(i);
            const point_t lo = {(double)i, 0, 0}, hi = {(double)i + 1, 1, 1};
            mk_rpp(wdbp, box.c_str(), lo, hi);
            mk_addmember(box.c_str(), &top, nullptr, 'u');
        }
        mk_comb(wdbp, "top", &top, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
        wdb_close(wdbp);

        x.dbip = db_open(x.path.c_str(), "r");
        db_dirbuild(x.dbip);
        x.gedp = ged_create();
        x.gedp->dbip = x.dbip;
        x.state = std::make_unique<DbiState>(x.gedp);
        x.views = {x.gedp->ged_current_view};
        for (int i = 0; i < kPaths; ++i) {
            const std::string box = "box" + std::to_string(i);
            x.boxes.push_back(db_lookup(x.dbip, box.c_str(), 0));
        }
        // Every box's bounds are in the mirror before anything is timed
        draw_all(x);
        erase_all(x);
        return x;
    }();
    return f;
}

ZViewState *view_state(Fixture &f) { return f.state->get_view_state(f.gedp->ged_current_view); }

void BM_Redraw_Cold(benchmark::State &st) {
    Fixture &f = fixture();
    ZViewState *vs = view_state(f);
    zv_obj_settings s = settings0();
    for (auto _ : st) {
        st.PauseTiming();
        erase_all(f);
        vs->add_path("top");
        st.ResumeTiming();
        benchmark::DoNotOptimize(vs->redraw(&s, f.views, 1));
    }
    erase_all(f);
    st.SetItemsProcessed(st.iterations() * (int64_t)kPaths);
}

void BM_Redraw_Warm(benchmark::State &st) {
    Fixture &f = fixture();
    ZViewState *vs = view_state(f);
    draw_all(f);
    for (auto _ : st) benchmark::DoNotOptimize(vs->redraw(nullptr, f.views, 1));
    erase_all(f);
    st.SetItemsProcessed(st.iterations() * (int64_t)kPaths);
}

// Splices a free list of chunks onto the tracer's.
void reclaim_chunks(struct zu_list *from) {
    struct zu_list *to = &rt_vlfree;
    if (from == to || !from->forw || ZU_LIST_IS_EMPTY(from)) return;
    from->forw->back = to->back;
    to->back->forw = from->forw;
    from->back->forw = to;
    to->back = from->back;
    ZU_LIST_INIT(from);
}

// ft_plot of every row into a fresh scene object; with reads, the internal form of each is
// read and freed inside the timing as drawing an object does.
void plot_floor(benchmark::State &st, bool reads) {
    Fixture &f = fixture();
    struct zview *v = f.gedp->ged_current_view;
    struct rt_wdb *wdbp = wdb_dbopen(f.dbip, 0);
    std::vector<struct rt_db_internal> interns(reads ? 0 : f.boxes.size());
    for (size_t i = 0; i < interns.size(); ++i)
        rt_db_get_internal(&interns[i], f.boxes[i], f.dbip, nullptr);
    std::vector<struct zv_scene_obj *> objs;
    objs.reserve(f.boxes.size());
    for (auto _ : st) {
        for (size_t i = 0; i < f.boxes.size(); ++i) {
            struct zv_scene_obj *o = zv_obj_get(v, ZV_DB_OBJS);
            struct rt_db_internal read;
            struct rt_db_internal *ip = reads ? &read : &interns[i];
            if (reads) rt_db_get_internal(&read, f.boxes[i], f.dbip, o->matrix);
            ip->idb_functab->ft_plot(&o->vlist, ip, &wdbp->wdb_ttol, &wdbp->wdb_tol, v);
            if (reads) rt_db_free_internal(&read);
            objs.push_back(o);
        }
        st.PauseTiming();
        // Nothing else is drawn here: clearing the view's database objects puts back these,
        // and their chunks go back to the tracer's free list, as a redraw hands back those of
        // what was erased: both plot into chunks used before, not into freshly allocated ones
        // (which would time the page faults of a growing heap instead)
        struct zu_list *freed = objs.empty() ? nullptr : objs.front()->vlfree;
        zv_clear(v, ZV_DB_OBJS);
        objs.clear();
        if (freed) reclaim_chunks(freed);
        st.ResumeTiming();
    }
    for (struct rt_db_internal &ip : interns) rt_db_free_internal(&ip);
    st.SetItemsProcessed(st.iterations() * (int64_t)kPaths);
}

void BM_Floor_Plot(benchmark::State &st) { plot_floor(st, false); }
void BM_Floor_ReadPlot(benchmark::State &st) { plot_floor(st, true); }

// What the drawing state's tables impose on a warm redraw with nothing changed: per drawn path, the
// lookup of its scene object, the highlight sync of that object, and the rebuild of the derived
// drawn sets (one insert for its mode and one over all modes into fresh sets).
void BM_Floor_Warm_Records(benchmark::State &st) {
    Fixture &f = fixture();
    ZViewState *vs = view_state(f);
    draw_all(f);
    for (auto _ : st) {
        std::unordered_set<unsigned long long> mode_set, all_set;
        int changed = 0;
        for (auto &[h, path] : vs->drawn_paths) {
            auto so = vs->scene_objs.find(h);
            if (so == vs->scene_objs.end()) continue;
            for (auto &[m, o] : so->second) changed |= zv_illum_obj(o, 1);
            mode_set.insert(h);
            all_set.insert(h);
        }
        benchmark::DoNotOptimize(changed);
    }
    erase_all(f);
    st.SetItemsProcessed(st.iterations() * (int64_t)kPaths);
}

// A drawn path as a cold redraw records it: its hash, the path and its scene object.
struct Drawn {
    unsigned long long h;
    std::vector<unsigned long long> path;
    struct zv_scene_obj *o;
};

// Draws every path and returns their records (the paths stay drawn).
std::vector<Drawn> drawn_records(Fixture &f) {
    ZViewState *vs = view_state(f);
    draw_all(f);
    std::vector<Drawn> drawn;
    for (auto &[h, path] : vs->drawn_paths) drawn.push_back({h, path, vs->scene_objs[h].at(0)});
    return drawn;
}

// What the drawing state's tables impose on a cold redraw: per new path, the lookups of its
// directory entry and box in the mirror, the entries of its scene object and of its path in the
// view state's tables (emptied beforehand, as erasing leaves them), its place in the set of new
// objects, and its place in the drawn sets of its mode and over all modes, made afresh.
void BM_Floor_Cold_Records(benchmark::State &st) {
    Fixture &f = fixture();
    const std::vector<Drawn> drawn = drawn_records(f);
    std::unordered_map<unsigned long long, std::unordered_map<int, struct zv_scene_obj *>> objs_of;
    std::unordered_map<unsigned long long, std::vector<unsigned long long>> paths;
    const DbiState &mirror = *f.state;
    for (auto _ : st) {
        st.PauseTiming();
        objs_of.clear();
        paths.clear();
        st.ResumeTiming();
        std::unordered_set<struct zv_scene_obj *> made;
        std::unordered_set<unsigned long long> mode_fully, all_fully;
        mode_fully.reserve(2 * drawn.size());
        size_t found = 0;
        for (const Drawn &d : drawn) {
            found += mirror.dp_by_hash.count(d.path.back()) + mirror.bounds.count(d.path.back());
            objs_of.try_emplace(d.h).first->second[0] = d.o;
            paths.try_emplace(d.h, d.path);
            made.insert(d.o);
        }
        for (const Drawn &d : drawn) mode_fully.insert(d.h);
        all_fully = mode_fully;
        benchmark::DoNotOptimize(found);
    }
    erase_all(f);
    st.SetItemsProcessed(st.iterations() * (int64_t)kPaths);
}

// The same records kept at the least cost they allow: tables with no allocation per entry (open
// addressing, the modes of a path inline, as the view state keeps them) and paths stored in the
// arrays the erase before left. The tables above are node-based, with an allocation (and a free)
// per entry and more, so that floor holds allocator work the records themselves do not need.
void BM_Floor_Cold_Records_Least(benchmark::State &st) {
    Fixture &f = fixture();
    const std::vector<Drawn> drawn = drawn_records(f);
    geocmd::FlatHashMap<unsigned long long, geocmd::InlineMap<int, struct zv_scene_obj *>> objs_of;
    geocmd::FlatHashMap<unsigned long long, std::vector<unsigned long long>> paths;
    std::vector<std::vector<unsigned long long>> spare;
    const DbiState &mirror = *f.state;
    for (auto _ : st) {
        st.PauseTiming();
        objs_of.clear();
        for (auto &[h, path] : paths) spare.push_back(std::move(path));
        paths.clear();
        st.ResumeTiming();
        objs_of.reserve(drawn.size());
        paths.reserve(drawn.size());
        geocmd::FlatHashSet<struct zv_scene_obj *> made;
        std::vector<struct zv_scene_obj *> made_order;
        made.reserve(drawn.size());
        made_order.reserve(drawn.size());
        geocmd::FlatHashSet<unsigned long long> mode_fully, all_fully;
        mode_fully.reserve(2 * drawn.size());
        size_t found = 0;
        for (const Drawn &d : drawn) {
            found += mirror.dp_by_hash.count(d.path.back()) + mirror.bounds.count(d.path.back());
            objs_of[d.h][0] = d.o;
            auto [it, added] = paths.try_emplace(d.h);
            if (added && !spare.empty()) {
                it->second = std::move(spare.back());
                spare.pop_back();
            }
            it->second.assign(d.path.begin(), d.path.end());
            if (made.insert(d.o).second) made_order.push_back(d.o);
        }
        for (const Drawn &d : drawn) mode_fully.insert(d.h);
        all_fully = mode_fully;
        benchmark::DoNotOptimize(found);
    }
    erase_all(f);
    st.SetItemsProcessed(st.iterations() * (int64_t)kPaths);
}

// A cold redraw's time depends on what the erase before it left in the heap, so one short run
// varies by a quarter: each of these is repeated, and the figures below are the medians of the
// repetitions, all measured the same way (the repetitions of all of them interleaved, see main).
constexpr int kIterations = 10;
constexpr int kRepetitions = 9;
BENCHMARK(BM_Redraw_Cold)->Unit(benchmark::kMillisecond)->Iterations(kIterations)->Repetitions(kRepetitions);
BENCHMARK(BM_Redraw_Warm)->Unit(benchmark::kMillisecond)->Iterations(kIterations)->Repetitions(kRepetitions);
BENCHMARK(BM_Floor_Plot)->Unit(benchmark::kMillisecond)->Iterations(kIterations)->Repetitions(kRepetitions);
BENCHMARK(BM_Floor_ReadPlot)->Unit(benchmark::kMillisecond)->Iterations(kIterations)->Repetitions(kRepetitions);
BENCHMARK(BM_Floor_Warm_Records)->Unit(benchmark::kMillisecond)->Iterations(kIterations)->Repetitions(kRepetitions);
BENCHMARK(BM_Floor_Cold_Records)->Unit(benchmark::kMillisecond)->Iterations(kIterations)->Repetitions(kRepetitions);
BENCHMARK(BM_Floor_Cold_Records_Least)->Unit(benchmark::kMillisecond)->Iterations(kIterations)->Repetitions(kRepetitions);

// The name a repeated benchmark's runs are reported under
std::string run_name(const char *bm) {
    return std::string("BM_") + bm + "/iterations:" + std::to_string(kIterations) +
           "/repeats:" + std::to_string(kRepetitions);
}

// ---- The evaluated wireframe (draw mode 3) of the union of two overlapping boxes ----
//
// Reported as candidate lines classified per second. Candidate lines: the edges of both boxes'
// tessellations, counted from the tessellations, and the curves where their faces meet. The
// instance set-up alone is timed beside it. Boxes [0,2]^3 and [1,3]^3 meet in six face pairs (each
// face of the first at 2 against each non-parallel face of the second at 1), one line each.
namespace evaluated {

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
        char tmpl[] = "/tmp/bench_view_redraw_eval_XXXXXX";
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

}  // namespace evaluated

}  // namespace

int main(int argc, char **argv) {
    // The repetitions of all benchmarks are interleaved unless the command line says otherwise,
    // so that a change in the machine's load falls on every figure alike
    std::vector<char *> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(args.begin(), args.end(), [](const char *a) {
            return strncmp(a, "--benchmark_enable_random_interleaving", 38) == 0;
        }))
        args.insert(args.begin() + 1, interleave.data());
    int n = (int)args.size();
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Our time / floor time, medians over the repetitions: the target is at most 2x cold and
    // 0.3x warm against ft_plot alone
    struct Row {
        const char *ours;
        const char *floor;
    } rows[] = {{"Redraw_Cold", "Floor_Plot"},
                {"Redraw_Cold", "Floor_ReadPlot"},
                {"Redraw_Warm", "Floor_Plot"},
                {"Redraw_Warm", "Floor_Warm_Records"}};
    // The cold floor that the tables add to plotting, and to reading and plotting: ours against
    // them together
    struct Sum {
        const char *label, *floor, *records;
    } sums[] = {{"Plot+Cold_Records", "Floor_Plot", "Floor_Cold_Records"},
                {"ReadPlot+Least", "Floor_ReadPlot", "Floor_Cold_Records_Least"}};
    for (const Sum &sum : sums) {
        const double o = reporter.median_cpu_time(run_name("Redraw_Cold"));
        const double r = reporter.median_cpu_time(run_name(sum.records));
        const double p = reporter.median_cpu_time(run_name(sum.floor)) + r;
        if (o > 0 && p > 0 && r > 0)
            printf("%-11s %9.0f paths/s   %-18s %9.0f paths/s   ours/floor (CPU, median) %.3fx\n",
                   "Redraw_Cold", kPaths / (o / 1e3), sum.label, kPaths / (p / 1e3), o / p);
    }
    for (const Row &r : rows) {
        const double o = reporter.median_cpu_time(run_name(r.ours));
        const double p = reporter.median_cpu_time(run_name(r.floor));
        if (o > 0 && p > 0)
            printf("%-11s %9.0f paths/s   %-18s %9.0f paths/s   ours/floor (CPU, median) %.3fx\n",
                   r.ours, kPaths / (o / 1e3), r.floor, kPaths / (p / 1e3), o / p);
    }
    Fixture &f = fixture();
    f.state.reset();
    f.gedp->dbip = nullptr;
    ged_destroy(f.gedp);
    db_close(f.dbip);
    zu_dirclear(f.folder.c_str());
    return 0;
}

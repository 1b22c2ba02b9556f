// Display-list draw of a group of 10^4 regions of one box each, with one and two walkers,
// beside the bare tree walk with the rows' plot operations into fresh vector lists (the floor;
// also on the database as a command context opens it, which is how the draw finds the heap),
// beside the walk plotting each leaf into a scene object of its own that keeps its vectors, and
// beside the walk making such objects without vectors and plotting them after it from a second
// read of each leaf (what the display list's records and its plotting after the walk take), and
// the walk's first pass alone (timed up to its first leaf); and E of a region of 100 overlapping
// boxes beside shooting the same candidate lines E shoots (the boxes' tessellated edges and the
// pieces of their face crossings) at every box through the boxes' own ray routine alone (the
// floor), compared per line. Every measurement runs in a child process forked from the one that
// wrote the model, so that none starts from a heap an earlier one left behind; the ratios are
// medians of rounds that time one child of each side by side.

#include <benchmark/benchmark.h>
#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <geocmd/plugin.h>
#include <stdio.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tab.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <tracer/wdb.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/semaphore.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/vlist.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../src/libgeocmd/draw/wireframe_eval.h"

namespace {

constexpr int kRegions = 10000;
constexpr int kBoxes = 100;

struct Files {
    std::string dir, model;
};

Files &files() {
    static Files f = [] {
        Files fs;
        char tmpl[] = "/tmp/bench_ged_draw_XXXXXX";
        fs.dir = mkdtemp(tmpl);
        fs.model = fs.dir + "/model.g";
        struct rt_wdb *w = wdb_fopen(fs.model.c_str());
        struct zu_list all;
        ZU_LIST_INIT(&all);
        for (int k = 0; k < kRegions; ++k) {
            const double x = (k % 100) * 2.0, y = (k / 100) * 2.0;
            const point_t lo = {x, y, 0}, hi = {x + 1, y + 1, 1};
            const std::string box = "box" + std::to_string(k), reg = "r" + std::to_string(k);
            mk_rpp(w, box.c_str(), lo, hi);
            mk_region1(w, reg.c_str(), box.c_str(), nullptr, nullptr, nullptr);
            mk_addmember(reg.c_str(), &all, nullptr, 'u');
        }
        mk_comb(w, "all", &all, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
        struct zu_list boxes;
        ZU_LIST_INIT(&boxes);
        for (int k = 0; k < kBoxes; ++k) {
            const double s = k * 0.05;
            const point_t lo = {s, s * 0.5, s * 0.25}, hi = {s + 1, s * 0.5 + 1, s * 0.25 + 1};
            const std::string box = "ebox" + std::to_string(k);
            mk_rpp(w, box.c_str(), lo, hi);
            mk_addmember(box.c_str(), &boxes, nullptr, 'u');
        }
        mk_comb(w, "e.r", &boxes, 1, nullptr, nullptr, nullptr, 1000, 0, 0, 0, 0, 0, 0);
        wdb_close(w);
        return fs;
    }();
    return f;
}

void run(struct ged *gedp, std::vector<const char *> words) {
    words.push_back(nullptr);
    vud_odov(gedp, static_cast<int>(words.size()) - 1, words.data());
}

// What one child measured: its time and a count it read off (vectors drawn, lines shot).
struct Measured {
    double ms = -1;
    long count = 0;
};

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Runs `measure` in a forked child and hands back what it measured; ms stays -1 when the child
// failed.
template <class F>
Measured in_child(F &&measure) {
    Measured m;
    int fd[2];
    if (pipe(fd) != 0) return m;
    const pid_t pid = fork();
    if (pid < 0) return m;
    if (pid == 0) {
        close(fd[0]);
        const Measured got = measure();
        _exit(write(fd[1], &got, sizeof got) == sizeof got ? 0 : 1);
    }
    close(fd[1]);
    if (read(fd[0], &m, sizeof m) != sizeof m) m.ms = -1;
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) m.ms = -1;
    return m;
}

// Every child's time per benchmark, for the medians of the figures.
std::map<std::string, std::vector<double>> g_times;

double median(const std::string &name) {
    std::vector<double> v = g_times[name];
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One iteration per child: its time is the iteration's time.
template <class F>
bool record(benchmark::State &state, const std::string &name, F &&measure, long *count = nullptr) {
    const Measured m = in_child(measure);
    if (m.ms < 0) {
        state.SkipWithError("the measuring child failed");
        return false;
    }
    state.SetIterationTime(m.ms / 1e3);
    g_times[name].push_back(m.ms);
    if (count) *count = m.count;
    return true;
}

// The median over rounds of ours / floor, each round timing one child of each right after the
// other (which goes first alternates), so that a change in the machine's load between rounds
// falls on both; 0 when a child failed. The rounds' quartiles go to stderr: on a virtual machine
// single rounds can be off by half.
template <class F, class G>
double paired_ratio(F &&ours, G &&floor, int rounds = 21) {
    std::vector<double> r;
    for (int k = 0; k < rounds; ++k) {
        Measured a, b;
        if (k % 2) {
            b = in_child(floor);
            a = in_child(ours);
        } else {
            a = in_child(ours);
            b = in_child(floor);
        }
        if (a.ms <= 0 || b.ms <= 0) return 0;
        r.push_back(a.ms / b.ms);
    }
    std::sort(r.begin(), r.end());
    fprintf(stderr, "  (rounds %d, quartiles %.2f %.2f %.2f)\n", rounds, r[rounds / 4], r[rounds / 2],
            r[3 * rounds / 4]);
    return r[r.size() / 2];
}

Measured draw_once(int ncpu) {
    const std::string n = std::to_string(ncpu);
    struct ged *gedp = ged_open("db", files().model.c_str(), 1);
    const auto t0 = std::chrono::steady_clock::now();
    run(gedp, {"draw", "-P", n.c_str(), "all"});
    return Measured{ms_since(t0), 0};
}

void BM_Draw(benchmark::State &state) {
    const int ncpu = static_cast<int>(state.range(0));
    for (auto _ : state)
        if (!record(state, "draw" + std::to_string(ncpu), [&] { return draw_once(ncpu); })) break;
    state.SetItemsProcessed(state.iterations() * kRegions);
}

union tree *plot_leaf(struct db_tree_state *tsp, const struct db_full_path *,
                      struct rt_db_internal *ip, void *) {
    struct zu_list vhead;
    ZU_LIST_INIT(&vhead);
    ip->idb_functab->ft_plot(&vhead, ip, tsp->ts_tess_tol, tsp->ts_dist_tol, nullptr);
    zu_semaphore_acquire(RT_SEM_MODEL);
    while (!ZU_LIST_IS_EMPTY(&vhead)) {
        struct zu_list *c = vhead.forw;
        zu_list_dequeue(c);
        zu_list_insert(&rt_vlfree, c);
    }
    zu_semaphore_release(RT_SEM_MODEL);
    auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = OP_NOP;
    return tp;
}

// When the walk reached its first leaf: on one worker, the end of its first pass (which finds the
// regions in the calling thread) and of the work between the passes.
std::chrono::steady_clock::time_point g_first_leaf;
bool g_leaf_seen = false;

union tree *plot_leaf_timed(struct db_tree_state *tsp, const struct db_full_path *pathp,
                            struct rt_db_internal *ip, void *data) {
    if (!g_leaf_seen) {
        g_leaf_seen = true;
        g_first_leaf = std::chrono::steady_clock::now();
    }
    return plot_leaf(tsp, pathp, ip, data);
}

union tree *keep_region(struct db_tree_state *, const struct db_full_path *, union tree *t,
                        void *) {
    return t;
}

// A scene object of the view per leaf, holding the leaf's plot: what the drawn objects' records
// keep at the least.
union tree *plot_leaf_kept(struct db_tree_state *tsp, const struct db_full_path *,
                           struct rt_db_internal *ip, void *view) {
    zu_semaphore_acquire(RT_SEM_MODEL);
    struct zv_scene_obj *s = zv_obj_get(static_cast<struct zview *>(view), ZV_DB_OBJS);
    zu_semaphore_release(RT_SEM_MODEL);
    ip->idb_functab->ft_plot(&s->vlist, ip, tsp->ts_tess_tol, tsp->ts_dist_tol, nullptr);
    auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = OP_NOP;
    return tp;
}

// A scene object of the view per leaf that keeps no vectors yet, only what reading the leaf again
// takes: its directory entry and matrix. The objects are plotted after the walk.
union tree *defer_leaf(struct db_tree_state *tsp, const struct db_full_path *pathp,
                       struct rt_db_internal *, void *view) {
    zu_semaphore_acquire(RT_SEM_MODEL);
    struct zv_scene_obj *s = zv_obj_get(static_cast<struct zview *>(view), ZV_DB_OBJS);
    zu_semaphore_release(RT_SEM_MODEL);
    s->dp = DB_FULL_PATH_CUR_DIR(pathp);
    MAT_COPY(s->matrix, tsp->ts_mat);
    auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = OP_NOP;
    return tp;
}

// Reads every object the walk deferred again, with its matrix, and plots it into the object.
void plot_deferred(struct db_i *dbip, struct rt_wdb *w, struct zview *v) {
    struct zu_ptbl *objs = zv_view_objs(v, ZV_DB_OBJS);
    for (int64_t k = 0; k < objs->count; k++) {
        auto *s = static_cast<struct zv_scene_obj *>(ZU_PTBL_GET(objs, k));
        struct rt_db_internal intern;
        RT_DB_INTERNAL_INIT(&intern);
        if (rt_db_get_internal(&intern, s->dp, dbip, s->matrix) < 0) continue;
        intern.idb_functab->ft_plot(&s->vlist, &intern, &w->wdb_ttol, &w->wdb_tol, v);
        rt_db_free_internal(&intern);
    }
}

// How a floor walk is set up: on a database opened by itself, or on one a command context opened
// (whose opening leaves the heap as the draw finds it); with its plots given back at once, kept
// in a scene object of the context's view per leaf, or made after the walk into such objects from
// a second reading of each leaf; or, with plots given back at once, timed only up to the first
// leaf (the first pass).
enum class Floor { alone, in_context, kept, reread, first_pass };

// The walk with every leaf plotted.
Measured floor_once(int ncpu, Floor how = Floor::alone) {
    struct ged *gedp = how == Floor::alone ? nullptr : ged_open("db", files().model.c_str(), 1);
    struct db_i *dbip = gedp ? gedp->dbip : db_open(files().model.c_str(), "r");
    if (!gedp) db_dirbuild(dbip);
    struct rt_wdb *w = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DEFAULT);
    const char *argv[] = {"all", nullptr};
    const bool kept = how == Floor::kept, reread = how == Floor::reread;
    const bool first_pass = how == Floor::first_pass;
    struct zview *v = gedp ? gedp->ged_current_view : nullptr;
    const auto t0 = std::chrono::steady_clock::now();
    db_walk_tree(dbip, 1, argv, ncpu, &w->wdb_initial_tree_state, nullptr, keep_region,
                 kept         ? plot_leaf_kept
                 : reread     ? defer_leaf
                 : first_pass ? plot_leaf_timed
                              : plot_leaf,
                 v);
    if (first_pass)
        return Measured{std::chrono::duration<double, std::milli>(g_first_leaf - t0).count(), 0};
    if (reread) {
        db_read_ahead_begin(dbip);
        plot_deferred(dbip, w, v);
        db_read_ahead_end(dbip);
    }
    return Measured{ms_since(t0), 0};
}

void BM_DrawFloor(benchmark::State &state) {
    const int ncpu = static_cast<int>(state.range(0));
    for (auto _ : state)
        if (!record(state, "floor" + std::to_string(ncpu), [&] { return floor_once(ncpu); }))
            break;
    state.SetItemsProcessed(state.iterations() * kRegions);
}

void BM_WalkFirstPass(benchmark::State &state) {
    for (auto _ : state)
        if (!record(state, "first pass", [] { return floor_once(1, Floor::first_pass); })) break;
    state.SetItemsProcessed(state.iterations() * kRegions);
}

void BM_DrawFloorInContext(benchmark::State &state) {
    for (auto _ : state)
        if (!record(state, "floor in context", [] { return floor_once(1, Floor::in_context); }))
            break;
    state.SetItemsProcessed(state.iterations() * kRegions);
}

void BM_DrawFloorKept(benchmark::State &state) {
    for (auto _ : state)
        if (!record(state, "floor kept", [] { return floor_once(1, Floor::kept); })) break;
    state.SetItemsProcessed(state.iterations() * kRegions);
}

void BM_DrawFloorReread(benchmark::State &state) {
    for (auto _ : state)
        if (!record(state, "floor reread", [] { return floor_once(1, Floor::reread); })) break;
    state.SetItemsProcessed(state.iterations() * kRegions);
}

long g_vectors = 0;

Measured e_once() {
    struct ged *gedp = ged_open("db", files().model.c_str(), 1);
    const auto t0 = std::chrono::steady_clock::now();
    run(gedp, {"E", "e.r"});
    const double ms = ms_since(t0);
    long vectors = 0;
    sscanf(zu_vls_cstr(gedp->ged_result), "E: %ld", &vectors);
    return Measured{ms, vectors};
}

void BM_E(benchmark::State &state) {
    for (auto _ : state)
        if (!record(state, "E", e_once, &g_vectors)) break;
    state.SetItemsProcessed(state.iterations() * g_vectors);
}

void collect_solids(const union tree *tp, std::vector<struct soltab *> &out) {
    if (!tp) return;
    if (tp->tr_op == OP_SOLID) {
        out.push_back(tp->tr_a.tu_stp);
    } else if (tp->tr_op == OP_UNION || tp->tr_op == OP_INTERSECT || tp->tr_op == OP_SUBTRACT) {
        collect_solids(tp->tr_b.tb_left, out);
        collect_solids(tp->tr_b.tb_right, out);
    }
}

long g_lines = 0;

// E's candidate lines, each shot along its line at every box.
Measured shoot_lines() {
    struct db_i *dbip = db_open(files().model.c_str(), "r");
    db_dirbuild(dbip);
    struct rt_i *rtip = rt_i_create(dbip);
    const char *argv[] = {"e.r"};
    rt_gettrees(rtip, 1, argv, 1);
    rt_prep(rtip);
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_APPLICATION_MAGIC;
    ap.a_resource = &rt_uniresource;
    ap.a_rt_i = rtip;
    if (rt_uniresource.magic != RESOURCE_MAGIC) rt_init_resource(&rt_uniresource, 0, nullptr);
    if (!rt_uniresource.re_seg.forw) ZU_LIST_INIT(&rt_uniresource.re_seg);
    std::vector<struct soltab *> solids;
    struct region *regp;
    ZU_LIST_FOR(regp, region, &rtip->rti_regions) collect_solids(regp->reg_treetop, solids);
    struct rt_wdb *w = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DEFAULT);
    std::vector<double> lines;  // start xyz, unit dir xyz, length
    _ged_evaluated_lines(
        dbip, "e.r", &w->wdb_tol, &w->wdb_ttol, &rt_vlfree,
        [](const double *a, const double *d, double len, void *data) {
            static_cast<std::vector<double> *>(data)->insert(
                static_cast<std::vector<double> *>(data)->end(),
                {a[0], a[1], a[2], d[0], d[1], d[2], len});
        },
        &lines);
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t k = 0; k < lines.size(); k += 7) {
        struct xray ray;
        memset(&ray, 0, sizeof(ray));
        ray.magic = RT_RAY_MAGIC;
        VSET(ray.r_pt, lines[k], lines[k + 1], lines[k + 2]);
        VSET(ray.r_dir, lines[k + 3], lines[k + 4], lines[k + 5]);
        for (struct soltab *s : solids) {
            struct seg head;
            ZU_LIST_INIT(&head.l);
            if (s->st_meth->ft_shot(s, &ray, &ap, &head) > 0) {
                while (!ZU_LIST_IS_EMPTY(&head.l)) {
                    struct zu_list *sg = head.l.forw;
                    zu_list_dequeue(sg);
                    zu_list_insert(&rt_uniresource.re_seg, sg);
                }
            }
        }
    }
    return Measured{ms_since(t0), static_cast<long>(lines.size() / 7)};
}

void BM_EFloor(benchmark::State &state) {
    for (auto _ : state)
        if (!record(state, "E floor", shoot_lines, &g_lines)) break;
    state.SetItemsProcessed(state.iterations() * g_lines);
}

BENCHMARK(BM_Draw)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_DrawFloor)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_WalkFirstPass)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_DrawFloorInContext)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_DrawFloorKept)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_DrawFloorReread)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_E)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_EFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

}  // namespace

int main(int argc, char **argv) {
    zu_log_add_hook([](void *, void *) -> int { return 0; }, nullptr);
    benchmark::Initialize(&argc, argv);
    files();  // written once here, before any child is forked
    // The command table and its plug-ins are loaded once per process, before any child too, as
    // they are before a session's first draw.
    ged_cmd_exists("draw");
    benchmark::RunSpecifiedBenchmarks();
    // Figures only for what the filter let run.
    const double d1 = median("draw1"), d2 = median("draw2"), f1 = median("floor1");
    const double e = median("E"), ef = median("E floor");
    if (d1 > 0 && f1 > 0)
        printf("draw -P 1 %.0f paths/s  floor %.0f paths/s (medians)  ours/floor %.2fx in paired "
               "rounds (target <= 1.3)\n",
               kRegions / (d1 / 1e3), kRegions / (f1 / 1e3),
               paired_ratio([] { return draw_once(1); }, [] { return floor_once(1); }));
    if (f1 > 0 && median("first pass") > 0)
        printf(
            "walk's first pass (up to its first leaf, one worker) %.1f ms of the walk's %.1f ms "
            "(medians)\n",
            median("first pass"), f1);
    if (d1 > 0 && median("floor in context") > 0)
        printf("draw -P 1 beside the walk on the database the command context opened: ours/floor "
               "%.2fx in paired rounds\n",
               paired_ratio([] { return draw_once(1); }, [] { return floor_once(1, Floor::in_context); }));
    if (d1 > 0 && median("floor kept") > 0)
        printf("draw -P 1 beside the walk plotting into kept scene objects: ours/floor %.2fx in "
               "paired rounds\n",
               paired_ratio([] { return draw_once(1); }, [] { return floor_once(1, Floor::kept); }));
    if (d1 > 0 && median("floor reread") > 0)
        printf("draw -P 1 beside the walk plotting kept scene objects after it from a second read "
               "of each leaf: ours/floor %.2fx in paired rounds\n",
               paired_ratio([] { return draw_once(1); }, [] { return floor_once(1, Floor::reread); }));
    if (d1 > 0 && d2 > 0)
        printf("draw -P 2 %.0f paths/s  speed-up over -P 1 %.2fx in paired rounds (target >= "
               "1.6)\n",
               kRegions / (d2 / 1e3),
               paired_ratio([] { return draw_once(1); }, [] { return draw_once(2); }));
    if (e > 0 && ef > 0 && g_lines > 0)
        printf("E %.2f us/line  floor %.2f us/line (medians; %ld lines, %ld vectors drawn)  "
               "ours/floor %.2fx in paired rounds (target <= 1.5)\n",
               e * 1e3 / g_lines, ef * 1e3 / g_lines, g_lines, g_vectors,
               paired_ratio(e_once, shoot_lines));
    std::filesystem::remove_all(files().dir);
    return 0;
}

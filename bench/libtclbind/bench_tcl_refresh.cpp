// go_refresh of a "rarizi" view whose display list holds 10^5 scene objects of 10 segments
// each, beside the bare loop that the refresh cannot avoid: dm_set_fg and dm_draw_vlist over the
// same objects, in the same display. Run once with no edited paths and once with 100 edited
// paths (none of which matches, so every object is compared with all of them). Prints objects
// per second and the ours/peer time ratios against their targets (1.15 and 1.5).
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <display/dm.h>
#include <geocmd/commands.h>
#include <geocmd/display_list.h>
#include <geocmd/ged.h>
#include <tclbind/tclbind.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <zn/vmath.h>
#include <zu/hash.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include "ratio_reporter.h"

namespace {

constexpr int kObjects = 100000;
// Objects per display_list entry, so the view holds 100000 / 1000 = 100 entries.
constexpr int kPerEntry = 1000;
constexpr int kEdited = 100;
// Must spell exactly what Google Benchmark appends to a name for the Iterations(3), Repetitions(3)
// and UseRealTime() set in main, because results are looked up by full run name. Change the two
// together.
constexpr const char *kRunSuffix = "/iterations:3/repeats:3/real_time";

struct Scene {
    ged *context = nullptr;
    zview *view = nullptr;
    dm *display = nullptr;
    zu_list free_list;
    std::vector<zv_scene_obj *> objs;
    riravu_ged_data data{};
    zu_hash_tbl *no_edits = nullptr;
    zu_hash_tbl *edits = nullptr;
};

// Built on the first call and shared by all the benchmarks, which therefore draw the same objects
// into the same display. Either setup failure ends the process with status 1.
Scene &scene() {
    static Scene s = [] {
        Scene sc;
        // The address 0 asks for a new in-memory database.
        sc.context = ged_open("inmem", "0", 0);
        if (!sc.context) {
            fprintf(stderr, "no context\n");
            exit(1);
        }
        // The objects the edited paths name, and the one every scene object is drawn from.
        for (int i = 0; i <= kEdited; ++i) {
            const std::string name = "s" + std::to_string(i);
            // The count of 7 passed below leaves out the closing nullptr.
            const char *av[] = {"in", name.c_str(), "sph", "0", "0", "0", "1", nullptr};
            vud_odov_in(sc.context, 7, av);
        }
        sc.view = sc.context->ged_current_view;
        sc.view->gv_width = sc.view->gv_height = 512;
        const char *argv[] = {"rarizi", nullptr};
        sc.display = dm_open(sc.view, nullptr, "rarizi", 1, argv);
        if (!sc.display) {
            fprintf(stderr, "no rarizi display: %s\n", dm_init_msgs());
            exit(1);
        }
        sc.view->gv_display = sc.display;
        dm_set_light(sc.display, 0);
        // With an identity matrix the segment coordinates serve directly as view coordinates.
        // Starts lie within 0.9 of the origin on each axis and ends at most 0.05 further, so both
        // stay inside -1..1.
        MAT_IDN(sc.view->gv_model2view);

        db_full_path drawn;
        db_full_path_init(&drawn);
        db_string_to_path(&drawn, sc.context->dbip, ("s" + std::to_string(kEdited)).c_str());
        ZU_LIST_INIT(&sc.free_list);
        zu_list *head = ged_dl(sc.context);
        // A fixed seed gives the same segments in every run, so timings from separate runs compare
        // the same drawing work.
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> u(-0.9, 0.9), len(-0.05, 0.05);
        display_list *entry = nullptr;
        for (int k = 0; k < kObjects; ++k) {
            // True at k = 0, so entry is set before its first use, and then at 1000, 2000 and so
            // on.
            if (k % kPerEntry == 0) {
                entry = static_cast<display_list *>(zu_calloc(1, sizeof(display_list), "bench dl"));
                zu_vls_init(&entry->dl_pathname);
                ZU_LIST_INIT(&entry->dl_head_scene_obj);
                zu_list_insert(head, &entry->l);
            }
            auto *o = static_cast<zv_scene_obj *>(zu_calloc(1, sizeof(zv_scene_obj), "bench obj"));
            ZU_LIST_INIT(&o->vlist);
            // The settings pointer refers into the object itself, so an object must stay at its
            // allocated address once this is set.
            o->settings = &o->local_settings;
            o->local_settings.transparency = 1.0;
            o->color[0] = 255;
            // The cast keeps k modulo 256 (255 gives 255, 256 gives 0), so neighbouring objects
            // never share a colour and each dm_set_fg call brings a new one.
            o->color[1] = static_cast<unsigned char>(k);
            o->fullpath = &drawn;
            for (int seg = 0; seg < 10; ++seg) {
                point_t a = {u(rng), u(rng), 0.0};
                point_t b = {a[0] + len(rng), a[1] + len(rng), 0.0};
                // A move followed by a draw makes each segment separate from the one before it: 20
                // vertices per object for 10 segments.
                zv_vlist_append(&sc.free_list, &o->vlist, a, ZV_VLIST_LINE_MOVE);
                zv_vlist_append(&sc.free_list, &o->vlist, b, ZV_VLIST_LINE_DRAW);
            }
            zu_list_insert(&entry->dl_head_scene_obj, &o->l);
            // The peer loop walks this vector, while the refresh goes through the display list;
            // both reach the same objects.
            sc.objs.push_back(o);
        }
        static db_full_path keep = drawn;
        (void)keep;
        sc.no_edits = zu_hash_create(0);
        sc.edits = zu_hash_create(0);
        // Static, and sized once, because the hash table is given the addresses of its elements:
        // they must outlive this function and must not move.
        static std::vector<path_edit_params> params(kEdited);
        for (int i = 0; i < kEdited; ++i) {
            MAT_IDN(params[i].edit_mat);
            // Keys run from s0 to s99, while the objects are drawn from s100, which keeps every
            // comparison a miss.
            const std::string key = "s" + std::to_string(i);
            zu_hash_set(sc.edits, key.c_str(), key.size(), &params[i]);
        }
        sc.data.context = sc.context;
        sc.data.refresh_on = 1;
        sc.context->ged_app_ctx = &sc.data;
        return sc;
    }();
    return s;
}

void BM_ours(benchmark::State &state, bool edited) {
    Scene &s = scene();
    // Set on every call, since the scene is shared: the result does not depend on which variant
    // ran before.
    s.data.edited_paths = edited ? s.edits : s.no_edits;
    for (auto _ : state) go_refresh(s.context, s.view);
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}

void BM_ours_plain(benchmark::State &state) { BM_ours(state, false); }
void BM_ours_edited(benchmark::State &state) { BM_ours(state, true); }

// The peer: the same frame with nothing but the colour and the vector list per object.
void BM_peer_loop(benchmark::State &state) {
    Scene &s = scene();
    for (auto _ : state) {
        dm_draw_begin(s.display);
        dm_loadmatrix(s.display, s.view->gv_model2view, 0);
        for (zv_scene_obj *o : s.objs) {
            dm_set_fg(s.display, o->color[0], o->color[1], o->color[2], 0, 1.0);
            dm_draw_vlist(s.display, reinterpret_cast<zv_vlist *>(&o->vlist));
        }
        dm_draw_end(s.display);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    scene();
    // Plain function pointers take no extra argument, hence the two wrappers around BM_ours. The
    // part of each name after "ours/" must equal a name in the rows table further down.
    const struct {
        const char *name;
        void (*fn)(benchmark::State &);
    } benches[] = {{"ours/plain", BM_ours_plain},
                   {"ours/edited100", BM_ours_edited},
                   {"peer/loop", BM_peer_loop}};
    for (const auto &b : benches)
        benchmark::RegisterBenchmark(b.name, b.fn)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3)
            ->Repetitions(3)
            ->UseRealTime()
            ->ReportAggregatesOnly(false);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Looks up "peer/loop/iterations:3/repeats:3/real_time".
    const double peer = reporter.real_time(std::string("peer/loop") + kRunSuffix);
    printf("\n%-12s %10s %14s %10s %8s\n", "case", "ms", "objects/s", "ours/peer", "target");
    const struct {
        const char *name;
        double target;
    } rows[] = {{"plain", 1.15}, {"edited100", 1.5}};
    // Times are in milliseconds, so 50 ms gives 100000 / 0.05 = 2000000 objects per second, and 55
    // ms against a peer of 50 ms prints 1.10x. A time that is not positive prints 0 instead of
    // dividing by it. The targets are only printed; missing one does not change the exit status.
    for (const auto &r : rows) {
        const double o = reporter.real_time(std::string("ours/") + r.name + kRunSuffix);
        printf("%-12s %10.1f %14.0f %9.2fx %7.2fx\n", r.name, o,
               o > 0 ? kObjects / (o / 1e3) : 0.0, peer > 0 ? o / peer : 0.0, r.target);
    }
    printf("%-12s %10.1f %14.0f\n", "peer", peer, peer > 0 ? kObjects / (peer / 1e3) : 0.0);
    benchmark::Shutdown();
    return 0;
}

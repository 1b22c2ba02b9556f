// Drawing an older display list: dm_draw_head_dl over 10^5 scene objects of 35 vector-list
// commands each, on a display whose slots only count, beside the floor, a plain loop calling
// drawVList for the same objects. A second floor times the work the display-list records leave
// no way around: the walk over the entries and objects, the pass, transparency and size tests
// and the line-attribute call that every drawn object takes. Prints objects per second and the
// ratios against the target of 1.2.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <display/dm.h>
#include <display/draw.h>
#include <zn/vmath.h>
#include <zv/display_list.h>
#include <zv/scene_obj.h>
#include <zv/vlist.h>

#include "ratio_reporter.h"

namespace {

// Must stay a multiple of kPerEntry. With a remainder, the last objects would never be linked or
// get an initialised vlist, yet ~Scene walks the vlist of every element.
constexpr int kObjects = 100000;
constexpr int kPerEntry = 100;  // scene objects of one display-list entry
// Has to match the name the library builds from MinTime(0.5), Repetitions(5) and UseRealTime() in
// main, or the lookups find no run.
constexpr const char *kRunSuffix = "/min_time:0.500/repeats:5/real_time";

// Running totals over all benchmarks and repetitions, never reset, so they are not counts per
// frame.
long g_vlists = 0, g_attrs = 0, g_colors = 0;

// The slots do no drawing and return 0, which BM_records reads as "drawn". Slots not assigned here
// stay null through d{}. Both structures are static because the returned pointer is used for the
// whole run.
struct dm *counting_display() {
    static dm_impl impl = [] {
        dm_impl d{};
        d.name = "count";
        d.width = d.height = 1000;
        d.aspect = 1.0;
        d.drawVList = [](struct dm *, struct zv_vlist *) { g_vlists++; return 0; };
        d.setLineAttr = [](struct dm *, int, int) { g_attrs++; return 0; };
        d.setFGColor = [](struct dm *, unsigned char, unsigned char, unsigned char, int, fastf_t) {
            g_colors++;
            return 0;
        };
        d.getBoundFlag = [](struct dm *) { return 1; };
        return d;
    }();
    static struct dm d = {DM_MAGIC, &impl, 0};
    return &d;
}

// The display list: entries of kPerEntry objects, each with one chunk of 35 commands.
struct Scene {
    // The lists link the vector elements themselves, so both vectors get their full size here and
    // must not grow later; moving an element would leave its neighbours' links dangling.
    Scene() : objs(kObjects), entries(kObjects / kPerEntry) {
        ZU_LIST_INIT(&head);
        ZU_LIST_INIT(&vlfree);
        for (int e = 0; e < kObjects / kPerEntry; e++) {
            display_list &dl = entries[e];
            memset(static_cast<void *>(&dl), 0, sizeof(dl));
            // Follows the memset, which would otherwise wipe the list head's links.
            ZU_LIST_INIT(&dl.dl_head_scene_obj);
            zu_list_insert(&head, &dl.l);
            for (int k = 0; k < kPerEntry; k++) {
                zv_scene_obj *s = &objs[size_t(e) * kPerEntry + k];
                memset(static_cast<void *>(s), 0, sizeof(*s));
                ZU_LIST_INIT(&s->vlist);
                // Points into the same object, another reason the elements must stay where they
                // are.
                s->settings = &s->local_settings;
                // These values let every object through the tests in BM_records: transparency
                // exactly 1.0, illum nonzero, and 10.0 / 1000 = 0.01, above the 0.001 limit.
                s->settings->transparency = 1.0;
                s->illum = 1;
                s->size = 10.0;
                VSET(s->color, 255, 0, 0);
                for (int c = 0; c < ZV_VLIST_CHUNK; c++) {
                    const point_t p = {double(c), double(k), double(e)};
                    // One move followed by draws fills a chunk exactly: 35 commands make a
                    // polyline of 34 segments.
                    zv_vlist_append(&vlfree, &s->vlist, p, c ? ZV_VLIST_LINE_DRAW : ZV_VLIST_LINE_MOVE);
                }
                zu_list_insert(&dl.dl_head_scene_obj, &s->l);
            }
        }
    }
    // Moves each object's chunks to the free list, then releases them all in one call. Objects and
    // entries belong to the vectors and need no release here.
    ~Scene() {
        for (zv_scene_obj &s : objs)
            while (!ZU_LIST_IS_EMPTY(&s.vlist)) {
                zu_list *c = s.vlist.forw;
                zu_list_dequeue(c);
                zu_list_insert(&vlfree, c);
            }
        zv_vlist_cleanup(&vlfree);
    }
    zu_list head;
    zu_list vlfree;
    std::vector<zv_scene_obj> objs;
    std::vector<display_list> entries;
};

Scene &scene() {
    static Scene s;
    return s;
}

void BM_ours(benchmark::State &state) {
    struct dm *d = counting_display();
    Scene &sc = scene();
    for (auto _ : state) {
        // The factor 1.0 / 1000.0 is the one BM_records applies to the object size; keep the two
        // equal so both draw the same objects.
        const int n = dm_draw_head_dl(d, &sc.head, 255, 0, 0, 1, 0, 0, 1.0, 1.0 / 1000.0,
                                      nullptr, 0, 0);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}

// The floor: drawVList for every object of the same list.
void BM_floor(benchmark::State &state) {
    struct dm *d = counting_display();
    Scene &sc = scene();
    for (auto _ : state) {
        for (zu_list *e = sc.head.forw; e != &sc.head; e = e->forw) {
            // The cast works only while the list link is the first member of the entry, and
            // likewise of the scene object below.
            auto *dl = reinterpret_cast<display_list *>(e);
            for (zu_list *o = dl->dl_head_scene_obj.forw; o != &dl->dl_head_scene_obj;
                 o = o->forw) {
                auto *s = reinterpret_cast<zv_scene_obj *>(o);
                // What is passed is the list head seen as a chunk: only its link is valid, the
                // commands sit in the chunks behind it.
                dm_draw_vlist(d, reinterpret_cast<zv_vlist *>(&s->vlist));
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}

// The work the records impose: the tests every object goes through and its line attributes.
void BM_records(benchmark::State &state) {
    struct dm *d = counting_display();
    Scene &sc = scene();
    for (auto _ : state) {
        int n = 0;
        for (zu_list *e = sc.head.forw; e != &sc.head; e = e->forw) {
            auto *dl = reinterpret_cast<display_list *>(e);
            for (zu_list *o = dl->dl_head_scene_obj.forw; o != &dl->dl_head_scene_obj;
                 o = o->forw) {
                auto *s = reinterpret_cast<zv_scene_obj *>(o);
                if (s->illum == 0 || s->settings->transparency != 1.0) continue;
                // An object of size 0.5 would give 0.0005 and be skipped unless always_draw is
                // set.
                if (s->size * (1.0 / 1000.0) < 0.001 && !s->always_draw) continue;
                dm_set_line_attr(d, 1, s->line_style);
                if (dm_draw_vlist(d, reinterpret_cast<zv_vlist *>(&s->vlist)) == 0) {
                    // The counting slot returns 0, so this store into the record happens for every
                    // object and n reaches 100,000 per pass.
                    s->hidden = 0;
                    n++;
                }
            }
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // Builds the scene before any benchmark starts, so its construction stays out of the timings.
    scene();
    const struct {
        const char *name;
        void (*fn)(benchmark::State &);
    } benches[] = {{"ours/head_dl", BM_ours}, {"floor/drawvlist", BM_floor},
                   {"floor/records", BM_records}};
    for (const auto &b : benches)
        benchmark::RegisterBenchmark(b.name, b.fn)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.5)
            ->Repetitions(5)
            ->UseRealTime()
            ->ReportAggregatesOnly(false);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double ours = reporter.real_time(std::string("ours/head_dl") + kRunSuffix);
    const double floor = reporter.real_time(std::string("floor/drawvlist") + kRunSuffix);
    const double records = reporter.real_time(std::string("floor/records") + kRunSuffix);
    printf("\n%-14s %10s %14s %10s\n", "run", "ms", "objects/s", "/floor");
    const struct {
        const char *name;
        double ms;
    } rows[] = {{"head_dl", ours}, {"drawVList", floor}, {"records", records}};
    // A time of 5 ms prints 20,000,000 objects/s. The last column divides by the drawVList time,
    // so that row itself shows 1.00x; missing times print as 0.
    for (const auto &r : rows)
        printf("%-14s %10.3f %14.0f %9.2fx\n", r.name, r.ms, r.ms > 0 ? kObjects / (r.ms / 1e3) : 0.0,
               floor > 0 ? r.ms / floor : 0.0);
    printf("target: head_dl at most 1.20x the drawVList floor\n");
    // The totals include the trial iterations the library runs to reach its minimum time. The two
    // floors never set a colour themselves, so setFGColor counts come from dm_draw_head_dl.
    printf("slot calls: drawVList %ld, setLineAttr %ld, setFGColor %ld\n", g_vlists, g_attrs,
           g_colors);
    benchmark::Shutdown();
    return 0;
}

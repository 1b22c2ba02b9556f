// One million segments drawn on a 1024 x 1024 software-rasteriser display: through the
// display's vector-list drawing (OpenGL lines), through the fast wireframe path of its
// scene-object drawing (lines rasterised straight into the colour buffer), and, as the peer, a
// bare OSMesa GL_LINES loop over the same segments in the same context. Every run ends with
// glFinish, so the pixels are written when the clock stops. Prints segments per second and
// ours/peer time ratios against their targets (1.2 for the vector list, 1.0 for the fast
// path), with the floor of the vector-list path: walking the chunks and handing every point to
// OpenGL, which the vector-list records leave no way around, timed alone as a bare loop over
// the chain's points.
#include <benchmark/benchmark.h>
#include <GL/osmesa.h>
#include <stdio.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <display/dm.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include "ratio_reporter.h"

namespace {

constexpr int kSide = 1024;
constexpr int kSegments = 1000000;
constexpr const char *kRunSuffix = "/iterations:3/repeats:3/real_time";

using glBegin_t = void (*)(GLenum);
using glEnd_t = void (*)(void);
using glVertex3dv_t = void (*)(const GLdouble *);
using glFinish_t = void (*)(void);

struct Scene {
    struct zview *view = nullptr;
    struct dm *display = nullptr;
    struct zu_list free_list;
    struct zv_scene_obj *obj = nullptr;
    std::vector<double> points;  // 6 per segment
    glBegin_t begin = nullptr;
    glEnd_t end = nullptr;
    glVertex3dv_t vertex = nullptr;
    glFinish_t finish = nullptr;
};

Scene &scene() {
    static Scene s = [] {
        Scene sc;
        sc.view = static_cast<struct zview *>(zu_calloc(1, sizeof(struct zview), "bench view"));
        sc.view->gv_width = sc.view->gv_height = kSide;
        sc.view->gv_scale = 1.0;
        MAT_IDN(sc.view->gv_model2view);
        const char *argv[] = {"rarizi", nullptr};
        sc.display = dm_open(sc.view, nullptr, "rarizi", 1, argv);
        if (!sc.display) {
            fprintf(stderr, "no rarizi display: %s\n", dm_init_msgs());
            exit(1);
        }
        dm_set_light(sc.display, 0);
        dm_set_fg(sc.display, 255, 255, 0, 1, 1.0);
        ZU_LIST_INIT(&sc.free_list);
        sc.obj = static_cast<struct zv_scene_obj *>(zu_calloc(1, sizeof(struct zv_scene_obj), "bench obj"));
        ZU_LIST_INIT(&sc.obj->vlist);
        sc.obj->settings = &sc.obj->local_settings;
        sc.obj->type_flags = ZV_DB_OBJS;
        sc.obj->view = sc.view;
        MAT_IDN(sc.obj->matrix);
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> u(-0.95, 0.95), len(-0.02, 0.02);
        sc.points.resize(6 * static_cast<size_t>(kSegments));
        for (int k = 0; k < kSegments; k++) {
            double *p = &sc.points[6 * static_cast<size_t>(k)];
            p[0] = u(rng);
            p[1] = u(rng);
            p[2] = 0;
            p[3] = p[0] + len(rng);
            p[4] = p[1] + len(rng);
            p[5] = 0;
            zv_vlist_append(&sc.free_list, &sc.obj->vlist, p, ZV_VLIST_LINE_MOVE);
            zv_vlist_append(&sc.free_list, &sc.obj->vlist, p + 3, ZV_VLIST_LINE_DRAW);
        }
        sc.begin = reinterpret_cast<glBegin_t>(OSMesaGetProcAddress("glBegin"));
        sc.end = reinterpret_cast<glEnd_t>(OSMesaGetProcAddress("glEnd"));
        sc.vertex = reinterpret_cast<glVertex3dv_t>(OSMesaGetProcAddress("glVertex3dv"));
        sc.finish = reinterpret_cast<glFinish_t>(OSMesaGetProcAddress("glFinish"));
        return sc;
    }();
    return s;
}

void frame(Scene &s) {
    dm_make_current(s.display);
    dm_draw_begin(s.display);
    dm_loadmatrix(s.display, s.view->gv_model2view, 0);
    dm_loadpmatrix(s.display, nullptr);
}

void BM_ours_vlist(benchmark::State &state) {
    Scene &s = scene();
    for (auto _ : state) {
        frame(s);
        dm_draw_vlist(s.display, reinterpret_cast<struct zv_vlist *>(&s.obj->vlist));
        s.finish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSegments);
}

void BM_ours_fast(benchmark::State &state) {
    Scene &s = scene();
    for (auto _ : state) {
        frame(s);
        dm_draw_obj(s.display, s.obj);
        s.finish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSegments);
}

void BM_peer_lines(benchmark::State &state) {
    Scene &s = scene();
    for (auto _ : state) {
        frame(s);
        s.begin(GL_LINES);
        const double *p = s.points.data();
        for (int k = 0; k < kSegments; k++, p += 6) {
            s.vertex(p);
            s.vertex(p + 3);
        }
        s.end();
        s.finish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSegments);
}

// The vector-list path's unavoidable part: the walk over the chunks, every point handed to
// OpenGL inside one GL_LINE_STRIP per move, as the records demand.
void BM_floor_vlist(benchmark::State &state) {
    Scene &s = scene();
    for (auto _ : state) {
        frame(s);
        struct zu_list *head = &s.obj->vlist;
        bool open = false;
        for (struct zu_list *q = head->forw; q != head; q = q->forw) {
            auto *tvp = reinterpret_cast<struct zv_vlist *>(q);
            for (size_t k = 0; k < tvp->nused; k++) {
                if (tvp->cmd[k] == ZV_VLIST_LINE_MOVE) {
                    if (open) s.end();
                    s.begin(GL_LINE_STRIP);
                    open = true;
                }
                s.vertex(tvp->pt[k]);
            }
        }
        if (open) s.end();
        s.finish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSegments);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    scene();
    const struct {
        const char *name;
        void (*fn)(benchmark::State &);
    } benches[] = {{"ours/vlist", BM_ours_vlist},
                   {"ours/fast", BM_ours_fast},
                   {"peer/lines", BM_peer_lines},
                   {"floor/vlist", BM_floor_vlist}};
    for (const auto &b : benches)
        benchmark::RegisterBenchmark(b.name, b.fn)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3)
            ->Repetitions(3)
            ->UseRealTime()
            ->ReportAggregatesOnly(false);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double peer = reporter.real_time(std::string("peer/lines") + kRunSuffix);
    printf("\n%-8s %10s %14s %10s %8s %8s\n", "path", "ms", "segments/s", "ours/peer", "target",
           "floor");
    const struct {
        const char *name;
        double target;
        const char *floor;
    } rows[] = {{"vlist", 1.2, "floor/vlist"}, {"fast", 1.0, nullptr}};
    for (const auto &r : rows) {
        const double o = reporter.real_time(std::string("ours/") + r.name + kRunSuffix);
        const double f = r.floor ? reporter.real_time(std::string(r.floor) + kRunSuffix) : 0.0;
        printf("%-8s %10.1f %14.0f %9.2fx %7.2fx %7.2fx\n", r.name, o, o > 0 ? kSegments / (o / 1e3) : 0.0,
               peer > 0 ? o / peer : 0.0, r.target, peer > 0 && f > 0 ? f / peer : 0.0);
    }
    printf("%-8s %10.1f %14.0f\n", "peer", peer, peer > 0 ? kSegments / (peer / 1e3) : 0.0);
    Scene &s = scene();
    zv_vlist_cleanup(&s.obj->vlist);
    zv_vlist_cleanup(&s.free_list);
    zu_free(s.obj, "bench obj");
    dm_close(s.display);
    zu_free(s.view, "bench view");
    benchmark::Shutdown();
    return 0;
}

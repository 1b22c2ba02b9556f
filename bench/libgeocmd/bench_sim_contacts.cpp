// Steps per second of a simulation world of 10 boxes resting on a static floor, one Bullet
// sub-step (1/60 s) per step, beside the floor of the design: the same per-pair work alone, done
// for each box and the floor without Bullet (a fresh ray-trace preparation of the two paths, the
// rays along the three axes that find the separating direction, and the disc of rays along it
// shot through the overlap of their boxes), which every step repeats for every touching pair.

#include <benchmark/benchmark.h>
#include <dbwrite/wdb.h>
#include <stdio.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/pattern.h>
#include <tracer/wdb.h>
#include <zu/list.h>
#include <zu/malloc.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "simulate.h"

namespace {

constexpr int kBoxes = 10;

struct Scene {
    db_i *dbip = nullptr;
    db_full_path root;
    Scene() {
        dbip = db_create_inmem();
        rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM);
        const point_t flo = {-5000, -5000, -200}, fhi = {5000, 5000, 0};
        mk_rpp(wdbp, "floor.s", flo, fhi);
        zu_list scene;
        ZU_LIST_INIT(&scene);
        auto region = [&](const std::string &name, const std::string &solid) {
            zu_list m;
            ZU_LIST_INIT(&m);
            mk_addmember(solid.c_str(), &m, nullptr, 'u');
            mk_comb(wdbp, name.c_str(), &m, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
            db5_update_attribute(name.c_str(), "simulate::type", "region", dbip);
            mk_addmember(name.c_str(), &scene, nullptr, 'u');
        };
        region("floor.r", "floor.s");
        db5_update_attribute("floor.r", "simulate::mass", "0", dbip);
        for (int i = 0; i < kBoxes; ++i) {
            // 200 mm cubes in a row, 1 mm into the floor, a metre apart.
            const double x = -4600 + 1000 * i;
            const point_t lo = {x, -100, -1}, hi = {x + 200, 100, 199};
            const std::string n = std::to_string(i);
            mk_rpp(wdbp, ("box" + n + ".s").c_str(), lo, hi);
            region("box" + n + ".r", "box" + n + ".s");
        }
        mk_comb(wdbp, "scene", &scene, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
        db_full_path_init(&root);
        db_string_to_path(&root, dbip, "scene");
    }
};

Scene &scene() {
    static Scene s;
    return s;
}

void BM_Sim_Step(benchmark::State &state) {
    Scene &s = scene();
    simulate::PhysicsWorld world(s.dbip, s.root, false);
    // Boxes at rest would fall asleep after two seconds and their contacts would no longer be
    // traced: kept awake, every step does the pair work.
    for (simulate::BodyRecord *r : world.bodies()) r->body.setActivationState(DISABLE_DEACTIVATION);
    for (auto _ : state) world.step(1.0 / 60.0, 0);
    state.SetItemsProcessed(state.iterations());
}

// The pair work of one step: each box against the floor, with the grid the collision algorithm
// builds from the overlap of the two bodies' boxes.
void BM_Sim_Step_Floor(benchmark::State &state) {
    Scene &s = scene();
    struct Pair {
        const db_full_path *a, *b;
        btVector3 o_min, o_max;
    };
    std::vector<Pair> pairs;
    simulate::PhysicsWorld world(s.dbip, s.root, false);
    const simulate::BodyRecord *floor = nullptr;
    for (const auto *r : world.bodies())
        if (!r->dynamic()) floor = r;
    btVector3 f_min, f_max;
    world.step(1.0 / 60.0, 0);  // the proxy's region of interest settles around the boxes
    floor->body.getAabb(f_min, f_max);
    for (const auto *r : world.bodies()) {
        if (r == floor) continue;
        btVector3 b_min, b_max;
        r->body.getAabb(b_min, b_max);
        btVector3 o_min = b_min, o_max = b_max;
        o_min.setMax(f_min);
        o_max.setMin(f_max);
        pairs.push_back({&r->motion_state.path(), &floor->motion_state.path(), o_min, o_max});
    }
    size_t segments = 0;
    std::vector<simulate::OverlapSegment> found;
    for (auto _ : state) {
        for (const Pair &p : pairs) {
            simulate::OverlapQuery query(s.dbip, *p.a, *p.b);
            btVector3 n(0, 0, 1);
            query.separating_normal(p.o_min, p.o_max, 10, n);
            xrays *rays = simulate::contact_rays(p.o_min, p.o_max, n, 10);
            found.clear();
            query.shoot(*rays, found);
            segments += found.size();
            simulate::free_contact_rays(rays);
        }
    }
    benchmark::DoNotOptimize(segments);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Sim_Step)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Sim_Step_Floor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Ours / floor in CPU time: the target is at most 1.25.
    const double o = reporter.cpu_time("BM_Sim_Step/min_time:2.000");
    const double p = reporter.cpu_time("BM_Sim_Step_Floor/min_time:2.000");
    if (o > 0 && p > 0)
        printf("steps %8.1f steps/s   floor %8.1f steps/s   ours/floor (CPU) %.2fx\n", 1e3 / o,
               1e3 / p, o / p);
    db_free_full_path(&scene().root);
    db_close(scene().dbip);
    return 0;
}

// Volume and vegetation shading throughput, one thread, orthographic rays along +y (256 x 256
// for the volumes, 64 x 64 for the plants):
// a fog slab and a cloud of 10 Gaussian ellipsoids shaded through viewshade against the bare
// shots of the same rays and of the continuation rays their shaders send on (the floor); a grass
// field and a tree crown shaded, with the share of the time spent in the shader's own cell march
// (everything above the bare shots). A counting allocator (operator new and zu_malloc) reports the
// allocations made per ray while shading.

#include <benchmark/benchmark.h>
#include <dbwrite/wdb.h>
#include <shade/shade.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/wdb.h>
#include <unistd.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "ratio_reporter.h"
#include "shade_bench_scene.h"

namespace {
std::atomic<uint64_t> g_news{0};
}

// Replaces the global operator new, so allocations made through it outside this benchmark's own
// functions count too. A request for zero bytes becomes one, since malloc(0) may return null and
// operator new must not.
void *operator new(size_t n) {
    g_news++;
    if (void *p = malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Both sides of the counting allocator are malloc and free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void *p) noexcept {
    free(p);
}
// The sized form is replaced as well, so that whichever one the compiler picks, memory from malloc
// goes back to free.
void operator delete(void *p, size_t) noexcept {
    free(p);
}
#pragma GCC diagnostic pop

namespace {

// One prepared scene with the single resource its one thread uses. Models are created on the heap
// and kept by model() until the process ends, so the address of res stays fixed.
struct Model {
    struct rt_i *rtip = nullptr;
    struct resource res;
    struct mfuncs *shaders = nullptr;
    // Index 1 is left unset, since rays run along y and frame gives them a fixed start there.
    double lo[3], hi[3];  // the ray grid covers x lo..hi, z lo..hi
    int size = 256;       // rays per side
};

void quiet() {
    static const bool once =
        (zu_log_add_hook([](void *, void *) -> int { return 0; }, nullptr), true);
    (void)once;
}

// Writes a scene through the callback, loads it back and binds its shaders. The callback must
// append its top-level regions to the list it is given, because only those end up in "all", the
// one tree loaded.
Model *make_model(const std::function<void(struct rt_wdb *, struct zu_list *)> &write, bool use_air,
                  double lo, double hi) {
    quiet();
    auto *m = new Model;
    char db[] = "/tmp/bench_volumes-XXXXXX";
    struct rt_wdb *wdbp = bench_scene_create(db);
    struct zu_list members;
    ZU_LIST_INIT(&members);
    write(wdbp, &members);
    mk_comb(wdbp, "all", &members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
    wdb_close(wdbp);
    m->rtip = rt_dirbuild(db, nullptr, 0);
    // Set before the tree is loaded and prepared, so that both steps run with the flag in place.
    m->rtip->rti_use_air = use_air ? 1 : 0;
    rt_gettree(m->rtip, "all");
    rt_prep_parallel(m->rtip, 1);
    remove(db);
    // Model gives res no initial value, so it is cleared before rt_init_resource sees it.
    memset(&m->res, 0, sizeof(m->res));
    rt_init_resource(&m->res, 0, m->rtip);
    // The shader table has to be filled before mlib_setup searches it for each region's shader.
    optical_shader_init(&m->shaders);
    // The region list is circular, and the walk ends on returning to its head. The cast relies on
    // the list link being the first member of struct region.
    for (struct zu_list *lp = m->rtip->rti_regions.forw; lp != &m->rtip->rti_regions; lp = lp->forw)
        mlib_setup(&m->shaders, reinterpret_cast<struct region *>(lp), m->rtip);
    // The grid starts out square; model() narrows the z range afterwards for the plants.
    m->lo[0] = m->lo[2] = lo;
    m->hi[0] = m->hi[2] = hi;
    return m;
}

// Wraps one solid in a region with its own shader and appends that region to the scene's list. The
// member list is local, so each region holds just the solid named in this call.
void region(struct rt_wdb *wdbp, struct zu_list *all, const char *name, const char *solid,
            const char *shader, const char *args, int air) {
    struct zu_list one;
    ZU_LIST_INIT(&one);
    mk_addmember(solid, &one, nullptr, 'u');
    const unsigned char grey[3] = {128, 128, 128};
    mk_comb(wdbp, name, &one, 1, shader, args, grey, 1000, air, 0, 0, 0, 0, 0);
    mk_addmember(name, all, nullptr, 'u');
}

// Builds a scene on first request and returns the same one afterwards, so the modes of one scene
// share its geometry. Any name other than the first three selects the tree.
Model &model(const std::string &which) {
    static std::map<std::string, Model *> models;
    if (models.count(which)) return *models[which];
    Model *m = nullptr;
    if (which == "fog") {
        m = make_model(
            [](struct rt_wdb *w, struct zu_list *all) {
                // A ray from y = -5000 enters the slab after 4800, leaves it after 4900 and meets
                // the plastic box after 5000, so the continuation through the fog has something to
                // hit.
                const point_t lo = {-500, -200, -500}, hi = {500, -100, 500};
                const point_t blo = {-500, 0, -500}, bhi = {500, 100, 500};
                mk_rpp(w, "slab.s", lo, hi);
                mk_rpp(w, "box.s", blo, bhi);
                region(w, all, "fog.r", "slab.s", "fog", "dpm=10", 1);
                region(w, all, "box.r", "box.s", "plastic", nullptr, 0);
            },
            true, -500, 500);
    } else if (which == "gauss") {
        m = make_model(
            [](struct rt_wdb *w, struct zu_list *all) {
                struct zu_list blobs;
                ZU_LIST_INIT(&blobs);
                for (int i = 0; i < 10; i++) {
                    // The centres run diagonally from (-400, 0, -300) to (410, 0, 240). Neighbours
                    // are about 108 apart with radius 150, so they overlap, and a ray can pass
                    // through several at once.
                    const point_t c = {-400.0 + 90 * i, 0, -300.0 + 60 * i};
                    const std::string s = "e" + std::to_string(i) + ".s";
                    mk_sph(w, s.c_str(), c, 150);
                    mk_addmember(s.c_str(), &blobs, nullptr, 'u');
                }
                const unsigned char grey[3] = {200, 200, 200};
                mk_comb(w, "cloud.r", &blobs, 1, "gauss", "s=2", grey, 1000, 1, 0, 0, 0, 0, 0);
                mk_addmember("cloud.r", all, nullptr, 'u');
            },
            true, -550, 550);
    } else if (which == "grass") {
        m = make_model(
            [](struct rt_wdb *w, struct zu_list *all) {
                const point_t lo = {-2000, -2000, 0}, hi = {2000, 2000, 400};
                mk_rpp(w, "field.s", lo, hi);
                region(w, all, "grass.r", "field.s", "grass", nullptr, 1);
            },
            true, -2000, 2000);
        // Rays only at grass height.
        m->lo[2] = 0;
        m->hi[2] = 400;
        // 64 x 64 gives 4096 rays per frame instead of the default 65536.
        m->size = 64;
    } else {
        m = make_model(
            [](struct rt_wdb *w, struct zu_list *all) {
                const point_t lo = {-1000, -1000, 0}, hi = {1000, 1000, 3000};
                mk_rpp(w, "crown.s", lo, hi);
                region(w, all, "tree.r", "crown.s", "tree", nullptr, 0);
            },
            false, -1000, 1000);
        // The box reaches from z = 0 to 3000. The default range of -1000 to 1000 would send half
        // the rays below it, so the grid is moved to its upper two thirds.
        m->lo[2] = 1000;
        m->hi[2] = 3000;
        m->size = 64;
    }
    models[which] = m;
    return *m;
}

int bare_miss(struct application *) {
    return 0;
}
int bare_hit(struct application *, struct partition *, struct seg *) {
    return 1;
}

// The floor: the primary shot, and from the far side of every partition the continuation shot
// that shading sends on, each bare.
int floor_hit(struct application *ap, struct partition *PartHeadp, struct seg *) {
    const struct partition *pp = PartHeadp->pt_forw;
    // An empty partition list points back at its head, which carries no hit data to read; such a
    // ray counts as a miss.
    if (pp == PartHeadp) return 0;
    struct application sub = *ap;
    // Moves the origin to the exit point of the first partition. In the fog scene that is -5000 +
    // 4900, so the second shot starts at y = -100.
    for (int k = 0; k < 3; k++)
        sub.a_ray.r_pt[k] = ap->a_ray.r_pt[k] + pp->pt_outhit->hit_dist * ap->a_ray.r_dir[k];
    // Ends the chain after one continuation; with floor_hit left in place, each further hit would
    // shoot again.
    sub.a_hit = bare_hit;
    sub.a_miss = bare_miss;
    sub.a_level++;
    rt_shootray(&sub);
    return 1;
}

// The floor that the transmission through a region imposes as the recursion builds it: the
// primary shot, a shot from the entry point to find the region's far side, and the continuation.
int rr_floor_hit(struct application *ap, struct partition *PartHeadp, struct seg *) {
    const struct partition *pp = PartHeadp->pt_forw;
    if (pp == PartHeadp) return 0;
    struct application inner = *ap;
    // Restarts at the entry point, y = -200 in the fog scene. The inner shot then finds the exit
    // 100 further on, and floor_hit sends the continuation from there.
    for (int k = 0; k < 3; k++)
        inner.a_ray.r_pt[k] = ap->a_ray.r_pt[k] + pp->pt_inhit->hit_dist * ap->a_ray.r_dir[k];
    inner.a_hit = floor_hit;
    inner.a_miss = bare_miss;
    // Replaces the 1 set in frame; floor_hit copies the application, so the continuation carries
    // the 3 as well.
    inner.a_onehit = 3;
    inner.a_level++;
    rt_shootray(&inner);
    return 1;
}

constexpr auto shaded_hit = shaded_scene_hit;

enum class Mode { Bare, Floor, RrFloor, Shaded };

// Shoots one ray through each grid cell and returns how many gave a positive result. The modes
// differ in a_hit alone, so differences in time come from what that callback does.
long frame(Model &m, Mode mode) {
    long hits = 0;
    const int n = m.size;
    for (int j = 0; j < n; j++) {
        for (int i = 0; i < n; i++) {
            struct application ap;
            // Clearing everything also leaves the x and z parts of the direction at zero, so
            // setting the y part to 1 below gives a unit vector.
            memset(&ap, 0, sizeof(ap));
            ap.a_magic = RT_APPLICATION_MAGIC;
            ap.a_rt_i = m.rtip;
            ap.a_resource = &m.res;
            ap.a_hit = mode == Mode::Shaded    ? shaded_hit
                       : mode == Mode::Floor   ? floor_hit
                       : mode == Mode::RrFloor ? rr_floor_hit
                                               : bare_hit;
            ap.a_miss = bare_miss;
            ap.a_onehit = 1;
            ap.a_refrac_index = 1.0;
            ap.a_x = i;
            ap.a_y = j;
            // The added half puts rays at cell centres. For the fog, i = 0 gives -500 + 1000 * 0.5
            // / 256, about -498.05, and i = 255 gives 498.05.
            ap.a_ray.r_pt[0] = m.lo[0] + (m.hi[0] - m.lo[0]) * (i + 0.5) / n;
            ap.a_ray.r_pt[1] = -5000;
            ap.a_ray.r_pt[2] = m.lo[2] + (m.hi[2] - m.lo[2]) * (j + 0.5) / n;
            ap.a_ray.r_dir[1] = 1;
            hits += rt_shootray(&ap) > 0;
        }
    }
    return hits;
}

void BM_Volume(benchmark::State &state, const char *which, Mode mode) {
    Model &m = model(which);
    frame(m, mode);  // warm the resource's free lists
    // The counters are read after the model is built and one frame has run, so setup allocations
    // stay out of the result.
    const uint64_t news0 = g_news.load(), mallocs0 = zu_n_malloc;
    for (auto _ : state) benchmark::DoNotOptimize(frame(m, mode));
    // Counts every ray, hit or miss: 10 iterations at size 256 make 655360, and as many
    // allocations would report 1 per ray.
    const double rays = (double)state.iterations() * m.size * m.size;
    state.SetItemsProcessed((int64_t)rays);
    state.counters["allocs_per_ray"] =
        (double)(g_news.load() - news0 + zu_n_malloc - mallocs0) / rays;
}

}  // namespace

// Defines the function and registers it under the same name. main puts these names together from
// "BM_", the scene and the mode, so renaming one means changing the lookups there.
#define VOLUME_BENCH(name, which, mode) \
    void name(benchmark::State &s) {    \
        BM_Volume(s, which, mode);      \
    }                                   \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)

VOLUME_BENCH(BM_FogFloor, "fog", Mode::Floor);
VOLUME_BENCH(BM_FogRrFloor, "fog", Mode::RrFloor);
VOLUME_BENCH(BM_FogShaded, "fog", Mode::Shaded);
VOLUME_BENCH(BM_GaussFloor, "gauss", Mode::Floor);
VOLUME_BENCH(BM_GaussRrFloor, "gauss", Mode::RrFloor);
VOLUME_BENCH(BM_GaussShaded, "gauss", Mode::Shaded);
VOLUME_BENCH(BM_GrassFloor, "grass", Mode::Floor);
VOLUME_BENCH(BM_GrassShaded, "grass", Mode::Shaded);
VOLUME_BENCH(BM_TreeFloor, "tree", Mode::Floor);
VOLUME_BENCH(BM_TreeShaded, "tree", Mode::Shaded);

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These benchmarks take no argument, so the suffix follows the function name directly, as in
    // BM_FogFloor/repeats:3/real_time.
    const std::string suffix = "/repeats:3/real_time";
    for (const char *name : {"Fog", "Gauss"}) {
        const double floor = reporter.rate(std::string("BM_") + name + "Floor" + suffix);
        const double shaded = reporter.rate(std::string("BM_") + name + "Shaded" + suffix);
        const double rr = reporter.rate(std::string("BM_") + name + "RrFloor" + suffix);
        if (floor > 0 && shaded > 0)
            printf(
                "%-5s shaded %.0f rays/s, bare shots and continuations %.0f rays/s: %.2fx the "
                "floor "
                "(target <= 1.3x); with the recursion's shot to the far side %.0f rays/s: %.2fx\n",
                name, shaded, floor, floor / shaded, rr, rr > 0 ? rr / shaded : 0.0);
    }
    // The share comes from times per ray, the inverse of the rates. At 400000 rays/s bare and
    // 100000 shaded, a ray takes 2.5 and 10 microseconds, so the march is given 75%.
    for (const char *name : {"Grass", "Tree"}) {
        const double floor = reporter.rate(std::string("BM_") + name + "Floor" + suffix);
        const double shaded = reporter.rate(std::string("BM_") + name + "Shaded" + suffix);
        if (floor > 0 && shaded > 0)
            printf("%-5s shaded %.0f rays/s; the cell march takes %.0f%% of the time\n", name,
                   shaded, 100.0 * (1.0 - shaded / floor));
    }
    benchmark::Shutdown();
    return 0;
}

// Exterior-face classification of a BoT of two nested spheres (about 5 * 10^4 faces each) on one
// CPU, two and all, beside its floor: the same number of rays, shot by a plain parallel
// rt_shootray loop over the same prepared instance with callbacks that do nothing, in the same
// run. Reports faces/s and the rays shot.

#include <benchmark/benchmark.h>
#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <sched.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/overlap.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/wdb.h>
#include <unistd.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/parallel.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bot_edit.h"

namespace {

// A latitude-longitude sphere of about 2 * rings * segments triangles, outward counter-clockwise.
void add_sphere(std::vector<fastf_t> &v, std::vector<int> &f, double radius, int rings,
                int segments) {
    // Indices of this sphere start after the points already in v. The first sphere of the scene
    // gets base 0 and adds 1 + 125 * 200 + 1 = 25002 points, so the second gets base 25002.
    const int base = static_cast<int>(v.size() / 3);
    v.insert(v.end(), {0, 0, radius});
    for (int r = 1; r < rings; ++r) {
        const double th = M_PI * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double ph = 2 * M_PI * s / segments;
            v.insert(v.end(), {radius * std::sin(th) * std::cos(ph),
                               radius * std::sin(th) * std::sin(ph), radius * std::cos(th)});
        }
    }
    v.insert(v.end(), {0, 0, -radius});
    const int south = base + 1 + (rings - 1) * segments;
    // Rings run from 1 to rings - 1, as the poles are stored apart. The modulo closes each ring:
    // with 200 segments, at(1, 200) is at(1, 0).
    auto at = [&](int r, int s) { return base + 1 + (r - 1) * segments + (s % segments); };
    for (int s = 0; s < segments; ++s) f.insert(f.end(), {base, at(1, s), at(1, s + 1)});
    // The last band joins rings - 2 to rings - 1. For 126 rings and 200 segments that is 124 * 400
    // = 49600 triangles, and the two pole fans of 200 bring the sphere to 50000.
    for (int r = 1; r < rings - 1; ++r)
        for (int s = 0; s < segments; ++s) {
            f.insert(f.end(), {at(r, s), at(r + 1, s), at(r + 1, s + 1)});
            f.insert(f.end(), {at(r, s), at(r + 1, s + 1), at(r, s + 1)});
        }
    // The order s + 1, s is the reverse of the north fan's, because the south pole is seen from
    // below; this keeps the faces outward.
    for (int s = 0; s < segments; ++s)
        f.insert(f.end(), {south, at(rings - 1, s + 1), at(rings - 1, s)});
}

// Holds everything both benchmarks share. bot points into intern, so intern has to stay unfreed as
// long as bot is used, and rtip refers to the database opened through g.
struct Scene {
    std::string dir;
    ged *g = nullptr;
    rt_i *rtip = nullptr;
    rt_bot_internal *bot = nullptr;
    rt_db_internal intern;
    Scene() {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/bench_bot_exterior_XXXXXX";
        dir = mkdtemp(tmpl);
        g = ged_open("db", (dir + "/nest.g").c_str(), 0);
        std::vector<fastf_t> v;
        std::vector<int> f;
        add_sphere(v, f, 100.0, 126, 200);
        add_sphere(v, f, 50.0, 126, 200);
        rt_wdb *w = wdb_dbopen(g->dbip, RT_WDB_TYPE_DB_DEFAULT);
        // The object must be in the database before db_lookup and rt_gettree ask for it by name.
        // Points and indices come in threes, hence the divisions by 3.
        mk_bot(w, "nest", RT_BOT_SOLID, RT_BOT_CCW, 0, v.size() / 3, f.size() / 3, v.data(),
               f.data(), nullptr, nullptr);
        RT_DB_INTERNAL_INIT(&intern);
        rt_db_get_internal(&intern, db_lookup(g->dbip, "nest", 0), g->dbip, nullptr);
        bot = static_cast<rt_bot_internal *>(intern.idb_ptr);
        rtip = rt_i_create(g->dbip);
        rt_gettree(rtip, "nest");
        bot_exterior_surface_hits(rtip, "nest");
    }
};

// The first caller builds the scene and later ones reuse it. Both benchmarks call this before
// their timed loop and before pinning, so construction is neither timed nor confined to the chosen
// CPUs.
Scene &scene() {
    static Scene s;
    return s;
}

// Pins the calling thread to the first n allowed CPUs (all for n = 0) while it lives.
struct Pin {
    cpu_set_t saved;
    int count = 0;
    explicit Pin(int n) {
        sched_getaffinity(0, sizeof(saved), &saved);
        count = CPU_COUNT(&saved);
        // With no restriction to make, the mask stays as it is and count reports all allowed CPUs.
        // A request for 2 on a machine that allows only 1 therefore reports 1.
        if (n <= 0 || n >= count) return;
        cpu_set_t use;
        CPU_ZERO(&use);
        int taken = 0;
        // Takes the lowest-numbered allowed CPUs, which need not start at 0: with 3, 5 and 7
        // allowed and n = 2, the mask becomes 3 and 5.
        for (int c = 0; c < CPU_SETSIZE && taken < n; ++c)
            if (CPU_ISSET(c, &saved)) {
                CPU_SET(c, &use);
                ++taken;
            }
        sched_setaffinity(0, sizeof(use), &use);
        count = n;
    }
    // Restoring the mask matters because the next benchmark's Pin reads it as the allowed set; a
    // leftover one-CPU mask would limit all later runs.
    ~Pin() { sched_setaffinity(0, sizeof(saved), &saved); }
};

uint64_t g_rays = 0;  // rays of the last classification, the floor's count

void BM_Exterior(benchmark::State &state) {
    Scene &s = scene();
    Pin pin(static_cast<int>(state.range(0)));
    uint64_t rays = 0;
    for (auto _ : state) {
        bot_exterior_params p{0, 1.0, 0, 0, 0};
        int *mask = nullptr;
        const int n = bot_exterior_classify(s.rtip, s.bot, &mask, &p);
        benchmark::DoNotOptimize(n);
        // Only the outer sphere can be seen from outside, and both spheres have the same number of
        // faces, so 50000 of the 100000 must be reported.
        if (n != static_cast<int>(s.bot->num_faces / 2)) state.SkipWithError("wrong face count");
        zu_free(mask, "face_exterior");
        rays = p.rays_shot;
    }
    // Handed over after the loop, so BM_Floor sees the count of the final iteration and not a sum.
    g_rays = rays;
    state.counters["cpus"] = pin.count;
    state.counters["rays"] = static_cast<double>(rays);
    state.counters["faces/s"] = benchmark::Counter(
        static_cast<double>(s.bot->num_faces) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

int nop_hit(application *, partition *, seg *) { return 1; }
int nop_miss(application *) { return 0; }

// The floor: as many rays as the last classification shot, from random points of random faces
// in random directions, through the same instance on the same number of threads.
void BM_Floor(benchmark::State &state) {
    Scene &s = scene();
    Pin pin(static_cast<int>(state.range(0)));
    const int nthreads = std::max(1, zu_avail_cpus());
    // If no classification has run, for example because a filter left it out, the floor falls back
    // to four rays per face, 400000 here.
    const uint64_t total = g_rays ? g_rays : s.bot->num_faces * 4;
    // One resource per thread, sized once and never resized, since the threads and the instance
    // hold pointers to the elements.
    std::vector<resource> res(static_cast<size_t>(nthreads));
    for (int t = 0; t < nthreads; ++t) {
        std::memset(&res[t], 0, sizeof(resource));
        rt_init_resource(&res[t], t + 1, s.rtip);
    }
    for (auto _ : state) {
        std::atomic<uint64_t> next{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < nthreads; ++t)
            threads.emplace_back([&, t]() {
                application ap;
                std::memset(&ap, 0, sizeof(ap));
                ap.a_magic = RT_APPLICATION_MAGIC;
                ap.a_ray.magic = RT_RAY_MAGIC;
                ap.a_rt_i = s.rtip;
                ap.a_resource = &res[t];
                ap.a_hit = nop_hit;
                ap.a_miss = nop_miss;
                ap.a_logoverlap = rt_silent_logoverlap;
                // Each thread has its own fixed seed, 12345 for thread 0 and 20264 for thread 1,
                // so the streams differ without any shared state.
                uint32_t x = 12345u + 7919u * static_cast<uint32_t>(t);
                auto u = [&]() {
                    x = 1664525u * x + 1013904223u;
                    // The top 24 bits over 2^24 give a value in [0, 1), never 1, so the face index
                    // computed from it stays below num_faces.
                    return static_cast<double>(x >> 8) / 16777216.0;
                };
                for (;;) {
                    // Threads claim blocks of 1024 to keep contention on the counter low. With
                    // total = 2500 the blocks start at 0, 1024 and 2048, the last cut off at 2500,
                    // and a claim of 3072 ends a thread.
                    const uint64_t i = next.fetch_add(1024);
                    if (i >= total) break;
                    const uint64_t end = std::min(total, i + 1024);
                    for (uint64_t k = i; k < end; ++k) {
                        const size_t f = static_cast<size_t>(u() * s.bot->num_faces);
                        const int *fv = s.bot->faces + 3 * f;
                        const fastf_t *a = s.bot->vertices + 3 * fv[0];
                        // A uniform cosine of the polar angle together with a uniform azimuth
                        // spreads the directions evenly over the sphere; a uniform polar angle
                        // would crowd them at the poles.
                        const double ph = 2 * M_PI * u(), ct = 2 * u() - 1;
                        const double st = std::sqrt(1 - ct * ct);
                        vect_t d = {st * std::cos(ph), st * std::sin(ph), ct};
                        vect_t inv;
                        // A component too close to zero gets an infinite inverse instead of a
                        // division by it.
                        for (int c = 0; c < 3; ++c) inv[c] = std::fabs(d[c]) > 1e-39 ? 1 / d[c] : INFINITY;
                        xray r{};
                        VMOVE(r.r_pt, a);
                        VMOVE(r.r_dir, d);
                        if (!rt_in_rpp(&r, inv, s.rtip->rti_model_min, s.rtip->rti_model_max))
                            continue;
                        // Moves the start back from the face to just before the box. With a box
                        // from -100 to 100 in z, a = (0, 0, 100) and d = +z, r_min is -200 and the
                        // ray starts at z = -100.005.
                        for (int c = 0; c < 3; ++c) ap.a_ray.r_pt[c] = a[c] + (r.r_min - 0.005) * d[c];
                        VMOVE(ap.a_ray.r_dir, d);
                        rt_shootray(&ap);
                    }
                }
            });
        for (std::thread &t : threads) t.join();
    }
    for (int t = 0; t < nthreads; ++t) {
        rt_clean_resource_basic(s.rtip, &res[t]);
        // res dies with this function while the instance lives on in the scene, so the slots t + 1
        // used at initialisation must not keep pointers into it.
        s.rtip->rti_resources.buffer[t + 1] = nullptr;
    }
    state.counters["cpus"] = pin.count;
    state.counters["rays"] = static_cast<double>(total);
    state.counters["faces/s"] = benchmark::Counter(
        static_cast<double>(s.bot->num_faces) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

// Each floor runs right after the classification with the same CPU count.
BENCHMARK(BM_Exterior)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
// Benchmarks run in the order they are registered, and g_rays holds only the latest count, so
// moving a floor away from its classification would give it another run's number of rays.
BENCHMARK(BM_Floor)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Exterior)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Floor)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
// Zero reaches Pin as "no restriction", so this pair uses all allowed CPUs.
BENCHMARK(BM_Exterior)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Floor)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

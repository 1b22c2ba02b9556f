// Surface shader throughput: 512 x 512 orthographic rays onto 100 spheres of radius 40 (the scene
// of bench_shade_viewshade) on six threads, every sphere bound to one shader, shaded through
// viewshade, against the bare shooter on the same rays (first partition only). cook and toon run
// under one light and are compared with the primary ray plus one bare shadow ray per hit. For the
// noise shaders (turcombo, camo, wood) the noise calls of their formulas are also timed alone on
// the hit points of the same rays; their target is 1.2 x (floor + noise alone).

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <shade/shade.h>
#include <shade/surface.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/wdb.h>
#include <zn/noise.h>
#include <zn/rand.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/parallel.h>

#include "ratio_reporter.h"
#include "shade_bench_scene.h"

namespace {

// Rays per side of the square grid. The field is 1000 units wide, so neighbouring rays lie 1000 /
// 512 = 1.95 apart, and hit_points must use the same value to find the same hits.
constexpr int kSize = 512;

// The machine is shared: at most six threads.
int threads() {
    // The result is both the number of workers and the stride of noise_rows, so it has to be at
    // least 1: 0 becomes 1, 4 stays 4, 64 becomes 6.
    const int n = zu_avail_cpus();
    return n < 1 ? 1 : n > 6 ? 6 : n;
}

// One row of the shader table. The strings are borrowed, so whatever they point into must live as
// long as the table.
struct Variant {
    const char *label, *shader, *params;
    double rbeam;  // beam radius: 2 mm covers about 4 x 4 texels of the 250 x 250 texture
    // Adds a light sphere to the scene and makes main compare with ShadowFloor instead of Bare.
    bool light;
};

// The process id keeps two runs at once from overwriting each other's texture. The shader
// parameters, write_texture and the removal in main all take the name from here.
const std::string &texture_name() {
    static const std::string name = "bench_surfaces-" + std::to_string(getpid()) + ".pix";
    return name;
}

// The position of a row is the benchmark argument and the key of model(), and main picks the noise
// shaders by label. Renaming a label therefore also changes how its result is reported.
const std::vector<Variant> &variants() {
    // Static because the texture rows keep tex.c_str(): the string has to outlive the table.
    static const std::string tex = "file=" + texture_name() + " w=250";
    static const std::vector<Variant> v = {
        {"flat", "flat", "color=255,128,0", 0, false},
        {"checker", "checker", "", 0, false},
        {"texture_1x1", "texture", tex.c_str(), 0, false},
        {"texture_4x4", "texture", tex.c_str(), 2.0, false},
        {"cook", "cook", "", 0, true},
        {"toon", "toon", "", 0, true},
        {"turcombo", "turcombo", "", 0, false},
        {"camo", "camo", "", 0, false},
        {"wood", "wood", "", 0, false},
    };
    return v;
}

// The loaded scene plus what the hit callbacks and the ray setup need from its variant. light is
// meaningful only when has_light is set.
struct Model : ShadedScene {
    std::array<double, 3> light{};
    bool has_light = false;
    double rbeam = 0;
    std::vector<std::array<double, 3>> hits;  // hit points of the rays, for the noise-alone runs
};

void release(Model &m) {
    shaded_scene_release(m);
}

std::unique_ptr<Model> make_model(const Variant &v) {
    // The comma expression stores true after adding the hook, so the static adds it once per
    // process, however many models are built.
    static const bool quiet = (zu_log_add_hook([](void *, void *) -> int { return 0; }, nullptr), true);
    (void)quiet;
    auto m = std::make_unique<Model>();
    m->rbeam = v.rbeam;
    char db[] = "/tmp/bench_surfaces-XXXXXX";
    struct rt_wdb *wdbp = bench_scene_create(db);
    struct zu_list members;
    ZU_LIST_INIT(&members);
    // A variant without parameters passes a null pointer rather than an empty string.
    bench_scene_sphere_grid(wdbp, &members, v.shader, v.params[0] ? v.params : nullptr);
    if (v.light) {
        // At x = 1350 the light stands beside the field of rays, which ends near x = 949, so
        // primary rays miss it. It lies at negative y, the side the rays come from, and so lights
        // surfaces they see.
        const point_t c = {450 + 900, -600, 450};
        mk_sph(wdbp, "l.s", c, 10);
        mk_region1(wdbp, "l.r", "l.s", "light", "shadows=1", nullptr);
        mk_addmember("l.r", &members, nullptr, 'u');
        m->light = {c[0], c[1], c[2]};
        m->has_light = true;
    }
    mk_comb(wdbp, "scene", &members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
    // The database is closed before shaded_scene_load opens it by name, so the loader sees all the
    // records.
    wdb_close(wdbp);
    shaded_scene_load(*m, db, "scene", threads());
    return m;
}

// Returns the scene of one variant, building it only when the index changes. A change destroys the
// former Model, so a reference from an earlier call must not be kept across a call with another
// index.
Model &model(size_t index) {
    // The registry links static records: one set of regions is bound at a time.
    static std::unique_ptr<Model> current;
    // No table index equals this value, so the first call always builds.
    static size_t bound = (size_t)-1;
    if (bound != index) {
        if (current) release(*current);
        current = make_model(variants()[index]);
        bound = index;
    }
    return *current;
}

enum class Mode { Bare, Shaded, ShadowFloor, InputsFloor };

// State shared by the workers of one iteration; hits is atomic because each of them adds its own
// count.
struct Run {
    Model *m;
    Mode mode;
    std::atomic<long> hits{0};
};

int bare_hit(struct application *, struct partition *, struct seg *) { return 1; }
int bare_miss(struct application *) { return 0; }

// Records where the ray enters its first partition: origin plus distance times direction, so a
// distance of 960 from y = -1000 gives y = -40. Here a_uptr is the point vector, not a Run, and it
// is appended to without a lock, so this callback suits one thread only.
int point_hit(struct application *ap, struct partition *PartHeadp, struct seg *) {
    auto *pts = static_cast<std::vector<std::array<double, 3>> *>(ap->a_uptr);
    const struct partition *pp = PartHeadp->pt_forw;
    std::array<double, 3> p;
    for (int k = 0; k < 3; k++) p[k] = ap->a_ray.r_pt[k] + pp->pt_inhit->hit_dist * ap->a_ray.r_dir[k];
    pts->push_back(p);
    return 1;
}

// The floor for lit shaders: the primary hit plus one bare ray towards the light. Without a light
// it costs the same as bare_hit.
int shadow_hit(struct application *ap, struct partition *PartHeadp, struct seg *) {
    auto *run = static_cast<Run *>(ap->a_uptr);
    const struct partition *pp = PartHeadp->pt_forw;
    if (!run->m->has_light) return 1;
    point_t p;
    for (int k = 0; k < 3; k++) p[k] = ap->a_ray.r_pt[k] + pp->pt_inhit->hit_dist * ap->a_ray.r_dir[k];
    // The copy carries over the scene and this worker's resource, so the nested shot stays within
    // the worker's own memory.
    struct application sh = *ap;
    double d[3], len = 0;
    for (int k = 0; k < 3; k++) {
        d[k] = run->m->light[k] - p[k];
        len += d[k] * d[k];
    }
    len = std::sqrt(len);
    for (int k = 0; k < 3; k++) {
        sh.a_ray.r_dir[k] = d[k] / len;
        // Starting slightly along the ray keeps it from meeting the surface it leaves at distance
        // zero.
        sh.a_ray.r_pt[k] = p[k] + sh.a_ray.r_dir[k] * 0.0005;
    }
    // Both callbacks must be replaced: with shadow_hit still in place, each hit would shoot yet
    // another shadow ray.
    sh.a_hit = bare_hit;
    sh.a_miss = bare_miss;
    // The first thing hit already settles whether the light is blocked, so tracing may stop there.
    sh.a_onehit = 1;
    rt_shootray(&sh);
    return 1;
}

// What every shaded hit costs before its shader runs: a fresh shading record and the inputs the
// region's shader asks for (the hit point, and for textures the sphere's texture coordinates).
int inputs_hit(struct application *ap, struct partition *PartHeadp, struct seg *segs) {
    struct shadework sw;
    memset(&sw, 0, sizeof(sw));
    sw.sw_refract_index = 1.0;
    sw.sw_seg_list = segs;
    const struct partition *pp = PartHeadp->pt_forw;
    sw.sw_hit = *pp->pt_inhit;
    const auto *mfp = static_cast<const struct mfuncs *>(pp->pt_regionp->reg_mfuncs);
    // mf_inputs names what the bound shader needs, so this floor varies with the shader, as the
    // shaded run does.
    shade_inputs(ap, pp, &sw, mfp->mf_inputs);
    // Storing a value made from the inputs gives the computation a visible result.
    ap->a_color[0] = sw.sw_uv[0] + sw.sw_hit.hit_point[0];
    return 1;
}

constexpr auto shaded_hit = shaded_scene_hit;

void rows(int worker, void *arg) {
    auto *run = static_cast<Run *>(arg);
    // Each worker adds its count once, after its rows, so the atomic is not contended for every
    // ray.
    run->hits += shaded_scene_rows(*run->m, worker, kSize, [run](struct application &ap) {
        ap.a_hit = run->mode == Mode::Shaded        ? shaded_hit
                   : run->mode == Mode::Bare        ? bare_hit
                   : run->mode == Mode::InputsFloor ? inputs_hit
                                                    : shadow_hit;
        ap.a_miss = bare_miss;
        ap.a_rbeam = run->m->rbeam;
        // shadow_hit casts this back to Run to find the light.
        ap.a_uptr = run;
    });
}

void BM_Shade(benchmark::State &state, Mode mode) {
    // The scene is built and bound before the timed loop, so loading does not count.
    Model &m = model((size_t)state.range(0));
    state.SetLabel(variants()[(size_t)state.range(0)].label);
    long hits = 0;
    for (auto _ : state) {
        // A new Run starts the count at zero. Every iteration shoots the same rays, so the last
        // count times the iterations gives the items processed.
        Run run{&m, mode};
        zu_parallel(rows, m.resources.size(), &run);
        hits = run.hits;
    }
    state.SetItemsProcessed(state.iterations() * hits);
    state.counters["hits"] = (double)hits;
}

void BM_Bare(benchmark::State &state) { BM_Shade(state, Mode::Bare); }
void BM_Shaded(benchmark::State &state) { BM_Shade(state, Mode::Shaded); }
void BM_ShadowFloor(benchmark::State &state) { BM_Shade(state, Mode::ShadowFloor); }
void BM_InputsFloor(benchmark::State &state) { BM_Shade(state, Mode::InputsFloor); }

// The hit points of the benchmark's rays, found once on one thread.
const std::vector<std::array<double, 3>> &hit_points() {
    static std::vector<std::array<double, 3>> pts;
    // Filled by the first call and kept. The points are plain copies, so they stay valid when
    // model() later replaces the scene.
    if (pts.empty()) {
        Model &m = model(0);
        for (int j = 0; j < kSize; j++)
            for (int i = 0; i < kSize; i++) {
                struct application ap;
                memset(&ap, 0, sizeof(ap));
                ap.a_magic = RT_APPLICATION_MAGIC;
                ap.a_rt_i = m.rtip;
                ap.a_resource = &m.resources[0];
                ap.a_hit = point_hit;
                ap.a_miss = bare_miss;
                ap.a_onehit = 1;
                ap.a_uptr = &pts;
                // Rays pass through cell centres: i = 0 gives x = -49.02 and i = 511 gives 949.02.
                ap.a_ray.r_pt[0] = -50 + 1000.0 * (i + 0.5) / kSize;
                ap.a_ray.r_pt[1] = -1000;
                ap.a_ray.r_pt[2] = -50 + 1000.0 * (j + 0.5) / kSize;
                // The other two components are zero from memset, so the direction has unit length
                // and hit distances are true lengths.
                ap.a_ray.r_dir[1] = 1;
                rt_shootray(&ap);
            }
    }
    return pts;
}

// The noise calls of one shader's formula at every hit point, on every core: turcombo's
// turbulence and the two more samples of its normal tilt, camo's fBm, and wood's ten trilinear
// samples of its lattice with the thirty draws that place them, reserved in one atomic step of a
// position that every thread shares.
std::atomic<size_t> g_draw{0};

double lattice(double x, double y, double z) {
    const double sx = x * 10, sy = y * 10, sz = z * 10;
    const long i0 = (long)sx, j0 = (long)sy, k0 = (long)sz;
    const double fx = sx - i0, fy = sy - j0, fz = sz - k0;
    const int i[2] = {(int)(i0 % 20), (int)((i0 + 1) % 20)}, j[2] = {(int)(j0 % 20), (int)((j0 + 1) % 20)},
              k[2] = {(int)(k0 % 20), (int)((k0 + 1) % 20)};
    const double wx[2] = {1 - fx, fx}, wy[2] = {1 - fy, fy}, wz[2] = {1 - fz, fz};
    double sum = 0;
    for (int a = 0; a < 2; a++)
        for (int b = 0; b < 2; b++)
            for (int c = 0; c < 2; c++) sum += wx[a] * wy[b] * wz[c] * wood_noise_lattice.v[i[a]][j[b]][k[c]];
    return sum;
}

// kind is the benchmark argument: 0 for turcombo, 1 for camo, 2 for wood. sink collects the sums
// so that the noise calls have a used result.
struct NoiseRun {
    int kind;
    const std::vector<std::array<double, 3>> *pts;
    int ncpu;
    std::atomic<long> count{0};
    std::atomic<double> sink{0};
};

void noise_rows(int worker, void *arg) {
    auto *run = static_cast<NoiseRun *>(arg);
    const int cpu = worker > 0 ? worker - 1 : 0;
    double acc = 0;
    long n = 0;
    const double lac = 2.1753974, h = 1.0, oct = 4.0;
    // Workers take interleaved points: with a stride of 6, cpu 2 handles 2, 8, 14 and so on, so no
    // two cpus share a point.
    for (size_t i = (size_t)cpu; i < run->pts->size(); i += (size_t)run->ncpu) {
        const auto &p = (*run->pts)[i];
        double q[3] = {p[0] + 1000, p[1] + 1000, p[2] + 1000};
        if (run->kind == 0) {
            acc += zn_noise_turb(q, h, lac, oct);
            double a[3] = {q[0] + 0.04, q[1], q[2]}, b[3] = {q[0], q[1] + 0.04, q[2]};
            acc += zn_noise_turb(a, h, lac, oct) + zn_noise_turb(b, h, lac, oct);
        } else if (run->kind == 1) {
            for (double &c : q) c *= 0.0125;
            acc += zn_noise_fbm(q, h, lac, oct);
        } else {
            // Reserves the thirty draws at cur + 1 to cur + 30. A failed exchange reloads cur, so
            // the retry starts from the current position. From 16520 the position moves to 15, and
            // the draws run from 16521 to 16534 and then 0 to 15. Relaxed order is enough because
            // the position guards no other data.
            size_t cur = g_draw.load(std::memory_order_relaxed);
            while (!g_draw.compare_exchange_weak(cur, (cur + 30) % 16535, std::memory_order_relaxed)) {
            }
            for (int s = 0; s < 10; s++) {
                double c[3];
                // Coordinates stay between about 0.5 and 1.85, which lattice needs. The tiny
                // factor makes each draw count as a real table read while hardly moving the
                // sample.
                for (int k = 0; k < 3; k++)
                    c[k] = 0.5 + s * 0.1 * (0.5 + (p[k] + 50) / 1001.0) + zn_rand_halftab[(cur + 3 * s + k + 1) % 16535] * 1e-9;
                acc += lattice(c[0], c[1], c[2]);
            }
        }
        n++;
    }
    run->count += n;
    // Adds to the atomic double by compare and exchange; a failure reloads cur, so no worker's sum
    // is lost.
    double cur = run->sink.load();
    while (!run->sink.compare_exchange_weak(cur, cur + acc)) {
    }
}

void BM_NoiseAlone(benchmark::State &state) {
    // Fetched before the timed loop, since the first call shoots all the rays.
    const auto &pts = hit_points();
    long n = 0;
    for (auto _ : state) {
        NoiseRun run{(int)state.range(0), &pts, threads()};
        zu_parallel(noise_rows, (size_t)run.ncpu, &run);
        n = run.count;
        benchmark::DoNotOptimize(run.sink.load());
    }
    // An item is one hit point, not one noise call, so the rate can be combined with the hits per
    // second of the other runs.
    state.SetItemsProcessed(state.iterations() * n);
}

void write_texture() {
    const std::string path = "/tmp/" + texture_name();
    std::vector<unsigned char> px(250 * 250 * 3);
    // Keeps bits 24 to 31 of the product as a repeatable scatter of bytes: i = 1 gives 158, i = 2
    // gives 60.
    for (size_t i = 0; i < px.size(); i++) px[i] = (unsigned char)((i * 2654435761u) >> 24);
    if (FILE *fp = fopen(path.c_str(), "wb")) {
        fwrite(px.data(), 1, px.size(), fp);
        fclose(fp);
    }
}

}  // namespace

int main(int argc, char **argv) {
    // Must come before the benchmarks run, because the texture variants read this file.
    write_texture();
    const int nv = (int)variants().size();
    // The four modes of a variant are registered together, so they run in sequence on one scene.
    // Grouping by mode would make model() rebuild the scene for every benchmark.
    for (int i = 0; i < nv; i++) {
        benchmark::RegisterBenchmark("BM_Bare", BM_Bare)->Arg(i)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3)->Repetitions(3);
        benchmark::RegisterBenchmark("BM_ShadowFloor", BM_ShadowFloor)
            ->Arg(i)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3)->Repetitions(3);
        benchmark::RegisterBenchmark("BM_InputsFloor", BM_InputsFloor)
            ->Arg(i)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3)->Repetitions(3);
        benchmark::RegisterBenchmark("BM_Shaded", BM_Shaded)->Arg(i)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3)->Repetitions(3);
    }
    for (int k = 0; k < 3; k++)
        benchmark::RegisterBenchmark("BM_NoiseAlone", BM_NoiseAlone)
            ->Arg(k)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3)->Repetitions(3);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int i = 0; i < nv; i++) {
        const Variant &v = variants()[i];
        // Must match the name the library composes from the argument, MinTime, Repetitions and
        // UseRealTime above. Changing one of those settings means changing this string and the one
        // for BM_NoiseAlone.
        const std::string suffix = "/" + std::to_string(i) + "/min_time:0.300/repeats:3/real_time";
        const double bare = reporter.rate("BM_Bare" + suffix), shadow = reporter.rate("BM_ShadowFloor" + suffix),
                     shaded = reporter.rate("BM_Shaded" + suffix), inputs = reporter.rate("BM_InputsFloor" + suffix);
        // Both rates are needed, and the check keeps the divisions below away from zero.
        if (!(bare > 0 && shaded > 0)) continue;
        const double floor = v.light ? shadow : bare;
        const int noise = !strcmp(v.label, "turcombo") ? 0 : !strcmp(v.label, "camo") ? 1 : !strcmp(v.label, "wood") ? 2 : -1;
        if (noise >= 0) {
            // Times per hit add up, not rates: a floor and a noise rate of 10 million each combine
            // to 5 million, so 4 million shaded hits/s print as 1.25x. Without a noise rate the
            // floor stands alone.
            const double alone = reporter.rate("BM_NoiseAlone/" + std::to_string(noise) + "/min_time:0.300/repeats:3/real_time");
            // Time per hit of the floor plus the noise calls alone.
            const double both = alone > 0 ? 1.0 / (1.0 / floor + 1.0 / alone) : floor;
            printf("%-12s shaded %.0f hits/s, bare %.0f, noise alone %.0f: %.2fx (floor + noise), target <= 1.2x\n", v.label,
                   shaded, bare, alone, both / shaded);
        } else {
            // The ratio is time per shaded hit over time per floor hit, so larger means slower. A
            // missing inputs rate prints as 0.00x.
            printf("%-12s shaded %.0f hits/s, %s %.0f hits/s: %.2fx, target <= %.1fx; with the record and inputs "
                   "alone %.0f hits/s: %.2fx\n",
                   v.label, shaded, v.light ? "primary + shadow ray" : "bare shooter", floor, floor / shaded,
                   v.light ? 1.5 : 1.3, inputs, inputs > 0 ? inputs / shaded : 0.0);
        }
    }
    // Removed only after all runs, since scenes are loaded while the benchmarks run.
    remove(("/tmp/" + texture_name()).c_str());
    benchmark::Shutdown();
    return 0;
}

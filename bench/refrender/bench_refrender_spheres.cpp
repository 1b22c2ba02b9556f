// The reference renderer's own path against a plain Embree loop on K x K spheres (K = 2, 8, 24)
// of 2,208 triangles each, one mesh solid a sphere, every sphere a region of its own, all in the
// group "all": refrender's backend (1200 x 900, scivis, 1 pixel sample, 1 ambient-occlusion ray,
// shadows from its three distant lights, accumulated frames) renders through the database
// geometry, and Embree traces the same triangles, one geometry a sphere, with the same camera,
// shading rules, random numbers and hence the same rays per covered pixel. Prints the time ratio
// per K and the covered pixels of each side, and beside them the time of the library's shooter
// alone: the same rays, one rt_shootray each as the database geometry shoots them, without the
// rendering layer around them (the background is magenta here, which the shading
// of the spheres never gives, so that the covered pixels can be told apart).

#include <benchmark/benchmark.h>

#include <embree3/rtcore.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <stdio.h>
#include <time.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <dbwrite/wdb.h>
#include <refrender/backend.h>
#include <refrender/module_list.h>
#include <tbb/enumerable_thread_specific.h>
#include <tracer/functab.h>
#include <tracer/overlap.h>
#include <tracer/prim/bot.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/wdb.h>
#include <zu/list.h>

#include "embree_ray.h"
#include "ratio_reporter.h"

using rkcommon::math::vec3f;

namespace {

constexpr int kW = 1200, kH = 900;
// Accumulated frames per render; refrender itself accumulates 16.
constexpr int kFrames = 4;
constexpr float kRadius = 1.0f, kSpacing = 2.5f;
// 48 slices and 24 stacks, fans at the poles: 2 x 48 x 23 = 2,208 triangles.
constexpr int kSlices = 48, kStacks = 24;

struct Sphere {
    std::vector<double> v;  // x, y, z per vertex
    std::vector<int> f;     // three per triangle, counter-clockwise seen from outside
};

Sphere sphere_at(double cx, double cy, double cz) {
    Sphere s;
    auto put = [&](double x, double y, double z) {
        s.v.push_back(cx + kRadius * x);
        s.v.push_back(cy + kRadius * y);
        s.v.push_back(cz + kRadius * z);
    };
    put(0, 0, 1);
    for (int i = 1; i < kStacks; i++) {
        const double th = M_PI * i / kStacks;
        for (int j = 0; j < kSlices; j++) {
            const double ph = 2 * M_PI * j / kSlices;
            put(sin(th) * cos(ph), sin(th) * sin(ph), cos(th));
        }
    }
    put(0, 0, -1);
    const int south = int(s.v.size() / 3 - 1);
    auto ring = [](int i, int j) { return 1 + (i - 1) * kSlices + j % kSlices; };
    auto tri = [&](int a, int b, int c) { s.f.insert(s.f.end(), {a, b, c}); };
    for (int j = 0; j < kSlices; j++) tri(0, ring(1, j), ring(1, j + 1));
    for (int i = 1; i < kStacks - 1; i++)
        for (int j = 0; j < kSlices; j++) {
            tri(ring(i, j), ring(i + 1, j), ring(i + 1, j + 1));
            tri(ring(i, j), ring(i + 1, j + 1), ring(i, j + 1));
        }
    for (int j = 0; j < kSlices; j++) tri(ring(kStacks - 1, j), south, ring(kStacks - 1, j + 1));
    return s;
}

std::vector<Sphere> spheres(int k) {
    std::vector<Sphere> out;
    const double off = 0.5 * kSpacing * (k - 1);
    for (int j = 0; j < k; j++)
        for (int i = 0; i < k; i++) out.push_back(sphere_at(i * kSpacing - off, j * kSpacing - off, 0));
    return out;
}

// A database of the K x K spheres, written once per K: unoriented solids, as a mesh import
// writes them by default.
const std::string &database(int k) {
    static std::map<int, std::string> paths;
    auto it = paths.find(k);
    if (it != paths.end()) return it->second;
    const std::string p = "/tmp/bench_refrender_spheres_" + std::to_string(getpid()) + "_" + std::to_string(k) + ".g";
    rt_wdb *w = wdb_fopen(p.c_str());
    zu_list members;
    ZU_LIST_INIT(&members);
    int n = 0;
    for (const Sphere &s : spheres(k)) {
        const std::string bot = "s" + std::to_string(n) + ".bot", reg = "s" + std::to_string(n) + ".r";
        mk_bot(w, bot.c_str(), RT_BOT_SOLID, RT_BOT_UNORIENTED, 0, s.v.size() / 3, s.f.size() / 3, s.v.data(),
               s.f.data(), nullptr, nullptr);
        const unsigned char rgb[3] = {(unsigned char)(80 + 40 * (n % 4)), 140, (unsigned char)(200 - 30 * (n % 5))};
        mk_region1(w, reg.c_str(), bot.c_str(), nullptr, nullptr, rgb);
        mk_addmember(reg.c_str(), &members, nullptr, WMOP_UNION);
        n++;
    }
    mk_comb(w, "all", &members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
    wdb_close(w);
    return paths[k] = p;
}

// CPU seconds of the whole process: the machine is shared, and each side runs pinned to its
// cores, so the time it had the processor measures it rather than the wall clock.
double process_seconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

std::map<int, size_t> g_covered_ours, g_covered_embree;
// The box refrender frames, by K, for the Embree side's camera.
std::map<int, std::pair<vec3f, float>> g_view_box;

size_t covered(const uint32_t *px, size_t n) {
    size_t c = 0;
    for (size_t i = 0; i < n; i++) c += (px[i] & 0xFFFFFFu) != 0xFF00FFu;
    return c;
}

// The camera refrender puts on a model's box.
struct View {
    vec3f eye, center, up;
};
View view_of(const vec3f &c, float extent) {
    if (extent < 1.0f) extent = 1.0f;
    const float d = extent * 0.5f / std::tan(0.5235988f) * 1.3f;
    const vec3f offset(0.28962949f, 0.93629342f, -0.19866930f);
    return {c + d * offset, c, vec3f(0.058710795f, 0.18979605f, 0.98006660f)};
}

// ---- refrender's own path ----

void BM_Refrender(benchmark::State &state) {
    const int k = int(state.range(0));
    const std::string &path = database(k);
    auto backend = std::make_unique<OsprayBackend>();
    backend->init();
    backend->setOpaqueBackgroundColor(vec3f(1, 0, 1));
    backend->setSettingsMode(OsprayBackend::SettingsMode::Custom);
    backend->setCustomStartScale(1);
    backend->setCustomAccumulationEnabled(true);
    backend->setCustomMaxAccumulationFrames(kFrames);
    backend->setAoSamples(1);
    backend->setPixelSamples(1);
    backend->resize(kW, kH);
    backend->setRenderer("scivis");
    if (!backend->loadZarvik(path, "all")) {
        state.SkipWithError(backend->lastError().c_str());
        return;
    }
    g_view_box[k] = {backend->getBoundsCenter(), backend->getBoundsMaxExtent()};
    const View v = view_of(backend->getBoundsCenter(), backend->getBoundsMaxExtent());
    backend->setCamera(v.eye, v.center, v.up, 60.0f);
    for (auto _ : state) {
        const double t0 = process_seconds();
        backend->resetAccumulation();
        // Polled as refrender polls it.
        for (;;) {
            backend->advanceRender(10);
            if (backend->pixels() && backend->accumulatedFrames() >= uint64_t(kFrames)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The backend has started the next frame already; refrender leaves it when it writes
        // its picture, and so does the benchmark.
        backend->cancelRender();
        state.SetIterationTime(process_seconds() - t0);
    }
    g_covered_ours[k] = covered(backend->pixels(), size_t(kW) * kH);
    // A backend that lowers its occlusion samples on slow frames shoots fewer rays than the peer.
    state.counters["ao_reductions"] = double(backend->aoAutoReductionCount());
}

// ---- A plain Embree loop with the layer's shading ----

struct Random {
    uint64_t state;
    Random(uint64_t a, uint64_t b, uint64_t c)
        : state(a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull) * 0xBF58476D1CE4E5B9ull ^ c * 0x94D049BB133111EBull) {
        next();
    }
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    float uniform() { return float(next() >> 40) * (1.0f / 16777216.0f); }
};

struct EmbreeSpheres {
    RTCDevice device = rtcNewDevice(nullptr);
    RTCScene scene = rtcNewScene(device);
    vec3f lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kW) * kH);
    std::vector<vec3f> accum = std::vector<vec3f>(size_t(kW) * kH);
    explicit EmbreeSpheres(int k) {
        for (const Sphere &s : spheres(k)) {
            RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
            auto *vb = static_cast<float *>(
                rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), s.v.size() / 3));
            for (size_t i = 0; i < s.v.size(); i++) vb[i] = float(s.v[i]);
            for (size_t i = 0; i < s.v.size(); i += 3) {
                const vec3f p(float(s.v[i]), float(s.v[i + 1]), float(s.v[i + 2]));
                lo = rkcommon::math::min(lo, p);
                hi = rkcommon::math::max(hi, p);
            }
            auto *ib = static_cast<unsigned *>(
                rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), s.f.size() / 3));
            for (size_t i = 0; i < s.f.size(); i++) ib[i] = unsigned(s.f[i]);
            rtcCommitGeometry(g);
            rtcAttachGeometry(scene, g);
            rtcReleaseGeometry(g);
        }
        rtcCommitScene(scene);
    }
    ~EmbreeSpheres() {
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
    }
    bool occluded(const vec3f &o, const vec3f &d) const { return embree_occluded(scene, o, d); }
    // One frame: a primary ray per pixel, then for a hit one ambient-occlusion ray and a shadow
    // ray towards each light that faces the surface, as the layer's scivis frame shoots them.
    void frame(const View &v, const std::vector<vec3f> &to_light, uint64_t frame_no) {
        const vec3f e = hi - lo;
        const float epsilon = 1e-5f * std::max(e.x, std::max(e.y, e.z));
        using namespace rkcommon::math;
        const vec3f dz = normalize(v.center - v.eye), du = normalize(cross(dz, v.up)), dv = cross(du, dz);
        const float ph = 2 * std::tan(30.0f * 3.14159265f / 180.0f), pw = ph * kW / kH;
        const float keep = float(frame_no) / float(frame_no + 1), add = 1.0f / float(frame_no + 1);
        tbb::parallel_for(tbb::blocked_range<int>(0, kH), [&](const tbb::blocked_range<int> &rows) {
            for (int y = rows.begin(); y < rows.end(); y++)
                for (int x = 0; x < kW; x++) {
                    Random rng(uint64_t(x), uint64_t(y), frame_no);
                    const float sx = (float(x) + rng.uniform()) / kW, sy = (float(y) + rng.uniform()) / kH;
                    const vec3f d = normalize(dz + ((sx - 0.5f) * pw) * du + ((sy - 0.5f) * ph) * dv);
                    RTCIntersectContext ctx;
                    rtcInitIntersectContext(&ctx);
                    RTCRayHit rh;
                    rh.ray = RTCRay{v.eye.x, v.eye.y, v.eye.z, 0.0f, d.x, d.y, d.z, 0.0f, INFINITY, ~0u, 0, 0};
                    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
                    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
                    rtcIntersect1(scene, &ctx, &rh);
                    vec3f c(1, 0, 1);
                    if (rh.hit.geomID != RTC_INVALID_GEOMETRY_ID) {
                        vec3f n = normalize(vec3f(rh.hit.Ng_x, rh.hit.Ng_y, rh.hit.Ng_z));
                        if (dot(n, d) > 0) n = -n;
                        const vec3f p = v.eye + rh.ray.tfar * d;
                        const vec3f start = p + (epsilon + 1e-6f * rh.ray.tfar) * n;
                        const vec3f a = std::fabs(n.x) > 0.9f ? vec3f(0, 1, 0) : vec3f(1, 0, 0);
                        const vec3f t = normalize(cross(a, n)), b = cross(n, t);
                        const float r1 = rng.uniform(), r2 = rng.uniform(), r = std::sqrt(r1), phi = 6.2831853f * r2;
                        const vec3f ad = (r * std::cos(phi)) * t + (r * std::sin(phi)) * b + std::sqrt(std::max(0.0f, 1 - r1)) * n;
                        const float open = occluded(start, ad) ? 0.0f : 1.0f;
                        c = vec3f(0.18f * open);
                        for (const vec3f &l : to_light) {
                            const float cosine = dot(n, l);
                            if (cosine > 0 && !occluded(start, l)) c = c + cosine * vec3f(0.9f);
                        }
                    }
                    const size_t i = size_t(y) * kW + x;
                    accum[i] = keep * accum[i] + add * c;
                    // An sRGB picture, as refrender's frame buffer holds it.
                    auto enc = [](float e) {
                        e = std::clamp(e, 0.0f, 1.0f);
                        e = e <= 0.0031308f ? 12.92f * e : 1.055f * std::pow(e, 1.0f / 2.4f) - 0.055f;
                        return uint32_t(e * 255 + 0.5f);
                    };
                    pixels[i] = enc(accum[i].x) | enc(accum[i].y) << 8 | enc(accum[i].z) << 16 | 0xFF000000u;
                }
        });
    }
};

void BM_Embree(benchmark::State &state) {
    const int k = int(state.range(0));
    EmbreeSpheres es(k);
    const vec3f c = 0.5f * (es.lo + es.hi), e = es.hi - es.lo;
    View v = view_of(c, std::max(e.x, std::max(e.y, e.z)));
    if (g_view_box.count(k)) v = view_of(g_view_box[k].first, g_view_box[k].second);
    // The directions towards refrender's three lights for a z-up world.
    std::vector<vec3f> to_light;
    for (vec3f d : {vec3f(-0.3f, -1.0f, -0.2f), vec3f(0.65f, -0.45f, 0.55f), vec3f(-0.55f, -0.2f, 0.75f)})
        to_light.push_back(-rkcommon::math::normalize(vec3f(d.x, -d.z, d.y)));
    for (auto _ : state) {
        const double t0 = process_seconds();
        for (int f = 0; f < kFrames; f++) es.frame(v, to_light, uint64_t(f));
        state.SetIterationTime(process_seconds() - t0);
    }
    g_covered_embree[k] = covered(es.pixels.data(), es.pixels.size());
}

// ---- The library's shooter alone, on the rays of the plain loop ----

// What the first partition of a shot gives: the distance and normal where the ray meets the
// surface (the exit of a partition the ray starts in), as the database geometry takes them.
struct ShotHit {
    double dist;
    double normal[3];
};

int shot_hit(application *ap, partition *head, seg *) {
    partition *pp = head->pt_forw;
    if (pp == head) return 0;
    hit *h = pp->pt_inhit;
    soltab *stp = pp->pt_inseg->seg_stp;
    bool flip = pp->pt_inflip != 0;
    if (h->hit_dist < 0.0) {
        h = pp->pt_outhit;
        stp = pp->pt_outseg->seg_stp;
        flip = pp->pt_outflip != 0;
    }
    auto *out = static_cast<ShotHit *>(ap->a_uptr);
    if (stp->st_meth->ft_norm) stp->st_meth->ft_norm(h, stp, h->hit_rayp);
    out->dist = h->hit_dist;
    for (int k = 0; k < 3; k++) out->normal[k] = flip ? -h->hit_normal[k] : h->hit_normal[k];
    return 1;
}

int shot_miss(application *) { return 0; }

struct Shooter {
    rt_i *rtip = nullptr;
    tbb::enumerable_thread_specific<std::unique_ptr<resource>> resources;
    int next_cpu = 0;
    explicit Shooter(const std::string &path) {
        rtip = rt_dirbuild(path.c_str(), nullptr, 0);
        if (!rtip) return;
        rt_gettree(rtip, "all");
        rt_prep_parallel(rtip, 1);
    }
    ~Shooter() {
        // The instance cleans the resources registered with it; their storage goes afterwards.
        if (rtip) rt_free_rti(rtip);
        for (auto &r : resources) rt_clean_resource_basic(nullptr, r.get());
    }
    resource *thread_resource() {
        bool exists = false;
        std::unique_ptr<resource> &r = resources.local(exists);
        if (!exists) {
            r = std::make_unique<resource>();
            memset(r.get(), 0, sizeof(resource));
            static std::atomic<int> cpu{1};
            rt_init_resource(r.get(), cpu++, rtip);
        }
        return r.get();
    }
    // One ray as the database geometry shoots it; true on a hit, with its distance and normal.
    bool shoot(const vec3f &o, const vec3f &d, ShotHit *h) {
        application ap;
        memset(&ap, 0, sizeof(ap));
        ap.a_magic = RT_APPLICATION_MAGIC;
        const double len = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
        ap.a_ray.r_pt[0] = o.x, ap.a_ray.r_pt[1] = o.y, ap.a_ray.r_pt[2] = o.z;
        ap.a_ray.r_dir[0] = d.x / len, ap.a_ray.r_dir[1] = d.y / len, ap.a_ray.r_dir[2] = d.z / len;
        ap.a_hit = shot_hit;
        ap.a_miss = shot_miss;
        ap.a_onehit = 1;
        ap.a_rt_i = rtip;
        ap.a_resource = thread_resource();
        ap.a_logoverlap = rt_silent_logoverlap;
        ap.a_uptr = h;
        return rt_shootray(&ap) > 0 && h->dist >= 0.0;
    }
};

void BM_Shooter(benchmark::State &state) {
    using namespace rkcommon::math;
    const int k = int(state.range(0));
    Shooter sh(database(k));
    if (!sh.rtip || !g_view_box.count(k)) {
        state.SkipWithError("no database or no view");
        return;
    }
    const View v = view_of(g_view_box[k].first, g_view_box[k].second);
    std::vector<vec3f> to_light;
    for (vec3f d : {vec3f(-0.3f, -1.0f, -0.2f), vec3f(0.65f, -0.45f, 0.55f), vec3f(-0.55f, -0.2f, 0.75f)})
        to_light.push_back(-normalize(vec3f(d.x, -d.z, d.y)));
    const float epsilon = 1e-5f * g_view_box[k].second;
    const vec3f dz = normalize(v.center - v.eye), du = normalize(cross(dz, v.up)), dv = cross(du, dz);
    const float ph = 2 * std::tan(30.0f * 3.14159265f / 180.0f), pw = ph * kW / kH;
    for (auto _ : state) {
        const double t0 = process_seconds();
        for (int f = 0; f < kFrames; f++)
            tbb::parallel_for(tbb::blocked_range<int>(0, kH), [&](const tbb::blocked_range<int> &rows) {
                for (int y = rows.begin(); y < rows.end(); y++)
                    for (int x = 0; x < kW; x++) {
                        Random rng{uint64_t(x), uint64_t(y), uint64_t(f)};
                        const float sx = (float(x) + rng.uniform()) / kW, sy = (float(y) + rng.uniform()) / kH;
                        const vec3f d = normalize(dz + ((sx - 0.5f) * pw) * du + ((sy - 0.5f) * ph) * dv);
                        ShotHit h;
                        if (!sh.shoot(v.eye, d, &h)) continue;
                        vec3f n = normalize(vec3f(float(h.normal[0]), float(h.normal[1]), float(h.normal[2])));
                        if (dot(n, d) > 0) n = -n;
                        const float t = float(h.dist);
                        const vec3f start = v.eye + t * d + (epsilon + 1e-6f * t) * n;
                        const vec3f a = std::fabs(n.x) > 0.9f ? vec3f(0, 1, 0) : vec3f(1, 0, 0);
                        const vec3f tt = normalize(cross(a, n)), b = cross(n, tt);
                        const float r1 = rng.uniform(), r2 = rng.uniform(), r = std::sqrt(r1), phi = 6.2831853f * r2;
                        const vec3f ad = (r * std::cos(phi)) * tt + (r * std::sin(phi)) * b + std::sqrt(std::max(0.0f, 1 - r1)) * n;
                        ShotHit o;
                        benchmark::DoNotOptimize(sh.shoot(start, ad, &o));
                        for (const vec3f &l : to_light)
                            if (dot(n, l) > 0) benchmark::DoNotOptimize(sh.shoot(start, l, &o));
                    }
            });
        state.SetIterationTime(process_seconds() - t0);
    }
}

BENCHMARK(BM_Refrender)->Arg(2)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Embree)->Arg(2)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Shooter)->Arg(2)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char **argv) {
    const char *set = getenv("OSPRAY_LOAD_MODULES");
    if (auto value = refrender::extendedModuleList(set)) setenv("OSPRAY_LOAD_MODULES", value->c_str(), 1);
    if (ospInit(nullptr, nullptr) != OSP_NO_ERROR) return 1;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int k : {2, 8, 24}) {
        const std::string arg = "/" + std::to_string(k);
        const std::string runs = "/iterations:1/repeats:3/manual_time";
        const double ours = reporter.real_time("BM_Refrender" + arg + runs);
        const double peer = reporter.real_time("BM_Embree" + arg + runs);
        const double shooter = reporter.real_time("BM_Shooter" + arg + runs);
        if (ours > 0 && peer > 0)
            printf("\nK = %2d (%7d triangles): refrender / Embree %.2fx (target at most 3x), the shooter alone / "
                   "Embree %.2fx (fastest of 3, processor time); covered pixels %zu / %zu",
                   k, k * k * 2 * kSlices * (kStacks - 1), ours / peer, shooter / peer, g_covered_ours[k],
                   g_covered_embree[k]);
    }
    printf("\n");
    for (int k : {2, 8, 24}) remove(database(k).c_str());
    ospShutdown();
    return 0;
}

// The rendering layer against a bare Embree loop: scivis frames of 1200 x 900 (1 pixel sample,
// 1 AO sample, hard shadows) of a 10^6-triangle mesh through libosplite, and the same
// triangles, rays and shading traced by hand with Embree on every core; then the "zarvik"
// geometry's rays per second against Embree on the same model tessellated.

#include <benchmark/benchmark.h>

#include <embree3/rtcore.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <osplite/ospray_cpp.h>
#include <tracer/wdb.h>

#include "embree_ray.h"

using rkcommon::math::vec3f;
using rkcommon::math::vec3ui;
using rkcommon::math::vec4f;

namespace {

// Times frames of one size through the rendering layer and through a hand-written Embree loop,
// first on a terrain mesh and then on a unit sphere. LayerScene and BareScene each build their
// scene once in the constructor, outside the timed loop, and the benchmarks then call frame()
// repeatedly. The reporter stores the real time of each run in a shared map, from which main forms
// the ratios once the runs are over. The layer has to be initialised before the benchmarks run,
// because they create its objects, and the temporary sphere database is deleted at the end.
constexpr int kW = 1200, kH = 900;
// The keys are full benchmark names, including the suffixes the library appends, so main looks
// them up by prefix. The values are in milliseconds, the unit set at registration, which cancels
// out in a ratio.
std::map<std::string, double> g_seconds;  // per frame, by benchmark

// A wavy height field of 2 x 707 x 707 (about 10^6) triangles over [-1, 1]^2.
struct Mesh {
    std::vector<vec3f> v;
    std::vector<vec3ui> t;
};
const Mesh &terrain() {
    static Mesh m = [] {
        Mesh m;
        // 708 points a side make 707 cells a side, hence 2 x 707 x 707 = 999,698 triangles.
        const int n = 708;
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
                const float x = -1.0f + 2.0f * i / (n - 1), y = -1.0f + 2.0f * j / (n - 1);
                m.v.emplace_back(x, y, 0.15f * std::sin(7 * x) * std::cos(5 * y));
            }
        for (int j = 0; j + 1 < n; j++)
            for (int i = 0; i + 1 < n; i++) {
                // The corners of one cell, row by row: cell (0, 0) has a = 0, b = 1, c = 708, d =
                // 709. Both triangles share the diagonal a-d and wind counter-clockwise seen from
                // above.
                const uint32_t a = j * n + i, b = a + 1, c = a + n, d = c + 1;
                m.t.emplace_back(a, b, d);
                m.t.emplace_back(a, d, c);
            }
        return m;
    }();
    return m;
}

// A UV sphere of radius r with about 2 x seg x seg triangles.
Mesh sphere(float r, int seg) {
    Mesh m;
    // Both loops include their end value, so the seam column and the pole rows hold repeated
    // positions and the index code needs no wrap-around. With seg = 256 that is 257 x 257 = 66,049
    // vertices and 131,072 triangles, of which one per cell next to a pole has practically no
    // area.
    for (int j = 0; j <= seg; j++)
        for (int i = 0; i <= seg; i++) {
            const float th = 3.14159265f * j / seg, ph = 6.2831853f * i / seg;
            m.v.emplace_back(r * std::sin(th) * std::cos(ph), r * std::sin(th) * std::sin(ph), r * std::cos(th));
        }
    for (int j = 0; j < seg; j++)
        for (int i = 0; i < seg; i++) {
            const uint32_t a = j * (seg + 1) + i, b = a + 1, c = a + seg + 1, d = c + 1;
            m.t.emplace_back(a, c, d);
            m.t.emplace_back(a, d, b);
        }
    return m;
}

const vec3f kEye(0, -2.6f, 1.6f), kTarget(0, 0, 0), kUp(0, 0, 1);
// This is the direction the light travels in, so the shading code negates it to get the direction
// towards the light.
const vec3f kLightDir = rkcommon::math::normalize(vec3f(-0.3f, 0.4f, -1.0f));

// ---- Through the layer ----

struct LayerScene {
    ospray::cpp::World world;
    // These initialisers already create layer objects, so ospInit must have succeeded before a
    // LayerScene is constructed.
    ospray::cpp::Camera camera{"perspective"};
    ospray::cpp::Renderer renderer{"scivis"};
    ospray::cpp::FrameBuffer fb{kW, kH, OSP_FB_SRGBA, OSP_FB_COLOR};
    LayerScene(const ospray::cpp::Geometry &geometry, const vec3f &eye, bool shade) {
        ospray::cpp::GeometricModel model(geometry);
        // Parameters take effect on commit, so each object is committed before the one that
        // contains it, from the model up to the world.
        model.commit();
        ospray::cpp::Group group;
        group.setParam("geometry", ospray::cpp::CopiedData(model));
        group.commit();
        ospray::cpp::Instance inst(group);
        inst.commit();
        ospray::cpp::Light ambient("ambient"), sun("distant");
        ambient.setParam("intensity", 0.2f);
        ambient.commit();
        sun.setParam("direction", kLightDir);
        sun.setParam("intensity", 2.0f);
        sun.commit();
        std::vector<ospray::cpp::Light> lights = {ambient};
        // Without shade the ambient light is the sole light, and occlusion samples and shadows are
        // switched off below, which leaves the primary rays as the work to compare.
        if (shade) lights.push_back(sun);
        world.setParam("instance", ospray::cpp::CopiedData(inst));
        world.setParam("light", ospray::cpp::CopiedData(lights));
        world.commit();
        camera.setParam("position", eye);
        camera.setParam("direction", kTarget - eye);
        camera.setParam("up", kUp);
        camera.setParam("fovy", 60.0f);
        camera.setParam("aspect", float(kW) / kH);
        camera.commit();
        renderer.setParam("pixelSamples", 1);
        renderer.setParam("aoSamples", shade ? 1 : 0);
        renderer.setParam("shadows", shade);
        renderer.setParam("backgroundColor", vec4f(1, 1, 1, 1));
        renderer.commit();
    }
    void frame() {
        ospray::cpp::Future f = fb.renderFrame(renderer, camera, world);
        // renderFrame returns before the picture is done. Waiting here makes one benchmark
        // iteration cover one complete frame.
        f.wait();
    }
};

// CopiedData takes its own copy of the arrays, so the mesh may be a temporary that dies after the
// call.
ospray::cpp::Geometry meshGeometry(const Mesh &m) {
    ospray::cpp::Geometry g("mesh");
    g.setParam("vertex.position", ospray::cpp::CopiedData(m.v));
    g.setParam("index", ospray::cpp::CopiedData(m.t));
    g.commit();
    return g;
}

void BM_LayerScivisMesh(benchmark::State &state) {
    LayerScene scene(meshGeometry(terrain()), kEye, true);
    for (auto _ : state) scene.frame();
    // This counts primary rays alone, 1200 x 900 = 1,080,000 a frame. Occlusion and shadow rays
    // are left out, here and in the Embree counterpart.
    state.counters["rays/s"] = benchmark::Counter(double(kW) * kH * state.iterations(), benchmark::Counter::kIsRate);
}

// ---- A bare Embree loop with the same shading ----

struct BareScene {
    // Members are initialised in declaration order, so device has to stay above scene, which is
    // created from it.
    RTCDevice device = rtcNewDevice(nullptr);
    RTCScene scene = rtcNewScene(device);
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kW) * kH);
    explicit BareScene(const Mesh &m) {
        RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        // Embree allocates this buffer and the geometry owns it, so the mesh is not needed after
        // the copy.
        auto *vb = static_cast<vec3f *>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, sizeof(vec3f), m.v.size()));
        std::copy(m.v.begin(), m.v.end(), vb);
        auto *ib = static_cast<vec3ui *>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, sizeof(vec3ui), m.t.size()));
        std::copy(m.t.begin(), m.t.end(), ib);
        rtcCommitGeometry(g);
        rtcAttachGeometry(scene, g);
        // The scene holds its own reference after the attach, so this gives up the local one and
        // the geometry lives as long as the scene.
        rtcReleaseGeometry(g);
        rtcCommitScene(scene);
    }
    ~BareScene() {
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
    }
    bool occluded(const vec3f &o, const vec3f &d) const { return embree_occluded(scene, o, d); }
    void frame(const vec3f &eye, bool shade) {
        using namespace rkcommon::math;
        const vec3f dz = normalize(kTarget - eye), du = normalize(cross(dz, kUp)), dv = cross(du, dz);
        // Height and width of the image plane at distance 1 for a vertical angle of 60 degrees: 2
        // x tan(30) = 1.155, and 1.155 x 1200 / 900 = 1.540. The angle must match the fovy given
        // to the layer's camera.
        const float ph = 2 * std::tan(30.0f * 3.14159265f / 180.0f), pw = ph * kW / kH;
        tbb::parallel_for(tbb::blocked_range<int>(0, kH), [&](const tbb::blocked_range<int> &rows) {
            for (int y = rows.begin(); y < rows.end(); y++) {
                // Seeding by row means threads share no generator state, and the picture does not
                // depend on how TBB splits the rows. Each frame repeats the same numbers.
                uint64_t seed = uint64_t(y) * 0x9E3779B97F4A7C15ull;
                auto rnd = [&] {
                    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
                    // The top 24 bits fit a float exactly, so the result lies in [0, 1) and 1 - r1
                    // below stays positive under the square root.
                    return float(seed >> 40) * (1.0f / 16777216.0f);
                };
                for (int x = 0; x < kW; x++) {
                    const vec3f d = normalize(dz + ((float(x) + rnd()) / kW - 0.5f) * pw * du +
                                              ((float(y) + rnd()) / kH - 0.5f) * ph * dv);
                    RTCIntersectContext ctx;
                    rtcInitIntersectContext(&ctx);
                    RTCRayHit rh;
                    rh.ray = RTCRay{eye.x, eye.y, eye.z, 0.0f, d.x, d.y, d.z, 0.0f, INFINITY, ~0u, 0, 0};
                    // Embree leaves the hit fields alone on a miss, so geomID must start out
                    // invalid for the test after the call to work.
                    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
                    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
                    rtcIntersect1(scene, &ctx, &rh);
                    vec3f c(1, 1, 1);
                    if (rh.hit.geomID != RTC_INVALID_GEOMETRY_ID) {
                        vec3f n = normalize(vec3f(rh.hit.Ng_x, rh.hit.Ng_y, rh.hit.Ng_z));
                        // The geometric normal follows the triangle's winding. Turning it towards
                        // the viewer makes shading independent of winding and puts the offset
                        // below on the visible side, so that secondary rays do not hit the surface
                        // they start from.
                        if (dot(n, d) > 0) n = -n;
                        const vec3f p = eye + rh.ray.tfar * d + 1e-5f * n;
                        float open = 1;
                        if (shade) {
                            // The helper axis must not be parallel to n, or the cross product
                            // would vanish: for n = (1, 0, 0) the y axis is taken.
                            const vec3f a = std::fabs(n.x) > 0.9f ? vec3f(0, 1, 0) : vec3f(1, 0, 0);
                            const vec3f t = normalize(cross(a, n)), b = cross(n, t);
                            const float r1 = rnd(), r2 = rnd(), r = std::sqrt(r1), phi = 6.2831853f * r2;
                            // A cosine-weighted direction around n: a point on the unit disc
                            // lifted to the hemisphere. For r1 = 0.25 the disc radius is 0.5 and
                            // the height is sqrt(0.75) = 0.866, which gives unit length.
                            const vec3f ad = (r * std::cos(phi)) * t + (r * std::sin(phi)) * b + std::sqrt(1 - r1) * n;
                            open = occluded(p, ad) ? 0.0f : 1.0f;
                        }
                        c = vec3f(0.16f * open, 0.16f * open, 0.16f * open);
                        const float cosine = dot(n, -kLightDir);
                        // The tests short-circuit, so a shadow ray is traced just for surfaces
                        // that face the light.
                        if (shade && cosine > 0 && !occluded(p, -kLightDir)) c = c + (1.6f * cosine) * vec3f(1, 1, 1);
                    }
                    auto enc = [](float v) {
                        // The sum of both light terms can exceed 1, so it is clamped before the
                        // sRGB curve to fit a byte. A value of 0.16 encodes to 111.
                        v = std::clamp(v, 0.0f, 1.0f);
                        v = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
                        return uint32_t(v * 255 + 0.5f);
                    };
                    // Red goes in the lowest byte and opaque alpha in the highest. Each pixel has
                    // its own element, so the threads need no lock.
                    pixels[size_t(y) * kW + x] = enc(c.x) | enc(c.y) << 8 | enc(c.z) << 16 | 0xFF000000u;
                }
            }
        });
    }
};

void BM_EmbreeScivisMesh(benchmark::State &state) {
    BareScene scene(terrain());
    for (auto _ : state) scene.frame(kEye, true);
    state.counters["rays/s"] = benchmark::Counter(double(kW) * kH * state.iterations(), benchmark::Counter::kIsRate);
}

// ---- The database geometry against Embree on the model tessellated ----

// A database of one sphere region (radius 1), written once.
const std::string &sphereDatabase() {
    // The file is written on the first call and later calls return the same path. The process id
    // in the name keeps simultaneous runs apart.
    static std::string path = [] {
        std::string p = "/tmp/bench_osp_render_" + std::to_string(getpid()) + ".g";
        rt_wdb *w = wdb_fopen(p.c_str());
        point_t o = {0, 0, 0};
        mk_sph(w, "ball.s", o, 1.0);
        const unsigned char rgb[3] = {200, 60, 40};
        mk_region1(w, "ball.r", "ball.s", nullptr, nullptr, rgb);
        wdb_close(w);
        return p;
    }();
    return path;
}

void BM_LayerZarvikRays(benchmark::State &state) {
    ospray::cpp::Geometry g("zarvik");
    g.setParam("filename", sphereDatabase());
    g.setParam("objects", "ball.r");
    g.commit();
    // The eye has to equal the one in the two tessellated benchmarks, since their frame times are
    // compared.
    LayerScene scene(g, vec3f(0, -3.5f, 0.5f), false);
    for (auto _ : state) scene.frame();
    state.counters["rays/s"] = benchmark::Counter(double(kW) * kH * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_LayerTessellatedRays(benchmark::State &state) {
    LayerScene scene(meshGeometry(sphere(1.0f, 256)), vec3f(0, -3.5f, 0.5f), false);
    for (auto _ : state) scene.frame();
    state.counters["rays/s"] = benchmark::Counter(double(kW) * kH * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_EmbreeTessellatedRays(benchmark::State &state) {
    BareScene scene(sphere(1.0f, 256));
    for (auto _ : state) scene.frame(vec3f(0, -3.5f, 0.5f), false);
    state.counters["rays/s"] = benchmark::Counter(double(kW) * kH * state.iterations(), benchmark::Counter::kIsRate);
}

// Rendering happens on worker threads too, so wall time is measured rather than the calling
// thread's CPU time. The fixed iteration count becomes part of the reported name.
BENCHMARK(BM_LayerScivisMesh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_EmbreeScivisMesh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_LayerZarvikRays)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_LayerTessellatedRays)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_EmbreeTessellatedRays)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// Keeps each run's real time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) g_seconds[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv) {
    if (ospInit(nullptr, nullptr) != OSP_NO_ERROR) return 1;
    // A failed load is reported but does not end the run, as the mesh benchmarks do not use this
    // geometry.
    if (ospLoadModule("zarvik") != OSP_NO_ERROR) fprintf(stderr, "the zarvik module did not load\n");
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [](const char *a, const char *b) {
        double x = 0, y = 0;
        for (auto &[k, v] : g_seconds) {
            // A match at position 0 is a prefix test, so "BM_LayerScivisMesh" finds its entry
            // despite the suffix.
            if (k.rfind(a, 0) == 0) x = v;
            if (k.rfind(b, 0) == 0) y = v;
        }
        // A benchmark that was filtered out leaves its time at 0, and the ratio is then printed as
        // 0.00x instead of dividing by zero.
        return y > 0 ? x / y : 0.0;
    };
    printf("layer / bare Embree, scivis mesh frame: %.2fx (target at most 1.25x)\n",
           ratio("BM_LayerScivisMesh", "BM_EmbreeScivisMesh"));
    printf("zarvik geometry / Embree on the tessellated model, frame time: %.2fx\n",
           ratio("BM_LayerZarvikRays", "BM_EmbreeTessellatedRays"));
    printf("layer mesh / bare Embree on the tessellated model, frame time: %.2fx\n",
           ratio("BM_LayerTessellatedRays", "BM_EmbreeTessellatedRays"));
    // If no benchmark asked for the database, this call first writes it and then deletes it, so no
    // file is left either way.
    remove(sphereDatabase().c_str());
    ospShutdown();
    return 0;
}

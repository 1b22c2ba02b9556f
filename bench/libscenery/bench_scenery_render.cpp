// The renderer's camera and methods over a sphere of a million triangles, one 512 x 512 tile
// per iteration, side by side with the floor that the engine imposes and with Embree.
//
// - ours: render_camera_render with "normal" and "phong" (and "path" with 16 paths per pixel);
// - floor: the camera's own rays, through tie_work_double with render_hit alone, one byte
//   written per pixel, rows shared among the workers as the camera shares them;
// - peer (reported only): the same rays in floats through Embree's rtcIntersect1, the pixel
//   coloured by the hit triangle's normal.
// The argument is the worker count; 0 takes every available core.
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <scenery/camera.h>
#include <scenery/mesh.h>
#include <tracer/tie.h>
#include <zu/parallel.h>

#include <atomic>
#include <limits>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "uv_sphere.h"

namespace {

constexpr int kSize = 512;

using bench::Mesh;
const Mesh &sphere() { return bench::uv_sphere(); }

// One region holding every triangle: a white, non-emitting surface of index 1.
meslo_mesh_s *region() {
    // Static because the mesh keeps only a pointer to the attributes.
    static meslo_mesh_attributes_s attributes = {{0.9, 0.9, 0.9}, 0, 0.2, 0, 1.0};
    static meslo_mesh_s mesh = [] {
        meslo_mesh_s m;
        memset(&m, 0, sizeof(m));
        strcpy(m.name, "sphere.r");
        m.attributes = &attributes;
        return m;
    }();
    return &mesh;
}

// Builds the ray engine on the first call and returns the same one afterwards. The built flag has
// no lock, so the first call must happen before worker threads start; later calls only read it.
tie_instance_s *engine() {
    static tie_instance_s tie;
    static bool built = false;
    if (!built) {
        const Mesh &m = sphere();
        // One pointer per triangle corner, aimed at that vertex's coordinates: index 5 points at
        // verts[15], the x of the sixth vertex.
        std::vector<double *> tlist(m.indices.size());
        for (size_t i = 0; i < m.indices.size(); i++)
            tlist[i] = const_cast<double *>(&m.verts[3 * m.indices[i]]);
        // The order matters: init takes the triangle count, push hands over the triangles with
        // their region, and prep readies them for rays.
        tie_init_double(&tie, (uint32_t)m.triangles(), TIE_KDTREE_MIDPOINT);
        tie_push_double(&tie, tlist.data(), (uint32_t)m.triangles(), region(), 0);
        tie_prep_double(&tie);
        built = true;
    }
    return &tie;
}

// Turns the benchmark argument into a worker count, with 0 standing for all available cores.
int workers(const benchmark::State &state) {
    return state.range(0) ? (int)state.range(0) : zu_avail_cpus();
}

// A perspective camera 4 units from the sphere's centre; the sphere fills most of the tile.
void setup_camera(render_camera_s *camera, int threads) {
    // Clears the struct before init, so no field starts out indeterminate.
    memset(camera, 0, sizeof(*camera));
    render_camera_init(camera, threads);
    camera->eye[1] = -4;
    camera->field_of_view = 20;
    camera->width = camera->height = kSize;
    // Comes after the eye, field of view and size are set, since it works from them. The floor and
    // Embree benchmarks read views[0] only after this.
    render_camera_prep(camera);
}

// ---- ours ----

void render_method(benchmark::State &state, const char *method, const char *params,
                   int size) {
    // Fetched before the loop, so building the tree is never part of the timing.
    tie_instance_s *tie = engine();
    render_camera_s camera;
    setup_camera(&camera, workers(state));
    if (render_shader_init(&camera.render, method, params) != 0) {
        state.SkipWithError("method not found");
        return;
    }
    render_camera_tile_s tile = {0, 0, (uint16_t)size, (uint16_t)size,
                                 RENDER_CAMERA_BIT_DEPTH_24, 0};
    // The buffer starts without storage and is filled by the renderer; it is released with free()
    // after the loop.
    tienet_buffer_s buffer = {nullptr, 0, 0};
    for (auto _ : state) {
        // Resetting the used count makes each iteration write its tile from the start of the
        // buffer instead of after the previous one.
        buffer.used = 0;
        render_camera_render(&camera, tie, &tile, &buffer);
        benchmark::DoNotOptimize(buffer.bytes);
    }
    state.counters["threads"] = workers(state);
    free(buffer.bytes);
    // The method's own clean-up hook is optional, hence the test, and it runs before the camera is
    // released.
    if (camera.render.free) camera.render.free(&camera.render);
    render_camera_free(&camera);
}

void BM_ours_normal(benchmark::State &state) {
    render_method(state, "normal", nullptr, kSize);
    // Items are pixels, 262,144 per iteration, so the rate is pixels per second.
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
// Wall-clock time is needed because the default CPU time covers only the main thread, not the
// workers. The fixed iteration count and UseRealTime also become part of the run's name, which
// name() must reproduce.
BENCHMARK(BM_ours_normal)->Arg(1)->Arg(2)->Arg(0)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ours_phong(benchmark::State &state) {
    render_method(state, "phong", nullptr, kSize);
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_ours_phong)->Arg(1)->Arg(2)->Arg(0)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// Paths per second: 16 per pixel.
void BM_ours_path16(benchmark::State &state) {
    render_method(state, "path", "16", kSize);
    // The factor 16 must agree with the "16" passed to the method, or the reported paths per
    // second would be wrong.
    state.SetItemsProcessed(state.iterations() * kSize * kSize * 16);
}
BENCHMARK(BM_ours_path16)->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- the floor and the peer: the camera's rays, shared by rows ----

struct RowJob {
    const render_camera_view_s *view;
    // The only state that workers change together. Each increment hands out a different row, so
    // fast workers simply take more rows.
    std::atomic<int> next_row{0};
    // Room for one byte per pixel in the floor and three in the Embree run; each worker writes
    // only the rows it took.
    uint8_t *pixels;
    RTCScene scene = nullptr;
};

void camera_dir(const render_camera_view_s &v, int x, int y, double *dir) {
    // Steps from the view's corner by whole pixels, so pixel (0, 0) looks exactly along the corner
    // vector. The result is then scaled to unit length.
    for (int k = 0; k < 3; ++k) dir[k] = v.corner[k] + v.pixel_dy[k] * y + v.pixel_dx[k] * x;
    const double len = sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    for (int k = 0; k < 3; ++k) dir[k] /= len;
}

void floor_thread(int, void *arg) {
    auto *job = static_cast<RowJob *>(arg);
    tie_instance_s *tie = engine();
    // Each worker leaves on its first row number of 512 or more, so with two workers the counter
    // ends at 514.
    for (int y; (y = job->next_row++) < kSize;) {
        uint8_t *out = job->pixels + (size_t)y * kSize;
        for (int x = 0; x < kSize; ++x) {
            tie_shot_ray_s ray{};
            for (int k = 0; k < 3; ++k) ray.origin[k] = job->view->origin[k];
            camera_dir(*job->view, x, y, ray.dir);
            ray.level = 0;
            tie_hit_s hit;
            // Stores 1 for a hit and 0 for a miss, the least output that still makes use of the
            // trace.
            out[x] = tie_work_double(tie, &ray, &hit, render_hit, nullptr) != nullptr;
        }
    }
}

void BM_floor(benchmark::State &state) {
    // Builds the engine here, on one thread and outside the timing, before floor_thread asks for
    // it in parallel.
    engine();
    render_camera_s camera;
    setup_camera(&camera, workers(state));
    std::vector<uint8_t> pixels((size_t)kSize * kSize);
    for (auto _ : state) {
        // A new job per iteration puts next_row back to 0; with a reused one, every later
        // iteration would find no rows left and time nothing.
        RowJob job;
        job.view = &camera.views[0];
        job.pixels = pixels.data();
        zu_parallel(floor_thread, (size_t)workers(state), &job);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
    // Records the resolved worker count, which the argument 0 alone would not show.
    state.counters["threads"] = workers(state);
    render_camera_free(&camera);
}
BENCHMARK(BM_floor)->Arg(1)->Arg(2)->Arg(0)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

RTCScene build_embree() {
    static RTCDevice device = rtcNewDevice(nullptr);
    const Mesh &m = sphere();
    RTCScene scene = rtcNewScene(device);
    RTCGeometry geom = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    // Embree allocates and owns this buffer, and the vertices are narrowed from double to float
    // while being copied into it. Both buffers must be filled before the geometry is committed.
    float *v = static_cast<float *>(rtcSetNewGeometryBuffer(
        geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), m.verts.size() / 3));
    for (size_t i = 0; i < m.verts.size(); i++) v[i] = (float)m.verts[i];
    unsigned *idx = static_cast<unsigned *>(rtcSetNewGeometryBuffer(
        geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), m.triangles()));
    for (size_t i = 0; i < m.indices.size(); i++) idx[i] = m.indices[i];
    rtcCommitGeometry(geom);
    rtcAttachGeometry(scene, geom);
    // The scene keeps its own reference after the attach, so the local one can be released.
    rtcReleaseGeometry(geom);
    // Committing the scene builds its acceleration structure, and no ray may be traced before
    // that.
    rtcCommitScene(scene);
    return scene;
}

void embree_thread(int, void *arg) {
    auto *job = static_cast<RowJob *>(arg);
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    for (int y; (y = job->next_row++) < kSize;) {
        uint8_t *out = job->pixels + (size_t)y * kSize * 3;
        for (int x = 0; x < kSize; ++x) {
            double dir[3];
            camera_dir(*job->view, x, y, dir);
            RTCRayHit rh;
            rh.ray.org_x = (float)job->view->origin[0];
            rh.ray.org_y = (float)job->view->origin[1];
            rh.ray.org_z = (float)job->view->origin[2];
            rh.ray.dir_x = (float)dir[0], rh.ray.dir_y = (float)dir[1], rh.ray.dir_z = (float)dir[2];
            // The range from 0 to infinity accepts any hit in front of the eye, and the mask with
            // all bits set filters out no geometry.
            rh.ray.tnear = 0;
            rh.ray.tfar = std::numeric_limits<float>::infinity();
            rh.ray.time = 0;
            rh.ray.mask = ~0u;
            rh.ray.id = 0;
            rh.ray.flags = 0;
            // Embree writes the hit fields only when something is hit, so the invalid id set here
            // is what marks a miss afterwards.
            rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
            rtcIntersect1(job->scene, &ctx, &rh);
            double c[3] = {RENDER_BACKGROUND_RED, RENDER_BACKGROUND_GREEN, RENDER_BACKGROUND_BLUE};
            if (rh.hit.geomID != RTC_INVALID_GEOMETRY_ID) {
                const double n[3] = {rh.hit.Ng_x, rh.hit.Ng_y, rh.hit.Ng_z};
                // Embree's geometric normal is not of unit length, so it is divided by its length
                // before being turned into a colour.
                const double len = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                // Maps each component from [-1, 1] to [0, 1]: a component of 0 becomes 0.5 and is
                // stored as 127, because the conversion to a byte truncates 127.5.
                for (int k = 0; k < 3; ++k) c[k] = (n[k] / len + 1.0) / 2.0;
            }
            for (int k = 0; k < 3; ++k) *out++ = (uint8_t)(int)(fmin(c[k], 1.0) * 255);
        }
    }
}

void BM_embree_normal(benchmark::State &state) {
    // Built on the first call, before the timed loop, and kept for the runs with other worker
    // counts.
    static RTCScene scene = build_embree();
    render_camera_s camera;
    setup_camera(&camera, workers(state));
    std::vector<uint8_t> pixels((size_t)kSize * kSize * 3);
    for (auto _ : state) {
        RowJob job;
        job.view = &camera.views[0];
        job.pixels = pixels.data();
        job.scene = scene;
        zu_parallel(embree_thread, (size_t)workers(state), &job);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
    state.counters["threads"] = workers(state);
    render_camera_free(&camera);
}
BENCHMARK(BM_embree_normal)->Arg(1)->Arg(2)->Arg(0)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// Rebuilds the name that the library gives a run, such as "BM_floor/2/iterations:3/real_time". The
// iteration count must match the one in the registration, or the lookup finds no result.
std::string name(const char *bench, int threads, int iterations) {
    return std::string(bench) + "/" + std::to_string(threads) +
           "/iterations:" + std::to_string(iterations) + "/real_time";
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("every core: %d workers\n", zu_avail_cpus());
    for (int threads : {1, 2, 0}) {
        const char *label = threads == 1 ? "1 thread" : threads == 2 ? "2 threads" : "every core";
        const double floor_ms = reporter.real_time(name("BM_floor", threads, 3));
        const double embree_ms = reporter.real_time(name("BM_embree_normal", threads, 3));
        for (const char *method : {"BM_ours_normal", "BM_ours_phong"}) {
            const double ours_ms = reporter.real_time(name(method, threads, 3));
            // Skips a method when it or the floor has no positive time, which also keeps the
            // division valid. Embree's time is optional and only adds to the line.
            if (ours_ms <= 0 || floor_ms <= 0) continue;
            // Target: at most 1.15 x the floor.
            printf("%-10s %-15s %8.1f ms, floor %8.1f ms: %.3fx the floor", label, method + 8,
                   ours_ms, floor_ms, ours_ms / floor_ms);
            if (embree_ms > 0) printf(", Embree %8.1f ms: %.3fx Embree", embree_ms, ours_ms / embree_ms);
            printf("\n");
        }
    }
    // Target: 1.8 on 2 cores.
    for (const char *bench : {"BM_ours_normal", "BM_ours_phong", "BM_floor", "BM_embree_normal"}) {
        // Speed-up is the one-thread time over the time with more workers: 100 ms against 55 ms
        // gives 1.82. If the every-core run has no time, its column shows 0.00.
        const double one = reporter.real_time(name(bench, 1, 3));
        const double two = reporter.real_time(name(bench, 2, 3));
        const double all = reporter.real_time(name(bench, 0, 3));
        if (one > 0 && two > 0)
            printf("speed-up %-18s 2 threads %.2f, every core %.2f\n", bench, one / two,
                   all > 0 ? one / all : 0.0);
    }
    // Only these two worker counts are registered for the path method, each with a single
    // iteration, hence the 1 passed to name().
    for (int threads : {1, 0}) {
        const double rate = reporter.rate(name("BM_ours_path16", threads, 1));
        if (rate > 0) printf("path 16: %.0f samples/s on %s\n", rate, threads ? "1 thread" : "every core");
    }
    benchmark::Shutdown();
    return 0;
}

// Displacement-map single-ray throughput on one thread: rt_dsp_shot on a 1024 x 1024 fractal
// terrain (cut along the A-D diagonal) beside Embree 3's rtcIntersect1 on the same two triangles
// per cell, with the same 10^6 random rays from above. Every 100th ray's first hit is compared.

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/dsp.h>
#include <tracer/raytrace.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/str.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "embree_ray.h"
#include "fractal_terrain.h"
#include "ratio_reporter.h"

namespace {

// Times one pass over a shared ray list through two tracers, then checks that they see the same
// surface. The heights from terrain() reach our solid as a big-endian file and Embree as float
// vertices, while rays() starts above their peak; function-local statics build each input on first
// use. BM_embree_shot also shoots a sample through the prepared solid once its timed loop is over
// and leaves the totals in agreement. main prints these after the run, along with rates that it
// looks up by benchmark name.
constexpr size_t kRays = 1000000;
constexpr uint32_t kSize = 1024;  // samples along x and y

const std::vector<uint16_t> &terrain() {
    static const std::vector<uint16_t> h = fractal_terrain(kSize);
    return h;
}

double top_height() {
    const std::vector<uint16_t> &h = terrain();
    return *std::max_element(h.begin(), h.end());
}

struct Ray {
    double org[3], dir[3];
};

// Rays from above the terrain, aimed downward with a random tilt, at random points of the map.
const std::vector<Ray> &rays() {
    // The fixed seed gives both benchmarks, and every run, the same rays, so rates and mismatch
    // counts stay comparable.
    static std::vector<Ray> rs = [] {
        std::mt19937 rng(42);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        std::vector<Ray> out(kRays);
        // Starting 50 above the highest sample puts every origin outside the surface, so entry
        // distances are positive and -1 is free to mean a miss.
        const double z = top_height() + 50.0;
        for (Ray &r : out) {
            // Origins fall in [1, 1022) while the samples span 0 to 1023, which keeps them a cell
            // away from the border. A tilted ray can still drift past the edge on its way down.
            r.org[0] = 1.0 + u(rng) * (kSize - 3);
            r.org[1] = 1.0 + u(rng) * (kSize - 3);
            r.org[2] = z;
            double d[3] = {u(rng) - 0.5, u(rng) - 0.5, -1.0};
            const double l = sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            for (int a = 0; a < 3; a++) r.dir[a] = d[a] / l;
        }
        return out;
    }();
    return rs;
}

// --- Ours

// The terrain as a prepared solid, its heights in a data file of a scratch search path.
struct Prepared {
    // These structs point at one another (ap to rti and res, st to rti and dir, dir into its own
    // name buffer), so a Prepared must stay where it was constructed: copying it would leave
    // pointers into the old object.
    rt_i rti;
    resource res;
    application ap;
    directory dir;
    soltab st;
    db_i *dbip = nullptr;
    rt_db_internal ip;
    std::string scratch;

    Prepared() {
        memset(&rti, 0, sizeof(rti));
        memset(&res, 0, sizeof(res));
        memset(&ap, 0, sizeof(ap));
        memset(&dir, 0, sizeof(dir));
        memset(&st, 0, sizeof(st));
        rti.magic = RTI_MAGIC;
        // The tolerances have to agree in pairs: 2.5e-7 is 0.0005 squared, and 0.999999 is 1 -
        // 1e-6.
        rti.rti_tol = {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999};
        res.magic = RESOURCE_MAGIC;
        ap.a_magic = RT_APPLICATION_MAGIC;
        ap.a_ray.magic = RT_RAY_MAGIC;
        ap.a_rt_i = &rti;
        ap.a_resource = &res;
        dir.magic = RT_DIR_MAGIC;
        strcpy(dir.d_namebuf, "terrain");
        dir.d_namep = dir.d_namebuf;
        st.l.magic = RT_SOLTAB_MAGIC;
        st.l2.magic = RT_SOLTAB2_MAGIC;
        st.st_id = ID_DSP;
        st.st_meth = &OBJ[ID_DSP];
        st.st_rtip = &rti;
        st.st_dp = &dir;
        // An inverted box: the first point merged in by minimum and maximum replaces both corners.
        VSETALL(st.st_min, INFINITY);
        VSETALL(st.st_max, -INFINITY);

        char tmpl[] = "/tmp/zarvik-bench-dsp-XXXXXX";
        scratch = mkdtemp(tmpl);
        const std::vector<uint16_t> &h = terrain();
        // Each height is stored high byte first whatever the host's order: 0x1234 becomes 0x12,
        // 0x34.
        std::vector<uint8_t> bytes(2 * h.size());
        for (size_t i = 0; i < h.size(); i++) {
            bytes[2 * i] = (uint8_t)(h[i] >> 8);
            bytes[2 * i + 1] = (uint8_t)h[i];
        }
        FILE *fp = fopen((scratch + "/terrain.dsp").c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), fp);
        fclose(fp);

        dbip = db_open_inmem();
        // Two zeroed slots: the scratch directory, then the null that ends the list.
        char **path = static_cast<char **>(zu_calloc(2, sizeof(char *), "dbi_filepath"));
        path[0] = zu_strdupm(scratch.c_str(), "dbi_filepath");
        dbip->dbi_filepath = path;
        const char name[] = "terrain.dsp";
        // Bytes 0-7 hold the two counts, 8-135 the sixteen matrix doubles, 138 and 139 one
        // character each, and the file name starts at 140. The size is one more than the name
        // needs, so a zero byte terminates it.
        std::vector<uint8_t> body(141 + strlen(name), 0);
        // With the identity matrix, sample (x, y) of height h lies at (x, y, h) in model space,
        // which lets the Embree mesh use raw grid coordinates.
        const double stom[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        zu_plong(body.data(), kSize);
        zu_plong(body.data() + 4, kSize);
        zu_cv_htond(body.data() + 8, stom, 16);
        body[138] = 'f';
        body[139] = 'l';
        memcpy(body.data() + 140, name, strlen(name));
        // ext only borrows the bytes of body, so the vector keeps ownership and must outlive the
        // import.
        zu_external ext = {ZU_EXTERNAL_MAGIC, body.size(), body.data()};
        RT_DB_INTERNAL_INIT(&ip);
        // The order matters: prep reads the internal form that the import fills, and the short
        // circuit skips it when the import fails.
        if (rt_dsp_import5(&ip, &ext, nullptr, dbip) != 0 || rt_dsp_prep(&st, &ip, &rti) != 0) {
            fprintf(stderr, "displacement map preparation failed\n");
            abort();
        }
    }
    // Undoes the set-up in reverse: preparation, import, database, scratch directory. The sole
    // instance is a static, so this runs at process exit.
    ~Prepared() {
        rt_dsp_free(&st);
        rt_db_free_internal(&ip);
        db_close(dbip);
        (void)!system(("rm -rf '" + scratch + "'").c_str());
        // The magic stays zero from the constructor's memset until a shot first allocates
        // segments, so an unused table is left alone. Segments handed back by first_hit still live
        // in these blocks, and freeing the blocks releases them.
        if (res.re_seg_blocks.l.magic == ZU_PTBL_MAGIC) {
            for (int64_t i = 0; i < res.re_seg_blocks.count; i++)
                zu_free(ZU_PTBL_GET(&res.re_seg_blocks, i), "rt_alloc_seg_block()");
            zu_ptbl_free(&res.re_seg_blocks);
        }
    }

    // Entry distance of the first segment of the ray, or -1 for a miss.
    double first_hit(const Ray &r, seg *head) {
        // head must be an initialised, empty list on entry and is empty again on return, so one
        // head serves all rays. The distance comes from the first list entry, without a search for
        // the nearest.
        VMOVE(ap.a_ray.r_pt, r.org);
        VMOVE(ap.a_ray.r_dir, r.dir);
        double first = -1;
        if (rt_dsp_shot(&st, &ap.a_ray, &ap, head)) {
            first = reinterpret_cast<seg *>(head->l.forw)->seg_in.hit_dist;
            // Hand the segments back, as the weaver does once a ray is done.
            while (!ZU_LIST_IS_EMPTY(&head->l)) {
                auto *sp = reinterpret_cast<seg *>(head->l.forw);
                zu_list_dequeue(&sp->l);
                RT_FREE_SEG(sp, &res);
            }
        }
        return first;
    }
};

// Both benchmarks call this outside their timed loops, so neither file writing nor preparation
// counts towards a rate.
Prepared &prepared() {
    static Prepared p;
    return p;
}

void BM_dsp_shot(benchmark::State &state) {
    Prepared &p = prepared();
    const std::vector<Ray> &rs = rays();
    size_t hits = 0;
    seg head;
    ZU_LIST_INIT(&head.l);
    for (auto _ : state) {
        // Reset on each pass, so the counter reports the hits of one pass rather than the sum of
        // both.
        hits = 0;
        for (const Ray &r : rs)
            if (p.first_hit(r, &head) >= 0) hits++;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)rs.size());
    state.counters["hits"] = (double)hits;
}
// The fixed iteration count becomes part of the reported name, "BM_dsp_shot/iterations:2", which
// main looks up; change both together.
BENCHMARK(BM_dsp_shot)->Unit(benchmark::kMillisecond)->Iterations(2);


// --- Embree

RTCDevice embree_device() {
    static RTCDevice device = rtcNewDevice("threads=1");
    return device;
}

// The two triangles of every cell, split along the A-D diagonal as the map is.
RTCScene build_embree() {
    // The caller owns the returned scene and must release it.
    const std::vector<uint16_t> &h = terrain();
    RTCScene scene = rtcNewScene(embree_device());
    RTCGeometry geom = rtcNewGeometry(embree_device(), RTC_GEOMETRY_TYPE_TRIANGLE);
    float *v = static_cast<float *>(rtcSetNewGeometryBuffer(
        geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), h.size()));
    for (uint32_t y = 0; y < kSize; y++)
        for (uint32_t x = 0; x < kSize; x++) {
            float *p = v + 3 * ((size_t)y * kSize + x);
            p[0] = (float)x, p[1] = (float)y, p[2] = (float)h[(size_t)y * kSize + x];
        }
    const size_t cells = (size_t)(kSize - 1) * (kSize - 1);
    unsigned *idx = static_cast<unsigned *>(rtcSetNewGeometryBuffer(
        geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), 2 * cells));
    size_t k = 0;
    for (uint32_t y = 0; y + 1 < kSize; y++)
        for (uint32_t x = 0; x + 1 < kSize; x++) {
            // For the first cell a=0, b=1, c=1024, d=1025, giving triangles (1, 1025, 0) and
            // (1024, 0, 1025), which share the edge 0-1025.
            const unsigned a = y * kSize + x, b = a + 1, c = a + kSize, d = c + 1;
            const unsigned tri[6] = {b, d, a, c, a, d};
            for (unsigned t : tri) idx[k++] = t;
        }
    // The geometry must be committed before the scene, whose commit builds the search structure
    // that rays need. Releasing the geometry drops only the local reference; the scene holds its
    // own.
    rtcCommitGeometry(geom);
    rtcAttachGeometry(scene, geom);
    rtcReleaseGeometry(geom);
    rtcCommitScene(scene);
    return scene;
}

// Embree leaves geomID untouched on a miss, so the test relies on embree_ray presetting it to the
// invalid id. On a hit, tfar has been overwritten with the hit distance.
double embree_first(RTCScene scene, RTCIntersectContext *ctx, const Ray &r) {
    RTCRayHit rh = embree_ray(r);
    rtcIntersect1(scene, ctx, &rh);
    return rh.hit.geomID == RTC_INVALID_GEOMETRY_ID ? -1.0 : (double)rh.ray.tfar;
}

// Stays at zero when the Embree benchmark is filtered out, and main then prints no comparison.
struct Agreement {
    size_t sampled = 0, mismatched = 0;
    double max_dt = 0;
} agreement;

void BM_embree_shot(benchmark::State &state) {
    RTCScene scene = build_embree();
    const std::vector<Ray> &rs = rays();
    size_t hits = 0;
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    for (auto _ : state) {
        hits = 0;
        for (const Ray &r : rs)
            if (embree_first(scene, &ctx, r) >= 0) hits++;
        benchmark::DoNotOptimize(hits);
    }
    // Not timed: the first hits of every 100th ray, ours against Embree's (single precision).
    Prepared &p = prepared();
    seg head;
    ZU_LIST_INIT(&head.l);
    for (size_t i = 0; i < rs.size(); i += 100) {
        const double ours = p.first_hit(rs[i], &head), peer = embree_first(scene, &ctx, rs[i]);
        agreement.sampled++;
        // A hit on one side only is a mismatch. Otherwise the allowance is relative with a floor:
        // 0.2 at distance 200, 0.001 at distances up to 1. Two misses compare as -1 and -1, pass,
        // and are kept out of max_dt.
        if ((ours < 0) != (peer < 0) || fabs(ours - peer) > 1e-3 * std::max(1.0, peer))
            agreement.mismatched++;
        else if (ours >= 0)
            agreement.max_dt = std::max(agreement.max_dt, fabs(ours - peer));
    }
    rtcReleaseScene(scene);
    state.SetItemsProcessed(state.iterations() * (int64_t)rs.size());
    state.counters["hits"] = (double)hits;
    state.counters["sample_mismatch"] = (double)agreement.mismatched;
}
BENCHMARK(BM_embree_shot)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string ours = "BM_dsp_shot/iterations:2", peer = "BM_embree_shot/iterations:2";
    const double ro = reporter.rate(ours), rp = reporter.rate(peer);
    // Rates that are not positive suppress the line, so a run without one of the two benchmarks
    // prints no half-empty comparison.
    if (ro > 0 && rp > 0) printf("1024 x 1024 terrain, rays/s: ours %.0f, Embree %.0f\n", ro, rp);
    // Target: at least 0.25 of Embree's rays per second.
    reporter.PrintRatio("rays/s (ours / Embree), 1024 x 1024 terrain", ours, peer);
    if (agreement.sampled)
        printf("first hits differ on %zu of %zu sampled rays; largest difference where they agree "
               "%.3g\n",
               agreement.mismatched, agreement.sampled, agreement.max_dt);
    benchmark::Shutdown();
    return 0;
}

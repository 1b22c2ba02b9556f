// BoT single-ray throughput on one thread: rt_bot_shot in surface mode beside Embree 3's
// rtcIntersect1 on the same closed meshes (10^5 and 10^6 triangles) and the same 10^6 random
// rays, and the hierarchy build beside rtcCommitScene. Embree's nearest-hit query may cull
// everything beyond its first hit, while ours must find every hit along the ray; so Embree is
// also asked for every hit (a filter records and rejects each one, and the hits are sorted
// afterwards), which is the query ours answers. The floor beside them walks the prepared flat
// tree itself with only the box and triangle tests, the least work that tree asks per ray.

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <tracer/raytrace.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "embree_ray.h"
#include "ratio_reporter.h"

namespace {

constexpr size_t kRays = 1000000;
// Mesh size in millimetres: large enough that no triangle falls below the distance tolerance.
constexpr double kRadius = 100.0;

// A closed, bumpy sphere of 2 nlon (nrings - 1) triangles: a pole, nrings - 1 rings, a pole.
struct Mesh {
    std::vector<double> verts;
    std::vector<int> faces;
    size_t triangles() const { return faces.size() / 3; }
};

Mesh make_sphere(int nlon, int nrings) {
    Mesh m;
    auto add = [&](double th, double ph) {
        const double r = kRadius * (1.0 + 0.05 * sin(7 * th) * cos(5 * ph));
        m.verts.insert(m.verts.end(), {r * sin(th) * cos(ph), r * sin(th) * sin(ph), r * cos(th)});
    };
    add(0, 0);
    for (int i = 1; i < nrings; i++)
        for (int j = 0; j < nlon; j++) add(M_PI * i / nrings, 2 * M_PI * j / nlon);
    add(M_PI, 0);
    const int south = (int)m.verts.size() / 3 - 1;
    auto ring = [&](int i, int j) { return 1 + (i - 1) * nlon + (j % nlon); };
    for (int j = 0; j < nlon; j++) m.faces.insert(m.faces.end(), {0, ring(1, j), ring(1, j + 1)});
    for (int i = 1; i < nrings - 1; i++) {
        for (int j = 0; j < nlon; j++) {
            const int a = ring(i, j), b = ring(i + 1, j), c = ring(i + 1, j + 1),
                      d = ring(i, j + 1);
            m.faces.insert(m.faces.end(), {a, b, c, a, c, d});
        }
    }
    for (int j = 0; j < nlon; j++)
        m.faces.insert(m.faces.end(), {south, ring(nrings - 1, j + 1), ring(nrings - 1, j)});
    return m;
}

// Mesh by triangle count: 10^5 or 10^6.
const Mesh &mesh(int64_t tris) {
    static std::map<int64_t, Mesh> cache;
    auto it = cache.find(tris);
    if (it != cache.end()) return it->second;
    Mesh m = tris >= 1000000 ? make_sphere(1000, 501) : make_sphere(500, 101);
    return cache.emplace(tris, std::move(m)).first->second;
}

struct Ray {
    double org[3], dir[3];
};

// Rays from random points on a sphere of three mesh radii towards random points in the mesh's
// box.
const std::vector<Ray> &rays() {
    static std::vector<Ray> rs = [] {
        std::mt19937 rng(42);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::vector<Ray> out(kRays);
        for (Ray &r : out) {
            double s[3], len;
            do {
                for (double &v : s) v = u(rng);
                len = sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
            } while (len < 1e-3 || len > 1.0);
            double t[3] = {u(rng), u(rng), u(rng)}, d[3];
            for (int a = 0; a < 3; a++) {
                r.org[a] = 3.0 * kRadius * s[a] / len;
                d[a] = kRadius * t[a] - r.org[a];
            }
            const double dl = sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            for (int a = 0; a < 3; a++) r.dir[a] = d[a] / dl;
        }
        return out;
    }();
    return rs;
}

// --- Ours

// A prepared BoT solid with an instance, a resource and a ray query to shoot it with.
struct Prepared {
    rt_i rti;
    resource res;
    application ap;
    directory dir;
    soltab st;

    explicit Prepared(const Mesh &m) {
        memset(this, 0, sizeof(*this));
        rti.magic = RTI_MAGIC;
        rti.rti_tol = {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999};
        res.magic = RESOURCE_MAGIC;
        ap.a_magic = RT_APPLICATION_MAGIC;
        ap.a_ray.magic = RT_RAY_MAGIC;
        ap.a_rt_i = &rti;
        ap.a_resource = &res;
        dir.magic = RT_DIR_MAGIC;
        strcpy(dir.d_namebuf, "bench");
        dir.d_namep = dir.d_namebuf;
        st.l.magic = RT_SOLTAB_MAGIC;
        st.l2.magic = RT_SOLTAB2_MAGIC;
        st.st_id = ID_BOT;
        st.st_meth = &OBJ[ID_BOT];
        st.st_rtip = &rti;
        st.st_dp = &dir;

        rt_bot_internal bot;
        memset(&bot, 0, sizeof(bot));
        bot.magic = RT_BOT_INTERNAL_MAGIC;
        bot.bot_mode = RT_BOT_SURFACE;
        bot.orientation = RT_BOT_CCW;
        bot.num_vertices = m.verts.size() / 3;
        bot.vertices = const_cast<double *>(m.verts.data());
        bot.num_faces = m.triangles();
        bot.faces = const_cast<int *>(m.faces.data());
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = ID_BOT;
        ip.idb_functab = &OBJ[ID_BOT];
        ip.idb_ptr = &bot;
        if (rt_bot_prep(&st, &ip, &rti) != 0) {
            fprintf(stderr, "BoT preparation failed (%zu vertices, %zu faces)\n", bot.num_vertices,
                    bot.num_faces);
            abort();
        }
    }
    ~Prepared() {
        rt_bot_free(&st);
        if (res.re_seg_blocks.l.magic == ZU_PTBL_MAGIC) {
            for (int64_t i = 0; i < res.re_seg_blocks.count; i++)
                zu_free(ZU_PTBL_GET(&res.re_seg_blocks, i), "rt_alloc_seg_block()");
            zu_ptbl_free(&res.re_seg_blocks);
        }
    }
};

void BM_bot_build(benchmark::State &state) {
    const Mesh &m = mesh(state.range(0));
    for (auto _ : state) {
        Prepared *p = new Prepared(m);
        state.PauseTiming();
        delete p;
        state.ResumeTiming();
    }
    state.counters["triangles"] = (double)m.triangles();
}
BENCHMARK(BM_bot_build)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_bot_shot(benchmark::State &state) {
    Prepared p(mesh(state.range(0)));
    const std::vector<Ray> &rs = rays();
    size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        seg head;
        ZU_LIST_INIT(&head.l);
        for (const Ray &r : rs) {
            VMOVE(p.ap.a_ray.r_pt, r.org);
            VMOVE(p.ap.a_ray.r_dir, r.dir);
            const int n = rt_bot_shot(&p.st, &p.ap.a_ray, &p.ap, &head);
            if (n) {
                hits++;
                // Hand the segments back, as the weaver does once a ray is done.
                while (!ZU_LIST_IS_EMPTY(&head.l)) {
                    auto *sp = reinterpret_cast<seg *>(head.l.forw);
                    zu_list_dequeue(&sp->l);
                    RT_FREE_SEG(sp, &p.res);
                }
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)rs.size());
    state.counters["hits"] = (double)hits;
}
BENCHMARK(BM_bot_shot)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

// --- The floor: the least work the prepared tree asks of a ray that wants every hit

// The flat tree's walk with nothing but the slab test of each node's box from the traversal
// origin and the exact triangle test on every triangle of each leaf met: no hit records, no
// sorting, no segments. The hits are only counted.
struct FloorRay {
    double P[3], D[3], inv[3];
    int near_idx[3], far_idx[3];
};

FloorRay floor_ray(const Ray &r) {
    FloorRay f;
    for (int a = 0; a < 3; a++) {
        f.P[a] = r.org[a];
        f.D[a] = r.dir[a];
        f.inv[a] = 1.0 / (r.dir[a] + copysign(1.0e-73, r.dir[a]));
        f.near_idx[a] = f.inv[a] >= 0.0 ? a : a + 3;
        f.far_idx[a] = f.inv[a] >= 0.0 ? a + 3 : a;
    }
    return f;
}

inline bool floor_box(const FloorRay &r, const double *b) {
    double tn = -INFINITY, tf = INFINITY;
    for (int a = 0; a < 3; a++) {
        const double e = (b[r.near_idx[a]] - r.P[a]) * r.inv[a];
        const double x = (b[r.far_idx[a]] - r.P[a]) * r.inv[a];
        tn = e > tn ? e : tn;
        tf = x < tf ? x : tf;
    }
    return tn <= tf;
}

// The shot's exact triangle test; true on a hit.
inline bool floor_triangle(const FloorRay &r, const bot_triangle *t) {
    double W[3];
    for (int a = 0; a < 3; a++) W[a] = t->face_norm[a] * t->face_norm_scalar;
    const double dn = VDOT(W, r.D);
    const double abs_dn = fabs(dn);
    if (abs_dn < 1.0e-9) return false;
    vect_t Q, X;
    VSUB2(Q, t->A, r.P);
    VCROSS(X, Q, r.D);
    double alpha = VDOT(t->AC, X), beta = VDOT(t->AB, X);
    if (dn < 0.0) alpha = -alpha;
    if (dn > 0.0) beta = -beta;
    return !(alpha + beta > abs_dn || alpha < 0.0 || beta < 0.0);
}

// Calls leaf(node) for every leaf of the flat tree whose box the ray meets.
template <class Leaf>
void floor_walk(const spatial_partition_s &part, const FloorRay &r, Leaf &&leaf) {
    const bvh_flat_node *stack[256];
    int top = 0;
    const bvh_flat_node *node = part.nodes;
    for (;;) {
        if (floor_box(r, node->bounds)) {
            if (node->n_primitives == 0) {
                stack[top++] = node->data.other_child;
                node++;
                continue;
            }
            leaf(node);
        }
        if (top == 0) break;
        node = stack[--top];
    }
}

size_t floor_leaf_hits(const spatial_partition_s &part, const FloorRay &r, uint64_t first,
                       uint64_t count) {
    size_t hits = 0;
    for (uint64_t k = 0; k < count; k++) hits += floor_triangle(r, &part.tris[first + k]);
    return hits;
}

void floor_counters(benchmark::State &state, size_t rays, size_t hits, size_t all) {
    state.SetItemsProcessed(state.iterations() * (int64_t)rays);
    state.counters["hits"] = (double)hits;
    state.counters["all_hits"] = (double)all;
}

// The walk floor: the flat tree's nodes tested one by one.
void BM_bot_floor_walk(benchmark::State &state) {
    Prepared p(mesh(state.range(0)));
    const spatial_partition_s &part = *static_cast<bot_specific *>(p.st.st_specific)->tie;
    const std::vector<Ray> &rs = rays();
    size_t hits = 0, all = 0;
    for (auto _ : state) {
        hits = 0, all = 0;
        for (const Ray &r : rs) {
            const FloorRay f = floor_ray(r);
            size_t n = 0;
            floor_walk(part, f, [&](const bvh_flat_node *leaf) {
                n += floor_leaf_hits(part, f, leaf->data.first_prim_offset, leaf->n_primitives);
            });
            hits += n != 0;
            all += n;
        }
        benchmark::DoNotOptimize(hits);
    }
    floor_counters(state, rs.size(), hits, all);
}
BENCHMARK(BM_bot_floor_walk)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The leaf floor: the box tests cost nothing, the leaves each ray meets being found beforehand
// (untimed); what is timed is reading that list and the exact test on every triangle of those
// leaves.
void BM_bot_floor(benchmark::State &state) {
    Prepared p(mesh(state.range(0)));
    const spatial_partition_s &part = *static_cast<bot_specific *>(p.st.st_specific)->tie;
    const std::vector<Ray> &rs = rays();
    // Per ray, its leaves' (first triangle, count) pairs, from met[start[i]] to met[start[i+1]].
    std::vector<uint32_t> met, start;
    start.reserve(rs.size() + 1);
    for (const Ray &r : rs) {
        start.push_back((uint32_t)met.size());
        floor_walk(part, floor_ray(r), [&](const bvh_flat_node *leaf) {
            met.push_back((uint32_t)leaf->data.first_prim_offset);
            met.push_back((uint32_t)leaf->n_primitives);
        });
    }
    start.push_back((uint32_t)met.size());
    size_t hits = 0, all = 0;
    for (auto _ : state) {
        hits = 0, all = 0;
        for (size_t i = 0; i < rs.size(); i++) {
            const FloorRay f = floor_ray(rs[i]);
            size_t n = 0;
            for (uint32_t k = start[i]; k < start[i + 1]; k += 2)
                n += floor_leaf_hits(part, f, met[k], met[k + 1]);
            hits += n != 0;
            all += n;
        }
        benchmark::DoNotOptimize(hits);
    }
    floor_counters(state, rs.size(), hits, all);
    state.counters["leaves_per_ray"] = (double)(met.size() / 2) / (double)rs.size();
}
BENCHMARK(BM_bot_floor)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

// --- Embree

RTCDevice embree_device() {
    // One build thread, as ours builds on one.
    static RTCDevice device = rtcNewDevice("threads=1");
    return device;
}

// Embree's scene of the mesh; `filter`, when given, is the triangles' intersection filter.
RTCScene build_embree(const Mesh &m, RTCFilterFunctionN filter = nullptr) {
    RTCScene scene = rtcNewScene(embree_device());
    RTCGeometry geom = rtcNewGeometry(embree_device(), RTC_GEOMETRY_TYPE_TRIANGLE);
    if (filter) rtcSetGeometryIntersectFilterFunction(geom, filter);
    float *v = static_cast<float *>(rtcSetNewGeometryBuffer(
        geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), m.verts.size() / 3));
    for (size_t i = 0; i < m.verts.size(); i++) v[i] = (float)m.verts[i];
    unsigned *idx = static_cast<unsigned *>(rtcSetNewGeometryBuffer(
        geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), m.triangles()));
    for (size_t i = 0; i < m.faces.size(); i++) idx[i] = (unsigned)m.faces[i];
    rtcCommitGeometry(geom);
    rtcAttachGeometry(scene, geom);
    rtcReleaseGeometry(geom);
    rtcCommitScene(scene);
    return scene;
}

void BM_embree_build(benchmark::State &state) {
    const Mesh &m = mesh(state.range(0));
    for (auto _ : state) {
        RTCScene scene = build_embree(m);
        state.PauseTiming();
        rtcReleaseScene(scene);
        state.ResumeTiming();
    }
    state.counters["triangles"] = (double)m.triangles();
}
BENCHMARK(BM_embree_build)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_embree_shot(benchmark::State &state) {
    RTCScene scene = build_embree(mesh(state.range(0)));
    const std::vector<Ray> &rs = rays();
    size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        RTCIntersectContext ctx;
        rtcInitIntersectContext(&ctx);
        for (const Ray &r : rs) {
            RTCRayHit rh = embree_ray(r);
            rtcIntersect1(scene, &ctx, &rh);
            if (rh.hit.geomID != RTC_INVALID_GEOMETRY_ID) hits++;
        }
        benchmark::DoNotOptimize(hits);
    }
    rtcReleaseScene(scene);
    state.SetItemsProcessed(state.iterations() * (int64_t)rs.size());
    state.counters["hits"] = (double)hits;
}
BENCHMARK(BM_embree_shot)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

// --- Embree asked for every hit

struct AllHit {
    float t;
    unsigned prim;
};

// Intersection context carrying the hits of one ray; the filter receives it as its context.
struct AllHitsContext {
    RTCIntersectContext ctx;
    std::vector<AllHit> hits;
};

// Records the candidate hit and rejects it, so that the traversal goes on past it.
void record_and_reject(const RTCFilterFunctionNArguments *args) {
    auto *c = reinterpret_cast<AllHitsContext *>(const_cast<RTCIntersectContext *>(args->context));
    for (unsigned i = 0; i < args->N; i++) {
        if (!args->valid[i]) continue;
        c->hits.push_back(
            {RTCRayN_tfar(args->ray, args->N, i), RTCHitN_primID(args->hit, args->N, i)});
        args->valid[i] = 0;
    }
}

// Every hit of `r`, sorted by distance with an insertion sort, as our shot sorts its hits.
void embree_all_hits(RTCScene scene, AllHitsContext &c, const Ray &r) {
    c.hits.clear();
    RTCRayHit rh = embree_ray(r);
    rtcIntersect1(scene, &c.ctx, &rh);
    AllHit *h = c.hits.data();
    for (size_t i = 1; i < c.hits.size(); i++) {
        const AllHit x = h[i];
        size_t j = i;
        for (; j > 0 && h[j - 1].t >= x.t; j--) h[j] = h[j - 1];
        h[j] = x;
    }
}

// Rays of the sample whose hit count differs between ours and Embree's all-hits query, by mesh
// size; and the largest distance difference where the counts agree.
struct Agreement {
    size_t sampled = 0, mismatched = 0;
    double max_dt = 0;
};
std::map<int64_t, Agreement> &agreement() {
    static std::map<int64_t, Agreement> a;
    return a;
}

// Compares the hits of every 100th ray.
Agreement compare_hits(const Mesh &m, RTCScene scene, AllHitsContext &c) {
    Agreement a;
    Prepared p(m);
    const std::vector<Ray> &rs = rays();
    seg head;
    ZU_LIST_INIT(&head.l);
    for (size_t k = 0; k < rs.size(); k += 100) {
        const Ray &r = rs[k];
        VMOVE(p.ap.a_ray.r_pt, r.org);
        VMOVE(p.ap.a_ray.r_dir, r.dir);
        const int n = rt_bot_shot(&p.st, &p.ap.a_ray, &p.ap, &head);
        std::vector<double> ours;
        while (!ZU_LIST_IS_EMPTY(&head.l)) {
            auto *sp = reinterpret_cast<seg *>(head.l.forw);
            ours.push_back(sp->seg_in.hit_dist);
            zu_list_dequeue(&sp->l);
            RT_FREE_SEG(sp, &p.res);
        }
        embree_all_hits(scene, c, r);
        a.sampled++;
        // Surface mode: one segment per hit, counted twice in the return value.
        if ((size_t)n != 2 * c.hits.size() || ours.size() != c.hits.size()) {
            a.mismatched++;
            continue;
        }
        for (size_t i = 0; i < ours.size(); i++)
            a.max_dt = std::max(a.max_dt, fabs(ours[i] - (double)c.hits[i].t));
    }
    return a;
}

void BM_embree_all_hits(benchmark::State &state) {
    if (!rtcGetDeviceProperty(embree_device(), RTC_DEVICE_PROPERTY_FILTER_FUNCTION_SUPPORTED)) {
        state.SkipWithError("Embree was built without filter functions");
        return;
    }
    const Mesh &m = mesh(state.range(0));
    RTCScene scene = build_embree(m, record_and_reject);
    const std::vector<Ray> &rs = rays();
    AllHitsContext c;
    rtcInitIntersectContext(&c.ctx);
    c.hits.reserve(64);
    size_t hits = 0, all = 0;
    for (auto _ : state) {
        hits = 0, all = 0;
        for (const Ray &r : rs) {
            embree_all_hits(scene, c, r);
            if (!c.hits.empty()) hits++;
            all += c.hits.size();
        }
        benchmark::DoNotOptimize(hits);
    }
    // Not timed: the timed part ends with the loop.
    const Agreement a = compare_hits(m, scene, c);
    agreement()[state.range(0)] = a;
    rtcReleaseScene(scene);
    state.SetItemsProcessed(state.iterations() * (int64_t)rs.size());
    state.counters["hits"] = (double)hits;
    state.counters["all_hits"] = (double)all;
    state.counters["sample_mismatch"] = (double)a.mismatched;
}
BENCHMARK(BM_embree_all_hits)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *n : {"100000", "1000000"}) {
        const std::string ours = std::string("BM_bot_shot/") + n + "/iterations:2";
        const std::string peer = std::string("BM_embree_shot/") + n + "/iterations:2";
        const double ro = reporter.rate(ours), rp = reporter.rate(peer);
        if (ro > 0 && rp > 0) printf("%s triangles, rays/s: ours %.0f, Embree %.0f\n", n, ro, rp);
        // Target: at least 0.5 of Embree's rays per second.
        reporter.PrintRatio((std::string("rays/s (ours / Embree), ") + n + " triangles").c_str(),
                            ours, peer);
        const std::string all = std::string("BM_embree_all_hits/") + n + "/iterations:2";
        reporter.PrintRatio(
            (std::string("rays/s (ours / Embree all hits), ") + n + " triangles").c_str(), ours,
            all);
        const std::string floor = std::string("BM_bot_floor/") + n + "/iterations:2";
        const std::string walk = std::string("BM_bot_floor_walk/") + n + "/iterations:2";
        const double rf = reporter.rate(floor), rw = reporter.rate(walk), ra = reporter.rate(all);
        if (rf > 0 && ra > 0)
            printf(
                "%s triangles, all-hits rays/s: ours %.0f, leaf floor %.0f, walk floor %.0f, "
                "Embree %.0f\n",
                n, ro, rf, rw, ra);
        reporter.PrintRatio(
            (std::string("rays/s (leaf floor / Embree all hits), ") + n + " triangles").c_str(),
            floor, all);
        reporter.PrintRatio(
            (std::string("rays/s (walk floor / Embree all hits), ") + n + " triangles").c_str(),
            walk, all);
        auto a = agreement().find(std::stoll(n));
        if (a != agreement().end())
            printf(
                "%s triangles, hit counts of ours and Embree all hits differ on %zu of %zu "
                "sampled rays; largest distance difference where they agree %.3g\n",
                n, a->second.mismatched, a->second.sampled, a->second.max_dt);
        reporter.PrintRatio(
            (std::string("build (Embree time / ours), ") + n + " triangles").c_str(),
            std::string("BM_bot_build/") + n + "/iterations:3",
            std::string("BM_embree_build/") + n + "/iterations:3");
    }
    benchmark::Shutdown();
    return 0;
}

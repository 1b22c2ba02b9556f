// The "zarvik" geometry: opens and prepares database objects at commit and answers Embree's
// callbacks by shooting each ray through the ray-tracing library, each thread with its own
// resource. The region colour travels to the renderer in the hit's u and v.

#include "zarvik.h"

#include <math.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>

#include <stdexcept>
#include <thread>

#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/ls.h>
#include <tracer/overlap.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <zu/bomb.h>
#include <zu/magic.h>
#include <zu/malloc.h>

namespace ospray {
namespace zarvik {

namespace {

// Source name given with a failed magic check.
constexpr const char *kSourceName = "plugins/zarvik/geometry/zarvik";

std::atomic<uint64_t> g_generationCounter{0};
std::atomic<uint64_t> g_threadIndexCounter{0};

// Per thread, for the whole process, in one record so that a ray looks the thread's storage up
// once: its index, the resource it used last with that resource's generation, and the record
// its shots go through. That record is zero until the thread's first shot, which sets what every
// shot shares; each shot then sets its ray and the fields of its geometry. The shooter writes
// only its results into it and the overlap handlers it defaults, the same for every shot.
struct ThreadState {
    bool hasIndex;
    uint64_t index;
    resource *res;
    uint64_t generation;
    application shot;
};
constinit thread_local ThreadState t_state{};

// The calling thread's record. The module's storage is found through the dynamic linker's
// look-up, which the compiler would otherwise repeat after every call; the empty asm hides
// where the address comes from, so that it is kept instead.
inline ThreadState &threadState() {
    ThreadState *ts = &t_state;
    asm("" : "+r"(ts));
    return *ts;
}

void checkMagic(const void *p, uint32_t magic, const char *name, int line) {
    if (!p || (reinterpret_cast<uintptr_t>(p) & 7) != 0 || *static_cast<const uint32_t *>(p) != magic)
        zu_badmagic(p, magic, name, kSourceName, line);
}

int colorRegion(struct region *regp, void *) {
    if (regp) rt_region_color_map(regp);
    return 0;
}

// Loads the trees of one name. "all" names every top-level object unless the database holds
// an object of that name.
int getTrees(rt_i *rtip, const std::string &name, int threads) {
    if (name == "all" && !db_lookup(rtip->rti_db, "all", 0)) {
        directory **dpv = nullptr;
        const size_t n = db_ls(rtip->rti_db, LS_SEL_TOP, nullptr, &dpv);
        std::vector<const char *> names;
        for (size_t i = 0; i < n; i++)
            if (dpv[i] && dpv[i]->d_namep && dpv[i]->d_namep[0]) names.push_back(dpv[i]->d_namep);
        const int rc = names.empty() ? -1 : rt_gettrees(rtip, static_cast<int>(names.size()), names.data(), threads);
        zu_free(dpv, "top-level objects");
        return rc;
    }
    const char *argv[1] = {name.c_str()};
    return rt_gettrees(rtip, 1, argv, threads);
}

uint32_t channel(float c) {
    if (!(c > 0.0f)) c = 0.0f;  // NaN as well
    if (c > 1.0f) c = 1.0f;
    return static_cast<uint32_t>(c * 255.0f + 0.5f);
}

}  // namespace

uint64_t threadIndexForTesting() { return t_state.hasIndex ? t_state.index : UINT64_MAX; }

ZARVIK::ZARVIK(api::Device &device) : AddStructShared(device, kZarvikFeatureFlags) {
    for (int k = 0; k < 3; k++) {
        boundsMin[k] = INFINITY;
        boundsMax[k] = -INFINITY;
    }
    generation.store(g_generationCounter.fetch_add(1));
    ZARVIK_sh *sh = getSh();
    sh->super.type = kGeometryTypeUser;
    sh->super.numPrimitives = 0;
    sh->geometry = nullptr;
    sh->colorEnabled = 1;
    sh->super.postIntersect = ZARVIK_postIntersect_addr();
    sh->super.intersect = ZARVIK_intersect_addr();
}

ZARVIK::~ZARVIK() {
    releaseTracing();
    // The Embree geometry goes with the Geometry base, then the shared record.
}

void ZARVIK::releaseTracing() {
    if (rtip) {
        // A released resource leaves the instance's table, which freeing the instance walks.
        auto release = [this](resource &r) {
            const int cpu = r.re_cpu;
            rt_clean_resource_complete(rtip, &r);
            if (cpu >= 0 && cpu < static_cast<int>(rtip->rti_resources.count) && rtip->rti_resources.buffer[cpu] == &r)
                rtip->rti_resources.buffer[cpu] = nullptr;
        };
        for (resource &r : resources) release(r);
        for (OverflowResourceBlock &b : overflowBlocks)
            for (uint64_t j = 0; j < b.count; j++) release(b.records[j]);
        rt_free_rti(rtip);
        rtip = nullptr;
    }
    resources.clear();
    for (OverflowResourceBlock &b : overflowBlocks) delete[] b.records;
    overflowBlocks.clear();
    latestOverflowBlock.store(nullptr);
    overflowLock.store(0);
}

size_t ZARVIK::numPrimitives() const { return rtip ? 1 : 0; }

void ZARVIK::commit() {
    generation.store(g_generationCounter.fetch_add(1));
    ZARVIK_sh *sh = getSh();
    sh->super.type = kGeometryTypeUser;
    sh->super.postIntersect = ZARVIK_postIntersect_addr();
    sh->super.intersect = ZARVIK_intersect_addr();
    // Nothing may trace the instance about to be freed.
    setEmbreeGeometry(nullptr);
    sh->super.numPrimitives = 0;
    releaseTracing();

    const std::string filename = getParamString("filename", "");
    if (filename.empty()) throw std::runtime_error("Zarvik geometry requires 'filename' parameter");
    const std::string objects = getParamString("objects", "all");
    const bool colorEnabled = getParamBool("colorEnabled", true);
    const unsigned hw = std::thread::hardware_concurrency();
    const int n = hw > 0 ? static_cast<int>(hw) : 1;

    rtip = rt_dirbuild(filename.c_str(), nullptr, 0);
    if (!rtip) throw std::runtime_error("Failed to open Zarvik database: " + filename);

    objectNames.clear();
    size_t start = 0;
    while (start <= objects.size()) {
        size_t comma = objects.find(',', start);
        if (comma == std::string::npos) comma = objects.size();
        const std::string token = objects.substr(start, comma - start);
        start = comma + 1;
        if (token.empty()) continue;
        objectNames.push_back(token);
        if (getTrees(rtip, token, n) < 0) throw std::runtime_error("Failed to load Zarvik object: " + token);
    }
    if (objectNames.empty()) {
        if (getTrees(rtip, "all", n) < 0) throw std::runtime_error("Failed to load default Zarvik object: all");
        objectNames.assign(1, "all");
    }

    resources.assign(size_t(n), resource{});
    for (int i = 0; i < n; i++) rt_init_resource(&resources[size_t(i)], i, rtip);
    nextResourceNumber = n;
    rt_prep_parallel(rtip, n);
    rt_iterate_regions(rtip, colorRegion, nullptr);
    for (int k = 0; k < 3; k++) {
        boundsMin[k] = static_cast<float>(rtip->rti_model_min[k]);
        boundsMax[k] = static_cast<float>(rtip->rti_model_max[k]);
    }
    sh->geometry = this;
    sh->colorEnabled = colorEnabled ? 1 : 0;
    createEmbreeUserGeometry(zarvikBounds);
    sh->super.numPrimitives = static_cast<uint32_t>(numPrimitives());
}

resource *ZARVIK::threadResource() const {
    ThreadState &ts = threadState();
    const uint64_t g = generation.load(std::memory_order_acquire);
    if (ts.res && ts.generation == g) return ts.res;
    if (!ts.hasIndex) {
        ts.index = g_threadIndexCounter.fetch_add(1);
        ts.hasIndex = true;
    }
    resource *res = nullptr;
    const uint64_t n = resources.size();
    if (ts.index < n) {
        res = const_cast<resource *>(&resources[ts.index]);
    } else {
        const uint64_t d = ts.index - n;
        for (;;) {
            OverflowResourceBlock *latest = latestOverflowBlock.load(std::memory_order_acquire);
            if (latest && d < latest->count) {
                res = &latest->records[d];
                break;
            }
            uint8_t expected = 0;
            if (!overflowLock.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
                sched_yield();
                continue;
            }
            // Holding overflowLock: only one thread grows the overflow list at a time.
            struct Release {
                std::atomic<uint8_t> &lock;
                ~Release() { lock.store(0, std::memory_order_release); }
            } release{overflowLock};
            latest = latestOverflowBlock.load(std::memory_order_acquire);
            if (latest && d < latest->count) {
                res = &latest->records[d];
                break;
            }
            const uint64_t old = latest ? latest->count : 0;
            const uint64_t count = std::max<uint64_t>(old + std::max<uint64_t>(n, 8), d + 1);
            OverflowResourceBlock block;
            block.count = count;
            block.records = new resource[count]();
            for (uint64_t j = 0; j < count; j++)
                rt_init_resource(&block.records[j], nextResourceNumber + static_cast<int>(j), rtip);
            nextResourceNumber += static_cast<int>(count);
            overflowBlocks.push_back(block);
            latestOverflowBlock.store(&overflowBlocks.back(), std::memory_order_release);
            res = &overflowBlocks.back().records[d];
            break;
        }
    }
    ts.res = res;
    ts.generation = g;
    return res;
}

void zarvikBounds(const RTCBoundsFunctionArguments *args) {
    auto *sh = static_cast<const ZARVIK_sh *>(args->geometryUserPtr);
    const ZARVIK *g = sh->geometry;
    RTCBounds *b = args->bounds_o;
    b->lower_x = g->boundsMin[0];
    b->lower_y = g->boundsMin[1];
    b->lower_z = g->boundsMin[2];
    b->upper_x = g->boundsMax[0];
    b->upper_y = g->boundsMax[1];
    b->upper_z = g->boundsMax[2];
}

void traceRay(const ZARVIK &geometry, RTCRayHit &rayhit, uint32_t geomID) {
    rayhit.hit.primID = RTC_INVALID_GEOMETRY_ID;
    rayhit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    if (!geometry.rtip) return;
    const RTCRay &r = rayhit.ray;
    // Each component is read on its own: callers store them one by one just before, and a read
    // of two at once would wait for both stores to reach the cache instead of taking the values
    // from the stores themselves.
    auto component = [](const float &f) { return double(*static_cast<const volatile float *>(&f)); };
    const double dx = component(r.dir_x), dy = component(r.dir_y), dz = component(r.dir_z);
    const double len = sqrt(dx * dx + dy * dy + dz * dz);
    if (!(len > 0.0) || !(r.tnear <= r.tfar)) return;
    ThreadState &ts = threadState();
    const uint64_t g = geometry.generation.load(std::memory_order_acquire);
    resource *res = ts.res && ts.generation == g ? ts.res : geometry.threadResource();

    application &ap = ts.shot;
    if (ap.a_magic == 0) {
        ap.a_magic = RT_APPLICATION_MAGIC;
        ap.a_hit = hitCallback;
        ap.a_miss = missCallback;
        ap.a_onehit = 1;
        ap.a_logoverlap = rt_silent_logoverlap;
    }
    // The shot starts where the ray's interval begins, so that nothing behind it is reported;
    // the library's distances are along the unit direction and are scaled back on a hit.
    const double start = r.tnear > 0.0f ? double(r.tnear) : 0.0;
    ap.a_ray.r_pt[0] = component(r.org_x) + start * dx;
    ap.a_ray.r_pt[1] = component(r.org_y) + start * dy;
    ap.a_ray.r_pt[2] = component(r.org_z) + start * dz;
    ap.a_ray.r_dir[0] = dx / len;
    ap.a_ray.r_dir[1] = dy / len;
    ap.a_ray.r_dir[2] = dz / len;
    ap.a_ray.r_min = r.tnear;
    ap.a_ray.r_max = r.tfar;
    ap.a_rt_i = geometry.rtip;
    ap.a_resource = res;
    ap.a_user = static_cast<int>(geomID);
    ap.a_uptr = &rayhit;
    ap.a_dist = start;       // where the shot starts, in the ray's units
    ap.a_cumlen = 1.0 / len; // ray units per millimetre of the library
    if (rt_shootray(&ap) <= 0) {
        rayhit.hit.primID = RTC_INVALID_GEOMETRY_ID;
        rayhit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    }
}

int hitCallback(application *ap, partition *partHead, seg *) {
    partition *pp = partHead->pt_forw;
    if (pp == partHead) return 1;
    checkMagic(pp->pt_inhit, RT_HIT_MAGIC, "struct hit", __LINE__);
    checkMagic(pp->pt_inseg ? pp->pt_inseg->seg_stp : nullptr, RT_SOLTAB_MAGIC, "struct soltab", __LINE__);
    checkMagic(pp->pt_inseg->seg_stp->st_meth, RT_FUNCTAB_MAGIC, "functab", __LINE__);

    // A ray that starts inside the partition meets its surface where it leaves it.
    struct hit *h = pp->pt_inhit;
    soltab *stp = pp->pt_inseg->seg_stp;
    bool flip = pp->pt_inflip != 0;
    if (h->hit_dist < 0.0) {
        checkMagic(pp->pt_outhit, RT_HIT_MAGIC, "struct hit", __LINE__);
        checkMagic(pp->pt_outseg ? pp->pt_outseg->seg_stp : nullptr, RT_SOLTAB_MAGIC, "struct soltab", __LINE__);
        checkMagic(pp->pt_outseg->seg_stp->st_meth, RT_FUNCTAB_MAGIC, "functab", __LINE__);
        h = pp->pt_outhit;
        stp = pp->pt_outseg->seg_stp;
        flip = pp->pt_outflip != 0;
    }
    auto *rh = static_cast<RTCRayHit *>(ap->a_uptr);
    const double t = ap->a_dist + h->hit_dist * ap->a_cumlen;
    if (!(t >= double(rh->ray.tnear) && t <= double(rh->ray.tfar))) return 1;

    if (stp->st_meth->ft_norm) stp->st_meth->ft_norm(h, stp, h->hit_rayp);
    double nx = h->hit_normal[0], ny = h->hit_normal[1], nz = h->hit_normal[2];
    if (flip) {
        nx = -nx;
        ny = -ny;
        nz = -nz;
    }
    rh->ray.tfar = static_cast<float>(t);
    rh->hit.Ng_x = static_cast<float>(nx);
    rh->hit.Ng_y = static_cast<float>(ny);
    rh->hit.Ng_z = static_cast<float>(nz);
    rh->hit.geomID = static_cast<uint32_t>(ap->a_user);
    rh->hit.primID = 0;

    uint32_t c = 0xFFCCCCCCu;
    if (pp->pt_regionp && pp->pt_regionp->reg_mater.ma_color_valid) {
        const float *rgb = pp->pt_regionp->reg_mater.ma_color;
        c = channel(rgb[0]) + 256u * channel(rgb[1]) + 65536u * channel(rgb[2]) + 0xFF000000u;
    }
    rh->hit.u = static_cast<float>(c & 0xFFFFu);
    rh->hit.v = static_cast<float>(c >> 16);
    return 1;
}

int missCallback(application *) { return 0; }

}  // namespace zarvik
}  // namespace ospray

using ospray::zarvik::ZARVIK;
using ospray::zarvik::ZARVIK_sh;

extern "C" {

void zarvikIntersectN_C(const ZARVIK *geometry, const RTCIntersectFunctionNArguments *args, bool isOcclusionTest) {
    const unsigned N = args->N;
    RTCRayN *rays = RTCRayHitN_RayN(args->rayhit, N);
    RTCHitN *hits = isOcclusionTest ? nullptr : RTCRayHitN_HitN(args->rayhit, N);
    const unsigned ctxInst = args->context ? args->context->instID[0] : RTC_INVALID_GEOMETRY_ID;
    for (unsigned i = 0; i < N; i++) {
        if (args->valid && !args->valid[i]) continue;
        RTCRayHit one;
        memset(&one, 0, sizeof(one));
        one.ray.org_x = RTCRayN_org_x(rays, N, i);
        one.ray.org_y = RTCRayN_org_y(rays, N, i);
        one.ray.org_z = RTCRayN_org_z(rays, N, i);
        one.ray.tnear = RTCRayN_tnear(rays, N, i);
        one.ray.dir_x = RTCRayN_dir_x(rays, N, i);
        one.ray.dir_y = RTCRayN_dir_y(rays, N, i);
        one.ray.dir_z = RTCRayN_dir_z(rays, N, i);
        one.ray.time = RTCRayN_time(rays, N, i);
        one.ray.tfar = RTCRayN_tfar(rays, N, i);
        one.ray.mask = RTCRayN_mask(rays, N, i);
        if (isOcclusionTest) {
            one.hit.primID = RTC_INVALID_GEOMETRY_ID;
            one.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            one.hit.instID[0] = ctxInst;
            ospray::zarvik::traceRay(*geometry, one, args->geomID);
            if (one.hit.geomID != RTC_INVALID_GEOMETRY_ID) RTCRayN_tfar(rays, N, i) = -INFINITY;
            continue;
        }
        one.hit.primID = RTCHitN_primID(hits, N, i);
        one.hit.geomID = RTCHitN_geomID(hits, N, i);
        one.hit.instID[0] = ctxInst;
        ospray::zarvik::traceRay(*geometry, one, args->geomID);
        RTCRayN_tfar(rays, N, i) = one.ray.tfar;
        if (one.hit.geomID == RTC_INVALID_GEOMETRY_ID) {
            // Nothing of this geometry lies in the interval: the packet's hit part stays as it
            // was, so a nearer hit of another geometry is kept.
            continue;
        }
        RTCHitN_Ng_x(hits, N, i) = one.hit.Ng_x;
        RTCHitN_Ng_y(hits, N, i) = one.hit.Ng_y;
        RTCHitN_Ng_z(hits, N, i) = one.hit.Ng_z;
        RTCHitN_u(hits, N, i) = one.hit.u;
        RTCHitN_v(hits, N, i) = one.hit.v;
        RTCHitN_primID(hits, N, i) = one.hit.primID;
        RTCHitN_geomID(hits, N, i) = one.hit.geomID;
        RTCHitN_instID(hits, N, i, 0) = one.hit.instID[0];
    }
}

void ZARVIK_intersect(const RTCIntersectFunctionNArguments *args, bool isOcclusionTest) {
    auto *sh = static_cast<const ZARVIK_sh *>(args->geometryUserPtr);
    if (!sh || !sh->geometry) return;
    zarvikIntersectN_C(sh->geometry, args, isOcclusionTest);
}

void ZARVIK_postIntersect(const ospray::ispc::Geometry *self, ospray::DifferentialGeometry *dg,
                          const RTCRayHit *rayhits, uint32_t count, uint32_t flags) {
    auto *sh = reinterpret_cast<const ZARVIK_sh *>(self);
    for (uint32_t i = 0; i < count; i++) {
        const RTCHit &h = rayhits[i].hit;
        dg[i].Ng = rkcommon::math::vec3f(h.Ng_x, h.Ng_y, h.Ng_z);
        dg[i].Ns = dg[i].Ng;
        dg[i].u = h.u;
        dg[i].v = h.v;
        dg[i].primID = h.primID;
        if ((flags & ospray::DG_COLOR) && sh->colorEnabled) {
            const uint32_t U = static_cast<uint32_t>(h.u), V = static_cast<uint32_t>(h.v);
            const float k = 0.003921569f;
            dg[i].color = rkcommon::math::vec4f(float(U & 0xFF) * k, float((U >> 8) & 0xFF) * k,
                                                float(V & 0xFF) * k, float((V >> 8) & 0xFF) * k);
            dg[i].colorSet = true;
        }
    }
}

void *ZARVIK_intersect_addr() { return reinterpret_cast<void *>(&ZARVIK_intersect); }
void *ZARVIK_postIntersect_addr() { return reinterpret_cast<void *>(&ZARVIK_postIntersect); }

OSPError ospray_module_init_zarvik(int16_t major, int16_t minor, int16_t) {
    if (major != 3 || minor != 2) return OSP_VERSION_MISMATCH;
    ospray::ObjectFactory<ospray::Geometry>::registerType<ZARVIK>("zarvik");
    return OSP_NO_ERROR;
}

}  // extern "C"

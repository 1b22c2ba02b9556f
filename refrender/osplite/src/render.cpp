// Frame buffers and the shading of one frame: primary rays through the camera, then ambient
// light with ambient occlusion and distant lights with hard shadows, accumulated as a running
// mean and stored as 8-bit colour (sRGB or linear), row 0 at the bottom.

#include "internal.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <string.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace ospray {

FrameBuffer::FrameBuffer(api::Device *device, int width, int height, OSPFrameBufferFormat format,
                         uint32_t channels)
    : ManagedObject(device, "frame buffer", "framebuffer"), width_(width), height_(height), format_(format),
      channels_(channels) {
    // The sides are widened before multiplying, since the product of two ints could overflow:
    // 70000 by 70000 is 4.9 billion pixels. accum stays empty unless the buffer accumulates, so it
    // may be indexed only under accumulates().
    color.assign(size_t(width) * size_t(height), 0u);
    if (accumulates()) accum.assign(color.size(), vec4f(0, 0, 0, 0));
}

namespace {

// A small counter-based generator: every pixel, frame and sample gets its own sequence.
struct Random {
    uint64_t state;
    // The three inputs get different multipliers, so swapping x and y, for instance, leads to
    // another state. The first output is thrown away.
    Random(uint64_t a, uint64_t b, uint64_t c) : state(a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull) * 0xBF58476D1CE4E5B9ull ^ c * 0x94D049BB133111EBull) {
        next();
    }
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The upper 24 bits fit a float exactly, so the largest result is 16777215/16777216 and 1.0 is
    // never returned.
    float uniform() { return float(next() >> 40) * (1.0f / 16777216.0f); }
};

// Both map NaN to 0.
inline uint8_t toByte(float v) {
    // The comparison is negated because NaN fails every comparison and so must take this branch.
    // The clamps come before the cast, as converting a float outside the target's range is
    // undefined.
    if (!(v > 0.0f)) return 0;
    if (v > 1.0f) v = 1.0f;
    // Adding 0.5 rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128, and 1.0 becomes 255.5,
    // which truncates to 255.
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

inline float linearToSrgb(float v) {
    if (!(v > 0.0f)) return 0.0f;
    if (v > 1.0f) v = 1.0f;
    return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

// toByte(linearToSrgb(v)) without a power per channel. The encoding does not decrease with v, so
// each byte b is reached from the least float at_least_[b] that gives it; those floats are found
// once by bisection over the bit patterns of the floats in 0..1 (whose order is their bits'
// order), and a float's upper 16 bits give the byte of the least float sharing them, from which
// the byte rises by at most a step or two.
class SrgbBytes {
  public:
    SrgbBytes() {
        constexpr uint32_t one = 0x3F800000u;  // 1.0f
        at_least_[0] = 0;
        for (int b = 1; b < 256; b++) {
            // hi starts one past the bits of 1.0f, so 1.0f itself is a candidate; it encodes to
            // 255, so the search finds an answer for every b.
            uint32_t lo = 0, hi = one + 1;  // the least bits whose byte is b or more lie in lo..hi
            while (lo < hi) {
                const uint32_t mid = lo + (hi - lo) / 2;
                if (exact(bitsToFloat(mid)) >= b)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            at_least_[b] = lo;
        }
        // k runs through 0x3F80, the upper half of 1.0f, which fills first_ to its last element.
        for (uint32_t k = 0; k <= (one >> 16); k++) first_[k] = exact(bitsToFloat(k << 16));
    }
    uint8_t operator()(float v) const {
        if (!(v > 0.0f)) return 0;
        // The clamp also bounds the table index: no float up to 1.0f has upper bits above 0x3F80.
        if (v > 1.0f) v = 1.0f;
        uint32_t bits;
        memcpy(&bits, &v, sizeof(bits));
        // For 0.5f the bits are 0x3F000000, whose lower half is zero, so first_ already holds the
        // exact byte, 188. Other floats sharing these upper bits are larger and may need the loop
        // to step up.
        unsigned b = first_[bits >> 16];
        while (b < 255 && bits >= at_least_[b + 1]) b++;
        return uint8_t(b);
    }

  private:
    static float bitsToFloat(uint32_t bits) {
        float f;
        memcpy(&f, &bits, sizeof(f));
        return f;
    }
    static uint8_t exact(float v) { return toByte(linearToSrgb(v)); }
    // These are bit patterns, not values, so the lookup compares integers.
    uint32_t at_least_[256];
    uint8_t first_[(0x3F800000u >> 16) + 1];
};

const SrgbBytes &srgbBytes() {
    // Built once, at the first call; C++ makes that initialisation thread-safe.
    static const SrgbBytes table;
    return table;
}

inline void onb(const vec3f &n, vec3f &t, vec3f &b) {
    // The helper axis is kept well away from n, because the cross product of nearly parallel
    // vectors is close to zero and cannot be normalised reliably. n must have unit length, or b
    // would not. For n = (0, 0, 1) this gives t = (0, -1, 0) and b = (1, 0, 0).
    const vec3f a = std::fabs(n.x) > 0.9f ? vec3f(0, 1, 0) : vec3f(1, 0, 0);
    t = rkcommon::math::normalize(rkcommon::math::cross(a, n));
    b = rkcommon::math::cross(n, t);
}

// Whether the ray's stretch [tnear, tfar] meets the box (in double precision, so that the
// box's widening covers the test's own rounding).
inline bool meetsBox(const box3f &box, const vec3f &org, const vec3f &dir, float tnear, float tfar) {
    double t0 = tnear, t1 = tfar;
    for (int k = 0; k < 3; k++) {
        const double o = org[k], d = dir[k], lo = box.lower[k], hi = box.upper[k];
        // A ray parallel to the slab is decided by its origin alone; dividing by zero could give 0
        // * infinity, a NaN, on a face of the box.
        if (d == 0.0) {
            if (!(o >= lo && o <= hi)) return false;
            continue;
        }
        const double inv = 1.0 / d;
        double a = (lo - o) * inv, b = (hi - o) * inv;
        if (a > b) std::swap(a, b);
        // The stretch shrinks to its overlap with each slab. For the box 0..1 and a ray from x =
        // -1 along +x, the x slab spans 1..2: with tfar infinite 1..2 remains and the box is met,
        // with tfar 0.5 the end lies before the start and it is not.
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    }
    return t0 <= t1;
}

// Hands one ray to the world's user geometry as Embree hands it a packet of one ray:
// rayhit is an RTCRayHit, or an RTCRay for an occlusion test.
void intersectDirect(const World &world, RTCIntersectContext *ctx, void *rayhit, bool occlusion) {
    const ispc::Geometry *sh = world.directGeometry();
    // Embree marks an active ray of a packet with -1 and an inactive one with 0.
    int valid = -1;
    const RTCIntersectFunctionNArguments args{&valid, const_cast<ispc::Geometry *>(sh), 0, ctx,
                                              static_cast<RTCRayHitN *>(rayhit), 1, 0};
    reinterpret_cast<GeometryIntersectFn>(sh->intersect)(&args, occlusion);
}

bool occluded(const World &world, const vec3f &org, const vec3f &dir, float tnear, float tfar) {
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    RTCRay ray;
    ray.org_x = org.x;
    ray.org_y = org.y;
    ray.org_z = org.z;
    ray.dir_x = dir.x;
    ray.dir_y = dir.y;
    ray.dir_z = dir.z;
    ray.tnear = tnear;
    ray.tfar = tfar;
    ray.time = 0;
    ray.mask = 0xFFFFFFFFu;
    ray.id = 0;
    ray.flags = 0;
    if (!world.directGeometry())
        rtcOccluded1(world.scene(), &ctx, &ray);
    else if (meetsBox(world.directBox(), org, dir, tnear, tfar))
        intersectDirect(world, &ctx, &ray, true);
    // Embree reports an occluded ray by setting tfar to minus infinity, and the intersect slot has
    // to signal it in the same way. A ray that misses the box keeps its given tfar, so that must
    // not be negative.
    return ray.tfar < 0.0f;
}

struct Shader {
    const RendererSettings &rs;
    const World &world;

    vec4f shade(const vec3f &org, const vec3f &dir, Random &rng) const {
        RTCIntersectContext ctx;
        rtcInitIntersectContext(&ctx);
        RTCRayHit rh;
        rh.ray.org_x = org.x;
        rh.ray.org_y = org.y;
        rh.ray.org_z = org.z;
        rh.ray.dir_x = dir.x;
        rh.ray.dir_y = dir.y;
        rh.ray.dir_z = dir.z;
        rh.ray.tnear = 0.0f;
        rh.ray.tfar = INFINITY;
        rh.ray.time = 0;
        rh.ray.mask = 0xFFFFFFFFu;
        rh.ray.id = 0;
        rh.ray.flags = 0;
        // Tracing writes the hit only when something is struck, so these presets are what
        // identifies a miss, also for a ray that fails the box test.
        rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rh.hit.primID = RTC_INVALID_GEOMETRY_ID;
        rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
        if (!world.directGeometry())
            rtcIntersect1(world.scene(), &ctx, &rh);
        else if (meetsBox(world.directBox(), org, dir, rh.ray.tnear, rh.ray.tfar))
            intersectDirect(world, &ctx, &rh, false);
        const unsigned inst = world.instanceOf(rh.hit);
        // The geometry id must be tested as well as the instance, since instanceOf() returns 0 in
        // a one-instance world even for a miss.
        if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID || inst >= world.instances.size()) return rs.background;
        const Group *group = world.instances[inst]->group();
        if (!group || rh.hit.geomID >= group->models.size()) return rs.background;
        const GeometricModel *model = group->models[rh.hit.geomID];
        const ispc::Geometry *sh = model->geometry()->sharedGeometry();

        DifferentialGeometry dg;
        if (auto post = reinterpret_cast<GeometryPostIntersectFn>(sh->postIntersect))
            post(sh, &dg, &rh, 1, DG_NG | DG_NS | DG_COLOR);
        else
            dg.Ns = vec3f(rh.hit.Ng_x, rh.hit.Ng_y, rh.hit.Ng_z);

        vec3f n = dg.Ns;
        const float len = rkcommon::math::length(n);
        // A normal of zero length falls back to facing the viewer. The flip after it turns the
        // normal towards the ray's origin, so both sides of a surface are shaded alike.
        n = len > 0 ? n / len : -dir;
        if (rkcommon::math::dot(n, dir) > 0) n = -n;
        // This is multiplied by the model's kd. Without a material kd is white, so the grey shows;
        // with one the base is white, so kd shows unchanged; vertex colours are tinted by kd.
        const vec3f base = dg.colorSet ? vec3f(dg.color.x, dg.color.y, dg.color.z)
                                       : (model->hasMaterial ? vec3f(1, 1, 1) : vec3f(0.8f, 0.8f, 0.8f));
        const vec3f albedo = base * model->kd;
        const vec3f p = org + rh.ray.tfar * dir;
        // The offset grows with distance because the rounding error of p does. With a world
        // epsilon of 1e-5 and a hit at 100 it is 1.1e-4. Secondary rays start at tnear 0 and rely
        // on it to clear their own surface.
        const float eps = world.epsilon + 1e-6f * rh.ray.tfar;
        const vec3f start = p + eps * n;

        // Ambient occlusion: the share of cosine-weighted directions that leave the surface.
        float open = 1.0f;
        if (rs.aoSamples > 0) {
            vec3f t, b;
            onb(n, t, b);
            int free = 0;
            for (int s = 0; s < rs.aoSamples; s++) {
                const float r1 = rng.uniform(), r2 = rng.uniform();
                // The square root spreads points evenly over a disc, and lifting them to the
                // hemisphere gives the cosine weighting. A plain count of the free rays is
                // therefore the estimate: 3 free of 4 gives 0.75.
                const float r = std::sqrt(r1), phi = 6.2831853f * r2;
                const vec3f d = (r * std::cos(phi)) * t + (r * std::sin(phi)) * b + std::sqrt(std::max(0.0f, 1 - r1)) * n;
                if (!occluded(world, start, d, 0.0f, rs.aoDistance)) free++;
            }
            open = float(free) / float(rs.aoSamples);
        }

        vec3f c(0, 0, 0);
        // This kind ignores the world's lights. The path tracer kind shares the other branch with
        // SciVis and differs through its settings.
        if (rs.kind == RendererKind::AmbientOcclusion) {
            c = (rs.aoIntensity * open) * albedo;
        } else {
            c = open * (albedo * world.ambient);
            for (const DistantLight &l : world.distantLights) {
                const float cosine = rkcommon::math::dot(n, l.towardLight);
                // Lights behind the surface are dropped before a shadow ray is spent on them.
                if (cosine <= 0) continue;
                if (rs.shadows && occluded(world, start, l.towardLight, 0.0f, INFINITY)) continue;
                c = c + cosine * (albedo * l.radiance);
            }
        }
        return vec4f(c.x, c.y, c.z, 1.0f);
    }
};

}  // namespace

// Does not take fb.lock itself; the caller must hold it while the frame writes.
void renderFrame(FrameBuffer &fb, const RendererSettings &rs, const CameraSettings &cam, const World &world,
                 const std::atomic<bool> &cancelled) {
    using rkcommon::math::cross;
    using rkcommon::math::normalize;
    const int w = fb.width(), h = fb.height();
    const vec3f dz = normalize(cam.direction);
    vec3f du = cross(dz, cam.up);
    // When the view direction is parallel to up, the cross product vanishes and the x axis stands
    // in. With the default camera du is (-1, 0, 0) and dv is (0, 1, 0).
    du = rkcommon::math::length(du) > 0 ? normalize(du) : vec3f(1, 0, 0);
    const vec3f dv = cross(du, dz);
    // fovy is the full vertical angle in degrees, and the image plane lies at distance 1: 60
    // degrees give a height of 2 * tan(30°), about 1.155.
    const float planeH = 2.0f * std::tan(cam.fovy * 0.5f * 3.14159265f / 180.0f);
    const float planeW = planeH * cam.aspect;
    const uint64_t frame = fb.accumulated;
    const Shader shader{rs, world};
    const bool accumulate = fb.accumulates();
    // Weights of the running mean: with 3 frames stored, the old mean counts 0.75 and the new
    // frame 0.25. The first frame gets 0 and 1.
    const float keep = accumulate ? float(fb.accumulated) / float(fb.accumulated + 1) : 0.0f;
    const float add = accumulate ? 1.0f / float(fb.accumulated + 1) : 1.0f;

    const bool srgb = fb.srgb();
    const SrgbBytes &srgb_bytes = srgbBytes();

    tbb::parallel_for(tbb::blocked_range<int>(0, h), [&](const tbb::blocked_range<int> &rows) {
        for (int y = rows.begin(); y < rows.end(); y++) {
            // Checked once per row, so a cancelled frame ends after at most the rows being worked
            // on.
            if (cancelled.load(std::memory_order_relaxed)) return;
            for (int x = 0; x < w; x++) {
                // Seeding by pixel and frame, not by thread, keeps the image independent of how
                // TBB divides the rows.
                Random rng(uint64_t(x), uint64_t(y), frame);
                vec4f sum(0, 0, 0, 0);
                for (int s = 0; s < rs.pixelSamples; s++) {
                    // The sample falls at a random place inside the pixel: x = 0 of a width of 4
                    // with a draw of 0.5 gives 0.125.
                    const float sx = (float(x) + rng.uniform()) / float(w);
                    const float sy = (float(y) + rng.uniform()) / float(h);
                    const float ix = cam.imageStart.x + sx * (cam.imageEnd.x - cam.imageStart.x);
                    const float iy = cam.imageStart.y + sy * (cam.imageEnd.y - cam.imageStart.y);
                    const vec3f dir = normalize(dz + ((ix - 0.5f) * planeW) * du + ((iy - 0.5f) * planeH) * dv);
                    sum = sum + shader.shade(cam.position, dir, rng);
                }
                vec4f c = sum / float(rs.pixelSamples);
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                if (accumulate) {
                    c = keep * fb.accum[i] + add * c;
                    fb.accum[i] = c;
                }
                // The mean is kept in linear, unclamped floats and encoded only here. Alpha is
                // never sRGB-encoded.
                const uint32_t r = srgb ? srgb_bytes(c.x) : toByte(c.x);
                const uint32_t g = srgb ? srgb_bytes(c.y) : toByte(c.y);
                const uint32_t b = srgb ? srgb_bytes(c.z) : toByte(c.z);
                const uint32_t a = toByte(c.w);
                // Red takes the lowest byte, so opaque red is 0xFF0000FF.
                fb.color[i] = r | (g << 8) | (b << 16) | (a << 24);
            }
        }
    });
    if (!cancelled.load()) fb.accumulated++;
}

}  // namespace ospray

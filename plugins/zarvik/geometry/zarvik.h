#pragma once
// The "zarvik" geometry of the rendering layer: one or more objects of a geometry database,
// traced through the ray-tracing library for every ray that Embree sends into their box (or the
// layer itself, in a world of this geometry alone).
//
// Decisions of this module:
// - The shared record is the layer's 48-byte geometry part (type 7, a user geometry) followed by
//   the host pointer and the colour switch: 64 bytes in all.
// - A ray is shot from origin + max(tnear, 0) * direction, and the hit is the first partition's
//   entry inside [tnear, tfar] (its exit when the ray starts inside); otherwise nothing is
//   written, so a nearer hit of another geometry stands.
// - "all" loads every top-level object when the database holds no object of that name.
// - A new overflow block numbers its resources after the highest number handed out before.

#include <osplite/module.h>

#include <atomic>
#include <list>
#include <string>
#include <vector>

struct application;
struct partition;
struct seg;
struct resource;
struct rt_i;

namespace ospray {
namespace zarvik {

class ZARVIK;

/// The record shared with the renderer.
struct ZARVIK_sh {
    ispc::Geometry super;
    ZARVIK *geometry;
    int32_t colorEnabled;
    int32_t reserved;
};
static_assert(sizeof(ZARVIK_sh) == 64, "the shared record is 64 bytes");

/// Feature flags the geometry reports.
constexpr uint32_t kZarvikFeatureFlags = 0x0C000000u;

class ZARVIK : public AddStructShared<Geometry, ZARVIK_sh> {
  public:
    /// A block of per-thread resources for threads beyond the commit's count.
    struct OverflowResourceBlock {
        uint64_t count = 0;
        resource *records = nullptr;
    };

    explicit ZARVIK(api::Device &device);
    ~ZARVIK() override;
    void commit() override;
    size_t numPrimitives() const override;

    /// The resource of the calling thread for the current generation.
    resource *threadResource() const;

    float boundsMin[3];
    float boundsMax[3];
    rt_i *rtip = nullptr;
    std::atomic<uint64_t> generation{0};
    std::vector<resource> resources;
    mutable std::list<OverflowResourceBlock> overflowBlocks;
    mutable std::atomic<OverflowResourceBlock *> latestOverflowBlock{nullptr};
    mutable std::atomic<uint8_t> overflowLock{0};
    std::vector<std::string> objectNames;
    /// The next resource number an overflow block hands out; guarded by overflowLock.
    mutable int nextResourceNumber = 0;

  private:
    void releaseTracing();
};

/// Embree bounds callback of the single primitive.
void zarvikBounds(const RTCBoundsFunctionArguments *args);
/// Shoots one ray; on a hit fills the ray's tfar, Ng, u, v and ids.
void traceRay(const ZARVIK &geometry, RTCRayHit &rayhit, uint32_t geomID);
/// The ray shooter's callbacks.
int hitCallback(application *ap, partition *partHead, seg *segHead);
int missCallback(application *ap);

/// Thread index of the calling thread (taken on its first ray).
uint64_t threadIndexForTesting();

}  // namespace zarvik
}  // namespace ospray

extern "C" {
__attribute__((visibility("default"))) OSPError ospray_module_init_zarvik(int16_t major, int16_t minor, int16_t patch);
__attribute__((visibility("default"))) void zarvikIntersectN_C(const ospray::zarvik::ZARVIK *geometry,
                                                               const RTCIntersectFunctionNArguments *args,
                                                               bool isOcclusionTest);
void ZARVIK_intersect(const RTCIntersectFunctionNArguments *args, bool isOcclusionTest);
void ZARVIK_postIntersect(const ospray::ispc::Geometry *self, ospray::DifferentialGeometry *dg,
                          const RTCRayHit *rayhits, uint32_t count, uint32_t flags);
void *ZARVIK_intersect_addr();
void *ZARVIK_postIntersect_addr();
}

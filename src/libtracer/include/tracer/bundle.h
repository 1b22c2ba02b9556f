#pragma once
// Tracing many rays as one request: a bundle of nearly parallel rays woven together in one walk
// of the space partition, and a list of independent rays whose results are gathered per ray.

#include <stdint.h>
#include <tracer/application.h>
#include <tracer/export.h>
#include <zu/export.h>
#include <zu/list.h>

ZU_EXTERN_C_BEGIN

struct partition_bundle;

/// List element carrying one ray; a list head is an xrays whose ray carries nothing.
struct xrays {
    struct zu_list l;
    struct xray ray;
};

/// The request of rt_shootrays: the rays, the template application and the bundle callbacks.
struct ray_bundle {
    uint64_t reserved0;     ///< not used by these calls
    struct xrays rays;      ///< list head; every element is one ray to trace
    struct application ap;  ///< template for every ray
    /// Called when at least one ray hit; its result becomes `result`.
    int (*hit)(struct ray_bundle *bundle, struct partition_bundle *pb);
    /// Called when no ray hit; its result becomes `result`.
    int (*miss)(struct ray_bundle *bundle);
    uint64_t reserved1;  ///< not used by these calls
    void *uptr;          ///< the caller's; the call's partition_bundle while rt_shootrays runs
    int result;          ///< what rt_shootrays returned
};

/// The final partitions and finished segments of one ray of rt_shootrays.
struct partition_list {
    struct zu_list l;            ///< the list head's link carries ZU_LIST_HEAD_MAGIC
    struct application *ap;      ///< the per-ray application that produced it
    struct partition part_head;  ///< partition list head, magic PT_HD_MAGIC
    struct seg seg_head;         ///< segment list head, magic RT_SEG_MAGIC
};

/// The results of one rt_shootrays call.
struct partition_bundle {
    int32_t hits;                 ///< rays whose partition list was not empty
    int32_t misses;               ///< rays that missed or produced no partition
    struct partition_list *list;  ///< head of the hit rays' lists, latest first; null until a hit
    struct application *ap;       ///< the template application of the ray_bundle
};

/// Traces nrays nearly parallel rays as one walk along ap's a_ray (normally rays[0]) and calls
/// a_hit once with the partitions woven from every ray, or a_miss; returns a_return.
RT_EXPORT int rt_shootray_bundle(struct application *ap, struct xray *rays, int nrays);

/// Traces every ray of bundle->rays one after another and hands the gathered results to the
/// bundle's hit (when a ray hit) or miss callback; returns bundle->result.
RT_EXPORT int rt_shootrays(struct ray_bundle *bundle);

ZU_EXTERN_C_END

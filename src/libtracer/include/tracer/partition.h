#pragma once
// Partition records of a ray: taking them from and returning them to a thread's resource, and
// moving them within a partition list.

#include <tracer/application.h>
#include <tracer/export.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/magic.h>

ZU_EXTERN_C_BEGIN

struct resource;

/// Takes a partition from the resource: the first of its free list (its pt_seglist emptied) or
/// a new zero-filled one; segment and hit pointers, region, flips and overlap array are cleared.
RT_EXPORT struct partition *rt_pt_get(struct resource *resp);

/// Takes a partition as rt_pt_get does and copies into it the segment and hit pointers, region,
/// flips and pt_seglist entries of src; its overlap array stays null.
RT_EXPORT struct partition *rt_pt_copy(struct resource *resp, const struct partition *src);

/// Puts pp at the front of the resource's free list, freeing its overlap array.
RT_EXPORT void rt_pt_free(struct partition *pp, struct resource *resp);

ZU_EXTERN_C_END

/// Takes a cleared partition from the resource into p.
#define GET_PT_INIT(rtip, p, res) ((void)(rtip), (p) = rt_pt_get(res))

/// Takes a partition from the resource into p (cleared as by GET_PT_INIT).
#define GET_PT(rtip, p, res) ((void)(rtip), (p) = rt_pt_get(res))

/// Takes a partition into p holding a copy of in's boundaries, region, flips and segments.
#define COPY_PT(rtip, p, in, res) ((void)(rtip), (p) = rt_pt_copy((res), (in)))

/// Returns p to the resource's free list.
#define FREE_PT(p, res) rt_pt_free((p), (res))

/// Links partition new_p into its list right before old_p.
#define INSERT_PT(new_p, old_p) zu_list_insert((struct zu_list *)(old_p), (struct zu_list *)(new_p))

/// Links partition new_p into its list right after old_p.
#define APPEND_PT(new_p, old_p) zu_list_append((struct zu_list *)(old_p), (struct zu_list *)(new_p))

/// Takes partition p out of its list; both neighbours must exist.
#define DEQUEUE_PT(p)                            \
    do {                                         \
        ZU_ASSERT((p)->pt_forw && (p)->pt_back); \
        zu_list_dequeue((struct zu_list *)(p));  \
    } while (0)

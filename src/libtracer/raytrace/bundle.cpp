// Independent rays traced one after another with the single-ray shooter, each ray's final
// partitions and segments gathered into a partition_bundle for one bundle-level callback.

#include <string.h>
#include <tracer/bundle.h>
#include <tracer/partition.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/malloc.h>

namespace {

// Moves every partition of the list behind src to the empty list behind dst.
void move_partitions(struct partition *dst, struct partition *src) {
    if (src->pt_forw == src) return;
    dst->pt_forw = src->pt_forw;
    dst->pt_back = src->pt_back;
    dst->pt_forw->pt_back = dst;
    dst->pt_back->pt_forw = dst;
    src->pt_forw = src->pt_back = src;
}

// Moves every segment of the list behind src to the empty list behind dst.
void move_segments(struct seg *dst, struct seg *src) {
    if (ZU_LIST_IS_EMPTY(&src->l)) return;
    dst->l.forw = src->l.forw;
    dst->l.back = src->l.back;
    dst->l.forw->back = &dst->l;
    dst->l.back->forw = &dst->l;
    src->l.forw = src->l.back = &src->l;
}

// Per-ray hit callback: files the ray's partitions and segments in the call's partition_bundle.
int bundle_hit(struct application *ap, struct partition *PartHeadp, struct seg *segp) {
    auto *bundle = static_cast<struct partition_bundle *>(ap->a_uptr);
    if (PartHeadp->pt_forw == PartHeadp) {
        bundle->misses++;
        return 0;
    }
    bundle->hits++;

    if (!bundle->list) {
        bundle->list = static_cast<struct partition_list *>(
            zu_calloc(1, sizeof(struct partition_list), "struct partition_list"));
        ZU_LIST_INIT(&bundle->list->l);
    }
    ZU_ASSERT((void *)(&(bundle->list->l)) != (void *)NULL);

    auto *new_shotline = static_cast<struct partition_list *>(
        zu_calloc(1, sizeof(struct partition_list), "struct partition_list"));
    zu_list_init_magic(reinterpret_cast<struct zu_list *>(&new_shotline->part_head), PT_HD_MAGIC);
    zu_list_init_magic(&new_shotline->seg_head.l, RT_SEG_MAGIC);
    move_partitions(&new_shotline->part_head, PartHeadp);
    move_segments(&new_shotline->seg_head, segp);
    new_shotline->ap = ap;

    // Each element goes right after the head: the list runs from the latest hit back.
    zu_list_append(&bundle->list->l, &new_shotline->l);
    ZU_ASSERT((void *)(((struct zu_list *)(&(new_shotline->l)))->forw) != (void *)NULL);
    return 1;
}

// Per-ray miss callback.
int bundle_miss(struct application *ap) {
    auto *bundle = static_cast<struct partition_bundle *>(ap->a_uptr);
    bundle->misses++;
    return 0;
}

}  // namespace

extern "C" {

int rt_shootrays(struct ray_bundle *bundle) {
    struct application *tmpl = &bundle->ap;

    // What the template and the bundle looked like before; restored before returning.
    const struct xray saved_ray = tmpl->a_ray;
    auto *const saved_hit = tmpl->a_hit;
    auto *const saved_miss = tmpl->a_miss;
    void *const saved_uptr = tmpl->a_uptr;
    void *const saved_bundle_uptr = bundle->uptr;

    tmpl->a_purpose = "bundled ray";
    if (!tmpl->a_hit) tmpl->a_hit = bundle_hit;
    if (!tmpl->a_miss) tmpl->a_miss = bundle_miss;

    auto *pb = static_cast<struct partition_bundle *>(
        zu_calloc(1, sizeof(struct partition_bundle), "struct partition_bundle"));
    pb->ap = tmpl;
    bundle->uptr = pb;

    size_t nrays = 0;
    for (struct zu_list *lp = bundle->rays.l.forw; lp && lp != &bundle->rays.l; lp = lp->forw)
        nrays++;

    struct application *apps = nullptr;
    if (nrays > 0)
        apps = static_cast<struct application *>(
            zu_calloc(nrays, sizeof(struct application), "app rays"));

    size_t i = 0;
    for (struct zu_list *lp = bundle->rays.l.forw; lp && lp != &bundle->rays.l; lp = lp->forw) {
        auto *xr = reinterpret_cast<struct xrays *>(lp);
        struct application *ap = &apps[i++];
        *ap = *tmpl;
        ap->a_ray = xr->ray;
        ap->a_ray.magic = RT_RAY_MAGIC;
        ap->a_uptr = pb;
        ap->a_rt_i = tmpl->a_rt_i;
        ap->a_resource = tmpl->a_resource;
    }

    for (i = 0; i < nrays; i++) (void)rt_shootray(&apps[i]);

    if (bundle->hit && pb->hits > 0)
        bundle->result = bundle->hit(bundle, pb);
    else
        bundle->result = bundle->miss ? bundle->miss(bundle) : 0;

    // Hand every gathered segment and partition back to the resource that produced it.
    if (pb->list) {
        while (!ZU_LIST_IS_EMPTY(&pb->list->l)) {
            auto *pl = reinterpret_cast<struct partition_list *>(pb->list->l.forw);
            ZU_ASSERT((void *)(&(pl->l)) != (void *)NULL);
            struct resource *resp = pl->ap->a_resource;
            while (!ZU_LIST_IS_EMPTY(&pl->seg_head.l)) {
                auto *segp = reinterpret_cast<struct seg *>(pl->seg_head.l.forw);
                zu_list_dequeue(&segp->l);
                RT_FREE_SEG(segp, resp);
            }
            while (pl->part_head.pt_forw != &pl->part_head) {
                struct partition *pp = pl->part_head.pt_forw;
                ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
                zu_list_dequeue(reinterpret_cast<struct zu_list *>(pp));
                FREE_PT(pp, resp);
            }
            zu_list_dequeue(&pl->l);
            zu_free(pl, "free partition_list pl");
        }
        zu_free(pb->list, "free partition_list header");
    }
    zu_free(pb, "partition bundle");
    if (apps) zu_free(apps, "app rays");

    tmpl->a_ray = saved_ray;
    tmpl->a_hit = saved_hit;
    tmpl->a_miss = saved_miss;
    tmpl->a_uptr = saved_uptr;
    // The partition_bundle is gone: the bundle's user pointer gets its old value back rather
    // than keep pointing at freed memory.
    bundle->uptr = saved_bundle_uptr;
    return bundle->result;
}

}  // extern "C"

// Small services around the shooter: a shot that returns a detached copy of its partitions
// instead of calling back, and the ray counters of a resource and their totals in the instance.

#include <string.h>
#include <tracer/application.h>
#include <tracer/overlap.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/malloc.h>

namespace {

// A zero-filled hit holding only the magic, distance and surface number of src.
struct hit *copy_hit(const struct hit *src) {
    // Each call allocates a block of its own, so the entry and exit hits of a copied partition
    // share nothing with each other or with the shot's lists.
    auto *h = static_cast<struct hit *>(zu_calloc(1, sizeof(struct hit), "struct hit"));
    h->hit_magic = src->hit_magic;
    h->hit_dist = src->hit_dist;
    h->hit_surfno = src->hit_surfno;
    return h;
}

}  // namespace

extern "C" {

int rt_shootray_simple_hit(struct application *ap, struct partition *PartHeadp, struct seg *segs) {
    (void)segs;
    struct partition *first = nullptr;
    struct partition *prev = nullptr;
    // The source list is circular and ends back at its head. The copy has no head: its first
    // pt_back and last pt_forw stay null, so a reader walks it until null.
    for (struct partition *pp = PartHeadp->pt_forw; pp != PartHeadp; pp = pp->pt_forw) {
        auto *cp = static_cast<struct partition *>(
            zu_calloc(1, sizeof(struct partition), "struct partition"));
        cp->pt_magic = pp->pt_magic;
        cp->pt_regionp = pp->pt_regionp;
        cp->pt_inflip = pp->pt_inflip;
        cp->pt_outflip = pp->pt_outflip;
        cp->pt_inhit = copy_hit(pp->pt_inhit);
        cp->pt_outhit = copy_hit(pp->pt_outhit);
        cp->pt_back = prev;
        // For two partitions, the first copy becomes `first`, and the second is then linked as its
        // pt_forw with pt_back pointing to it.
        if (prev)
            prev->pt_forw = cp;
        else
            first = cp;
        prev = cp;
    }
    // a_uptr carries the chain back to rt_shootray_simple, which returns it. The caller owns the
    // partitions and their hits.
    ap->a_uptr = first;
    return 0;
}

int rt_shootray_simple_miss(struct application *ap) {
    // Without this a miss would hand back whatever a_uptr held before the shot.
    ap->a_uptr = nullptr;
    return 0;
}

struct partition *rt_shootray_simple(struct application *ap, const point_t origin,
                                     const vect_t direction) {
    // These three callbacks are put back after the shot. The ray's point and direction and a_uptr
    // are not, so a caller that needs their old values must keep them.
    auto saved_logoverlap = ap->a_logoverlap;
    auto saved_hit = ap->a_hit;
    auto saved_miss = ap->a_miss;
    ap->a_logoverlap = rt_silent_logoverlap;
    ap->a_hit = rt_shootray_simple_hit;
    ap->a_miss = rt_shootray_simple_miss;

    VMOVE(ap->a_ray.r_pt, origin);
    VMOVE(ap->a_ray.r_dir, direction);
    (void)rt_shootray(ap);

    ap->a_hit = saved_hit;
    ap->a_miss = saved_miss;
    ap->a_logoverlap = saved_logoverlap;
    return static_cast<struct partition *>(ap->a_uptr);
}

void rt_zero_res_stats(struct resource *resp) {
    ZU_CK_MAGIC(resp, RESOURCE_MAGIC, "struct resource");
    // Every counter that rt_add_res_stats adds must be cleared here, or the next call would add it
    // again.
    resp->re_nshootray = 0;
    resp->re_nmiss_model = 0;
    resp->re_shots = 0;
    resp->re_shot_hit = 0;
    resp->re_shot_miss = 0;
    resp->re_prune_solrpp = 0;
    resp->re_ndup = 0;
    resp->re_nempty_cells = 0;
    resp->re_piece_ndup = 0;
    resp->re_piece_shots = 0;
    resp->re_piece_shot_hit = 0;
    resp->re_piece_shot_miss = 0;
}

void rt_add_res_stats(struct rt_i *rtip, struct resource *resp) {
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    // A null resource stands for the library's own one.
    if (!resp) resp = &rt_uniresource;
    ZU_CK_MAGIC(resp, RESOURCE_MAGIC, "struct resource");

    rtip->stats.nrays += (uint64_t)resp->re_nshootray;
    rtip->stats.nmiss_model += (uint64_t)resp->re_nmiss_model;
    // Whole-solid and piece counts merge into one total: 10 shots and 4 piece shots add 14.
    rtip->stats.nshots += (uint64_t)(resp->re_shots + resp->re_piece_shots);
    rtip->stats.nmiss += (uint64_t)(resp->re_shot_miss + resp->re_piece_shot_miss);
    rtip->stats.nhits += (uint64_t)(resp->re_shot_hit + resp->re_piece_shot_hit);
    rtip->stats.nmiss_solid += (uint64_t)resp->re_prune_solrpp;
    rtip->stats.ndup += (uint64_t)(resp->re_ndup + resp->re_piece_ndup);
    rtip->stats.nempty_cells += (uint64_t)resp->re_nempty_cells;

    // Clearing after adding makes a second call add nothing. No lock is taken here, so threads
    // must not add to one instance at the same time.
    rt_zero_res_stats(resp);
}

}  // extern "C"

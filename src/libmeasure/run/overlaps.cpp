// Overlaps during a grid analysis run: which region keeps a partition claimed by two, and the
// list of overlapping region pairs.

#include <measure/analyze.h>

#include <string.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/semaphore.h>

extern "C" {

int analyze_overlap(struct application *ap, struct partition *pp, struct region *reg1,
                    struct region *reg2, struct partition *part_head) {
    if (!part_head) return 0;
    if (reg1->reg_aircode && !reg2->reg_aircode) return 2;
    if (!reg1->reg_aircode && reg2->reg_aircode) return 1;

    auto *s = static_cast<current_state *>(ap->a_uptr);
    const double depth = pp->pt_outhit->hit_dist - pp->pt_inhit->hit_dist;
    if (depth < s->overlap_tolerance) return 1;

    point_t pt;
    VJOIN1(pt, ap->a_ray.r_pt, pp->pt_inhit->hit_dist, ap->a_ray.r_dir);
    // sem_worker guards the pair list and the log's overlap lines.
    zu_semaphore_acquire(s->sem_worker);
    if (!(s->analysis_flags & ANALYZE_OVERLAPS)) {
        zu_vls_printf(&s->log, "overlap %s %s\n", reg1->reg_name, reg2->reg_name);
        zu_semaphore_release(s->sem_worker);
    } else {
        add_unique_pair(s->overlap_pairs, reg1, reg2, depth, pt);
        zu_semaphore_release(s->sem_worker);
        s->overlaps_callback(&ap->a_ray, pp, reg1, reg2, depth, s->overlaps_callback_data);
    }
    return 1;
}

struct region_pair *add_unique_pair(struct region_pair *list, struct region *r1,
                                    struct region *r2, double dist, const point_t pt) {
    region_pair *rp;
    ZU_LIST_FOR(rp, region_pair, &list->l) {
        if ((rp->r1 == r1 && rp->r2 == r2) || (rp->r1 == r2 && rp->r2 == r1)) {
            rp->count++;
            if (dist > rp->max_dist) {
                rp->max_dist = dist;
                VMOVE(rp->coord, pt);
            }
            return rp;
        }
    }

    auto *np = static_cast<region_pair *>(zu_calloc(1, sizeof(region_pair), "region_pair"));
    np->l.magic = ZU_LIST_HEAD_MAGIC;
    np->r1 = r1;
    np->r2 = r2;
    np->count = 1;
    np->max_dist = dist;
    VMOVE(np->coord, pt);
    list->max_dist += 1.0;

    // The list runs in descending order of the first region's name; a new pair goes before
    // existing equal names.
    struct zu_list *at = &list->l;
    for (struct zu_list *lp = list->l.forw; lp != &list->l; lp = lp->forw) {
        ZU_ASSERT(lp->forw && lp->back);
        auto *p = reinterpret_cast<region_pair *>(lp);
        if (strcmp(p->r1->reg_name, r1->reg_name) <= 0) {
            at = lp;
            break;
        }
    }
    zu_list_insert(at, &np->l);
    return np;
}

}  // extern "C"

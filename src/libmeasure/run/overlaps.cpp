// Overlaps during a grid analysis run: which region keeps a partition claimed by two, and the
// list of overlapping region pairs.

#include <measure/analyze.h>

#include <string.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/semaphore.h>

#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "run/run_private.h"

namespace {

// The pairs of a run's list by their two regions, lower address first: an overlap found
// again is counted without walking the list. Each run's index belongs to its list head.
struct PairKeyHash {
    size_t operator()(const std::pair<const region *, const region *> &k) const {
        return std::hash<const void *>()(k.first) * 31 + std::hash<const void *>()(k.second);
    }
};
using PairIndex =
    std::unordered_map<std::pair<const region *, const region *>, region_pair *, PairKeyHash>;

std::mutex index_lock;  // guards the registry of indexes, not the indexes themselves
std::map<const region_pair *, PairIndex> indexes;

std::pair<const region *, const region *> pair_key(const region *a, const region *b) {
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

PairIndex *index_of(const region_pair *list) {
    std::lock_guard<std::mutex> hold(index_lock);
    auto it = indexes.find(list);
    return it == indexes.end() ? nullptr : &it->second;
}

}  // namespace

void analyze_pair_index_open(struct region_pair *list) {
    std::lock_guard<std::mutex> hold(index_lock);
    indexes[list].clear();
}

void analyze_pair_index_close(struct region_pair *list) {
    std::lock_guard<std::mutex> hold(index_lock);
    indexes.erase(list);
}

void analyze_index_pair(struct region_pair *list, struct region_pair *pair) {
    if (PairIndex *idx = index_of(list)) (*idx)[pair_key(pair->r1, pair->r2)] = pair;
}

struct region_pair *analyze_indexed_pair(struct region_pair *list, const struct region *r1,
                                         const struct region *r2) {
    PairIndex *idx = index_of(list);
    if (!idx) return nullptr;
    auto it = idx->find(pair_key(r1, r2));
    return it == idx->end() ? nullptr : it->second;
}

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
        region_pair *known = analyze_indexed_pair(s->overlap_pairs, reg1, reg2);
        if (known) {
            known->count++;
            if (depth > known->max_dist) {
                known->max_dist = depth;
                VMOVE(known->coord, pt);
            }
        } else {
            analyze_index_pair(s->overlap_pairs,
                               add_unique_pair(s->overlap_pairs, reg1, reg2, depth, pt));
        }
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

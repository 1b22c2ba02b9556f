// Shooting arrays of rays in parallel: the generic worker, the solid partitions of each ray and
// the filter that keeps a record only when four rays around its own also pass through material.

#include <measure/rays.h>

#include <string.h>
#include <tracer/db.h>
#include <tracer/overlap.h>
#include <tracer/shoot.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/semaphore.h>

#include "rays/rays_private.h"

namespace {

// Shortest partition that counts, in millimetres.
constexpr double kMinLen = 0.5;

// Per-worker data of the solid partition search.
struct PartitionSearch {
    double min_len;
    minimal_partitions **slots;  // one per ray, shared; each written by the ray's worker
};

// Per-worker data of the filter.
struct FilterData {
    double min_len;
    int found;
    filter_ray_accessor_t ray_of;
    filter_flag_accessor_t valid_of;
    zu_ptbl *records;
};

// Makes two passes over the partitions: the first counts those long enough, to size the arrays,
// and the second fills them. Both must apply the same length test or the writes would not match
// the allocation. A ray with no partition long enough leaves its slot null.
int search_hit(struct application *ap, struct partition *part_head, struct seg *) {
    auto *st = static_cast<ray_worker_state *>(ap->a_uptr);
    auto *data = static_cast<PartitionSearch *>(st->data);
    int count = 0;
    // The difference of hit distances is a length in model units only when the ray direction is a
    // unit vector.
    for (partition *pp = part_head->pt_forw; pp != part_head; pp = pp->pt_forw)
        if (pp->pt_outhit->hit_dist - pp->pt_inhit->hit_dist > data->min_len) count++;
    if (!count) return 0;

    // The slot is chosen by the index that ray_worker stored just before the shot. Different rays
    // have different slots, so no lock is needed here.
    minimal_partitions *&slot = data->slots[st->current_index];
    if (slot) {
        zu_log("Huh??\n");
        zu_free(slot->hits, "minimal_partitions hits");
        zu_free(slot->gaps, "minimal_partitions gaps");
        zu_free(slot, "minimal_partitions");
    }
    auto *mp = static_cast<minimal_partitions *>(
        zu_calloc(1, sizeof(minimal_partitions), "minimal_partitions"));
    mp->index = st->current_index;
    // Copied by value, since the worker overwrites its application with the next ray while the
    // filter still needs this one.
    mp->ray = ap->a_ray;
    mp->hits = static_cast<fastf_t *>(
        zu_calloc((size_t)count * 2, sizeof(fastf_t), "minimal_partitions hits"));
    // A single hit has no gap, and gaps then stays null from the zeroed allocation.
    if (count > 1)
        mp->gaps = static_cast<fastf_t *>(
            zu_calloc((size_t)(count - 1) * 2, sizeof(fastf_t), "minimal_partitions gaps"));
    int h = 0, g = 0;
    double last_out = 0;
    // With a minimum of 0.5, partitions 0 to 10, 12 to 12.3 and 15 to 20 give hits {0, 10, 15, 20}
    // and gaps {10, 15}. The short partition is absorbed into the gap around it.
    for (partition *pp = part_head->pt_forw; pp != part_head; pp = pp->pt_forw) {
        const double in = pp->pt_inhit->hit_dist, out = pp->pt_outhit->hit_dist;
        if (out - in <= data->min_len) continue;
        // A gap is written when the next accepted hit begins, so nothing is recorded before the
        // first hit or after the last.
        if (h > 0) {
            mp->gaps[2 * g] = last_out;
            mp->gaps[2 * g + 1] = in;
            g++;
        }
        mp->hits[2 * h] = in;
        mp->hits[2 * h + 1] = out;
        h++;
        last_out = out;
    }
    mp->hit_cnt = count;
    mp->gap_cnt = count - 1;
    slot = mp;
    return 0;
}

// A side ray of the filter counts when one of its partitions is longer than the filter length.
int filter_side_hit(struct application *ap, struct partition *part_head, struct seg *) {
    auto *st = static_cast<ray_worker_state *>(ap->a_uptr);
    auto *data = static_cast<FilterData *>(st->data);
    for (partition *pp = part_head->pt_forw; pp != part_head; pp = pp->pt_forw) {
        // Measured between points instead of by hit distance, so the result holds whatever the
        // length of the direction vector.
        point_t in, out;
        VJOIN1(in, ap->a_ray.r_pt, pp->pt_inhit->hit_dist, ap->a_ray.r_dir);
        VJOIN1(out, ap->a_ray.r_pt, pp->pt_outhit->hit_dist, ap->a_ray.r_dir);
        if (DIST_PNT_PNT(in, out) > data->min_len) {
            // One long partition settles the side ray. The flag belongs to this worker, which
            // clears it before each shot.
            data->found = 1;
            return 0;
        }
    }
    return 0;
}

// Takes records in chunks and shoots four rays parallel to the record's own, at the corners of a
// square around it. The application is filled once and just its ray changes from shot to shot.
void filter_worker(int cpu, void *ptr) {
    auto *st = &static_cast<ray_worker_state *>(ptr)[cpu];
    auto *data = static_cast<FilterData *>(st->data);
    struct application ap;
    analyze_worker_application(&ap, st);
    // Small inputs yield a chunk size of 0. Without the fallback to 1 the shared index would not
    // advance and the loop would not end.
    const int step = st->step ? st->step : 1;
    const int count = (int)data->records->count;
    for (;;) {
        zu_semaphore_acquire(RT_SEM_WORKER);
        const int start = *st->next_index;
        *st->next_index = start + step;
        zu_semaphore_release(RT_SEM_WORKER);
        if (start >= count) return;
        // The second bound trims the last chunk: with 7 records and a step of 3 the chunks start
        // at 0, 3 and 6, and the last holds one record.
        for (int i = start; i < start + step && i < count; i++) {
            void *rec = data->records->buffer[i];
            const struct xray *r = data->ray_of(rec);
            vect_t d, p, q;
            VMOVE(d, r->r_dir);
            // p and q are unit vectors at right angles to the ray and to each other, so the
            // offsets below are true distances.
            zn_vec_perp(p, d);
            VUNITIZE(p);
            VCROSS(q, p, d);
            VUNITIZE(q);
            // With a minimum of 0.5 the offset is 0.25 along both p and q, which puts each side
            // ray about 0.354 from the original.
            const double o = data->min_len * 0.5;
            const double signs[4][2] = {{1, 1}, {-1, -1}, {-1, 1}, {1, -1}};
            int counted = 0;
            for (const auto &sg : signs) {
                VJOIN2(ap.a_ray.r_pt, r->r_pt, o * sg[0], p, o * sg[1], q);
                VMOVE(ap.a_ray.r_dir, d);
                // Must be cleared for each side ray: a miss does not touch the flag, so an earlier
                // hit would otherwise be counted again.
                data->found = 0;
                (void)rt_shootray(&ap);
                counted += data->found;
            }
            // The flag is set here but not cleared on failure, so records must arrive with it at
            // 0. Three side rays out of four are not enough.
            if (counted == 4) *data->valid_of(rec) = 1;
        }
    }
}

struct xray *mp_ray(void *rec) { return &static_cast<minimal_partitions *>(rec)->ray; }
int *mp_valid(void *rec) { return &static_cast<minimal_partitions *>(rec)->valid; }

}  // namespace

// Changes no state: a missed ray leaves a null slot in the partition search and a cleared flag in
// the filter.
int analyze_check_miss(struct application *ap) {
    ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    return 0;
}

// Overlaps add nothing to the partition search or the filter, both of which work from their hit
// handlers.
int analyze_check_overlap(struct application *ap, struct partition *, struct region *,
                          struct region *, struct partition *) {
    ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    return 0;
}

// The handlers, instance and resource are copied out of the state, so they must be set before this
// call. The state itself is reached through a_uptr, so later changes to its current index are seen
// by the handlers.
void analyze_worker_application(struct application *ap, struct ray_worker_state *st) {
    memset(ap, 0, sizeof(*ap));
    ap->a_magic = RT_APPLICATION_MAGIC;
    ap->a_hit = st->hit;
    ap->a_miss = st->miss;
    ap->a_overlap = st->overlap;
    ap->a_logoverlap = rt_silent_logoverlap;
    ap->a_rt_i = st->instance;
    ap->a_resource = st->resource;
    ap->a_uptr = st;
}

// A tenth of each CPU's share, so that workers return for more and uneven rays balance out. 1000
// rays on 4 CPUs give 250 and a chunk of 25, while 30 rays give 7 and a chunk of 0, which the
// workers raise to 1.
int analyze_chunk_size(size_t count, int ncpu) {
    return (int)((double)(count / (size_t)(ncpu > 0 ? ncpu : 1)) * 0.1);
}

extern "C" {

// Expects ptr to be an array of states indexed by cpu, whose entries share one next_index and
// describe the same rays. The state's own handlers decide what is recorded.
void ray_worker(int cpu, void *ptr) {
    auto *st = &static_cast<ray_worker_state *>(ptr)[cpu];
    struct application ap;
    analyze_worker_application(&ap, st);
    const int step = st->step ? st->step : 1;
    for (;;) {
        zu_semaphore_acquire(RT_SEM_WORKER);
        const int start = *st->next_index;
        *st->next_index = start + step;
        zu_semaphore_release(RT_SEM_WORKER);
        if (start < 0 || (size_t)start >= st->ray_count) return;
        for (int i = start; i < start + step && (size_t)i < st->ray_count; i++) {
            const fastf_t *r = st->rays + 6 * (size_t)i;
            VMOVE(ap.a_ray.r_pt, r);
            VMOVE(ap.a_ray.r_dir, r + 3);
            // Set before the shot because search_hit uses it to select the slot to fill.
            st->current_index = i;
            (void)rt_shootray(&ap);
        }
    }
}

// Sets the valid flag of records that pass and leaves the others as they were; it neither removes
// nor frees any. resp must hold ncpu + 1 initialized resources, and no other shooting may be using
// them meanwhile. An empty table is harmless, since the workers find no index below 0.
void filter_partitions(struct zu_ptbl *records, filter_ray_accessor_t ray_of,
                       filter_flag_accessor_t valid_of, struct rt_i *rtip, struct resource *resp,
                       int ncpu) {
    if (!rtip || !records || ncpu < 1) return;
    auto *states = static_cast<ray_worker_state *>(
        zu_calloc((size_t)ncpu + 1, sizeof(ray_worker_state), "filter states"));
    auto *data = static_cast<FilterData *>(
        zu_calloc((size_t)ncpu + 1, sizeof(FilterData), "filter data"));
    // A local can be shared here because the parallel call ends after its workers do, which also
    // allows the frees that follow it.
    int next = 0;
    const int step = analyze_chunk_size((size_t)records->count, ncpu);
    for (int i = 0; i <= ncpu; i++) {
        data[i].min_len = kMinLen;
        data[i].ray_of = ray_of;
        data[i].valid_of = valid_of;
        data[i].records = records;
        states[i].hit = filter_side_hit;
        states[i].miss = analyze_check_miss;
        states[i].overlap = analyze_check_overlap;
        states[i].instance = rtip;
        states[i].resource = &resp[i];
        states[i].step = step;
        states[i].next_index = &next;
        states[i].data = &data[i];
    }
    zu_parallel(filter_worker, (size_t)ncpu, states);
    zu_free(data, "filter data");
    zu_free(states, "filter states");
}

// Returns 0 for unusable arguments, -1 when the object cannot be loaded and otherwise the size of
// results, including entries it already held. Records added to results belong to the caller, along
// with their hits and gaps arrays.
int analyze_get_solid_partitions(struct zu_ptbl *results, struct ray_worker_state *given,
                                 const fastf_t *rays, size_t ray_cnt, struct db_i *dbip,
                                 const char *obj, const struct zn_tol *tol, int ncpu,
                                 int filter) {
    if (!results || !rays || !ray_cnt || !dbip || !obj || !tol || ncpu < 1) return 0;

    // States passed in must number ncpu + 1 and already have a prepared instance and resources,
    // because obj is loaded just for states made here. Their handlers, rays, step and data are
    // overwritten below.
    ray_worker_state *states = given;
    resource *resp = nullptr;
    struct rt_i *rtip = nullptr;
    if (!given) {
        states = static_cast<ray_worker_state *>(
            zu_calloc((size_t)ncpu + 1, sizeof(ray_worker_state), "ray worker states"));
        resp = static_cast<resource *>(
            zu_calloc((size_t)ncpu + 1, sizeof(resource), "ray worker resources"));
        rtip = rt_i_create(dbip);
        for (int i = 0; i <= ncpu; i++) {
            rt_init_resource(&resp[i], i, rtip);
            states[i].instance = rtip;
            states[i].resource = &resp[i];
        }
    }
    // Frees what this call created and leaves the caller's instance, resources and states alone.
    auto release = [&]() {
        if (given) return;
        rt_i_destroy(rtip);
        for (int i = 0; i <= ncpu; i++) rt_clean_resource_basic(nullptr, &resp[i]);
        zu_free(resp, "ray worker resources");
        zu_free(states, "ray worker states");
    };
    if (!given) {
        if (rt_gettree(rtip, obj) < 0) {
            release();
            return -1;
        }
        rt_prep_parallel(rtip, ncpu);
    }

    auto *slots = static_cast<minimal_partitions **>(
        zu_calloc(ray_cnt, sizeof(minimal_partitions *), "solid partition slots"));
    auto *data = static_cast<PartitionSearch *>(
        zu_calloc((size_t)ncpu + 1, sizeof(PartitionSearch), "solid partition data"));
    int next = 0;
    const int step = analyze_chunk_size(ray_cnt, ncpu);
    for (int i = 0; i <= ncpu; i++) {
        data[i].min_len = kMinLen;
        data[i].slots = slots;
        states[i].hit = search_hit;
        states[i].miss = analyze_check_miss;
        states[i].overlap = analyze_check_overlap;
        states[i].step = step;
        states[i].next_index = &next;
        // The cast is needed because the state's field is not const; ray_worker only reads through
        // it.
        states[i].rays = const_cast<fastf_t *>(rays);
        states[i].ray_count = ray_cnt;
        states[i].data = &data[i];
    }
    zu_parallel(ray_worker, (size_t)ncpu, states);

    zu_ptbl found;
    zu_ptbl_init(&found, 64, "solid partitions");
    // Collecting by slot puts the records in ray order, whichever worker found them first.
    for (size_t i = 0; i < ray_cnt; i++)
        if (slots[i]) zu_ptbl_ins(&found, slots[i]);
    if (filter) {
        // The first state's resource is passed as the base of an array, so the resources of
        // supplied states must lie next to each other in cpu order.
        filter_partitions(&found, mp_ray, mp_valid, states[0].instance, states[0].resource, ncpu);
    } else {
        for (int64_t i = 0; i < found.count; i++)
            static_cast<minimal_partitions *>(found.buffer[i])->valid = 1;
    }
    // Records that the filter leaves invalid are released here.
    for (int64_t i = 0; i < found.count; i++) {
        auto *mp = static_cast<minimal_partitions *>(found.buffer[i]);
        if (mp->valid) {
            zu_ptbl_ins(results, mp);
        } else {
            zu_free(mp->hits, "minimal_partitions hits");
            zu_free(mp->gaps, "minimal_partitions gaps");
            zu_free(mp, "minimal_partitions");
        }
    }
    // Drops the table's own storage. The records have by now been moved to results or freed.
    zu_ptbl_free(&found);
    zu_free(data, "solid partition data");
    zu_free(slots, "solid partition slots");
    release();
    return (int)results->count;
}

}  // extern "C"

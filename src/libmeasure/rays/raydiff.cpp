// Ray differencing: the segments that the same three ray grids find in only one of two objects,
// and where the two overlap.

#include <measure/grid.h>
#include <measure/rays.h>

#include <string.h>
#include <tracer/db.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/env.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>

#include "rays/rays_private.h"

namespace {

// Segments this short or shorter are not recorded.
constexpr double kMinLen = 0.5;

// Each worker appends to tables of its own, so the handlers need no lock; the tables are merged
// after the shooting is over.
struct DiffWorker {
    double min_len;
    int have_diffs;
    char *left_name;
    char *right_name;
    zu_ptbl left;
    zu_ptbl both;
    zu_ptbl right;
};

// Zeroed allocation leaves valid at 0, the starting value the filter relies on. The ray is copied
// because the application is reused for the next shot.
diff_seg *new_seg(const point_t in, const point_t out, const struct xray *ray) {
    auto *d = static_cast<diff_seg *>(zu_calloc(1, sizeof(diff_seg), "diff_seg"));
    VMOVE(d->in_pt, in);
    VMOVE(d->out_pt, out);
    d->ray = *ray;
    return d;
}

// True when the region path, after its leading '/', begins with the object name.
bool region_of(const struct region *regp, const char *name) {
    const char *rn = regp->reg_name ? regp->reg_name : "";
    if (*rn == '/') rn++;
    return !strncmp(rn, name, strlen(name));
}

// Files each long enough partition under the object whose name its region matches. Left is tried
// first, so a region matching both names goes to left, and one matching neither is dropped.
int diff_hit(struct application *ap, struct partition *part_head, struct seg *) {
    auto *st = static_cast<ray_worker_state *>(ap->a_uptr);
    auto *w = static_cast<DiffWorker *>(st->data);
    for (partition *pp = part_head->pt_forw; pp != part_head; pp = pp->pt_forw) {
        point_t in, out;
        VJOIN1(in, ap->a_ray.r_pt, pp->pt_inhit->hit_dist, ap->a_ray.r_dir);
        VJOIN1(out, ap->a_ray.r_pt, pp->pt_outhit->hit_dist, ap->a_ray.r_dir);
        // A segment of exactly 0.5 is dropped; one of 0.51 is kept.
        if (DIST_PNT_PNT(in, out) <= w->min_len) continue;
        w->have_diffs = 1;
        if (region_of(pp->pt_regionp, w->left_name))
            zu_ptbl_ins(&w->left, new_seg(in, out, &ap->a_ray));
        else if (region_of(pp->pt_regionp, w->right_name))
            zu_ptbl_ins(&w->right, new_seg(in, out, &ap->a_ray));
    }
    return 0;
}

// Records the stretch covered by the overlap partition. The regions involved are not looked at,
// and valid stays 0 because the gathering step does not test it for this table.
int diff_overlap(struct application *ap, struct partition *pp, struct region *,
                 struct region *, struct partition *) {
    auto *st = static_cast<ray_worker_state *>(ap->a_uptr);
    auto *w = static_cast<DiffWorker *>(st->data);
    point_t in, out;
    VJOIN1(in, ap->a_ray.r_pt, pp->pt_inhit->hit_dist, ap->a_ray.r_dir);
    VJOIN1(out, ap->a_ray.r_pt, pp->pt_outhit->hit_dist, ap->a_ray.r_dir);
    if (DIST_PNT_PNT(in, out) > w->min_len) zu_ptbl_ins(&w->both, new_seg(in, out, &ap->a_ray));
    return 0;
}

struct xray *seg_ray(void *rec) { return &static_cast<diff_seg *>(rec)->ray; }
int *seg_valid(void *rec) { return &static_cast<diff_seg *>(rec)->valid; }

char *copy_name(const char *s) {
    char *c = static_cast<char *>(zu_malloc(strlen(s) + 1, "raydiff name"));
    strcpy(c, s);
    return c;
}

// The clock counts microseconds, hence the division: 2500000 elapsed gives 2.5 seconds.
double seconds_since(int64_t t) { return (double)(zu_gettime() - t) / 1e6; }

// Allocated on the heap because the table is handed to the caller and freed in
// analyze_raydiff_results_free.
zu_ptbl *new_table(const char *label) {
    auto *t = static_cast<zu_ptbl *>(zu_calloc(1, sizeof(zu_ptbl), label));
    zu_ptbl_init(t, 64, label);
    return t;
}

// Frees the segments but leaves their stale pointers in the table, so the table must be discarded
// afterwards.
void free_segs(zu_ptbl *t) {
    for (int64_t i = 0; i < t->count; i++) zu_free(t->buffer[i], "diff_seg");
}

}  // namespace

extern "C" {

// Returns 1 when a left or right segment survives, 0 when none does or an argument is unusable,
// and -1 when either object cannot be loaded. Overlaps alone do not make it 1. With a null results
// pointer the answer is still computed and the segments are freed. On -1 or unusable arguments
// *results is not written.
int analyze_raydiff(struct analyze_raydiff_results **results, struct db_i *dbip,
                    const char *left, const char *right, struct zn_tol *tol, int solidcheck) {
    if (!dbip || !left || !right || !tol) return 0;
    const int ncpu = zu_avail_cpus();
    if (ncpu < 1) return 0;

    // The arrays have ncpu + 1 entries to match the loops below, which run from 0 to ncpu
    // inclusive.
    auto *states = static_cast<ray_worker_state *>(
        zu_calloc((size_t)ncpu + 1, sizeof(ray_worker_state), "raydiff states"));
    auto *workers =
        static_cast<DiffWorker *>(zu_calloc((size_t)ncpu + 1, sizeof(DiffWorker), "raydiff data"));
    auto *resp = static_cast<resource *>(
        zu_calloc((size_t)ncpu + 1, sizeof(resource), "raydiff resources"));

    int64_t start = zu_gettime();
    struct rt_i *rtip = rt_i_create(dbip);
    int next = 0;
    for (int i = 0; i <= ncpu; i++) {
        rt_init_resource(&resp[i], i, rtip);
        DiffWorker &w = workers[i];
        w.min_len = kMinLen;
        w.left_name = copy_name(left);
        w.right_name = copy_name(right);
        zu_ptbl_init(&w.left, 64, "left solid hits");
        zu_ptbl_init(&w.both, 64, "hits on both solids");
        zu_ptbl_init(&w.right, 64, "right solid hits");
        states[i].instance = rtip;
        states[i].resource = &resp[i];
        states[i].hit = diff_hit;
        states[i].miss = analyze_check_miss;
        states[i].overlap = diff_overlap;
        // All states point at this one counter, which is how the workers divide the rays among
        // themselves.
        states[i].next_index = &next;
        states[i].data = &w;
    }
    // Declared ahead of release, which captures it by reference and so frees whatever the grid
    // call stores in it later.
    fastf_t *rays = nullptr;
    // The flag says who owns the segments: true while they still sit in the worker tables, false
    // once the gathering loops have moved or freed every one.
    auto release = [&](bool free_segments) {
        for (int i = 0; i <= ncpu; i++) {
            DiffWorker &w = workers[i];
            if (free_segments) {
                free_segs(&w.left);
                free_segs(&w.both);
                free_segs(&w.right);
            }
            zu_ptbl_free(&w.left);
            zu_ptbl_free(&w.both);
            zu_ptbl_free(&w.right);
            zu_free(w.left_name, "raydiff name");
            zu_free(w.right_name, "raydiff name");
        }
        if (rays) zu_free(rays, "bbox rays");
        rt_i_destroy(rtip);
        for (int i = 0; i <= ncpu; i++) rt_clean_resource_basic(nullptr, &resp[i]);
        zu_free(resp, "raydiff resources");
        zu_free(workers, "raydiff data");
        zu_free(states, "raydiff states");
    };

    if (rt_gettree(rtip, left) < 0 || rt_gettree(rtip, right) < 0) {
        release(true);
        return -1;
    }
    rt_prep_parallel(rtip, ncpu);
    zu_log("prep time: %.1f\n", seconds_since(start));

    long count = analyze_get_bbox_rays(&rays, rtip->rti_model_min, rtip->rti_model_max, tol);
    // A negative count is treated as no rays, so the call goes on to return empty tables and 0.
    if (count < 0) count = 0;
    const int step = analyze_chunk_size((size_t)count, ncpu);
    // These fields have to wait until now, since the ray grid is built from model bounds that
    // exist only after prep.
    for (int i = 0; i <= ncpu; i++) {
        states[i].rays = rays;
        states[i].ray_count = (size_t)count;
        states[i].step = step;
    }
    start = zu_gettime();
    if (count > 0) zu_parallel(ray_worker, (size_t)ncpu, states);

    // Without the solid check every left and right segment counts. Setting the flag by hand lets
    // the gathering loops below serve both cases.
    if (!solidcheck) {
        for (int i = 0; i <= ncpu; i++) {
            for (int64_t k = 0; k < workers[i].left.count; k++)
                static_cast<diff_seg *>(workers[i].left.buffer[k])->valid = 1;
            for (int64_t k = 0; k < workers[i].right.count; k++)
                static_cast<diff_seg *>(workers[i].right.buffer[k])->valid = 1;
        }
    } else {
        // Each call is itself parallel, so the tables are taken one after another, and they can
        // reuse the same resources because the main shooting has finished. Overlap segments are
        // not filtered.
        for (int i = 0; i <= ncpu; i++) {
            filter_partitions(&workers[i].left, seg_ray, seg_valid, rtip, resp, ncpu);
            filter_partitions(&workers[i].right, seg_ray, seg_valid, rtip, resp, ncpu);
        }
    }
    zu_log("rt time: %.1f\n", seconds_since(start));

    analyze_raydiff_results *res = nullptr;
    // When the caller gave a pointer, all three tables are created even if they stay empty.
    if (results) {
        res = static_cast<analyze_raydiff_results *>(
            zu_calloc(1, sizeof(analyze_raydiff_results), "raydiff results"));
        res->left = new_table("init left");
        res->right = new_table("init right");
        res->both = new_table("init both");
        *results = res;
    }

    // Gather the segments; those that the filter left invalid are released.
    int result = 0;
    for (int i = 0; i <= ncpu; i++) {
        DiffWorker &w = workers[i];
        for (int64_t k = 0; k < w.left.count; k++) {
            auto *d = static_cast<diff_seg *>(w.left.buffer[k]);
            if (d->valid) {
                result = 1;
                if (res) {
                    zu_ptbl_ins(res->left, d);
                    // Skips the free below, because the segment now belongs to the result table.
                    continue;
                }
            }
            // Reached by invalid segments, and by valid ones when there is no result to hold them.
            zu_free(d, "diff_seg");
        }
        // Overlaps are passed on whatever their valid flag and do not influence the return value.
        for (int64_t k = 0; k < w.both.count; k++) {
            if (res)
                zu_ptbl_ins(res->both, w.both.buffer[k]);
            else
                zu_free(w.both.buffer[k], "diff_seg");
        }
        for (int64_t k = 0; k < w.right.count; k++) {
            auto *d = static_cast<diff_seg *>(w.right.buffer[k]);
            if (d->valid) {
                result = 1;
                if (res) {
                    zu_ptbl_ins(res->right, d);
                    continue;
                }
            }
            zu_free(d, "diff_seg");
        }
    }
    // Passing true here would free segments a second time, including those just handed to the
    // caller.
    release(false);
    return result;
}

// Undoes what a successful analyze_raydiff handed out. Null results and null tables are accepted.
void analyze_raydiff_results_free(struct analyze_raydiff_results *results) {
    if (!results) return;
    zu_ptbl *tables[3] = {results->left, results->right, results->both};
    for (zu_ptbl *t : tables) {
        if (!t) continue;
        // The segments go first, as their pointers are found through the table's buffer, which the
        // next call releases.
        free_segs(t);
        zu_ptbl_free(t);
        zu_free(t, "raydiff table");
    }
    zu_free(results, "raydiff results");
}

}  // extern "C"

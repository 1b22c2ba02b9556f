// The inside test: whether one object lies entirely inside another, judged ray by ray over
// three axis-aligned grids.

#include <measure/grid.h>
#include <measure/rays.h>

#include <math.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/overlap.h>
#include <tracer/pattern.h>
#include <tracer/shoot.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/semaphore.h>

namespace {

// Per-ray counters: partitions of the outer object, of the inner one, and overlaps.
struct RayCounts {
    int outer;
    int inner;
    int overlap;
};

// One instance is shared by the workers. They just read it, apart from next, which is advanced
// under the semaphore, and counts, where a worker writes the slot of the ray it has claimed.
struct InsideRun {
    struct rt_i *rtip;
    resource *resp;
    char *outer_name;
    char *inner_name;
    // Six numbers per ray, point first and then direction: ray 2 has its point at elements 12 to
    // 14 and its direction at 15 to 17.
    const fastf_t *rays;
    size_t ray_cnt;
    RayCounts *counts;
    int next;  // next ray to take, under RT_SEM_WORKER
};

// Per-worker application data: the run and the index of the ray being shot.
struct InsideShot {
    InsideRun *run;
    size_t index;
};

// A path such as /hull/r1 matches the name hull, since the slash is skipped and just the first
// strlen(name) characters are compared. A null region name is treated as empty.
bool region_of(const struct region *regp, const char *name) {
    const char *rn = regp->reg_name ? regp->reg_name : "";
    if (*rn == '/') rn++;
    return !strncmp(rn, name, strlen(name));
}

// Adds to the counters of the current ray with no length threshold, so even a sliver of the inner
// object registers. The outer name is tried first, so a region matching both names counts as
// outer.
int inside_hit(struct application *ap, struct partition *part_head, struct seg *) {
    auto *shot = static_cast<InsideShot *>(ap->a_uptr);
    RayCounts &c = shot->run->counts[shot->index];
    for (partition *pp = part_head->pt_forw; pp != part_head; pp = pp->pt_forw) {
        if (region_of(pp->pt_regionp, shot->run->outer_name))
            c.outer++;
        else if (region_of(pp->pt_regionp, shot->run->inner_name))
            c.inner++;
    }
    return 0;
}

int inside_overlap(struct application *ap, struct partition *, struct region *, struct region *,
                   struct partition *) {
    auto *shot = static_cast<InsideShot *>(ap->a_uptr);
    shot->run->counts[shot->index].overlap++;
    return 0;
}

int inside_miss(struct application *ap) {
    ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    return 0;
}

void inside_worker(int cpu, void *ptr) {
    auto *run = static_cast<InsideRun *>(ptr);
    InsideShot shot = {run, 0};
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_APPLICATION_MAGIC;
    ap.a_rt_i = run->rtip;
    ap.a_resource = &run->resp[cpu];
    ap.a_logoverlap = rt_silent_logoverlap;
    ap.a_hit = inside_hit;
    ap.a_miss = inside_miss;
    ap.a_overlap = inside_overlap;
    ap.a_uptr = &shot;
    for (;;) {
        zu_semaphore_acquire(RT_SEM_WORKER);
        // Reading and advancing must happen as one step, or two workers could take the same ray
        // and both write its counters.
        const size_t i = (size_t)run->next++;
        zu_semaphore_release(RT_SEM_WORKER);
        if (i >= run->ray_cnt) return;
        // The handlers find their counters through shot, so the index has to be set before the ray
        // is shot.
        shot.index = i;
        VMOVE(ap.a_ray.r_pt, run->rays + 6 * i);
        VMOVE(ap.a_ray.r_dir, run->rays + 6 * i + 3);
        (void)rt_shootray(&ap);
    }
}

char *copy_name(const char *s) {
    char *c = static_cast<char *>(zu_malloc(strlen(s) + 1, "inside name"));
    strcpy(c, s);
    return c;
}

}  // namespace

// Returns 1 when no ray speaks against containment. A 0 also stands for null arguments, a tree
// that fails to load or an empty grid, so the caller cannot tell these from a real negative.
extern "C" int analyze_obj_inside(struct db_i *dbip, const char *outside, const char *inside,
                                  fastf_t ttol) {
    if (!dbip || !outside || !inside) return 0;
    const fastf_t spacing = ttol > 0 ? ttol : 0.0005;
    const int ncpu = zu_avail_cpus();

    InsideRun run;
    memset(&run, 0, sizeof(run));
    run.rtip = rt_i_create(dbip);
    run.resp = static_cast<resource *>(
        zu_calloc((size_t)ncpu + 1, sizeof(resource), "inside resources"));
    for (int i = 0; i <= ncpu; i++) rt_init_resource(&run.resp[i], i, run.rtip);
    run.outer_name = copy_name(outside);
    run.inner_name = copy_name(inside);
    fastf_t *rays = nullptr;

    int result = 0;
    // Both trees go into one instance so that each ray meets both objects at once.
    if (rt_gettree(run.rtip, outside) >= 0 && rt_gettree(run.rtip, inside) >= 0) {
        rt_prep_parallel(run.rtip, 1);
        struct zn_tol tol = {ZN_TOL_MAGIC, spacing, spacing * spacing, 1e-6, 1 - 1e-6};
        const long n = analyze_get_bbox_rays(&rays, run.rtip->rti_model_min,
                                             run.rtip->rti_model_max, &tol);
        if (n > 0) {
            run.rays = rays;
            run.ray_cnt = (size_t)n;
            run.counts = static_cast<RayCounts *>(
                zu_calloc((size_t)n, sizeof(RayCounts), "inside counters"));
            zu_parallel(inside_worker, (size_t)ncpu, &run);
            result = 1;
            for (size_t i = 0; i < run.ray_cnt; i++) {
                const RayCounts &c = run.counts[i];
                // A ray with 2 outer partitions, 1 overlap and no inner one passes. One inner
                // partition fails it, and so does an overlap with no outer partition. A ray that
                // met nothing keeps its zeroed counters and passes.
                if (c.inner || (c.overlap && !c.outer)) {
                    result = 0;
                    break;
                }
            }
            zu_free(run.counts, "inside counters");
        }
    }

    if (rays) zu_free(rays, "bbox rays");
    rt_i_destroy(run.rtip);
    for (int i = 0; i <= ncpu; i++) rt_clean_resource_basic(nullptr, &run.resp[i]);
    zu_free(run.resp, "inside resources");
    zu_free(run.outer_name, "inside name");
    zu_free(run.inner_name, "inside name");
    return result;
}

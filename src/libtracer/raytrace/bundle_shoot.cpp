// The bundle shooter: one walk of the space partition along a main ray, every solid met on the
// walk shot with every ray of the bundle, all segments woven into one partition list and handed
// to the application's callbacks once.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/boolweave.h>
#include <tracer/bundle.h>
#include <tracer/cut.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/partition.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <zn/vmath.h>
#include <zu/bitv.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zv/plot3.h>

#include "raytrace_private.h"
#include "shoot_private.h"

namespace {

using namespace rt_shoot;

// Direction components of at most this magnitude count as zero.
constexpr double kDirEpsilon = 1e-39;
// Tolerance of the debug check of the main direction's length.
constexpr double kDirLengthTol = 1e-4;
// Initial value of the walk's printed-only distances.
constexpr double kDebugPlaceholder = -99.0;

// The same mask guards the log lines at the start and the end of a bundle, so that the indent
// added by the one is taken back by the other.
constexpr unsigned int kTraceBits =
    RT_DEBUG_ALLRAYS | RT_DEBUG_ALLHITS | RT_DEBUG_SHOOT | RT_DEBUG_PARTITION;

// Shoots the solids of one cell that the walk has not met yet with every ray of the bundle,
// appending the segments (distances from each ray's own start) to the waiting list.
void shoot_cell_bundle(const union cutter *cutp, struct rt_shootray_status *ss, struct xray *rays,
                       int nrays, struct zu_bitv *solidbits, struct seg *new_segs,
                       struct seg *waiting, unsigned int debug_shoot) {
    struct application *ap = ss->ap;
    struct resource *resp = ap->a_resource;
    // Runs from the last solid to the first; testing before decrementing keeps the unsigned index
    // from wrapping when the count is 0.
    for (size_t i = cutp->bn.box_count; i-- > 0;) {
        struct soltab *stp = cutp->bn.bn_list[i];
        ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");

        // Every ray meets the solid in the first cell that lists it.
        if (zu_bitv_test(solidbits, (size_t)stp->st_bit)) {
            resp->re_ndup++;
            continue;
        }
        // Set before shooting and whatever the outcome, so a solid missed by all rays is not tried
        // again in a later cell. This only works because the loop below shoots all the rays at
        // once.
        zu_bitv_set(solidbits, (size_t)stp->st_bit);

        for (int r = 0; r < nrays; r++) {
            struct xray shot = rays[r];
            // Works on a copy whose start is moved dist_corr along this ray. The caller's record
            // stays unchanged, and the distances found must have dist_corr added back later.
            VJOIN1(shot.r_pt, rays[r].r_pt, ss->dist_corr, rays[r].r_dir);

            if (stp->st_meth->ft_use_rpp) {
                // The bundle's rays count as parallel to the main ray for the box test.
                if (!rt_in_rpp(&shot, ss->inv_dir, stp->st_min, stp->st_max)) {
                    if (debug_shoot) zu_log("rpp miss %s by ray %d\n", solid_name(stp), r);
                    resp->re_prune_solrpp++;
                    continue;
                }
                // r_max counts from the moved start, so dist_corr is added to compare from the
                // ray's own start. Without that, a box ahead of the ray could be taken for one
                // behind it.
                if (ss->dist_corr + shot.r_max < BACKING_DIST) {
                    if (debug_shoot)
                        zu_log("rpp skip %s, dist_corr=%g, r_max=%g, by ray %d\n", solid_name(stp),
                               ss->dist_corr, shot.r_max, r);
                    resp->re_prune_solrpp++;
                    continue;
                }
            }

            if (debug_shoot) zu_log("shooting %s with ray %d\n", solid_name(stp), r);
            resp->re_shots++;
            // Each shot starts with an empty list, so what is drained below comes from this solid
            // and this ray alone.
            ZU_LIST_INIT(&new_segs->l);
            // A solid type without a shot function counts as a miss; the null test has to come
            // first.
            if (!stp->st_meth->ft_shot || stp->st_meth->ft_shot(stp, &shot, ap, new_segs) <= 0) {
                resp->re_shot_miss++;
                continue;
            }
            while (!ZU_LIST_IS_EMPTY(&new_segs->l)) {
                auto *segp = reinterpret_cast<struct seg *>(new_segs->l.forw);
                zu_list_dequeue(&segp->l);
                // Undoes the moved start: with dist_corr 100, a hit at 3 becomes 103. This must
                // happen before weaving, which compares distances from solids shot in different
                // cells and so with different corrections.
                segp->seg_in.hit_dist += ss->dist_corr;
                segp->seg_out.hit_dist += ss->dist_corr;
                // The callback tells the rays apart by the bundle's own record, not the copy.
                segp->seg_in.hit_rayp = &rays[r];
                segp->seg_out.hit_rayp = &rays[r];
                zu_list_insert(&waiting->l, &segp->l);
            }
            resp->re_shot_hit++;
        }
    }
}

}  // namespace

extern "C" {

// Only the main ray ap->a_ray chooses the cells, so a solid is shot if a cell on that ray's path
// lists it; the other rays should run close to it. Segments of all rays share one partition list
// ordered by distance. Exactly one of a_hit and a_miss is called, if set, and its value is
// returned; a null callback gives 0.
int rt_shootray_bundle(struct application *ap, struct xray *rays, int nrays) {
    if (ap->a_zero1 || ap->a_zero2) zu_bomb("corrupt application struct");
    if (ap->a_magic == 0)
        ap->a_magic = RT_APPLICATION_MAGIC;
    else
        ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    if (ap->a_ray.magic == 0)
        ap->a_ray.magic = RT_RAY_MAGIC;
    else
        ZU_CK_MAGIC(&ap->a_ray, RT_RAY_MAGIC, "struct xray");
    if (!ap->a_resource) ap->a_resource = &rt_uniresource;
    struct rt_i *rtip = ap->a_rt_i;
    struct resource *resp = ap->a_resource;
    ZU_CK_MAGIC(resp, RESOURCE_MAGIC, "struct resource");
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    // With no rays the walk still runs but shoots nothing, so the bundle ends as a miss.
    if (nrays < 0) nrays = 0;

    // The SHOOT tests of the walk use the debug word as it was when the bundle started.
    const unsigned int debug_shoot = rt_debug & RT_DEBUG_SHOOT;

    if (rt_debug & kTraceBits) {
        zu_log_indent_delta(2);
        zu_log("\n**********shootray_bundle cpu=%d  %d, %d lvl=%d (%s)\n", resp->re_cpu, ap->a_x,
               ap->a_y, ap->a_level, ap->a_purpose ? ap->a_purpose : "?");
        zu_log("Pnt (%g, %g, %g) a_onehit=%d\n", ap->a_ray.r_pt[0], ap->a_ray.r_pt[1],
               ap->a_ray.r_pt[2], ap->a_onehit);
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Dir", ap->a_ray.r_dir[0], ap->a_ray.r_dir[1],
                ap->a_ray.r_dir[2]);
    }

    // Must precede every use of the model box, the solid count and the cut tree below, since
    // preparation sets them up.
    if (rtip->rti_needprep) rt_prep_parallel(rtip, 1);

    struct seg new_segs, waiting_segs, finished_segs;
    init_seg_head(&new_segs);
    init_seg_head(&waiting_segs);
    init_seg_head(&finished_segs);
    struct partition initial_part, final_part;
    init_part_head(&initial_part);
    init_part_head(&final_part);
    // These heads live on this function's stack, so the pointers stored in ap are good only until
    // it returns.
    ap->a_finished_segs_hdp = &finished_segs;
    ap->a_final_part_hdp = &final_part;

    // A null free-list link shows that the resource was never initialised. This has to be settled
    // before the bit vector, region table or any partition is taken from it.
    if (resp->re_partitions.forw == nullptr) {
        zu_log("rt_shootray_bundle() resp=%p uninitialized, fixing it\n", (void *)resp);
        rt_init_resource(resp, resp->re_cpu, rtip);
        ZU_ASSERT(ZU_PTBL_GET(&rtip->rti_resources, resp->re_cpu) != NULL);
    }

    // One bit per solid, indexed by st_bit, so it is sized after preparation has fixed the number
    // of solids.
    struct zu_bitv *solidbits = rt_get_solidbitv((size_t)rtip->stats.nsolids, resp);
    struct zu_ptbl *regiontable = take_region_table(resp, "rt_shootray_bundle() regionbits ptbl");

    // A unit main direction is a precondition; the length is checked and corrected only while some
    // debug bit is set. The test uses the squared length: a length of 0.009 gives 0.000081, which
    // is below 0.0001 and stops the run.
    if (rt_debug) {
        const double s = MAGSQ(ap->a_ray.r_dir);
        if (-kDirLengthTol < s && s < kDirLengthTol)
            zu_bomb("rt_shootray_bundle:  zero length dir vector\n");
        if (!(-kDirLengthTol < s - 1.0 && s - 1.0 < kDirLengthTol)) {
            zu_log("rt_shootray_bundle: non-unit dir vect (x%d y%d lvl%d)\n", ap->a_x, ap->a_y,
                   ap->a_level);
            const double len = sqrt(s);
            for (int k = 0; k < 3; k++) ap->a_ray.r_dir[k] /= len;
        }
    }

    struct rt_shootray_status ss;
    memset(&ss, 0, sizeof(ss));
    ss.ap = ap;
    // Unlike the single-ray shooter, the reciprocals go into the walk state only.
    for (int k = 0; k < 3; k++) {
        const double c = ap->a_ray.r_dir[k];
        if (c < -kDirEpsilon) {
            ss.inv_dir[k] = 1.0 / c;
            ss.rstep[k] = -1;
        } else if (c > kDirEpsilon) {
            ss.inv_dir[k] = 1.0 / c;
            ss.rstep[k] = 1;
        } else {
            // The tiny component is cleared in the application's ray as well, so that it agrees
            // with the infinite reciprocal, which makes rt_in_rpp treat the axis as parallel.
            ap->a_ray.r_dir[k] = 0.0;
            ss.inv_dir[k] = INFINITY;
            ss.rstep[k] = 0;
        }
    }

    const char *status = nullptr;
    bool hit = false;

    // A main ray that misses the model box misses the whole bundle, infinite solids or not.
    if (!rt_in_rpp(&ap->a_ray, ss.inv_dir, rtip->rti_model_min, rtip->rti_model_max) ||
        ap->a_ray.r_max < 0.0) {
        resp->re_nmiss_model++;
        ap->a_return = ap->a_miss ? ap->a_miss(ap) : 0;
        status = "MISS model";
    } else {
        ss.model_start = ap->a_ray.r_min;
        ss.model_end = ap->a_ray.r_max;
        // The walk begins no farther back than BACKING_DIST, even when the main ray starts deep
        // inside the model.
        ss.box_start = ap->a_ray.r_min < BACKING_DIST ? BACKING_DIST : ap->a_ray.r_min;
        ss.box_end = ap->a_ray.r_max;
        ss.dist_corr = 0.0;
        ss.odist_corr = ss.obox_start = ss.obox_end = kDebugPlaceholder;
        ss.curcut = &rtip->i->rti_cut_head;
        if (ss.curcut->cut_type == CUT_CUTNODE || ss.curcut->cut_type == CUT_BOXNODE) {
            VMOVE(ss.curmin, rtip->rti_model_min);
            VMOVE(ss.curmax, rtip->rti_model_max);
        }
        ss.lastcut = nullptr;
        // Copied only now, so that it includes the cleared direction components and the r_min and
        // r_max just found.
        ss.newray = ap->a_ray;
        ss.box_num = 0;
        double last_bool_start = BACKING_DIST;

        // Walk the cells along the main ray.
        for (const union cutter *cutp = rt_advance_to_next_cell(&ss); cutp;
             cutp = rt_advance_to_next_cell(&ss)) {
            if (debug_shoot) rt_pr_cut(cutp, 0);
            if (cutp->bn.box_count == 0) {
                resp->re_nempty_cells++;
                // The continue skips the same step at the loop's end, so it has to be done here
                // for an empty cell too.
                ss.box_start = ss.box_end;
                continue;
            }
            shoot_cell_bundle(cutp, &ss, rays, nrays, solidbits, &new_segs, &waiting_segs,
                              debug_shoot);

            if (rt_debug & RT_DEBUG_ADVANCE) plot_cell(cutp, &ss, &waiting_segs, rtip);

            // Only a limited hit count makes it worthwhile to weave and evaluate cell by cell,
            // since the walk can then stop early. With a_onehit 0 all segments wait until the walk
            // is over.
            if (ap->a_onehit != 0 && !seg_list_empty(&waiting_segs)) {
                rt_boolweave(&finished_segs, &waiting_segs, &initial_part, ap);
                const int done = rt_boolfinal(&initial_part, &final_part, last_bool_start,
                                              ss.box_end, regiontable, ap, solidbits);
                // The next evaluation takes up where this one ended, so successive ranges join
                // without a gap.
                last_bool_start = ss.box_end;
                if (done) {
                    hit = true;
                    break;
                }
            }

            // A length of zero or less means no limit. With a limit of 50, a cell ending at 40
            // lets the walk go on and one ending at 60 ends it; segments still waiting are woven
            // and evaluated below.
            if (ap->a_ray_length > 0.0 && ap->a_ray_length <= ss.box_end) break;
            ss.box_start = ss.box_end;
        }

        if (!hit) {
            if (rt_debug & RT_DEBUG_ADVANCE)
                zu_log("rt_shootray_bundle: ray has left known space\n");
            if (!seg_list_empty(&waiting_segs))
                rt_boolweave(&finished_segs, &waiting_segs, &initial_part, ap);

            // rt_boolweave moves every segment it sees to finished_segs, even those it drops. An
            // empty list therefore means that no partition was made either, and there is nothing
            // to recycle.
            if (seg_list_empty(&finished_segs)) {
                ap->a_return = ap->a_miss ? ap->a_miss(ap) : 0;
                status = "MISS primitives";
            } else {
                (void)rt_boolfinal(&initial_part, &final_part, BACKING_DIST, INFINITY, regiontable,
                                   ap, solidbits);
                // Segments were found, but the evaluation kept no partition, for instance when a
                // hit solid is subtracted away. The callback is a_miss, yet the initial partitions
                // and the segments still have to go back to the resource.
                if (final_part.pt_forw == &final_part) {
                    ap->a_return = ap->a_miss ? ap->a_miss(ap) : 0;
                    recycle_partitions(&initial_part, resp);
                    recycle_segments(&finished_segs, resp);
                    status = "MISS bool";
                } else {
                    hit = true;
                }
            }
        }
    }

    if (hit) {
        if (debug_shoot) rt_pr_partitions(rtip, &final_part, "a_hit()");
        // Partitions left over from weaving are not passed to a_hit, so they can be returned
        // before it runs.
        recycle_partitions(&initial_part, resp);
        if (rt_debug & RT_DEBUG_ALLHITS)
            rt_pr_partitions(rtip, &final_part, "Partition list passed to a_hit() routine");
        ap->a_return = ap->a_hit ? ap->a_hit(ap, &final_part, &finished_segs) : 0;
        // Must wait until a_hit is done, as the final partitions point at hits inside these
        // segments. A callback may move both lists elsewhere, provided it leaves the heads as
        // empty rings, so that nothing is recycled here twice.
        recycle_segments(&finished_segs, resp);
        recycle_partitions(&final_part, resp);
        status = "HIT";
    }

    ZU_CK_MAGIC(&solidbits->link, ZU_BITV_MAGIC, "zu_bitv");
    // All paths, hit or miss, come through here, so the bit vector and the region table always
    // return to the resource for the next bundle. Neither may be used after this.
    zu_list_append(&resp->re_solid_bitv, &solidbits->link);
    ZU_CK_MAGIC(regiontable, ZU_PTBL_MAGIC, "zu_ptbl");
    zu_list_append(&resp->re_region_ptbl, &regiontable->l);
    resp->re_nshootray++;

    if (rt_debug & kTraceBits) {
        zu_log_indent_delta(-2);
        zu_log("----------shootray_bundle cpu=%d  %d, %d lvl=%d (%s) %s ret=%d\n", resp->re_cpu,
               ap->a_x, ap->a_y, ap->a_level, ap->a_purpose ? ap->a_purpose : "?", status,
               ap->a_return);
    }
    return ap->a_return;
}

}  // extern "C"

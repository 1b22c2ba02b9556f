// The ray shooter: clips a ray to the model box, walks the cells of the space partition, shoots
// every solid of a cell once, weaves the segments into partitions, evaluates the regions over
// them and hands the result to the application's callbacks. Everything a ray uses comes from and
// goes back to the thread's resource.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/boolweave.h>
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
// Initial value of the walk's printed-only distances.
constexpr double kDebugPlaceholder = -99.0;

constexpr unsigned int kTraceBits =
    RT_DEBUG_ALLRAYS | RT_DEBUG_ALLHITS | RT_DEBUG_SHOOT | RT_DEBUG_PARTITION;

// Shoots the solids of one cell that the ray has not met yet, appending their segments (with
// distances measured from the application ray's start) to the waiting list.
void shoot_cell(const union cutter *cutp, struct rt_shootray_status *ss, struct zu_bitv *solidbits,
                struct seg *new_segs, struct seg *waiting, unsigned int debug_shoot) {
    struct application *ap = ss->ap;
    struct resource *resp = ap->a_resource;
    for (size_t i = cutp->bn.box_count; i-- > 0;) {
        struct soltab *stp = cutp->bn.bn_list[i];
        // The next solid's record is asked for while this one is shot
        if (i > 0) {
            const char *next = reinterpret_cast<const char *>(cutp->bn.bn_list[i - 1]);
            __builtin_prefetch(next);
            __builtin_prefetch(next + 64);
            __builtin_prefetch(next + sizeof(struct soltab) - 1);
        }
        ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");

        // A solid that lies in several cells is shot once (its bit tested and set in place, as
        // zu_bitv_test and zu_bitv_set do, without two calls per solid).
        uint64_t &word = solidbits->bits[(size_t)stp->st_bit >> 6];
        const uint64_t bit = UINT64_C(1) << ((size_t)stp->st_bit & 63);
        if (word & bit) {
            resp->re_ndup++;
            continue;
        }
        word |= bit;

        if (stp->st_meth->ft_use_rpp) {
            if (!rt_in_rpp(&ss->newray, ss->inv_dir, stp->st_min, stp->st_max)) {
                if (debug_shoot) zu_log("rpp miss %s\n", solid_name(stp));
                resp->re_prune_solrpp++;
                continue;
            }
            if (ss->dist_corr + ss->newray.r_max < BACKING_DIST) {
                if (debug_shoot)
                    zu_log("rpp skip %s, dist_corr=%g, r_max=%g\n", solid_name(stp), ss->dist_corr,
                           ss->newray.r_max);
                resp->re_prune_solrpp++;
                continue;
            }
        }

        if (debug_shoot) zu_log("shooting %s\n", solid_name(stp));
        resp->re_shots++;
        ZU_LIST_INIT(&new_segs->l);
        if (stp->st_meth->ft_shot(stp, &ss->newray, ap, new_segs) <= 0) {
            resp->re_shot_miss++;
            continue;
        }
        while (!ZU_LIST_IS_EMPTY(&new_segs->l)) {
            auto *segp = reinterpret_cast<struct seg *>(new_segs->l.forw);
            zu_list_dequeue(&segp->l);
            segp->seg_in.hit_dist += ss->dist_corr;
            segp->seg_out.hit_dist += ss->dist_corr;
            segp->seg_in.hit_rayp = &ap->a_ray;
            segp->seg_out.hit_rayp = &ap->a_ray;
            zu_list_insert(&waiting->l, &segp->l);
        }
        resp->re_shot_hit++;
    }
}

}  // namespace

extern "C" {

int rt_shootray(struct application *ap) {
    if (ap->a_zero1 || ap->a_zero2) zu_bomb("corrupt application struct");
    if (ap->a_magic == 0)
        ap->a_magic = RT_APPLICATION_MAGIC;
    else
        ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    if (ap->a_ray.magic == 0)
        ap->a_ray.magic = RT_RAY_MAGIC;
    else
        ZU_CK_MAGIC(&ap->a_ray, RT_RAY_MAGIC, "struct xray");
    if (!ap->a_resource) {
        ap->a_resource = &rt_uniresource;
        if (rt_debug) zu_log("rt_shootray:  defaulting a_resource to &rt_uniresource\n");
    }
    struct rt_i *rtip = ap->a_rt_i;
    struct resource *resp = ap->a_resource;
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    ZU_CK_MAGIC(resp, RESOURCE_MAGIC, "struct resource");

    // The cell loop's SHOOT tests use the debug word as it was when the ray started.
    const unsigned int debug_shoot = rt_debug & RT_DEBUG_SHOOT;

    if (rt_debug & kTraceBits) {
        zu_log_indent_delta(2);
        zu_log("\n**********shootray cpu=%d  %d, %d lvl=%d a_onehit=%d (%s)\n", resp->re_cpu,
               ap->a_x, ap->a_y, ap->a_level, ap->a_onehit, ap->a_purpose ? ap->a_purpose : "?");
        zu_log("Pnt (%.20G, %.20G, %.20G)\nDir (%.20G, %.20G, %.20G)\n", ap->a_ray.r_pt[0],
               ap->a_ray.r_pt[1], ap->a_ray.r_pt[2], ap->a_ray.r_dir[0], ap->a_ray.r_dir[1],
               ap->a_ray.r_dir[2]);
    }

    if (rtip->rti_needprep) rt_prep_parallel(rtip, 1);

    struct seg new_segs, waiting_segs, finished_segs;
    init_seg_head(&new_segs);
    init_seg_head(&waiting_segs);
    init_seg_head(&finished_segs);
    struct partition initial_part, final_part;
    init_part_head(&initial_part);
    init_part_head(&final_part);
    ap->a_finished_segs_hdp = &finished_segs;
    ap->a_final_part_hdp = &final_part;

    if (resp->re_partitions.forw == nullptr) {
        zu_log("rt_shootray() resp=%p uninitialized, fixing it\n", (void *)resp);
        rt_init_resource(resp, resp->re_cpu, rtip);
    }
    if (resp != &rt_uniresource) ZU_ASSERT(ZU_PTBL_GET(&rtip->rti_resources, resp->re_cpu) != NULL);

    struct zu_bitv *solidbits = rt_get_solidbitv((size_t)rtip->stats.nsolids, resp);
    struct zu_ptbl *regiontable = take_region_table(resp, "rt_shootray() regionbits ptbl");

    if (rt_debug) {
        const double tol = rtip->rti_tol.dist;
        const double s = MAGSQ(ap->a_ray.r_dir);
        if (-tol < s && s < tol) zu_bomb("rt_shootray:  zero length dir vector\n");
        if (!(-tol < s - 1.0 && s - 1.0 < tol)) {
            zu_log("rt_shootray: non-unit dir vect (x%d y%d lvl%d)\n", ap->a_x, ap->a_y,
                   ap->a_level);
            const double len = sqrt(s);
            for (int k = 0; k < 3; k++) ap->a_ray.r_dir[k] /= len;
        }
    }

    resp->re_nshootray++;

    // Each field the walk reads is set before the walk starts (newray by the branches that
    // walk), so the record is not cleared as a whole.
    struct rt_shootray_status ss;
    ss.ap = ap;
    ss.dist_corr = ss.box_start = ss.box_end = ss.model_start = ss.model_end = 0.0;
    ss.lastcut = ss.curcut = nullptr;
    VSETALL(ss.curmin, 0.0);
    VSETALL(ss.curmax, 0.0);
    ss.box_num = 0;
    for (int k = 0; k < 3; k++) {
        const double c = ap->a_ray.r_dir[k];
        if (c < -kDirEpsilon) {
            ss.inv_dir[k] = 1.0 / c;
            ss.rstep[k] = -1;
        } else if (c > kDirEpsilon) {
            ss.inv_dir[k] = 1.0 / c;
            ss.rstep[k] = 1;
        } else {
            ap->a_ray.r_dir[k] = 0.0;
            ss.inv_dir[k] = INFINITY;
            ss.rstep[k] = 0;
        }
        ap->a_inv_dir[k] = ss.inv_dir[k];
    }
    ss.odist_corr = ss.obox_start = ss.obox_end = kDebugPlaceholder;

    const char *status = nullptr;
    double last_bool_start = BACKING_DIST;
    const union cutter *inf_box = &rtip->i->rti_inf_box;
    const union cutter *cutp = nullptr;
    bool hit = false;

    // Clip the ray to the model box.
    if (rt_in_rpp(&ap->a_ray, ss.inv_dir, rtip->rti_model_min, rtip->rti_model_max) &&
        ap->a_ray.r_max >= 0.0) {
        ss.model_start = ap->a_ray.r_min;
        ss.model_end = ap->a_ray.r_max;
        ss.box_start = ap->a_ray.r_min < BACKING_DIST ? BACKING_DIST : ap->a_ray.r_min;
        ss.box_end = ap->a_ray.r_max;
        ss.dist_corr = 0.0;
        ss.curcut = &rtip->i->rti_cut_head;
        if (ss.curcut->cut_type == CUT_CUTNODE || ss.curcut->cut_type == CUT_BOXNODE) {
            VMOVE(ss.curmin, rtip->rti_model_min);
            VMOVE(ss.curmax, rtip->rti_model_max);
        }
        ss.lastcut = nullptr;
        ss.newray = ap->a_ray;
        ss.box_num = 0;
        cutp = rt_advance_to_next_cell(&ss);
    } else if (inf_box->bn.box_count == 0) {
        resp->re_nmiss_model++;
        ap->a_return = ap->a_miss ? ap->a_miss(ap) : 0;
        status = "MISS model";
    } else {
        // Only the solids of infinite extent can be met: shoot them once over the whole ray.
        ss.model_start = 0.0;
        ss.model_end = INFINITY;
        ss.box_start = BACKING_DIST;
        ss.box_end = INFINITY;
        ss.dist_corr = 0.0;
        ss.newray = ap->a_ray;
        ss.curcut = inf_box;
        ss.lastcut = nullptr;
        VMOVE(ss.curmin, rtip->rti_model_min);
        VMOVE(ss.curmax, rtip->rti_model_max);
        ss.box_num = 0;
        cutp = inf_box;
    }

    if (!status) {
        // Walk the cells.
        for (; cutp; cutp = rt_advance_to_next_cell(&ss)) {
            if (debug_shoot) {
                zu_log("BOX #%d interval is %g..%g\n", ss.box_num, ss.box_start, ss.box_end);
                rt_pr_cut(cutp, 0);
            }
            if (cutp->bn.box_count == 0) {
                resp->re_nempty_cells++;
                ss.box_start = ss.box_end;
                continue;
            }
            if (ss.box_end >= BACKING_DIST)
                shoot_cell(cutp, &ss, solidbits, &new_segs, &waiting_segs, debug_shoot);

            if (rt_debug & RT_DEBUG_ADVANCE) plot_cell(cutp, &ss, &waiting_segs, rtip);

            if (!seg_list_empty(&waiting_segs)) {
                if (debug_shoot) {
                    zu_log("Waiting segs:\n");
                    for (struct zu_list *lp = waiting_segs.l.forw; lp != &waiting_segs.l;
                         lp = lp->forw)
                        rt_pr_seg(reinterpret_cast<const struct seg *>(lp));
                }
                if (ap->a_onehit != 0) {
                    // Evaluate cell by cell so that the walk can stop as soon as enough hits
                    // exist.
                    rt_boolweave(&finished_segs, &waiting_segs, &initial_part, ap);
                    const int done = rt_boolfinal(&initial_part, &final_part, last_bool_start,
                                                  ss.box_end, regiontable, ap, solidbits);
                    last_bool_start = ss.box_end;
                    if (done) {
                        hit = true;
                        break;
                    }
                }
            }

            if (ap->a_ray_length > 0.0 && ss.box_end > ap->a_ray_length) break;
            ss.box_start = ss.box_end;
        }

        if (!hit) {
            if (rt_debug & RT_DEBUG_ADVANCE) zu_log("rt_shootray: ray has left known space\n");
            if (!seg_list_empty(&waiting_segs))
                rt_boolweave(&finished_segs, &waiting_segs, &initial_part, ap);

            if (seg_list_empty(&finished_segs)) {
                ap->a_return = ap->a_miss ? ap->a_miss(ap) : 0;
                status = "MISS primitives";
            } else {
                (void)rt_boolfinal(&initial_part, &final_part, BACKING_DIST, INFINITY, regiontable,
                                   ap, solidbits);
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
        recycle_partitions(&initial_part, resp);
        if (rt_debug & RT_DEBUG_ALLHITS)
            rt_pr_partitions(rtip, &final_part, "Partition list passed to a_hit() routine");
        if (ap->a_hit) {
            ap->a_return = ap->a_hit(ap, &final_part, &finished_segs);
            status = "HIT";
        } else {
            ap->a_return = 0;
            status = "MISS (unexpected)";
        }
        recycle_segments(&finished_segs, resp);
        recycle_partitions(&final_part, resp);
    }

    // Hand the bit vector and the region table back for the next ray.
    ZU_CK_MAGIC(&solidbits->link, ZU_BITV_MAGIC, "zu_bitv");
    zu_list_append(&resp->re_solid_bitv, &solidbits->link);
    ZU_CK_MAGIC(regiontable, ZU_PTBL_MAGIC, "zu_ptbl");
    zu_list_append(&resp->re_region_ptbl, &regiontable->l);

    if (rt_debug & kTraceBits) {
        zu_log_indent_delta(-2);
        zu_log("----------shootray cpu=%d  %d, %d lvl=%d (%s) %s ret=%d\n", resp->re_cpu, ap->a_x,
               ap->a_y, ap->a_level, ap->a_purpose ? ap->a_purpose : "?", status, ap->a_return);
    }
    return ap->a_return;
}

}  // extern "C"

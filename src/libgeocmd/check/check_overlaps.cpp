// The overlaps subcommand of check: its own bookkeeping of ordered region pairs and counters,
// the per-overlap blocks of -R, the pair report with its summary, the plot file and the
// overlay drawn into the view.

#include <cstring>
#include <string>
#include <vector>

#include <geocmd/display_list.h>
#include <measure/analyze.h>
#include <tracer/plot.h>
#include <tracer/raytrace.h>
#include <zn/vmath.h>
#include <zu/semaphore.h>
#include <zu/vls.h>
#include <zv/plot3.h>
#include <zv/scene_obj.h>
#include <zv/vlist.h>

#include "check_private.h"

namespace {

struct overlap_entry {
    std::string r1;
    std::string r2;
    size_t count = 0;
    double max_depth = 0;
};

struct overlaps_context {
    std::vector<overlap_entry> list;  // order of first appearance
    size_t overlap_count = 0;
    size_t ordered_pairs = 0;
    size_t unique_pairs = 0;
    int overlay = 0;
    int report = 1;
    FILE *plot = nullptr;
    struct zv_vlblock *vbp = nullptr;
    struct zu_list *chain = nullptr;
    int sem_stats = 0;
    int sem_lists = 0;
    struct ged *gedp = nullptr;
};

void overlap_found(const struct xray *ray, const struct partition *pp, const struct region *reg1,
                   const struct region *reg2, double depth, void *data) {
    auto *ctx = static_cast<overlaps_context *>(data);
    const char *n1 = reg1 && reg1->reg_name ? reg1->reg_name : "";
    const char *n2 = reg2 && reg2->reg_name ? reg2->reg_name : "";
    point_t ihit, ohit;
    VJOIN1(ihit, ray->r_pt, pp->pt_inhit->hit_dist, ray->r_dir);
    VJOIN1(ohit, ray->r_pt, pp->pt_outhit->hit_dist, ray->r_dir);

    if (ctx->overlay && ctx->chain) {
        zu_semaphore_acquire(ctx->sem_stats);
        zv_vlist_append(ctx->vbp->free_vlist_hd, ctx->chain, ihit, ZV_VLIST_LINE_MOVE);
        zv_vlist_append(ctx->vbp->free_vlist_hd, ctx->chain, ohit, ZV_VLIST_LINE_DRAW);
        zu_semaphore_release(ctx->sem_stats);
    }

    zu_semaphore_acquire(ctx->sem_lists);
    zu_semaphore_acquire(ctx->sem_stats);
    const size_t n = ++ctx->overlap_count;
    zu_semaphore_release(ctx->sem_stats);

    if (!ctx->report) {
        zu_vls_printf(ctx->gedp->ged_result,
                      "OVERLAP %zu: %s\nOVERLAP %zu: %s\nOVERLAP %zu: depth %gmm\n"
                      "OVERLAP %zu: in_hit_point (%g, %g, %g) mm\n"
                      "OVERLAP %zu: out_hit_point (%g, %g, %g) mm\n"
                      "------------------------------------------------------------\n",
                      n, n1, n, n2, n, depth, n, ihit[X], ihit[Y], ihit[Z], n, ohit[X], ohit[Y],
                      ohit[Z]);
    } else {
        zu_semaphore_acquire(ctx->sem_stats);
        bool found = false, reverse = false;
        for (overlap_entry &e : ctx->list) {
            if (e.r1 == n1 && e.r2 == n2) {
                e.count++;
                if (depth > e.max_depth) e.max_depth = depth;
                found = true;
                break;
            }
            if (e.r1 == n2 && e.r2 == n1) reverse = true;
        }
        if (!found) {
            if (reverse) ctx->unique_pairs--;
            ctx->ordered_pairs++;
            ctx->unique_pairs++;
            overlap_entry e;
            e.r1 = n1;
            e.r2 = n2;
            e.count = 1;
            e.max_depth = depth;
            ctx->list.push_back(e);
        }
        zu_semaphore_release(ctx->sem_stats);
    }
    zu_semaphore_release(ctx->sem_lists);

    if (ctx->plot) {
        zu_semaphore_acquire(ZU_SEM_SYSCALL);
        plot3_pl_color(ctx->plot, 255, 255, 0);
        plot3_pdv_3line(ctx->plot, ihit, ohit);
        zu_semaphore_release(ZU_SEM_SYSCALL);
    }
}

void pair_line(struct zu_vls *out, const overlap_entry &e, const check_options *opts) {
    zu_vls_printf(out, "\t<%s, %s>: %zu overlap%s detected, maximum depth is %g %s\n",
                  e.r1.c_str(), e.r2.c_str(), e.count, e.count >= 2 ? "s" : "",
                  e.max_depth / opts->units[0]->factor, opts->units[0]->name);
}

void print_report(struct ged *gedp, const overlaps_context &ctx, const check_options *opts) {
    struct zu_vls out = ZU_VLS_EMPTY;
    zu_vls_strcat(&out, "OVERLAP PAIRS\n------------------------------------------\n");
    const size_t n = ctx.list.size();
    for (size_t i = 0; i < n; i++) {
        const overlap_entry &e = ctx.list[i];
        bool reverse_earlier = false;
        for (size_t j = 0; j < i && !reverse_earlier; j++)
            reverse_earlier = ctx.list[j].r1 == e.r2 && ctx.list[j].r2 == e.r1;
        if (reverse_earlier) continue;
        zu_vls_printf(&out, "%s and %s overlap\n", e.r1.c_str(), e.r2.c_str());
        pair_line(&out, e, opts);
        for (size_t j = i + 1; j < n; j++)
            if (ctx.list[j].r1 == e.r2 && ctx.list[j].r2 == e.r1) {
                pair_line(&out, ctx.list[j], opts);
                break;
            }
    }
    if (ctx.overlap_count) {
        zu_vls_strcat(&out, "==========================================\n");
        zu_vls_strcat(&out, "SUMMARY\n");
        zu_vls_printf(&out, "\t%zu overlap%s detected\n", ctx.overlap_count,
                      ctx.overlap_count == 1 ? "" : "s");
        zu_vls_printf(&out, "\t%zu unique overlapping pair%s (%zu ordered pair%s)\n",
                      ctx.unique_pairs, ctx.unique_pairs == 1 ? "" : "s", ctx.ordered_pairs,
                      ctx.ordered_pairs == 1 ? "" : "s");
        zu_vls_strcat(&out, "\tOverlapping objects: ");
        std::vector<std::string> seen;
        for (const overlap_entry &e : ctx.list) {
            for (const std::string *name : {&e.r1, &e.r2}) {
                bool known = false;
                for (const std::string &s : seen) known = known || s == *name;
                if (known) continue;
                seen.push_back(*name);
                zu_vls_printf(&out, "%s  ", name->c_str());
            }
        }
        zu_vls_printf(&out, "\n\t%zu unique overlapping object%s detected\n", seen.size(),
                      seen.size() == 1 ? "" : "s");
    } else {
        zu_vls_printf(&out, "%zu overlap%s detected\n\n", (size_t)0, "s");
    }
    zu_vls_vlscat(gedp->ged_result, &out);
    zu_vls_free(&out);
}

}  // namespace

int check_overlaps(struct ged *gedp, struct current_state *state, struct db_i *dbip,
                   char **names, int count, check_options *opts) {
    overlaps_context ctx;
    ctx.overlay = opts->overlay;
    ctx.report = opts->report_overlaps;
    ctx.gedp = gedp;
    ctx.sem_stats = zu_semaphore_register("check_stats");
    ctx.sem_lists = zu_semaphore_register("check_lists");
    if (opts->plot_files) {
        ctx.plot = ged_open_plot_file("overlaps.plot3");
        if (!ctx.plot) {
            zu_vls_printf(gedp->ged_result, "cannot open plot file %s\n", "overlaps.plot3");
            return 1;
        }
    }
    if (ctx.overlay) {
        ctx.vbp = zv_vlblock_init(&rt_vlfree, 32);
        ctx.chain = zv_vlblock_find(ctx.vbp, 255, 255, 0);
    }
    analyze_register_overlaps_callback(state, overlap_found, &ctx);
    if (perform_raytracing(state, dbip, names, count, ANALYZE_OVERLAPS)) {
        if (ctx.plot) fclose(ctx.plot);
        if (ctx.vbp) zv_vlblock_free(ctx.vbp);
        return 1;
    }
    if (opts->verbose && opts->verbose_str) zu_vls_vlscat(gedp->ged_result, opts->verbose_str);
    if (opts->debug && opts->debug_str) zu_vls_vlscat(gedp->ged_result, opts->debug_str);
    if (ctx.report) print_report(gedp, ctx, opts);

    if (ctx.vbp) {
        if (gedp->dbi_state && gedp->ged_current_view)
            zv_vlblock_obj(ctx.vbp, gedp->ged_current_view, "check::overlaps");
        else
            _ged_cvt_vlblock_to_solids(gedp, ctx.vbp, "OVERLAPS", 0);
        zv_vlblock_free(ctx.vbp);
    }
    if (ctx.plot) {
        fclose(ctx.plot);
        zu_vls_printf(gedp->ged_result, "\nplot file saved as %s", "overlaps.plot3");
    }
    return 0;
}

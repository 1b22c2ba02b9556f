// Pieces shared by the single-ray and the bundle shooters: list heads, recycling into the
// resource, region tables, and the cell plot of ADVANCE debugging (one numbering for both).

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

#include <atomic>

#include "raytrace_private.h"
#include "shoot_private.h"

namespace rt_shoot {

namespace {

// Room of a new region table.
constexpr size_t kRegionTableRoom = 7;
// Longest name of a cell plot file.
constexpr size_t kPlotNameLen = 128;

// Number of the next cell plot file of either shooter; used only under ADVANCE debugging.
std::atomic<int> cell_plot_count{0};

}  // namespace

const char *solid_name(const struct soltab *stp) {
    return (stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "(unnamed)";
}

// A list head's other members are never read: only its links are set, which keeps the set-up
// of a ray from touching the hits and tables a head carries.
void init_seg_head(struct seg *hd) {
    ZU_LIST_INIT(&hd->l);
}

void init_part_head(struct partition *hd) {
    zu_list_init_magic(reinterpret_cast<struct zu_list *>(hd), PT_HD_MAGIC);
}

bool seg_list_empty(const struct seg *hd) {
    return ZU_LIST_IS_EMPTY(&hd->l);
}

// Returns every partition of the list behind hd to the resource; the head is left empty.
void recycle_partitions(struct partition *hd, struct resource *resp) {
    while (hd->pt_forw != hd) {
        struct partition *pp = hd->pt_forw;
        ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
        zu_list_dequeue(reinterpret_cast<struct zu_list *>(pp));
        FREE_PT(pp, resp);
    }
}

// Returns every segment of the list behind hd to the end of the resource's free list.
void recycle_segments(struct seg *hd, struct resource *resp) {
    while (!ZU_LIST_IS_EMPTY(&hd->l)) {
        auto *segp = reinterpret_cast<struct seg *>(hd->l.forw);
        ZU_CK_MAGIC(&segp->l, RT_SEG_MAGIC, "struct seg");
        zu_list_dequeue(&segp->l);
        RT_FREE_SEG(segp, resp);
    }
}

// A region table from the resource's free list, or a new one.
struct zu_ptbl *take_region_table(struct resource *resp, const char *label) {
    if (!ZU_LIST_IS_EMPTY(&resp->re_region_ptbl)) {
        struct zu_list *lp = resp->re_region_ptbl.forw;
        zu_list_dequeue(lp);
        auto *tbl = reinterpret_cast<struct zu_ptbl *>(lp);
        ZU_CK_MAGIC(tbl, ZU_PTBL_MAGIC, "zu_ptbl");
        // The table's own link was borrowed by the free list: make it a ring of its own again.
        zu_list_init_magic(&tbl->l, ZU_PTBL_MAGIC);
        return tbl;
    }
    auto *tbl = static_cast<struct zu_ptbl *>(zu_malloc(sizeof(struct zu_ptbl), "struct zu_ptbl"));
    zu_ptbl_init(tbl, kRegionTableRoom, label);
    return tbl;
}

void point_at(double out[3], const struct xray *ray, double d) {
    VJOIN1(out, ray->r_pt, d, ray->r_dir);
}

// Writes the current cell, its solids, the ray through it and the waiting segments as a plot3
// file of its own.
void plot_cell(const union cutter *cutp, const struct rt_shootray_status *ssp,
               const struct seg *waiting, struct rt_i *rtip) {
    const struct application *ap = ssp->ap;
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    if (ap->a_zero1 || ap->a_zero2) zu_bomb("corrupt application struct");

    char name[kPlotNameLen];
    snprintf(name, sizeof(name), "cell%d.plot3", cell_plot_count.fetch_add(1));
    // A symbolic link planted under the plot's name is refused rather than followed.
    FILE *fp = rt_open_debug_plot(name);
    if (!fp) {
        perror(name);
        return;
    }

    plot3_pl_color(fp, 0, 100, 0);
    plot3_pdv_3space(fp, rtip->rti_plot_min, rtip->rti_plot_max);
    plot3_pdv_3box(fp, rtip->rti_plot_min, rtip->rti_plot_max);

    plot3_pl_color(fp, 80, 80, 250);
    if (cutp->cut_type != CUT_BOXNODE) {
        zu_log("cut_type = %d\n", cutp->cut_type);
        zu_bomb("Unknown cut_type\n");
    }
    plot3_pdv_3box(fp, cutp->bn.box_lo, cutp->bn.box_hi);
    for (size_t i = cutp->bn.box_count; i-- > 0;) rt_plot_solid(fp, rtip, cutp->bn.bn_list[i]);

    double a[3], b[3];
    plot3_pl_color(fp, 100, 255, 200);
    point_at(a, &ap->a_ray, ssp->box_start);
    point_at(b, &ap->a_ray, ssp->box_end);
    plot3_pdv_3move(fp, a);
    plot3_pdv_3cont(fp, b);

    if (!seg_list_empty(waiting)) {
        plot3_pl_color(fp, 255, 0, 0);
        for (const struct zu_list *lp = waiting->l.forw; lp != &waiting->l; lp = lp->forw) {
            const auto *segp = reinterpret_cast<const struct seg *>(lp);
            point_at(a, &ap->a_ray, segp->seg_in.hit_dist);
            point_at(b, &ap->a_ray, segp->seg_out.hit_dist);
            plot3_pdv_3move(fp, a);
            plot3_pdv_3cont(fp, b);
        }
    } else {
        plot3_pl_color(fp, 255, 255, 0);
        point_at(a, &ap->a_ray, ssp->model_start);
        point_at(b, &ap->a_ray, ssp->box_start);
        plot3_pdv_3move(fp, a);
        plot3_pdv_3cont(fp, b);
        point_at(a, &ap->a_ray, ssp->box_end);
        point_at(b, &ap->a_ray, ssp->model_end);
        plot3_pdv_3move(fp, a);
        plot3_pdv_3cont(fp, b);
    }
    fclose(fp);
    zu_log("wrote %s\n", name);
}


}  // namespace rt_shoot

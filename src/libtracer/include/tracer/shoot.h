#pragma once
// Shooting one ray through a prepared instance: the shooter, the walk through the cells of the
// space partition, a shot that hands back a copy of its partitions, and the ray counters of a
// resource.

#include <tracer/application.h>
#include <tracer/export.h>
#include <tracer/raytrace.h>
#include <zn/defines.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

/// Cells are entered no earlier than this distance (mm) behind the ray start.
#define BACKING_DIST (-2.0)

/// The walk state of one ray through the space partition, kept on the caller's stack.
struct rt_shootray_status {
    fastf_t dist_corr;    ///< from the application ray's r_pt to newray's r_pt
    fastf_t odist_corr;   ///< printed by ADVANCE output only
    fastf_t box_start;    ///< where the ray enters the current cell
    fastf_t obox_start;   ///< printed by ADVANCE output only
    fastf_t box_end;      ///< where the ray leaves the current cell
    fastf_t obox_end;     ///< printed by ADVANCE output only
    fastf_t model_start;  ///< entry into the model box
    fastf_t model_end;    ///< exit from the model box; the walk never pushes beyond it
    struct xray newray;   ///< the cell-local ray handed to the primitives
    struct application *ap;
    fastf_t inv_dir[3];           ///< 1/r_dir per axis, +infinity for a zero component
    int rstep[3];                 ///< sign of each direction component
    const union cutter *lastcut;  ///< the box node returned last, or null
    const union cutter *curcut;   ///< the node the walk descends from, the infinite box, or null
    point_t curmin;               ///< the box the walk stays inside
    point_t curmax;
    int box_num;  ///< raised by one on every advance
};

/// Shoots the application's ray through its prepared instance and reports the result to a_hit
/// or a_miss; returns what the called callback returned (0 when it is null), also left in
/// a_return.
RT_EXPORT int rt_shootray(struct application *ap);

/// Steps the walk to the next cell the ray crosses: the box node, the infinite-solids box once
/// after the model has been left (when it lists anything), or null at the end.
RT_EXPORT const union cutter *rt_advance_to_next_cell(struct rt_shootray_status *ssp);

/// The box node that the application's ray enters at step n (n <= 1: the first cell), or null.
RT_EXPORT const union cutter *rt_cell_n_on_ray(struct application *ap, int n);

/// Shoots from origin along direction with built-in callbacks and returns a detached copy of the
/// final partitions (linked through pt_forw/pt_back, no head; null when nothing was hit). The
/// caller frees each partition and its two hits with zu_free.
RT_EXPORT struct partition *rt_shootray_simple(struct application *ap, const point_t origin,
                                               const vect_t direction);

/// Hit callback of rt_shootray_simple: copies the final partitions into a_uptr; 0.
RT_EXPORT int rt_shootray_simple_hit(struct application *ap, struct partition *PartHeadp,
                                     struct seg *segs);

/// Miss callback of rt_shootray_simple: a_uptr becomes null; 0.
RT_EXPORT int rt_shootray_simple_miss(struct application *ap);

/// Clears the ray counters of a resource.
RT_EXPORT void rt_zero_res_stats(struct resource *resp);

/// Adds the ray counters of resp (null: rt_uniresource) into the instance's statistics and clears
/// them.
RT_EXPORT void rt_add_res_stats(struct rt_i *rtip, struct resource *resp);

ZU_EXTERN_C_END

#pragma once
// Pieces shared by the single-ray and the bundle shooters (internal to this library).

#include <stddef.h>

struct application;
struct partition;
struct resource;
struct rt_i;
struct rt_shootray_status;
struct seg;
struct soltab;
struct xray;
struct zu_ptbl;
union cutter;

namespace rt_shoot {

/// The solid's object name, or "(unnamed)".
const char *solid_name(const struct soltab *stp);
/// Makes hd an empty segment list head.
void init_seg_head(struct seg *hd);
/// Makes hd an empty partition list head.
void init_part_head(struct partition *hd);
/// True when the segment list behind hd has no element.
bool seg_list_empty(const struct seg *hd);
/// Returns every partition of the list behind hd to the resource; the head is left empty.
void recycle_partitions(struct partition *hd, struct resource *resp);
/// Returns every segment of the list behind hd to the end of the resource's free list.
void recycle_segments(struct seg *hd, struct resource *resp);
/// A region table from the resource's free list, or a new one labelled `label`.
struct zu_ptbl *take_region_table(struct resource *resp, const char *label);
/// The point at distance d along the ray.
void point_at(double out[3], const struct xray *ray, double d);
/// Writes the current cell, its solids, the walk's ray through it and the waiting segments to
/// the next "cell%d.plot3" (one numbering for both shooters).
void plot_cell(const union cutter *cutp, const struct rt_shootray_status *ssp,
               const struct seg *waiting, struct rt_i *rtip);

}  // namespace rt_shoot

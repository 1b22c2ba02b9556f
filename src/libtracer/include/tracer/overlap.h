#pragma once
// Overlaps: partitions claimed by two or more regions. The default logging callbacks and
// resolvers of an application, and the rebuilding of per-region partitions from the regions
// that overlapped.

#include <tracer/application.h>
#include <tracer/export.h>
#include <zu/ptbl.h>

ZU_EXTERN_C_BEGIN

struct region;

/// Logs one overlap: the claiming regions, the partition's distances, solids, depth and entry
/// point. Past the hundredth call only every hundredth overlap is reported.
RT_EXPORT void rt_default_logoverlap(struct application *ap, const struct partition *pp,
                                     const struct zu_ptbl *regiontable,
                                     const struct partition *InputHdp);

/// An overlap logger that logs nothing.
RT_EXPORT void rt_silent_logoverlap(struct application *ap, const struct partition *pp,
                                    const struct zu_ptbl *regiontable,
                                    const struct partition *InputHdp);

/// Reduces the regions of regiontable that claim pp to the one that keeps it (or none): FASTGEN
/// rules first, then air, FASTGEN against ordinary, ray-bundle ray numbers and a_overlap.
RT_EXPORT void rt_default_multioverlap(struct application *ap, struct partition *pp,
                                       struct zu_ptbl *regiontable, struct partition *InputHdp);

/// Picks the region keeping an overlap of two: 1 for reg1, 2 for reg2.
RT_EXPORT int rt_defoverlap(struct application *ap, struct partition *pp, struct region *reg1,
                            struct region *reg2, struct partition *pheadp);

/// Turns the saved overlap arrays of a finished partition list back into one partition per
/// region, merging neighbours of the same region; only plate regions when plates-only is set.
RT_EXPORT void rt_rebuild_overlaps(struct partition *PartHdp, struct application *ap,
                                   int rebuild_fastgen_plates_only);

/// Number of partitions in the list behind PartHdp.
RT_EXPORT int rt_partition_len(const struct partition *PartHdp);

ZU_EXTERN_C_END

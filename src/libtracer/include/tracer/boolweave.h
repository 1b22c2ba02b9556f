#pragma once
// Boolean weaving and evaluation of one ray: the segments of the solids a ray crosses are woven
// into a list of partitions, and the regions' boolean trees decide which region claims each.

#include <tracer/application.h>
#include <tracer/raytrace.h>
#include <zu/bitv.h>

ZU_EXTERN_C_BEGIN

/// Weaves the segments of in_hd into the partition list PartHdp, moving them to out_hd.
RT_EXPORT void rt_boolweave(struct seg *out_hd, struct seg *in_hd, struct partition *PartHdp,
                            struct application *ap);

/// Evaluates the partitions of InputHdp up to enddist into FinalHdp; 1 when the caller's
/// a_onehit request is satisfied and shooting may stop, else 0.
RT_EXPORT int rt_boolfinal(struct partition *InputHdp, struct partition *FinalHdp,
                           fastf_t startdist, fastf_t enddist, struct zu_ptbl *regiontable,
                           struct application *ap, const struct zu_bitv *solidbits);

/// Doubles the resource's evaluation stack (128 entries when it has none).
RT_EXPORT void rt_bool_growstack(struct resource *resp);

ZU_EXTERN_C_END

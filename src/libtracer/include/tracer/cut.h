#pragma once
// The space partition of a prepared instance: one model-sized cell or a non-uniform binary space
// partition whose box nodes list the solids (or pieces of solids) that may occupy them.

#include <tracer/raytrace.h>

ZU_EXTERN_C_BEGIN

/// Builds the partition tree of a prepared instance under rti_cut_head.
RT_EXPORT void rt_cut_it(struct rt_i *rtip);
/// Adds a solid (or its pieces) to a box node's lists.
RT_EXPORT void rt_cut_extend(union cutter *cutp, struct soltab *stp, const struct rt_i *rtip);
/// Logs the statistics of the partition tree after the label str.
RT_EXPORT void rt_pr_cut_info(const struct rt_i *rtip, const char *str);
/// Logs the subtree at cutp, indented by lvl.
RT_EXPORT void rt_pr_cut(const union cutter *cutp, int lvl);
/// Frees the storage of the subtree at cutp (not cutp itself).
RT_EXPORT void rt_fr_cut(struct rt_i *rtip, union cutter *cutp);
/// Frees every cutter node of an instance.
RT_EXPORT void rt_cut_clean(struct rt_i *rtip);
/// Adds a solid to every box node of a built tree that it may occupy.
RT_EXPORT void insert_in_bsp(struct soltab *stp, union cutter *cutp);
/// Removes a solid from every box node that may list it.
RT_EXPORT void remove_from_bsp(struct soltab *stp, union cutter *cutp, const struct zn_tol *tol);
/// Gives box nodes at the outside of the tree the model box: bounds holds min x, y, z then
/// max x, y, z, +infinity marking an unset minimum and -infinity an unset maximum; every unset
/// bound of a box node is replaced by the model box's (resp is not used).
RT_EXPORT void fill_out_bsp(struct rt_i *rtip, union cutter *cutp, struct resource *resp,
                            fastf_t bounds[6]);
/// The same as fill_out_bsp, without the resource.
RT_EXPORT void nfill_out_bsp(struct rt_i *rtip, union cutter *cutp, fastf_t bounds[6]);

ZU_EXTERN_C_END

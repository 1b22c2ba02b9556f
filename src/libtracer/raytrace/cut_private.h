#pragma once
// Steps of the space-partition build, reachable by the library's own tests.

#include <stddef.h>
#include <tracer/raytrace.h>

ZU_EXTERN_C_BEGIN

/// Number of entries of a box node: its solids plus every piece of its piece lists.
RT_EXPORT size_t rt_ct_piececount(const union cutter *cutp);

/// Proposes a split coordinate of a box node on `axis` into *where: 1 when proposed, else 0.
RT_EXPORT int rt_ct_old_assess(const union cutter *cutp, int axis, fastf_t *where);

/// Splits a box node at `where` on `axis` into two box nodes when that sheds entries (or when
/// `force` is set): 1 when the node became a cut node, else 0 and the node is unchanged.
RT_EXPORT int rt_ct_box(struct rt_i *rtip, union cutter *cutp, int axis, fastf_t where, int force);

/// Fills newnode's lists with the entries of oldnode that may occupy newnode's box; 1 when
/// newnode holds fewer solids or pieces than oldnode.
RT_EXPORT int rt_ck_overlap(union cutter *newnode, const union cutter *oldnode,
                            const struct rt_i *rtip);

/// Splits cells whose contents leave more than half of the cell empty on one side; returns the
/// number of splits made.
RT_EXPORT size_t split_mostly_empty_cells(struct rt_i *rtip, union cutter *cutp);

/// A zeroed node from the instance's free list (allocated when the list is empty).
RT_EXPORT union cutter *rt_ct_get(struct rt_i *rtip);

/// rt_cut_it over the instance's solids given in hash-table order (bucket by bucket, each bucket
/// in list order), so that a caller that already holds them in that order spares a table walk.
RT_EXPORT void rt_cut_it_solids(struct rt_i *rtip, struct soltab *const *solids, size_t nsolids);

ZU_EXTERN_C_END

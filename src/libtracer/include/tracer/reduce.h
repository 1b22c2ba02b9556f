#pragma once
// Reduction: coarser copies of triangle meshes and simplifying the combination hierarchy of a
// whole database.

#include <stddef.h>
#include <tracer/export.h>
#include <zn/defines.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

struct db_i;
struct rt_db_internal;
struct zu_ptbl;

/// Drops references to missing objects (deleting combinations left empty, repeatedly) and folds
/// union-only combinations into the combinations that use them. The attr_count names in
/// attr_names are ignored when attributes are compared and never copied; preserve (a table of
/// directory entries, or null) lists combinations that must survive. 0 on success; -1 after
/// logging the failure.
RT_EXPORT int rt_reduce_db(struct db_i *dbip, size_t attr_count, const char **attr_names,
                           const struct zu_ptbl *preserve);

/// Makes op a geometry BoT holding a coarser copy of the BoT in ip, for a reduction_level from 0
/// (keep the shortest edges' detail) to 1 (reduce up to the longest edge); bit 0 of flags keeps the
/// fusing and decimating tolerances at their minimum so that the level sets only the feature
/// length. op is overwritten (when it is ip, ip's old mesh is released). 0 on success; -1 after
/// logging, op untouched, for a level outside 0..1 or an input that is not a BoT.
RT_EXPORT int rt_reduce_obj(struct rt_db_internal *op, const struct rt_db_internal *ip,
                            fastf_t reduction_level, unsigned flags);

ZU_EXTERN_C_END

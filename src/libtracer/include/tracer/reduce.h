#pragma once
// Database reduction: simplifying the combination hierarchy of a whole database.

#include <stddef.h>
#include <tracer/export.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

struct db_i;
struct zu_ptbl;

/// Drops references to missing objects (deleting combinations left empty, repeatedly) and folds
/// union-only combinations into the combinations that use them. The attr_count names in
/// attr_names are ignored when attributes are compared and never copied; preserve (a table of
/// directory entries, or null) lists combinations that must survive. 0 on success; -1 after
/// logging the failure.
RT_EXPORT int rt_reduce_db(struct db_i *dbip, size_t attr_count, const char **attr_names,
                           const struct zu_ptbl *preserve);

ZU_EXTERN_C_END

#pragma once
// Helpers that the combination-building and copying commands share: adding members to a
// combination (made on the fly when missing) and copying one object between two contexts.

#include <stddef.h>
#include <geocmd/export.h>
#include <zn/defines.h>

ZU_EXTERN_C_BEGIN

struct directory;
struct ged;
struct rt_tree_array;
union tree;

/// Adds the members to the combination (a region with region_flag), made when missing, each
/// joined by the relation letter ('u', '+' or '-'); with validate only existing members.
/// GED_OK or GED_ERROR, with the reasons in the result string.
GED_EXPORT int _ged_combadd2(struct ged *gedp, const char *combname, int argc, const char *argv[],
                             int region_flag, int relation, int ident, int air, matp_t matrix,
                             int validate);

/// Adds one existing object to the combination; the combination's entry, or null.
GED_EXPORT struct directory *_ged_combadd(struct ged *gedp, struct directory *objp,
                                          const char *combname, int region_flag, int relation,
                                          int ident, int air);

/// Flattens a combination tree (interior nodes freed) into list, which has room for
/// node_count leaves; the position after the last one. A leaf count other than node_count is
/// fatal.
GED_EXPORT struct rt_tree_array *_ged_flatten_tree_list(struct rt_tree_array *list,
                                                        union tree *tp, size_t node_count);

/// Copies the stored bytes of one object of the source context's database into the
/// destination's under a new name (over an existing one only with fflag); GED_OK or GED_ERROR.
GED_EXPORT int ged_dbcopy(struct ged *from_gedp, struct ged *to_gedp, const char *from,
                          const char *to, int fflag);

ZU_EXTERN_C_END

#pragma once
// Named selection sets kept by a command context between command runs: the items that a
// primitive's selection slots reported, grouped by object name and then by set name. What goes
// into a set is the caller's business; the context frees the sets with itself.

#include <geocmd/defines.h>
#include <tracer/selection.h>

struct zu_hash_tbl;

ZU_EXTERN_C_BEGIN

/// The selection sets of one object.
struct rt_object_selections {
    struct zu_hash_tbl *sets;  ///< set name (bytes without the NUL) to rt_selection_set
};

/// The selection sets of an object name, created empty on first use; null for a null context
/// or a null or empty name.
GED_EXPORT struct rt_object_selections *ged_get_object_selections(struct ged *gedp,
                                                                  const char *object_name);

/// The named selection set of an object, created on first use with no entries and no free
/// function; null for a null context or a null or empty name.
GED_EXPORT struct rt_selection_set *ged_get_selection_set(struct ged *gedp,
                                                          const char *object_name,
                                                          const char *selection_name);

ZU_EXTERN_C_END

#pragma once
// Completions for a host's command line: command names from the registry, and object names of
// a database or member names below a "/"-separated path.
//
// Each function stores a new array of new copies (zu_strdupm) ended by a null entry (allocated
// with zu_calloc, label "av array") and returns the number of names in it; the caller frees
// every name and the array (ged_free_completions does both).

#include <geocmd/defines.h>

struct db_i;
struct zu_vls;

ZU_EXTERN_C_BEGIN

/// The registered command names (without the aliases) that begin with seed, in name order;
/// 0 and nothing stored when either pointer is null.
GED_EXPORT int ged_cmd_completions(const char ***completions, const char *seed);

/// The object names that begin with seed, in natural name order, cprefix set to seed; failing
/// those, for a seed "a/b/part" the members of b that begin with part, in tree order, cprefix
/// set to part; for "/part" every top-level object, cprefix set to part. 0 and nothing stored
/// when a pointer is null.
GED_EXPORT int ged_geom_completions(const char ***completions, struct zu_vls *cprefix,
                                    struct db_i *dbip, const char *seed);

/// Frees a completion list (each name and the array); null is ignored.
GED_EXPORT void ged_free_completions(const char **completions);

ZU_EXTERN_C_END

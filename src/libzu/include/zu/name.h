#pragma once
// Name increments and text simplification on zu_vls records.

#include <zu/export.h>
#include <zu/vls.h>

ZU_EXTERN_C_BEGIN

/// Uniqueness test of zu_vls_incr: nonzero when the name in the zu_vls is acceptable.
typedef int (*zu_vls_uniq_t)(struct zu_vls *name, void *data);

/// Increments the number in `name` (found by `regex_str`, formatted by `incr_spec`) until
/// `uniq_test` accepts it; 0 on success, -1 on error, -2 when the number passed the maximum.
ZU_EXPORT int zu_vls_incr(struct zu_vls *name, const char *regex_str, const char *incr_spec,
                          zu_vls_uniq_t uniq_test, void *data);

/// Reduces the text to letters, digits and `keep` characters, collapses runs of `de_dup`
/// characters and trims `trim` characters from both ends; 1 when the text changed, else 0.
ZU_EXPORT int zu_vls_simplify(struct zu_vls *vp, const char *keep, const char *de_dup,
                              const char *trim);

ZU_EXTERN_C_END

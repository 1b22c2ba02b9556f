#pragma once
// In-place introspective quicksort of fixed-size elements with a context-taking comparison.

#include <stddef.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

// Sorts count elements of size bytes at base in ascending order of compare(a, b, context).
ZU_EXPORT void zu_sort(void *base, size_t count, size_t size,
                       int (*compare)(const void *, const void *, void *), void *context);

ZU_EXTERN_C_END

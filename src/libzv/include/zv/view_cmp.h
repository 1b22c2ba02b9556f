#pragma once
// Comparison and hashing of views and of display lists, to tell whether what they show changed.
#include <stdint.h>
#include <zu/list.h>
#include <zv/export.h>

ZU_EXTERN_C_BEGIN

struct zview;

/** -1 when either view is null, 1 when a view parameter differs, 3 when only the callback or
 * attachment pointers differ, 0 when the views agree. */
ZV_EXPORT int zv_differ(const struct zview *a, const struct zview *b);
/** 64-bit hash of the view, its settings, data groups and the scene objects it shows; 0 for null.
 */
ZV_EXPORT uint64_t zv_hash(const struct zview *v);
/** 64-bit hash of the display list behind head (a ring of display_list entries); 0 for null. */
ZV_EXPORT uint64_t zv_dl_hash(const struct zu_list *head);

ZU_EXTERN_C_END

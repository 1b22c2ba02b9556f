#pragma once
// Installation, user and working directories.

#include <stddef.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

// Copies the process's initial working directory into `buf` (at most `size` - 1 characters),
// or into a new 1024-byte allocation (freed with zu_free) when `buf` is null; returns it.
ZU_EXPORT char *zu_getiwd(char *buf, size_t size);

ZU_EXTERN_C_END

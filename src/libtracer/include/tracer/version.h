#pragma once
// The library's version banner.

#include <tracer/export.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

/// The banner: release, library name and the facts of the build (static storage).
RT_EXPORT const char *rt_version(void);

ZU_EXTERN_C_END

#pragma once
// Thin wrappers of the dynamic loader, with a deferred release of loaded libraries.

#include <zu/export.h>

ZU_EXTERN_C_BEGIN

// dlopen with the same arguments and result.
ZU_EXPORT void *zu_dlopen(const char *filename, int mode);

// dlsym with the same arguments and result.
ZU_EXPORT void *zu_dlsym(void *handle, const char *symbol);

// dlerror: the last loader error message, or null.
ZU_EXPORT const char *zu_dlerror(void);

// Records handle for release by zu_dlunload or at exit, leaving the library loaded; returns 0.
ZU_EXPORT int zu_dlclose(void *handle);

// Closes every recorded handle, newest first, and frees the list; the sum of the dlclose results.
ZU_EXPORT int zu_dlunload(void);

// 1 when path may be loaded as plug-in code, which runs with the rights of the process: an
// absolute path that is, once links are resolved, a regular file owned by root or the current
// user that neither group nor others may write, in a folder that neither group nor others may
// write. 0 otherwise (null and relative paths included).
ZU_EXPORT int zu_dl_path_trusted(const char *path);

ZU_EXTERN_C_END

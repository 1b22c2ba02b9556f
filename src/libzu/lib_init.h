#pragma once
// Library-internal: the load-time and exit-time work of the utility library.

#include <zu/export.h>

ZU_EXTERN_C_BEGIN

// The C++ runtime's exit-handler registration, and this library's own handle for it: a handler
// registered with it is bound to the library and also runs when the library is unloaded.
extern void *__dso_handle;
int __cxa_atexit(void (*func)(void *), void *arg, void *dso_handle);

// Closes the dynamic libraries whose release was deferred, newest first, and frees their list.
// Installed by the dynamic-loading code when it first defers a release; the exit-time teardown
// calls it (when set) before destroying the semaphores.
extern void (*zu_lib_release_deferred)(void);

ZU_EXTERN_C_END

// Load-time initialiser and exit-time teardown of the utility library.

#include "lib_init.h"

#include <zu/dir.h>
#include <zu/semaphore.h>

void (*zu_lib_release_deferred)(void) = nullptr;

namespace {

// Runs at normal exit, or when the library is unloaded.
void lib_teardown(void *) {
    if (zu_lib_release_deferred) zu_lib_release_deferred();
    zu_semaphore_free();
}

// Runs once when the library is loaded, before any other initialiser of the library, so that
// the semaphore numbers are the same in every process and the starting directory is kept.
__attribute__((constructor(101))) void lib_init() {
    ZU_SEM_GENERAL = zu_semaphore_register("ZU_SEM_GENERAL");
    ZU_SEM_SYSCALL = zu_semaphore_register("ZU_SEM_SYSCALL");
    ZU_SEM_MAPPEDFILE = zu_semaphore_register("ZU_SEM_MAPPEDFILE");
    ZU_SEM_THREAD = zu_semaphore_register("ZU_SEM_THREAD");
    ZU_SEM_MALLOC = zu_semaphore_register("ZU_SEM_MALLOC");
    ZU_SEM_DATETIME = zu_semaphore_register("ZU_SEM_DATETIME");
    ZU_SEM_DIR = zu_semaphore_register("ZU_SEM_DIR");
    ZU_SEM_LOG_HOOK = zu_semaphore_register("ZU_SEM_LOG_HOOK");

    char iwd[1024] = {0};
    zu_getiwd(iwd, sizeof(iwd));

    // Bound to this library, like the destructors of its static objects.
    __cxa_atexit(lib_teardown, nullptr, &__dso_handle);
}

}  // namespace

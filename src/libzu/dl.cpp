// Thin wrappers of the dynamic loader. Closing is deferred: zu_dlclose only records the handle,
// and zu_dlunload (or the exit-time teardown) closes the recorded libraries, newest first.

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zu/dl.h>
#include <zu/malloc.h>

#include "lib_init.h"

#include <cstdlib>
#include <string>

namespace {

constexpr size_t kFirstCapacity = 32;

// The release list. Not locked: callers that load plug-ins from several threads serialise.
void **release_handles = nullptr;
size_t release_count = 0;
size_t release_capacity = 0;

bool exit_handler_registered = false;

void release_deferred() {
    zu_dlunload();
}

void release_at_exit(void *) {
    zu_dlunload();
}

// The loader finalises every library still loaded once the exit handlers registered before it
// have run, and the library's own teardown runs only inside that finalisation. A handler
// registered at the first deferral runs ahead of it, so the recorded libraries are closed by
// us, newest first; the teardown then finds the list empty. Bound to this library, it also
// runs if the library itself is unloaded first.
void defer_until_exit() {
    zu_lib_release_deferred = release_deferred;
    if (exit_handler_registered) return;
    exit_handler_registered = true;
    __cxa_atexit(release_at_exit, nullptr, &__dso_handle);
}

}  // namespace

void *zu_dlopen(const char *filename, int mode) {
    return dlopen(filename, mode);
}

void *zu_dlsym(void *handle, const char *symbol) {
    return dlsym(handle, symbol);
}

const char *zu_dlerror(void) {
    return dlerror();
}

int zu_dlclose(void *handle) {
    if (!release_handles) {
        release_handles =
            static_cast<void **>(zu_calloc(kFirstCapacity, sizeof(void *), "dl handles"));
        release_capacity = kFirstCapacity;
        defer_until_exit();
    }
    release_handles[release_count++] = handle;
    if (release_count == release_capacity) {
        release_capacity *= 2;
        release_handles = static_cast<void **>(
            zu_realloc(release_handles, release_capacity * sizeof(void *), "dl handles"));
    }
    return 0;
}

int zu_dlunload(void) {
    int sum = 0;
    while (release_count > 0) {
        --release_count;
        void *handle = release_handles[release_count];
        release_handles[release_count] = nullptr;
        if (handle) sum += dlclose(handle);
    }
    zu_free(release_handles, "free handles");
    release_handles = nullptr;
    release_capacity = 0;
    return sum;
}

extern "C" ZU_EXPORT int zu_dl_path_trusted(const char *path) {
    if (!path || path[0] != '/') return 0;
    char *real = realpath(path, nullptr);
    if (!real) return 0;
    struct stat st;
    bool ok = stat(real, &st) == 0 && S_ISREG(st.st_mode) &&
              (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
              (st.st_uid == 0 || st.st_uid == geteuid());
    if (ok) {
        std::string folder(real);
        folder.erase(folder.find_last_of('/') + 1);
        struct stat dst;
        ok = stat(folder.c_str(), &dst) == 0 && (dst.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    }
    std::free(real);
    return ok ? 1 : 0;
}

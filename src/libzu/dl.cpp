// Thin wrappers of the dynamic loader. Closing is deferred: zu_dlclose only records the handle,
// and zu_dlunload (or the exit-time teardown) closes the recorded libraries, newest first.

#include <dlfcn.h>

#include "lib_init.h"

#include <zu/dl.h>
#include <zu/malloc.h>

namespace {

constexpr size_t kFirstCapacity = 32;

// The release list. Not locked: callers that load plug-ins from several threads serialise.
void **release_handles = nullptr;
size_t release_count = 0;
size_t release_capacity = 0;

void release_deferred() { zu_dlunload(); }

}  // namespace

void *zu_dlopen(const char *filename, int mode) { return dlopen(filename, mode); }

void *zu_dlsym(void *handle, const char *symbol) { return dlsym(handle, symbol); }

const char *zu_dlerror(void) { return dlerror(); }

int zu_dlclose(void *handle) {
    if (!release_handles) {
        release_handles =
            static_cast<void **>(zu_calloc(kFirstCapacity, sizeof(void *), "dl handles"));
        release_capacity = kFirstCapacity;
        zu_lib_release_deferred = release_deferred;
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

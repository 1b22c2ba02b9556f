// The entry points of libdisplaygl's operations come from the system's libGL, looked up when
// the library is loaded.

#include <dlfcn.h>

#include <zu/log.h>

#include "gl_fns.h"

namespace {

void *libgl = nullptr;

void *lookup(const char *name) { return libgl ? dlsym(libgl, name) : nullptr; }

__attribute__((constructor)) void load_libgl() {
    libgl = dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!libgl) return;
    const char *missing = nullptr;
    if (!dmgl::load_functions(lookup, &missing))
        zu_log("libdisplaygl: OpenGL entry point %s not found\n", missing);
}

}  // namespace

// The library's version banner.

#include <stdio.h>
#include <string.h>
#include <tracer/version.h>

#ifndef ZARVIK_RELEASE
#define ZARVIK_RELEASE "0.1.0"
#endif
#ifndef ZARVIK_BUILD_NUMBER
#define ZARVIK_BUILD_NUMBER 1
#endif
#ifndef ZARVIK_BUILD_USER
#define ZARVIK_BUILD_USER "unknown"
#endif
#ifndef ZARVIK_BUILD_HOST
#define ZARVIK_BUILD_HOST "unknown"
#endif

namespace {

// Appends a formatted part to buf, cut to the room left.
template <typename... Args>
void add_part(char *buf, size_t size, const char *fmt, Args... args) {
    size_t used = strlen(buf);
    // With only the terminator's byte left, as at 1023 characters in a 1024-byte buffer, the part
    // is dropped whole.
    if (used + 1 >= size) return;
    snprintf(buf + used, size - used, fmt, args...);
}

}  // namespace

extern "C" const char *rt_version(void) {
    // Static storage keeps the returned pointer valid after the call; callers must not free it,
    // and each call rewrites the same text.
    static char banner[1024];
    // Parts are appended at the terminator, so without this a second call would add to the first
    // banner.
    banner[0] = '\0';
    add_part(banner, sizeof(banner), "Zarvik Release %s", ZARVIK_RELEASE);
    add_part(banner, sizeof(banner), "  %s\n", "The Zarvik Ray-Tracing Library");
    // The date and time are fixed when this source file is compiled, not when the library is
    // linked.
    add_part(banner, sizeof(banner), "    %s #%d\n    %s@%s\n", __DATE__ " " __TIME__,
             ZARVIK_BUILD_NUMBER, ZARVIK_BUILD_USER, ZARVIK_BUILD_HOST);
    return banner;
}

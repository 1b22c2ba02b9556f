// The numerics library's version banner. The build's time stamp is the compiler's date and time
// of this file, so that a build with nothing changed recompiles and relinks nothing.
#include <stdio.h>
#include <string.h>

#include <zn/num.h>

#include "zn_build_stamp.h"

namespace {

constexpr size_t kBannerSize = 1024;

// Appends formatted text to buf, cut at the space left so it never runs past the buffer.
template <typename... Args>
void append_bounded(char *buf, const char *fmt, Args... args)
{
    const size_t used = strlen(buf);
    if (used + 1 >= kBannerSize)
        return;
    snprintf(buf + used, kBannerSize - used, fmt, args...);
}

}  // namespace

extern "C" const char *zn_version(void)
{
    // Built once, under the thread-safe initialisation of a local static, instead of rewriting a
    // shared buffer on every call; the text is the same.
    static char banner[kBannerSize];
    static const bool built = [] {
        banner[0] = '\0';
        append_bounded(banner, "Zarvik Release %s", ZN_BUILD_VERSION);
        append_bounded(banner, "  %s\n", "The Zarvik Numerical Computation Library");
        append_bounded(banner, "    %s, Compilation %s\n", __DATE__ " " __TIME__, ZN_BUILD_COUNT);
        append_bounded(banner, "    %s@%s\n", ZN_BUILD_USER, ZN_BUILD_HOST);
        return true;
    }();
    (void)built;
    return banner;
}

#pragma once
// Library-internal: the version banner (release, title, build details) shown by zu_version and
// the crash reports.

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "zu_build_stamp.h"

namespace zu_banner {

// Writes the banner with the given title into out (size bytes); text that does not fit is cut.
// The version, time stamp, counter, user and host are fixed by the build configuration.
inline void build(char *out, size_t size, const char *title) {
    size_t used = 0;
    auto append = [&](int n) {
        if (n > 0) used = std::min(size - 1, used + static_cast<size_t>(n));
    };
    append(snprintf(out, size, "Zarvik Release %s", ZU_BUILD_VERSION));
    append(snprintf(out + used, size - used, "  %s\n", title));
    append(snprintf(out + used, size - used, "    %s, Compilation %d\n    %s@%s\n", ZU_BUILD_DATE,
                    atoi(ZU_BUILD_COUNT), ZU_BUILD_USER, ZU_BUILD_HOST));
}

}  // namespace zu_banner

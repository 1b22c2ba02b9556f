// The version banner. The only file that holds the build's time stamp: the compiler's own date
// and time of this file, so that a build with nothing changed recompiles and relinks nothing.
#include "banner.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "zu_build_stamp.h"

namespace zu_banner {

void build(char *out, size_t size, const char *title) {
    size_t used = 0;
    auto append = [&](int n) {
        if (n > 0) used = std::min(size - 1, used + static_cast<size_t>(n));
    };
    append(snprintf(out, size, "Zarvik Release %s", ZU_BUILD_VERSION));
    append(snprintf(out + used, size - used, "  %s\n", title));
    append(snprintf(out + used, size - used, "    %s, Compilation %d\n    %s@%s\n",
                    __DATE__ " " __TIME__, atoi(ZU_BUILD_COUNT), ZU_BUILD_USER, ZU_BUILD_HOST));
}

}  // namespace zu_banner

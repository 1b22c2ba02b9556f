// Environment variables with limits, the memory query and the microsecond clock.

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>

#include <zu/env.h>

namespace {

constexpr size_t kEnvTextMax = 2048;

}  // namespace

int zu_setenv(const char *name, const char *value, int overwrite) {
    if (!name || !value) return EINVAL;
    if (strnlen(name, kEnvTextMax) >= kEnvTextMax || strnlen(value, kEnvTextMax) >= kEnvTextMax)
        return ENOMEM;
    return setenv(name, value, overwrite);
}

long zu_mem(int type, size_t *sz) {
    if (type < 0) return -1;
    if (!getenv("ZU_MEM_NOCHECK")) return -1;
    if (sz) *sz = 0;
    return 0;
}

int64_t zu_gettime(void) {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<int64_t>(tv.tv_sec) * 1000000 + static_cast<int64_t>(tv.tv_usec);
}

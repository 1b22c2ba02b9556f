// The executable's and the library's own location: the /proc/self/exe link, dladdr for a code
// address, and the recorded program name as the last resort.

#include "whereami.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>
#include <zu/dir.h>

namespace zu::whereami {

std::string canonical_or_same(const std::string &path) {
    char *real = realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string out(real);
    free(real);
    return out;
}

std::string executable_path() {
    char link[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", link, sizeof(link) - 1);
    if (n > 0) return std::string(link, static_cast<size_t>(n));

    const std::string name = zu::progname::recorded();
    if (name.empty() || name[0] == '/') return name;
    char iwd[1024];
    zu_getiwd(iwd, sizeof(iwd));
    return canonical_or_same(std::string(iwd) + "/" + name);
}

std::string module_path(const void *addr) {
    Dl_info info{};
    if (dladdr(addr, &info) == 0 || !info.dli_fname || !*info.dli_fname) return {};
    return canonical_or_same(info.dli_fname);
}

}  // namespace zu::whereami

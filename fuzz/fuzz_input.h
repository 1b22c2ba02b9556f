#pragma once
// Shared pieces of the fuzz programs: a silent log and the input written to a file of this
// process, for readers that take a path.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <zu/log.h>

#include <string>

namespace fuzz {

// Sends every log line nowhere, once per process.
inline void silence_log() {
    static const bool quiet =
        (zu_log_add_hook([](void *, void *) -> int { return 0; }, nullptr), true);
    (void)quiet;
}

// Writes the input to "/tmp/<tag>_<pid>" and returns that path, or null when it cannot.
inline const char *write_input(const char *tag, const uint8_t *data, size_t size) {
    static std::string path;
    path = std::string("/tmp/") + tag + "_" + std::to_string(getpid());
    FILE *fp = fopen(path.c_str(), "wb");
    if (!fp) return nullptr;
    const bool ok = size == 0 || fwrite(data, 1, size, fp) == size;
    fclose(fp);
    return ok ? path.c_str() : nullptr;
}

// A private folder "/tmp/<tag>_XXXXXX" made once per process (or "/tmp" when it cannot be made).
inline const std::string &private_folder(const char *tag) {
    static const std::string dir = [tag] {
        std::string tmpl = std::string("/tmp/") + tag + "_XXXXXX";
        const char *d = mkdtemp(tmpl.data());
        return std::string(d ? d : "/tmp");
    }();
    return dir;
}

}  // namespace fuzz

#pragma once
// The rhino3dm package (Node) as a test peer: scripts/install-deps.sh installs it into BK_NPM_DIR,
// and the tests run their scripts against it with node and read their output. Nothing is fetched
// here: tests skip, saying why, where Node or the package is missing.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace rhino3dm_peer {

inline bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

/// The folder holding node_modules/rhino3dm, or empty with the reason in *why.
inline std::string npm_dir(std::string *why) {
    if (std::system("command -v node >/dev/null 2>&1") != 0) {
        *why = "Node is not installed";
        return {};
    }
    const std::string dir = BK_NPM_DIR;
    // The marker is written once the whole package is in place.
    if (!exists(dir + "/.rhino3dm-ready")) {
        *why = "the rhino3dm package is not installed in " + dir + " (scripts/install-deps.sh installs it)";
        return {};
    }
    return dir;
}

/// Runs the command and returns its standard output; *status gets its exit status.
inline std::string run(const std::string &command, int *status) {
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *status = -1;
        return {};
    }
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
    *status = pclose(pipe);
    return text;
}

}  // namespace rhino3dm_peer

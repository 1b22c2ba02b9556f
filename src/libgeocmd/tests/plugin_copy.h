#pragma once
// Loads a command plug-in once per process from a copy in a private installation tree.

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "geocmd_fixture.h"

namespace geocmd_test {

/// Copies the built plug-in into libexec/ged of a private tree and loads it; true when its
/// command is registered.
inline bool load_plugin_copy(const std::string &built, const std::string &command) {
    if (ged_cmd_exists(command.c_str())) return true;
    static ScratchDir *root = new ScratchDir;
    std::filesystem::create_directories(root->file("libexec/ged"));
    const std::string to = root->file("libexec/ged/" + std::filesystem::path(built).filename().string());
    std::filesystem::copy_file(built, to, std::filesystem::copy_options::overwrite_existing);
    chmod(to.c_str(), 0644);
    zu_plugin_load(to.c_str());
    return ged_cmd_exists(command.c_str());
}

}  // namespace geocmd_test

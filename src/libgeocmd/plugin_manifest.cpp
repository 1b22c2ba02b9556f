// Checking a command plug-in's manifest and registering its commands.

#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "plugin_manifest.h"

namespace {

constexpr uint64_t kMinStructSize = 40;
constexpr uint64_t kMaxStructSize = 65536;
constexpr uint32_t kMaxCmdCount = 8192;
constexpr size_t kMaxNameLength = 1024;

std::string_view trimmed(const char *name) {
    std::string_view s(name);
    const char *ws = " \t\n\v\f\r";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

}  // namespace

bool _ged_plugin_manifest_valid(const struct ged_plugin_manifest *m) {
    if (!m) return false;
    if (m->struct_size < kMinStructSize || m->struct_size > kMaxStructSize) return false;
    if ((m->abi_version & 0xffffffffu) != GED_PLUGIN_ABI_VERSION) return false;
    if (m->cmd_count > kMaxCmdCount) return false;
    if (m->cmd_count > 0 && !m->cmds) return false;
    if (!m->name) return false;
    size_t len = strnlen(m->name, kMaxNameLength + 1);
    return len >= 1 && len <= kMaxNameLength;
}

int _ged_plugin_manifest_register(const char *path, const struct ged_plugin_manifest *m) {
    // Duplicates inside the manifest are reported, not refused: the registry keeps the first.
    std::set<std::string, std::less<>> seen;
    for (uint32_t k = 0; k < m->cmd_count; k++) {
        const char *name = m->cmds[k].name;
        if (!name) continue;
        std::string_view t = trimmed(name);
        if (t.empty()) continue;
        if (!seen.emplace(t).second)
            zu_plugin_logf(1, "Plugin %s has duplicate command name '%s' in manifest", path,
                           std::string(t).c_str());
    }

    int registered = 0;
    for (uint32_t k = 0; k < m->cmd_count; k++) {
        const ged_plugin_cmd &cmd = m->cmds[k];
        if (!cmd.name || !cmd.func) continue;
        if (zu_plugin_cmd_register(cmd.name, cmd.func) == 0) registered++;
    }
    return registered;
}

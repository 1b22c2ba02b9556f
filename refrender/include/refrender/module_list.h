#pragma once
// The module list refrender hands to the rendering layer.

#include <optional>
#include <string>

namespace refrender {

/// The value OSPRAY_LOAD_MODULES must take so that the "zarvik" module loads: the current value
/// (null when unset) with ",zarvik" or "zarvik" appended, or nothing when an entry, trimmed of
/// whitespace, already is "zarvik".
std::optional<std::string> extendedModuleList(const char *current);

}  // namespace refrender

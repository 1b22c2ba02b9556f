// The module list refrender hands to the rendering layer.

#include <refrender/module_list.h>

namespace refrender {

std::optional<std::string> extendedModuleList(const char *current) {
    const std::string value = current ? current : "";
    const char *ws = " \t\n\r\f\v";
    size_t start = 0;
    // With <= an empty value still gets one pass, over an empty entry; start = comma + 1 after the
    // last entry ends the loop.
    while (start <= value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos) comma = value.size();
        const std::string entry = value.substr(start, comma - start);
        const size_t b = entry.find_first_not_of(ws);
        // Compares whole trimmed entries, so "a, zarvik " matches but "zarvik2" does not.
        if (b != std::string::npos && entry.substr(b, entry.find_last_not_of(ws) - b + 1) == "zarvik") return std::nullopt;
        start = comma + 1;
    }
    std::string extended = value;
    // Both "a" and "a," become "a,zarvik".
    if (!extended.empty() && extended.back() != ',') extended += ',';
    return extended + "zarvik";
}

}  // namespace refrender

// OBJ reader: the input read by "OBJ Reader" with the options that the first byte picks, in
// the native BoT mode and in both NMG modes.

#include "fuzz_conv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    static const std::vector<const char *> kOptions[] = {
        {},
        {"--conversion-mode", "nmg"},
        {"--conversion-mode", "nmgbot", "--continue"},
        {"--fuse-vertices", "--grouping", "none"},
        {"--grouping", "object", "--bot-ignore-normals"},
        {"--grouping", "material", "--bot-orientation", "cw"},
        {"--bot-open-type", "plate", "--bot-plate-thickness", "2"},
        {"--conversion-mode", "nmg", "--continue", "--grouping", "none"},
    };
    fuzz::convert("OBJ Reader", "fuzz_conv_obj", data + 1, size - 1, kOptions[data[0] % 8]);
    return 0;
}

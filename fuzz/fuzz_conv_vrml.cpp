// VRML reader: the input read as a scene file, with (first byte odd) the VRML 2.0 header put in
// front, so that half the inputs reach the parser whatever their first bytes.

#include <string>

#include "fuzz_conv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 0 && (data[0] & 1)) {
        std::string text = "#VRML V2.0 utf8\n";
        text.append(reinterpret_cast<const char *>(data + 1), size - 1);
        fuzz::convert("VRML Reader", "fuzz_conv_vrml", reinterpret_cast<const uint8_t *>(text.data()),
                      text.size(), {});
    } else {
        fuzz::convert("VRML Reader", "fuzz_conv_vrml", data + (size > 0), size - (size > 0), {});
    }
    return 0;
}

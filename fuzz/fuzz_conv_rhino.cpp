// Rhino reader on arbitrary bytes: the archive read, the object, definition and layer passes and
// the clean-up of what they wrote.

#include "fuzz_conv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::convert("Rhino Reader", "fuzz_conv_rhino", data, size, {});
    return 0;
}

// PLY reader on arbitrary bytes.

#include "fuzz_conv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::convert("PLY Reader", "fuzz_conv_ply", data, size, {});
    return 0;
}

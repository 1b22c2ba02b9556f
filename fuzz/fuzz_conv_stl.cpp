// STL reader: the input read as ASCII STL, and (first byte odd) as binary STL.

#include "fuzz_conv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 0 && (data[0] & 1))
        fuzz::convert("STL Reader", "fuzz_conv_stl", data + 1, size - 1, {"--binary"});
    else
        fuzz::convert("STL Reader", "fuzz_conv_stl", data + (size > 0), size - (size > 0), {});
    return 0;
}

// ASC reader: the input read as an ASCII database dump, in the v5 command form or (any first
// line but "title" or "put") the v4 record form.

#include "fuzz_conv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::convert("ASC Reader", "fuzz_conv_asc", data, size, {});
    return 0;
}

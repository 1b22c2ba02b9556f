// JT reader on arbitrary bytes: the header and table of contents, the segments' logical elements
// (deflated or stored), the version-8 tri-strip and polygon-set elements, and the topologically
// compressed meshes of version 9 on with their Int32 packets.

#include "fuzz_conv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::convert("JT Reader", "fuzz_conv_jt", data, size, {});
    return 0;
}

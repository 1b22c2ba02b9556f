// glTF reader on arbitrary bytes: the input after its first byte is read by "GLTF Reader" as a
// .gltf (even first byte) or .glb file: the JSON or binary container, data: URIs, accessors and
// buffer views, and the node tree written as regions of BoTs.

#include <stdio.h>

#include "fuzz_conv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    // The reader reports what it loads on the standard output stream; a run of millions of
    // inputs keeps that out of the terminal (libFuzzer writes to the standard error stream).
    static FILE *quiet = freopen("/dev/null", "w", stdout);
    (void)quiet;
    fuzz::convert_as("GLTF Reader", "fuzz_conv_gltf", (data[0] & 1) ? "glb" : "gltf", data + 1, size - 1);
    return 0;
}

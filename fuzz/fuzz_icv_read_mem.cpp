// Reads arbitrary bytes as a picture in memory: the first byte picks the format, the next four
// give the width and height the raw formats need (up to 4096), the rest is the picture.
#include <stddef.h>
#include <stdint.h>

#include "fuzz_icv.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    fuzz_icv::Input in;
    if (!fuzz_icv::parse(data, size, &in)) return 0;
    // A malformed picture is refused, never fatal: any exit here is a finding.
    fuzz_icv::check_and_destroy(icv_read_mem(in.data, in.size, in.format, in.width, in.height));
    return 0;
}

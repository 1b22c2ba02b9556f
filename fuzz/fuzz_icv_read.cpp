// Reads arbitrary bytes as a picture file through icv_read: the first byte picks the format
// (or the guess from the name), the next four give the width and height (up to 4096), the rest
// is written to a file of this process and read back.
#include <stddef.h>
#include <stdint.h>

#include "fuzz_icv.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    fuzz_icv::Input in;
    if (!fuzz_icv::parse(data, size, &in)) return 0;
    const char *path = fuzz::write_input("fuzz_icv_read", in.data, in.size);
    if (!path) return 0;
    // A malformed file is refused, never fatal: any exit here is a finding.
    fuzz_icv::check_and_destroy(icv_read(path, in.format, in.width, in.height));
    return 0;
}

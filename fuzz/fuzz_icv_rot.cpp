// Runs icv_rot on a picture of up to 64 x 64 pixels from the input. The first five bytes give
// the options: the mode letters (bits 0-3: -f -b -r -i), the width and height (-2 .. 64, so
// that refused sizes occur), the bytes per pixel (-1 .. 4) and the angle of -a (bit 4 set,
// 0 .. 359 degrees from the fifth byte); the rest is the picture.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <icv/icv.h>

#include "fuzz_input.h"

namespace {

const std::string &folder() { return fuzz::private_folder("fuzz_icv_rot"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    if (size < 5) return 0;
    const int width = int(data[1] % 67) - 2, height = int(data[2] % 67) - 2;
    const int bytes = int(data[3] % 6) - 1;
    const std::string in = folder() + "/in.pix", out = folder() + "/out.pix";
    FILE *fp = fopen(in.c_str(), "wb");
    if (!fp) return 0;
    fwrite(data + 5, 1, size - 5, fp);
    fclose(fp);

    std::vector<std::string> args = {"icv_rot"};
    const char *modes[] = {"-f", "-b", "-r", "-i"};
    for (int i = 0; i < 4; i++)
        if (data[0] & (1 << i)) args.push_back(modes[i]);
    if (data[0] & 0x10) args.insert(args.end(), {"-a", std::to_string(data[4] * 359 / 255)});
    args.insert(args.end(), {"-w", std::to_string(width), "-n", std::to_string(height), "-#",
                             std::to_string(bytes), "-o", out, in});
    std::vector<const char *> argv;
    for (const std::string &a : args) argv.push_back(a.c_str());
    const int status = icv_rot(int(argv.size()), argv.data());
    if (status != 0 && status != 1 && status != -1 && status != 3 && status != 4) __builtin_trap();
    remove(out.c_str());
    return 0;
}

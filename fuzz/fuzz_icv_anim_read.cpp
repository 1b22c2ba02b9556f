// Reads arbitrary bytes with icv_anim_read, once as an animated PNG file and once as an AVI
// file, in a private temporary folder of this process.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include <icv/icv.h>

#include "fuzz_input.h"

namespace {

const std::string &folder() { return fuzz::private_folder("fuzz_icv_anim_read"); }

void read_as(const std::string &name, const uint8_t *data, size_t size) {
    FILE *fp = fopen(name.c_str(), "wb");
    if (!fp) return;
    const bool ok = size == 0 || fwrite(data, 1, size, fp) == size;
    fclose(fp);
    if (!ok) return;
    icv_anim *anim = icv_anim_read(name.c_str());
    for (size_t i = 0; i < icv_anim_num_frames(anim); i++) {
        icv_image *img = icv_anim_get_frame(anim, i);
        if (!img || img->magic != ICV_IMAGE_MAGIC || !img->data) __builtin_trap();
        icv_destroy(img);
    }
    icv_anim_destroy(anim);
    remove(name.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    read_as(folder() + "/input.apng", data, size);
    read_as(folder() + "/input.avi", data, size);
    return 0;
}

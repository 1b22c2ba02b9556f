// Reads arbitrary bytes as a vfont file: header, glyph descriptors and bitmap block.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>
#include <zu/log.h>
#include <zu/vfont.h>

#include <string>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();

    const char *path = fuzz::write_input("fuzz_zu_vfont", data, size);
    if (!path) return 0;

    // A malformed font is refused, never fatal: any exit here is a finding.
    struct vfont *font = vfont_get(path);
    if (font) {
        // Touch every glyph's bitmap the loader accepted.
        unsigned sum = 0;
        for (const vfont_dispatch &d : font->vf_dispatch) {
            if (d.vd_nbytes > 0 && font->vf_bits)
                for (int i = 0; i < d.vd_nbytes; i++) sum += (unsigned char)font->vf_bits[d.vd_addr + i];
        }
        (void)sum;
        vfont_free(font);
    }
    return 0;
}

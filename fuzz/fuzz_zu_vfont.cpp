// Reads arbitrary bytes as a vfont file: header, glyph descriptors and bitmap block.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>
#include <zu/log.h>
#include <zu/vfont.h>

#include <string>

namespace {

int discard_log(void *, void *) {
    return 0;
}

const std::string &input_path() {
    static const std::string path = "/tmp/fuzz_zu_vfont_" + std::to_string(getpid());
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool quiet = (zu_log_add_hook(discard_log, nullptr), true);
    (void)quiet;

    const char *path = input_path().c_str();
    FILE *fp = fopen(path, "wb");
    if (!fp) return 0;
    if (size > 0 && fwrite(data, 1, size, fp) != size) {
        fclose(fp);
        return 0;
    }
    fclose(fp);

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

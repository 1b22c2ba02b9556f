// Feeds arbitrary bytes to the framebuffer file readers: fb_read_png and fb_read_fd (sizes,
// offsets and flags from the input's header, fuzz_fb.h) onto a 64 x 64 memory framebuffer, and
// the disk framebuffer over the bytes as its image file, read and written anywhere.
#include <display/fb.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "fuzz_fb.h"
#include "fuzz_input.h"

namespace {

const double kGammas[] = {1.0, 2.0, 2.2, 0.5, 0.0, -1.0, 1e-9, 1e9};

void load_picture(const fuzz_fb::Header &h, const char *path) {
    struct fb *f = fb_open("/dev/mem", 64, 64);
    if (!f) abort();
    const int clear = h.flags & 1, zoom = h.flags & 2, inverse = h.flags & 4;
    const int one_line = h.flags & 8;
    struct zu_vls msg = ZU_VLS_EMPTY;
    if (h.kind == fuzz_fb::kPng) {
        FILE *fp = fopen(path, "rb");
        if (fp) {
            fb_read_png(f, fp, h.file_xoff, h.file_yoff, h.scr_xoff, h.scr_yoff, clear, zoom,
                        inverse, one_line, h.lines, h.flags & 32, h.flags & 64,
                        kGammas[h.gamma % 8], &msg);
            fclose(fp);
        }
    } else {
        const int fd = open(path, O_RDONLY);
        if (fd >= 0) {
            fb_read_fd(f, fd, h.file_width, h.file_height, h.file_xoff, h.file_yoff, 64, 64,
                       h.scr_xoff, h.scr_yoff, h.kind == fuzz_fb::kPixFile, path, one_line,
                       h.lines, h.flags & 16, inverse, clear, zoom, &msg);
            close(fd);
        }
    }
    zu_vls_free(&msg);
    fb_close(f);
}

void use_disk(const uint8_t *ops, const char *path, int width, int height,
              const uint8_t *data, size_t size) {
    struct fb *f = fb_open(path, width, height);
    if (!f) return;
    std::vector<unsigned char> buf(64 * 64 * 3);
    for (size_t k = 0; k < size && k < buf.size(); k++) buf[k] = data[k];
    fb_colormap map;
    fb_make_linear_cmap(&map);
    map.cm_red[1] = 0x2000;
    for (int k = 0; k < 9; k++) {
        const int arg = ops[k] >> 3;
        const int x = arg - 8, y = (arg * 7) % 40 - 4;
        switch (ops[k] & 7) {
            case 0: fb_read(f, x, y, buf.data(), size_t(arg) * 3); break;
            case 1: fb_write(f, x, y, buf.data(), size_t(arg) * 3); break;
            case 2: fb_rmap(f, &map); break;
            case 3: fb_wmap(f, &map); break;
            case 4: fb_clear(f, buf.data()); break;
            case 5: fb_readrect(f, x, y, arg, arg, buf.data()); break;
            case 6: fb_writerect(f, x, y, arg % 8, arg % 5, buf.data()); break;
            default:
                if (fb_ioinit(f) == 0 && fb_seek(f, x, y) == 0)
                    for (int n = 0; n < arg * 3; n++) fb_wpixel(f, buf.data() + 3 * n);
                fb_flush(f);
                break;
        }
    }
    fb_close(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    if (size < fuzz_fb::kHeader) return 0;
    const fuzz_fb::Header h = fuzz_fb::parse(data);
    const uint8_t *body = data + fuzz_fb::kHeader;
    const size_t body_size = size - fuzz_fb::kHeader;
    if (h.kind == fuzz_fb::kDisk) {
        const std::string path = fuzz::private_folder("fuzz_fb_files") + "/disk.pix";
        const char *in = fuzz::write_input("fuzz_fb_files", body, body_size);
        if (!in || rename(in, path.c_str()) != 0) return 0;
        const int width = 1 + (static_cast<uint16_t>(h.file_width) % 64);
        const int height = 1 + (static_cast<uint16_t>(h.file_height) % 64);
        use_disk(data + 5, path.c_str(), width, height, body, body_size);
        unlink(path.c_str());
        return 0;
    }
    const char *path = fuzz::write_input("fuzz_fb_files", body, body_size);
    if (path) load_picture(h, path);
    return 0;
}

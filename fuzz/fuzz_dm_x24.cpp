// The 24-bit X framebuffer's device-name options, and its placement and repaint for any window
// size, zoom, centre, image size and repainted rectangle, into in-memory images of every visual
// kind (no server).

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "x24_private.h"

namespace {

struct Reader {
    const uint8_t *p;
    size_t n;
    int next(int lo, int hi) {
        uint32_t v = 0;
        for (int k = 0; k < 2; k++) {
            v = (v << 8) | (n ? *p : 0);
            if (n) {
                p++;
                n--;
            }
        }
        return lo + static_cast<int>(v % static_cast<uint32_t>(hi - lo + 1));
    }
};

struct Kind {
    unsigned long flags;
    int bits, depth;
    unsigned long rm, gm, bm;
};
constexpr Kind kKinds[] = {
    {FLG_VD24 | FLG_XCMAP, 32, 24, 0xff0000, 0xff00, 0xff}, {FLG_VT24, 32, 24, 0xff0000, 0xff00, 0xff},
    {FLG_VD16 | FLG_XCMAP, 16, 16, 0xf800, 0x7e0, 0x1f},   {FLG_VT16, 16, 16, 0xf800, 0x7e0, 0x1f},
    {FLG_VP8, 8, 8, 0, 0, 0},                              {FLG_VS8, 8, 8, 0, 0, 0},
    {FLG_VG8, 8, 8, 0, 0, 0},                              {FLG_VS1, 8, 1, 0, 0, 0},
};

std::vector<unsigned char> &dither() {
    static std::vector<unsigned char> d = [] {
        std::vector<unsigned char> t(3 * 16384);
        x24::make_dither_tables(&t[0], &t[16384], &t[32768]);
        return t;
    }();
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The bytes up to the first zero byte are also read as the option letters of a device name.
    const size_t name_len = strnlen(reinterpret_cast<const char *>(data), size);
    const std::string name = "/dev/X" + std::string(reinterpret_cast<const char *>(data), name_len);
    (void)x24::parse_mode(name.c_str(), nullptr);
    Reader in{data, size};
    const Kind &k = kKinds[in.next(0, 7)];
    const int W = in.next(1, 300), H = in.next(1, 300);
    const int IW = in.next(1, 300), IH = in.next(1, 300);
    const int zx = in.next(-2, 40), zy = in.next(-2, 40);
    const int cx = in.next(-50, 350), cy = in.next(-50, 350);
    std::vector<unsigned char> store(static_cast<size_t>(IW) * IH * 3);
    for (size_t i = 0; i < store.size(); i++) store[i] = static_cast<unsigned char>(in.next(0, 255));
    xinfo xi;
    std::memset(&xi, 0, sizeof(xi));
    xi.xi_xwidth = W;
    xi.xi_xheight = H;
    xi.xi_img_width = IW;
    xi.xi_img_height = IH;
    xi.xi_store = store.data();
    xi.xi_flags = k.flags | (in.next(0, 1) ? FLG_LINCMAP : 0);
    for (int i = 0; i < 256; i++) xi.xi_map_r[i] = xi.xi_map_g[i] = xi.xi_map_b[i] = static_cast<unsigned char>(255 - i);
    xi.xi_base = 39;
    xi.xi_dither_r = &dither()[0];
    xi.xi_dither_g = &dither()[16384];
    xi.xi_dither_b = &dither()[32768];
    const int bpl = W * (k.bits / 8);
    std::vector<unsigned char> buf(static_cast<size_t>(bpl) * H);
    XImage img;
    std::memset(&img, 0, sizeof(img));
    img.width = W;
    img.height = H;
    img.format = ZPixmap;
    img.data = reinterpret_cast<char *>(buf.data());
    img.byte_order = in.next(0, 1) ? MSBFirst : LSBFirst;
    img.bitmap_unit = 8;
    img.bitmap_bit_order = MSBFirst;
    img.bitmap_pad = 8;
    img.depth = k.depth;
    img.bytes_per_line = bpl;
    img.bits_per_pixel = k.bits;
    img.red_mask = k.rm;
    img.green_mask = k.gm;
    img.blue_mask = k.bm;
    XInitImage(&img);
    xi.xi_image = &img;
    x24::update_position(&xi, zx, zy, cx, cy);
    const int x = in.next(-400, 400), y = in.next(-400, 400);
    const int w = in.next(-10, 700), h = in.next(-10, 700);
    x24::blit(&xi, zx, zy, x, y, w, h, in.next(0, 7));
    return 0;
}

// The picture of the 24-bit X framebuffer without a server: placement for window sizes, zooms
// and centres, and the conversion into in-memory images of each visual kind.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "x24_private.h"

namespace {

// An image and backing store of the given sizes in one visual kind.
struct Picture {
    // The structure xi holds raw pointers into store, dither and img of the same object, so a
    // Picture has to stay where it was built; a copy would still draw into the original's buffers.
    Picture(int win_w, int win_h, int img_w, int img_h, unsigned long kind, int bits, int depth,
            unsigned long rm = 0, unsigned long gm = 0, unsigned long bm = 0, int order = LSBFirst)
        : store(static_cast<size_t>(img_w) * img_h * 3), dither(3 * 16384) {
        std::memset(&xi, 0, sizeof(xi));
        xi.xi_xwidth = win_w;
        xi.xi_xheight = win_h;
        xi.xi_img_width = img_w;
        xi.xi_img_height = img_h;
        xi.xi_store = store.data();
        xi.xi_flags = kind | FLG_LINCMAP;
        // The dithering test takes this 39 off each pixel before it splits the rest into colour
        // levels.
        xi.xi_base = 39;
        x24::make_dither_tables(&dither[0], &dither[16384], &dither[32768]);
        xi.xi_dither_r = &dither[0];
        xi.xi_dither_g = &dither[16384];
        xi.xi_dither_b = &dither[32768];
        // Rows carry no padding, in agreement with bitmap_pad of 8: a window 8 wide takes 32 bytes
        // a row at 32 bits and 16 at 16 bits.
        const int bpl = win_w * (bits / 8);
        buf.assign(static_cast<size_t>(bpl) * win_h, 0);
        std::memset(&img, 0, sizeof(img));
        img.width = win_w;
        img.height = win_h;
        img.format = ZPixmap;
        img.data = reinterpret_cast<char *>(buf.data());
        img.byte_order = order;
        img.bitmap_unit = 8;
        img.bitmap_bit_order = MSBFirst;
        img.bitmap_pad = 8;
        img.depth = depth;
        img.bytes_per_line = bpl;
        img.bits_per_pixel = bits;
        img.red_mask = rm;
        img.green_mask = gm;
        img.blue_mask = bm;
        // XInitImage picks the pixel access functions from the depth, byte order and masks, so
        // those fields must be set first; XGetPixel calls through what it installs.
        XInitImage(&img);
        xi.xi_image = &img;
    }
    void fill(unsigned char r, unsigned char g, unsigned char b) {
        for (size_t k = 0; k < store.size(); k += 3) {
            store[k] = r;
            store[k + 1] = g;
            store[k + 2] = b;
        }
    }
    unsigned long at(int x, int y) { return XGetPixel(&img, x, y); }
    xinfo xi;
    std::vector<unsigned char> store, dither, buf;
    XImage img;
};

TEST(X24Placement, EdgeCases) {
    struct Case {
        const char *name;
        int W, H, IW, IH, z, cx, cy;
        // The two widths are the window pixels left to the outermost image columns. In the first
        // case 1 + 255 * 2 + 2 gives the 513 pixels of the window.
        int img_left, img_right, left_w, right_w, win_left, win_right;
        // Image rows count upwards and window rows downwards. With the corner centred, image row 0
        // therefore ends at window row 255 and image row 63 begins at window row 0.
        int img_bottom, img_top, win_top, win_bottom;
    };
    const Case cases[] = {
        // 513 wide at zoom 2: 255 whole columns, edges of 1 and 2 pixels, 257 shown columns.
        {"odd width zoom 2", 513, 512, 1024, 1024, 2, 512, 512, 384, 640, 1, 2, 0, 512, 384, 639, 0, 511},
        {"exact fit", 512, 512, 512, 512, 1, 256, 256, 0, 511, 1, 1, 0, 511, 0, 511, 0, 511},
        // Centre (0, 0) at zoom 4: the lower left corner sits at the window's centre.
        {"corner centred", 512, 512, 512, 512, 4, 0, 0, 0, 63, 4, 4, 256, 511, 0, 63, 0, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Picture p(c.W, c.H, c.IW, c.IH, FLG_VT24, 32, 24, 0xff0000, 0xff00, 0xff);
        x24::update_position(&p.xi, c.z, c.z, c.cx, c.cy);
        EXPECT_EQ(p.xi.xi_img_left, c.img_left);
        EXPECT_EQ(p.xi.xi_img_right, c.img_right);
        EXPECT_EQ(p.xi.xi_left_w, c.left_w);
        EXPECT_EQ(p.xi.xi_right_w, c.right_w);
        EXPECT_EQ(p.xi.xi_win_left, c.win_left);
        EXPECT_EQ(p.xi.xi_win_right, c.win_right);
        EXPECT_EQ(p.xi.xi_img_bottom, c.img_bottom);
        EXPECT_EQ(p.xi.xi_img_top, c.img_top);
        EXPECT_EQ(p.xi.xi_win_top, c.win_top);
        EXPECT_EQ(p.xi.xi_win_bottom, c.win_bottom);
    }
}

TEST(X24Convert, TrueColorPlacesEachComponentUnderItsMask) {
    struct Case {
        const char *name;
        int bits, depth;
        unsigned long rm, gm, bm, want;
        int order;
    };
    // The colour is (200, 100, 50), or C8, 64, 32 in hex. For 5-6-5 the components shrink to 25,
    // 25 and 6, and 0xC800 + 0x320 + 6 is 0xCB26. Both byte orders want one value because
    // XGetPixel undoes the order while reading.
    const Case cases[] = {
        {"24-bit", 32, 24, 0xff0000, 0xff00, 0xff, 0xC86432, LSBFirst},
        {"24-bit, server MSB first", 32, 24, 0xff0000, 0xff00, 0xff, 0xC86432, MSBFirst},
        {"16-bit 5-6-5", 16, 16, 0xf800, 0x7e0, 0x1f, 0xCB26, LSBFirst},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Picture p(8, 4, 8, 4, c.bits == 16 ? FLG_VT16 : FLG_VT24, c.bits, c.depth, c.rm, c.gm, c.bm, c.order);
        p.fill(200, 100, 50);
        // The position must be computed before the blit. Centre (4, 2) at zoom 1 makes the 8 x 4
        // image cover the window exactly, so no pixel is left at its initial zero.
        x24::update_position(&p.xi, 1, 1, 4, 2);
        x24::blit(&p.xi, 1, 1, 0, 0, 8, 4, BLIT_DISP);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 8; x++) EXPECT_EQ(p.at(x, y), c.want) << x << "," << y;
    }
}

TEST(X24Convert, DitheredGreyKeepsGreenAndAlternatesRedAndBlue) {
    Picture p(16, 16, 16, 16, FLG_VP8, 8, 8);
    p.fill(128, 128, 128);
    x24::update_position(&p.xi, 1, 1, 8, 8);
    x24::blit(&p.xi, 1, 1, 0, 0, 16, 16, BLIT_DISP);
    // 164 - 39 is 125, which is 3 * 36 + 4 * 4 + 1: red level 3, green 4, blue 1. The 129 further
    // on leaves 90, or red 2, green 4, blue 2.
    EXPECT_EQ(p.at(0, 0), 164u);
    EXPECT_EQ(p.at(1, 0), 164u);
    EXPECT_EQ(p.at(2, 0), 165u);
    EXPECT_EQ(p.at(3, 0), 129u);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            const int e = static_cast<int>(p.at(x, y)) - 39;
            EXPECT_EQ((e % 36) / 4, 4);  // green level
            EXPECT_TRUE(e / 36 == 2 || e / 36 == 3);
            EXPECT_TRUE(e % 4 == 1 || e % 4 == 2);
            EXPECT_EQ(p.at(x, y), p.at(x % 8, y % 8));  // an 8 x 8 pattern
        }
}

TEST(X24Convert, GreyWeights) {
    EXPECT_EQ(x24::grey_of(255, 255, 255), 255u);
    EXPECT_EQ(x24::grey_of(255, 0, 0), 76u);
    // Each image pixel becomes a 2 x 2 block and fills the 4 x 4 window. The expected pixel is the
    // grey value itself, without xi_base added.
    Picture p(4, 4, 2, 2, FLG_VS8, 8, 8);
    p.fill(255, 0, 0);
    x24::update_position(&p.xi, 2, 2, 1, 1);
    x24::blit(&p.xi, 2, 2, 0, 0, 2, 2, BLIT_DISP);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) EXPECT_EQ(p.at(x, y), 76u) << x << "," << y;
}

TEST(X24Convert, OnePixelRepaintsItsZoomedBlock) {
    Picture p(64, 64, 64, 64, FLG_VT24, 32, 24, 0xff0000, 0xff00, 0xff);
    x24::update_position(&p.xi, 4, 4, 32, 32);
    // The store has three bytes a pixel and 64 pixels a row; offset 0 is red. Only this pixel
    // differs from black.
    p.store[3 * (33 * 64 + 34) + 0] = 255;
    x24::blit(&p.xi, 4, 4, 34, 33, 1, 1, BLIT_DISP);
    // The starting bounds lie outside the 64 x 64 window, so the first lit pixel replaces all
    // four.
    int lit = 0, minx = 99, maxx = -1, miny = 99, maxy = -1;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            if (p.at(x, y)) {
                lit++;
                minx = std::min(minx, x);
                maxx = std::max(maxx, x);
                miny = std::min(miny, y);
                maxy = std::max(maxy, y);
            }
    // Sixteen lit pixels within a box 4 wide and 4 high can only be a solid block, so the count
    // and the two extents together also rule out holes.
    EXPECT_EQ(lit, 16);
    EXPECT_EQ(maxx - minx, 3);
    EXPECT_EQ(maxy - miny, 3);
    // Image column 34 is two cells right of the centre column 32; row 33 one cell above.
    EXPECT_EQ(minx, 32 + 2 * 4);
    // Row 33 lies above row 32 and so takes window rows 24 to 27.
    EXPECT_EQ(maxy, 27);  // image row 32 fills window rows 28 to 31
}

}  // namespace

// The software-rasteriser display and its framebuffer, opened through the back-end scan of a
// staging tree: drawing off-screen, the fast wireframe path, backgrounds, text, the image
// read-back and the framebuffer inside the display.

#include <display/dm.h>
#include <display/dm_gl.h>
#include <display/fb.h>
#include <gtest/gtest.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backend_log.h"
#include "rarizi_support.h"

using backend_test::LogCapture;
using namespace rarizi_test;

namespace {

// Draws into an off-screen display and judges the result from the pixels read back. A test opens a
// display on its own view, sets colours, draws, and takes a copy of the image with grab. Rows
// count from the bottom unless a flipped image is asked for, so the same line has a different row
// number in different tests. Backgrounds and loaded matrices take effect within a frame started by
// dm_draw_begin, while the fast wireframe test draws without starting one itself.
TEST(Rarizi, FastWireframeDrawsOneRowOfTheForeground) {
    View view(640, 480);
    DmPtr d = open_rarizi(view.v);
    ASSERT_TRUE(d);
    EXPECT_STREQ(dm_get_dm_name(d.get()), "rarizi");
    dm_set_fg(d.get(), 255, 255, 0, 1, 1.0);
    SegmentObject obj(view.v);
    EXPECT_EQ(dm_draw_obj(d.get(), obj.s), 0);
    const Image img = grab(d.get());
    ASSERT_EQ(img.w, 640);
    ASSERT_EQ(img.h, 480);
    int yellow = 0, wrong = 0;
    for (int r = 0; r < img.h; r++)
        for (int c = 0; c < img.w; c++) {
            // At 640 columns, x -0.5 maps to (-0.5 + 1) * 320 = 160 and 0.5 to 480, which is left
            // out, giving 320 pixels. Height 0 is row 240 from the top, hence 239 from the bottom.
            const bool want = r == 239 && c >= 160 && c <= 479;
            const bool got = img.is(c, r, 255, 255, 0);
            yellow += got;
            // Counts stray yellow pixels as well as absent ones, so a line of the right length in
            // the wrong place still fails.
            wrong += got != want;
        }
    EXPECT_EQ(yellow, 320);
    EXPECT_EQ(wrong, 0);
}

TEST(Rarizi, ZeroSizedViewOpensAt512) {
    View view(0, 0);
    DmPtr d = open_rarizi(view.v);
    ASSERT_TRUE(d);
    // The default size is written back into the caller's view, not just used for the display.
    EXPECT_EQ(view.v->gv_width, 512);
    EXPECT_EQ(view.v->gv_height, 512);
    const Image img = grab(d.get());
    EXPECT_EQ(img.w, 512);
    EXPECT_EQ(img.h, 512);
    EXPECT_EQ(img.px.size(), 512u * 512u * 3u);
}

// The size options win over the view's size, also over the 512 x 512 a view without one gets.
TEST(Rarizi, SizeOptionsSizeTheViewAndTheDisplay) {
    // Each case gives the view's size before the open, the extra arguments and the size expected
    // afterwards. A single -s value sets both width and height.
    struct Case {
        const char *name;
        int view_w, view_h;
        std::vector<const char *> args;
        int w, h;
    } cases[] = {
        {"-W -N on a new view", 0, 0, {"-W", "300", "-N", "200"}, 300, 200},
        {"-W -N on a sized view", 64, 48, {"-W", "300", "-N", "200"}, 300, 200},
        {"-s", 0, 0, {"-s", "100"}, 100, 100},
        {"no size option", 64, 48, {"-n", ".r"}, 64, 48},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        View view(c.view_w, c.view_h);
        // The first argument is the program name, as in a main function, and the options follow
        // it.
        std::vector<const char *> argv = {"rarizi"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        DmPtr d(dm_open(view.v, nullptr, "rarizi", static_cast<int>(argv.size()), argv.data()));
        ASSERT_TRUE(d);
        EXPECT_EQ(dm_get_width(d.get()), c.w);
        EXPECT_EQ(dm_get_height(d.get()), c.h);
        // The view has to agree with the display after the open, even when it came in with a size
        // of its own such as 64 x 48.
        EXPECT_EQ(view.v->gv_width, c.w);
        EXPECT_EQ(view.v->gv_height, c.h);
        const Image img = grab(d.get());
        EXPECT_EQ(img.w, c.w);
        EXPECT_EQ(img.h, c.h);
    }
}

TEST(Rarizi, ImageWithAlphaIsASeparateCopyAndFlipReversesRows) {
    View view(64, 48);
    DmPtr d = open_rarizi(view.v);
    ASSERT_TRUE(d);
    dm_set_fg(d.get(), 255, 255, 0, 1, 1.0);
    SegmentObject obj(view.v);
    ASSERT_EQ(dm_draw_obj(d.get(), obj.s), 0);
    unsigned char *rgba = nullptr;
    // The last two arguments ask for no flip and for alpha, so this image has four bytes per pixel
    // where grab gets three.
    ASSERT_EQ(dm_get_display_image(d.get(), &rgba, 0, 1), 0);
    ASSERT_NE(rgba, nullptr);
    const Image up = grab(d.get(), 0);
    const Image flipped = grab(d.get(), 1);
    for (int r = 0; r < 48; r++)
        for (int c = 0; c < 64; c++) {
            // Row r of the upright image must equal row 47 - r of the flipped one. The alpha image
            // is upright too, and only its three colour bytes are compared.
            ASSERT_EQ(std::memcmp(up.at(c, r), flipped.at(c, 47 - r), 3), 0);
            ASSERT_EQ(std::memcmp(up.at(c, r), rgba + 4 * (r * 64 + c), 3), 0);
        }
    // The caller owns the returned image and has to free it.
    zu_free(rgba, "rarizi image");
    // Freeing the copy leaves the display drawable.
    EXPECT_EQ(dm_draw_begin(d.get()), 0);
    EXPECT_EQ(dm_draw_end(d.get()), 0);
}

TEST(Rarizi, GradientBackgroundRunsFromTheFirstColourAtTheBottom) {
    View view(640, 480);
    DmPtr d = open_rarizi(view.v);
    ASSERT_TRUE(d);
    ASSERT_EQ(dm_set_bg(d.get(), 255, 0, 0, 0, 0, 255), 0);
    ASSERT_EQ(dm_draw_begin(d.get()), 0);
    ASSERT_EQ(dm_draw_end(d.get()), 0);
    Image img = grab(d.get());
    // Sampling every 37th column is enough for a gradient that changes only with height. The
    // margin of 5 allows for the end rows not reaching the pure colours.
    for (int c = 0; c < img.w; c += 37) {
        EXPECT_GE(img.at(c, 0)[0], 250) << c;
        EXPECT_LE(img.at(c, 0)[2], 5) << c;
        EXPECT_LE(img.at(c, img.h - 1)[0], 5) << c;
        EXPECT_GE(img.at(c, img.h - 1)[2], 250) << c;
    }
    // Two equal colours must give a flat fill, so here the comparison is exact and covers the
    // whole image. The new background shows only after another frame has been started.
    ASSERT_EQ(dm_set_bg(d.get(), 0, 64, 0, 0, 64, 0), 0);
    ASSERT_EQ(dm_draw_begin(d.get()), 0);
    ASSERT_EQ(dm_draw_end(d.get()), 0);
    img = grab(d.get());
    int other = 0;
    for (int r = 0; r < img.h; r++)
        for (int c = 0; c < img.w; c++) other += !img.is(c, r, 0, 64, 0);
    EXPECT_EQ(other, 0);
}

TEST(Rarizi, VectorListDrawsThroughOpenGLWithLightingOff) {
    View view(640, 480);
    DmPtr d = open_rarizi(view.v);
    ASSERT_TRUE(d);
    // A gradient first: lines keep their colour afterwards.
    dm_set_bg(d.get(), 0, 0, 0, 0, 0, 1);
    dm_set_light(d.get(), 0);
    ASSERT_EQ(dm_draw_begin(d.get()), 0);
    mat_t m;
    MAT_IDN(m);
    dm_loadmatrix(d.get(), m, 0);
    dm_loadpmatrix(d.get(), nullptr);
    dm_set_fg(d.get(), 255, 255, 0, 1, 1.0);
    VList vl;
    vl.add(-0.5, 0, 0, ZV_VLIST_LINE_MOVE);
    vl.add(0.5, 0, 0, ZV_VLIST_LINE_DRAW);
    EXPECT_EQ(dm_draw_vlist(d.get(), vl.chain()), 0);
    dm_draw_end(d.get());
    const Image img = grab(d.get());
    // Height 0 falls on the border between rows 239 and 240, so either may carry the line. The
    // columns stop about 10 short of its ends at 160 and 479, leaving end-point rounding out of
    // the test.
    for (int c = 170; c <= 470; c++)
        EXPECT_TRUE(img.is(c, 239, 255, 255, 0) || img.is(c, 240, 255, 255, 0)) << c;
    for (int c = 0; c < img.w; c++) {
        EXPECT_FALSE(img.is(c, 100, 255, 255, 0)) << c;
        EXPECT_FALSE(img.is(c, 380, 255, 255, 0)) << c;
    }
}

// Counts pixels bright in all three channels inside a box cut to the image. White text counts; a
// yellow line does not, as its blue is 0.
int lit_pixels(const Image &img, int c0, int c1, int r0, int r1) {
    int n = 0;
    for (int r = std::max(r0, 0); r <= std::min(r1, img.h - 1); r++)
        for (int c = std::max(c0, 0); c <= std::min(c1, img.w - 1); c++) {
            const unsigned char *p = img.at(c, r);
            n += p[0] > 128 && p[1] > 128 && p[2] > 128;
        }
    return n;
}

TEST(Rarizi, TextLightsPixelsNearItsAnchorAndKeepsTheMatrices) {
    View view(640, 480);
    DmPtr d = open_rarizi(view.v);
    ASSERT_TRUE(d);
    dm_set_light(d.get(), 0);
    dm_draw_begin(d.get());
    mat_t m;
    MAT_IDN(m);
    dm_loadmatrix(d.get(), m, 0);
    dm_loadpmatrix(d.get(), nullptr);
    dm_set_fg(d.get(), 255, 255, 255, 1, 1.0);
    EXPECT_EQ(dm_draw_string_2d(d.get(), "Zarvik", -0.9, 0.0, 0, 0), 0);
    // Position 1.5 lies beyond the right edge at 1. The call still succeeds, and the check right
    // of column 130 shows that it draws nothing.
    EXPECT_EQ(dm_draw_string_2d(d.get(), "Zarvik", 1.5, 0.0, 0, 0), 0);
    // The matrices in force before the text are in force after it.
    dm_set_fg(d.get(), 255, 255, 0, 1, 1.0);
    VList vl;
    vl.add(-0.5, 0.5, 0, ZV_VLIST_LINE_MOVE);  // row 80 from the top
    vl.add(0.5, 0.5, 0, ZV_VLIST_LINE_DRAW);
    dm_draw_vlist(d.get(), vl.chain());
    const Image img = grab(d.get(), 1);  // top row first, as pixel rows count
    // The baseline sits at row 240 (from the top) and the text starts at column 32.
    EXPECT_GT(lit_pixels(img, 30, 110, 220, 244), 20);
    // These three boxes surround the text area. The yellow line at row 80 lies inside the first
    // one but does not count as lit.
    EXPECT_EQ(lit_pixels(img, 0, 639, 0, 200), 0);
    EXPECT_EQ(lit_pixels(img, 0, 639, 260, 479), 0);
    EXPECT_EQ(lit_pixels(img, 130, 639, 0, 479), 0);
    int yellow = 0;
    for (int r = 78; r <= 82; r++)  // y 0.5 times the aspect 4/3
        for (int c = 170; c <= 470; c++) yellow += img.is(c, r, 255, 255, 0);
    // Columns 170 to 470 are 301 in number, so the line must supply at least one yellow pixel per
    // column on average. Had the text left its own matrices behind, the line would land elsewhere.
    EXPECT_GE(yellow, 301);
    vect2d_t bmin = {0, 0}, bmax = {0, 0};
    EXPECT_EQ(dm_string_bbox_2d(d.get(), &bmin, &bmax, "Zarvik", -0.9, 0.0, 0, 0), 0);
    EXPECT_GT(bmax[0], bmin[0]);
    EXPECT_GT(bmax[1], bmin[1]);
    // The box is in pixels: an anchor of -0.9 gives (-0.9 + 1) * 320 = 32, with 3 pixels allowed
    // for the shape of the first letter.
    EXPECT_NEAR(bmin[0], 32, 3);
    // Unlike drawing, measuring text at a position outside the window reports 1.
    EXPECT_EQ(dm_string_bbox_2d(d.get(), &bmin, &bmax, "Zarvik", 1.5, 0.0, 0, 0), 1);
}

}  // namespace

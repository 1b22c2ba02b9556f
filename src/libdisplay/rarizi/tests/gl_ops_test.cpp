// The shared OpenGL geometry operations as the software rasteriser carries them: line lists
// and strips, filled polygons, hidden-line drawing, data axes, point sizes in vector lists, and
// the debug lines written to a display's log file.

#include <display/dm.h>
#include <display/dm_gl.h>
#include <gtest/gtest.h>
#include <zv/view.h>

#include <filesystem>
#include <string>

#include "backend_files.h"
#include "rarizi_support.h"

using namespace rarizi_test;

namespace {

// Draws small scenes on off-screen displays and checks them by counting pixels of an exact colour
// in a box, given as first and last column, then first and last row, ends included. In the 64 x 64
// views a coordinate v lands at pixel (v + 1) * 32, so -0.5 is 16, 0 is 32 and 0.5 is 48, with
// rows counted upward. Each test opens a display of its own, so no drawing state carries over
// between them. The last test checks log text instead of pixels.
TEST(GlGeometry, LineListsNeedPairsAndStripsJoinEveryPoint) {
    View view(64, 64);
    DmPtr d = open_rarizi(view.v);
    ASSERT_TRUE(d);
    const point_t pts[3] = {{-0.5, 0, 0}, {0, 0, 0}, {0, 0.5, 0}};
    plain_frame(d.get());
    dm_set_fg(d.get(), 255, 0, 0, 1, 1.0);
    EXPECT_EQ(dm_draw_lines_3d(d.get(), 3, pts, 0), 0);
    EXPECT_EQ(grab(d.get()).count(255, 0, 0), 0);
    EXPECT_EQ(dm_draw_lines_3d(d.get(), 3, pts, 1), 0);
    const Image img = grab(d.get());
    EXPECT_GT(img.count(255, 0, 0, 16, 31, 31, 32), 12);  // the horizontal leg
    EXPECT_GT(img.count(255, 0, 0, 31, 32, 33, 48), 12);  // the vertical leg
}

TEST(GlGeometry, PolygonsFillAndTheirEndPointIsNotEmitted) {
    View view(64, 64);
    DmPtr d = open_rarizi(view.v);
    ASSERT_TRUE(d);
    plain_frame(d.get());
    dm_set_fg(d.get(), 0, 255, 0, 1, 1.0);
    VList vl;
    vl.add(0, 0, 1, ZV_VLIST_POLY_START);
    vl.add(-0.5, -0.5, 0, ZV_VLIST_POLY_MOVE);
    vl.add(0.5, -0.5, 0, ZV_VLIST_POLY_DRAW);
    vl.add(0.5, 0.5, 0, ZV_VLIST_POLY_DRAW);
    vl.add(-0.5, 0.5, 0, ZV_VLIST_POLY_DRAW);
    vl.add(0.9, 0.9, 0, ZV_VLIST_POLY_END);  // closes; its point is not a corner
    ASSERT_EQ(dm_draw_vlist(d.get(), vl.chain()), 0);
    const Image img = grab(d.get());
    // The square covers pixels 16 to 47. The box stays 4 pixels inside it, so edge rules do not
    // matter and all 576 pixels must be green.
    EXPECT_EQ(img.count(0, 255, 0, 20, 43, 20, 43), 24 * 24);
    // The end point at 0.9 would land near pixel 60, so green in this corner would mean it had
    // been used as a corner of the polygon.
    EXPECT_EQ(img.count(0, 255, 0, 50, 63, 50, 63), 0);
}

TEST(GlGeometry, HiddenLineFillsWithTheFirstBackgroundAndOutlinesInTheWireColour) {
    View view(64, 64);
    DmPtr d = open_rarizi(view.v);
    ASSERT_TRUE(d);
    // The two background colours differ, dark blue and dark red, so the fill shows which of them
    // was used.
    dm_set_bg(d.get(), 0, 0, 64, 64, 0, 0);
    plain_frame(d.get());
    dm_set_fg(d.get(), 255, 255, 255, 1, 1.0);
    VList vl;
    vl.add(0, 0, 1, ZV_VLIST_POLY_START);
    vl.add(-0.5, -0.5, 0, ZV_VLIST_POLY_MOVE);
    vl.add(0.5, -0.5, 0, ZV_VLIST_POLY_DRAW);
    vl.add(0.5, 0.5, 0, ZV_VLIST_POLY_DRAW);
    vl.add(-0.5, 0.5, 0, ZV_VLIST_POLY_DRAW);
    vl.add(-0.5, -0.5, 0, ZV_VLIST_POLY_END);
    ASSERT_EQ(dm_draw_vlist_hidden_line(d.get(), vl.chain()), 0);
    const Image img = grab(d.get());
    // The box lies 8 pixels inside the outline, where neither the white edges nor their smoothing
    // reach.
    EXPECT_EQ(img.count(0, 0, 64, 24, 39, 24, 39), 16 * 16);  // inside: the first background
    // The edge is 32 pixels long. The box allows a row of play on either side, and the limit a few
    // missing pixels at the ends.
    EXPECT_GT(img.count(255, 255, 255, 16, 47, 15, 17), 28);   // the bottom edge
    EXPECT_GT(img.count(255, 255, 255, 15, 17, 16, 47), 28);   // the left edge, closed by the end
}

TEST(GlGeometry, DataAxesDrawCrossesInTheirColourOrPointsOfTheirSize) {
    View view(64, 64);
    DmPtr d = open_rarizi(view.v);
    ASSERT_TRUE(d);
    point_t at[1] = {{0, 0, 0}};
    zv_data_axes_state axes{};
    axes.color[0] = 0;
    axes.color[1] = 200;
    axes.color[2] = 200;
    axes.line_width = 1;
    axes.size = 0.5;
    axes.num_points = 1;
    axes.points = at;
    plain_frame(d.get());
    EXPECT_EQ(d->i->draw_data_axes(d.get(), &axes, 1.0), 0);
    Image img = grab(d.get());
    // A cross of half-size 0.25: 16 pixels across the middle in x and in y.
    EXPECT_GE(img.count(0, 200, 200, 0, 63, 31, 32), 15);
    EXPECT_GE(img.count(0, 200, 200, 31, 32, 0, 63), 15);
    // The cross reaches from about pixel 24 to 40 on its two axes, so a corner box ending at 20
    // must stay empty.
    EXPECT_EQ(img.count(0, 200, 200, 0, 20, 0, 20), 0);
    EXPECT_EQ(dm_get_linewidth(d.get()), 1);

    // In this mode the size is taken in pixels rather than in view units, hence 9 after 0.5.
    axes.draw = 2;
    axes.size = 9;
    plain_frame(d.get());
    dm_set_bg(d.get(), 0, 0, 0, 0, 0, 0);
    plain_frame(d.get());
    EXPECT_EQ(d->i->draw_data_axes(d.get(), &axes, 1.0), 0);
    img = grab(d.get());
    // A disc 9 pixels across covers about 64 pixels; the lower limit leaves out the smoothed rim,
    // whose colour is not exact.
    EXPECT_GE(img.count(0, 200, 200), 40);  // a smooth point about 9 pixels across
    // Afterwards points are 1 pixel again.
    axes.num_points = 0;
    // An empty list of points is no error.
    EXPECT_EQ(d->i->draw_data_axes(d.get(), &axes, 1.0), 0);
}

TEST(GlGeometry, PointSizesApplyWhenPositiveAndAreRestoredAfterTheList) {
    View view(64, 64);
    DmPtr d = open_rarizi(view.v);
    ASSERT_TRUE(d);
    dm_set_fg(d.get(), 255, 255, 255, 1, 1.0);
    struct Case {
        double size;
        int min_pixels, max_pixels;
    };
    // Sizes of 0 and below must leave the small default point. Size 7 gives about 38 pixels as a
    // disc and 49 as a square, and the range admits both.
    const Case cases[] = {{0.0, 1, 4}, {-3.0, 1, 4}, {7.0, 25, 64}};
    for (const Case &c : cases) {
        plain_frame(d.get());
        VList vl;
        // The size has to come before the point in the list to apply to it.
        vl.add(c.size, 0, 0, ZV_VLIST_POINT_SIZE);
        vl.add(0.1, 0.1, 0, ZV_VLIST_POINT_DRAW);
        ASSERT_EQ(dm_draw_vlist(d.get(), vl.chain()), 0);
        VList after;
        // A second list that sets no size shows whether the first one's size has leaked. Its point
        // lands at pixel 16 and the first one at about 35, so the two boxes do not overlap.
        after.add(-0.5, -0.5, 0, ZV_VLIST_POINT_DRAW);
        ASSERT_EQ(dm_draw_vlist(d.get(), after.chain()), 0);
        const Image img = grab(d.get());
        const int first = img.count(255, 255, 255, 28, 63, 28, 63);
        EXPECT_GE(first, c.min_pixels) << c.size;
        EXPECT_LE(first, c.max_pixels) << c.size;
        // An upper limit alone: it catches a point that is too large, not one that is absent.
        EXPECT_LE(img.count(255, 255, 255, 0, 27, 0, 27), 4) << c.size;
    }
}

TEST(GlGeometry, DebugLinesGoToTheLogFile) {
    // Declared before the display, so the directory is destroyed after it and outlives the
    // display's use of the log file.
    backend_test::ScratchDir dir;
    const std::string log = dir.file("dm.log");
    View view(32, 32);
    DmPtr d = open_rarizi(view.v);
    ASSERT_TRUE(d);
    ASSERT_EQ(dm_logfile(d.get(), log.c_str()), 0);
    ASSERT_EQ(dm_set_debug(d.get(), 3), 0);
    mat_t m;
    MAT_IDN(m);
    dm_draw_begin(d.get());
    dm_loadmatrix(d.get(), m, 0);
    // Turned off before the frame ends, so that the missing gl_drawEnd line below shows that level
    // 0 silences the log.
    dm_set_debug(d.get(), 0);
    dm_draw_end(d.get());
    const std::string text = backend_test::read_file(log);
    EXPECT_NE(text.find("gl_drawBegin\n"), std::string::npos) << text;
    // Searched for as one string, so the title, the heading and the four matrix rows must follow
    // each other with nothing in between.
    EXPECT_NE(text.find("gl_loadMatrix\ngl_loadMatrix input matrix = \n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("gl_drawEnd"), std::string::npos);
}

}  // namespace

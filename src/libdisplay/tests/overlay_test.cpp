// The overlay routines on the recording display: clipping, data and scene axes, heads-up axes,
// the angle-distance cursor, the grid, the rectangle and the scale bar.

#include <display/draw.h>
#include <gtest/gtest.h>
#include <zn/vmath.h>
#include <zv/scene_obj.h>
#include <zv/view.h>

#include <cmath>

#include "draw_fixture.h"

using draw_test::find_call;
using draw_test::RecDisplay;

namespace {

// The square runs from -2048 to 2047. The crossing case spans 8190 in x and 10 in y, so y is 10 *
// 6143 / 8190 at the right edge and 10 * 2048 / 8190 at the left. The ends come back swapped,
// right edge first.
TEST(Clip, SegmentsAgainstTheDisplaySquare) {
    struct Case {
        const char *name;
        double in[4];
        int result;
        double out[4];
    } cases[] = {
        {"first end outside on the left", {-3000, 0, 0, 0}, 0, {-2048, 0, 0, 0}},
        {"second end outside: ends swapped", {0, 0, -3000, 0}, 0, {-2048, 0, 0, 0}},
        {"wholly left of the square", {-3000, -3000, -2500, 5000}, -1, {}},
        {"inside unchanged", {-5, 7, 100, 2000}, 0, {-5, 7, 100, 2000}},
        {"crossing both sides", {-4096, 0, 4094, 10}, 0, {2047, 61430 / 8190.0, -2048, 20480 / 8190.0}},
        {"above the square", {0, 3000, 100, 2500}, -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double x1 = c.in[0], y1 = c.in[1], x2 = c.in[2], y2 = c.in[3];
        ASSERT_EQ(clip(&x1, &y1, &x2, &y2), c.result);
        // After a rejection the ends have no agreed value, and the expected ones are just zero
        // filler.
        if (c.result != 0) continue;
        EXPECT_NEAR(x1, c.out[0], 1e-9);
        EXPECT_NEAR(y1, c.out[1], 1e-9);
        EXPECT_NEAR(x2, c.out[2], 1e-9);
        EXPECT_NEAR(y2, c.out[3], 1e-9);
    }
}

// Here 1 means that part of the segment remains and 0 that nothing does, while clip answers 0 and
// -1. In the diagonal case the direction is (17, -17, 15): x reaches 0 at t = 5/17, the later of
// the two entries, and z reaches 10 at t = 1/3, the first exit.
TEST(Clip, SegmentsAgainstABox) {
    const point_t lo = {0, 0, 0}, hi = {10, 10, 10};
    struct Case {
        const char *name;
        point_t a, b;
        int result;
        point_t ca, cb;
    } cases[] = {
        {"parallel to x, outside in y", {-5, 20, 5}, {15, 20, 5}, 0, {}, {}},
        {"wholly inside", {1, 2, 3}, {4, 5, 6}, 1, {1, 2, 3}, {4, 5, 6}},
        {"through along x", {-10, 5, 5}, {20, 5, 5}, 1, {0, 5, 5}, {10, 5, 5}},
        {"reversed, one end inside", {5, 5, 5}, {5, 5, -15}, 1, {5, 5, 5}, {5, 5, 0}},
        {"pointing away", {12, 5, 5}, {20, 5, 5}, 0, {}, {}},
        {"above the box all along", {-5, 20, 5}, {20, 12, 5}, 0, {}, {}},
        {"diagonal through a corner region", {-5, 12, 5}, {12, -5, 20}, 1,
         {0, 7, 5 + 75 / 17.0}, {2 / 3.0, 12 - 17 / 3.0, 10}},
    };
    // The loop takes each case by plain reference because vclip moves the two ends in place.
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(vclip(c.a, c.b, lo, hi), c.result);
        if (!c.result) continue;
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(c.a[k], c.ca[k], 1e-12);
            EXPECT_NEAR(c.b[k], c.cb[k], 1e-12);
        }
    }
}

class OverlayTest : public testing::Test {
  protected:
    RecDisplay rec;
};

TEST_F(OverlayTest, DataAxesMakeOneCallOfSixPointsAPoint) {
    point_t pts[2] = {{0, 0, 0}, {10, 20, 30}};
    zv_data_axes_state axes{};
    axes.draw = 1;
    axes.color[0] = 300;  // truncated to a byte
    axes.color[1] = 20;
    axes.color[2] = 30;
    axes.line_width = 5;
    axes.size = 4;
    axes.num_points = 2;
    axes.points = pts;

    // A back-end with its own slot gets the call unchanged.
    dm_draw_data_axes(rec.dm(), &axes, 0.5);
    EXPECT_EQ(rec.calls, std::vector<std::string>{"draw_data_axes 2 0.5"});

    rec.clear();
    // With the slot empty, the routine falls back to drawing with the general calls, which the
    // recorder lists one by one: colour 300 arrives as 300 - 256 = 44, and two points give 2 * 6 =
    // 12 line ends.
    rec.impl().draw_data_axes = nullptr;
    dm_draw_data_axes(rec.dm(), &axes, 0.5);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"setFGColor 44 20 30 1 1", "setLineAttr 5 0",
                                                  "drawLines3D 12 0", "setLineAttr 3 0"}));
    ASSERT_EQ(rec.lines3d.size(), 1u);
    // Each data point takes six entries, so the second one starts at index 6: x at 6 and 7, y at 8
    // and 9, z at 10 and 11.
    const auto &p = rec.lines3d[0];
    // h = 0.5 * 4 * 0.5 = 1: the x, y and z segments of the second point
    EXPECT_EQ(p[6], (std::array<double, 3>{9, 20, 30}));
    EXPECT_EQ(p[7], (std::array<double, 3>{11, 20, 30}));
    EXPECT_EQ(p[10], (std::array<double, 3>{10, 20, 29}));
    EXPECT_EQ(p[11], (std::array<double, 3>{10, 20, 31}));

    rec.clear();
    // Without points there must be no call at all, not even one for colour or line width.
    axes.num_points = 0;
    dm_draw_data_axes(rec.dm(), &axes, 0.5);
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(OverlayTest, SceneAxesOnlyForObjectsOfTheAxesKind) {
    draw_test::TestView view;
    zv_scene_obj *s = zv_obj_get(view.v(), ZV_VIEW_OBJS);
    zv_axes axes{};
    VSET(axes.axes_pos, 1, 2, 3);
    axes.axes_size = 2;
    axes.line_width = 2;
    axes.axes_color[0] = 1;
    // The data is attached while the kind flag is still missing, which shows that the flag alone
    // decides whether type_data is read as axes.
    s->type_data = &axes;
    dm_draw_scene_axes(rec.dm(), s);
    EXPECT_TRUE(rec.calls.empty());

    s->type_flags |= ZV_AXES;
    // Size 2 reaches 1 to each side of (1, 2, 3), so the x axis runs from 0 to 2.
    dm_draw_scene_axes(rec.dm(), s);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{
                             "setFGColor 1 0 0 1 1", "setLineAttr 2 0",
                             "drawLine3D 0 2 3 2 2 3", "drawLine3D 1 1 3 1 3 3",
                             "drawLine3D 1 2 2 1 2 4", "setLineAttr 3 0"}));
    // The object belongs to view, which outlives the local axes because it was declared earlier.
    // Pointer and flag are taken back so that nothing refers to axes once it is gone.
    s->type_data = nullptr;
    s->type_flags &= ~ZV_AXES;
}

// Common starting values for the heads-up tests. Size 0.5 gives half axes of 0.25, and the
// different colour channels tell axis calls from label calls in the record.
zv_axes hud_axes() {
    zv_axes a{};
    a.draw = 1;
    a.axes_size = 0.5;
    a.line_width = 1;
    a.axes_color[2] = 200;
    a.label_color[1] = 100;
    a.label_flag = 1;
    return a;
}

TEST_F(OverlayTest, HudAxesWithoutTripleColourLabelAfterTheAxes) {
    zv_axes a = hud_axes();
    VSET(a.axes_pos, 0.5, 0.25, 0);
    rec.impl().aspect = 2.0;
    // With aspect 2 the y values of the lines double: the y axis spans (0.25 - 0.25) * 2 = 0 to
    // (0.25 + 0.25) * 2 = 1. Labels sit 1/128 beyond the axis ends, and their y is handed over
    // unscaled, as 0.2578125.
    dm_draw_hud_axes(rec.dm(), zn_mat_identity, &a, 100.0);
    EXPECT_EQ(rec.calls,
              (std::vector<std::string>{
                  "setLineAttr 1 0", "setFGColor 0 0 200 1 1",
                  "drawLine2D 0.25 0.5 0.75 0.5",       // x axis, y x aspect
                  "drawLine2D 0.5 0 0.5 1",              // y axis
                  "drawLine2D 0.5 0.5 0.5 0.5",          // z axis seen end-on
                  "setFGColor 0 100 0 1 1",
                  "drawString2D X|0.7578125 0.2578125 1 1",
                  "drawString2D Y|0.5078125 0.5078125 1 1",
                  "drawString2D Z|0.5078125 0.2578125 1 1", "setLineAttr 3 0"}));
}

TEST_F(OverlayTest, HudAxesWithTripleColourAndPositionOnly) {
    zv_axes a = hud_axes();
    a.triple_color = 1;
    // Now each axis starts at the centre instead of at -0.25. With triple_color on, the colours
    // from hud_axes do not appear, and each label is drawn before its line, in the colour of its
    // axis.
    a.pos_only = 1;
    dm_draw_hud_axes(rec.dm(), zn_mat_identity, &a, 100.0);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{
                             "setLineAttr 1 0", "setFGColor 255 0 0 1 1",
                             "drawString2D X|0.2578125 0.0078125 1 1", "drawLine2D 0 0 0.25 0",
                             "setFGColor 0 255 0 1 1", "drawString2D Y|0.0078125 0.2578125 1 1",
                             "drawLine2D 0 0 0 0.25", "setFGColor 0 0 255 1 1",
                             "drawString2D Z|0.0078125 0.0078125 1 1", "drawLine2D 0 0 0 0",
                             "setLineAttr 3 0"}));
}

TEST_F(OverlayTest, HudTicksFollowTheThreshold) {
    zv_axes a = hud_axes();
    a.label_flag = 0;
    a.tick_enabled = 1;
    a.tick_interval = 10.0;
    a.ticks_per_major = 2;
    a.tick_length = 4;
    a.tick_major_length = 8;
    a.tick_color[0] = 11;
    a.tick_major_color[0] = 22;
    // h = 0.25, view size 100: n = trunc(0.25 * 100 / 20) = 1 tick a half axis; minor spacing
    // 0.25 * 1000 / 2 = 125 pixels.
    struct Case {
        const char *name;
        int threshold;
        int ticks_per_major;
        size_t tick_lines;
    } cases[] = {
        {"minor ticks shown", 10, 0, 3 * 2 * 2},
        {"everything below the threshold", 200, 0, 0},
        {"every tick a major one", 124, 1, 3 * 2 * 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rec.clear();
        a.tick_threshold = c.threshold;
        a.ticks_per_major = c.ticks_per_major;
        dm_draw_hud_axes(rec.dm(), zn_mat_identity, &a, 100.0);
        // The three axis lines are there in each case. A tick is two short lines, one along each
        // of the other two axes, so one tick a half axis gives 3 * 2 * 2 = 12 more. The spacing of
        // 125 pixels passes the thresholds 10 and 124 but not 200.
        EXPECT_EQ(rec.of("drawLine2D").size(), 3 + c.tick_lines);
    }
    // The minor tick of the x axis at +0.2: segments along y and z, 2 * 4 / 1000 long
    rec.clear();
    // Set again because the loop left the values of its last case behind, in which each tick is a
    // major one and has the other colour.
    a.tick_threshold = 10;
    a.ticks_per_major = 0;
    dm_draw_hud_axes(rec.dm(), zn_mat_identity, &a, 100.0);
    EXPECT_NE(find_call(rec.calls, "setFGColor 11 0 0 1 1"), -1);
    EXPECT_NE(find_call(rec.calls, "drawLine2D 0.2 -0.004 0.2 0.004"), -1);
}

TEST_F(OverlayTest, CursorAnglesFollowTheirAnchors) {
    zv_adc_state adc{};
    adc.a1 = 45.0;
    adc.a2 = 30.0;
    adc.anchor_a1 = 1;
    adc.anchor_a2 = 1;
    adc.anchor_dst = 1;
    VSET(adc.anchor_pt_a1, 0, 0.5, 0);  // straight up from the centre: 90 degrees
    VSET(adc.anchor_pt_a2, 0, 0, 0);    // the cursor centre: the angle stays
    VSET(adc.anchor_pt_dst, 0.5, 0, 0);
    // A null display makes the call bring the state up to date without drawing anything.
    dm_draw_adc(nullptr, &adc, zn_mat_identity, zn_mat_identity);
    EXPECT_DOUBLE_EQ(adc.a1, 90.0);
    EXPECT_EQ(adc.a1_screen, -2047);
    EXPECT_DOUBLE_EQ(adc.a2, 30.0);
    EXPECT_DOUBLE_EQ(adc.dst, 1023.5 / 2048.0);
    // The distance anchor at 0.5 is 0.5 * 2047 = 1023.5 display units. Divided by 0.7071 that is
    // about 1447.45, less 2047 is -599.55, and truncation gives -599.
    EXPECT_EQ(adc.odst, (int)std::trunc(1023.5 / 0.7071067811865476 - 2047));

    // Without an anchor the distance follows its display value.
    adc.anchor_dst = 0;
    // A display value of 0 stands for 0.7071, the same scale on which the anchored distance above
    // gave -599.
    adc.odst = 0;
    dm_draw_adc(nullptr, &adc, zn_mat_identity, zn_mat_identity);
    EXPECT_DOUBLE_EQ(adc.dst, 0.7071067811865476);
}

TEST_F(OverlayTest, CursorPositionFollowsItsAnchorMode) {
    draw_test::TestView view;  // size 1000: model = 500 x view
    const fastf_t *m2v = view->gv_model2view, *v2m = view->gv_view2model;
    zv_adc_state adc{};
    // Tied to a model point: the view and display positions follow it.
    adc.anchor_pos = 1;
    VSET(adc.pos_model, 250, 0, 0);
    dm_draw_adc(nullptr, &adc, v2m, m2v);
    EXPECT_DOUBLE_EQ(adc.pos_view[X], 0.5);
    // 0.5 * 2047 = 1023.5 is cut towards zero, which is also why -0.5 gives -1023 further down.
    EXPECT_EQ(adc.x, 1023);
    EXPECT_DOUBLE_EQ(adc.pos_model[X], 250.0);
    EXPECT_DOUBLE_EQ(adc.pos_grid[X], 0.5);
    // Free: the model position follows the view position.
    adc.anchor_pos = 0;
    // pos_model still holds 250 from the step before, so the new value must really have been
    // worked out from the view position: -0.25 * 500 = -125.
    VSET(adc.pos_view, -0.25, 0.5, 0);
    dm_draw_adc(nullptr, &adc, v2m, m2v);
    EXPECT_DOUBLE_EQ(adc.pos_model[X], -125.0);
    EXPECT_DOUBLE_EQ(adc.pos_model[Y], 250.0);
    EXPECT_DOUBLE_EQ(adc.pos_grid[Y], 0.5);
    // Tied to a grid point: the view position and the model position follow it.
    adc.anchor_pos = 2;
    // pos_view still says 0.5 in y from the free mode. The grid point has to win over it, and the
    // model position then follows with -0.5 * 500 = -250.
    VSET(adc.pos_grid, 0, -0.5, 0);
    dm_draw_adc(nullptr, &adc, v2m, m2v);
    EXPECT_DOUBLE_EQ(adc.pos_view[Y], -0.5);
    EXPECT_EQ(adc.y, -1023);
    EXPECT_DOUBLE_EQ(adc.pos_model[Y], -250.0);
}

TEST_F(OverlayTest, CursorDrawsHairsAnglesAndClippedTicks) {
    zv_adc_state adc{};
    adc.a1 = 0.0;
    adc.a2 = 90.0;
    adc.line_width = 2;
    adc.line_color[0] = 9;
    adc.tick_color[1] = 8;
    adc.odst = 2047;  // ticks at 4094 * 0.707 = 2894.9 display units: off the square
    dm_draw_adc(rec.dm(), &adc, zn_mat_identity, zn_mat_identity);
    EXPECT_EQ(rec.calls[0], "setFGColor 9 0 0 1 1");
    EXPECT_EQ(rec.calls[1], "setLineAttr 2 0");
    // The hairs stop at the edges of the square: -2048 / 2048 = -1 and 2047 / 2048 =
    // 0.99951171875. The angle lines reach 8000 / 2048 = 3.90625 and are recorded without being
    // cut.
    EXPECT_EQ(rec.calls[2], "drawLine2D -1 0 0.99951171875 0");
    EXPECT_EQ(rec.calls[3], "drawLine2D 0 0.99951171875 0 -1");
    EXPECT_EQ(rec.calls[4], "drawLine2D -3.90625 0 3.90625 0");
    // Style 1 sets the two lines of the second angle apart from those of the first. The style goes
    // back to 0 before the ticks.
    EXPECT_EQ(rec.calls[6], "setLineAttr 2 1");
    EXPECT_EQ(rec.calls[9], "setLineAttr 2 0");
    EXPECT_EQ(rec.calls[10], "setFGColor 0 8 0 1 1");
    EXPECT_EQ(rec.calls.size(), 11u);  // every tick lies outside

    rec.clear();
    adc.odst = 0;  // radius 1447.5 display units: all twelve ticks inside
    dm_draw_adc(rec.dm(), &adc, zn_mat_identity, zn_mat_identity);
    EXPECT_EQ(rec.calls.size(), 11u + 12u);
    // The first tick belongs to angle 0, so it stands upright at distance d and reaches t to both
    // sides.
    const double d = 2047 * 0.7071067811865476 / 2048.0, t = 20 / 2048.0;
    char want[128];
    // The calls are compared as text, so the numbers must be printed with the same precision as in
    // the record.
    std::snprintf(want, sizeof(want), "drawLine2D %.12g %.12g %.12g %.12g", d, -t, d, t);
    EXPECT_EQ(rec.calls[11], want);
}

// Spacing and major spacing are the same in both directions, and the anchor stays at the origin,
// so rows and columns can be counted by one formula.
zv_grid_state grid(double res, int major) {
    zv_grid_state g{};
    g.draw = 1;
    g.res_h = g.res_v = res;
    g.res_major_h = g.res_major_v = major;
    g.color[0] = 7;
    return g;
}

TEST_F(OverlayTest, GridDrawsDotsOnMajorRowsAndColumns) {
    // Scale 2 over 1000 pixels; spacing 1 gives nr = nc = trunc(4 / 1 + 2 * major)
    zv_grid_state g = grid(1.0, 2);
    // 4 rows and 4 columns of 8 dots make 64, with the 16 crossings counted twice. Dots are handed
    // over in view units, so the model position -4 at scale 2 becomes -2.
    dm_draw_grid(rec.dm(), &g, zn_mat_identity, 2.0, 1.0);
    ASSERT_GE(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0], "setFGColor 7 0 0 1 1");
    EXPECT_EQ(rec.calls[1], "setLineAttr 1 0");
    // nr = nc = 8, rows 0, 2, 4, 6 of 8 dots and columns 0, 2, 4, 6 of 8 dots
    EXPECT_EQ(rec.of("drawPoint2D").size(), 64u);
    // q = trunc(2 / 1) = 2, x0 = 0 - 2 * (2 / 2 + 1) = -4: the first dot at (-2, -2)
    EXPECT_EQ(rec.calls[2], "drawPoint2D -2 -2");
}

TEST_F(OverlayTest, GridEdgeCases) {
    struct Case {
        const char *name;
        double res;
        int major;
        size_t dots;
    } cases[] = {
        {"spacing below a pixel", 0.001, 1, 0},
        {"zero spacing", 0.0, 1, 0},
        {"major 1 draws every row once", 1.0, 1, 6 * 6},
        // A major spacing below 1 is drawn as 1.
        {"major 0", 1.0, 0, 6 * 6},
        {"major -3", 1.0, -3, 6 * 6},
    };
    // The view is 4 units over 1000 pixels, so a pixel is 0.004 and a spacing of 0.001 draws
    // nothing. With major 1 there are 4 + 2 = 6 rows of 6 dots; these already cover the columns,
    // and 36 dots instead of 72 show that the columns are not drawn again.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rec.clear();
        zv_grid_state g = grid(c.res, c.major);
        dm_draw_grid(rec.dm(), &g, zn_mat_identity, 2.0, 1.0);
        EXPECT_EQ(rec.of("drawPoint2D").size(), c.dots);
        if (c.dots == 0) {
            EXPECT_TRUE(rec.calls.empty());
        }
    }
}

TEST_F(OverlayTest, RectangleSides) {
    zv_interactive_rect_state r{};
    r.line_width = 2;
    r.line_style = 1;
    r.color[2] = 5;
    r.x = 0.1;
    r.y = 0.2;
    dm_draw_rect(rec.dm(), &r);
    EXPECT_TRUE(rec.calls.empty());  // no width and no height

    // One side other than zero is enough for drawing. All four lines are sent, two of them shrunk
    // to a point, and y is scaled by the aspect: 0.2 * 0.5 = 0.1 and (0.2 + 0.3) * 0.5 = 0.25.
    r.height = 0.3;
    rec.impl().aspect = 0.5;
    dm_draw_rect(rec.dm(), &r);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{
                             "setFGColor 0 0 5 1 1", "setLineAttr 2 1",
                             "drawLine2D 0.1 0.1 0.1 0.25", "drawLine2D 0.1 0.25 0.1 0.25",
                             "drawLine2D 0.1 0.25 0.1 0.1", "drawLine2D 0.1 0.1 0.1 0.1"}));
}

TEST_F(OverlayTest, ScaleBarAndItsLabel) {
    const int line[3] = {1, 2, 3}, text[3] = {4, 5, 6};
    // The bar goes from -0.5 to 0.5, half of the view's width of 2, so a view size of 12.5 is
    // labelled 6.25. The two colours differ in each channel, which tells line calls from text
    // calls.
    dm_draw_scale(rec.dm(), "in", line, text, 12.5);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{
                             "setLineAttr 3 0", "setFGColor 1 2 3 1 1",
                             "drawLine2D -0.5 -0.8 0.5 -0.8", "drawLine2D -0.5 -0.79 -0.5 -0.81",
                             "drawLine2D 0.5 -0.79 0.5 -0.81", "setFGColor 4 5 6 1 1",
                             "drawString2D 0|-0.505 -0.78 1 0",
                             "drawString2D 6.25in|0.455 -0.78 1 0", "setLineAttr 3 0"}));
}

}  // namespace

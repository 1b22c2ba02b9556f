// Angle-distance cursor: model, view and grid positions kept consistent.
#include <gtest/gtest.h>
#include <string.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zv/adc.h>
#include <zv/view.h>

namespace {

void expect_vec(const fastf_t *got, double x, double y, double z) {
    EXPECT_NEAR(got[0], x, 1e-12);
    EXPECT_NEAR(got[1], y, 1e-12);
    EXPECT_NEAR(got[2], z, 1e-12);
}

// Tests that read a position before the code under test has written it must set it first, because
// the fill pattern is no usable coordinate.
zv_adc_state fresh_adc() {
    zv_adc_state a;
    memset(&a, 0x5a, sizeof(a));  // every field holds something to overwrite
    return a;
}

// A translation-only matrix.
void translation(mat_t m, double x, double y, double z) {
    MAT_IDN(m);
    MAT_DELTAS(m, x, y, z);
}

TEST(AdcCursor, ResetToTheViewCentre) {
    struct Case {
        const char *name;
        point_t center;  // model-space view centre
        double scale;    // element 15 of the model-to-view matrix
        point_t grid;
    };
    // The grid position is the cursor's view position minus that of the model origin. At scale 500
    // the origin lies at -10/500 in x, so a cursor at view 0 gets grid 10/500.
    const Case cases[] = {
        {"identity", {0, 0, 0}, 1.0, {0, 0, 0}},
        {"scaled view centred away from the origin",
         {10, -20, 4},
         500.0,
         {10.0 / 500, -20.0 / 500, 4.0 / 500}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mat_t m2v, v2m;
        translation(m2v, -c.center[0], -c.center[1], -c.center[2]);
        // Element 15 is the homogeneous divisor, so a larger value shrinks model distances in view
        // terms. It has to be set before the inverse is taken.
        m2v[15] = c.scale;
        zn_mat_inv(v2m, m2v);
        zv_adc_state a = fresh_adc();
        adc_reset(&a, v2m, m2v);
        EXPECT_EQ(a.x, 0);
        EXPECT_EQ(a.y, 0);
        EXPECT_EQ(a.a1_screen, 0);
        EXPECT_EQ(a.a2_screen, 0);
        EXPECT_EQ(a.odst, 0);
        expect_vec(a.pos_view, 0, 0, 0);
        expect_vec(a.pos_model, c.center[0], c.center[1], c.center[2]);
        expect_vec(a.pos_grid, c.grid[0], c.grid[1], c.grid[2]);
        EXPECT_DOUBLE_EQ(a.a1, 45.0);
        EXPECT_DOUBLE_EQ(a.a2, 45.0);
        // The distance is the square root of one half.
        EXPECT_DOUBLE_EQ(a.dst, 0.7071067811865476);
        EXPECT_EQ(a.anchor_pos, 0);
        EXPECT_EQ(a.anchor_a1, 0);
        EXPECT_EQ(a.anchor_a2, 0);
        EXPECT_EQ(a.anchor_dst, 0);
        expect_vec(a.anchor_pt_a1, 0, 0, 0);
        expect_vec(a.anchor_pt_a2, 0, 0, 0);
        expect_vec(a.anchor_pt_dst, 0, 0, 0);
    }
}

TEST(AdcCursor, ModelToViewTruncatesScreenUnits) {
    struct Case {
        const char *name;
        point_t model;
        double w;  // element 15
        int x, y;
        point_t view;
    };
    // Screen units are the view coordinate times 2047 with the fraction cut off: 0.5 gives 1023.5
    // and so 1023, -0.5 gives -1023, and 0.9999 gives 2046.8 and so 2046 where rounding would give
    // 2047. In the last case 50 / 200 is 0.25, and 511.75 becomes 511.
    const Case cases[] = {
        {"half way either side", {0.5, -0.5, 0.25}, 1.0, 1023, -1023, {0.5, -0.5, 0.25}},
        {"toward zero, not nearest", {0.9999, -0.9999, 0}, 1.0, 2046, -2046, {0.9999, -0.9999, 0}},
        {"homogeneous divide", {100, 50, 0}, 200.0, 1023, 511, {0.5, 0.25, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mat_t m;
        MAT_IDN(m);
        m[15] = c.w;
        zv_adc_state a = fresh_adc();
        VMOVE(a.pos_model, c.model);
        adc_model_to_adc_view(&a, m, 2047);
        expect_vec(a.pos_view, c.view[0], c.view[1], c.view[2]);
        EXPECT_EQ(a.x, c.x);
        EXPECT_EQ(a.y, c.y);
    }
}

TEST(AdcCursor, GridAndViewRoundTrip) {
    mat_t m;
    translation(m, 0.5, -0.25, 0);
    zv_adc_state a = fresh_adc();
    VSET(a.pos_view, 0, 0, 0);
    adc_view_to_adc_grid(&a, m);
    // The matrix puts the model origin at view (0.5, -0.25), and 0 minus that is the grid
    // position; going back adds it again.
    expect_vec(a.pos_grid, -0.5, 0.25, 0);
    adc_grid_to_adc_view(&a, m, 2047);
    expect_vec(a.pos_view, 0, 0, 0);
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);

    // All three coordinates take part
    VSET(a.pos_grid, 0.25, 0.5, -0.125);
    translation(m, 0.0, 0.0, 1.0);
    adc_grid_to_adc_view(&a, m, 2047);
    // The depth shows the matrix at work: -0.125 + 1 = 0.875, while x and y pass through
    // unchanged.
    expect_vec(a.pos_view, 0.25, 0.5, 0.875);
    EXPECT_EQ(a.x, 511);
    EXPECT_EQ(a.y, 1023);
    adc_view_to_adc_grid(&a, m);
    expect_vec(a.pos_grid, 0.25, 0.5, -0.125);
}

}  // namespace

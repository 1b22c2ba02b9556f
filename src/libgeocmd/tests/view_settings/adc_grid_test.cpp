// adc, grid, grid2model_lu and grid2view_lu on the current view, in millimetres and inches.

#include <math.h>

#include <sstream>

#include <tracer/db.h>
#include <zn/vmath.h>

#include "view_settings_fixture.h"

namespace {

using view_settings_test::ViewTest;

class AdcGrid : public ViewTest {
  protected:
    // A reference into the live settings, so checks made after a command see its effect without
    // fetching anything again.
    struct zv_adc_state &adc() { return settings()->adc; }
    // Lengths are stored in millimetres. The first factor is applied to typed values and the
    // second to printed ones, so they must stay inverse to each other: 10 typed is stored as 254
    // and printed as 10.
    void inches() {
        gedp()->dbip->dbi_local2base = 25.4;
        gedp()->dbip->dbi_base2local = 1.0 / 25.4;
    }
    // gv_scale is half the size, so a typed length of 10 becomes 10 / 100 = 0.1 in view
    // coordinates. A failed ASSERT here leaves only this helper, not the test that called it.
    void scale100() {
        ASSERT_EQ(run({"size", "200"}), GED_OK);
        ASSERT_DOUBLE_EQ(view()->gv_scale, 100.0);
    }
};

TEST_F(AdcGrid, AnglesAndIncrements) {
    ASSERT_EQ(run({"adc", "a1", "45"}), GED_OK);
    EXPECT_EQ(adc().a1, 45.0);
    // Each angle is kept twice, in degrees and as a screen number, and setting one must update the
    // other. 45 degrees is 0 on the screen scale.
    EXPECT_EQ(adc().a1_screen, 0);
    expect({"adc", "a1"}, GED_OK, "45");
    // -i adds to the stored angle, 45 + 5 = 50. Without a value there is nothing to add, and the
    // next line gets an error.
    ASSERT_EQ(run({"adc", "-i", "a1", "5"}), GED_OK);
    EXPECT_EQ(adc().a1, 50.0);
    expect({"adc", "-i", "a1"}, GED_ERROR, "adc: -i option specified without an op-val pair");
    expect({"adc", "anchor_pos", "3"}, GED_ERROR,
           "The '3 anchor_pos' parameter accepts values of 0, 1, or 2.");
    expect({"adc", "a2", "1", "2"}, GED_ERROR, "The 'adc a2' command accepts only 1 argument\n");
    expect({"adc", "reset", "1"}, GED_ERROR, "The 'adc reset' command accepts no arguments\n");
    EXPECT_EQ(run({"adc", "foo"}), GED_ERROR);
    EXPECT_EQ(result().rfind("adc: unrecognized command 'foo'\nUsage: adc \n", 0), 0u);
    EXPECT_NE(result().find(" adc draw [0|1]                set or get the draw parameter\n"),
              std::string::npos);
    EXPECT_EQ(run({"adc", "help"}), GED_HELP);
    // A value that is not a number brings back the whole usage, not a message about the number.
    EXPECT_EQ(run({"adc", "a1", "x"}), GED_ERROR);
    EXPECT_EQ(result().rfind("Usage: adc \n", 0), 0u);
}

TEST_F(AdcGrid, DistanceInViewUnits) {
    scale100();
    // 0.5 / 100 = 0.005 in view units. The screen form is a whole number: 0.005 * 2048 / 0.7071 is
    // about 14.5, and 14.5 - 2047 = -2032.5 is cut to -2032.
    ASSERT_EQ(run({"adc", "dst", "0.5"}), GED_OK);
    EXPECT_NEAR(adc().dst, 0.005, 1e-15);
    EXPECT_EQ(adc().odst, -2032);
    expect({"adc", "dst"}, GED_OK, "0.5");
    // The other way round, a screen value of 0 gives (0 / 2048 + 1) * 0.7071, so dst is half the
    // square root of 2.
    ASSERT_EQ(run({"adc", "odst", "0"}), GED_OK);
    EXPECT_DOUBLE_EQ(adc().dst, 0.7071067811865476);
}

TEST_F(AdcGrid, PositionsInThreeSystems) {
    scale100();
    // Typed in local units along the grid: 10 / 100 = 0.1 and 20 / 100 = 0.2.
    ASSERT_EQ(run({"adc", "hv", "10", "20"}), GED_OK);
    EXPECT_NEAR(adc().pos_grid[0], 0.1, 1e-12);
    EXPECT_NEAR(adc().pos_grid[1], 0.2, 1e-12);
    // The model position is the view position taken back to model space.
    point_t vp;
    MAT4X3PNT(vp, view()->gv_model2view, adc().pos_model);
    EXPECT_NEAR(vp[0], adc().pos_view[0], 1e-9);
    EXPECT_NEAR(vp[1], adc().pos_view[1], 1e-9);

    // Tied to the model position, the position does not move.
    ASSERT_EQ(run({"adc", "anchor_pos", "1"}), GED_OK);
    const double x0 = adc().pos_model[0];
    // Both commands still return GED_OK; the anchor only keeps them from taking effect. The
    // comparison is exact because nothing may be recomputed.
    EXPECT_EQ(run({"adc", "dx", "5"}), GED_OK);
    EXPECT_EQ(run({"adc", "hv", "0", "0"}), GED_OK);
    EXPECT_EQ(adc().pos_model[0], x0);
}

TEST_F(AdcGrid, ModelPositionInInches) {
    inches();
    ASSERT_EQ(run({"adc", "xyz", "1", "2", "3"}), GED_OK);
    EXPECT_NEAR(adc().pos_model[0], 25.4, 1e-12);
    EXPECT_NEAR(adc().pos_model[1], 50.8, 1e-12);
    EXPECT_NEAR(adc().pos_model[2], 76.2, 1e-12);
    expect({"adc", "xyz"}, GED_OK, "1 2 3");
    ASSERT_EQ(run({"adc", "vars"}), GED_OK);
    // The label is six characters long, so at + 6 is where the first number starts. The position
    // is asserted first, since substr cannot be used on a failed search.
    const size_t at = result().find("xyz = ");
    ASSERT_NE(at, std::string::npos);
    std::istringstream in(result().substr(at + 6));
    double xyz[3];
    in >> xyz[0] >> xyz[1] >> xyz[2];
    EXPECT_NEAR(xyz[0], 1.0, 1e-12);
    EXPECT_NEAR(xyz[2], 3.0, 1e-12);
}

TEST_F(AdcGrid, AnchoredAngleFollowsItsPoint) {
    // A point straight above the cursor in the view gives 90 degrees.
    ASSERT_EQ(run({"ae", "0", "90"}), GED_OK);
    // The anchor point is given in model coordinates, so the point is chosen in the view and taken
    // back through gv_view2model.
    point_t up_view = {0.0, 0.5, 0.0}, up_model;
    MAT4X3PNT(up_model, view()->gv_view2model, up_view);
    ASSERT_EQ(run({"adc", "anchor_a1", "1"}), GED_OK);
    const std::string x = std::to_string(up_model[0]), y = std::to_string(up_model[1]),
                      z = std::to_string(up_model[2]);
    ASSERT_EQ(run({"adc", "anchorpoint_a1", x.c_str(), y.c_str(), z.c_str()}), GED_OK);
    EXPECT_NEAR(adc().a1, 90.0, 1e-3);
    // While the angle is anchored, a typed value is accepted but has no effect; a1 still comes
    // from the point.
    EXPECT_EQ(run({"adc", "a1", "10"}), GED_OK);
    EXPECT_NEAR(adc().a1, 90.0, 1e-3);
}

TEST_F(AdcGrid, AnchoredDistanceFollowsItsPoint) {
    const point_t right_view = {0.5, 0.0, 0.0};
    point_t right_model;
    MAT4X3PNT(right_model, view()->gv_view2model, right_view);
    const std::string x = std::to_string(right_model[0]), y = std::to_string(right_model[1]),
                      z = std::to_string(right_model[2]);
    ASSERT_EQ(run({"adc", "anchorpoint_dst", x.c_str(), y.c_str(), z.c_str()}), GED_OK);
    // Not anchored yet: the distance follows the screen form.
    EXPECT_DOUBLE_EQ(adc().dst, (adc().odst / 2048.0 + 1.0) * 0.7071067811865476);
    ASSERT_EQ(run({"adc", "anchor_dst", "1"}), GED_OK);
    // The result is 1023.5 / 2048 = 0.49976, a little under the 0.5 at which the point was placed,
    // so the tolerance alone would not cover the gap.
    EXPECT_NEAR(adc().dst, 1023.5 / 2048.0, 1e-4);
    // 1023.5 / 0.7071 is about 1447.45; less 2047 that is -599.55, which the cast cuts to -599.
    EXPECT_EQ(adc().odst, (int)(1023.5 / 0.7071067811865476 - 2047.0));
    // Anchored, a typed distance is ignored.
    EXPECT_EQ(run({"adc", "odst", "5"}), GED_OK);
    EXPECT_EQ(adc().odst, (int)(1023.5 / 0.7071067811865476 - 2047.0));
}

TEST_F(AdcGrid, GridSettings) {
    inches();
    ASSERT_EQ(run({"grid", "rh", "10"}), GED_OK);
    EXPECT_NEAR(settings()->grid.res_h, 254.0, 1e-9);
    expect({"grid", "rh"}, GED_OK, "10");
    ASSERT_EQ(run({"grid", "color", "300", "0", "0"}), GED_OK);
    // The grid keeps a colour value of 300 as typed, and the listing below prints it again.
    EXPECT_EQ(settings()->grid.color[0], 300);
    expect({"grid", "anchor", "1", "2"}, GED_ERROR,
           "The 'grid anchor' command requires 0 or 3 arguments\n");
    EXPECT_EQ(run({"grid"}), GED_OK);
    EXPECT_EQ(result().rfind("Usage: grid\n  grid vname color [r g b]\tset or get the color\n", 0),
              0u);
    EXPECT_EQ(run({"grid", "foo"}), GED_ERROR);
    EXPECT_EQ(result().rfind("grid: unrecognized command 'foo'\nUsage: grid\n", 0), 0u);
    ASSERT_EQ(run({"grid", "vars"}), GED_OK);
    // The untouched rv is 1 mm, printed in inches as 1 / 25.4 = 0.0393701, while rh shows the 10
    // that was typed. Counts and switches such as mrh are not converted.
    EXPECT_EQ(result(),
              "anchor = 0 0 0\ncolor = 300 0 0\ndraw = 0\nmrh = 5\nmrv = 5\nrh = 10\nrv = "
              "0.0393701\nsnap = 0\n");
}

TEST_F(AdcGrid, SnapTheViewCentreAndConvert) {
    ASSERT_EQ(run({"ae", "0", "90"}), GED_OK);
    ASSERT_EQ(run({"center", "1.3", "2.6", "0"}), GED_OK);
    ASSERT_EQ(run({"grid", "vsnap"}), GED_OK);
    ASSERT_EQ(run({"center"}), GED_OK);
    EXPECT_EQ(result(), "1 3 0");

    ASSERT_EQ(run({"center", "0", "0", "0"}), GED_OK);
    expect({"grid2view_lu", "0", "0"}, GED_OK, "0 0 0");
    ASSERT_EQ(run({"size", "200"}), GED_OK);
    ASSERT_EQ(run({"grid2model_lu", "10", "20"}), GED_OK);
    // Size 200 gives a scale of 100, so the typed 10 and 20 are 0.1 and 0.2 in the view. The
    // expected model point is worked out from there with the view's own matrix.
    const point_t gv = {0.1, 0.2, 0.0};
    point_t want;
    MAT4X3PNT(want, view()->gv_view2model, gv);
    std::istringstream in(result());
    double got[3];
    in >> got[0] >> got[1] >> got[2];
    for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], want[k], 1e-9);
    expect({"grid2model_lu", "10"}, GED_ERROR, "Usage: grid2model_lu u v");
}

}  // namespace

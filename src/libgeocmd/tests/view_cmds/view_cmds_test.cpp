// The view command and its rows, the orientation, position and size commands and the
// coordinate conversions, on a context drawing through its display list.

#include <math.h>

#include <sstream>

#include <zn/mat.h>
#include <zn/vmath.h>
#include <zv/view.h>
#include <zv/view_set.h>

#include "../draw_cmds/draw_cmds_fixture.h"

namespace {

using draw_cmds_test::DlTest;

// The tests look at results in two ways: the text the last command left, and the fields of the
// live view. Checking both catches a command that reports a value it did not store.
class ViewCmds : public DlTest {
  protected:
    void SetUp() override {
        // The box is stored before start() runs, so each test finds "cube" already in the database
        // when its first command comes.
        db_.box("cube");
        start();
    }
    // Reads the pointer anew at each call, so a check made after a command sees whichever view is
    // current at that moment.
    struct zview *view() const { return gedp()->ged_current_view; }
    // The numbers of the last result.
    std::vector<double> numbers() const {
        // Reading stops at the first word that is not a number, so "1 2 x" gives two values and an
        // empty result gives none. Callers therefore assert the size before they index.
        std::istringstream in(result());
        std::vector<double> out;
        double d;
        while (in >> d) out.push_back(d);
        return out;
    }
    // gv_center is a 4x4 matrix whose last column (elements 3, 7 and 11) holds the negated centre.
    // A centre of 1 2 3 is stored as -1 -2 -3, hence the minus signs.
    void expect_centre(double x, double y, double z) const {
        EXPECT_NEAR(-view()->gv_center[3], x, 1e-9);
        EXPECT_NEAR(-view()->gv_center[7], y, 1e-9);
        EXPECT_NEAR(-view()->gv_center[11], z, 1e-9);
    }
};

TEST_F(ViewCmds, DispatchHelpAndViewSelection) {
    EXPECT_EQ(run({"view"}), GED_ERROR);
    // rfind with position 0 can only match at the start, so this is a prefix test. The list that
    // follows may grow without breaking it.
    EXPECT_EQ(result().rfind(": no valid subcommand specified\nview [options] subcommand [args]\n", 0),
              0u);
    EXPECT_NE(result().find("Available subcommands:\n"), std::string::npos);
    EXPECT_NE(result().find("get/set azimuth/elevation/twist of view\n"), std::string::npos);

    mat_t before;
    // The copy shows that a bad view name stops the command before ae can turn the current view.
    // The comparison is bit for bit, so even a recomputed, nearly equal matrix would fail.
    MAT_COPY(before, view()->gv_rotation);
    EXPECT_EQ(run({"view", "-V", "nosuch", "ae", "10", "20"}), GED_ERROR);
    EXPECT_EQ(result(), ": invalid view name: nosuch");
    EXPECT_EQ(memcmp(before, view()->gv_rotation, sizeof(mat_t)), 0);

    // The help names the row aet although ae is typed: both words lead to the same row. The
    // unknown option -x also gives this help, and with GED_OK.
    const std::string row_help =
        "view [options] aet [vals]\nget/set azimuth/elevation/twist of view\n";
    EXPECT_EQ(run({"view", "-h", "ae"}), GED_OK);
    EXPECT_EQ(result(), row_help);
    EXPECT_EQ(run({"view", "-x", "ae"}), GED_OK);
    EXPECT_EQ(result(), row_help);
    EXPECT_EQ(run({"view", "ae", "--print-purpose"}), GED_OK);
    EXPECT_EQ(result(), "get/set azimuth/elevation/twist of view\n");
}

TEST_F(ViewCmds, ListMarksTheCurrentViewAndRowsActOnTheSelectedOne) {
    struct zview *side = nullptr;
    side = static_cast<struct zview *>(zu_calloc(1, sizeof(struct zview), "test view"));
    zv_init(side, &gedp()->ged_views);
    // The view gets its name before it joins the set, because both the list and -V go by that
    // name.
    zu_vls_sprintf(&side->gv_name, "side");
    zv_set_add_view(&gedp()->ged_views, side);
    EXPECT_EQ(run({"view", "list"}), GED_OK);
    EXPECT_EQ(result(), "* default\n  side\n");

    EXPECT_EQ(run({"view", "-V", "side", "ae", "30", "40"}), GED_OK);
    EXPECT_NEAR(side->gv_aet[0], 30, 1e-9);
    EXPECT_NEAR(side->gv_aet[1], 40, 1e-9);
    // -V picks the view for one command only. The default view keeps its own azimuth and stays
    // current.
    EXPECT_EQ(gedp()->ged_current_view->gv_aet[0] == 30, false);
    EXPECT_EQ(gedp()->ged_current_view, zv_set_find_view(&gedp()->ged_views, "default"));

    // Set by hand in the structure, so the 640 printed below can only have come from this view and
    // not from the default one.
    side->gv_width = 640;
    EXPECT_EQ(run({"view", "-V", "side", "width"}), GED_OK);
    EXPECT_EQ(result(), "640\n");
    // The order matters: the view leaves the set first, then its contents are freed, then the
    // block itself. Freed earlier, it would leave a dangling pointer in the set for the fixture's
    // later cleanup.
    zu_ptbl_rm(zv_set_views(&gedp()->ged_views), side);
    zv_free(side);
    zu_free(side, "test view");
}

TEST_F(ViewCmds, AzimuthElevationTwist) {
    EXPECT_EQ(run({"ae", "35", "25"}), GED_OK);
    // With -i the numbers are added to the present angles: 35 + 10 = 45 and 25 + 0 = 25. The twist
    // is left out and stays 0.
    EXPECT_EQ(run({"ae", "-i", "10", "0"}), GED_OK);
    EXPECT_NEAR(view()->gv_aet[0], 45, 1e-9);
    EXPECT_NEAR(view()->gv_aet[1], 25, 1e-9);
    EXPECT_NEAR(view()->gv_aet[2], 0, 1e-9);
    EXPECT_EQ(run({"ae", "1", "2", "3", "4"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: ae [[-i] az el [tw]]");
    // One number alone is not enough, while the single word "10 20 30" further down is accepted
    // because it is split into three numbers.
    EXPECT_EQ(run({"ae", "7"}), GED_ERROR);
    EXPECT_EQ(run({"ae", "x", "2"}), GED_ERROR);
    EXPECT_EQ(result(), "ae: bad azimuth - x\n");
    EXPECT_EQ(run({"ae", "10 20 30"}), GED_OK);
    EXPECT_EQ(run({"ae"}), GED_OK);
    EXPECT_EQ(result(), "10 20 30");
}

TEST_F(ViewCmds, DirectionConverters) {
    // Each row gives the words, the return code and the whole result text. The direction 0 1 0 has
    // azimuth 90; -i reverses it to 270, and the elevation then prints as -0.000000, so the text
    // pins the sign of zero as well. Without arguments, mrot and ae2dir return GED_HELP but vrot
    // returns GED_ERROR, though all three leave their usage.
    struct Case {
        std::vector<const char *> words;
        int ret;
        const char *text;
    } cases[] = {
        {{"dir2ae", "0", "1", "0"}, GED_OK, "90.000000 0.000000"},
        {{"dir2ae", "-i", "0", "1", "0"}, GED_OK, "270.000000 -0.000000"},
        {{"ae2dir", "90", "0"}, GED_OK, "0 1 0"},
        {{"ae2dir", "-i", "0", "90"}, GED_OK, "0 0 -1"},
        {{"ae2dir", "90"}, GED_ERROR, "Usage: ae2dir [-i] az el"},
        {{"ae2dir"}, GED_HELP, "Usage: ae2dir [-i] az el"},
        {{"dir2ae", "a", "b", "c"}, GED_ERROR, "Usage: dir2ae [-i] x y z"},
        {{"qvrot", "0", "0", "0"}, GED_ERROR, "qvrot: (dx, dy, dz) may not be the zero vector\n"},
        {{"mrot"}, GED_HELP, "Usage: mrot x y z"},
        {{"vrot"}, GED_ERROR, "Usage: vrot x y z"},
        {{"rot_about", "x"}, GED_ERROR, "Usage: rot_about [e|k|m|v]"},
        {{"rot_about", "ee"}, GED_ERROR, "Usage: rot_about [e|k|m|v]"},
        {{"ypr", "1", "2"}, GED_ERROR, "Usage: view ypr yaw pitch roll"},
    };
    for (const Case &c : cases) {
        // Names the command in a failure message. Several rows share a command, so the expected
        // text printed with it tells them apart.
        SCOPED_TRACE(c.words[0]);
        EXPECT_EQ(run(c.words), c.ret);
        EXPECT_EQ(result(), c.text);
    }
}

TEST_F(ViewCmds, ViewDirectionAndRotations) {
    // At azimuth 0 and elevation 0 the eye lies on the +x side. viewdir gives the direction from
    // the centre towards the eye, and -i the direction of looking.
    ASSERT_EQ(run({"ae", "0", "0"}), GED_OK);
    EXPECT_EQ(run({"viewdir"}), GED_OK);
    EXPECT_EQ(result(), "1 0 0");
    EXPECT_EQ(run({"viewdir", "-i"}), GED_OK);
    EXPECT_EQ(result(), "-1 0 0");

    // A direction straight up has no azimuth of its own; the command settles on 0, with elevation
    // 90.
    EXPECT_EQ(run({"qvrot", "0", "0", "1"}), GED_OK);
    EXPECT_NEAR(view()->gv_aet[0], 0, 1e-9);
    EXPECT_NEAR(view()->gv_aet[1], 90, 1e-9);

    // mrot equals rot -m.
    ASSERT_EQ(run({"ae", "30", "20"}), GED_OK);
    ASSERT_EQ(run({"mrot", "0", "0", "90"}), GED_OK);
    mat_t by_mrot;
    MAT_COPY(by_mrot, view()->gv_rotation);
    // Back to the same start before the second turn. Otherwise the rotation by rot would be added
    // to the one mrot has already made, and the matrices could not match.
    ASSERT_EQ(run({"ae", "30", "20"}), GED_OK);
    ASSERT_EQ(run({"rot", "-m", "0", "0", "90"}), GED_OK);
    for (int k = 0; k < 16; k++) EXPECT_NEAR(by_mrot[k], view()->gv_rotation[k], 1e-12);

    // About the model origin, the origin keeps its place on the screen.
    ASSERT_EQ(run({"center", "10", "0", "0"}), GED_OK);
    ASSERT_EQ(run({"rot_about", "m"}), GED_OK);
    const point_t origin = {0, 0, 0};
    point_t before, after;
    MAT4X3PNT(before, view()->gv_model2view, origin);
    ASSERT_EQ(run({"rot", "0", "0", "90"}), GED_OK);
    MAT4X3PNT(after, view()->gv_model2view, origin);
    // Only x and y are compared, since they are the place on the screen; the depth is left out.
    for (int k = 0; k < 2; k++) EXPECT_NEAR(before[k], after[k], 1e-9);
    // About the view centre, the centre stays.
    ASSERT_EQ(run({"rot_about", "v"}), GED_OK);
    // Taken before the turn, because gv_center is what the rotation could change.
    const point_t c = {-view()->gv_center[3], -view()->gv_center[7], -view()->gv_center[11]};
    ASSERT_EQ(run({"rot", "0", "0", "45"}), GED_OK);
    expect_centre(c[0], c[1], c[2]);
    // Without a letter the command reports the pivot set last, which shows that the setting
    // outlives the rotations.
    EXPECT_EQ(run({"rot_about"}), GED_OK);
    EXPECT_EQ(result(), "v");
}

TEST_F(ViewCmds, LookatKeepsTheEye) {
    ASSERT_EQ(run({"eye", "0", "0", "100"}), GED_OK);
    // The target is at the same height as the eye, so the line of sight is 100 0 100 minus 0 0 100
    // = 100 0 0, exactly along x. The eye has to stay put while the centre moves.
    ASSERT_EQ(run({"lookat", "100", "0", "100"}), GED_OK);
    EXPECT_EQ(run({"eye"}), GED_OK);
    std::vector<double> e = numbers();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_NEAR(e[0], 0, 1e-6);
    EXPECT_NEAR(e[2], 100, 1e-6);
    // The view looks along +x: the eye direction is -x.
    EXPECT_EQ(run({"viewdir"}), GED_OK);
    EXPECT_EQ(result(), "-1 0 0");
}

TEST_F(ViewCmds, CentreForms) {
    // Commas, colons and blanks all separate the numbers within one word. Coordinates left out of
    // such a word repeat the last one given: "5" becomes 5 5 5 and "1,2" becomes 1 2 2.
    struct Case {
        std::vector<const char *> words;
        double x, y, z;
    } cases[] = {
        {{"center", "1,2,3"}, 1, 2, 3}, {{"center", "1:2:3"}, 1, 2, 3},
        {{"center", "1", "2", "3"}, 1, 2, 3}, {{"center", "5"}, 5, 5, 5},
        {{"center", "1,2"}, 1, 2, 2}, {{"center", "4 5 6"}, 4, 5, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words[1]);
        EXPECT_EQ(run(c.words), GED_OK);
        expect_centre(c.x, c.y, c.z);
    }
    // The filling in works only within a single word. Two separate words are an error, unlike
    // "1,2" in the table.
    EXPECT_EQ(run({"center", "1", "2"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: center [-v] | [x y z]");
    EXPECT_EQ(run({"center", "1", "y", "3"}), GED_ERROR);
    EXPECT_EQ(result(), "ged_center: bad Y value - y\n");
    ASSERT_EQ(run({"center", "1", "2", "3"}), GED_OK);
    EXPECT_EQ(run({"center", "-v"}), GED_OK);
    EXPECT_EQ(result(), "1.00000000000000000 2.00000000000000000 3.00000000000000000");
}

TEST_F(ViewCmds, SizeZoomAndScale) {
    ASSERT_EQ(run({"size", "100"}), GED_OK);
    // Zooming by 2 halves the size, 100 / 2 = 50. The other two fields must follow it: gv_scale is
    // half the size, 25, and gv_isize its inverse, 1 / 50 = 0.02.
    EXPECT_EQ(run({"zoom", "2"}), GED_OK);
    EXPECT_NEAR(view()->gv_size, 50, 1e-9);
    EXPECT_NEAR(view()->gv_scale, 25, 1e-9);
    EXPECT_NEAR(view()->gv_isize, 0.02, 1e-12);
    EXPECT_EQ(run({"zoom", "0"}), GED_ERROR);
    EXPECT_EQ(result(), "ERROR: bad scale factor [0]");
    EXPECT_EQ(run({"zoom"}), GED_HELP);
    EXPECT_EQ(run({"zoom", "1", "2"}), GED_ERROR);
    EXPECT_EQ(run({"sca", "1", "2", "3"}), GED_ERROR);
    EXPECT_EQ(result(), "Can not scale xyz independently on a view.");
    // A factor of 0 is accepted here but changes nothing, whereas zoom refuses it. The size stays
    // at 50.
    EXPECT_EQ(run({"sca", "0"}), GED_OK);
    EXPECT_NEAR(view()->gv_size, 50, 1e-9);
    // sca works the other way round from zoom: the factor multiplies the size, 50 * 2 = 100.
    EXPECT_EQ(run({"sca", "2"}), GED_OK);
    EXPECT_NEAR(view()->gv_size, 100, 1e-9);
    for (const char *bad : {"-5", "0", "x"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(run({"size", bad}), GED_ERROR);
        EXPECT_EQ(result(), std::string("bad size - ") + bad);
    }
    // Still the 100 left by sca, so none of the refused sizes was stored.
    EXPECT_EQ(run({"size"}), GED_OK);
    EXPECT_EQ(result(), "100");
    EXPECT_EQ(run({"perspective", "90"}), GED_OK);
    EXPECT_NE(view()->gv_perspective_mat[0], 1.0);
    EXPECT_EQ(run({"perspective", "0"}), GED_OK);
    // Elements 0, 5, 10 and 15 are the diagonal, so k % 5 == 0 describes the identity matrix. An
    // angle of 0 must restore it exactly, not just nearly.
    for (int k = 0; k < 16; k++) EXPECT_EQ(view()->gv_perspective_mat[k], (k % 5 == 0) ? 1 : 0);
}

TEST_F(ViewCmds, SlewAndEye) {
    ASSERT_EQ(run({"ae", "0", "90"}), GED_OK);  // looking down -z, x to the right
    ASSERT_EQ(run({"size", "20"}), GED_OK);
    ASSERT_EQ(run({"center", "0", "0", "0"}), GED_OK);
    EXPECT_EQ(run({"slew", "0", "0"}), GED_OK);
    expect_centre(0, 0, 0);
    // The argument is a point in view coordinates that becomes the new centre. With size 20 one
    // view unit is 10 long, so the centre moves by 10. Only the length is checked, not the model
    // axis it moves along.
    EXPECT_EQ(run({"slew", "1", "0"}), GED_OK);
    point_t c = {-view()->gv_center[3], -view()->gv_center[7], -view()->gv_center[11]};
    EXPECT_NEAR(MAGNITUDE(c), 10, 1e-9);
    ASSERT_EQ(run({"eye", "3", "4", "5"}), GED_OK);
    EXPECT_EQ(run({"eye"}), GED_OK);
    std::vector<double> e = numbers();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_NEAR(e[0], 3, 1e-6);
    EXPECT_NEAR(e[1], 4, 1e-6);
    EXPECT_NEAR(e[2], 5, 1e-6);
}

TEST_F(ViewCmds, ConversionsLeaveTheViewAlone) {
    ASSERT_EQ(run({"ae", "30", "20"}), GED_OK);
    ASSERT_EQ(run({"center", "1", "2", "3"}), GED_OK);
    mat_t before;
    MAT_COPY(before, view()->gv_model2view);
    // The point is the view centre itself, so it must come out as the view origin. v2m_point below
    // takes the same path back.
    EXPECT_EQ(run({"model2view", "1", "2", "3"}), GED_OK);
    EXPECT_EQ(result(), "0 0 0");
    EXPECT_EQ(run({"v2m_point", "0", "0", "0"}), GED_OK);
    EXPECT_EQ(result(), "1 2 3");
    EXPECT_EQ(run({"m2v_point", "1 2 3"}), GED_OK);
    EXPECT_EQ(result(), "0 0 0");
    // The view centre is at 1 2 3, yet the model origin still has grid position 0 0: these
    // coordinates are not counted from the centre.
    EXPECT_EQ(run({"model2grid_lu", "0", "0", "0"}), GED_OK);
    EXPECT_EQ(result(), "0.000000000000000e+00 0.000000000000000e+00");
    EXPECT_EQ(run({"rot_point", "0.3", "0.5", "0.7"}), GED_OK);
    // Copied because the next command replaces the result. The two commands must agree to the last
    // printed digit.
    const std::string rotated = result();
    EXPECT_EQ(run({"view2model_vec", "0.3", "0.5", "0.7"}), GED_OK);
    EXPECT_EQ(result(), rotated);
    EXPECT_EQ(run({"m2v_point"}), GED_HELP);
    EXPECT_EQ(run({"m2v_point", "1", "q", "3"}), GED_ERROR);
    EXPECT_EQ(result(), "ged_m2v_point_core: bad Y value - q\n");
    EXPECT_EQ(run({"view2model", "x"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: view2model");
    EXPECT_EQ(run({"mat_mul", "1 0 0", "I"}), GED_ERROR);
    EXPECT_EQ(result(), "usage: mat_mul matA matB");
    EXPECT_EQ(run({"mat_scale_about_pnt", "1 2 3", "0"}), GED_ERROR);
    EXPECT_EQ(result(), "error performing calculation");
    EXPECT_EQ(run({"mat4x3pnt", "I", "1 2 3"}), GED_OK);
    EXPECT_EQ(result(), "1 2 3");
    // Compared once at the end, so it covers the conversions that failed as well as those that
    // worked.
    EXPECT_EQ(memcmp(before, view()->gv_model2view, sizeof(mat_t)), 0);
}

TEST_F(ViewCmds, ModelToViewLocalUnitsAlongTheViewAxis) {
    ASSERT_EQ(run({"ae", "0", "90"}), GED_OK);
    ASSERT_EQ(run({"center", "0", "0", "0"}), GED_OK);
    // Along the view's x axis, the distance comes back as the first number.
    mat_t inv;
    // The inverse rotation carries the view's x axis into model space. MAT4X3VEC treats it as a
    // direction, so no translation enters.
    zn_mat_inv(inv, view()->gv_rotation);
    const vect_t vx = {1, 0, 0};
    vect_t mx;
    MAT4X3VEC(mx, inv, vx);
    // std::to_string writes six decimals, which is why the check allows 1e-5 instead of the 1e-9
    // used elsewhere.
    const std::string x = std::to_string(7 * mx[0]), y = std::to_string(7 * mx[1]),
                      z = std::to_string(7 * mx[2]);
    EXPECT_EQ(run({"model2view_lu", x.c_str(), y.c_str(), z.c_str()}), GED_OK);
    std::vector<double> n = numbers();
    ASSERT_EQ(n.size(), 3u);
    EXPECT_NEAR(n[0], 7, 1e-5);
}

TEST_F(ViewCmds, PrintGathersTheCores) {
    ASSERT_EQ(run({"size", "10"}), GED_OK);
    EXPECT_EQ(run({"view", "print"}), GED_OK);
    EXPECT_EQ(result().rfind("    ae: ", 0), 0u);
    EXPECT_NE(result().find("\n    dir: <"), std::string::npos);
    EXPECT_NE(result().find("\n    size: 10\n"), std::string::npos);
}

TEST_F(ViewCmds, SnapAndVZ) {
    EXPECT_EQ(run({"view", "snap", "-t", "2"}), GED_OK);
    EXPECT_EQ(result(), "2");
    EXPECT_EQ(run({"view", "snap", "-t"}), GED_OK);
    EXPECT_EQ(result(), "2");
    ASSERT_EQ(run({"center", "0", "0", "0"}), GED_OK);
    ASSERT_EQ(run({"ae", "270", "90"}), GED_OK);
    // Size 2 makes one view unit equal to one model unit, and seen from straight above the view
    // plane is the model's xy plane. The numbers therefore agree: model point 0.5 0.25 0, then the
    // view point 0.5 0.25.
    ASSERT_EQ(run({"size", "2"}), GED_OK);
    // The two-number form reports the model point of the given view point.
    EXPECT_EQ(run({"view", "snap", "0.5", "0.25"}), GED_OK);
    std::vector<double> n = numbers();
    ASSERT_EQ(n.size(), 5u);
    const double want[5] = {0.5, 0.25, 0, 0.5, 0.25};
    for (int k = 0; k < 5; k++) EXPECT_NEAR(n[k], want[k], 1e-9);
    EXPECT_EQ(run({"view", "vZ", "5"}), GED_OK);
    EXPECT_EQ(run({"view", "vZ"}), GED_OK);
    EXPECT_EQ(result(), "5\n");
    // The two options cannot be combined, and the command answers with its help instead of a
    // depth.
    EXPECT_EQ(run({"view", "vZ", "-N", "-F"}), GED_HELP);
}

TEST_F(ViewCmds, KnobReportAndErrors) {
    EXPECT_EQ(run({"view", "knob"}), GED_OK);
    const std::string report = result();
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 20);
    EXPECT_EQ(result().rfind("rate - rotation:\n x = 0.000000\n", 0), 0u);
    // -v and -m exclude each other. The usage comes back before the value is applied, so the rate
    // checked below is still 0.
    EXPECT_EQ(run({"view", "knob", "-v", "-m", "x", "10"}), GED_ERROR);
    EXPECT_EQ(result().rfind("knob [options] x # y # z #", 0), 0u);
    EXPECT_EQ(view()->gv_knobs.rate_rot_view[0], 0);
    EXPECT_EQ(run({"view", "knob", "x"}), GED_ERROR);
    EXPECT_EQ(run({"view", "knob", "x", "abc"}), GED_ERROR);
    EXPECT_EQ(result().rfind("Unable to parse numerical argument: 'abc':", 0), 0u);
    EXPECT_EQ(run({"view", "knob", "-v", "x", "10", "y", "20"}), GED_OK);
    EXPECT_NEAR(view()->gv_knobs.rate_rot_view[0], 10, 1e-9);
    EXPECT_NEAR(view()->gv_knobs.rate_rot_view[1], 20, 1e-9);
    // The words are handled in order within one command: zap clears the x and y rates left by the
    // line before, then z is set to 5. Clearing last would lose the 5.
    EXPECT_EQ(run({"view", "knob", "zap", "-v", "z", "5"}), GED_OK);
    EXPECT_EQ(view()->gv_knobs.rate_rot_view[0], 0);
    EXPECT_NEAR(view()->gv_knobs.rate_rot_view[2], 5, 1e-9);
    EXPECT_EQ(run({"view", "knob", "reset"}), GED_ERROR);
}

}  // namespace

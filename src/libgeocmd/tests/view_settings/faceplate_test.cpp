// view faceplate: the centre dot, framebuffer mode, parameter text, scale bar, model and view
// axes, grid and interactive-rectangle settings, and a faceplate drawn from them.

#include <display/draw.h>

#include "../../../libdisplay/tests/draw_fixture.h"
#include "view_settings_fixture.h"

namespace {

using view_settings_test::ViewTest;

// Adds nothing to the shared fixture and only groups the tests. gtest builds a new fixture object
// for each test and runs SetUp again, so each test starts on its own 1000 x 1000 pixel view.
class Faceplate : public ViewTest {};

// Runs a table of commands in one context, then looks at the stored settings to see that the
// refused values left no trace. The rows run in order: the plain center_dot query, which replies
// 0, comes after the refused value 2.
TEST_F(Faceplate, OverlayItemsReportAndRefuse) {
    struct Case {
        std::vector<const char *> words;
        int ret;
        // Compared as a whole, so the trailing newline matters: most refusals end in one, while
        // the queries and the unknown-subcommand reply do not.
        const char *text;
    } cases[] = {
        {{"view", "faceplate", "center_dot", "2"},
         GED_ERROR,
         "value 2 is invalid - valid values are 0 or 1\n"},
        {{"view", "faceplate", "-v", "center_dot"}, GED_OK, "0 (255/255/0)"},
        {{"view", "faceplate", "center_dot"}, GED_OK, "0"},
        {{"view", "faceplate", "center_dot", "1", "color"}, GED_ERROR, "unknown subcommand 1\n"},
        {{"view", "faceplate", "center_dot", "color", "300/x"},
         GED_ERROR,
         "invalid color specification\n"},
        {{"view", "faceplate", "fb", "1", "2"}, GED_ERROR, "invalid command\n"},
        {{"view", "faceplate", "fb", "3"},
         GED_ERROR,
         "value 3 is invalid - valid values are 0, 1 and 2\n"},
        {{"view", "faceplate", "params", "bogus"}, GED_ERROR, "input bogus is invalid\n"},
        {{"view", "faceplate", "params", "font_size", "big"},
         GED_ERROR,
         "invalid font size specification\n"},
        {{"view", "faceplate", "-v", "params"}, GED_OK, "0[20] (255/255/0) [1 1 1 1 1 0]"},
        {{"view", "faceplate", "view_axes", "line_width", "0"},
         GED_ERROR,
         "Smallest supported value is 1\n"},
        {{"view", "faceplate", "view_axes", "ticks_per_major", "0"}, GED_OK, ""},
        {{"view", "faceplate", "view_axes", "tick_threshold", "-1"},
         GED_ERROR,
         "Smallest supported value is 0\n"},
        {{"view", "faceplate", "view_axes", "size", "abc"}, GED_ERROR, "Invalid argument abc\n"},
        {{"view", "faceplate", "view_axes", "axes_color", "1", "2"},
         GED_ERROR,
         "Usage: view faceplate [model|view]_axes color [r/g/b]\n"},
        {{"view", "faceplate", "nosuch"}, GED_ERROR, "subcommand nosuch not defined"},
    };
    for (const Case &c : cases) {
        // The last word labels a failing row, so every row needs at least one word; back() on an
        // empty vector is undefined.
        SCOPED_TRACE(c.words.back());
        expect(c.words, c.ret, c.text);
    }
    // One refused row held a good 1 followed by the extra word color. The dot is still off, so
    // that row was turned down before its value was stored.
    EXPECT_EQ(settings()->center_dot.draw, 0);
    EXPECT_EQ(settings()->fb_mode, 0);
    // The starting width is 0, below the smallest value the command accepts, 1. Once a width has
    // been set, the command cannot bring this 0 back.
    EXPECT_EQ(settings()->view_axes.line_width, 0);
    EXPECT_EQ(settings()->view_axes.ticks_per_major, 0);
}

TEST_F(Faceplate, OverlayItemsSet) {
    ASSERT_EQ(run({"view", "faceplate", "scale", "1"}), GED_OK);
    // Colour components may come as three separate words; the verbose query below gives them back
    // joined by slashes.
    ASSERT_EQ(run({"view", "faceplate", "scale", "color", "0", "128", "255"}), GED_OK);
    expect({"view", "faceplate", "-v", "scale"}, GED_OK, "1 (0/128/255)");
    ASSERT_EQ(run({"view", "faceplate", "fb", "2"}), GED_OK);
    expect({"view", "faceplate", "fb"}, GED_OK, "2");

    // An item word and any value but 0 turns the item on.
    ASSERT_EQ(run({"view", "faceplate", "params", "size", "0"}), GED_OK);
    expect({"view", "faceplate", "params", "size"}, GED_OK, "0");
    // The size item was set to 0 just above, so the 1 read back can only come from this call and
    // the word no.
    ASSERT_EQ(run({"view", "faceplate", "params", "size", "no"}), GED_OK);
    EXPECT_EQ(settings()->params.draw_size, 1);
    ASSERT_EQ(run({"view", "faceplate", "params", "font_size", "14"}), GED_OK);
    expect({"view", "faceplate", "params", "font_size"}, GED_OK, "14");
    // A third way to write a colour: the hex form #ff0000 is stored as red 255 and green 0.
    ASSERT_EQ(run({"view", "faceplate", "params", "color", "#ff0000"}), GED_OK);
    EXPECT_EQ(settings()->params.color[0], 255);
    EXPECT_EQ(settings()->params.color[1], 0);
}

TEST_F(Faceplate, AxesSettings) {
    ASSERT_EQ(run({"view", "faceplate", "model_axes", "1"}), GED_OK);
    EXPECT_EQ(settings()->model_axes.draw, 1);
    // The two axes share one set of subcommands but keep separate settings, so switching on the
    // model axes must leave the view axes off.
    EXPECT_EQ(settings()->view_axes.draw, 0);
    ASSERT_EQ(run({"view", "faceplate", "view_axes", "pos_only", "7"}), GED_OK);
    // The 7 is stored as 1: the item is a flag, and the number given is not kept.
    EXPECT_EQ(settings()->view_axes.pos_only, 1);
    ASSERT_EQ(run({"view", "faceplate", "view_axes", "axes_color", "255", "0", "0"}), GED_OK);
    expect({"view", "faceplate", "view_axes", "axes_color"}, GED_OK, "255 0 0\n");
    // Here the colour is one slash-joined word. One word or three are accepted, while the two
    // words in the first test's table get the usage text.
    ASSERT_EQ(run({"view", "faceplate", "model_axes", "axes_color", "0/255/0"}), GED_OK);
    EXPECT_EQ(settings()->model_axes.axes_color[1], 255);
    // The view axes were given 255 0 0 above, so a green of 0 shows that the model axes' 255 went
    // to their own record.
    EXPECT_EQ(settings()->view_axes.axes_color[1], 0);
    ASSERT_EQ(run({"view", "faceplate", "model_axes", "tick_interval", "2.5"}), GED_OK);
    expect({"view", "faceplate", "model_axes", "tick_interval"}, GED_OK, "2.500000\n");

    // The faceplate level takes -h wherever it stands.
    EXPECT_EQ(run({"view", "faceplate", "model_axes", "-h"}), GED_OK);
    // Calling rfind with position 0 can match only at the start of the text, so a result of 0
    // means the reply begins with this line.
    EXPECT_EQ(result().rfind("view faceplate [options] subcommand [args]\n", 0), 0u);
    EXPECT_NE(result().find("Enable/disable center dot and set its color.\n"), std::string::npos);

    // Naming the axes without a subcommand is an error, unlike center_dot, which answers with its
    // value. The reply starts at the colon, with nothing before it.
    EXPECT_EQ(run({"view", "faceplate", "model_axes"}), GED_ERROR);
    EXPECT_EQ(result().rfind(": no valid subcommand specified\nview faceplate model_axes", 0), 0u);
    EXPECT_NE(result().find("get/set tick_major_color\n"), std::string::npos);
}

TEST_F(Faceplate, GridSettings) {
    ASSERT_EQ(run({"view", "faceplate", "grid", "1"}), GED_OK);
    expect({"view", "faceplate", "grid", "draw"}, GED_OK, "1\n");
    expect({"view", "faceplate", "grid", "res_h", "0.0001"}, GED_ERROR,
           "Smallest supported value is 0.000500\n");
    // The refused 0.0001 left the starting resolution of 1.0 in place.
    EXPECT_EQ(settings()->grid.res_h, 1.0);
    // The limit itself is accepted: 0.0005 passes where 0.0001 failed, so the lower bound is
    // inclusive.
    ASSERT_EQ(run({"view", "faceplate", "grid", "res_h", "0.0005"}), GED_OK);
    EXPECT_EQ(settings()->grid.res_h, 0.0005);
    expect({"view", "faceplate", "grid", "res_major_v", "0"}, GED_ERROR,
           "Smallest supported value is 1\n");
    // The anchor is one comma-joined word. Three separate words, a form that colours allow, get
    // the usage text below.
    ASSERT_EQ(run({"view", "faceplate", "grid", "anchor", "1,2,3"}), GED_OK);
    expect({"view", "faceplate", "grid", "anchor"}, GED_OK, "1 2 3\n");
    expect({"view", "faceplate", "grid", "anchor", "1", "2", "3"}, GED_ERROR,
           "Usage: view faceplate grid anchor [# # #]\n");
    expect({"view", "faceplate", "grid", "anchor", "x,y"}, GED_ERROR, "Invalid specification\n");
    // Neither refused anchor changed the point: the third coordinate is still the 3 from 1,2,3.
    EXPECT_EQ(settings()->grid.anchor[2], 3.0);
}

TEST_F(Faceplate, InteractiveRectangleSettings) {
    // A reference to the live settings, so each command's effect shows in r without fetching it
    // again.
    struct zv_interactive_rect_state &r = settings()->irect;
    // A width that is too small is raised to 1 and the command succeeds. The view axes instead
    // refuse a width of 0 with an error.
    ASSERT_EQ(run({"view", "faceplate", "irect", "line_width", "-4"}), GED_OK);
    EXPECT_EQ(r.line_width, 1);
    ASSERT_EQ(run({"view", "faceplate", "irect", "pos", "5", "6"}), GED_OK);
    // The first number is good and the second is not. The query further down still replies 5 6, so
    // both are parsed before either is stored.
    expect({"view", "faceplate", "irect", "pos", "10", "abc"}, GED_ERROR, "Invalid argument abc\n");
    expect({"view", "faceplate", "irect", "pos", "10"}, GED_ERROR,
           "Usage: view faceplate irect pos [# #]\n");
    expect({"view", "faceplate", "irect", "pos"}, GED_OK, "5 6\n");
    // The negative width is raised to 0, while 600 is kept as given. Each dimension is limited on
    // its own.
    ASSERT_EQ(run({"view", "faceplate", "irect", "cdim", "-5", "600"}), GED_OK);
    EXPECT_EQ(r.cdim[0], 0);
    EXPECT_EQ(r.cdim[1], 600);
    // The field is written directly because the command only reports it: the 3 in the next call is
    // accepted but not stored, and the reply is still 0.25.
    r.x = 0.25;
    expect({"view", "faceplate", "irect", "x", "3"}, GED_OK, "0.25\n");
    EXPECT_EQ(run({"view", "faceplate", "irect"}), GED_ERROR);
    EXPECT_EQ(result().rfind(": no valid subcommand specified\n", 0), 0u);
}

// A faceplate drawn on the recording display from the settings the command stored.
TEST_F(Faceplate, CentreDotIsDrawnFromTheSetting) {
    // Records each drawing call as a line of text, so the test can compare the calls by order and
    // argument.
    draw_test::RecDisplay rec;
    ASSERT_EQ(run({"view", "faceplate", "center_dot", "1"}), GED_OK);
    view()->gv_display = rec.dm();
    dm_draw_faceplate(view());
    // The recorder is a local that dies with this test, while the view lives on into TearDown,
    // which still runs commands on it. The pointer must be cleared before then.
    view()->gv_display = nullptr;
    // An assertion rather than an expectation, because the two lines below index the first two
    // entries.
    ASSERT_GE(rec.calls.size(), 2u);
    // The colour 255 255 0 is the dot's starting colour, the one the verbose query reports in the
    // first test. It must be set before the point is drawn.
    EXPECT_EQ(rec.calls[0], "setFGColor 255 255 0 1 1");
    EXPECT_EQ(rec.calls[1], "drawPoint2D 0 0");
}

}  // namespace

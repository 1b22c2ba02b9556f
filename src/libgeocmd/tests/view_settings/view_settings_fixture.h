#pragma once
// A command context with a database and a 1000 x 1000 pixel current view, for the view
// settings, view object, data line, cursor and grid tests.

#include <string>
#include <vector>

#include <zv/view.h>

#include "../draw_cmds/draw_cmds_fixture.h"

namespace view_settings_test {

class ViewTest : public draw_cmds_test::DlTest {
  protected:
    void SetUp() override {
        db_.box("cube");
        start();
        view()->gv_width = 1000;
        view()->gv_height = 1000;
    }
    void TearDown() override {
        // The view keeps its data-line points until they are replaced.
        if (ctx_ && view()) {
            run({"data_lines", "points", ""});
            run({"sdata_lines", "points", ""});
        }
        DlTest::TearDown();
    }
    struct zview *view() const { return gedp()->ged_current_view; }
    struct zv_settings *settings() const { return view()->gv_settings; }
    // Runs the words and expects the result flags and text.
    void expect(std::vector<const char *> words, int ret, const std::string &text) {
        EXPECT_EQ(run(words), ret);
        EXPECT_EQ(result(), text);
    }
};

}  // namespace view_settings_test

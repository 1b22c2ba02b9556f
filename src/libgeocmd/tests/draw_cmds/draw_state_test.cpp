// draw, erase, zap, blast, who, the solid report and redraw through the per-view drawing state.

#include <filesystem>

#include <geocmd/dbi_state.h>
#include <zv/view_set.h>

#include "../../ged_private.h"

#include "../view_state/view_state_fixture.h"

using namespace view_state_test;

namespace {

// Gives each test a fresh context and its own copy of a small database, opened through the open
// command. The members are built before SetUp and destroyed after TearDown, so cache_ has the
// cache folder redirected before open runs and until the context is closed.
class StateCmds : public ::testing::Test {
  protected:
    void SetUp() override {
        gedp_ = ged_create();
        // Set before open runs, so that every command of a test, open included, sees the flag.
        gedp_->ged_new_draw = 1;
        {
            // db is local to this block, so path_ has to name a copy in folder_, which lives as
            // long as the fixture.
            TestDb db("state.g");
            path_ = folder_.file("state.g");
            for (const char *n : {"a", "b", "obj9", "obj10"}) db.box(n);
            db.comb("pair", {{"a"}, {"b"}});
            // The writer lets go of the file before it is copied. close() nulls its pointers, so
            // the destructor's second call does nothing.
            db.close();
            std::filesystem::copy_file(db.path(), path_);
        }
        ASSERT_EQ(run({"open", path_.c_str()}), GED_OK);
        ASSERT_NE(gedp_->dbi_state, nullptr);
    }
    void TearDown() override {
        run({"close"});
        release_view_objects(gedp_);
        ged_close(gedp_);
    }
    int run(std::vector<const char *> words) { return geocmd_test::run(gedp_, words); }
    std::string result() const { return zu_vls_cstr(gedp_->ged_result); }
    std::string who() {
        // This overwrites ged_result, so a test must check the previous command's result() before
        // it calls who().
        run({"who"});
        return result();
    }

    LogCapture log_;
    CacheFolder cache_;
    TempFolder folder_;
    std::string path_;
    ged *gedp_ = nullptr;
};

TEST_F(StateCmds, DrawUsageAndModeConflicts) {
    EXPECT_EQ(run({"draw"}), GED_OK);
    // rfind with position 0 can match only at index 0, which makes this a prefix test.
    EXPECT_EQ(result().rfind("[options] path1 [path2 ...]", 0), 0u);
    EXPECT_NE(result().find("Wireframe with evaluate booleans (mode = 3)"), std::string::npos);
    EXPECT_EQ(run({"draw", "--shaded", "-m", "2", "a"}), GED_ERROR);
    EXPECT_EQ(result(), "Multiple view modes specified\n");
    EXPECT_EQ(run({"draw", "--wireframe", "-E", "a"}), GED_ERROR);
    EXPECT_EQ(result(), "Multiple view modes specified\n");
    EXPECT_EQ(run({"draw", "-m", "x", "a"}), GED_ERROR);
    EXPECT_EQ(result().rfind("option parsing error: ", 0), 0u);
    EXPECT_EQ(run({"draw", "-V", "nosuch", "a"}), GED_ERROR);
    EXPECT_EQ(result(), "Specified view nosuch not found\n");
    // None of the refused draws may have left a in the view.
    EXPECT_EQ(who(), "");
}

TEST_F(StateCmds, DrawEraseByModeAndWho) {
    ASSERT_EQ(run({"draw", "a", "pair"}), GED_OK);
    // Now a is drawn in modes 0 and 1 and pair in mode 0 only. The mode 1 erase below therefore
    // takes one drawing of a, and a plain who still lists it.
    ASSERT_EQ(run({"draw", "-A", "-m", "1", "a"}), GED_OK);
    EXPECT_EQ(run({"who", "-m", "0"}), GED_OK);
    EXPECT_EQ(result(), "a\npair\n");
    EXPECT_EQ(run({"who", "-m", "1"}), GED_OK);
    EXPECT_EQ(result(), "a\n");
    EXPECT_EQ(run({"erase", "-m", "1", "a"}), GED_OK);
    EXPECT_EQ(run({"who", "-m", "1"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(who(), "a\npair\n");
    EXPECT_EQ(run({"erase"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: erase [object(s)]");
    EXPECT_EQ(run({"d", "a"}), GED_OK);
    EXPECT_EQ(who(), "pair\n");
}

TEST_F(StateCmds, DrawFaceThresholdSetsTheView) {
    ASSERT_EQ(run({"draw", "-L", "77", "a"}), GED_OK);
    struct zview *v = gedp_->ged_current_view;
    // A view uses the settings gv_settings points at, or its own local ones when that pointer is
    // null.
    const zv_settings *s = v->gv_settings ? v->gv_settings : &v->gv_local_settings;
    EXPECT_EQ(s->bot_threshold, 77u);
}

TEST_F(StateCmds, ZapAndBlast) {
    ASSERT_EQ(run({"draw", "a", "b", "obj9"}), GED_OK);
    EXPECT_EQ(run({"zap", "-V", "front", "-S"}), GED_ERROR);
    EXPECT_EQ(result(), "Zap scope defined as view front - not clearing shared data\n");
    EXPECT_EQ(run({"zap", "extra"}), GED_ERROR);
    EXPECT_EQ(result().rfind("zap [options]\n", 0), 0u);
    EXPECT_EQ(run({"zap", "-h"}), GED_HELP);
    EXPECT_EQ(run({"zap", "-V", "nosuch"}), GED_ERROR);
    EXPECT_EQ(result(), "Specified view nosuch not found\n");
    // The refused zaps, and the one that only printed help, cleared nothing.
    EXPECT_EQ(who(), "a\nb\nobj9\n");
    // blast empties the view before it draws, so obj9 goes although it is not named.
    EXPECT_EQ(run({"blast", "a", "b"}), GED_OK);
    EXPECT_EQ(who(), "a\nb\n");
    EXPECT_EQ(run({"Z"}), GED_OK);
    EXPECT_EQ(who(), "");
    struct zview *v = gedp_->ged_current_view;
    const zv_settings *s = v->gv_settings ? v->gv_settings : &v->gv_local_settings;
    EXPECT_EQ(s->emptied_flag, 1);
}

// E draws into the display list whatever the flag says; its objects sit in the view's tables
// too, so zap must take them out of the display list before it clears the tables.
TEST_F(StateCmds, ZapAfterEClearsTheDisplayListFirst) {
    ASSERT_EQ(run({"E", "pair"}), GED_OK);
    struct zu_list *head = gedp_->i->ged_gdp->gd_headDisplay;
    ASSERT_FALSE(ZU_LIST_IS_EMPTY(head));
    EXPECT_EQ(run({"zap", "-V", "default", "-S"}), GED_ERROR);
    EXPECT_FALSE(ZU_LIST_IS_EMPTY(head));
    ASSERT_EQ(run({"zap"}), GED_OK);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(head));
    // With the flag off zap must also succeed on the list that is already empty. The flag is set
    // back so that TearDown closes under the setting used for open.
    gedp_->ged_new_draw = 0;
    EXPECT_EQ(run({"zap"}), GED_OK);
    gedp_->ged_new_draw = 1;
}

TEST_F(StateCmds, ReportSortsNamesNaturally) {
    // Plain character order would put obj10 first, since '1' sorts before '9'. Natural order
    // compares the digits as numbers, 9 before 10.
    ASSERT_EQ(run({"draw", "obj10", "obj9"}), GED_OK);
    EXPECT_EQ(run({"x", "-1"}), GED_OK);
    EXPECT_EQ(result(), "obj9\nobj10\n");
    EXPECT_EQ(run({"who", "solids", "-2"}), GED_OK);
    EXPECT_EQ(result(), "obj9 obj10 ");
    EXPECT_EQ(run({"x", "-V", "nosuch"}), GED_ERROR);
    EXPECT_EQ(result(), "Specified view nosuch not found\n");
    EXPECT_EQ(run({"x", "-h"}), GED_OK);
    EXPECT_EQ(result().rfind("Usage:\n  x [level]\n  who solids [-V view] [-m #] [level]\n", 0),
              0u);
    // obj9 and obj10 are drawn in mode 0, so the mode 1 filter leaves an empty report, which is
    // not an error.
    EXPECT_EQ(run({"x", "-m", "1"}), GED_OK);
    EXPECT_EQ(result(), "");
}

// The report follows each object's path from the database's default state to find its region
// id and colour.
TEST_F(StateCmds, ReportWithColoursFollowsThePath) {
    ASSERT_EQ(run({"draw", "pair"}), GED_OK);
    ASSERT_EQ(run({"x", "1"}), GED_OK);
    const std::string r = result();
    // The box runs from 0 to 1 on each axis, hence centre 0.5 and size 1. pair is written as a
    // plain combination with region id 0, hence reg=0.
    EXPECT_EQ(r.rfind("pair/a\n  cent=(0.500, 0.500, 0.500) sz=1 reg=0\n  basecolor=(", 0), 0u)
        << r;
    EXPECT_NE(r.find("pair/b\n"), std::string::npos);
}

TEST_F(StateCmds, RedrawRefreshesEveryView) {
    ASSERT_EQ(run({"draw", "a"}), GED_OK);
    EXPECT_EQ(run({"redraw"}), GED_OK);
    EXPECT_EQ(run({"redraw", "-V", "default", "a"}), GED_OK);
    EXPECT_EQ(run({"redraw", "-V", "nosuch"}), GED_ERROR);
    EXPECT_EQ(result(), "Specified view nosuch not found\n");
    // Redrawing, for all views or for one, must not change what is drawn.
    EXPECT_EQ(who(), "a\n");
}

}  // namespace

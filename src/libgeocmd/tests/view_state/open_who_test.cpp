// The open and close commands with the drawing state, and the drawn-path listing for who.

#include <geocmd/util.h>
#include <zv/lod.h>

#include "view_state_fixture.h"

using namespace view_state_test;

namespace {

class VwOpenWho : public ::testing::Test {
  protected:
    void SetUp() override {
        gedp_ = ged_create();
        gedp_->ged_new_draw = 1;
    }
    void TearDown() override {
        // The drawing state is released by the close command, not by ged_close
        run({"close"});
        release_view_objects(gedp_);
        ged_close(gedp_);
    }
    int run(std::vector<const char *> words) { return geocmd_test::run(gedp_, words); }

    // Opens a database holding pair = a u b and the boxes r9 and r10.
    void open_drawing_db() {
        {
            TestDb db("who.g");
            path_ = folder_.file("who.g");
            for (const char *n : {"a", "b", "r9", "r10"}) db.box(n);
            db.comb("pair", {{"a"}, {"b"}});
            db.close();
            std::filesystem::copy_file(db.path(), path_);
        }
        ASSERT_EQ(run({"open", path_.c_str()}), GED_OK);
        ASSERT_NE(gedp_->dbi_state, nullptr);
    }
    ZViewState *view_state() { return gedp_->dbi_state->get_view_state(gedp_->ged_current_view); }
    void draw(std::initializer_list<const char *> paths) {
        ZViewState *vs = view_state();
        for (const char *p : paths) vs->add_path(p);
        zv_obj_settings st = settings(0);
        std::unordered_set<struct zview *> views = {gedp_->ged_current_view};
        vs->redraw(&st, views, 1);
    }

    LogCapture log_;
    CacheFolder cache_;
    TempFolder folder_;
    std::string path_;
    ged *gedp_ = nullptr;
};

}  // namespace

TEST_F(VwOpenWho, OpenBuildsTheDrawingStateAndCloseReleasesIt) {
    open_drawing_db();
    ASSERT_NE(gedp_->ged_lod_ctx, nullptr);
    EXPECT_EQ(gedp_->dbi_state->dbip, gedp_->dbip);
    EXPECT_EQ(gedp_->dbi_state->gedp, gedp_);
    EXPECT_TRUE(gedp_->dbi_state->dp_by_hash.count(name_hash("pair")));

    // Opening another file replaces both
    const std::string other = folder_.file("other.g");
    ASSERT_EQ(run({"open", other.c_str()}), GED_OK);
    ASSERT_NE(gedp_->dbi_state, nullptr);
    EXPECT_EQ(gedp_->dbi_state->dbip, gedp_->dbip);
    EXPECT_FALSE(gedp_->dbi_state->dp_by_hash.count(name_hash("pair")));
    EXPECT_NE(gedp_->ged_lod_ctx, nullptr);

    EXPECT_EQ(run({"close"}), GED_OK);
    EXPECT_EQ(gedp_->dbi_state, nullptr);
    EXPECT_EQ(gedp_->ged_lod_ctx, nullptr);
    EXPECT_EQ(gedp_->dbip, nullptr);
}

TEST_F(VwOpenWho, WithoutTheFlagOpenBuildsNone) {
    gedp_->ged_new_draw = 0;
    const std::string path = folder_.file("plain.g");
    ASSERT_EQ(run({"open", path.c_str()}), GED_OK);
    EXPECT_EQ(gedp_->dbi_state, nullptr);
    EXPECT_EQ(gedp_->ged_lod_ctx, nullptr);
}

TEST_F(VwOpenWho, WhoListsTheCollapsedPathsInNaturalOrder) {
    open_drawing_db();
    EXPECT_EQ(ged_who_argc(gedp_), 0u);
    draw({"r10", "pair/a", "pair/b", "r9"});
    ASSERT_EQ(ged_who_argc(gedp_), 3u);

    // Room for exactly the drawn paths: all stored, no terminating null written
    const char *sentinel = "untouched";
    char *vec[4] = {nullptr, nullptr, nullptr, const_cast<char *>(sentinel)};
    EXPECT_EQ(ged_who_argv(gedp_, vec, (const char **)(vec + 3)), 3);
    EXPECT_STREQ(vec[0], "pair");
    EXPECT_STREQ(vec[1], "r9");
    EXPECT_STREQ(vec[2], "r10");
    EXPECT_EQ(vec[3], sentinel);
    for (int i = 0; i < 3; ++i) zu_free(vec[i], "who path");

    // Too little room: the path that did not fit is named
    zu_vls_trunc(gedp_->ged_result, 0);
    char *one[1] = {nullptr};
    EXPECT_EQ(ged_who_argv(gedp_, one, (const char **)(one + 1)), 1);
    EXPECT_STREQ(one[0], "pair");
    zu_free(one[0], "who path");
    EXPECT_EQ(geocmd_test::result_of(gedp_),
              "INTERNAL ERROR: ged_who_argv() ran out of space at r9\n");

    // No view: nothing
    struct zview *v = gedp_->ged_current_view;
    gedp_->ged_current_view = nullptr;
    EXPECT_EQ(ged_who_argc(gedp_), 0u);
    EXPECT_EQ(ged_who_argv(gedp_, vec, (const char **)(vec + 3)), 0);
    gedp_->ged_current_view = v;
}

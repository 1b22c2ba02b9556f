// data_lines and sdata_lines, and view lod with its level-of-detail switches, factors and the
// mesh cache subcommands.

#include <brepkit/brep.h>
#include <dbwrite/wdb.h>
#include <geocmd/view_data.h>
#include <tracer/functab.h>
#include <zv/lod.h>

#include "view_settings_fixture.h"

namespace {

using view_settings_test::ViewTest;

class DataLines : public ViewTest {
  protected:
    // Static, so that it fits the plain function pointer of the handler. The client data must
    // point to an int that lives as long as the handler is set.
    static void count_refresh(void *d) { ++*static_cast<int *>(d); }
};

TEST_F(DataLines, UsageSubcommandsAndSets) {
    expect({"data_lines"}, GED_HELP, "Usage: data_lines view [s]data_lines [subcommand]");
    expect({"data_lines", "foo"}, GED_ERROR, "invalid subcommand: foo");
    expect({"data_lines", "points", "a", "b", "c", "d", "e"}, GED_ERROR,
           "Usage: data_lines view [s]data_lines [subcommand]");

    // The command name picks the set: sdata_lines writes to gv_sdata and data_lines to gv_data, so
    // the other count has to stay 0.
    ASSERT_EQ(run({"sdata_lines", "points", "{0 0 0} {1 2 3}"}), GED_OK);
    EXPECT_EQ(view()->gv_sdata.lines.num_points, 2);
    EXPECT_EQ(view()->gv_data.lines.num_points, 0);
    expect({"sdata_lines", "points"}, GED_OK,
           " {0.000000 0.000000 0.000000}  {1.000000 2.000000 3.000000} ");
    // Points are taken in pairs, one line each. An odd count is refused before the old points are
    // dropped, so the earlier two remain.
    expect({"sdata_lines", "points", "{0 0 0} {1 2 3} {4 5 6}"}, GED_ERROR,
           "points: must be an even number of points");
    EXPECT_EQ(view()->gv_sdata.lines.num_points, 2);
    // A bad number is different: by the time it is found the old points are gone, and the set ends
    // up empty.
    expect({"sdata_lines", "points", "{0 0 0} {1 x 3}"}, GED_ERROR, "bad data point - 1 x 3\n");
    EXPECT_EQ(view()->gv_sdata.lines.num_points, 0);
    expect({"data_lines", "points", "{0 0"}, GED_ERROR, "failed to parse list");
    ASSERT_EQ(run({"data_lines", "points", "{0 0 0} {1 1 1}"}), GED_OK);
    // An empty list is valid and is the way to clear a set.
    ASSERT_EQ(run({"data_lines", "points", ""}), GED_OK);
    EXPECT_EQ(view()->gv_data.lines.num_points, 0);

    // 256 is just out of range; the command fails without leaving a message.
    expect({"data_lines", "color", "0", "0", "256"}, GED_ERROR, "");
    ASSERT_EQ(run({"data_lines", "color", "0", "128", "255"}), GED_OK);
    expect({"data_lines", "color"}, GED_OK, "0 128 255");
    // Any value other than 0 counts as on, so 5 is stored as 1.
    ASSERT_EQ(run({"data_lines", "draw", "5"}), GED_OK);
    EXPECT_EQ(view()->gv_data.lines.draw, 1);
    expect({"data_lines", "line_width", "x"}, GED_ERROR, "");
    // The older view command hands the words on.
    ASSERT_EQ(run({"view_func", "data_lines", "line_width", "3"}), GED_OK);
    EXPECT_EQ(view()->gv_data.lines.line_width, 3);
}

// A refresh handler that runs the command again meets the recursion warning once.
TEST_F(DataLines, NestedRefreshWarns) {
    gedp()->ged_refresh_handler = [](void *d) {
        auto *g = static_cast<struct ged *>(d);
        // Static, so the outer and the nested call share one counter. Only the outermost call runs
        // the command again; without that test the handler could go on calling itself.
        static int depth = 0;
        if (depth++ == 0) {
            const char *av[] = {"data_lines", "draw", "1", nullptr};
            ged_view_data_lines(g, 3, av);
        }
        depth--;
    };
    gedp()->ged_refresh_clientdata = gedp();
    ASSERT_EQ(run({"data_lines", "draw", "1"}), GED_OK);
    // Removed before the log is checked, so no later command can start the nesting again.
    gedp()->ged_refresh_handler = nullptr;
    const std::string warn = "Warning - recursive call of gedp->ged_refresh_handler!\n";
    const std::string logged = log_.text();
    const size_t first = logged.find(warn);
    ASSERT_NE(first, std::string::npos);
    // Searching from one place after the first match proves that the warning was written once
    // only.
    EXPECT_EQ(logged.find(warn, first + 1), std::string::npos);
}

TEST_F(DataLines, RefreshAndSnap) {
    int refreshes = 0;
    gedp()->ged_refresh_handler = count_refresh;
    gedp()->ged_refresh_clientdata = &refreshes;
    ASSERT_EQ(run({"data_lines", "draw", "1"}), GED_OK);
    ASSERT_EQ(run({"data_lines", "snap", "1"}), GED_OK);
    EXPECT_EQ(settings()->snap_lines, 1);
    // Two commands ran, but the total is one refresh, so not every change to the lines causes one.
    EXPECT_EQ(refreshes, 1);
    // The handler must go before the local counter does, as the client data points to it.
    gedp()->ged_refresh_handler = nullptr;

    // The view is only set aside and is put back at the end, since the fixture still needs it.
    struct zview *v = gedp()->ged_current_view;
    gedp()->ged_current_view = nullptr;
    const char *av[] = {"data_lines", "draw", nullptr};
    EXPECT_EQ(ged_view_data_lines(gedp(), 2, av), GED_ERROR);
    EXPECT_EQ(result(), "A view does not exist.");
    gedp()->ged_current_view = v;
}

class ViewLod : public ViewTest {};

TEST_F(ViewLod, ReportSwitchesAndFactors) {
    EXPECT_EQ(run({"view", "lod"}), GED_OK);
    EXPECT_EQ(result(),
              "enabled(mesh/csg): 0/0\nscale: 1\npoint_scale: 1\ncurve_scale: 1\n"
              "bot_threshold: 0\n");
    expect({"view", "lod", "mesh", "2"}, GED_ERROR,
           "Error - invalid arg: \"2\".  Valid args are 0 or 1");
    ASSERT_EQ(run({"view", "lod", "mesh", "1"}), GED_OK);
    EXPECT_EQ(settings()->lod_mesh, 1);
    EXPECT_EQ(settings()->lod_other, 0);
    // Without naming csg or mesh, the number sets both switches; mesh was on already, so lod_other
    // is the one to watch.
    ASSERT_EQ(run({"view", "lod", "1"}), GED_OK);
    EXPECT_EQ(settings()->lod_other, 1);
    expect({"view", "lod", "csg"}, GED_OK, "1\n");
    ASSERT_EQ(run({"view", "lod", "0"}), GED_OK);
    // A single check for both switches: the sum is 0 when both are off.
    EXPECT_EQ(settings()->lod_mesh + settings()->lod_other, 0);

    ASSERT_EQ(run({"view", "lod", "point_scale", "0.5"}), GED_OK);
    expect({"view", "lod", "point_scale"}, GED_OK, "0.5\n");
    expect({"view", "lod", "point_scale", "abc"}, GED_ERROR,
           "unknown argument to point_scale: abc\n");
    expect({"view", "lod", "bot_threshold", "-1"}, GED_ERROR,
           "unknown argument to bot_threshold: -1\n");
    ASSERT_EQ(run({"view", "lod", "bot_threshold", "5000"}), GED_OK);
    expect({"view", "lod", "bot_threshold"}, GED_OK, "5000\n");
    expect({"view", "lod", "what"}, GED_ERROR, "unknown subcommand: what\n");

    EXPECT_EQ(run({"view", "lod", "a", "b", "c", "d"}), GED_ERROR);
    EXPECT_EQ(result().rfind("Usage:\nview lod [csg|mesh] [0|1]\n", 0), 0u);
    EXPECT_EQ(run({"view", "lod", "-h"}), GED_HELP);
}

TEST_F(ViewLod, RedrawOnlyWhenASwitchChanges) {
    int redraws = 0;
    // No captures, so the lambda converts to a plain function pointer. The counter reaches it
    // through the data pointer given at registration.
    ged_clbk_func count = [](int, const char **, struct ged *, void *d) {
        ++*static_cast<int *>(d);
        return 0;
    };
    ASSERT_EQ(ged_clbk_set(gedp(), "redraw", 1, count, &redraws), 0);
    // The count in each step is the running total. "lod 0" finds both switches off and adds
    // nothing, "csg 1" adds one and its repeat none. "lod 1" then changes only mesh, but that
    // still makes 2. A new scale is stored without a redraw, so the total ends at 3.
    struct Step {
        std::vector<const char *> words;
        int redraws;
    } steps[] = {
        {{"view", "lod", "0"}, 0},         {{"view", "lod", "csg", "1"}, 1},
        {{"view", "lod", "csg", "1"}, 1},  {{"view", "lod", "1"}, 2},
        {{"view", "lod", "1"}, 2},         {{"view", "lod", "mesh", "0"}, 3},
        {{"view", "lod", "scale", "2"}, 3},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(st.words.back());
        EXPECT_EQ(run(st.words), GED_OK);
        EXPECT_EQ(redraws, st.redraws);
    }
    EXPECT_EQ(settings()->lod_scale, 2.0);
    // Unregistered because the counter is local and the callback would otherwise keep its address.
    ged_clbk_set(gedp(), "redraw", 1, nullptr, nullptr);
}

TEST_F(ViewLod, CacheSubcommands) {
    // clear takes no further word. The message names clear itself, not the extra word.
    expect({"view", "lod", "cache", "clear", "everything"}, GED_ERROR,
           "unknown argument to cache: clear\n");
    expect({"view", "lod", "cache", "nope"}, GED_ERROR, "unknown argument to cache: nope\n");
    // The database holds no mesh: every mesh has a key.
    EXPECT_EQ(run({"view", "lod", "cache", "exists"}), GED_OK);
    EXPECT_EQ(run({"view", "lod", "cache"}), GED_OK);
    EXPECT_EQ(result(), "Caching complete (Elapsed time: 00:00:00)\n");
}

TEST_F(ViewLod, CacheOfAMesh) {
    CacheFolder cache;
    bot("mesh");
    // The context is opened for the path of this database. Without it there would be nowhere to
    // look up the keys checked below.
    gedp()->ged_lod_ctx = zv_mesh_lod_context_create(db_.path().c_str());
    ASSERT_NE(gedp()->ged_lod_ctx, nullptr);
    // The return code is the answer: GED_ERROR while a mesh has no key, GED_OK once all have one.
    // The test follows it through caching and clearing.
    EXPECT_EQ(run({"view", "lod", "cache", "exists"}), GED_ERROR);
    EXPECT_EQ(run({"view", "lod", "cache"}), GED_OK);
    EXPECT_TRUE(log_.has("Caching BoT mesh (1 of 1)\n"));
    EXPECT_NE(zv_mesh_lod_key_get(gedp()->ged_lod_ctx, "mesh"), 0u);
    EXPECT_EQ(run({"view", "lod", "cache", "exists"}), GED_OK);
    EXPECT_EQ(run({"view", "lod", "cache", "clear"}), GED_OK);
    EXPECT_EQ(run({"view", "lod", "cache", "exists"}), GED_ERROR);
    // Destroyed and set to null together, so that nothing later uses or frees the old context a
    // second time.
    zv_mesh_lod_context_destroy(gedp()->ged_lod_ctx);
    gedp()->ged_lod_ctx = nullptr;
}

TEST_F(ViewLod, CacheOfABrep) {
    CacheFolder cache;
    struct rt_db_internal intern;
    ASSERT_GE(rt_db_get_internal(&intern, db_.lookup("cube"), db_.dbip(), nullptr), 0);
    ON_Brep *b = nullptr;
    // Turns the box into a boundary representation in a separate object, which is why the internal
    // form can be released right after and b still be used.
    intern.idb_functab->ft_brep(&b, &intern, &db_.wdbp()->wdb_tol);
    rt_db_free_internal(&intern);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(mk_brep(db_.wdbp(), "cube.brep", b), 0);
    // The test still owns b after mk_brep has written it to the database, so it is deleted here.
    delete b;
    gedp()->ged_lod_ctx = zv_mesh_lod_context_create(db_.path().c_str());
    ASSERT_NE(gedp()->ged_lod_ctx, nullptr);
    EXPECT_EQ(run({"view", "lod", "cache"}), GED_OK);
    // "1 of 1" although the database also holds the box: only cube.brep counts as something to
    // cache, and the plain solid is passed over.
    EXPECT_TRUE(log_.has("Caching BRep cube.brep (1 of 1)\n"));
    EXPECT_NE(zv_mesh_lod_key_get(gedp()->ged_lod_ctx, "cube.brep"), 0u);
    EXPECT_EQ(run({"view", "lod", "cache", "exists"}), GED_OK);
    zv_mesh_lod_context_destroy(gedp()->ged_lod_ctx);
    gedp()->ged_lod_ctx = nullptr;
}

}  // namespace

// get_bot_edges, find_bot_edge and find_bot_pnt: edges in list order, nearest elements in the
// current view, paths through combinations, and the shared preamble.

#include <tracer/db.h>
#include <zn/vmath.h>
#include <zv/view.h>

#include "bot_fixture.h"
#include "bot_private.h"

namespace {

using bot_test::BotTest;
using bot_test::Mesh;

Mesh tri() { return {{0, 0, 0, 4, 0, 0, 0, 4, 0}, {0, 1, 2}}; }

class BotEdges : public BotTest {
  protected:
    void SetUp() override {
        BotTest::SetUp();
        put("tri", tri());
    }
    // Looks down -z at the model point c, which lands at the view centre.
    void look_at(double x, double y, double z) {
        zview *v = gedp_->ged_current_view;
        ASSERT_NE(v, nullptr);
        MAT_IDN(v->gv_rotation);
        MAT_IDN(v->gv_center);
        MAT_DELTAS(v->gv_center, -x, -y, -z);
        zv_update(v);
    }
};

TEST_F(BotEdges, ListsEveryEdgeOnce) {
    ASSERT_EQ(run({"get_bot_edges", "tri"}), 0) << out();
    EXPECT_EQ(out(), "{0 1} {2 1} {0 2} ");
    put("box", bot_test::box());
    ASSERT_EQ(run({"get_bot_edges", "box"}), 0);
    const std::string s = out();
    EXPECT_EQ(std::count(s.begin(), s.end(), '{'), 18);
}

TEST_F(BotEdges, FindsTheNearestVertexAndEdge) {
    look_at(0, 4, 0);
    ASSERT_EQ(run({"find_bot_pnt", "tri", "0 0 0"}), 0) << out();
    EXPECT_EQ(out(), "2");
    look_at(4, 0, 0);
    ASSERT_EQ(run({"find_bot_pnt", "tri", "0 0 0"}), 0);
    EXPECT_EQ(out(), "1");
    // Looking at the middle of edge 1-2, nearer to 2.
    look_at(1.5, 2.5, 0);
    ASSERT_EQ(run({"find_bot_edge", "tri", "0 0 0"}), 0) << out();
    EXPECT_EQ(out(), "2 1");
}

TEST_F(BotEdges, PathsApplyTheMatricesOfTheirMembers) {
    // The group moves tri by (100, 0, 0): vertex 0 of the moved mesh lies at (100, 0, 0).
    zu_list members;
    ZU_LIST_INIT(&members);
    mat_t m;
    MAT_IDN(m);
    MAT_DELTAS(m, 100, 0, 0);
    mk_addmember("tri", &members, m, 'u');
    ASSERT_EQ(mk_comb(wdb_, "g", &members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0), 0);
    look_at(100, 4, 0);
    ASSERT_EQ(run({"find_bot_pnt", "g/tri", "0 0 0"}), 0) << out();
    EXPECT_EQ(out(), "2");
    look_at(4, 0, 0);  // where vertex 1 lies unmoved; of the moved vertices 0 is nearest
    ASSERT_EQ(run({"find_bot_pnt", "g/tri", "0 0 0"}), 0);
    EXPECT_EQ(out(), "0");
    ASSERT_EQ(run({"get_bot_edges", "g/tri"}), 0);
    EXPECT_EQ(out(), "{0 1} {2 1} {0 2} ");
}

TEST_F(BotEdges, Refusals) {
    const point_t origin = {0, 0, 0};
    ASSERT_EQ(mk_sph(wdb_, "s", origin, 1), 0);
    struct Case {
        std::vector<const char *> words;
        int status;
        std::string text;
    } cases[] = {
        {{"find_bot_edge", "tri", "1 2"}, 1, "find_bot_edge: bad view location - 1 2"},
        {{"find_bot_pnt", "tri", "x y z"}, 1, "find_bot_pnt: bad view location - x y z"},
        {{"find_bot_pnt", "s", "0 0 0"}, 1, "Object is not a BOT"},
        {{"get_bot_edges", "s"}, 1, "Object is not a BOT"},
        {{"get_bot_edges"}, 2, "Usage: get_bot_edges bot"},
        {{"get_bot_edges", "a", "b"}, 1, "Usage: get_bot_edges bot"},
        {{"find_bot_pnt"}, 2, "Usage: find_bot_pnt bot view_xyz"},
        {{"find_bot_edge", "tri"}, 1, "Usage: find_bot_edge bot view_xyz"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.words), c.status) << c.text;
        EXPECT_EQ(out(), c.text);
    }
    EXPECT_EQ(run({"get_bot_edges", "nosuch"}), 1);
    EXPECT_NE(out().find("get_bot_edges: failed to find nosuch"), std::string::npos) << out();

    // A face naming a vertex the mesh does not have.
    put("bad", {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 7}});
    EXPECT_EQ(run({"find_bot_edge", "bad", "0 0 0"}), 1);

    zview *view = gedp_->ged_current_view;
    gedp_->ged_current_view = nullptr;
    for (const char *cmd : {"find_bot_edge", "find_bot_pnt"}) {
        EXPECT_EQ(run({cmd, "tri", "0 0 0"}), 1) << cmd;
        EXPECT_EQ(out(), "A view does not exist.");
    }
    EXPECT_EQ(run({"get_bot_edges", "tri"}), 0);
    gedp_->ged_current_view = view;

    EXPECT_EQ(ged_find_bot_pnt_core(nullptr, 3, nullptr), 1);
}

}  // namespace

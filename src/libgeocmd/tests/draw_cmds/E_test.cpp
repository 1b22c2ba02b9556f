// The E command: usage, colours, one scene object per region of evaluated stretches, regions
// of a half-space alone and unknown tree nodes.

#include <cmath>

#include "draw_cmds_fixture.h"

using namespace draw_cmds_test;

namespace {

class ECmd : public DlTest {
  protected:
    void SetUp() override {
        db_.box("A", 0, 2);
        db_.box("B", 1, 3);
        region("a.r", {{"A"}, {"B"}});
        const vect_t n = {0, 0, 1};
        ASSERT_EQ(mk_half(db_.wdbp(), "h", n, 1.0), 0);
        region("h.r", {{"h"}});
        start();
    }
    // True when p lies strictly inside the box lo..hi on every axis.
    static bool inside(const fastf_t *p, double lo, double hi) {
        const double e = 1e-6;
        for (int k = 0; k < 3; k++)
            if (p[k] <= lo + e || p[k] >= hi - e) return false;
        return true;
    }
};

TEST_F(ECmd, UsageAndUnknownOption) {
    EXPECT_EQ(run({"E"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: E [-C#/#/# -s] objects(s)");
    EXPECT_EQ(run({"E", "-q", "a.r"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: E [-C#/#/# -s] objects(s)");
    EXPECT_EQ(run({"E", "-s"}), GED_OK);
    EXPECT_EQ(result(), "E: 0 vectors in 0 sec\n");
}

TEST_F(ECmd, UnionOfTwoBoxesDrawsOnlyTheSurvivingEdges) {
    ASSERT_EQ(run({"E", "a.r"}), GED_OK);
    EXPECT_EQ(result().rfind("E: 30 vectors in ", 0), 0u) << result();
    auto objs = objects();
    ASSERT_EQ(objs.size(), 1u);
    EXPECT_EQ(line_draws(objs[0]), 30u);
    EXPECT_EQ(objs[0]->settings->draw_mode, 3);
    const fastf_t *from = nullptr;
    for (struct zu_list *c = objs[0]->vlist.forw; c != &objs[0]->vlist; c = c->forw) {
        auto *vp = reinterpret_cast<struct zv_vlist *>(c);
        for (size_t k = 0; k < vp->nused; k++) {
            if (vp->cmd[k] == ZV_VLIST_LINE_MOVE) {
                from = vp->pt[k];
                continue;
            }
            ASSERT_NE(from, nullptr);
            point_t mid;
            for (int j = 0; j < 3; j++) mid[j] = 0.5 * (from[j] + vp->pt[k][j]);
            EXPECT_FALSE(inside(mid, 0, 2) || inside(mid, 1, 3));
        }
    }
    // Drawing again leaves one entry
    ASSERT_EQ(run({"E", "a.r"}), GED_OK);
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.r"}));
    EXPECT_EQ(objects().size(), 1u);
}

TEST_F(ECmd, ColourArgument) {
    struct Case {
        const char *arg;
        int rgb[3];
    };
    for (const Case &c : {Case{"300/5/7", {255, 5, 7}}, Case{"10,20,30", {10, 20, 30}},
                          Case{"-1/2/3", {255, 1, 2}}}) {
        SCOPED_TRACE(c.arg);
        ASSERT_EQ(run({"E", "-C", c.arg, "a.r"}), GED_OK);
        auto objs = objects();
        ASSERT_EQ(objs.size(), 1u);
        EXPECT_EQ(objs[0]->color[0], c.rgb[0]);
        EXPECT_EQ(objs[0]->color[1], c.rgb[1]);
        EXPECT_EQ(objs[0]->color[2], c.rgb[2]);
    }
}

TEST_F(ECmd, HalfSpaceAloneIsIgnored) {
    ASSERT_EQ(run({"E", "h.r"}), GED_OK);
    EXPECT_NE(result().find("A 'half' solid is the only solid in a region (ignored)\n"),
              std::string::npos);
    EXPECT_NE(result().find("E: 0 vectors in "), std::string::npos);
    EXPECT_EQ(run({"E", "nosuch"}), GED_ERROR);
    EXPECT_EQ(result(), "Failed to get objects\n");
}

TEST_F(ECmd, RegionWithAnUnknownNodeIsSkipped) {
    db_.comb_tree("x.r", node(OP_XOR, leaf("A"), leaf("B")));
    struct directory *dp = db_.lookup("x.r");
    ASSERT_NE(dp, nullptr);
    // Make it a region so that the tree is evaluated as one
    dp->d_flags |= RT_DIR_REGION;
    ASSERT_EQ(run({"E", "x.r"}), GED_OK);
    EXPECT_NE(result().find("e_build_etree() Unknown tr_op\n"), std::string::npos) << result();
    // A missing member counts as empty: the union with it draws the other box alone
    region("m.r", {{"A"}, {"nosuch"}});
    ASSERT_EQ(run({"E", "m.r"}), GED_OK);
    EXPECT_EQ(result().rfind("E: 12 vectors in ", 0), 0u) << result();
}

}  // namespace

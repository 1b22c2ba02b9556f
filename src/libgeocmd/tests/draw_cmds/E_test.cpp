// The E command: usage, colours, one scene object per region of evaluated stretches, regions
// of a half-space alone and unknown tree nodes.

#include <cmath>

#include "draw_cmds_fixture.h"

using namespace draw_cmds_test;

namespace {

// True when p lies strictly inside the box lo..hi on every axis.
bool inside(const fastf_t *p, double lo, double hi) {
    const double e = 1e-6;
    for (int k = 0; k < 3; k++)
        if (p[k] <= lo + e || p[k] >= hi - e) return false;
    return true;
}

struct Mid {
    point_t p;
};

// The middle of every drawn stretch (move, draw) of the object.
std::vector<Mid> stretch_middles(const struct zv_scene_obj *obj) {
    std::vector<Mid> out;
    const fastf_t *from = nullptr;
    for (const struct zu_list *c = obj->vlist.forw; c != &obj->vlist; c = c->forw) {
        auto *vp = reinterpret_cast<const struct zv_vlist *>(c);
        for (size_t k = 0; k < vp->nused; k++) {
            if (vp->cmd[k] == ZV_VLIST_LINE_MOVE) {
                from = vp->pt[k];
                continue;
            }
            EXPECT_NE(from, nullptr);
            if (!from) continue;
            Mid m;
            for (int j = 0; j < 3; j++) m.p[j] = 0.5 * (from[j] + vp->pt[k][j]);
            out.push_back(m);
        }
    }
    return out;
}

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
    for (const Mid &mid : stretch_middles(objs[0]))
        EXPECT_FALSE(inside(mid.p, 0, 2) || inside(mid.p, 1, 3));
    // Drawing again leaves one entry
    ASSERT_EQ(run({"E", "a.r"}), GED_OK);
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.r"}));
    EXPECT_EQ(objects().size(), 1u);
}

// A union of a chain of overlapping cubes, enough of them that the shots along a line pass
// over groups of cubes far from it: every cube still cuts away the stretches inside it.
class EChain : public DlTest {
  protected:
    static constexpr int kCubes = 12;
    static double lo(int k) { return 0.5 * k; }
    void SetUp() override {
        struct zu_list head;
        ZU_LIST_INIT(&head);
        for (int k = 0; k < kCubes; k++) {
            const std::string name = "c" + std::to_string(k);
            db_.box(name, lo(k), lo(k) + 2);
            mk_addmember(name.c_str(), &head, nullptr, 'u');
        }
        ASSERT_EQ(mk_comb(db_.wdbp(), "chain.r", &head, 1, nullptr, nullptr, nullptr, 1000, 0, 0,
                          0, 0, 0, 0),
                  0);
        start();
    }
};

TEST_F(EChain, NoStretchIsDrawnInsideAnyCube) {
    ASSERT_EQ(run({"E", "chain.r"}), GED_OK);
    auto objs = objects();
    ASSERT_EQ(objs.size(), 1u);
    EXPECT_GT(line_draws(objs[0]), 0u);
    for (const Mid &mid : stretch_middles(objs[0]))
        for (int cube = 0; cube < kCubes; cube++)
            EXPECT_FALSE(inside(mid.p, lo(cube), lo(cube) + 2))
                << "stretch at " << mid.p[0] << " " << mid.p[1] << " " << mid.p[2] << " in cube "
                << cube;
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

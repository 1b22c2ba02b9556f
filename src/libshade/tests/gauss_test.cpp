// The gauss shader: ellipsoids of a region as Gaussian density blobs sampled along each segment,
// the tree walk that keeps the ellipsoids and drops other solids, and its fatal cases.

#include <tracer/tree.h>

#include "volume_fixture.h"

// Checks the gauss shader by shooting rays along +y through balls and comparing sw_transmit with 1
// minus the sum of the sampled densities. A sample at distance d from the centre of a ball of
// radius r has q = d * d * sigma / r and adds exp(-q * q / 2); sampling starts at the entry and
// leaves out the exit. Each scene needs its setup call before the first shot. The function
// declared here is called directly by the last test, on a hand-made tree node.
extern "C" void rt_tree_region_assign(union tree *tp, void *data, int parent_op);

namespace {

// The balls stand 1000 apart in x, so a ray along y meets one of them at most. The box overlaps
// the first ball above z = 40, out of reach of the rays at z = 0.
void blobs(struct rt_wdb *wdbp) {
    const double c[3] = {0, 0, 0};
    EXPECT_EQ(mk_sph(wdbp, "e75.s", c, 75), 0);
    const double c2[3] = {1000, 0, 0};
    EXPECT_EQ(mk_sph(wdbp, "e130.s", c2, 130), 0);
    const double c3[3] = {2000, 0, 0};
    EXPECT_EQ(mk_sph(wdbp, "e20.s", c3, 20), 0);
    const double lo[3] = {-10, -10, 40}, hi[3] = {10, 10, 200};
    EXPECT_EQ(mk_rpp(wdbp, "box.s", lo, hi), 0);
}

VolRegion region_of(const std::string &name, std::vector<std::pair<char, std::string>> members,
                    const char *args = nullptr) {
    return VolRegion{name, std::move(members), "gauss", args, 1, nullptr};
}

class GaussShader : public ::testing::Test {
  protected:
    // optical_debug is global, so a flag left on would carry over into the next test.
    void TearDown() override { optical_debug = 0; }
    const double dir_[3] = {0, 1, 0};
};

TEST_F(GaussShader, SegmentsAreSampledEveryHundredUnits) {
    VolScene scene(blobs, {region_of("a.r", {{'u', "e75.s"}}), region_of("b.r", {{'u', "e130.s"}}),
                           region_of("c.r", {{'u', "e20.s"}})});
    EXPECT_EQ(scene.setup(), (std::vector<int>{1, 1, 1}));
    struct Case {
        double x;
        const char *line;
    } cases[] = {
        {0, "span:150 step_dist:75 steps:2\n"},
        {1000, "span:260 step_dist:86.6667 steps:3\n"},
        {2000, "span:40 step_dist:20 steps:2\n"},
    };
    // The span is cut into steps no longer than 100, with a minimum of two: 260 gives three of
    // 86.67, and 40 gives two of 20 instead of one of 40.
    for (const Case &c : cases) {
        // A new log per case keeps one case's lines from satisfying the next.
        CapturedLog log;
        optical_debug = OPTICAL_DEBUG_SHADE;
        const double from[3] = {c.x, -500, 0};
        Shot shot = scene.shoot(from, dir_);
        optical_debug = 0;
        ASSERT_TRUE(shot.hit);
        EXPECT_TRUE(log.has(c.line)) << c.x;
        EXPECT_EQ(log.count("Evaluating Segment:\n"), 1u) << c.x;
    }
}

TEST_F(GaussShader, DensityThroughTheCentre) {
    // sigma 0.01: each axis sigma is 7500; the samples lie at the entry (q = 0.75) and the centre.
    VolScene scene(blobs, {region_of("a.r", {{'u', "e75.s"}}, "s=0.01")});
    scene.setup();
    const double from[3] = {0, -500, 0};
    Shot shot = scene.shoot(from, dir_);
    // 1 - (exp(-0.28125) + 1): the centre alone adds 1, so the transmission falls below 0, to
    // about -0.755.
    EXPECT_NEAR(shot.sw.sw_transmit, -std::exp(-0.5 * 0.75 * 0.75), 1e-12);
    // With the default sigma the entry adds nothing and the centre 1.
    VolScene plain(blobs, {region_of("a.r", {{'u', "e75.s"}})});
    plain.setup();
    EXPECT_NEAR(plain.shoot(from, dir_).sw.sw_transmit, 0.0, 1e-12);
}

TEST_F(GaussShader, ThinDensityLetsTheRayGoOn) {
    background[2] = 1;
    VolScene scene(blobs, {region_of("a.r", {{'u', "e75.s"}}, "sigma=0.05")});
    scene.setup();
    const double from[3] = {60, -500, 0};  // off centre: a 90 mm segment, two samples
    Shot shot = scene.shoot(from, dir_);
    // Cleared by hand, as this fixture's TearDown resets optical_debug but not the background.
    background[2] = 0;
    // The entry lies on the surface (q = 5625 / 1500), the middle sample 60 mm from the centre.
    EXPECT_NEAR(shot.sw.sw_transmit, 1 - std::exp(-0.5 * 3.75 * 3.75) - std::exp(-0.5 * 2.4 * 2.4),
                1e-9);
    // The transmission is about 0.943, so most of the blue background shows through.
    EXPECT_GT(shot.color[2], 0.5);
}

TEST_F(GaussShader, OnlyEllipsoidsAreKept) {
    const double from[3] = {0, -500, 0};
    const char *ignored = "Non-ellipse \"union\" primitive of \"";
    {
        CapturedLog log;
        VolScene scene(blobs, {region_of("u.r", {{'u', "e75.s"}, {'u', "box.s"}}, "s=0.01")});
        scene.setup();
        EXPECT_TRUE(log.has(ignored)) << log.text();
        EXPECT_TRUE(log.has("u.r\" being ignored\n"));
        EXPECT_NEAR(scene.shoot(from, dir_).sw.sw_transmit, -std::exp(-0.28125), 1e-12);
    }
    {
        CapturedLog log;
        VolScene scene(blobs, {region_of("s.r", {{'u', "e75.s"}, {'-', "box.s"}}, "s=0.01")});
        scene.setup();
        // A subtracted solid is dropped without this message, and the density stays that of the
        // ball alone.
        EXPECT_FALSE(log.has(ignored));
        EXPECT_NEAR(scene.shoot(from, dir_).sw.sw_transmit, -std::exp(-0.28125), 1e-12);
    }
}

TEST_F(GaussShader, AnEllipsoidListedTwiceAddsOnce) {
    VolScene scene(blobs, {region_of("d.r", {{'u', "e75.s"}, {'u', "e75.s"}}, "s=0.01")});
    scene.setup();
    const double from[3] = {0, -500, 0};
    // Counted twice, the ball would give 1 - 2 x 1.755, about -2.51.
    EXPECT_NEAR(scene.shoot(from, dir_).sw.sw_transmit, -std::exp(-0.28125), 1e-12);
}

TEST(GaussShaderDeath, FatalCases) {
    EXPECT_DEATH(
        {
            VolRegion solid = region_of("a.r", {{'u', "e75.s"}});
            solid.air = 0;
            VolScene scene(blobs, {solid}, false);
            scene.setup();
        },
        "gauss shader used and useair not set");
    union tree node;
    memset(&node, 0, sizeof(node));
    // With a valid magic, it is the operation that gets refused: first a region node, then a
    // database leaf.
    node.magic = RT_TREE_MAGIC;
    node.tr_op = OP_REGION;
    EXPECT_DEATH(rt_tree_region_assign(&node, nullptr, OP_UNION), "rt_tree_region_assign: bad op");
    node.tr_op = OP_DB_LEAF;
    EXPECT_DEATH(rt_tree_region_assign(&node, nullptr, OP_UNION), "rt_tree_region_assign: bad op");
}

}  // namespace

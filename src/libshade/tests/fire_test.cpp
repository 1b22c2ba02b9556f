// The fire shader: the turbulence march through the region's box, the colour spline and the
// transmission it leaves, the noise scale and its units, and the flicker of animation frames.

#include <tracer/dspline.h>
#include <zn/noise.h>

#include "volume_fixture.h"

namespace {

// A cube of 1000 mm from the origin, so that shader space is model space / 1000.
void cube(struct rt_wdb *wdbp) {
    const double lo[3] = {0, 0, 0}, hi[3] = {1000, 1000, 1000};
    EXPECT_EQ(mk_rpp(wdbp, "cube.s", lo, hi), 0);
}

class FireShader : public ::testing::Test {
  protected:
    void TearDown() override {
        for (int k = 0; k < 3; k++) background[k] = 0;
    }
    Shot fire(const char *args, int frame = 0) {
        VolScene scene(cube, {vol_region("flame.r", "cube.s", "fire", args, 0)}, false);
        EXPECT_EQ(scene.setup(), std::vector<int>{1});
        const double start[3] = {300, -100, 200}, dir[3] = {0, 1, 0};
        return scene.shoot(start, dir, 0, frame);
    }
    static void expect_same(const Shot &a, const Shot &b, const char *what) {
        for (int k = 0; k < 3; k++)
            EXPECT_DOUBLE_EQ(a.sw.sw_color[k], b.sw.sw_color[k]) << what << k;
        EXPECT_DOUBLE_EQ(a.sw.sw_transmit, b.sw.sw_transmit) << what;
    }
};

TEST_F(FireShader, NoLightIsBlackAndTransparent) {
    // The shader box lies far below the region: every point is above it and subtracts.
    background[2] = 1;
    Shot shot = fire("stretch=1 min=-1000,-1000,-9000 max=1000,1000,-8000");
    ASSERT_TRUE(shot.hit);
    EXPECT_EQ(shot.sw.sw_transmit, 1.0);
    for (int k = 0; k < 3; k++) EXPECT_EQ(shot.sw.sw_color[k], k == 2 ? 1.0 : 0.0) << k;
    EXPECT_NEAR(shot.color[2], 1.0, 1e-12);  // the ray went on to the background
}

TEST_F(FireShader, FullLightEndsTheMarchWhite) {
    background[2] = 1;
    Shot shot = fire("vscale=1000,1000,1000");
    ASSERT_TRUE(shot.hit);
    EXPECT_NEAR(shot.sw.sw_color[0], 1.0, 1e-9);
    EXPECT_NEAR(shot.sw.sw_color[1], 0.945, 1e-9);
    EXPECT_NEAR(shot.sw.sw_color[2], 0.902, 1e-9);
    EXPECT_DOUBLE_EQ(shot.sw.sw_transmit, -3.0);
    EXPECT_NEAR(shot.color[2], 0.902, 1e-9);  // not continued
}

TEST_F(FireShader, AShortPathTakesOneSampleAtTheEntry) {
    // Through the unit cube of shader space, 0.01 long in noise space.
    Shot shot = fire("vscale=0.01,0.01,0.01 delta=4.5,0,0");
    ASSERT_TRUE(shot.hit);
    const double entry[3] = {0.3 * 0.01 + 4.5, 0, 0.2 * 0.01};
    const double lumens = 0.025 * zn_noise_turb(entry, 1.0, 2.1753974, 2.0);
    ASSERT_GT(lumens, 0.0);
    mat_t m;
    rt_dspline_matrix(m, "Catmull", 0.5, 0.0);
    const double knots[18 * 3] = {0,     0,     0,     0,     0,     0,     0.106, 0,     0,
                                  0.212, 0,     0,     0.318, 0,     0,     0.427, 0,     0,
                                  0.533, 0,     0,     0.651, 0.02,  0,     0.741, 0.118, 0,
                                  0.827, 0.235, 0,     0.906, 0.353, 0,     0.933, 0.5,   0,
                                  0.957, 0.635, 0.047, 0.973, 0.733, 0.227, 0.984, 0.82,  0.451,
                                  0.99,  0.925, 0.824, 1,     0.945, 0.902, 1,     0.945, 0.902};
    double want[3];
    rt_dspline_n(want, m, knots, 18, 3, lumens);
    // The ray goes on to the black background: the flame keeps its own share of the colour.
    EXPECT_NEAR(shot.sw.sw_transmit, 1 - 4 * lumens, 1e-12);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(shot.sw.sw_color[k], 4 * lumens * want[k], 1e-12) << k;
    EXPECT_GT(want[0], 0.0);
}

TEST_F(FireShader, ScaleSetsEveryAxisInMillimetres) {
    const Shot plain = fire(nullptr);
    const Shot scaled = fire("scale=5");
    expect_same(scaled, fire("vscale=5,5,5"), "scale=5");
    expect_same(fire("s=0.5cm"), scaled, "s=0.5cm");
    expect_same(fire("vscale=10,10,10"), plain, "default vscale");
    EXPECT_NE(scaled.sw.sw_color[0], plain.sw.sw_color[0]);
}

TEST_F(FireShader, EachFrameMovesTheNoiseUpByFlickerOverThirty) {
    expect_same(fire("flicker=1", 30), fire("flicker=1 delta=0,0,1", 0), "frame 30");
    expect_same(fire("f=3 stretch=0.5", 10), fire("stretch=0.5 d=0,0,1"), "stretched, frame 10");
    EXPECT_NE(fire("flicker=1", 30).sw.sw_color[0], fire("flicker=1", 0).sw.sw_color[0]);
}

TEST_F(FireShader, AnExplicitBoxReplacesTheRegionsBox) {
    // The region's own box is 0..1000; giving it explicitly changes nothing, a smaller one does.
    expect_same(fire("min=0,0,0 max=1000,1000,1000"), fire(nullptr), "same box");
    EXPECT_NE(fire("min=0,0,0 max=500,500,500").sw.sw_color[0], fire(nullptr).sw.sw_color[0]);
}

}  // namespace

namespace {

// A huge noise scale bounds the samples instead of stalling the march.
TEST(FireShaderLimits, HugeSampleCountsStillFinish) {
    VolScene scene(
        cube, {vol_region("flame.r", "cube.s", "fire", "stretch=1 vscale=1e300,1e300,1e300", 0)},
        false);
    EXPECT_EQ(scene.setup(), std::vector<int>{1});
    const double from[3] = {300, -100, 200}, dir[3] = {0, 1, 0};
    EXPECT_TRUE(scene.shoot(from, dir).hit);
}

}  // namespace

// The solid cloud and splat shaders: the noise march and its step count, the absorption it
// yields, the transmission-only request, the splat's surface transparency and the fatal cases.

#include <zn/noise.h>

#include "volume_fixture.h"

namespace {

// A slab 100 mm thick in y.
void slab(struct rt_wdb *wdbp) {
    const double lo[3] = {-500, 0, -500}, hi[3] = {500, 100, 500};
    EXPECT_EQ(mk_rpp(wdbp, "slab.s", lo, hi), 0);
}

class ScloudShader : public ::testing::Test {
  protected:
    void TearDown() override {
        optical_debug = 0;
        for (int k = 0; k < 3; k++) background[k] = 0;
    }
    Shot cloud(const char *shader, const char *args, const double *from, int xmitonly = 0) {
        VolScene scene(slab, {vol_region("cloud.r", "slab.s", shader, args, 1)});
        EXPECT_EQ(scene.setup(), std::vector<int>{1});
        const double dir[3] = {0, 1, 0};
        return scene.shoot(from, dir, xmitonly);
    }
    const double from_[3] = {30, -100, 70};
};

TEST_F(ScloudShader, StepsOfTheMarch) {
    struct Case {
        const char *args;
        const char *line;
    } cases[] = {
        {nullptr, "steps=41  delta=2.43902  thickness=100\n"},  // 2.1753974^3 x 4 = 41.18
        {"o=1 l=7", "steps=4  delta=25  thickness=100\n"},
        {"octaves=-1", "steps=0  delta=inf  thickness=100\n"},
    };
    for (const Case &c : cases) {
        CapturedLog log;
        optical_debug = OPTICAL_DEBUG_SHADE;
        Shot shot = cloud("scloud", c.args, from_);
        optical_debug = 0;
        EXPECT_TRUE(log.has(c.line)) << (c.args ? c.args : "defaults") << "\n" << log.text();
        if (c.args && !strcmp(c.args, "octaves=-1")) EXPECT_EQ(shot.sw.sw_transmit, 1.0);
    }
}

TEST_F(ScloudShader, AbsorptionThroughTheSlab) {
    EXPECT_NEAR(cloud("scloud", "M=0.01 m=0.01", from_).sw.sw_transmit, std::exp(-1.0), 1e-12);
    EXPECT_EQ(cloud("scloud", "Max=0 min=0", from_).sw.sw_transmit, 1.0);
    const double t = cloud("scloud", nullptr, from_).sw.sw_transmit;
    EXPECT_GT(t, std::exp(-1.0));  // the noise keeps the density below its maximum
    EXPECT_LT(t, 1.0);
    // The per-axis size is given as vs; vscale itself is only warned about.
    EXPECT_NE(cloud("scloud", "vs=3,3,3", from_).sw.sw_transmit, t);
    CapturedLog log;
    EXPECT_EQ(cloud("scloud", "vscale=3,3,3", from_).sw.sw_transmit, t);
    EXPECT_TRUE(log.has("vscale")) << log.text();
}

TEST_F(ScloudShader, TransmissionOnlyGivesTheSameTransmission) {
    const Shot full = cloud("scloud", nullptr, from_), xmit = cloud("scloud", nullptr, from_, 1);
    EXPECT_EQ(full.sw.sw_transmit, xmit.sw.sw_transmit);
    // Without lights the cloud itself is black: only the background shows, attenuated.
    background[2] = 1;
    const Shot lit = cloud("scloud", nullptr, from_);
    EXPECT_NEAR(lit.color[2], lit.sw.sw_transmit, 1e-12);
    EXPECT_EQ(lit.color[0], 0.0);
}

TEST_F(ScloudShader, SplatFollowsTheNoiseAtTheEntry) {
    for (double x : {-200.0, 30.0, 310.0}) {
        const double from[3] = {x, -100, 70};
        Shot shot = cloud("tsplat", nullptr, from);
        const double p[3] = {x + 1000, 0 + 1200, 70 + 2100};  // shader space: moved by delta
        double f = zn_noise_fbm(p, 1.0, 2.1753974, 4.0);
        f = f < 0 ? 0 : f > 1 ? 1 : f;
        EXPECT_NEAR(shot.sw.sw_transmit, 1 - f, 1e-12) << x;
    }
}

TEST(ScloudShaderDeath, FatalCases) {
    for (const char *shader : {"scloud", "tsplat"}) {
        EXPECT_DEATH(
            {
                VolScene scene(slab, {vol_region("cloud.r", "slab.s", shader, nullptr, 0)}, false);
                scene.setup();
            },
            "WARNING\\(.*cloud.r\\): air shader '.*' applied to non-air region.\n Set air flag "
            "with "
            "\"edcodes\" in kedra")
            << shader;
    }
    VolScene scene(slab, {vol_region("cloud.r", "slab.s", "scloud", nullptr, 1)});
    struct region fake;
    memset(&fake, 0, sizeof(fake));
    fake.l.magic = RT_REGION_MAGIC;
    fake.reg_name = "/no/such/region";
    fake.reg_aircode = 1;
    ParamText text("");
    const struct mfuncs *mfp = shader_named("scloud");
    void *dp = nullptr;
    EXPECT_DEATH(mfp->mf_setup(&fake, text.get(), &dp, mfp, scene.rtip()),
                 "db_string_to_path\\(\\) error");
}

}  // namespace

namespace {

// A huge octave count bounds the march instead of stalling it.
TEST(ScloudShaderLimits, HugeStepCountsStillFinish) {
    VolScene scene(slab, {vol_region("cloud.r", "slab.s", "scloud", "o=400 M=0.01 m=0.01", 1)});
    EXPECT_EQ(scene.setup(), std::vector<int>{1});
    const double from[3] = {0, -100, 0}, dir[3] = {0, 1, 0};
    EXPECT_NEAR(scene.shoot(from, dir, 1).sw.sw_transmit, std::exp(-1.0), 1e-9);
}

}  // namespace

namespace {

// A shader space that cannot be inverted is refused: the region falls back to the default material.
TEST(ScloudShaderLimits, ZeroSizeIsRefused) {
    for (const char *args : {"delta=1e300,1e300,1e300", "d=1e300,0,0"}) {
        VolScene scene(slab, {vol_region("cloud.r", "slab.s", "tsplat", args, 1)});
        scene.setup();
        auto *mfp = static_cast<const struct mfuncs *>(scene.region("cloud.r")->reg_mfuncs);
        ASSERT_NE(mfp, nullptr);
        EXPECT_STREQ(mfp->mf_name, "default") << args;
    }
}

}  // namespace

namespace {

// Octave counts outside what the noise functions can weigh are bounded for them, whatever the
// shader: the renders end normally.
TEST(ScloudShaderLimits, OutlandishOctavesStillRender) {
    for (const char *args : {"o=-1", "o=1e300", "octaves=-0.5"}) {
        VolScene scene(slab, {vol_region("cloud.r", "slab.s", "tsplat", args, 1)});
        EXPECT_EQ(scene.setup(), std::vector<int>{1});
        const double from[3] = {0, -100, 0}, dir[3] = {0, 1, 0};
        EXPECT_TRUE(scene.shoot(from, dir).hit) << args;
    }
    VolScene fire(slab, {vol_region("cloud.r", "slab.s", "fire", "o=1e300", 1)});
    EXPECT_EQ(fire.setup(), std::vector<int>{1});
    const double from[3] = {0, -100, 0}, dir[3] = {0, 1, 0};
    EXPECT_TRUE(fire.shoot(from, dir).hit);
}

}  // namespace

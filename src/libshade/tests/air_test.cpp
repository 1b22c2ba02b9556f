// The air family: attenuation over a region's stretch of the ray, the continuation behind air and
// fog, the height-dependent mist, and the refusal of regions that are not air.

#include "volume_fixture.h"

namespace {

const unsigned char kRed[3] = {255, 0, 0};

// A 10 mm slab of air, y = 0 to 10, wide in x and z.
void slab(struct rt_wdb *wdbp) {
    const double lo[3] = {-500, 0, -500}, hi[3] = {500, 10, 500};
    EXPECT_EQ(mk_rpp(wdbp, "slab.s", lo, hi), 0);
}

class AirShaders : public ::testing::Test {
  protected:
    void TearDown() override {
        for (int k = 0; k < 3; k++) background[k] = 0;
    }
    // The first partition's record of a shot along +y through the slab shaded by `shader`.
    Shot through(const char *shader, const char *args, const double *from,
                 const unsigned char *rgb = kRed) {
        VolScene scene(slab, {vol_region("slab.r", "slab.s", shader, args, 1, rgb)});
        EXPECT_EQ(scene.setup(), std::vector<int>{1});
        const double dir[3] = {0, 1, 0};
        return scene.shoot(from, dir);
    }
};

TEST_F(AirShaders, TransmissionOverTheStretch) {
    const double outside[3] = {0, -100, 0}, inside[3] = {0, 5, 0};
    struct Case {
        const char *shader, *args;
        const double *from;
        double transmit;
    } cases[] = {
        {"air", nullptr, outside, std::exp(-1.0)},    // default 0.1 per mm over 10 mm
        {"air", "dpm=1", outside, std::exp(-0.01)},   // 1 per metre
        {"fog", "dpm=100", outside, std::exp(-1.0)},  // the default written per metre
        {"air", "dpm=0", outside, 1.0},
        {"air", nullptr, inside, std::exp(-0.5)},  // starts inside: 5 mm left
        {"tmist", nullptr, outside, std::exp(-42.0)},
        {"tmist", "dpm=0", inside, std::exp(-42.0)},
    };
    for (const Case &c : cases) {
        Shot shot = through(c.shader, c.args, c.from);
        ASSERT_TRUE(shot.hit) << c.shader;
        EXPECT_NEAR(shot.sw.sw_transmit, c.transmit, 1e-12 * c.transmit + 1e-300)
            << c.shader << " " << (c.args ? c.args : "");
    }
    EXPECT_NEAR(through("air", nullptr, outside).sw.sw_transmit, 0.367879, 1e-6);
}

TEST_F(AirShaders, AirAndFogContinueTheRayMistsDoNot) {
    // A white slab; behind it only the blue background.
    background[2] = 1;
    const double from[3] = {0, -100, 0};
    const double t = std::exp(-1.0);
    for (const char *shader : {"air", "fog"}) {
        Shot shot = through(shader, nullptr, from, nullptr);
        EXPECT_NEAR(shot.color[0], 1 - t, 1e-9) << shader;  // the slab's own share
        EXPECT_NEAR(shot.color[2], 1.0, 1e-9) << shader;    // plus the background let through
    }
    for (const char *shader : {"emist", "tmist"}) {
        Shot shot = through(shader, nullptr, from, nullptr);
        EXPECT_EQ(shot.color[0], 1.0) << shader;
        EXPECT_EQ(shot.color[2], 1.0) << shader;
        EXPECT_LT(shot.sw.sw_transmit, 1.0) << shader;
    }
}

TEST_F(AirShaders, AirtestChangesNothing) {
    const double from[3] = {0, -100, 0};
    Shot shot = through("airtest", "dpm=5", from);
    ASSERT_TRUE(shot.hit);
    EXPECT_EQ(shot.sw.sw_transmit, 0.0);
    EXPECT_EQ(shot.sw.sw_reflect, 0.0);
    EXPECT_EQ(shot.sw.sw_color[0], 1.0);
    EXPECT_EQ(shot.sw.sw_color[1], 0.0);
    EXPECT_EQ(shot.sw.sw_color[2], 0.0);
}

TEST_F(AirShaders, ExponentialMistFallsOffWithHeight) {
    // Horizontal ray at z = 100 through 10 mm: tau = 1 x 10 x exp(-0.01 x 100).
    const double at100[3] = {0, -100, 100};
    Shot shot = through("emist", "dpm=1000", at100);
    EXPECT_NEAR(shot.sw.sw_transmit, std::exp(-10 * std::exp(-1.0)), 1e-12);
    EXPECT_NEAR(shot.sw.sw_transmit, 0.025253, 1e-6);
    // A height offset given with a unit: -10 cm brings the mist's base up to z = 100.
    shot = through("emist", "dpm=1000 delta=-10cm", at100);
    EXPECT_NEAR(shot.sw.sw_transmit, std::exp(-10.0), 1e-12);
    // The fall-off rate under its short name.
    shot = through("emist", "dpm=1000 s=0", at100);
    EXPECT_NEAR(shot.sw.sw_transmit, std::exp(-10.0), 1e-12);
}

TEST_F(AirShaders, UnparsableParametersFallBackToTheDefaultShader) {
    VolScene scene(slab, {vol_region("slab.r", "slab.s", "air", "dpm", 1)});
    scene.setup();
    auto *mfp = static_cast<const struct mfuncs *>(scene.region("slab.r")->reg_mfuncs);
    ASSERT_NE(mfp, nullptr);
    EXPECT_STREQ(mfp->mf_name, "default");
}

TEST(AirShadersDeath, NonAirRegionEndsTheProgram) {
    for (const char *shader : {"fog", "air", "emist"}) {
        EXPECT_DEATH(
            {
                VolScene scene(slab, {vol_region("slab.r", "slab.s", shader, "dpm=10", 0)});
                scene.setup();
            },
            "WARNING\\(.*slab.r\\): air shader '.*' applied to non-air region.\n  Set air flag "
            "with \"edcodes\" in kedra")
            << shader;
    }
}

}  // namespace

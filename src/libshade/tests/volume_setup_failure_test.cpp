// Volume and vegetation shaders given parameters they cannot read: the region falls back to the
// default shader and the refused shader's record is released (the sanitizer build reports a
// record left behind).

#include "volume_fixture.h"

namespace {

void box(struct rt_wdb *wdbp) {
    const double lo[3] = {-100, 0, -100}, hi[3] = {100, 50, 100};
    EXPECT_EQ(mk_rpp(wdbp, "box.s", lo, hi), 0);
}

TEST(VolumeShaderSetup, UnreadableParametersFallBackAndLeaveNothingBehind) {
    struct Case {
        const char *shader;
        int air;
    } cases[] = {{"air", 1},    {"fog", 1},    {"fire", 0},  {"gauss", 0}, {"grass", 1},
                 {"rtrans", 0}, {"scloud", 1}, {"tsplat", 1}, {"tree", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shader);
        VolScene scene(box, {vol_region("box.r", "box.s", c.shader, "x", c.air)});
        scene.setup();
        auto *mfp = static_cast<const struct mfuncs *>(scene.region("box.r")->reg_mfuncs);
        ASSERT_NE(mfp, nullptr);
        EXPECT_STREQ(mfp->mf_name, "default");
    }
}

TEST(VolumeShaderSetup, ShaderSpaceThatCannotBeInvertedFallsBack) {
    VolScene scene(box, {vol_region("box.r", "box.s", "scloud", "delta=1e300", 1)});
    scene.setup();
    auto *mfp = static_cast<const struct mfuncs *>(scene.region("box.r")->reg_mfuncs);
    ASSERT_NE(mfp, nullptr);
    EXPECT_STREQ(mfp->mf_name, "default");
}

}  // namespace

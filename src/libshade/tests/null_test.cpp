// The null shaders: regions set up without data and left out of shading, their print, and the
// render that should never be called.

#include "surface_fixture.h"

namespace {

using namespace surface_test;

const double kFrom[3] = {0, -50, 0}, kAlongY[3] = {0, 1, 0};

TEST(NullShader, SetsUpWithoutDataAndWithoutMessages) {
    for (const char *name : {"null", "invisible"}) {
        SCOPED_TRACE(name);
        CapturedLog log;
        Scene scene({sphere("r", 0, 0, 0, 10, name, "color=1,2,3 anything=else")});
        EXPECT_EQ(scene.result(0), 0);
        struct region *rp = scene.region("r");
        EXPECT_STREQ(mfuncs_of(rp)->mf_name, name);
        EXPECT_EQ(rp->reg_udata, nullptr);
        EXPECT_EQ(log.text(), "");
        mfuncs_of(rp)->mf_print(rp, rp->reg_udata);
        EXPECT_EQ(log.text(), std::string(rp->reg_name) + " uses the null shader\n");
    }
}

TEST(NullShader, ExplicitRenderContinuesTheRay) {
    // An invisible pane in front of a red flat one: a render called anyway complains and lets
    // the transmitted light through.
    RegionSpec pane{"pane", {-20, -10, -20}, 0, "invisible", nullptr, false, {0, 0, 0}, {20, -9, 20}};
    RegionSpec back{"back", {-20, 10, -20}, 0, "flat", "color=1,0,0", false, {0, 0, 0}, {20, 11, 20}};
    Scene scene({pane, back});
    ASSERT_TRUE(with_partition(scene, kFrom, kAlongY, [&](struct application *ap, struct partition *pp) {
        struct shadework sw = shading_record(ap, pp);
        sw.sw_transmit = 1;
        CapturedLog log;
        EXPECT_EQ(mfuncs_of(pp->pt_regionp)->mf_render(ap, pp, &sw, nullptr), 1);
        EXPECT_TRUE(log.has("Who called sh_null_render explicitly?"));
        EXPECT_NEAR(sw.sw_color[0], 1, 1e-9);
        EXPECT_NEAR(sw.sw_color[1], 0, 1e-9);
    }));
}

TEST(NullShaderDeathTest, CorruptApplicationIsFatal) {
    Scene scene({sphere("r", 0, 0, 0, 10, "null")});
    ASSERT_TRUE(with_partition(scene, kFrom, kAlongY, [&](struct application *ap, struct partition *pp) {
        struct shadework sw = shading_record(ap, pp);
        struct application bad = *ap;
        bad.a_zero2 = 7;
        EXPECT_DEATH(mfuncs_of(pp->pt_regionp)->mf_render(&bad, pp, &sw, nullptr), "corrupt application struct");
    }));
}

}  // namespace

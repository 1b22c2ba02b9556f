// Lights: parameters and defaults, relative intensities, implicit lights, sample points, light
// visibility through shadow rays, and the release of invisible lights.

#include <zn/mat.h>

#include "shade_fixture.h"

namespace {

// Walks the circular global list until it is back at the head; a null link means the list has not
// been set up yet. The cast relies on the list link being the first member of light_specific.
// Tests below index the result, so they depend on list order.
std::vector<struct light_specific *> lights() {
    std::vector<struct light_specific *> out;
    if (!LightHead.l.forw) return out;
    for (struct zu_list *lp = LightHead.l.forw; lp != &LightHead.l; lp = lp->forw)
        out.push_back(reinterpret_cast<struct light_specific *>(lp));
    return out;
}

// A wrong count is only a non-fatal failure here, and an empty list yields null, so callers assert
// on the pointer before they use it.
struct light_specific *only_light() {
    std::vector<struct light_specific *> all = lights();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? nullptr : all[0];
}

TEST(LightSetup, ParametersAndDefaults) {
    // A result of 1 stands for a light whose region is drawn and 2 for one whose region is not.
    // Both "invisible=1" and "visible=0" must end in the same pair of flags, visible 0 and
    // invisible 1.
    struct Case {
        const char *name;
        const char *args;
        int result;
        double bright, angle;
        int shadows, visible, invisible;
    } cases[] = {
        {"defaults", nullptr, 1, 1.0, 180, 1, 1, 0},
        {"angle clamped", "angle=300", 1, 1.0, 180, 1, 1, 0},
        {"aliases", "b=3 a=30 s=4", 1, 3.0, 30, 4, 1, 0},
        {"invisible", "invisible=1", 2, 1.0, 180, 1, 0, 1},
        {"not visible", "visible=0", 2, 1.0, 180, 1, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The scene lives for one pass of the loop. Its end must take its light off the global
        // list, or the next pass would find two lights; the check after the loop covers the last
        // case.
        Scene scene({sphere("lamp", 0, 0, 100, 10, "light", c.args)});
        EXPECT_EQ(scene.result(0), c.result);
        struct light_specific *lsp = only_light();
        ASSERT_NE(lsp, nullptr);
        EXPECT_EQ(lsp->lt_bright, c.bright);
        EXPECT_EQ(lsp->lt_angle, c.angle);
        // The cosine must follow the limited angle: "angle=300" is held to 180, whose cosine is
        // -1, while 30 gives about 0.866.
        EXPECT_NEAR(lsp->lt_cos_angle, std::cos(c.angle * M_PI / 180), 1e-12);
        EXPECT_EQ(lsp->lt_shadows, c.shadows);
        EXPECT_EQ(lsp->lt_visible, c.visible);
        EXPECT_EQ(lsp->lt_invisible, c.invisible);
        // Position and radius come from the sphere's geometry, not from parameters. With no target
        // the beam aims straight down.
        EXPECT_DOUBLE_EQ(lsp->lt_pos[2], 100);
        EXPECT_DOUBLE_EQ(lsp->lt_radius, 10);
        EXPECT_DOUBLE_EQ(lsp->lt_aim[2], -1);
        EXPECT_DOUBLE_EQ(lsp->lt_vec[2], 1);
        EXPECT_EQ(lsp->lt_rgb[0], 1.0);
        // An invisible light keeps no shader data; its region's free must cope with that.
        EXPECT_EQ(scene.region("lamp")->reg_udata, c.result == 1 ? (void *)lsp : nullptr);
    }
    EXPECT_TRUE(lights().empty());
}

// From (0,0,100) to the target (0,0,0) the unit direction is (0,0,-1), the same as the default
// aim, so lt_aimed is what shows that the target was read.
TEST(LightSetup, TargetAimsTheBeamAndColourComesFromTheRegion) {
    Scene scene({coloured(sphere("lamp", 0, 0, 100, 10, "light", "target=0,0,0"), 255, 0, 0)});
    struct light_specific *lsp = only_light();
    ASSERT_NE(lsp, nullptr);
    EXPECT_EQ(lsp->lt_aimed, 1);
    EXPECT_NEAR(lsp->lt_aim[2], -1, 1e-12);
    EXPECT_EQ(lsp->lt_rgb[0], 1.0);
    EXPECT_EQ(lsp->lt_rgb[1], 0.0);
}

TEST(LightSetup, BadParametersFail) {
    CapturedLog log;
    // The parameter name stands without a value, so parsing fails. The empty list at the end shows
    // that the failed setup leaves no half-made light behind for later code to walk over.
    Scene scene({sphere("lamp", 0, 0, 100, 10, "light", "bright")});
    // The light fails, and the region falls back to the default material.
    EXPECT_EQ(scene.result(0), 1);
    EXPECT_STREQ(static_cast<struct mfuncs *>(scene.region("lamp")->reg_mfuncs)->mf_name, "default");
    EXPECT_TRUE(lights().empty());
}

TEST(LightInit, FractionsShareTheIlluminationWithTheAmbientLight) {
    Scene scene({sphere("a", 0, 0, 100, 10, "light", "bright=1"), sphere("b", 0, 50, 100, 10, "light", "bright=3"),
                 sphere("c", 0, 100, 100, 10, "light", "fract=0.25")});
    // The expected divisor 3.6 is worked out for an ambient intensity of 0.4, so any other value
    // stops the test here instead of giving puzzling fractions below.
    ASSERT_EQ(AmbientIntensity, 0.4);
    struct application ap = {};
    ap.a_rt_i = scene.rtip();
    EXPECT_EQ(light_init(&ap), 3);
    std::vector<struct light_specific *> all = lights();
    ASSERT_EQ(all.size(), 3u);
    // The two computed fractions share one divisor, which keeps the 1 to 3 ratio of the
    // brightnesses: about 0.278 and 0.833. The third light set its own fract, and light_init must
    // leave it alone.
    EXPECT_NEAR(all[0]->lt_fract, 1 / 3.6, 1e-12);
    EXPECT_NEAR(all[1]->lt_fract, 3 / 3.6, 1e-12);
    EXPECT_EQ(all[2]->lt_fract, 0.25);
}

TEST(LightInit, MoreThanSixteenLightsAreLimited) {
    std::vector<RegionSpec> specs;
    // Centres 30 mm apart with a radius of 5 keep the lamps from overlapping. Seventeen is the
    // smallest count that passes the limit of 16.
    for (int i = 0; i < 17; i++) specs.push_back(sphere("l" + std::to_string(i), 30.0 * i, 0, 100, 5, "light"));
    Scene scene(specs);
    struct application ap = {};
    ap.a_rt_i = scene.rtip();
    CapturedLog log;
    EXPECT_EQ(light_init(&ap), 16);
    EXPECT_TRUE(log.has("Number of lights limited to 16\n"));
}

TEST(LightInit, ShadowsOfFourMakeSamplePointsOnTheLightsSurface) {
    Scene scene({sphere("lamp", 0, 0, 100, 10, "light", "shadows=4")});
    struct application ap = {};
    ap.a_rt_i = scene.rtip();
    light_init(&ap);
    struct light_specific *lsp = only_light();
    ASSERT_NE(lsp, nullptr);
    // A count above zero matters by itself: with no samples the loop below would pass without
    // checking anything.
    EXPECT_GT(lsp->lt_sample_count, 0);
    EXPECT_LE(lsp->lt_sample_count, 512);
    for (int i = 0; i < lsp->lt_sample_count; i++) {
        // Each sample takes six doubles, the point and then its normal, so sample 2 starts at
        // index 12. The lamp's centre is at z=100, hence the 100 taken from p[2] in both checks.
        const double *p = &lsp->lt_samples[6 * i];
        const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + (p[2] - 100) * (p[2] - 100));
        EXPECT_NEAR(r, 10, 1e-6);
        // The outward normal points away from the centre.
        EXPECT_GT(p[3] * p[0] + p[4] * p[1] + p[5] * (p[2] - 100), 0);
    }
}

TEST(LightMaker, ImplicitLightsAroundTheView) {
    // A request for no lights must add none, and a request for five is cut to the three known
    // positions. The identity matrix makes view and model space the same, so the positions can be
    // compared directly.
    light_maker(0, zn_mat_identity);
    EXPECT_TRUE(lights().empty());
    light_maker(5, zn_mat_identity);
    std::vector<struct light_specific *> all = lights();
    ASSERT_EQ(all.size(), 3u);
    const double pos[3][3] = {{-1, 0, 1}, {1, 0, 1}, {0, 1, -0.5}};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(all[i]->lt_name), "Implicit light " + std::to_string(i));
        for (int k = 0; k < 3; k++) EXPECT_DOUBLE_EQ(all[i]->lt_pos[k], pos[i][k]);
        EXPECT_EQ(all[i]->lt_shadows, 0);
        EXPECT_EQ(all[i]->lt_invisible, 1);
        EXPECT_EQ(all[i]->lt_region, nullptr);
    }
    // No scene owns these lights. Without this call they would stay on the global list and upset
    // the counts of later tests.
    light_cleanup();
    EXPECT_TRUE(lights().empty());
}

// Light visibility seen from the top of a plastic ball, lights above it.
class LightVisibility : public ::testing::Test {
  protected:
    // Starts the lights, builds by hand the shading record of a surface point facing +Z, and lets
    // light_obs fill in the visibility. The result has one entry per light in list order: its
    // fraction, or -1 when it is not seen.
    std::vector<double> fractions(Scene &scene, const double *from, std::vector<const void *> *seen = nullptr) {
        struct application init = {};
        init.a_rt_i = scene.rtip();
        // The loop below takes its length from this count, so it must be stored before the results
        // are read.
        scene.rtip()->rti_light_count = light_init(&init);
        const double down[3] = {0, 0, -1};
        struct application ap = scene.app(from, down);
        struct shadework sw;
        memset(&sw, 0, sizeof(sw));
        sw.sw_refract_index = 1.0;
        sw.sw_hit.hit_magic = RT_HIT_MAGIC;
        sw.sw_hit.hit_rayp = &ap.a_ray;
        for (int k = 0; k < 3; k++) {
            sw.sw_hit.hit_point[k] = from[k];
            sw.sw_hit.hit_normal[k] = k == 2 ? 1 : 0;
        }
        // The flags name the two parts of the record filled in just above, the hit point and the
        // normal. Both must be set before the call.
        light_obs(&ap, &sw, MFI_HIT | MFI_NORMAL);
        std::vector<double> out;
        for (int i = 0; i < scene.rtip()->rti_light_count; i++) {
            out.push_back(sw.sw_light_visible[i] ? sw.sw_light_fraction[i] : -1);
            if (seen) seen->push_back(sw.sw_light_visible[i]);
        }
        return out;
    }
};

TEST_F(LightVisibility, BlockersBackfacingLightsAndFillLights) {
    Scene scene({sphere("ball", 0, 0, 0, 10, "plastic"), sphere("blocker", 0, 0, 50, 5, "plastic"),
                 sphere("above", 0, 0, 100, 5, "light"), sphere("below", 0, 0, -100, 5, "light"),
                 sphere("side", 100, 0, 20, 5, "light"), sphere("fill", -100, 0, 40, 1, "light", "shadows=0")});
    // The point is the top of the ball with its normal along +Z. The blocker spans z=45 to 55,
    // right on the line to the lamp at z=100. The side lamp lies 10 mm and the fill lamp 30 mm
    // above the surface plane, so both are in front of it.
    const double top[3] = {0, 0, 10};
    std::vector<double> f = fractions(scene, top);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0], -1);  // behind the blocker
    EXPECT_EQ(f[1], -1);  // the opaque surface faces away from it
    EXPECT_EQ(f[2], 1.0);
    EXPECT_EQ(f[3], 1.0);  // a fill light is seen without a shadow ray
}

TEST_F(LightVisibility, InvisibleLightIsSeenWhenTheRayLeavesTheModel) {
    Scene scene({sphere("ball", 0, 0, 0, 10, "plastic"), sphere("lamp", 0, 0, 100, 5, "light", "invisible=1")});
    const double top[3] = {0, 0, 10};
    // The shadow ray passes the lamp's own (undrawn) region and sees the light.
    EXPECT_EQ(fractions(scene, top), std::vector<double>{1.0});
}

TEST_F(LightVisibility, BeamConeExcludesPointsOutsideIt) {
    Scene scene({sphere("ball", 0, 0, 0, 10, "plastic"),
                 sphere("spot", 0, 0, 100, 5, "light", "angle=10 target=200,0,0")});
    // The beam runs from (0,0,100) towards (200,0,0), while the ball lies straight below the lamp.
    // The cosine between the two is 100/223.6, about 0.447 or 63 degrees, far outside the 10
    // degree cone.
    const double top[3] = {0, 0, 10};
    EXPECT_EQ(fractions(scene, top), std::vector<double>{-1});
}

TEST(LightRender, LightSeenDirectlyGlowsByItsFraction) {
    Scene scene({sphere("lamp", 0, 0, 0, 10, "light", "fract=0.5")});
    struct application init = {};
    init.a_rt_i = scene.rtip();
    // The lights must be started and counted before the shot is shaded, since light_init settles
    // the fractions.
    scene.rtip()->rti_light_count = light_init(&init);
    const double from[3] = {0, -50, 0}, dir[3] = {0, 1, 0};
    std::vector<double> c = scene.shade(from, dir);
    // Head-on: g = 0.5, and the beam's cosine test passes for a full sphere: 1.0 x 0.5.
    EXPECT_NEAR(c[0], 0.5, 1e-9);
}

// Found by fuzzing: a ray that meets the region of an invisible light shades it with no record.
TEST(LightRender, InvisibleLightsRegionMetByARayIsLeftUnshaded) {
    // The parameter is given twice and the last value wins: the result 2 shows that the light
    // ended up invisible.
    Scene scene({sphere("lamp", 0, 0, 0, 10, "light", "v=8 v=0")});
    EXPECT_EQ(scene.result(0), 2);
    const double from[3] = {0, -50, 0}, dir[3] = {0, 1, 0};
    std::vector<double> c = scene.shade(from, dir);
    // Such a region has a null reg_udata, so the render must cope without a light record; the
    // colour stays at the full 1.0.
    EXPECT_EQ(c[0], 1.0);
}

}  // namespace

// The toon shader: four brightness bands by the angle to the first visible light, black outlines
// where the normal meets the reciprocal ray direction, black unlit hits, and no parameters.

#include <shade/surface.h>

#include "surface_fixture.h"

namespace {

using namespace surface_test;

const double kFrom[3] = {0, -50, 0}, kAlongY[3] = {0, 1, 0};

// A grey ball hit at (0, -10, 0) with normal (0, -1, 0), lit from a lamp whose direction makes
// cosine c with that normal.
std::vector<double> lit_centre(double c) {
    const double s = sqrt(1 - c * c);
    Scene scene({coloured(sphere("ball", 0, 0, 0, 10, "toon"), 200, 100, 50),
                 sphere("lamp", 0, -10 - 100 * c, 100 * s, 2, "light")});
    struct application ap = scene.app(kFrom, kAlongY);
    scene.rtip()->rti_light_count = light_init(&ap);
    return scene.shade(kFrom, kAlongY);
}

TEST(ToonRender, BandsByTheAngleToTheLight) {
    struct Case {
        double c, factor;
    } cases[] = {{0.95, 1.0}, {0.9, 1.0}, {0.7, 0.8}, {0.6, 0.8}, {0.45, 0.5}, {0.2, 0.5}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.c);
        std::vector<double> col = lit_centre(k.c);
        EXPECT_NEAR(col[0], k.factor * 200 / 255.0, 1e-6);
        EXPECT_NEAR(col[1], k.factor * 100 / 255.0, 1e-6);
        EXPECT_NEAR(col[2], k.factor * 50 / 255.0, 1e-6);
    }
}

TEST(ToonRender, BandEdgesBelongToTheLowerBand) {
    // Exactly on the edges, with the light direction given in the shading record.
    Scene scene({coloured(sphere("ball", 0, 0, 0, 10, "toon"), 255, 255, 255),
                 sphere("lamp", 0, -100, 0, 2, "light")});
    struct application lap = scene.app(kFrom, kAlongY);
    scene.rtip()->rti_light_count = light_init(&lap);
    for (double c : {0.5, 0.8}) {
        SCOPED_TRACE(c);
        ASSERT_TRUE(with_partition(scene, kFrom, kAlongY, [&](struct application *ap, struct partition *pp) {
            struct shadework sw = shading_record(ap, pp);
            // The normal is (0, -1, 0); a normal scaled so that its dot with the lamp's
            // direction (0, -1, 0) is exactly c.
            sw.sw_hit.hit_normal[0] = 0;
            sw.sw_hit.hit_normal[1] = -c;
            sw.sw_hit.hit_normal[2] = 0;
            EXPECT_EQ(mfuncs_of(pp->pt_regionp)->mf_render(ap, pp, &sw, pp->pt_regionp->reg_udata), 1);
            EXPECT_DOUBLE_EQ(sw.sw_color[0], c == 0.5 ? 0.5 : 0.8);
        }));
    }
}

TEST(ToonRender, OutlineAndUnlitHitsAreBlack) {
    Scene scene({coloured(sphere("ball", 0, 0, 0, 10, "toon"), 255, 255, 255),
                 sphere("lamp", 0, -100, 0, 2, "light")});
    struct application ap = scene.app(kFrom, kAlongY);
    scene.rtip()->rti_light_count = light_init(&ap);
    // Straight on: the normal's dot with the reciprocal direction is undefined, no outline.
    EXPECT_NEAR(scene.shade(kFrom, kAlongY)[0], 1.0, 1e-9);
    // Off centre towards +x and +z along +y: the reciprocal direction is infinite in x and z,
    // so the dot is +infinity and the hit is outline.
    const double plus[3] = {6, -50, 3}, minus[3] = {-6, -50, -3};
    EXPECT_EQ(scene.shade(plus, kAlongY), (std::vector<double>{0, 0, 0}));
    EXPECT_GT(scene.shade(minus, kAlongY)[0], 0);
    // From behind, the ball shadows the lamp; the shadow ray asks the toon region itself for
    // what it transmits, which must not shoot shadow rays again.
    const double behind[3] = {0, 50, 0}, back[3] = {0, -1, 0};
    EXPECT_EQ(scene.shade(behind, back), (std::vector<double>{0, 0, 0}));
}

TEST(ToonRender, UnlitHitStillReflectsAndTransmits) {
    // A toon pane in front of a red flat one, no lights: black, but transmission is continued.
    RegionSpec pane{"pane", {-20, -10, -20}, 0, "toon", nullptr, false, {0, 0, 0}, {20, -9, 20}};
    RegionSpec back{"back", {-20, 10, -20}, 0, "flat", "color=1,0,0", false, {0, 0, 0}, {20, 11, 20}};
    Scene scene({pane, back});
    struct application lap = scene.app(kFrom, kAlongY);
    scene.rtip()->rti_light_count = light_init(&lap);
    ASSERT_TRUE(with_partition(scene, kFrom, kAlongY, [&](struct application *ap, struct partition *pp) {
        struct shadework sw = shading_record(ap, pp);
        mfuncs_of(pp->pt_regionp)->mf_render(ap, pp, &sw, pp->pt_regionp->reg_udata);
        EXPECT_EQ(sw.sw_color[0], 0);
        struct shadework through = shading_record(ap, pp);
        through.sw_transmit = 1;
        mfuncs_of(pp->pt_regionp)->mf_render(ap, pp, &through, pp->pt_regionp->reg_udata);
        EXPECT_NEAR(through.sw_color[0], 1, 1e-9);
        EXPECT_NEAR(through.sw_color[1], 0, 1e-9);
    }));
}

TEST(ToonSetup, KeywordsOnlyDrawWarnings) {
    CapturedLog log;
    Scene scene({sphere("ball", 0, 0, 0, 10, "toon", "sh=4")});
    EXPECT_EQ(scene.result(0), 1);
    EXPECT_TRUE(log.has("WARNING: Keyword 'sh=4' not recognized.\n"));
    struct region *rp = scene.region("ball");
    EXPECT_STREQ(mfuncs_of(rp)->mf_name, "toon");
    EXPECT_EQ(mfuncs_of(rp)->mf_inputs, MFI_HIT | MFI_NORMAL);
    EXPECT_EQ(static_cast<struct toon_specific *>(rp->reg_udata)->magic, TOON_MAGIC);
}

TEST(ToonDeathTest, CorruptRecordsAreFatal) {
    Scene scene({sphere("ball", 0, 0, 0, 10, "toon")});
    ASSERT_TRUE(with_partition(scene, kFrom, kAlongY, [&](struct application *ap, struct partition *pp) {
        struct shadework sw = shading_record(ap, pp);
        struct mfuncs *mfp = mfuncs_of(pp->pt_regionp);
        struct application bad = *ap;
        bad.a_zero1 = 1;
        EXPECT_DEATH(mfp->mf_render(&bad, pp, &sw, pp->pt_regionp->reg_udata), "corrupt application struct");
        struct toon_specific wrong = {0x1234};
        EXPECT_DEATH(mfp->mf_render(ap, pp, &sw, &wrong), "toon_specific");
    }));
}

}  // namespace

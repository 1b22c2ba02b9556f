// The flat shader: colour and transparency parameters in 0..1 or 0..255, the region's colour as
// default, unlit opaque colour, and light from behind through a partly transparent surface.

#include <shade/surface.h>

#include "shade_fixture.h"

namespace {

// Checks the flat shader's setup by the colour and transparency it stores in reg_udata, and its
// render by the colour of whole rays. A scene runs the setup while it is built, so the setup tests
// read the record back; the failure case calls mf_setup again by hand. The render tests go through
// scene.shade, which includes what lies behind a transparent surface, and the death test calls
// mf_render on hand-made structures.
const double kFrom[3] = {0, -50, 0}, kAlongY[3] = {0, 1, 0};

struct flat_specific *flat_of(struct region *rp) { return static_cast<struct flat_specific *>(rp->reg_udata); }

TEST(FlatSetup, ValuesInEitherRangeBecomeUnitValues) {
    struct Case {
        const char *args;
        double color[3], transparency[3];
        bool reported;
    } cases[] = {
        {"color=255,128,0", {1, 128 / 255.0, 0}, {0, 0, 0}, false},
        {"rgb=0.5,0.5,0.5", {0.5, 0.5, 0.5}, {0, 0, 0}, false},
        {"color=300,0,0", {300 / 255.0, 0, 0}, {0, 0, 0}, true},
        {"bright=0.3", {0.3, 0.3, 0.3}, {0, 0, 0}, false},
        {"alpha=128", {1, 1, 1}, {128 / 255.0, 128 / 255.0, 128 / 255.0}, false},
        {"transparency=0,0.25,1", {1, 1, 1}, {0, 0.25, 1}, false},
    };
    // A colour with a component above 1 is divided by 255 as a whole. A value above 255 is
    // reported but not limited: 300 is stored as 300 / 255, about 1.18. A single number, as in
    // alpha=128, sets all three channels.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        // Has to exist before the scene, whose construction logs the range report.
        CapturedLog log;
        Scene scene({sphere("r", 0, 0, 0, 10, "flat", c.args)});
        ASSERT_EQ(scene.result(0), 1);
        struct flat_specific *fp = flat_of(scene.region("r"));
        ASSERT_NE(fp, nullptr);
        EXPECT_EQ(fp->magic, FLAT_MAGIC);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(fp->color[k], c.color[k], 1e-12);
            EXPECT_NEAR(fp->transparency[k], c.transparency[k], 1e-12);
        }
        EXPECT_EQ(log.has("User specified values are out of range (0.0 to either 1.0 or 255.0)"), c.reported);
    }
}

TEST(FlatSetup, RegionColourIsTheDefaultAndBadTextFallsBack) {
    Scene scene({coloured(sphere("c", 0, 0, 0, 10, "flat"), 0, 255, 0)});
    struct flat_specific *fp = flat_of(scene.region("c"));
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(fp->color[0], 0);
    EXPECT_EQ(fp->color[1], 1);
    EXPECT_EQ(fp->color[2], 0);
    // Text that does not parse fails the setup and leaves no record.
    struct region *rp = scene.region("c");
    auto *mfp = static_cast<struct mfuncs *>(rp->reg_mfuncs);
    struct zu_vls bad = ZU_VLS_EMPTY;
    zu_vls_strcpy(&bad, "color=\"1");
    void *data = &bad;
    EXPECT_EQ(mfp->mf_setup(rp, &bad, &data, mfp, scene.rtip()), -1);
    EXPECT_EQ(data, nullptr);
    zu_vls_free(&bad);
}

TEST(FlatRender, OpaqueColourIgnoresLightAndViewingAngle) {
    Scene scene({sphere("ball", 0, 0, 0, 10, "flat", "color=255,128,0"), sphere("lamp", 0, -100, 100, 5, "light")});
    struct application ap = scene.app(kFrom, kAlongY);
    scene.rtip()->rti_light_count = light_init(&ap);
    // Straight on and at a grazing angle.
    const double starts[2][3] = {{0, -50, 0}, {9.5, -50, 0}};
    // At x = 9.5 on a ball of radius 10 the ray meets the normal at about 72 degrees, yet the
    // colour must not change.
    for (const auto &from : starts) {
        std::vector<double> c = scene.shade(from, kAlongY);
        EXPECT_DOUBLE_EQ(c[0], 1);
        EXPECT_DOUBLE_EQ(c[1], 128 / 255.0);
        EXPECT_DOUBLE_EQ(c[2], 0);
    }
}

TEST(FlatRender, TransparentSurfaceMixesInTheLightFromBehind) {
    // A half-transparent white pane in front of an opaque red one.
    RegionSpec pane{"pane", {-20, -10, -20}, 0, "flat", "alpha=0.5", false, {0, 0, 0}, {20, -9, 20}};
    RegionSpec back{"back", {-20, 10, -20}, 0, "flat", "color=1,0,0", false, {0, 0, 0}, {20, 11, 20}};
    Scene scene({pane, back});
    std::vector<double> c = scene.shade(kFrom, kAlongY);
    // 0.5 x white + 0.5 x red = (1, 0.5, 0.5). The pane counts once per crossing; counting each of
    // its two faces would give 0.75 in green and blue.
    EXPECT_NEAR(c[0], 1.0, 1e-9);
    EXPECT_NEAR(c[1], 0.5, 1e-9);
    EXPECT_NEAR(c[2], 0.5, 1e-9);
}

TEST(FlatDeathTest, CorruptApplicationIsFatal) {
    Scene scene({sphere("ball", 0, 0, 0, 10, "flat")});
    struct region *rp = scene.region("ball");
    struct application ap = scene.app(kFrom, kAlongY);
    ap.a_zero1 = 1;
    struct partition pt;
    // No ray is shot: a zeroed partition with its magic and region set is enough to reach the
    // checks.
    memset(&pt, 0, sizeof(pt));
    pt.pt_magic = PT_MAGIC;
    pt.pt_regionp = rp;
    struct shadework sw;
    memset(&sw, 0, sizeof(sw));
    auto *mfp = static_cast<struct mfuncs *>(rp->reg_mfuncs);
    EXPECT_DEATH(mfp->mf_render(&ap, &pt, &sw, rp->reg_udata), "corrupt application struct");
    // Makes the application valid again, so that the second death comes from the null record.
    ap.a_zero1 = 0;
    EXPECT_DEATH(mfp->mf_render(&ap, &pt, &sw, nullptr), "flat_specific");
}

}  // namespace

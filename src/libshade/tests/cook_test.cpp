// The Cook-Torrance shaders: the Fresnel reflectance, defaults and Fresnel indices from the
// region's colour, the Fresnel split of reflection and transmission, and the diffuse term and
// highlight of a lit hit.

#include <shade/surface.h>

#include "surface_fixture.h"

namespace {

using namespace surface_test;

// Checks the Cook-Torrance shaders from the inside out: first fresnel alone, then the per-channel
// indices that setup stores in the record, then what render makes of them. The setup tests read
// the record from reg_udata; the render tests shoot a ray along +y, alter the shading record where
// a case needs it and call mf_render directly. Expected values come from the normal-incidence
// reflectance, ((n - 1) / (n + 1)) squared, or from its inverse where a colour becomes an index.
const double kFrom[3] = {0, -50, 0}, kAlongY[3] = {0, 1, 0};

struct cook_specific *cook_of(struct region *rp) { return static_cast<struct cook_specific *>(rp->reg_udata); }

TEST(Fresnel, ReflectanceByAngleAndIndex) {
    // c is the cosine between ray and normal, negative when the surface faces the ray; n is the
    // index. At c = -1 and n = 4 the result is (3 / 5) squared = 0.36.
    struct Case {
        double c, n, want;
    } cases[] = {
        {-1.0, 1.0, 0.0},
        {-1.0, 1.65, (0.65 / 2.65) * (0.65 / 2.65)},
        {-1.0, 4.0, 0.36},
        {-0.5e-10, 1.65, 1.0},  // grazing
        {0.3, 1.65, 1.0},       // from behind
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.c);
        EXPECT_NEAR(fresnel(k.c, k.n), k.want, 1e-12);
    }
    // Reflectance grows towards grazing angles.
    EXPECT_LT(fresnel(-1.0, 1.5), fresnel(-0.5, 1.5));
    EXPECT_LT(fresnel(-0.5, 1.5), fresnel(-0.1, 1.5));
    // An index below 1 gives 0 and one line on stderr, so stderr itself is captured; the exact
    // comparison also rules out further output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(fresnel(-1.0, 0.9), 0.0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "fresnel: can't handle n < 1.0\n");
}

TEST(CookSetup, DefaultsAndFresnelIndicesFromTheColour) {
    // The inverse of the normal-incidence reflectance, n = (1 + sqrt(r)) / (1 - sqrt(r)), for a
    // full colour channel. r is 0.99 and not 1, where the denominator would be 0. A channel of 0
    // gives n = 1, which reflects nothing head on.
    const double white = (1 + sqrt(0.99)) / (1 - sqrt(0.99));
    Scene scene({sphere("plain", 0, 0, 0, 10, "cook"), coloured(sphere("w", 30, 0, 0, 10, "cook"), 255, 255, 255),
                 coloured(sphere("rb", 60, 0, 0, 10, "cook", "m=0.0005"), 255, 0, 0),
                 sphere("mirror", 90, 0, 0, 10, "cmirror", "m=0.5"), sphere("glass", 120, 0, 0, 10, "cglass")});
    // A region without a colour gets the same indices as a white one.
    for (const char *name : {"plain", "w"}) {
        struct cook_specific *cp = cook_of(scene.region(name));
        ASSERT_NE(cp, nullptr);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(cp->n[k], white, 1e-9);
        EXPECT_NEAR(cp->n[0], 397.9975, 1e-4);
        EXPECT_EQ(cp->m, 0.2);
        EXPECT_DOUBLE_EQ(cp->m2, 0.04);
        EXPECT_EQ(cp->refrac_index, 1.0);
    }
    struct cook_specific *rb = cook_of(scene.region("rb"));
    EXPECT_NEAR(rb->n[0], white, 1e-9);
    EXPECT_EQ(rb->n[1], 1.0);
    // 0.0005 squared would be 2.5e-7; the stored square is held at 0.0001.
    EXPECT_EQ(rb->m2, 0.0001);
    struct cook_specific *mirror = cook_of(scene.region("mirror"));
    EXPECT_EQ(mirror->n[2], 13.459684636743335);
    EXPECT_EQ(mirror->reflect, 0.75);
    EXPECT_DOUBLE_EQ(mirror->m2, 0.25);
    struct cook_specific *glass = cook_of(scene.region("glass"));
    EXPECT_EQ(glass->n[0], 1.65);
    EXPECT_EQ(glass->transmit, 0.8);
    EXPECT_EQ(scene.region("glass")->reg_transmits, 1);
    EXPECT_EQ(scene.region("plain")->reg_transmits, 0);
    EXPECT_EQ(scene.region("mirror")->reg_transmits, 0);
}

TEST(CookSetup, TextThatDoesNotParseFails) {
    Scene scene({sphere("c", 0, 0, 0, 10, "cook")});
    struct region *rp = scene.region("c");
    struct mfuncs *mfp = mfuncs_of(rp);
    struct zu_vls bad = ZU_VLS_EMPTY;
    zu_vls_strcpy(&bad, "m=\"1");
    // Starts non-null, so that the check below shows that the failed setup cleared it.
    void *data = &bad;
    EXPECT_EQ(mfp->mf_setup(rp, &bad, &data, mfp, scene.rtip()), -1);
    EXPECT_EQ(data, nullptr);
    zu_vls_free(&bad);
}

TEST(CookRender, FresnelSplitsReflectionAndTransmission) {
    Scene scene({sphere("glass", 0, 0, 0, 10, "cglass"), sphere("cook", 100, 0, 0, 10, "cook", "re=0.5")});
    ASSERT_TRUE(with_partition(scene, kFrom, kAlongY, [&](struct application *ap, struct partition *pp) {
        struct shadework sw = shading_record(ap, pp);
        EXPECT_EQ(mfuncs_of(pp->pt_regionp)->mf_render(ap, pp, &sw, pp->pt_regionp->reg_udata), 1);
        // Head on, an index of 1.65 reflects (0.65 / 2.65) squared = 0.060164. The record's shares
        // for reflection and transmission add up to 0.9, and transmission gets what is left: 0.9 -
        // 0.060164 = 0.839836.
        EXPECT_NEAR(sw.sw_reflect, 0.060164, 1e-6);
        EXPECT_NEAR(sw.sw_transmit, 0.839836, 1e-6);
        EXPECT_EQ(sw.sw_refract_index, 1.65);
    }));
    // Index 1 reflects nothing at normal incidence; the whole requested share is transmitted.
    const double from[3] = {100, -50, 0};
    ASSERT_TRUE(with_partition(scene, from, kAlongY, [&](struct application *ap, struct partition *pp) {
        struct shadework sw = shading_record(ap, pp);
        sw.sw_xmitonly = 2;
        mfuncs_of(pp->pt_regionp)->mf_render(ap, pp, &sw, pp->pt_regionp->reg_udata);
        EXPECT_NEAR(sw.sw_reflect, 0, 1e-12);
        EXPECT_NEAR(sw.sw_transmit, 0.5, 1e-12);
    }));
    // A grazing hit reflects everything.
    const double edge[3] = {5, -50, 0};
    ASSERT_TRUE(with_partition(scene, edge, kAlongY, [&](struct application *ap, struct partition *pp) {
        struct shadework sw = shading_record(ap, pp);
        // Turns the normal across the ray, so the cosine is 0 and the reflectance is 1.
        sw.sw_hit.hit_normal[0] = 1;
        sw.sw_hit.hit_normal[1] = 0;
        sw.sw_xmitonly = 2;
        mfuncs_of(pp->pt_regionp)->mf_render(ap, pp, &sw, pp->pt_regionp->reg_udata);
        EXPECT_EQ(sw.sw_reflect, 1);
        EXPECT_NEAR(sw.sw_transmit, 0.9 - 1, 1e-12);
    }));
}

TEST(CookRender, DiffuseTermIsTintedAndHighlightIsNot) {
    // The lamp behind the eye: light, normal and view meet head on, so the half-way vector is the
    // normal, the slope distribution is 1 and the highlight's Fresnel term is 0.99 x colour.
    Scene scene({coloured(sphere("ball", 0, 0, 0, 10, "cook"), 255, 0, 0), sphere("lamp", 0, -100, 0, 2, "light")});
    struct application lap = scene.app(kFrom, kAlongY);
    // The lamp has to be set up before the shot, since light_obs is expected to put it in slot 0.
    scene.rtip()->rti_light_count = light_init(&lap);
    ASSERT_TRUE(with_partition(scene, kFrom, kAlongY, [&](struct application *ap, struct partition *pp) {
        struct shadework sw = shading_record(ap, pp);
        // Green and blue are 0.5 here but 0 in the region's own colour. They get a diffuse term
        // and no highlight, which shows that the first follows sw_color and the second the
        // record's indices.
        sw.sw_color[1] = sw.sw_color[2] = 0.5;  // the region colour (1, 0.5, 0.5) as viewshade sets it
        light_obs(ap, &sw, MFI_HIT | MFI_NORMAL);
        const struct light_specific *lp = sw.sw_light_visible[0];
        // A failed ASSERT leaves just this lambda; the test function itself goes on from
        // with_partition.
        ASSERT_NE(lp, nullptr);
        const double color[3] = {1, 0.5, 0.5};
        const double fresnel_ch[3] = {0.99, 0, 0};  // the record's indices come from red
        double want[3];
        for (int k = 0; k < 3; k++) {
            const double li = lp->lt_rgb[k] * sw.sw_light_intensity[k];
            want[k] = color[k] * AmbientIntensity + 0.3 * lp->lt_fract * color[k] * li +
                      0.7 * lp->lt_fract * fresnel_ch[k] * li;
        }
        mfuncs_of(pp->pt_regionp)->mf_render(ap, pp, &sw, pp->pt_regionp->reg_udata);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(sw.sw_color[k], want[k], 1e-9) << k;
        // Guards against a match between two nearly black colours.
        EXPECT_GT(want[0], 0.9);
    }));
}

TEST(CookRender, NormalFacingAwayIsReported) {
    Scene scene({sphere("ball", 0, 0, 0, 10, "cook")});
    ASSERT_TRUE(with_partition(scene, kFrom, kAlongY, [&](struct application *ap, struct partition *pp) {
        struct shadework sw = shading_record(ap, pp);
        // The ray runs along +y, so this normal points the same way as the ray. Render logs that
        // and still returns 1.
        sw.sw_hit.hit_normal[1] = 1;
        CapturedLog log;
        EXPECT_EQ(mfuncs_of(pp->pt_regionp)->mf_render(ap, pp, &sw, pp->pt_regionp->reg_udata), 1);
        EXPECT_TRUE(log.has("cook: N.E < 0\n"));
    }));
}

TEST(CookDeathTest, CorruptApplicationIsFatal) {
    Scene scene({sphere("ball", 0, 0, 0, 10, "cmirror")});
    ASSERT_TRUE(with_partition(scene, kFrom, kAlongY, [&](struct application *ap, struct partition *pp) {
        struct shadework sw = shading_record(ap, pp);
        struct application bad = *ap;
        // a_zero2 has to be 0 in a valid application. The copy alone is spoiled, and the fatal
        // exit happens in the child process that EXPECT_DEATH starts.
        bad.a_zero2 = 1;
        EXPECT_DEATH(mfuncs_of(pp->pt_regionp)->mf_render(&bad, pp, &sw, pp->pt_regionp->reg_udata),
                     "corrupt application struct");
    }));
}

}  // namespace

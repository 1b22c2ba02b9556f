// The camouflage and marble shaders: defaults, colours in either range, the noise space, the
// three colours by threshold and the marble blend.

#include <algorithm>

#include <zn/noise.h>
#include <zn/vmath.h>

#include <shade/surface.h>

#include "surface_fixture.h"

namespace {

using namespace surface_test;

// Checks the camouflage and marble shaders through the record that setup leaves in reg_udata and
// the colour that render writes to sw_color. camo_hit serves the render tests: it builds a
// one-ball scene, shoots the ray, works out the noise at the hit with the record's own transform
// and settings, then renders that same hit. The tests can thus derive the expected colour from the
// noise instead of relying on fixed noise values. The ray runs off centre, at x = 3 and z = 2.
const double kFrom[3] = {3, -50, 2}, kAlongY[3] = {0, 1, 0};

struct camo_specific *camo_of(struct region *rp) { return static_cast<struct camo_specific *>(rp->reg_udata); }

TEST(CamoSetup, DefaultsColoursAndNoiseSpace) {
    // Has to exist before the scene, because setup, which reports thresh1, runs while the scene is
    // built.
    CapturedLog log;
    Scene scene({sphere("c", 0, 0, 0, 10, "camo"), sphere("m", 30, 0, 0, 10, "marble", "c2=255,0,0 size=2"),
                 sphere("u", 60, 0, 0, 10, "camo", "c1=1,0,0 c3=0.5,128,0 thresh1=3")});
    struct camo_specific *c = camo_of(scene.region("c"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->magic, CAMO_MAGIC);
    EXPECT_EQ(c->t1, -0.25);
    EXPECT_EQ(c->c2[1], 0.3);
    // 1 mm along an axis is 80 noise units.
    const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
    double pa[3], pb[3];
    MAT4X3PNT(pa, c->xform, a);
    MAT4X3PNT(pb, c->xform, b);
    EXPECT_DOUBLE_EQ(pa[0], 1000);
    EXPECT_DOUBLE_EQ(pb[0] - pa[0], 80);
    struct camo_specific *m = camo_of(scene.region("m"));
    EXPECT_EQ(m->t1, 0.25);
    EXPECT_EQ(m->c2[0], 1);
    EXPECT_EQ(m->c2[1], 0);
    MAT4X3PNT(pb, m->xform, b);
    // Noise space is the scaled point plus 1000, and size divides: x = 1 with size=2 gives 1 / 2 +
    // 1000.
    EXPECT_DOUBLE_EQ(pb[0], 1000.5);  // size overrides vscale
    struct camo_specific *u = camo_of(scene.region("u"));
    EXPECT_EQ(u->c1[0], 1);
    EXPECT_EQ(u->c1[1], 0);
    // One component above 1 puts the whole colour in the 0..255 range, so even 0.5 is divided; c1
    // has none and stays as given.
    EXPECT_DOUBLE_EQ(u->c3[0], 0.5 / 255);
    EXPECT_DOUBLE_EQ(u->c3[1], 128 / 255.0);
    // The long name is a print label only.
    EXPECT_EQ(u->t1, -0.25);
    EXPECT_TRUE(log.has("not recognized"));
}

// The colour of the test ray's hit, with the noise at the hit's noise-space point.
struct CamoHit {
    double color[3], fbm, turb;
};

CamoHit camo_hit(const char *shader, const char *args, double entry) {
    Scene scene({sphere("r", 0, 0, 0, 10, shader, args)});
    CamoHit out{};
    EXPECT_TRUE(with_partition(scene, kFrom, kAlongY, [&](struct application *ap, struct partition *pp) {
        struct shadework sw = shading_record(ap, pp);
        // Marble mixes this entry colour in; camo replaces it.
        for (int k = 0; k < 3; k++) sw.sw_color[k] = entry;
        const struct camo_specific *cp = camo_of(pp->pt_regionp);
        double p[3];
        MAT4X3PNT(p, cp->xform, sw.sw_hit.hit_point);
        out.fbm = zn_noise_fbm(p, cp->h_val, cp->lacunarity, cp->octaves);
        out.turb = zn_noise_turb(p, cp->h_val, cp->lacunarity, cp->octaves);
        EXPECT_EQ(mfuncs_of(pp->pt_regionp)->mf_render(ap, pp, &sw, pp->pt_regionp->reg_udata), 1);
        for (int k = 0; k < 3; k++) out.color[k] = sw.sw_color[k];
    }));
    return out;
}

TEST(CamoRender, ThresholdsPickTheColour) {
    const double n = camo_hit("camo", nullptr, 1).fbm;
    char below[128], equal1[128], equal2[128];
    // %.17g writes a double so that it reads back unchanged, which the two equality cases need. n
    // stays valid for these scenes because the hit point and noise settings are the same; just the
    // thresholds and colours differ.
    snprintf(below, sizeof(below), "t1=%.17g t2=%.17g c1=1,0,0 c2=0,1,0 c3=0,0,1", n + 0.1, n + 0.2);
    snprintf(equal1, sizeof(equal1), "t1=%.17g t2=%.17g c1=1,0,0 c2=0,1,0 c3=0,0,1", n, n + 0.2);
    snprintf(equal2, sizeof(equal2), "t1=%.17g t2=%.17g c1=1,0,0 c2=0,1,0 c3=0,0,1", n - 0.2, n);
    EXPECT_EQ(camo_hit("camo", below, 1).color[0], 1);
    EXPECT_EQ(camo_hit("camo", equal1, 1).color[1], 1);  // equal to t1: the second colour
    EXPECT_EQ(camo_hit("camo", equal2, 1).color[2], 1);  // equal to t2: the third colour
}

TEST(CamoRender, MarbleBlendsTheVeinColourIn) {
    CamoHit h = camo_hit("marble", "c2=0,0,0", 0.8);
    const double s = sin(M_PI * h.turb);
    EXPECT_NEAR(h.color[0], s * 0.8, 1e-12);
    CamoHit v = camo_hit("marble", nullptr, 0.8);
    // c2 defaults to 0.9 in red and 0.8 in blue, so blue stays 0.8 whatever s is, while red shows
    // the blend.
    EXPECT_NEAR(v.color[2], s * 0.8 + (1 - s) * 0.8, 1e-12);
    EXPECT_NEAR(v.color[0], s * 0.8 + (1 - s) * 0.9, 1e-12);
}

TEST(CamoDeathTest, CorruptRecordsAreFatal) {
    Scene scene({sphere("r", 0, 0, 0, 10, "camo")});
    ASSERT_TRUE(with_partition(scene, kFrom, kAlongY, [&](struct application *ap, struct partition *pp) {
        struct shadework sw = shading_record(ap, pp);
        struct mfuncs *mfp = mfuncs_of(pp->pt_regionp);
        // The faults go into copies, so the scene's own application and record stay valid for the
        // second check.
        struct application bad = *ap;
        bad.a_zero1 = 1;
        EXPECT_DEATH(mfp->mf_render(&bad, pp, &sw, pp->pt_regionp->reg_udata), "corrupt application struct");
        struct camo_specific wrong = *camo_of(pp->pt_regionp);
        wrong.magic = 5;
        EXPECT_DEATH(mfp->mf_render(ap, pp, &sw, &wrong), "camo_specific");
    }));
}

}  // namespace

// The noise shaders: defaults and shader space, the shader kind by name, the colour factor and
// normal tilt of each kind, the lower limit, the temperature of flash, and bad input.

#include <zn/noise.h>
#include <zn/vmath.h>

#include <shade/surface.h>

#include "surface_fixture.h"

namespace {

using namespace surface_test;

const double kFrom[3] = {3, -50, 2}, kAlongY[3] = {0, 1, 0};

struct noise_specific *noise_of(struct region *rp) { return static_cast<struct noise_specific *>(rp->reg_udata); }

TEST(NoiseSetup, DefaultsAndShaderSpace) {
    Scene scene({sphere("d", 0, 0, 0, 10, "gravel"), sphere("vs", 30, 0, 0, 10, "turcolor", "vscale=2,1,1 angle=45"),
                 sphere("sz", 60, 0, 0, 10, "fbmcolor", "size=1in vscale=2,2,2 o=3 l=2")});
    struct noise_specific *d = noise_of(scene.region("d"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->magic, NOISE_MAGIC);
    EXPECT_NEAR(d->step, 0.0446525, 1e-7);
    EXPECT_DOUBLE_EQ(d->angle, M_PI / 2);
    EXPECT_EQ(d->h_val, 1.0);
    // Shader space is model space moved by (1000, 1000, 1000); the inverse takes it back.
    const double at[3] = {1, 2, 3};
    double sh[3], back[3];
    MAT4X3PNT(sh, d->m_to_sh, at);
    MAT4X3PNT(back, d->sh_to_m, sh);
    for (int k = 0; k < 3; k++) {
        EXPECT_DOUBLE_EQ(sh[k], at[k] + 1000);
        EXPECT_NEAR(back[k], at[k], 1e-9);
    }
    struct noise_specific *vs = noise_of(scene.region("vs"));
    MAT4X3PNT(sh, vs->m_to_sh, at);
    EXPECT_DOUBLE_EQ(sh[0], 0.5 + 1000);  // stretched twice along x
    EXPECT_DOUBLE_EQ(sh[1], 2 + 1000);
    EXPECT_DOUBLE_EQ(vs->angle, M_PI / 4);
    struct noise_specific *sz = noise_of(scene.region("sz"));
    EXPECT_DOUBLE_EQ(sz->size, 25.4);
    MAT4X3PNT(sh, sz->m_to_sh, at);
    EXPECT_DOUBLE_EQ(sh[0], 1 / 25.4 + 1000);  // size overrides vscale
    EXPECT_DOUBLE_EQ(sh[2], 3 / 25.4 + 1000);
    EXPECT_DOUBLE_EQ(sz->step, 1.0 / 8);
}

TEST(NoiseSetup, KindFollowsTheRegisteredName) {
    const char *names[] = {"gravel", "fbmbump", "turbump", "fbmcolor", "turcolor",
                           "grunge", "turcombo", "fbmcombo", "flash"};
    std::vector<RegionSpec> specs;
    for (int i = 0; i < 9; i++) specs.push_back(sphere(names[i], 30.0 * i, 0, 0, 10, names[i]));
    Scene scene(specs);
    for (int i = 0; i < 9; i++) {
        SCOPED_TRACE(names[i]);
        struct region *rp = scene.region(names[i]);
        EXPECT_EQ(mfuncs_of(rp)->mf_inputs, MFI_HIT | MFI_UV | MFI_NORMAL);
        EXPECT_EQ(noise_of(rp)->shader_kind, i);
    }
    // A record of another name takes the first kind.
    struct mfuncs other = *mfuncs_of(scene.region("flash"));
    other.mf_name = "speckle";
    struct zu_vls none = ZU_VLS_EMPTY;
    void *data = nullptr;
    CapturedLog log;
    EXPECT_EQ(noise_setup(scene.region("flash"), &none, &data, &other, scene.rtip()), 1);
    EXPECT_TRUE(log.has("shader name \"speckle\" not recognized, assuming \"gravel\"\n"));
    EXPECT_EQ(static_cast<struct noise_specific *>(data)->shader_kind, 0);
    other.mf_free(data);
}

TEST(NoiseSetup, ScaleOfZeroFallsBackInsteadOfEnding) {
    CapturedLog log;
    // A size of 1e308 (found by fuzzing) leaves shader space singular too.
    Scene scene({sphere("a", 0, 0, 0, 10, "gravel", "vscale=0,1,1"), sphere("b", 30, 0, 0, 10, "turbump", "size=0"),
                 sphere("c", 60, 0, 0, 10, "fbmbump", "size=1e308")});
    for (const char *name : {"a", "b", "c"}) EXPECT_STREQ(mfuncs_of(scene.region(name))->mf_name, "default");
    EXPECT_TRUE(log.has("size and vscale must be finite and non-zero"));
}

struct Shaded {
    double color[3], normal[3], temp, t, f;
};

// Shades the first hit of the ray with the region's noise shader, starting from a white colour.
Shaded shade_one(const char *shader, const char *args) {
    Scene scene({sphere("ball", 0, 0, 0, 10, shader, args)});
    Shaded out{};
    EXPECT_TRUE(with_partition(scene, kFrom, kAlongY, [&](struct application *ap, struct partition *pp) {
        struct shadework sw = shading_record(ap, pp);
        const struct noise_specific *np = noise_of(pp->pt_regionp);
        double p[3];
        MAT4X3PNT(p, np->m_to_sh, sw.sw_hit.hit_point);
        out.t = zn_noise_turb(p, np->h_val, np->lacunarity, np->octaves);
        out.f = zn_noise_fbm(p, np->h_val, np->lacunarity, np->octaves);
        EXPECT_EQ(mfuncs_of(pp->pt_regionp)->mf_render(ap, pp, &sw, pp->pt_regionp->reg_udata), 1);
        for (int k = 0; k < 3; k++) {
            out.color[k] = sw.sw_color[k];
            out.normal[k] = sw.sw_hit.hit_normal[k];
        }
        out.temp = sw.sw_temp;
    }));
    return out;
}

TEST(NoiseRender, ColourFactorAndNormalTiltByKind) {
    // The unperturbed normal at the hit of the test ray.
    const double y = -sqrt(100.0 - 9 - 4);
    const double plain[3] = {0.3, y / 10, 0.2};
    enum Factor { kNone, kTurb, kFbmPlusOne, kOneMinusFbm };
    struct Case {
        const char *shader;
        Factor factor;
        bool tilts;
    } cases[] = {
        {"gravel", kTurb, true},         {"fbmbump", kNone, true},      {"turbump", kNone, true},
        {"fbmcolor", kFbmPlusOne, false}, {"turcolor", kTurb, false},    {"grunge", kFbmPlusOne, true},
        {"turcombo", kTurb, true},       {"fbmcombo", kFbmPlusOne, true}, {"flash", kOneMinusFbm, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shader);
        Shaded s = shade_one(c.shader, nullptr);
        const double want = c.factor == kNone ? 1.0 : c.factor == kTurb ? s.t : c.factor == kFbmPlusOne ? s.f + 1 : 1 - s.f;
        for (int k = 0; k < 3; k++) EXPECT_DOUBLE_EQ(s.color[k], want);
        EXPECT_NEAR(sqrt(s.normal[0] * s.normal[0] + s.normal[1] * s.normal[1] + s.normal[2] * s.normal[2]), 1, 1e-9);
        double moved = 0;
        for (int k = 0; k < 3; k++) moved += fabs(s.normal[k] - plain[k]);
        if (c.tilts)
            EXPECT_GT(moved, 1e-6);
        else
            EXPECT_LT(moved, 1e-9);
        if (c.factor == kOneMinusFbm) EXPECT_DOUBLE_EQ(s.temp, 2000 * want);
    }
}

TEST(NoiseRender, LowerLimitAndZeroAngle) {
    Shaded plain = shade_one("gravel", nullptr);
    Shaded limited = shade_one("gravel", "min=0.5");
    EXPECT_DOUBLE_EQ(limited.color[0], std::max(0.5, plain.t));
    // A limit above the noise value changes the tilt too, since it uses the limited value.
    Shaded high = shade_one("gravel", "min=5");
    EXPECT_EQ(high.color[0], 5);
    EXPECT_NE(high.normal[0], plain.normal[0]);
    Shaded flat = shade_one("turcombo", "angle=0");
    const double y = -sqrt(100.0 - 9 - 4);
    EXPECT_NEAR(flat.normal[0], 0.3, 1e-9);
    EXPECT_NEAR(flat.normal[1], y / 10, 1e-9);
    EXPECT_NEAR(flat.normal[2], 0.2, 1e-9);
}

TEST(NoiseDeathTest, CorruptRecordsAreFatal) {
    Scene scene({sphere("ball", 0, 0, 0, 10, "gravel")});
    ASSERT_TRUE(with_partition(scene, kFrom, kAlongY, [&](struct application *ap, struct partition *pp) {
        struct shadework sw = shading_record(ap, pp);
        struct application bad = *ap;
        bad.a_zero1 = 3;
        EXPECT_DEATH(noise_render(&bad, pp, &sw, pp->pt_regionp->reg_udata), "corrupt application struct");
        struct noise_specific wrong = *noise_of(pp->pt_regionp);
        wrong.magic = 0;
        EXPECT_DEATH(noise_render(ap, pp, &sw, &wrong), "noise_specific");
    }));
}

}  // namespace

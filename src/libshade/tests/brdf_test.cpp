// The Gaussian-slope shader: defaults and derived values, ambient and diffuse terms, the limited
// and untinted highlight, roughness 0, lights behind the surface, normals facing away, and
// transmission-only calls.

#include <shade/surface.h>

#include "surface_fixture.h"

namespace {

using namespace surface_test;

const double kFrom[3] = {0, -50, 0}, kAlongY[3] = {0, 1, 0};

struct brdf_specific *brdf_of(struct region *rp) { return static_cast<struct brdf_specific *>(rp->reg_udata); }

TEST(BrdfSetup, DefaultsAndDerivedValues) {
    Scene scene({sphere("d", 0, 0, 0, 10, "brdf"), sphere("p", 30, 0, 0, 10, "brdf", "rough=0.5 sp=0.2 re=0.25 ri=1.3")});
    struct brdf_specific *d = brdf_of(scene.region("d"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->magic, BRDF_MAGIC);
    EXPECT_EQ(d->specular, 0.7);
    EXPECT_EQ(d->diffuse, 0.3);
    EXPECT_EQ(d->rms, 0.05);
    EXPECT_DOUBLE_EQ(d->rms_sq, 0.0025);
    EXPECT_DOUBLE_EQ(d->denom, 0.0025 * 4 * M_PI);
    EXPECT_EQ(d->refrac_index, 1.0);
    struct brdf_specific *p = brdf_of(scene.region("p"));
    EXPECT_DOUBLE_EQ(p->rms_sq, 0.25);
    EXPECT_DOUBLE_EQ(p->denom, M_PI);
    EXPECT_EQ(p->specular, 0.2);
    EXPECT_EQ(p->reflect, 0.25);
    EXPECT_EQ(p->refrac_index, 1.3);

    struct region *rp = scene.region("d");
    struct mfuncs *mfp = mfuncs_of(rp);
    struct zu_vls bad = ZU_VLS_EMPTY;
    zu_vls_strcpy(&bad, "rough=\"1");
    void *data = &bad;
    EXPECT_EQ(mfp->mf_setup(rp, &bad, &data, mfp, scene.rtip()), -1);
    EXPECT_EQ(data, nullptr);
    zu_vls_free(&bad);
}

// A red-tinted ball lit head on by a lamp behind the eye; the shaded colour of its nearest point
// and the lamp's colour times intensity per channel.
struct HeadOn {
    std::vector<double> color;
    double li[3];
    double fract;
};

HeadOn head_on(const char *args, const std::function<void(struct shadework &)> &adjust = nullptr) {
    Scene scene({coloured(sphere("ball", 0, 0, 0, 10, "brdf", args), 255, 128, 128),
                 sphere("lamp", 0, -100, 0, 2, "light")});
    struct application lap = scene.app(kFrom, kAlongY);
    scene.rtip()->rti_light_count = light_init(&lap);
    HeadOn out;
    EXPECT_TRUE(with_partition(scene, kFrom, kAlongY, [&](struct application *ap, struct partition *pp) {
        struct shadework sw = shading_record(ap, pp);
        for (int k = 0; k < 3; k++) sw.sw_color[k] = pp->pt_regionp->reg_mater.ma_color[k];
        light_obs(ap, &sw, MFI_HIT | MFI_NORMAL);
        const struct light_specific *lp = sw.sw_light_visible[0];
        EXPECT_NE(lp, nullptr);
        if (!lp) return;
        for (int k = 0; k < 3; k++) out.li[k] = lp->lt_rgb[k] * sw.sw_light_intensity[k];
        out.fract = lp->lt_fract;
        if (adjust) adjust(sw);
        mfuncs_of(pp->pt_regionp)->mf_render(ap, pp, &sw, pp->pt_regionp->reg_udata);
        out.color = {sw.sw_color[0], sw.sw_color[1], sw.sw_color[2]};
    }));
    return out;
}

const double kColor[3] = {1, 128 / 255.0, 128 / 255.0};

TEST(BrdfRender, AmbientDiffuseAndHighlight) {
    struct Case {
        const char *args;
        double highlight;  // per unit of lt_fract; negative: limited to 1
    } cases[] = {
        {"rough=0", 0.0},                 // no highlight at all
        {"rough=0.5", 0.7 / M_PI},        // exp(0) x 0.7 / (4 pi 0.25)
        {"rough=0.5 sp=0.35", 0.35 / M_PI},
        {"", -1.0},                       // the default roughness: far above 1, limited
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        HeadOn h = head_on(c.args);
        ASSERT_EQ(h.color.size(), 3u);
        for (int k = 0; k < 3; k++) {
            const double s = c.highlight < 0 ? 1.0 : c.highlight * h.fract;
            const double want = kColor[k] * AmbientIntensity + h.fract * 0.3 * kColor[k] * h.li[k] + s * h.li[k];
            EXPECT_NEAR(h.color[k], want, 1e-6) << k;
        }
    }
}

TEST(BrdfRender, LightBehindTheSurfaceAndNormalFacingAway) {
    // The lamp's direction turned away from the normal: ambient light only.
    HeadOn behind = head_on("rough=0.5", [](struct shadework &sw) { sw.sw_light_dir[1] = 1; });
    for (int k = 0; k < 3; k++) EXPECT_NEAR(behind.color[k], kColor[k] * AmbientIntensity, 1e-6);
    // A normal facing along the ray with the light on its side: no ambient light, the diffuse
    // term, and no highlight (and no undefined value).
    HeadOn away = head_on("", [](struct shadework &sw) {
        sw.sw_hit.hit_normal[1] = 1;
        sw.sw_light_dir[1] = 1;
    });
    for (int k = 0; k < 3; k++) {
        EXPECT_TRUE(std::isfinite(away.color[k]));
        EXPECT_NEAR(away.color[k], away.fract * 0.3 * kColor[k] * away.li[k], 1e-6);
    }
}

TEST(BrdfRender, TransmissionOnlyCopiesTheOpticalValues) {
    Scene scene({sphere("ball", 0, 0, 0, 10, "brdf", "tr=0.4 re=0.1 ri=1.2 ex=3")});
    ASSERT_TRUE(with_partition(scene, kFrom, kAlongY, [&](struct application *ap, struct partition *pp) {
        struct shadework sw = shading_record(ap, pp);
        sw.sw_xmitonly = 2;
        mfuncs_of(pp->pt_regionp)->mf_render(ap, pp, &sw, pp->pt_regionp->reg_udata);
        EXPECT_EQ(sw.sw_transmit, 0.4);
        EXPECT_EQ(sw.sw_reflect, 0.1);
        EXPECT_EQ(sw.sw_refract_index, 1.2);
        EXPECT_EQ(sw.sw_extinction, 3);
    }));
    // An opaque surface asked for transmission only computes no colour.
    Scene opaque({sphere("ball", 0, 0, 0, 10, "brdf")});
    ASSERT_TRUE(with_partition(opaque, kFrom, kAlongY, [&](struct application *ap, struct partition *pp) {
        struct shadework sw = shading_record(ap, pp);
        sw.sw_xmitonly = 1;
        sw.sw_color[0] = 0.25;
        mfuncs_of(pp->pt_regionp)->mf_render(ap, pp, &sw, pp->pt_regionp->reg_udata);
        EXPECT_EQ(sw.sw_color[0], 0.25);
        EXPECT_EQ(sw.sw_transmit, 0);
    }));
}

TEST(BrdfRender, WrongMagicIsOnlyLogged) {
    Scene scene({sphere("ball", 0, 0, 0, 10, "brdf")});
    ASSERT_TRUE(with_partition(scene, kFrom, kAlongY, [&](struct application *ap, struct partition *pp) {
        struct shadework sw = shading_record(ap, pp);
        struct brdf_specific copy = *brdf_of(pp->pt_regionp);
        copy.magic = 0;
        CapturedLog log;
        EXPECT_EQ(mfuncs_of(pp->pt_regionp)->mf_render(ap, pp, &sw, &copy), 1);
        EXPECT_TRUE(log.has("brdf_render: bad magic\n"));
    }));
}

}  // namespace

// Reflection and refraction: refraction at a surface, mixing of reflected and transmitted light,
// the bounce limit, attenuation inside glass, and the plastic family's shading terms.

#include "shade_fixture.h"

namespace {

// rr_refract returns 1 when the ray passes through and 0 when it is totally reflected; either way
// it fills out. The normal points against the incoming ray, and the index of the side being left
// comes before that of the side entered.
TEST(Refraction, DirectionsAtASurface) {
    const double v[3] = {0, 0, -1}, n[3] = {0, 0, 1};
    double out[3];
    EXPECT_EQ(rr_refract(v, n, out, 1.0, 1.5), 1);
    EXPECT_NEAR(out[0], 0, 1e-15);
    EXPECT_NEAR(out[2], -1, 1e-15);

    // From 1.5 into 1.0 at 45 degrees: sin 45 > 1/1.5, totally reflected.
    const double s = std::sqrt(0.5);
    // Mirroring (s, 0, -s) about the z normal keeps x and flips z, so a return of 0 still leaves a
    // usable direction, (s, 0, s), in out.
    const double slant[3] = {s, 0, -s};
    EXPECT_EQ(rr_refract(slant, n, out, 1.5, 1.0), 0);
    EXPECT_NEAR(out[0], s, 1e-12);
    EXPECT_NEAR(out[2], s, 1e-12);

    // Snell's law below the critical angle.
    const double sin_in = 0.3, cos_in = std::sqrt(1 - sin_in * sin_in);
    const double in[3] = {sin_in, 0, -cos_in};
    EXPECT_EQ(rr_refract(in, n, out, 1.0, 1.5), 1);
    // The component along the surface scales by 1.0/1.5, so 0.3 becomes 0.2. The unit-length check
    // then fixes the size of z at sqrt(1 - 0.04), about 0.98.
    EXPECT_NEAR(out[0], sin_in / 1.5, 1e-12);
    EXPECT_NEAR(out[0] * out[0] + out[2] * out[2], 1, 1e-12);
}

// An index of 0 gives no usable ratio: the call logs both indices, returns 1 and passes the
// direction on unbent. The log capture has to exist before the call.
TEST(Refraction, IndicesNearZeroKeepTheDirection) {
    const double v[3] = {0.6, 0, -0.8}, n[3] = {0, 0, 1};
    double out[3];
    CapturedLog log;
    EXPECT_EQ(rr_refract(v, n, out, 0.0, 1.5), 1);
    EXPECT_TRUE(log.has("rr_refract: ri1=0, ri2=1.5\n"));
    EXPECT_NEAR(out[0], 0.6, 1e-12);
}

class Mixing : public ::testing::Test {
  protected:
    // background and max_bounces are globals that outlive a test, so values set by one case would
    // otherwise leak into the next.
    void TearDown() override {
        for (int k = 0; k < 3; k++) background[k] = 0;
        max_bounces = 5;
    }
};

TEST_F(Mixing, GlassSlabAttenuatesByItsExtinction) {
    // A glass ball 100 mm across, index 1 (no bending), all light transmitted, extinction 2/m.
    Scene scene({sphere("glass", 0, 0, 0, 50, "glass", "tr=1 re=0 ri=1.0 ex=2 sp=0 di=0")});
    for (int k = 0; k < 3; k++) background[k] = 1;
    const double from[3] = {0, -200, 0}, dir[3] = {0, 1, 0};
    std::vector<double> c = scene.shade(from, dir);
    // The ray runs through the centre, so it crosses the full 100 mm, or 0.1 m. Extinction is a
    // power of ten: 2 x 0.1 = 0.2, giving 10^-0.2 of the white background.
    for (int k = 0; k < 3; k++) EXPECT_NEAR(c[k], std::pow(10.0, -0.2), 1e-9) << k;
    EXPECT_NEAR(c[0], 0.630957, 1e-6);
    EXPECT_EQ(scene.region("glass")->reg_transmits, 1);
}

TEST_F(Mixing, HalfMirrorMixesWithTheBackground) {
    Scene scene({sphere("m", 0, 0, 0, 50, "mirror", "re=0.5 sp=0 di=0")});
    for (int k = 0; k < 3; k++) background[k] = 0.8;
    AmbientIntensity = 0.4;
    // The ray meets the ball head-on, so the mirrored ray goes straight back, misses everything
    // and returns the background. The sum is 0.2 + 0.4 = 0.6.
    const double from[3] = {0, -200, 0}, dir[3] = {0, 1, 0};
    std::vector<double> c = scene.shade(from, dir);
    // Shader colour: white x cos 1 x ambient 0.4; half of it, plus half the background.
    EXPECT_NEAR(c[0], 0.5 * 0.4 + 0.5 * 0.8, 1e-9);
}

TEST_F(Mixing, AboveTheBounceLimitTheBaseColourStays) {
    Scene scene({sphere("m", 0, 0, 0, 50, "mirror")});
    const double from[3] = {0, -200, 0}, dir[3] = {0, 1, 0};
    struct application ap = scene.app(from, dir);
    // Level 6 is past the limit of 5, so rr_render must not follow the 0.5 reflection set below.
    ap.a_level = 6;
    max_bounces = 5;
    // This callback replaces shade_hit to call rr_render directly with hand-made values. A lambda
    // used as a function pointer cannot capture, so the result travels back in a_color.
    ap.a_hit = [](struct application *a, struct partition *PartHeadp, struct seg *) {
        struct shadework sw;
        memset(&sw, 0, sizeof(sw));
        sw.sw_refract_index = 1.0;
        sw.sw_reflect = 0.5;
        for (int k = 0; k < 3; k++) {
            sw.sw_color[k] = 0.1;
            sw.sw_basecolor[k] = 0.7;
        }
        sw.sw_hit = *PartHeadp->pt_forw->pt_inhit;
        rr_render(a, PartHeadp->pt_forw, &sw);
        for (int k = 0; k < 3; k++) a->a_color[k] = sw.sw_color[k];
        return 1;
    };
    rt_shootray(&ap);
    // The comparison is exact because the base colour 0.7 replaces the shader colour 0.1 outright;
    // a half-and-half mix would show up here.
    EXPECT_EQ(ap.a_color[0], 0.7);
}

TEST_F(Mixing, TransmissionOnlyTakesTheReflectionAsTransmission) {
    Scene scene({sphere("m", 0, 0, 0, 50, "plastic")});
    const double from[3] = {0, -200, 0}, dir[3] = {0, 1, 0};
    struct application ap = scene.app(from, dir);
    for (int k = 0; k < 3; k++) background[k] = 1;
    ap.a_hit = [](struct application *a, struct partition *PartHeadp, struct seg *) {
        struct shadework sw;
        memset(&sw, 0, sizeof(sw));
        sw.sw_refract_index = 1.0;
        // With sw_xmitonly set, the reflected share is added to the transmitted one: 0.3 + 0.2 =
        // 0.5 goes through the ball and 0.5 stays with the shader colour.
        sw.sw_reflect = 0.3;
        sw.sw_transmit = 0.2;
        sw.sw_xmitonly = 1;
        for (int k = 0; k < 3; k++) {
            sw.sw_color[k] = 0.0;
            sw.sw_basecolor[k] = 1.0;
        }
        sw.sw_hit = *PartHeadp->pt_forw->pt_inhit;
        rr_render(a, PartHeadp->pt_forw, &sw);
        for (int k = 0; k < 3; k++) a->a_color[k] = sw.sw_color[k];
        return 1;
    };
    ap.a_onehit = 1;
    rt_shootray(&ap);
    // Half the (black) shader colour and half the background seen through the ball.
    EXPECT_NEAR(ap.a_color[0], 0.5, 1e-12);
}

// The radius of 0 makes Scene write a box, with center as its low corner. The boxes differ only in
// their x range, so a ray along x crosses them in order.
RegionSpec box(const std::string &name, double x0, double x1, const char *shader, const char *args) {
    RegionSpec s{name, {x0, -10, -10}, 0, shader, args, false, {0, 0, 0}};
    s.hi[0] = x1;
    s.hi[1] = s.hi[2] = 10;
    return s;
}

// Each ray starts inside a glass box, and rr_hit reports where it leaves: the return code tells
// touching glass (3) from air (2), a_uvec holds the exit point and a_refrac_index the index
// beyond. Starting at x = 2 leaves 8 mm ahead, yet a_cumlen is 10.
TEST(GlassPassage, TouchingGlassStopsAtTheBoundaryWithTheNextIndex) {
    Scene scene({box("first", 0, 10, "glass", "ri=1.5"), box("second", 10, 20, "glass", "ri=1.3"),
                 box("plain", 30, 40, "plastic", nullptr)});
    struct Case {
        const char *name;
        const char *glass;
        double start;
        int code;
        double exit_x, index;
    } cases[] = {
        {"into touching glass", "first", 2, 3, 10, 1.3},
        {"into air", "second", 12, 2, 20, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const double from[3] = {c.start, 0, 0}, dir[3] = {1, 0, 0};
        struct application ap = scene.app(from, dir);
        ap.a_hit = rr_hit;
        // a_uptr names the region the ray is inside, which tells rr_hit whose exit to look for.
        ap.a_uptr = scene.region(c.glass);
        // app() asks for a single hit. More are needed here, since the index 1.3 comes from the
        // partition after the one being left.
        ap.a_onehit = 3;
        EXPECT_EQ(rt_shootray(&ap), c.code);
        EXPECT_NEAR(ap.a_uvec[0], c.exit_x, 1e-9);
        EXPECT_NEAR(ap.a_vvec[0], -1, 1e-9);  // the exit normal faces the ray
        // The second box is followed by a 10 mm gap before the plastic one, so the index beyond it
        // is that of air, 1.0.
        EXPECT_DOUBLE_EQ(ap.a_refrac_index, c.index);
        // The whole partition counts, from its entry behind the start point to its exit.
        EXPECT_NEAR(ap.a_cumlen, 10, 1e-9);
    }
}

TEST(PlasticShader, GlassDefaultsAndTransmittingRegions) {
    Scene scene({sphere("g", 0, 0, 0, 10, "glass"), sphere("m", 50, 0, 0, 10, "mirror", "tr=0.5"),
                 sphere("p", 100, 0, 0, 10, "plastic", "sh=20 sp=0.5 di=0.5 em=0.1,0.2,0.3")});
    // Glass, mirror and plastic share one record type, so phong_of can cast the user data of all
    // three once setup has bound them.
    const struct phong_specific *g = phong_of(scene.region("g"));
    EXPECT_EQ(g->shine, 4);
    EXPECT_EQ(g->wgt_specular, 0.7);
    EXPECT_EQ(g->wgt_diffuse, 0.3);
    EXPECT_EQ(g->transmit, 0.8);
    EXPECT_EQ(g->reflect, 0.1);
    EXPECT_EQ(g->refrac_index, 1.65);
    EXPECT_EQ(scene.region("g")->reg_transmits, 1);
    const struct phong_specific *m = phong_of(scene.region("m"));
    EXPECT_EQ(m->reflect, 0.75);
    EXPECT_EQ(m->refrac_index, 1.65);
    // The argument tr=0.5 overrides only the transmission; the mirror's other defaults stay. A
    // transmission above zero is also what marks a region as transmitting, as glass shows against
    // plastic.
    EXPECT_EQ(m->transmit, 0.5);
    const struct phong_specific *p = phong_of(scene.region("p"));
    EXPECT_EQ(p->shine, 20);
    EXPECT_EQ(p->wgt_diffuse, 0.5);
    EXPECT_EQ(p->emission[2], 0.3);
    EXPECT_EQ(scene.region("p")->reg_transmits, 0);
}

TEST(PlasticShader, WithoutLightsAmbientAndEmission) {
    Scene scene({coloured(sphere("p", 0, 0, 0, 10, "plastic", "em=0.1,0.2,0.3"), 255, 255, 0)});
    struct application init = {};
    init.a_rt_i = scene.rtip();
    scene.rtip()->rti_light_count = light_init(&init);
    const double from[3] = {0, -50, 0}, dir[3] = {0, 1, 0};
    std::vector<double> c = scene.shade(from, dir);
    EXPECT_NEAR(c[0], 0.4 + 0.1, 1e-9);
    EXPECT_NEAR(c[1], 0.4 + 0.2, 1e-9);
    // The base colour has no blue, so the ambient term 0.4 x 0 drops out and the emission 0.3 is
    // left. Red and green get the full 0.4 plus their emission.
    EXPECT_NEAR(c[2], 0.3, 1e-9);
}

TEST(PlasticShader, TransmissionOnlyCallsCopyTheOpticalValues) {
    Scene scene({sphere("g", 0, 0, 0, 10, "glass", "ex=3")});
    const double from[3] = {0, -50, 0}, dir[3] = {0, 1, 0};
    struct application ap = scene.app(from, dir);
    ap.a_hit = [](struct application *a, struct partition *PartHeadp, struct seg *) {
        struct shadework sw;
        memset(&sw, 0, sizeof(sw));
        sw.sw_refract_index = 1.0;
        sw.sw_xmitonly = 2;
        for (int k = 0; k < 3; k++) sw.sw_color[k] = sw.sw_basecolor[k] = 0.25;
        viewshade(a, PartHeadp->pt_forw, &sw);
        a->a_color[0] = sw.sw_transmit;
        a->a_color[1] = sw.sw_refract_index;
        // Two checks share one channel: extinction 3 plus the untouched colour 0.25. A shaded
        // colour would change the sum, and 3.25 is exact in binary, so equality holds.
        a->a_color[2] = sw.sw_extinction + sw.sw_color[0];
        return 1;
    };
    rt_shootray(&ap);
    EXPECT_EQ(ap.a_color[0], 0.8);
    EXPECT_EQ(ap.a_color[1], 1.65);
    EXPECT_EQ(ap.a_color[2], 3.25);
}

TEST(PlasticShaderDeathTest, CorruptRecordIsFatal) {
    Scene scene({sphere("p", 0, 0, 0, 10, "plastic")});
    struct region *rp = scene.region("p");
    const double from[3] = {0, -50, 0}, dir[3] = {0, 1, 0};
    // The record is damaged before EXPECT_DEATH, whose child process inherits it and dies there.
    // The parent lives on and puts the magic back before Scene's destructor passes the region to
    // mlib_free.
    phong_of(rp)->magic = 0;
    EXPECT_DEATH(scene.shade(from, dir), "phong_render: bad magic\n");
    phong_of(rp)->magic = PL_MAGIC;
}

}  // namespace

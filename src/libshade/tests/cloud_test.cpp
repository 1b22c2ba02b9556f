// The cloud shader: the density of the sine-wave texture, the sky blue below the threshold, the
// grey above threshold and range, the blend between, and the periods in u and v.

#include <algorithm>

#include <shade/surface.h>

#include "surface_fixture.h"

namespace {

using namespace surface_test;

// The density after the texture's formula with exact sines.
double exact_density(double u, double v) {
    double t1 = 0, t2 = 0;
    for (int i = 0; i < 4; i++) {
        const double fx = 4 * M_PI * (1 << i), fy = 2 * M_PI * (1 << i), c = pow(0.707, i);
        t1 += c * sin(fx * u + M_PI_2 * sin(fy * v / 2)) + 1;
        t2 += c * sin(fy * v + M_PI_2 * sin(fx * u / 2)) + 1;
    }
    return std::clamp(t1 * t2 * 0.03125, 0.0, 1.0);
}

class CloudRender : public ::testing::Test {
  protected:
    CloudRender()
        : scene_({sphere("sky", 0, 0, 0, 10, "cloud"),
                  // a range this small turns every density above 0 into its grey
                  sphere("grey", 30, 0, 0, 10, "cloud", "thresh=0 range=1e-12")}) {}
    std::vector<double> color(const char *region, double u, double v) {
        struct region *rp = scene_.region(region);
        struct shadework sw;
        memset(&sw, 0, sizeof(sw));
        sw.sw_uv[0] = u;
        sw.sw_uv[1] = v;
        EXPECT_EQ(mfuncs_of(rp)->mf_render(nullptr, nullptr, &sw, rp->reg_udata), 1);
        return {sw.sw_color[0], sw.sw_color[1], sw.sw_color[2]};
    }
    Scene scene_;
};

TEST_F(CloudRender, DensityFollowsTheSineWaves) {
    auto *cp = static_cast<struct cloud_specific *>(scene_.region("sky")->reg_udata);
    EXPECT_EQ(cp->thresh, 0.35);
    EXPECT_EQ(cp->range, 0.3);
    double lo = 1, hi = 0;
    for (double u = 0; u < 1; u += 0.0625) {
        for (double v = 0; v < 1; v += 0.0625) {
            std::vector<double> g = color("grey", u, v);
            // The table's steps of 2 pi / 2048 keep it close to the exact sines.
            EXPECT_NEAR(g[0], exact_density(u, v), 0.03) << u << " " << v;
            EXPECT_EQ(g[0], g[1]);
            EXPECT_EQ(g[1], g[2]);
            lo = std::min(lo, g[0]);
            hi = std::max(hi, g[0]);
        }
    }
    EXPECT_LT(lo, 0.35);  // sky somewhere
    EXPECT_GT(hi, 0.65);  // full cloud somewhere
}

TEST_F(CloudRender, SkyBlendsIntoGreyOverTheRange) {
    int sky = 0, cloud = 0, blend = 0;
    for (double u = 0; u < 1; u += 0.03125) {
        for (double v = 0; v < 1; v += 0.03125) {
            const double density = color("grey", u, v)[0];
            std::vector<double> c = color("sky", u, v);
            const double a = std::clamp(1 - (density - 0.35) / 0.3, 0.0, 1.0);
            if (a == 1) sky++;
            else if (a == 0) cloud++;
            else blend++;
            EXPECT_NEAR(c[0], a * 0.31 + (1 - a) * density, 1e-12);
            EXPECT_NEAR(c[2], a * 0.78 + (1 - a) * density, 1e-12);
        }
    }
    EXPECT_GT(sky, 0);
    EXPECT_GT(cloud, 0);
    EXPECT_GT(blend, 0);
}

TEST_F(CloudRender, PeriodOneInUAndTwoInV) {
    for (double u : {0.1, 0.37, 0.8}) {
        for (double v : {0.2, 0.55}) {
            EXPECT_NEAR(color("grey", u + 1, v)[0], color("grey", u, v)[0], 0.02);
            EXPECT_NEAR(color("grey", u, v + 2)[0], color("grey", u, v)[0], 0.02);
        }
    }
    // Undefined or huge coordinates still give a colour inside the range.
    for (double bad : {double(NAN), double(INFINITY), -double(INFINITY), 1e300}) {
        std::vector<double> c = color("sky", bad, 0.5);
        EXPECT_GE(c[0], 0);
        EXPECT_LE(c[0], 1);
    }
}

}  // namespace

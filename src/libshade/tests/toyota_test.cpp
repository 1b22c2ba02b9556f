// The spectral sky-lit shaders: the glass flag from the material's name, the reflectance table,
// the sky's spectral radiance, the colour of one light at 450 nm, the files and tables that fail
// the set-up, and the fatal wavelengths.

#include "../toyota_private.h"
#include "image_fixture.h"

namespace {

// The solid that region() below refers to by name, a sphere of radius 10 about the origin; both
// places have to say "ball.s".
void ball(struct rt_wdb *wdbp) {
    const double c[3] = {0, 0, 0};
    EXPECT_EQ(mk_sph(wdbp, "ball.s", c, 10), 0);
}

// Reflectance 0.2 at 400 nm and 0.4 at 500 nm, at angles 0 to 90 (0.1 more at 90), with an
// extra wavelength above so that 500 is not the last sample.
const char kSteel[] =
    "9\n400 0 0.2\n400 45 0.2\n400 90 0.3\n500 0 0.4\n500 45 0.4\n500 90 0.5\n"
    "600 0 0.4\n600 45 0.4\n600 90 0.5\n";

// Builds one-region scenes over the ball. keep_ owns the argument strings because region() hands
// out a bare c_str(); a later call may grow the vector and move them, so a test sets up its scene
// before it calls region() again.
class ToyotaShader : public ::testing::Test {
  protected:
    VolRegion region(const char *shader, const std::string &args) {
        keep_.push_back(args);
        return VolRegion{"r", {{'u', "ball.s"}}, shader, keep_.back().c_str(), 0, nullptr};
    }
    // The cast is unchecked and holds only while the region runs the toyota shader. A failed
    // set-up leaves it with the default shader, so check shader_name() first, as the glass test
    // does.
    static const toyota_specific *record(VolScene &scene) {
        return static_cast<const toyota_specific *>(scene.region("r")->reg_udata);
    }
    std::vector<std::string> keep_;
};

TEST_F(ToyotaShader, GlassFlagFromTheMaterialName) {
    InScratch cwd;
    for (const char *name : {"glassA.dat", "steel.dat"}) write_text(cwd.path(name), kSteel);
    struct Case {
        std::string material;
        int parsed, glass;
    } cases[] = {
        {"glassA.dat", 0, 1},          {cwd.path("glassA.dat"), 0, 1},
        {cwd.path("steel.dat"), 1, 1}, {cwd.path("steel.dat"), 0, 0},
        {"steel.dat", 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.material + " glass=" + std::to_string(c.parsed));
        VolScene scene(ball, {region("toyota", "material=" + c.material +
                                                   " glass=" + std::to_string(c.parsed))});
        EXPECT_EQ(scene.setup(), std::vector<int>{1});
        ASSERT_EQ(shader_name(scene.region("r")), "toyota");
        EXPECT_EQ(record(scene)->glass, c.glass);
        // Nine is the count on the first line of kSteel, and it has to match the samples listed
        // there.
        EXPECT_EQ(record(scene)->refl_count, 9);
        EXPECT_EQ(record(scene)->alpha, 0.957);
        // Glass takes its absorption from the file's pairs once, at set-up.
        EXPECT_EQ(record(scene)->absorption, c.glass ? absorp_coeff(450, c.material.c_str()) : 0.0);
    }
}

TEST(ToyotaFunctions, ReflectanceIsBilinear) {
    const reflectance_sample s[] = {{400, 0, 0.2},  {400, 45, 0.2}, {400, 90, 0.3}, {500, 0, 0.4},
                                    {500, 45, 0.4}, {500, 90, 0.5}, {600, 0, 0.4}};
    // 60 degrees is a third of the way from 45 to 90, which gives 0.2333 at 400 nm and 0.4333 at
    // 500 nm; 450 nm lies halfway between them, so 0.3333.
    EXPECT_NEAR(toyota_reflectance(s, 7, 450, 60), 0.5 * (0.2 + 0.1 / 3) + 0.5 * (0.4 + 0.1 / 3),
                1e-12);
    // 45 degrees is itself a sample, so only the wavelength is interpolated: three quarters of the
    // way from 0.2 to 0.4.
    EXPECT_NEAR(toyota_reflectance(s, 7, 475, 45), 0.35, 1e-12);
    // No answer at or below the first wavelength's block start, past the table or on its last
    // sample.
    EXPECT_EQ(toyota_reflectance(s, 7, 400, 10), -1);
    EXPECT_EQ(toyota_reflectance(s, 7, 700, 10), -1);
    // A count of 4 ends the table at (500, 0), so the first sample above 450 nm is also the last
    // one.
    EXPECT_EQ(toyota_reflectance(s, 4, 450, 10), -1);
    EXPECT_EQ(toyota_reflectance(s, 0, 450, 10), -1);
    EXPECT_EQ(toyota_reflectance(s, 7, 0, 10), -1);
}

TEST(ToyotaFunctions, SkyAndAtmosphere) {
    const double zenith[3] = {0, 0, 1}, sun[3] = {0, 0.6, 0.8};
    EXPECT_NEAR(skylight_spectral_dist(450, zenith, zenith, sun, 2), 1892.22, 0.005);
    EXPECT_EQ(skylight_spectral_dist(450, zenith, zenith, sun, 1), 0.0);
    EXPECT_EQ(atmos_irradiance(450), 2.02552);
    // Between entries the value is linear, so 450.5 gives the mean of two neighbours, 2.12285.
    EXPECT_NEAR(atmos_irradiance(450.5), (2.02552 + 2.22018) / 2, 1e-12);
    EXPECT_EQ(ozone_absorption(450), 0.002);
    // 460 nm lies 0.4 of the way to the next entry, which is 0.003 higher: 0.0032.
    EXPECT_NEAR(ozone_absorption(460), 0.002 + 0.4 * 0.003, 1e-15);
    CapturedLog log;
    EXPECT_EQ(air_mass(-5), 0.0);
    EXPECT_TRUE(log.has("air_mass: sun altitude of -5 degrees ignored.\n"));
    // At 90 degrees the sine term is 1 and 93.885 is 90 + 3.885, so the result is just below one,
    // about 0.9995.
    EXPECT_NEAR(air_mass(90), 1 / (1 + 0.15 * std::pow(93.885, -1.253)), 1e-12);
    double rgb[3];
    lambda_to_rgb(450, 1, rgb);
    // The three parts add up to 1 for an input of 1. OneLightGivesTheColourOf450nm uses the same
    // numbers as its chroma, so the two lists change together.
    EXPECT_NEAR(rgb[0], 0.336624, 5e-7);
    EXPECT_NEAR(rgb[1], 0.433140, 5e-7);
    EXPECT_NEAR(rgb[2], 0.230236, 5e-7);
}

TEST(ToyotaFunctions, GlassAbsorptionPairs) {
    ScratchDir dir;
    write_text(dir.path("abs"), "400 1\n440 2\n460 4\n");
    // 450 is midway between the pairs at 440 and 460, so (2 + 4) / 2. Interpolating from the pair
    // at 400 would give 3.5 instead.
    EXPECT_NEAR(absorp_coeff(450, dir.path("abs").c_str()), 3, 1e-12);
    write_text(dir.path("low"), "400 1\n420 2\n");
    EXPECT_EQ(absorp_coeff(450, dir.path("low").c_str()), 2);  // none above: the last pair's
    write_text(dir.path("high"), "470 5\n480 6\n");
    EXPECT_EQ(absorp_coeff(450, dir.path("high").c_str()), 5);  // the first above
    CapturedLog log;
    EXPECT_EQ(absorp_coeff(450, "/nonexistent/abs"), -1);
    EXPECT_TRUE(log.has("absorp_coeff: cannot open /nonexistent/abs for reading.")) << log.text();
}

TEST_F(ToyotaShader, OneLightGivesTheColourOf450nm) {
    InScratch cwd;
    write_text(cwd.path("steel.dat"), kSteel);
    for (int weather : {0, 1, 2}) {
        SCOPED_TRACE(weather);
        VolScene scene(ball,
                       {region("toyota", "material=steel.dat weather=" + std::to_string(weather))});
        EXPECT_EQ(scene.setup(), std::vector<int>{1});
        struct light_specific sun;
        memset(&sun, 0, sizeof(sun));
        // The light's direction is (0, -0.6, 0.8) and the ray set below runs exactly against it;
        // with the normal along +z, the cosine to the light is 0.8.
        sun.lt_pos[0] = 0;
        sun.lt_pos[1] = -600;
        sun.lt_pos[2] = 800;
        sun.lt_fract = 1.0;
        // The light is not part of the scene, so the count is set by hand and has to agree with
        // the one entry filled in sw_light_visible.
        scene.rtip()->rti_light_count = 1;
        // Started after the set-up, so that the search below looks at what the render logs.
        CapturedLog log;
        struct shadework sw = render_region(scene.region("r"), scene.rtip(),
                                            [&](struct application &ap, struct shadework &s) {
                                                s.sw_light_visible[0] = &sun;
                                                s.sw_hit.hit_normal[2] = 1;
                                                ap.a_ray.r_dir[1] = 0.6;
                                                ap.a_ray.r_dir[2] = -0.8;
                                            });
        const size_t at = log.text().find("irrad = ");
        ASSERT_NE(at, std::string::npos) << log.text();
        // The 8 skips the length of "irrad = ". The irradiance comes from the shader's own log, so
        // this test pins how it is split into colour and divided by 10000, not the irradiance
        // itself.
        const double irrad = std::stod(log.text().substr(at + 8));
        const double chroma[3] = {0.336624, 0.433140, 0.230236};
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(sw.sw_color[k], chroma[k] * irrad / 10000,
                        2e-5 * std::fabs(irrad) / 10000 + 1e-12);
        EXPECT_EQ(sw.sw_transmit, 0.0);
        EXPECT_EQ(sw.sw_reflect, 0.0);
    }
}

// Files and tables named by a region's attributes are outside input: what cannot be used fails
// the set-up with its message, and the region falls back to the default shader.
TEST_F(ToyotaShader, UnusableDataFallsBackToTheDefault) {
    InScratch cwd;
    write_text(cwd.path("empty.dat"), "none\n");
    // This table is well formed and its count is right, but its reflectances are all zero, which
    // is refused as no data.
    write_text(cwd.path("zero.dat"), "4\n400 0 0\n400 90 0\n500 0 0\n500 90 0\n");
    // A glass name that opens whole for the table but not cut to the absorption's 79 characters.
    const std::string glass = "glass" + std::string(80, 'x') + ".dat";
    write_text(cwd.path(glass), kSteel);
    // The full name has 5 + 80 + 4 = 89 characters; the cut drops the extension and six of the
    // x's, and no file of that name is written.
    const std::string glass_cut = glass.substr(0, 79);
    struct Case {
        const char *shader;
        std::string args, message;
    } cases[] = {
        {"toyota", "", "reflectance: cannot open junk for reading."},
        {"toyota", "material=empty.dat", "toyota_setup: no data in empty.dat\n"},
        {"toyota", "material=zero.dat", "toyota render: no reflectance data."},
        {"tmirror", "", "toyota render: no reflectance data."},
        {"tglass", "", "toyota render: no reflectance data."},
        {"toyota", "material=" + glass, "absorp_coeff: cannot open " + glass_cut + " for reading."},
    };
    struct light_specific sun;
    memset(&sun, 0, sizeof(sun));
    sun.lt_pos[2] = 1000;
    sun.lt_fract = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.shader) + " " + c.args);
        // The log has to exist before the scene, since the messages come out while the scene is
        // built and set up.
        CapturedLog log;
        VolScene scene(ball, {region(c.shader, c.args)});
        // Falling back still counts as a successful set-up, so only the shader's name and the log
        // tell the failure apart.
        EXPECT_EQ(scene.setup(), std::vector<int>{1});
        EXPECT_EQ(shader_name(scene.region("r")), "default");
        EXPECT_TRUE(log.has(c.message)) << log.text();
        // The region still renders, lit.
        scene.rtip()->rti_light_count = 1;
        // Nothing is expected of the colour here; the test only needs the default shader to
        // return.
        render_region(scene.region("r"), scene.rtip(), [&](struct application &, struct shadework &s) {
            s.sw_light_visible[0] = &sun;
            s.sw_hit.hit_normal[2] = 1;
        });
    }
}

// Unlike toyota_reflectance(), which answers -1, these four functions end the process, so a caller
// has to keep the wavelength within their tables.
TEST(ToyotaFunctions, WavelengthsOutsideTheTablesAreFatal) {
    const double z[3] = {0, 0, 1};
    EXPECT_DEATH(skylight_spectral_dist(250, z, z, z, 2), "spectral_dist_table: bad wavelength.");
    EXPECT_DEATH(atmos_irradiance(200), "atmos_irradiance: bad wavelength.");
    EXPECT_DEATH(ozone_absorption(800), "ozone absorption: bad wavelength.");
    double rgb[3];
    EXPECT_DEATH(lambda_to_rgb(900, 1, rgb), "lambda_to_rgb: bad wavelength, 900 nm.");
}

}  // namespace

// The grass shader: the prototype plant, plants that depend only on their cell, empty fields,
// statistical shading far from the eye, the debug plot files and the refusal of solid regions.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "volume_fixture.h"

namespace {

const unsigned char kGreen[3] = {0, 255, 0};

// A field 4 m square and 400 mm deep.
void field(struct rt_wdb *wdbp) {
    const double lo[3] = {-2000, -2000, 0}, hi[3] = {2000, 2000, 400};
    EXPECT_EQ(mk_rpp(wdbp, "field.s", lo, hi), 0);
}

class GrassShader : public ::testing::Test {
  protected:
    void TearDown() override {
        optical_debug = 0;
        for (int k = 0; k < 3; k++) background[k] = 0;
    }
    static bool met_blade(const Shot &s) { return s.color[1] == 1.0 && s.color[2] == 0.0; }
};

TEST_F(GrassShader, ThePrototypePlant) {
    CapturedLog log;
    optical_debug = OPTICAL_DEBUG_SHADE;
    VolScene scene(field, {vol_region("grass.r", "field.s", "grass", "t=16", 1)});
    EXPECT_EQ(scene.setup(), std::vector<int>{1});
    optical_debug = 0;
    EXPECT_TRUE(log.has("proto: 6 blades\n"));
    const double lengths[4] = {1, 2.75, 4.5, 6.25};  // t/16, 0.171875 t, 0.28125 t, 0.390625 t
    for (int i = 0; i < 5; i++) {
        const double base = 85 - 6 * i;
        char line[128];
        snprintf(line, sizeof(line), "  blade %d  segs:4 tot_len:14.5\n", i);
        EXPECT_TRUE(log.has(line)) << line;
        const double turn = 137.0 * (i + 1) * M_PI / 180;
        for (int j = 0; j < 4; j++) {
            const double a = (base - 21.75 * j) * M_PI / 180;
            snprintf(line, sizeof(line), "    leaf[%d](%g %g %g) %g\n", j,
                     std::cos(a) * std::cos(turn), std::cos(a) * std::sin(turn), std::sin(a),
                     lengths[j]);
            EXPECT_TRUE(log.has(line)) << line;
        }
    }
    EXPECT_TRUE(log.has("  blade 5  segs:4 tot_len:12\n"));
    EXPECT_TRUE(log.has("    leaf[3](0 0.164399 0.986394) 3\n"));
}

TEST_F(GrassShader, PlantsDependOnlyOnTheirCell) {
    background[2] = 1;
    VolScene scene(field, {vol_region("grass.r", "field.s", "grass", nullptr, 1, kGreen)});
    scene.setup();
    const double dir[3] = {1, 0, 0};
    int met = 0, passed = 0;
    for (int i = 0; i < 40; i++) {
        const double near[3] = {-2100, -1900 + 97.3 * i, 20 + 3 * i};
        const double far[3] = {-9000, near[1], near[2]};
        const Shot a = scene.shoot(near, dir), b = scene.shoot(far, dir);
        ASSERT_TRUE(a.hit && b.hit);
        EXPECT_EQ(met_blade(a), met_blade(b)) << i;
        (met_blade(a) ? met : passed)++;
        if (met_blade(a)) EXPECT_EQ(a.sw.sw_transmit, 1.0);  // met a blade: nothing goes on
    }
    EXPECT_GT(met, 0);
    EXPECT_GT(passed, 0);
}

TEST_F(GrassShader, AnEmptyFieldLetsEveryRayThrough) {
    background[2] = 1;
    VolScene scene(field, {vol_region("grass.r", "field.s", "grass", "ppc=0 ppcd=0", 1, kGreen)});
    scene.setup();
    for (int i = 0; i < 20; i++) {
        const double from[3] = {-2100, -1900 + 190.0 * i, 10 + 19.0 * i}, dir[3] = {1, 0, 0};
        const Shot s = scene.shoot(from, dir);
        EXPECT_EQ(s.sw.sw_transmit, 1.0) << i;
        EXPECT_EQ(s.color[2], 1.0) << i;  // the background
        EXPECT_EQ(s.color[1], 0.0) << i;
    }
}

TEST_F(GrassShader, FarCellsShadeByCoverage) {
    VolScene scene(field, {vol_region("grass.r", "field.s", "grass", nullptr, 1, kGreen)});
    scene.setup();
    // A beam 100 mm wide is more than three blade widths: each visited cell takes 3/100.
    const double from[3] = {-3000, 200, 50}, dir[3] = {1, 0, 0};
    Shot shot;
    struct application ap = scene.app(from, dir, &shot);
    ap.a_rbeam = 100;
    rt_shootray(&ap);
    ASSERT_TRUE(shot.hit);
    // Ten cells along X: the first block of nine, then three more for each of nine steps.
    EXPECT_NEAR(shot.sw.sw_transmit, 1 - 36 * 0.03, 1e-9);
}

TEST_F(GrassShader, DebugPlotsArePrivateFiles) {
    ScratchDir dir;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
    ASSERT_EQ(chdir(dir.dir().c_str()), 0);
    {
        VolScene scene(field, {vol_region("grass.r", "field.s", "grass", "ppc=1 ppcd=0", 1)});
        scene.setup();
        CapturedLog log;
        optical_debug = OPTICAL_DEBUG_SHADE;
        const double from[3] = {1900, 1900, 100}, dir3[3] = {1, 0, 0};
        scene.shoot(from, dir3);
        optical_debug = 0;
    }
    int files = 0;
    DIR *d = opendir(".");
    ASSERT_NE(d, nullptr);
    while (struct dirent *e = readdir(d)) {
        if (strncmp(e->d_name, "g_ray", 5) != 0) continue;
        files++;
        struct stat st;
        ASSERT_EQ(lstat(e->d_name, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << e->d_name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << e->d_name;
        EXPECT_GT(st.st_size, 0) << e->d_name;
    }
    closedir(d);
    EXPECT_EQ(chdir(old), 0);
    EXPECT_GT(files, 0);
}

TEST(GrassShaderDeath, SolidRegionEndsTheProgram) {
    EXPECT_DEATH(
        {
            VolScene scene(field, {vol_region("grass.r", "field.s", "grass", nullptr, 0)});
            scene.setup();
        },
        "\\*\\*\\* WARNING: grass shader applied to non-air region!!! \\*\\*\\*\nSet air flag with "
        "'edcodes' in kedra\n(.|\n)*grass shader applied improperly");
}

}  // namespace

namespace {

// A cell size near zero and a huge plant count bound the walk and the plants of a cell, so the
// render still ends.
TEST(GrassShaderLimits, DegenerateCountsStillFinish) {
    VolScene scene(field,
                   {vol_region("grass.r", "field.s", "grass", "cell=1e-300,1e-300 ppc=1e12", 1)});
    EXPECT_EQ(scene.setup(), std::vector<int>{1});
    const double from[3] = {-2100, 10, 50}, dir[3] = {1, 0.1, 0};
    EXPECT_TRUE(scene.shoot(from, dir).hit);
}

}  // namespace

// The bbd shader: pictures standing in planes through a cylinder's axis, their sizes and angles,
// the pixels under the ray's footprint, the continuation of what transmission is left, and the
// fatal cases of setup.

#include <tracer/tree.h>

#include "image_fixture.h"

namespace {

const double kDirX[3] = {1, 0, 0}, kDirY[3] = {0, 1, 0};

// A cylinder of radius 50 and height 100 standing on the origin, A along x and B along y; a
// second one beside it, and an ellipsoid with axes 10, 20 and 30.
void solids(struct rt_wdb *wdbp) {
    const double v[3] = {0, 0, 0}, h[3] = {0, 0, 100}, a[3] = {50, 0, 0}, b[3] = {0, 50, 0};
    EXPECT_EQ(mk_tgc(wdbp, "cyl.s", v, h, a, b, a, b), 0);
    const double v2[3] = {300, 0, 0};
    EXPECT_EQ(mk_tgc(wdbp, "cyl2.s", v2, h, a, b, a, b), 0);
    const double c[3] = {0, 0, 500}, ea[3] = {10, 0, 0}, eb[3] = {0, 20, 0}, ec[3] = {0, 0, 30};
    EXPECT_EQ(mk_ell(wdbp, "ell.s", c, ea, eb, ec), 0);
}

VolRegion bbd_region(const std::string &name, std::vector<std::pair<char, std::string>> members,
                     const std::string &args) {
    static std::vector<std::string> keep;
    keep.push_back(args);
    return VolRegion{name, std::move(members), "bbd", keep.back().c_str(), 0, nullptr};
}

class BbdShader : public ::testing::Test {
  protected:
    void SetUp() override {
        // a.pix (256 x 128): pixel (c, r) = (c, r, 200); b.pix (64 x 64): (4c, 4r, 100).
        write_bytes(dir_.path("a.pix"), raster(256, 128, [](int c, int r) {
                        return std::vector<unsigned char>{(unsigned char)c, (unsigned char)r, 200};
                    }));
        write_bytes(dir_.path("b.pix"), raster(64, 64, [](int c, int r) {
                        return std::vector<unsigned char>{(unsigned char)(4 * c),
                                                          (unsigned char)(4 * r), 100};
                    }));
    }
    void TearDown() override {
        optical_debug = 0;
        background[0] = background[1] = background[2] = 0;
    }
    std::string two_images() const {
        return "w=256 n=128 f=" + dir_.path("a.pix") + " w=64 n=64 f=" + dir_.path("b.pix");
    }
    ScratchDir dir_;
};

TEST_F(BbdShader, TwoImagesOfTheirOwnSizesStandAtTheirAngles) {
    VolScene scene(solids, {bbd_region("r", {{'u', "cyl.s"}}, two_images())});
    EXPECT_EQ(scene.setup(), std::vector<int>{1});
    // Along x only the plane x = 0 is crossed: b.pix, the image named last, at angle 0. It runs
    // from (0, 50) towards -y, so y = 25 is a quarter across: column 15 of 64; z = 75 row 47.
    const double from_x[3] = {-100, 25, 75};
    Shot sx = scene.shoot(from_x, kDirX);
    ASSERT_TRUE(sx.hit);
    EXPECT_NEAR(sx.sw.sw_color[0], 60 / 256.0, 1e-12);
    EXPECT_NEAR(sx.sw.sw_color[1], 188 / 256.0, 1e-12);
    EXPECT_NEAR(sx.sw.sw_color[2], 100 / 256.0, 1e-12);
    EXPECT_EQ(sx.sw.sw_transmit, 0.0);
    // Along y the plane y = 0: a.pix at pi/2, running from (-50, 0) towards +x; x = -25 is column
    // 63 of 256, z = 75 row 95 of 128.
    const double from_y[3] = {-25, -100, 75};
    Shot sy = scene.shoot(from_y, kDirY);
    ASSERT_TRUE(sy.hit);
    EXPECT_NEAR(sy.sw.sw_color[0], 63 / 256.0, 1e-12);
    EXPECT_NEAR(sy.sw.sw_color[1], 95 / 256.0, 1e-12);
    EXPECT_NEAR(sy.sw.sw_color[2], 200 / 256.0, 1e-12);
}

TEST_F(BbdShader, FootprintAveragesThePixelsThatCount) {
    // 4 x 1 pictures under a beam of radius 100, which covers all four columns.
    struct Case {
        const char *name;
        std::vector<unsigned char> pixels;
        double color[3];
        double transmit;
    } cases[] = {
        {"all count",
         {200, 0, 0, 0, 0, 100, 40, 40, 40, 12, 0, 0},
         {252 / 4 / 256.0, 40 / 4 / 256.0, 140 / 4 / 256.0},
         0.0},
        // Bytes that sum exactly to the threshold 10 do not count: half the footprint is left.
        {"threshold", {10, 0, 0, 11, 0, 0, 0, 5, 5, 30, 0, 0}, {0, 0, 0}, 0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(dir_.path("s.pix"), c.pixels);
        VolScene scene(solids,
                       {bbd_region("r", {{'u', "cyl.s"}}, "w=4 n=1 f=" + dir_.path("s.pix"))});
        scene.setup();
        const double from[3] = {-100, 25, 50};
        Shot shot;
        struct application ap = scene.app(from, kDirX, &shot);
        ap.a_rbeam = 100;
        rt_shootray(&ap);
        ASSERT_TRUE(shot.hit);
        EXPECT_EQ(shot.sw.sw_transmit, c.transmit);
        if (c.transmit == 0.0) {
            for (int k = 0; k < 3; k++) EXPECT_NEAR(shot.sw.sw_color[k], c.color[k], 1e-12);
        }
    }
}

TEST_F(BbdShader, NothingThatCountsLetsTheRayGoOn) {
    background[2] = 1;
    struct Case {
        const char *name;
        std::string args;
    } cases[] = {
        {"threshold above every pixel", "t=1000 " + two_images()},
        {"image of width 0", "w=0 n=4 f=" + dir_.path("b.pix")},
        {"short image", "w=64 n=1000 f=" + dir_.path("b.pix")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VolScene scene(solids, {bbd_region("r", {{'u', "cyl.s"}}, c.args)});
        EXPECT_EQ(scene.setup(), std::vector<int>{1});
        // The short image's rows past its 64 in the file are where z = 90 falls.
        const double from[3] = {-100, 25, 90};
        Shot shot = scene.shoot(from, kDirX);
        ASSERT_TRUE(shot.hit);
        EXPECT_EQ(shot.sw.sw_transmit, 1.0);
        EXPECT_EQ(shot.color[2], 1.0);
        EXPECT_EQ(shot.color[0], 0.0);
    }
}

TEST_F(BbdShader, DebugPlotIsPrivateToTheUser) {
    InScratch cwd;
    VolScene scene(solids, {bbd_region("r", {{'u', "cyl.s"}}, two_images())});
    scene.setup();
    CapturedLog log;
    optical_debug = OPTICAL_DEBUG_SHADE;
    const double from[3] = {-100, 25, 75};
    scene.shoot(from, kDirX);
    optical_debug = 0;
    ASSERT_TRUE(log.has("plotting bbd_")) << log.text();
    const size_t at = log.text().find("plotting ") + 9;
    const std::string name = log.text().substr(at, log.text().find('\n', at) - at);
    EXPECT_EQ(file_mode(cwd.path(name)), 0600);
}

TEST_F(BbdShader, DebugPlotNeverFollowsALink) {
    InScratch cwd;
    // The plot counter is shared by the whole process: every name it can reach here is a link.
    for (int i = 0; i < 100; i++) {
        const std::string name = "bbd_" + std::to_string(i) + ".plot3";
        ASSERT_EQ(symlink(cwd.path("target").c_str(), name.c_str()), 0);
    }
    VolScene scene(solids, {bbd_region("r", {{'u', "cyl.s"}}, two_images())});
    scene.setup();
    const double from[3] = {-100, 25, 75};
    EXPECT_DEATH(
        {
            optical_debug = OPTICAL_DEBUG_SHADE;
            scene.shoot(from, kDirX);
        },
        "can't open plot3 file");
    EXPECT_EQ(file_mode(cwd.path("target")), -1);
}

TEST_F(BbdShader, FatalSetups) {
    EXPECT_DEATH(
        {
            VolScene scene(solids, {bbd_region("u.r", {{'u', "cyl.s"}, {'u', "cyl2.s"}}, "")});
            scene.setup();
        },
        "--- Warning: Region .*u.r shader bbd.*Shader should be used on region of single "
        "\\(rec/rcc\\) primitive");
    EXPECT_DEATH(
        {
            VolScene scene(solids, {bbd_region("e.r", {{'u', "ell.s"}}, "")});
            scene.setup();
        },
        "Shader should be used on region of single REC/RCC primitive 3\n.*oops");
    EXPECT_DEATH(
        {
            VolScene scene(solids, {bbd_region("r", {{'u', "cyl.s"}}, "f=/nonexistent/x.pix")});
            scene.setup();
        },
        "error opening image /nonexistent/x.pix");
    std::string many;
    for (int i = 0; i < 65; i++) many += "w=4 n=4 f=" + dir_.path("b.pix") + " ";
    EXPECT_DEATH(
        {
            VolScene scene(solids, {bbd_region("r", {{'u', "cyl.s"}}, many)});
            scene.setup();
        },
        "too many images \\(65\\) in shader for .*r sb < 64\n.*excessive image count");
}

}  // namespace

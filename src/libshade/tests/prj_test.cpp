// The prj shader: images projected onto a box from above, their pixels and weights, images that
// share the values given before them, database and file sources, parameter files, short images,
// the instance's prism-tracing flag, and the fatal parameters.

#include "image_fixture.h"

namespace {

const double kDown[3] = {0, 0, -1}, kUp[3] = {0, 0, 1};

// A 4 x 4 raster: pixel (c, s) is (60 c, 60 s, 9); scanline 0 first.
std::vector<unsigned char> grid4(unsigned char blue = 9) {
    return raster(4, 4, [blue](int c, int s) {
        return std::vector<unsigned char>{(unsigned char)(60 * c), (unsigned char)(60 * s), blue};
    });
}

// The box (-100, -100, 0)-(100, 100, 100) and a uniform binary object "pic" holding grid4(33).
void solids(struct rt_wdb *wdbp) {
    const double lo[3] = {-100, -100, 0}, hi[3] = {100, 100, 100};
    EXPECT_EQ(mk_rpp(wdbp, "box.s", lo, hi), 0);
    const std::vector<unsigned char> pic = grid4(33);
    EXPECT_EQ(mk_binunif(wdbp, "pic", pic.data(), 3, (long)pic.size()), 0);
}

class PrjShader : public ::testing::Test {
  protected:
    void SetUp() override {
        write_bytes(dir_.path("a.pix"), grid4());
        write_bytes(dir_.path("b.pix"), grid4(99));
    }
    void TearDown() override { optical_debug = 0; }
    VolRegion region(const std::string &args) {
        keep_.push_back(args);
        return VolRegion{"r", {{'u', "box.s"}}, "prj", keep_.back().c_str(), 0, nullptr};
    }
    std::string image(const std::string &file, const std::string &more = "") {
        return "file=" + dir_.path(file) + " w=4 n=4 viewsize=200 eye_pt=0,0,500 " + more +
               " orientation=0,0,0,1";
    }
    static std::vector<double> color(const Shot &s) {
        return {s.sw.sw_color[0], s.sw.sw_color[1], s.sw.sw_color[2]};
    }
    static std::vector<double> px(double r, double g, double b) {
        return {r / 255, g / 255, b / 255};
    }
    ScratchDir dir_;
    std::vector<std::string> keep_;
};

TEST_F(PrjShader, PixelUnderTheHitPoint) {
    VolScene scene(solids, {region(image("a.pix"))});
    EXPECT_EQ(scene.setup(), std::vector<int>{1});
    // x = -75 is image x -0.375: column (0.125 x 3) = 0; y = 75 is scanline 2 (2.625).
    const double from[3] = {-75, 75, 1000};
    EXPECT_EQ(color(scene.shoot(from, kDown)), px(0, 120, 9));
    // Near the corner (99, -99): column 2 (2.985) and scanline 0 (0.015).
    const double corner[3] = {99, -99, 1000};
    EXPECT_EQ(color(scene.shoot(corner, kDown)), px(120, 0, 9));
}

TEST_F(PrjShader, FacingThroughAndBehind) {
    const double below[3] = {-75, 75, -1000};
    const double above[3] = {-75, 75, 1000};
    {
        // The bottom faces away from the image: untouched unless through is set.
        VolScene scene(solids, {region(image("a.pix"))});
        scene.setup();
        EXPECT_EQ(color(scene.shoot(below, kUp)), (std::vector<double>{1, 1, 1}));
        VolScene through(solids, {region(image("a.pix", "through=1"))});
        through.setup();
        EXPECT_EQ(color(through.shoot(below, kUp)), px(0, 120, 9));
    }
    {
        // An eye inside the box puts the top behind the image plane.
        const std::string args = "file=" + dir_.path("a.pix") +
                                 " w=4 n=4 viewsize=200 eye_pt=0,0,50 orientation=0,0,0,1";
        VolScene scene(solids, {region(args)});
        scene.setup();
        EXPECT_EQ(color(scene.shoot(above, kDown)), (std::vector<double>{1, 1, 1}));
        VolScene behind(solids, {region("behind=1 " + args)});
        behind.setup();
        EXPECT_EQ(color(behind.shoot(above, kDown)), px(0, 120, 9));
    }
}

TEST_F(PrjShader, LaterImagesShareTheValuesBeforeThem) {
    CapturedLog log;
    VolScene scene(
        solids, {region(image("a.pix") + " file=" + dir_.path("b.pix") + " orientation=0,0,0,1")});
    EXPECT_EQ(scene.setup(), std::vector<int>{1});
    const size_t a = log.text().find("[" + dir_.path("a.pix") + "]");
    const size_t b = log.text().find("[" + dir_.path("b.pix") + "]");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    EXPECT_LT(b, a);  // the image given last is loaded first
    const double from[3] = {-75, 75, 1000};
    EXPECT_EQ(color(scene.shoot(from, kDown)), px(0, 120, 54));
}

TEST_F(PrjShader, DatabaseObjectsAndParameterFiles) {
    {
        CapturedLog log;
        VolScene scene(solids, {region("obj=pic w=4 n=4 viewsize=200 eye_pt=0,0,500 "
                                       "orientation=0,0,0,1")});
        EXPECT_EQ(scene.setup(), std::vector<int>{1});
        EXPECT_TRUE(log.has("Loading image from a database object [pic]...done.\n")) << log.text();
        const double from[3] = {-75, 75, 1000};
        EXPECT_EQ(color(scene.shoot(from, kDown)), px(0, 120, 33));
    }
    {
        // Automatic: the database first, a file when no object has the name.
        CapturedLog log;
        VolScene scene(solids,
                       {region("image=" + dir_.path("a.pix") +
                               " w=4 n=4 viewsize=200 eye_pt=0,0,500 orientation=0,0,0,1")});
        EXPECT_EQ(scene.setup(), std::vector<int>{1});
        EXPECT_TRUE(log.has("Loading image from auto-determined datasource")) << log.text();
    }
    {
        write_text(dir_.path("params"), image("a.pix", "antialias=0"));
        CapturedLog log;
        VolScene scene(solids, {region(dir_.path("params"))});
        EXPECT_EQ(scene.setup(), std::vector<int>{1});
        EXPECT_TRUE(log.has("Filename: " + dir_.path("params") + "\n")) << log.text();
        EXPECT_EQ(scene.rtip()->rti_prism_trace, 0);
        const double from[3] = {-75, 75, 1000};
        EXPECT_EQ(color(scene.shoot(from, kDown)), px(0, 120, 9));
    }
}

TEST_F(PrjShader, AntialiasTurnsOnPrismTracing) {
    VolScene scene(solids, {region(image("a.pix"))});
    EXPECT_EQ(scene.rtip()->rti_prism_trace, 0);
    scene.setup();
    EXPECT_EQ(scene.rtip()->rti_prism_trace, 1);
}

TEST_F(PrjShader, ShortImagesWarnAndPaintOnlyWhatTheyHold) {
    // 512 x 512 declared, 300 scanlines of data.
    write_bytes(dir_.path("short.pix"), std::vector<unsigned char>(300 * 512 * 3, 200));
    CapturedLog log;
    VolScene scene(solids,
                   {region("file=" + dir_.path("short.pix") +
                           " w=512 n=512 viewsize=200 eye_pt=0,0,500 orientation=0,0,0,1")});
    EXPECT_EQ(scene.setup(), std::vector<int>{1});
    EXPECT_TRUE(log.has("\nWARNING: " + dir_.path("short.pix") +
                        " needs 786432 bytes, file only has 460800\n"))
        << log.text();
    const double low[3] = {0, -90, 1000}, high[3] = {0, 90, 1000};
    EXPECT_EQ(color(scene.shoot(low, kDown)), px(200, 200, 200));
    EXPECT_EQ(color(scene.shoot(high, kDown)), (std::vector<double>{1, 1, 1}));
}

TEST_F(PrjShader, ImageWithoutAViewSizePaintsNothing) {
    // The default view size 0 leaves the image without a plane; setup and hits go on.
    CapturedLog log;
    VolScene scene(solids, {region("file=" + dir_.path("a.pix") + " w=4 n=4 orientation=0,0,0,1")});
    EXPECT_EQ(scene.setup(), std::vector<int>{1});
    const double from[3] = {-75, 75, 1000};
    EXPECT_EQ(color(scene.shoot(from, kDown)), (std::vector<double>{1, 1, 1}));
}

TEST_F(PrjShader, SetupFailuresFallBack) {
    struct Case {
        const char *name;
        std::string args;
        std::string message;
    } cases[] = {
        {"no parameters", "", "ERROR: Null projection shader file or options?\n"},
        {"missing file", image("none.pix"), "could not be loaded [source was file]\n"},
        {"missing object", "obj=nosuch orientation=0,0,0,1",
         "could not be loaded [source was object]\n"},
        {"bad integer", "w=x", "ERROR: Unable to properly parse projection shader parameters\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        VolScene scene(solids, {VolRegion{"r",
                                          {{'u', "box.s"}},
                                          "prj",
                                          c.args.empty() ? nullptr : c.args.c_str(),
                                          0,
                                          nullptr}});
        scene.setup();
        EXPECT_NE(shader_name(scene.region("r")), "prj");
        EXPECT_TRUE(log.has(c.message)) << log.text();
    }
}

TEST_F(PrjShader, DebugPlotIsPrivateToTheUser) {
    InScratch cwd;
    CapturedLog log;
    optical_debug = OPTICAL_DEBUG_SHADE;
    VolScene scene(solids, {region(image("a.pix"))});
    EXPECT_EQ(scene.setup(), std::vector<int>{1});
    optical_debug = 0;
    EXPECT_EQ(file_mode(cwd.path("prj.plot3")), 0600);
}

TEST_F(PrjShader, DebugPlotNeverFollowsALink) {
    InScratch cwd;
    ASSERT_EQ(symlink(cwd.path("target").c_str(), "prj.plot3"), 0);
    EXPECT_DEATH(
        {
            optical_debug = OPTICAL_DEBUG_SHADE;
            VolScene scene(solids, {region(image("a.pix"))});
            scene.setup();
        },
        "ERROR creating plot3 file prj.plot3.*prj shader prj_plfd should be open");
    EXPECT_EQ(file_mode(cwd.path("target")), -1);
}

TEST_F(PrjShader, FatalParameters) {
    struct Case {
        const char *name;
        std::string args, message;
    } cases[] = {
        {"negative width", "w=-1", "w value -1\\(-1\\) < 0.0"},
        {"negative view size", "viewsize=-2", "viewsize value -2\\(-2\\) < 0.0"},
        {"negative perspective", "perspective=-1", "perspective -1 < 0.0"},
        {"wide perspective", "perspective=200", "perspective 200 > 180."},
        {"perspective", "perspective=10", "non-ortho perspective not yet implemented!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(
            {
                VolScene scene(solids, {region(c.args + " " + image("a.pix"))});
                scene.setup();
            },
            c.message);
    }
}

}  // namespace

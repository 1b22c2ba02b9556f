// The sphere-map shaders: spm colours a hit with the cell of a raw sphere map under (u, v);
// points files (u, v, intensity) and takes the brightest point within the ray's footprint.

#include <zn/sphmap.h>

#include "image_fixture.h"

// Declared here so that a test can call the setup directly and see its return code and record
// pointer, which binding through the scene does not show.
extern "C" int points_setup(struct region *rp, struct zu_vls *matparm, void **dpp,
                            const struct mfuncs *mfp, struct rt_i *rtip);

namespace {

void ball(struct rt_wdb *wdbp) {
    const double c[3] = {0, 0, 0};
    EXPECT_EQ(mk_sph(wdbp, "ball.s", c, 10), 0);
}

VolRegion region(const char *shader, const std::string &args) {
    // The static list keeps the argument text alive after the return, since VolRegion is given a
    // bare character pointer. A later push_back can move the strings, so build the scene from one
    // result before calling this again.
    static std::vector<std::string> keep;
    keep.push_back(args);
    return VolRegion{"r", {{'u', "ball.s"}}, shader, keep.back().c_str(), 0, nullptr};
}

struct shadework at_uv(VolScene &scene, double u, double v, double diverge = 0) {
    return render_region(scene.region("r"), scene.rtip(),
                         [&](struct application &ap, struct shadework &sw) {
                             // The callback sets the coordinates and the divergence itself, so a
                             // test picks any (u, v) without working out which ray would hit the
                             // ball there.
                             sw.sw_uv[0] = u;
                             sw.sw_uv[1] = v;
                             ap.a_diverge = diverge;
                         });
}

TEST(SpmShader, CellUnderTheTextureCoordinates) {
    ScratchDir dir;
    // An 8-cell map: cell (row r, column c) holds (40 r, 20 c, 255); the last cell is white.
    zn_spm_map_t *map = zn_spm_init(8, 3);
    ASSERT_NE(map, nullptr);
    std::vector<unsigned char> bytes;
    // Rows differ in length, so the file is written row by row with nx[r] cells of three bytes
    // each and no padding.
    for (int r = 0; r < map->ny; r++)
        for (int c = 0; c < map->nx[r]; c++) {
            const bool last = r == map->ny - 1 && c == map->nx[r] - 1;
            bytes.push_back(last ? 255 : (unsigned char)(40 * r));
            bytes.push_back(last ? 255 : (unsigned char)(20 * c));
            bytes.push_back(255);
        }
    // The sizes are copied out first because zn_spm_free releases the arrays they come from.
    const int ny = map->ny, nx1 = map->nx[1];
    zn_spm_free(map);
    write_bytes(dir.path("map.spm"), bytes);

    VolScene scene(ball, {region("spm", "file=" + dir.path("map.spm") + " w=8")});
    EXPECT_EQ(scene.setup(), std::vector<int>{1});
    EXPECT_EQ(shader_name(scene.region("r")), "spm");
    // v = 0.3 is row 1 of 4; u = 0.5 the middle cell of its row.
    ASSERT_EQ(ny, 4);
    struct shadework sw = at_uv(scene, 0.5, 0.3);
    // 0.3 x 4 = 1.2 truncates to row 1, whose red byte is 40. Bytes are divided by 256, not 255,
    // so full white stays below 1.
    EXPECT_EQ(sw.sw_color[0], 40 / 256.0);
    EXPECT_EQ(sw.sw_color[1], 20 * (int)(0.5 * nx1) / 256.0);
    EXPECT_EQ(sw.sw_color[2], 255 / 256.0);
    // u = v = 1 take the last row and its last cell: white gives 255/256, just under 1.
    sw = at_uv(scene, 1.0, 1.0);
    for (int k = 0; k < 3; k++) EXPECT_EQ(sw.sw_color[k], 255 / 256.0);
}

TEST(SpmShader, UnusableMapsFallBackToTheDefault) {
    ScratchDir dir;
    // Three bytes fill a single cell, far fewer than a map of width 8 needs.
    write_bytes(dir.path("short.spm"), {1, 2, 3});
    struct Case {
        const char *name;
        std::string args;
    } cases[] = {
        {"no file name", "w=8"},
        {"missing file", "file=" + dir.path("none.spm") + " w=8"},
        {"short file", "file=" + dir.path("short.spm") + " w=8"},
        {"width that makes no map", "file=" + dir.path("short.spm") + " w=6"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The capture starts before the scene is built so that it catches the messages of setup,
        // where the fallback to another shader is announced.
        CapturedLog log;
        VolScene scene(ball, {region("spm", c.args)});
        scene.setup();
        EXPECT_NE(shader_name(scene.region("r")), "spm");
        EXPECT_TRUE(log.has("Changing")) << log.text();
    }
}

class PointsShader : public ::testing::Test {
  protected:
    void SetUp() override {
        // Three usable points are followed by lines that are not: no numbers, a lone value, u
        // above 1 and v below 0. Setup still succeeds with them in the file.
        write_text(dir_.path("pts"),
                   "# u v intensity\n"
                   "0.5 0.5 100\n"
                   "0.505 0.502 200\n"
                   "0.9 0.9 255\n"
                   "not a point\n"
                   "0.51\n"
                   "1.5 0.5 255\n"
                   "0.5 -0.25 255\n");
    }
    ScratchDir dir_;
};

// The window reaches the divergence to either side of u and v. Around 0.498 with 0.004 it spans
// 0.494 to 0.502, which takes in the point at u = 0.5 but not the one at 0.505. With both inside,
// the result is the larger intensity, 200, not a sum.
TEST_F(PointsShader, BrightestPointInTheFootprint) {
    VolScene scene(ball, {region("points", "file=" + dir_.path("pts") + " size=64")});
    EXPECT_EQ(scene.setup(), std::vector<int>{1});
    struct Case {
        const char *name;
        double u, v, diverge, grey;
    } cases[] = {
        {"no divergence: an empty window", 0.5, 0.5, 0, 0},
        {"both near points", 0.5, 0.5, 0.01, 200 / 255.0},
        {"only the first", 0.498, 0.499, 0.004, 100 / 255.0},
        {"nothing near", 0.2, 0.2, 0.01, 0},
        {"the corner point", 0.9, 0.9, 0.05, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct shadework sw = at_uv(scene, c.u, c.v, c.diverge);
        for (int k = 0; k < 3; k++) EXPECT_EQ(sw.sw_color[k], c.grey);
        // at_uv sets only u, v and the ray's divergence, so the footprint in the last two slots is
        // filled in during rendering.
        EXPECT_EQ(sw.sw_uv[2], c.diverge);
        EXPECT_EQ(sw.sw_uv[3], c.diverge);
    }
}

TEST_F(PointsShader, DefaultFileIsReadFromTheWorkingFolder) {
    InScratch cwd;
    // The file must exist before setup, which reads it when no file argument is given.
    write_text(cwd.path("points.ascii"), "0.25 0.75 51\n");
    VolScene scene(ball, {region("points", "")});
    EXPECT_EQ(scene.setup(), std::vector<int>{1});
    // A divergence above zero is needed even right on the point, since an empty window gives
    // black. The grey is 51/255 = 0.2.
    struct shadework sw = at_uv(scene, 0.25, 0.75, 0.01);
    EXPECT_EQ(sw.sw_color[0], 51 / 255.0);
}

TEST_F(PointsShader, MissingFileIsReported) {
    // This scene only supplies a region and a ray-trace instance; the setup under test is called
    // by hand below with a file that does not exist.
    VolScene scene(ball, {region("points", "file=" + dir_.path("pts"))}, false);
    ParamText text(("file=" + dir_.path("none")).c_str());
    CapturedLog log;
    void *dp = nullptr;
    EXPECT_EQ(points_setup(scene.region("r"), text.get(), &dp, nullptr, scene.rtip()), -1);
    EXPECT_TRUE(log.has("points_setup: can't open \"" + dir_.path("none") + "\"\n")) << log.text();
    // A failed setup leaves the record pointer null, so the caller has nothing to free.
    EXPECT_EQ(dp, nullptr);
}

}  // namespace

// The solid texture shaders: voxels read from slice files, brick's repeat every width millimetres,
// mbound's and rbound's stretch over the model's and the region's boxes with their axes, and the
// magenta of a texture that could not be read.

#include "image_fixture.h"

namespace {

// A box (0, 0, 0)-(100, 50, 20) and a far corner post that widens the model's box.
void solids(struct rt_wdb *wdbp) {
    const double lo[3] = {0, 0, 0}, hi[3] = {100, 50, 20};
    EXPECT_EQ(mk_rpp(wdbp, "box.s", lo, hi), 0);
    const double plo[3] = {-100, -100, -100}, phi[3] = {-90, -90, -90};
    EXPECT_EQ(mk_rpp(wdbp, "post.s", plo, phi), 0);
}

VolRegion region(const char *shader, const std::string &args) {
    static std::vector<std::string> keep;
    keep.push_back(args);
    return VolRegion{"r", {{'u', "box.s"}}, shader, keep.back().c_str(), 0, nullptr};
}

// A slice of w x h voxels; voxel (c, s) of slice k is (10 c + k, 10 s, 7).
std::vector<unsigned char> slice(int w, int h, int k) {
    return raster(w, h, [k](int c, int s) {
        return std::vector<unsigned char>{(unsigned char)(10 * c + k), (unsigned char)(10 * s), 7};
    });
}

std::vector<double> voxel(double r, double g, double b) {
    return {(r + 0.5) / 255, (g + 0.5) / 255, (b + 0.5) / 255};
}

std::vector<double> color_at(VolScene &scene, double x, double y, double z) {
    struct shadework sw = render_region(scene.region("r"), scene.rtip(),
                                        [&](struct application &, struct shadework &s) {
                                            s.sw_hit.hit_point[0] = x;
                                            s.sw_hit.hit_point[1] = y;
                                            s.sw_hit.hit_point[2] = z;
                                        });
    return {sw.sw_color[0], sw.sw_color[1], sw.sw_color[2]};
}

TEST(StxtShaders, BrickRepeatsTheBlock) {
    InScratch cwd;
    write_bytes(cwd.path("t.0"), slice(4, 4, 0));
    write_bytes(cwd.path("t.1"), slice(4, 4, 1));
    VolScene scene(solids, {region("brick", "file=t w=4 d=2")});
    EXPECT_EQ(scene.setup(), std::vector<int>{1});
    // x = 10 and -10: |x| / 4 has the fraction 0.5, column 1 of 0..3; y = 3: 0.75, scanline 2;
    // z = 1.5: 0.75 of depth 2, slice 0.
    EXPECT_EQ(color_at(scene, 10, 3, 1.5), voxel(10, 20, 7));
    EXPECT_EQ(color_at(scene, -10, 3, 1.5), voxel(10, 20, 7));
    // The texture repeats every 4 mm along x.
    EXPECT_EQ(color_at(scene, 14, 3, 1.5), voxel(10, 20, 7));
}

TEST(StxtShaders, BoundsTakeTheirAxesInTheirOrder) {
    InScratch cwd;
    for (int k = 0; k < 3; k++) write_bytes(cwd.path("v." + std::to_string(k)), slice(5, 4, k));
    const std::string args = "file=v w=5 n=4 d=3";
    // Model box (-100, -100, -100)-(100, 50, 20), region box (0, 0, 0)-(100, 50, 20).
    const double p[3] = {50, 25, 10};
    {
        VolScene scene(solids,
                       {region("mbound", args),
                        VolRegion{"post", {{'u', "post.s"}}, "plastic", nullptr, 0, nullptr}});
        EXPECT_EQ(scene.setup()[0], 1);
        // x: 150 / 201 of 4 is column 2; y: 125 / 151 of 3 is scanline 2; z: 110 / 121 of 2 is 1.
        EXPECT_EQ(color_at(scene, p[0], p[1], p[2]), voxel(21, 20, 7));
    }
    {
        VolScene scene(solids, {region("rbound", args)});
        EXPECT_EQ(scene.setup(), std::vector<int>{1});
        // y: 25 / 51 of 4 is column 1; z: 10 / 21 of 3 is scanline 1; x: 50 / 101 of 2 is 0.
        EXPECT_EQ(color_at(scene, p[0], p[1], p[2]), voxel(10, 10, 7));
    }
}

TEST(StxtShaders, WhiteVoxelAndNarrowFiles) {
    InScratch cwd;
    write_bytes(cwd.path("w.0"), {255, 255, 255, 1, 2, 3});
    VolScene scene(solids, {region("brick", "file=w w=4 n=1 fw=2")});
    EXPECT_EQ(scene.setup(), std::vector<int>{1});
    // A white voxel gives 255.5 / 255, a little above 1.
    EXPECT_EQ(color_at(scene, 0, 0, 0), voxel(255, 255, 255));
    // The file gives 2 of the 4 voxels of a scanline; the others are 0.
    EXPECT_EQ(color_at(scene, 1.5, 0, 0), voxel(1, 2, 3));
    EXPECT_EQ(color_at(scene, 3, 0, 0), voxel(0, 0, 0));
}

TEST(StxtShaders, UnreadableSlicesGiveMagenta) {
    InScratch cwd;
    write_bytes(cwd.path("t.0"), slice(4, 4, 0));
    write_bytes(cwd.path("s.0"), std::vector<unsigned char>(20, 9));
    struct Case {
        const char *name;
        std::string args, message;
    } cases[] = {
        {"missing slice", "file=t w=4 d=2", "stxt_read(t.1):  can't open\n"},
        {"short slice", "file=s w=4", "stxt_read: read error on s.0\n"},
        {"no file", "w=4", "stxt_read(.0):  can't open\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        VolScene scene(solids, {region("brick", c.args)});
        EXPECT_EQ(scene.setup(), std::vector<int>{0});
        EXPECT_TRUE(log.has(c.message)) << log.text();
        EXPECT_EQ(color_at(scene, 1, 2, 3), (std::vector<double>{1, 0, 1}));
    }
}

TEST(StxtShaders, TranspMarksTheRegionButNoHit) {
    InScratch cwd;
    write_bytes(cwd.path("t.0"), slice(4, 4, 0));
    VolScene scene(solids, {region("brick", "file=t w=4 transp=3")});
    EXPECT_EQ(scene.setup(), std::vector<int>{1});
    EXPECT_EQ(scene.region("r")->reg_transmits, 1);
    struct shadework sw = render_region(scene.region("r"), scene.rtip(),
                                        [](struct application &, struct shadework &) {});
    EXPECT_EQ(sw.sw_transmit, 0.0);
    // A region without it keeps its flag.
    VolScene plain(solids, {region("brick", "file=t w=4")});
    plain.setup();
    EXPECT_EQ(plain.region("r")->reg_transmits, 0);
}

TEST(StxtShaders, BadParametersFallBack) {
    CapturedLog log;
    VolScene scene(solids, {region("mbound", "w=x")});
    scene.setup();
    EXPECT_NE(shader_name(scene.region("r")), "mbound");
}

}  // namespace

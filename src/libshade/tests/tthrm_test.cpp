// The tthrm shader: thermal segment files with either width of count, the node a hit picks around
// its segment's axis, the temperature ramp and range, and every fatal case of setup and render.

#include <cstdint>
#include <cstring>

#include "image_fixture.h"

namespace {

constexpr int kSegments = 4;

// Segment j is centred on (100 j, 0, 0) mm; its node k lies 10 mm out at the angle k pi / 4 about
// the z axis, with temperature 100 j + 10 k (node 6, straight towards -y, has 100 j + 60).
std::vector<unsigned char> segments(int n, bool wide_count, float infinite_at = 0) {
    std::vector<unsigned char> out;
    if (wide_count) {
        const int64_t c = n;
        out.insert(out.end(), (const unsigned char *)&c, (const unsigned char *)&c + 8);
    } else {
        const int32_t c = n;
        out.insert(out.end(), (const unsigned char *)&c, (const unsigned char *)&c + 4);
    }
    for (int j = 0; j < n; j++) {
        out.push_back(0);
        out.push_back(0);
        for (int k = 0; k < 8; k++) {
            const float f[4] = {(float)(0.1 * j + 0.01 * cos(k * M_PI / 4)),
                                (float)(0.01 * sin(k * M_PI / 4)), 0.0f, (float)(100 * j + 10 * k)};
            float g[4];
            memcpy(g, f, sizeof(g));
            if (infinite_at != 0 && j == 1 && k == 2) g[1] = infinite_at;
            out.insert(out.end(), (const unsigned char *)g, (const unsigned char *)g + 16);
        }
    }
    return out;
}

// Particles named after their segments, each rooted at its segment's centre, and a sphere.
void particles(struct rt_wdb *wdbp) {
    const double h[3] = {0, 0, 10};
    for (const char *name :
         {"leaf_0", "leaf_1", "leaf_2", "leaf_3", "leaf_", "leaf3", "leaf_7", "leaf_-1"}) {
        const double v[3] = {name[5] >= '0' && name[5] <= '3' ? 100.0 * (name[5] - '0') : 0, 0, 0};
        EXPECT_EQ(mk_particle(wdbp, name, v, h, 5, 5), 0);
    }
    const double far[3] = {0, 0, 30};
    EXPECT_EQ(mk_particle(wdbp, "far_0", far, h, 5, 5), 0);
    const double c[3] = {0, 0, 0};
    EXPECT_EQ(mk_sph(wdbp, "ball_0", c, 5), 0);
}

class TthrmShader : public ::testing::Test {
  protected:
    void TearDown() override { optical_debug = 0; }
    std::string file(const std::vector<unsigned char> &bytes, const char *name = "t.thrm") {
        write_bytes(dir_.path(name), bytes);
        return dir_.path(name);
    }
    // A scene of one tthrm region over the solid, and its shading record at the particle's -y
    // side, 5 mm up.
    static Shot shoot_solid(VolScene &scene, double x) {
        const double from[3] = {x, -100, 5}, dir[3] = {0, 1, 0};
        return scene.shoot(from, dir);
    }
    VolRegion region(const std::string &solid, const std::string &args) {
        keep_.push_back(args);
        return VolRegion{"r", {{'u', solid}}, "tthrm", keep_.back().c_str(), 0, nullptr};
    }
    ScratchDir dir_;
    std::vector<std::string> keep_;
};

TEST_F(TthrmShader, EitherCountWidthGivesTheSegments) {
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "64-bit count" : "32-bit count");
        const std::string f = file(segments(3, wide), wide ? "w.thrm" : "n.thrm");
        VolScene ok(particles, {region("leaf_2", "file=" + f)});
        EXPECT_EQ(ok.setup(), std::vector<int>{1});
        Shot shot = shoot_solid(ok, 200);
        ASSERT_TRUE(shot.hit);
        EXPECT_EQ(shot.sw.sw_temp, 260.0);
        EXPECT_DEATH(
            {
                VolScene scene(particles, {region("leaf_3", "file=" + f)});
                scene.setup();
                shoot_solid(scene, 300);
            },
            "leaf_3.*3 segments.*Choke! ack! gasp! wheeeeeeze.");
    }
}

TEST_F(TthrmShader, NodeTowardsTheHitAndItsColour) {
    const std::string f = file(segments(kSegments, false));
    struct Case {
        const char *name;
        std::string args;
        double temp, color[3];
        const char *log;
    } cases[] = {
        // Range from the file: 0 to 370; node 6 of segment 3 has 360.
        {"computed range",
         "",
         360,
         {360 / 370.0, 360 / 370.0, 360 / 370.0},
         "computed temp min/max on "},
        {"above the range", "l=0 h=240", 360, {1, 0.5, 0.03921568}, "taking user specified on "},
        {"below the range", "l=400 h=480", 360, {0.03921568, 1.5, 1}, "taking user specified on "},
        // Equal bounds of 500 scale by 255 / 500: (360 - 500) x 0.51 = -71.4.
        {"equal bounds", "l=500 h=500", 360, {0.03921568, 0, 1}, "min/max 500/500"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        VolScene scene(particles, {region("leaf_3", "file=" + f + " " + c.args)});
        EXPECT_EQ(scene.setup(), std::vector<int>{1});
        EXPECT_TRUE(log.has(c.log)) << log.text();
        Shot shot = shoot_solid(scene, 300);
        ASSERT_TRUE(shot.hit);
        EXPECT_EQ(shot.sw.sw_temp, c.temp);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(shot.sw.sw_color[k], c.color[k], 1e-6) << k;
    }
    // From +y the node straight towards +y (node 2) is taken.
    VolScene scene(particles, {region("leaf_1", "file=" + f)});
    scene.setup();
    const double from[3] = {100, 100, 5}, dir[3] = {0, -1, 0};
    EXPECT_EQ(scene.shoot(from, dir).sw.sw_temp, 120.0);
}

TEST_F(TthrmShader, FatalCases) {
    const std::string f = file(segments(kSegments, false));
    struct Case {
        const char *name;
        std::string solid, args;
        double z;  // height of the ray
        const char *message;
    } cases[] = {
        {"no file", "leaf_0", "l=1", 5, "Must specify file for tthrm shader on .*r"},
        {"unparsable", "leaf_0", "file", 5, ""},
        {"missing file", "leaf_0", "file=" + dir_.path("none"), 5,
         "Error mapping \".*none\"\n.*shader tthrm: can't get thermal data"},
        {"infinite node", "leaf_0", "file=" + file(segments(2, false, INFINITY), "inf.thrm"), 5,
         "choke, gasp, \\*croak\\*"},
        {"not a particle", "ball_0", "file=" + f, 0, "ball_0 isn't a particle.*Choke! ack!"},
        {"no number", "leaf_", "file=" + f, 5, "leaf_ has nothing after its '_'.*Choke!"},
        {"no underscore", "leaf3", "file=" + f, 5, "leaf3 has no '_'.*Choke!"},
        {"number too large", "leaf_7", "file=" + f, 5, "leaf_7 has segment number 7.*Choke!"},
        {"negative number", "leaf_-1", "file=" + f, 5,
         "tthrm_render: leaf_-1 has a negative segment number\n.*Choke!"},
        {"far from its segment", "far_0", "file=" + f, 35, "centroid is too large: 30 mm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto run = [&]() {
            VolScene scene(particles, {region(c.solid, c.args)});
            scene.setup();
            const double from[3] = {0, -100, c.z};
            const double dir[3] = {0, 1, 0};
            scene.shoot(from, dir);
        };
        EXPECT_DEATH(run(), c.message);
    }
}

}  // namespace

// The render camera: views from the settings (perspective, orthographic, depth of field),
// tiles appended to the result buffer in both pixel formats, rows shared among workers, and
// the normal method as the default on the two-box scene.

#include <cmath>
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <scenery/camera.h>
#include <scenery/mesh.h>
#include <tracer/tie.h>
#include <zu/malloc.h>
#include <zu/parallel.h>

#include "scenery_fixture.h"

namespace {

// A stand-in method: paints the pixel with the colour in its data, records every ray.
struct Recorder {
    fastf_t color[3] = {0, 0, 0};
    // Atomic because the renderer may call the method from several workers at once.
    std::atomic<int> calls{0};
    std::vector<tie_shot_ray_s> rays;  // filled only on one thread
    std::thread::id thread;
};

// Copies the ray only while the vector has reserved room, so push_back never reallocates; with
// nothing reserved no ray is kept. The thread id is taken on the first call alone.
void record_work(render_s *render, tie_instance_s *, tie_shot_ray_s *ray, fastf_t *pixel) {
    auto *rec = static_cast<Recorder *>(render->data);
    if (rec->calls++ == 0) rec->thread = std::this_thread::get_id();
    if (rec->rays.capacity() > rec->rays.size()) rec->rays.push_back(*ray);
    for (int k = 0; k < 3; ++k) pixel[k] = rec->color[k];
}

// The camera keeps a bare pointer, so rec must outlive the renders that use it. keep_rays is the
// room reserved for rays; the default of 0 turns ray recording off.
void install(render_camera_s *camera, Recorder *rec, size_t keep_rays = 0) {
    rec->rays.reserve(keep_rays);
    camera->render.work = record_work;
    camera->render.data = rec;
}

// Fixture with the eye at (0, -10, 0) looking along +y at the origin, one thread and a 256 by 256
// image. The record is cleared before render_camera_init, which fills in defaults on top. View
// settings act through render_camera_prep, so a test that changes one calls it again.
class Camera : public testing::Test {
  protected:
    void SetUp() override {
        memset(&camera_, 0, sizeof(camera_));
        render_camera_init(&camera_, 1);
        camera_.eye[1] = -10;
        camera_.field_of_view = 20;
        camera_.width = camera_.height = 256;
        render_camera_prep(&camera_);
    }
    void TearDown() override {
        render_camera_free(&camera_);
        zu_free(buffer_.bytes, "tienet buffer size");
    }
    // Appends one tile and returns a pointer to its first byte, the 12-byte header; callers add 12
    // to reach the pixels. The next call may move the buffer, so read the result before rendering
    // again.
    const uint8_t *render(uint16_t x0, uint16_t y0, uint16_t columns, uint16_t rows, uint16_t format,
                          tie_instance_s *tie = nullptr) {
        render_camera_tile_s tile = {x0, y0, columns, rows, format, 0};
        const uint32_t before = buffer_.used;
        render_camera_render(&camera_, tie ? tie : &empty_, &tile, &buffer_);
        return buffer_.bytes + before;
    }

    render_camera_s camera_;
    tienet_buffer_s buffer_{nullptr, 0, 0};
    // An all-zero engine is enough for the tests using Recorder, which never shoots a ray into it.
    tie_instance_s empty_{};
};

TEST_F(Camera, InitialisationDefaults) {
    EXPECT_EQ(camera_.type, 0);
    EXPECT_EQ(camera_.view_count, 1);
    EXPECT_EQ(camera_.thread_count, 1);
    EXPECT_EQ(camera_.spare, 8u);
    EXPECT_DOUBLE_EQ(camera_.aspect, 1.0);
    render_camera_s all;
    memset(&all, 0, sizeof(all));
    // A thread count of 0 is replaced at initialisation by the number of available processors.
    render_camera_init(&all, 0);
    EXPECT_EQ(all.thread_count, static_cast<uint8_t>(zu_avail_cpus()));
    render_camera_free(&all);
}

TEST_F(Camera, TileSizesPerFormat) {
    struct Case {
        uint16_t format;
        uint32_t appended;
    };
    // The tile has 4 * 2 = 8 pixels. Format 0 stores 3 bytes each, 24 in all; format 1 stores four
    // doubles each, 8 * 32 = 256. Format 2 appends nothing, not even the header, and the method is
    // not called.
    for (const Case &c : {Case{0, 12 + 24}, Case{1, 12 + 256}, Case{2, 0}}) {
        SCOPED_TRACE(c.format);
        Recorder rec;
        install(&camera_, &rec);
        const uint32_t before = buffer_.used;
        render(10, 20, 4, 2, c.format);
        EXPECT_EQ(buffer_.used - before, c.appended);
        // The buffer grows to exactly the size needed, with no slack.
        EXPECT_EQ(buffer_.capacity, buffer_.used);
        EXPECT_EQ(rec.calls, c.appended ? 8 : 0);
        if (c.appended) {
            // The header is a copy of the tile record.
            render_camera_tile_s header;
            memcpy(&header, buffer_.bytes + before, sizeof(header));
            EXPECT_EQ(header.x0, 10);
            EXPECT_EQ(header.y0, 20);
            EXPECT_EQ(header.columns, 4);
            EXPECT_EQ(header.rows, 2);
            EXPECT_EQ(header.format, c.format);
        }
    }
}

TEST_F(Camera, PixelStorage) {
    Recorder rec;
    rec.color[0] = 1.7;
    rec.color[1] = 0.5;
    rec.color[2] = -0.2;
    install(&camera_, &rec);
    const uint8_t *bytes = render(0, 0, 1, 1, 0) + 12;
    // Clamped above only: a negative value keeps the low eight bits of its truncation.
    EXPECT_EQ(bytes[0], 255);
    // 0.5 * 255 = 127.5, truncated and not rounded.
    EXPECT_EQ(bytes[1], 127);
    // -0.2 * 255 = -51, whose low eight bits are 256 - 51 = 205.
    EXPECT_EQ(bytes[2], static_cast<uint8_t>(-51));
    // The wide format keeps values unclamped and adds a fourth double, 1.0, to each pixel.
    const uint8_t *wide = render(0, 0, 1, 1, 1) + 12;
    double values[4];
    memcpy(values, wide, sizeof(values));
    EXPECT_DOUBLE_EQ(values[0], 1.7);
    EXPECT_DOUBLE_EQ(values[1], 0.5);
    EXPECT_DOUBLE_EQ(values[2], -0.2);
    EXPECT_DOUBLE_EQ(values[3], 1.0);

    // Not a number and minus infinity are stored as 0 in the byte format.
    rec.color[0] = std::nan("");
    rec.color[1] = -INFINITY;
    rec.color[2] = INFINITY;
    bytes = render(0, 0, 1, 1, 0) + 12;
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 255);
}

TEST_F(Camera, PerspectiveRaysRunRightAndDown) {
    Recorder rec;
    install(&camera_, &rec, 4);
    render(0, 0, 2, 1, 1);
    render(0, 255, 1, 1, 1);
    ASSERT_EQ(rec.rays.size(), 3u);
    // The top-left ray leans towards -x and +z; x grows towards +x, y towards -z.
    const tie_shot_ray_s &tl = rec.rays[0];
    // field_of_view is the angle from the axis to the image edge, not the full opening. The corner
    // direction is (-s, c, s) over its length: s = 0.342, c = 0.940 and len = 1.057 give about
    // (-0.324, 0.889, 0.324). Pixel (0, 0) looks through the corner itself, not through a pixel
    // centre.
    const double s = sin(20 * M_PI / 180), c = cos(20 * M_PI / 180);
    const double len = sqrt(2 * s * s + c * c);
    EXPECT_NEAR(tl.dir[0], -s / len, 1e-12);
    EXPECT_NEAR(tl.dir[1], c / len, 1e-12);
    EXPECT_NEAR(tl.dir[2], s / len, 1e-12);
    EXPECT_EQ(tl.level, 0);
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(tl.origin[k], camera_.eye[k]);
    EXPECT_GT(rec.rays[1].dir[0], tl.dir[0]);
    EXPECT_LT(rec.rays[2].dir[2], 0.0);
    EXPECT_NEAR(sqrt(rec.rays[2].dir[0] * rec.rays[2].dir[0] + rec.rays[2].dir[1] * rec.rays[2].dir[1] +
                     rec.rays[2].dir[2] * rec.rays[2].dir[2]),
                1.0, 1e-12);
}

TEST_F(Camera, TiltRollsTheImage) {
    camera_.tilt = 90;
    render_camera_prep(&camera_);
    // Rolled a quarter turn: image up is +x, and the image's x runs towards -z.
    const render_camera_view_s &v = camera_.views[0];
    EXPECT_GT(v.corner[0], 0.0);
    EXPECT_GT(v.corner[2], 0.0);
    EXPECT_NEAR(v.pixel_dx[0], 0.0, 1e-12);
    EXPECT_LT(v.pixel_dx[2], 0.0);
    EXPECT_LT(v.pixel_dy[0], 0.0);
}

TEST_F(Camera, OrthographicRaysShareOneDirection) {
    camera_.type = 1;
    camera_.grid_height = 2;
    camera_.width = camera_.height = 2;
    render_camera_prep(&camera_);
    Recorder rec;
    install(&camera_, &rec, 4);
    // The single worker makes the order of the recorded rays predictable.
    render(0, 0, 2, 2, 0);
    ASSERT_EQ(rec.rays.size(), 4u);
    // Row by row from the top-left corner (-1, -10, 1), one unit per pixel.
    const double expect[4][3] = {{-1, -10, 1}, {0, -10, 1}, {-1, -10, 0}, {0, -10, 0}};
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(rec.rays[i].origin[k], expect[i][k], 1e-12) << i;
        EXPECT_DOUBLE_EQ(rec.rays[i].dir[0], 0.0);
        EXPECT_DOUBLE_EQ(rec.rays[i].dir[1], 1.0);
        EXPECT_DOUBLE_EQ(rec.rays[i].dir[2], 0.0);
    }
}

TEST_F(Camera, DepthOfFieldAveragesOverEyes) {
    camera_.depth_of_field = 5;
    render_camera_prep(&camera_);
    // 169 views are a 13 by 13 grid of eyes.
    ASSERT_EQ(camera_.view_count, 169);
    // b points from the focus to the eye; u is +z and r is -x.
    const double ca = cos(5 * M_PI / 180), sa = sin(5 * M_PI / 180);
    auto unit = [](double x, double y, double z, double *out) {
        const double m = sqrt(x * x + y * y + z * z);
        out[0] = x / m;
        out[1] = y / m;
        out[2] = z / m;
    };
    // Three corners of the eye grid, each 5 degrees off b along u and r. The fourth completes the
    // parallelogram as k3 + k2 - k1. Normalising and scaling by 10, the eye's distance, keeps the
    // eyes on a sphere about the focus.
    double k1[3], k2[3], k3[3], last[3];
    unit(-sa, -ca, sa, k1);
    unit(-sa, -ca, -sa, k2);
    unit(sa, -ca, sa, k3);
    unit(k3[0] + k2[0] - k1[0], k3[1] + k2[1] - k1[1], k3[2] + k2[2] - k1[2], last);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(camera_.views[0].origin[k], 10 * k1[k], 1e-9);
        EXPECT_NEAR(camera_.views[168].origin[k], 10 * last[k], 1e-9);
    }

    Recorder rec;
    rec.color[0] = 0.5;
    install(&camera_, &rec);
    const uint8_t *wide = render(3, 3, 1, 1, 1) + 12;
    // One pixel costs one call per view. The result is the mean: a plain sum would give 169 * 0.5
    // = 84.5.
    EXPECT_EQ(rec.calls, 169);
    double values[4];
    memcpy(values, wide, sizeof(values));
    EXPECT_NEAR(values[0], 0.5, 1e-12);

    // Back without depth of field, the 169 views stay and view 0 is refreshed.
    camera_.depth_of_field = 0;
    render_camera_prep(&camera_);
    EXPECT_EQ(camera_.view_count, 169);
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(camera_.views[0].origin[k], camera_.eye[k]);
}

TEST_F(Camera, OneThreadRendersInTheCallingThread) {
    Recorder rec;
    install(&camera_, &rec);
    render(0, 0, 3, 3, 0);
    EXPECT_EQ(rec.thread, std::this_thread::get_id());
}

// Adds a real scene loaded from a scratch database. load_g also prepares the engine, so tests can
// render at once. The triangles carry the meshes as user pointers, so nothing may be rendered
// after the mesh list is released.
class TwoBoxes : public Camera {
  protected:
    void SetUp() override {
        Camera::SetUp();
        path_ = scenery_test::scratch_path("camera.g");
        ASSERT_TRUE(scenery_test::write_two_boxes(path_));
        const char *names[2] = {"red.r", "green.r"};
        ASSERT_EQ(load_g(&tie_, path_.c_str(), 2, names, &meshes_), 0);
    }
    void TearDown() override {
        // A null list is accepted, which covers a SetUp that stopped before the load.
        meslo_free_meshes(meshes_);
        tie_free_double(&tie_);
        unlink(path_.c_str());
        Camera::TearDown();
    }
    std::string path_;
    tie_instance_s tie_{};
    meslo_mesh_s *meshes_ = nullptr;
};

TEST_F(TwoBoxes, NormalIsTheDefaultMethod) {
    const uint8_t *px = render(0, 0, 256, 256, 0, &tie_) + 12;
    // Three bytes per pixel, rows of 256: (90, 128) starts at byte 3 * (256 * 128 + 90) = 98574.
    auto at = [&](int x, int y) { return px + 3 * (256 * y + x); };
    for (int x : {90, 165}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(at(x, 128)[0], 127);
        EXPECT_EQ(at(x, 128)[1], 0);
        EXPECT_EQ(at(x, 128)[2], 127);
    }
    EXPECT_EQ(at(0, 0)[0], 0);
    // The background (0, 0.05, 0.15) times 255 is 12.75 and 38.25 in green and blue, truncated to
    // 12 and 38.
    EXPECT_EQ(at(0, 0)[1], 12);
    EXPECT_EQ(at(0, 0)[2], 38);
    EXPECT_EQ(camera_.render.tie, &tie_);
}

TEST_F(TwoBoxes, FlatShowsTheMeshColours) {
    ASSERT_EQ(render_shader_init(&camera_.render, "flat", nullptr), 0);
    // Set after initialisation, so the 0 is not replaced by a processor count there and reaches
    // the render as it is.
    camera_.thread_count = 0;
    const uint8_t *px = render(0, 0, 256, 256, 0, &tie_) + 12;
    auto at = [&](int x, int y) { return std::vector<int>(px + 3 * (256 * y + x), px + 3 * (256 * y + x) + 3); };
    // The loader divides a BoT region's colour bytes by 256, so full red is 255 / 256 * 255 =
    // 254.004, stored as 254. A region that goes through the evaluation takes its colour from the
    // tree state unscaled and can reach 255, as green does.
    EXPECT_EQ(at(90, 128), (std::vector<int>{254, 0, 0}));
    EXPECT_EQ(at(165, 128), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(at(0, 0), (std::vector<int>{0, 12, 38}));
}

TEST_F(TwoBoxes, PictureDoesNotDependOnTheThreadCount) {
    // The wide format compares the doubles bit for bit; bytes could hide small differences.
    render(0, 0, 256, 256, 1, &tie_);
    const std::vector<uint8_t> one(buffer_.bytes, buffer_.bytes + buffer_.used);
    // Rewinds the buffer so the second picture overwrites the first, which is why the first was
    // copied out.
    buffer_.used = 0;
    camera_.thread_count = 4;
    render(0, 0, 256, 256, 1, &tie_);
    const std::vector<uint8_t> four(buffer_.bytes, buffer_.bytes + buffer_.used);
    EXPECT_EQ(one, four);
}

}  // namespace

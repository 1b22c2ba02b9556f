// The cut and spall methods on a hand-built scene, and shot lines through it.

#include <gtest/gtest.h>
#include <string.h>

#include <array>
#include <string>
#include <vector>

#include <scenery/camera.h>
#include <scenery/cut.h>
#include <scenery/mesh.h>
#include <zu/malloc.h>

namespace {

using Tri = std::array<std::array<double, 3>, 3>;

// Walls as pairs of triangles, each wall with the mesh given.
class Scene {
  public:
    explicit Scene(size_t meshes) : meshes_(meshes), attrs_(meshes) {
        for (size_t i = 0; i < meshes; ++i) {
            memset(&meshes_[i], 0, sizeof(meslo_mesh_s));
            meshes_[i].attributes = &attrs_[i];
            attrs_[i] = {};
            snprintf(meshes_[i].name, sizeof(meshes_[i].name), "%c", static_cast<char>('A' + i));
        }
        tie_init_double(&tie, 16, TIE_KDTREE_MIDPOINT);
    }
    ~Scene() { tie_free_double(&tie); }
    // A square wall x = at (normal along x), 4 wide, about the x axis.
    void wall_x(size_t mesh, double at) {
        push(mesh, {{{at, -2, -2}, {at, 2, -2}, {at, 2, 2}}});
        push(mesh, {{{at, -2, -2}, {at, 2, 2}, {at, -2, 2}}});
    }
    // A wall y = at, 20 wide in x.
    void wall_y(size_t mesh, double at) {
        push(mesh, {{{-10, at, -5}, {10, at, -5}, {10, at, 5}}});
        push(mesh, {{{-10, at, -5}, {10, at, 5}, {-10, at, 5}}});
    }
    void prep() { tie_prep_double(&tie); }
    meslo_mesh_s &mesh(size_t i) { return meshes_[i]; }
    tie_instance_s tie{};

  private:
    void push(size_t mesh, const Tri &t) {
        double v[3][3];
        double *pv[3] = {v[0], v[1], v[2]};
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c) v[k][c] = t[k][c];
        tie_push_double(&tie, pv, 1, &meshes_[mesh], 0);
    }
    std::vector<meslo_mesh_s> meshes_;
    std::vector<meslo_mesh_attributes_s> attrs_;
};

std::array<double, 3> shade(render_s &render, Scene &scene, std::array<double, 3> origin,
                            std::array<double, 3> dir) {
    tie_shot_ray_s ray{};
    for (int k = 0; k < 3; ++k) {
        ray.origin[k] = origin[k];
        ray.dir[k] = dir[k];
    }
    fastf_t pixel[3] = {0.0, 0.05, 0.15};
    render.work(&render, &scene.tie, &ray, pixel);
    return {pixel[0], pixel[1], pixel[2]};
}

void expect_colour(const std::array<double, 3> &got, double r, double g, double b) {
    EXPECT_NEAR(got[0], r, 1e-9);
    EXPECT_NEAR(got[1], g, 1e-9);
    EXPECT_NEAR(got[2], b, 1e-9);
}

class Cut : public testing::Test {
  protected:
    void SetUp() override {
        memset(&camera_, 0, sizeof(camera_));
        render_camera_init(&camera_, 1);
        // A: a wall behind the plane y = 0; B: a wall across the cut ray at x = 5.
        scene_.wall_y(0, 3);
        scene_.wall_x(1, 5);
        scene_.prep();
        camera_.render.tie = &scene_.tie;
    }
    void TearDown() override {
        if (camera_.render.free) camera_.render.free(&camera_.render);
        render_camera_free(&camera_);
    }
    render_camera_s camera_;
    Scene scene_{2};
};

TEST_F(Cut, FlagsTheCutRayAndShowsWhatLiesBehindThePlane) {
    ASSERT_EQ(render_shader_init(&camera_.render, "cut", "#(0 0 0) #(2 0 0)"), 0);
    auto *cut = static_cast<render_cut_t *>(camera_.render.data);
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(cut->ray_dir[k], k == 0 ? 1.0 : 0.0);
        EXPECT_DOUBLE_EQ(cut->plane[k], k == 1 ? -1.0 : 0.0);
    }
    EXPECT_DOUBLE_EQ(cut->plane_offset, 0.0);
    EXPECT_EQ(scene_.mesh(0).flags, 0u);
    EXPECT_EQ(scene_.mesh(1).flags, MESLO_MESH_FLAG_CUT);

    render_s &r = camera_.render;
    // The marker strip along the cut ray.
    expect_colour(shade(r, scene_, {2, -10, 0}, {0, 1, 0}), 0.0, 0.0, 1.0);
    // Unflagged A head-on from the plane; the ray's origin moves onto y = 0.
    tie_shot_ray_s ray{};
    ray.origin[0] = 2;
    ray.origin[1] = -10;
    ray.origin[2] = 1;
    ray.dir[1] = 1;
    fastf_t pixel[3] = {0.0, 0.05, 0.15};
    r.work(&r, &scene_.tie, &ray, pixel);
    EXPECT_NEAR(pixel[0], 0.82, 1e-9);
    EXPECT_NEAR(pixel[1], 0.82, 1e-9);
    EXPECT_NEAR(pixel[2], 0.73, 1e-9);
    EXPECT_NEAR(ray.origin[1], 0.0, 1e-12);
    // Flagged, the same surface turns red.
    scene_.mesh(0).flags = MESLO_MESH_FLAG_CUT;
    expect_colour(shade(r, scene_, {2, -10, 1}, {0, 1, 0}), 0.91, 0.28, 0.28);
    // The plane behind the ray leaves the background.
    expect_colour(shade(r, scene_, {2, -10, 1}, {0, -1, 0}), 0.0, 0.05, 0.15);
}

TEST_F(Cut, RayParallelToThePlaneLeavesThePixel) {
    // Plane normal (0.8, -0.6, 0); the camera ray runs beside the plane, never meeting it.
    ASSERT_EQ(render_shader_init(&camera_.render, "cut", "#(0 0 0) #(3 4 0)"), 0);
    tie_shot_ray_s ray{};
    ray.origin[1] = 5;
    ray.origin[2] = 1;
    ray.dir[0] = 0.6;
    ray.dir[1] = 0.8;
    fastf_t pixel[3] = {0.0, 0.05, 0.15};
    camera_.render.work(&camera_.render, &scene_.tie, &ray, pixel);
    EXPECT_EQ(pixel[0], 0.0);
    EXPECT_EQ(pixel[1], 0.05);
    EXPECT_EQ(pixel[2], 0.15);
    // The ray is not moved off to infinity.
    EXPECT_EQ(ray.origin[0], 0.0);
    EXPECT_EQ(ray.origin[1], 5.0);
}

TEST_F(Cut, SpallShadesByTheMeshColour) {
    ASSERT_EQ(render_shader_init(&camera_.render, "spall", "(0 0 0) (1 0 0) 10"), 0);
    auto *spall = static_cast<render_spall_s *>(camera_.render.data);
    EXPECT_DOUBLE_EQ(spall->plane[1], -1.0);
    EXPECT_EQ(scene_.mesh(1).flags, 0u);
    for (int k = 0; k < 3; ++k) scene_.mesh(0).attributes->color[k] = 1.0;
    render_s &r = camera_.render;
    expect_colour(shade(r, scene_, {2, -10, 1}, {0, 1, 0}), 0.35, 0.4, 0.5);
    scene_.mesh(0).flags = 1;
    expect_colour(shade(r, scene_, {2, -10, 1}, {0, 1, 0}), 0.55, 0.25, 0.35);
    expect_colour(shade(r, scene_, {2, -10, 1}, {0, -1, 0}), 0.0, 0.05, 0.15);
}

TEST_F(Cut, IncompleteParametersAreRefused) {
    struct Case {
        const char *method;
        const char *params;
    };
    for (const Case &c : {Case{"cut", nullptr}, Case{"cut", "#(0 0 0) #(2 0)"}, Case{"spall", nullptr},
                          Case{"spall", "(0 0 0) (1 0 0)"}}) {
        SCOPED_TRACE(std::string(c.method) + " " + (c.params ? c.params : "(none)"));
        ASSERT_EQ(render_shader_init(&camera_.render, "grid", nullptr), 0);
        const render_work_fn grid = camera_.render.work;
        render_shader_init(&camera_.render, c.method, c.params);
        EXPECT_EQ(camera_.render.work, grid);
        EXPECT_EQ(camera_.render.data, nullptr);
    }
    EXPECT_EQ(scene_.mesh(1).flags, 0u);
}

TEST(ShotLine, ListsMeshesWithTheirThicknesses) {
    // A from 4 to 6.25, B from 9 to 16, C entered at 20 and never left.
    Scene scene(3);
    scene.wall_x(0, 4);
    scene.wall_x(0, 6.25);
    scene.wall_x(1, 9);
    scene.wall_x(1, 16);
    scene.wall_x(2, 20);
    scene.prep();
    tie_shot_ray_s ray{};
    ray.origin[1] = 0.5;
    ray.origin[2] = 0.25;
    ray.dir[0] = 1;
    void *buffer = nullptr;
    uint32_t length = 0;
    render_util_shotline_list(&scene.tie, &ray, &buffer, &length);
    ASSERT_EQ(length, 28u + 3 * (1 + 2 + 8));
    const auto *bytes = static_cast<const uint8_t *>(buffer);
    double in[3];
    memcpy(in, bytes, sizeof(in));
    EXPECT_NEAR(in[0], 4.0, 1e-9);
    // The engine turns zero direction components into its tolerance.
    EXPECT_NEAR(in[1], 0.5, 1e-9);
    EXPECT_NEAR(in[2], 0.25, 1e-9);
    uint32_t count;
    memcpy(&count, bytes + 24, 4);
    EXPECT_EQ(count, 3u);
    const double want[3] = {0.5, 1.0, 20.0};
    size_t at = 28;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bytes[at], 2);
        EXPECT_EQ(bytes[at + 1], 'A' + i);
        EXPECT_EQ(bytes[at + 2], 0);
        double value;
        memcpy(&value, bytes + at + 3, 8);
        EXPECT_NEAR(value, want[i], 1e-9);
        at += 11;
    }

    // A ray that meets nothing: the entry point (0, 0, 0) and no segment, in the same buffer.
    ray.dir[0] = -1;
    render_util_shotline_list(&scene.tie, &ray, &buffer, &length);
    ASSERT_EQ(length, 28u);
    bytes = static_cast<const uint8_t *>(buffer);
    memcpy(in, bytes, sizeof(in));
    memcpy(&count, bytes + 24, 4);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(in[0], 0.0);
    EXPECT_EQ(in[1], 0.0);
    EXPECT_EQ(in[2], 0.0);
    zu_free(buffer, "shot line");
}

}  // namespace

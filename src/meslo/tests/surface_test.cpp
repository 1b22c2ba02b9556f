// Surface render methods on small hand-built engines: what each method makes of a hit, of a
// miss, and of surfaces passed on the way.

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <array>
#include <string>
#include <vector>

#include <scenery/camera.h>
#include <scenery/mesh.h>
#include <scenery/texture.h>
#include <tracer/tie.h>

namespace {

using Tri = std::array<std::array<double, 3>, 3>;

// An engine of triangles, each with its own mesh.
class Scene {
  public:
    explicit Scene(const std::vector<Tri> &tris) : meshes_(tris.size()), attrs_(tris.size()) {
        tie_init_double(&tie, static_cast<uint32_t>(tris.size()), TIE_KDTREE_MIDPOINT);
        for (size_t i = 0; i < tris.size(); ++i) {
            memset(&meshes_[i], 0, sizeof(meslo_mesh_s));
            meshes_[i].attributes = &attrs_[i];
            attrs_[i] = {};
            double v[3][3];
            double *pv[3] = {v[0], v[1], v[2]};
            for (int k = 0; k < 3; ++k)
                for (int c = 0; c < 3; ++c) v[k][c] = tris[i][k][c];
            tie_push_double(&tie, pv, 1, &meshes_[i], 0);
        }
        tie_prep_double(&tie);
    }
    ~Scene() { tie_free_double(&tie); }
    meslo_mesh_s &mesh(size_t i) { return meshes_[i]; }

    tie_instance_s tie{};

  private:
    std::vector<meslo_mesh_s> meshes_;
    std::vector<meslo_mesh_attributes_s> attrs_;
};

// A large triangle in the plane z = h, wound so that its stored normal is +z.
Tri floor_at(double h) { return {{{-10, -10, h}, {10, -10, h}, {0, 10, h}}}; }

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

class Surface : public testing::Test {
  protected:
    void SetUp() override {
        memset(&camera_, 0, sizeof(camera_));
        render_camera_init(&camera_, 1);
    }
    void TearDown() override {
        if (camera_.render.free) camera_.render.free(&camera_.render);
        render_camera_free(&camera_);
    }
    render_s &use(const char *name, const char *params = nullptr) {
        // The method in place gives up its data first, as a renderer switching methods does.
        if (camera_.render.free && camera_.render.data) camera_.render.free(&camera_.render);
        EXPECT_EQ(render_shader_init(&camera_.render, name, params), 0);
        return camera_.render;
    }
    render_camera_s camera_;
};

TEST_F(Surface, ComponentShowsFlaggedMeshesThroughOthers) {
    Scene scene(std::vector<Tri>{floor_at(1), floor_at(2), floor_at(3)});
    render_s &r = use("component");
    const std::array<double, 3> up = {0, 0, 1}, from = {0.5, 0.5, 0};
    // Two unflagged surfaces, then a third: nothing flagged lightens the background.
    expect_colour(shade(r, scene, from, up), 0.2, 0.25, 0.35);
    // A mesh flagged 3 behind an unflagged one, head-on.
    scene.mesh(1).flags = 3;
    expect_colour(shade(r, scene, from, up), 0.64, 0.16, 0.64);
    scene.mesh(1).flags = MESLO_MESH_FLAG_CUT;
    expect_colour(shade(r, scene, from, up), 0.64, 0.16, 0.16);
    // A ray that passes nothing keeps the background.
    expect_colour(shade(r, scene, from, {0, 0, -1}), 0.0, 0.05, 0.15);
}

TEST_F(Surface, DepthCountsKdTreeSteps) {
    Scene scene(std::vector<Tri>{floor_at(0), {{{20, 20, 5}, {21, 20, 5}, {20, 21, 5}}}});
    render_s &r = use("depth");
    tie_shot_ray_s ray{};
    ray.origin[0] = 0.5;
    ray.origin[2] = 3;
    ray.dir[2] = -1;
    fastf_t pixel[3] = {0.0, 0.05, 0.15};
    r.work(&r, &scene.tie, &ray, pixel);
    EXPECT_DOUBLE_EQ(pixel[0], ray.nodes_visited * 0.0075);
    EXPECT_DOUBLE_EQ(pixel[1], 0.05);
    EXPECT_DOUBLE_EQ(pixel[2], 0.15);
    // A ray far from the engine's box keeps the whole background.
    expect_colour(shade(r, scene, {100, 100, 100}, {0, 0, 1}), 0.0, 0.05, 0.15);
}

TEST_F(Surface, GridLines) {
    Scene scene(std::vector<Tri>{floor_at(0)});
    render_s &r = use("grid");
    struct Case {
        double x, y, grey;
    };
    for (const Case &c : {Case{0.21, 0.5, 0.91}, Case{0.25, 0.5, 0.19}, Case{0.33, 0.41, 0.91}}) {
        SCOPED_TRACE(c.x);
        const auto got = shade(r, scene, {c.x, c.y, 2}, {0, 0, -1});
        expect_colour(got, c.grey, c.grey, c.grey);
    }
}

TEST_F(Surface, NormalUsesTheStoredNormal) {
    // Wound clockwise from above: the stored normal is -z.
    Scene scene(std::vector<Tri>{{{{-10, -10, 0}, {0, 10, 0}, {10, -10, 0}}}});
    render_s &r = use("normal");
    expect_colour(shade(r, scene, {0, 0, -2}, {0, 0, 1}), 0.5, 0.5, 0.0);
    expect_colour(shade(r, scene, {0, 0, 2}, {0, 0, -1}), 0.5, 0.5, 0.0);
}

struct Painted {
    meslo_mesh_s *mesh = nullptr;
    int calls = 0;
};

void paint_blue(texture_s *texture, meslo_mesh_s *mesh, tie_shot_ray_s *, tie_hit_s *, fastf_t *pixel) {
    auto *p = static_cast<Painted *>(texture->data);
    p->mesh = mesh;
    ++p->calls;
    pixel[2] = 0.9;
}

TEST_F(Surface, FlatAndPhongTakeTheMeshColourAndTexture) {
    Scene scene(std::vector<Tri>{floor_at(0)});
    scene.mesh(0).attributes->color[0] = 0.6;
    scene.mesh(0).attributes->color[1] = 0.4;
    scene.mesh(0).attributes->color[2] = 0.2;
    expect_colour(shade(use("flat"), scene, {0, 0, 2}, {0, 0, -1}), 0.6, 0.4, 0.2);
    // Head-on phong keeps the colour; at 60 degrees it halves.
    expect_colour(shade(use("phong"), scene, {0, 0, 2}, {0, 0, -1}), 0.6, 0.4, 0.2);
    const double s = sqrt(3.0) / 2;
    expect_colour(shade(use("phong"), scene, {-s, 0, 0.5}, {s, 0, -0.5}), 0.3, 0.2, 0.1);

    Painted painted;
    texture_s texture = {nullptr, paint_blue, &painted};
    scene.mesh(0).texture = &texture;
    expect_colour(shade(use("flat"), scene, {0, 0, 2}, {0, 0, -1}), 0.6, 0.4, 0.9);
    expect_colour(shade(use("phong"), scene, {-s, 0, 0.5}, {s, 0, -0.5}), 0.3, 0.2, 0.45);
    EXPECT_EQ(painted.calls, 2);
    EXPECT_EQ(painted.mesh, &scene.mesh(0));
}

TEST_F(Surface, FlosMarksWhatTheViewpointSees) {
    // The floor, and a roof piece at z = 1 between the viewpoint (0, 0, 3) and (2, 0, 0).
    Scene scene(std::vector<Tri>{floor_at(0), {{{0.5, -1, 1}, {1.7, -1, 1}, {1.7, 1, 1}}}});
    const std::array<double, 3> down = {0, 0, -1};
    render_s &seen = use("flos", "#(2 0 3)");
    expect_colour(shade(seen, scene, {2, 0, 2}, down), 1.0, 0.0, 0.0);
    // Switching methods releases the viewpoint record.
    seen.free(&seen);
    EXPECT_EQ(seen.data, nullptr);
    render_s &hidden = use("flos", "#(0 0 3)");
    expect_colour(shade(hidden, scene, {2, 0, 2}, down), 0.0, 0.5, 0.0);
    // Both scaled by (1 + e . n) / 2: at 60 degrees, seen from further back on the same line.
    const double s = sqrt(3.0) / 2;
    char back[64];
    snprintf(back, sizeof(back), "#(%.17g 0 1)", -3 - 2 * s);
    expect_colour(shade(use("flos", back), scene, {-3 - s, 0, 0.5}, {s, 0, -0.5}), 0.75, 0.0, 0.0);
    expect_colour(shade(use("flos", "#(0 0 3)"), scene, {2 - s, 0, 0.5}, {s, 0, -0.5}), 0.0, 0.375, 0.0);
}

TEST_F(Surface, MethodsNeedingAParameterRefuseWithoutOne) {
    struct Case {
        const char *method;
        const char *params;
    };
    for (const Case &c : {Case{"flos", nullptr}, Case{"flos", "#(1 2)"}, Case{"flos", "#(1 x 3)"},
                          Case{"surfel", nullptr}}) {
        SCOPED_TRACE(std::string(c.method) + " " + (c.params ? c.params : "(none)"));
        ASSERT_EQ(render_shader_init(&camera_.render, "grid", nullptr), 0);
        const render_work_fn grid = camera_.render.work;
        render_shader_init(&camera_.render, c.method, c.params);
        EXPECT_EQ(camera_.render.work, grid);
        EXPECT_EQ(camera_.render.data, nullptr);
    }
}

TEST_F(Surface, SurfelPaintsHitsGreyAndReleasesItsState) {
    Scene scene(std::vector<Tri>{floor_at(0)});
    render_s &r = use("surfel", "");
    ASSERT_NE(r.data, nullptr);
    EXPECT_EQ(static_cast<render_surfel_t *>(r.data)->num, 0u);
    expect_colour(shade(r, scene, {0, 0, 2}, {0, 0, -1}), 0.8, 0.8, 0.8);
    expect_colour(shade(r, scene, {0, 0, 2}, {0, 0, 1}), 0.0, 0.05, 0.15);
    r.free(&r);
    EXPECT_EQ(r.data, nullptr);
}

TEST_F(Surface, NamesMatchOnTheirFirstEightCharacters) {
    render_s r{};
    ASSERT_EQ(render_shader_init(&r, "componentX", nullptr), 0);
    EXPECT_STREQ(r.shader, "component");
}

}  // namespace

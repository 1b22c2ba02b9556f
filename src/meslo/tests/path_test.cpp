// The path-tracing method: light only from emitting meshes, mirror bounces, the bounce limit,
// the sample count, and pictures that do not depend on the thread count.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <array>
#include <vector>

#include <scenery/camera.h>
#include <scenery/mesh.h>
#include <tracer/tie.h>
#include <zu/malloc.h>

namespace {

struct Quad {
    std::array<double, 3> corner, u, v;  // corner and two edges
    meslo_mesh_attributes_s attr;
};

// Builds a prepared engine from quads, one mesh per quad. Triangles point into meshes_, and meshes
// point into attrs_, so both vectors get their final size in the initialiser list and must never
// grow afterwards: a reallocation would leave those pointers dangling.
class Scene {
  public:
    explicit Scene(const std::vector<Quad> &quads) : meshes_(quads.size()), attrs_(quads.size()) {
        // Room for two triangles per quad, which is exactly what the loop below pushes.
        tie_init_double(&tie, 2 * static_cast<uint32_t>(quads.size()), TIE_KDTREE_MIDPOINT);
        for (size_t i = 0; i < quads.size(); ++i) {
            memset(&meshes_[i], 0, sizeof(meslo_mesh_s));
            attrs_[i] = quads[i].attr;
            meshes_[i].attributes = &attrs_[i];
            const Quad &q = quads[i];
            double p[4][3];
            for (int k = 0; k < 3; ++k) {
                p[0][k] = q.corner[k];
                p[1][k] = q.corner[k] + q.u[k];
                p[2][k] = q.corner[k] + q.u[k] + q.v[k];
                p[3][k] = q.corner[k] + q.v[k];
            }
            // Splits the quad along the diagonal from p[0] to p[2], giving triangles 0, 1, 2 and
            // 0, 2, 3 with the same winding.
            double *t[6] = {p[0], p[1], p[2], p[0], p[2], p[3]};
            tie_push_double(&tie, t, 2, &meshes_[i], 0);
        }
        // Preparation has to follow the last push, since it builds the structure that rays are
        // traced through.
        tie_prep_double(&tie);
    }
    ~Scene() { tie_free_double(&tie); }
    tie_instance_s tie{};

  private:
    std::vector<meslo_mesh_s> meshes_;
    std::vector<meslo_mesh_attributes_s> attrs_;
};

// Fields without a parameter are zero through the value initialisation. Tests that expect light
// must pass a non-zero ior, because a surface with ior 0 takes no colour.
meslo_mesh_attributes_s attributes(double r, double g, double b, double emission, double ior,
                                   double specular = 0) {
    meslo_mesh_attributes_s a{};
    a.color[0] = r;
    a.color[1] = g;
    a.color[2] = b;
    a.emission = emission;
    a.ior = ior;
    a.specular_weight = specular;
    return a;
}

class Path : public testing::Test {
  protected:
    void SetUp() override {
        memset(&camera_, 0, sizeof(camera_));
        render_camera_init(&camera_, 1);
    }
    void TearDown() override {
        if (camera_.render.free) camera_.render.free(&camera_.render);
        render_camera_free(&camera_);
    }
    // Runs the chosen method for a single ray, without the camera's tile loop. The pixel starts
    // with values that are mostly not zero, so a case expecting black also proves that the method
    // overwrites the pixel instead of leaving it or adding to it.
    std::array<double, 3> shade(Scene &scene, std::array<double, 3> origin, std::array<double, 3> dir) {
        tie_shot_ray_s ray{};
        for (int k = 0; k < 3; ++k) {
            ray.origin[k] = origin[k];
            ray.dir[k] = dir[k];
        }
        fastf_t pixel[3] = {0.0, 0.05, 0.15};
        camera_.render.work(&camera_.render, &scene.tie, &ray, pixel);
        return {pixel[0], pixel[1], pixel[2]};
    }
    render_camera_s camera_;
};

TEST_F(Path, SampleCountFromTheParameter) {
    ASSERT_EQ(render_shader_init(&camera_.render, "path", "16"), 0);
    auto *path = static_cast<render_path_t *>(camera_.render.data);
    EXPECT_EQ(path->samples, 16);
    // The factor is one over the sample count: 1 / 16 = 0.0625.
    EXPECT_DOUBLE_EQ(path->inverse, 0.0625);

    // Without a parameter the previous method stays.
    const render_work_fn work = camera_.render.work;
    void *data = camera_.render.data;
    // The refusal has to come before anything is replaced: the work function and the data set up
    // for "16" must both still be in place.
    EXPECT_EQ(render_path_init(&camera_.render, nullptr), -1);
    EXPECT_EQ(camera_.render.work, work);
    EXPECT_EQ(camera_.render.data, data);
}

// "many" has no leading digits and is read as 0 samples. The average over no paths is then 0 / 0,
// so even a quad that emits gives not-a-number in each channel.
TEST_F(Path, NoDigitsGiveNoPathsAndNotANumber) {
    Scene scene({{{-5, -5, 0}, {10, 0, 0}, {0, 10, 0}, attributes(1, 1, 1, 1, 1)}});
    ASSERT_EQ(render_shader_init(&camera_.render, "path", "many"), 0);
    EXPECT_EQ(static_cast<render_path_t *>(camera_.render.data)->samples, 0);
    const auto px = shade(scene, {0, 0, 1}, {0, 0, -1});
    for (double c : px) EXPECT_TRUE(std::isnan(c));
}

// A ray that meets an emitter returns colour times emission: (0.5, 0.25, 1) * 2 = (1.0, 0.5, 2.0).
// All eight paths start with the same ray and so meet the same quad, which is why the result can
// be compared almost exactly despite the random sampling.
TEST_F(Path, LightComesOnlyFromEmittingMeshes) {
    struct Case {
        const char *name;
        meslo_mesh_attributes_s attr;
        std::array<double, 3> expect;
    };
    const Case cases[] = {
        {"emitting", attributes(0.5, 0.25, 1, 2, 1), {1.0, 0.5, 2.0}},
        {"not emitting", attributes(0.5, 0.25, 1, 0, 1), {0, 0, 0}},
        // As loaded from a database: ior 0 takes no colour, even when it emits.
        {"loaded", attributes(0.5, 0.25, 1, 2, 0), {0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene({{{-5, -5, 0}, {10, 0, 0}, {0, 10, 0}, c.attr}});
        ASSERT_EQ(render_shader_init(&camera_.render, "path", "8"), 0);
        // The ray lands at (0.3, 0.2), away from the diagonal x = y that the quad's two triangles
        // share.
        const auto px = shade(scene, {0.3, 0.2, 1}, {0, 0, -1});
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[k], c.expect[k], 1e-12);
        camera_.render.free(&camera_.render);
    }
}

TEST_F(Path, MirrorBouncesReachALight) {
    // A grey mirror floor, and a light patch on the wall x = 2 where the mirror image of the
    // ray lands; fully diffuse the floor sends nearly every path elsewhere.
    for (double specular : {1.0, 0.0}) {
        SCOPED_TRACE(specular);
        Scene scene({{{-5, -5, 0}, {10, 0, 0}, {0, 10, 0}, attributes(0.5, 0.5, 0.5, 0, 1, specular)},
                     {{2, -0.1, 1.9}, {0, 0.2, 0}, {0, 0, 0.2}, attributes(1, 1, 1, 2, 1)}});
        ASSERT_EQ(render_shader_init(&camera_.render, "path", "64"), 0);
        const double s = 1 / sqrt(2.0);
        // The ray leaves (-1, 0, 1) and meets the floor at the origin. Its mirror image climbs at
        // 45 degrees and reaches the wall x = 2 at z = 2, the middle of the patch, which spans z
        // from 1.9 to 2.1 and y from -0.1 to 0.1.
        const auto px = shade(scene, {-1, 0, 1}, {s, 0, -s});
        if (specular == 1.0) {
            // Light of 2 dimmed by the floor's 0.5 gives 1.0 for every path, so there is no noise
            // to allow for.
            for (double c : px) EXPECT_NEAR(c, 1.0, 1e-12);
        } else {
            // The bound is loose because a few random bounces may still find the small patch.
            for (double c : px) EXPECT_LT(c, 0.5);
        }
        camera_.render.free(&camera_.render);
    }
}

// The ray starts halfway between mirrors at z = 0 and z = 1 and travels straight down, so it
// bounces along one vertical line for ever. The light at (20, 20, 20) is never met, and a path cut
// off at the limit must add exactly zero, hence the comparison without a tolerance.
TEST_F(Path, EndlessMirrorsContributeNothing) {
    // Two facing mirrors and a light out of reach: every path runs into the bounce limit.
    Scene scene({{{-5, -5, 0}, {10, 0, 0}, {0, 10, 0}, attributes(1, 1, 1, 0, 1, 1)},
                 {{-5, -5, 1}, {10, 0, 0}, {0, 10, 0}, attributes(1, 1, 1, 0, 1, 1)},
                 {{20, 20, 20}, {1, 0, 0}, {0, 1, 0}, attributes(1, 1, 1, 5, 1)}});
    ASSERT_EQ(render_shader_init(&camera_.render, "path", "4"), 0);
    const auto px = shade(scene, {0, 0, 0.5}, {0, 0, -1});
    for (double c : px) EXPECT_EQ(c, 0.0);
}

TEST_F(Path, PictureDoesNotDependOnTheThreadCount) {
    // A diffuse floor under a light: paths that find the light are random.
    Scene scene({{{-5, -5, 0}, {10, 0, 0}, {0, 10, 0}, attributes(0.8, 0.6, 0.4, 0, 1)},
                 {{-1, -1, 3}, {2, 0, 0}, {0, 2, 0}, attributes(1, 1, 1, 3, 1)}});
    ASSERT_EQ(render_shader_init(&camera_.render, "path", "16"), 0);
    camera_.eye[0] = 0;
    camera_.eye[1] = -6;
    camera_.eye[2] = 2;
    camera_.field_of_view = 30;
    camera_.width = camera_.height = 24;
    render_camera_prep(&camera_);
    std::vector<std::vector<uint8_t>> pictures;
    // Only the thread count changes between the two passes; method, camera, scene and tile stay
    // the same, so any difference in the bytes comes from how the work was shared out.
    for (int threads : {1, 4}) {
        camera_.thread_count = static_cast<uint8_t>(threads);
        // Each pass starts with an empty buffer that the renderer allocates. Its bytes are copied
        // into pictures before being freed here.
        tienet_buffer_s buffer{nullptr, 0, 0};
        render_camera_tile_s tile = {0, 0, 24, 24, 1, 0};
        render_camera_render(&camera_, &scene.tie, &tile, &buffer);
        pictures.emplace_back(buffer.bytes, buffer.bytes + buffer.used);
        zu_free(buffer.bytes, "tienet buffer size");
    }
    EXPECT_EQ(pictures[0], pictures[1]);
    // Some pixel saw the light through a bounce, and not every pixel did.
    double lo = 1e9, hi = 0;
    // Reads one double from every 32 bytes, at offsets 12, 44, 76 and so on. Such offsets are not
    // multiples of 8, so the value is copied out with memcpy rather than read through a cast
    // pointer.
    for (size_t i = 12; i + 32 <= pictures[0].size(); i += 32) {
        double r;
        memcpy(&r, pictures[0].data() + i, sizeof(r));
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    // Equal pictures alone would also pass if both were black. A picture without any pixels fails
    // here too, because hi then keeps its starting value of 0.
    EXPECT_GT(hi, 0.0);
    EXPECT_LT(lo, hi);
}

}  // namespace

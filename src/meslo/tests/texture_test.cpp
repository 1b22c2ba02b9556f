// Textures: texture space through the mesh's matrix and box, each texture's effect on a pixel,
// and the gradient noise.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <scenery/mesh.h>
#include <scenery/texture.h>
#include <tracer/tie.h>
#include <zn/rand.h>
#include <zu/malloc.h>

namespace {

// A mesh with an identity texture matrix over the box lo..hi.
struct BoxMesh {
    BoxMesh(std::array<double, 3> lo, std::array<double, 3> hi) {
        memset(&mesh, 0, sizeof(mesh));
        // Elements 0, 5, 10 and 15 are the diagonal of the 4 x 4 matrix; the memset has left the
        // rest zero. With a box from 0 to 1, a hit point is therefore its own texture coordinate.
        for (int k = 0; k < 4; ++k) mesh.texture_matrix[5 * k] = 1;
        for (int k = 0; k < 3; ++k) {
            mesh.bbox_min[k] = lo[k];
            mesh.bbox_max[k] = hi[k];
        }
    }
    meslo_mesh_s mesh;
};

// Runs a texture once on a made-up hit and returns the changed copy of pixel. When hit_out is
// given, it replaces the whole hit, so point and the default +z normal are ignored and the caller
// must set the normal; the hit as the texture left it is copied back. The ray is null, so only
// textures that do not read it can be run this way.
std::vector<double> apply(texture_s &t, meslo_mesh_s &mesh, std::array<double, 3> point,
                          std::vector<double> pixel = {0, 0, 0}, tie_hit_s *hit_out = nullptr) {
    tie_hit_s hit{};
    for (int k = 0; k < 3; ++k) hit.point[k] = point[k];
    hit.normal[2] = 1;
    if (hit_out) hit = *hit_out;
    t.work(&t, &mesh, nullptr, &hit, pixel.data());
    if (hit_out) *hit_out = hit;
    return pixel;
}

template <typename T>
texture_s make(void (*work)(texture_s *, meslo_mesh_s *, tie_shot_ray_s *, tie_hit_s *, fastf_t *),
               void (*free)(texture_s *), const T &data) {
    // The data sits on the heap because each test ends by calling the texture's own free function.
    // The copy is memberwise: a pointer inside, such as the image's bytes or the stack's list, is
    // shared with the caller's struct, not duplicated.
    auto *d = static_cast<T *>(zu_calloc(1, sizeof(T), "texture data"));
    *d = data;
    // The struct takes free before work, the reverse of this function's parameters.
    return texture_s{free, work, d};
}

void expect_pixel(const std::vector<double> &got, double r, double g, double b) {
    EXPECT_NEAR(got[0], r, 1e-12);
    EXPECT_NEAR(got[1], g, 1e-12);
    EXPECT_NEAR(got[2], b, 1e-12);
}

TEST(Texture, BlendMixesByTheRedValue) {
    BoxMesh m({0, 0, 0}, {1, 1, 1});
    texture_s t = make(texture_blend_work, texture_blend_free, texture_blend_s{{1, 0, 0}, {0, 0, 1}});
    // Red 0.25 is the weight of the second colour: 0.75 * (1, 0, 0) + 0.25 * (0, 0, 1). The
    // incoming green and blue of 0.9 have no effect.
    expect_pixel(apply(t, m.mesh, {0, 0, 0}, {0.25, 0.9, 0.9}), 0.75, 0, 0.25);
    t.free(&t);
}

TEST(Texture, CheckerTiles) {
    BoxMesh m({0, 0, 0}, {1, 1, 1});
    texture_s t = make(texture_checker_work, texture_checker_free, texture_checker_s{2});
    struct Case {
        double x, y, value;
    };
    // x = 1 is lowered onto the box's edge and counts as the even tile 2.
    for (const Case &c : {Case{0.2, 0.2, 0}, Case{0.7, 0.2, 1}, Case{0.7, 0.7, 0}, Case{1.0, 0.2, 0},
                          Case{0.2, 0.7, 1}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        expect_pixel(apply(t, m.mesh, {c.x, c.y, 0.5}), c.value, c.value, c.value);
    }
    t.free(&t);
}

TEST(Texture, GradientAlongTheChosenAxis) {
    BoxMesh m({0, 0, 0}, {4, 1, 2});
    struct Case {
        int axis;
        double value;
    };
    // The point (2, 0.3, 0.5) lies at 0.5, 0.3 and 0.25 of the box's sides, so each axis gives a
    // different grey. An axis of 7 falls back to x.
    for (const Case &c : {Case{2, 0.25}, Case{1, 0.3}, Case{0, 0.5}, Case{7, 0.5}}) {
        SCOPED_TRACE(c.axis);
        texture_s t = make(texture_gradient_work, texture_gradient_free, texture_gradient_s{c.axis});
        expect_pixel(apply(t, m.mesh, {2, 0.3, 0.5}), c.value, c.value, c.value);
        t.free(&t);
    }
    // The loader's all-zero matrix and box map every point to 0.
    meslo_mesh_s loaded;
    memset(&loaded, 0, sizeof(loaded));
    texture_s t = make(texture_gradient_work, texture_gradient_free, texture_gradient_s{2});
    // The pixel starts at 0.5 so that a result of 0 must have been written by the texture.
    expect_pixel(apply(t, loaded, {2, 0.3, 0.5}, {0.5, 0.5, 0.5}), 0, 0, 0);
    t.free(&t);
}

TEST(Texture, ImageReadsBlueGreenRedFromTheTop) {
    BoxMesh m({0, 0, 0}, {1, 1, 1});
    // 4 x 2: pixel k of the buffer holds bytes (10k, 10k + 1, 10k + 2).
    auto *bytes = static_cast<unsigned char *>(zu_malloc(24, "texture image"));
    // Byte 4, for instance, is pixel 1's second byte, 10 * 1 + 1 = 11. The largest value is 72, so
    // nothing wraps and every byte tells its pixel and position.
    for (int i = 0; i < 24; ++i) bytes[i] = static_cast<unsigned char>(10 * (i / 3) + i % 3);
    // The test hands bytes over with the texture and does not free them itself.
    texture_s t = make(texture_image_work, texture_image_free, texture_image_s{4, 2, bytes});
    struct Case {
        double u, v;
        int pixel;
    };
    // u = 0.3, v = 0.9: column 1 of the top row; u = 1 and v = 0 stay inside the image.
    for (const Case &c : {Case{0.3, 0.9, 1}, Case{0.9, 0.2, 7}, Case{1.0, 0.0, 7}, Case{0.0, 1.0, 0}}) {
        SCOPED_TRACE(std::to_string(c.u) + "," + std::to_string(c.v));
        const int b = 10 * c.pixel;
        // Stored order is blue, green, red, so red comes from the third byte: pixel 1 gives 12, 11
        // and 10 over 255.
        expect_pixel(apply(t, m.mesh, {c.u, c.v, 0.5}), (b + 2) / 255.0, (b + 1) / 255.0, b / 255.0);
    }
    t.free(&t);
}

// Adding and doubling do not commute, which lets the red value show the order: from 0.3, doubling
// first gives 0.7, adding first 0.8.
void add_tenth(texture_s *, meslo_mesh_s *, tie_shot_ray_s *, tie_hit_s *, fastf_t *pixel) {
    pixel[0] += 0.1;
}
void double_all(texture_s *, meslo_mesh_s *, tie_shot_ray_s *, tie_hit_s *, fastf_t *pixel) {
    for (int k = 0; k < 3; ++k) pixel[k] *= 2;
}

TEST(Texture, StackAppliesFromTheLastAndMixWeighs) {
    BoxMesh m({0, 0, 0}, {1, 1, 1});
    // Both are locals with a null free function, so releasing the stack or the mix must leave them
    // alone; the mix uses them again after the stack is gone.
    texture_s a = {nullptr, add_tenth, nullptr}, b = {nullptr, double_all, nullptr};
    auto *list = static_cast<texture_s **>(zu_malloc(2 * sizeof(texture_s *), "texture stack"));
    list[0] = &a;
    list[1] = &b;
    texture_s stack = make(texture_stack_work, texture_stack_free, texture_stack_s{2, list});
    // B first, then A: 0.3 * 2 + 0.1.
    expect_pixel(apply(stack, m.mesh, {0, 0, 0}, {0.3, 0.2, 0.1}), 0.7, 0.4, 0.2);
    stack.free(&stack);

    // The second pixel starts at zero: doubling it gives nothing.
    texture_s mix = make(texture_mix_work, texture_mix_free, texture_mix_s{&a, &b, 0.25});
    // The first texture turns the pixel into (0.4, 0.2, 0.1), which is weighted by 0.25; the
    // second contributes zero.
    expect_pixel(apply(mix, m.mesh, {0, 0, 0}, {0.3, 0.2, 0.1}), 0.1, 0.05, 0.025);
    mix.free(&mix);
}

TEST(Texture, BumpTurnsTheNormalNotThePixel) {
    BoxMesh m({0, 0, 0}, {1, 1, 1});
    texture_s t = make(texture_bump_work, texture_bump_free, texture_bump_s{{1, 0, 0}});
    tie_hit_s hit{};
    hit.normal[2] = 1;
    // A component p shifts the normal by the coefficient times 2p - 1, so 0.5 means no shift. Red
    // 1.0 adds 1 along x, and (1, 0, 1) normalised has 1 / sqrt(2) in x and z.
    const auto px = apply(t, m.mesh, {0, 0, 0}, {1.0, 0.5, 0.5}, &hit);
    expect_pixel(px, 1.0, 0.5, 0.5);
    EXPECT_NEAR(hit.normal[0], 1 / sqrt(2.0), 1e-12);
    EXPECT_NEAR(hit.normal[2], 1 / sqrt(2.0), 1e-12);
    // A turn past the surface is flipped back to its side.
    tie_hit_s back{};
    back.normal[2] = 1;
    texture_s far = make(texture_bump_work, texture_bump_free, texture_bump_s{{0, 0, -4}});
    // Blue 1.0 with coefficient -4 takes z from 1 to -3, which normalises to -1 before the flip.
    apply(far, m.mesh, {0, 0, 0}, {0.5, 0.5, 1.0}, &back);
    EXPECT_NEAR(back.normal[2], 1.0, 1e-12);
    t.free(&t);
    far.free(&far);
}

TEST(Perlin, NoiseSumsAndLattice) {
    // The tables are drawn at random, so the seed must come before the init for the run to be
    // repeatable.
    zn_randmt_seed(7);
    texture_perlin_s perlin{};
    texture_perlin_init(&perlin);
    // The table repeats after 256 entries, with two more beyond the second copy, so indices past
    // 255 can be read without wrapping.
    for (int i = 0; i < 258; ++i) EXPECT_EQ(perlin.PV[256 + i], perlin.PV[i]);
    for (int i = 0; i < 256; ++i) {
        const double len = sqrt(perlin.RV[i][0] * perlin.RV[i][0] + perlin.RV[i][1] * perlin.RV[i][1] +
                                perlin.RV[i][2] * perlin.RV[i][2]);
        // A zero vector is accepted because it has no direction to normalise.
        EXPECT_TRUE(fabs(len - 1) < 1e-6 || len == 0) << i;
    }
    fastf_t p[3] = {0.3, 0.7, 1.1};
    // A third argument of 0 gives an empty sum and leaves the point as it was.
    EXPECT_EQ(texture_perlin_noise3(&perlin, p, 0, 2), 0.0);
    EXPECT_EQ(p[0], 0.3);
    texture_perlin_noise3(&perlin, p, 3, 2);
    // The call scales the caller's point in place: three steps double 0.3 to 2.4 and 1.1 to 8.8.
    // That is why the loops below build a new q for each call.
    EXPECT_DOUBLE_EQ(p[0], 2.4);
    EXPECT_DOUBLE_EQ(p[2], 8.8);
    for (int x = -2; x <= 2; ++x) {
        fastf_t q[3] = {static_cast<fastf_t>(x), 3, -1};
        // At whole-number coordinates the noise vanishes whatever the gradients are; negative ones
        // are included because rounding down differs from truncation there.
        EXPECT_NEAR(texture_perlin_noise3(&perlin, q, 1, 1), 0.0, 1e-12);
    }
    // Between lattice points the noise is not zero everywhere, and it is bounded.
    double largest = 0;
    for (int i = 0; i < 50; ++i) {
        fastf_t q[3] = {0.37 * i, 0.11 * i + 0.5, 0.23 * i + 0.25};
        const double n = texture_perlin_noise3(&perlin, q, 1, 1);
        // Single samples may fall near zero, so only the largest of the fifty is judged.
        largest = std::max(largest, fabs(n));
    }
    EXPECT_GT(largest, 0.01);
    EXPECT_LT(largest, 1.5);
    texture_perlin_free(&perlin);
}

TEST(Texture, CamouflageAndCloudsUseTheNoise) {
    BoxMesh m({0, 0, 0}, {1, 1, 1});
    zn_randmt_seed(11);
    texture_camo_s camo{};
    camo.size = 2;
    camo.octaves = 2;
    camo.absolute = 1;
    // Each colour is a different grey, so the red value alone tells which was chosen. Exact
    // comparison works because a colour is expected unblended.
    for (int k = 0; k < 3; ++k) {
        camo.color1[k] = 0.1;
        camo.color2[k] = 0.5;
        camo.color3[k] = 0.9;
    }
    texture_perlin_init(&camo.perlin);
    texture_s t = make(texture_camo_work, texture_camo_free, camo);
    int seen[3] = {0, 0, 0};
    for (int i = 0; i < 200; ++i) {
        const auto px = apply(t, m.mesh, {0.037 * i, 0.013 * i, 0.021 * i});
        ASSERT_TRUE(px[0] == 0.1 || px[0] == 0.5 || px[0] == 0.9) << px[0];
        ++seen[px[0] == 0.1 ? 0 : px[0] == 0.5 ? 1 : 2];
    }
    // The two outer colours are counted together, so the test does not demand that both turn up.
    EXPECT_GT(seen[0] + seen[2], 0);
    EXPECT_GT(seen[1], 0);
    t.free(&t);

    texture_clouds_s clouds{};
    clouds.size = 2;
    clouds.octaves = 0;
    clouds.absolute = 1;
    texture_perlin_init(&clouds.perlin);
    texture_s c = make(texture_clouds_work, texture_clouds_free, clouds);
    // No octaves: every sum is 0 and every component |0.5 * 0 + 0.5|.
    expect_pixel(apply(c, m.mesh, {0.3, 0.4, 0.5}), 0.5, 0.5, 0.5);
    // The texture works on the heap copy that make took; changing the local clouds here would have
    // no effect.
    static_cast<texture_clouds_s *>(c.data)->octaves = 3;
    const auto px = apply(c, m.mesh, {0.3, 0.4, 0.5});
    for (double v : px) {
        EXPECT_GE(v, 0.0);
    }
    c.free(&c);
}

}  // namespace

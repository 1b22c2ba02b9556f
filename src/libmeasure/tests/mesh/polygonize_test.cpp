// The continuation polygonizer over a sphere: a closed walk whose vertices lie on the surface,
// seeds that cut nothing, time limits and missing arguments.

#include <gtest/gtest.h>
#include <math.h>
#include <measure/mesh.h>
#include <zn/vmath.h>
#include <zu/malloc.h>

#include <map>
#include <utility>

#include "measure_fixture.h"

namespace {

// Polygonizes a sphere of radius 10 around the origin, held in an in-memory database. The output
// members collect what a run returns, and the teardown frees the two arrays.
class PolygonizeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db_.sphere("ball.s", {0, 0, 0}, 10);
        db_.region("ball", {"ball.s"});
    }
    // Hands back the plain status: 0 for a finished mesh, -1 when nothing could be made and 2 when
    // a limit stopped the walk.
    int run(double size, const point_t seed, const polygonize_limits *limits) {
        return analyze_polygonize(&faces_, &nfaces_, &verts_, &nverts_, size, seed, "ball",
                                  db_.dbip(), limits);
    }
    void TearDown() override {
        zu_free(faces_, "test");
        zu_free(verts_, "test");
    }

    ModelDb db_;
    int *faces_ = nullptr;
    point_t *verts_ = nullptr;
    // -1 is no possible count, so a test can tell untouched outputs from an empty mesh.
    int nfaces_ = -1, nverts_ = -1;
};

TEST_F(PolygonizeTest, SphereMeshLiesOnTheSurfaceAndIsIndexed) {
    const point_t seed = {10, 0, 0};
    ASSERT_EQ(run(2.0, seed, nullptr), 0);
    ASSERT_GT(nfaces_, 50);
    ASSERT_GT(nverts_, 20);
    for (int i = 0; i < nverts_; i++) {
        const double r = MAGNITUDE(verts_[i]);
        // The cubes are 2 wide, yet each vertex has to lie within 1e-6 of the radius, so a plain
        // midpoint of a crossed edge would fail.
        EXPECT_NEAR(r, 10, 1e-6);
    }
    // Neighbouring tetrahedra share their edge vertices: every mesh edge has two uses.
    std::map<std::pair<int, int>, int> uses;
    for (int t = 0; t < nfaces_; t++)
        for (int e = 0; e < 3; e++) {
            int a = faces_[3 * t + e], b = faces_[3 * t + (e + 1) % 3];
            ASSERT_GE(a, 0);
            ASSERT_LT(a, nverts_);
            // Ordering the two ends makes both directions of an edge count under one key.
            if (a > b) std::swap(a, b);
            uses[{a, b}]++;
        }
    // An odd count would mean a hole or a vertex stored twice under different indices. Any even
    // count passes, not just two.
    for (const auto &[edge, n] : uses) EXPECT_EQ(n % 2, 0);
}

// The walk needs a first cube that the surface cuts. At the centre, and at (50, 50, 50), a cube of
// size 1 is far from radius 10, so the run fails and leaves the outputs as they were.
TEST_F(PolygonizeTest, SeedWithoutCrossingGivesNothing) {
    const point_t inside = {0, 0, 0};
    const point_t outside = {50, 50, 50};
    EXPECT_EQ(run(1.0, inside, nullptr), -1);
    EXPECT_EQ(run(1.0, outside, nullptr), -1);
    EXPECT_EQ(nfaces_, -1);
    EXPECT_EQ(faces_, nullptr);
}

TEST_F(PolygonizeTest, TotalTimeAlreadySpentStopsAfterTheFirstCube) {
    const point_t seed = {10, 0, 0};
    const polygonize_limits limits = {10, 10, 0, 0, 0};
    // The seed is good, so the status is 2 and not -1. The partial mesh is not handed out.
    EXPECT_EQ(run(0.5, seed, &limits), 2);
    EXPECT_EQ(nverts_, -1);
    EXPECT_EQ(verts_, nullptr);
}

TEST_F(PolygonizeTest, MissingArgumentsAndUnknownObjects) {
    const point_t seed = {10, 0, 0};
    EXPECT_EQ(analyze_polygonize(nullptr, &nfaces_, &verts_, &nverts_, 1, seed, "ball",
                                 db_.dbip(), nullptr),
              -1);
    EXPECT_EQ(analyze_polygonize(&faces_, &nfaces_, &verts_, &nverts_, 1, seed, "nothing",
                                 db_.dbip(), nullptr),
              -1);
}

}  // namespace

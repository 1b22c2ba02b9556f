// Point sampling: grid and random points with normals, caps, and the failure results.

#include <gtest/gtest.h>
#include <math.h>
#include <measure/mesh.h>
#include <zn/vmath.h>
#include <zu/malloc.h>

#include "measure_fixture.h"

namespace {

// Walks the list and counts its entries without the head, which gives a check on the stored count
// that does not rely on it.
size_t list_len(const rt_pnts_internal &p) {
    return (size_t)zu_list_len(static_cast<zu_list *>(p.point));
}

// The entries go first, then the head, which is a separate allocation. Clearing the pointer makes
// a second call harmless, and a cloud that never got any points is skipped.
void free_points(rt_pnts_internal &p) {
    if (!p.point) return;
    zu_list_free(static_cast<zu_list *>(p.point));
    zu_free(p.point, "test");
    p.point = nullptr;
}

class SampleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db_.box_region("cube", {0, 0, 0}, {10, 10, 10});
        // The zeroed point pointer is what lets TearDown run free_points even when a test stores
        // no points.
        memset(&pnts_, 0, sizeof(pnts_));
        pnts_.magic = RT_PNTS_INTERNAL_MAGIC;
    }
    void TearDown() override { free_points(pnts_); }

    ModelDb db_;
    rt_pnts_internal pnts_;
    // The third value is the square of the second, 2.5 * 2.5 = 6.25, so the two must be changed
    // together.
    zn_tol tol_ = {ZN_TOL_MAGIC, 2.5, 6.25, 1e-6, 1 - 1e-6};
};

TEST_F(SampleTest, GridPointsLieOnTheSurfaceWithOutwardNormals) {
    // A start value that cannot be a thickness, so a call that never writes the result would fail
    // the check below.
    double thickness = -1;
    ASSERT_EQ(analyze_obj_to_pnts(&pnts_, &thickness, db_.dbip(), "cube", &tol_, 0, 0, 0, 0), 0);
    ASSERT_GT(pnts_.count, 0u);
    EXPECT_EQ(list_len(pnts_), pnts_.count);
    EXPECT_NEAR(thickness, 5, 1e-6);  // every ray crosses 10 mm
    pnt_normal *p;
    ZU_LIST_FOR(p, pnt_normal, static_cast<zu_list *>(pnts_.point)) {
        // The normal points away from the centre along the axis of its face.
        vect_t out;
        VSUB2(out, p->v, (point_t{5, 5, 5}));
        // Each face lies 5 mm from the centre, so an outward unit normal gives 5 and an inward one
        // would give -5.
        EXPECT_GT(VDOT(out, p->n), 4.9);
        EXPECT_NEAR(MAGNITUDE(p->n), 1, 1e-9);
    }
}

TEST_F(SampleTest, GridAndRandomPointsTogether) {
    // The grid on its own sets the baseline. The second call has to add at least one random point
    // to it, and at most the 100 asked for. This cloud is local, so the test frees it itself.
    rt_pnts_internal grid_only;
    memset(&grid_only, 0, sizeof(grid_only));
    ASSERT_EQ(analyze_obj_to_pnts(&grid_only, nullptr, db_.dbip(), "cube", &tol_,
                                  ANALYZE_OBJ_TO_PNTS_GRID, 0, 0, 0),
              0);
    ASSERT_EQ(analyze_obj_to_pnts(&pnts_, nullptr, db_.dbip(), "cube", &tol_,
                                  ANALYZE_OBJ_TO_PNTS_GRID | ANALYZE_OBJ_TO_PNTS_RANDOM, 100, 0,
                                  0),
              0);
    EXPECT_GT(pnts_.count, grid_only.count);
    EXPECT_LE(pnts_.count, grid_only.count + 100);
    free_points(grid_only);
}

TEST_F(SampleTest, CapsOfRandomAndSobolPoints) {
    ASSERT_EQ(analyze_obj_to_pnts(&pnts_, nullptr, db_.dbip(), "cube", &tol_,
                                  ANALYZE_OBJ_TO_PNTS_RANDOM | ANALYZE_OBJ_TO_PNTS_SOBOL |
                                      ANALYZE_OBJ_TO_PNTS_OUTER,
                                  50, 0, 0),
              0);
    // The cap of 50 holds for each of the two generators, so together they may give up to 100.
    EXPECT_LE(pnts_.count, 100u);
    EXPECT_GT(pnts_.count, 0u);
}

TEST_F(SampleTest, ThicknessWithoutAPointCloud) {
    double thickness = -1;
    // The cloud is optional: with a null one the thickness is still worked out, and matches the
    // value from the grid test.
    EXPECT_EQ(analyze_obj_to_pnts(nullptr, &thickness, db_.dbip(), "cube", &tol_, 0, 0, 0, 0), 0);
    EXPECT_NEAR(thickness, 5, 1e-6);
}

// An unknown object is an error and gives -1, whereas a missing tolerance gives 0 with nothing
// sampled. After both calls the cloud is still empty, so a result of 0 alone does not mean that
// there are points.
TEST_F(SampleTest, UnknownObjectsAndMissingArguments) {
    EXPECT_EQ(analyze_obj_to_pnts(&pnts_, nullptr, db_.dbip(), "nothing", &tol_, 0, 0, 0, 0), -1);
    EXPECT_EQ(analyze_obj_to_pnts(&pnts_, nullptr, db_.dbip(), "cube", nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(pnts_.count, 0u);
    EXPECT_EQ(pnts_.point, nullptr);
}

// A box cut by a half-space (z below 5 removed): rays that enter through the half-space's plane
// give their entry point only, so the cut face at z = 5 gets as many points as the same slab
// made as a box, and the top opposite it fewer.
TEST_F(SampleTest, AHalfSpaceGivesEntryPointsOnly) {
    // The normal points out of the solid, so the half-space holds the points with -z <= -5, which
    // is z >= 5. Cut with the box, this leaves z from 5 to 10.
    const vect_t down = {0, 0, -1};
    ASSERT_EQ(mk_half(db_.wdbp(), "h", down, -5), 0);
    db_.box("b", {0, 0, 0}, {10, 10, 10});
    struct zu_list head;
    ZU_LIST_INIT(&head);
    // The order of the members matters: the box comes first as the base, and the half-space is
    // then intersected with it.
    mk_addmember("b", &head, nullptr, WMOP_UNION);
    mk_addmember("h", &head, nullptr, WMOP_INTERSECT);
    ASSERT_EQ(mk_comb(db_.wdbp(), "cut", &head, 1, nullptr, nullptr, nullptr, 2, 0, 1, 100, 0, 0,
                      0),
              0);
    db_.box_region("slab", {0, 0, 5}, {10, 10, 10});
    // Counts the points of one horizontal face, with a small margin for rounding in the hit
    // positions.
    const auto count_at = [](const rt_pnts_internal &p, double z) {
        size_t n = 0;
        pnt_normal *q;
        ZU_LIST_FOR(q, pnt_normal, static_cast<zu_list *>(p.point)) n += fabs(q->v[Z] - z) < 1e-6;
        return n;
    };
    rt_pnts_internal slab;
    memset(&slab, 0, sizeof(slab));
    ASSERT_EQ(analyze_obj_to_pnts(&slab, nullptr, db_.dbip(), "slab", &tol_, 0, 0, 0, 0), 0);
    ASSERT_EQ(analyze_obj_to_pnts(&pnts_, nullptr, db_.dbip(), "cut", &tol_, 0, 0, 0, 0), 0);
    // Rules out that the equality below holds only because both counts are zero.
    EXPECT_GT(count_at(pnts_, 5), 0u);
    EXPECT_EQ(count_at(pnts_, 5), count_at(slab, 5));
    EXPECT_LT(count_at(pnts_, 10), count_at(slab, 10));
    free_points(slab);
}

}  // namespace

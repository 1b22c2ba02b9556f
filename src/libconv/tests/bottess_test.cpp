// The triangle-soup evaluator: soups, face splitting, triangle intersection and tree walks.

#include <gtest/gtest.h>

#include <algorithm>

#include <tracer/plot.h>
#include <zn/vmath.h>
#include <zu/malloc.h>

#include "conv_fixture.h"

using gcv_test::ContextTest;
using gcv_test::Log;

namespace {

// The fixture holds an empty soup and the default calculational tolerance. Each test fills the
// soup through soup_add_face, which allocates the face array, and a second soup made inside a test
// is that test's own to free.
class Soup : public ::testing::Test {
  protected:
    void SetUp() override {
        gcv_opts o;
        gcv_opts_default(&o);
        tol_ = o.calculational_tolerance;
        soup_.magic = SOUP_MAGIC;
    }
    void TearDown() override { zu_free(soup_.faces, "bot soup faces"); }

    soup_s soup_ = {0, nullptr, 0, 0};
    zn_tol tol_;
};

}  // namespace

// For this triangle the box runs from -0.1 to 1.1 in x and from -0.1 to 0.1 in z, so a flat face
// still gets a box with thickness.
TEST_F(Soup, FacesAreOrderedAgainstThePlaneAndBoxedWithPadding) {
    const point_t a = {0, 0, 0}, b = {1, 0, 0}, c = {0, 1, 0};
    ASSERT_EQ(soup_add_face(&soup_, a, b, c, &tol_), 0);
    ASSERT_EQ(soup_.face_count, 1u);
    const face_s &f = soup_.faces[0];
    // The plane's normal is +z: (b-a)x(c-a) agrees with it, so b and c trade places.
    EXPECT_EQ(f.plane[2], 1.0);
    // Corner 1 is now c (0,1,0) and corner 2 is b (1,0,0), so the stored winding runs against the
    // stored normal.
    EXPECT_EQ(f.corners[1][1], 1.0);
    EXPECT_EQ(f.corners[2][0], 1.0);
    EXPECT_DOUBLE_EQ(f.box_min[0], -0.1);
    EXPECT_DOUBLE_EQ(f.box_min[2], -0.1);
    EXPECT_DOUBLE_EQ(f.box_max[0], 1.1);
    EXPECT_DOUBLE_EQ(f.box_max[1], 1.1);
    EXPECT_DOUBLE_EQ(f.box_max[2], 0.1);
    EXPECT_EQ(f.side, SOUP_SIDE_OUT);
}

TEST_F(Soup, CapacityGrowsByTwentyFive) {
    const point_t a = {0, 0, 0}, b = {1, 0, 0}, c = {0, 1, 0};
    // The same triangle goes in 26 times and every copy counts. The first 25 fill one step of
    // capacity, and the 26th brings the second, hence 50.
    for (int i = 0; i < 26; ++i) soup_add_face(&soup_, a, b, c, &tol_);
    EXPECT_EQ(soup_.face_count, 26u);
    EXPECT_EQ(soup_.face_capacity, 50u);
}

TEST_F(Soup, SplittingFollowsThePointClasses) {
    const point_t a = {0, 0, 0}, b = {4, 0, 0}, c = {0, 4, 0};
    struct Case {
        const char *what;
        point_t p, q;
        int pieces;
    };
    // In the last four rows an end on an edge adds one piece and an end inside adds two: edge to
    // inside gives 1 + 1 + 2 = 4, inside to inside 1 + 2 + 2 = 5. The first two rows expect the
    // face to stay single.
    const Case cases[] = {
        {"corner to corner", {0, 0, 0}, {4, 0, 0}, 1},
        {"edge to edge", {2, 0, 0}, {0, 2, 0}, 1},
        {"corner to inside", {0, 0, 0}, {1, 1, 0}, 3},
        {"corner to edge", {0, 0, 0}, {2, 2, 0}, 2},
        {"edge to inside", {2, 0, 0}, {1, 1, 0}, 4},
        {"inside to inside", {1, 1, 0}, {0.5, 0.5, 0}, 5},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Only the count is reset and the array is kept for reuse, so the next face lands at index
        // 0, the index split below.
        soup_.face_count = 0;
        soup_add_face(&soup_, a, b, c, &tol_);
        // A copy, because the split changes the soup's own entries while it still needs the
        // opposite face.
        face_s opposite = soup_.faces[0];
        point_t seg[2];
        VMOVE(seg[0], k.p);
        VMOVE(seg[1], k.q);
        EXPECT_EQ(split_face_single(&soup_, 0, seg, &opposite, &tol_), k.pieces);
        // The count equals the number of pieces, so the face that was split no longer stands
        // beside them.
        EXPECT_EQ(soup_.face_count, static_cast<size_t>(k.pieces));
    }
}

TEST_F(Soup, TriangleIntersection) {
    soup_s other = {SOUP_MAGIC, nullptr, 0, 0};
    const point_t a = {0, 0, 0}, b = {4, 0, 0}, c = {0, 4, 0};
    soup_add_face(&soup_, a, b, c, &tol_);
    // A vertical triangle through the first.
    const point_t d = {1, -1, -1}, e = {1, 3, -1}, f = {1, 1, 2};
    soup_add_face(&other, d, e, f, &tol_);
    // One lying in the same plane, within the tolerance.
    const point_t g = {1, 1, 0.0001}, h = {3, 0.5, 0}, i = {0.5, 3, 0};
    soup_add_face(&other, g, h, i, &tol_);
    // One far above.
    const point_t j = {0, 0, 5}, k = {1, 0, 5}, l = {0, 1, 5};
    soup_add_face(&other, j, k, l, &tol_);

    // Starts at a value that is neither answer, so the 0 expected below must have been written by
    // the call.
    int coplanar = -1;
    point_t pts[2];
    ASSERT_EQ(gcv_tri_tri_intersect_with_isectline(&soup_, &other, &soup_.faces[0], &other.faces[0],
                                                   &coplanar, pts, &tol_), 1);
    EXPECT_EQ(coplanar, 0);
    // Both ends lie on the line x = 1, z = 0. Their order is left open, which is why y is compared
    // through min and max.
    for (const point_t &p : pts) {
        EXPECT_NEAR(p[0], 1.0, 1e-9);
        EXPECT_NEAR(p[2], 0.0, 1e-9);
    }
    // The vertical triangle crosses z = 0 from y = -1/3 to y = 7/3, and the first triangle covers
    // y = 0 to 3 at x = 1. The shared part is therefore 0 to 7/3.
    EXPECT_NEAR(std::min(pts[0][1], pts[1][1]), 0.0, 1e-9);
    EXPECT_NEAR(std::max(pts[0][1], pts[1][1]), 7.0 / 3.0, 1e-9);

    // Reset to the opposite answer, so a flag left untouched would fail the check for 1.
    coplanar = 0;
    EXPECT_EQ(gcv_tri_tri_intersect_with_isectline(&soup_, &other, &soup_.faces[0], &other.faces[1],
                                                   &coplanar, pts, &tol_), 1);
    EXPECT_EQ(coplanar, 1);
    EXPECT_EQ(gcv_tri_tri_intersect_with_isectline(&soup_, &other, &soup_.faces[0], &other.faces[2],
                                                   &coplanar, pts, &tol_), 0);

    // split_face cuts both faces along their common segment.
    EXPECT_EQ(split_face(&soup_, 0, &other, 0, &tol_), 3);
    // The split comes last because it changes the faces that the intersection checks above pick by
    // index.
    EXPECT_GT(soup_.face_count, 1u);
    zu_free(other.faces, "bot soup faces");
}

TEST_F(Soup, RemovingAFaceThatIsNotThereEndsTheProcess) {
    const point_t a = {0, 0, 0}, b = {4, 0, 0}, c = {0, 4, 0};
    soup_add_face(&soup_, a, b, c, &tol_);
    face_s opposite = soup_.faces[0];
    point_t seg[2] = {{0, 0, 0}, {1, 1, 0}};
    // The soup holds one face, so index 3 is out of range. The death check runs the call in a
    // child process, which leaves this soup intact for TearDown.
    EXPECT_DEATH(split_face_single(&soup_, 3, seg, &opposite, &tol_), "Asploding");
}

namespace {

class Bottess : public ContextTest {};

}  // namespace

TEST_F(Bottess, WalkComposesTheCutSoupsOfEachBoolean) {
    rt_wdb *w = wdb();
    // The boxes overlap in the cube from 5 to 10 on each axis, so their surfaces really cross and
    // the subtraction has faces to cut.
    const point_t lo = {0, 0, 0}, hi = {10, 10, 10}, lo2 = {5, 5, 5}, hi2 = {15, 15, 15};
    mk_rpp(w, "a.s", lo, hi);
    mk_rpp(w, "b.s", lo2, hi2);
    zu_list members;
    ZU_LIST_INIT(&members);
    mk_addmember("a.s", &members, nullptr, WMOP_UNION);
    mk_addmember("b.s", &members, nullptr, WMOP_SUBTRACT);
    mk_comb(w, "ab.r", &members, 1, nullptr, nullptr, nullptr, 1000, 0, 1, 100, 0, 0, 0);
    const char *names[] = {"ab.r"};
    Log log;
    // Two outputs are watched apart: the progress text goes to standard output, the facets to the
    // log.
    testing::internal::CaptureStdout();
    EXPECT_EQ(gcv_bottess(1, names, ctx_.dbip, &opts_.tessellation_tolerance, &rt_vlfree), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(out.rfind("Composing! ", 0), 0u) << out;
    EXPECT_TRUE(log.has("solid /left\n"));
    EXPECT_TRUE(log.has("endsolid /right\n"));
    EXPECT_TRUE(log.has("  facet normal "));

    const char *missing[] = {"nothing"};
    // An unknown name still returns 0; the failure shows only in the log, so a caller can't rely
    // on the return value to notice it.
    EXPECT_EQ(gcv_bottess(1, missing, ctx_.dbip, &opts_.tessellation_tolerance, &rt_vlfree), 0);
    EXPECT_TRUE(log.has("gcv_bottess: db_walk_tree failure\n"));
}

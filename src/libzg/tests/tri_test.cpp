// Triangle tests: area, closest point, ray crossing and triangle-triangle intersection.
#include <gtest/gtest.h>

#include <cmath>

#include <zg/tri.h>
#include <zn/vmath.h>

#include "geom_test_util.h"

namespace {

// Checks the single-triangle and triangle-pair routines against answers worked out by hand. Apart
// from the degenerate closest-point test, each test uses one base triangle, a right triangle in
// the z = 0 plane with legs of length 1, so expected values can be read off the coordinates. The
// table-driven tests loop over named cases, and SCOPED_TRACE puts the case name into a failure
// message. The tests share nothing but these constants, so their order does not matter.
const point_t kV0 = {0, 0, 0}, kV1 = {1, 0, 0}, kV2 = {0, 1, 0};

TEST(TriTest, Area)
{
    EXPECT_DOUBLE_EQ(zg_area_of_triangle(kV0, kV1, kV2), 0.5);
    // Legs of 2 along x and 3 along z give 2 * 3 / 2 = 3, in a plane other than z = 0.
    point_t a = {1, 1, 1}, b = {3, 1, 1}, c = {1, 1, 4};
    EXPECT_DOUBLE_EQ(zg_area_of_triangle(a, b, c), 3.0);
    EXPECT_DOUBLE_EQ(zg_area_of_triangle(a, b, b), 0.0);
}

TEST(TriTest, ClosestPoint)
{
    struct Case {
        const char *name;
        point_t x;
        double dist;
        point_t closest;
    };
    // One point for each region that can hold the nearest point: the interior, the three corners
    // and the three edges. For example, (3, -1, 0) is 2 away from v1 in x and 1 in y, hence sqrt(4
    // + 1).
    const Case cases[] = {
        {"above the interior", {0.25, 0.25, 2}, 2.0, {0.25, 0.25, 0}},
        {"beyond v1", {3, -1, 0}, std::sqrt(5.0), {1, 0, 0}},
        {"beyond v0", {-1, -1, 1}, std::sqrt(3.0), {0, 0, 0}},
        {"beyond v2", {-0.5, 2, 0}, std::sqrt(1.25), {0, 1, 0}},
        {"beside edge v0 v1", {0.5, -2, 0}, 2.0, {0.5, 0, 0}},
        {"beside edge v0 v2", {-3, 0.5, 0}, 3.0, {0, 0.5, 0}},
        {"beside the hypotenuse", {1, 1, 0}, std::sqrt(0.5), {0.5, 0.5, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        point_t closest;
        EXPECT_NEAR(zg_tri_closest_pt(closest, c.x, kV0, kV1, kV2), c.dist, 1e-12);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(closest[i], c.closest[i], 1e-12);
    }
    // The output point may be null when only the distance is wanted. A point below the plane still
    // gets a positive distance.
    EXPECT_NEAR(zg_tri_closest_pt(nullptr, Pnt{0.2, 0.2, -1}, kV0, kV1, kV2), 1.0, 1e-12);
}

TEST(TriTest, ClosestPointOnDegenerateTriangle)
{
    // Collinear vertices and a repeated vertex answer with the nearest point over the edges
    point_t a = {0, 0, 0}, b = {4, 0, 0}, c = {2, 0, 0};
    point_t closest;
    EXPECT_NEAR(zg_tri_closest_pt(closest, Pnt{3, 2, 0}, a, b, c), 2.0, 1e-12);
    EXPECT_NEAR(closest[0], 3.0, 1e-12);
    // With b last, the nearest point lies at the end of the edges that reach b: 6 - 4 = 2. Looking
    // at the first edge a-c alone would give 6 - 2 = 4.
    EXPECT_NEAR(zg_tri_closest_pt(closest, Pnt{6, 0, 0}, a, c, b), 2.0, 1e-12);
    EXPECT_NEAR(zg_tri_closest_pt(closest, Pnt{1, 1, 1}, a, a, a), std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(zg_tri_closest_pt(closest, Pnt{2, 3, 0}, a, b, b), 3.0, 1e-12);
    // A division by the zero length of edge b-b would show up here as a NaN or an infinity.
    EXPECT_TRUE(std::isfinite(closest[0]));
}

TEST(TriTest, RayTriangle)
{
    struct Case {
        const char *name;
        point_t origin;
        vect_t dir;
        int expect;
        point_t hit;
    };
    // Directions need not have unit length: "from behind" uses length 2. Edges and corners count
    // as hits, while a ray parallel to the plane or pointing away from it misses.
    const Case cases[] = {
        {"through the interior", {0.25, 0.25, 5}, {0, 0, -1}, 1, {0.25, 0.25, 0}},
        {"from behind", {0.25, 0.25, -5}, {0, 0, 2}, 1, {0.25, 0.25, 0}},
        {"exactly on an edge", {0.5, 0, 5}, {0, 0, -1}, 1, {0.5, 0, 0}},
        {"exactly on a vertex", {1, 0, 5}, {0, 0, -1}, 1, {1, 0, 0}},
        {"outside", {0.75, 0.75, 5}, {0, 0, -1}, 0, {0, 0, 0}},
        {"parallel to the plane", {0.25, 0.25, 1}, {1, 0, 0}, 0, {0, 0, 0}},
        {"triangle behind the origin", {0.25, 0.25, 5}, {0, 0, 1}, 0, {0, 0, 0}},
        {"oblique", {0, 0, 1}, {0.2, 0.3, -1}, 1, {0.2, 0.3, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects -9, so a reported hit that leaves the point unwritten fails. After a
        // miss the point is not looked at.
        point_t hit = {-9, -9, -9};
        EXPECT_EQ(zg_isect_tri_ray(c.origin, c.dir, kV0, kV1, kV2, hit), c.expect);
        if (c.expect) {
            for (int i = 0; i < 3; i++) EXPECT_NEAR(hit[i], c.hit[i], 1e-15);
        }
        EXPECT_EQ(zg_isect_tri_ray(c.origin, c.dir, kV0, kV1, kV2, nullptr), c.expect);
    }

    // The line test accepts a triangle behind the origin
    point_t hit;
    point_t origin = {0.25, 0.25, 5};
    vect_t up = {0, 0, 1};
    EXPECT_EQ(zg_does_ray_isect_tri(origin, up, kV0, kV1, kV2, hit), 1);
    // The plane is reached at parameter -5, so z = 5 - 5 * 1 = 0.
    EXPECT_DOUBLE_EQ(hit[2], 0.0);
    point_t outside = {2, 2, 5};
    EXPECT_EQ(zg_does_ray_isect_tri(outside, up, kV0, kV1, kV2, hit), 0);
    vect_t flat = {1, 0, 0};
    EXPECT_EQ(zg_does_ray_isect_tri(origin, flat, kV0, kV1, kV2, hit), 0);
}

TEST(TriTest, TriangleTriangle)
{
    struct Case {
        const char *name;
        point_t u0, u1, u2;
        int expect;
    };
    const Case cases[] = {
        {"piercing", {0.25, 0.25, -1}, {0.25, 0.25, 1}, {2, 2, 0.5}, 1},
        {"sharing only a vertex", {1, 0, 0}, {2, 0, 1}, {2, 1, 1}, 1},
        {"parallel one apart", {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, 0},
        {"crossing the plane outside", {2, 2, -1}, {2, 2, 1}, {3, 3, 0}, 0},
        {"coplanar overlapping", {0.2, 0.2, 0}, {2, 0.2, 0}, {0.2, 2, 0}, 1},
        {"coplanar apart", {2, 2, 0}, {3, 2, 0}, {2, 3, 0}, 0},
        // Signed distances below 1e-6 (scaled by the normal's length 0.36) count as in the plane
        {"within 1e-6 of the plane, overlapping", {0.2, 0.2, 5e-7}, {0.8, 0.2, 5e-7}, {0.2, 0.8, 5e-7}, 1},
        {"parallel just beyond 1e-6", {0.2, 0.2, 5e-6}, {0.8, 0.2, 5e-6}, {0.2, 0.8, 5e-6}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The answer must not depend on which triangle comes first. Swapping them also swaps whose
        // normal scales the distances: at height 5e-6 one order measures 5e-6 and the other 5e-6 *
        // 0.36 = 1.8e-6, both above 1e-6.
        EXPECT_EQ(zg_tri_tri_isect(kV0, kV1, kV2, c.u0, c.u1, c.u2), c.expect);
        EXPECT_EQ(zg_tri_tri_isect(c.u0, c.u1, c.u2, kV0, kV1, kV2), c.expect);
        int coplanar = -1;
        point_t s, e;
        EXPECT_EQ(zg_tri_tri_isect_with_line(kV0, kV1, kV2, c.u0, c.u1, c.u2, &coplanar, s, e), c.expect);
    }
}

TEST(TriTest, TriangleTriangleSegment)
{
    // A vertical triangle crossing the base triangle along x = 0.25 from y = 0 to y = 0.75
    point_t u0 = {0.25, -1, -1}, u1 = {0.25, -1, 1}, u2 = {0.25, 3, 0};
    // At z = 0 the vertical triangle spans y = -1 to 3, and at x = 0.25 the base spans y = 0 to 1
    // - 0.25 = 0.75, so the base's span is the whole overlap.
    int coplanar = -1;
    point_t s, e;
    ASSERT_EQ(zg_tri_tri_isect_with_line(kV0, kV1, kV2, u0, u1, u2, &coplanar, s, e), 1);
    EXPECT_EQ(coplanar, 0);
    // Sorting the ends by y keeps the test independent of which end is returned as s.
    double lo = fmin(s[1], e[1]), hi = fmax(s[1], e[1]);
    EXPECT_NEAR(s[0], 0.25, 1e-12);
    EXPECT_NEAR(e[0], 0.25, 1e-12);
    EXPECT_NEAR(s[2], 0.0, 1e-12);
    EXPECT_NEAR(e[2], 0.0, 1e-12);
    EXPECT_NEAR(lo, 0.0, 1e-12);
    EXPECT_NEAR(hi, 0.75, 1e-12);

    // The flag still holds 0 from the call above, so reading 1 afterwards proves that it was
    // written.
    point_t c0 = {0.2, 0.2, 0}, c1 = {2, 0.2, 0}, c2 = {0.2, 2, 0};
    ASSERT_EQ(zg_tri_tri_isect_with_line(kV0, kV1, kV2, c0, c1, c2, &coplanar, s, e), 1);
    EXPECT_EQ(coplanar, 1);
}

TEST(TriTest, CoplanarTriangles)
{
    point_t w0 = {1, 0, 0}, w1 = {2, 0, 0}, w2 = {1, 1, 0};
    // Touching only at a shared vertex: an overlap without area
    EXPECT_EQ(zg_tri_tri_isect_coplanar(kV0, kV1, kV2, w0, w1, w2, 0), 1);
    // With a last argument of 1 the overlap must have area, so the shared corner no longer counts.
    EXPECT_EQ(zg_tri_tri_isect_coplanar(kV0, kV1, kV2, w0, w1, w2, 1), 0);

    point_t o0 = {0.2, 0.2, 0}, o1 = {2, 0.2, 0}, o2 = {0.2, 2, 0};
    EXPECT_EQ(zg_tri_tri_isect_coplanar(kV0, kV1, kV2, o0, o1, o2, 1), 1);

    point_t far0 = {5, 5, 0}, far1 = {6, 5, 0}, far2 = {5, 6, 0};
    EXPECT_EQ(zg_tri_tri_isect_coplanar(kV0, kV1, kV2, far0, far1, far2, 0), 0);

    // Triangles in different planes answer -1, which keeps "not coplanar" apart from the 0 of
    // "coplanar but separate".
    point_t up0 = {0, 0, 1}, up1 = {1, 0, 1}, up2 = {0, 1, 1};
    EXPECT_EQ(zg_tri_tri_isect_coplanar(kV0, kV1, kV2, up0, up1, up2, 0), -1);
    // Two shared corners are not enough: the third one leaves the plane.
    point_t tilt = {0, 1, 1};
    EXPECT_EQ(zg_tri_tri_isect_coplanar(kV0, kV1, kV2, kV0, kV1, tilt, 0), -1);
    // Three collinear points define no plane, so this is also -1, although all points lie in z =
    // 0.
    point_t line = {2, 0, 0};
    EXPECT_EQ(zg_tri_tri_isect_coplanar(kV0, kV1, line, kV0, kV1, kV2, 0), -1);

    // Containment counts for the second form; crossing edges count for both
    point_t big0 = {-1, -1, 0}, big1 = {4, -1, 0}, big2 = {-1, 4, 0};
    point_t s0 = {0.1, 0.1, 0}, s1 = {0.3, 0.1, 0}, s2 = {0.1, 0.3, 0};
    // No edges cross here, so only a containment test can find the overlap, and it has to work
    // with the container given first or second.
    EXPECT_EQ(zg_tri_tri_isect_coplanar2(big0, big1, big2, s0, s1, s2, 0), 1);
    EXPECT_EQ(zg_tri_tri_isect_coplanar2(s0, s1, s2, big0, big1, big2, 0), 1);
    EXPECT_EQ(zg_tri_tri_isect_coplanar2(kV0, kV1, kV2, o0, o1, o2, 1), 1);
    EXPECT_EQ(zg_tri_tri_isect_coplanar2(kV0, kV1, kV2, far0, far1, far2, 0), 0);
}

}  // namespace

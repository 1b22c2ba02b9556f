// Point tests, planes and plane relations.
#include <gtest/gtest.h>

#include <cmath>

#include <zg/plane.h>
#include <zg/tol.h>
#include <zn/vmath.h>

#include "geom_test_util.h"

namespace {

// Cases in this file bracket the dist of this tolerance at 0.0005: offsets of 0.0004 count as
// touching, 0.00051 and 0.0006 do not. Other standard values would move those limits and break the
// cases.
const zn_tol kTol = ZN_TOL_INIT_STD;

TEST(PointTest, EqualityIsInclusiveAtDistSq)
{
    // A squared distance of exactly dist_sq counts as equal; NaN never does
    zn_tol tol = {ZN_TOL_MAGIC, 0.5, 0.25, 1e-6, 0.999999};
    // 0.5 and its square 0.25 are exact in binary, so a to b lands on dist_sq with no rounding.
    // For c the square is about 0.2500001, just past the limit.
    point_t a = {0, 0, 0}, b = {0.5, 0, 0}, c = {0.5000001, 0, 0}, n = {NAN, 0, 0};
    EXPECT_EQ(zg_pnt3_pnt3_equal(a, b, &tol), 1);
    EXPECT_EQ(zg_pnt3_pnt3_equal(a, c, &tol), 0);
    EXPECT_EQ(zg_pnt3_pnt3_equal(a, n, &tol), 0);
    EXPECT_DOUBLE_EQ(zg_dist_pnt3_pnt3(a, Pnt{3, 4, 0}), 5.0);
}

TEST(PointTest, Collinear)
{
    struct Case {
        const char *name;
        point_t a, b, c;
        int expect;
    };
    // In the rows at 0.0004 and 0.0006 the longest edge runs from 0 to 10 on x, and the middle
    // point's height above it is compared with dist. In the close pair row the longest edge joins
    // (1e-5, 0, 0) to (0, 1, 0), and the origin is about 1e-5 from it, well inside dist, so the
    // three count as collinear.
    const Case cases[] = {
        {"on a line", {0, 0, 0}, {1, 1, 1}, {3, 3, 3}, 1},
        {"third point off the line", {0, 0, 0}, {1, 0, 0}, {2, 1, 0}, 0},
        {"within dist of the line", {0, 0, 0}, {10, 0, 0}, {5, 0.0004, 0}, 1},
        {"beyond dist of the line", {0, 0, 0}, {10, 0, 0}, {5, 0.0006, 0}, 0},
        // Two points 1e-5 apart are not a coincident pair (1e-5 > dist_sq): the distance of the
        // third point from the longest edge decides
        {"close pair, decided by distance", {0, 0, 0}, {1e-5, 0, 0}, {0, 1, 0}, 1},
        {"coincident pair", {0, 0, 0}, {1e-8, 0, 0}, {0, 1, 0}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        point_t a, b, cc;
        VMOVE(a, c.a);
        VMOVE(b, c.b);
        VMOVE(cc, c.c);
        EXPECT_EQ(zg_3pnts_collinear(a, b, cc, &kTol), c.expect);
    }
}

TEST(PointTest, Distinct)
{
    // The last point is 0.0001 from the first, less than dist, so any set holding both is not
    // distinct. The count limits how many points are read: the first three pass, all four fail,
    // and a single point has no partner to clash with.
    point_t pts[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.0001, 0, 0}};
    EXPECT_EQ(zg_3pnts_distinct(pts[0], pts[1], pts[2], &kTol), 1);
    EXPECT_EQ(zg_3pnts_distinct(pts[0], pts[1], pts[3], &kTol), 0);
    EXPECT_EQ(zg_npnts_distinct(3, pts, &kTol), 1);
    EXPECT_EQ(zg_npnts_distinct(4, pts, &kTol), 0);
    EXPECT_EQ(zg_npnts_distinct(1, pts, &kTol), 1);
}

TEST(PlaneTest, MakePlaneFromThreePoints)
{
    plane_t pl;
    point_t a = {0, 0, 2}, b = {1, 0, 2}, c = {0, 1, 2};
    // The edges from a are (1, 0, 0) and (0, 1, 0), whose cross product is (0, 0, 1). The fourth
    // element is that normal dotted with a point of the plane, here 2, so a plane holds the points
    // p with N.p = pl[3].
    ASSERT_EQ(zg_make_plane_3pnts(pl, a, b, c, &kTol), 0);
    EXPECT_DOUBLE_EQ(pl[0], 0.0);
    EXPECT_DOUBLE_EQ(pl[1], 0.0);
    EXPECT_DOUBLE_EQ(pl[2], 1.0);
    EXPECT_DOUBLE_EQ(pl[3], 2.0);

    point_t d = {2, 0, 2};
    EXPECT_EQ(zg_make_plane_3pnts(pl, a, b, d, &kTol), -1);  // collinear
    // This point is 0.0001 from a, below dist. The three are not on one line, so it is the
    // coincidence check that has to refuse them.
    point_t e = {0.0001, 0, 2};
    EXPECT_EQ(zg_make_plane_3pnts(pl, a, e, c, &kTol), -1);  // coincident
}

TEST(PlaneTest, MakePlaneFromFarOrUndefinedPoints)
{
    // Far apart points still give a unit normal; points that are not numbers, or whose cross
    // product is not one, give no plane (and so never a normal of another length).
    struct Case {
        const char *name;
        point_t a, b, c;
        int ret;
    } cases[] = {
        {"edges of 1e100", {0, 0, 0}, {1e100, 0, 0}, {0, 1e100, 0}, 0},
        {"a corner at 1e200", {0, 0, 0}, {1, 0, 0}, {1e200, 1e200, 1}, 0},
        {"a coordinate NaN", {0, 0, 0}, {1, 0, 0}, {0, NAN, 0}, -1},
        {"a coordinate infinite", {0, 0, 0}, {1, 0, 0}, {0, INFINITY, 0}, -1},
        {"edges of -1e300 and 1e300", {-1e300, 0, 0}, {1e300, 0, 0}, {0, 1e300, 0}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        plane_t pl;
        ASSERT_EQ(zg_make_plane_3pnts(pl, c.a, c.b, c.c, &kTol), c.ret);
        // After a refusal only the return code is checked, as pl holds no plane worth reading.
        if (c.ret != 0) continue;
        EXPECT_NEAR(MAGSQ(pl), 1.0, 1e-15);
        // zg_coplanar exits the process on a normal that is not of unit length, as the death test
        // below shows, so comparing the plane with itself also puts the normal through that check.
        // The result 1 means same plane, same direction.
        EXPECT_EQ(zg_coplanar(pl, pl, &kTol), 1);
    }
}

TEST(PlaneTest, PlaneFromPointAndNormalUnitisesCallersNormal)
{
    plane_t pl;
    point_t p = {0, 0, 3};
    vect_t n = {0, 0, 2};
    // The caller's vector is changed in place: n goes in as (0, 0, 2) and comes out as (0, 0, 1).
    // The distance is taken with the unit normal, giving 3; the raw one would give 6. Callers that
    // still need the original length must keep a copy.
    ASSERT_EQ(zg_plane_pt_nrml(&pl, p, n), 0);
    EXPECT_DOUBLE_EQ(pl[2], 1.0);
    EXPECT_DOUBLE_EQ(pl[3], 3.0);
    EXPECT_DOUBLE_EQ(n[2], 1.0);
    EXPECT_EQ(zg_plane_pt_nrml(nullptr, p, n), -1);
}

TEST(PlaneTest, CoplanarPoints)
{
    // The first three points fix the plane z = 0, and the fourth is then measured against it. The
    // limit is inclusive: a height of 0.0005 passes and 0.00051 fails.
    point_t pts[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.0005}};
    EXPECT_EQ(zg_coplanar_pts(pts, 3, &kTol), 1);
    EXPECT_EQ(zg_coplanar_pts(pts, 4, &kTol), 1);  // exactly dist off the plane
    pts[3][2] = 0.00051;
    EXPECT_EQ(zg_coplanar_pts(pts, 4, &kTol), 0);
    EXPECT_EQ(zg_coplanar_pts(nullptr, 4, &kTol), -1);
    EXPECT_EQ(zg_coplanar_pts(pts, 0, &kTol), -1);
    EXPECT_EQ(zg_coplanar_pts(pts, 4, nullptr), -1);
    // Point order matters. The fourth point is off the line and would give a plane with two of the
    // others, but the first three are collinear and no other triple is tried, so the answer is the
    // error code -1, not 0.
    point_t line[4] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}};
    EXPECT_EQ(zg_coplanar_pts(line, 4, &kTol), -1);  // no plane from the first three
}

TEST(PlaneTest, RotatePlane)
{
    // Rotation by 90 degrees about z and a move by (0, 0, 5): plane x = 2 becomes y = 2
    mat_t m = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 5, 0, 0, 0, 1};
    plane_t in = {1, 0, 0, 2}, out;
    // The matrix is row-major with the move in elements 3, 7 and 11. The normal (1, 0, 0) turns
    // into (0, 1, 0), and the point (2, 0, 0) goes to (0, 2, 5), which gives distance 2. The move
    // along z is at right angles to the new normal, so it leaves the distance alone.
    zg_rotate_plane(out, m, in);
    EXPECT_NEAR(out[0], 0.0, 1e-15);
    EXPECT_NEAR(out[1], 1.0, 1e-15);
    EXPECT_NEAR(out[2], 0.0, 1e-15);
    EXPECT_NEAR(out[3], 2.0, 1e-15);
}

TEST(PlaneTest, PlaneFrameRoundTrip)
{
    plane_t pl = {0, 0.6, 0.8, 5};
    point_t p = {3, -2, 7};
    fastf_t u = 0, v = 0;
    ASSERT_EQ(zg_plane_closest_pt(&u, &v, pl, p), 0);
    point_t back;
    ASSERT_EQ(zg_plane_pt_at(back, pl, u, v), 0);
    // back is the projection of p onto the plane
    double off = VDOT(pl, p) - pl[3];
    point_t foot;
    VJOIN1(foot, p, -off, pl);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(back[i], foot[i], 1e-12);

    // A zero normal has no direction to build in-plane axes from, so the call reports -1.
    plane_t zero = {0, 0, 0, 1};
    EXPECT_EQ(zg_plane_closest_pt(&u, &v, zero, p), -1);
    EXPECT_EQ(zg_plane_closest_pt(nullptr, &v, pl, p), -1);
    EXPECT_EQ(zg_plane_pt_at(nullptr, pl, 0, 0), -1);
}

TEST(PlaneTest, AngleMeasure)
{
    vect_t x = {1, 0, 0}, y = {0, 1, 0};
    struct Case {
        const char *name;
        vect_t v;
        double angle;
    };
    // The angle grows from x toward y, and the -y row wants 3 * pi / 2 rather than -pi / 2, so it
    // goes on past pi instead of turning negative.
    const Case cases[] = {
        {"along x", {1, 0, 0}, 0.0},
        {"along y", {0, 1, 0}, M_PI / 2},
        {"along -x", {-1, 0, 0}, M_PI},
        {"along -y", {0, -1, 0}, 3 * M_PI / 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vect_t v;
        VMOVE(v, c.v);
        EXPECT_NEAR(zg_angle_measure(v, x, y), c.angle, 1e-15);
    }
}

TEST(PlaneRelationTest, Coplanar)
{
    struct Case {
        const char *name;
        plane_t a, b;
        int expect;
    };
    // The codes tell four relations apart: 1 for the same plane, 2 for the same plane with flipped
    // normal, -1 for parallel planes apart, 0 for planes that meet. Flipping a plane negates both
    // normal and distance, so {0, 0, -1, -5} is z = 5 again, while {0, 0, 1, -5} is z = -5. The
    // second row differs by 0.0001, less than dist.
    const Case cases[] = {
        {"same plane, opposite normals", {0, 0, 1, 5}, {0, 0, -1, -5}, 2},
        {"same plane, same normals", {0, 0, 1, 5}, {0, 0, 1, 5.0001}, 1},
        {"parallel apart", {0, 0, 1, 5}, {0, 0, 1, -5}, -1},
        {"perpendicular", {0, 0, 1, 5}, {0, 1, 0, 0}, 0},
        {"oblique", {0, 0, 1, 5}, {0, 0.6, 0.8, 0}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zg_coplanar(c.a, c.b, &kTol), c.expect);
    }
}

TEST(PlaneRelationTest, PointOfThreePlanes)
{
    point_t out;
    plane_t px = {1, 0, 0, 1}, py = {0, 1, 0, 2}, pz = {0, 0, 1, 3};
    ASSERT_EQ(zg_make_pnt_3planes(out, px, py, pz), 0);
    EXPECT_DOUBLE_EQ(out[0], 1.0);
    EXPECT_DOUBLE_EQ(out[1], 2.0);
    EXPECT_DOUBLE_EQ(out[2], 3.0);

    // A non-unit normal scales its distance: (0, 0, 2) with distance 3 is z = 3
    plane_t pz2 = {0, 0, 2, 3};
    // Read as the bare equation 2z = 3 this plane would give z = 1.5, so the expected 3.0 pins the
    // scaling of the distance.
    ASSERT_EQ(zg_make_pnt_3planes(out, px, py, pz2), 0);
    EXPECT_DOUBLE_EQ(out[2], 3.0);

    // Each of these leaves no single point: px2 is parallel to px, pnan and pinf hold values that
    // are not finite, and pnull has no direction.
    plane_t px2 = {1, 0, 0, 4}, pnan = {NAN, 0, 1, 3}, pinf = {0, 0, 1, INFINITY}, pnull = {0, 0, 0, 1};
    EXPECT_EQ(zg_make_pnt_3planes(out, px, px2, pz), -1);
    EXPECT_EQ(zg_make_pnt_3planes(out, px, py, pnan), -1);
    EXPECT_EQ(zg_make_pnt_3planes(out, px, py, pinf), -1);
    EXPECT_EQ(zg_make_pnt_3planes(out, px, py, pnull), -1);
    EXPECT_EQ(zg_make_pnt_3planes(nullptr, px, py, pz), -1);

    // Nearly parallel planes that still meet in one point: the decomposition finds it
    double s = 1e-6;
    plane_t pa = {1, 0, 0, 1}, pb = {std::sqrt(1 - s * s), s, 0, 1}, pc = {0, 0, 1, 0};
    ASSERT_EQ(zg_make_pnt_3planes(out, pa, pb, pc), 0);
    // The exact point is about (1, 5e-7, 0). An error in the equation of pb is magnified a
    // millionfold in y, since y enters with factor s, so the test checks x and how well the point
    // fits pb instead of y itself.
    EXPECT_NEAR(out[0], 1.0, 1e-9);
    EXPECT_NEAR(VDOT(pb, out), 1.0, 1e-9);
}

TEST(PlaneRelationTest, LineOfTwoPlanes)
{
    point_t pt;
    vect_t dir, rpp_min = {-10, -10, -10};
    plane_t z0 = {0, 0, 1, 0}, y0 = {0, 1, 0, 0};
    // The line runs along x, and the returned point is the one at the x of rpp_min, -10. The
    // direction is expected as +x although the cross product of the normals in argument order, z0
    // by y0, points to -x.
    ASSERT_EQ(zg_isect_2planes(pt, dir, z0, y0, rpp_min, &kTol), 0);
    EXPECT_DOUBLE_EQ(dir[0], 1.0);
    EXPECT_DOUBLE_EQ(dir[1], 0.0);
    EXPECT_DOUBLE_EQ(dir[2], 0.0);
    EXPECT_DOUBLE_EQ(pt[0], -10.0);
    EXPECT_DOUBLE_EQ(pt[1], 0.0);
    EXPECT_DOUBLE_EQ(pt[2], 0.0);

    plane_t z0b = {0, 0, -1, 0}, z5 = {0, 0, 1, 5};
    // Two planes without a common line are told apart: -1 when they are the same plane, even with
    // flipped normals, and -2 when they are parallel and apart.
    EXPECT_EQ(zg_isect_2planes(pt, dir, z0, z0b, rpp_min, &kTol), -1);
    EXPECT_EQ(zg_isect_2planes(pt, dir, z0, z5, rpp_min, &kTol), -2);
}

TEST(PlaneRelationTest, LeastSquaresPointOfPlanes)
{
    plane_t planes[4] = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {0, 0, 1, 5}};
    point_t out;
    ASSERT_EQ(zg_isect_planes(out, planes, 3), 0);
    EXPECT_NEAR(out[0], 1.0, 1e-12);
    EXPECT_NEAR(out[1], 2.0, 1e-12);
    EXPECT_NEAR(out[2], 3.0, 1e-12);
    // Two parallel z planes pull the point halfway between them
    ASSERT_EQ(zg_isect_planes(out, planes, 4), 0);
    EXPECT_NEAR(out[2], 4.0, 1e-12);
    EXPECT_EQ(zg_isect_planes(out, planes, 0), 1);
    // Both normals point along z, so x and y are left open and no unique point exists. Failure is
    // 1 here, unlike the -1 of zg_make_pnt_3planes.
    plane_t same_dir[2] = {{0, 0, 1, 1}, {0, 0, 1, 2}};
    EXPECT_EQ(zg_isect_planes(out, same_dir, 2), 1);
}

TEST(PlaneRelationTest, HalfSpaceClass)
{
    plane_t half = {0, 0, 1, 0};
    struct Case {
        const char *name;
        point_t min, max;
        int expect;
    };
    // The normal points out of the half space, so inside means N.p below the distance. The last
    // box starts 0.0004 above the plane, less than dist, and counts as overlapping, not outside.
    const Case cases[] = {
        {"below", {0, 0, -2}, {1, 1, -1}, ZG_CLASSIFY_INSIDE},
        {"above", {0, 0, 1}, {1, 1, 2}, ZG_CLASSIFY_OUTSIDE},
        {"straddling", {0, 0, -1}, {1, 1, 1}, ZG_CLASSIFY_OVERLAPPING},
        {"touching within dist", {0, 0, 0.0004}, {1, 1, 1}, ZG_CLASSIFY_OVERLAPPING},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zg_hlf_class(half, c.min, c.max, &kTol), c.expect);
    }
}

TEST(PlaneDeathTest, BadRecordsAndNonUnitNormalsAreFatal)
{
    // Each EXPECT_EXIT runs its statement in a child process, so the exit with code 12 does not
    // end the test run. The last argument is a pattern that must match what the child wrote to
    // stderr.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    point_t a = {0, 0, 0}, b = {1, 0, 0}, c = {0, 1, 0};
    plane_t pl;
    EXPECT_EXIT(zg_make_plane_3pnts(pl, a, b, c, nullptr), testing::ExitedWithCode(12), "NULL zn_tol pointer");
    // The magic is spoiled in a copy, because kTol is shared by the other tests.
    zn_tol bad = kTol;
    bad.magic = 0x12345678;
    EXPECT_EXIT(zg_3pnts_distinct(a, b, c, &bad), testing::ExitedWithCode(12), "zn_tol");
    plane_t big = {0, 0, 2, 1}, unit = {0, 0, 1, 1};
    EXPECT_EXIT(zg_coplanar(big, unit, &kTol), testing::ExitedWithCode(12), "is not a unit vector");
}

TEST(TessTolTest, RecordLayout)
{
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    EXPECT_EQ(ttol.magic, 0xb9090dabu);
    // The offsets pin the binary layout: abs starts at byte 8 and lmin eight fastf_t further on.
    // Adding, removing or resizing a field ahead of lmin shows up here.
    EXPECT_EQ(offsetof(zg_tess_tol, abs), 8u);
    EXPECT_EQ(offsetof(zg_tess_tol, lmin), 8u + 8 * sizeof(fastf_t));
}

}  // namespace

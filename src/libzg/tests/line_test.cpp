// 3D and 2D line and segment tests.
#include <gtest/gtest.h>

#include <cmath>

#include <zg/plane.h>
#include <zn/vmath.h>

#include "geom_test_util.h"

namespace {

// Feeds small hand-worked configurations to the geometry routines and compares both the return
// code and the values written through the output pointers. Many tests walk a table of cases, where
// SCOPED_TRACE names the row that failed. The tests share nothing but this constant tolerance
// record, whose distance tolerance is 0.0005, so offsets such as 0.0004 and 0.0006 fall on either
// side of it. Codes and units differ from routine to routine: an output may be a distance, a
// squared distance, a parameter of the given direction or a fraction of a segment. The last test
// covers arguments that end the process.
const zn_tol kTol = ZN_TOL_INIT_STD;

// The code tells how the line meets the plane: 1 against the normal, 2 along it, 0 within the
// plane, -1 parallel on the side behind the normal and -2 parallel on the side it points to.
TEST(Line3Test, LineAgainstPlane)
{
    // A plane is a normal followed by its distance from the origin along that normal, so this is z
    // = 0.
    plane_t z0 = {0, 0, 1, 0};
    struct Case {
        const char *name;
        point_t p;
        vect_t d;
        int expect;
        // A parameter of d as given, not a length: from z = 5 with d = -2 per unit the plane is
        // reached at 5 / 2 = 2.5.
        double t;
    };
    const Case cases[] = {
        {"enters against the normal", {0, 0, 5}, {0, 0, -2}, 1, 2.5},
        {"leaves along the normal", {0, 0, -5}, {0, 0, 1}, 2, 5.0},
        {"parallel above", {0, 0, 5}, {1, 0, 0}, -2, 0.0},
        {"parallel below", {0, 0, -5}, {1, 0, 0}, -1, 0.0},
        {"in the plane", {3, 3, 0}, {1, 1, 0}, 0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from -1 proves that t is written for parallel lines too, where the table
        // expects 0.
        fastf_t t = -1;
        EXPECT_EQ(zg_isect_line3_plane(&t, c.p, c.d, z0, &kTol), c.expect);
        EXPECT_DOUBLE_EQ(t, c.t);
    }
}

TEST(Line3Test, PointDistances)
{
    point_t p = {0, 0, 0}, a = {3, 4, 0};
    vect_t d = {2, 0, 0};
    EXPECT_DOUBLE_EQ(zg_distsq_line3_pnt3(p, d, a), 16.0);
    EXPECT_DOUBLE_EQ(zg_dist_line3_pnt3(p, d, a), 4.0);
    point_t p1 = {0, 5, 0};
    EXPECT_DOUBLE_EQ(zg_dist_line_origin(p1, d), 5.0);
    // This is the dot product of a - p with d, not divided by the length of d: 3 * 2 = 6, although
    // the foot of a is 3 away from p.
    EXPECT_DOUBLE_EQ(zg_dist_pnt3_along_line3(p, d, a), 6.0);
    vect_t zero = {0, 0, 0};
    // A zero direction gives 0 here even though a is 5 away from p, whereas the routines in the
    // death test end the process on one.
    EXPECT_DOUBLE_EQ(zg_distsq_line3_pnt3(p, zero, a), 0.0);

    fastf_t dist = -1;
    point_t pca;
    point_t on = {7, 0, 0}, off = {7, 2, 0};
    // Code 0 means the point coincides with p, 1 that it lies elsewhere on the line, and 2 that it
    // is off the line; in the last case dist is the plain distance, not its square.
    EXPECT_EQ(zg_dist_pnt3_line3(&dist, pca, p, d, p, &kTol), 0);
    EXPECT_EQ(dist, 0.0);
    EXPECT_EQ(zg_dist_pnt3_line3(&dist, pca, p, d, on, &kTol), 1);
    EXPECT_EQ(dist, 0.0);
    EXPECT_EQ(zg_dist_pnt3_line3(&dist, pca, p, d, off, &kTol), 2);
    EXPECT_DOUBLE_EQ(dist, 2.0);
    EXPECT_DOUBLE_EQ(pca[0], 7.0);
}

// zg_dist_line3_line3 returns 1 for skew lines, 0 for crossing ones, -1 for collinear ones and -2
// for parallel ones that are apart. It takes unit directions: the death test passes one of length
// 2 and expects an exit.
TEST(Line3Test, LineLineDistances)
{
    point_t o = {0, 0, 0}, z1 = {0, 0, 1}, y1 = {0, 1, 0};
    vect_t x = {1, 0, 0}, y = {0, 1, 0}, mx = {-1, 0, 0};
    fastf_t dist[2] = {-9, -9};
    EXPECT_EQ(zg_dist_line3_line3(dist, o, x, z1, y, &kTol), 1);
    // The outputs are positions along the two lines, not the gap, which is 1 here. The lines are
    // closest at their base points, so both positions are 0.
    EXPECT_DOUBLE_EQ(dist[0], 0.0);
    EXPECT_DOUBLE_EQ(dist[1], 0.0);
    EXPECT_EQ(zg_dist_line3_line3(dist, o, x, o, y, &kTol), 0);
    // Opposite directions count as parallel.
    EXPECT_EQ(zg_dist_line3_line3(dist, o, x, y1, mx, &kTol), -2);
    EXPECT_EQ(zg_dist_line3_line3(dist, o, x, Pnt{5, 0, 0}, mx, &kTol), -1);

    // A record with dist and dist_sq 0 falls back to 0.0005 and its square
    zn_tol zero_tol = {ZN_TOL_MAGIC, 0, 0, 1e-6, 0.999999};
    point_t near_z = {0, 0, 0.0004}, far_z = {0, 0, 0.0006};
    EXPECT_EQ(zg_dist_line3_line3(dist, o, x, near_z, y, &zero_tol), 0);
    EXPECT_EQ(zg_dist_line3_line3(dist, o, x, far_z, y, &zero_tol), 1);

    // Line against segment: skew, closest point inside and beyond the segment
    point_t a = {2, -1, 1}, b = {2, 1, 1}, b2 = {2, -0.5, 1};
    // dist[0] is measured along the line and dist[1] is a fraction of a to b: y = 0 is reached 1 /
    // 2 = 0.5 of the way. Towards b2 it would be reached at 1 / 0.5 = 2, past the end, hence code
    // 3.
    EXPECT_EQ(zg_dist_line3_lseg3(dist, o, x, a, b, &kTol), 2);
    EXPECT_DOUBLE_EQ(dist[0], 2.0);
    EXPECT_DOUBLE_EQ(dist[1], 0.5);
    EXPECT_EQ(zg_dist_line3_lseg3(dist, o, x, a, b2, &kTol), 3);
}

// The codes of zg_isect_line3_line3 are 1 crossing, 0 collinear, -1 skew and -2 parallel apart.
// The negative ones do not mean the same as in zg_dist_line3_line3.
TEST(Line3Test, LineLineCrossing)
{
    point_t p = {0, 0, 0}, q = {1, -1, 0};
    vect_t d = {2, 0, 0}, e = {0, 2, 0};
    fastf_t t = 0, u = 0;
    // The lines meet at (1, 0, 0), which is 1 from p and 1 from q. Parameters of d and e, both 2
    // long, would be 0.5 instead.
    ASSERT_EQ(zg_isect_line3_line3(&t, &u, p, d, q, e, &kTol), 1);
    EXPECT_DOUBLE_EQ(t, 1.0);  // distances along d and e
    EXPECT_DOUBLE_EQ(u, 1.0);

    point_t skew = {1, -1, 1};
    EXPECT_EQ(zg_isect_line3_line3(&t, &u, p, d, skew, e, &kTol), -1);
    point_t apart = {0, 1, 0};
    EXPECT_EQ(zg_isect_line3_line3(&t, &u, p, d, apart, d, &kTol), -2);

    // Collinear with q behind p: t is negative
    point_t behind = {-3, 0, 0};
    ASSERT_EQ(zg_isect_line3_line3(&t, &u, p, d, behind, d, &kTol), 0);
    EXPECT_DOUBLE_EQ(t, -3.0);
    // For collinear lines u is also measured from p: it is where q plus its direction ends up, -3
    // + 2 = -1.
    EXPECT_DOUBLE_EQ(u, -1.0);
}

TEST(Line3Test, ParallelAndColinear)
{
    point_t p0 = {0, 0, 0}, p1 = {1, 0, 0}, q0 = {0, 1, 0}, q1 = {-2, 1, 0}, q2 = {1, 2, 0};
    // q1 - q0 is (-2, 0, 0), so segments running opposite ways are still parallel.
    EXPECT_EQ(zg_lseg3_lseg3_parallel(p0, p1, q0, q1, &kTol), 1);
    EXPECT_EQ(zg_lseg3_lseg3_parallel(p0, p1, q0, q2, &kTol), 0);

    vect_t d1 = {1, 0, 0}, d2 = {-3, 0, 0}, tilted = {1, 0.001, 0};
    point_t s = {5, 0, 0}, off = {5, 0.001, 0};
    // The fifth argument is the range over which the two lines have to stay together. An offset of
    // 0.001 is already twice the distance tolerance.
    EXPECT_EQ(zg_2line3_colinear(p0, d1, s, d2, 10, &kTol), 1);
    EXPECT_EQ(zg_2line3_colinear(p0, d1, off, d2, 10, &kTol), 0);
    // Both lines start at p0, so comparing them there alone would not tell them apart; a slope of
    // 0.001 over a range of 10 gives a gap of about 0.01.
    EXPECT_EQ(zg_2line3_colinear(p0, d1, p0, tilted, 10, &kTol), 0);  // drifts apart over the range
}

// res[0] is the parameter on the first line and res[2] the squared distance, while pt1 and pt2
// receive the closest points. Unlike zg_dist_line3_line3, this accepts directions of any nonzero
// length.
TEST(Line3Test, DistSqLineLine)
{
    fastf_t res[3];
    point_t pt1, pt2;
    point_t p = {0, 0, 0}, q = {0, 0, 3};
    vect_t d = {2, 0, 0}, e = {0, 4, 0};
    EXPECT_EQ(zg_distsq_line3_line3(res, p, d, q, e, pt1, pt2), 0);
    EXPECT_DOUBLE_EQ(res[2], 9.0);
    EXPECT_DOUBLE_EQ(pt2[2], 3.0);

    point_t q2 = {1, 1, 2};
    vect_t e2 = {0, 1, 1};
    // A point of the second line is (1, 1 + s, 2 + s), closest to the x axis at s = -1.5, that is
    // at (1, -0.5, 0.5). The squared gap is 0.25 + 0.25 = 0.5, and x = 1 is parameter 0.5 of d =
    // (2, 0, 0).
    EXPECT_EQ(zg_distsq_line3_line3(res, p, d, q2, e2, pt1, pt2), 0);
    // The gap is perpendicular to both lines
    vect_t gap;
    VSUB2(gap, pt2, pt1);
    EXPECT_NEAR(VDOT(gap, d), 0.0, 1e-12);
    EXPECT_NEAR(VDOT(gap, e2), 0.0, 1e-12);
    EXPECT_NEAR(res[2], 0.5, 1e-12);
    // The parameters are those of the given directions
    EXPECT_NEAR(res[0], 0.5, 1e-12);

    point_t q3 = {0, 1, 0};
    // Parallel lines have no unique closest pair, which code 1 reports, but the squared gap is
    // still filled in.
    EXPECT_EQ(zg_distsq_line3_line3(res, p, d, q3, d, pt1, pt2), 1);
    EXPECT_DOUBLE_EQ(res[2], 1.0);
}

TEST(Line2Test, LineLine)
{
    struct Case {
        const char *name;
        point_t p;
        vect_t d;
        point_t a;
        vect_t c;
        int expect;
        // Parameters of d and c, unlike the distances of the 3D routine: c is 2 long and is
        // crossed halfway, so u is 0.5. For collinear lines both are positions on the first line,
        // namely those of a (2) and a + c (2 + 3 = 5).
        double t, u;
    };
    const Case cases[] = {
        {"crossing", {0, 0, 0}, {1, 0, 0}, {1, -1, 0}, {0, 2, 0}, 1, 1.0, 0.5},
        {"collinear", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, 0, 2.0, 5.0},
        {"parallel apart", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 0, 0}, -1, 0.0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fastf_t dist[2] = {0, 0};
        EXPECT_EQ(zg_isect_line2_line2(dist, c.p, c.d, c.a, c.c, &kTol), c.expect);
        // The outputs describe an intersection only when the code is not negative, so they are not
        // compared on a miss.
        if (c.expect >= 0) {
            EXPECT_DOUBLE_EQ(dist[0], c.t);
            EXPECT_DOUBLE_EQ(dist[1], c.u);
        }
    }
}

// Each segment is a start point and a vector to its end, not two end points. Code 1 is a crossing,
// 0 a collinear overlap and -1 a miss.
TEST(Line2Test, SegmentSegment)
{
    struct Case {
        const char *name;
        point_t p;
        vect_t d;
        point_t q;
        vect_t e;
        int expect;
        double t, u;
    };
    // A collinear overlap reports where the second segment's ends lie on the first, without
    // clipping: -1 and -1 + 3 = 2. In the last row the crossing is at -0.0006 / 2 = -0.0003,
    // outside the allowed 0.0005 / 2 = 0.00025.
    const Case cases[] = {
        {"crossing", {0, 0, 0}, {10, 0, 0}, {5, -1, 0}, {0, 2, 0}, 1, 0.5, 0.5},
        {"one contains the other", {0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {3, 0, 0}, 0, -1.0, 2.0},
        {"collinear apart", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, 0}, -1, 0, 0},
        {"lines cross outside", {0, 0, 0}, {1, 0, 0}, {5, -1, 0}, {0, 2, 0}, -1, 0, 0},
        // The crossing lies 0.0004 before q: within dist of the second segment's end, so its
        // parameter (-0.0002) snaps by dist / |e|; by dist / |d| (5e-5) it would stay outside
        {"snapped by the second segment's tolerance", {0, 0, 0}, {10, 0, 0}, {5, 0.0004, 0}, {0, 2, 0}, 1, 0.5,
         0.0},
        {"just beyond the second segment's tolerance", {0, 0, 0}, {10, 0, 0}, {5, 0.0006, 0}, {0, 2, 0}, -1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fastf_t dist[2] = {0, 0};
        EXPECT_EQ(zg_isect_lseg2_lseg2(dist, c.p, c.d, c.q, c.e, &kTol), c.expect);
        if (c.expect >= 0) {
            EXPECT_DOUBLE_EQ(dist[0], c.t);
            EXPECT_DOUBLE_EQ(dist[1], c.u);
        }
    }
}

// Codes 1, 2 and 3 mean a crossing at a, at b and inside the segment, and 0 a segment lying on the
// line. On a miss, -1 is beyond b, -2 before a, -3 parallel and -4 a segment of zero length.
TEST(Line2Test, LineSegment)
{
    point_t p = {0, 0, 0};
    vect_t d = {1, 0, 0};
    fastf_t dist[2] = {0, 0};
    struct Case {
        const char *name;
        point_t a;
        // The vector from a to b, so b is a + c. From (4, -1) with c = (0, 4) the line is met at 1
        // / 4 = 0.25.
        vect_t c;
        int expect;
        double t, u;
    };
    const Case cases[] = {
        {"zero length", {1, 1, 0}, {0, 0, 0}, -4, 0, 0},
        {"along the line", {2, 0, 0}, {3, 0, 0}, 0, 2.0, 5.0},
        {"parallel apart", {2, 1, 0}, {3, 0, 0}, -3, 0, 0},
        {"crosses inside", {4, -1, 0}, {0, 4, 0}, 3, 4.0, 0.25},
        {"crosses at a", {4, 0, 0}, {0, 4, 0}, 1, 4.0, 0.0},
        {"crosses at b", {4, -4, 0}, {0, 4, 0}, 2, 4.0, 1.0},
        {"crossing before a", {4, 1, 0}, {0, 4, 0}, -2, 0, 0},
        {"crossing beyond b", {4, -5, 0}, {0, 4, 0}, -1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int ret = zg_isect_line2_lseg2(dist, p, d, c.a, c.c, &kTol);
        EXPECT_EQ(ret, c.expect);
        if (ret >= 0) {
            EXPECT_DOUBLE_EQ(dist[0], c.t);
            EXPECT_DOUBLE_EQ(dist[1], c.u);
        }
    }
}

TEST(Line2Test, PointSegmentAndBetween)
{
    point_t a = {0, 0, 0}, b = {4, 0, 0};
    fastf_t t = 0;
    point_t before = {-1, 0, 0}, mid = {1, 0, 0}, side = {2, 2, 0};
    // The point is placed by its fraction of a to b, here -1 / 4. Code -2 is on the line but
    // outside the segment, -1 off the line, 2 at b and 3 inside.
    EXPECT_EQ(zg_isect_pnt2_lseg2(&t, a, b, before, &kTol), -2);
    EXPECT_DOUBLE_EQ(t, -0.25);
    EXPECT_EQ(zg_isect_pnt2_lseg2(&t, a, b, mid, &kTol), 3);
    EXPECT_DOUBLE_EQ(t, 0.25);
    EXPECT_EQ(zg_isect_pnt2_lseg2(&t, a, b, side, &kTol), -1);
    EXPECT_EQ(zg_isect_pnt2_lseg2(&t, a, b, Pnt{4.0001, 0, 0}, &kTol), 2);

    fastf_t dsq = 0, pca[2];
    // Codes 3 and 4 mean that the closest point is a or b, and 5 that it lies inside the segment.
    // With code 0 the point is on the segment and dsq holds a fraction instead, so callers must
    // look at the code first.
    EXPECT_EQ(zg_dist_pnt2_lseg2(&dsq, pca, a, b, side, &kTol), 5);
    EXPECT_DOUBLE_EQ(dsq, 4.0);
    EXPECT_DOUBLE_EQ(pca[0], 2.0);
    EXPECT_EQ(zg_dist_pnt2_lseg2(&dsq, pca, a, b, mid, &kTol), 0);
    EXPECT_DOUBLE_EQ(dsq, 0.25);  // the fraction along the segment
    EXPECT_EQ(zg_dist_pnt2_lseg2(&dsq, pca, a, b, Pnt{-3, 4, 0}, &kTol), 3);
    EXPECT_DOUBLE_EQ(dsq, 25.0);
    EXPECT_EQ(zg_dist_pnt2_lseg2(&dsq, pca, a, b, Pnt{7, 4, 0}, &kTol), 4);
    EXPECT_DOUBLE_EQ(dsq, 25.0);

    // The second argument is a direction. Because a is the origin, b serves as both end point and
    // direction, and the result along the line is 2 * 4 = 8, scaled by its length.
    EXPECT_DOUBLE_EQ(zg_distsq_line2_point2(a, b, side), 4.0);
    EXPECT_DOUBLE_EQ(zg_dist_pnt2_along_line2(a, b, side), 8.0);

    // A tiny interval is widened by a tenth of dist; a wide one is not
    EXPECT_EQ(zg_between(1, 0.99998, 1.00002, &kTol), 1);
    // The value tested is the middle argument and the bounds may come in either order. In the last
    // call 0.00001 is less than a tenth of dist (0.00005), yet the interval 0 to 1 gets no slack.
    EXPECT_EQ(zg_between(0, 2, 1, &kTol), 0);
    EXPECT_EQ(zg_between(1, 0.5, 0, &kTol), 1);
    EXPECT_EQ(zg_between(0, -0.00001, 1, &kTol), 0);
}

TEST(Segment3Test, PointAgainstSegment)
{
    point_t a = {0, 0, 0}, b = {4, 0, 0};
    fastf_t dist = -1;
    point_t pca;
    struct Case {
        const char *name;
        point_t x;
        int code;
        // A distance, except for code 0, where it is the fraction along the segment. Points within
        // tolerance of an end report exactly 0, not their true offset of 0.0001.
        double dist;
    };
    const Case cases[] = {
        {"at the middle", {2, 0, 0}, 0, 0.5},
        {"at a", {0.0001, 0, 0}, 1, 0.0},
        {"at b", {4, 0.0001, 0}, 2, 0.0},
        {"before a", {-3, 0, 0}, 3, 3.0},
        {"beyond b", {7, 4, 0}, 4, 5.0},
        {"beside the middle", {2, 1, 0}, 5, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zg_dist_pnt3_lseg3(&dist, pca, a, b, c.x, &kTol), c.code);
        EXPECT_DOUBLE_EQ(dist, c.dist);
    }

    fastf_t dsq = -1;
    const struct {
        const char *name;
        point_t x;
        int code;
        // This routine always reports a squared distance in these cases: the point on the interior
        // gives 0, not its fraction 0.25.
        double dsq;
    } v2_cases[] = {
        {"beside the interior", {1, 2, 0}, 5, 4.0},
        {"on the interior", {1, 0, 0}, 0, 0.0},
        {"before a", {-1, 1, 0}, 3, 2.0},
        {"beyond b", {5, 1, 0}, 4, 2.0},
        {"at a", {0, 0, 0}, 1, 0.0},
        {"beside a", {0, 3, 0}, 3, 9.0},  // measured from b, its foot is at the far end a
    };
    for (const auto &c : v2_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zg_distsq_pnt3_lseg3_v2(&dsq, a, b, c.x, &kTol), c.code);
        EXPECT_DOUBLE_EQ(dsq, c.dsq);
    }
    // A degenerate segment
    EXPECT_EQ(zg_distsq_pnt3_lseg3_v2(&dsq, a, a, Pnt{0, 2, 0}, &kTol), 3);
    EXPECT_DOUBLE_EQ(dsq, 4.0);

    fastf_t t = 0;
    EXPECT_EQ(zg_isect_pnt_lseg(&t, a, b, Pnt{6, 0, 0}, &kTol), -2);
    EXPECT_DOUBLE_EQ(t, 1.5);
    EXPECT_EQ(zg_isect_pnt_lseg(&t, a, b, Pnt{4.0004, 0, 0}, &kTol), 2);
    EXPECT_EQ(zg_isect_pnt_lseg(&t, a, b, Pnt{1, 0, 0}, &kTol), 3);
    EXPECT_DOUBLE_EQ(t, 0.25);
    EXPECT_EQ(zg_isect_pnt_lseg(&t, a, b, Pnt{1, 1, 0}, &kTol), -1);
}

// The 3D routine splits its misses more finely than the 2D one: -1 collinear but apart, -2
// parallel, and -3 for skew lines as well as for lines that cross outside a segment.
TEST(Segment3Test, SegmentSegment)
{
    struct Case {
        const char *name;
        point_t p;
        vect_t d;
        point_t q;
        vect_t e;
        int expect;
        double t, u;
    };
    // In the last row the raw parameter is 2.0004 / 2 = 1.0002. It exceeds 1 by less than 0.0005 /
    // 2 = 0.00025, so it becomes 1.
    const Case cases[] = {
        {"crossing", {0, 0, 0}, {2, 0, 0}, {1, -1, 0}, {0, 2, 0}, 1, 0.5, 0.5},
        {"one contains the other", {0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {3, 0, 0}, 0, -1.0, 2.0},
        {"collinear apart", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, 0}, -1, 0, 0},
        {"parallel", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, -2, 0, 0},
        {"skew", {0, 0, 0}, {2, 0, 0}, {1, -1, 1}, {0, 2, 0}, -3, 0, 0},
        {"lines cross outside", {0, 0, 0}, {2, 0, 0}, {3, -1, 0}, {0, 2, 0}, -3, 0, 0},
        {"crossing at an end snaps", {0, 0, 0}, {2, 0, 0}, {2.0004, -1, 0}, {0, 2, 0}, 1, 1.0, 0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fastf_t dist[2] = {0, 0};
        EXPECT_EQ(zg_isect_lseg3_lseg3(dist, c.p, c.d, c.q, c.e, &kTol), c.expect);
        if (c.expect >= 0) {
            EXPECT_NEAR(dist[0], c.t, 1e-12);
            EXPECT_NEAR(dist[1], c.u, 1e-12);
        }
    }
}

// The line acts as a ray from p: a segment wholly behind p is a miss with -1, the same code as a
// skew one. Here -3 is before a and -2 beyond b, unlike in zg_isect_line2_lseg2, and both still
// report where the lines cross.
TEST(Segment3Test, LineAgainstSegment)
{
    point_t p = {0, 0, 0};
    vect_t d = {1, 0, 0};
    struct Case {
        const char *name;
        point_t a, b;
        int expect;
        double t;
    };
    // A collinear segment reports its nearest end if that lies ahead of p (3), and the end ahead
    // if the segment spans p (8).
    const Case cases[] = {
        {"crosses the interior", {5, -1, 0}, {5, 1, 0}, 3, 5.0},
        {"behind the start", {-5, -1, 0}, {-5, 1, 0}, -1, 0.0},
        {"degenerate segment", {5, 0, 0}, {5, 0.0001, 0}, -4, 0.0},
        {"through a", {5, 0, 0}, {5, 2, 0}, 1, 5.0},
        {"through b", {5, -2, 0}, {5, 0, 0}, 2, 5.0},
        {"passes before a", {5, 1, 0}, {5, 2, 0}, -3, 5.0},
        {"passes beyond b", {5, -2, 0}, {5, -1, 0}, -2, 5.0},
        {"collinear ahead", {3, 0, 0}, {8, 0, 0}, 0, 3.0},
        {"collinear behind", {-3, 0, 0}, {-8, 0, 0}, -1, 0.0},
        {"collinear around the start", {-3, 0, 0}, {8, 0, 0}, 0, 8.0},
        {"skew", {5, -1, 1}, {5, 1, 1}, -1, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fastf_t t = -1;
        EXPECT_EQ(zg_isect_line_lseg(&t, p, d, c.a, c.b, &kTol), c.expect);
        EXPECT_DOUBLE_EQ(t, c.t);
    }
}

TEST(Segment3Test, SquaredDistances)
{
    point_t a = {0, 0, 0}, b = {4, 0, 0}, c;
    EXPECT_DOUBLE_EQ(zg_distsq_lseg3_pt(c, a, b, Pnt{2, 3, 0}), 9.0);
    EXPECT_DOUBLE_EQ(c[0], 2.0);
    // The closest point is optional, so a null output is accepted.
    EXPECT_DOUBLE_EQ(zg_distsq_lseg3_pt(nullptr, a, b, Pnt{-1, 0, 0}), 1.0);
    EXPECT_DOUBLE_EQ(zg_distsq_lseg3_pt(c, a, a, Pnt{0, 2, 0}), 4.0);

    struct Case {
        const char *name;
        point_t p0, p1, q0, q1;
        double dsq;
        point_t c1, c2;
    };
    const Case cases[] = {
        {"crossing", {0, 0, 0}, {2, 0, 0}, {1, -1, 0}, {1, 1, 0}, 0.0, {1, 0, 0}, {1, 0, 0}},
        {"skew above", {0, 0, 0}, {2, 0, 0}, {1, -1, 2}, {1, 1, 2}, 4.0, {1, 0, 0}, {1, 0, 2}},
        {"end to end", {0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {4, 0, 0}, 4.0, {1, 0, 0}, {3, 0, 0}},
        {"end to interior", {0, 0, 0}, {1, 0, 0}, {2, -1, 0}, {2, 1, 0}, 1.0, {1, 0, 0}, {2, 0, 0}},
        {"both points", {1, 1, 1}, {1, 1, 1}, {1, 1, 4}, {1, 1, 4}, 9.0, {1, 1, 1}, {1, 1, 4}},
        {"point and segment", {2, 3, 0}, {2, 3, 0}, {0, 0, 0}, {4, 0, 0}, 9.0, {2, 3, 0}, {2, 0, 0}},
        {"segment and point", {0, 0, 0}, {4, 0, 0}, {5, 0, 0}, {5, 0, 0}, 1.0, {4, 0, 0}, {5, 0, 0}},
        {"oblique skew", {0, 0, 0}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}, 1.0, {0.5, 0.5, 0}, {0.5, 0.5, 1}},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        point_t c1, c2;
        EXPECT_NEAR(zg_distsq_lseg3_lseg3(c1, c2, cs.p0, cs.p1, cs.q0, cs.q1), cs.dsq, 1e-12);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(c1[i], cs.c1[i], 1e-12);
            EXPECT_NEAR(c2[i], cs.c2[i], 1e-12);
        }
    }

    // Parallel segments side by side: the distance is the gap, the closest points lie on both
    point_t p0 = {0, 0, 0}, p1 = {4, 0, 0}, q0 = {1, 2, 0}, q1 = {3, 2, 0}, c1, c2;
    EXPECT_NEAR(zg_distsq_lseg3_lseg3(c1, c2, p0, p1, q0, q1), 4.0, 1e-12);
    EXPECT_NEAR(DIST_PNT_PNT_SQ(c1, c2), 4.0, 1e-12);
    EXPECT_GE(c2[0], 1.0);
    EXPECT_LE(c2[0], 3.0);
}

TEST(LineDeathTest, ZeroDirectionsAreFatal)
{
    // The threadsafe style runs the test binary afresh for each death test instead of continuing
    // in a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    point_t p = {0, 0, 0}, q = {1, 1, 0};
    vect_t zero = {0, 0, 0}, x = {1, 0, 0}, long_x = {2, 0, 0};
    fastf_t t, u, dist[3];
    point_t c1, c2;
    // The statement runs in a child process, which must exit with status 12 and print text
    // matching the pattern to stderr.
    EXPECT_EXIT(zg_isect_line3_line3(&t, &u, p, zero, q, x, &kTol), testing::ExitedWithCode(12),
                "is zero magnitude");
    EXPECT_EXIT(zg_distsq_line3_line3(dist, p, zero, q, x, c1, c2), testing::ExitedWithCode(12),
                "zero length vector");
    // long_x is not zero but 2 long, which is enough to be rejected.
    EXPECT_EXIT(zg_dist_line3_line3(dist, p, long_x, q, x, &kTol), testing::ExitedWithCode(12),
                "zg_dist_line3_line3");
    EXPECT_EXIT(zg_2line3_colinear(p, zero, q, x, 1.0, &kTol), testing::ExitedWithCode(12), "mag1 zero");
    EXPECT_EXIT(zg_isect_line_lseg(&t, p, zero, q, c1, &kTol), testing::ExitedWithCode(12),
                "ray direction vector zero magnitude");
    // Valid directions with a null tolerance record end the process too.
    EXPECT_EXIT(zg_isect_line2_line2(dist, p, x, q, x, nullptr), testing::ExitedWithCode(12), "zn_tol");
}

}  // namespace

// Seams of closed surfaces and singular sides in parameter space.
#include <gtest/gtest.h>
#include <nurbsolid/pullback.h>

#include <cmath>

#include "pullback_fixtures.h"

namespace {

// One full turn in u, the closed direction of both the cylinder and the torus used here. The
// points at u = 0 and u = kTwoPi coincide in space, so a seam point has two valid parameters.
const double kTwoPi = 2.0 * ON_PI;

TEST(SeamsTest, CylinderPointsAgainstItsSeam) {
    const ON_RevSurface cyl = ns_test::make_cylinder();
    ASSERT_TRUE(cyl.IsClosed(0));
    ASSERT_FALSE(cyl.IsClosed(1));
    struct Case {
        double u, unwrapped;
    };
    // 7.0 comes down one period to about 0.717, while -10.0 needs two periods to reach about
    // 2.566. The third value stays just past the end, because 0.0005 lies within the 0.001
    // tolerance and the point already counts as on the seam.
    const Case unwrap[] = {{7.0, 7.0 - kTwoPi}, {-0.5, kTwoPi - 0.5}, {kTwoPi + 0.0005, kTwoPi + 0.0005},
                           {3.0, 3.0}, {-10.0, -10.0 + 2 * kTwoPi}};
    for (const Case &c : unwrap) {
        SCOPED_TRACE(c.u);
        const ON_2dPoint p = UnwrapUVPoint(&cyl, ON_2dPoint(c.u, 0.5), 0.001);
        EXPECT_NEAR(p.x, c.unwrapped, 1e-12);
        EXPECT_EQ(p.y, 0.5);
    }
    EXPECT_EQ(IsAtSeam(&cyl, 0, 0.0005, 0.5, 0.001), 1);
    EXPECT_EQ(IsAtSeam(&cyl, 0, 0.001, 0.5, 0.001), 0);  // strictly within
    EXPECT_EQ(IsAtSeam(&cyl, 1, 0.0, 0.0, 0.001), 0);     // v is open
    // Three full turns lie outside the domain, yet the point is on the seam: whole periods make no
    // difference to the test.
    EXPECT_EQ(IsAtSeam(&cyl, ON_2dPoint(3 * kTwoPi, 0.5), 0.001), 1);
    EXPECT_DOUBLE_EQ(DistToNearestClosedSeam(&cyl, ON_2dPoint(1, 0.5)), 1.0);
    // Outside the domain the distance is still taken to the nearest image of the seam, here u =
    // kTwoPi, which gives 1 and not kTwoPi + 1.
    EXPECT_NEAR(DistToNearestClosedSeam(&cyl, ON_2dPoint(kTwoPi + 1, 0.5)), 1.0, 1e-12);

    ON_PlaneSurface patch;
    // A surface with no closed direction answers -1. A caller must test for it before comparing
    // with a tolerance, since -1 is below any positive tolerance.
    EXPECT_EQ(DistToNearestClosedSeam(&patch, ON_2dPoint(1, 0.5)), -1.0);
    EXPECT_EQ(IsAtSeam(&patch, ON_2dPoint(0, 0), 0.001), 0);
    EXPECT_EQ(IsAtSeam(&patch, 0.0, 1.0, 0.001), 0);
}

TEST(SeamsTest, StepsAcrossTheSeam) {
    const ON_RevSurface cyl = ns_test::make_cylinder();
    struct Case {
        ON_2dPoint p, q;
        bool crosses;
        // The direction code of the step: 1 when it leaves over the low end of u and comes in at
        // the high end, 2 for the opposite way, 0 when it stays inside. A step from 0.1 to kTwoPi
        // - 0.1 therefore gives 1.
        int ucode;
    };
    const Case cases[] = {
        {{0.1, 0.5}, {kTwoPi - 0.1, 0.5}, true, 1},
        {{kTwoPi - 0.1, 0.5}, {0.1, 0.5}, true, 2},
        {{1.0, 0.5}, {3.0, 0.5}, false, 0},
        {{kTwoPi - 0.1, 0.5}, {kTwoPi + 0.1, 0.5}, true, 2},  // the second unwraps to 0.1
    };
    for (const Case &c : cases) {
        // Both codes start at a value the function does not return here, so the checks also show
        // that they are written when nothing is crossed.
        int u = -1, v = -1;
        EXPECT_EQ(ConsecutivePointsCrossClosedSeam(&cyl, c.p, c.q, u, v, 0.001), c.crosses);
        EXPECT_EQ(u, c.ucode);
        EXPECT_EQ(v, 0);
    }
}

TEST(SeamsTest, MovesOntoAndAcrossTheSeam) {
    const ON_RevSurface cyl = ns_test::make_cylinder();
    ON_2dPoint p(0, 0.25);
    SwapUVSeamPoint(&cyl, p);
    EXPECT_EQ(p, ON_2dPoint(kTwoPi, 0.25));
    SwapUVSeamPoint(&cyl, p);
    EXPECT_EQ(p, ON_2dPoint(0, 0.25));
    p.Set(1, 0.25);
    SwapUVSeamPoint(&cyl, p);
    // A point off the seam has no second image and must come back unchanged.
    EXPECT_EQ(p, ON_2dPoint(1, 0.25));

    struct Case {
        ON_2dPoint in, out;
    };
    // The snap goes to the nearest multiple of the period and does not unwrap: a point just below
    // two turns ends at two turns, not at 0. u = 1 is farther than 0.001 from a seam and stays
    // put.
    const Case force[] = {
        {{2 * kTwoPi - 0.0005, 0.5}, {2 * kTwoPi, 0.5}},
        {{0.0004, 0.5}, {0.0, 0.5}},
        {{-kTwoPi + 0.0004, 0.5}, {-kTwoPi, 0.5}},
        {{1.0, 0.5}, {1.0, 0.5}},
    };
    for (const Case &c : force) {
        SCOPED_TRACE(c.in.x);
        ON_2dPoint q = c.in;
        ForceToClosestSeam(&cyl, q, 0.001);
        EXPECT_NEAR(q.x, c.out.x, 1e-12);
        EXPECT_EQ(q.y, c.out.y);
    }

    const ON_RevSurface torus = ns_test::make_torus();
    ASSERT_TRUE(torus.IsClosed(0));
    ASSERT_TRUE(torus.IsClosed(1));
    const ON_Interval dv = torus.Domain(1);
    ON_2dPoint corner(0, dv[0]);
    // The result is a set of bits, 1 for the u seam and 2 for the v seam, so a corner of the torus
    // domain gives 3.
    EXPECT_EQ(torus.IsAtSeam(corner.x, corner.y), 3);
    // The last argument uses the same bits to choose which coordinate moves. The corner goes from
    // (0, low) to (kTwoPi, low) with 1, on to (kTwoPi, high) with 2, and back to (0, low) with 3,
    // which flips both.
    SwapUVSeamPoint(&torus, corner, 1);
    EXPECT_EQ(corner, ON_2dPoint(kTwoPi, dv[0]));
    SwapUVSeamPoint(&torus, corner, 2);
    EXPECT_EQ(corner, ON_2dPoint(kTwoPi, dv[1]));
    SwapUVSeamPoint(&torus, corner, 3);
    EXPECT_EQ(corner, ON_2dPoint(0, dv[0]));
}

TEST(SeamsTest, SingularSidesAndBridges) {
    const ON_RevSurface cone = ns_test::make_cone();
    ASSERT_TRUE(cone.IsSingular(0));
    // The 0 is the index of the south side, v at its minimum, and so means a hit; it must not be
    // read as false. The u value may lie outside the domain, as the whole side is one point in
    // space.
    EXPECT_EQ(IsAtSingularity(&cone, ON_2dPoint(0.3 + kTwoPi, 0.0005), 0.001), 0);
    EXPECT_EQ(check_pullback_singularity_bridge(&cone, ON_2dPoint(0.3, 0), ON_2dPoint(2.0, 0.0005)), 0);
    // A bridge needs both points on the same singular side. With the second at v = 0.5 there is
    // none, and -1 says so.
    EXPECT_EQ(check_pullback_singularity_bridge(&cone, ON_2dPoint(0.3, 0), ON_2dPoint(2.0, 0.5)), -1);
    const ON_RevSurface cyl = ns_test::make_cylinder();
    // Both points lie on v = 0, but that side of the cylinder is a full circle and not a single
    // point, so there is no bridge.
    EXPECT_EQ(check_pullback_singularity_bridge(&cyl, ON_2dPoint(0.3, 0), ON_2dPoint(2.0, 0)), -1);
    EXPECT_EQ(check_pullback_singularity_bridge(nullptr, ON_2dPoint(0.3, 0), ON_2dPoint(2.0, 0)), -1);
}

TEST(SeamsTest, CrossingsOfACircleAroundTheCylinder) {
    const ON_RevSurface cyl = ns_test::make_cylinder();
    // A circle at height 0.5 starting at angle 1: it meets the seam at three quarters and a bit.
    const ON_Plane plane(ON_3dPoint(0, 0, 0.5), ON_3dVector(std::cos(1.0), std::sin(1.0), 0),
                         ON_3dVector(-std::sin(1.0), std::cos(1.0), 0));
    ON_NurbsCurve circle;
    ON_Circle(plane, 1.0).GetNurbForm(circle);
    pbc_data data{0, 0, &circle, &cyl, 0, nullptr};
    const ON_Interval dom = circle.Domain();
    double t = 0;
    ON_2dPoint from, to;
    // The circle starts at angle 1 and reaches the seam after (kTwoPi - 1) / kTwoPi, about 0.84 of
    // the turn, so the range from 0.6 to 0.95 encloses the crossing.
    ASSERT_TRUE(Find3DCurveSeamCrossing(data, dom.ParameterAt(0.6), dom.ParameterAt(0.95), 0.0, t, from, to, 1e-6, 1e-9, 1));
    const ON_3dPoint at = circle.PointAt(t);
    EXPECT_NEAR(at.x, 1.0, 1e-6);
    EXPECT_NEAR(at.y, 0.0, 1e-6);
    // One point in space comes back as two parameter points: the end of the side being left and
    // the start of the side being entered. The exact comparison requires both to sit on the
    // domain's ends.
    EXPECT_EQ(from.x, kTwoPi);
    EXPECT_EQ(to.x, 0.0);
    EXPECT_NEAR(from.y, 0.5, 1e-9);
    EXPECT_NEAR(to.y, 0.5, 1e-9);
    // No crossing between the two.
    EXPECT_FALSE(Find3DCurveSeamCrossing(data, dom.ParameterAt(0.1), dom.ParameterAt(0.5), 0.0, t, from, to, 1e-6, 1e-9, 1));
    ON_PlaneSurface patch;
    pbc_data flat{0, 0, &circle, &patch, 0, nullptr};
    // The whole circle is searched, but a plane patch is closed in neither direction and so has no
    // seam to cross.
    EXPECT_FALSE(Find3DCurveSeamCrossing(flat, dom[0], dom[1], 0.0, t, from, to, 1e-6, 1e-9, 1));
}

TEST(SeamsTest, CrossingOfATrimOverTheSeam) {
    ON_Brep brep;
    const ON_RevSurface cyl = ns_test::make_cylinder();
    ON_BrepFace *face = brep.NewFace(cyl);
    ASSERT_TRUE(face);
    ON_BrepLoop &loop = brep.NewLoop(ON_BrepLoop::inner, *face);
    ON_BrepVertex &v = brep.NewVertex(ON_3dPoint(1, 0, 0.5), 0.0);
    // The B-rep takes over the new curve and deletes it. The line runs over u = kTwoPi at its
    // middle, where v = 0.5, which is where the crossing is expected below.
    const int c2 = brep.AddTrimCurve(new ON_LineCurve(ON_2dPoint(kTwoPi - 0.5, 0.25), ON_2dPoint(kTwoPi + 0.5, 0.75)));
    // A singular trim needs just a vertex and a 2D curve, so no edge or 3D curve has to be built
    // for the search.
    const ON_BrepTrim &trim = brep.NewSingularTrim(v, loop, ON_Surface::not_iso, c2);
    ASSERT_GE(trim.m_trim_index, 0);
    const ON_Interval dom = trim.Domain();
    double t = 0;
    ON_2dPoint from, to;
    ASSERT_TRUE(FindTrimSeamCrossing(trim, dom[0], dom[1], t, from, to, 1e-9));
    EXPECT_NEAR(dom.NormalizedParameterAt(t), 0.5, 1e-9);
    EXPECT_EQ(from.x, kTwoPi);
    EXPECT_EQ(to.x, 0.0);
    EXPECT_NEAR(from.y, 0.5, 1e-9);
    // Four tenths of the way along, u is kTwoPi - 0.1, still short of the seam.
    EXPECT_FALSE(FindTrimSeamCrossing(trim, dom[0], dom.ParameterAt(0.4), t, from, to, 1e-9));
}

}  // namespace

// Local cubic interpolation of 2D and 3D point chains.
#include <gtest/gtest.h>
#include <nurbsolid/pullback.h>

#include <brepkit/brepkit.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Checks the local cubic interpolation through point chains by its control net, its knots and the
// points it passes through. The tests build a chain, interpolate it and own the returned curve
// through a unique_ptr. With n points the curve has 2n control points and 2n + 2 knots, as the
// three-point and eight-point cases show. Chains too short to interpolate give null.
TEST(InterpolateTest, CollinearPointsGiveTheExactNet) {
    ON_3dPointArray pts;
    pts.Append(ON_3dPoint(0, 0, 0));
    pts.Append(ON_3dPoint(1, 0, 0));
    pts.Append(ON_3dPoint(2, 0, 0));
    std::unique_ptr<ON_NurbsCurve> c(interpolateLocalCubicCurve(pts));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Dimension(), 3);
    EXPECT_EQ(c->Order(), 4);
    EXPECT_FALSE(c->IsRational());
    // The inner control points sit at the thirds of each chord. The middle data point 1 is not
    // among them: the curve meets it halfway between 2/3 and 4/3.
    const double xs[] = {0, 1.0 / 3, 2.0 / 3, 4.0 / 3, 5.0 / 3, 2};
    ASSERT_EQ(c->CVCount(), 6);
    for (int i = 0; i < 6; ++i) {
        ON_3dPoint p;
        c->GetCV(i, p);
        EXPECT_NEAR(p.DistanceTo(ON_3dPoint(xs[i], 0, 0)), 0.0, 1e-12) << i;
    }
    const double knots[] = {0, 0, 0, 0.5, 0.5, 1, 1, 1};
    ASSERT_EQ(c->KnotCount(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(c->Knot(i), knots[i], 1e-12) << i;
    EXPECT_LT(c->PointAt(0.5).DistanceTo(ON_3dPoint(1, 0, 0)), 1e-12);
}

TEST(InterpolateTest, CirclePointsArePassedThroughAlongTheTangents) {
    const int n = 8;
    ON_3dPointArray pts;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * ON_PI * i / n;
        pts.Append(ON_3dPoint(std::cos(a), std::sin(a), 0.5));
    }
    std::unique_ptr<ON_NurbsCurve> c(interpolateLocalCubicCurve(pts));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->CVCount(), 16);
    EXPECT_EQ(c->KnotCount(), 18);
    // Eight points give seven spans and so eight breaks, which makes breaks[i] the parameter of
    // pts[i].
    std::vector<double> breaks(static_cast<size_t>(c->SpanCount()) + 1);
    c->GetSpanVector(breaks.data());
    ASSERT_EQ(breaks.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        EXPECT_LT(c->PointAt(breaks[static_cast<size_t>(i)]).DistanceTo(pts[i]), 1e-12) << i;
        if (i == 0 || i == n - 1) continue;
        ON_3dVector tangent = c->DerivativeAt(breaks[static_cast<size_t>(i)]);
        tangent.Unitize();
        const double a = 2 * ON_PI * i / n;
        // A dot product of unit vectors above 0.99 keeps the tangent within about 8 degrees of the
        // circle's.
        EXPECT_GT(tangent * ON_3dVector(-std::sin(a), std::cos(a), 0), 0.99) << i;
    }

    // The same in the plane.
    ON_2dPointArray flat;
    for (int i = 0; i < n; ++i) flat.Append(ON_2dPoint(pts[i].x, pts[i].y));
    std::unique_ptr<ON_Curve> c2(interpolateCurve(flat));
    ASSERT_TRUE(c2);
    EXPECT_EQ(c2->Dimension(), 2);
    // The 3D breaks serve here too, since a constant z leaves the distances between the points
    // unchanged.
    const ON_3dPoint mid = c2->PointAt(breaks[3]);
    EXPECT_NEAR(mid.x, pts[3].x, 1e-12);
    EXPECT_NEAR(mid.y, pts[3].y, 1e-12);
}

TEST(InterpolateTest, TwoPoints) {
    ON_2dPointArray flat;
    flat.Append(ON_2dPoint(0, 0));
    flat.Append(ON_2dPoint(2, 1));
    std::unique_ptr<ON_Curve> line(interpolateCurve(flat));
    // Cast gives null for another curve type, so two plane points must yield a true line curve,
    // while the 3D call below yields a straight cubic.
    ASSERT_TRUE(ON_LineCurve::Cast(line.get()));
    EXPECT_EQ(line->PointAtEnd(), ON_3dPoint(2, 1, 0));

    ON_3dPointArray pts;
    pts.Append(ON_3dPoint(0, 0, 0));
    pts.Append(ON_3dPoint(3, 0, 3));
    std::unique_ptr<ON_NurbsCurve> c(interpolateLocalCubicCurve(pts));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->CVCount(), 4);
    EXPECT_TRUE(c->IsLinear(1e-12));
    EXPECT_EQ(c->PointAtEnd(), ON_3dPoint(3, 0, 3));

    ON_3dPointArray one;
    one.Append(ON_3dPoint(1, 1, 1));
    EXPECT_EQ(interpolateLocalCubicCurve(one), nullptr);
    EXPECT_EQ(interpolateCurve(ON_2dPointArray()), nullptr);
}

}  // namespace

// Transforms, matrices, planes, lines, conics, shapes and the numeric helpers.
#include <brepkit/brepkit.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bk_test_util.h"

TEST(BkTransform, SixteenValuesReadRowByRow) {
    // A mat_t: translation in elements 3, 7 and 11.
    const double m[16] = {0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1};
    ON_Xform x(m);
    // Row by row, (1,0,0) gives x = 0 + 10, y = 1 + 20 and z = 0 + 30. Read column by column, the
    // translation would be lost.
    expect_near(x * ON_3dPoint(1, 0, 0), ON_3dPoint(10, 21, 30), 0.0);
    // A vector is a direction, so the translation (10, 20, 30) must not reach it and only the
    // quarter turn shows.
    expect_near(ON_3dPoint(x * ON_3dVector(1, 0, 0)), ON_3dPoint(0, 1, 0), 0.0);
    ON_Xform inv = x.Inverse();
    expect_near(inv * (x * ON_3dPoint(3, -2, 7)), ON_3dPoint(3, -2, 7), 1e-12);
    EXPECT_TRUE((inv * x).IsIdentity(1e-12));
    EXPECT_DOUBLE_EQ(x.Determinant(), 1.0);

    ON_Xform s(1000.0);
    // The corner element has to stay 1. Scaled along with the rest, it would cancel the factor in
    // the homogeneous divide and points would come back unscaled.
    EXPECT_EQ(s.m_xform[3][3], 1.0);
    expect_near(s * ON_3dPoint(1, 2, 3), ON_3dPoint(1000, 2000, 3000), 0.0);
    EXPECT_TRUE(ON_Xform().IsIdentity());
    ON_Xform singular(0.0);
    EXPECT_FALSE(singular.Invert());
}

TEST(BkTransform, RotationMirrorAndPlaneChange) {
    ON_Xform r = ON_Xform::RotationTransformation(ON_HALFPI, ON_3dVector(0, 0, 1), ON_3dPoint(1, 1, 0));
    // Relative to the centre (1,1) the point lies at (1,0). A quarter turn takes that to (0,1),
    // hence (1,2), and the height 5 along the axis is kept.
    expect_near(r * ON_3dPoint(2, 1, 5), ON_3dPoint(1, 2, 5), 1e-15);
    ON_Xform m = ON_Xform::MirrorTransformation(ON_3dPoint(0, 0, 2), ON_3dVector(0, 0, 3));
    // The normal has length 3 on purpose: the mirror must unitize it. The point is 3 above the
    // plane z = 2, so it lands 3 below, at z = -1.
    expect_near(m * ON_3dPoint(1, 1, 5), ON_3dPoint(1, 1, -1), 1e-15);

    // The axes are world y and z, so the plane's normal is world x. Local (1,2,3) therefore lands
    // at (5 + 3, 1, 2) = (8, 1, 2).
    ON_Plane to(ON_3dPoint(5, 0, 0), ON_3dVector(0, 1, 0), ON_3dVector(0, 0, 1));
    ON_Xform c;
    c.Rotation(ON_Plane::World_xy, to);
    expect_near(c * ON_3dPoint(1, 2, 3), to.PointAt(1, 2, 3), 1e-15);
}

TEST(BkTransform, MatrixInvertsWithFullPivoting) {
    ON_Matrix a(3, 3);
    const double v[3][3] = {{0, 2, 1}, {1, 0, 0}, {3, 0, 1}};  // zero in the corner needs pivoting
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] = v[i][j];
    ON_Matrix inv(a);
    ASSERT_TRUE(inv.Invert(0.0));
    ON_Matrix prod;
    ASSERT_TRUE(prod.Multiply(a, inv));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(prod[i][j], i == j ? 1.0 : 0.0, 1e-15);

    // The second row is twice the first, so the determinant 1·4 - 2·2 is zero and the inversion
    // has to refuse without touching the values.
    ON_Matrix sing(2, 2);
    sing[0][0] = 1;
    sing[0][1] = 2;
    sing[1][0] = 2;
    sing[1][1] = 4;
    EXPECT_FALSE(sing.Invert(0.0));
    EXPECT_EQ(sing[0][1], 2.0);  // unchanged
    // Row 2 is one past the last row of a 2x2 matrix, and the index operator answers null for it.
    EXPECT_EQ(sing[2], nullptr);
    ON_Matrix rect(2, 3);
    EXPECT_FALSE(rect.Invert(0.0));
    // A 2x3 matrix cannot multiply another 2x3: the left one has three columns but the right one
    // only two rows.
    EXPECT_FALSE(prod.Multiply(rect, rect));
}

// Rows held outside an ON_Matrix, of the sizes whose scratch lies on the stack and beyond them.
TEST(BkTransform, MatrixRowsInvertInPlace) {
    for (int n : {3, 6}) {
        std::vector<double> m(static_cast<size_t>(n * n)), original;
        // For n = 3 the formula gives the rows (0,3,5), (2,0,1) and (3,5,0), whose determinant is
        // 59, so an inverse exists although the diagonal is zero.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)  // zeros on the diagonal: every step pivots
                m[static_cast<size_t>(i * n + j)] = i == j ? 0.0 : 1.0 + ((i + 2 * j) % 5);
        // The inversion overwrites m, so the copy is needed to form original times inverse and,
        // further down, to build the singular case.
        original = m;
        ASSERT_TRUE(ON_Matrix::InvertRows(m.data(), n, 0.0)) << n;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double s = 0;
                for (int k = 0; k < n; ++k) s += original[static_cast<size_t>(i * n + k)] * m[static_cast<size_t>(k * n + j)];
                EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-13) << n << " " << i << " " << j;
            }
        // A repeated row: no inverse, and the rows stay as they were.
        std::vector<double> singular = original;
        // Row 0 is copied over row 1, which makes the two identical and the matrix singular at
        // either size.
        std::copy(singular.begin(), singular.begin() + n, singular.begin() + n);
        const std::vector<double> before = singular;
        EXPECT_FALSE(ON_Matrix::InvertRows(singular.data(), n, 1e-12)) << n;
        EXPECT_EQ(singular, before) << n;
    }
}

TEST(BkPlane, FramesFromAxesPointsAndNormal) {
    // x along the first direction, y in the plane of both, whatever their lengths and skew.
    ON_Plane p(ON_3dPoint(1, 2, 3), ON_3dVector(2, 0, 0), ON_3dVector(5, 3, 0));
    EXPECT_TRUE(p.IsValid());
    expect_near(ON_3dPoint(p.xaxis), ON_3dPoint(1, 0, 0), 0.0);
    expect_near(ON_3dPoint(p.yaxis), ON_3dPoint(0, 1, 0), 1e-15);
    expect_near(ON_3dPoint(p.zaxis), ON_3dPoint(0, 0, 1), 1e-15);

    // Three points give the origin, the x direction towards the second and the side of y from the
    // third. Here y is (-1,0,0), so x cross y is (0,0,1).
    ON_Plane t(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 2, 0), ON_3dPoint(-1, 1, 0));
    expect_near(ON_3dPoint(t.xaxis), ON_3dPoint(0, 1, 0), 0.0);
    expect_near(ON_3dPoint(t.zaxis), ON_3dPoint(0, 0, 1), 1e-15);
    EXPECT_EQ(t.origin, ON_3dPoint(0, 0, 0));

    ON_Plane n(ON_3dPoint(0, 0, 4), ON_3dVector(0, 0, 2));
    EXPECT_TRUE(n.IsValid());
    expect_near(ON_3dPoint(n.xaxis), ON_3dPoint(1, 0, 0), 0.0);
    // The distance is signed and measured with a unit normal: 1 - 4 = -3. Left at its given length
    // of 2, the normal would yield -6.
    EXPECT_DOUBLE_EQ(n.DistanceTo(ON_3dPoint(7, 7, 1)), -3.0);
    double s = 0, u = 0;
    ASSERT_TRUE(n.ClosestPointTo(ON_3dPoint(7, 8, 1), &s, &u));
    EXPECT_DOUBLE_EQ(s, 7.0);
    EXPECT_DOUBLE_EQ(u, 8.0);
    EXPECT_DOUBLE_EQ(n.plane_equation.ValueAt(ON_3dPoint(0, 0, 5)), 1.0);

    // Parallel directions span no plane, so nothing remains for y once the part along x is
    // removed.
    ON_Plane bad(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(2, 0, 0));
    EXPECT_FALSE(bad.IsValid());
}

TEST(BkLine, ClosestPointsAndSegmentDistances) {
    ON_Line l(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0));
    double t = 0;
    // The parameter is not clamped to the segment: x = 3 on a line of length 2 gives 1.5.
    // DistanceTo likewise measures to the infinite line, while MinimumDistanceTo stops at the end
    // (2,0,0) and gets the square root of 2.
    ASSERT_TRUE(l.ClosestPointTo(ON_3dPoint(3, 1, 0), &t));
    EXPECT_DOUBLE_EQ(t, 1.5);
    EXPECT_DOUBLE_EQ(l.DistanceTo(ON_3dPoint(3, 1, 0)), 1.0);
    EXPECT_DOUBLE_EQ(l.MinimumDistanceTo(ON_3dPoint(3, 1, 0)), std::sqrt(2.0));

    struct Case {
        const char *name;
        ON_Line other;
        double dist;
    } cases[] = {
        {"crossing above", {{1, -1, 1}, {1, 1, 1}}, 1.0},
        {"beyond the end", {{4, 0, 0}, {5, 0, 0}}, 2.0},
        {"parallel", {{0, 3, 0}, {2, 3, 0}}, 3.0},
        {"touching", {{2, 0, 0}, {2, 5, 0}}, 0.0},
    };
    // Both orders are tried because the distance must not depend on which segment asks.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(l.MinimumDistanceTo(c.other), c.dist, 1e-15);
        EXPECT_NEAR(c.other.MinimumDistanceTo(l), c.dist, 1e-15);
    }
    ON_Polyline pl;
    pl.Append(ON_3dPoint(0, 0, 0));
    pl.Append(ON_3dPoint(1, 0, 0));
    pl.Append(ON_3dPoint(1, 1, 0));
    EXPECT_DOUBLE_EQ(pl.Length(), 2.0);
    // The whole part of the parameter picks the segment and the fraction the place on it, so 1.5
    // is halfway from (1,0,0) to (1,1,0).
    expect_near(pl.PointAt(1.5), ON_3dPoint(1, 0.5, 0), 0.0);
    EXPECT_FALSE(pl.IsClosed());
}

TEST(BkConic, CirclesArcsAndEllipses) {
    ON_Plane p(ON_3dPoint(1, 2, 3), ON_3dVector(0, 0, 1));
    ON_Circle c(p, 2.0);
    ASSERT_TRUE(c.IsValid());
    expect_near(c.PointAt(ON_HALFPI), ON_3dPoint(1, 4, 3), 1e-15);
    expect_near(ON_3dPoint(c.DerivativeAt(1, 0.0)), ON_3dPoint(0, 2, 0), 1e-15);
    ON_BoundingBox cb = c.BoundingBox();
    expect_near(cb.m_min, ON_3dPoint(-1, 0, 3), 1e-15);

    // Three points: start at P, through Q, end at R.
    ON_Arc a(ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0), ON_3dPoint(-1, 0, 0));
    ASSERT_TRUE(a.IsValid());
    EXPECT_NEAR(a.Radius(), 1.0, 1e-15);
    EXPECT_NEAR(a.AngleRadians(), ON_PI, 1e-15);
    expect_near(a.StartPoint(), ON_3dPoint(1, 0, 0), 1e-15);
    expect_near(a.MidPoint(), ON_3dPoint(0, 1, 0), 1e-15);
    expect_near(a.EndPoint(), ON_3dPoint(-1, 0, 0), 1e-15);
    // The same ends with the middle point below must give the lower half circle: the middle point
    // decides which way the arc runs.
    ON_Arc cw(ON_3dPoint(1, 0, 0), ON_3dPoint(0, -1, 0), ON_3dPoint(-1, 0, 0));
    expect_near(cw.MidPoint(), ON_3dPoint(0, -1, 0), 1e-15);
    EXPECT_FALSE(ON_Arc(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1), ON_3dPoint(2, 2, 2)).IsValid());

    // A decreasing angle interval runs from the first angle to the second.
    ON_Arc dec(ON_Circle(ON_Plane::World_xy, 1.0), ON_Interval(ON_HALFPI, 0.0));
    ASSERT_TRUE(dec.IsValid());
    EXPECT_NEAR(dec.AngleRadians(), ON_HALFPI, 1e-15);
    expect_near(dec.StartPoint(), ON_3dPoint(0, 1, 0), 1e-15);
    expect_near(dec.EndPoint(), ON_3dPoint(1, 0, 0), 1e-15);
    // The ends alone would give a box with no height. The top of the arc at (0,1,0) lies between
    // them and has to be counted.
    ON_BoundingBox ab = a.BoundingBox();
    expect_near(ab.m_min, ON_3dPoint(-1, 0, 0), 1e-15);
    expect_near(ab.m_max, ON_3dPoint(1, 1, 0), 1e-15);

    ON_Ellipse e(ON_Plane::World_xy, 3.0, 1.0);
    ON_3dPoint q = e.PointAt(0.7);
    EXPECT_NEAR(q.x * q.x / 9.0 + q.y * q.y, 1.0, 1e-15);
}

TEST(BkShapes, SectionCircles) {
    ON_Cone cone(ON_Plane::World_xy, 4.0, 2.0);
    // The radius grows in proportion to the height from the apex at the plane's origin: 2 · 2 / 4
    // = 1.
    ON_Circle c = cone.CircleAt(2.0);
    EXPECT_DOUBLE_EQ(c.Radius(), 1.0);
    expect_near(c.Center(), ON_3dPoint(0, 0, 2), 0.0);
    ON_Torus torus(ON_Plane::World_xy, 5.0, 1.0);
    ON_Circle m = torus.MinorCircleRadians(ON_HALFPI);
    expect_near(m.Center(), ON_3dPoint(0, 5, 0), 1e-15);
    // Angle zero on the minor circle points away from the torus axis, so the point lies at 5 + 1 =
    // 6 from the centre.
    expect_near(m.PointAt(0.0), ON_3dPoint(0, 6, 0), 1e-15);
    expect_near(torus.PointAt(0.0, ON_HALFPI), ON_3dPoint(5, 0, 1), 1e-15);
    ON_Sphere s(ON_3dPoint(1, 1, 1), 2.0);
    expect_near(s.PointAt(0.0, ON_HALFPI), ON_3dPoint(1, 1, 3), 1e-15);
    ON_Cylinder cyl(ON_Circle(ON_Plane::World_xy, 1.0), 3.0);
    expect_near(cyl.PointAt(0.0, 3.0), ON_3dPoint(1, 0, 3), 0.0);
}

TEST(BkNumeric, TwoByTwoSystems) {
    // The rank tells how many unknowns were really fixed. In the rank-one case x + 2y = 1 is
    // solved through its larger coefficient, giving y = 0.5 with x set to 0.
    struct Case {
        const char *name;
        double m[4], d[2];
        int rank;
        double x, y;
    } cases[] = {
        {"regular", {2, 1, 1, 3}, {3, 5}, 2, 0.8, 1.4},
        {"pivot in the other column", {0, 1, 1, 0}, {2, 3}, 2, 3.0, 2.0},
        {"rank one", {1, 2, 2, 4}, {1, 2}, 1, 0.0, 0.5},
        {"zero", {0, 0, 0, 0}, {1, 1}, 0, 0.0, 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The starting values match no expected result, so every output must be written, also for
        // rank 0 and rank 1.
        double x = -9, y = -9, ratio = -1;
        EXPECT_EQ(ON_Solve2x2(c.m[0], c.m[1], c.m[2], c.m[3], c.d[0], c.d[1], &x, &y, &ratio), c.rank);
        EXPECT_NEAR(x, c.x, 1e-15);
        EXPECT_NEAR(y, c.y, 1e-15);
        if (c.rank < 2) {
            EXPECT_EQ(ratio, 0.0);
        }
    }
}

TEST(BkNumeric, LineLineIntersection) {
    ON_Line a(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0)), b(ON_3dPoint(1, -1, 0), ON_3dPoint(1, 1, 0));
    double s = 0, t = 0;
    ASSERT_TRUE(ON_IntersectLineLine(a, b, &s, &t, 0.0, false));
    EXPECT_DOUBLE_EQ(s, 0.5);
    EXPECT_DOUBLE_EQ(t, 0.5);

    // The lines meet beyond the second segment's end: lines yes, segments no.
    ON_Line c(ON_3dPoint(1, 1, 0), ON_3dPoint(1, 2, 0));
    ASSERT_TRUE(ON_IntersectLineLine(a, c, &s, &t, 0.0, false));
    // This line starts at y = 1 and climbs by 1 per unit of parameter, so it meets y = 0 at t =
    // -1, outside the 0..1 of a segment.
    EXPECT_DOUBLE_EQ(t, -1.0);
    EXPECT_FALSE(ON_IntersectLineLine(a, c, &s, &t, ON_ZERO_TOLERANCE, true));
    // Skew lines one unit apart: within a tolerance of 2, not of 0.5.
    ON_Line d(ON_3dPoint(1, -1, 1), ON_3dPoint(1, 1, 1));
    EXPECT_TRUE(ON_IntersectLineLine(a, d, &s, &t, 2.0, true));
    EXPECT_FALSE(ON_IntersectLineLine(a, d, &s, &t, 0.5, true));
    // Parallel lines have no single closest pair, so the call refuses even though neither line is
    // limited to its segment.
    EXPECT_FALSE(ON_IntersectLineLine(a, ON_Line(ON_3dPoint(0, 1, 0), ON_3dPoint(5, 1, 0)), &s, &t, 0.0, false));
}

TEST(BkNumeric, PlanePlaneIntersection) {
    ON_Line line;
    ASSERT_TRUE(ON_Intersect(ON_Plane::World_xy, ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0)), line));
    EXPECT_NEAR(line.from.DistanceTo(ON_3dPoint(0, 0, 0)), 0.0, 1e-15);
    // An answer of 1 rather than -1 also fixes the sense of the line: first normal cross second
    // normal, z cross x = y.
    EXPECT_EQ(line.Direction().IsParallelTo(ON_3dVector(0, 1, 0), 1e-12), 1);

    ON_Plane p(ON_3dPoint(0, 0, 2), ON_3dVector(0, 1, 1));
    ON_Plane q(ON_3dPoint(3, 0, 0), ON_3dVector(1, 0, 0));
    ASSERT_TRUE(ON_Intersect(p, q, line));
    // The parameters go well outside 0..1 because the whole infinite line has to lie in both
    // planes, not just the piece between its two points.
    for (double t : {0.0, 1.0, -7.0}) {
        EXPECT_NEAR(p.DistanceTo(line.PointAt(t)), 0.0, 1e-14);
        EXPECT_NEAR(q.DistanceTo(line.PointAt(t)), 0.0, 1e-14);
    }
    EXPECT_FALSE(ON_Intersect(ON_Plane::World_xy, ON_Plane(ON_3dPoint(0, 0, 1), ON_3dVector(0, 0, -1)), line));
}

namespace {
// Counts evaluations; the test passes its address through the untyped argument, and the callback
// casts it back.
struct Quartic {
    int calls = 0;
};
int parabola(void *, double t, double *v, double *d) {
    *v = (t - 0.3) * (t - 0.3);
    *d = 2.0 * (t - 0.3);
    return 1;
}
// The slope vanishes where (t - 0.7) cubed is -0.025, so the minimum is at 0.7 minus the cube root
// of 0.025, about 0.408.
int quartic(void *arg, double t, double *v, double *d) {
    static_cast<Quartic *>(arg)->calls++;
    *v = std::pow(t - 0.7, 4) + 0.1 * t;
    *d = 4.0 * std::pow(t - 0.7, 3) + 0.1;
    return 1;
}
// Reports failure without writing a value or a slope, so the search must look at the return code
// before using either.
int failing(void *, double, double *, double *) { return -1; }
}  // namespace

TEST(BkNumeric, LocalMinimumInsideTheBracket) {
    double t = -1;
    // The middle of the bracket must lie below both ends. Here the values at 0, 0.5 and 1 are
    // 0.09, 0.04 and 0.49.
    ASSERT_EQ(ON_FindLocalMinimum(parabola, nullptr, 0.0, 0.5, 1.0, ON_EPSILON, 1e-12, 100, &t), 1);
    EXPECT_NEAR(t, 0.3, 1e-10);

    Quartic q;
    ASSERT_EQ(ON_FindLocalMinimum(quartic, &q, 0.0, 0.5, 1.0, ON_EPSILON, 1e-12, 200, &t), 1);
    EXPECT_NEAR(t, 0.7 - std::cbrt(0.025), 1e-9);
    EXPECT_LE(q.calls, 200);

    EXPECT_EQ(ON_FindLocalMinimum(failing, nullptr, 0.0, 0.5, 1.0, ON_EPSILON, 1e-12, 100, &t), 0);
    // The bracket 1, 2, 1 has no width and its middle lies outside it, so the search has nowhere
    // to look.
    EXPECT_EQ(ON_FindLocalMinimum(parabola, nullptr, 1.0, 2.0, 1.0, ON_EPSILON, 1e-12, 100, &t), 0);
}

TEST(BkNumeric, CurvatureFromDerivatives) {
    // Circle of radius 2 at angle 0: D1 = (0, 2, 0), D2 = (-2, 0, 0).
    ON_3dVector T, K;
    ASSERT_TRUE(ON_EvCurvature(ON_3dVector(0, 2, 0), ON_3dVector(-2, 0, 0), T, K));
    EXPECT_EQ(T, ON_3dVector(0, 1, 0));
    // Curvature is the part of D2 across the tangent divided by the squared speed: 2 / 4 = 0.5,
    // the inverse of the radius. The negative x points to the centre.
    EXPECT_DOUBLE_EQ(K.Length(), 0.5);
    EXPECT_LT(K.x, 0.0);
    EXPECT_FALSE(ON_EvCurvature(ON_3dVector(0, 0, 0), ON_3dVector(1, 0, 0), T, K));
}

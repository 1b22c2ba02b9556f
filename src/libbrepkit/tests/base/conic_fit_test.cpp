// The conic through six points, its ellipse, and polyline detection of curves.
#include <brepkit/brepkit.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ConicFitTest, SixPointsOfAnEllipseGiveItBack) {
    // x'²/9 + y'²/4 = 1 turned by 30 degrees about (5, -2).
    const double a = 3, b = 2, turn = ON_PI / 6, cx = 5, cy = -2;
    double xy[12];
    for (int i = 0; i < 6; ++i) {
        // The angles run from 0.3 to 5.3 radians, less than a full turn of about 6.28, so the six
        // points are distinct and determine one conic.
        const double t = 0.3 + i;
        const double x = a * std::cos(t), y = b * std::sin(t);
        xy[2 * i] = cx + x * std::cos(turn) - y * std::sin(turn);
        xy[2 * i + 1] = cy + x * std::sin(turn) + y * std::cos(turn);
    }
    double conic[6];
    ASSERT_TRUE(ON_GetConicEquationThrough6Points(2, xy, conic, nullptr, nullptr, nullptr));
    ON_2dPoint center;
    ON_2dVector major, minor;
    double r0 = 0, r1 = 0;
    ASSERT_TRUE(ON_IsConicEquationAnEllipse(conic, center, major, minor, &r0, &r1));
    EXPECT_NEAR(center.x, cx, 1e-12);
    EXPECT_NEAR(center.y, cy, 1e-12);
    EXPECT_NEAR(r0, a, 1e-12);
    EXPECT_NEAR(r1, b, 1e-12);
    // The axis may come back with either sign, so the absolute value of its dot product with (cos
    // 30°, sin 30°) is compared with 1.
    EXPECT_NEAR(std::fabs(major.x * std::cos(turn) + major.y * std::sin(turn)), 1.0, 1e-12);
}

TEST(ConicFitTest, NonEllipsesAndDegenerateSets) {
    struct Case {
        const char *name;
        double xy[12];
        bool conic, ellipse;
    };
    // Too few distinct points leave a whole family of conics: "four repeated" holds only (0,0),
    // (1,0) and (0,1), each twice, so no single equation can be given.
    const Case cases[] = {
        {"hyperbola x·y = 1", {1, 1, 2, 0.5, 4, 0.25, -1, -1, -2, -0.5, 0.5, 2}, true, false},
        {"parabola y = x²", {0, 0, 1, 1, -1, 1, 2, 4, -2, 4, 3, 9}, true, false},
        {"all on one point", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, false, false},
        {"four repeated", {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double conic[6];
        ASSERT_EQ(ON_GetConicEquationThrough6Points(2, c.xy, conic, nullptr, nullptr, nullptr), c.conic);
        // Without a conic the coefficients must not be read, so the ellipse question is skipped.
        if (!c.conic) continue;
        ON_2dPoint center;
        ON_2dVector major, minor;
        EXPECT_EQ(ON_IsConicEquationAnEllipse(conic, center, major, minor, nullptr, nullptr), c.ellipse);
    }
}

TEST(IsPolylineTest, PolylinesAndLinesAnswerTheirVertices) {
    ON_3dPointArray pts;
    for (int i = 0; i < 4; ++i) pts.Append(ON_3dPoint(i, i * i, 0));
    ON_PolylineCurve pl(pts);
    // Moving the domain to 10..13 makes the returned parameters prove that they follow the curve's
    // domain and are not plain vertex indices.
    pl.SetDomain(10, 13);
    ON_SimpleArray<ON_3dPoint> v;
    ON_SimpleArray<double> t;
    EXPECT_EQ(pl.IsPolyline(&v, &t), 4);
    ASSERT_EQ(t.Count(), 4);
    EXPECT_EQ(t[0], 10.0);
    EXPECT_EQ(t[3], 13.0);
    EXPECT_EQ(v[2], ON_3dPoint(2, 4, 0));

    ON_LineCurve lc(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0));
    EXPECT_EQ(lc.IsPolyline(nullptr, &t), 2);
    EXPECT_EQ(t[1], 1.0);
    ON_NurbsCurve circle;
    ON_Circle(ON_3dPoint(0, 0, 0), 1).GetNurbForm(circle);
    // The array t still holds the line's two parameters here, so the zero count below shows that a
    // refusal also empties it.
    EXPECT_EQ(circle.IsPolyline(&v, &t), 0);
    EXPECT_EQ(t.Count(), 0);
}

}  // namespace

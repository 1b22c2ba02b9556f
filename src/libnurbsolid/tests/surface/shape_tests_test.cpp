// Frame tests of patches, polyline approximation of curves and the zero test.
#include <gtest/gtest.h>
#include <nurbsolid/surface_services.h>

#include <cmath>

#include "ns_fixtures.h"

namespace {

// The nine frames of [u] x [v] in the order the surface tree uses.
void frames_of(const ON_Surface &s, const ON_Interval &u, const ON_Interval &v, ON_Plane frames[9]) {
    const double du = u.Length(), dv = v.Length(), um = u.Mid(), vm = v.Mid();
    const double p[9][2] = {{u[0], v[0]}, {u[1], v[0]}, {u[1], v[1]}, {u[0], v[1]}, {um, vm},
                            {um - du / 4, vm - dv / 4}, {um - du / 4, vm + dv / 4}, {um + du / 4, vm - dv / 4},
                            {um + du / 4, vm + dv / 4}};
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(s.FrameAt(p[i][0], p[i][1], frames[i]));
}

TEST(ShapeTestsTest, NearZero) {
    EXPECT_FALSE(ON_NearZero(0.5, 0.5));
    EXPECT_FALSE(ON_NearZero(0.0, 0.0));
    EXPECT_TRUE(ON_NearZero(-0.4, 0.5));
    EXPECT_FALSE(ON_NearZero(-0.5, 0.5));
}

TEST(ShapeTestsTest, FrameTests) {
    ON_PlaneSurface plane;
    ON_RevSurface cyl;
    cyl.Create(ON_LineCurve(ON_3dPoint(1, 0, 0), ON_3dPoint(1, 0, 1)), ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1)));
    struct Case {
        const char *name;
        const ON_Surface *surface;
        ON_Interval u, v;
        double tol;
        bool flat, straight, flatU, flatV;
    };
    const Case cases[] = {
        {"plane, any tol up to 1", &plane, {0, 1}, {0, 1}, 1.0, true, true, true, true},
        {"narrow cylinder strip", &cyl, {0, 0.1}, {0, 1}, 0.85, true, true, true, true},
        // Along its axis (v) a cylinder is flat; a half turn in u is not.
        {"half cylinder", &cyl, {0, ON_PI}, {0, 1}, 0.85, false, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ON_Plane frames[9];
        frames_of(*c.surface, c.u, c.v, frames);
        EXPECT_EQ(ON_Surface_IsFlat(frames, c.tol), c.flat);
        EXPECT_EQ(ON_Surface_IsStraight(frames, c.tol), c.straight);
        EXPECT_EQ(ON_Surface_IsFlat_U(frames, c.tol), c.flatU);
        EXPECT_EQ(ON_Surface_IsFlat_V(frames, c.tol), c.flatV);
    }
}

TEST(ShapeTestsTest, PolylineApproximation) {
    ON_Polyline pl;
    ON_LineCurve line(ON_3dPoint(0, 0, 0), ON_3dPoint(3, 4, 0));
    EXPECT_EQ(ON_Curve_PolyLine_Approx(&pl, &line, 0.01), 2);
    EXPECT_EQ(pl[1], ON_3dPoint(3, 4, 0));
    EXPECT_EQ(ON_Curve_PolyLine_Approx(nullptr, &line, 0.01), 0);
    EXPECT_EQ(ON_Curve_PolyLine_Approx(&pl, nullptr, 0.01), 0);

    // While the step search succeeds every chord stays within 100 x tol.
    std::unique_ptr<ON_NurbsCurve> circle(ns_test::make_circle(ON_3dPoint(0, 0, 0), 1.0));
    const double tol = 0.002;
    const int n = ON_Curve_PolyLine_Approx(&pl, circle.get(), tol);
    ASSERT_EQ(n, pl.Count());
    ASSERT_GT(n, 20);
    for (int i = 1; i < n; ++i) EXPECT_LE(pl[i - 1].DistanceTo(pl[i]), 100 * tol + 1e-12);
    EXPECT_NEAR(pl[n - 1].DistanceTo(circle->PointAtEnd()), 0.0, 1e-12);

    // A chord limit that needs steps below 0.05 / 64 gives up the search: at most 100 further points.
    const int fine = ON_Curve_PolyLine_Approx(&pl, circle.get(), 1e-6);
    EXPECT_LE(fine, 102);
    EXPECT_GT(fine, 2);
}

}  // namespace

// The plane pair of a ray and the Newton step on its residual.
#include <gtest/gtest.h>
#include <nurbsolid/surface_services.h>

#include <cmath>

#include "ns_fixtures.h"

namespace {

// A point q of the ray satisfies normal * q = offset for both planes. With the ray along z through
// (2, 3, 4), normalA (0, -1, 0) gives -3 and normalB (-1, 0, 0) gives -2.
TEST(PlaneRayTest, PlanePairOfARay) {
    struct Case {
        const char *name;
        ON_3dVector dir;
        int result;
        ON_3dVector a, b;
        double da, db;
    };
    const double big = 1e80;
    const Case cases[] = {
        {"along z: ties go to x", {0, 0, 1}, 0, {0, -1, 0}, {-1, 0, 0}, -3, -2},
        {"zero direction", {0, 0, 0}, 0, {0, 0, 0}, {0, 0, 0}, 0, 0},
        {"all components huge", {big, big, big}, -1, {}, {}, 0, 0},
        {"not a number", {NAN, NAN, NAN}, -1, {}, {}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        brep_plane_ray pr{};
        ASSERT_EQ(brep_get_plane_ray(ON_3dPoint(2, 3, 4), c.dir, pr), c.result);
        // A negative result means no plane pair, so pr is not compared. The zero direction returns
        // 0, and its zero normals and offsets are compared.
        if (c.result < 0) continue;
        EXPECT_EQ(ON_3dVector(pr.normalA), c.a);
        EXPECT_EQ(ON_3dVector(pr.normalB), c.b);
        EXPECT_DOUBLE_EQ(pr.offsetA, c.da);
        EXPECT_DOUBLE_EQ(pr.offsetB, c.db);
    }
}

TEST(PlaneRayTest, NewtonStepOnAPlane) {
    ON_PlaneSurface plane;  // S(u, v) = (u, v, 0)
    brep_plane_ray pr;
    ASSERT_EQ(brep_get_plane_ray(ON_3dPoint(0.3, 0.7, 5), ON_3dVector(0, 0, -1), pr), 0);
    const double uv[2] = {0, 0};
    ON_3dPoint pt;
    ON_3dVector su, sv;
    double R[2];
    ASSERT_TRUE(brep_r(&plane, pr, uv, pt, su, sv, R));
    double next[2];
    // The residual is linear in u and v on this plane, so a single step from (0, 0) lands on the
    // hit (0.3, 0.7).
    brep_newton_iterate(pr, R, su, sv, uv, next);
    EXPECT_NEAR(next[0], 0.3, 1e-15);
    EXPECT_NEAR(next[1], 0.7, 1e-15);

    // A zero residual and a singular Jacobian both leave uv where it is.
    const double zero[2] = {0, 0};
    brep_newton_iterate(pr, zero, su, sv, uv, next);
    EXPECT_EQ(next[0], 0.0);
    EXPECT_EQ(next[1], 0.0);
    // Equal su and sv make the two Jacobian columns equal, so the determinant is zero while R is
    // still the non-zero residual from above.
    brep_newton_iterate(pr, R, ON_3dVector(1, 0, 0), ON_3dVector(1, 0, 0), uv, next);
    EXPECT_EQ(next[0], 0.0);
    EXPECT_EQ(next[1], 0.0);
}

}  // namespace

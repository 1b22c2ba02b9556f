// Surface services: boxes over rectangles and seams, singular sides, normals and ray planes.
#include <gtest/gtest.h>
#include <nurbsolid/surface_services.h>

#include <cmath>

#include "ns_fixtures.h"

namespace {

// A unit cylinder about z (u the angle over [0, 2pi], closed) and a cone with its apex at v = 0.
ON_RevSurface make_revolved(const ON_3dPoint &a, const ON_3dPoint &b) {
    ON_RevSurface rev;
    rev.Create(ON_LineCurve(a, b), ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1)));
    return rev;
}

TEST(SurfaceServicesTest, BoxesOverRectanglesAndSeams) {
    const ON_RevSurface cyl = make_revolved(ON_3dPoint(1, 0, 0), ON_3dPoint(1, 0, 1));
    ASSERT_TRUE(cyl.IsClosed(0));
    struct Case {
        const char *name;
        ON_Interval u;
        ON_3dPoint min, max;
    };
    const double pi = ON_PI;
    const Case cases[] = {
        {"first quarter", {0, pi / 2}, {0, 0, 0}, {1, 1, 1}},
        {"across the seam, two pieces", {-pi / 4, pi / 4}, {std::cos(pi / 4), -std::sin(pi / 4), 0}, {1, std::sin(pi / 4), 1}},
        {"wider than a period: the whole domain", {-1, 3 * pi}, {-1, -1, 0}, {1, 1, 1}},
        {"shifted by a period", {2 * pi, 2.5 * pi}, {0, 0, 0}, {1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ON_BoundingBox box;
        ASSERT_TRUE(surface_GetBoundingBox(&cyl, c.u, ON_Interval(0, 1), box, false));
        // Boxes of rational pieces may be looser than the exact extent, never tighter.
        for (int i = 0; i < 3; ++i) {
            EXPECT_LE(box.m_min[i], c.min[i] + 1e-9);
            EXPECT_GE(box.m_max[i], c.max[i] - 1e-9);
            EXPECT_GT(box.m_min[i], c.min[i] - 0.5);
            EXPECT_LT(box.m_max[i], c.max[i] + 0.5);
        }
    }

    // A trimmed face boxes its surface over the box of its trims.
    auto brep = ns_test::make_holed_square();
    ON_BoundingBox fb;
    ASSERT_TRUE(face_GetBoundingBox(brep->m_F[0], fb, false));
    EXPECT_NEAR(fb.m_min.x, 0, 1e-12);
    EXPECT_NEAR(fb.m_max.y, 1, 1e-12);
}

TEST(SurfaceServicesTest, SingularSidesAndNormals) {
    const ON_RevSurface cone = make_revolved(ON_3dPoint(0, 0, 1), ON_3dPoint(1, 0, 0));
    ASSERT_TRUE(cone.IsSingular(0));
    const ON_Interval U = cone.Domain(0), V = cone.Domain(1);
    struct Case {
        const char *name;
        double u, v;
        int side;
    };
    const Case cases[] = {
        {"at the apex, near the start of u too", U[0] + 1e-4, V[0] + 1e-4, 0},
        {"at the apex, mid u", U.Mid(), V[0], 0},
        {"on the base circle", U.Mid(), V[1], -1},
        {"on the seam away from the apex", U[0], V.Mid(), -1},
        {"within tol is not enough when farther", U.Mid(), V[0] + 0.002, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsAtSingularity(&cone, c.u, c.v, 0.001), c.side);
    }
    // At the apex a normal still comes out, pointing up along the cone's axis side.
    ON_3dPoint p;
    ON_3dVector n;
    ASSERT_TRUE(surface_EvNormal(&cone, U.Mid(), V[0], p, n));
    EXPECT_NEAR(n.Length(), 1.0, 1e-9);
    EXPECT_NEAR(p.DistanceTo(ON_3dPoint(0, 0, 1)), 0.0, 1e-12);
}

TEST(SurfaceServicesTest, RayPlanes) {
    struct Case {
        const char *name;
        ON_3dVector dir;
        ON_3dVector na, nb;
        double da, db;
    };
    const Case cases[] = {
        {"along z", {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, -3, -2},
        {"along x", {2, 0, 0}, {0, -1, 0}, {0, 0, 2}, 3, -8},
        {"zero direction", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ON_3dVector na, nb;
        double da = 1, db = 1;
        utah_ray_planes(ON_Ray{ON_3dPoint(2, 3, 4), c.dir}, na, da, nb, db);
        EXPECT_EQ(na, c.na);
        EXPECT_EQ(nb, c.nb);
        EXPECT_DOUBLE_EQ(da, c.da);
        EXPECT_DOUBLE_EQ(db, c.db);
    }
    // Any direction: points of the ray satisfy both plane equations.
    const ON_3dPoint o(0.5, -1, 2);
    const ON_3dVector d(0.3, -0.7, 0.2);
    ON_3dVector na, nb;
    double da, db;
    utah_ray_planes(ON_Ray{o, d}, na, da, nb, db);
    const ON_3dVector q(o + d * 3.5);
    EXPECT_NEAR(na * q + da, 0, 1e-12);
    EXPECT_NEAR(nb * q + db, 0, 1e-12);
}

}  // namespace

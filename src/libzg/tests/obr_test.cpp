// Coplanar 2D frames, principal axes, best-fit planes and oriented bounding rectangles.
#include <gtest/gtest.h>

#include <cmath>

#include <zg/coplanar.h>
#include <zg/obr.h>
#include <zn/vmath.h>

namespace {

// Checks the routines that flatten coplanar points, find their principal axes and fit planes and
// rectangles, using shapes whose answers are known by hand. The frame tests build an origin with
// axes u and v, then pass the same points into the plane and back. The axis tests mostly compare
// absolute values, since an axis is equally valid in either direction. The rectangle tests read u
// and v as half-side vectors from the center. Degenerate and empty input is covered beside the
// regular cases, because each routine has its own codes for it.
TEST(CoplanarFrameTest, SquareFrame)
{
    point_t sq[4] = {{0, 0, 1}, {2, 0, 1}, {2, 2, 1}, {0, 2, 1}};
    point_t origin;
    vect_t u, v;
    ASSERT_EQ(coplanar_2d_coord_sys(origin, u, v, sq, 4), 0);
    double h = std::sqrt(0.5);
    for (int i = 0; i < 3; i++) EXPECT_DOUBLE_EQ(origin[i], 1.0);
    // u points from the center (1, 1, 1) to the first corner (0, 0, 1), that is (-1, -1, 0)
    // divided by its length. That corner therefore lands at (sqrt(2), 0) in the frame.
    EXPECT_NEAR(u[0], -h, 1e-15);
    EXPECT_NEAR(u[1], -h, 1e-15);
    EXPECT_NEAR(u[2], 0.0, 1e-15);
    EXPECT_NEAR(v[0], -h, 1e-15);
    EXPECT_NEAR(v[1], h, 1e-15);
    EXPECT_NEAR(v[2], 0.0, 1e-15);

    // Into the frame and back
    point2d_t flat[4];
    point_t back[4];
    ASSERT_EQ(coplanar_3d_to_2d(flat, origin, u, v, sq, 4), 0);
    EXPECT_NEAR(flat[0][0], std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(flat[0][1], 0.0, 1e-15);
    ASSERT_EQ(coplanar_2d_to_3d(back, origin, u, v, flat, 4), 0);
    for (int p = 0; p < 4; p++) {
        for (int i = 0; i < 3; i++) EXPECT_NEAR(back[p][i], sq[p][i], 1e-14);
    }

    // The origin itself comes out as (-0, -0)
    point2d_t at_origin;
    coplanar_3d_to_2d(&at_origin, origin, u, v, &origin, 1);
    // This comparison also holds for -0, so only the signbit checks below tell the two zeros
    // apart.
    EXPECT_EQ(at_origin[0], 0.0);
    EXPECT_TRUE(std::signbit(at_origin[0]));
    EXPECT_TRUE(std::signbit(at_origin[1]));
}

TEST(CoplanarFrameTest, NoFrame)
{
    point_t origin;
    vect_t u, v;
    point_t same[3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    point_t line[4] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    // Coincident points, collinear points and a count of zero define no plane, and all give -1.
    EXPECT_EQ(coplanar_2d_coord_sys(origin, u, v, same, 3), -1);
    EXPECT_EQ(coplanar_2d_coord_sys(origin, u, v, line, 4), -1);
    EXPECT_EQ(coplanar_2d_coord_sys(origin, u, v, line, 0), -1);
}

TEST(PcaTest, PrincipalAxes)
{
    // Points along a line: the first axis is its direction
    point_t line[5];
    // The step (1, 2, 2) is 3 long, which gives the axis components 1/3 and 2/3.
    for (int i = 0; i < 5; i++) VSET(line[i], i * 1.0, i * 2.0, i * 2.0);
    point_t c;
    vect_t a1, a2, a3;
    ASSERT_EQ(zg_pca(c, a1, a2, a3, 5, line), 0);
    EXPECT_DOUBLE_EQ(c[0], 2.0);
    EXPECT_NEAR(std::fabs(a1[0]), 1.0 / 3.0, 1e-12);
    EXPECT_NEAR(std::fabs(a1[1]), 2.0 / 3.0, 1e-12);

    // A flat spread box: largest spread along x, least along z
    point_t box[8];
    // The three low bits of i choose the signs, so the loop visits all eight corners.
    for (int i = 0; i < 8; i++) VSET(box[i], (i & 1) ? 5 : -5, (i & 2) ? 2 : -2, (i & 4) ? 0.1 : -0.1);
    ASSERT_EQ(zg_pca(c, a1, a2, a3, 8, box), 0);
    EXPECT_NEAR(std::fabs(a1[0]), 1.0, 1e-12);
    EXPECT_NEAR(std::fabs(a2[1]), 1.0, 1e-12);
    EXPECT_NEAR(std::fabs(a3[2]), 1.0, 1e-12);

    point_t center;
    vect_t normal;
    ASSERT_EQ(zg_fit_plane(center, normal, 8, box), 0);
    // The plane normal is the direction of least spread, the same as the third principal axis.
    EXPECT_NEAR(std::fabs(normal[2]), 1.0, 1e-12);
    EXPECT_EQ(zg_fit_plane(center, normal, 0, box), -1);
    // zg_pca reports failure as 1, whereas zg_fit_plane uses -1.
    EXPECT_EQ(zg_pca(c, a1, a2, a3, 0, box), 1);
    EXPECT_EQ(zg_pca(nullptr, a1, a2, a3, 8, box), 1);
}

// One or two points do not determine three axes, yet the result must still be three perpendicular
// unit vectors. With two points the first axis follows their difference, (0, 3, 4) / 5 = (0, 0.6,
// 0.8).
TEST(PcaTest, OneOrTwoPointsGiveAFullBasis)
{
    point_t two[2] = {{0, 0, 0}, {0, 3, 4}};
    point_t one[1] = {{7, 8, 9}};
    struct Case {
        const char *name;
        const point_t *pts;
        size_t n;
    };
    const Case cases[] = {{"two points", two, 2}, {"one point", one, 1}};
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        point_t c;
        vect_t a[3];
        ASSERT_EQ(zg_pca(c, a[0], a[1], a[2], cs.n, cs.pts), 0);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(MAGNITUDE(a[i]), 1.0, 1e-12);
            for (int j = i + 1; j < 3; j++) EXPECT_NEAR(VDOT(a[i], a[j]), 0.0, 1e-12);
        }
    }
    point_t c;
    vect_t a1, a2, a3;
    zg_pca(c, a1, a2, a3, 2, two);
    EXPECT_NEAR(std::fabs(a1[1]), 0.6, 1e-12);
    EXPECT_NEAR(std::fabs(a1[2]), 0.8, 1e-12);
}

TEST(ObrTest, Rectangle2D)
{
    point2d_t center, u, v;
    point2d_t single[1] = {{3, 4}};
    ASSERT_EQ(zg_2d_obr(center, u, v, single, 1), 0);
    EXPECT_DOUBLE_EQ(center[0], 3.0);
    EXPECT_DOUBLE_EQ(center[1], 4.0);
    // A single point still gets a rectangle with a nonzero size, so neither axis vanishes.
    EXPECT_DOUBLE_EQ(MAGNITUDE2(u), 5e-4);
    EXPECT_DOUBLE_EQ(MAGNITUDE2(v), 5e-4);

    // Spread along x from -10 to 10 with a little spread in y
    point2d_t spread[5] = {{-10, 0}, {-5, 0.1}, {0, -0.1}, {5, 0.1}, {10, 0}};
    ASSERT_EQ(zg_2d_obr(center, u, v, spread, 5), 0);
    // v is the longer half side and u the shorter: x runs from -10 to 10, so v is about 10 long,
    // not 20.
    EXPECT_NEAR(std::fabs(v[0]), 10.0, 1e-2);
    EXPECT_NEAR(v[1], 0.0, 1e-2);
    EXPECT_NEAR(u[0], 0.0, 1e-3);
    EXPECT_GT(std::fabs(u[1]), 0.09);
    EXPECT_LT(std::fabs(u[1]), 0.2);

    // A rotated rectangle of 4 by 2 is recovered exactly
    double h = std::sqrt(0.5);
    point2d_t rect[4] = {{0, 0}, {4 * h, 4 * h}, {4 * h - 2 * h, 4 * h + 2 * h}, {-2 * h, 2 * h}};
    ASSERT_EQ(zg_2d_obr(center, u, v, rect, 4), 0);
    EXPECT_NEAR(MAGNITUDE2(u), 1.0, 1e-12);
    EXPECT_NEAR(MAGNITUDE2(v), 2.0, 1e-12);
    // The center is the mean of the corners: x is (0 + 4h + 2h - 2h) / 4 = h and y is (0 + 4h + 6h
    // + 2h) / 4 = 3h.
    EXPECT_NEAR(center[0], h, 1e-12);
    EXPECT_NEAR(center[1], 3 * h, 1e-12);

    EXPECT_EQ(zg_2d_obr(center, u, v, rect, 0), -1);
    EXPECT_EQ(zg_2d_obr(nullptr, u, v, rect, 4), -1);

    // A non-finite mean falls back to a tiny square on the first point
    point2d_t bad[2] = {{1, 2}, {NAN, 0}};
    // The NaN in the second point spoils the mean, but the call still succeeds with 0, so the code
    // alone does not reveal the fallback.
    ASSERT_EQ(zg_2d_obr(center, u, v, bad, 2), 0);
    EXPECT_DOUBLE_EQ(center[0], 1.0);
    EXPECT_DOUBLE_EQ(u[0], 5e-4);
    EXPECT_DOUBLE_EQ(v[1], 5e-4);
}

TEST(ObrTest, CoplanarRectangle3D)
{
    point_t corners[4] = {{0, 0, 5}, {2, 0, 5}, {2, 1, 5}, {0, 1, 5}};
    point_t center;
    vect_t v1, v2;
    ASSERT_EQ(zg_3d_coplanar_obr(center, v1, v2, corners, 4), 0);
    EXPECT_NEAR(center[0], 1.0, 1e-12);
    EXPECT_NEAR(center[1], 0.5, 1e-12);
    EXPECT_NEAR(center[2], 5.0, 1e-12);
    // As in 2D, the first vector is the shorter half side: the 2 by 1 rectangle gives 0.5 along y
    // and 1 along x.
    EXPECT_NEAR(MAGNITUDE(v1), 0.5, 1e-12);
    EXPECT_NEAR(std::fabs(v1[1]), 0.5, 1e-12);
    EXPECT_NEAR(MAGNITUDE(v2), 1.0, 1e-12);
    EXPECT_NEAR(std::fabs(v2[0]), 1.0, 1e-12);

    point_t line[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    // Collinear points have no plane frame and return -2, which keeps them distinct from the -1
    // for an empty set.
    EXPECT_EQ(zg_3d_coplanar_obr(center, v1, v2, line, 3), -2);
    EXPECT_EQ(zg_3d_coplanar_obr(center, v1, v2, corners, 0), -1);
}

}  // namespace

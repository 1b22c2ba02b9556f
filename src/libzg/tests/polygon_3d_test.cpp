// Measures of planar 3D polygons: area, centroid, vertices from face planes and vertex order.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <zg/polygon.h>
#include <zn/vmath.h>

namespace {

// The unit square in the plane x + y + z = 3, centred on (1, 1, 1).
void tilted_square(point_t out[4])
{
    // u and v have length 1, are at right angles to each other, and each has coordinates summing
    // to 0. Moving along them from (1, 1, 1) therefore stays in the plane x + y + z = 3 and keeps
    // lengths, so side, area and centroid are known exactly.
    vect_t u = {std::sqrt(0.5), -std::sqrt(0.5), 0};
    vect_t v = {1 / std::sqrt(6.0), 1 / std::sqrt(6.0), -2 / std::sqrt(6.0)};
    // The corners go round in order and average to zero, which puts the centroid on c. Seen from
    // the side that (1, 1, 1) points to, they run counter-clockwise.
    const double corner[4][2] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
    for (int i = 0; i < 4; i++) {
        point_t c = {1, 1, 1};
        VJOIN2(out[i], c, corner[i][0], u, corner[i][1], v);
    }
}

TEST(Polygon3dTest, Area)
{
    point_t ccw[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    point_t cw[4] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    point_t tri[3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    point_t tilted[4];
    tilted_square(tilted);
    struct Case {
        const char *name;
        const point_t *pts;
        size_t n;
        double area;
    };
    // The area is unsigned: the clockwise square also gives +1. The tilted square shows that the
    // polygon is measured in its own plane, since its projection on xy would be smaller.
    const Case cases[] = {
        {"unit square", ccw, 4, 1.0},
        {"unit square clockwise", cw, 4, 1.0},
        {"triangle", tri, 3, 2.0},
        {"unit square in x + y + z = 3", tilted, 4, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fastf_t area = -1;
        ASSERT_EQ(zg_3d_polygon_area(&area, c.n, c.pts), 0);
        EXPECT_NEAR(area, c.area, 1e-12);
    }

    // The value -1 can't be a real area, so finding it unchanged after the two refusals below
    // proves that a failing call leaves the output alone.
    fastf_t area = -1;
    EXPECT_EQ(zg_3d_polygon_area(&area, 2, ccw), 1);
    // Two corners are 0.0004 apart, and that is enough to refuse the whole polygon although the
    // triangle has a small area. The call takes no tolerance argument, so a caller can't loosen
    // this.
    point_t close[3] = {{0, 0, 0}, {0.0004, 0, 0}, {0, 1, 0}};
    EXPECT_EQ(zg_3d_polygon_area(&area, 3, close), 1);
    EXPECT_EQ(area, -1);
    EXPECT_EQ(zg_3d_polygon_area(nullptr, 4, ccw), 1);
}

TEST(Polygon3dTest, Centroid)
{
    point_t square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    point_t tri[3] = {{0, 0, 0}, {2, 0, 1}, {0, 2, 2}};
    point_t tilted[4];
    tilted_square(tilted);
    // An L shape whose centroid differs from its vertex mean
    point_t ell[6] = {{0, 0, 3}, {2, 0, 3}, {2, 1, 3}, {1, 1, 3}, {1, 2, 3}, {0, 2, 3}};
    struct Case {
        const char *name;
        const point_t *pts;
        size_t n;
        point_t expect;
    };
    // The L is a 2 by 1 block centred on (1, 0.5) plus a unit block centred on (0.5, 1.5).
    // Weighted by area, x is (2 * 1 + 1 * 0.5) / 3 = 5/6, and y comes out the same. The mean of
    // its six vertices is (1, 1), so a method that just averaged the points would fail this row.
    const Case cases[] = {
        {"unit square in z = 0", square, 4, {0.5, 0.5, 0}},
        {"triangle", tri, 3, {2.0 / 3, 2.0 / 3, 1}},
        {"square in x + y + z = 3", tilted, 4, {1, 1, 1}},
        {"L shape", ell, 6, {5.0 / 6, 5.0 / 6, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        point_t cent = {0, 0, 0};
        ASSERT_EQ(zg_3d_polygon_centroid(cent, c.n, c.pts), 0);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(cent[i], c.expect[i], 1e-12);
    }

    point_t cent = {0, 0, 0};
    EXPECT_EQ(zg_3d_polygon_centroid(cent, 2, square), 1);
    EXPECT_EQ(zg_3d_polygon_centroid(nullptr, 4, square), 1);
    // The vertex mean of these points is (1, 1, 1), so the 0 still found in cent afterwards shows
    // that nothing was written.
    point_t flat[3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    EXPECT_EQ(zg_3d_polygon_centroid(cent, 3, flat), 1);  // no area
    EXPECT_EQ(cent[0], 0.0);
}

TEST(Polygon3dTest, CubeFromPlanesThenSortAndMeasure)
{
    // The normals point out of the cube, so the solid is where N.p is at most the distance for
    // every plane passed. The seventh entry stays zero until HSET fills it, and the first call is
    // given only six.
    plane_t planes[7] = {{1, 0, 0, 1}, {-1, 0, 0, 0}, {0, 1, 0, 1}, {0, -1, 0, 0}, {0, 0, 1, 1}, {0, 0, -1, 0}};
    struct FacePoints {
        point_t p[21];
    };
    // The call gets no capacity, so each buffer must have room for its face's points; the faces
    // here end up with at most five. The pointers in faces point into this vector, so it must not
    // be resized while they are in use.
    std::vector<FacePoints> store(7);
    point_t *faces[7];
    size_t counts[7] = {0};
    for (int i = 0; i < 7; i++) faces[i] = store[i].p;

    ASSERT_EQ(zg_3d_polygon_make_pnts_planes(counts, faces, 6, planes), 0);
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(counts[i], 4u);
        // Sorting comes before measuring, because the area follows the points in the order given.
        // The face's own plane supplies the normal that decides which way round is
        // counter-clockwise.
        ASSERT_EQ(zg_3d_polygon_sort_ccw(counts[i], faces[i], planes[i]), 0);
        fastf_t area = 0;
        ASSERT_EQ(zg_3d_polygon_area(&area, counts[i], faces[i]), 0);
        EXPECT_NEAR(area, 1.0, 1e-12);
        // Counter-clockwise seen from the outward normal: the sum of cross products points along it
        vect_t sum = {0, 0, 0};
        for (size_t k = 0; k < counts[i]; k++) {
            vect_t cr;
            // Wrapping the index closes the loop. Over a closed loop these products add up to
            // twice the area along the normal, wherever the origin lies.
            VCROSS(cr, faces[i][k], faces[i][(k + 1) % counts[i]]);
            VADD2(sum, sum, cr);
        }
        EXPECT_GT(VDOT(sum, planes[i]), 0.0);
    }

    // A seventh plane cutting off the corner (1, 1, 1) adds that corner's triangle
    double s = 1 / std::sqrt(3.0);
    // This is the plane x + y + z = 2.5. The corner (1, 1, 1) has sum 3 and is cut off, while its
    // neighbours have sum 2 and stay. The cut meets the edges at (0.5, 1, 1), (1, 0.5, 1) and (1,
    // 1, 0.5).
    HSET(planes[6], s, s, s, 2.5 * s);
    // The first call left 4 in six of the entries, so they are cleared to let the second start
    // from zero too.
    for (size_t &c : counts) c = 0;
    ASSERT_EQ(zg_3d_polygon_make_pnts_planes(counts, faces, 7, planes), 0);
    EXPECT_EQ(counts[6], 3u);
    // The face x = 1 loses one corner and gains two cut points, 4 - 1 + 2 = 5. The piece it loses
    // is a right triangle with legs of 0.5, hence the 0.125 taken off its area below.
    EXPECT_EQ(counts[0], 5u);
    ASSERT_EQ(zg_3d_polygon_sort_ccw(counts[6], faces[6], planes[6]), 0);
    fastf_t area = 0;
    ASSERT_EQ(zg_3d_polygon_area(&area, counts[6], faces[6]), 0);
    EXPECT_NEAR(area, std::sqrt(3.0) / 8, 1e-12);  // equilateral, side sqrt(0.5)
    ASSERT_EQ(zg_3d_polygon_sort_ccw(counts[0], faces[0], planes[0]), 0);
    ASSERT_EQ(zg_3d_polygon_area(&area, counts[0], faces[0]), 0);
    EXPECT_NEAR(area, 1.0 - 0.125, 1e-12);

    // Three planes can't enclose a solid, so the call refuses them.
    EXPECT_EQ(zg_3d_polygon_make_pnts_planes(counts, faces, 3, planes), 1);
    EXPECT_EQ(zg_3d_polygon_make_pnts_planes(nullptr, faces, 6, planes), 1);
}

TEST(Polygon3dTest, SortIsConsistentForShuffledRegularPolygon)
{
    // A regular 12-gon given in a scrambled order comes back in cyclic order
    const int n = 12;
    const int order[n] = {5, 0, 9, 2, 11, 7, 3, 8, 1, 10, 6, 4};
    point_t pts[n];
    for (int i = 0; i < n; i++) {
        double a = 2 * M_PI * order[i] / n;
        VSET(pts[i], 3 + std::cos(a), -1 + std::sin(a), 2);
    }
    plane_t up = {0, 0, 1, 2};
    ASSERT_EQ(zg_3d_polygon_sort_ccw(n, pts, up), 0);
    fastf_t area = 0;
    ASSERT_EQ(zg_3d_polygon_area(&area, n, pts), 0);
    // Twelve triangles from the centre, each 0.5 * sin(30 degrees) = 0.25, make 3. A wrong order
    // would cross itself and give another area.
    EXPECT_NEAR(area, 0.5 * n * std::sin(2 * M_PI / n), 1e-12);
    for (int i = 0; i < n; i++) {
        const double *a = pts[i], *b = pts[(i + 1) % n];
        // This is the z part of the cross product of two neighbours taken about the centre (3,
        // -1). The area has no sign and would accept a clockwise order, so a positive turn at each
        // step is what proves the direction. The starting vertex is left open.
        double turn = (a[0] - 3) * (b[1] + 1) - (a[1] + 1) * (b[0] - 3);
        EXPECT_GT(turn, 0.0);
    }
    EXPECT_EQ(zg_3d_polygon_sort_ccw(2, pts, up), 1);
}

}  // namespace

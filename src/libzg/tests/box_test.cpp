// Box tests and clipping: ray slabs, segment clipping, transformed boxes and separating axes.
#include <gtest/gtest.h>

#include <cmath>

#include <zg/box.h>
#include <zn/vmath.h>

#include "geom_test_util.h"

namespace {

TEST(BoxTest, InverseDirection)
{
    // The reciprocal of -1e-40 would be a finite -1e40, so the expected positive infinity shows
    // that a component this small counts as zero and loses its sign.
    vect_t dir = {0, 2, -1e-40}, inv;
    zg_ray_invdir(inv, dir);
    EXPECT_TRUE(std::isinf(inv[0]) && inv[0] > 0);
    EXPECT_DOUBLE_EQ(inv[1], 0.5);
    EXPECT_TRUE(std::isinf(inv[2]) && inv[2] > 0);
    EXPECT_EQ(dir[2], -1e-40);  // only x is cleared

    // With the tiny value in x, the call changes its input as well as the output: the direction's
    // own x becomes exactly 0.
    vect_t tiny_x = {-1e-40, 1, 1};
    zg_ray_invdir(inv, tiny_x);
    EXPECT_EQ(tiny_x[0], 0.0);
    EXPECT_TRUE(std::isinf(inv[0]) && inv[0] > 0);
    zg_ray_invdir(nullptr, tiny_x);  // no action
}

TEST(BoxTest, RaySlabs)
{
    point_t min = {0, 0, 0}, max = {1, 1, 1};
    struct Case {
        const char *name;
        point_t origin;
        vect_t dir;
        int expect;
        double near_t, far_t;
    };
    // near_t and far_t are multiples of dir, not lengths: from x = 3 with dir -2 the faces x = 1
    // and x = 0 give 1.0 and 1.5. The whole line is tested, so a box behind the origin still
    // counts as a hit, with negative values. In "diagonal miss" the x slab spans 1 to 2 and the z
    // slab 3 to 4, which share nothing.
    const Case cases[] = {
        {"through along +x", {-5, 0.5, 0.5}, {1, 0, 0}, 1, 5.0, 6.0},
        {"beside along +x", {-5, 2, 0.5}, {1, 0, 0}, 0, 0, 0},
        {"from inside", {0.5, 0.5, 0.5}, {0, 0, 1}, 1, -0.5, 0.5},
        {"box behind", {5, 0.5, 0.5}, {1, 0, 0}, 1, -5.0, -4.0},
        {"diagonal", {-1, -1, -1}, {1, 1, 1}, 1, 1.0, 2.0},
        {"diagonal miss", {-1, 0.5, -3}, {1, 0, 1}, 0, 0, 0},
        {"reverse direction", {3, 0.5, 0.5}, {-2, 0, 0}, 1, 1.0, 1.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vect_t dir, inv;
        // The case table is const and zg_ray_invdir may clear x in its argument, so it works on a
        // copy.
        VMOVE(dir, c.dir);
        zg_ray_invdir(inv, dir);
        // No case expects 99, so a hit that left either output unwritten would fail. After a miss
        // the outputs are not compared.
        fastf_t near_t = 99, far_t = 99;
        EXPECT_EQ(zg_isect_aabb_ray(&near_t, &far_t, c.origin, inv, min, max), c.expect);
        if (c.expect) {
            EXPECT_DOUBLE_EQ(near_t, c.near_t);
            EXPECT_DOUBLE_EQ(far_t, c.far_t);
        }
    }
}

TEST(BoxTest, Clip2D)
{
    struct Case {
        const char *name;
        double x1, y1, x2, y2;
        int expect;
        double lo_x, hi_x, lo_y, hi_y;  // expected extent of the kept part
    };
    // Here 0 means that a part was kept and 1 that nothing was, the reverse of zg_ray_vclip. The
    // last case has one end to the left and the other above, so no single side rules it out; only
    // the crossing at x = 0, where y = 1.5, shows the miss.
    const Case cases[] = {
        {"inside untouched", 0.2, 0.3, 0.7, 0.8, 0, 0.2, 0.7, 0.3, 0.8},
        {"across", -2, 0.5, 2, 0.5, 0, 0.0, 1.0, 0.5, 0.5},
        {"across reversed", 2, 0.5, -2, 0.5, 0, 0.0, 1.0, 0.5, 0.5},
        {"diagonal through corners", -1, -1, 2, 2, 0, 0.0, 1.0, 0.0, 1.0},
        {"vertical", 0.5, -3, 0.5, 0.5, 0, 0.5, 0.5, 0.0, 0.5},
        {"both left", -2, 0, -1, 1, 1, 0, 0, 0, 0},
        {"outside past a corner", -1, 0.5, 0.5, 2.0, 1, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        EXPECT_EQ(zg_lseg_clip(&x1, &y1, &x2, &y2, 0.0, 1.0), c.expect);
        if (c.expect == 0) {
            // Comparing the smaller and larger coordinates leaves the order of the clipped ends
            // open, so the reversed case can share its expected values with the forward one.
            EXPECT_NEAR(fmin(x1, x2), c.lo_x, 1e-15);
            EXPECT_NEAR(fmax(x1, x2), c.hi_x, 1e-15);
            EXPECT_NEAR(fmin(y1, y2), c.lo_y, 1e-15);
            EXPECT_NEAR(fmax(y1, y2), c.hi_y, 1e-15);
        }
    }
}

TEST(BoxTest, Clip3D)
{
    const fastf_t min[3] = {0, 0, 0}, max[3] = {1, 1, 1};
    // Both ends are overwritten with the clipped ones, hence a fresh pair for each call.
    point_t a = {-1, 0.5, 0.5}, b = {3, 0.5, 0.5};
    ASSERT_EQ(zg_ray_vclip(a, b, min, max), 1);
    EXPECT_DOUBLE_EQ(a[0], 0.0);
    EXPECT_DOUBLE_EQ(b[0], 1.0);

    point_t in_a = {0.2, 0.2, 0.2}, in_b = {0.8, 0.8, 0.8};
    ASSERT_EQ(zg_ray_vclip(in_a, in_b, min, max), 1);
    EXPECT_DOUBLE_EQ(in_a[0], 0.2);
    EXPECT_DOUBLE_EQ(in_b[0], 0.8);

    point_t half_a = {0.5, 0.5, 0.5}, half_b = {0.5, 0.5, 4};
    ASSERT_EQ(zg_ray_vclip(half_a, half_b, min, max), 1);
    EXPECT_DOUBLE_EQ(half_a[2], 0.5);
    EXPECT_DOUBLE_EQ(half_b[2], 1.0);

    // The infinite line through these points would cross the box, but the segment stops at x = -2.
    // The next pair starts beyond the far face.
    point_t short_a = {-3, 0.5, 0.5}, short_b = {-2, 0.5, 0.5};
    EXPECT_EQ(zg_ray_vclip(short_a, short_b, min, max), 0);
    point_t away_a = {2, 0.5, 0.5}, away_b = {3, 0.5, 0.5};
    EXPECT_EQ(zg_ray_vclip(away_a, away_b, min, max), 0);

    // A component of 5e-5 counts as parallel: the start lies outside in y, so nothing is kept
    point_t flat_a = {-1, 1.00001, 0.5}, flat_b = {2, 0.99996, 0.5};
    // Exact clipping would keep a piece: y drops to 1 a fifth of the way along, at x = -0.4,
    // before the segment reaches the box at x = 0.
    EXPECT_EQ(zg_ray_vclip(flat_a, flat_b, min, max), 0);
}

TEST(BoxTest, RotateBox)
{
    point_t imin = {0, 0, 0}, imax = {1, 2, 3};
    point_t omin = {INFINITY, INFINITY, INFINITY}, omax = {-INFINITY, -INFINITY, -INFINITY};
    mat_t identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    zg_rotate_bbox(omin, omax, identity, imin, imax);
    for (int i = 0; i < 3; i++) {
        EXPECT_DOUBLE_EQ(omin[i], imin[i]);
        EXPECT_DOUBLE_EQ(omax[i], imax[i]);
    }

    // 90 degrees about z and a move by (10, 0, 0)
    mat_t rot = {0, -1, 0, 10, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Inverted infinite bounds give the expected box whether the call overwrites them or grows
    // them. Leftovers from the identity pass, 0 to 1 in x, could otherwise widen the result.
    VSETALL(omin, INFINITY);
    VSETALL(omax, -INFINITY);
    zg_rotate_bbox(omin, omax, rot, imin, imax);
    // The new x is 10 - y, so y from 0 to 2 gives 8 to 10; the new y is the old x, 0 to 1.
    EXPECT_DOUBLE_EQ(omin[0], 8.0);
    EXPECT_DOUBLE_EQ(omax[0], 10.0);
    EXPECT_DOUBLE_EQ(omin[1], 0.0);
    EXPECT_DOUBLE_EQ(omax[1], 1.0);
}

TEST(BoxTest, SeparatingAxisLine)
{
    point_t center = {0, 0, 0};
    vect_t extent = {1, 1, 1};
    vect_t dir = {0, 0, 1};
    // The point at z = 9 is far above the box, yet it hits: the line runs both ways without end,
    // and extent holds half-lengths.
    EXPECT_EQ(zg_sat_line_aabb(Pnt{0.5, 0.5, 9}, dir, center, extent), 1);
    EXPECT_EQ(zg_sat_line_aabb(Pnt{1.001, 1.0, 9}, dir, center, extent), 0);  // 1e-3 past an edge
    EXPECT_EQ(zg_sat_line_aabb(Pnt{1, 1, 9}, dir, center, extent), 1);        // along an edge
    vect_t diag = {1, 1, 1};
    // Four steps along diag lead to the corner (-1, -1, 1), and touching counts as a hit. Starting
    // at z = -2.99 makes z - x equal 2.01, while the box reaches only 2.
    EXPECT_EQ(zg_sat_line_aabb(Pnt{-5, -5, -3}, diag, center, extent), 1);  // through a corner
    EXPECT_EQ(zg_sat_line_aabb(Pnt{-5, -5, -2.99}, diag, center, extent), 0);

    // A box turned 45 degrees about z reaches sqrt(2) along x
    double h = std::sqrt(0.5);
    vect_t e1 = {h, h, 0}, e2 = {-h, h, 0}, e3 = {0, 0, 1};
    EXPECT_EQ(zg_sat_line_obb(Pnt{1.4, 0, 9}, dir, center, e1, e2, e3), 1);
    EXPECT_EQ(zg_sat_line_obb(Pnt{1.42, 0, 9}, dir, center, e1, e2, e3), 0);
}

TEST(BoxTest, SeparatingAxisTriangle)
{
    point_t center = {0, 0, 0};
    vect_t extent = {1, 1, 1};
    struct Case {
        const char *name;
        point_t v0, v1, v2;
        int expect;
    };
    // "containing the box" has its corners and edges outside the box, so only the triangle's
    // interior meets it. "beside a corner" overlaps the box along x, y and z, so the triangle's
    // plane normal has to separate them.
    const Case cases[] = {
        {"inside", {0, 0, 0}, {0.5, 0, 0}, {0, 0.5, 0}, 1},
        {"containing the box", {-10, -10, 0}, {10, -10, 0}, {0, 10, 0}, 1},
        {"above", {0, 0, 2}, {1, 0, 2}, {0, 1, 2}, 0},
        {"touching a face", {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, 1},
        // The plane x + y + z = 3.1 passes the corner (1, 1, 1) by 0.1 / sqrt(3); 2.9 cuts it
        {"beside a corner", {3.1, 0, 0}, {0, 3.1, 0}, {0, 0, 3.1}, 0},
        {"cutting a corner", {2.9, 0, 0}, {0, 2.9, 0}, {0, 0, 2.9}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zg_sat_tri_aabb(c.v0, c.v1, c.v2, center, extent), c.expect);
        // These unit half-axes describe the same box as extent, so both functions must agree on
        // each case.
        vect_t e1 = {1, 0, 0}, e2 = {0, 1, 0}, e3 = {0, 0, 1};
        EXPECT_EQ(zg_sat_tri_obb(c.v0, c.v1, c.v2, center, e1, e2, e3), c.expect);
    }
}

TEST(BoxTest, SeparatingAxisBoxes)
{
    vect_t e1 = {1, 0, 0}, e2 = {0, 1, 0}, e3 = {0, 0, 1};
    // The half-axes have length 1, so centres 2 apart make the faces touch, which counts as
    // overlap.
    point_t c0 = {0, 0, 0}, touch = {2, 0, 0}, apart = {2.001, 0, 0};
    EXPECT_EQ(zg_sat_obb_obb(c0, e1, e2, e3, touch, e1, e2, e3), 1);
    EXPECT_EQ(zg_sat_obb_obb(c0, e1, e2, e3, apart, e1, e2, e3), 0);

    // Turned 45 degrees about z: it reaches sqrt(2) along x
    double h = std::sqrt(0.5);
    vect_t r1 = {h, h, 0}, r2 = {-h, h, 0};
    // The boxes reach 1 + 1.4142 towards each other, so the limit of 2.4142 lies between the two
    // centres.
    point_t near_c = {2.4, 0, 0}, far_c = {2.42, 0, 0};
    EXPECT_EQ(zg_sat_obb_obb(c0, e1, e2, e3, near_c, r1, r2, e3), 1);
    EXPECT_EQ(zg_sat_obb_obb(c0, e1, e2, e3, far_c, r1, r2, e3), 0);

    // A thin rod across the edge x = y = 1 of the first box, its square section turned 45
    // degrees about the rod: only the cross axis of the two edges separates them
    const double eps = 0.1, len = 5.0;
    vect_t rod = {len * h, -len * h, 0};
    // Both sides have length eps and are at right angles to each other and to the rod. Along the
    // diagonal (h, h, 0) they reach eps * sqrt(2) together, and the rod's centre lies gap *
    // sqrt(2) from the edge, so the boxes part once gap exceeds 0.1.
    vect_t side1 = {eps * 0.5, eps * 0.5, eps * h}, side2 = {-eps * 0.5, -eps * 0.5, eps * h};
    struct Case {
        const char *name;
        double gap;
        int expect;
    };
    const Case cases[] = {{"rod clear of the edge", 0.2, 0}, {"rod cutting the edge", 0.05, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        point_t rod_c = {1 + c.gap, 1 + c.gap, 0};
        EXPECT_EQ(zg_sat_obb_obb(c0, e1, e2, e3, rod_c, rod, side1, side2), c.expect);
        // Swapping the boxes must not change the answer, although the axes then come from the
        // other operand first.
        EXPECT_EQ(zg_sat_obb_obb(rod_c, rod, side1, side2, c0, e1, e2, e3), c.expect);
        point_t min = {-1, -1, -1}, max = {1, 1, 1};
        EXPECT_EQ(zg_sat_aabb_obb(min, max, rod_c, rod, side1, side2), c.expect);
    }

    // A flat half-axis (shorter than 2^-23) gives a flat box along x
    vect_t tiny = {0, 0, 1e-8};
    // The flat box leaves a gap of 0.5 above the top face. If its tiny half-axis were stretched to
    // unit length, it would reach down to z = 0.5 and wrongly overlap.
    point_t above = {0, 0, 1.5};
    EXPECT_EQ(zg_sat_obb_obb(c0, e1, e2, e3, above, e1, e2, tiny), 0);
    point_t on_face = {0, 0, 1};
    EXPECT_EQ(zg_sat_obb_obb(c0, e1, e2, e3, on_face, e1, e2, tiny), 1);

    point_t min = {-1, -1, -1}, max = {1, 1, 1};
    EXPECT_EQ(zg_sat_aabb_obb(min, max, touch, e1, e2, e3), 1);
    EXPECT_EQ(zg_sat_aabb_obb(min, max, apart, e1, e2, e3), 0);
}

}  // namespace

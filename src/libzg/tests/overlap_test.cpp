// Overlap of two polygons in a view plane: crossings, containment, holes and touching.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include <zg/polygon.h>
#include <zg/polygon_op.h>

namespace {

using Loop = std::vector<std::array<double, 3>>;

// A polygon record over contours held by the test.
struct TestPolygon {
    std::vector<Loop> loops;
    std::vector<int> holes;
    std::vector<zg_polygon_contour> contours;
    zg_polygon poly{};

    TestPolygon(std::vector<Loop> l, std::vector<int> h) : loops(std::move(l)), holes(std::move(h))
    {
        for (Loop &loop : loops)
            contours.push_back({loop.size(), loop.empty() ? nullptr : reinterpret_cast<point_t *>(loop.data()), 0});
        poly.num_contours = loops.size();
        poly.hole = holes.empty() ? nullptr : holes.data();
        poly.contour = contours.empty() ? nullptr : contours.data();
    }
};

Loop square(double x, double y, double side)
{
    return {{x, y, 0}, {x + side, y, 0}, {x + side, y + side, 0}, {x, y + side, 0}};
}

const plane_t kPlaneZ = {0, 0, 1, 0};

TEST(OverlapTest, CrossingsContainmentAndTouching)
{
    struct Case {
        const char *name;
        TestPolygon a, b;
        int expect;
    };
    const Case cases[] = {
        {"shifted squares cross", {{square(0, 0, 1)}, {0}}, {{square(0.5, 0.5, 1)}, {0}}, 1},
        {"small inside large", {{square(1, 1, 1)}, {0}}, {{square(0, 0, 4)}, {0}}, 1},
        {"large around small", {{square(0, 0, 4)}, {0}}, {{square(1, 1, 1)}, {0}}, 1},
        {"small inside hole", {{square(1.5, 1.5, 1)}, {0}}, {{square(0, 0, 4), square(1, 1, 2)}, {0, 1}}, 0},
        {"hole around small", {{square(0, 0, 4), square(1, 1, 2)}, {0, 1}}, {{square(1.5, 1.5, 1)}, {0}}, 0},
        {"small in the ring", {{square(0.2, 0.2, 0.5)}, {0}}, {{square(0, 0, 4), square(1, 1, 2)}, {0, 1}}, 1},
        {"shared edge", {{square(0, 0, 1)}, {0}}, {{square(1, 0, 1)}, {0}}, 1},
        {"shared corner", {{square(0, 0, 1)}, {0}}, {{square(1, 1, 1)}, {0}}, 1},
        {"far apart", {{square(0, 0, 1)}, {0}}, {{square(10, 10, 1)}, {0}}, 0},
        {"no contours", {{}, {}}, {{square(0, 0, 1)}, {0}}, 0},
        {"empty first contour", {{square(0, 0, 1)}, {0}}, {{Loop{}, square(0, 0, 1)}, {0, 0}}, 0},
        // Only the edge that closes the open polyline crosses the square
        {"open contour counts as closed", {{square(0, 0, 1)}, {0}}, {{Loop{{0.5, 1.2, 0}, {3, 3, 0}, {1.2, 0.5, 0}}}, {0}}, 1},
    };
    const zn_tol tol = ZN_TOL_INIT_STD;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zg_polygons_overlap(&c.a.poly, &c.b.poly, &kPlaneZ, &tol, 0.0), c.expect);
    }
}

TEST(OverlapTest, TiltedViewPlane)
{
    // Squares drawn in the plane x = 2, seen in that plane
    auto in_plane = [](double y, double z, double side) {
        return Loop{{2, y, z}, {2, y + side, z}, {2, y + side, z + side}, {2, y, z + side}};
    };
    const plane_t vp = {1, 0, 0, 2};
    const zn_tol tol = ZN_TOL_INIT_STD;
    TestPolygon a({in_plane(0, 0, 1)}, {0}), b({in_plane(0.5, 0.5, 1)}, {0}), far({in_plane(5, 5, 1)}, {0});
    EXPECT_EQ(zg_polygons_overlap(&a.poly, &b.poly, &vp, &tol, 0.0), 1);
    EXPECT_EQ(zg_polygons_overlap(&a.poly, &far.poly, &vp, &tol, 0.0), 0);
}

TEST(OverlapTest, ScaleSetsTheGridOfTheTolerance)
{
    // A corner of b stops 8.5e-6 short of a's long edge on each axis: its edge misses that edge
    // by 0.83 scaled units at the smallest scale (within the distance tolerance of 1) and by
    // 1.27 units at scale 100000 (beyond it)
    zn_tol tol = ZN_TOL_INIT_STD;
    tol.dist = 1.0;
    tol.dist_sq = 1.0;
    const double gap = 8.5e-6;
    TestPolygon a({Loop{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}}, {0});
    TestPolygon b({Loop{{1 + gap, 1 + gap, 0}, {3, 2, 0}, {2, 3, 0}}}, {0});
    struct Case {
        const char *name;
        double iscale;
        int expect;
    };
    const Case cases[] = {
        {"scale 10 is raised to 65535", 10.0, 1},
        {"not a number means 65535", std::nan(""), 1},
        {"scale 100000 is kept", 100000.0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zg_polygons_overlap(&a.poly, &b.poly, &kPlaneZ, &tol, c.iscale), c.expect);
    }
}

}  // namespace

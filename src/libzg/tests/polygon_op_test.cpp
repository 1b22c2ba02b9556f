// Polygon booleans in a view plane through the clipper.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <zg/polygon.h>
#include <zg/polygon_op.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "../../libzu/tests/log_capture.h"

namespace {

// This goes to the clipper calls as the number of grid steps per unit. One step is about 6.6e-10,
// which is why corners are compared within 2 / kSf and areas within 1e-8 or 1e-7.
constexpr double kSf = 1518500249.0;

using Loop = std::vector<std::array<double, 3>>;

// A polygon record over contours held by the test.
struct TestPolygon {
    // The loops own the coordinates, contours points into them, and poly points into contours and
    // holes. The vectors must not change size after construction, and a copy of the struct would
    // still point at the vectors of the original. The memory belongs to the vectors, so poly must
    // not be given to zg_polygon_free.
    std::vector<Loop> loops;
    std::vector<int> open;
    std::vector<zg_polygon_contour> contours;
    std::vector<int> holes;
    zg_polygon poly{};

    TestPolygon(std::vector<Loop> l, std::vector<int> o = {}) : loops(std::move(l)), open(std::move(o))
    {
        // Contours without a given flag count as closed.
        open.resize(loops.size(), 0);
        // The cast relies on an array of three doubles being laid out like a point_t, so the loop
        // data can be used in place without copying.
        for (size_t i = 0; i < loops.size(); i++)
            contours.push_back({loops[i].size(), reinterpret_cast<point_t *>(loops[i].data()), open[i]});
        holes.assign(loops.size(), 0);
        poly.num_contours = loops.size();
        // An empty polygon carries null arrays, the same form that the clipper's own empty results
        // take in the tests below.
        poly.hole = holes.empty() ? nullptr : holes.data();
        poly.contour = contours.empty() ? nullptr : contours.data();
    }
};

// Owns a polygon returned by the clipper.
struct Result {
    zg_polygon *p;
    explicit Result(zg_polygon *poly) : p(poly) {}
    ~Result()
    {
        // The contents go first and the record second, because zg_polygon_free still reads the
        // record. Copying is deleted below, since two owners would release the same record twice.
        zg_polygon_free(p);
        zu_free(p, "test");
    }
    Result(const Result &) = delete;
    Result &operator=(const Result &) = delete;
    zg_polygon *operator->() const { return p; }
};

Loop square(double x, double y, double side, double z = 0)
{
    return {{x, y, z}, {x + side, y, z}, {x + side, y + side, z}, {x, y + side, z}};
}

// Area of a closed contour projected on the xy plane (positive counter-clockwise).
double xy_area(const zg_polygon_contour &c)
{
    double a = 0.0;
    // The shoelace sum, with the wrapped index closing the outline. Callers take the absolute
    // value, as the tests do not fix the winding of a result.
    for (size_t i = 0; i < c.num_points; i++) {
        const fastf_t *p = c.point[i], *q = c.point[(i + 1) % c.num_points];
        a += p[0] * q[1] - q[0] * p[1];
    }
    return a / 2.0;
}

TEST(ClipTest, UnionOfOverlappingSquaresIsOneOutline)
{
    const plane_t vp = {0, 0, 1, 0};
    TestPolygon a({square(0, 0, 1)}), b({square(0.5, 0.5, 1)});
    const std::vector<std::array<double, 2>> outline = {{0, 0}, {1, 0}, {1, 0.5}, {1.5, 0.5},
                                                        {1.5, 1.5}, {0.5, 1.5}, {0.5, 1}, {0, 1}};
    // The same result is wanted with the plane z = 0 and with a null plane, in which case x and y
    // are used as they are.
    for (const plane_t *plane : {&vp, static_cast<const plane_t *>(nullptr)}) {
        SCOPED_TRACE(plane ? "view plane z = 0" : "no plane");
        Result r(zg_clip_polygon(ZG_UNION, &a.poly, &b.poly, kSf, plane));
        ASSERT_EQ(r->num_contours, 1u);
        EXPECT_EQ(r->hole[0], 0);
        const zg_polygon_contour &c = r->contour[0];
        EXPECT_EQ(c.open, 0);
        ASSERT_EQ(c.num_points, outline.size());
        for (size_t i = 0; i < c.num_points; i++) {
            EXPECT_NEAR(c.point[i][2], 0.0, 1e-12);
            bool on_outline = false;
            // Corners are looked up in any order, because neither the start nor the direction of
            // the outline is fixed. This alone would accept a repeated corner, so the count before
            // it and the area after it complete the check.
            for (const auto &o : outline)
                on_outline |= std::fabs(c.point[i][0] - o[0]) <= 2 / kSf && std::fabs(c.point[i][1] - o[1]) <= 2 / kSf;
            EXPECT_TRUE(on_outline) << c.point[i][0] << ", " << c.point[i][1];
        }
        // Two unit squares less their shared quarter: 1 + 1 - 0.25 = 1.75.
        EXPECT_NEAR(std::fabs(xy_area(c)), 1.75, 1e-8);
    }
}

TEST(ClipTest, OperatorsOnSquares)
{
    struct Case {
        const char *name;
        zg_clip_op op;
        Loop subj, clip;
        std::vector<int> holes;  // expected hole flags in order
        double area;             // expected total unsigned area
    };
    // The exclusive-or of the two squares is two L shapes of 0.75 each that touch at (1, 0.5) and
    // (0.5, 1), so they come back as two contours and not one. The first difference is 16 - 1 =
    // 15, with the removed square returned as a contour flagged as a hole.
    const Case cases[] = {
        {"difference leaves a hole", ZG_DIFFERENCE, square(0, 0, 4), square(1, 1, 1), {0, 1}, 15.0},
        {"intersection of overlapping squares", ZG_INTERSECTION, square(0, 0, 1), square(0.5, 0.5, 1), {0}, 0.25},
        {"intersection of disjoint squares", ZG_INTERSECTION, square(0, 0, 1), square(3, 3, 1), {}, 0.0},
        {"any other operator is exclusive-or", 7, square(0, 0, 1), square(0.5, 0.5, 1), {0, 0}, 1.5},
        {"difference removing everything", ZG_DIFFERENCE, square(1, 1, 1), square(0, 0, 4), {}, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestPolygon s({c.subj}), k({c.clip});
        Result r(zg_clip_polygon(c.op, &s.poly, &k.poly, kSf, nullptr));
        // This has to stop the test on a mismatch, since the loop below indexes the expected flags
        // by the number of contours returned.
        ASSERT_EQ(r->num_contours, c.holes.size());
        if (c.holes.empty()) {
            EXPECT_EQ(r->hole, nullptr);
            EXPECT_EQ(r->contour, nullptr);
        }
        double total = 0.0;
        for (size_t i = 0; i < r->num_contours; i++) {
            EXPECT_EQ(r->hole[i], c.holes[i]) << i;
            double a = std::fabs(xy_area(r->contour[i]));
            // Holes count against the total: for the first case 16 for the outline and -1 for the
            // hole.
            total += r->hole[i] ? -a : a;
        }
        EXPECT_NEAR(total, c.area, 1e-7);
        // The OR is 0 only if each of the five display fields is 0.
        EXPECT_EQ(r->color[0] | r->color[1] | r->color[2] | r->line_width | r->line_style, 0);
    }
}

TEST(ClipTest, IslandInsideHoleIsNotAHole)
{
    // Ring with an island: the outer boundary, its hole, and the island inside the hole
    TestPolygon s({square(0, 0, 10), square(2, 2, 6), square(4, 4, 2)}), none({});
    // Clipping against an empty polygon leaves the area as it is but works out the nesting. The
    // three squares are wound the same way and passed with hole flags of 0, so the flags in the
    // result come from depth alone: outer, hole, island.
    Result r(zg_clip_polygon(ZG_UNION, &s.poly, &none.poly, kSf, nullptr));
    ASSERT_EQ(r->num_contours, 3u);
    EXPECT_EQ(r->hole[0], 0);
    EXPECT_EQ(r->hole[1], 1);
    EXPECT_EQ(r->hole[2], 0);
    EXPECT_NEAR(std::fabs(xy_area(r->contour[2])), 4.0, 1e-8);
}

TEST(ClipTest, TiltedViewPlaneKeepsPointsInThePlane)
{
    // Squares drawn in the plane x + y + z = 3 through a frame of their own
    const double s3 = std::sqrt(3.0);
    // The normal has length 1, and the point (1, 1, 1) dotted with it gives 3 / sqrt(3) = sqrt(3),
    // the distance.
    const plane_t vp = {1 / s3, 1 / s3, 1 / s3, s3};
    auto lift = [](double u, double v) {
        // In-plane axes (1,-1,0)/sqrt2 and (1,1,-2)/sqrt6 around the point (1,1,1)
        const double r2 = std::sqrt(2.0), r6 = std::sqrt(6.0);
        return std::array<double, 3>{1 + u / r2 + v / r6, 1 - u / r2 + v / r6, 1 - 2 * v / r6};
    };
    Loop la, lb;
    for (auto [u, v] : {std::array<double, 2>{0, 0}, {1, 0}, {1, 1}, {0, 1}}) {
        la.push_back(lift(u, v));
        // The second square is shifted by 0.5 along both in-plane axes, so the overlap runs from
        // 0.5 to 1 in each.
        lb.push_back(lift(u + 0.5, v + 0.5));
    }
    TestPolygon a({la}), b({lb});
    Result r(zg_clip_polygon(ZG_INTERSECTION, &a.poly, &b.poly, kSf, &vp));
    ASSERT_EQ(r->num_contours, 1u);
    ASSERT_EQ(r->contour[0].num_points, 4u);
    for (size_t i = 0; i < 4; i++) {
        const fastf_t *p = r->contour[0].point[i];
        // Clipping is done in two dimensions, so this checks that the result was carried back into
        // the tilted plane and not left flat.
        EXPECT_NEAR(p[0] + p[1] + p[2], 3.0, 1e-8);
    }
    // The overlap is a square of side 0.5 in the plane
    const fastf_t *p0 = r->contour[0].point[0], *p2 = r->contour[0].point[2];
    // Points 0 and 2 are opposite corners whichever corner comes first. Their distance in space
    // does not depend on the axes used for clipping, and for side 0.5 it is about 0.7071.
    double diag = std::sqrt((p0[0] - p2[0]) * (p0[0] - p2[0]) + (p0[1] - p2[1]) * (p0[1] - p2[1]) +
                            (p0[2] - p2[2]) * (p0[2] - p2[2]));
    EXPECT_NEAR(diag, 0.5 * std::sqrt(2.0), 1e-8);
}

TEST(ClipTest, OpenContours)
{
    TestPolygon sq({square(0, 0, 1)});
    Loop line = {{-1, 0.5, 0}, {2, 0.5, 0}};

    // An open clip contour is refused once, with the clipper's message, and left out
    {
        TestPolygon clip({line, square(0.5, 0.5, 1)}, {1, 0});
        // The capture has to exist before the call to catch its message. Each block holds its own,
        // so the second starts with an empty text.
        LogCapture log;
        Result r(zg_clip_polygon(ZG_INTERSECTION, &sq.poly, &clip.poly, kSf, nullptr));
        EXPECT_EQ(log.text(), "Exception thrown by clipper\n");
        ASSERT_EQ(r->num_contours, 1u);
        EXPECT_NEAR(std::fabs(xy_area(r->contour[0])), 0.25, 1e-8);
    }
    // An open subject contour is clipped as a polyline
    {
        TestPolygon subj({line}, {1});
        LogCapture log;
        Result r(zg_clip_polygon(ZG_INTERSECTION, &subj.poly, &sq.poly, kSf, nullptr));
        EXPECT_EQ(log.text(), "");
        ASSERT_EQ(r->num_contours, 1u);
        EXPECT_EQ(r->hole[0], 0);
        EXPECT_EQ(r->contour[0].open, 1);
        ASSERT_EQ(r->contour[0].num_points, 2u);
        double xs[2] = {r->contour[0].point[0][0], r->contour[0].point[1][0]};
        // The piece may come back in either direction, so its ends are compared as minimum and
        // maximum. The line from x = -1 to 2 is cut to the square's 0 to 1.
        EXPECT_NEAR(std::fmin(xs[0], xs[1]), 0.0, 1e-8);
        EXPECT_NEAR(std::fmax(xs[0], xs[1]), 1.0, 1e-8);
        EXPECT_NEAR(r->contour[0].point[0][1], 0.5, 1e-8);
    }
}

TEST(ClipTest, GridTruncatesTowardZero)
{
    // With sf = 10, 0.19 becomes 1 and comes back as 0.1; -0.19 becomes -1 and comes back as -0.1
    TestPolygon s({Loop{{-0.19, -0.19, 0}, {2.19, -0.19, 0}, {2.19, 2.19, 0}, {-0.19, 2.19, 0}}}), none({});
    // The far side behaves the same: 2.19 becomes 21 and returns as 2.1. Rounding to nearest would
    // give 2.2 and 0.2, and rounding down would turn -0.19 into -0.2, so the values accepted below
    // fit truncation alone.
    Result r(zg_clip_polygon(ZG_UNION, &s.poly, &none.poly, 10.0, nullptr));
    ASSERT_EQ(r->num_contours, 1u);
    ASSERT_EQ(r->contour[0].num_points, 4u);
    for (size_t i = 0; i < 4; i++) {
        for (int k = 0; k < 2; k++) {
            double x = r->contour[0].point[i][k];
            EXPECT_TRUE(std::fabs(x - 2.1) < 1e-12 || std::fabs(x + 0.1) < 1e-12) << x;
        }
    }
}

TEST(ClipTest, RefusedAndDeclinedContours)
{
    struct Case {
        const char *name;
        Loop bad;
        const char *log;
    };
    // The first row names one point twice, leaving two distinct ones, and is dropped without a
    // message. In the second, 4e9 * kSf is about 6.1e18, which a signed 64-bit integer can still
    // hold but the clipper refuses. In the third, 1e12 * kSf is about 1.5e21 and no longer fits
    // the integer at all.
    const Case cases[] = {
        {"fewer than three distinct points", {{5, 5, 0}, {6, 6, 0}, {5, 5, 0}}, ""},
        {"beyond the clipper's range", square(4e9, 4e9, 1), "Exception thrown by clipper\n"},
        {"beyond 64-bit integers", square(1e12, 0, 1), "Exception thrown by clipper\n"},
        {"not a number", {{std::nan(""), 0, 0}, {1, 0, 0}, {1, 1, 0}}, "Exception thrown by clipper\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The bad contour is skipped; the good one still goes through
        TestPolygon s({c.bad, square(0, 0, 1)}), none({});
        LogCapture log;
        Result r(zg_clip_polygon(ZG_UNION, &s.poly, &none.poly, kSf, nullptr));
        EXPECT_EQ(log.text(), c.log);
        // The result must be the good square alone, so one bad contour neither adds an outline nor
        // stops the rest.
        ASSERT_EQ(r->num_contours, 1u);
        EXPECT_NEAR(std::fabs(xy_area(r->contour[0])), 1.0, 1e-8);
    }
}

TEST(ClipTest, PolygonArrays)
{
    // Two subject squares minus one clip square spanning both
    TestPolygon s1({square(0, 0, 1)}), s2({square(2, 0, 1)}), c1({Loop{{0.5, -1, 0}, {2.5, -1, 0}, {2.5, 2, 0}, {0.5, 2, 0}}});
    // These records are plain copies that share the arrays of s1 and s2, so both must outlive the
    // call and the copies are not freed.
    zg_polygon subj_arr[2] = {s1.poly, s2.poly};
    zg_polygons subj = {2, subj_arr}, clip = {1, &c1.poly}, none = {0, nullptr};
    Result r(zg_clip_polygons(ZG_DIFFERENCE, &subj, &clip, kSf, nullptr));
    // The clip covers x from 0.5 to 2.5 over the full height of both squares. It leaves 0 to 0.5
    // of the first and 2.5 to 3 of the second, each with area 0.5.
    ASSERT_EQ(r->num_contours, 2u);
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(r->hole[i], 0);
        EXPECT_NEAR(std::fabs(xy_area(r->contour[i])), 0.5, 1e-8);
    }
    // With nothing on either side the call still returns a record, with no contours, which the
    // caller has to release like any other.
    Result u(zg_clip_polygons(ZG_UNION, &none, &none, kSf, nullptr));
    EXPECT_EQ(u->num_contours, 0u);
}

}  // namespace

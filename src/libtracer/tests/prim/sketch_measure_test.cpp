// Sketch measures: bounds, containment, enclosed area with arcs and Bezier curves, and the
// sampled centroid.

#include <gtest/gtest.h>
#include <math.h>

#include "sketch_fixture.h"

using namespace sketch_test;

namespace {

// The start value shows whether anything was written: if the function gives up, it comes back
// unchanged. No real area is -1.
double area_of(const Sketch &s, double start = -1.0) {
    fastf_t a = start;
    rt_sketch_surf_area(&a, &s.ip);
    return a;
}

TEST(SketchMeasure, BoundsOfEveryKind) {
    Sketch s;
    // The box is wider than the arc itself: each end is extended by twice the radius, giving 0 - 2
    // and 2 + 2 in x and 0 - 2 and 0 + 2 in y.
    s.vertex(0, 0).vertex(2, 0).arc(0, 1, 1, 1, 0);
    fastf_t b[4];
    rt_sketch_bounds(s.rec(), b);
    EXPECT_EQ(std::vector<double>(b, b + 4), (std::vector<double>{-2, 4, -2, 2}));

    Sketch c;
    // The circle about (5, 5) through (3, 5) has radius 2 and covers 3 to 7 both ways. The
    // Bezier's point (10, -1) then stretches the box to x 3..10 and y -1..7.
    c.vertex(5, 5).vertex(3, 5).vertex(10, -1).arc(1, 0, -1, 0, 0).bezier({0, 2});
    rt_sketch_bounds(c.rec(), b);
    EXPECT_EQ(std::vector<double>(b, b + 4), (std::vector<double>{3, 10, -1, 7}));

    Sketch e;
    rt_sketch_bounds(e.rec(), b);
    // With nothing to bound, the minimum stays above the maximum; callers can tell an empty box by
    // that.
    EXPECT_GT(b[0], b[1]);
}

TEST(SketchMeasure, Containment) {
    Sketch sq;
    sq.square();
    struct Case {
        double x, y;
        int inside;
    } cases[] = {{0.5, 0.5, 1}, {1.5, 0.5, 0}, {-0.5, 0.5, 0}, {0.5, 1.5, 0}};
    for (const Case &c : cases) {
        point2d_t p = {c.x, c.y};
        EXPECT_EQ(rt_sketch_contains(sq.rec(), p), c.inside) << c.x << "," << c.y;
    }
    // A circle whose centre is away from the origin, and a semicircle closed by its diameter.
    Sketch ci;
    // The radius is the distance from (12, 10) to the centre (10, 10), so 2. The first point is
    // about 1.12 from the centre, the second 3.
    ci.vertex(12, 10).vertex(10, 10).arc(0, 1, -1, 0, 0);
    point2d_t in = {11, 10.5}, out = {13, 10};
    EXPECT_EQ(rt_sketch_contains(ci.rec(), in), 1);
    EXPECT_EQ(rt_sketch_contains(ci.rec(), out), 0);

    Sketch semi;
    semi.vertex(1, 0).vertex(-1, 0).arc(0, 1, 1, 1, 0).line(1, 0);
    // The point below the diameter is inside the full circle of the arc, so it must be ruled out
    // by which half the arc covers. The last one is about 1.58 from the centre.
    point2d_t top = {0.2, 0.5}, below = {0.2, -0.5}, left = {-0.5, 0.5}, far = {-0.5, 1.5};
    EXPECT_EQ(rt_sketch_contains(semi.rec(), top), 1);
    EXPECT_EQ(rt_sketch_contains(semi.rec(), below), 0);
    EXPECT_EQ(rt_sketch_contains(semi.rec(), left), 1);
    EXPECT_EQ(rt_sketch_contains(semi.rec(), far), 0);
}

TEST(SketchMeasure, Areas) {
    Sketch ccw, cw, circle, semi, lens, bez;
    ccw.square();
    // The same unit square walked 0, 3, 2, 1. The area must come out positive whichever way the
    // loop runs.
    cw.vertex(0, 0).vertex(1, 0).vertex(1, 1).vertex(0, 1).line(0, 3).line(3, 2).line(2, 1).line(1, 0);
    circle.vertex(2, 0).vertex(0, 0).arc(0, 1, -1, 0, 0);
    semi.vertex(1, 0).vertex(-1, 0).arc(0, 1, 1, 1, 0).line(1, 0);
    // A parabolic arch of height 1 over [0, 2] closed by its base: area 4/3.
    bez.vertex(0, 0).vertex(1, 2).vertex(2, 0).bezier({0, 1, 2}).line(2, 0);
    struct Case {
        const char *name;
        const Sketch &s;
        double area, tol;
    } cases[] = {
        {"square", ccw, 1.0, 1e-12},
        {"square clockwise", cw, 1.0, 1e-12},
        {"circle", circle, 4 * M_PI, 1e-12},
        {"semicircle", semi, M_PI / 2, 1e-12},
        {"parabolic arch", bez, 4.0 / 3.0, 0.01},
    };
    for (const Case &c : cases) EXPECT_NEAR(area_of(c.s), c.area, c.tol) << c.name;

    // A curve naming missing vertices, or none at all, leaves the result alone.
    Sketch bad, empty;
    // Index 7 is past the square's last vertex, 3. The value 42 matches no real result here, so
    // finding it again means nothing was written.
    bad.square().line(0, 7);
    EXPECT_EQ(area_of(bad, 42.0), 42.0);
    EXPECT_EQ(area_of(empty, 42.0), 42.0);
}

TEST(SketchMeasure, Centroid) {
    Sketch s;
    // A square from (2, 0) to (4, 2) has its centre at (3, 1). The far-off origin set next must
    // not show in the result, because the centroid is given in the sketch's own coordinates with z
    // = 0.
    s.vertex(2, 0).vertex(4, 0).vertex(4, 2).vertex(2, 2).line(0, 1).line(1, 2).line(2, 3).line(3, 0);
    VSET(s.rec()->V, 100, 100, 100);
    point_t c = {-1, -1, -1};
    rt_sketch_centroid(&c, &s.ip);
    EXPECT_NEAR(c[0], 3.0, 0.01);
    EXPECT_NEAR(c[1], 1.0, 0.01);
    EXPECT_EQ(c[2], 0.0);

    // Nothing encloses a sample: nothing is written.
    Sketch open;
    // A lone open arch has no base to close it, so there is no inside to average over.
    open.vertex(0, 0).vertex(1, 1).vertex(2, 0).bezier({0, 1, 2});
    point_t d = {-1, -1, -1};
    rt_sketch_centroid(&d, &open.ip);
    EXPECT_EQ(d[0], -1.0);
    Sketch bad;
    bad.square().line(0, 9);
    rt_sketch_centroid(&d, &bad.ip);
    EXPECT_EQ(d[0], -1.0);
}

}  // namespace

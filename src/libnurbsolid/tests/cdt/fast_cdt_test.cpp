// The fast triangulator: statuses with their details, triangles and their regions, constraint
// insertion, and the orientation and in-circle predicates.
#include <nurbsolid/fast_cdt.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace {

struct Input {
    std::vector<FastCdtPoint> pts;
    std::vector<std::vector<int32_t>> loops;
    // Runs parallel to loops: setup reads kinds[i] for each loop, so both need the same length.
    std::vector<uint8_t> kinds;
    std::vector<std::pair<int32_t, int32_t>> fixed;
};

// Sets up a triangulator over the input (which must outlive it).
void setup(FastCdt &cdt, const Input &in) {
    cdt.points = in.pts.data();
    cdt.points_len = in.pts.size();
    cdt.points_set = 1;
    cdt.npoints = in.pts.size();
    for (size_t i = 0; i < in.loops.size(); ++i) {
        FastCdtLoop l;
        l.indices = in.loops[i].data();
        l.count = in.loops[i].size();
        l.kind = in.kinds[i];
        // Loops are appended, so setup expects a triangulator that has none yet.
        cdt.loops.push_back(l);
    }
    cdt.fixed_edges = in.fixed;
}

double signed_area(const FastCdt &cdt, const FastCdtTriangle &t) {
    const FastCdtPoint &a = cdt.points[t.v[0]], &b = cdt.points[t.v[1]], &c = cdt.points[t.v[2]];
    // Positive for counterclockwise corners: (0,0), (1,0), (0,1) gives +0.5. The corners are
    // looked up in the caller's point array, which must still exist.
    return 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

// Every triangle clockwise with its region set; the total area is the hull's.
void expect_valid(const FastCdt &cdt, double hull_area) {
    double area = 0.0;
    for (const FastCdtTriangle &t : cdt.triangles) {
        EXPECT_LT(signed_area(cdt, t), 0.0);
        EXPECT_TRUE(t.region.set);
        // Each area is negative, so subtracting it adds its size. A sum below the hull's area
        // would mean a gap, one above it an overlap. The tolerance grows with the hull only once
        // its area exceeds 1.
        area -= signed_area(cdt, t);
    }
    EXPECT_NEAR(area, hull_area, 1e-9 * std::max(1.0, hull_area));
}

std::set<std::set<int32_t>> triangle_sets(const FastCdt &cdt) {
    std::set<std::set<int32_t>> s;
    // A set of corners drops the starting corner and the winding, so results can be compared
    // however the triangles happen to be stored.
    for (const FastCdtTriangle &t : cdt.triangles) s.insert({t.v[0], t.v[1], t.v[2]});
    return s;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

Input square_with(std::vector<int32_t> loop, uint8_t kind) {
    // The unit square with its corners listed counterclockwise, and a single loop whose indices
    // the caller chooses.
    return {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {loop}, {kind}, {}};
}

TEST(FastCdtStatus, FailuresCarryTheirDetails) {
    struct Case {
        const char *name;
        Input in;
        uint8_t points_set;
        int32_t status;
        // Left empty where the status has no index worth fixing or where the order of the indices
        // is left open; the next test looks at those cases more closely.
        std::vector<int32_t> idx;  // expected leading fail_idx entries
    };
    const std::vector<FastCdtPoint> six = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 2}, {3, kNaN}};
    // The loop 0,1,0 counts as short because its last index only repeats the first, leaving two.
    // For index -7 the details are that index and the point count, 4. In the loop through a third
    // point, point 2 at (1,0) lies on the edge from (0,0) to (2,0), and the details give the point
    // first and then the ends 0 and 1. For bad nesting the detail is the number of the loop, here
    // the hole, 1.
    const Case cases[] = {
        {"points_set 0", square_with({0, 1, 2, 3}, LOOP_OUTER), 0, FASTCDT_NO_INPUT, {}},
        {"two points", {{{0, 0}, {1, 0}}, {}, {}, {}}, 1, FASTCDT_NO_INPUT, {}},
        {"NaN y at 5", {six, {}, {}, {}}, 1, FASTCDT_NONFINITE_POINT, {5}},
        {"equal points", {{{0, 0}, {2, 1}, {1, 0}, {2, 1}}, {}, {}, {}}, 1, FASTCDT_DUPLICATE_POINT, {}},
        {"collinear", {{{0, 0}, {1, 1}, {3, 3}, {2, 2}}, {}, {}, {}}, 1, FASTCDT_COLLINEAR_INPUT, {}},
        {"three-index loop repeating its first", square_with({0, 1, 0}, LOOP_OUTER), 1, FASTCDT_SHORT_LOOP, {}},
        {"two-index loop", square_with({0, 1}, LOOP_OUTER), 1, FASTCDT_SHORT_LOOP, {}},
        {"index -7", square_with({0, 1, -7}, LOOP_OUTER), 1, FASTCDT_INDEX_RANGE, {-7, 4}},
        {"fixed edge (p, p)", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {}, {}, {{2, 2}}}, 1,
         FASTCDT_DEGENERATE_EDGE, {2}},
        {"outer and hole share an edge",
         {{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 2}}, {{0, 1, 2, 3}, {0, 1, 4}}, {LOOP_OUTER, LOOP_HOLE}, {}},
         1, FASTCDT_EDGE_KIND_CONFLICT, {0, 1}},
        {"loop through a third point",
         {{{0, 0}, {2, 0}, {1, 0}, {1, 2}}, {{0, 1, 3}}, {LOOP_OUTER}, {}}, 1, FASTCDT_EDGE_THROUGH_VERTEX,
         {2, 0, 1}},
        {"crossing loops",
         {{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, -1}, {2, 5}, {5, 2}},
          {{0, 1, 2, 3}, {4, 6, 5}},
          {LOOP_OUTER, LOOP_OUTER},
          {}},
         1, FASTCDT_EDGES_CROSS, {}},
        {"hole edge on the hull at the anchor",
         {{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}}, {{0, 1, 4}}, {LOOP_HOLE}, {}}, 1, FASTCDT_HOLE_ON_HULL, {}},
        {"hole outside the outer loop",
         {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {1, 1}, {4, 1}, {4, 4}, {1, 4}, {6, 6}, {8, 6}, {8, 8}},
          {{4, 5, 6, 7}, {8, 9, 10}},
          {LOOP_OUTER, LOOP_HOLE},
          {}},
         1, FASTCDT_BAD_NESTING, {1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FastCdt cdt;
        EXPECT_EQ(cdt.status, FASTCDT_NOT_RUN);
        setup(cdt, c.in);
        // Replaces the 1 that setup has just stored, so that the first case can claim there is no
        // input although the points are there.
        cdt.points_set = c.points_set;
        EXPECT_FALSE(cdt.triangulate());
        EXPECT_EQ(cdt.status, c.status);
        for (size_t i = 0; i < c.idx.size(); ++i) EXPECT_EQ(cdt.fail_idx[i], c.idx[i]) << i;
        // A failure leaves no partial result: triangles and half-edges are empty and the anchor is
        // -1, whichever step refused the input.
        EXPECT_TRUE(cdt.triangles.empty());
        EXPECT_TRUE(cdt.half_edges.empty());
        EXPECT_EQ(cdt.anchor, -1);
    }
}

TEST(FastCdtStatus, DetailsOfNonFiniteDuplicateAndCrossing) {
    Input nan_in{{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 2}, {3, kNaN}}, {}, {}, {}};
    FastCdt a;
    setup(a, nan_in);
    ASSERT_FALSE(a.triangulate());
    // NaN compares unequal even to itself, so the value can only be tested with isnan.
    EXPECT_TRUE(std::isnan(a.fail_y()));

    Input dup{{{0, 0}, {2, 1}, {1, 0}, {2, 1}}, {}, {}, {}};
    FastCdt b;
    setup(b, dup);
    ASSERT_FALSE(b.triangulate());
    EXPECT_EQ(b.fail_x(), 2.0);
    EXPECT_EQ(b.fail_y(), 1.0);
    // Slots 4 and 5 name the two equal points, 1 and 3. They are compared as a set, so either may
    // come first.
    EXPECT_EQ(std::set<int32_t>({b.fail_idx[4], b.fail_idx[5]}), std::set<int32_t>({1, 3}));

    // The edge 4-6 crosses the outer square's edge 0-1 between (0,0) and (4,0): its ends in order,
    // then the crossed edge's right end first.
    Input cross{{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, -1}, {2, 5}, {5, 2}}, {{0, 1, 2, 3}, {4, 6, 5}},
                {LOOP_OUTER, LOOP_OUTER}, {}};
    FastCdt c;
    setup(c, cross);
    ASSERT_FALSE(c.triangulate());
    ASSERT_EQ(c.status, FASTCDT_EDGES_CROSS);
    // Any of the three edges of the second loop may be the one reported, so the test accepts each
    // pair and takes the sides of the crossed edge relative to the ends it was given.
    const std::set<int32_t> ends = {c.fail_idx[0], c.fail_idx[1]};
    EXPECT_TRUE(ends == std::set<int32_t>({5, 4}) || ends == std::set<int32_t>({4, 6}) ||
                ends == std::set<int32_t>({6, 5}));
    const double *pa = &cross.pts[c.fail_idx[0]].x, *pb = &cross.pts[c.fail_idx[1]].x;
    // A negative orientation puts the point to the right of the line from the first end to the
    // second, a positive one to the left. Slot 2 therefore holds the right end and slot 3 the left
    // one.
    EXPECT_LT(fastcdt::orient2d(pa, pb, &cross.pts[c.fail_idx[2]].x), 0.0);
    EXPECT_GT(fastcdt::orient2d(pa, pb, &cross.pts[c.fail_idx[3]].x), 0.0);
}

TEST(FastCdtTriangles, CountsOrderAndRegions) {
    struct Case {
        const char *name;
        Input in;
        size_t ntri;
        double area;
        std::vector<int> regions;  // triangle_region of every triangle, when given
    };
    std::vector<FastCdtPoint> grid;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) grid.push_back({double(i), double(j)});
    // The counts follow from 2n - h - 2 for n points, h of them on the border of the hull. The
    // grid has 9 and 8, giving 8 triangles; the vertical line with one extra point has all 5 on
    // the border, giving 3. Without loops every triangle is in region 2, while those inside an
    // outer loop are in region 0.
    const Case cases[] = {
        {"three points", {{{0, 0}, {1, 0}, {0, 1}}, {}, {}, {}}, 1, 0.5, {2}},
        {"square, four indices", square_with({0, 1, 2, 3}, LOOP_OUTER), 2, 1.0, {0, 0}},
        {"square, first repeated", square_with({0, 1, 2, 3, 0}, LOOP_OUTER), 2, 1.0, {0, 0}},
        {"square, clockwise indices", square_with({0, 3, 2, 1}, LOOP_OUTER), 2, 1.0, {0, 0}},
        {"collinear prefix", {{{0, 0}, {0, 1}, {0, 2}, {1, 0}}, {}, {}, {}}, 2, 1.0, {2, 2}},
        {"3 x 3 grid", {grid, {}, {}, {}}, 8, 4.0, {}},
        {"vertical line and a point", {{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 1}}, {}, {}, {}}, 3, 1.5, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FastCdt cdt;
        setup(cdt, c.in);
        ASSERT_TRUE(cdt.triangulate());
        EXPECT_EQ(cdt.status, FASTCDT_OK);
        EXPECT_EQ(cdt.triangles.size(), c.ntri);
        expect_valid(cdt, c.area);
        // A wrong triangle count does not end the test, so the loop is also bounded by the actual
        // number and cannot read past the triangles.
        for (size_t i = 0; i < c.regions.size() && i < cdt.triangles.size(); ++i)
            EXPECT_EQ(cdt.triangle_region(i), c.regions[i]);
    }
}

TEST(FastCdtTriangles, InputOrderAndRerunsGiveTheSameTriangles) {
    Input a{{{0, 0}, {3, 0}, {3, 2}, {0, 2}, {1, 1}, {2, 1.2}, {1.5, 0.4}}, {{0, 1, 2, 3}}, {LOOP_OUTER}, {}};
    FastCdt first;
    setup(first, a);
    ASSERT_TRUE(first.triangulate());
    const auto tris = triangle_sets(first);
    // The second run uses the same object with nothing cleared in between, so triangulate has to
    // replace its earlier result and not add to it.
    ASSERT_TRUE(first.triangulate());
    EXPECT_EQ(triangle_sets(first), tris);

    // The same points listed backwards name the same triangles through the index map.
    Input b = a;
    const size_t n = a.pts.size();
    for (size_t i = 0; i < n; ++i) b.pts[i] = a.pts[n - 1 - i];
    // With seven points, old index i becomes 6 - i, which turns the loop 0,1,2,3 into 6,5,4,3.
    b.loops[0] = {6, 5, 4, 3};
    FastCdt second;
    setup(second, b);
    ASSERT_TRUE(second.triangulate());
    std::set<std::set<int32_t>> mapped;
    for (const auto &t : triangle_sets(second)) {
        std::set<int32_t> m;
        // The same rule, 6 - v, leads back to the old numbering, since applying it twice changes
        // nothing.
        for (int32_t v : t) m.insert(static_cast<int32_t>(n - 1) - v);
        mapped.insert(m);
    }
    EXPECT_EQ(mapped, tris);
}

TEST(FastCdtConstraints, FixedEdgeReusesTheFlippedDiagonal) {
    // A convex quad whose Delaunay diagonal is A-C (A = 0, C = 2); B-D (1, 3) is forced in.
    Input in{{{0, 0}, {1, -2}, {2, 0}, {1, 2}}, {}, {}, {{1, 3}}};
    FastCdt plain;
    Input no_fixed = in;
    no_fixed.fixed.clear();
    setup(plain, no_fixed);
    ASSERT_TRUE(plain.triangulate());
    // The circle through points 0, 1 and 2 has its centre at (1, -0.75) and radius 1.25. Point 3
    // at (1, 2) is 2.75 away and so outside, which makes 0-2 the Delaunay diagonal.
    EXPECT_NE(plain.find_edge(0, 2), -1);
    const size_t half_edges = plain.half_edges.size();

    FastCdt cdt;
    setup(cdt, in);
    ASSERT_TRUE(cdt.triangulate());
    // Forcing the edge in turns the existing diagonal instead of adding one, so the number of
    // half-edges stays the same and 0-2 can no longer be found.
    EXPECT_EQ(cdt.half_edges.size(), half_edges);
    EXPECT_EQ(cdt.find_edge(0, 2), -1);
    const int32_t bd = cdt.find_edge(1, 3);
    ASSERT_NE(bd, -1);
    EXPECT_EQ(cdt.half_edges[bd].label.kind, EDGE_FIXED);
    EXPECT_EQ(triangle_sets(cdt), (std::set<std::set<int32_t>>{{1, 2, 3}, {1, 0, 3}}));
}

TEST(FastCdtConstraints, LabelsOfEdgesConstrainedTwice) {
    // Two holes sharing the edge 4-5 inside an outer square: the first loop's label stays.
    Input holes{{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {4, 4}, {4, 6}, {2, 5}, {6, 5}},
                {{0, 1, 2, 3}, {4, 5, 6}, {5, 4, 7}},
                {LOOP_OUTER, LOOP_HOLE, LOOP_HOLE},
                {}};
    FastCdt a;
    setup(a, holes);
    ASSERT_TRUE(a.triangulate());
    const int32_t e = a.find_edge(4, 5);
    ASSERT_NE(e, -1);
    // Loop 1 is the first hole, as loop 0 is the outer square. Loop 2 runs along the same edge in
    // the opposite direction, 5 to 4, and does not replace the label.
    EXPECT_EQ(a.half_edges[e].label.loop, 1);

    // Kind 2 then kind 3 takes kind 3; kind 3 then kind 2 stays kind 3.
    Input autos{{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{0, 1, 2, 3}, {0, 1, 2, 3}}, {LOOP_AUTO, LOOP_OUTER}, {}};
    for (int order = 0; order < 2; ++order) {
        SCOPED_TRACE(order);
        // The second pass swaps the kinds, so the explicit kind is inserted first and the
        // automatic one must not weaken it.
        if (order == 1) std::swap(autos.kinds[0], autos.kinds[1]);
        FastCdt b;
        setup(b, autos);
        ASSERT_TRUE(b.triangulate());
        const int32_t h = b.find_edge(0, 1);
        ASSERT_NE(h, -1);
        EXPECT_EQ(b.half_edges[h].label.kind, LOOP_OUTER);
        // h ^ 1 is the other half of the same edge. Both halves have to carry the label, because a
        // triangle on either side reads its own.
        EXPECT_EQ(b.half_edges[h ^ 1].label.kind, LOOP_OUTER);
    }
}

TEST(FastCdtRegions, NestedLoops) {
    // Outer square 0-3, inner square 4-7, extra points 8-9 outside the outer loop.
    const std::vector<FastCdtPoint> pts = {{1, 1}, {9, 1}, {9, 9}, {1, 9}, {3, 3}, {7, 3}, {7, 7}, {3, 7}};
    struct Case {
        const char *name;
        uint8_t outer_kind, inner_kind;
        bool extra;
        std::vector<int> counts;  // triangles in region 0, 1, 2
    };
    // The ring between the squares has 8 triangles and the inner square 2, together 10 = 2*8 - 4 -
    // 2. The two extra points at (0,0) and (10,10) raise the total to 2*10 - 4 - 2 = 14, and the
    // four new triangles lie outside the outer loop, in region 2.
    const Case cases[] = {
        {"explicit kinds", LOOP_OUTER, LOOP_HOLE, false, {8, 2, 0}},
        {"both automatic", LOOP_AUTO, LOOP_AUTO, false, {8, 2, 0}},
        {"points outside the outer loop", LOOP_OUTER, LOOP_HOLE, true, {8, 2, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Input in{pts, {{0, 1, 2, 3}, {4, 5, 6, 7}}, {c.outer_kind, c.inner_kind}, {}};
        if (c.extra) {
            in.pts.push_back({0, 0});
            in.pts.push_back({10, 10});
        }
        FastCdt cdt;
        setup(cdt, in);
        ASSERT_TRUE(cdt.triangulate());
        std::vector<int> counts(3, 0);
        for (size_t i = 0; i < cdt.triangles.size(); ++i) counts[cdt.triangle_region(i)]++;
        EXPECT_EQ(counts, c.counts);
        if (c.outer_kind == LOOP_AUTO) {
            // The automatic kinds are resolved by nesting, and the result is found in loop_kinds.
            EXPECT_EQ(cdt.loop_kinds[0], LOOP_OUTER);
            EXPECT_EQ(cdt.loop_kinds[1], LOOP_HOLE);
        }
    }
}

TEST(FastCdtRegions, ThreeNestedAutomaticLoopsAlternate) {
    Input in{{{0, 0}, {12, 0}, {12, 12}, {0, 12}, {2, 2}, {10, 2}, {10, 10}, {2, 10}, {4, 4}, {8, 4}, {8, 8}, {4, 8}},
             {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}},
             {LOOP_AUTO, LOOP_AUTO, LOOP_AUTO},
             {}};
    FastCdt cdt;
    setup(cdt, in);
    ASSERT_TRUE(cdt.triangulate());
    // The kinds alternate with depth, so the innermost loop is an outer one again and its inside
    // counts as filled.
    EXPECT_EQ(cdt.loop_kinds, (std::vector<uint8_t>{LOOP_OUTER, LOOP_HOLE, LOOP_OUTER}));
    for (size_t i = 0; i < cdt.triangles.size(); ++i) {
        const FastCdtTriangle &t = cdt.triangles[i];
        // Points 8 to 11 are the corners of the innermost square, so a triangle using only them
        // lies inside it.
        if (t.v[0] >= 8 && t.v[1] >= 8 && t.v[2] >= 8) {
            EXPECT_EQ(cdt.triangle_region(i), 0);
        }
        // Loop 1 is the only hole, so a triangle is in region 1 exactly when its region names loop
        // 1. The comparison checks both directions.
        EXPECT_EQ(cdt.triangles[i].region.loop == 1, cdt.triangle_region(i) == 1);
    }
}

TEST(FastCdtPredicates, ExactSigns) {
    const double o[2] = {0, 0}, p11[2] = {1, 1}, p22[2] = {2, 2};
    EXPECT_EQ(fastcdt::orient2d(o, p11, p22), 0.0);
    // Exactly collinear (on y = 3x/8 + 0.1 in binary arithmetic) although the plain determinant
    // of these coordinates rounds to 1.7e-18.
    const double a[2] = {0.0649407226767994, 0.12435277100379978};
    const double b[2] = {-0.12287993438408279, 0.05392002460596896};
    const double c[2] = {0.1811679425748305, 0.16793797846556144};
    // Guards the data: if the plain formula also gave zero for these points, the next check would
    // say nothing about exactness.
    EXPECT_NE((a[0] - c[0]) * (b[1] - c[1]) - (a[1] - c[1]) * (b[0] - c[0]), 0.0);
    EXPECT_EQ(fastcdt::orient2d(a, b, c), 0.0);
    const double e1[2] = {1, 0}, e2[2] = {0, 1};
    // Fixes the sign convention: a left turn, from (1,0) to (0,1) seen from the origin, is
    // positive, and swapping two points reverses the sign.
    EXPECT_GT(fastcdt::orient2d(o, e1, e2), 0.0);
    EXPECT_LT(fastcdt::orient2d(o, e2, e1), 0.0);

    const double s0[2] = {0, 0}, s1[2] = {1, 0}, s2[2] = {1, 1}, s3[2] = {0, 1};
    // The four corners of a square lie on one circle, so the result must be exactly zero and not
    // merely small.
    EXPECT_EQ(fastcdt::incircle(s0, s1, s2, s3), 0.0);
    const double centre[2] = {0.5, 0.5}, far[2] = {10, 10};
    // For a counterclockwise triangle such as s0, s1, s2, a point inside the circle gives a
    // positive value and one outside a negative value.
    EXPECT_GT(fastcdt::incircle(s0, s1, s2, centre), 0.0);
    EXPECT_LT(fastcdt::incircle(s0, s1, s2, far), 0.0);
}

}  // namespace

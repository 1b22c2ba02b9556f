// Crossings of 2D lines with ellipses, elliptic arcs and loops of sketch segments.

#include <gtest/gtest.h>
#include <math.h>
#include <zu/ptbl.h>

#include "../../../libzu/tests/log_capture.h"
#include "sketch_fixture.h"

using namespace sketch_test;

namespace {

TEST(LoopCrossing, LineAndEllipse) {
    // The two equal semi-axes make a circle of radius 2. From x = -5 the line enters at x = -2 and
    // leaves at x = 2, giving distances 3 and 7, nearest first. At y = 2 it touches at x = 0,
    // which counts as one crossing at 5, not two equal ones.
    const fastf_t c[2] = {0, 0}, ra[2] = {2, 0}, rb[2] = {0, 2}, dir[2] = {1, 0};
    fastf_t d[2];
    const fastf_t through[2] = {-5, 0}, touching[2] = {-5, 2}, missing[2] = {-5, 3};
    ASSERT_EQ(isect_line2_ellipse(d, through, dir, c, ra, rb), 2);
    EXPECT_DOUBLE_EQ(d[0], 3);
    EXPECT_DOUBLE_EQ(d[1], 7);
    ASSERT_EQ(isect_line2_ellipse(d, touching, dir, c, ra, rb), 1);
    EXPECT_DOUBLE_EQ(d[0], 5);
    EXPECT_EQ(isect_line2_ellipse(d, missing, dir, c, ra, rb), 0);

    // A semi-axis of no length leaves no ellipse to cross, so the call logs an error and reports
    // zero crossings.
    const fastf_t zero[2] = {0, 0};
    LogCapture log;
    EXPECT_EQ(isect_line2_ellipse(d, through, dir, c, zero, rb), 0);
    EXPECT_NE(log.text().find("ERROR: isect_line2_ellipse: semi-axis length is too small!\n"),
              std::string::npos);
}

TEST(LoopCrossing, EllipticArcKeepsItsOwnCrossings) {
    // The line y = x from (-2,-2) meets the unit circle at t = 2 -+ sqrt(1/2).
    const fastf_t c[2] = {0, 0}, ra[3] = {1, 0, 0}, rb[2] = {0, 1}, n[3] = {0, 0, 1};
    // The direction (1, 1) is not of unit length, so the results are multiples of it, not plain
    // distances. Point (h, h) is reached at t = 2 + h.
    const fastf_t s[2] = {1, 0}, e[2] = {0, 1}, start[2] = {-2, -2}, dir[2] = {1, 1};
    const double h = sqrt(0.5);
    fastf_t d[2];
    // The last argument picks the way round from s to e. With 0 the arc is the quarter through (h,
    // h); with 1 it is the remaining three quarters, which hold (-h, -h). The same line thus keeps
    // a different crossing each time.
    ASSERT_EQ(isect_line2_elliptic_arc(d, start, dir, c, ra, rb, n, s, e, 0), 1);
    EXPECT_NEAR(d[0], 2 + h, 1e-12);
    ASSERT_EQ(isect_line2_elliptic_arc(d, start, dir, c, ra, rb, n, s, e, 1), 1);
    EXPECT_NEAR(d[0], 2 - h, 1e-12);
    // The half circle from (1,0) over the top to (-1,0) keeps the upper crossing only.
    const fastf_t w[2] = {-1, 0};
    ASSERT_EQ(isect_line2_elliptic_arc(d, start, dir, c, ra, rb, n, s, w, 0), 1);
    EXPECT_NEAR(d[0], 2 + h, 1e-12);
}

// Ties a table of curve segments to the list of crossings found on them. The segments belong to
// the sketch, so the sketch must outlive the Loop; the destructor frees the records and the table
// but not the segments.
struct Loop {
    zu_ptbl tbl;
    loop_inter *list = nullptr;
    explicit Loop(const Sketch &s) {
        zu_ptbl_init(&tbl, 8, "loop");
        for (size_t i = 0; i < s.curve().count; i++) zu_ptbl_ins(&tbl, s.curve().segment[i]);
    }
    ~Loop() {
        while (list) {
            // The link is read before the record that holds it is freed.
            loop_inter *n = list->next;
            zu_free(list, "loop_inter");
            list = n;
        }
        zu_ptbl_free(&tbl);
    }
    int cross(const Sketch &s, double x, double y, double dx, double dy) {
        // The third value must stay the square of the second, and the last two are a pair, 1e-6
        // and 1 - 1e-6.
        zn_tol tol = {ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6};
        fastf_t p[2] = {x, y}, d[2] = {dx, dy};
        // The list is passed by address so that new records can go on its front. The sketch must
        // be the one the Loop was built from, because segments refer to its vertices by index.
        return isect_2D_loop_ray(p, d, &tbl, &list, 1, s.rec(), &tol);
    }
    // (vertex index, distance) of every record, front first.
    std::vector<std::pair<int, double>> records() const {
        std::vector<std::pair<int, double>> out;
        for (loop_inter *r = list; r; r = r->next) {
            EXPECT_EQ(r->loop_no, 1);
            out.push_back({r->vertex_index, r->dist});
        }
        return out;
    }
};

TEST(LoopCrossing, LinesArcsAndCircles) {
    Sketch sq;
    sq.square();
    Loop a(sq);
    // At y = 0.5 the ray from x = -1 meets the sides at x = 0 and x = 1, distances 1 and 2.
    // Neither is at a corner, so the vertex index is -1.
    EXPECT_EQ(a.cross(sq, -1, 0.5, 1, 0), 0);
    auto r = a.records();
    ASSERT_EQ(r.size(), 2u);  // newest first: 3->0 at x = 0 came last
    EXPECT_EQ(r[0].first, -1);
    EXPECT_NEAR(r[0].second, 1.0, 1e-12);
    EXPECT_NEAR(r[1].second, 2.0, 1e-12);

    // Through the shared vertex of two lines: two records naming it.
    Sketch v;
    // The ray rises from (1, -1) and meets both lines at vertex 1, (1, 0), after a distance of 1.
    // The shared point is not merged into one record.
    v.vertex(0, 1).vertex(1, 0).vertex(2, 1).line(0, 1).line(1, 2);
    Loop b(v);
    b.cross(v, 1, -1, 0, 1);
    r = b.records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].first, 1);
    EXPECT_EQ(r[1].first, 1);
    EXPECT_NEAR(r[0].second, 1.0, 1e-9);

    // A full circle and the upper half circle of radius 1 about (5, 0).
    Sketch c;
    // The circle is written with radius -1 and its centre, vertex 1, as second end. The ray from
    // (5, -3) crosses it at y = -1 and y = 1, distances 2 and 4, and the half circle adds another
    // 4.
    c.vertex(6, 0).vertex(5, 0).vertex(4, 0).arc(0, 1, -1, 0, 0).arc(0, 2, 1, 1, 0);
    Loop d(c);
    d.cross(c, 5, -3, 0, 1);
    r = d.records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_NEAR(r[0].second, 4.0, 1e-9);  // the arc's top
    EXPECT_NEAR(r[1].second, 4.0, 1e-9);
    EXPECT_NEAR(r[2].second, 2.0, 1e-9);
}

TEST(LoopCrossing, BezierCrossingsAreSignedAndNurbsRefused) {
    Sketch s;
    s.vertex(0, 0).vertex(1, 2).vertex(2, 0).bezier({0, 1, 2});
    Loop a(s);
    EXPECT_EQ(a.cross(s, 1, 5, 0, -1), 0);
    auto r = a.records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0].second, 4.0, 1e-3);  // the arch's top is (1, 1)
    // The same start with the direction reversed: the arch now lies behind it, and the crossing is
    // still recorded, at -4. A fresh Loop keeps the first ray's record out of the count.
    Loop b(s);
    b.cross(s, 1, 5, 0, 1);
    ASSERT_EQ(b.records().size(), 1u);
    EXPECT_NEAR(b.records()[0].second, -4.0, 1e-3);

    Sketch n;
    // The line segment comes first and would be crossed at (0.5, 0), yet the unsupported segment
    // after it still makes the whole call return -1.
    n.vertex(0, 0).vertex(1, 0).line(0, 1).nurb(2, 0, {0, 0, 1, 1}, {0, 1});
    Loop c(n);
    LogCapture log;
    EXPECT_EQ(c.cross(n, 0.5, -1, 0, 1), -1);
    EXPECT_EQ(log.text(), "isect_2D_loop_ray: Unrecognized curve segment type x6e757262\n");
}

}  // namespace

// Union, intersection and difference of 2D loops.
#include <nurbsolid/loop_boolean.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "boolean/loop_fixtures.h"
#include "ns_log_capture.h"

namespace {

using ns_test::OwnedLoop;

// The result's loops, deleted with it.
struct OwnedResult {
    LoopBooleanResult r;
    ~OwnedResult() {
        for (int i = 0; i < r.m_outer_loops.Count(); i++) ns_test::delete_curves(r.m_outer_loops[i]);
        for (int i = 0; i < r.m_hole_loops.Count(); i++) ns_test::delete_curves(r.m_hole_loops[i]);
    }
};

struct Expected {
    int curves;  // -1: any number
    double area;
};

struct Case {
    const char *name;
    std::vector<ON_2dPoint> a, b;
    int op;
    std::vector<Expected> outer, holes;
};

std::vector<ON_2dPoint> square(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

void expect_loops(const ON_ClassArray<ON_SimpleArray<ON_Curve *>> &loops, const std::vector<Expected> &expected,
                  const char *what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(loops.Count(), static_cast<int>(expected.size()));
    for (int i = 0; i < loops.Count(); i++) {
        if (expected[i].curves >= 0) {
            EXPECT_EQ(loops[i].Count(), expected[i].curves) << "loop " << i;
        }
        EXPECT_NEAR(ns_test::loop_area(loops[i]), expected[i].area, 1e-9) << "loop " << i;
        ns_test::LogCapture log;
        EXPECT_TRUE(is_loop_valid(loops[i])) << log.text();
    }
}

TEST(LoopBooleanTest, PolygonCases) {
    const Case cases[] = {
        {"overlap union", square(0, 0, 2, 2), square(1, 1, 3, 3), BOOLEAN_UNION, {{8, 7.0}}, {}},
        {"overlap intersection", square(0, 0, 2, 2), square(1, 1, 3, 3), BOOLEAN_INTERSECT, {{4, 1.0}}, {}},
        {"overlap difference", square(0, 0, 2, 2), square(1, 1, 3, 3), BOOLEAN_DIFF, {{6, 3.0}}, {}},
        {"hole difference", square(0, 0, 3, 3), square(1, 1, 2, 2), BOOLEAN_DIFF, {{4, 9.0}}, {{4, -1.0}}},
        {"hole intersection", square(0, 0, 3, 3), square(1, 1, 2, 2), BOOLEAN_INTERSECT, {{4, 1.0}}, {}},
        {"hole union", square(0, 0, 3, 3), square(1, 1, 2, 2), BOOLEAN_UNION, {{4, 9.0}}, {}},
        {"covered difference", square(0, 0, 3, 3), square(-1, -1, 4, 4), BOOLEAN_DIFF, {}, {}},
        {"shared edge union", square(0, 0, 1, 1), square(1, 0, 2, 1), BOOLEAN_UNION, {{6, 2.0}}, {}},
        {"shared edge intersection", square(0, 0, 1, 1), square(1, 0, 2, 1), BOOLEAN_INTERSECT, {}, {}},
        {"shared edge difference", square(0, 0, 1, 1), square(1, 0, 2, 1), BOOLEAN_DIFF, {{4, 1.0}}, {}},
        {"disjoint union", square(0, 0, 1, 1), square(2, 2, 3, 3), BOOLEAN_UNION, {{4, 1.0}, {4, 1.0}}, {}},
        {"disjoint intersection", square(0, 0, 1, 1), square(2, 2, 3, 3), BOOLEAN_INTERSECT, {}, {}},
        {"disjoint difference", square(0, 0, 1, 1), square(2, 2, 3, 3), BOOLEAN_DIFF, {{4, 1.0}}, {}},
        {"clockwise input", {{0, 0}, {0, 2}, {2, 2}, {2, 0}}, square(1, 1, 3, 3), BOOLEAN_UNION, {{8, 7.0}}, {}},
        {"half-covered difference", square(0, 0, 2, 1), square(1, -1, 3, 2), BOOLEAN_DIFF, {{4, 1.0}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OwnedLoop a(ns_test::polygon(c.a)), b(ns_test::polygon(c.b));
        std::vector<ON_3dPoint> a_start;
        for (int i = 0; i < a.Count(); i++) a_start.push_back(a.curves()[i]->PointAtStart());
        OwnedResult res;
        ns_test::LogCapture log;
        loop_boolean(res.r, a, b, c.op);
        expect_loops(res.r.m_outer_loops, c.outer, "outer");
        expect_loops(res.r.m_hole_loops, c.holes, "holes");
        // The inputs are left as they were.
        for (int i = 0; i < a.Count(); i++) EXPECT_EQ(a.curves()[i]->PointAtStart(), a_start[i]);
    }
}

// The result holds the outer loops and holes of these areas, in order.
void expect_areas(const LoopBooleanResult &r, const std::vector<double> &outer, const std::vector<double> &holes) {
    ASSERT_EQ(r.m_outer_loops.Count(), static_cast<int>(outer.size()));
    ASSERT_EQ(r.m_hole_loops.Count(), static_cast<int>(holes.size()));
    for (size_t i = 0; i < outer.size(); i++) EXPECT_NEAR(ns_test::loop_area(r.m_outer_loops[i]), outer[i], 1e-3);
    for (size_t i = 0; i < holes.size(); i++) EXPECT_NEAR(ns_test::loop_area(r.m_hole_loops[i]), holes[i], 1e-3);
}

// A thin wedge in a square, its lower side a chain of a line across the square and a bridge of
// 1e-4 to the right side that takes as much of the chain's parameters as the line: the lower
// side lies inside the square, off its sides, although its middle by parameter lies at the bridge
// within the tolerance of the right side. The wedge is what the square and it share.
TEST(LoopBooleanTest, SideWhoseMiddleByParameterLiesAtABridge) {
    auto *lower = new ON_PolyCurve;
    lower->Append(ns_test::line2d(0, 0.006, 0.99995, 0.00096));
    lower->Append(ns_test::line2d(0.99995, 0.00096, 1, 0.001));
    ON_SimpleArray<ON_Curve *> wedge_curves;
    wedge_curves.Append(ns_test::line2d(1, 0.001, 0, 0.1));
    wedge_curves.Append(ns_test::line2d(0, 0.1, 0, 0.006));
    wedge_curves.Append(lower);
    OwnedLoop wedge(wedge_curves), box(ns_test::rect(0, 0, 1, 1));
    const double area = std::fabs(ns_test::loop_area(wedge));
    OwnedResult r;
    ns_test::LogCapture log;
    loop_boolean(r.r, box, wedge, BOOLEAN_INTERSECT);
    EXPECT_EQ(log.text().find("unconnected"), std::string::npos) << log.text();
    expect_loops(r.r.m_outer_loops, {{-1, area}}, "outer");
    EXPECT_EQ(r.r.m_hole_loops.Count(), 0);
}

TEST(LoopBooleanTest, CircleAgainstSquare) {
    OwnedLoop square4(ns_test::rect(0, 0, 4, 4)), circle(ns_test::circle_loop(2, 2, 1));
    const double disc = ON_PI;
    struct {
        const char *name;
        int op;
        std::vector<double> outer, holes;
    } cases[] = {
        {"difference", BOOLEAN_DIFF, {16.0}, {-disc}},
        {"intersection", BOOLEAN_INTERSECT, {disc}, {}},
        {"union", BOOLEAN_UNION, {16.0}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OwnedResult res;
        loop_boolean(res.r, square4, circle, c.op);
        expect_areas(res.r, c.outer, c.holes);
    }
    // A circle crossing the square's side: the side is cut by an arc.
    OwnedLoop side_circle(ns_test::circle_loop(4, 2, 1));
    OwnedResult cut;
    loop_boolean(cut.r, square4, side_circle, BOOLEAN_DIFF);
    ASSERT_EQ(cut.r.m_outer_loops.Count(), 1);
    EXPECT_EQ(cut.r.m_hole_loops.Count(), 0);
    EXPECT_NEAR(ns_test::loop_area(cut.r.m_outer_loops[0]), 16.0 - disc / 2, 1e-3);
}

// A circle over the domain [0, 1], as the intersection gives a cylinder's section, is longer
// than its domain: a square's side crossing it 2.2e-4 from its start (6.4e-5 in parameter) is
// another point than the start, which lies outside the square, and comes after it along the
// circle (before it, the arc inside the square was taken for outside and the loops came apart).
TEST(LoopBooleanTest, CrossingNearACirclesStartWithinTheToleranceInParameter) {
    const double r = 0.55, h = 2.2e-4, a = 0.4;
    const double xm = std::sqrt(r * r - h * h);
    const auto F = [r](double x) { return 0.5 * (x * std::sqrt(r * r - x * x) + r * r * std::asin(x / r)); };
    const double inside = F(xm) - F(a) - h * (xm - a);
    const double square_area = (1.5 - a) * (1.0 - h);
    for (const bool above : {false, true}) {
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(above ? "square above" : "square below") + (reversed ? ", clockwise" : ""));
            OwnedLoop square(above ? ns_test::rect(a, h, 1.5, 1.0) : ns_test::rect(a, -1.0, 1.5, -h));
            ON_Curve *c = ns_test::circle2d(0, 0, r);
            OwnedLoop circle;
            circle.curves().Append(c);
            ASSERT_TRUE(c->SetDomain(0.0, 1.0));
            if (reversed) {
                ASSERT_TRUE(c->Reverse());
            }
            for (const int op : {BOOLEAN_INTERSECT, BOOLEAN_DIFF}) {
                SCOPED_TRACE(op == BOOLEAN_DIFF ? "difference" : "intersection");
                OwnedResult res;
                ns_test::LogCapture log;
                loop_boolean(res.r, square, circle, op);
                ASSERT_EQ(res.r.m_outer_loops.Count(), 1) << log.text();
                EXPECT_EQ(res.r.m_hole_loops.Count(), 0);
                EXPECT_TRUE(is_loop_valid(res.r.m_outer_loops[0])) << log.text();
                EXPECT_NEAR(ns_test::loop_area(res.r.m_outer_loops[0]),
                            op == BOOLEAN_DIFF ? square_area - inside : inside, 1e-6);
            }
        }
    }
}

TEST(LoopBooleanTest, SharedArcRunningBothWays) {
    // A: [0, 2]² with its right side bulged out by the right half of the unit circle about
    // (2, 1); B: that whole circle, so B lies in A and shares A's arc.
    OwnedLoop a;
    a.curves().Append(ns_test::line2d(0, 0, 2, 0));
    auto *bulge = new ON_ArcCurve(ON_Arc(ON_3dPoint(2, 0, 0), ON_3dPoint(3, 1, 0), ON_3dPoint(2, 2, 0)));
    bulge->m_dim = 2;
    a.curves().Append(bulge);
    a.curves().Append(ns_test::line2d(2, 2, 0, 2));
    a.curves().Append(ns_test::line2d(0, 2, 0, 0));
    OwnedLoop b(ns_test::circle_loop(2, 1, 1));
    // The arc and its reversed copy share their whole length.
    ON_Curve *back = bulge->Duplicate();
    back->Reverse();
    ON_SimpleArray<ON_X_EVENT> events;
    ON_Intersect(bulge, back, events, 1e-4, 0.0);
    delete back;
    ASSERT_EQ(events.Count(), 1);
    EXPECT_EQ(events[0].m_type, ON_X_EVENT::ccx_overlap);

    struct {
        const char *name;
        int op;
        double area;
    } cases[] = {
        {"difference", BOOLEAN_DIFF, 4.0 - ON_PI / 2},
        {"union", BOOLEAN_UNION, 4.0 + ON_PI / 2},
        {"intersection", BOOLEAN_INTERSECT, ON_PI},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OwnedResult res;
        loop_boolean(res.r, a, b, c.op);
        ASSERT_EQ(res.r.m_outer_loops.Count(), 1);
        EXPECT_EQ(res.r.m_hole_loops.Count(), 0);
        EXPECT_NEAR(ns_test::loop_area(res.r.m_outer_loops[0]), c.area, 1e-3);
    }
}

// The circle of radius 1 about (2, 2) run n times, every second time clockwise: an odd n runs it
// once counter-clockwise in all.
ON_SimpleArray<ON_Curve *> circle_run(int n) {
    ON_SimpleArray<ON_Curve *> loop;
    for (int i = 0; i < n; i++) {
        ON_Curve *c = ns_test::circle2d(2, 2, 1);
        if (i % 2) c->Reverse();
        loop.Append(c);
    }
    return loop;
}

// Loops that run over one stretch again and again meet themselves and each other in whole
// curves that coincide, whose intersections are the costliest there are: against the square the
// circle run nine times gives what the circle gives, and two such runs cancel out entirely,
// each in a small part of a second.
TEST(LoopBooleanTest, LoopsRunningOverOneCircleManyTimes) {
    const double disc = ON_PI;
    struct {
        const char *name;
        bool square;
        int op;
        std::vector<double> outer, holes;
    } cases[] = {
        {"square minus the run", true, BOOLEAN_DIFF, {16.0}, {-disc}},
        {"square and the run", true, BOOLEAN_INTERSECT, {disc}, {}},
        {"square or the run", true, BOOLEAN_UNION, {16.0}, {}},
        {"run minus the run", false, BOOLEAN_DIFF, {}, {}},
        {"run and the run", false, BOOLEAN_INTERSECT, {}, {}},
        {"run or the run", false, BOOLEAN_UNION, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OwnedLoop a(c.square ? ns_test::rect(0, 0, 4, 4) : circle_run(9)), b(circle_run(9));
        OwnedResult res;
        loop_boolean(res.r, a, b, c.op);
        expect_areas(res.r, c.outer, c.holes);
    }
}

TEST(LoopBooleanTest, EmptyOrBrokenLoopsGiveNothing) {
    OwnedLoop square(ns_test::rect(0, 0, 1, 1)), empty, with_null(ns_test::rect(0, 0, 1, 1));
    delete with_null.curves()[2];
    with_null.curves()[2] = nullptr;
    for (auto *other : {&empty, &with_null}) {
        OwnedResult res;
        ns_test::LogCapture log;
        loop_boolean(res.r, square, *other, BOOLEAN_UNION);
        EXPECT_EQ(log.text(), "loop_boolean: one or more empty loops\n");
        EXPECT_EQ(res.r.m_outer_loops.Count() + res.r.m_hole_loops.Count(), 0);
    }
    OwnedLoop flat(ns_test::polygon({{0, 0}, {1, 0}}));
    OwnedResult res;
    ns_test::LogCapture log;
    loop_boolean(res.r, flat, square, BOOLEAN_UNION);
    EXPECT_EQ(log.text(), "loop_boolean: couldn't standardize curve directions\n");
}

TEST(LoopBooleanTest, BrokenLoopReachesTheCaller) {
    OwnedLoop square(ns_test::rect(0, 0, 1, 1));
    OwnedLoop open;
    open.curves().Append(ns_test::line2d(0.5, 0.5, 2, 0.5));
    open.curves().Append(ns_test::line2d(2, 0.5 + 1e-6, 2, 2));
    open.curves().Append(ns_test::line2d(2, 2, 0.5, 2));
    open.curves().Append(ns_test::line2d(0.5, 2, 0.5, 0.5));
    OwnedResult res;
    ns_test::LogCapture log;
    EXPECT_THROW(loop_boolean(res.r, square, open, BOOLEAN_UNION), InvalidGeometry);
}

TEST(LoopOrientationTest, StandardizeReversesCurvesAndOrder) {
    OwnedLoop loop(ns_test::rect(0, 0, 1, 1));
    ON_Curve *first = loop.curves()[0];
    ASSERT_TRUE(standardize_loop_orientation(loop, 1));
    EXPECT_EQ(loop.curves()[0], first);
    ASSERT_TRUE(standardize_loop_orientation(loop, -1));
    EXPECT_EQ(loop.curves()[3], first);
    EXPECT_EQ(first->PointAtStart(), ON_3dPoint(1, 0, 0));
    EXPECT_LT(ns_test::loop_area(loop), 0.0);
    ON_SimpleArray<ON_Curve *> none;
    EXPECT_TRUE(standardize_loop_orientation(none, 1));
    loop.curves().Append(nullptr);
    EXPECT_FALSE(standardize_loop_orientation(loop, 1));
    loop.curves().Remove();
}

TEST(LoopSegmentsTest, ClassificationOfSquares) {
    // B inside A: A's segments are out of B, B's inside A.
    OwnedLoop a(ns_test::rect(0, 0, 3, 3)), b(ns_test::rect(1, 1, 2, 2));
    const LoopSegmentSet sa = get_loop_segments(get_loop_points(1, a, b), a, b);
    const LoopSegmentSet sb = get_loop_segments(get_loop_points(2, b, a), b, a);
    ASSERT_EQ(sa.size(), 4u);
    ASSERT_EQ(sb.size(), 4u);
    for (const LoopSegment &s : sa) EXPECT_EQ(s.m_pos, POS_OUT);
    for (const LoopSegment &s : sb) EXPECT_EQ(s.m_pos, POS_IN);
    // Start and end of the loop are distinct points of the collection, in loop order.
    const LoopPointSet pa = get_loop_points(1, a, b);
    ASSERT_EQ(pa.size(), 5u);
    EXPECT_EQ(pa.begin()->m_seg, 0);
    EXPECT_EQ(std::prev(pa.end())->m_seg, 3);
}

TEST(LoopSegmentsTest, SegmentCurveAcrossAJoint) {
    OwnedLoop a(ns_test::rect(0, 0, 2, 2));
    LoopSegment seg;
    seg.m_curves = a.curves();
    seg.m_from.m_seg = 0;
    seg.m_from.m_t = 0.5;
    seg.m_to.m_seg = 1;
    seg.m_to.m_t = 0.5;
    ON_Curve *c = segment_curve(seg);
    ASSERT_NE(ON_PolyCurve::Cast(c), nullptr);
    EXPECT_EQ(c->PointAtStart(), ON_3dPoint(1, 0, 0));
    EXPECT_EQ(c->PointAtEnd(), ON_3dPoint(2, 1, 0));
    delete c;
    seg.m_to.m_t = 2.0;
    EXPECT_THROW(segment_curve(seg), InvalidInterval);
}

TEST(LoopConstructionTest, DanglingSegmentsAreDroppedOneByOne) {
    OwnedLoop a(ns_test::polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    // Three sides of the square plus a free two-segment tail from (5, 5).
    OwnedLoop tail(ns_test::polygon({{5, 5}, {6, 5}, {6, 6}}));
    LoopSegmentSet r;
    auto add = [&r](OwnedLoop &loop, int loop_id, int seg) {
        LoopSegment s;
        s.m_curves = loop.curves();
        const ON_Curve *c = loop.curves()[seg];
        s.m_from = LoopPoint{loop_id, seg, c->Domain().Min(), ON_2dPoint(c->PointAtStart().x, c->PointAtStart().y), 0};
        s.m_to = LoopPoint{loop_id, seg, c->Domain().Max(), ON_2dPoint(c->PointAtEnd().x, c->PointAtEnd().y), 0};
        r.insert(s);
    };
    for (int i = 0; i < 4; i++) add(a, 1, i);
    add(tail, 2, 0);
    add(tail, 2, 1);
    ns_test::LogCapture log;
    std::list<ON_SimpleArray<ON_Curve *>> loops = construct_loops_from_segments(r);
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(log.text(), "construct_loops_from_segments: found unconnected segment\n"
                          "construct_loops_from_segments: found unconnected segment\n");
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops.front().Count(), 4);
    EXPECT_NEAR(ns_test::loop_area(loops.front()), 1.0, 1e-12);
    ns_test::delete_curves(loops.front());
}

}  // namespace

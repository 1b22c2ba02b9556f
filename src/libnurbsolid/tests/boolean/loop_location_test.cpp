// Validity of 2D loops, points on and inside them, and gap bridging.
#include <nurbsolid/loop2d.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "boolean/loop_fixtures.h"
#include "ns_log_capture.h"

namespace {

using ns_test::line2d;
using ns_test::OwnedLoop;

// The unit square with every joint opened by `gap` along x.
ON_SimpleArray<ON_Curve *> gapped_square(double gap) {
    ON_SimpleArray<ON_Curve *> loop;
    loop.Append(line2d(0, 0, 1, 0));
    loop.Append(line2d(1 + gap, 0, 1 + gap, 1));
    loop.Append(line2d(1, 1, 0, 1));
    loop.Append(line2d(0 - gap, 1, 0 - gap, 0));
    return loop;
}

TEST(LoopValidityTest, ValidityAndItsMessages) {
    struct Case {
        const char *name;
        ON_SimpleArray<ON_Curve *> loop;
        bool valid;
        const char *log;
    };
    ON_SimpleArray<ON_Curve *> open_line;
    open_line.Append(line2d(0, 0, 1, 0));
    ON_SimpleArray<ON_Curve *> out_and_back;
    out_and_back.Append(line2d(0, 0, 1, 0));
    out_and_back.Append(line2d(1, 0, 0, 0));
    // Whole circles all start at one point: the joints alone cannot tell that they are round.
    ON_SimpleArray<ON_Curve *> circle_thrice;
    for (int i = 0; i < 3; i++) circle_thrice.Append(ns_test::circle2d(0, 0, 1));
    ON_SimpleArray<ON_Curve *> null_curve = ns_test::rect(0, 0, 1, 1);
    delete null_curve[2];
    null_curve[2] = nullptr;
    Case cases[] = {
        {"empty", {}, false, "The input loop is empty.\n"},
        {"square", ns_test::rect(0, 0, 1, 1), true, ""},
        {"circle", ns_test::circle_loop(0, 0, 1), true, ""},
        {"circle run three times", circle_thrice, true, ""},
        {"open line", open_line, false, "The input loop is not closed.\n"},
        {"out and back", out_and_back, false, ""},
        {"sliver 1e-12 high", ns_test::polygon({{0, 0}, {1, 0}, {0.5, 1e-12}}), false, ""},
        {"sliver 1e-8 high", ns_test::polygon({{0, 0}, {1, 0}, {0.5, 1e-8}}), true, ""},
        {"joints 1e-9 apart", gapped_square(1e-9), false,
         "The input loop is not continuous.\nThe input loop is not continuous.\nThe input loop is not continuous.\n"},
        {"null curve", null_curve, false, "The input loop is not continuous.\nThe input loop is not continuous.\n"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        OwnedLoop owned(c.loop);
        ns_test::LogCapture log;
        EXPECT_EQ(is_loop_valid(owned), c.valid);
        EXPECT_EQ(log.text(), c.log);
    }
}

// Face-space curves of two and of three dimensions (z = 0) make one loop.
TEST(LoopValidityTest, CurvesOfBothDimensionsMakeOneLoop) {
    ON_SimpleArray<ON_Curve *> loop;
    loop.Append(line2d(0, 0, 1, 0));
    auto *up = new ON_NurbsCurve();
    ON_LineCurve(ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0)).GetNurbForm(*up);
    ASSERT_EQ(up->Dimension(), 3);
    loop.Append(up);
    loop.Append(line2d(0, 1, 0, 0));
    OwnedLoop owned(loop);
    ON_PolyCurve pc;
    ASSERT_TRUE(is_loop_valid(owned, &pc));
    EXPECT_EQ(pc.Count(), 3);
    EXPECT_EQ(point_loop_location(ON_2dPoint(0.25, 0.25), owned), 1);
}

TEST(LoopValidityTest, GivenPolyCurveReceivesTheDuplicates) {
    OwnedLoop square(ns_test::rect(0, 0, 1, 1));
    ON_PolyCurve pc;
    ASSERT_TRUE(is_loop_valid(square, &pc));
    EXPECT_EQ(pc.Count(), 4);
    EXPECT_NE(pc.SegmentCurve(0), square.curves()[0]);
}

// The unit square whose last side stops `gap` short of the first corner.
ON_SimpleArray<ON_Curve *> open_square(double gap) {
    ON_SimpleArray<ON_Curve *> loop;
    loop.Append(line2d(0, 0, 1, 0));
    loop.Append(line2d(1, 0, 1, 1));
    loop.Append(line2d(1, 1, 0, 1));
    loop.Append(line2d(0, 1, 0, gap));
    return loop;
}

TEST(LoopGapsTest, EveryJointIsBridged) {
    OwnedLoop loop(gapped_square(1e-9));
    bridge_loop_gaps(loop);
    EXPECT_EQ(loop.Count(), 8);
    EXPECT_TRUE(is_loop_valid(loop));
}

TEST(LoopGapsTest, BridgingClosesGapsUpToTheIntersectionTolerance) {
    struct Case {
        const char *name;
        double gap;
        int curves_after;
        bool valid_after;
    } cases[] = {
        {"1e-9", 1e-9, 5, true},
        {"5e-5", 5e-5, 5, true},
        {"1e-4", 1e-4, 5, true},
        {"2e-4", 2e-4, 4, false},
        {"1e-11", 1e-11, 4, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OwnedLoop loop(open_square(c.gap));
        bridge_loop_gaps(loop);
        EXPECT_EQ(loop.Count(), c.curves_after);
        ns_test::LogCapture log;
        EXPECT_EQ(is_loop_valid(loop), c.valid_after);
    }
}

TEST(LoopGapsTest, LastToFirstGapIsBridgedAtTheFront) {
    OwnedLoop loop;
    loop.curves().Append(line2d(0, 0, 1, 0));
    loop.curves().Append(line2d(1, 0, 0, 1));
    loop.curves().Append(line2d(0, 1, 0, 5e-5));
    bridge_loop_gaps(loop);
    ASSERT_EQ(loop.Count(), 4);
    EXPECT_EQ(loop.curves()[0]->PointAtStart(), ON_3dPoint(0, 5e-5, 0));
    EXPECT_EQ(loop.curves()[0]->Dimension(), 2);
    EXPECT_TRUE(is_loop_valid(loop));
}

TEST(LoopGapsTest, SingleOpenCurveIsClosedOnItself) {
    OwnedLoop loop;
    auto *arc = new ON_ArcCurve(ON_Arc(ON_Circle(ON_3dPoint(0, 0, 0), 1), ON_Interval(0.0, 2.0 * ON_PI - 5e-5)));
    loop.curves().Append(arc);
    bridge_loop_gaps(loop);
    ASSERT_EQ(loop.Count(), 2);
    EXPECT_NE(ON_LineCurve::Cast(loop.curves()[0]), nullptr);
    EXPECT_TRUE(is_loop_valid(loop));
}

TEST(LoopGapsTest, NullCurveIsLeftAlone) {
    ON_SimpleArray<ON_Curve *> loop;
    loop.Append(line2d(0, 0, 1, 0));
    loop.Append(nullptr);
    EXPECT_FALSE(bridge_gap(loop, 0, 1));
    EXPECT_FALSE(bridge_gap(loop, 1, 0));
    bridge_loop_gaps(loop);
    EXPECT_EQ(loop.Count(), 2);
    delete loop[0];
}

TEST(PointLocationTest, InsideOutsideAndOn) {
    struct Case {
        const char *name;
        ON_2dPoint pt;
        int inside;
        bool on;
    } cases[] = {
        {"centre, ray through the corner", {0.5, 0.5}, 1, false},
        {"right of the square", {2, 0.5}, 0, false},
        {"near the bottom edge", {0.3, 0.001}, 1, false},
        {"ray along the top edge", {0.2, 0.9999}, 1, true},
        {"on the left edge", {0, 0.5}, -1, true},
        {"on a corner", {1, 1}, -1, true},
        {"below, inside the x range", {0.5, -0.5}, 0, false},
    };
    OwnedLoop square(ns_test::rect(0, 0, 1, 1));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.inside >= 0) {
            EXPECT_EQ(point_loop_location(c.pt, square), c.inside);
        }
        EXPECT_EQ(is_point_on_loop(c.pt, square), c.on);
    }
}

TEST(PointLocationTest, CircleAndConcaveLoop) {
    OwnedLoop circle(ns_test::circle_loop(2, 2, 1));
    EXPECT_EQ(point_loop_location(ON_2dPoint(2, 2), circle), 1);
    EXPECT_EQ(point_loop_location(ON_2dPoint(2.9, 2.9), circle), 0);
    EXPECT_TRUE(is_point_on_loop(ON_2dPoint(3, 2), circle));
    // A U shape whose ray from the notch crosses both arms.
    OwnedLoop u(ns_test::polygon({{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}));
    EXPECT_EQ(point_loop_location(ON_2dPoint(1.5, 2), u), 0);
    EXPECT_EQ(point_loop_location(ON_2dPoint(0.5, 0.5), u), 1);
    EXPECT_EQ(point_loop_location(ON_2dPoint(0.5, 2.5), u), 1);
}

// The unit square notched at its top left: the ray along the loop's box diagonal touches the
// loop at a corner without crossing it, from the notch (outside) and from the inside.
TEST(PointLocationTest, RayTouchingACornerDoesNotCount) {
    OwnedLoop notched(ns_test::polygon({{0, 0}, {1, 0}, {1, 1}, {0.5, 1}, {0.5, 0.5}, {0, 0.5}}));
    struct Case {
        const char *name;
        ON_2dPoint pt;
        int inside;
    } cases[] = {
        {"in the notch, the ray touches the outer corner", {0.25, 0.75}, 0},
        {"inside, the ray touches the inner corner", {0.25, 0.25}, 1},
        {"inside, beside the notch", {0.75, 0.75}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(point_loop_location(c.pt, notched), c.inside);
    }
}

// A face notched from its bottom side, the notch's three sides one chain built the other way
// round and reversed (a box's face with a notch cut by another box): the ray from a point in
// the notch passes a corner of the chain a little over the tolerance away, and met the chain
// as one curve it came back with that crossing twice, 1.6e-4 apart, so that the point was
// taken as inside.
TEST(PointLocationTest, RayPassingNearACornerOfAReversedChainCountsOnce) {
    const double top = 4.0 / 7.0;
    auto *notch = new ON_PolyCurve;
    notch->Append(ns_test::line2d(1.5, 0, 1.5, top));
    notch->Append(ns_test::line2d(1.5, top, 0.75, top));
    notch->Append(ns_test::line2d(0.75, top, 0.75, 0));
    ASSERT_TRUE(notch->Reverse());
    ON_SimpleArray<ON_Curve *> curves;
    curves.Append(ns_test::line2d(0.5, 0, 0.75, 0));
    curves.Append(notch);
    curves.Append(ns_test::line2d(1.5, 0, 2.25, 0));
    curves.Append(ns_test::line2d(2.25, 0, 2.25, 1));
    curves.Append(ns_test::line2d(2.25, 1, 0.5, 1));
    curves.Append(ns_test::line2d(0.5, 1, 0.5, 0));
    OwnedLoop loop(curves);
    EXPECT_EQ(point_loop_location(ON_2dPoint(1.375, 0.5), loop), 0);
    EXPECT_EQ(point_loop_location(ON_2dPoint(1.375, 0.75), loop), 1);
    EXPECT_EQ(point_loop_location(ON_2dPoint(0.625, 0.5), loop), 1);
}

// A corner of 133° (where a cylinder's cap meets a sphere and another cylinder): every ray from
// a point within twice the tolerance of the corner passes near it, and the last one tried
// crossed both sides there. Points along the bisector, beyond the tolerance of both sides, lie
// inside the corner or outside it, whichever the ray's direction.
TEST(PointLocationTest, PointsJustBeyondTheToleranceOfACornerAreLocated) {
    const double cx = -0.130955895, cy = -0.040705739;
    const double ax = 0.13, ay = -0.99, bx = 0.64, by = 0.77;
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    const double ix = ax / la + bx / lb, iy = ay / la + by / lb, li = std::hypot(ix, iy);
    const ON_2dPoint corner(cx, cy), a(cx + 0.3 * ax, cy + 0.3 * ay), b(cx + 0.3 * bx, cy + 0.3 * by), far(cx + 0.5, cy - 0.03);
    for (const bool reversed : {false, true}) {
        OwnedLoop loop(reversed ? ns_test::polygon({corner, b, far, a}) : ns_test::polygon({corner, a, far, b}));
        for (const double d : {1.3e-4, 1.6e-4, 1.9e-4}) {
            SCOPED_TRACE(testing::Message() << (reversed ? "reversed, " : "") << d << " from the corner");
            EXPECT_EQ(point_loop_location(ON_2dPoint(cx + d * ix / li, cy + d * iy / li), loop), 1);
            EXPECT_EQ(point_loop_location(ON_2dPoint(cx - d * ix / li, cy - d * iy / li), loop), 0);
        }
    }
}

// A loop whose first curve is a poly-curve turning a right angle, its segments keeping
// domains of their own (as a split leaves them): a point on the segment before the corner,
// two tolerances from it, lies on the loop. Newton's method from the middle of a piece across
// the corner stopped at the corner, where the point lies square to the segment after it.
TEST(PointLocationTest, PointsBesideACornerOfAPolyCurveLieOnIt) {
    const ON_2dPoint start(0, 0.60178441827428841), a(0.073741510046209768, 0.77540048610821888),
        corner(0.26779637900687814, 1.2322807869302059), b(0.43144067053117169, 1.1627746788953985);
    auto *bend = new ON_PolyCurve;
    bend->Append(ns_test::line2d(start.x, start.y, a.x, a.y));
    bend->Append(ns_test::line2d(a.x, a.y, corner.x, corner.y));
    bend->Append(ns_test::line2d(corner.x, corner.y, b.x, b.y));
    const double joints[] = {-2, -1.7246358956768577, -1, -0.09783054461978484};
    const ON_Interval own[] = {{-1, -0.7246358956768576}, {-0.7246358956768576, 0}, {-1, -0.09783054461978484}};
    for (int i = 0; i < 3; ++i) bend->SegmentCurve(i)->SetDomain(own[i][0], own[i][1]);
    for (int i = 0; i < 4; ++i) bend->m_t[i] = joints[i];
    ON_SimpleArray<ON_Curve *> curves;
    curves.Append(bend);
    curves.Append(ns_test::line2d(b.x, b.y, start.x, start.y));
    OwnedLoop loop(curves);
    for (const double before : {5e-5, 1.5e-4, 2.1e-4, 3.5e-4, 5e-4}) {
        SCOPED_TRACE(before);
        const ON_2dPoint p = corner + (a - corner) * (before / a.DistanceTo(corner));
        EXPECT_TRUE(is_point_on_loop(p, loop));
    }
}

TEST(PointLocationTest, InvalidLoopsThrow) {
    OwnedLoop empty;
    ns_test::LogCapture log;
    try {
        point_loop_location(ON_2dPoint(0, 0), empty);
        ADD_FAILURE() << "no exception";
    } catch (const InvalidGeometry &e) {
        EXPECT_STREQ(e.what(), "point_loop_location() given invalid loop\n");
    }
    EXPECT_EQ(log.text(), "The input loop is empty.\n");
    OwnedLoop with_null(ns_test::rect(0, 0, 1, 1));
    delete with_null.curves()[1];
    with_null.curves()[1] = nullptr;
    EXPECT_THROW(point_loop_location(ON_2dPoint(0.5, 0.5), with_null), InvalidGeometry);
    try {
        is_point_on_loop(ON_2dPoint(0, 0), with_null);
        ADD_FAILURE() << "no exception";
    } catch (const InvalidGeometry &e) {
        EXPECT_STREQ(e.what(), "is_point_on_loop() given invalid loop\n");
    }
}

// One set of tests asked about many points, in turn and again: points well clear of the loop
// and points within a few tolerances of it, inside and outside, on loops of lines, of a
// circle and of a circle run three times (its crossings met three times over, once each).
TEST(LoopPointTestsTest, ManyPointsAgainstOneLoop) {
    ON_SimpleArray<ON_Curve *> circle_thrice;
    for (int i = 0; i < 3; i++) circle_thrice.Append(ns_test::circle2d(2, 2, 1));
    struct Point {
        ON_2dPoint pt;
        int inside;
        bool on;
    };
    struct Case {
        const char *name;
        ON_SimpleArray<ON_Curve *> loop;
        std::vector<Point> points;
    };
    const std::vector<Point> round = {{{2, 2}, 1, false},      {{2.6, 1.7}, 1, false},     {{2.9, 2.9}, 0, false},
                                      {{2.9995, 2}, 1, false}, {{2, 1.0005}, 1, false},    {{3.0005, 2}, 0, false},
                                      {{2, 2.9998}, 1, false}, {{3, 2}, -1, true},         {{1.5, 1.5}, 1, false}};
    Case cases[] = {
        {"U shape",
         ns_test::polygon({{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}),
         {{{1.5, 2}, 0, false},
          {{0.5, 0.5}, 1, false},
          {{0.5, 2.5}, 1, false},
          {{1.0005, 2}, 0, false},
          {{0.9995, 2}, 1, false},
          {{1.5, 1.0002}, 0, false},
          {{1.5, 0.9998}, 1, false},
          {{2, 2}, -1, true}}},
        {"circle", ns_test::circle_loop(2, 2, 1), round},
        {"circle run three times", circle_thrice, round},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        OwnedLoop owned(c.loop);
        LoopPointTests tests(owned);
        for (int pass = 0; pass < 2; ++pass) {
            for (const Point &p : c.points) {
                SCOPED_TRACE(testing::Message() << "pass " << pass << " at " << p.pt.x << ", " << p.pt.y);
                EXPECT_EQ(tests.on(p.pt), p.on);
                if (p.inside >= 0) {
                    EXPECT_EQ(tests.location(p.pt), p.inside);
                }
            }
        }
    }
}

// An invalid loop is logged and refused at every test, as the tests of the loop on their own do.
TEST(LoopPointTestsTest, InvalidLoopIsRefusedEveryTime) {
    OwnedLoop open(open_square(1e-3));
    LoopPointTests tests(open);
    for (int i = 0; i < 2; ++i) {
        ns_test::LogCapture log;
        try {
            tests.location(ON_2dPoint(0.5, 0.5));
            ADD_FAILURE() << "no exception";
        } catch (const InvalidGeometry &e) {
            EXPECT_STREQ(e.what(), "point_loop_location() given invalid loop\n");
        }
        try {
            tests.on(ON_2dPoint(0.5, 0.5));
            ADD_FAILURE() << "no exception";
        } catch (const InvalidGeometry &e) {
            EXPECT_STREQ(e.what(), "is_point_on_loop() given invalid loop\n");
        }
        EXPECT_EQ(log.text(), "The input loop is not closed.\nThe input loop is not closed.\n");
    }
}

}  // namespace

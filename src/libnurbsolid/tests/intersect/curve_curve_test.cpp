// Curve/curve intersection.
#include <gtest/gtest.h>
#include <nurbsolid/intersect.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "intersect/intersect_fixtures.h"

namespace {

using ns_test::line;

struct Expected {
    ON_X_EVENT::TYPE type;
    double a0, a1, b0, b1;
};

TEST(CurveCurveTest, StraightPairs) {
    struct Case {
        const char *name;
        ON_3dPoint a0, a1, b0, b1;
        Expected ev;
        ON_3dPoint first_B;
    };
    const Case cases[] = {
        {"crossing", {0, 0, 0}, {2, 0, 0}, {1, -1, 0}, {1, 1, 0}, {ON_X_EVENT::ccx_point, 0.5, 0.5, 0.5, 0.5}, {1, 0, 0}},
        {"collinear, shared stretch", {0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {3, 0, 0},
         {ON_X_EVENT::ccx_overlap, 0.5, 1, 0, 0.5}, {1, 0, 0}},
        {"antiparallel, shared stretch", {0, 0, 0}, {2, 0, 0}, {3, 0, 0}, {1, 0, 0},
         {ON_X_EVENT::ccx_overlap, 0.5, 1, 0.5, 1}, {2, 0, 0}},
        {"end to end in line", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}, {ON_X_EVENT::ccx_point, 1, 1, 0, 0}, {1, 0, 0}},
        {"parallel within tolerance", {0, 0, 0}, {2, 0, 0}, {1, 0.0005, 0}, {3, 0.0005, 0},
         {ON_X_EVENT::ccx_overlap, 0.5, 1, 0, 0.5}, {1, 0.0005, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto a = line(c.a0, c.a1), b = line(c.b0, c.b1);
        ON_SimpleArray<ON_X_EVENT> x;
        ASSERT_EQ(ON_Intersect(a.get(), b.get(), x), 1);
        EXPECT_EQ(x[0].m_type, c.ev.type);
        EXPECT_NEAR(x[0].m_a[0], c.ev.a0, 1e-12);
        EXPECT_NEAR(x[0].m_a[1], c.ev.a1, 1e-12);
        EXPECT_NEAR(x[0].m_b[0], c.ev.b0, 1e-12);
        EXPECT_NEAR(x[0].m_b[1], c.ev.b1, 1e-12);
        EXPECT_NEAR(x[0].m_B[0].DistanceTo(c.first_B), 0.0, 1e-12);
    }
}

TEST(CurveCurveTest, MissesAndNulls) {
    auto a = line({0, 0, 0}, {1, 0, 0});
    auto far = line({0, 1, 0}, {1, 1, 0});
    auto skew = line({0.5, 0.5, -1}, {0.5, 0.5, 1});
    ON_SimpleArray<ON_X_EVENT> x;
    EXPECT_EQ(ON_Intersect(a.get(), far.get(), x), 0);
    EXPECT_EQ(ON_Intersect(a.get(), skew.get(), x), 0);
    EXPECT_EQ(ON_Intersect(a.get(), static_cast<const ON_Curve *>(nullptr), x), 0);
    EXPECT_EQ(ON_Intersect(nullptr, a.get(), x), 0);
    EXPECT_EQ(x.Count(), 0);
}

TEST(CurveCurveTest, ReturnCountsOnlyNewEvents) {
    auto a = line({0, 0, 0}, {2, 0, 0});
    auto b = line({1, -1, 0}, {1, 1, 0});
    ON_SimpleArray<ON_X_EVENT> x;
    for (int i = 0; i < 3; ++i) x.Append(ON_X_EVENT());
    EXPECT_EQ(ON_Intersect(a.get(), b.get(), x), 1);
    EXPECT_EQ(x.Count(), 4);
    EXPECT_EQ(x[3].m_type, ON_X_EVENT::ccx_point);
}

TEST(CurveCurveTest, CircleAndLineCrossTwice) {
    ON_NurbsCurve circle;
    ON_Circle(ON_3dPoint(0, 0, 0), 1.0).GetNurbForm(circle);
    auto chord = line({-2, 0.5, 0}, {2, 0.5, 0});
    ON_SimpleArray<ON_X_EVENT> x;
    ASSERT_EQ(ON_Intersect(&circle, chord.get(), x, 1e-6), 2);
    const double s = std::sqrt(0.75);
    double xs[2] = {x[0].m_A[0].x, x[1].m_A[0].x};
    if (xs[0] > xs[1]) std::swap(xs[0], xs[1]);
    EXPECT_NEAR(xs[0], -s, 1e-6);
    EXPECT_NEAR(xs[1], s, 1e-6);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(x[i].m_type, ON_X_EVENT::ccx_point);
        EXPECT_NEAR(circle.PointAt(x[i].m_a[0]).DistanceTo(chord->PointAt(x[i].m_b[0])), 0.0, 1e-6);
    }
}

TEST(CurveCurveTest, CurvedOverlapMergesIntoOneEvent) {
    // Two arcs of one circle sharing a quarter: the subdivision cuts the stretch into many pairs.
    ON_Circle circle(ON_3dPoint(0, 0, 0), 1.0);
    ON_NurbsCurve a, b;
    ON_Arc(circle, ON_Interval(0, ON_PI)).GetNurbForm(a);
    ON_Arc(circle, ON_Interval(ON_PI / 2, 3 * ON_PI / 2)).GetNurbForm(b);
    ON_SimpleArray<ON_X_EVENT> x;
    ASSERT_EQ(ON_Intersect(&a, &b, x), 1);
    EXPECT_EQ(x[0].m_type, ON_X_EVENT::ccx_overlap);
    EXPECT_NEAR(x[0].m_A[0].DistanceTo(ON_3dPoint(0, 1, 0)), 0.0, 1e-6);
    EXPECT_NEAR(x[0].m_A[1].DistanceTo(ON_3dPoint(-1, 0, 0)), 0.0, 1e-6);
    EXPECT_LT(x[0].m_a[0], x[0].m_a[1]);
    EXPECT_LT(x[0].m_b[0], x[0].m_b[1]);
}

// A loop's arc cut from a whole circle at an angle of no particular kind, against the circle, at
// the boolean's tolerance: the overlap ends where the arc ends, not where the subdivision's
// pieces of the two curves happen to end within the tolerance of each other (up to a piece's
// length away, which left a loop cut there with a corner off both curves), and no stray point
// is reported beside it.
TEST(CurveCurveTest, OverlapEndsWhereTheShorterCurveEnds) {
    const ON_Circle circle(ON_3dPoint(2, 1.25, 0), 0.875);
    ON_NurbsCurve whole, arc;
    ASSERT_TRUE(circle.GetNurbForm(whole));
    const double from = std::atan2(1.700694 - 1.25, 1.25 - 2), to = 2 * ON_PI - 0.3;
    ASSERT_TRUE(ON_Arc(circle, ON_Interval(from, to)).GetNurbForm(arc));
    for (const bool arc_first : {false, true}) {
        SCOPED_TRACE(arc_first ? "arc against circle" : "circle against arc");
        ON_SimpleArray<ON_X_EVENT> x;
        if (arc_first)
            ON_Intersect(&arc, &whole, x, 1e-4, 0.0);
        else
            ON_Intersect(&whole, &arc, x, 1e-4, 0.0);
        ASSERT_EQ(x.Count(), 1);
        ASSERT_EQ(x[0].m_type, ON_X_EVENT::ccx_overlap);
        const ON_Curve &a = arc_first ? static_cast<const ON_Curve &>(arc) : whole;
        const ON_Curve &b = arc_first ? static_cast<const ON_Curve &>(whole) : arc;
        const ON_3dPoint a0 = a.PointAt(x[0].m_a[0]), a1 = a.PointAt(x[0].m_a[1]);
        EXPECT_LT(a0.DistanceTo(arc.PointAtStart()), 1e-9);
        EXPECT_LT(a1.DistanceTo(arc.PointAtEnd()), 1e-9);
        EXPECT_LT(b.PointAt(x[0].m_b[0]).DistanceTo(arc.PointAtStart()), 1e-9);
        EXPECT_LT(b.PointAt(x[0].m_b[1]).DistanceTo(arc.PointAtEnd()), 1e-9);
    }
}

// A curve of many spans against a short piece cut from it, either way round: the subdivision
// stops with the long curve's pieces far longer than the short one's, and where the piece starts
// inside one of them the pairs there end off each other, Newton's method unable to move an end
// along curves that coincide. The curves still meet in one overlap from the piece's start to its
// end, not in a row of points along it, each a joint of the loops cut there.
TEST(CurveCurveTest, PieceCutFromALongCurveOverlapsItEndToEnd) {
    constexpr int n = 53, order = 6;
    ON_NurbsCurve whole(3, false, order, n);
    for (int i = 0; i < n; ++i) whole.SetCV(i, ON_3dPoint(0.1 * i, 0.5 * std::sin(0.3 * i), 0.0));
    for (int k = 0; k < whole.KnotCount(); ++k) whole.SetKnot(k, std::clamp(k - (order - 2), 0, n - order + 1));
    const struct {
        double from, length;
    } pieces[] = {{10.37, 0.6}, {20.5, 0.25}, {31.91, 0.1}, {3.2, 1.3}};
    for (const auto &p : pieces)
        for (const bool piece_first : {false, true}) {
            SCOPED_TRACE("piece from " + std::to_string(p.from) + ", " + std::to_string(p.length) + " long" +
                         (piece_first ? ", piece first" : ""));
            const std::unique_ptr<ON_Curve> piece(sub_curve(&whole, p.from, p.from + p.length));
            ASSERT_TRUE(piece);
            ON_SimpleArray<ON_X_EVENT> x;
            if (piece_first)
                ON_Intersect(piece.get(), &whole, x, 1e-4, 0.0);
            else
                ON_Intersect(&whole, piece.get(), x, 1e-4, 0.0);
            ASSERT_EQ(x.Count(), 1);
            ASSERT_EQ(x[0].m_type, ON_X_EVENT::ccx_overlap);
            const ON_3dPoint *on_piece = piece_first ? x[0].m_A : x[0].m_B;
            EXPECT_LT(on_piece[0].DistanceTo(piece->PointAtStart()), 1e-9);
            EXPECT_LT(on_piece[1].DistanceTo(piece->PointAtEnd()), 1e-9);
        }
}

// At the loose tolerance the booleans pass (1e-4), the ends of a stretch two curves share and the
// points where they cross still land on the exact points: the pieces of the subdivision that find
// them end anywhere within the tolerance. A cap's rim against an arc of it cut off where a face
// crosses it (the arc's ends on no knot, either way round), and the rim against a chord.
TEST(CurveCurveTest, EndsOfSharedStretchesAndCrossingsAreExactAtLooseTolerance) {
    const ON_Circle rim(ON_3dPoint(1.25, 2, 0), 0.875);
    ON_NurbsCurve whole;
    rim.GetNurbForm(whole);
    struct Case {
        const char *name;
        double from, to;  // angles of the arc
        bool reversed;
    };
    const Case cases[] = {
        {"arc from a crossing to the seam", 5.9775517033, 2 * ON_PI, false},
        {"arc across a knot", 0.3, 2.9, false},
        {"arc the other way round", 1.1, 4.0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ON_NurbsCurve arc;
        ON_Arc(rim, ON_Interval(c.from, c.to)).GetNurbForm(arc);
        if (c.reversed) arc.Reverse();
        ON_SimpleArray<ON_X_EVENT> x;
        ON_Intersect(&whole, &arc, x, 1e-4, 0.0);
        // The overlap, and a point where the arc's end meets the rim's start at the seam.
        int overlaps = 0;
        for (int i = 0; i < x.Count(); ++i) {
            if (x[i].m_type != ON_X_EVENT::ccx_overlap) {
                EXPECT_LT(x[i].m_A[0].DistanceTo(rim.PointAt(0.0)), 1e-12);
                continue;
            }
            ++overlaps;
            const ON_X_EVENT &ev = x[i];
            const ON_3dPoint p0 = rim.PointAt(c.from), p1 = rim.PointAt(c.to);
            EXPECT_LT(ev.m_A[0].DistanceTo(p0), 1e-12);
            EXPECT_LT(ev.m_A[1].DistanceTo(p1), 1e-12);
            EXPECT_LT(whole.PointAt(ev.m_a[0]).DistanceTo(p0), 1e-12);
            EXPECT_LT(whole.PointAt(ev.m_a[1]).DistanceTo(p1), 1e-12);
            EXPECT_LT(arc.PointAt(ev.m_b[0]).DistanceTo(c.reversed ? p1 : p0), 1e-12);
            EXPECT_LT(arc.PointAt(ev.m_b[1]).DistanceTo(c.reversed ? p0 : p1), 1e-12);
        }
        EXPECT_EQ(overlaps, 1);
    }
    auto chord = line({1.5, 1.75, 0}, {3.75, 1.75, 0});
    ON_SimpleArray<ON_X_EVENT> x;
    ASSERT_EQ(ON_Intersect(&whole, chord.get(), x, 1e-4, 0.0), 1);
    EXPECT_EQ(x[0].m_type, ON_X_EVENT::ccx_point);
    EXPECT_LT(x[0].m_A[0].DistanceTo(ON_3dPoint(1.25 + std::sqrt(0.875 * 0.875 - 0.0625), 1.75, 0)), 1e-12);
    EXPECT_LT(whole.PointAt(x[0].m_a[0]).DistanceTo(chord->PointAt(x[0].m_b[0])), 1e-12);
}

// A circle touching a line, at the boolean's tolerance, exactly or 4e-6 short of it: they stay
// within the tolerance of each other over 0.02 of the line, but meet at one point, where the
// line is nearest the centre, reported once and not as an overlap (which cut the circle short
// of the line on both sides, and a box's face whose edge a cylinder's section touched lost the
// piece between); also where the line ends at the touching point (a face's corner).
TEST(CurveCurveTest, CircleTouchingALineMeetsItAtOnePoint) {
    for (const double r : {0.5, 0.5 - 4e-6}) {
        ON_NurbsCurve circle;
        ASSERT_TRUE(ON_Circle(ON_3dPoint(2, 0.5, 0), r).GetNurbForm(circle));
        for (const double from : {1.75, 2.0}) {
            auto edge = line({from, 0, 0}, {3.25, 0, 0});
            for (const bool circle_first : {true, false}) {
                SCOPED_TRACE("radius " + std::to_string(r) + ", line from x = " + std::to_string(from) +
                             (circle_first ? ", circle against line" : ", line against circle"));
                ON_SimpleArray<ON_X_EVENT> x;
                if (circle_first)
                    ON_Intersect(&circle, edge.get(), x, 1e-4, 0.0);
                else
                    ON_Intersect(edge.get(), &circle, x, 1e-4, 0.0);
                ASSERT_EQ(x.Count(), 1);
                EXPECT_EQ(x[0].m_type, ON_X_EVENT::ccx_point);
                const ON_3dPoint on_circle(2, 0.5 - r, 0), on_line(2, 0, 0);
                EXPECT_LT(x[0].m_A[0].DistanceTo(circle_first ? on_circle : on_line), 1e-9);
                EXPECT_LT(x[0].m_B[0].DistanceTo(circle_first ? on_line : on_circle), 1e-9);
            }
        }
    }
}

// Circles in one plane meet where their equations put it, at the boolean's tolerance: rims
// crossing at a shallow angle (discs that all but touch, their lens 0.007 wide) at both
// crossings, on both curves to a rounding; rims touching from outside or inside, within the
// tolerance, at one point; arcs only where the crossing lies on them.
TEST(CurveCurveTest, CirclesInOnePlaneMeetWhereTheirEquationsSay) {
    struct Case {
        const char *name;
        ON_3dPoint c1;
        double r1;
        ON_3dPoint c2;
        double r2;
        double arc_to;  // B: the arc of its circle from angle 0 to this
        int count;
    };
    const Case cases[] = {
        {"rims crossing at a shallow angle", {1, 0.75, 0}, 0.5, {0.5, 1.75, 0}, 0.625, 2 * ON_PI, 2},
        {"rims touching from outside", {0, 0, 0}, 0.5, {1.125 + 5e-5, 0, 0}, 0.625, 2 * ON_PI, 1},
        {"rim touching from inside", {0, 0, 0}, 1.0, {0.5 - 2e-5, 0, 0}, 0.5, 2 * ON_PI, 1},
        {"circles apart", {0, 0, 0}, 0.5, {1.2, 0, 0}, 0.625, 2 * ON_PI, 0},
        {"an arc short of one crossing", {1, 0.75, 0}, 0.5, {0.5, 1.75, 0}, 0.625,
         2 * ON_PI * (297.0 / 360.0), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ON_NurbsCurve a, b;
        ASSERT_TRUE(ON_Circle(c.c1, c.r1).GetNurbForm(a));
        ASSERT_TRUE(ON_Arc(ON_Circle(c.c2, c.r2), ON_Interval(0, c.arc_to)).GetNurbForm(b));
        ON_SimpleArray<ON_X_EVENT> x;
        ON_Intersect(&a, &b, x, 1e-4, 0.0);
        ASSERT_EQ(x.Count(), c.count);
        for (int i = 0; i < x.Count(); ++i) {
            EXPECT_EQ(x[i].m_type, ON_X_EVENT::ccx_point);
            const ON_3dPoint pa = a.PointAt(x[i].m_a[0]), pb = b.PointAt(x[i].m_b[0]);
            if (c.count == 2) {
                // Crossings: the point lies on both circles.
                EXPECT_NEAR(pa.DistanceTo(c.c1), c.r1, 1e-9);
                EXPECT_NEAR(pa.DistanceTo(c.c2), c.r2, 1e-9);
            }
            EXPECT_LT(pa.DistanceTo(pb), 1e-4);
            EXPECT_LT(pa.DistanceTo(x[i].m_A[0]), 1e-12);
        }
        if (c.count == 2) EXPECT_NEAR(x[0].m_A[0].DistanceTo(x[1].m_A[0]), 0.124216, 1e-6);
    }
}

TEST(CurveCurveTest, PointCurveOnOtherCurveIsZeroLengthOverlap) {
    ON_LineCurve dot(ON_3dPoint(0.5, 0, 0), ON_3dPoint(0.5, 0, 0));
    auto a = line({0, 0, 0}, {1, 0, 0});
    ON_SimpleArray<ON_X_EVENT> x;
    ASSERT_EQ(ON_Intersect(&dot, a.get(), x), 1);
    EXPECT_EQ(x[0].m_type, ON_X_EVENT::ccx_overlap);
    for (double b : x[0].m_b) EXPECT_NEAR(b, 0.5, 1e-9);
    ASSERT_EQ(ON_Intersect(a.get(), &dot, x), 1);
    EXPECT_NEAR(x[1].m_a[0], 0.5, 1e-9);
    EXPECT_EQ(x[1].m_a[0], x[1].m_a[1]);
    EXPECT_EQ(ON_Intersect(&dot, &dot, x), 1);
}

TEST(CurveCurveTest, CurvesSmallerThanTheToleranceMeetWithoutEndlessPairs) {
    // Two circles of radius 5e-5 about one point, one run backwards: every piece of one stays
    // within the tolerance 1e-4 of every piece of the other, so that each level of the
    // subdivision would hold four times the pairs of the one before. The subdivision stops
    // growing, and what it reports lies on both curves.
    ON_ArcCurve a(ON_Circle(ON_3dPoint(0, 0, 0), 5e-5)), b(ON_Circle(ON_3dPoint(0, 0, 0), 5e-5));
    b.Reverse();
    ON_SimpleArray<ON_X_EVENT> x;
    ASSERT_GE(ON_Intersect(&a, &b, x, 1e-4, 0.0), 1);
    for (int i = 0; i < x.Count(); i++) {
        SCOPED_TRACE(i);
        for (int k = 0; k < 2; k++) {
            EXPECT_LT(a.PointAt(x[i].m_a[k]).DistanceTo(x[i].m_A[k]), 1e-9);
            EXPECT_LT(x[i].m_A[k].DistanceTo(x[i].m_B[k]), 2e-4);
            EXPECT_TRUE(a.Domain().Includes(x[i].m_a[k]));
            EXPECT_TRUE(b.Domain().Includes(x[i].m_b[k]));
        }
    }
    // Against a line through its centre the small circle lies within the tolerance all along.
    auto chord = line({-1, 0, 0}, {1, 0, 0});
    ON_SimpleArray<ON_X_EVENT> y;
    ASSERT_EQ(ON_Intersect(&a, chord.get(), y, 1e-4, 0.0), 1);
    EXPECT_EQ(y[0].m_type, ON_X_EVENT::ccx_overlap);
}

// An arc 2e-3 long (where a box's corner pokes a millimetre out of a cylinder's section) crossed
// by short lines at the boolean's tolerance: its pieces come out straight, and each one within
// the tolerance of the line met it at its nearest end, so that one crossing came back as two
// points 1e-4 apart along the arc, and a point inside the sliver beside the arc was found
// inside nothing. One crossing, where the two curves meet.
TEST(CurveCurveTest, LineCrossingATinyArcMeetsItOnce) {
    const double mid = 1.25 * ON_PI, half = 1e-3;
    ON_NurbsCurve arc;
    ASSERT_TRUE(ON_Arc(ON_Circle(ON_3dPoint(0, 0, 0), 1.0), ON_Interval(mid - half, mid + half)).GetNurbForm(arc));
    const ON_3dPoint from(-0.7074, -0.7074, 0);
    for (const double deg : {45.0, 30.0, 60.0, 10.0}) {
        SCOPED_TRACE(deg);
        const double a = deg * ON_PI / 180.0;
        auto ray = line(from, from + 0.004 * ON_3dVector(std::cos(a), std::sin(a), 0));
        ON_SimpleArray<ON_X_EVENT> x;
        ASSERT_EQ(ON_Intersect(ray.get(), &arc, x, 1e-4, 0.0), 1);
        EXPECT_EQ(x[0].m_type, ON_X_EVENT::ccx_point);
        EXPECT_LT(x[0].m_A[0].DistanceTo(x[0].m_B[0]), 1e-9);
        EXPECT_LT(arc.PointAt(x[0].m_b[0]).DistanceTo(x[0].m_A[0]), 1e-9);
        EXPECT_NEAR(ON_3dVector(x[0].m_A[0]).Length(), 1.0, 1e-9);
    }
}

// Two arcs cut from one rim that share a short stretch (a box's face all but tangent to a
// cylinder cuts its cap there): cut into pieces below the tolerance, the stretch came back as
// hundreds of points, each a joint where the cap's loops were cut, and the cap's piece beside
// the face had some 400 edges. One overlap, of just the stretch the arcs share.
TEST(CurveCurveTest, ArcsOfOneRimSharingAShortStretchOverlapOnce) {
    const ON_Circle rim(ON_3dPoint(0, 0, 0), 0.25);
    ON_NurbsCurve whole;
    ASSERT_TRUE(rim.GetNurbForm(whole));
    const struct {
        double a0, a1, b0, b1;
    } cases[] = {{0, 0.189392, 0, 0.11257}, {1, 1.05, 1.01, 1.06}, {1, 1.002, 1.001, 1.003}};
    for (const auto &k : cases) {
        SCOPED_TRACE(::testing::Message() << k.a0 << ".." << k.a1 << " and " << k.b0 << ".." << k.b1);
        ON_NurbsCurve a(whole), b(whole);
        ASSERT_TRUE(a.Trim(ON_Interval(k.a0, k.a1)));
        ASSERT_TRUE(b.Trim(ON_Interval(k.b0, k.b1)));
        ON_SimpleArray<ON_X_EVENT> x;
        ASSERT_EQ(ON_Intersect(&a, &b, x, 1e-4, 0.0), 1);
        EXPECT_EQ(x[0].m_type, ON_X_EVENT::ccx_overlap);
        EXPECT_LT(x[0].m_A[0].DistanceTo(whole.PointAt(std::max(k.a0, k.b0))), 1e-9);
        EXPECT_LT(x[0].m_A[1].DistanceTo(whole.PointAt(std::min(k.a1, k.b1))), 1e-9);
    }
}

// An ellipse of a face's loop against a trim of it, at the same parameters or reversed (a loop
// runs it the other way), as a later boolean meets the curve an earlier one cut: one overlap over
// just the trim, its ends the trim's ends on both curves, either curve first; a trim ending at
// the closed curve's seam also meets its start there.
TEST(CurveCurveTest, CurveAndATrimOfItOverlapOverTheTrim) {
    ON_NurbsCurve ellipse;
    ASSERT_TRUE(ON_Circle(ON_3dPoint(0.5, 0.25, 0), 0.3).GetNurbForm(ellipse));
    ON_Xform stretch;
    stretch.Scale(1.0, 1.7, 1.0);
    ASSERT_TRUE(ellipse.Transform(stretch));
    ASSERT_TRUE(ellipse.SetDomain(0.0, 1.0));
    const struct {
        const char *name;
        double from, to;
        bool reversed;
    } cases[] = {{"trim across a knot", 0.195751, 0.746897, false},
                 {"the same reversed", 0.195751, 0.746897, true},
                 {"trim to the seam", 0.313426, 1.0, false},
                 {"trim to the seam reversed", 0.313426, 1.0, true}};
    for (const auto &c : cases) {
        ON_NurbsCurve trim(ellipse);
        ASSERT_TRUE(trim.Trim(ON_Interval(c.from, c.to)));
        if (c.reversed) trim.Reverse();
        const ON_3dPoint p0 = ellipse.PointAt(c.from), p1 = ellipse.PointAt(c.to);
        const bool at_seam = c.to == 1.0;
        for (const bool whole_first : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (whole_first ? ", the whole curve first" : ", the trim first"));
            const ON_Curve &a = whole_first ? static_cast<const ON_Curve &>(ellipse) : trim;
            const ON_Curve &b = whole_first ? static_cast<const ON_Curve &>(trim) : ellipse;
            ON_SimpleArray<ON_X_EVENT> x;
            ON_Intersect(&a, &b, x, 1e-4, 0.0);
            int overlaps = 0, points = 0;
            for (int i = 0; i < x.Count(); ++i) {
                const ON_X_EVENT &ev = x[i];
                if (ev.m_type != ON_X_EVENT::ccx_overlap) {
                    ++points;
                    EXPECT_LT(ev.m_A[0].DistanceTo(ellipse.PointAtStart()), 1e-9);
                    continue;
                }
                ++overlaps;
                // The ends of A's stretch and the ends of B's range, in order along each curve.
                const bool a_forward = !(c.reversed && !whole_first), b_forward = !(c.reversed && whole_first);
                EXPECT_LT(a.PointAt(ev.m_a[0]).DistanceTo(a_forward ? p0 : p1), 1e-9);
                EXPECT_LT(a.PointAt(ev.m_a[1]).DistanceTo(a_forward ? p1 : p0), 1e-9);
                EXPECT_LT(b.PointAt(ev.m_b[0]).DistanceTo(b_forward ? p0 : p1), 1e-9);
                EXPECT_LT(b.PointAt(ev.m_b[1]).DistanceTo(b_forward ? p1 : p0), 1e-9);
            }
            EXPECT_EQ(overlaps, 1);
            EXPECT_EQ(points, at_seam && whole_first ? 1 : 0);
        }
    }
}

TEST(CurveCurveTest, KeptTreesGrowAndGiveSameAnswer) {
    ON_NurbsCurve circle;
    ON_Circle(ON_3dPoint(0, 0, 0), 1.0).GetNurbForm(circle);
    auto chord = line({-2, 0.5, 0}, {2, 0.5, 0});
    std::unique_ptr<Subcurve> tree(make_subcurve_root(circle, nullptr));
    ON_SimpleArray<ON_X_EVENT> x;
    EXPECT_EQ(ON_Intersect(&circle, chord.get(), x, 1e-6, 0, nullptr, nullptr, tree.get()), 2);
    EXPECT_NE(tree->m_kids[0], nullptr);
    EXPECT_EQ(ON_Intersect(&circle, chord.get(), x, 1e-6, 0, nullptr, nullptr, tree.get()), 2);
}

TEST(CurveCurveTest, BogusDomainIsLoggedAndSearchGoesOn) {
    auto a = line({0, 0, 0}, {2, 0, 0});
    auto b = line({1, -1, 0}, {1, 1, 0});
    ns_test::LogCapture log;
    ON_SimpleArray<ON_X_EVENT> x;
    ON_Interval backwards(1, 0);
    EXPECT_EQ(ON_Intersect(a.get(), b.get(), x, 0, 0, &backwards), 1);
    EXPECT_NE(log.text().find("Bogus curveA_domain passed in"), std::string::npos);
}

}  // namespace

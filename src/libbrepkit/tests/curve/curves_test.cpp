// Line, polyline, arc and poly curves, the curve base's evaluations and the curve array.
#include <brepkit/brepkit.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "bk_test_util.h"

namespace {
// Exercises the curve classes with small shapes whose points, derivatives and domains can be
// worked out by hand. Lines, polylines, arcs and poly curves are evaluated, split, reversed,
// transformed and turned into NURBS form, and the results are compared with those values, with
// zero tolerance where the arithmetic is exact. Later tests cover linearity and planarity
// tolerances, matching and joining curve ends, and a Bezier curve through given points. Functions
// that hand back new curves leave them to the caller, so the tests put them into smart pointers or
// delete them. The square built here is shared by several tests.
ON_PolyCurve unit_square() {
    ON_PolyCurve pc;
    const ON_3dPoint c[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    // The poly curve takes over each new segment. EXPECT is used because ASSERT returns without a
    // value, which a function with a result does not allow.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(pc.Append(new ON_LineCurve(c[i], c[i + 1])));
    return pc;
}

std::string dump_of(const ON_Object &o) {
    ON_wString w;
    ON_TextLog log(w);
    o.Dump(log);
    // The array belongs to a temporary string, so it is copied into the result before that
    // temporary ends.
    return ON_String(w).Array();
}
}  // namespace

TEST(BkCurves, PolylineDerivativeSides) {
    ON_3dPointArray pts;
    for (ON_3dPoint p : {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, 1, 0)}) pts.Append(p);
    ON_PolylineCurve pl(pts);
    // Vertex i sits at parameter i, so three points span [0, 2].
    EXPECT_EQ(pl.Domain(), ON_Interval(0, 2));
    struct Case {
        const char *name;
        double t;
        int side;
        // At a vertex the derivative depends on the side: at t = 1 it is (1, 0, 0) from below and
        // (0, 1, 0) from above, and side 0 acts like above. At t = 2 no segment follows, so the
        // last one is used.
        ON_3dVector d1;
    } cases[] = {
        {"below the vertex", 1.0, -1, {1, 0, 0}},
        {"above the vertex", 1.0, 1, {0, 1, 0}},
        {"default side", 1.0, 0, {0, 1, 0}},
        {"the end", 2.0, 0, {0, 1, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ON_3dPoint p;
        ON_3dVector d1;
        ASSERT_TRUE(pl.Ev1Der(c.t, p, d1, c.side));
        EXPECT_EQ(d1, c.d1);
        expect_near(p, pl.m_pline.PointAt(c.t), 0.0);
    }
    ON_NurbsCurve n;
    // 1 means that the form keeps the curve's own parametrization; arcs below give 2.
    ASSERT_EQ(pl.GetNurbForm(n), 1);
    EXPECT_EQ(n.Order(), 2);
    EXPECT_EQ(n.Knot(1), 1.0);
    ON_Curve *l = nullptr, *r = nullptr;
    ASSERT_TRUE(pl.Split(1.5, l, r));
    // Takes ownership of both halves at once, so a later failed assertion does not leak them.
    std::unique_ptr<ON_Curve> lp(l), rp(r);
    // The cut at 1.5 adds the point (1, 0.5, 0) to both sides: the left part holds vertices 0 and
    // 1 plus the cut, the right part the cut plus vertex 2.
    EXPECT_EQ(static_cast<ON_PolylineCurve *>(l)->PointCount(), 3);
    EXPECT_EQ(static_cast<ON_PolylineCurve *>(r)->PointCount(), 2);
    expect_near(l->PointAtEnd(), ON_3dPoint(1, 0.5, 0), 0.0);
}

TEST(BkCurves, LineCurveDomainSplitAndForm) {
    ON_LineCurve lc(ON_3dPoint(0, 0, 0), ON_3dPoint(4, 0, 0));
    EXPECT_EQ(lc.Domain(), ON_Interval(0, 1));
    // Stretching the domain to length 2 halves the speed: 4 units of length over 2 gives the
    // derivative (2, 0, 0), and t = 0.5 lands at x = 1.
    ASSERT_TRUE(lc.SetDomain(0, 2));
    ON_3dPoint p;
    ON_3dVector d1, d2;
    ASSERT_TRUE(lc.Ev2Der(0.5, p, d1, d2));
    expect_near(p, ON_3dPoint(1, 0, 0), 0.0);
    EXPECT_EQ(d1, ON_3dVector(2, 0, 0));
    EXPECT_EQ(d2, ON_3dVector(0, 0, 0));
    EXPECT_TRUE(lc.IsLinear());
    EXPECT_FALSE(lc.IsClosed());
    ON_Curve *l = nullptr, *r = nullptr;
    ASSERT_TRUE(lc.Split(0.5, l, r));
    std::unique_ptr<ON_Curve> lp(l), rp(r);
    // A piece keeps its part of the parent's domain and does not restart at 0.
    EXPECT_EQ(r->Domain(), ON_Interval(0.5, 2));
    expect_near(r->PointAtStart(), ON_3dPoint(1, 0, 0), 0.0);
    // Built from 2d points, the curve reports dimension 2, and its NURBS form must carry that
    // over.
    ON_LineCurve two(ON_2dPoint(0, 0), ON_2dPoint(1, 1));
    EXPECT_EQ(two.Dimension(), 2);
    ON_NurbsCurve n;
    ASSERT_EQ(two.GetNurbForm(n), 1);
    EXPECT_EQ(n.Dimension(), 2);
    expect_near(n.PointAt(0.5), ON_3dPoint(0.5, 0.5, 0), 0.0);
    EXPECT_TRUE(std::unique_ptr<ON_Curve>(lc.Duplicate())->IsValid());
}

TEST(BkCurves, ArcCurveEvaluationCurvatureAndForm) {
    ON_Circle circle(ON_Plane(ON_3dPoint(1, 1, 0), ON_3dVector(0, 0, 1)), 2.0);
    ON_ArcCurve ac(circle);
    EXPECT_TRUE(ac.IsClosed());
    EXPECT_EQ(ac.Domain(), ON_Interval(0, 2 * ON_PI));
    ON_3dPoint p;
    ON_3dVector T, K;
    ASSERT_TRUE(ac.EvCurvature(1.0, p, T, K));
    // Curvature is one over the radius, here 1/2.
    EXPECT_NEAR(K.Length(), 0.5, 1e-15);
    // Towards the centre.
    EXPECT_NEAR((K / K.Length() - (circle.Center() - p) / 2.0).Length(), 0.0, 1e-14);

    ASSERT_TRUE(ac.SetDomain(0, 1));
    // On the domain [0, 1] a quarter is a quarter turn, which leads from (3, 1, 0) to (1, 3, 0).
    expect_near(ac.PointAt(0.25), ON_3dPoint(1, 3, 0), 1e-15);
    ON_NurbsCurve n;
    // 2 means the same circle with a different parametrization, since a rational quadratic does
    // not move at constant angular speed. The quarter points still agree, so the comparison below
    // uses 0.25.
    ASSERT_EQ(ac.GetNurbForm(n), 2);
    EXPECT_EQ(n.Domain(), ON_Interval(0, 1));
    expect_near(n.PointAt(0.25), ON_3dPoint(1, 3, 0), 1e-15);

    ON_Curve *l = nullptr, *r = nullptr;
    ASSERT_TRUE(ac.Split(0.5, l, r));
    std::unique_ptr<ON_Curve> lp(l), rp(r);
    expect_near(l->PointAtEnd(), ON_3dPoint(-1, 1, 0), 1e-14);
    // The right half keeps the domain [0.5, 1], so both curves can be compared at the same
    // parameter.
    expect_near(r->PointAt(0.75), ac.PointAt(0.75), 1e-14);
    EXPECT_FALSE(l->IsClosed());
}

TEST(BkCurves, PolyCurveOfTheUnitSquare) {
    ON_PolyCurve pc = unit_square();
    EXPECT_EQ(pc.Domain(), ON_Interval(0, 4));
    EXPECT_TRUE(pc.IsClosed());
    EXPECT_TRUE(pc.IsValid());
    ON_NurbsCurve n;
    ASSERT_EQ(pc.GetNurbForm(n), 1);
    EXPECT_EQ(n.Order(), 2);
    // Four lines that share their joints need 4 + 1 control points. At order 2 that makes 5 + 2 -
    // 2 = 5 knots, one for each joint or end.
    EXPECT_EQ(n.CVCount(), 5);
    EXPECT_EQ(std::vector<double>(n.m_knot, n.m_knot + n.KnotCount()), (std::vector<double>{0, 1, 2, 3, 4}));
    ON_BezierCurve b;
    ON_NurbsCurve line;
    ASSERT_EQ(ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)).GetNurbForm(line), 1);
    // A single line has one span, index 0, so span 1 does not exist.
    EXPECT_FALSE(line.ConvertSpanToBezier(1, b));

    ON_3dPoint p;
    ON_3dVector d1;
    // t = 2 is the joint at (1, 1, 0): side -1 evaluates the segment going up, side 1 the one
    // going left.
    ASSERT_TRUE(pc.Ev1Der(2.0, p, d1, -1));
    EXPECT_EQ(d1, ON_3dVector(0, 1, 0));
    ASSERT_TRUE(pc.Ev1Der(2.0, p, d1, 1));
    EXPECT_EQ(d1, ON_3dVector(-1, 0, 0));
    expect_near(pc.PointAt(2.5), ON_3dPoint(0.5, 1, 0), 0.0);
    // A joint belongs to the segment that starts there unless the side asks for the one before it.
    EXPECT_EQ(pc.SegmentIndex(2.0), 2);
    EXPECT_EQ(pc.SegmentIndex(2.0, -1), 1);
    EXPECT_EQ(pc.SegmentCurve(4), nullptr);
    EXPECT_FALSE(pc.SegmentDomain(-1).IsValid());
    // Every point lies on one line? No: the square encloses area.
    EXPECT_FALSE(pc.IsLinear());

    ON_Curve *l = nullptr, *r = nullptr;
    ASSERT_TRUE(pc.Split(1.5, l, r));
    std::unique_ptr<ON_Curve> lp(l), rp(r);
    // The cut falls inside segment 1, which is shared out: one whole segment and a half on the
    // left, a half and two whole ones on the right.
    EXPECT_EQ(static_cast<ON_PolyCurve *>(l)->Count(), 2);
    EXPECT_EQ(static_cast<ON_PolyCurve *>(r)->Count(), 3);
    expect_near(r->PointAtStart(), ON_3dPoint(1, 0.5, 0), 0.0);
    EXPECT_EQ(r->Domain(), ON_Interval(1.5, 4));

    // Reversing a copy leaves the original for comparison.
    ON_PolyCurve rev = pc;
    ASSERT_TRUE(rev.Reverse());
    // Reversal negates the domain, so the reversed curve at -t is the original at t.
    EXPECT_EQ(rev.Domain(), ON_Interval(-4, 0));
    expect_near(rev.PointAt(-0.5), pc.PointAt(0.5), 0.0);
    // Searching backwards from position 0 can match just at the start, so this tests for a prefix.
    EXPECT_EQ(dump_of(pc).rfind("ON_PolyCurve", 0), 0u);
}

TEST(BkCurves, PolyCurveFormJoinsLinesAndArcs) {
    // A slot: a line, a half circle, a line back, raised to one rational quadratic.
    ON_PolyCurve pc;
    ASSERT_TRUE(pc.Append(new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0))));
    // The arc is given by start, interior point and end, which puts its centre at (2, 1, 0) with
    // radius 1.
    ON_Arc half(ON_3dPoint(2, 0, 0), ON_3dPoint(3, 1, 0), ON_3dPoint(2, 2, 0));
    ASSERT_TRUE(pc.Append(new ON_ArcCurve(half)));
    ASSERT_TRUE(pc.Append(new ON_LineCurve(ON_3dPoint(2, 2, 0), ON_3dPoint(0, 2, 0))));
    ON_NurbsCurve n;
    ASSERT_EQ(pc.GetNurbForm(n), 2);
    // The arc needs order 3 and weights, so the straight pieces are raised to match it.
    EXPECT_EQ(n.Order(), 3);
    EXPECT_TRUE(n.IsRational());
    EXPECT_EQ(n.Domain(), pc.Domain());
    expect_near(n.PointAtStart(), ON_3dPoint(0, 0, 0), 1e-15);
    expect_near(n.PointAtEnd(), ON_3dPoint(0, 2, 0), 1e-15);
    for (int k = 0; k <= 40; ++k) {
        double t = pc.Domain().ParameterAt(k / 40.0);
        ON_3dPoint p = n.PointAt(t);
        // The domains agree, so the poly curve can tell which piece a sample of the form should
        // lie on: the circle for segment 1, y = 0 or y = 2 for the lines.
        int seg = pc.SegmentIndex(t);
        SCOPED_TRACE(k);
        if (seg == 1)
            EXPECT_NEAR(p.DistanceTo(ON_3dPoint(2, 1, 0)), 1.0, 1e-12);
        else
            EXPECT_NEAR(p.y, seg == 0 ? 0.0 : 2.0, 1e-12);
    }
    // The line pieces keep their parametrization.
    expect_near(n.PointAt(0.5), ON_3dPoint(1, 0, 0), 1e-14);
}

TEST(BkCurves, LinearAndClosedTests) {
    // A closed loop whose points all lie on one line is linear; a bent one is not.
    ON_PolyCurve there_and_back;
    there_and_back.Append(new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0)));
    there_and_back.Append(new ON_LineCurve(ON_3dPoint(2, 0, 0), ON_3dPoint(0, 0, 0)));
    EXPECT_TRUE(there_and_back.IsClosed());
    EXPECT_TRUE(there_and_back.IsLinear(ON_ZERO_TOLERANCE));

    // One quadratic span with three control points. The middle one stands 1e-6 off the chord,
    // between the two tolerances tried.
    ON_NurbsCurve straight(3, false, 3, 3);
    straight.MakeClampedUniformKnotVector(1.0);
    straight.SetCV(0, ON_3dPoint(0, 0, 0));
    straight.SetCV(1, ON_3dPoint(1, 1e-6, 0));
    straight.SetCV(2, ON_3dPoint(2, 0, 0));
    EXPECT_TRUE(straight.IsLinear(1e-5));
    EXPECT_FALSE(straight.IsLinear(1e-7));
    // Points on the chord's line but out of order fold back: not linear.
    straight.SetCV(1, ON_3dPoint(3, 0, 0));
    EXPECT_FALSE(straight.IsLinear(1e-5));
    // Even a tolerance as large as the radius does not make a closed circle linear.
    EXPECT_FALSE(ON_ArcCurve(ON_Circle(ON_Plane::World_xy, 1.0)).IsLinear(1.0));
}

TEST(BkCurves, PolyCurveLinearWithinTheTolerance) {
    // A line and a parabola arc after it, its middle control point h off their common line: the
    // chain is linear within tol exactly where h is, far from the origin too, and its points
    // stray by h/2 at most.
    struct Case {
        const char *name;
        double h, tol, offset;
        bool linear;
    };
    // In the second case the curve itself strays by h/2 = 1e-5, no more than the tolerance, yet
    // the answer is no: the distance of the control point decides.
    const Case cases[] = {
        {"bent by less than the tolerance", 0.9e-5, 1e-5, 0.0, true},
        {"bent by twice the tolerance", 2e-5, 1e-5, 0.0, false},
        {"plainly bent", 2e-4, 1e-5, 0.0, false},
        {"bent by less than the zero tolerance, far out", 0.9 * ON_ZERO_TOLERANCE, ON_ZERO_TOLERANCE, 1000.0, true},
        {"plainly bent at the zero tolerance, far out", 100 * ON_ZERO_TOLERANCE, ON_ZERO_TOLERANCE, 1000.0, false},
        {"straight, far out", 0.0, ON_ZERO_TOLERANCE, 1000.0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Moves the whole chain away from the origin, where coordinates near 1000 are rounded in
        // steps of about 1e-13 and could upset a test as tight as the zero tolerance.
        const ON_3dVector o(c.offset, c.offset, 0.0);
        ON_NurbsCurve arc(3, false, 3, 3);
        arc.MakeClampedUniformKnotVector(1.0);
        arc.SetCV(0, ON_3dPoint(1, 0, 0) + o);
        arc.SetCV(1, ON_3dPoint(2, c.h, 0) + o);
        arc.SetCV(2, ON_3dPoint(3, 0, 0) + o);
        ON_PolyCurve pc;
        ASSERT_TRUE(pc.Append(new ON_LineCurve(ON_3dPoint(0, 0, 0) + o, ON_3dPoint(1, 0, 0) + o)));
        // The poly curve deletes its segments, so it receives a heap copy and not the local curve.
        ASSERT_TRUE(pc.Append(arc.Duplicate()));
        EXPECT_EQ(pc.IsLinear(c.tol), c.linear);
    }
}

TEST(BkCurves, ClassIdsDumpsAndArrays) {
    // This curve and the polyline stay empty; class ids and dumps have to work without geometry.
    ON_NurbsCurve n;
    ON_LineCurve l(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0));
    ON_PolylineCurve pl;
    ON_ArcCurve a(ON_Circle(ON_Plane::World_xy, 1.0));
    ON_PolyCurve pc = unit_square();
    struct Case {
        const ON_Curve *curve;
        const char *name;
    } cases[] = {{&n, "ON_NurbsCurve"}, {&l, "ON_LineCurve"}, {&pl, "ON_PolylineCurve"}, {&a, "ON_ArcCurve"}, {&pc, "ON_PolyCurve"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.curve->ClassId()->ClassName(), c.name);
        EXPECT_TRUE(c.curve->IsKindOf(&ON_Curve::m_ON_Curve_class_id));
        EXPECT_EQ(c.curve->ObjectType(), ON::curve_object);
        EXPECT_EQ(dump_of(*c.curve).rfind(c.name, 0), 0u);
    }
    // Cast goes by the run-time class, so a line curve is not taken for a NURBS curve, while a
    // cast to its own class returns the same address.
    EXPECT_EQ(ON_NurbsCurve::Cast(&l), nullptr);
    EXPECT_EQ(ON_LineCurve::Cast(static_cast<ON_Object *>(&l)), &l);
    EXPECT_EQ(ON_PolyCurve::Cast(static_cast<const ON_Object *>(&pc)), &pc);

    ON_BoundingBox box = pc.BoundingBox();
    expect_near(box.m_max, ON_3dPoint(1, 1, 0), 0.0);
    ON_CurveArray arr;
    // The array deletes the curves it holds, so it gets copies of the local ones.
    arr.Append(l.Duplicate());
    arr.Append(a.Duplicate());
    ON_BoundingBox ab;
    ASSERT_TRUE(arr.GetBoundingBox(ab));
    expect_near(ab.m_min, ON_3dPoint(-1, -1, 0), 1e-15);

    ON_X_EVENT e;
    EXPECT_EQ(e.m_type, ON_X_EVENT::no_x_event);
    EXPECT_TRUE(e.m_A[0].IsUnset());
    e.m_type = ON_X_EVENT::ccx_overlap;
    EXPECT_TRUE(e.IsOverlapEvent());
    ON_wString w;
    ON_TextLog log(w);
    e.Dump(log);
    EXPECT_EQ(std::string(ON_String(w).Array()).rfind("ON_X_EVENT: ccx_overlap", 0), 0u);
}

TEST(BkCurves, TransformsMoveCurves) {
    ON_Xform move = ON_Xform::TranslationTransformation(1, 2, 3);
    ON_NurbsCurve n;
    ON_Circle(ON_Plane::World_xy, 1.0).GetNurbForm(n);
    ASSERT_TRUE(n.Transform(move));
    // The unit circle starts at (1, 0, 0), and the move by (1, 2, 3) takes that to (2, 2, 3).
    expect_near(n.PointAtStart(), ON_3dPoint(2, 2, 3), 1e-15);
    ON_ArcCurve a(ON_Arc(ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0), ON_3dPoint(-1, 0, 0)));
    // Mirrors in the plane x = 0: the start changes sign in x, while the middle of the arc lies on
    // the plane and stays.
    ON_Xform mirror = ON_Xform::MirrorTransformation(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0));
    ASSERT_TRUE(a.Transform(mirror));
    expect_near(a.PointAtStart(), ON_3dPoint(-1, 0, 0), 1e-15);
    expect_near(a.PointAt(a.Domain().Mid()), ON_3dPoint(0, 1, 0), 1e-15);
    ON_Xform stretch;
    stretch.Scale(2, 1, 1);
    // Scaling x alone would turn the arc into an ellipse, which an arc curve cannot represent.
    EXPECT_FALSE(a.Transform(stretch));
    ON_PolyCurve pc = unit_square();
    ASSERT_TRUE(pc.Translate(ON_3dVector(0, 0, 5)));
    expect_near(pc.PointAt(1.0), ON_3dPoint(1, 0, 5), 0.0);
}

TEST(BkCurves, ForceMatchThenJoin) {
    // Two NURBS curves with a small gap: matched to the midpoint, then joined with zero tolerance.
    ON_NurbsCurve a, b;
    ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)).GetNurbForm(a);
    ON_ArcCurve(ON_Arc(ON_3dPoint(1, 0.002, 0), ON_3dPoint(2, 1, 0), ON_3dPoint(1, 2, 0))).GetNurbForm(b);
    // Joins the end of the first curve (1) to the start of the second (0). The gap from y = 0 to y
    // = 0.002 closes at y = 0.001.
    ASSERT_TRUE(ON_ForceMatchCurveEnds(a, 1, b, 0));
    expect_near(a.PointAtEnd(), ON_3dPoint(1, 0.001, 0), 1e-15);
    expect_near(b.PointAtStart(), ON_3dPoint(1, 0.001, 0), 1e-15);
    ON_SimpleArray<const ON_Curve *> in;
    in.Append(&a);
    in.Append(&b);
    ON_SimpleArray<ON_Curve *> out;
    // With zero tolerance the join succeeds only if matching made the two ends exactly equal.
    ASSERT_EQ(ON_JoinCurves(in, out, 0.0, 0.0, false, false), 1);
    std::unique_ptr<ON_Curve> joined(out[0]);
    expect_near(joined->PointAtStart(), ON_3dPoint(0, 0, 0), 1e-15);
    expect_near(joined->PointAtEnd(), ON_3dPoint(1, 2, 0), 1e-12);
    // A curve that cannot move its ends refuses, and nothing moves.
    ON_ArcCurve circle(ON_Circle(ON_Plane::World_xy, 1.0));
    // A copy, so that the refused match can be checked against the unmoved original.
    ON_NurbsCurve c = a;
    EXPECT_FALSE(ON_ForceMatchCurveEnds(c, 1, circle, 0));
    expect_near(c.PointAtEnd(), a.PointAtEnd(), 0.0);
}

TEST(BkCurves, JoinChainsInAnyOrderAndDirection) {
    ON_LineCurve l0(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0));
    ON_LineCurve l1(ON_3dPoint(2, 0, 0), ON_3dPoint(1, 0, 0));  // runs backwards
    ON_LineCurve l2(ON_3dPoint(-1, 0, 0), ON_3dPoint(0, 0, 0));  // joins at the start
    ON_LineCurve far(ON_3dPoint(5, 5, 0), ON_3dPoint(6, 5, 0));
    ON_SimpleArray<const ON_Curve *> in;
    const ON_Curve *inputs[] = {&l0, &l1, nullptr, &l2, &far};
    for (const ON_Curve *c : inputs) in.Append(c);
    struct Case {
        const char *name;
        bool preserve;
        int count;
    } cases[] = {{"reversing allowed", false, 2}, {"direction kept", true, 3}};
    for (const auto &cs : cases) {
        SCOPED_TRACE(cs.name);
        ON_SimpleArray<ON_Curve *> out;
        ON_SimpleArray<int> key;
        ASSERT_EQ(ON_JoinCurves(in, out, 1e-9, 0.0, false, cs.preserve, &key), cs.count);
        // The key holds the index of the output curve for each input; the null input has none.
        EXPECT_EQ(key[2], -1);
        // This pair joins in both cases, because one line ends where the other starts.
        EXPECT_EQ(key[0], key[3]);
        EXPECT_EQ(key[4], cs.count - 1);
        if (!cs.preserve) {
            EXPECT_EQ(key[0], key[1]);
            expect_near(out[0]->PointAtStart(), ON_3dPoint(-1, 0, 0), 0.0);
            expect_near(out[0]->PointAtEnd(), ON_3dPoint(2, 0, 0), 0.0);
            // Three lines, each with a domain of length 1, add up to 3.
            EXPECT_EQ(out[0]->Domain().Length(), 3.0);
        }
        // The joined curves belong to the caller.
        for (ON_Curve *c : out) delete c;
    }
}

TEST(BkBezierLoft, PassesThroughThePoints) {
    ON_3dPointArray pts;
    for (int i = 0; i <= 6; ++i) {
        // Seven points along half a turn of a rising helix, spaced evenly in angle.
        double a = i * ON_PI / 6.0;
        pts.Append(ON_3dPoint(std::cos(a), std::sin(a), 0.1 * i));
    }
    ON_BezierCurve b;
    ASSERT_TRUE(b.Loft(pts));
    // Interpolating seven points takes seven control points, hence order 7.
    EXPECT_EQ(b.Order(), 7);
    // The points are met at evenly spaced parameters, point i at i/6.
    for (int i = 0; i <= 6; ++i) expect_near(b.PointAt(i / 6.0), pts[i], 1e-12);
    ON_3dPointArray one;
    one.Append(ON_3dPoint(1, 1, 1));
    EXPECT_FALSE(b.Loft(one));
}

TEST(BkCurves, PlanarityOfCurves) {
    // A tilted circle: the plane holds its centre and has its normal.
    const ON_3dVector n = ON_3dVector(1, 1, 1).UnitVector();
    ON_ArcCurve circle(ON_Circle(ON_Plane(ON_3dPoint(1, 2, 3), n), 2));
    ON_Plane plane;
    ASSERT_TRUE(circle.IsPlanar(&plane, 1e-9));
    // The normal may come out pointing either way, so its sign is ignored.
    EXPECT_NEAR(std::fabs(plane.Normal() * n), 1.0, 1e-9);
    EXPECT_NEAR(plane.DistanceTo(ON_3dPoint(1, 2, 3)), 0.0, 1e-9);
    // A line lies in a plane through it.
    ON_LineCurve line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 0));
    ASSERT_TRUE(line.IsPlanar(&plane, 1e-9));
    // Many planes contain a line, so the check is that the normal is perpendicular to it.
    EXPECT_NEAR(plane.Normal() * ON_3dVector(1, 2, 0), 0.0, 1e-9);
    // A bent polyline is planar only within a tolerance that covers its bend.
    ON_3dPointArray pts;
    for (const ON_3dPoint &p : {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, 1, 0), ON_3dPoint(0, 1, 0.1)})
        pts.Append(p);
    ON_PolylineCurve bent(pts);
    // The first three points lie in z = 0 and the fourth is 0.1 above it. The plane pointer may be
    // null when just the answer is wanted.
    EXPECT_FALSE(bent.IsPlanar(nullptr, 0.01));
    EXPECT_TRUE(bent.IsPlanar(nullptr, 0.1));
}

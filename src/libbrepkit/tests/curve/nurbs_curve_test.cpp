// NURBS and Bézier curves: knots, evaluation, knot insertion, split and trim, Bézier spans,
// conic forms.
#include <brepkit/brepkit.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bk_test_util.h"

namespace {
// Copies the raw knot array into a vector, so that EXPECT_EQ compares length and values together
// and prints both on failure.
std::vector<double> knots_of(const ON_NurbsCurve &c) {
    return std::vector<double>(c.m_knot, c.m_knot + c.KnotCount());
}

// The cubic with control points in a zigzag and the given knots (clamped, 3 + n knots).
ON_NurbsCurve cubic(const std::vector<double> &knots, bool rational) {
    // An order 4 curve with n control points has 4 + n − 2 = n + 2 knots, so a list of eight knots
    // gives six control points.
    const int n = static_cast<int>(knots.size()) - 2;
    ON_NurbsCurve c(3, rational, 4, n);
    for (int i = 0; i < c.KnotCount(); ++i) c.SetKnot(i, knots[static_cast<size_t>(i)]);
    for (int i = 0; i < n; ++i) {
        // The weights cycle through 1, 1.5 and 2, so neighbouring control points differ in weight
        // and a mistake in the rational formulas shows up.
        const double w = rational ? 1.0 + 0.5 * (i % 3) : 1.0;
        // The coordinates are multiplied by w because the 4D form is homogeneous. For i = 4, w =
        // 1.5 and the stored point (6, −1.5, 6, 1.5) stands for (4, −1, 4), the same place as in
        // the non-rational variant.
        c.SetCV(i, ON_4dPoint(w * i, w * ((i % 2) ? 2.0 : -1.0), w * 0.25 * i * i, w));
    }
    return c;
}

// The parabola through (0, 1, 0) of 12.225's form: knots 0, 0, 1, 1.
ON_NurbsCurve parabola() {
    std::unique_ptr<ON_NurbsCurve> c(ON_NurbsCurve::New(3, false, 3, 3));
    // ASSERT_ macros work only in functions returning void, so a helper that returns a curve has
    // to use EXPECT_.
    EXPECT_NE(c, nullptr);
    for (int i = 0; i < 4; ++i) c->SetKnot(i, i < 2 ? 0.0 : 1.0);
    c->SetCV(0, ON_3dPoint(1, 0, 0));
    c->SetCV(1, ON_3dPoint(0, 2, 0));
    c->SetCV(2, ON_3dPoint(-1, 0, 0));
    // Returns a copy made before the unique_ptr deletes the heap curve.
    return *c;
}
}  // namespace

TEST(BkNurbsCurve, KnotConventionAndDomain) {
    std::unique_ptr<ON_NurbsCurve> c(ON_NurbsCurve::New(3, false, 3, 3));
    ASSERT_NE(c, nullptr);
    // The count is order + control points − 2 = 3 + 3 − 2 = 4: there is no extra knot at either
    // end.
    EXPECT_EQ(c->KnotCount(), 4);
    ON_NurbsCurve p = parabola();
    ASSERT_TRUE(p.IsValid());
    EXPECT_EQ(p.Domain(), ON_Interval(0, 1));
    EXPECT_EQ(p.ObjectType(), ON::curve_object);
    // At 0.5 the Bernstein weights are 0.25, 0.5 and 0.25, so y = 0.5·2 = 1 and the two x terms
    // cancel.
    expect_near(p.PointAt(0.5), ON_3dPoint(0, 1, 0), 1e-15);
    expect_near(p.PointAtStart(), ON_3dPoint(1, 0, 0), 0.0);
    expect_near(p.PointAtEnd(), ON_3dPoint(-1, 0, 0), 0.0);

    ON_NurbsCurve u(3, false, 3, 4);
    // Order 3 with 4 points has 5 knots: two equal at each end and one between, spaced by the
    // argument. The domain is therefore as long as the number of spans times the spacing, here
    // 2·1.
    ASSERT_TRUE(u.MakeClampedUniformKnotVector(1.0));
    EXPECT_EQ(knots_of(u), (std::vector<double>{0, 0, 1, 2, 2}));
    EXPECT_EQ(u.Domain(), ON_Interval(0, 2));
    EXPECT_EQ(u.SpanCount(), 2);
    ON_NurbsCurve u4(3, false, 4, 6);
    // With order 4 each end knot is tripled. Six points leave 8 − 6 = 2 interior knots, 0.5 and 1,
    // and the end lies at 3·0.5 = 1.5.
    ASSERT_TRUE(u4.MakeClampedUniformKnotVector(0.5));
    EXPECT_EQ(knots_of(u4), (std::vector<double>{0, 0, 0, 0.5, 1, 1.5, 1.5, 1.5}));
    // A spacing of zero would collapse the domain, so it is refused.
    EXPECT_FALSE(u4.MakeClampedUniformKnotVector(0.0));

    // New reports bad sizes by returning null: an order below 2, fewer control points than the
    // order, or dimension 0.
    EXPECT_EQ(ON_NurbsCurve::New(3, false, 1, 3), nullptr);
    EXPECT_EQ(ON_NurbsCurve::New(3, false, 4, 3), nullptr);
    EXPECT_EQ(ON_NurbsCurve::New(0, false, 2, 3), nullptr);
}

TEST(BkNurbsCurve, IndicesOutOfRangeFail) {
    ON_NurbsCurve p = parabola();
    ON_3dPoint q;
    ON_4dPoint h;
    // Three control points make 0 to 2 the valid indices; reading outside them gives null or false
    // instead of touching memory past the array.
    EXPECT_EQ(p.CV(3), nullptr);
    EXPECT_EQ(p.CV(-1), nullptr);
    EXPECT_FALSE(p.GetCV(3, q));
    EXPECT_FALSE(p.GetCV(-1, h));
    EXPECT_FALSE(p.SetCV(3, ON_3dPoint(1, 1, 1)));
    EXPECT_FALSE(p.SetWeight(7, 2.0));
    // The parabola has four knots, so 4 is the first index past the end. Reading it yields
    // ON_UNSET_VALUE, which callers can tell from a real knot.
    EXPECT_FALSE(p.SetKnot(4, 1.0));
    EXPECT_EQ(p.Knot(4), ON_UNSET_VALUE);
    EXPECT_EQ(p.Knot(-1), ON_UNSET_VALUE);
    EXPECT_FALSE(p.SetKnot(0, std::nan("")));
    // Evaluation divides by the weight, so a weight of zero is rejected.
    EXPECT_FALSE(p.SetWeight(0, 0.0));
    ON_3dPoint pt;
    // Only non-finite parameters fail. A finite parameter outside the domain still evaluates on
    // the extended end span, as the kink test below expects.
    EXPECT_FALSE(p.EvPoint(std::nan(""), pt));
    EXPECT_FALSE(p.EvPoint(INFINITY, pt));
    EXPECT_TRUE(p.PointAt(std::nan("")).IsUnset());
    ON_BezierCurve bez;
    // Three points of order 3 give 3 − 3 + 1 = 1 span, so only index 0 converts.
    EXPECT_FALSE(p.ConvertSpanToBezier(1, bez));
    EXPECT_FALSE(p.ConvertSpanToBezier(-1, bez));
    EXPECT_TRUE(p.ConvertSpanToBezier(0, bez));
}

TEST(BkNurbsCurve, RationalPointsAndWeights) {
    ON_NurbsCurve c = parabola();
    ASSERT_TRUE(c.MakeRational());
    // The 4D point is stored as given: (w·P, w).
    ASSERT_TRUE(c.SetCV(1, ON_4dPoint(0, 6, 0, 2)));
    ON_4dPoint h;
    ASSERT_TRUE(c.GetCV(1, h));
    EXPECT_EQ(h, ON_4dPoint(0, 6, 0, 2));
    ON_3dPoint e;
    ASSERT_TRUE(c.GetCV(1, e));
    // Reading into a 3D point divides by the weight: 6 / 2 = 3.
    EXPECT_EQ(e, ON_3dPoint(0, 3, 0));
    // SetWeight changes the weight alone.
    ASSERT_TRUE(c.SetWeight(1, 4.0));
    ASSERT_TRUE(c.GetCV(1, h));
    // The stored y stays 6, so the Euclidean point moves from y = 3 to 6 / 4 = 1.5. Code that
    // wants the point to stay put must rescale the coordinates as well.
    EXPECT_EQ(h, ON_4dPoint(0, 6, 0, 4));
    // A 3D point on a rational curve gets weight 1.
    ASSERT_TRUE(c.SetCV(1, ON_3dPoint(0, 2, 0)));
    EXPECT_EQ(c.Weight(1), 1.0);
    // The weights are 1, 1, 1 again, so they can be dropped without changing the shape, and the
    // original parabola is back.
    ASSERT_TRUE(c.MakeNonRational());
    EXPECT_FALSE(c.IsRational());
    expect_near(c.PointAt(0.5), ON_3dPoint(0, 1, 0), 1e-15);
    // Unequal weights keep the curve rational.
    c.SetWeight(0, 2.0);
    // The weights are now 2, 1, 1. The result relies on SetWeight having turned the non-rational
    // curve rational again.
    EXPECT_FALSE(c.MakeNonRational());
}

TEST(BkNurbsCurve, DerivativesMatchCentralDifferences) {
    struct Case {
        const char *name;
        bool rational;
    } cases[] = {{"non-rational", false}, {"rational", true}};
    for (const auto &cs : cases) {
        SCOPED_TRACE(cs.name);
        // Two interior knots.
        ON_NurbsCurve c = cubic({0, 0, 0, 0.3, 0.7, 1, 1, 1}, cs.rational);
        ASSERT_TRUE(c.IsValid());
        // The step balances two errors: truncation falls with h², about 1e-10, while rounding
        // grows as 1e-16 / h, about 1e-11. Both stay well below the relative bound of 1e-6.
        const double h = 1e-5;
        // One parameter lies in each span, [0, 0.3], [0.3, 0.7] and [0.7, 1], far enough from the
        // knots that t ± h stays in the same polynomial piece.
        for (double t : {0.1, 0.45, 0.8}) {
            ON_3dPoint p, pm, pp;
            ON_3dVector d1, d2, d1m, d1p, unused;
            ASSERT_TRUE(c.Ev2Der(t, p, d1, d2));
            ASSERT_TRUE(c.Ev1Der(t - h, pm, d1m));
            ASSERT_TRUE(c.Ev1Der(t + h, pp, d1p));
            // The second derivative comes from differencing first derivatives. Differencing points
            // twice would divide rounding errors by h² = 1e-10 and use up the tolerance.
            ON_3dVector fd1 = (pp - pm) / (2 * h), fd2 = (d1p - d1m) / (2 * h);
            EXPECT_LE((fd1 - d1).Length(), 1e-6 * d1.Length());
            EXPECT_LE((fd2 - d2).Length(), 1e-6 * d2.Length());
        }
    }
}

TEST(BkNurbsCurve, SidesAtAKinkAndOutsideTheDomain) {
    // Order 2 through (0,0,0), (1,0,0), (1,1,0): the kink at knot 1.
    ON_NurbsCurve c(3, false, 2, 3);
    // Order 2 with three points has three knots, 0, 1, 2. Both spans have length 1, so the
    // derivative on each equals the leg between its two points.
    for (int i = 0; i < 3; ++i) c.SetKnot(i, i);
    c.SetCV(0, ON_3dPoint(0, 0, 0));
    c.SetCV(1, ON_3dPoint(1, 0, 0));
    c.SetCV(2, ON_3dPoint(1, 1, 0));
    struct Case {
        const char *name;
        double t;
        int side;
        ON_3dVector d1;
    } cases[] = {
        {"below the knot", 1.0, -1, {1, 0, 0}},
        {"above the knot", 1.0, 1, {0, 1, 0}},
        {"default side at the knot", 1.0, 0, {0, 1, 0}},
        {"domain end", 2.0, 0, {0, 1, 0}},
        {"domain start from below", 0.0, -1, {1, 0, 0}},
        {"before the domain", -1.0, 0, {1, 0, 0}},
        {"past the domain", 3.0, 1, {0, 1, 0}},
    };
    for (const auto &cs : cases) {
        SCOPED_TRACE(cs.name);
        ON_3dPoint p;
        ON_3dVector d1;
        // A negative side takes the span below a knot, while zero or a positive side takes the one
        // above. At or beyond the domain's ends the nearest span is used whatever the side.
        ASSERT_TRUE(c.Ev1Der(cs.t, p, d1, cs.side));
        // Exact comparison works because the knots and points are small integers.
        EXPECT_EQ(d1, cs.d1);
    }
    // The end spans extend outside the domain.
    expect_near(c.PointAt(-1.0), ON_3dPoint(-1, 0, 0), 0.0);
    // The last leg passes (1, 1, 0) at t = 2 with derivative (0, 1, 0), so one unit further on it
    // reaches (1, 2, 0).
    expect_near(c.PointAt(3.0), ON_3dPoint(1, 2, 0), 0.0);
}

TEST(BkNurbsCurve, KnotInsertionKeepsTheCurve) {
    ON_NurbsCurve c = cubic({0, 0, 0, 1, 1, 1}, false);
    ON_NurbsCurve k = c;
    ASSERT_TRUE(k.InsertKnot(0.5, 1));
    EXPECT_EQ(knots_of(k), (std::vector<double>{0, 0, 0, 0.5, 1, 1, 1}));
    EXPECT_EQ(k.CVCount(), 5);
    // Points are compared at equal parameters, so the test requires the parametrisation to survive
    // as well as the shape.
    for (int i = 0; i <= 20; ++i) expect_near(k.PointAt(i / 20.0), c.PointAt(i / 20.0), 1e-12);

    ON_NurbsCurve r = cubic({0, 0, 0, 0.3, 0.7, 1, 1, 1}, true);
    ON_NurbsCurve rk = r;
    ASSERT_TRUE(rk.InsertKnot(0.3, 3));  // raises the existing knot to full multiplicity
    // The second argument of InsertKnot is the multiplicity to reach, not the number to add. The
    // knot 0.3 is there once, so two copies go in and the six points become eight.
    EXPECT_EQ(rk.CVCount(), r.CVCount() + 2);
    for (int i = 0; i <= 20; ++i) expect_near(rk.PointAt(i / 20.0), r.PointAt(i / 20.0), 1e-12);
    EXPECT_FALSE(rk.InsertKnot(0.0, 1));  // at the domain's end
    EXPECT_FALSE(rk.InsertKnot(2.0, 1));  // outside
    EXPECT_FALSE(rk.InsertKnot(0.5, 4));  // above the degree
}

TEST(BkNurbsCurve, SplitTrimAndReverse) {
    ON_NurbsCurve c = cubic({0, 0, 0, 0.3, 0.7, 1, 1, 1}, true);
    // Null pointers ask Split to allocate the pieces; the caller then owns them, hence the
    // unique_ptr pair below.
    ON_Curve *left = nullptr, *right = nullptr;
    ASSERT_TRUE(c.Split(0.5, left, right));
    std::unique_ptr<ON_Curve> l(left), r(right);
    // Both pieces keep the parent's parameters, so they can be compared with it without any
    // remapping.
    EXPECT_EQ(l->Domain(), ON_Interval(0, 0.5));
    EXPECT_EQ(r->Domain(), ON_Interval(0.5, 1));
    for (int i = 0; i <= 10; ++i) {
        expect_near(l->PointAt(0.05 * i), c.PointAt(0.05 * i), 1e-12);
        expect_near(r->PointAt(0.5 + 0.05 * i), c.PointAt(0.5 + 0.05 * i), 1e-12);
    }
    ON_Curve *again = nullptr;
    ON_LineCurve wrong_type;
    ON_Curve *wrong = &wrong_type;
    // An output that already points to a curve of another type makes Split fail. The line curve
    // lives on the stack, so it must not be deleted or replaced, and the null output has to stay
    // null.
    EXPECT_FALSE(c.Split(0.5, again, wrong));
    EXPECT_FALSE(c.Split(0.0, again, again));
    EXPECT_FALSE(c.Split(1.0, again, again));
    EXPECT_EQ(again, nullptr);

    ON_NurbsCurve t = c;
    ASSERT_TRUE(t.Trim(ON_Interval(0.2, 0.9)));
    EXPECT_EQ(t.Domain(), ON_Interval(0.2, 0.9));
    for (double s : {0.2, 0.35, 0.7, 0.9}) expect_near(t.PointAt(s), c.PointAt(s), 1e-12);
    // The domain is [0.2, 0.9] after the first trim, so an interval starting at 0 reaches outside
    // it.
    EXPECT_FALSE(t.Trim(ON_Interval(0.0, 0.5)));
    EXPECT_FALSE(t.Trim(ON_Interval(0.6, 0.4)));

    ON_NurbsCurve rev = c;
    ASSERT_TRUE(rev.Reverse());
    // Reversal maps t to −t instead of keeping the domain, so the point at s moves to −s.
    EXPECT_EQ(rev.Domain(), ON_Interval(-1, 0));
    for (double s : {0.0, 0.3, 0.65, 1.0}) expect_near(rev.PointAt(-s), c.PointAt(s), 1e-14);

    ON_NurbsCurve d = c;
    ASSERT_TRUE(d.SetDomain(10, 20));
    // SetDomain rescales the knots linearly: 15 is halfway through [10, 20], as 0.5 is through [0,
    // 1].
    expect_near(d.PointAt(15), c.PointAt(0.5), 1e-14);
    EXPECT_FALSE(d.SetDomain(1, 1));
}

TEST(BkNurbsCurve, BezierSpansAndDegreeElevation) {
    ON_NurbsCurve c = cubic({0, 0, 0, 0.3, 0.3, 1, 1, 1}, true);
    // Spans: [0, 0.3], empty [0.3, 0.3], [0.3, 1].
    EXPECT_EQ(c.SpanCount(), 2);
    ON_BezierCurve b;
    ASSERT_TRUE(c.ConvertSpanToBezier(0, b));
    // The Bézier piece runs over [0, 1], so s corresponds to 0.3·s on the curve; s = 0.4 is the
    // parameter 0.12.
    for (double s : {0.0, 0.4, 1.0}) expect_near(b.PointAt(s), c.PointAt(0.3 * s), 1e-13);
    // The span index counts knot intervals including empty ones, unlike SpanCount. Index 1 is the
    // empty interval, and the second real span has index 2.
    EXPECT_FALSE(c.ConvertSpanToBezier(1, b));
    ASSERT_TRUE(c.ConvertSpanToBezier(2, b));
    for (double s : {0.0, 0.6, 1.0}) expect_near(b.PointAt(s), c.PointAt(0.3 + 0.7 * s), 1e-13);
    EXPECT_FALSE(c.ConvertSpanToBezier(3, b));

    ON_NurbsCurve e = c;
    ASSERT_TRUE(e.IncreaseDegree(5));
    EXPECT_EQ(e.Order(), 6);
    EXPECT_EQ(e.Domain(), c.Domain());
    for (int i = 0; i <= 20; ++i) expect_near(e.PointAt(i / 20.0), c.PointAt(i / 20.0), 1e-13);
    // The degree is 5 by now, and a request for a lower one is refused.
    EXPECT_FALSE(e.IncreaseDegree(2));
}

TEST(BkNurbsCurve, ConicForms) {
    const ON_3dPoint centre(1, 2, 3);
    ON_Circle circle(ON_Plane(centre, ON_3dVector(0, 0, 1)), 2.0);
    ON_NurbsCurve n;
    // A result of 2 means the same set of points but a different speed along it; 1, as for the
    // Bézier curves below, means the parameters agree too.
    ASSERT_EQ(circle.GetNurbForm(n), 2);
    // Four quarter arcs of three points share their joints: 4·2 + 1 = 9.
    EXPECT_EQ(n.CVCount(), 9);
    EXPECT_EQ(n.Order(), 3);
    const double pi = ON_PI;
    std::vector<double> expect = {0, 0, pi / 2, pi / 2, pi, pi, 3 * pi / 2, 3 * pi / 2, 2 * pi, 2 * pi};
    std::vector<double> got = knots_of(n);
    ASSERT_EQ(got.size(), expect.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expect[i], 1e-15);
    ASSERT_TRUE(n.SetDomain(0, 1));
    // Between the matching angles only the distance to the centre is tested, because the rational
    // form does not move at constant angular speed.
    for (int k = 0; k <= 16; ++k) EXPECT_NEAR(n.PointAt(k / 16.0).DistanceTo(centre), 2.0, 1e-12);
    for (int k = 0; k <= 8; ++k) {
        double a = k * pi / 4;
        // At the ends and, by symmetry, the middle of each quarter the form agrees with the true
        // angle, so multiples of 45 degrees can be compared as points.
        expect_near(n.PointAt(k / 8.0), centre + ON_3dVector(2 * std::cos(a), 2 * std::sin(a), 0), 1e-12);
    }

    ON_Ellipse ellipse(ON_Plane::World_xy, 3.0, 1.0);
    ASSERT_EQ(ellipse.GetNurbForm(n), 2);
    for (int k = 0; k <= 40; ++k) {
        ON_3dPoint p = n.PointAt(n.Domain().ParameterAt(k / 40.0));
        // Semi-axes 3 and 1 give the implicit equation x²/9 + y² = 1.
        EXPECT_NEAR(p.x * p.x / 9.0 + p.y * p.y, 1.0, 1e-12);
    }

    // An arc of 100 degrees: two pieces of 50.
    ON_Arc arc(ON_Circle(ON_Plane::World_xy, 1.0), ON_Interval(0.0, 100.0 * pi / 180.0));
    ASSERT_EQ(arc.GetNurbForm(n), 2);
    // Two pieces sharing a joint: 2·2 + 1 = 5 points.
    EXPECT_EQ(n.CVCount(), 5);
    EXPECT_EQ(n.Domain(), arc.m_angle);
    expect_near(n.PointAtEnd(), arc.EndPoint(), 1e-15);
    for (int k = 0; k <= 10; ++k) EXPECT_NEAR(ON_3dVector(n.PointAt(n.Domain().ParameterAt(k / 10.0))).Length(), 1.0, 1e-14);
}

TEST(BkBezierCurve, SplitAtAParameter) {
    ON_3dPointArray pts;
    for (ON_3dPoint p : {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 0), ON_3dPoint(3, 2, 0), ON_3dPoint(4, 0, 0)}) pts.Append(p);
    ON_BezierCurve b(pts);
    ON_BezierCurve l, r;
    ASSERT_TRUE(b.Split(0.4, l, r));
    // Unlike the NURBS split, both halves are given the domain [0, 1], which is why the loop below
    // maps s to 0.4·s and to 0.4 + 0.6·s.
    EXPECT_EQ(l.Domain(), ON_Interval(0, 1));
    EXPECT_EQ(r.Domain(), ON_Interval(0, 1));
    // The Bernstein weights at 0.4 are 0.216, 0.432, 0.288 and 0.064, so x = 0.432 + 3·0.288 +
    // 4·0.064 = 1.552 and y = 2·(0.432 + 0.288) = 1.44.
    expect_near(l.PointAtEnd(), ON_3dPoint(1.552, 1.44, 0), 1e-12);
    expect_near(r.PointAtStart(), ON_3dPoint(1.552, 1.44, 0), 1e-12);
    for (int i = 0; i <= 10; ++i) {
        double s = i / 10.0;
        expect_near(l.PointAt(s), b.PointAt(0.4 * s), 1e-12);
        expect_near(r.PointAt(s), b.PointAt(0.4 + 0.6 * s), 1e-12);
    }
    EXPECT_FALSE(b.Split(0.0, l, r));
    EXPECT_FALSE(b.Split(1.0, l, r));

    ON_BezierCurve t = b;
    ASSERT_TRUE(t.Trim(ON_Interval(0.25, 0.75)));
    // The trimmed piece is also mapped back to [0, 1]: its 0.5 is 0.25 + 0.5·0.5 = 0.5 on the
    // original.
    expect_near(t.PointAt(0.5), b.PointAt(0.5), 1e-14);
    expect_near(t.PointAtStart(), b.PointAt(0.25), 1e-14);

    ON_NurbsCurve n;
    ASSERT_EQ(b.GetNurbForm(n), 1);
    EXPECT_EQ(knots_of(n), (std::vector<double>{0, 0, 0, 1, 1, 1}));
    expect_near(n.PointAt(0.4), ON_3dPoint(1.552, 1.44, 0), 1e-12);
}

TEST(BkBezierCurve, RationalConicArc) {
    ON_3dPointArray pts;
    for (ON_3dPoint p : {ON_3dPoint(-1, 0, 0), ON_3dPoint(0, 3, 0), ON_3dPoint(1, 0, 0)}) pts.Append(p);
    ON_BezierCurve b(pts);
    ASSERT_TRUE(b.MakeRational());
    // Only the weight changes, so the middle control point moves from (0, 3, 0) to (0, 1.5, 0) in
    // space.
    ASSERT_TRUE(b.SetWeight(1, 2.0));
    ON_4dPoint h;
    ASSERT_TRUE(b.GetCV(1, h));
    EXPECT_EQ(h, ON_4dPoint(0, 3, 0, 2));
    // Homogeneous middle point (0, 3, 0, 2): (0·1 + 2·3·0.5 + 0)/(0.25 + 2·0.5 + 0.25) = 1.
    expect_near(b.PointAt(0.5), ON_3dPoint(0, 1, 0), 1e-15);
    ON_NurbsCurve n;
    ASSERT_EQ(b.GetNurbForm(n), 1);
    expect_near(n.PointAt(0.5), ON_3dPoint(0, 1, 0), 1e-15);

    // Rational derivatives against differences.
    ON_3dPoint p, pm, pp;
    ON_3dVector d1, d2, unused;
    ASSERT_TRUE(b.Ev2Der(0.3, p, d1, d2));
    ASSERT_TRUE(b.Ev1Der(0.3 - 1e-5, pm, unused));
    ASSERT_TRUE(b.Ev1Der(0.3 + 1e-5, pp, unused));
    EXPECT_LE(((pp - pm) / 2e-5 - d1).Length(), 1e-6 * d1.Length());
}

TEST(BkBezierCurve, HighOrderEvaluatesWithoutOverflow) {
    ON_3dPointArray pts;
    // Evenly spaced points on a line reproduce x = t at any degree, so the exact answer is known.
    // With 300 points the largest binomial coefficient is about 10^88, far beyond integer types.
    for (int i = 0; i < 300; ++i) pts.Append(ON_3dPoint(i / 299.0, 0, 0));
    ON_BezierCurve b(pts);
    ASSERT_EQ(b.Order(), 300);
    for (double t : {0.0, 0.123, 0.5, 0.987, 1.0}) {
        expect_near(b.PointAt(t), ON_3dPoint(t, 0, 0), 1e-12);
        // The derivative scales differences of neighbouring points by the degree, 299, which
        // magnifies rounding; the bound is looser than for the point.
        EXPECT_NEAR(b.DerivativeAt(t).x, 1.0, 1e-9);
    }
    ON_BezierCurve e = b;
    ON_3dPointArray cubic_pts;
    for (ON_3dPoint q : {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 0), ON_3dPoint(3, 2, 1)}) cubic_pts.Append(q);
    // Three points make this a quadratic, so raising it to degree 5 skips several degrees in one
    // call.
    ON_BezierCurve q(cubic_pts);
    ON_BezierCurve q5 = q;
    ASSERT_TRUE(q5.IncreaseDegree(5));
    EXPECT_EQ(q5.Order(), 6);
    for (double t : {0.0, 0.3, 0.8, 1.0}) expect_near(q5.PointAt(t), q.PointAt(t), 1e-14);
}

TEST(BkNurbsCurve, PeriodicKnotsAndRepeatedPoints) {
    // A closed uniform cubic over a hexagon: knots −2 … 8 spaced 1, the last three points repeat
    // the first three.
    ON_NurbsCurve c(3, false, 4, 9);
    // There are 4 + 9 − 2 = 11 knots. The domain runs from the third to the ninth, that is [0, 6],
    // one unit for each hexagon corner.
    for (int i = 0; i < c.KnotCount(); ++i) c.SetKnot(i, i - 2.0);
    // The index i % 6 makes points 6, 7 and 8 come from the same expressions as 0, 1 and 2, so the
    // repeats are exactly equal.
    for (int i = 0; i < 9; ++i) c.SetCV(i, ON_3dPoint(std::cos((i % 6) * ON_PI / 3), std::sin((i % 6) * ON_PI / 3), 0));
    EXPECT_TRUE(c.IsPeriodic());
    EXPECT_TRUE(c.IsClosed());
    c.SetCV(8, ON_3dPoint(0, 2, 0));
    // One moved point among the last three is enough to lose periodicity, even though the knots
    // are still uniform.
    EXPECT_FALSE(c.IsPeriodic());
    // Clamped end knots break the repeating spacing that a periodic curve needs.
    EXPECT_FALSE(cubic({0, 0, 0, 0.5, 1, 1, 1}, false).IsPeriodic());
}

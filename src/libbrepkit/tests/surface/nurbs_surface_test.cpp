// NURBS and Bézier surfaces: evaluation and derivatives, sides, isocurves, split and trim,
// Bézier patches, ruled surfaces, closedness and singular sides of the sphere's form.
#include <brepkit/brepkit.h>

#include <gtest/gtest.h>

#include "bk_test_util.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A bicubic surface with a wavy net over the given knots (both directions alike); the rational
// twin has weights between 1 and 2.
ON_NurbsSurface bicubic(const std::vector<double> &knots, bool rational) {
    // A direction with n control points of order 4 has n + 4 - 2 knots, so n is the knot count
    // less 2: six knots give 4 points and one span, {0, 0, 0, 0.5, 1, 1, 1} gives 5 points and two
    // spans.
    const int n = static_cast<int>(knots.size()) - 2;
    ON_NurbsSurface s(3, rational, 4, 4, n, n);
    for (int dir = 0; dir < 2; ++dir)
        for (int i = 0; i < s.KnotCount(dir); ++i) s.SetKnot(dir, i, knots[static_cast<size_t>(i)]);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // (i + 2j) % 5 runs over 0 to 4, so the weights go from 1 to 2 in steps of 0.25; point
            // (1, 1) has 1 + 0.25 * 3 = 1.75.
            const double w = rational ? 1.0 + 0.25 * ((i + 2 * j) % 5) : 1.0;
            const ON_3dPoint p(i + 0.2 * j, j - 0.1 * i * i, std::sin(1.3 * i) * std::cos(0.7 * j) + 0.1 * i * j);
            // Control points are stored with x, y and z already multiplied by the weight. Without
            // these products the rational twin would have a different net in space, not the same
            // net with other weights.
            s.SetCV(i, j, ON_4dPoint(p.x * w, p.y * w, p.z * w, w));
        }
    return s;
}

// The form is checked with EXPECT because a fatal ASSERT cannot be used in a function that returns
// a value; the test using the surface stops on its own validity check.
ON_NurbsSurface unit_sphere_form() {
    ON_NurbsSurface s;
    EXPECT_TRUE(ON_Sphere(ON_3dPoint(0, 0, 0), 1.0).GetNurbForm(s));
    return s;
}

// The rows of a net along each direction, as the split and the intersection's subdivision test
// them: a 3 x 2 net of order 2 x 2 over knots {0, 1, 2} and {0, 1}, with one fault a case.
TEST(BkNurbsSurface, RowsValidRefusesEachKindOfBadRow) {
    struct Case {
        const char *what;
        std::vector<double> knot0;
        double cv00;  // the first control point's x
        // The knots of direction 1 are sound in each case, so a knot fault spoils direction 0
        // alone. The control points belong to the rows of both directions, so the one that is NaN
        // spoils both.
        bool ok0, ok1;  // along direction 0 and 1
    };
    const double nan = std::nan("");
    // Each direction 0 row has 3 points of order 2, hence 3 knots. The degree is 1, so {0, 0, 2},
    // which holds 0 twice, is already one repeat too many.
    const Case cases[] = {
        {"a sound net", {0, 1, 2}, 0.0, true, true},
        {"knots that decrease", {0, 2, 1}, 0.0, false, true},
        {"a knot repeated past the degree", {0, 0, 2}, 0.0, false, true},
        {"a knot that is no number", {0, nan, 2}, 0.0, false, true},
        {"an empty domain", {1, 1, 1}, 0.0, false, true},
        {"a control point that is no number", {0, 1, 2}, nan, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const double knot1[] = {0, 1};
        // 3 x 2 points of 3 coordinates each make 18 numbers, all 1 except where a case replaces
        // the first.
        std::vector<double> cv(3 * 2 * 3, 1.0);
        cv[0] = c.cv00;
        // The view is given bare pointers into c.knot0, knot1 and cv, so those arrays must stay
        // alive and unresized while it is used.
        ON_NurbsNetView net;
        net.dim = net.cs = 3;
        net.order[0] = net.order[1] = 2;
        net.count[0] = 3;
        net.count[1] = 2;
        net.knot[0] = c.knot0.data();
        net.knot[1] = knot1;
        net.cv = cv.data();
        // Point (i, j) starts at cv[6 * i + 3 * j]: a step in direction 1 passes one point of 3
        // numbers, a step in direction 0 passes a row of two. Point (2, 1) takes cv[15] to cv[17].
        net.stride[0] = 6;
        net.stride[1] = 3;
        EXPECT_EQ(ON_NurbsRowsValid(net, 0), c.ok0);
        EXPECT_EQ(ON_NurbsRowsValid(net, 1), c.ok1);
        // A surface has only directions 0 and 1, so 2 is refused even for the sound net.
        EXPECT_FALSE(ON_NurbsRowsValid(net, 2));
    }
}

TEST(BkNurbsSurface, RowsValidReadsControlPointsUntilTheyAreKnownBounded) {
    const double knot0[] = {0, 1, 2}, knot1[] = {0, 1};
    std::vector<double> cv(18, 1.0);
    ON_NurbsNetView net;
    net.dim = net.cs = 3;
    net.order[0] = net.order[1] = 2;
    net.count[0] = 3;
    net.count[1] = 2;
    net.knot[0] = knot0;
    net.knot[1] = knot1;
    net.cv = cv.data();
    net.stride[0] = 6;
    net.stride[1] = 3;
    // The flag works both ways: going in, true says the points need no reading; coming out, true
    // says they were read and found bounded.
    bool bounded = false;
    EXPECT_TRUE(ON_NurbsRowsValid(net, 0, &bounded));
    EXPECT_TRUE(bounded);
    // The z of the last point, (2, 1), is still a finite number, so the row stays valid; only the
    // flag must remain false.
    cv[17] = 2e300;
    bounded = false;
    EXPECT_TRUE(ON_NurbsRowsValid(net, 0, &bounded));
    EXPECT_FALSE(bounded) << "a point 1e300 or more in size";
    // Points known bounded are not read again: a fault among them goes unseen
    cv[17] = std::nan("");
    bounded = true;
    EXPECT_TRUE(ON_NurbsRowsValid(net, 0, &bounded));
    // Clearing the flag forces the points to be read again, and the same NaN that was just passed
    // over is now refused.
    bounded = false;
    EXPECT_FALSE(ON_NurbsRowsValid(net, 0, &bounded));
}

}  // namespace

TEST(BkNurbsSurface, DerivativesMatchCentralDifferencesAndNormalsAreUnitCrossProducts) {
    for (bool rational : {false, true}) {
        SCOPED_TRACE(rational ? "rational" : "polynomial");
        const ON_NurbsSurface s = bicubic({0, 0, 0, 1, 1, 1}, rational);
        ASSERT_TRUE(s.IsValid());
        // A central difference errs by about h * h = 1e-10 from the cut series and about 1e-16 / h
        // = 1e-11 from rounding, for values near 1. Both lie far below the 1e-6 allowed.
        const double h = 1e-5;
        // The error is relative for vectors longer than 1 and absolute for shorter ones, so a
        // derivative close to zero does not blow up the ratio.
        auto rel = [](const ON_3dVector &a, const ON_3dVector &b) {
            return (a - b).Length() / std::max(1.0, b.Length());
        };
        // The grid includes the domain's ends, where a difference steps 1e-5 outside [0, 1].
        // Evaluation has to carry the end span's formula on past the end for the two sides to
        // agree.
        for (int a = 0; a <= 10; ++a)
            for (int b = 0; b <= 10; ++b) {
                const double u = 0.1 * a, v = 0.1 * b;
                ON_3dPoint p;
                ON_3dVector su, sv, suu, suv, svv;
                ASSERT_TRUE(s.Ev2Der(u, v, p, su, sv, suu, suv, svv));
                ON_3dPoint q[4];
                ON_3dVector du[4], dv[4];
                // Samples 0 and 1 lie on either side in u, samples 2 and 3 in v; the differences
                // below rely on this order.
                const double off[4][2] = {{h, 0}, {-h, 0}, {0, h}, {0, -h}};
                for (int k = 0; k < 4; ++k) ASSERT_TRUE(s.Ev1Der(u + off[k][0], v + off[k][1], q[k], du[k], dv[k]));
                EXPECT_LT(rel(su, (q[0] - q[1]) / (2 * h)), 1e-6);
                EXPECT_LT(rel(sv, (q[2] - q[3]) / (2 * h)), 1e-6);
                // Second derivatives come from differences of first derivatives. A second
                // difference of points would divide by h * h = 1e-10 and raise rounding of 1e-16
                // to about 1e-6, the size of the tolerance.
                EXPECT_LT(rel(suu, (du[0] - du[1]) / (2 * h)), 1e-6);
                EXPECT_LT(rel(suv, (du[2] - du[3]) / (2 * h)), 1e-6);
                EXPECT_LT(rel(svv, (dv[2] - dv[3]) / (2 * h)), 1e-6);
                // The order of the product fixes the sign: su x sv, not sv x su, is the direction
                // NormalAt must return.
                ON_3dVector n = ON_CrossProduct(su, sv);
                ASSERT_TRUE(n.Unitize());
                expect_near(s.NormalAt(u, v), n, 1e-14);
            }
    }
}

TEST(BkNurbsSurface, QuadrantsPickTheSpanOnEachSideOfAKnot) {
    // Order 2 × 2, points (0,j,0), (1,j,0), (1,j,1): a fold along the u knot 1.
    ON_NurbsSurface s(3, false, 2, 2, 3, 2);
    // With order 2 there is one knot for each control point, so the surface passes through point i
    // at u = i and runs straight between them.
    const double ku[3] = {0, 1, 2}, kv[2] = {0, 1};
    for (int i = 0; i < 3; ++i) s.SetKnot(0, i, ku[i]);
    for (int i = 0; i < 2; ++i) s.SetKnot(1, i, kv[i]);
    for (int j = 0; j < 2; ++j) {
        s.SetCV(0, j, ON_3dPoint(0, j, 0));
        s.SetCV(1, j, ON_3dPoint(1, j, 0));
        s.SetCV(2, j, ON_3dPoint(1, j, 1));
    }
    ASSERT_TRUE(s.IsValid());
    // Quadrants 1 and 4 take the span above u = 1, where su is (0, 0, 1); 2 and 3 take the span
    // below, where it is (1, 0, 0). Quadrant 0 sides with the span above.
    const struct {
        int quadrant;
        ON_3dVector su;
    } cases[] = {{1, {0, 0, 1}}, {4, {0, 0, 1}}, {2, {1, 0, 0}}, {3, {1, 0, 0}}, {0, {0, 0, 1}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.quadrant);
        ON_3dPoint p;
        ON_3dVector su, sv;
        ASSERT_TRUE(s.Ev1Der(1.0, 0.5, p, su, sv, c.quadrant));
        // Point and sv are the same from both spans, since the surface is continuous across the
        // fold; only su tells which span was used.
        expect_near(p, ON_3dPoint(1, 0.5, 0), 1e-15);
        expect_near(su, c.su, 1e-15);
        expect_near(sv, ON_3dVector(0, 1, 0), 1e-15);
    }
    // A hint is the caller's: evaluation with one agrees with evaluation without.
    int hint[2] = {0, 0};
    expect_near(s.PointAt(1.5, 0.25), ON_3dPoint(1, 0.25, 0.5), 1e-15);
    ON_3dPoint p;
    // The hint starts at zeros although u = 1.5 lies in the second span, halfway from (1, 0.25, 0)
    // to (1, 0.25, 1), which gives z = 0.5.
    ASSERT_TRUE(s.EvPoint(1.5, 0.25, p, 0, hint));
    expect_near(p, ON_3dPoint(1, 0.25, 0.5), 1e-15);
    EXPECT_FALSE(s.EvPoint(NAN, 0.25, p));
}

TEST(BkNurbsSurface, SphereFormLayoutClosednessAndPoles) {
    const ON_NurbsSurface s = unit_sphere_form();
    ASSERT_TRUE(s.IsValid());
    // Quarter arcs of order 3 take 3 points each and share their ends: four around give 4 * 2 + 1
    // = 9 points, two from pole to pole give 2 * 2 + 1 = 5. The knots number 9 + 1 and 5 + 1.
    EXPECT_EQ(s.CVCount(0), 9);
    EXPECT_EQ(s.CVCount(1), 5);
    EXPECT_EQ(s.KnotCount(0), 10);
    EXPECT_EQ(s.KnotCount(1), 6);
    EXPECT_EQ(s.Order(0), 3);
    EXPECT_EQ(s.Order(1), 3);
    // The middle point of a quarter arc has weight cos 45° = sqrt(0.5). A surface weight is the
    // product of the two directions' weights, so a point that is a middle in both has 0.5.
    const double h = std::sqrt(0.5);
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 5; ++j) {
            const int odd = (i % 2) + (j % 2);
            EXPECT_NEAR(s.Weight(i, j), odd == 0 ? 1.0 : odd == 1 ? h : 0.5, 1e-15) << i << "," << j;
        }
    const ON_Interval du = s.Domain(0), dv = s.Domain(1);
    EXPECT_NEAR(du[1], 2 * ON_PI, 1e-15);
    EXPECT_NEAR(dv[0], -ON_HALFPI, 1e-15);
    for (int a = 0; a <= 16; ++a)
        for (int b = 0; b <= 8; ++b) {
            const ON_3dPoint p = s.PointAt(du.ParameterAt(a / 16.0), dv.ParameterAt(b / 8.0));
            EXPECT_NEAR(ON_3dVector(p.x, p.y, p.z).Length(), 1.0, 1e-12);
        }
    EXPECT_TRUE(s.IsClosed(0));
    EXPECT_FALSE(s.IsClosed(1));
    // Sides 0 and 2 are the ends of v, each shrunk to a pole. Sides 1 and 3 are the ends of u,
    // which meet along the seam but keep their length.
    EXPECT_TRUE(s.IsSingular(0));
    EXPECT_FALSE(s.IsSingular(1));
    EXPECT_TRUE(s.IsSingular(2));
    EXPECT_FALSE(s.IsSingular(3));
    // The normal at a pole is the limit: outward along the axis.
    expect_near(s.NormalAt(1.0, dv[0]), ON_3dVector(0, 0, -1), 1e-12);
    // The derivative in u vanishes at a pole, so su x sv is zero there and cannot give this
    // direction by itself.
    expect_near(s.NormalAt(1.0, dv[1]), ON_3dVector(0, 0, 1), 1e-12);
    ON_Plane frame;
    // At (1, 0, 0) the frame's x axis follows u eastward, its y axis follows v northward, and z is
    // the outward normal.
    ASSERT_TRUE(s.FrameAt(0.0, 0.0, frame));
    expect_near(frame.origin, ON_3dPoint(1, 0, 0), 1e-15);
    expect_near(frame.zaxis, ON_3dVector(1, 0, 0), 1e-15);
    expect_near(frame.xaxis, ON_3dVector(0, 1, 0), 1e-15);
    expect_near(frame.yaxis, ON_3dVector(0, 0, 1), 1e-15);
}

TEST(BkNurbsSurface, SplitTrimBezierPatchesAndIsocurvesReproduceTheSurface) {
    const ON_NurbsSurface s = bicubic({0, 0, 0, 0.5, 1, 1, 1}, true);
    ASSERT_TRUE(s.IsValid());
    EXPECT_EQ(s.SpanCount(0), 2);

    ON_Surface *lo = nullptr, *hi = nullptr;
    ASSERT_TRUE(s.Split(0, 0.3, lo, hi));
    // Split allocated both halves because it was given null pointers, and the caller has to delete
    // them.
    std::unique_ptr<ON_Surface> a(lo), b(hi);
    EXPECT_EQ(a->Domain(0), ON_Interval(0, 0.3));
    EXPECT_EQ(b->Domain(0), ON_Interval(0.3, 1));
    // Both halves keep the parameters of the whole, so the same (u, v) is compared. k = 8 on the
    // lower half and k = 0 on the upper one both fall on the cut at 0.3.
    for (int k = 0; k <= 8; ++k)
        for (int m = 0; m <= 4; ++m) {
            const double v = 0.25 * m;
            expect_near(a->PointAt(0.3 * k / 8, v), s.PointAt(0.3 * k / 8, v), 1e-12);
            expect_near(b->PointAt(0.3 + 0.7 * k / 8, v), s.PointAt(0.3 + 0.7 * k / 8, v), 1e-12);
        }
    // Split into given surfaces of the same type, and refusal of another type.
    ON_NurbsSurface left, right;
    ON_Surface *pl = &left, *pr = &right;
    ASSERT_TRUE(s.Split(1, 0.75, pl, pr));
    expect_near(right.PointAt(0.4, 0.8), s.PointAt(0.4, 0.8), 1e-12);
    ON_PlaneSurface plane;
    // The cut at 0.5 is a good one, so only the plane passed as a target can cause the refusal.
    ON_Surface *wrong = &plane, *none = nullptr;
    EXPECT_FALSE(s.Split(0, 0.5, wrong, none));
    ON_Surface *n1 = nullptr, *n2 = nullptr;
    EXPECT_FALSE(s.Split(0, 1.0, n1, n2)) << "a split at the domain's end";

    // The 2 × 2 Bézier patches.
    int patches = 0;
    // The bound is the knot count, 7, well past the two real spans; indices from 2 up must be
    // refused, which the assertions on i and j confirm.
    for (int i = 0; i < s.CVCount(0) + s.Order(0) - 2; ++i)
        for (int j = 0; j < s.CVCount(1) + s.Order(1) - 2; ++j) {
            ON_BezierSurface bz;
            if (!s.ConvertSpanToBezier(i, j, bz)) continue;
            ++patches;
            ASSERT_LT(i, 2);
            ASSERT_LT(j, 2);
            // Patch parameters run over [0, 1] while each span is 0.5 long: in patch i = 1, x =
            // 0.3 is u = 0.5 * 1.3 = 0.65.
            for (double x : {0.0, 0.3, 1.0})
                for (double y : {0.0, 0.6, 1.0})
                    expect_near(bz.PointAt(x, y), s.PointAt(0.5 * (i + x), 0.5 * (j + y)), 1e-12);
        }
    EXPECT_EQ(patches, 4);

    // IsoCurve(0, c) has u varying at v = c.
    for (double c : {0.0, 0.4}) {
        std::unique_ptr<ON_Curve> iso(s.IsoCurve(0, c));
        ASSERT_NE(iso, nullptr);
        EXPECT_EQ(iso->Domain(), s.Domain(0));
        for (double t : {0.0, 0.2, 0.5, 0.9}) expect_near(iso->PointAt(t), s.PointAt(t, c), 1e-12);
    }
    // In direction 1 the roles swap: v varies along the curve and the constant 0.7 is u.
    std::unique_ptr<ON_Curve> iso1(s.IsoCurve(1, 0.7));
    ASSERT_NE(iso1, nullptr);
    expect_near(iso1->PointAt(0.35), s.PointAt(0.7, 0.35), 1e-12);

    // Trim, knot insertion and degree elevation keep the shape.
    ON_NurbsSurface t = s;
    // The three edits are made one after another on the same copy, so the comparison below tests
    // their combined result against the untouched surface.
    ASSERT_TRUE(t.Trim(1, ON_Interval(0.2, 0.9)));
    ASSERT_TRUE(t.InsertKnot(0, 0.25, 2));
    ASSERT_TRUE(t.IncreaseDegree(1, 4));
    EXPECT_EQ(t.Order(1), 5);
    // The samples include the inserted knot u = 0.25 and both new ends of v, 0.2 and 0.9.
    for (double u : {0.1, 0.25, 0.6})
        for (double v : {0.2, 0.5, 0.9}) expect_near(t.PointAt(u, v), s.PointAt(u, v), 1e-12);
    // An interval that reaches past the domain's end at 1 is refused, not clipped.
    EXPECT_FALSE(t.Trim(0, ON_Interval(0.5, 2.0)));
}

TEST(BkNurbsSurface, KnotsCvsDomainsAndBadInput) {
    std::unique_ptr<ON_NurbsSurface> s(ON_NurbsSurface::New(3, false, 4, 4, 4, 4));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->KnotCount(0), 6);
    // Four points of order 4 make a single span, so the domain is [0, spacing]: [0, 1] here and
    // [0, 2] in the other direction.
    ASSERT_TRUE(s->MakeClampedUniformKnotVector(0, 1.0));
    ASSERT_TRUE(s->MakeClampedUniformKnotVector(1, 2.0));
    EXPECT_EQ(s->Domain(1), ON_Interval(0, 2));
    // New returns null for an order below 2 and, in the next line, for 3 points where order 4
    // needs at least 4.
    EXPECT_EQ(ON_NurbsSurface::New(3, false, 1, 4, 4, 4), nullptr);
    EXPECT_EQ(ON_NurbsSurface::New(3, false, 4, 4, 3, 4), nullptr);
    EXPECT_EQ(s->CV(4, 0), nullptr);
    EXPECT_EQ(s->CV(0, -1), nullptr);
    EXPECT_FALSE(s->SetCV(0, 4, ON_3dPoint(1, 2, 3)));
    // Knot returns a plain number and cannot report failure otherwise, so an index out of range
    // gives ON_UNSET_VALUE.
    EXPECT_EQ(s->Knot(0, 6), ON_UNSET_VALUE);
    EXPECT_FALSE(s->SetKnot(1, -1, 0.0));
    ON_BezierSurface bz;
    EXPECT_FALSE(s->ConvertSpanToBezier(1, 0, bz)) << "past the last span";

    // SetWeight keeps the stored coordinates; SetCV with a 4D point stores it as given.
    ASSERT_TRUE(s->SetCV(1, 2, ON_3dPoint(1, 2, 3)));
    // Setting a weight other than 1 turns the surface rational. As the stored (1, 2, 3) is kept,
    // the point in space moves to (0.5, 1, 1.5).
    ASSERT_TRUE(s->SetWeight(1, 2, 2.0));
    EXPECT_TRUE(s->IsRational());
    ON_4dPoint h;
    ASSERT_TRUE(s->GetCV(1, 2, h));
    EXPECT_EQ(h, ON_4dPoint(1, 2, 3, 2));
    ASSERT_TRUE(s->SetCV(2, 2, ON_4dPoint(2, 4, 6, 2)));
    ON_3dPoint e;
    // Reading into a 3D point divides by the weight: (2, 4, 6, 2) comes back as (1, 2, 3).
    ASSERT_TRUE(s->GetCV(2, 2, e));
    EXPECT_EQ(e, ON_3dPoint(1, 2, 3));

    ASSERT_TRUE(s->SetDomain(0, 10.0, 20.0));
    EXPECT_EQ(s->Domain(0), ON_Interval(10, 20));
    EXPECT_FALSE(s->SetDomain(0, 3.0, 3.0));
    double box_min[3], box_max[3];
    ASSERT_TRUE(s->GetBBox(box_min, box_max));
    // The box is made of points divided by their weights. Point (2, 2) has x = 2 / 2 = 1; its
    // stored 2 must not count.
    EXPECT_EQ(box_max[0], 1.0);
}

TEST(BkNurbsSurface, RuledSurfaceJoinsCurvesOfDifferentDegreeAndKnots) {
    ON_NurbsCurve line(3, false, 2, 2);
    line.SetKnot(0, 0.0);
    line.SetKnot(1, 4.0);
    line.SetCV(0, ON_3dPoint(0, 0, 0));
    line.SetCV(1, ON_3dPoint(4, 0, 0));
    ON_NurbsCurve arc;
    // The half circle is rational and of higher degree than the line, so the two need a common
    // order and knots before they can share one net.
    ASSERT_TRUE(ON_Arc(ON_Circle(ON_Plane(ON_3dPoint(2, 0, 3), ON_3dVector(0, 0, 1)), 2.0), ON_PI).GetNurbForm(arc));
    ON_NurbsSurface r;
    ASSERT_TRUE(r.CreateRuledSurface(line, arc));
    ASSERT_TRUE(r.IsValid());
    EXPECT_EQ(r.Order(1), 2);
    // The result takes the first curve's domain, and the arc's parameters are rescaled to it.
    EXPECT_EQ(r.Domain(0), ON_Interval(0, 4));
    expect_near(r.PointAt(0, 0), line.PointAtStart(), 1e-14);
    expect_near(r.PointAt(4, 1), arc.PointAtEnd(), 1e-14);
    for (double t : {0.5, 1.7, 3.2}) {
        expect_near(r.PointAt(t, 0), line.PointAt(t), 1e-12);
        const ON_3dPoint top = r.PointAt(t, 1);
        // The distance from the circle's center holds at whatever arc parameter t is mapped to, so
        // the test needs no knowledge of that mapping.
        EXPECT_NEAR((top - ON_3dPoint(2, 0, 3)).Length(), 2.0, 1e-12);
        // The rulings are straight: the middle point lies between the ends.
        const ON_3dPoint bottom = r.PointAt(t, 0), mid = r.PointAt(t, 0.5);
        EXPECT_NEAR((mid - bottom).Length() + (top - mid).Length(), (top - bottom).Length(), 1e-12);
    }
}

TEST(BkBezierSurface, EvaluationNurbsFormAndOrderOneRows) {
    ON_BezierSurface b(3, false, 3, 2);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) b.SetCV(i, j, ON_3dPoint(i, 2.0 * j, i * i + j));
    ON_NurbsSurface n;
    ASSERT_EQ(b.GetNurbForm(n), 1);
    ASSERT_TRUE(n.IsValid());
    // Both forms have the domain [0, 1] in each direction, so points are compared at equal
    // parameters.
    for (double s : {0.0, 0.4, 1.0})
        for (double t : {0.0, 0.7}) expect_near(n.PointAt(s, t), b.PointAt(s, t), 1e-15);
    // Bernstein sums at the middle: x = 1, y = 1, z = (0·¼ + 1·½ + 4·¼) + ½ = 2.
    expect_near(b.PointAt(0.5, 0.5), ON_3dPoint(1, 1, 2.0), 1e-15);

    // An order-1 direction: the NURBS form is raised to order 2 with the row repeated.
    ON_BezierSurface flat(3, false, 1, 2);
    // With one point in direction 0 the surface does not depend on that parameter: at 0.3 and at
    // 0.9 the result is the middle of the two points, z = (3 + 5) / 2 = 4.
    flat.SetCV(0, 0, ON_3dPoint(1, 2, 3));
    flat.SetCV(0, 1, ON_3dPoint(1, 2, 5));
    ON_NurbsSurface f;
    ASSERT_EQ(flat.GetNurbForm(f), 1);
    ASSERT_TRUE(f.IsValid());
    EXPECT_EQ(f.Order(0), 2);
    EXPECT_EQ(f.Order(1), 2);
    expect_near(f.PointAt(0.3, 0.5), ON_3dPoint(1, 2, 4), 1e-15);
    expect_near(flat.PointAt(0.9, 0.5), ON_3dPoint(1, 2, 4), 1e-15);
    EXPECT_FALSE(ON_BezierSurface(3, false, 0, 2).IsValid());
}

// Split makes its two sides in one pass; they are the nets that trimming the surface to each
// side makes, to the last bit: knots, control points and weights, in either direction, at a
// cut inside a span, on a knot (filled up to the degree), on a knot already full, and a hair
// from an end (where the trim leaves that side whole).
TEST(BkNurbsSurface, SplitSidesAreTheTrimmedSurfacesExactly) {
    struct Case {
        std::vector<double> knots;
        bool rational;
        int dir;
        double c;
    };
    // With degree 3, a knot 0.5 present once needs two more copies at the cut, one present twice
    // needs one, and one present three times needs none.
    const std::vector<Case> cases = {
        {{0, 0, 0, 0.5, 1, 1, 1}, false, 0, 0.3},
        {{0, 0, 0, 0.5, 1, 1, 1}, true, 1, 0.3},
        {{0, 0, 0, 0.5, 1, 1, 1}, true, 0, 0.5},
        {{0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1}, false, 1, 0.5},
        {{0, 0, 0, 0.25, 0.5, 0.5, 0.75, 1, 1, 1}, true, 0, 0.5},
        {{0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1}, false, 1, 0.8},
        {{0, 0, 0, 0.5, 1, 1, 1}, false, 0, 1e-11},
        {{0, 0, 0, 0.5, 1, 1, 1}, true, 1, 1 - 1e-11},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "dir " << k.dir << " at " << k.c << (k.rational ? ", rational" : ""));
        const ON_NurbsSurface s = bicubic(k.knots, k.rational);
        ASSERT_TRUE(s.IsValid());
        ON_Surface *lo = nullptr, *hi = nullptr;
        ASSERT_TRUE(s.Split(k.dir, k.c, lo, hi));
        // These own the halves; lo and hi stay usable as plain pointers for the comparison below.
        std::unique_ptr<ON_Surface> own_lo(lo), own_hi(hi);
        const ON_Interval d = s.Domain(k.dir);
        // Trim changes a surface in place, so each side starts from its own copy.
        ON_NurbsSurface below = s, above = s;
        ASSERT_TRUE(below.Trim(k.dir, ON_Interval(d[0], k.c)));
        ASSERT_TRUE(above.Trim(k.dir, ON_Interval(k.c, d[1])));
        const std::pair<const ON_Surface *, const ON_NurbsSurface *> sides[] = {{lo, &below}, {hi, &above}};
        for (const auto &[got, want] : sides) {
            const ON_NurbsSurface *g = ON_NurbsSurface::Cast(got);
            ASSERT_NE(g, nullptr);
            // The rational flag decides whether a point holds 3 or 4 numbers, so it must agree
            // before the stored values are compared.
            ASSERT_EQ(g->m_is_rat, want->m_is_rat);
            for (int dir = 0; dir < 2; ++dir) {
                // Counts are asserted before the loops that index by them: CV returns null out of
                // range, and the last loop reads through that pointer.
                ASSERT_EQ(g->CVCount(dir), want->CVCount(dir));
                ASSERT_EQ(g->Order(dir), want->Order(dir));
                // Exact equality is intended here; a tolerance would hide a side computed by
                // different arithmetic.
                for (int i = 0; i < g->KnotCount(dir); ++i) EXPECT_EQ(g->Knot(dir, i), want->Knot(dir, i));
            }
            for (int i = 0; i < g->CVCount(0); ++i)
                for (int j = 0; j < g->CVCount(1); ++j)
                    for (int c = 0; c < g->CVSize(); ++c) EXPECT_EQ(g->CV(i, j)[c], want->CV(i, j)[c]) << i << "," << j;
        }
    }
}

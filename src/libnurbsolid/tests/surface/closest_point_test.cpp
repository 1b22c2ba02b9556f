// First-order closest points on surfaces and trims, the curve point nearest a segment, and the
// push-up of isoparametric parameter-space curves.
#include <gtest/gtest.h>
#include <nurbsolid/closest_point.h>

#include <brepkit/brepkit.h>

#include <cmath>
#include <memory>
#include <new>

#include "ns_fixtures.h"
#include "ns_log_capture.h"

namespace {

ON_RevSurface make_cylinder() {
    ON_RevSurface rev;
    // The line at distance 1 from the z axis sweeps a cylinder of radius 1 and height 1. u is the
    // angle and v the height, which lets the tests write expected parameters directly.
    rev.Create(ON_LineCurve(ON_3dPoint(1, 0, 0), ON_3dPoint(1, 0, 1)), ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1)));
    return rev;
}

// A wavy bicubic over [0, 1]^2 with 4 x 4 spans.
ON_NurbsSurface make_wavy() {
    ON_NurbsSurface s(3, false, 4, 4, 7, 7);
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j) s.SetCV(i, j, ON_3dPoint(i / 6.0, j / 6.0, 0.2 * std::sin(i + 2.0 * j)));
    // Seven control points at degree 3 leave 7 - 3 = 4 spans, and a knot step of 0.25 makes the
    // domain run from 0 to 1, as the parameters used in the tests assume.
    s.MakeClampedUniformKnotVector(0, 0.25);
    s.MakeClampedUniformKnotVector(1, 0.25);
    return s;
}

TEST(ClosestPointTest, PatchPointsAndRefusals) {
    ON_PlaneSurface patch;
    // The -7 values are outside every expected answer, so it can be seen whether a call wrote its
    // outputs.
    ON_2dPoint uv(-7, -7);
    ON_3dPoint q(-7, -7, -7);
    double dist = 0;
    ASSERT_TRUE(surface_GetClosestPoint3dFirstOrder(&patch, ON_3dPoint(0.3, 0.7, 0), uv, q, dist, 0, 1e-9, 1));
    EXPECT_NEAR(uv.x, 0.3, 1e-9);
    EXPECT_NEAR(uv.y, 0.7, 1e-9);
    EXPECT_LT(dist, 1e-9);

    uv.Set(-7, -7);
    q.Set(-7, -7, -7);
    // The last argument is the greatest distance accepted. The point lies 5 above the patch with a
    // limit of 1, so the search is refused and uv and q must keep their old values.
    EXPECT_FALSE(surface_GetClosestPoint3dFirstOrder(&patch, ON_3dPoint(0.3, 0.7, 5), uv, q, dist, 0, 1e-9, 1));
    EXPECT_EQ(uv, ON_2dPoint(-7, -7));
    EXPECT_EQ(q, ON_3dPoint(-7, -7, -7));
    // Quadrants run from 0 to 4, so 5 is refused even for a point on the patch.
    EXPECT_FALSE(surface_GetClosestPoint3dFirstOrder(&patch, ON_3dPoint(0.3, 0.7, 0), uv, q, dist, 5, 1e-9, 1));
    EXPECT_FALSE(surface_GetClosestPoint3dFirstOrder(nullptr, ON_3dPoint(0.3, 0.7, 0), uv, q, dist, 0, 1e-9, 1));

    // Above the patch: the foot of the perpendicular, every starting quadrant alike.
    for (int quadrant = 0; quadrant <= 4; ++quadrant) {
        SCOPED_TRACE(quadrant);
        ASSERT_TRUE(surface_GetClosestPoint3dFirstOrder(&patch, ON_3dPoint(0.8, 0.1, 0.5), uv, q, dist, quadrant, 1e-9, 1));
        EXPECT_NEAR(uv.x, 0.8, 1e-9);
        EXPECT_NEAR(uv.y, 0.1, 1e-9);
        EXPECT_NEAR(dist, 0.5, 1e-9);
    }
}

TEST(ClosestPointTest, AlternatingSurfacesAndCurvedOnes) {
    const ON_RevSurface cyl = make_cylinder();
    const ON_NurbsSurface wavy = make_wavy();
    ON_2dPoint uv;
    ON_3dPoint q;
    double dist = 0;
    // The second round returns to the cylinder after the bicubic was searched, so anything kept
    // from one surface must not affect the answer for the other.
    for (int round = 0; round < 2; ++round) {
        // Just outside the cylinder at angle 1: the nearest point is on the same ray.
        ASSERT_TRUE(surface_GetClosestPoint3dFirstOrder(&cyl, ON_3dPoint(1.01 * std::cos(1.0), 1.01 * std::sin(1.0), 0.3), uv,
                                                        q, dist, 1, 1e-9, 2));
        EXPECT_NEAR(uv.x, 1.0, 1e-7);
        EXPECT_NEAR(uv.y, 0.3, 1e-7);
        // The point is at radius 1.01 and the wall at radius 1, which leaves 0.01.
        EXPECT_NEAR(dist, 0.01, 1e-9);
        // Far outside, the first-order steps circle the answer; they still end close to it.
        ASSERT_TRUE(surface_GetClosestPoint3dFirstOrder(&cyl, ON_3dPoint(2 * std::cos(1.0), 2 * std::sin(1.0), 0.3), uv, q,
                                                        dist, 1, 1e-9, 2));
        EXPECT_NEAR(dist, 1.0, 0.02);

        // Points on the bicubic are found where they were made.
        for (const ON_2dPoint at : {ON_2dPoint(0.3, 0.6), ON_2dPoint(0.9, 0.05), ON_2dPoint(0.5, 0.5)}) {
            const ON_3dPoint p = wavy.PointAt(at.x, at.y);
            ASSERT_TRUE(surface_GetClosestPoint3dFirstOrder(&wavy, p, uv, q, dist, 0, 1e-9, 1));
            // The point was evaluated on the surface, so the true distance is zero and just the
            // error of the search remains. Parameters are not compared, only places in space.
            EXPECT_LT(dist, 1e-9);
            EXPECT_LT(q.DistanceTo(p), 1e-9);
        }
    }
}

// A surface made where a searched one lay, once that one is deleted (the allocator hands the
// address on): the search takes the new surface's spans, not those it found at that address.
TEST(ClosestPointTest, SurfaceMadeWhereASearchedOneLay) {
    // Building each surface in the same buffer guarantees the repeated address, which the heap
    // would merely make likely. The buffer needs the alignment of the class for placement new.
    alignas(ON_NurbsSurface) unsigned char place[sizeof(ON_NurbsSurface)];
    ON_2dPoint uv;
    ON_3dPoint q;
    double dist = 0;
    // The surfaces differ only by their height, by 5 and then by 8 units. Spans kept from the one
    // before would lie far beyond the accepted distance of 1, and the search would fail.
    for (const double lift : {0.0, 5.0, -3.0}) {
        SCOPED_TRACE(lift);
        auto *s = new (place) ON_NurbsSurface(make_wavy());
        ASSERT_TRUE(s->Translate(ON_3dVector(0, 0, lift)));
        const ON_3dPoint p = s->PointAt(0.3, 0.6);
        EXPECT_TRUE(surface_GetClosestPoint3dFirstOrder(s, p, uv, q, dist, 0, 1e-9, 1));
        EXPECT_LT(dist, 1e-9);
        EXPECT_LT(q.DistanceTo(p), 1e-9);
        // An object made by placement new has to be destroyed by hand. There is no delete, as the
        // storage belongs to the stack.
        s->~ON_NurbsSurface();
    }
}

TEST(ClosestPointTest, TrimParameterNearestThePoint) {
    auto brep = ns_test::make_square();
    const ON_BrepLoop *loop = brep->m_F[0].OuterLoop();
    ASSERT_TRUE(loop);
    // The south trim runs along v = 0.
    const ON_BrepTrim *south = nullptr;
    for (int i = 0; i < loop->TrimCount(); ++i) {
        const ON_BrepTrim *t = loop->Trim(i);
        // Both ends must be at v = 0: the two neighbouring trims also touch that line, but with
        // one end only.
        if (t->PointAtStart().y == 0.0 && t->PointAtEnd().y == 0.0) south = t;
    }
    ASSERT_TRUE(south);
    const ON_Interval dom = south->Domain();
    ON_2dPoint uv;
    double t = dom.Mid(), dist = 0;
    // Two answers come back. uv is the foot of the point on the surface, (0.3, 0.2), which is not
    // on the trim, and t is the trim parameter nearest to it, where u is 0.3 as well.
    ASSERT_TRUE(trim_GetClosestPoint3dFirstOrder(*south, ON_3dPoint(0.3, 0.2, 1), uv, t, dist, &dom, 1e-9, 2));
    EXPECT_NEAR(uv.x, 0.3, 1e-9);
    EXPECT_NEAR(uv.y, 0.2, 1e-9);
    EXPECT_NEAR(south->PointAt(t).x, 0.3, 1e-6);
    // The interval to search is required; a null pointer is refused and does not stand for the
    // whole domain.
    EXPECT_FALSE(trim_GetClosestPoint3dFirstOrder(*south, ON_3dPoint(0.3, 0.2, 1), uv, t, dist, nullptr, 1e-9, 2));
}

TEST(ClosestPointTest, CurveNearestSegment) {
    ON_NurbsCurve line;
    ON_LineCurve(ON_3dPoint(0, 2, 0), ON_3dPoint(4, 2, 0)).GetNurbForm(line);
    const ON_Line seg(ON_3dPoint(1, 0, 0), ON_3dPoint(3, 0, 0));
    double dist = 0, t = -1;
    // The curve is 2 away from the segment and the limit is 1, so the answer is false, yet the
    // distance is still written. Both result pointers are optional.
    EXPECT_FALSE(ON_NurbsCurve_ClosestPointToLineSegment(&dist, nullptr, &line, seg, 1.0, nullptr));
    EXPECT_DOUBLE_EQ(dist, 2.0);
    // A limit of 0 switches the distance test off; it does not demand contact.
    EXPECT_TRUE(ON_NurbsCurve_ClosestPointToLineSegment(nullptr, nullptr, &line, seg, 0.0, nullptr));
    EXPECT_TRUE(ON_NurbsCurve_ClosestPointToLineSegment(&dist, &t, &line, seg, 3.0, nullptr));
    // The curve and the segment are parallel, so every point with x from 1 to 3 is equally near.
    // Just the range can be checked, not one parameter.
    const double x = line.PointAt(t).x;
    EXPECT_GE(x, 1.0 - 1e-6);
    EXPECT_LE(x, 3.0 + 1e-6);
    EXPECT_FALSE(ON_NurbsCurve_ClosestPointToLineSegment(&dist, &t, nullptr, seg, 3.0, nullptr));

    // An arch whose top (1, 1) is nearest the line y = 3.
    ON_NurbsCurve arch(3, false, 3, 3);
    arch.SetCV(0, ON_3dPoint(0, 0, 0));
    arch.SetCV(1, ON_3dPoint(1, 2, 0));
    arch.SetCV(2, ON_3dPoint(2, 0, 0));
    // With a single span from 0 to 1 the curve is at 0.25 * (0, 0) + 0.5 * (1, 2) + 0.25 * (2, 0)
    // = (1, 1) in the middle, 2 below the line y = 3.
    arch.MakeClampedUniformKnotVector(1.0);
    {
        ns_test::LogCapture log;
        ASSERT_TRUE(ON_NurbsCurve_ClosestPointToLineSegment(&dist, &t, &arch, ON_Line(ON_3dPoint(-5, 3, 0), ON_3dPoint(5, 3, 0)),
                                                            0.0, nullptr));
        EXPECT_EQ(log.text(), "");
    }
    EXPECT_NEAR(t, arch.Domain().Mid(), 1e-6);
    EXPECT_NEAR(dist, 2.0, 1e-9);
}

TEST(ClosestPointTest, PushupOfIsoparametricLines) {
    ON_PlaneSurface patch;
    struct Case {
        const char *name;
        ON_2dPoint from, to;
        bool made;
        ON_3dPoint start, end;
    };
    const Case cases[] = {
        {"u constant", {0.25, 0}, {0.25, 1}, true, {0.25, 0, 0}, {0.25, 1, 0}},
        {"u constant, running down", {0.25, 0.8}, {0.25, 0.2}, true, {0.25, 0.8, 0}, {0.25, 0.2, 0}},
        {"v constant on the north side", {0, 1}, {1, 1}, true, {0, 1, 0}, {1, 1, 0}},
        {"diagonal", {0, 0}, {1, 1}, false, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ON_LineCurve line(c.from, c.to);
        // The domain differs from that of the patch, so the check below shows that the new curve
        // takes over the parameters of the 2D curve and not those of the surface.
        line.SetDomain(2.0, 5.0);
        // The result is a new curve that belongs to the caller, or null if the 2D curve follows
        // neither u nor v, as with the diagonal.
        std::unique_ptr<ON_Curve> up(ON_Surface_Pushup(&patch, &line, nullptr));
        ASSERT_EQ(up != nullptr, c.made);
        if (!up) continue;
        EXPECT_EQ(up->Domain(), ON_Interval(2.0, 5.0));
        // Start and end are checked apart because the direction has to survive: the second case
        // runs from v = 0.8 down to 0.2 and covers only part of the patch.
        EXPECT_LT(up->PointAtStart().DistanceTo(c.start), 1e-12);
        EXPECT_LT(up->PointAtEnd().DistanceTo(c.end), 1e-12);
    }
    ON_LineCurve line(ON_2dPoint(0.25, 0), ON_2dPoint(0.25, 1));
    EXPECT_EQ(ON_Surface_Pushup(nullptr, &line, nullptr), nullptr);
}

}  // namespace

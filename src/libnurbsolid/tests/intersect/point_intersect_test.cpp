// Point/point, point/curve and point/surface intersections and the point event.
#include <gtest/gtest.h>
#include <nurbsolid/intersect.h>

#include <cmath>
#include <memory>
#include <string>

#include "intersect/intersect_fixtures.h"

namespace {

using ns_test::line;
using ns_test::LogCapture;
using ns_test::patch;

TEST(PointPointTest, ToleranceIsInclusiveAndZeroMeansTiny) {
    ON_ClassArray<ON_PX_EVENT> x;
    EXPECT_TRUE(ON_Intersect(ON_3dPoint(0, 0, 0), ON_3dPoint(0.5, 0, 0), x, 0.5));
    ASSERT_EQ(x.Count(), 1);
    EXPECT_EQ(x[0].m_type, ON_PX_EVENT::ppx_point);
    EXPECT_DOUBLE_EQ(x[0].m_radius, 0.25);
    EXPECT_EQ(x[0].m_mid, ON_3dPoint(0.25, 0, 0));
    EXPECT_FALSE(ON_Intersect(ON_3dPoint(0, 0, 0), ON_3dPoint(0.5, 0, 0), x, 0.0));
    EXPECT_TRUE(ON_Intersect(ON_3dPoint(0, 0, 0), ON_3dPoint(1e-11, 0, 0), x, 0.0));
    EXPECT_EQ(x.Count(), 2);
}

TEST(PointCurveTest, PointsNearALine) {
    auto crv = line({0, 0, 0}, {1, 0, 0});
    struct Case {
        const char *name;
        ON_3dPoint p;
        bool found;
        double t;
    };
    const Case cases[] = {
        {"just above the middle", {0.5, 0.0001, 0}, true, 0.5},
        {"beyond the end within tolerance", {1.0005, 0, 0}, true, 1.0},
        {"beyond the end too far", {1.01, 0, 0}, false, 0},
        {"above, too far", {0.5, 0.01, 0}, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ON_ClassArray<ON_PX_EVENT> x;
        EXPECT_EQ(ON_Intersect(c.p, *crv, x, 0.001), c.found);
        ASSERT_EQ(x.Count(), c.found ? 1 : 0);
        if (!c.found) continue;
        EXPECT_EQ(x[0].m_type, ON_PX_EVENT::pcx_point);
        EXPECT_NEAR(x[0].m_paramB.x, c.t, 1e-12);
        EXPECT_EQ(x[0].m_paramB.y, 0.0);
        EXPECT_NEAR(x[0].m_radius, 0.5 * c.p.DistanceTo(crv->PointAt(c.t)), 1e-15);
    }
}

TEST(PointCurveTest, CurvedCurveAndKeptTree) {
    // A circle: the answer comes from Newton's method on the whole curve, not from a chord.
    ON_NurbsCurve circle;
    ON_Circle(ON_3dPoint(0, 0, 0), 1.0).GetNurbForm(circle);
    std::unique_ptr<Subcurve> tree(make_subcurve_root(circle, nullptr));
    ON_ClassArray<ON_PX_EVENT> x;
    const double a = 2.0;
    ASSERT_TRUE(ON_Intersect(ON_3dPoint(std::cos(a), std::sin(a), 0.0005), circle, x, 0.001, nullptr, tree.get()));
    EXPECT_NEAR(x[0].m_pointB.DistanceTo(ON_3dPoint(std::cos(a), std::sin(a), 0)), 0.0, 1e-9);
    EXPECT_NE(tree->m_kids[0], nullptr);
    // The seam point is reported once.
    EXPECT_TRUE(ON_Intersect(ON_3dPoint(1, 0, 0), circle, x, 0.001, nullptr, tree.get()));
    EXPECT_EQ(x.Count(), 2);
}

// Three quarters of a circle whose end knots lie a rounding step before the knot ahead of them,
// as an isocurve cut a rounding past a knot and given a new domain came out: the curve cannot be
// split. Its points are found all the same,
// and asked again through the same tree: the failed split keeps the piece whole, where it used
// to count as done and leave the piece with empty halves that nothing lies in.
TEST(PointCurveTest, CurveThatCannotBeSplitIsSearchedWhole) {
    ON_NurbsCurve c;
    ASSERT_TRUE(ON_Circle(ON_3dPoint(2, 0, 0), 0.875).GetNurbForm(c));
    ASSERT_EQ(c.m_cv_count, 9);
    ON_4dPoint end;
    c.GetCV(6, end);
    c.SetCV(7, end);
    c.SetCV(8, end);
    c.m_knot[8] = c.m_knot[9] = std::nextafter(c.m_knot[7], -10.0);
    ON_Curve *left = nullptr, *right = nullptr;
    ASSERT_FALSE(c.Split(c.Domain().Mid(), left, right)) << "the fixture no longer shows the fault";
    std::unique_ptr<Subcurve> tree(make_subcurve_root(c, nullptr));
    const double a = 2.6;
    const ON_3dPoint p(2 + 0.875 * std::cos(a), 0.875 * std::sin(a), 0);
    for (int pass = 0; pass < 2; ++pass) {
        ON_ClassArray<ON_PX_EVENT> x;
        ASSERT_TRUE(ON_Intersect(p, c, x, 1e-4, nullptr, tree.get())) << "pass " << pass;
        EXPECT_LT(x[0].m_pointB.DistanceTo(p), 1e-9);
    }
}

TEST(PointCurveTest, ImpossibleDomainIsLoggedAndFails) {
    auto crv = line({0, 0, 0}, {1, 0, 0});
    LogCapture log;
    ON_ClassArray<ON_PX_EVENT> x;
    ON_Interval bogus(2, 3);
    EXPECT_FALSE(ON_Intersect(ON_3dPoint(0.5, 0, 0), *crv, x, 0.001, &bogus));
    EXPECT_NE(log.text().find("curveB_domain is disjoint from the whole domain.\n"), std::string::npos);
    EXPECT_EQ(x.Count(), 0);
}

TEST(PointSurfaceTest, PointOnPatchAndMissedTree) {
    auto srf = patch();
    ON_ClassArray<ON_PX_EVENT> x;
    ASSERT_TRUE(ON_Intersect(ON_3dPoint(0.25, 0.5, 0.0002), *srf, x, 0.001));
    EXPECT_EQ(x[0].m_type, ON_PX_EVENT::psx_point);
    EXPECT_NEAR(x[0].m_paramB.x, 0.25, 1e-12);
    EXPECT_NEAR(x[0].m_paramB.y, 0.5, 1e-12);
    EXPECT_NEAR(x[0].m_radius, 0.0001, 1e-12);

    std::unique_ptr<Subsurface> tree(make_subsurface_root(*srf, nullptr, nullptr));
    EXPECT_FALSE(ON_Intersect(ON_3dPoint(0.25, 0.5, 0.5), *srf, x, 0.001, nullptr, nullptr, tree.get()));
    EXPECT_EQ(tree->m_kids[0], nullptr);
    EXPECT_EQ(x.Count(), 1);
}

// At a pole of a sphere of revolution the point moves with v alone and Newton's steps find no
// way there; the point still lies on the surface, at the collapsed side.
TEST(PointSurfaceTest, PointAtAPole) {
    const ON_Arc half(ON_3dPoint(0, 0, -1), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 0, 1));
    const ON_ArcCurve profile(half);
    ON_RevSurface sphere;
    ASSERT_TRUE(sphere.Create(profile, ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1))));
    const ON_Interval v = sphere.Domain(1);
    for (int pole = 0; pole < 2; ++pole) {
        SCOPED_TRACE(pole);
        ON_ClassArray<ON_PX_EVENT> x;
        ASSERT_TRUE(ON_Intersect(ON_3dPoint(0, 0, pole ? 1 : -1), sphere, x, 1e-4));
        EXPECT_NEAR(x[0].m_paramB.y, v[pole], 1e-12);
        EXPECT_LT(x[0].m_pointB.DistanceTo(ON_3dPoint(0, 0, pole ? 1 : -1)), 1e-12);
    }
}

// A point on a cone's axis just below its apex lies as near every point of a circle of the cone,
// where Newton's system for the nearest point is singular: the point within the tolerance is found
// all the same, on the circle at the foot of the point's perpendicular to a generator.
TEST(PointSurfaceTest, PointOnTheAxisOfACone) {
    ON_RevSurface cone;
    ASSERT_TRUE(cone.Create(ON_LineCurve(ON_3dPoint(1, 0, 0), ON_3dPoint(0, 0, 1)),
                            ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1))));
    for (const double below : {1.2e-4, 1e-3}) {
        SCOPED_TRACE(below);
        const ON_3dPoint p(0, 0, 1 - below);
        // The half-angle is 45 degrees: the point lies below / sqrt(2) from the surface.
        ON_ClassArray<ON_PX_EVENT> x;
        ASSERT_TRUE(ON_Intersect(p, cone, x, 1e-3));
        EXPECT_NEAR(x[0].m_pointB.DistanceTo(p), below / std::sqrt(2.0), 1e-12);
    }
}

TEST(PointSurfaceTest, CurvedSurfaceAndDomains) {
    // A cylinder patch of radius 1 about z: (cos u, sin u, v).
    ON_NurbsSurface cyl;
    {
        ON_NurbsCurve arc;
        ON_Arc(ON_Circle(ON_3dPoint(0, 0, 0), 1.0), ON_PI).GetNurbForm(arc);
        ON_LineCurve path(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1));
        ON_SumSurface sum;
        ASSERT_TRUE(sum.Create(arc, path));
        ASSERT_GT(sum.GetNurbForm(cyl), 0);
    }
    const ON_3dPoint onto(std::cos(1.0), std::sin(1.0), 0.5);
    ON_ClassArray<ON_PX_EVENT> x;
    ASSERT_TRUE(ON_Intersect(ON_3dPoint(onto.x * 1.0003, onto.y * 1.0003, 0.5), cyl, x, 0.001));
    EXPECT_NEAR(x[0].m_pointB.DistanceTo(onto), 0.0, 1e-9);

    LogCapture log;
    ON_Interval backwards(1, 0);
    EXPECT_TRUE(ON_Intersect(onto, cyl, x, 0.001, nullptr, &backwards));
    EXPECT_NE(log.text().find("Bogus surfaceB_vdomain passed in"), std::string::npos);
}

// Points within the tolerance of a closed curve's or a cylinder's seam, on either side of it:
// each is found where it lies, not on the seam itself, 1e-5 to 9e-5 away, where a search started
// from the seam's other side would stop.
TEST(PointSeamTest, PointsJustOffASeamAreFoundWhereTheyLie) {
    ON_NurbsCurve circle;
    ON_Circle(ON_3dPoint(0, 0, 0), 1.0).GetNurbForm(circle);
    ON_RevSurface cylinder;
    ASSERT_TRUE(cylinder.Create(ON_LineCurve(ON_3dPoint(1, 0, 0), ON_3dPoint(1, 0, 1)),
                                ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1))));
    ASSERT_TRUE(circle.IsClosed() && cylinder.IsClosed(0));
    for (const double off : {1e-5, 4.2e-5, 9e-5}) {
        for (const double angle : {off, -off}) {
            SCOPED_TRACE(angle);
            const ON_3dPoint p(std::cos(angle), std::sin(angle), 0.0), q(p.x, p.y, 0.5);
            ON_ClassArray<ON_PX_EVENT> on_curve, on_surface;
            ASSERT_TRUE(ON_Intersect(p, circle, on_curve, 1e-4));
            ASSERT_TRUE(ON_Intersect(q, cylinder, on_surface, 1e-4));
            EXPECT_LT(on_curve[0].m_pointB.DistanceTo(p), 1e-12);
            EXPECT_LT(on_surface[0].m_pointB.DistanceTo(q), 1e-12);
        }
    }
}

TEST(PxEventTest, DumpNamesTheKindAndKeepsIndentation) {
    auto crv = line({0, 0, 0}, {1, 0, 0});
    ON_ClassArray<ON_PX_EVENT> x;
    ASSERT_TRUE(ON_Intersect(ON_3dPoint(0.5, 0.0001, 0), *crv, x, 0.001));
    ON_wString out;
    ON_TextLog log(out);
    log.PushIndent();
    x[0].Dump(log);
    EXPECT_EQ(log.IndentCount(), 1);
    const std::string text = ON_String(out).Array();
    EXPECT_NE(text.find("m_type: pcx_point\n"), std::string::npos);
    EXPECT_NE(text.find("curveB(0.5) = \n"), std::string::npos);
    EXPECT_NE(text.find("With uncertainty radius: \n"), std::string::npos);

    struct Case {
        int type;
        const char *name, *partner;
    };
    const Case cases[] = {{0, "no_px_event", nullptr},      {1, "ppx_point", "pointB = \n"},
                          {3, "psx_point", "surfaceB(0, 0) = \n"}, {7, "illegal value", nullptr},
                          {-1, "illegal value", nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ON_PX_EVENT ev;
        ev.m_type = static_cast<ON_PX_EVENT::TYPE>(c.type);
        ON_wString s;
        ON_TextLog l(s);
        ev.Dump(l);
        const std::string t = ON_String(s).Array();
        EXPECT_EQ(t.rfind(std::string("m_type: ") + c.name + "\n", 0), 0u);
        if (c.partner) {
            EXPECT_NE(t.find(c.partner), std::string::npos);
        }
        EXPECT_EQ(t.find("curveB("), std::string::npos);
    }
}

TEST(PxEventTest, CompareOrdersByMidPointNullLast) {
    ON_PX_EVENT a, b;
    a.m_mid = ON_3dPoint(1, 5, 5);
    b.m_mid = ON_3dPoint(1, 6, 0);
    EXPECT_LT(ON_PX_EVENT::Compare(&a, &b), 0);
    EXPECT_GT(ON_PX_EVENT::Compare(&b, &a), 0);
    EXPECT_EQ(ON_PX_EVENT::Compare(&a, &a), 0);
    EXPECT_EQ(ON_PX_EVENT::Compare(nullptr, nullptr), 0);
    EXPECT_EQ(ON_PX_EVENT::Compare(nullptr, &a), 1);
    EXPECT_EQ(ON_PX_EVENT::Compare(&a, nullptr), -1);
}

}  // namespace

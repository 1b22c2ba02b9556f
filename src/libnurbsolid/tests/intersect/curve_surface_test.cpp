// Curve/surface intersection, polyline fitting and surface parameter tolerances.
#include <gtest/gtest.h>
#include <nurbsolid/intersect.h>

#include <cmath>
#include <memory>
#include <string>

#include "intersect/intersect_fixtures.h"
#include "ns_test_solids.h"

namespace {

using ns_test::line;
using ns_test::patch;

void expect_b(const ON_X_EVENT &ev, double u0, double v0, double u1, double v1) {
    EXPECT_NEAR(ev.m_b[0], u0, 1e-9);
    EXPECT_NEAR(ev.m_b[1], v0, 1e-9);
    EXPECT_NEAR(ev.m_b[2], u1, 1e-9);
    EXPECT_NEAR(ev.m_b[3], v1, 1e-9);
}

TEST(CurveSurfaceTest, StraightCurvesAgainstThePatch) {
    struct Case {
        const char *name;
        ON_3dPoint from, to;
        ON_X_EVENT::TYPE type;
        double a0, a1, u0, v0, u1, v1;
    };
    const Case cases[] = {
        {"piercing", {0.25, 0.5, -1}, {0.25, 0.5, 1}, ON_X_EVENT::csx_point, 0.5, 0.5, 0.25, 0.5, 0.25, 0.5},
        {"inside to outside", {0.5, 0.5, 0}, {1.5, 0.5, 0}, ON_X_EVENT::csx_overlap, 0, 0.5, 0.5, 0.5, 1, 0.5},
        {"outside to inside", {-1, 0.5, 0}, {0.5, 0.5, 0}, ON_X_EVENT::csx_overlap, 2.0 / 3, 1, 0, 0.5, 0.5, 0.5},
        {"across, both ends outside", {-1, 0.5, 0}, {2, 0.5, 0}, ON_X_EVENT::csx_overlap, 1.0 / 3, 2.0 / 3, 0, 0.5,
         1, 0.5},
        {"along the v = 0 edge", {0.25, 0, 0}, {0.75, 0, 0}, ON_X_EVENT::csx_overlap, 0, 1, 0.25, 0, 0.75, 0},
        {"touching a corner from outside", {1, 1, 0}, {2, 2, 0}, ON_X_EVENT::csx_point, 0, 0, 1, 1, 1, 1},
        // Under a degree from the plane, both ends farther from it than the tolerance.
        {"piercing at a shallow angle", {-0.5, 0.5, -0.01}, {1.5, 0.5, 0.01}, ON_X_EVENT::csx_point, 0.5, 0.5, 0.5,
         0.5, 0.5, 0.5},
        {"piercing at a shallow angle off the middle", {-1.2, 0.25, -0.015}, {0.8, 0.75, 0.005},
         ON_X_EVENT::csx_point, 0.75, 0.75, 0.3, 0.625, 0.3, 0.625},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto crv = line(c.from, c.to);
        auto srf = patch();
        ON_SimpleArray<ON_X_EVENT> x;
        ASSERT_EQ(ON_Intersect(crv.get(), srf.get(), x), 1);
        EXPECT_EQ(x[0].m_type, c.type);
        EXPECT_NEAR(x[0].m_a[0], c.a0, 1e-9);
        EXPECT_NEAR(x[0].m_a[1], c.a1, 1e-9);
        expect_b(x[0], c.u0, c.v0, c.u1, c.v1);
    }
}

TEST(CurveSurfaceTest, OverlapCurveInParameterPlane) {
    auto crv = line({0.5, 0.5, 0}, {1.5, 0.5, 0});
    auto srf = patch();
    ON_SimpleArray<ON_X_EVENT> x;
    ON_CurveArray curves;
    ASSERT_EQ(ON_Intersect(crv.get(), srf.get(), x, 0, 0, nullptr, nullptr, nullptr, &curves), 1);
    ASSERT_EQ(curves.Count(), 1);
    const auto *lc = ON_LineCurve::Cast(curves[0]);
    ASSERT_NE(lc, nullptr);
    EXPECT_EQ(lc->Dimension(), 2);
    EXPECT_NEAR(lc->PointAtStart().DistanceTo(ON_3dPoint(0.5, 0.5, 0)), 0.0, 1e-9);
    EXPECT_NEAR(lc->PointAtEnd().DistanceTo(ON_3dPoint(1, 0.5, 0)), 0.0, 1e-9);
}

TEST(CurveSurfaceTest, MissesNullsAndPointCurve) {
    auto srf = patch();
    auto above = line({0, 0, 1}, {1, 1, 1});
    ON_SimpleArray<ON_X_EVENT> x;
    EXPECT_EQ(ON_Intersect(above.get(), srf.get(), x), 0);
    // Under a degree from the plane, rising from beyond the tolerance above it.
    auto shallow = line({-0.5, 0.5, 0.002}, {1.5, 0.5, 0.02});
    EXPECT_EQ(ON_Intersect(shallow.get(), srf.get(), x), 0);
    EXPECT_EQ(ON_Intersect(nullptr, srf.get(), x), 0);
    EXPECT_EQ(ON_Intersect(above.get(), static_cast<const ON_Surface *>(nullptr), x), 0);

    ON_LineCurve dot(ON_3dPoint(0.25, 0.75, 0), ON_3dPoint(0.25, 0.75, 0));
    ON_CurveArray curves;
    ASSERT_EQ(ON_Intersect(&dot, srf.get(), x, 0, 0, nullptr, nullptr, nullptr, &curves), 1);
    EXPECT_EQ(x[0].m_type, ON_X_EVENT::csx_overlap);
    expect_b(x[0], 0.25, 0.75, 0.25, 0.75);
    EXPECT_EQ(curves.Count(), 0);
}

TEST(CurveSurfaceTest, CurvedCurveThroughCurvedSurface) {
    // A circle of radius 1 in the xz plane against the bilinear saddle z = x·y
    // over [-2, 2]²: crossings where z = 0 on the circle (x = ±1, y = 0 gives z = 0).
    ON_NurbsSurface saddle;
    saddle.Create(3, false, 2, 2, 2, 2);
    saddle.MakeClampedUniformKnotVector(0, 4.0);
    saddle.MakeClampedUniformKnotVector(1, 4.0);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const double px = i ? 2.0 : -2.0, py = j ? 2.0 : -2.0;
            saddle.SetCV(i, j, ON_3dPoint(px, py, px * py));
        }
    ON_NurbsCurve circle;
    ON_Circle(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 0, 1)), 1.0).GetNurbForm(circle);
    ON_SimpleArray<ON_X_EVENT> x;
    ON_CurveArray curves;
    ASSERT_EQ(ON_Intersect(&circle, &saddle, x, 1e-6, 0, nullptr, nullptr, nullptr, &curves), 2);
    ASSERT_EQ(curves.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(x[i].m_type, ON_X_EVENT::csx_point);
        EXPECT_EQ(curves[i], nullptr);
        EXPECT_NEAR(std::fabs(x[i].m_A[0].x), 1.0, 1e-6);
        EXPECT_NEAR(x[i].m_A[0].z, 0.0, 1e-6);
        EXPECT_NEAR(circle.PointAt(x[i].m_a[0]).DistanceTo(saddle.PointAt(x[i].m_b[0], x[i].m_b[1])), 0.0, 1e-6);
    }
}

// The rim of a cylinder entering the side of another cylinder turned 45 degrees from it, at an
// angle of 41 degrees: a stretch of the rim as long as the tolerance over that angle's sine
// stays within the tolerance of the side, which is no overlap. Each crossing is one point, on
// the rim and on the side.
TEST(CurveSurfaceTest, RimEnteringACylinderAtAnAngleGivesItsPoints) {
    const double r = 0.396, z = -0.799, rb = 0.344;
    auto b = ns_test::make_capped_cylinder(0, 0, rb, -0.889, 0.864);
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->Transform(ON_Xform::RotationTransformation(ON_PI / 4, ON_3dVector(1, 0, 0), ON_3dPoint(0, 0, 0))));
    const ON_Surface *side = nullptr;
    for (int fi = 0; fi < b->m_F.Count(); ++fi)
        if (b->m_F[fi].SurfaceOf()->IsClosed(0)) {
            // Parameterised by length along the axis, as the boolean takes it.
            b->m_F[fi].SetDomain(1, 0.0, 1.753);
            side = b->m_F[fi].SurfaceOf();
        }
    ASSERT_NE(side, nullptr);
    ON_NurbsCurve rim;
    ON_Circle(ON_3dPoint(0, 0, z), r).GetNurbForm(rim);
    rim.SetDomain(-2 * ON_PI, 0.0);
    ON_SimpleArray<ON_X_EVENT> x;
    ASSERT_EQ(ON_Intersect(&rim, side, x, 1e-4, 0.0), 2);
    const ON_3dVector axis(0, -std::sqrt(0.5), std::sqrt(0.5));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(x[i].m_type, ON_X_EVENT::csx_point);
        const ON_3dPoint p = x[i].m_A[0];
        EXPECT_NEAR(std::hypot(p.x, p.y), r, 1e-12);
        EXPECT_NEAR(p.z, z, 1e-12);
        const ON_3dVector off = p - ON_3dPoint(0, 0, 0);
        EXPECT_NEAR((off - (off * axis) * axis).Length(), rb, 1e-12);
        EXPECT_NEAR(side->PointAt(x[i].m_b[0], x[i].m_b[1]).DistanceTo(p), 0.0, 1e-12);
    }
}

TEST(CurveSurfaceTest, KeptTreesAndPriorEvents) {
    auto crv = line({0.25, 0.5, -1}, {0.25, 0.5, 1});
    auto srf = patch();
    std::unique_ptr<Subcurve> ta(make_subcurve_root(*crv, nullptr));
    std::unique_ptr<Subsurface> ts(make_subsurface_root(*srf, nullptr, nullptr));
    ON_SimpleArray<ON_X_EVENT> x;
    x.Append(ON_X_EVENT());
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(ON_Intersect(crv.get(), srf.get(), x, 0, 0, nullptr, nullptr, nullptr, nullptr, ta.get(), ts.get()), 1);
    EXPECT_EQ(x.Count(), 3);
    EXPECT_EQ(x[0].m_type, ON_X_EVENT::no_x_event);
}

TEST(FitPolylineTest, EllipseLineAndShortArc) {
    const double eps = 1e-9;
    auto ellipse = ns_test::sampled_polyline([](double t) { return ON_3dPoint(2 * std::cos(t), std::sin(t), 0); }, 0,
                                             2 * ON_PI, 24);
    ellipse->m_pline[24] = ellipse->m_pline[0];
    std::unique_ptr<ON_Curve> fitted(fit_polyline_curve(ellipse.release(), eps));
    ASSERT_EQ(ON_PolylineCurve::Cast(fitted.get()), nullptr);
    ASSERT_EQ(ON_LineCurve::Cast(fitted.get()), nullptr);
    for (int i = 0; i <= 64; ++i) {
        const ON_3dPoint p = fitted->PointAt(fitted->Domain().ParameterAt(i / 64.0));
        EXPECT_NEAR(p.x * p.x / 4 + p.y * p.y, 1.0, 1e-9);
    }

    auto straight =
        ns_test::sampled_polyline([](double t) { return ON_3dPoint(t, 2 * t, 0); }, 0, 1, 11);
    std::unique_ptr<ON_Curve> as_line(fit_polyline_curve(straight.release(), eps));
    const auto *lc = ON_LineCurve::Cast(as_line.get());
    ASSERT_NE(lc, nullptr);
    EXPECT_NEAR(lc->PointAtEnd().DistanceTo(ON_3dPoint(1, 2, 0)), 0.0, 1e-15);

    auto arc = ns_test::sampled_polyline([](double t) { return ON_3dPoint(std::cos(t), std::sin(t), 0); }, 0, 1, 9);
    ON_PolylineCurve *raw = arc.release();
    std::unique_ptr<ON_Curve> kept(fit_polyline_curve(raw, eps));
    EXPECT_EQ(kept.get(), raw);
    EXPECT_EQ(fit_polyline_curve(nullptr, eps), nullptr);
}

TEST(FitPolylineTest, OpenArcAcrossTheSeamKeepsItsEnds) {
    // A 3/4 arc of x²/4 + y² = 1 from angle 1 through the seam at 0 to angle 1 + 1.5π... sampled
    // across the ellipse's own start so that the arc needs the doubled range.
    const double t0 = -2.0, t1 = 2.5;
    auto pl = ns_test::sampled_polyline([](double t) { return ON_3dPoint(2 * std::cos(t), std::sin(t), 0); }, t0, t1,
                                        30);
    std::unique_ptr<ON_Curve> arc(fit_polyline_curve(pl.release(), 1e-9));
    ASSERT_EQ(ON_PolylineCurve::Cast(arc.get()), nullptr);
    const ON_3dPoint a(2 * std::cos(t0), std::sin(t0), 0), b(2 * std::cos(t1), std::sin(t1), 0);
    const ON_3dPoint s = arc->PointAtStart(), e = arc->PointAtEnd();
    EXPECT_NEAR(std::fmin(s.DistanceTo(a) + e.DistanceTo(b), s.DistanceTo(b) + e.DistanceTo(a)), 0.0, 1e-8);
    // The arc passes the sample in the middle, not the other side of the ellipse.
    const ON_3dPoint mid(2 * std::cos(0.25), std::sin(0.25), 0);
    double best = 1e9;
    for (int i = 0; i <= 200; ++i) best = std::fmin(best, arc->PointAt(arc->Domain().ParameterAt(i / 200.0)).DistanceTo(mid));
    EXPECT_LT(best, 0.05);
}

// The fitted arc runs as the polyline does, from its start to its end: the curves of an
// intersection event on the two surfaces and in space run together, a closed one too.
TEST(FitPolylineTest, ArcsRunAsThePolylineDoes) {
    struct Case {
        const char *name;
        double from, to;  // eccentric angles of x²/4 + y² = 1, the way the polyline runs
        bool closed;
    };
    const Case cases[] = {
        {"open, clockwise", 5.5, 0.5, false},
        {"open, counter-clockwise", 0.5, 5.5, false},
        {"open, clockwise across the ellipse's start", 2.5, -2.0, false},
        {"closed from angle 0, counter-clockwise", 0.0, 2 * ON_PI, true},
        {"closed from angle 2, clockwise", 2.0, 2.0 - 2 * ON_PI, true},
        {"closed from angle 4, counter-clockwise", 4.0, 4.0 + 2 * ON_PI, true},
    };
    auto at = [](double t) { return ON_3dPoint(2 * std::cos(t), std::sin(t), 0); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto pl = ns_test::sampled_polyline(at, c.from, c.to, 40);
        if (c.closed) pl->m_pline[40] = pl->m_pline[0];
        std::unique_ptr<ON_Curve> arc(fit_polyline_curve(pl.release(), 1e-9));
        ASSERT_EQ(ON_PolylineCurve::Cast(arc.get()), nullptr);
        EXPECT_EQ(arc->IsClosed(), c.closed);
        EXPECT_NEAR(arc->PointAtStart().DistanceTo(at(c.from)), 0.0, 1e-8);
        EXPECT_NEAR(arc->PointAtEnd().DistanceTo(at(c.to)), 0.0, 1e-8);
        // A quarter of the way along, the arc lies where the polyline does.
        double best = 1e9, at_quarter = 0;
        const ON_3dPoint quarter = at(c.from + 0.25 * (c.to - c.from));
        for (int i = 0; i <= 4000; ++i) {
            const double f = i / 4000.0, d = arc->PointAt(arc->Domain().ParameterAt(f)).DistanceTo(quarter);
            if (d < best) best = d, at_quarter = f;
        }
        EXPECT_LT(best, 2e-3);
        EXPECT_GT(at_quarter, 0.1);
        EXPECT_LT(at_quarter, 0.4);
    }
}

TEST(FitPolylineTest, RedundantVerticesGoButTurnsBackStay) {
    ON_3dPointArray pts;
    for (ON_3dPoint p : {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(2, 1, 0)})
        pts.Append(p);
    std::unique_ptr<ON_Curve> bent(fit_polyline_curve(new ON_PolylineCurve(pts), 1e-9));
    const auto *pl = ON_PolylineCurve::Cast(bent.get());
    ASSERT_NE(pl, nullptr);
    EXPECT_EQ(pl->PointCount(), 3);

    ON_3dPointArray back;
    for (ON_3dPoint p : {ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(1, 0, 0)}) back.Append(p);
    std::unique_ptr<ON_Curve> folded(fit_polyline_curve(new ON_PolylineCurve(back), 1e-9));
    ASSERT_NE(ON_PolylineCurve::Cast(folded.get()), nullptr);
    EXPECT_EQ(ON_PolylineCurve::Cast(folded.get())->PointCount(), 3);
}

TEST(SurfaceParamToleranceTest, ScalesByDomainOverBox) {
    auto srf = ns_test::plane_patch({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, ON_Interval(0, 3), ON_Interval(0, 4));
    ON_Interval u(0, 6), v(0, 8);
    // Box diagonal 5, domain diagonal 5 or 10.
    EXPECT_NEAR(surface_param_tolerance(*srf, *srf, nullptr, nullptr, 0.01), 0.01, 1e-15);
    EXPECT_NEAR(surface_param_tolerance(*srf, *srf, &u, &v, 0.01), 0.02, 1e-15);
    ON_LineCurve dot(ON_3dPoint(1, 1, 1), ON_3dPoint(1, 1, 1));
    EXPECT_EQ(surface_param_tolerance(dot, *srf, nullptr, nullptr, 0.01), 0.01);
}

}  // namespace

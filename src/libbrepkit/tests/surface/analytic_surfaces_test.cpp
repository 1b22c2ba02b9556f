// Plane, revolution, sum, extrusion and proxy surfaces, recognisers, isoparametric kinds, sizes,
// the tangent-plane pullback and intersection events.
#include <brepkit/brepkit.h>

#include <gtest/gtest.h>

#include "bk_test_util.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A profile revolved about the z axis over the angle interval.
ON_RevSurface revolve(const ON_3dPoint &a, const ON_3dPoint &b, ON_Interval angle = ON_Interval(0, ON_2PI)) {
    ON_RevSurface r;
    // The first parameter is the angle about z, and the second follows the line from a at 0 to b
    // at 1.
    EXPECT_TRUE(r.Create(new ON_LineCurve(a, b), ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1)), angle));
    return r;
}

// The torus of the torus primitive's B-rep: the minor circle at angle 0 revolved about the axis.
ON_RevSurface torus(double major, double minor) {
    // The centre is off the origin, so code that ignores the axis position fails; the recogniser
    // test below repeats it as its point c.
    const ON_Torus t(ON_Plane(ON_3dPoint(1, 2, 3), ON_3dVector(0, 0, 1)), major, minor);
    ON_RevSurface r;
    r.m_curve = new ON_ArcCurve(t.MinorCircleRadians(0.0));
    r.m_axis = ON_Line(t.plane.origin, t.plane.origin + t.plane.zaxis);
    // m_angle is the swept angle and m_t the parameter interval mapped onto it. They start out
    // equal, and the SetDomain calls then change parameters only.
    r.m_angle = r.m_t = ON_Interval(0, ON_2PI);
    // Scaling by the radii makes the parameters lengths: for radii 10 and 2 the domains are [0,
    // 20π] and [0, 4π].
    EXPECT_TRUE(r.SetDomain(0, 0, ON_2PI * major));
    EXPECT_TRUE(r.SetDomain(1, 0, ON_2PI * minor));
    return r;
}

// The NURBS form's points and the surface's points agree with a shape's distance function.
template <class F>
void expect_form_on(const ON_Surface &s, F &&distance, double tol) {
    ON_NurbsSurface n;
    // A failing ASSERT_ returns from this helper only; the calling test continues with its next
    // statement.
    ASSERT_TRUE(s.GetNurbForm(n));
    ASSERT_TRUE(n.IsValid());
    // Equal domains are checked first because the same u and v are then used on both surfaces.
    EXPECT_EQ(n.Domain(0), s.Domain(0));
    EXPECT_EQ(n.Domain(1), s.Domain(1));
    for (int a = 0; a <= 16; ++a)
        for (int b = 0; b <= 8; ++b) {
            const double u = n.Domain(0).ParameterAt(a / 16.0), v = n.Domain(1).ParameterAt(b / 8.0);
            // Each surface is measured against the shape, not against the other: a rational form
            // can lie on the same shape and still reach a point at another parameter.
            EXPECT_NEAR(distance(n.PointAt(u, v)), 0.0, tol);
            EXPECT_NEAR(distance(s.PointAt(u, v)), 0.0, tol);
        }
}
}  // namespace

TEST(BkRevSurface, RevolvedLineIsAClosedCylinder) {
    ON_RevSurface r = revolve(ON_3dPoint(1, 0, 0), ON_3dPoint(1, 0, 1));
    ASSERT_TRUE(r.IsValid());
    // A quarter turn carries (1, 0) to (0, 1), and half way along the profile z is 0.5.
    expect_near(r.PointAt(ON_HALFPI, 0.5), ON_3dPoint(0, 1, 0.5), 1e-15);
    EXPECT_TRUE(r.IsClosed(0));
    EXPECT_FALSE(r.IsClosed(1));
    // The profile stays at distance 1 from the axis, so no side shrinks to a point.
    for (int side = 0; side < 4; ++side) EXPECT_FALSE(r.IsSingular(side));
    ON_NurbsSurface n;
    ASSERT_EQ(r.GetNurbForm(n), 2);
    // A full turn is four quarter arcs with shared joints, 4·2 + 1 = 9 points; the straight
    // profile needs just its two ends.
    EXPECT_EQ(n.CVCount(0), 9);
    EXPECT_EQ(n.CVCount(1), 2);
    expect_form_on(r, [](const ON_3dPoint &p) { return std::hypot(p.x, p.y) - 1.0; }, 1e-12);
    ON_Cylinder cyl;
    ASSERT_TRUE(r.IsCylinder(&cyl));
    EXPECT_NEAR(cyl.circle.radius, 1.0, 1e-12);
    // The recovered axis may point either way along z, so only its size is compared.
    EXPECT_NEAR(std::fabs(cyl.Axis().z), 1.0, 1e-12);
    EXPECT_NEAR(cyl.Height(), 1.0, 1e-12);
    EXPECT_FALSE(r.IsSphere());
    EXPECT_FALSE(r.IsCone());
}

TEST(BkRevSurface, DerivativesPartialTurnsTransposeTrimAndIsocurves) {
    // A slanted profile over [2π − 1, 2π], as a pipe bend sets it.
    ON_RevSurface r = revolve(ON_3dPoint(2, 0, 0), ON_3dPoint(1, 0, 3), ON_Interval(ON_2PI - 1.0, ON_2PI));
    ASSERT_TRUE(r.IsValid());
    EXPECT_FALSE(r.IsClosed(0));
    // The turn is 1 radian, less than a quarter, so a single span covers it.
    EXPECT_EQ(r.SpanCount(0), 1);
    const double h = 1e-5;
    for (double u : {ON_2PI - 0.9, ON_2PI - 0.3})
        for (double v : {0.2, 0.7}) {
            ON_3dPoint p, q0, q1, q2, q3;
            ON_3dVector su, sv, suu, suv, svv, a, b;
            ASSERT_TRUE(r.Ev2Der(u, v, p, su, sv, suu, suv, svv));
            // Only the points are needed here; a and b just receive the derivatives that Ev1Der
            // also returns.
            ASSERT_TRUE(r.Ev1Der(u + h, v, q0, a, b));
            ASSERT_TRUE(r.Ev1Der(u - h, v, q1, a, b));
            expect_near(su, (q0 - q1) / (2 * h), 1e-8);
            // a0 and a1 hold the u derivative at v + h and v − h, so their difference over 2h
            // estimates the mixed derivative suv.
            ON_3dVector a0, b0, a1, b1;
            ASSERT_TRUE(r.Ev1Der(u, v + h, q2, a0, b0));
            ASSERT_TRUE(r.Ev1Der(u, v - h, q3, a1, b1));
            expect_near(sv, (q2 - q3) / (2 * h), 1e-8);
            expect_near(suv, (a0 - a1) / (2 * h), 1e-8);
            // This is a second difference of points divided by h² = 1e-10. Rounding of about 1e-16
            // grows to roughly 1e-6, hence the looser tolerance.
            expect_near(suu, ((r.PointAt(u + h, v) - p) + (r.PointAt(u - h, v) - p)) / (h * h), 1e-4);
        }
    ON_NurbsSurface n;
    ASSERT_TRUE(r.GetNurbForm(n));
    EXPECT_EQ(n.CVCount(0), 3);
    // The comparison is made at the end of the arc, where the rational form and the angle agree;
    // at a general angle inside it they need not.
    expect_near(n.PointAt(ON_2PI, 0.5), r.PointAt(ON_2PI, 0.5), 1e-14);

    // The profile's isocurve turned to the angle; the circle isocurve in the angle's parameters.
    std::unique_ptr<ON_Curve> profile(r.IsoCurve(1, ON_2PI - 0.5));
    ASSERT_NE(profile, nullptr);
    // Direction 1 means v varies while u stays at the given angle, so the curve takes v as its
    // parameter.
    expect_near(profile->PointAt(0.4), r.PointAt(ON_2PI - 0.5, 0.4), 1e-14);
    // Direction 0 lets u vary at v = 0.4. There the profile is at radius 2 − 0.4 = 1.6 and height
    // 1.2, so the result is an arc of that circle.
    std::unique_ptr<ON_Curve> circle(r.IsoCurve(0, 0.4));
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->Domain(), r.Domain(0));
    expect_near(circle->PointAt(ON_2PI - 0.25), r.PointAt(ON_2PI - 0.25, 0.4), 1e-14);

    ON_RevSurface t = r;
    // The flag swaps the roles of the two parameters without touching curve, axis or angle: (v, u)
    // now gives the point that (u, v) gave.
    t.m_bTransposed = true;
    expect_near(t.PointAt(0.4, ON_2PI - 0.25), r.PointAt(ON_2PI - 0.25, 0.4), 1e-15);
    ON_NurbsSurface tn;
    ASSERT_TRUE(t.GetNurbForm(tn));
    expect_near(tn.PointAt(0.4, ON_2PI), r.PointAt(ON_2PI, 0.4), 1e-14);

    ON_RevSurface cut = r;
    // Trimming either direction keeps the parameters of what remains, so points are compared at
    // the same u and v.
    ASSERT_TRUE(cut.Trim(0, ON_Interval(ON_2PI - 0.6, ON_2PI - 0.1)));
    ASSERT_TRUE(cut.Trim(1, ON_Interval(0.25, 0.5)));
    expect_near(cut.PointAt(ON_2PI - 0.3, 0.3), r.PointAt(ON_2PI - 0.3, 0.3), 1e-14);
    // The angle domain is now [2π − 0.6, 2π − 0.1], and [0, 1] lies outside it.
    EXPECT_FALSE(cut.Trim(0, ON_Interval(0.0, 1.0)));
    ON_RevSurface bad;
    // A sweep of 7 radians exceeds a full turn of about 6.283, so Create refuses it.
    EXPECT_FALSE(bad.Create(new ON_LineCurve(ON_3dPoint(1, 0, 0), ON_3dPoint(1, 0, 1)),
                            ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1)), ON_Interval(0, 7.0)));
}

TEST(BkRevSurface, TorusConeAndSphereAreRecognised) {
    const ON_RevSurface t = torus(10, 2);
    ASSERT_TRUE(t.IsValid());
    const ON_3dPoint c(1, 2, 3);
    // The distance to a torus is taken in the half plane through the axis: distance from the axis
    // minus 10 and height form a 2D offset from the tube's centre, whose length must be 2.
    expect_form_on(
        t, [&](const ON_3dPoint &p) { return std::hypot(std::hypot(p.x - c.x, p.y - c.y) - 10.0, p.z - c.z) - 2.0; },
        1e-12);
    ON_Torus tor;
    ASSERT_TRUE(t.IsTorus(&tor));
    EXPECT_NEAR(tor.major_radius, 10.0, 1e-9);
    EXPECT_NEAR(tor.minor_radius, 2.0, 1e-9);
    expect_near(tor.plane.origin, c, 1e-9);
    EXPECT_FALSE(t.IsCylinder());
    EXPECT_FALSE(t.IsSphere());

    const ON_RevSurface k = revolve(ON_3dPoint(1, 0, 0), ON_3dPoint(0, 0, 1));
    // The profile ends on the axis, so the side v = 1 shrinks to the apex. Side 2 is that one;
    // side 0 is the base circle.
    EXPECT_TRUE(k.IsSingular(2));
    EXPECT_FALSE(k.IsSingular(0));
    ON_Cone cone;
    ASSERT_TRUE(k.IsCone(&cone));
    expect_near(cone.ApexPoint(), ON_3dPoint(0, 0, 1), 1e-12);
    // The radius falls from 1 to 0 over a height of 1, so the half angle is atan(1) = π/4.
    EXPECT_NEAR(cone.AngleInRadians(), ON_PI / 4, 1e-12);
    expect_near(cone.BasePoint(), ON_3dPoint(0, 0, 0), 1e-12);
    EXPECT_FALSE(k.IsCylinder());

    // Copies scaled by 1000 keep their shapes at a tolerance of 0.05.
    ON_NurbsSurface sphere;
    ASSERT_TRUE(ON_Sphere(ON_3dPoint(0.1, 0.2, 0.3), 1.0).GetNurbForm(sphere));
    // The scale acts about the origin, so the centre moves too: (0.1, 0.2, 0.3) becomes (100, 200,
    // 300).
    ASSERT_TRUE(sphere.Transform(ON_Xform(1000.0)));
    ON_Sphere found;
    ASSERT_TRUE(sphere.IsSphere(&found, 0.05));
    EXPECT_NEAR(found.radius, 1000.0, 1e-6);
    expect_near(found.Center(), ON_3dPoint(100, 200, 300), 1e-6);
    // Passing null asks only whether the shape matches. The wider tolerance must not let a sphere
    // pass as a cylinder or torus.
    EXPECT_FALSE(sphere.IsCylinder(nullptr, 0.05));
    EXPECT_FALSE(sphere.IsTorus(nullptr, 0.05));
    ON_RevSurface big = torus(10, 2);
    ASSERT_TRUE(big.Transform(ON_Xform(1000.0)));
    ASSERT_TRUE(big.IsTorus(&tor, 0.05));
    EXPECT_NEAR(tor.minor_radius, 2000.0, 1e-6);
}

TEST(BkPlaneSurface, DomainMapsOntoExtentsAndIsBoxedAndPlanar) {
    ON_PlaneSurface p(ON_Plane(ON_3dPoint(0, 0, 1), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0)));
    // Extents are plane coordinates and the domain is separate: u in [0, 1] now covers x from −2
    // to 2.
    ASSERT_TRUE(p.SetExtents(0, ON_Interval(-2, 2)));
    ASSERT_TRUE(p.SetExtents(1, ON_Interval(0, 4)));
    EXPECT_EQ(p.Domain(0), ON_Interval(0, 1));
    // x = −2 + 0.75·4 = 1 and y = 0.5·4 = 2, with z from the plane's origin.
    expect_near(p.PointAt(0.75, 0.5), ON_3dPoint(1, 2, 1), 1e-15);
    // SetDomain leaves the extents; SetExtents with sync makes a parameter a plane coordinate.
    ASSERT_TRUE(p.SetDomain(0, 0, 10));
    expect_near(p.PointAt(7.5, 0.5), ON_3dPoint(1, 2, 1), 1e-15);
    ASSERT_TRUE(p.SetExtents(1, ON_Interval(-3, 3), true));
    // v was synchronised, so −1.5 is y itself. u still runs over [0, 10], and its middle, 5, falls
    // on x = 0.
    expect_near(p.PointAt(5, -1.5), ON_3dPoint(0, -1.5, 1), 1e-15);
    EXPECT_FALSE(p.SetExtents(0, ON_Interval(1, 1)));
    ON_BoundingBox box = p.BoundingBox();
    expect_near(box.m_min, ON_3dPoint(-2, -3, 1), 0.0);
    expect_near(box.m_max, ON_3dPoint(2, 3, 1), 0.0);
    ON_Plane plane;
    ASSERT_TRUE(p.IsPlanar(&plane));
    expect_near(plane.zaxis, ON_3dVector(0, 0, 1), 0.0);
    ON_NurbsSurface n;
    ASSERT_EQ(p.GetNurbForm(n), 1);
    expect_near(n.PointAt(2.5, 1), p.PointAt(2.5, 1), 1e-15);
    ASSERT_TRUE(p.Trim(0, ON_Interval(5, 10)));
    // Trimming u to [5, 10] also cuts the x extents to [0, 2], so 7.5 still gives x = 1.
    expect_near(p.PointAt(7.5, 0.5), ON_3dPoint(1, 0.5, 1), 1e-15);
    // A uniform scale moves every parameter with its point.
    ASSERT_TRUE(p.Transform(ON_Xform(2.0)));
    expect_near(p.PointAt(7.5, 0.5), ON_3dPoint(2, 1, 2), 1e-15);
}

TEST(BkSurface, IsoparametricKindsOnTheUnitSquare) {
    // A default plane surface covers the unit square, so its sides are u or v equal to 0 or 1.
    ON_PlaneSurface p;
    const struct {
        ON_2dPoint a, b;
        ON_Surface::ISO kind;
    } cases[] = {
        {{0, 0}, {1, 0}, ON_Surface::S_iso}, {{1, 0}, {1, 1}, ON_Surface::E_iso},
        {{1, 1}, {0, 1}, ON_Surface::N_iso}, {{0, 1}, {0, 0}, ON_Surface::W_iso},
        {{0.5, 0}, {0.5, 1}, ON_Surface::x_iso}, {{0, 0.25}, {1, 0.25}, ON_Surface::y_iso},
        {{0, 0}, {1, 1}, ON_Surface::not_iso},
    };
    for (const auto &c : cases) {
        // The lines live in the parameter plane, not in space: their x is u and their y is v.
        const ON_LineCurve line(c.a, c.b);
        EXPECT_EQ(p.IsIsoparametric(line), c.kind) << c.a.x << "," << c.a.y << " - " << c.b.x << "," << c.b.y;
    }
    // Pins the numeric values, so reordering the enumerators fails here.
    EXPECT_EQ(static_cast<int>(ON_Surface::S_iso), 4);
    EXPECT_EQ(static_cast<int>(ON_Surface::N_iso), 6);
    // Over a subdomain: the part of an L-shaped polyline that runs along the east side.
    ON_3dPointArray pts;
    pts.Append(ON_3dPoint(0, 0, 0));
    pts.Append(ON_3dPoint(1, 0, 0));
    pts.Append(ON_3dPoint(1, 1, 0));
    const ON_PolylineCurve l(pts);
    // The whole polyline turns a corner, so it follows no single side.
    EXPECT_EQ(p.IsIsoparametric(l), ON_Surface::not_iso);
    const ON_Interval second(1, 2);
    // A polyline's parameter grows by one per segment, so [1, 2] is the second leg, from (1, 0) to
    // (1, 1), where u = 1.
    EXPECT_EQ(p.IsIsoparametric(l, &second), ON_Surface::E_iso);
}

TEST(BkSumSurface, SumOfLinesItsFormIsocurvesAndBox) {
    ON_SumSurface s;
    ASSERT_TRUE(s.Create(ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)),
                         ON_LineCurve(ON_3dPoint(5, 5, 5), ON_3dPoint(5, 5, 6))));
    ASSERT_TRUE(s.IsValid());
    // The second line starts at (5, 5, 5), yet only its direction counts: the surface begins where
    // the first line begins, giving (1, 0, 0) + (0, 0, 1).
    expect_near(s.PointAt(1, 1), ON_3dPoint(1, 0, 1), 1e-15);
    ON_NurbsSurface n;
    ASSERT_EQ(s.GetNurbForm(n), 1);
    expect_near(n.PointAt(1, 1), ON_3dPoint(1, 0, 1), 1e-15);
    expect_near(n.PointAt(0.3, 0.6), s.PointAt(0.3, 0.6), 1e-15);
    std::unique_ptr<ON_Curve> iso(s.IsoCurve(0, 0.5));
    ASSERT_NE(iso, nullptr);
    // Direction 0 follows the first line while the second is held at 0.5, which lifts the result
    // to z = 0.5.
    expect_near(iso->PointAt(0.25), ON_3dPoint(0.25, 0, 0.5), 1e-15);
    ON_BoundingBox box = s.BoundingBox();
    expect_near(box.m_min, ON_3dPoint(0, 0, 0), 1e-15);
    expect_near(box.m_max, ON_3dPoint(1, 0, 1), 1e-15);
    // Trimming B keeps the surface where it was; a transform moves it as a whole.
    ASSERT_TRUE(s.Trim(1, ON_Interval(0.5, 1)));
    // The second line now starts at 0.5, so the base point must take up the difference; otherwise
    // z would drop to 0.25.
    expect_near(s.PointAt(1, 0.75), ON_3dPoint(1, 0, 0.75), 1e-15);
    ASSERT_TRUE(s.Transform(ON_Xform::TranslationTransformation(1, 2, 3)));
    expect_near(s.PointAt(1, 0.75), ON_3dPoint(2, 2, 3.75), 1e-15);
    ON_SumSurface empty;
    // A sum needs two curves, so a null one makes Create fail.
    EXPECT_FALSE(empty.Create(nullptr, new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0))));
}

TEST(BkSurface, SurfaceSizes) {
    ON_PlaneSurface p;
    ASSERT_TRUE(p.SetExtents(0, ON_Interval(0, 3), true));
    ASSERT_TRUE(p.SetExtents(1, ON_Interval(0, 2), true));
    double w = 0, h = 0;
    ASSERT_TRUE(p.GetSurfaceSize(&w, &h));
    EXPECT_NEAR(w, 3.0, 1e-12);
    EXPECT_NEAR(h, 2.0, 1e-12);
    ON_NurbsSurface sphere;
    ASSERT_TRUE(ON_Sphere(ON_3dPoint(0, 0, 0), 1.0).GetNurbForm(sphere));
    ASSERT_TRUE(sphere.GetSurfaceSize(&w, &h));
    // The width is the full equator although the parallels shrink to nothing at the poles, so a
    // mean over the rows would not pass. The height is half a meridian, π.
    EXPECT_NEAR(w, 2 * ON_PI, 1e-6);
    EXPECT_NEAR(h, ON_PI, 1e-6);
    // A surface collapsed to a point has no size.
    ON_PlaneSurface point;
    ON_NurbsSurface dot;
    ASSERT_TRUE(point.GetNurbForm(dot));
    // Moves the four control points to one place, leaving knots and domain as they were.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) dot.SetCV(i, j, ON_3dPoint(1, 1, 1));
    EXPECT_FALSE(dot.GetSurfaceSize(&w, &h));
}

TEST(BkExtrusion, ProfileSweptAlongPath) {
    ON_Extrusion e;
    ASSERT_TRUE(e.SetPathAndUp(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 2), ON_3dVector(0, 1, 0)));
    // The profile is drawn in the 2D coordinates of the plane across the path, not in world space.
    ASSERT_TRUE(e.SetOuterProfile(new ON_ArcCurve(ON_Circle(ON_3dPoint(0, 0, 0), 1.0))));
    ASSERT_TRUE(e.IsValid());
    EXPECT_TRUE(e.IsClosed(0));
    EXPECT_FALSE(e.IsClosed(1));
    // Profile x along the plane's x axis (up × path), y along up.
    expect_near(e.PointAt(0.0, 0.5), ON_3dPoint(1, 0, 1), 1e-15);
    // A quarter turn on the circle gives profile (0, 1), and v = 1 is the end of the path at z =
    // 2.
    expect_near(e.PointAt(ON_HALFPI, 1.0), ON_3dPoint(0, 1, 2), 1e-15);
    ON_Cylinder c;
    ASSERT_TRUE(e.IsCylinder(&c));
    EXPECT_NEAR(c.circle.radius, 1.0, 1e-12);
    ASSERT_TRUE(e.Trim(1, ON_Interval(0.25, 0.5)));
    // Trimming keeps the path parameter: 0.5 is now the upper end but still means z = 0.5·2 = 1.
    expect_near(e.PointAt(0.0, 0.5), ON_3dPoint(1, 0, 1), 1e-15);
    ON_NurbsSurface n;
    ASSERT_TRUE(e.GetNurbForm(n));
    EXPECT_EQ(n.Domain(1), ON_Interval(0.25, 0.5));
    // The form uses the same v, so 0.3 gives z = 0.3·2 = 0.6 and not a fraction of the trimmed
    // part.
    expect_near(n.PointAt(0, 0.3), ON_3dPoint(1, 0, 0.6), 1e-15);
}

TEST(BkSurfaceProxy, TransposedProxyAndOwnedChanges) {
    ON_RevSurface r = revolve(ON_3dPoint(2, 0, 0), ON_3dPoint(1, 0, 3));
    // The proxy refers to r instead of copying it, so r has to outlive this use.
    ON_SurfaceProxy proxy(&r);
    ASSERT_TRUE(proxy.Transpose());
    EXPECT_EQ(proxy.Domain(0), r.Domain(1));
    double vp[18], vr[18];
    // Derivatives up to order 2 make six vectors of three numbers, S, Su, Sv, Suu, Suv, Svv, which
    // fill the 18 doubles.
    ASSERT_TRUE(proxy.Evaluate(0.3, 1.0, 2, 3, vp));
    ASSERT_TRUE(r.Evaluate(1.0, 0.3, 2, 3, vr));
    // S, Su↔Sv, Suu↔Svv, Suv stays.
    const int map[6] = {0, 2, 1, 5, 4, 3};
    for (int k = 0; k < 6; ++k)
        for (int d = 0; d < 3; ++d) EXPECT_DOUBLE_EQ(vp[3 * k + d], vr[3 * map[k] + d]);
    // The revolved direction, closed on the surface as direction 0, is direction 1 here.
    EXPECT_TRUE(proxy.IsClosed(1));
    EXPECT_FALSE(proxy.IsClosed(0));
    ON_NurbsSurface n;
    ASSERT_TRUE(proxy.GetNurbForm(n));
    expect_near(n.PointAt(0.3, ON_2PI), proxy.PointAt(0.3, ON_2PI), 1e-14);
    // A trim works on the proxy's own copy and leaves the referred surface alone.
    ASSERT_TRUE(proxy.Trim(0, ON_Interval(0.5, 1.0)));
    EXPECT_EQ(proxy.Domain(0), ON_Interval(0.5, 1.0));
    EXPECT_EQ(r.Domain(1), ON_Interval(0, 1));
    std::unique_ptr<ON_Surface> copy(proxy.DuplicateSurface());
    // The duplicate must carry both the trim and the swap: its (0.7, 1.0) is (1.0, 0.7) on the
    // revolved surface.
    expect_near(copy->PointAt(0.7, 1.0), r.PointAt(1.0, 0.7), 1e-15);
    ON_SurfaceProxy none;
    EXPECT_FALSE(none.IsValid());
    // Without a surface behind it, evaluation gives an unset point instead of following a null
    // pointer.
    EXPECT_TRUE(none.PointAt(0, 0).IsUnset());
}

TEST(BkSurface, PullbackTurnsTangentVectorsIntoParameterSteps) {
    const ON_3dVector ds[2] = {ON_3dVector(2, 0, 0), ON_3dVector(1, 3, 0)};
    double dx[2];
    // The vector is built as 0.5 and −0.25 times the tangents plus 7 along the normal. The answer
    // must return those two factors and drop the normal part.
    ASSERT_TRUE(ON_Pullback3dVector(ds[0] * 0.5 + ds[1] * -0.25 + ON_3dVector(0, 0, 7), 0.0, ds, nullptr, dx));
    EXPECT_NEAR(dx[0], 0.5, 1e-15);
    EXPECT_NEAR(dx[1], -0.25, 1e-15);
    const ON_3dVector parallel[2] = {ON_3dVector(1, 0, 0), ON_3dVector(2, 0, 0)};
    // Parallel tangents span a line, not a plane, so the steps are not determined and the call
    // fails.
    EXPECT_FALSE(ON_Pullback3dVector(ON_3dVector(1, 0, 0), 0.0, parallel, nullptr, dx));
    // On a cylinder of radius 1 offset by 1 the u tangent doubles.
    ON_RevSurface r = revolve(ON_3dPoint(1, 0, 0), ON_3dPoint(1, 0, 1));
    ON_3dPoint p;
    ON_3dVector d[2], dd[3];
    ASSERT_TRUE(r.Ev2Der(0.5, 0.5, p, d[0], d[1], dd[0], dd[1], dd[2]));
    // The offset tangents depend on how the normal turns, so the second derivatives are needed. At
    // radius 1 + 1 = 2 the u tangent is twice d[0], which makes a vector of 2·d[0] a step of
    // exactly 1.
    ASSERT_TRUE(ON_Pullback3dVector(d[0] * 2.0, 1.0, d, dd, dx));
    EXPECT_NEAR(dx[0], 1.0, 1e-12);
    EXPECT_NEAR(dx[1], 0.0, 1e-12);
    // With a non-zero offset and no second derivatives the offset tangents cannot be formed, so
    // the call is refused.
    EXPECT_FALSE(ON_Pullback3dVector(d[0], 1.0, d, nullptr, dx));
}

TEST(BkSsxEvent, EventsOwnTheirCurvesThroughCopiesAndMoves) {
    ON_ClassArray<ON_SSX_EVENT> events;
    {
        ON_SSX_EVENT e;
        e.m_type = ON_SSX_EVENT::ssx_transverse;
        e.m_curveA = new ON_LineCurve(ON_2dPoint(0, 0), ON_2dPoint(1, 0));
        e.m_curveB = new ON_LineCurve(ON_2dPoint(0, 1), ON_2dPoint(1, 1));
        e.m_curve3d = new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0));
        // Appending by copy duplicates the curves, so the array's event and e can each delete
        // their own.
        events.Append(e);
        EXPECT_NE(events[0].m_curveA, e.m_curveA) << "a copy owns duplicates";
        events.Append(std::move(e));
        // A move hands the curve pointers over and leaves null behind. Otherwise e, destroyed at
        // the end of this block, would delete curves the array still holds.
        EXPECT_EQ(e.m_curve3d, nullptr);
    }
    // Many appends can make the array relocate its events; the first two have to keep their curves
    // through that.
    for (int i = 0; i < 40; ++i) events.AppendNew().m_type = ON_SSX_EVENT::ssx_tangent_point;
    ASSERT_EQ(events.Count(), 42);
    EXPECT_TRUE(events[1].IsCurveEvent());
    EXPECT_TRUE(events[2].IsPointEvent());
    EXPECT_TRUE(events[2].IsTangentEvent());
    // Read after both the block's end and the growth, so it would fail if ownership had been lost
    // on the way.
    expect_near(events[1].m_curve3d->PointAtEnd(), ON_3dPoint(1, 0, 0), 0.0);
    // Events made by AppendNew start with unset points, which differ from a real intersection at
    // the origin.
    EXPECT_TRUE(events[2].m_pointA.IsUnset());
    ON_wString text;
    ON_TextLog log(text);
    events[0].Dump(log);
    EXPECT_EQ(static_cast<int>(ON_SSX_EVENT::ssx_tangent_point), 5);
}

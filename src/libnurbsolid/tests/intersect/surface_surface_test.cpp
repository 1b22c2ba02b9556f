// Surface/surface intersection and its overlap loops.
#include <gtest/gtest.h>
#include <nurbsolid/ssx.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "intersect/intersect_fixtures.h"
#include "ns_test_solids.h"
#include "ns_test_solids_more.h"

namespace {

using ns_test::LogCapture;
using ns_test::plane_patch;

std::unique_ptr<ON_PlaneSurface> flat(double lo, double hi, double z = 0) {
    return plane_patch({0, 0, z}, {1, 0, 0}, {0, 1, 0}, ON_Interval(lo, hi), ON_Interval(lo, hi));
}

// Twice the signed area of a closed curve in the xy plane, by sampling.
double signed_area(const ON_Curve &c) {
    const int n = 400;
    double area = 0;
    const ON_Interval d = c.Domain();
    for (int i = 0; i < n; ++i) {
        const ON_3dPoint p = c.PointAt(d.ParameterAt(double(i) / n)), q = c.PointAt(d.ParameterAt(double(i + 1) / n));
        area += p.x * q.y - q.x * p.y;
    }
    return area;
}

TEST(SurfaceSurfaceTest, CrossingPlanesGiveTransverseCurves) {
    auto a = flat(-1, 1);
    auto b = plane_patch({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, ON_Interval(-1, 1), ON_Interval(-1, 1));
    std::unique_ptr<Subsurface> tree(make_subsurface_root(*a, nullptr, nullptr));
    ON_ClassArray<ON_SSX_EVENT> x;
    const int n = ON_Intersect(a.get(), b.get(), x, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, tree.get());
    ASSERT_GT(n, 0);
    EXPECT_NE(tree->m_kids[0], nullptr);
    double ymin = 1e9, ymax = -1e9;
    for (int i = 0; i < x.Count(); ++i) {
        SCOPED_TRACE(i);
        const ON_SSX_EVENT &ev = x[i];
        ASSERT_EQ(ev.m_type, ON_SSX_EVENT::ssx_transverse);
        for (int k = 0; k <= 20; ++k) {
            const double t = ev.m_curve3d->Domain().ParameterAt(k / 20.0);
            const ON_3dPoint p = ev.m_curve3d->PointAt(t);
            EXPECT_NEAR(p.x, 0, 1e-9);
            EXPECT_NEAR(p.z, 0, 1e-9);
            ymin = std::fmin(ymin, p.y);
            ymax = std::fmax(ymax, p.y);
            EXPECT_NEAR(ev.m_curveA->PointAt(ev.m_curveA->Domain().ParameterAt(k / 20.0)).x, 0, 1e-9);
            EXPECT_NEAR(ev.m_curveB->PointAt(ev.m_curveB->Domain().ParameterAt(k / 20.0)).y, 0, 1e-9);
        }
        EXPECT_NE(ON_LineCurve::Cast(ev.m_curveA), nullptr);
        EXPECT_NE(ON_LineCurve::Cast(ev.m_curveB), nullptr);
    }
    EXPECT_NEAR(ymin, -1, 1e-9);
    EXPECT_NEAR(ymax, 1, 1e-9);
}

TEST(SurfaceSurfaceTest, OverlappingPlanesGiveOneCounterClockwiseLoop) {
    auto a = flat(0, 2), b = flat(1, 3);
    std::unique_ptr<Subsurface> ta(make_subsurface_root(*a, nullptr, nullptr)),
        tb(make_subsurface_root(*b, nullptr, nullptr));
    ON_ClassArray<ON_SSX_EVENT> x;
    x.Append(ON_SSX_EVENT());
    ASSERT_EQ(ON_Intersect(a.get(), b.get(), x, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, ta.get(), tb.get()), 1);
    ASSERT_EQ(x.Count(), 2);
    EXPECT_EQ(x[0].m_type, ON_SSX_EVENT::no_ssx_event);
    const ON_SSX_EVENT &ev = x[1];
    ASSERT_EQ(ev.m_type, ON_SSX_EVENT::ssx_overlap);
    ASSERT_TRUE(ev.m_curveA->IsClosed());
    EXPECT_NEAR(signed_area(*ev.m_curveA), 2.0, 1e-6);
    const ON_BoundingBox box = ev.m_curveA->BoundingBox();
    EXPECT_NEAR(box.m_min.x, 1, 1e-9);
    EXPECT_NEAR(box.m_max.y, 2, 1e-9);
    EXPECT_EQ(ta->m_kids[0], nullptr);
    EXPECT_EQ(tb->m_kids[0], nullptr);
}

TEST(SurfaceSurfaceTest, ApartNullAndDomains) {
    auto a = flat(0, 1), b = flat(0, 1, 1);
    ON_ClassArray<ON_SSX_EVENT> x;
    EXPECT_EQ(ON_Intersect(a.get(), b.get(), x), 0);
    EXPECT_EQ(ON_Intersect(a.get(), static_cast<const ON_Surface *>(nullptr), x), 0);
    EXPECT_EQ(x.Count(), 0);

    // Tolerance 0 acts as 0.001: planes 0.0005 apart still overlap; 0.0035 apart their boxes (flat
    // boxes are 0.002 thick) stay apart.
    auto near = flat(0, 1, 0.0005), beyond = flat(0, 1, 0.0035);
    EXPECT_GT(ON_Intersect(a.get(), near.get(), x, 0), 0);
    x.Empty();
    EXPECT_EQ(ON_Intersect(a.get(), beyond.get(), x, 0), 0);

    LogCapture log;
    ON_Interval bogus(5, 1);
    auto c = plane_patch({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, ON_Interval(-1, 1), ON_Interval(-1, 1));
    ON_Intersect(a.get(), c.get(), x, 0, 0, 0, &bogus);
    EXPECT_NE(log.text().find("Bogus surfaceA_udomain passed in"), std::string::npos);
}

TEST(SurfaceSurfaceTest, CylinderCutByPlaneGivesClosedCircle) {
    ON_NurbsCurve circle;
    ON_Circle(ON_3dPoint(0, 0, 0), 1.0).GetNurbForm(circle);
    ON_LineCurve path(ON_3dPoint(0, 0, -1), ON_3dPoint(0, 0, 1));
    ON_SumSurface cyl;
    cyl.Create(circle, path);
    auto plane = plane_patch({0, 0, 0.3}, {1, 0, 0}, {0, 1, 0}, ON_Interval(-2, 2), ON_Interval(-2, 2));
    ON_ClassArray<ON_SSX_EVENT> x;
    ASSERT_GT(ON_Intersect(&cyl, plane.get(), x, 1e-4), 0);
    int curves = 0;
    for (int i = 0; i < x.Count(); ++i) {
        if (!x[i].IsCurveEvent()) continue;
        ++curves;
        for (int k = 0; k <= 16; ++k) {
            const ON_3dPoint p = x[i].m_curve3d->PointAt(x[i].m_curve3d->Domain().ParameterAt(k / 16.0));
            EXPECT_NEAR(p.z, 0.3, 1e-4);
            EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-2);
        }
    }
    EXPECT_GE(curves, 1);
}

// A cylinder standing on a plane whose sides are tangent to its foot circle: the sides stay
// within the tolerance of the cylinder over a short stretch, which is no curve of the two; the
// foot circle's arc over the plane is.
TEST(SurfaceSurfaceTest, PlaneSidesGrazingACylinderGiveNoCurves) {
    ON_NurbsCurve circle;
    ON_Circle(ON_3dPoint(0.5, 0, 0), 0.5).GetNurbForm(circle);
    ON_LineCurve path(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1));
    ON_SumSurface cyl;
    ASSERT_TRUE(cyl.Create(circle, path));
    auto plane = plane_patch({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, ON_Interval(-0.5, 0.5), ON_Interval(-0.5, 0.5));
    ON_ClassArray<ON_SSX_EVENT> x;
    ASSERT_GT(ON_Intersect(plane.get(), &cyl, x, 1e-4), 0);
    for (int i = 0; i < x.Count(); ++i) {
        if (!x[i].IsCurveEvent()) continue;
        const ON_Curve &c = *x[i].m_curve3d;
        // The arc from (0.5, -0.5) round through the origin to (0.5, 0.5) is 0.785 long.
        EXPECT_GT(c.PointAtStart().DistanceTo(c.PointAtEnd()), 0.9);
        for (int k = 0; k <= 16; ++k) {
            const ON_3dPoint p = c.PointAt(c.Domain().ParameterAt(k / 16.0));
            EXPECT_NEAR(std::hypot(p.x - 0.5, p.y), 0.5, 1e-3);
        }
    }
}

// The side of a solid (its face closed around its axis) moved by the rows of a rigid motion.
std::unique_ptr<ON_Surface> placed_side(std::unique_ptr<ON_Brep> brep, const double (&m)[3][4]) {
    ON_Xform place(1.0);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k) place[i][k] = m[i][k];
    if (!brep || !brep->Transform(place)) return nullptr;
    for (int fi = 0; fi < brep->m_F.Count(); ++fi)
        if (brep->m_F[fi].SurfaceOf()->IsClosed(0))
            return std::unique_ptr<ON_Surface>(brep->m_F[fi].SurfaceOf()->Duplicate());
    return nullptr;
}

// Two skew cylinders' sides, the curve where they cross running from one's rim to the other's
// seam and on from the seam back to the rim: the two ends of each piece lie a little apart in
// space, but on neither surface does the piece close. Each end of a curve in space is where its
// curves on both surfaces end.
TEST(SurfaceSurfaceTest, CurvesCloseInSpaceOnlyWhereTheyCloseOnASurface) {
    const double ma[3][4] = {{-0.10457999886460456, 0.91522772420454102, -0.3891288175975357, 0.0090485380378013125},
                             {-0.85398916823544768, -0.28316417216816037, -0.43648660018017649, 0.24453831834939319},
                             {-0.50967197723046143, 0.2866640271253047, 0.81120787174330022, -0.016028291026464858}};
    const double mb[3][4] = {{0.60389608821411211, 0.10928720090188804, -0.78953519386961069, 0.62799215684199505},
                             {-0.75484833834737597, -0.23967490157843985, -0.61054068467840095, 0.52018979886640815},
                             {-0.25595605234863811, 0.96468246033210092, -0.062243473502896052, 0.18573953148362576}};
    const auto a = placed_side(ns_test::make_capped_cylinder(0, 0, 0.4225942103957025, 0, 0.65427957756536603), ma);
    const auto b = placed_side(ns_test::make_capped_cylinder(0, 0, 0.2516067389856686, 0, 0.91323044244506746), mb);
    ASSERT_TRUE(a && b);
    LogCapture quiet;
    ON_ClassArray<ON_SSX_EVENT> x;
    ASSERT_GT(ON_Intersect(a.get(), b.get(), x, 1e-4), 0);
    int curves = 0;
    for (int i = 0; i < x.Count(); ++i) {
        if (!x[i].IsCurveEvent()) continue;
        SCOPED_TRACE(i);
        ++curves;
        const ON_SSX_EVENT &ev = x[i];
        for (const bool start : {true, false}) {
            const ON_3dPoint p = start ? ev.m_curve3d->PointAtStart() : ev.m_curve3d->PointAtEnd();
            const ON_3dPoint ua = start ? ev.m_curveA->PointAtStart() : ev.m_curveA->PointAtEnd();
            const ON_3dPoint ub = start ? ev.m_curveB->PointAtStart() : ev.m_curveB->PointAtEnd();
            EXPECT_LT(a->PointAt(ua.x, ua.y).DistanceTo(p), 1e-4);
            EXPECT_LT(b->PointAt(ub.x, ub.y).DistanceTo(p), 1e-4);
        }
    }
    EXPECT_EQ(curves, 2);
}

// Two tori whose crossing runs as two branches that come within 0.16 of each other across a
// region where one lies outside the other: no curve links the branches across that region.
// Every stretch of every curve lies on both surfaces.
TEST(SurfaceSurfaceTest, BranchesPassingCloseByAreNotLinked) {
    const double ma[3][4] = {{-0.64678948652330703, -0.19862940897955025, -0.73634891051141738, 0.25657868310795651},
                             {-0.26089936094189403, -0.84961561403143371, 0.4583501192910297, -0.16443448564475369},
                             {-0.71665534504601869, 0.48856899848683027, 0.49770016087454449, -0.10887592213581954}};
    const double mb[3][4] = {{0.0067537086146629566, -0.35498858590409849, 0.93484623938793099, 0.10487319690228536},
                             {0.36081215628798097, -0.87102542834381147, -0.33336060213123198, -0.057107518216463926},
                             {0.93261405484517856, 0.33955530780167242, 0.12220154519868276, 0.1727981245258382}};
    const auto a = placed_side(ns_test::make_torus(0.76500136426902809, 0.14279011892504845), ma);
    const auto b = placed_side(ns_test::make_torus(0.69315296113602565, 0.24925811204395643), mb);
    ASSERT_TRUE(a && b);
    LogCapture quiet;
    ON_ClassArray<ON_SSX_EVENT> x;
    ASSERT_GT(ON_Intersect(a.get(), b.get(), x, 1e-4), 0);
    for (int i = 0; i < x.Count(); ++i) {
        if (!x[i].IsCurveEvent()) continue;
        SCOPED_TRACE(i);
        const ON_PolylineCurve *pl = ON_PolylineCurve::Cast(x[i].m_curve3d);
        ASSERT_TRUE(pl);
        for (int k = 0; k + 1 < pl->PointCount(); ++k) {
            const ON_3dPoint mid = 0.5 * (pl->m_pline[k] + pl->m_pline[k + 1]);
            ON_ClassArray<ON_PX_EVENT> px;
            EXPECT_TRUE(ON_Intersect(mid, *a, px, 1e-3) && ON_Intersect(mid, *b, px, 1e-3)) << "segment " << k;
        }
    }
}

TEST(SurfaceSurfaceTest, CylinderTouchingPlaneGivesTangentCurve) {
    // The lower half of a cylinder of radius 1 about the line y = 0, z = 1, over x in [0, 1]: it
    // touches the plane z = 0 along y = 0.
    auto plane = plane_patch({-1, -1, 0}, {1, 0, 0}, {0, 1, 0}, ON_Interval(0, 2), ON_Interval(0, 2));
    ON_NurbsCurve arc;
    ON_Arc(ON_Circle(ON_Plane(ON_3dPoint(0, 0, 1), ON_3dVector(0, 1, 0), ON_3dVector(0, 0, 1)), 1.0),
           ON_Interval(ON_PI, 2 * ON_PI))
        .GetNurbForm(arc);
    ON_LineCurve path(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0));
    ON_SumSurface cyl;
    ASSERT_TRUE(cyl.Create(arc, path));
    ON_ClassArray<ON_SSX_EVENT> x;
    ASSERT_GT(ON_Intersect(plane.get(), &cyl, x, 0.001), 0);
    const ON_SSX_EVENT &ev = x[0];
    ASSERT_EQ(ev.m_type, ON_SSX_EVENT::ssx_tangent);
    for (int k = 0; k <= 8; ++k) {
        const ON_3dPoint p = ev.m_curve3d->PointAt(ev.m_curve3d->Domain().ParameterAt(k / 8.0));
        EXPECT_NEAR(p.y, 0, 1e-9);
        EXPECT_NEAR(p.z, 0, 1e-9);
    }
    EXPECT_NEAR(std::fabs(ev.m_curve3d->PointAtEnd().x - ev.m_curve3d->PointAtStart().x), 1.0, 1e-9);
}

// A bicubic sheet of 4 x 4 spans, wavy in z over the unit square, or stood up across it.
ON_NurbsSurface wavy_sheet(double phase, bool upright) {
    constexpr int n = 7;
    ON_NurbsSurface srf(3, false, 4, 4, n, n);
    srf.MakeClampedUniformKnotVector(0, 0.25);
    srf.MakeClampedUniformKnotVector(1, 0.25);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double s = i / (n - 1.0), t = j / (n - 1.0);
            const double w = 0.2 * std::sin(2.0 * s + phase) * std::cos(1.5 * t - phase);
            srf.SetCV(i, j, upright ? ON_3dPoint(0.5 + w, s, t - 0.5) : ON_3dPoint(s, t, w));
        }
    return srf;
}

// The events as text, every number to 17 digits and every curve by its NURBS form.
std::string events_text(const ON_ClassArray<ON_SSX_EVENT> &x) {
    std::string out;
    char buf[64];
    auto add = [&](double v) {
        std::snprintf(buf, sizeof buf, " %.17g", v);
        out += buf;
    };
    for (int i = 0; i < x.Count(); ++i) {
        out += "event " + std::to_string(static_cast<int>(x[i].m_type));
        for (const ON_3dPoint &p : {x[i].m_point3d, x[i].m_pointA, x[i].m_pointB})
            for (int k = 0; k < 3; ++k) add(p[k]);
        for (const ON_Curve *c : {x[i].m_curve3d, x[i].m_curveA, x[i].m_curveB}) {
            ON_NurbsCurve nc;
            if (!c || !c->GetNurbForm(nc)) {
                out += " no curve";
                continue;
            }
            out += "\n curve";
            for (int k = 0; k < nc.KnotCount(); ++k) add(nc.m_knot[k]);
            for (int k = 0; k < nc.m_cv_count; ++k)
                for (int d = 0; d < nc.CVSize(); ++d) add(nc.CV(k)[d]);
        }
        out += "\n";
    }
    return out;
}

// Whether every child below the node has its piece of the surface.
bool children_have_pieces(const Subsurface *node) {
    for (const Subsurface *kid : node->m_kids)
        if (kid && (!kid->m_srf || !children_have_pieces(kid))) return false;
    return true;
}

// The trees built inside a call and a caller's trees take different ways through the subdivision
// (the last level's children of the former have no pieces), and must give the same events; the
// caller's trees keep a piece in every node the call split.
TEST(SurfaceSurfaceTest, CallersTreesAndOwnTreesGiveTheSameEvents) {
    ON_NurbsSurface sphere;
    ASSERT_TRUE(ON_Sphere(ON_3dPoint(0.5, 0.5, 0.0), 0.3).GetNurbForm(sphere));
    struct Case {
        const char *name;
        ON_NurbsSurface a, b;
    };
    const Case cases[] = {
        {"wavy sheets crossing", wavy_sheet(0.0, false), wavy_sheet(0.0, true)},
        {"wavy sheets crossing, moved along", wavy_sheet(0.9, false), wavy_sheet(0.9, true)},
        {"a rational sphere through a wavy sheet", sphere, wavy_sheet(0.3, false)},
    };
    LogCapture log;  // the point events' stretches of no length are logged
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ON_ClassArray<ON_SSX_EVENT> own, given;
        const int n_own = ON_Intersect(&c.a, &c.b, own, 0.001);
        ASSERT_GT(n_own, 0);
        std::unique_ptr<Subsurface> ta(make_subsurface_root(c.a, nullptr, nullptr)),
            tb(make_subsurface_root(c.b, nullptr, nullptr));
        EXPECT_EQ(ON_Intersect(&c.a, &c.b, given, 0.001, 0, 0, nullptr, nullptr, nullptr, nullptr, ta.get(), tb.get()),
                  n_own);
        EXPECT_EQ(events_text(given), events_text(own));
        EXPECT_NE(ta->m_kids[0], nullptr);
        EXPECT_TRUE(children_have_pieces(ta.get()));
        EXPECT_TRUE(children_have_pieces(tb.get()));
    }
}

TEST(OverlapeventTest, InsideOnBoundaryAndCrossing) {
    ON_ClassArray<ON_SSX_EVENT> events;
    ON_SSX_EVENT ev;
    ON_3dPointArray square;
    for (ON_3dPoint p : {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, 1, 0), ON_3dPoint(0, 1, 0),
                         ON_3dPoint(0, 0, 0)})
        square.Append(p);
    ev.m_curveA = new ON_PolylineCurve(square);
    ev.m_type = ON_SSX_EVENT::ssx_overlap;
    events.Append(std::move(ev));
    Overlapevent loop(&events, 0);
    struct Case {
        const char *name;
        ON_2dPoint p;
        bool in, on;
    };
    const Case cases[] = {
        {"inside", {0.5, 0.25}, true, false},
        {"on an edge", {1, 0.5}, true, true},
        {"at a corner", {0, 0}, true, true},
        {"outside the box", {2, 0.5}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loop.IsPointIn(c.p), c.in);
        EXPECT_EQ(loop.IsPointOnBoundary(c.p), c.on);
    }
    EXPECT_TRUE(loop.IsRectCrossed(ON_2dPoint(0.5, 0.5), ON_2dPoint(1.5, 1.5)));
    EXPECT_FALSE(loop.IsRectCrossed(ON_2dPoint(0.25, 0.25), ON_2dPoint(0.75, 0.75)));
}

}  // namespace

// Overlap tests, curve event typing and overlap boundary pieces of the surface/surface
// intersection.
#include <gtest/gtest.h>
#include <nurbsolid/ssx.h>

#include <cmath>
#include <memory>
#include <string>

#include "intersect/intersect_fixtures.h"

namespace {

using ns_test::LogCapture;
using ns_test::patch;
using ns_test::plane_patch;

/// The cylinder of radius 1 about the z axis, u the angle over [0, 2π], v the height over [0, 1].
std::unique_ptr<ON_SumSurface> cylinder() {
    ON_NurbsCurve circle;
    ON_Circle(ON_3dPoint(0, 0, 0), 1.0).GetNurbForm(circle);
    ON_LineCurve path(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1));
    auto srf = std::make_unique<ON_SumSurface>();
    // The circle goes in first, so u runs round the axis and v up the path. The tests below rely
    // on that order when they ask for span values in direction 0 and for a seam at u = 0 and u =
    // 2π.
    srf->Create(circle, path);
    return srf;
}

TEST(PointInOverlapTest, NormalsDecide) {
    auto a = patch();
    auto same = plane_patch({-1, -1, 0}, {1, 0, 0}, {0, 1, 0}, ON_Interval(0, 3), ON_Interval(0, 3));
    auto flipped = plane_patch({-1, -1, 0}, {0, 1, 0}, {1, 0, 0}, ON_Interval(0, 3), ON_Interval(0, 3));
    // This is the plane x = 0.5 with its normal along x. It passes through the tested point (0.5,
    // 0.5, 0), so distance alone would call the point shared, and only the comparison of normals
    // can give 0.
    auto crossing = plane_patch({0.5, -1, -1}, {0, 1, 0}, {0, 0, 1}, ON_Interval(0, 3), ON_Interval(0, 3));
    auto small = plane_patch({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, ON_Interval(0, 0.25), ON_Interval(0, 0.25));
    struct Case {
        const char *name;
        const ON_Surface *other;
        double u, v;
        int expect;
    };
    const Case cases[] = {
        {"coincident, same normals", same.get(), 0.5, 0.5, 1},
        {"coincident, opposite normals", flipped.get(), 0.5, 0.5, 1},
        {"on the crossing line, normals apart", crossing.get(), 0.5, 0.5, 0},
        {"point off the other surface", small.get(), 0.5, 0.5, 0},
        {"parameters outside the first surface", same.get(), 1.5, 0.5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_point_in_overlap(a.get(), c.other, nullptr, c.u, c.v, 0.001), c.expect);
    }
}

TEST(SetCurveEventTest, TypeAndOrientation) {
    const double tilt = 0.5 * ON_PI / 180;  // half a degree: still tangent
    auto a = patch();
    // Both planes contain the x axis, so a line along it lies on A and B alike. B rises above A
    // towards +y by sin(0.5°), about 0.0087 per unit.
    auto b = plane_patch({0, 0, 0}, {1, 0, 0}, {0, std::cos(tilt), std::sin(tilt)}, ON_Interval(0, 1),
                         ON_Interval(0, 1));
    auto steep = plane_patch({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, ON_Interval(0, 1), ON_Interval(0, 1));
    struct Case {
        const char *name;
        const ON_Surface *other;
        double x0, x1;
        ON_SSX_EVENT::TYPE type;
        bool reversed;
    };
    const Case cases[] = {
        {"tangent along +x: turned round", b.get(), 0.25, 0.75, ON_SSX_EVENT::ssx_tangent, true},
        {"tangent along -x: kept", b.get(), 0.75, 0.25, ON_SSX_EVENT::ssx_tangent, false},
        {"crossing at a right angle", steep.get(), 0.25, 0.75, ON_SSX_EVENT::ssx_transverse, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ON_SSX_EVENT ev;
        // The event takes over the three curves made here. A fresh event per case keeps one case's
        // curves and type out of the next.
        EXPECT_EQ(set_curve_event(ev, new ON_LineCurve(ON_3dPoint(c.x0, 0, 0), ON_3dPoint(c.x1, 0, 0)),
                                  new ON_LineCurve(ON_2dPoint(c.x0, 0), ON_2dPoint(c.x1, 0)),
                                  new ON_LineCurve(ON_2dPoint(c.x0, 0), ON_2dPoint(c.x1, 0)), a.get(), c.other),
                  0);
        EXPECT_EQ(ev.m_type, c.type);
        // Reversing an openNURBS curve negates and swaps its domain, so [0, 1] becomes [-1, 0].
        // The domain therefore shows whether the curve was turned, apart from where it starts.
        EXPECT_EQ(ev.m_curve3d->Domain(), c.reversed ? ON_Interval(-1, 0) : ON_Interval(0, 1));
        const double start = c.reversed ? c.x1 : c.x0;
        // All three curves must be turned together, or one parameter would no longer name the same
        // point in space and on both surfaces. For the first case each now starts at 0.75.
        EXPECT_NEAR(ev.m_curve3d->PointAtStart().x, start, 1e-15);
        EXPECT_NEAR(ev.m_curveA->PointAtStart().x, start, 1e-15);
        EXPECT_NEAR(ev.m_curveB->PointAtStart().x, start, 1e-15);
    }
}

TEST(SurfaceSpanVectorTest, ValuesOfEachDirection) {
    std::vector<double> values;
    surface_span_vector(patch().get(), 0, values);
    EXPECT_EQ(values, (std::vector<double>{0, 1}));
    auto cyl = cylinder();
    // The vector still holds the plane's two values here. A size of 5 afterwards, not 7, shows
    // that the call replaces the contents.
    surface_span_vector(cyl.get(), 0, values);
    // The circle's NURBS form has four quarter arcs, which gives five span ends: 0, π/2, π, 3π/2
    // and 2π.
    ASSERT_EQ(values.size(), 5u);
    EXPECT_DOUBLE_EQ(values[2], ON_PI);
    EXPECT_DOUBLE_EQ(values.back(), 2 * ON_PI);
    surface_span_vector(cyl.get(), 1, values);
    EXPECT_EQ(values, (std::vector<double>{0, 1}));
}

TEST(AddOverlapSegmentTest, StretchPointAndSeamCopy) {
    ON_LineCurve iso(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0));
    ON_LineCurve on_other(ON_2dPoint(0.5, 0.5), ON_2dPoint(0.5, 1));
    auto plane = patch();
    std::vector<OverlapSegment *> segments;

    IsocurveOverlap stretch;
    // With from_a false the isocurve belongs to surface B, so its parameter line from start to end
    // becomes m_curveB and the curve passed separately becomes m_curveA.
    stretch.from_a = false;
    stretch.surface = plane.get();
    stretch.iso = 0.0;
    // iso_dir is the direction that varies: u runs from 0.25 to 0.75 while v stays at iso = 0. The
    // segment's m_dir names the fixed direction instead, hence the 1 expected below.
    stretch.iso_dir = 0;
    stretch.isocurve = &iso;
    stretch.t0 = 0.25;
    stretch.t1 = 0.75;
    stretch.start = ON_2dPoint(0.25, 0);
    stretch.end = ON_2dPoint(0.75, 0);
    add_overlap_segment(segments, stretch, &on_other);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_TRUE(segments[0]->IsComplete());
    EXPECT_EQ(segments[0]->m_dir, 1);
    EXPECT_EQ(segments[0]->m_curve3d->Domain(), ON_Interval(0.25, 0.75));
    EXPECT_EQ(segments[0]->m_curveB->PointAtEnd(), ON_3dPoint(0.75, 0, 0));
    EXPECT_EQ(segments[0]->m_curveA->PointAtEnd(), ON_3dPoint(0.5, 1, 0));
    // The segment must hold its own copy, since on_other is a local that is passed in again by the
    // calls below.
    EXPECT_NE(segments[0]->m_curveA, &on_other);

    {
        LogCapture log;
        IsocurveOverlap point = stretch;
        // Equal ends leave a stretch of no length, which cannot be cut from the isocurve. The call
        // logs that and returns with the list unchanged, so callers need not filter such
        // stretches.
        point.t1 = point.t0;
        add_overlap_segment(segments, point, &on_other);
        EXPECT_EQ(segments.size(), 1u);
        EXPECT_NE(log.text().find("sub_curve()"), std::string::npos);
    }

    // On the cylinder, closed in u, a stretch on the first u value is recorded at both seam ends.
    auto cyl = cylinder();
    IsocurveOverlap seam = stretch;
    seam.from_a = true;
    seam.surface = cyl.get();
    seam.iso_dir = 1;
    seam.start = ON_2dPoint(0, 0.25);
    seam.end = ON_2dPoint(0, 0.75);
    add_overlap_segment(segments, seam, &on_other);
    // One call adds two segments: the stretch at u = 0 and its copy moved to u = 2π, with the v
    // range 0.25 to 0.75 kept.
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[1]->m_iso, 0.0);
    EXPECT_DOUBLE_EQ(segments[2]->m_iso, 2 * ON_PI);
    EXPECT_EQ(segments[2]->m_dir, 0);
    EXPECT_NEAR(segments[2]->m_curveA->PointAtStart().DistanceTo(ON_3dPoint(2 * ON_PI, 0.25, 0)), 0, 1e-15);
    EXPECT_TRUE(segments[2]->IsComplete());
    // iso is still 0, yet only one segment is added now: the seam copy depends on the knot index,
    // not on the value of iso.
    seam.knot_index = 1;
    add_overlap_segment(segments, seam, &on_other);
    EXPECT_EQ(segments.size(), 4u);

    for (OverlapSegment *s : segments) delete s;
}

}  // namespace

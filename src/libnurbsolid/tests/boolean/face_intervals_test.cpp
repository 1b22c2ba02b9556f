// Curve intervals inside trimmed faces and their mapping through 3D.
#include <nurbsolid/face_curves.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "boolean/loop_fixtures.h"
#include "ns_log_capture.h"
#include "ns_test_solids.h"

namespace {

using ns_test::OwnedLoop;

struct Loops {
    FaceLoops loops;
    ~Loops() {
        for (int i = 0; i < loops.Count(); i++) ns_test::delete_curves(loops[i]);
    }
};

// [0, 4]² with a clockwise circle of radius 1 about (2, 2) as its hole.
void holed_square(Loops &l) {
    l.loops.Append(ns_test::rect(0, 0, 4, 4));
    ON_SimpleArray<ON_Curve *> hole = ns_test::circle_loop(2, 2, 1);
    hole[0]->Reverse();
    l.loops.Append(hole);
}

void expect_intervals(const ON_SimpleArray<ON_Interval> &got, const std::vector<ON_Interval> &want, double tol) {
    ASSERT_EQ(got.Count(), static_cast<int>(want.size()));
    for (int i = 0; i < got.Count(); i++) {
        EXPECT_NEAR(got[i].Min(), want[i].Min(), tol) << "interval " << i;
        EXPECT_NEAR(got[i].Max(), want[i].Max(), tol) << "interval " << i;
    }
}

// A circle of radius 1 over [0, 1] leaving the face 4.9e-4 past its start: that stretch is
// 7.8e-5 in parameter, yet longer than the tolerance, and is kept (a cylinder's section crossing
// the seam just before a box's face cuts it).
TEST(CurveIntervalsTest, ShortParameterStretchLongerThanTheToleranceIsKept) {
    const double h = 4.9e-4;
    Loops face;
    face.loops.Append(ns_test::rect(0.5, -2, 2, h));
    ON_Curve *circle = ns_test::circle2d(0, 0, 1);
    std::unique_ptr<ON_Curve> owned(circle);
    ASSERT_TRUE(circle->SetDomain(0.0, 1.0));
    const double leave = std::asin(h) / (2 * ON_PI), enter = 5.0 / 6.0;
    expect_intervals(curve_intervals_in_face(circle, face.loops), {{0, leave}, {enter, 1}}, 1e-7);
    // Under the tolerance it is too short to count.
    Loops tight;
    tight.loops.Append(ns_test::rect(0.5, -2, 2, 2e-5));
    expect_intervals(curve_intervals_in_face(circle, tight.loops), {{enter, 1}}, 1e-7);
}

TEST(CurveIntervalsTest, LinesAcrossAHoledSquare) {
    Loops face;
    holed_square(face);
    // A line from 1.6e-4 inside the hole, below its top, out of it at a shallow angle: the
    // stretch in the hole lies within the tolerance of its rim at its middle.
    const ON_2dPoint from(2, 3 - 1.6e-4), step(2, 0.9);
    const double qa = step.x * step.x + step.y * step.y, qb = 2 * (from.y - 2) * step.y,
                 qc = (from.y - 2) * (from.y - 2) - 1;
    const double leaves_hole = (-qb + std::sqrt(qb * qb - 4 * qa * qc)) / (2 * qa);
    struct Case {
        const char *name;
        ON_LineCurve line;
        std::vector<ON_Interval> want;
    } cases[] = {
        {"through the hole", ON_LineCurve(ON_2dPoint(0, 2), ON_2dPoint(4, 2)), {{0, 0.25}, {0.75, 1}}},
        {"touching the hole", ON_LineCurve(ON_2dPoint(0, 3), ON_2dPoint(4, 3)), {{0, 1}}},
        {"inside, meeting nothing", ON_LineCurve(ON_2dPoint(0.5, 0.5), ON_2dPoint(3.5, 0.5)), {{0, 1}}},
        {"along the outer boundary", ON_LineCurve(ON_2dPoint(1, 0), ON_2dPoint(3, 0)), {{0, 1}}},
        {"from outside in", ON_LineCurve(ON_2dPoint(-4, 0.5), ON_2dPoint(4, 0.5)), {{0.5, 1}}},
        {"outside", ON_LineCurve(ON_2dPoint(5, 5), ON_2dPoint(6, 6)), {}},
        {"in the hole", ON_LineCurve(ON_2dPoint(1.8, 2), ON_2dPoint(2.2, 2)), {}},
        {"out of the hole just beside its rim", ON_LineCurve(from, from + step), {{leaves_hole, 1}}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.line.m_dim = 2;
        expect_intervals(curve_intervals_in_face(&c.line, face.loops), c.want, 1e-6);
    }
}

// Lines crossing a rim at 37° and ending 1.5e-4 past it, 9e-5 beyond it: the stretch past the
// crossing lies within the tolerance of the rim all the way, and the side of the rim it lies on
// tells whether it is kept (a plane's curve clipped to the side of its domain just past a disc's
// rim, where the rim runs almost along that side).
TEST(CurveIntervalsTest, StretchPastACrossingWithinTheToleranceGoesByItsSide) {
    Loops disc, holed;
    disc.loops.Append(ns_test::circle_loop(0, 0, 1));
    holed_square(holed);
    const double a = 37 * ON_PI / 180, past = 1.5e-4, before = 0.5;
    const auto along = [&](const ON_2dPoint &p, double t) { return ON_2dPoint(p.x + t * std::cos(a), p.y + t * std::sin(a)); };
    const double at = before / (before + past);
    // Out of the disc, into the hole, into the disc from outside.
    const ON_2dPoint top(0, 1), hole_top(2, 3);
    struct Case {
        const char *name;
        const Loops &face;
        ON_LineCurve line;
        std::vector<ON_Interval> want;
    } cases[] = {
        {"leaving a disc", disc, ON_LineCurve(along(top, -before), along(top, past)), {{0, at}}},
        {"entering a hole", holed, ON_LineCurve(along(hole_top, before), along(hole_top, -past)), {{0, at}}},
        {"entering a disc", disc, ON_LineCurve(along(top, before), along(top, -past)), {{at, 1}}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.line.m_dim = 2;
        expect_intervals(curve_intervals_in_face(&c.line, c.face.loops), c.want, 1e-6);
    }
}

TEST(CurveIntervalsTest, InvalidLoopsAreLoggedAndDecidedPerLoop) {
    // An open hole is logged and does not cut; an open outer loop keeps nothing.
    Loops face;
    face.loops.Append(ns_test::rect(0, 0, 4, 4));
    ON_SimpleArray<ON_Curve *> open;
    open.Append(ns_test::line2d(1, 1, 3, 1));
    face.loops.Append(open);
    ON_LineCurve line(ON_2dPoint(0.5, 2), ON_2dPoint(3.5, 2));
    {
        ns_test::LogCapture log;
        expect_intervals(curve_intervals_in_face(&line, face.loops), {{0, 1}}, 1e-9);
        EXPECT_NE(log.text().find("point_loop_location() given invalid loop\n"), std::string::npos);
    }
    Loops broken;
    broken.loops.AppendNew();
    broken.loops[0].Append(ns_test::line2d(0, 0, 4, 0));
    ns_test::LogCapture log;
    expect_intervals(curve_intervals_in_face(&line, broken.loops), {}, 0);
    EXPECT_NE(log.text().find("The input loop is not closed.\n"), std::string::npos);
}

TEST(IntervalFromParamsTest, OpenAndClosedCurves) {
    ON_LineCurve open(ON_2dPoint(0, 0), ON_2dPoint(1, 0));
    const ON_Interval as_given = interval_from_params(&open, 0.8, 0.5, 0.2);
    EXPECT_EQ(as_given[0], 0.8);
    EXPECT_EQ(as_given[1], 0.2);

    ON_NurbsCurve circle;
    ON_Circle(ON_3dPoint(0, 0, 0), 1).GetNurbForm(circle);
    circle.SetDomain(0.0, 1.0);
    struct Case {
        const char *name;
        double a, b, c;
        ON_Interval want;
    } cases[] = {
        {"across the seam, middle at the end", 0.9, 1.0, 0.1, {0, 0.1}},
        {"across the seam, middle at the start", 0.9, 0.0, 0.1, {0, 0.1}},
        {"inside", 0.2, 0.5, 0.7, {0.2, 0.7}},
        {"reversed inside", 0.7, 0.5, 0.2, {0.2, 0.7}},
        {"across the seam, lower side", 0.3, 1.0, 0.8, {0, 0.3}},
        {"across the seam, upper side", 0.05, 0.0, 0.7, {0.7, 1.0}},
        {"closed stretch from the start", 0.0, 0.5, 0.0, {0, 1}},
        {"closed stretch from the end", 1.0, 0.5, 1.0, {0, 1}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const ON_Interval got = interval_from_params(&circle, k.a, k.b, k.c);
        EXPECT_DOUBLE_EQ(got[0], k.want[0]);
        EXPECT_DOUBLE_EQ(got[1], k.want[1]);
    }
}

TEST(PointsToParamsTest, ThreePointsOnTheCurveOrFailure) {
    ON_LineCurve line(ON_3dPoint(0, 0, 0), ON_3dPoint(4, 0, 0));
    const ParamTriple t =
        points_3d_to_params_3d({ON_3dPoint(1, 0, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(3, 0, 0)}, &line);
    EXPECT_NEAR(t[0], 0.25, 1e-9);
    EXPECT_NEAR(t[1], 0.5, 1e-9);
    EXPECT_NEAR(t[2], 0.75, 1e-9);
    try {
        points_3d_to_params_3d({ON_3dPoint(1, 0, 0), ON_3dPoint(2, 0.001, 0), ON_3dPoint(3, 0, 0)}, &line);
        ADD_FAILURE() << "no exception";
    } catch (const AlgorithmError &e) {
        EXPECT_STREQ(e.what(), "points_3d_to_params_3d: conversion failed\n");
    }
}

// The side face of a capped cylinder: its surface is closed in one direction.
class SeamTest : public ::testing::Test {
protected:
    void SetUp() override {
        solid_ = ns_test::make_capped_cylinder(0, 0, 1, 0, 2);
        ASSERT_NE(solid_, nullptr);
        for (int fi = 0; fi < solid_->m_F.Count(); fi++) {
            const ON_Surface *s = solid_->m_F[fi].SurfaceOf();
            if (s->IsClosed(0) || s->IsClosed(1)) surface_ = s;
        }
        ASSERT_NE(surface_, nullptr);
        closed_dir_ = surface_->IsClosed(0) ? 0 : 1;
    }
    // A (u, v) point with the closed coordinate c and the other o.
    ON_2dPoint uv(double c, double o) const { return closed_dir_ == 0 ? ON_2dPoint(c, o) : ON_2dPoint(o, c); }
    double closed(const ON_2dPoint &p) const { return closed_dir_ == 0 ? p.x : p.y; }

    std::unique_ptr<ON_Brep> solid_;
    const ON_Surface *surface_ = nullptr;
    int closed_dir_ = 0;
};

TEST_F(SeamTest, SeamEndMovesToTheSideOfTheMiddle) {
    const ON_Interval d = surface_->Domain(closed_dir_);
    const ON_Interval o = surface_->Domain(1 - closed_dir_);
    const double mid_o = o.Mid();
    // Starts on the seam at the domain's start, runs through the last tenth of the period.
    const UVTriple near_end = {uv(d.Min(), mid_o), uv(d.ParameterAt(0.95), mid_o), uv(d.ParameterAt(0.9), mid_o)};
    const UVTriple fixed = fix_seam_uv_triple(near_end, surface_);
    EXPECT_DOUBLE_EQ(closed(fixed[0]), d.Max());
    EXPECT_EQ(fixed[2], near_end[2]);
    // Already on the right side: unchanged.
    const UVTriple near_start = {uv(d.Min(), mid_o), uv(d.ParameterAt(0.05), mid_o), uv(d.ParameterAt(0.1), mid_o)};
    const UVTriple same = fix_seam_uv_triple(near_start, surface_);
    EXPECT_EQ(same[0], near_start[0]);
    // A closed stretch from seam to seam spans the whole period.
    const UVTriple round = {uv(d.Max(), mid_o), uv(d.Mid(), mid_o), uv(d.Max(), mid_o)};
    const UVTriple whole = fix_seam_uv_triple(round, surface_);
    EXPECT_DOUBLE_EQ(closed(whole[0]), d.Min());
    EXPECT_DOUBLE_EQ(closed(whole[2]), d.Max());
}

// A face curve that touches the seam twice from one side, and a stretch of its 3D curve between
// the two touches: both ends map onto the seam, where the surface's point search may give the
// other side's coordinate. The stretch comes back on the face curve from either side.
TEST_F(SeamTest, StretchFromSeamToSeamComesBackOnEitherSide) {
    const ON_Interval d = surface_->Domain(closed_dir_);
    const ON_Interval o = surface_->Domain(1 - closed_dir_);
    ON_BrepFace *face = nullptr;
    for (int fi = 0; fi < solid_->m_F.Count(); fi++)
        if (solid_->m_F[fi].SurfaceOf() == surface_) face = &solid_->m_F[fi];
    ASSERT_NE(face, nullptr);
    for (const bool at_max : {true, false}) {
        SCOPED_TRACE(at_max ? "on the side of the domain's end" : "on the side of its start");
        const double seam = at_max ? d.Max() : d.Min(), inside = d.ParameterAt(at_max ? 0.9 : 0.1);
        ON_3dPointArray corners;
        for (int k = 0; k < 5; ++k) {
            const ON_2dPoint p = uv(k % 2 ? seam : inside, o.ParameterAt(0.2 + 0.15 * k));
            corners.Append(ON_3dPoint(p.x, p.y, 0.0));
        }
        ON_PolylineCurve face_curve(corners);
        face_curve.m_dim = 2;
        ON_3dPointArray along;
        for (int k = 0; k <= 400; ++k) {
            const ON_3dPoint p = face_curve.PointAt(k / 100.0);
            along.Append(surface_->PointAt(p.x, p.y));
        }
        ON_PolylineCurve curve_3d(along);
        const ON_Interval back = interval_3d_to_face_interval(ON_Interval(100, 300), &face_curve, &curve_3d, face);
        ASSERT_TRUE(back.IsValid());
        EXPECT_NEAR(back.Min(), 1.0, 1e-6);
        EXPECT_NEAR(back.Max(), 3.0, 1e-6);
    }
}

TEST(FaceIntervalMappingTest, IntervalsCarryThroughTheSurfaceBothWays) {
    // A plane face [0, 4]² at z = 0, its (u, v) the plane's x and y; the 3D curve runs the other
    // way along the face curve, over twice the parameter range.
    auto solid = ns_test::make_box(0, 4, 0, 4, 0, 1);
    ASSERT_NE(solid, nullptr);
    const ON_BrepFace *bottom = nullptr;
    for (int fi = 0; fi < solid->m_F.Count(); fi++)
        if (solid->m_F[fi].BoundingBox().m_max.z < 1e-9) bottom = &solid->m_F[fi];
    ASSERT_NE(bottom, nullptr);
    ON_LineCurve face_curve(ON_2dPoint(0, 2), ON_2dPoint(4, 2));
    ON_LineCurve curve_3d(ON_3dPoint(4, 2, 0), ON_3dPoint(0, 2, 0));
    curve_3d.SetDomain(0.0, 2.0);

    const ON_SimpleArray<ON_Interval> whole =
        face_interval_to_3d_intervals(ON_Interval(0, 1), &face_curve, &curve_3d, bottom->SurfaceOf());
    expect_intervals(whole, {{0, 2}}, 1e-12);

    const ON_SimpleArray<ON_Interval> part =
        face_interval_to_3d_intervals(ON_Interval(0, 0.25), &face_curve, &curve_3d, bottom->SurfaceOf());
    ASSERT_EQ(part.Count(), 1);
    // An open curve keeps the order of its ends.
    EXPECT_NEAR(part[0][0], 2.0, 1e-6);
    EXPECT_NEAR(part[0][1], 1.5, 1e-6);

    const ON_Interval back = interval_3d_to_face_interval(ON_Interval(1.5, 2.0), &face_curve, &curve_3d, bottom);
    EXPECT_NEAR(back[0], 0.25, 1e-6);
    EXPECT_NEAR(back[1], 0.0, 1e-6);
    EXPECT_EQ(interval_3d_to_face_interval(ON_Interval(0, 2), &face_curve, &curve_3d, bottom), ON_Interval(0, 1));

    // A 3D curve off the face cannot be carried.
    ON_LineCurve off(ON_3dPoint(4, 2, 3), ON_3dPoint(0, 2, 3));
    EXPECT_FALSE(interval_3d_to_face_interval(ON_Interval(0.2, 0.4), &face_curve, &off, bottom).IsValid());
    ns_test::LogCapture log;
    EXPECT_EQ(face_interval_to_3d_intervals(ON_Interval(0, 0.25), &face_curve, &off, bottom->SurfaceOf()).Count(), 0);
    EXPECT_EQ(log.text(), "points_3d_to_params_3d: conversion failed\n");
}

}  // namespace

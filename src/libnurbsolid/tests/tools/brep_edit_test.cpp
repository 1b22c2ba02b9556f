// Index-based editing calls: table indices, messages on bad input, interpolated curves and
// surfaces, splits, joins and revolutions.
#include <gtest/gtest.h>
#include <nurbsolid/brep_edit.h>

#include <brepkit/brepkit.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "ns_log_capture.h"

namespace {

using ns_test::LogCapture;

// The start point is not repeated at the end. For n = 4 and r = 2 the points are (2, 0), (0, 2),
// (-2, 0) and (0, -2), up to rounding.
std::vector<ON_3dPoint> circle_points(int n, double r) {
    std::vector<ON_3dPoint> pts;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * ON_PI * i / n;
        pts.emplace_back(r * std::cos(a), r * std::sin(a), 0.0);
    }
    return pts;
}

// The curve's points at its span boundaries.
std::vector<ON_3dPoint> break_points(const ON_Curve &c) {
    // A curve with n spans has n + 1 boundaries, and GetSpanVector fills the array without knowing
    // its size, so the extra element is required.
    std::vector<double> t(static_cast<size_t>(c.SpanCount()) + 1);
    c.GetSpanVector(t.data());
    std::vector<ON_3dPoint> pts;
    for (double x : t) pts.push_back(c.PointAt(x));
    return pts;
}

TEST(BrepEditTest, TablesGrowByIndexAndRefuseBadIndices) {
    std::unique_ptr<ON_Brep> brep(brep_create());
    EXPECT_EQ(brep_vertex_create(brep.get(), ON_3dPoint(0, 0, 0)), 0);
    EXPECT_EQ(brep_vertex_create(brep.get(), ON_3dPoint(1, 0, 0)), 1);
    EXPECT_EQ(brep->m_V[1].m_tolerance, 0.0);
    EXPECT_EQ(brep_curve2d_make_line(brep.get(), ON_2dPoint(0, 0), ON_2dPoint(1, 0)), 0);
    EXPECT_EQ(brep->m_C2[0]->Domain(), ON_Interval(0, 1));

    // The calls are stored as functions so that each runs inside the loop, after its own log
    // capture is in place. The long result covers both kinds of call: false becomes 0, and a
    // failed creation gives -1.
    struct Case {
        const char *name;
        std::function<long()> call;
        long result;
        const char *message;
    };
    // The brep now holds two vertices and one 2D curve, so 2 and 1 are the first indices past
    // those tables. The 3D curve, surface, face and loop tables are empty, which makes even index
    // 0 invalid there. The trim case lacks both loop and edge, and its message shows that the loop
    // is checked first.
    ON_Brep *b = brep.get();
    const Case cases[] = {
        {"vertex remove", [&] { return long(brep_vertex_remove(b, 2)); }, 0, "v_id is out of range\n"},
        {"2D curve remove", [&] { return long(brep_curve2d_remove(b, 1)); }, 0, "curve_id is out of range\n"},
        {"curve in", [&] { return long(brep_curve_in(b, false, 4, 4, {ON_4dPoint(0, 0, 0, 1), ON_4dPoint(1, 0, 0, 1), ON_4dPoint(2, 0, 0, 1)})); }, -1,
         "cv_count is not equal to cv.size()\n"},
        {"curve copy", [&] { return long(brep_curve_copy(b, 0)); }, -1, "curve_id is out of range\n"},
        {"surface copy", [&] { return long(brep_surface_copy(b, -1)); }, -1, "surface_id is out of range\n"},
        {"face create", [&] { return long(brep_face_create(b, 0)); }, -1, "surface is out of range\n"},
        {"face reverse", [&] { return long(brep_face_reverse(b, 0)); }, 0, "face is out of range\n"},
        {"loop create", [&] { return long(brep_loop_create(b, 0)); }, -1, "face_id is out of range\n"},
        {"trim with no loop", [&] { return long(brep_trim_create(b, 0, 0, 0, 0)); }, -1, "loop_id is out of range\n"},
        {"edge with a missing vertex", [&] { return long(brep_edge_create(b, 0, 2, 0)); }, -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(log.text(), c.message);
    }
    // Refused calls must leave the tables as they were.
    EXPECT_EQ(brep->m_V.Count(), 2);
    EXPECT_EQ(brep->m_C3.Count(), 0);
}

TEST(BrepEditTest, NurbsCallsNeedNurbsEntries) {
    std::unique_ptr<ON_Brep> brep(brep_create());
    // A line curve and a plane surface sit at valid indices but have the wrong type, which
    // separates the type message from the range message that index 3 produces.
    brep->AddEdgeCurve(new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)));
    brep->AddSurface(new ON_PlaneSurface());
    LogCapture log;
    EXPECT_FALSE(brep_curve_set_cv(brep.get(), 0, 0, ON_4dPoint(0, 0, 0, 1)));
    EXPECT_FALSE(brep_curve_reverse(brep.get(), 3));
    EXPECT_FALSE(brep_surface_set_cv(brep.get(), 0, 0, 0, ON_4dPoint(0, 0, 0, 1)));
    EXPECT_EQ(brep_surface_revolution(brep.get(), 0, ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1), 1.0), -1);
    // One capture spans the four calls, so their messages appear in call order.
    EXPECT_EQ(log.text(), "curve 0 is not a NURBS curve\ncurve_id is out of range\nsurface 0 is not a NURBS surface\n"
                          "curve 0 is not a NURBS curve\n");
}

TEST(BrepEditTest, DefaultShapesSitAtThePosition) {
    std::unique_ptr<ON_Brep> brep(brep_create());
    const int c = brep_curve_make(brep.get(), ON_3dPoint(1, 2, 3));
    const int s = brep_surface_make(brep.get(), ON_3dPoint(1, 2, 3));
    const auto *nc = ON_NurbsCurve::Cast(brep->m_C3[c]);
    const auto *ns = ON_NurbsSurface::Cast(brep->m_S[s]);
    ASSERT_TRUE(nc && ns);
    EXPECT_TRUE(nc->IsRational());
    EXPECT_EQ(nc->Order(), 3);
    ON_3dPoint p;
    nc->GetCV(3, p);
    // Control points are fixed offsets from the position: (1, 2, 3) plus (-0.1, 1.5, 0) gives
    // (0.9, 3.5, 3). The surface points below likewise use the offsets (0.5, -0.5, 0.5) and (1.5,
    // -1.5, 0).
    EXPECT_EQ(p, ON_3dPoint(0.9, 3.5, 3));
    EXPECT_EQ(ns->CVCount(0), 4);
    ns->GetCV(1, 2, p);
    EXPECT_EQ(p, ON_3dPoint(1.5, 1.5, 3.5));
    ns->GetCV(0, 3, p);
    EXPECT_EQ(p, ON_3dPoint(2.5, 0.5, 3));
}

TEST(BrepEditTest, InterpolatedCurvePassesThroughItsPoints) {
    std::unique_ptr<ON_Brep> brep(brep_create());
    const auto pts = circle_points(4, 2.0);
    const int c = brep_curve_interpCrv(brep.get(), pts);
    ASSERT_EQ(c, 0);
    const auto *nc = ON_NurbsCurve::Cast(brep->m_C3[c]);
    ASSERT_TRUE(nc);
    EXPECT_EQ(nc->Order(), 4);
    // Four points make three cubic spans that share their end control points: 3 * 3 + 1 = 10. The
    // knot vector has order + count - 2 = 4 + 10 - 2 = 12 entries.
    EXPECT_EQ(nc->CVCount(), 10);
    EXPECT_EQ(nc->KnotCount(), 12);
    EXPECT_TRUE(nc->IsValid());
    // The size check matters twice: each point must sit on its own span boundary, and the array t
    // below has room for exactly four parameters.
    const auto at_breaks = break_points(*nc);
    ASSERT_EQ(at_breaks.size(), pts.size());
    for (size_t i = 0; i < pts.size(); ++i) EXPECT_LT(at_breaks[i].DistanceTo(pts[i]), 1e-12) << i;
    // Tangent-continuous at the interior points.
    double t[4];
    nc->GetSpanVector(t);
    // The tangent is sampled just before and just after the second break. Both vectors are
    // unitized because only the direction has to agree across the joint; the speed may differ.
    ON_3dVector before = nc->DerivativeAt(t[1] - 1e-9), after = nc->DerivativeAt(t[1] + 1e-9);
    before.Unitize();
    after.Unitize();
    EXPECT_GT(before * after, 1.0 - 1e-6);

    // Collinear points leave both weights zero: the tangent is the chord average, no NaN.
    const int line = brep_curve_interpCrv(brep.get(), {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(3, 0, 0)});
    const auto *ln = ON_NurbsCurve::Cast(brep->m_C3[line]);
    ASSERT_TRUE(ln);
    for (int i = 0; i < ln->CVCount(); ++i) {
        ON_3dPoint p;
        ln->GetCV(i, p);
        // A NaN coordinate would make the point invalid, so this catches a division by the zero
        // weights. Since y is 0 at each input point, it must be exactly 0 at each control point
        // too.
        EXPECT_TRUE(p.IsValid());
        EXPECT_EQ(p.y, 0.0);
    }
    // Two points are too few for this call, and the count below shows that the refusal adds no
    // curve.
    EXPECT_EQ(brep_curve_interpCrv(brep.get(), {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)}), -1);
    EXPECT_EQ(brep->m_C3.Count(), 2);
}

TEST(BrepEditTest, SplitAndJoinRenumberTheCurves) {
    std::unique_ptr<ON_Brep> brep(brep_create());
    for (int i = 0; i < 3; ++i) brep_curve_make(brep.get(), ON_3dPoint(10.0 * i, 0, 0));
    // The pointers are kept because the split shifts the indices; identity then shows which curve
    // ended up where.
    const ON_Curve *was1 = brep->m_C3[1];
    const ON_Curve *was2 = brep->m_C3[2];
    {
        LogCapture log;
        // Splitting curve 0 removes it, so the old curves 1 and 2 move down to 0 and 1. The two
        // halves go to the end of the table as 2 and 3, which are the ids in the message.
        EXPECT_TRUE(brep_curve_split(brep.get(), 0, 1.0));
        EXPECT_EQ(log.text(), "old curve removed, id: 0, new curve id: 2, 3\n");
    }
    ASSERT_EQ(brep->m_C3.Count(), 4);
    EXPECT_EQ(brep->m_C3[0], was1);
    EXPECT_EQ(brep->m_C3[1], was2);
    EXPECT_EQ(brep->m_C3[2]->PointAtEnd(), brep->m_C3[3]->PointAtStart());
    EXPECT_FALSE(brep_curve_split(brep.get(), 2, 50.0));

    std::unique_ptr<ON_Brep> three(brep_create());
    for (int i = 0; i < 3; ++i) brep_curve_make(three.get(), ON_3dPoint(0, 3.0 * i, 0));
    // The start is read before the join, because the join takes curve 2 out of the table.
    const ON_3dPoint start = three->m_C3[2]->PointAtStart();
    // Both inputs leave the table, the untouched middle curve slides to index 0 and the joined
    // curve is appended at 1. It runs from the start of the first argument to the end of the
    // second, here curve 0's last control point (-0.1, 1.5, 0).
    EXPECT_EQ(brep_curve_join(three.get(), 2, 0), 1);
    ASSERT_EQ(three->m_C3.Count(), 2);
    const ON_Curve *joined = three->m_C3[1];
    EXPECT_EQ(joined->PointAtStart(), start);
    EXPECT_LT(joined->PointAtEnd().DistanceTo(ON_3dPoint(-0.1, 1.5, 0)), 1e-12);
}

TEST(BrepEditTest, InterpolatedSurfacePassesThroughTheGrid) {
    std::unique_ptr<ON_Brep> brep(brep_create());
    const int nx = 3, ny = 4;
    std::vector<ON_3dPoint> pts;
    // Points are stored row by row with j running fastest, so point (k, j) is at k * ny + j.
    // Swapping the loops would transpose the grid.
    for (int k = 0; k < nx; ++k)
        for (int j = 0; j < ny; ++j) pts.emplace_back(k, j * 0.7 + 0.1 * k * k, std::sin(k + j));
    const int s = brep_surface_interpCrv(brep.get(), nx, ny, pts);
    ASSERT_EQ(s, 0);
    const auto *ns = ON_NurbsSurface::Cast(brep->m_S[s]);
    ASSERT_TRUE(ns);
    // There are two more control points than data points in each direction: 3 + 2 in u and 4 + 2
    // in v.
    EXPECT_EQ(ns->CVCount(0), 5);
    EXPECT_EQ(ns->CVCount(1), 6);
    EXPECT_TRUE(ns->IsValid());
    // Point (k, j) lies at the k-th break in u and the j-th in v.
    double su[nx], sv[ny];
    ns->GetSpanVector(0, su);
    ns->GetSpanVector(1, sv);
    for (int k = 0; k < nx; ++k)
        for (int j = 0; j < ny; ++j)
            EXPECT_LT(ns->PointAt(su[k], sv[j]).DistanceTo(pts[static_cast<size_t>(k * ny + j)]), 1e-9) << k << "," << j;

    // Eleven points no longer match the 3 x 4 grid, so the call is refused.
    pts.pop_back();
    EXPECT_EQ(brep_surface_interpCrv(brep.get(), nx, ny, pts), -1);

    // Two points per line: end rules alone; all points equal: uniform parameters.
    const std::vector<ON_3dPoint> square = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 1}};
    const int b = brep_surface_interpCrv(brep.get(), 2, 2, square);
    ASSERT_GE(b, 0);
    const auto *bs = ON_NurbsSurface::Cast(brep->m_S[b]);
    // The last data point is reached at (1, 1), so both parameters end at 1.
    EXPECT_LT(bs->PointAt(1, 1).DistanceTo(ON_3dPoint(1, 1, 1)), 1e-12);
    // Nine coincident points have no chord length to derive parameters from; the validity check
    // would catch a NaN arising from that.
    const int flat = brep_surface_interpCrv(brep.get(), 3, 3, std::vector<ON_3dPoint>(9, ON_3dPoint(1, 1, 1)));
    ASSERT_GE(flat, 0);
    EXPECT_TRUE(brep->m_S[flat]->PointAt(0.5, 0.5).IsValid());
}

TEST(BrepEditTest, RevolutionAngles) {
    struct Case {
        double angle;
        double turn;
        bool reversed;
    };
    // An angle of 10 exceeds a full turn and is cut to 2 pi. A negative angle sweeps the other
    // way, so -1 must end at -1 radian.
    const Case cases[] = {{10.0, 2.0 * ON_PI, false}, {-1.0, 1.0, true}, {1.0, 1.0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.angle);
        std::unique_ptr<ON_Brep> brep(brep_create());
        auto *profile = new ON_NurbsCurve();
        // The revolution accepts only NURBS curves, so the line is converted first.
        ON_LineCurve(ON_3dPoint(1, 0, 0), ON_3dPoint(1, 0, 1)).GetNurbForm(*profile);
        brep->AddEdgeCurve(profile);
        const int s = brep_surface_revolution(brep.get(), 0, ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1), c.angle);
        ASSERT_EQ(s, 0);
        // The profile must still be the same object in the table: revolving neither replaces nor
        // removes it.
        ASSERT_EQ(brep->m_C3[0], profile);
        const ON_Surface *surf = brep->m_S[s];
        const ON_Interval du = surf->Domain(0);
        const ON_3dPoint end = surf->PointAt(du[1], surf->Domain(1)[0]);
        // The profile starts at (1, 0, 0), at angle zero, so the polar angle of the end point is
        // the signed turn itself.
        const double turned = std::atan2(end.y, end.x);
        const double expect = c.turn >= 2.0 * ON_PI ? 0.0 : (c.reversed ? -c.turn : c.turn);
        EXPECT_NEAR(turned, expect, 1e-9);
        EXPECT_NEAR(std::hypot(end.x, end.y), 1.0, 1e-9);
        // A full turn ends where it began, which looks the same as no turn at all. The point
        // halfway round, at x = -1, tells the two apart.
        if (c.turn >= 2.0 * ON_PI) {
            EXPECT_NEAR(surf->PointAt(du.Mid(), surf->Domain(1)[0]).x, -1.0, 1e-9);
        }
    }
    std::unique_ptr<ON_Brep> brep(brep_create());
    brep_curve_make(brep.get(), ON_3dPoint(0, 0, 0));
    // The curve is a valid NURBS curve here, so the refusal comes from the axis, whose two equal
    // points define no direction.
    EXPECT_EQ(brep_surface_revolution(brep.get(), 0, ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 0), 1.0), -1);
    EXPECT_EQ(brep->m_S.Count(), 0);
}

// Builds the topology in dependency order: the face needs a surface, the loop a face, the edge its
// vertices and 3D curve, and the trim a loop, an edge and a 2D curve. Each index returned is used
// by a later call.
TEST(BrepEditTest, TopologyByIndex) {
    std::unique_ptr<ON_Brep> brep(brep_create());
    brep->AddSurface(new ON_PlaneSurface());
    const int f = brep_face_create(brep.get(), 0);
    ASSERT_EQ(f, 0);
    // Reversing toggles the flag, so a second call restores the original orientation.
    EXPECT_TRUE(brep_face_reverse(brep.get(), f));
    EXPECT_TRUE(brep->m_F[f].m_bRev);
    EXPECT_TRUE(brep_face_reverse(brep.get(), f));
    EXPECT_FALSE(brep->m_F[f].m_bRev);
    const int l = brep_loop_create(brep.get(), f);
    ASSERT_EQ(l, 0);
    EXPECT_EQ(brep->m_L[l].m_type, ON_BrepLoop::outer);
    brep_vertex_create(brep.get(), ON_3dPoint(0, 0, 0));
    brep_vertex_create(brep.get(), ON_3dPoint(1, 0, 0));
    brep->AddEdgeCurve(new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)));
    const int e = brep_edge_create(brep.get(), 0, 1, 0);
    ASSERT_EQ(e, 0);
    EXPECT_EQ(brep->m_E[e].m_tolerance, 0.0);
    brep_curve2d_make_line(brep.get(), ON_2dPoint(0, 0), ON_2dPoint(1, 0));
    {
        LogCapture log;
        // The count is the first index past the 2D curve table. Loop and edge are valid here, so
        // the message can only concern the curve; the next call does the same for the edge.
        EXPECT_EQ(brep_trim_create(brep.get(), l, e, 0, brep->m_C2.Count()), -1);
        EXPECT_EQ(log.text(), "para_curve_id is out of range\n");
        log.clear();
        EXPECT_EQ(brep_trim_create(brep.get(), l, 1, 0, 0), -1);
        EXPECT_EQ(log.text(), "edge_id is out of range\n");
    }
    // The third argument is the orientation against the edge, and 1 must arrive as m_bRev3d.
    const int t = brep_trim_create(brep.get(), l, e, 1, 0);
    ASSERT_EQ(t, 0);
    const ON_BrepTrim &trim = brep->m_T[t];
    EXPECT_EQ(trim.m_type, ON_BrepTrim::mated);
    EXPECT_TRUE(trim.m_bRev3d);
    EXPECT_EQ(trim.m_iso, ON_Surface::S_iso);
    EXPECT_EQ(trim.m_tolerance[0], 0.0);
    EXPECT_EQ(trim.m_tolerance[1], 0.0);
}

// Each step works on the result of the one before, so the expected values depend on the order of
// the calls.
TEST(BrepEditTest, CurveAndSurfaceEdits) {
    std::unique_ptr<ON_Brep> brep(brep_create());
    const int c = brep_curve_in(brep.get(), false, 2, 2, {ON_4dPoint(0, 0, 0, 1), ON_4dPoint(2, 0, 0, 1)});
    ASSERT_EQ(c, 0);
    EXPECT_EQ(brep->m_C3[c]->Domain(), ON_Interval(0, 1));
    EXPECT_TRUE(brep_curve_move(brep.get(), c, ON_3dVector(0, 1, 0)));
    EXPECT_EQ(brep->m_C3[c]->PointAtStart(), ON_3dPoint(0, 1, 0));
    // One knot inserted into the order 2 line raises its control points from two to three without
    // changing its shape.
    EXPECT_TRUE(brep_curve_insert_knot(brep.get(), c, 0.5, 1));
    EXPECT_EQ(ON_NurbsCurve::Cast(brep->m_C3[c])->CVCount(), 3);
    // The line runs from x = 0 to x = 2 over [0, 1], so cutting at 0.25 moves the start to x =
    // 0.5. Its y is 1 from the earlier move.
    EXPECT_TRUE(brep_curve_trim(brep.get(), c, 0.25, 1.0));
    EXPECT_EQ(brep->m_C3[c]->PointAtStart(), ON_3dPoint(0.5, 1, 0));
    EXPECT_TRUE(brep_curve_reverse(brep.get(), c));
    EXPECT_EQ(brep->m_C3[c]->PointAtStart(), ON_3dPoint(2, 1, 0));
    EXPECT_EQ(brep_curve_copy(brep.get(), c), 1);
    // Removing curve 0 slides the copy down from index 1 to 0.
    EXPECT_TRUE(brep_curve_remove(brep.get(), 0));
    EXPECT_EQ(brep->m_C3.Count(), 1);

    const int s = brep_surface_make(brep.get(), ON_3dPoint(0, 0, 0));
    const int v = brep_surface_extract_vertex(brep.get(), s, 1.0, 1.0);
    ASSERT_GE(v, 0);
    EXPECT_EQ(brep->m_V[v].point, brep->m_S[s]->PointAt(1.0, 1.0));
    // Direction 0 lets u vary while v stays at 1, so the curve starts at the surface point (0, 1).
    const int iso = brep_surface_extract_curve(brep.get(), s, 0, 1.0);
    ASSERT_GE(iso, 0);
    EXPECT_EQ(brep->m_C3[iso]->PointAtStart(), brep->m_S[s]->PointAt(0.0, 1.0));
    {
        LogCapture log;
        // Unlike a curve split, this keeps the first half at the old index and appends just the
        // second. Surface 0 therefore covers [0, 1] in u afterwards.
        EXPECT_TRUE(brep_surface_split(brep.get(), s, 0, 1.0));
        EXPECT_EQ(log.text(), "brep_surface_split: split surface 0 into 0 and 1\n");
    }
    EXPECT_EQ(brep->m_S[0]->Domain(0), ON_Interval(0, 1));
    EXPECT_TRUE(brep_surface_trim(brep.get(), 1, 1, 0.5, 1.5));
    EXPECT_EQ(brep->m_S[1]->Domain(1), ON_Interval(0.5, 1.5));
    EXPECT_TRUE(brep_surface_move(brep.get(), 1, ON_3dVector(0, 0, 1)));
    EXPECT_TRUE(brep_surface_remove(brep.get(), 0));
    EXPECT_EQ(brep->m_S.Count(), 1);

    brep_curve_make(brep.get(), ON_3dPoint(0, 0, 0));
    brep_curve_make(brep.get(), ON_3dPoint(1, 0, 1));
    // The earlier steps left other curves in the table, so the two new ones are addressed from its
    // end.
    const int n = brep->m_C3.Count();
    const int ruled = brep_surface_create_ruled(brep.get(), n - 2, n - 1);
    ASSERT_GE(ruled, 0);
    // The second parameter runs from the first curve at 0 to the second at 1, so the corner at 1
    // must match the start of the last curve.
    EXPECT_LT(brep->m_S[ruled]->PointAt(brep->m_S[ruled]->Domain(0)[0], 1.0).DistanceTo(brep->m_C3[n - 1]->PointAtStart()),
              1e-12);
    const int sum = brep_surface_tensor_product(brep.get(), n - 2, n - 1);
    ASSERT_GE(sum, 0);
    EXPECT_TRUE(ON_NurbsSurface::Cast(brep->m_S[sum]));
}

}  // namespace

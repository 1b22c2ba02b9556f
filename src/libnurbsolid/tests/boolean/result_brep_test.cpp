// Writing face pieces into a B-rep: loops, seam reuse, loop orientation repair and sewing.
#include <gtest/gtest.h>
#include <nurbsolid/boolean_result.h>
#include <nurbsolid/intersect.h>

#include <brepkit/brepkit.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

ON_Curve *line2d(double u0, double v0, double u1, double v1) {
    return new ON_LineCurve(ON_3dPoint(u0, v0, 0.0), ON_3dPoint(u1, v1, 0.0));
}

// The rectangle [u0, u1] x [v0, v1] as four lines, counter-clockwise (or clockwise).
ON_SimpleArray<ON_Curve *> rect_loop(double u0, double u1, double v0, double v1, bool ccw = true) {
    ON_SimpleArray<ON_Curve *> loop;
    if (ccw) {
        loop.Append(line2d(u0, v0, u1, v0));
        loop.Append(line2d(u1, v0, u1, v1));
        loop.Append(line2d(u1, v1, u0, v1));
        loop.Append(line2d(u0, v1, u0, v0));
    } else {
        loop.Append(line2d(u0, v0, u0, v1));
        loop.Append(line2d(u0, v1, u1, v1));
        loop.Append(line2d(u1, v1, u1, v0));
        loop.Append(line2d(u1, v0, u0, v0));
    }
    return loop;
}

// The polygon through the (u, v) points, closed, as lines.
ON_SimpleArray<ON_Curve *> polygon_loop(const std::vector<ON_2dPoint> &pts) {
    ON_SimpleArray<ON_Curve *> loop;
    for (size_t k = 0; k < pts.size(); ++k) {
        const ON_2dPoint &a = pts[k], &b = pts[(k + 1) % pts.size()];
        loop.Append(line2d(a.x, a.y, b.x, b.y));
    }
    return loop;
}

// A face on a plane through o spanned by x and y over [0, 1]^2 whose outer loop is the polygon
// through the (u, v) points.
ON_BrepFace &add_polygon_face(ON_Brep &brep, const ON_3dPoint &o, const ON_3dVector &x, const ON_3dVector &y,
                              const std::vector<ON_2dPoint> &pts) {
    auto *plane = new ON_PlaneSurface(ON_Plane(o, x, y));
    plane->SetExtents(0, ON_Interval(0.0, 1.0), true);
    plane->SetExtents(1, ON_Interval(0.0, 1.0), true);
    ON_BrepFace &face = brep.NewFace(brep.AddSurface(plane));
    add_piece_loop(&brep, face, polygon_loop(pts), ON_BrepLoop::outer);
    brep.SetTrimIsoFlags(face);
    return face;
}

// The same with the rectangle [u0, u1] x [v0, v1] of its (u, v) for its outer loop, its side
// through `corner` (when given) cut there in two.
ON_BrepFace &add_rect_face(ON_Brep &brep, const ON_3dPoint &o, const ON_3dVector &x, const ON_3dVector &y,
                           double u0 = 0.0, double u1 = 1.0, double v0 = 0.0, double v1 = 1.0,
                           const ON_2dPoint *corner = nullptr) {
    std::vector<ON_2dPoint> pts = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    for (size_t i = 0; corner && i < pts.size(); ++i) {
        const ON_2dPoint a = pts[i], b = pts[(i + 1) % pts.size()], c = *corner;
        if (std::fabs(a.DistanceTo(c) + c.DistanceTo(b) - a.DistanceTo(b)) > 1e-15) continue;
        pts.insert(pts.begin() + (ptrdiff_t)i + 1, c);
        break;
    }
    return add_polygon_face(brep, o, x, y, pts);
}

// The unit cube written face by face, each face on its own outward plane. The x = 1 face is
// written as two faces split at the height split_at when it is above 0; with cut_beside, the faces
// beside it have their edges along it cut there too, as faces cut along one curve have. The top
// face lies top_lift above z = 1. The bottom and the front face (y = 0) have a corner at
// (1 - notch, 0, 0) on the edge they share when notch is set.
void add_cube_faces(ON_Brep &brep, double split_at = 0.0, bool cut_beside = false, double top_lift = 0.0,
                    double notch = 0.0) {
    const ON_3dVector X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
    const double h = cut_beside ? split_at : 0.0;
    const ON_2dPoint on_bottom(0.0, 1.0 - notch), on_front(1.0 - notch, 0.0);
    add_rect_face(brep, ON_3dPoint(0, 0, 0), Y, X, 0.0, 1.0, 0.0, 1.0, notch > 0 ? &on_bottom : nullptr);
    add_rect_face(brep, ON_3dPoint(0, 0, 1.0 + top_lift), X, Y);
    if (h > 0.0) {
        add_polygon_face(brep, ON_3dPoint(0, 0, 0), X, Z, {{0, 0}, {1, 0}, {1, h}, {1, 1}, {0, 1}});
        add_polygon_face(brep, ON_3dPoint(0, 1, 0), Z, X, {{0, 0}, {1, 0}, {1, 1}, {h, 1}, {0, 1}});
    } else {
        add_rect_face(brep, ON_3dPoint(0, 0, 0), X, Z, 0.0, 1.0, 0.0, 1.0, notch > 0 ? &on_front : nullptr);
        add_rect_face(brep, ON_3dPoint(0, 1, 0), Z, X);
    }
    add_rect_face(brep, ON_3dPoint(0, 0, 0), Z, Y);
    if (split_at > 0.0) {
        add_rect_face(brep, ON_3dPoint(1, 0, 0), Y, Z, 0.0, 1.0, 0.0, split_at);
        add_rect_face(brep, ON_3dPoint(1, 0, 0), Y, Z, 0.0, 1.0, split_at, 1.0);
    } else {
        add_rect_face(brep, ON_3dPoint(1, 0, 0), Y, Z);
    }
}

std::string validity_text(const ON_Brep &brep) {
    ON_wString text;
    ON_TextLog log(text);
    brep.IsValid(&log);
    return ON_String(text).Array();
}

TEST(AddPieceLoop, SquareLoopMakesEdgesOnSharedVertices) {
    ON_Brep brep;
    ON_BrepFace &face = add_rect_face(brep, ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0));
    ASSERT_EQ(face.m_li.Count(), 1);
    EXPECT_EQ(brep.m_V.Count(), 4);
    EXPECT_EQ(brep.m_E.Count(), 4);
    EXPECT_EQ(brep.m_T.Count(), 4);
    EXPECT_EQ(brep.LoopDirection(brep.m_L[0]), 1);
    for (int i = 0; i < brep.m_T.Count(); ++i) {
        EXPECT_EQ(brep.m_T[i].m_tolerance[0], 1e73);
        EXPECT_EQ(brep.m_T[i].m_vi[1], brep.m_T[(i + 1) % 4].m_vi[0]);
    }
    EXPECT_EQ(validity_text(brep), "");
}

TEST(AddPieceLoop, EmptyListAddsNoLoop) {
    ON_Brep brep;
    ON_BrepFace &face = brep.NewFace(brep.AddSurface(new ON_PlaneSurface(ON_Plane())));
    add_piece_loop(&brep, face, ON_SimpleArray<ON_Curve *>(), ON_BrepLoop::outer);
    EXPECT_EQ(face.m_li.Count(), 0);
    EXPECT_EQ(brep.m_L.Count(), 0);
}

// A cylinder wall (u the angle, closed; v the height) cut open along its seam: the loop runs
// round the bottom, up the east side, back round the top and down the west side.
TEST(AddPieceLoop, SecondSeamSideReusesTheFirstSidesEdge) {
    ON_Brep brep;
    auto *rev = new ON_RevSurface();
    ASSERT_TRUE(rev->Create(ON_LineCurve(ON_3dPoint(1, 0, 0), ON_3dPoint(1, 0, 1)),
                            ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1))));
    ASSERT_TRUE(rev->IsClosed(0));
    ON_BrepFace &face = brep.NewFace(brep.AddSurface(rev));
    const double u1 = rev->Domain(0)[1], v1 = rev->Domain(1)[1];
    add_piece_loop(&brep, face, rect_loop(0.0, u1, 0.0, v1), ON_BrepLoop::outer);
    brep.SetTrimIsoFlags(face);
    ASSERT_EQ(brep.m_T.Count(), 4);
    EXPECT_EQ(brep.m_E.Count(), 3);
    const ON_BrepTrim &east = brep.m_T[1], &west = brep.m_T[3];
    EXPECT_EQ(east.m_ei, west.m_ei);
    EXPECT_FALSE(east.m_bRev3d);
    EXPECT_TRUE(west.m_bRev3d);
    EXPECT_EQ(brep.m_E[east.m_ei].m_ti.Count(), 2);
    EXPECT_EQ(west.m_type, ON_BrepTrim::seam);
    EXPECT_EQ(validity_text(brep), "");
}

// A cone (u the angle, v from the base to the apex) with a loop whose curve climbs to within 2% of
// the apex and back, where it turns round the axis within a few hundredths of a unit: its edge
// lies on the surface points of the curve to 1e-8 all along, so that the vertices of faces
// meeting it there lie on it too.
TEST(AddPieceLoop, EdgeOfACurveOnACurvedFaceFollowsTheSurface) {
    ON_Brep brep;
    auto *rev = new ON_RevSurface();
    ASSERT_TRUE(rev->Create(ON_LineCurve(ON_3dPoint(1, 0, 0), ON_3dPoint(0, 0, 1)),
                            ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1))));
    ON_BrepFace &face = brep.NewFace(brep.AddSurface(rev));
    const double v1 = rev->Domain(1)[1];
    ON_NurbsCurve *climb = new ON_NurbsCurve(2, false, 3, 3);
    climb->SetCV(0, ON_3dPoint(3.0, 0.0, 0.0));
    climb->SetCV(1, ON_3dPoint(1.6, 1.96 * v1, 0.0));
    climb->SetCV(2, ON_3dPoint(0.2, 0.0, 0.0));
    climb->MakeClampedUniformKnotVector();
    ON_SimpleArray<ON_Curve *> loop;
    loop.Append(line2d(0.2, 0.0, 3.0, 0.0));
    loop.Append(climb);
    add_piece_loop(&brep, face, loop, ON_BrepLoop::outer);
    ASSERT_EQ(brep.m_T.Count(), 2);
    const ON_BrepTrim &t = brep.m_T[1];
    const ON_BrepEdge *edge = t.Edge();
    ASSERT_NE(edge, nullptr);
    const ON_Interval d = t.Domain();
    for (int k = 0; k <= 200; ++k) {
        const ON_3dPoint uv = t.PointAt(d.ParameterAt(k / 200.0));
        const ON_3dPoint p = rev->PointAt(uv.x, uv.y);
        ON_ClassArray<ON_PX_EVENT> x;
        EXPECT_TRUE(ON_Intersect(p, *edge, x, 1e-8)) << "at " << k << ": (" << uv.x << ", " << uv.y << ")";
    }
    EXPECT_EQ(edge->m_vi[0], brep.m_E[brep.m_T[0].m_ei].m_vi[1]);
    EXPECT_EQ(edge->m_vi[1], brep.m_E[brep.m_T[0].m_ei].m_vi[0]);
}

TEST(OrientResultLoops, ClockwiseOuterLoopIsReversed) {
    ON_Brep brep;
    auto *plane = new ON_PlaneSurface(ON_Plane());
    plane->SetExtents(0, ON_Interval(0.0, 1.0), true);
    plane->SetExtents(1, ON_Interval(0.0, 1.0), true);
    ON_BrepFace &face = brep.NewFace(brep.AddSurface(plane));
    add_piece_loop(&brep, face, rect_loop(0.0, 1.0, 0.0, 1.0, false), ON_BrepLoop::outer);
    ASSERT_EQ(brep.LoopDirection(brep.m_L[0]), -1);
    std::vector<int> trims_before, curves_before, edges_before;
    for (int k = 0; k < brep.m_L[0].m_ti.Count(); ++k) {
        const ON_BrepTrim &t = brep.m_T[brep.m_L[0].m_ti[k]];
        trims_before.push_back(t.m_trim_index);
        curves_before.push_back(t.m_c2i);
        edges_before.push_back(t.m_ei);
    }
    orient_result_loops(&brep);
    const ON_BrepLoop &loop = brep.m_L[0];
    EXPECT_EQ(brep.LoopDirection(loop), 1);
    ASSERT_EQ(loop.m_ti.Count(), 4);
    for (int k = 0; k < 4; ++k) {
        const ON_BrepTrim &t = brep.m_T[loop.m_ti[k]];
        EXPECT_EQ(t.m_trim_index, trims_before[3 - k]);
        EXPECT_NE(t.m_c2i, curves_before[3 - k]);
        EXPECT_NE(t.m_ei, edges_before[3 - k]);
        EXPECT_EQ(t.m_vi[1], brep.m_T[loop.m_ti[(k + 1) % 4]].m_vi[0]);
    }
    brep.Compact();
    EXPECT_EQ(brep.m_E.Count(), 4);
    EXPECT_EQ(validity_text(brep), "");
}

TEST(OrientResultLoops, CounterClockwiseInnerLoopIsReversed) {
    ON_Brep brep;
    ON_BrepFace &face = add_rect_face(brep, ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0));
    add_piece_loop(&brep, face, rect_loop(0.25, 0.75, 0.25, 0.75, true), ON_BrepLoop::inner);
    orient_result_loops(&brep);
    EXPECT_EQ(brep.LoopDirection(brep.m_L[0]), 1);
    EXPECT_EQ(brep.LoopDirection(brep.m_L[1]), -1);
}

struct SewCase {
    const char *name;
    double split_at;
    bool cut_beside;
    double top_lift, notch;
    int faces, edges;
};

// Sewn, the faces close into the cube, every loop running on in (u, v) from trim to trim. A
// stretch of an edge shorter than the tolerance that two faces share stays an edge of both,
// though its ends become one vertex: without it, both faces' loops would gap by its length.
TEST(SewResultFaces, FacesWrittenApartCloseIntoASolid) {
    const SewCase cases[] = {
        {"cube", 0.0, false, 0.0, 0.0, 6, 12},
        {"side written in two halves", 0.5, false, 0.0, 0.0, 7, 15},
        {"top 5e-5 off", 0.0, false, 5e-5, 0.0, 6, 12},
        // A face a little off another's edge cuts a strip narrower than the tolerance from it,
        // whose ends are edges of the faces beside it too: the strip is a face of the shell.
        {"side written as a strip 5e-5 high and the rest", 5e-5, true, 0.0, 0.0, 7, 15},
        {"bottom and front sharing a stretch 5e-5 long", 0.0, false, 0.0, 5e-5, 6, 13},
    };
    for (const SewCase &c : cases) {
        SCOPED_TRACE(c.name);
        ON_Brep brep;
        add_cube_faces(brep, c.split_at, c.cut_beside, c.top_lift, c.notch);
        EXPECT_FALSE(brep.IsSolid());
        sew_result_faces(&brep, 0);
        EXPECT_EQ(brep.m_F.Count(), c.faces);
        EXPECT_EQ(brep.m_E.Count(), c.edges);
        for (int i = 0; i < brep.m_E.Count(); ++i) EXPECT_EQ(brep.m_E[i].m_ti.Count(), 2);
        EXPECT_TRUE(brep.IsSolid());
        EXPECT_EQ(brep.SolidOrientation(), 1);
        EXPECT_EQ(validity_text(brep), "");
        for (int li = 0; li < brep.m_L.Count(); ++li) {
            const ON_BrepLoop &loop = brep.m_L[li];
            for (int k = 0; k < loop.m_ti.Count(); ++k) {
                const ON_3dPoint end = brep.m_T[loop.m_ti[k]].PointAtEnd();
                const ON_3dPoint next = brep.m_T[loop.m_ti[(k + 1) % loop.m_ti.Count()]].PointAtStart();
                EXPECT_LT(end.DistanceTo(next), 1e-12) << "loop " << li << ", trim " << k;
            }
        }
    }
}

TEST(SewResultFaces, FacesBeforeTheFirstAreLeftAlone) {
    ON_Brep brep;
    add_rect_face(brep, ON_3dPoint(0, 0, 5), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0));
    add_rect_face(brep, ON_3dPoint(0, 0, 5), ON_3dVector(0, 1, 0), ON_3dVector(1, 0, 0));
    add_cube_faces(brep);
    sew_result_faces(&brep, 2);
    EXPECT_EQ(brep.m_E.Count(), 8 + 12);
    EXPECT_TRUE(brep.m_E[0].m_ti.Count() == 1);
}

}  // namespace

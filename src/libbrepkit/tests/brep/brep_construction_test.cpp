// Building B-reps: single elements, natural boundaries, planar loops, ruled faces, extrusions and
// revolutions, with the counts, validity and orientation the primitives' conversions rely on.
#include <brepkit/brepkit.h>

#include <gtest/gtest.h>

#include "bk_test_util.h"
#include "brep/brep_fixtures.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

using brep_fixture::validity_log;

// The face's outward normal at the middle of its surface's domain.
ON_3dVector face_normal(const ON_BrepFace &f) {
    const ON_Surface *s = f.SurfaceOf();
    ON_3dVector n = s->NormalAt(s->Domain(0).Mid(), s->Domain(1).Mid());
    // A reversed face uses the back of its surface, so the surface normal has to be negated to
    // point out of the face.
    return f.m_bRev ? -n : n;
}

int count_trims(const ON_Brep &b, ON_BrepTrim::TYPE type) {
    int n = 0;
    for (const auto &t : b.m_T) n += t.m_type == type ? 1 : 0;
    return n;
}

// Each of the cube's 12 edges is shared by two faces and so has two trims, which gives the 24
// counted here.
TEST(BrepCube, CountsValiditySolidityAndLoopDirections) {
    auto b = brep_fixture::unit_cube();
    EXPECT_EQ(b->m_V.Count(), 8);
    EXPECT_EQ(b->m_E.Count(), 12);
    EXPECT_EQ(b->m_T.Count(), 24);
    EXPECT_EQ(b->m_F.Count(), 6);
    for (const auto &e : b->m_E) {
        ASSERT_EQ(e.m_ti.Count(), 2);
        // In a consistently oriented solid the two faces at an edge pass along it in opposite
        // directions, so exactly one of its trims runs against the edge.
        EXPECT_NE(b->m_T[e.m_ti[0]].m_bRev3d, b->m_T[e.m_ti[1]].m_bRev3d) << "edge " << e.m_edge_index;
    }
    bool valid = false;
    EXPECT_EQ(validity_log(*b, &valid), "");
    EXPECT_TRUE(valid);
    // Both flags start at the opposite of what is expected, so a call that failed to write them
    // would be noticed.
    bool oriented = false, boundary = true;
    EXPECT_TRUE(b->IsManifold(&oriented, &boundary));
    EXPECT_TRUE(oriented);
    EXPECT_FALSE(boundary);
    EXPECT_TRUE(b->IsSolid());
    // The answer is 1 when the normals point outward, -1 when they point inward and 0 when the
    // B-rep is not an oriented solid.
    EXPECT_EQ(b->SolidOrientation(), 1);
    for (const auto &l : b->m_L) EXPECT_EQ(b->LoopDirection(l), 1);
    // Every trim lies on a side of its unit square.
    for (const auto &t : b->m_T) EXPECT_GE(t.m_iso, ON_Surface::W_iso);
}

TEST(BrepCube, FlipsTurnTheSolidOrOpenIt) {
    // Each cube's orientation is asked before the flip, so a remembered answer must not outlive it.
    auto b = brep_fixture::unit_cube();
    ASSERT_EQ(b->SolidOrientation(), 1);
    b->Flip();
    EXPECT_TRUE(b->IsSolid());
    EXPECT_EQ(b->SolidOrientation(), -1);
    b->Flip();
    EXPECT_EQ(b->SolidOrientation(), 1);

    auto c = brep_fixture::unit_cube();
    ASSERT_EQ(c->SolidOrientation(), 1);
    // Turning one face alone breaks the agreement with its neighbours but opens no edge: the cube
    // stays manifold, closed and valid, yet no longer counts as a solid.
    c->FlipFace(c->m_F[3]);
    bool oriented = true, boundary = true;
    EXPECT_TRUE(c->IsManifold(&oriented, &boundary));
    EXPECT_FALSE(oriented);
    EXPECT_FALSE(boundary);
    EXPECT_FALSE(c->IsSolid());
    EXPECT_EQ(c->SolidOrientation(), 0);
    EXPECT_TRUE(c->IsValid());
}

TEST(BrepCube, WithoutItsTopIsValidWithBoundary) {
    auto b = brep_fixture::unit_cube(1);
    EXPECT_EQ(b->m_F.Count(), 5);
    EXPECT_EQ(validity_log(*b), "");
    // The edges around the gap have a single trim each. That counts as boundary and rules out a
    // solid, but it breaks neither validity nor consistent orientation.
    bool oriented = false, boundary = false;
    EXPECT_TRUE(b->IsManifold(&oriented, &boundary));
    EXPECT_TRUE(oriented);
    EXPECT_TRUE(boundary);
    EXPECT_FALSE(b->IsSolid());
    EXPECT_EQ(b->SolidOrientation(), 0);
}

TEST(BrepTgc, RightCircularCylinderHasThreeFacesAndOutwardNormals) {
    auto b = brep_fixture::tgc(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 2), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0),
                               ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->m_F.Count(), 3);
    EXPECT_EQ(b->m_E.Count(), 3);
    EXPECT_EQ(b->m_V.Count(), 2);
    // Each cap has one circular trim. The side has four: the two circles and the seam edge, which
    // is used once in each direction.
    EXPECT_EQ(b->m_T.Count(), 6);
    EXPECT_EQ(count_trims(*b, ON_BrepTrim::seam), 2);
    // The caps' domains must be shrunk to the unit disc's extent, -1 to 1 both ways, rather than
    // keep some larger piece of plane.
    for (int f = 0; f < 2; ++f)
        for (int d = 0; d < 2; ++d) {
            EXPECT_NEAR(b->m_F[f].SurfaceOf()->Domain(d)[0], -1.0, 1e-12);
            EXPECT_NEAR(b->m_F[f].SurfaceOf()->Domain(d)[1], 1.0, 1e-12);
        }
    EXPECT_EQ(validity_log(*b), "");
    EXPECT_TRUE(b->IsSolid());
    EXPECT_EQ(b->SolidOrientation(), 1);
    expect_near(face_normal(b->m_F[0]), ON_3dVector(0, 0, -1), 1e-12);
    expect_near(face_normal(b->m_F[1]), ON_3dVector(0, 0, 1), 1e-12);
    // The side points away from the axis everywhere.
    const ON_BrepFace &side = b->m_F[2];
    const ON_Surface *s = side.SurfaceOf();
    for (double u : {0.1, 0.35, 0.6, 0.85})
        for (double v : {0.2, 0.7}) {
            const double uu = s->Domain(0).ParameterAt(u), vv = s->Domain(1).ParameterAt(v);
            const ON_3dPoint p = s->PointAt(uu, vv);
            ON_3dVector n = s->NormalAt(uu, vv);
            if (side.m_bRev) n = -n;
            // With radius 1, (p.x, p.y, 0) is itself the outward unit vector, so the dot product
            // is close to 1 only if the normal points away from the axis.
            EXPECT_GT(n * ON_3dVector(p.x, p.y, 0.0), 0.99);
        }
}

TEST(BrepExtrude, RpcAndSquareFaceGiveOutwardSolids) {
    auto b = brep_fixture::rpc(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1), ON_3dVector(0, 1, 0), 1.0);
    ASSERT_TRUE(b);
    // The counts are those of a prism on an outline of two edges: two sides and two caps, three
    // times two edges, and two times two vertices.
    EXPECT_EQ(b->m_F.Count(), 4);
    EXPECT_EQ(b->m_E.Count(), 6);
    EXPECT_EQ(b->m_V.Count(), 4);
    EXPECT_EQ(validity_log(*b), "");
    EXPECT_TRUE(b->IsSolid());
    EXPECT_EQ(b->SolidOrientation(), 1);

    // The path runs along +z both times while the starting face looks either way, so the extrusion
    // has to orient the result outward by itself.
    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip ? "face along -z" : "face along +z");
        ON_Brep sq;
        ON_SimpleArray<ON_Curve *> curves;
        const ON_3dPoint p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        for (int i = 0; i < 4; ++i) curves.Append(new ON_LineCurve(p[i], p[(i + 1) % 4]));
        ASSERT_EQ(brep_fixture::planar_face(sq, ON_Plane(p[0], ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0)), curves),
                  0);
        // The test keeps ownership of its curves and deletes them before the extrusion, so the
        // B-rep must already be working on its own copies.
        for (int i = 0; i < 4; ++i) delete curves[i];
        if (flip) sq.FlipFace(sq.m_F[0]);
        ASSERT_EQ(ON_BrepExtrudeFace(sq, 0, ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 10)), true), 1);
        // The four-sided face becomes the base, a cap and four sides. Four edges below, four above
        // and four upright make 12.
        EXPECT_EQ(sq.m_F.Count(), 6);
        EXPECT_EQ(sq.m_E.Count(), 12);
        EXPECT_EQ(sq.m_V.Count(), 8);
        EXPECT_EQ(validity_log(sq), "");
        EXPECT_TRUE(sq.IsSolid());
        EXPECT_EQ(sq.SolidOrientation(), 1);
    }
}

TEST(BrepExtrude, RefusesAZeroPathAndAMissingFace) {
    auto b = brep_fixture::unit_cube(1);
    const int faces = b->m_F.Count();
    // A path that ends where it starts gives no direction, and face 17 does not exist. Both calls
    // answer 0 and must leave the B-rep as it was.
    EXPECT_EQ(ON_BrepExtrudeFace(*b, 0, ON_LineCurve(ON_3dPoint(1, 1, 1), ON_3dPoint(1, 1, 1)), true), 0);
    EXPECT_EQ(ON_BrepExtrudeFace(*b, 17, ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1)), true), 0);
    EXPECT_EQ(b->m_F.Count(), faces);
    EXPECT_TRUE(b->IsValid());
}

TEST(BrepNaturalBoundary, SphereHasOneSeamEdgeAndTwoSingularTrims) {
    ON_NurbsSurface sphere;
    ASSERT_TRUE(ON_Sphere(ON_3dPoint(0, 0, 0), 1.0).GetNurbForm(sphere));
    ON_Brep b;
    // The B-rep keeps the pointer it is given, so it gets a heap copy and not the address of the
    // local surface.
    const int si = b.AddSurface(sphere.DuplicateSurface());
    ON_BrepFace &face = b.NewFace(si);
    // The loop has four sides but only one edge: two sides are the same meridian, used as a seam,
    // and the other two shrink to the poles and become singular trims without an edge.
    ASSERT_NE(b.NewOuterLoop(face.m_face_index), nullptr);
    EXPECT_EQ(b.m_F.Count(), 1);
    EXPECT_EQ(b.m_E.Count(), 1);
    EXPECT_EQ(b.m_E[0].m_ti.Count(), 2);
    EXPECT_EQ(b.m_V.Count(), 2);
    EXPECT_EQ(count_trims(b, ON_BrepTrim::singular), 2);
    EXPECT_EQ(count_trims(b, ON_BrepTrim::seam), 2);
    EXPECT_EQ(validity_log(b), "");
    EXPECT_TRUE(b.IsSolid());
    EXPECT_EQ(b.SolidOrientation(), 1);
    EXPECT_EQ(b.LoopDirection(b.m_L[0]), 1);
}

TEST(BrepNaturalBoundary, OpenBicubicFaceHasFourEdges) {
    // Order 4 with four control points needs 4 + 4 - 2 = 6 knots in each direction. Three zeros
    // and three ones clamp the patch to its corner points over 0..1.
    ON_NurbsSurface s(3, false, 4, 4, 4, 4);
    for (int d = 0; d < 2; ++d)
        for (int k = 0; k < 6; ++k) s.SetKnot(d, k, k < 3 ? 0.0 : 1.0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) s.SetCV(i, j, ON_3dPoint(i, j, 0.3 * std::sin(i + 2.0 * j)));
    ON_Brep b;
    ON_BrepFace *face = b.NewFace(s);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(b.m_E.Count(), 4);
    EXPECT_EQ(b.m_V.Count(), 4);
    EXPECT_EQ(b.m_T.Count(), 4);
    // Nothing else shares these edges, so all four trims are boundary and the face does not
    // enclose a solid.
    EXPECT_EQ(count_trims(b, ON_BrepTrim::boundary), 4);
    EXPECT_EQ(validity_log(b), "");
    EXPECT_FALSE(b.IsSolid());
    // The face works on its own copy of the surface.
    EXPECT_NE(face->SurfaceOf(), &s);
}

TEST(BrepNaturalBoundary, TorusFromRevolutionHasOneVertexAndTwoSeams) {
    // The circle stands in the xz plane, 10 from the axis with radius 2, so the profile never
    // touches the axis and no side collapses to a point.
    const ON_Circle minor(ON_Plane(ON_3dPoint(10, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 0, 1)), 2.0);
    auto *rev = new ON_RevSurface();
    rev->m_curve = new ON_ArcCurve(ON_Arc(minor, ON_2PI));
    rev->m_axis = ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1));
    rev->m_angle = ON_Interval(0.0, 2.0 * ON_PI);
    rev->m_t = rev->m_angle;
    // The call sets rev to null once it takes the surface over, so a second pointer is kept to
    // check that the B-rep holds that very object and not a copy.
    ON_RevSurface *given = rev;
    std::unique_ptr<ON_Brep> b(ON_BrepRevSurface(rev, true, true));  // no ends to cap
    ASSERT_TRUE(b);
    EXPECT_EQ(rev, nullptr);
    EXPECT_EQ(b->m_S[0], given);
    EXPECT_EQ(b->m_F.Count(), 1);
    EXPECT_EQ(b->m_V.Count(), 1);
    EXPECT_EQ(b->m_E.Count(), 2);
    // The surface closes in both directions, so opposite sides share an edge: two edges, each used
    // twice, give four seam trims, and all four corners fall on one vertex.
    EXPECT_EQ(count_trims(*b, ON_BrepTrim::seam), 4);
    EXPECT_EQ(validity_log(*b), "");
    EXPECT_TRUE(b->IsSolid());
    EXPECT_EQ(b->SolidOrientation(), 1);
}

TEST(BrepNaturalBoundary, CappedRevolutionsAreOutwardSolids) {
    struct Case {
        const char *name;
        ON_3dPoint from, to;
        int faces;
    };
    // An end of the profile away from the axis needs a cap, while one on the axis is already
    // closed. The cylinder thus has 3 faces and each cone 2. The cones run both ways because
    // reversing the profile turns the surface normal over.
    const Case cases[] = {
        {"cylinder", ON_3dPoint(1, 0, 0), ON_3dPoint(1, 0, 3), 3},
        {"cone from its apex", ON_3dPoint(0, 0, 2), ON_3dPoint(1, 0, 0), 2},
        {"cone towards its apex", ON_3dPoint(1, 0, 0), ON_3dPoint(0, 0, 2), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *rev = new ON_RevSurface();
        rev->m_curve = new ON_LineCurve(c.from, c.to);
        rev->m_axis = ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1));
        rev->m_angle = ON_Interval(0.0, 2.0 * ON_PI);
        rev->m_t = rev->m_angle;
        std::unique_ptr<ON_Brep> b(ON_BrepRevSurface(rev, true, true));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->m_F.Count(), c.faces);
        EXPECT_EQ(validity_log(*b), "");
        EXPECT_TRUE(b->IsSolid());
        EXPECT_EQ(b->SolidOrientation(), 1);
    }
}

TEST(BrepNaturalBoundary, InvalidRevolutionIsLeftToTheCaller) {
    auto *rev = new ON_RevSurface();  // no profile
    ON_RevSurface *kept = rev;
    EXPECT_EQ(ON_BrepRevSurface(rev, false, false), nullptr);
    EXPECT_EQ(rev, kept);
    // A refused revolution leaves the pointer unchanged and the surface with the caller, who has
    // to delete it.
    delete rev;
}

TEST(BrepElements, BadIndicesAddNothing) {
    auto b = brep_fixture::unit_cube();
    const int v = b->m_V.Count(), e = b->m_E.Count(), t = b->m_T.Count(), f = b->m_F.Count();
    // These functions return references, so they cannot answer null. A failed call is recognized
    // by an element whose index is -1.
    EXPECT_EQ(b->NewFace(99).m_face_index, -1);
    EXPECT_EQ(b->NewEdge(b->m_V[0], b->m_V[1], 99).m_edge_index, -1);
    EXPECT_EQ(b->NewEdge(-7).m_edge_index, -1);
    EXPECT_EQ(b->NewTrim(b->m_E[0], false, b->m_L[0], 1234).m_trim_index, -1);
    ON_Brep other;
    // This vertex has a valid index in its own B-rep, so a range check is not enough: the call
    // must notice that the vertex belongs to another one.
    ON_BrepVertex &foreign = other.NewVertex(ON_3dPoint(0, 0, 0));
    EXPECT_EQ(b->NewEdge(foreign, b->m_V[0], 0).m_edge_index, -1);
    const ON_Interval outside(5.0, 6.0);
    EXPECT_EQ(b->NewEdge(b->m_V[0], b->m_V[1], 0, &outside).m_edge_index, -1);
    EXPECT_EQ(b->m_V.Count(), v);
    EXPECT_EQ(b->m_E.Count(), e);
    EXPECT_EQ(b->m_T.Count(), t);
    EXPECT_EQ(b->m_F.Count(), f);
    EXPECT_TRUE(b->IsValid());
    // The stand-in a failed call returns belongs to no B-rep.
    EXPECT_EQ(b->NewFace(-5).Brep(), nullptr);
}

TEST(BrepElements, ReferencesStayGoodWhileMoreElementsAreMade) {
    ON_Brep b;
    std::vector<ON_BrepVertex *> made;
    // The addresses are kept while 199 more vertices follow. They are compared with the table
    // below, which fails if growth has moved any element.
    for (int i = 0; i < 200; ++i) made.push_back(&b.NewVertex(ON_3dPoint(i, 0, 0), 0.0));
    ON_BrepVertex &first = *made.front();
    const int c3i = b.AddEdgeCurve(new ON_LineCurve(first.point, made.back()->point));
    ON_BrepEdge &e = b.NewEdge(first, *made.back(), c3i, nullptr, 0.0);
    EXPECT_EQ(e.m_edge_index, 0);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(made[static_cast<size_t>(i)], &b.m_V[i]);
    EXPECT_EQ(first.m_ei.Count(), 1);
}

TEST(BrepElements, BackReferencesAndAccessors) {
    auto b = brep_fixture::unit_cube();
    // With four trims to a face, trim 5 is the second one of face 1, so its loop, surface and face
    // all have index 1.
    const ON_BrepTrim &t = b->m_T[5];
    ASSERT_NE(t.Edge(), nullptr);
    EXPECT_EQ(t.Face(), &b->m_F[1]);
    EXPECT_EQ(t.Loop(), &b->m_L[1]);
    EXPECT_EQ(t.SurfaceOf(), b->m_S[1]);
    EXPECT_EQ(t.TrimCurveOf(), b->m_C2[5]);
    EXPECT_EQ(t.Vertex(0), &b->m_V[t.m_vi[0]]);
    EXPECT_EQ(b->m_F[2].OuterLoop(), &b->m_L[2]);
    EXPECT_EQ(b->m_V[0].EdgeCount(), 3);
    // The cube's faces are numbered 0 to 5. An index one past the end and a negative one both give
    // null.
    EXPECT_EQ(b->Face(6), nullptr);
    EXPECT_EQ(b->Edge(-1), nullptr);
    // A trim evaluates as a curve in its face's parameter plane.
    const ON_3dPoint uv = t.PointAtStart();
    const ON_3dPoint p = t.SurfaceOf()->PointAt(uv.x, uv.y);
    // The corner is compared exactly: the trim's start, mapped through the surface, has to hit the
    // stored vertex without rounding.
    EXPECT_EQ(p, b->m_V[t.m_vi[0]].point);
}

TEST(BrepPlanarLoop, ChainAgainstItsTypeIsReversed) {
    // A clockwise square given as an outer loop, and the same given as an inner loop.
    const ON_3dPoint p[4] = {{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}};
    for (ON_BrepLoop::TYPE type : {ON_BrepLoop::outer, ON_BrepLoop::inner}) {
        SCOPED_TRACE(type == ON_BrepLoop::outer ? "outer" : "inner");
        ON_Brep b;
        auto *ps = new ON_PlaneSurface(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1)));
        // Domain and extents are set to the same range, so a parameter equals the distance along
        // its axis, and the range is wide enough to hold the square.
        for (int d = 0; d < 2; ++d) {
            ps->SetDomain(d, -100.0, 100.0);
            ps->SetExtents(d, ON_Interval(-100.0, 100.0));
        }
        b.NewFace(b.AddSurface(ps));
        ON_SimpleArray<ON_Curve *> curves;
        for (int i = 0; i < 4; ++i) curves.Append(new ON_LineCurve(p[i], p[(i + 1) % 4]));
        ASSERT_TRUE(b.NewPlanarFaceLoop(0, type, curves));
        for (int i = 0; i < 4; ++i) delete curves[i];
        // Outer loops run counterclockwise and inner ones clockwise. The given chain is clockwise,
        // so it is turned round for the outer loop and kept for the inner one.
        EXPECT_EQ(b.LoopDirection(b.m_L[0]), type == ON_BrepLoop::outer ? 1 : -1);
        EXPECT_EQ(b.m_V.Count(), 4);
        EXPECT_EQ(b.m_E.Count(), 4);
        // Edges keep the curves' direction; the trims run against them.
        for (const auto &t : b.m_T) EXPECT_EQ(t.m_bRev3d, type == ON_BrepLoop::outer);
    }
}

TEST(BrepPlanarLoop, LinesThatDoNotMeetMakeAnOpenLoopThatIsNotValid) {
    ON_Brep b;
    auto *ps = new ON_PlaneSurface(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1)));
    b.NewFace(b.AddSurface(ps));
    ON_SimpleArray<ON_Curve *> first, second;
    // Each loop gets a single line whose two ends lie apart, so neither chain can close on itself.
    first.Append(new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(3, 0, 0)));
    second.Append(new ON_LineCurve(ON_3dPoint(0, 1, 0), ON_3dPoint(1, 1, 0)));
    ASSERT_TRUE(b.NewPlanarFaceLoop(0, ON_BrepLoop::outer, first));
    ASSERT_TRUE(b.NewPlanarFaceLoop(0, ON_BrepLoop::inner, second));
    delete first[0];
    delete second[0];
    EXPECT_EQ(b.m_L.Count(), 2);
    // An open chain encloses no area and therefore has no direction, which is reported as 0.
    EXPECT_EQ(b.LoopDirection(b.m_L[0]), 0);
    bool valid = true;
    const std::string log = validity_log(b, &valid);
    EXPECT_FALSE(valid);
    // The log must name the loop concerned and say that it is open; a bare refusal would not help
    // to find the cause.
    EXPECT_NE(log.find("m_L[0]"), std::string::npos) << log;
    EXPECT_NE(log.find("open"), std::string::npos) << log;
}

TEST(BrepPlanarLoop, JointsWithinTheZeroToleranceAreCoveredByTolerances) {
    // A small square whose corners miss each other by 1e-10, less than the zero tolerance but
    // far more than the zero tolerance times its size.
    const double d = 1e-10;
    // The points are taken in pairs, one pair for each side. The first side ends at (0.01, 0) and
    // the second starts at (0.01, d), so a gap of d is left at every corner.
    const ON_3dPoint p[8] = {{0, 0, 0}, {0.01, 0, 0},     {0.01, d, 0},     {0.01, 0.01, 0},
                             {0.01 - d, 0.01, 0}, {0, 0.01, 0}, {0, 0.01 - d, 0}, {0, d, 0}};
    ON_Brep b;
    auto *ps = new ON_PlaneSurface(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0)));
    b.NewFace(b.AddSurface(ps));
    ON_SimpleArray<ON_Curve *> curves;
    for (int i = 0; i < 4; ++i) curves.Append(new ON_LineCurve(p[2 * i], p[(2 * i + 1) % 8]));
    ASSERT_TRUE(b.NewPlanarFaceLoop(0, ON_BrepLoop::outer, curves));
    for (int i = 0; i < 4; ++i) delete curves[i];
    // The eight line ends must merge two by two into four vertices. Without tolerances that cover
    // the gaps the validity check would object.
    EXPECT_EQ(b.m_V.Count(), 4);
    EXPECT_EQ(validity_log(b), "");
}

TEST(BrepPlanarLoop, RefusesASurfaceThatIsNotAPlane) {
    ON_NurbsSurface sphere;
    ON_Sphere(ON_3dPoint(0, 0, 0), 1.0).GetNurbForm(sphere);
    ON_Brep b;
    b.NewFace(b.AddSurface(sphere.DuplicateSurface()));
    ON_SimpleArray<ON_Curve *> curves;
    ON_LineCurve line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0));
    curves.Append(&line);
    // The curve lives on the stack, so the refusal must neither keep nor delete it. The empty
    // tables that follow show that nothing was added first.
    EXPECT_FALSE(b.NewPlanarFaceLoop(0, ON_BrepLoop::outer, curves));
    EXPECT_EQ(b.m_L.Count(), 0);
    EXPECT_EQ(b.m_E.Count(), 0);
    EXPECT_EQ(b.m_C3.Count(), 0);
}

}  // namespace

namespace {

TEST(BrepPlanarLoop, DegenerateInputAddsNothing) {
    struct Case {
        const char *name;
        ON_Plane plane;
        double radius;
    };
    // Each case breaks one thing only: a sound plane with a curve shrunk to a point, then a proper
    // circle on a plane that has no valid frame.
    const Case cases[] = {
        {"zero-radius ellipse", ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0)), 0.0},
        {"plane from parallel axes", ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(2, 0, 0)), 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ON_Brep b;
        b.NewFace(b.AddSurface(new ON_PlaneSurface(c.plane)));
        ON_NurbsCurve ellipse;
        ON_Ellipse(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1)), c.radius, c.radius).GetNurbForm(ellipse);
        ON_SimpleArray<ON_Curve *> curves;
        curves.Append(&ellipse);
        EXPECT_FALSE(b.NewPlanarFaceLoop(0, ON_BrepLoop::outer, curves));
        // The curve tables are checked as well as the topology, because curves added before the
        // refusal would otherwise be left behind with no owner.
        EXPECT_EQ(b.m_L.Count(), 0);
        EXPECT_EQ(b.m_T.Count(), 0);
        EXPECT_EQ(b.m_E.Count(), 0);
        EXPECT_EQ(b.m_V.Count(), 0);
        EXPECT_EQ(b.m_C2.Count(), 0);
        EXPECT_EQ(b.m_C3.Count(), 0);
    }
}

TEST(BrepExtrude, FaceWithAHoleGivesAnOutwardSolidWithASeamedBore) {
    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip ? "face turned over" : "face as made");
        ON_Brep b;
        ON_SimpleArray<ON_Curve *> square;
        const ON_3dPoint p[4] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
        for (int i = 0; i < 4; ++i) square.Append(new ON_LineCurve(p[i], p[(i + 1) % 4]));
        const ON_Plane plane(p[0], ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0));
        ASSERT_EQ(brep_fixture::planar_face(b, plane, square), 0);
        for (int i = 0; i < 4; ++i) delete square[i];
        ON_NurbsCurve circle;
        ON_Circle(ON_Plane(ON_3dPoint(2, 2, 0), ON_3dVector(0, 0, 1)), 1.0).GetNurbForm(circle);
        ON_SimpleArray<ON_Curve *> hole;
        hole.Append(&circle);
        ASSERT_TRUE(b.NewPlanarFaceLoop(0, ON_BrepLoop::inner, hole));
        // The circle runs counterclockwise about +z, so it has to be reversed to serve as an inner
        // loop.
        EXPECT_EQ(b.LoopDirection(b.m_L[1]), -1);
        // Turning the face over before extruding checks that the bore, too, is oriented from the
        // face's final side.
        if (flip) b.FlipFace(b.m_F[0]);
        ASSERT_EQ(ON_BrepExtrudeFace(b, 0, ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 3)), true), 1);
        EXPECT_EQ(b.m_F.Count(), 7);   // face, cap, four sides, bore
        EXPECT_EQ(b.m_V.Count(), 10);  // corners and the circle's joint, below and above
        // The square gives 4 edges below, 4 above and 4 upright; the hole adds a circle at each
        // end and the bore's seam, 15 in all.
        EXPECT_EQ(b.m_E.Count(), 15);
        EXPECT_EQ(validity_log(b), "");
        EXPECT_TRUE(b.IsSolid());
        EXPECT_EQ(b.SolidOrientation(), 1);
    }
}

TEST(BrepRuledFace, OpenEdgesGetSideEdgesAndSharedVerticesCollapse) {
    ON_Brep b;
    // Indices, not references: a new element may move the table.
    const int ia0 = b.NewVertex(ON_3dPoint(0, 0, 0), 0.0).m_vertex_index;
    const int ia1 = b.NewVertex(ON_3dPoint(1, 0, 0), 0.0).m_vertex_index;
    const int ib0 = b.NewVertex(ON_3dPoint(0, 1, 1), 0.0).m_vertex_index;
    const int ea = b.NewEdge(b.m_V[ia0], b.m_V[ia1], b.AddEdgeCurve(new ON_LineCurve(b.m_V[ia0].point, b.m_V[ia1].point)))
                       .m_edge_index;
    // B runs from its own start to A's end: the east side collapses into a singular trim.
    const int eb = b.NewEdge(b.m_V[ib0], b.m_V[ia1], b.AddEdgeCurve(new ON_LineCurve(b.m_V[ib0].point, b.m_V[ia1].point)))
                       .m_edge_index;
    // The starts of the two edges are apart, so one new edge joins them and makes three. Both end
    // at the same vertex, so that side gets a trim without an edge: four trims, one of them
    // singular.
    ON_BrepFace *f = b.NewRuledFace(b.m_E[ea], false, b.m_E[eb], false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(b.m_E.Count(), 3);
    EXPECT_EQ(b.m_T.Count(), 4);
    int singular = 0;
    for (const auto &t : b.m_T) singular += t.m_type == ON_BrepTrim::singular ? 1 : 0;
    EXPECT_EQ(singular, 1);
    EXPECT_EQ(validity_log(b), "");
    EXPECT_EQ(b.LoopDirection(b.m_L[0]), 1);
    // An edge with itself or from another B-rep makes nothing.
    EXPECT_EQ(b.NewRuledFace(b.m_E[ea], false, b.m_E[ea], true), nullptr);
    // The refused call must not leave a partly built face behind, so the count is still that of
    // the first ruled face.
    EXPECT_EQ(b.m_F.Count(), 1);
}

}  // namespace

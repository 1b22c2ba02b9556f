// Editing B-reps: standard form and compaction of a blade, deleting, sub-B-reps, appending,
// copies, transforms, surface shrinking and face domains, loop flips and the validity report.
#include <brepkit/brepkit.h>

#include <gtest/gtest.h>

#include "bk_test_util.h"
#include "brep/brep_fixtures.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using brep_fixture::validity_log;

// Three sections of five outline points, narrowing and twisting towards the tip.
brep_fixture::Blade small_blade() {
    // The three rings sit at z = 1, 3 and 5 with half-chords 2.0, 1.6 and 1.2, half-thicknesses
    // 0.5, 0.4 and 0.3, and turns of 0, 0.3 and 0.6 radians about z.
    std::vector<std::vector<ON_3dPoint>> rings;
    for (int k = 0; k < 3; ++k) {
        std::vector<ON_3dPoint> ring;
        const double chord = 2.0 - 0.4 * k, thick = 0.5 - 0.1 * k, twist = 0.3 * k;
        for (int i = 0; i < 5; ++i) {
            const double a = 2.0 * ON_PI * i / 5.0;
            const double x = chord * std::cos(a), y = thick * std::sin(a);
            // Each point is taken on an axis-aligned ellipse first and then rotated by the ring's
            // twist, so that point i stays at the same place on the outline from ring to ring and
            // the patches join like to like.
            ring.emplace_back(x * std::cos(twist) - y * std::sin(twist), x * std::sin(twist) + y * std::cos(twist),
                              1.0 + 2.0 * k);
        }
        rings.push_back(ring);
    }
    // The root centre lies in the plane of the first ring, which makes the root cap flat, while
    // the tip is one unit beyond the last ring and gives a shallow pyramid.
    return brep_fixture::Blade(rings, ON_3dPoint(0, 0, 1), ON_3dPoint(0, 0, 6));
}

// With 3 rings of 5 points there are 15 + 2 = 17 vertices. The faces are 2 * 5 patches and 5
// triangles at each end, 20 in all. The edges are 15 around the rings, 10 between them and 5
// spokes at each end, 35 in all, and 17 - 35 + 20 = 2 as for any closed surface without handles.
TEST(BrepBlade, StandardizedAndCompactedBladeIsAValidSolid) {
    brep_fixture::Blade blade = small_blade();
    ON_Brep &b = blade.brep();
    EXPECT_EQ(b.m_V.Count(), 17);
    EXPECT_EQ(b.m_F.Count(), 20);
    EXPECT_EQ(b.m_E.Count(), 35);
    // Everything in the blade is used by some face, so neither call may change a count; a drop
    // here would mean that shared edges or vertices were lost.
    EXPECT_TRUE(b.Standardize());
    EXPECT_TRUE(b.Compact());
    EXPECT_EQ(b.m_V.Count(), 17);
    EXPECT_EQ(b.m_F.Count(), 20);
    EXPECT_EQ(b.m_E.Count(), 35);
    EXPECT_EQ(validity_log(b), "");
    // Both flags start at the opposite of the expected answer, so a call that leaves them
    // untouched fails the checks below.
    bool oriented = false, boundary = true;
    EXPECT_TRUE(b.IsManifold(&oriented, &boundary));
    EXPECT_TRUE(oriented);
    EXPECT_FALSE(boundary);
    EXPECT_TRUE(b.IsSolid());
    EXPECT_NE(b.SolidOrientation(), 0);
    // Every edge has two trims running opposite ways.
    for (const auto &e : b.m_E) {
        ASSERT_EQ(e.m_ti.Count(), 2);
        EXPECT_NE(b.m_T[e.m_ti[0]].m_bRev3d, b.m_T[e.m_ti[1]].m_bRev3d);
    }
}

TEST(BrepBlade, ForcedOrientationHoldsUntilTheBrepChanges) {
    brep_fixture::Blade blade = small_blade();
    ON_Brep &b = blade.brep();
    // The sign is read from the brep and not written down, because the test only needs to know
    // that a forced value differs from it.
    const int natural = b.SolidOrientation();
    ASSERT_NE(natural, 0);
    b.SetSolidOrientationForExperts(-natural);
    EXPECT_EQ(b.SolidOrientation(), -natural);
    EXPECT_TRUE(b.IsSolid());
    // Zero means no solid orientation, so forcing it makes IsSolid() deny a brep whose topology is
    // still closed.
    b.SetSolidOrientationForExperts(0);
    EXPECT_FALSE(b.IsSolid());
    b.SetSolidOrientationForExperts(-natural);
    // Flipping turns the true orientation from natural to -natural. Had the forced -natural just
    // been negated along with the faces, the answer would be natural.
    b.Flip();
    EXPECT_EQ(b.SolidOrientation(), -natural);  // worked out again after the flip
    // Only a forced value that makes sense as an orientation may count: 2 leaves the answer at the
    // computed one.
    b.SetSolidOrientationForExperts(2);
    EXPECT_EQ(b.SolidOrientation(), -natural);
}

TEST(BrepValidity, FaultsAreReportedOnALineNamingTheElement) {
    struct Case {
        const char *name;
        // A plain function pointer is enough since no case captures anything; each one damages a
        // fresh cube in a single spot.
        void (*spoil)(ON_Brep &);
        const char *needle;
    };
    // The indices follow from how unit_cube() fills its tables: each face adds four trims and four
    // 2D curves, so curve 9 is the second side of loop 2 (2 * 4 + 1). Its end moves from (1, 1) to
    // (0.5, 0.5), away from the start of curve 10. The cube has 12 edge curves, so 99 is out of
    // range, and vertex 7 is the corner (1, 1, 1).
    const Case cases[] = {
        {"vertex moved off its edges", [](ON_Brep &b) { b.m_V[7].point = ON_3dPoint(1, 1, 1.5); }, "m_E["},
        {"edge on a curve that is not there", [](ON_Brep &b) { b.m_E[4].m_c3i = 99; }, "m_E[4].m_c3i = 99"},
        {"trim left out of its loop", [](ON_Brep &b) { b.m_L[2].m_ti.Remove(1); }, "m_T["},
        {"loop of unknown type", [](ON_Brep &b) { b.m_L[3].m_type = ON_BrepLoop::unknown; }, "m_L[3].m_type"},
        {"face on a missing surface", [](ON_Brep &b) { b.m_F[5].m_si = -1; }, "m_F[5].m_si = -1"},
        {"edge that forgets a trim", [](ON_Brep &b) { b.m_E[0].m_ti.Remove(0); }, "m_E[0].m_ti"},
        {"2d curve that breaks the loop",
         [](ON_Brep &b) { static_cast<ON_LineCurve *>(b.m_C2[9])->m_line.to = ON_3dPoint(0.5, 0.5, 0); }, "m_L[2]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cube is rebuilt for each case, so one fault can't hide or cause the next.
        auto b = brep_fixture::unit_cube();
        c.spoil(*b);
        bool valid = true;
        const std::string log = validity_log(*b, &valid);
        EXPECT_FALSE(valid);
        EXPECT_NE(log.find(c.needle), std::string::npos) << log;
        EXPECT_EQ(log.back(), '\n');
    }
}

TEST(BrepValidity, SingleElementChecksAndLooseTolerances) {
    auto b = brep_fixture::unit_cube();
    for (int i = 0; i < b->m_E.Count(); ++i) EXPECT_TRUE(b->IsValidEdge(i, nullptr));
    // The cube's edges are 0 to 11, so 12 is the first index past the end. A bad index has to give
    // false, and a null log has to be accepted.
    EXPECT_FALSE(b->IsValidEdge(12, nullptr));
    EXPECT_FALSE(b->IsValidFace(-1, nullptr));
    // A vertex 1e-6 off is outside the default floor but inside a tolerance of 1e-5.
    b->m_V[7].point = ON_3dPoint(1, 1, 1 + 1e-6);
    // This passes when either the vertex check or the full check refuses the brep, so it doesn't
    // fix which of the two notices the gap.
    EXPECT_FALSE(b->IsValidVertex(7, nullptr) && b->IsValid());
    b->m_V[7].m_tolerance = 1e-5;
    EXPECT_TRUE(b->IsValid());
    // Huge models compare relative to their size.
    auto big = brep_fixture::unit_cube();
    // A uniform scale of 1e73 leaves neighbouring doubles about 1e57 apart, so round-off alone
    // would break any fixed distance tolerance.
    big->Transform(ON_Xform(1e73));
    EXPECT_EQ(validity_log(*big), "");
}

TEST(BrepTopology, AnEdgeWithThreeTrimsIsValidButNotManifold) {
    // Two cubes' worth of faces: an extra face on one of the cube's edges.
    auto b = brep_fixture::unit_cube();
    ON_NurbsSurface *s = ON_NurbsSurface::New(3, false, 2, 2, 2, 2);
    for (int d = 0; d < 2; ++d) {
        s->SetKnot(d, 0, 0.0);
        s->SetKnot(d, 1, 1.0);
    }
    // Edge 0 comes from the first side of the cube's bottom face and runs from vertex 0 at (0, 0,
    // 0) to vertex 2 at (0, 1, 0).
    const int v0 = b->m_E[0].m_vi[0], v1 = b->m_E[0].m_vi[1];
    const ON_3dPoint p0 = b->m_V[v0].point, p1 = b->m_V[v1].point;
    // The new face leaves the cube diagonally in the plane z = 0, so it touches the cube only
    // along edge 0.
    const ON_3dVector out(-1, -1, 0);
    s->SetCV(0, 0, p0);
    s->SetCV(1, 0, p1);
    s->SetCV(1, 1, p1 + out);
    s->SetCV(0, 1, p0 + out);
    ON_BrepFace &f = b->NewFace(b->AddSurface(s));
    ON_BrepLoop &loop = b->NewLoop(ON_BrepLoop::outer, f);
    ON_BrepVertex &v2 = b->NewVertex(p1 + out, 0.0);
    ON_BrepVertex &v3 = b->NewVertex(p0 + out, 0.0);
    const int vi2 = v2.m_vertex_index, vi3 = v3.m_vertex_index;
    // The three new edges go on from the end of edge 0, v1 to v2 to v3 to v0, which closes the
    // loop with each edge running the way the loop does. That is why every trim below can pass
    // false for its reversal flag.
    const int ea = b->NewEdge(b->m_V[v1], b->m_V[vi2], b->AddEdgeCurve(new ON_LineCurve(p1, p1 + out))).m_edge_index;
    const int eb = b->NewEdge(b->m_V[vi2], b->m_V[vi3], b->AddEdgeCurve(new ON_LineCurve(p1 + out, p0 + out))).m_edge_index;
    const int ec = b->NewEdge(b->m_V[vi3], b->m_V[v0], b->AddEdgeCurve(new ON_LineCurve(p0 + out, p0))).m_edge_index;
    // These corners match the control points set above: side 0 from (0, 0) to (1, 0) is the image
    // of p0 to p1, and so on around.
    const ON_2dPoint c[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const int edges[4] = {0, ea, eb, ec};
    for (int k = 0; k < 4; ++k) {
        auto *c2 = new ON_LineCurve(c[k], c[(k + 1) % 4]);
        ON_BrepTrim &t = b->NewTrim(b->m_E[edges[k]], false, b->m_L[loop.m_loop_index], b->AddTrimCurve(c2));
        t.m_tolerance[0] = t.m_tolerance[1] = 0.0;
    }
    // Two cube faces and the new one now share edge 0. That is legal in a brep, but a manifold
    // edge has at most two trims.
    EXPECT_EQ(b->m_E[0].m_ti.Count(), 3);
    EXPECT_EQ(validity_log(*b), "");
    EXPECT_FALSE(b->IsManifold());
    EXPECT_FALSE(b->IsSolid());
}

TEST(BrepCompact, DeletedFacesAndUnusedGeometryGoAway) {
    auto b = brep_fixture::unit_cube();
    b->NewVertex(ON_3dPoint(5, 5, 5));  // used by nothing
    b->AddTrimCurve(new ON_LineCurve(ON_2dPoint(0, 0), ON_2dPoint(1, 1)));
    b->DeleteFace(b->m_F[1], true);
    // Deleting only marks the element with index -1; the tables keep their length until Compact()
    // removes the marked entries and renumbers the rest.
    EXPECT_EQ(b->m_F[1].m_face_index, -1);
    EXPECT_TRUE(b->Compact());
    EXPECT_EQ(b->m_F.Count(), 5);
    EXPECT_EQ(b->m_S.Count(), 5);
    // The cube's 24 trims lose the top's four. The loose 2D curve goes too, which brings its table
    // from 25 entries down to 20.
    EXPECT_EQ(b->m_T.Count(), 20);
    EXPECT_EQ(b->m_C2.Count(), 20);
    EXPECT_EQ(b->m_E.Count(), 12);  // the top's edges still bound the sides
    EXPECT_EQ(b->m_V.Count(), 8);
    EXPECT_EQ(validity_log(*b), "");
    bool boundary = false;
    // Each of the four top edges has one trim left, so the brep now has a boundary.
    b->IsManifold(nullptr, &boundary);
    EXPECT_TRUE(boundary);

    // Deleting an edge takes its trims and, when asked, the vertices it leaves alone.
    auto c = brep_fixture::unit_cube(1);
    // Walking m_F by index is fine here because deleted faces keep their slot until Compact().
    // Every edge and vertex goes with the last face that used it.
    for (int i = 0; i < c->m_F.Count(); ++i) c->DeleteFace(c->m_F[i], true);
    c->Compact();
    EXPECT_EQ(c->m_F.Count(), 0);
    EXPECT_EQ(c->m_E.Count(), 0);
    EXPECT_EQ(c->m_V.Count(), 0);
    EXPECT_EQ(c->m_C3.Count(), 0);
}

TEST(BrepSubBrep, FacesInTheOrderAskedWithWhatTheyUse) {
    auto b = brep_fixture::unit_cube();
    // Face 5 is listed twice on purpose: a repeat must not give a second copy.
    const int faces[] = {5, 0, 5};
    std::unique_ptr<ON_Brep> sub(b->SubBrep(3, faces));
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->m_F.Count(), 2);
    // Faces 5 (x = 1) and 0 (z = 0) share the edge between vertices 1 and 3, which gives 4 + 4 - 1
    // = 7 edges and 4 + 4 - 2 = 6 vertices.
    EXPECT_EQ(sub->m_E.Count(), 7);
    EXPECT_EQ(sub->m_V.Count(), 6);
    EXPECT_EQ(sub->m_S.Count(), 2);
    EXPECT_EQ(validity_log(*sub), "");
    // Face 0 of the result is the cube's +x face.
    const ON_Surface *s = sub->m_F[0].SurfaceOf();
    EXPECT_NEAR(s->PointAt(s->Domain(0).Mid(), s->Domain(1).Mid()).x, 1.0, 1e-12);
    // Valid faces are 0 to 5, so the 6 has to make the whole call fail and not just be passed
    // over.
    const int bad[] = {0, 6};
    EXPECT_EQ(b->SubBrep(2, bad), nullptr);
}

TEST(BrepAppend, CopiesStayValidAndIndependent) {
    auto a = brep_fixture::unit_cube();
    auto shifted = brep_fixture::unit_cube();
    // The second cube spans x from 3 to 4, clear of the first, so the result is two separate
    // closed shells that both face outwards.
    shifted->Translate(ON_3dVector(3, 0, 0));
    ASSERT_TRUE(a->Append(*shifted));
    EXPECT_EQ(a->m_F.Count(), 12);
    EXPECT_EQ(a->m_E.Count(), 24);
    EXPECT_EQ(a->m_V.Count(), 16);
    EXPECT_EQ(validity_log(*a), "");
    EXPECT_TRUE(a->IsSolid());
    EXPECT_EQ(a->SolidOrientation(), 1);
    // Here the source tables are the ones being extended, so the indices must be offset by the
    // counts from before the call: 12 faces become 24.
    ASSERT_TRUE(a->Append(*a));
    EXPECT_EQ(a->m_F.Count(), 24);
    EXPECT_TRUE(a->IsValid());

    ON_Brep copy(*shifted);
    ON_Brep assigned;
    assigned = copy;
    // The source is destroyed before the checks, so a copy that still pointed at its curves,
    // surfaces or faces would be caught by the pointer comparisons.
    shifted.reset();
    for (const ON_Brep *c : {&copy, &assigned}) {
        EXPECT_EQ(validity_log(*c), "");
        EXPECT_EQ(c->m_F[0].Brep(), c);
        EXPECT_EQ(c->m_F[0].SurfaceOf(), c->m_S[0]);
        EXPECT_EQ(c->m_E[0].ProxyCurve(), c->m_C3[0]);
        EXPECT_EQ(c->m_V[0].point, ON_3dPoint(3, 0, 0));
    }
    std::unique_ptr<ON_Object> dup(copy.DuplicateObject());
    ASSERT_TRUE(ON_Brep::Cast(dup.get()));
    EXPECT_EQ(dup->ObjectType(), ON::brep_object);
    EXPECT_TRUE(dup->IsValid());
}

TEST(BrepTransform, MovesGeometryWithoutTurningFaces) {
    auto b = brep_fixture::unit_cube();
    // The mirror plane is x = 0, so vertex 1 goes from (1, 0, 0) to (-1, 0, 0).
    const ON_Xform mirror = ON_Xform::MirrorTransformation(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0));
    ASSERT_TRUE(b->Transform(mirror));
    EXPECT_EQ(b->m_V[1].point, ON_3dPoint(-1, 0, 0));
    EXPECT_EQ(validity_log(*b), "");
    for (const auto &f : b->m_F) EXPECT_FALSE(f.m_bRev);
    EXPECT_EQ(b->SolidOrientation(), -1);  // a mirror image is inside out until flipped
    b->Flip();
    EXPECT_EQ(b->SolidOrientation(), 1);
}

TEST(BrepDump, NamesTheClassAndCountsTheTables) {
    auto b = brep_fixture::unit_cube();
    ON_wString s;
    ON_TextLog log(s);
    b->Dump(log);
    const std::string text = ON_String(s).Array();
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(text.rfind("ON_Brep", 0), 0u);
    EXPECT_NE(text.find("faces: 6"), std::string::npos);
    // Trim 23 is the last of the cube's 6 * 4 trims, so finding it shows that the listing reaches
    // the end of the table.
    EXPECT_NE(text.find("ON_BrepTrim[23]"), std::string::npos);
}

TEST(BrepFaceDomains, ShrinkAndReparametrizeKeepTrimsOnTheSurface) {
    ON_Brep b;
    auto *ps = new ON_PlaneSurface(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0)));
    for (int d = 0; d < 2; ++d) {
        // Domain and extents are set to the same interval, so surface parameters equal plane
        // coordinates and the 2D curves of the loop have the same numbers as the 3D ones.
        ps->SetDomain(d, -100.0, 100.0);
        ps->SetExtents(d, ON_Interval(-100.0, 100.0));
    }
    b.NewFace(b.AddSurface(ps));
    ON_SimpleArray<ON_Curve *> curves;
    const ON_3dPoint p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i) curves.Append(new ON_LineCurve(p[i], p[(i + 1) % 4]));
    ASSERT_TRUE(b.NewPlanarFaceLoop(0, ON_BrepLoop::outer, curves));
    // The loop is built from copies, so the test still owns these four lines and has to free them.
    for (int i = 0; i < 4; ++i) delete curves[i];

    ASSERT_TRUE(b.ShrinkSurfaces());
    for (int d = 0; d < 2; ++d) {
        EXPECT_NEAR(b.m_F[0].SurfaceOf()->Domain(d)[0], 0.0, 1e-9);
        EXPECT_NEAR(b.m_F[0].SurfaceOf()->Domain(d)[1], 1.0, 1e-9);
    }
    EXPECT_EQ(validity_log(b), "");

    // Three points on each of the four trims are pushed through the surface into 3D. The second
    // pass visits them in the same order, so entry k is the same point before and after.
    std::vector<ON_3dPoint> before;
    for (const auto &t : b.m_T)
        for (double s : {0.0, 0.3, 1.0}) {
            const ON_3dPoint uv = t.PointAt(t.Domain().ParameterAt(s));
            before.push_back(t.SurfaceOf()->PointAt(uv.x, uv.y));
        }
    // The domain goes from the unit square to 3 by 2, so the 2D curves must be stretched along
    // with it or the 3D points would move.
    ASSERT_TRUE(b.m_F[0].SetDomain(ON_Interval(0, 3), ON_Interval(0, 2)));
    EXPECT_EQ(b.m_F[0].SurfaceOf()->Domain(0), ON_Interval(0, 3));
    EXPECT_EQ(b.m_F[0].SurfaceOf()->Domain(1), ON_Interval(0, 2));
    size_t k = 0;
    for (const auto &t : b.m_T)
        for (double s : {0.0, 0.3, 1.0}) {
            const ON_3dPoint uv = t.PointAt(t.Domain().ParameterAt(s));
            expect_near(t.SurfaceOf()->PointAt(uv.x, uv.y), before[k++], 1e-9);
        }
    EXPECT_EQ(validity_log(b), "");
}

TEST(BrepFaceDomains, ShrinkingCopiesASharedSurfaceAndKeepsSeams) {
    ON_Brep b;
    auto *ps = new ON_PlaneSurface(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0)));
    for (int d = 0; d < 2; ++d) {
        ps->SetDomain(d, -10.0, 10.0);
        ps->SetExtents(d, ON_Interval(-10.0, 10.0));
    }
    const int si = b.AddSurface(ps);
    // Both faces use the same surface, one over x from 0 to 1 and the other from 5 to 6. Cutting
    // it to fit one would leave the other's trims outside, so shrinking has to give each its own
    // surface.
    for (double x0 : {0.0, 5.0}) {
        const int fi = b.NewFace(si).m_face_index;
        ON_SimpleArray<ON_Curve *> curves;
        const ON_3dPoint p[4] = {{x0, 0, 0}, {x0 + 1, 0, 0}, {x0 + 1, 1, 0}, {x0, 1, 0}};
        for (int i = 0; i < 4; ++i) curves.Append(new ON_LineCurve(p[i], p[(i + 1) % 4]));
        ASSERT_TRUE(b.NewPlanarFaceLoop(fi, ON_BrepLoop::outer, curves));
        for (int i = 0; i < 4; ++i) delete curves[i];
    }
    ASSERT_TRUE(b.ShrinkSurfaces());
    ASSERT_EQ(b.m_S.Count(), 2);
    EXPECT_NE(b.m_F[0].m_si, b.m_F[1].m_si);
    EXPECT_NEAR(b.m_F[1].SurfaceOf()->Domain(0)[0], 5.0, 1e-9);
    EXPECT_EQ(validity_log(b), "");

    // A sphere's face covers its whole domain: nothing to cut.
    ON_NurbsSurface sphere;
    ON_Sphere(ON_3dPoint(0, 0, 0), 1.0).GetNurbForm(sphere);
    ON_Brep s;
    s.NewFace(sphere);
    const ON_Interval u = s.m_F[0].SurfaceOf()->Domain(0);
    ASSERT_TRUE(s.ShrinkSurfaces());
    EXPECT_EQ(s.m_F[0].SurfaceOf()->Domain(0), u);
    EXPECT_TRUE(s.IsValid());
}

TEST(BrepLoops, FlipLoopReversesTrimsAndTheirOrder) {
    // The top is left out, and the bottom keeps loop 0. Its corners run counter-clockwise in
    // parameter space, so its direction is 1 before the flip.
    auto b = brep_fixture::unit_cube(1);
    ON_BrepLoop &loop = b->m_L[0];
    std::vector<int> order;
    for (int i = 0; i < loop.m_ti.Count(); ++i) order.push_back(loop.m_ti[i]);
    ASSERT_TRUE(b->FlipLoop(loop));
    EXPECT_EQ(b->LoopDirection(loop), -1);
    for (int i = 0; i < loop.m_ti.Count(); ++i) EXPECT_EQ(loop.m_ti[i], order[order.size() - 1 - static_cast<size_t>(i)]);
    // The loop still closes and its trims still meet their vertices; only its sense changed.
    b->FlipFace(b->m_F[0]);
    EXPECT_EQ(validity_log(*b), "");
    bool oriented = false;
    // FlipLoop turned the trims against their edges and FlipFace turned the face. The two cancel,
    // so each shared edge is still used in opposite senses by its faces.
    b->IsManifold(&oriented);
    EXPECT_TRUE(oriented);
}

TEST(BrepLoops, ClosedCurveOrientation) {
    // The last point repeats the first exactly, so that the chain of four lines closes.
    const ON_3dPoint p[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    ON_PolyCurve square;
    for (int i = 0; i < 4; ++i) square.Append(new ON_LineCurve(p[i], p[i + 1]));
    EXPECT_EQ(ON_ClosedCurveOrientation(square), 1);
    std::unique_ptr<ON_Curve> reversed(square.DuplicateCurve());
    reversed->Reverse();
    EXPECT_EQ(ON_ClosedCurveOrientation(*reversed), -1);
    // Seen from below the plane the sense turns.
    const ON_Xform below = ON_Xform::MirrorTransformation(ON_3dPoint(0, 0, 0), ON_3dVector(0, 1, 0));
    EXPECT_EQ(ON_ClosedCurveOrientation(square, &below), -1);
    // Open curves and figure eights have no sense.
    EXPECT_EQ(ON_ClosedCurveOrientation(ON_LineCurve(p[0], p[2])), 0);
    // The path crosses itself at (0.5, 0.5), and its two triangles are run in opposite senses. The
    // shoelace terms are 0, -1, 1 and 0, so the signed area is zero.
    ON_3dPointArray eight;
    for (const ON_3dPoint &q : {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0),
                                ON_3dPoint(0, 0, 0)})
        eight.Append(q);
    EXPECT_EQ(ON_ClosedCurveOrientation(ON_PolylineCurve(eight)), 0);
    ON_NurbsCurve circle;
    // The origin is outside this circle, so an answer that depended on winding about the origin
    // would fail.
    ON_Circle(ON_Plane(ON_3dPoint(5, 5, 0), ON_3dVector(0, 0, 1)), 2.0).GetNurbForm(circle);
    EXPECT_EQ(ON_ClosedCurveOrientation(circle), 1);
}

}  // namespace

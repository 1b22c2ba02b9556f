// Meshes: the edge tests behind closed, manifold, oriented and solid meshes and the solid's
// orientation, quad splitting, vertex welding and compaction; the B-rep forms of surfaces and
// B-reps; archives of versions this toolkit does not write.
#include "archive/memory_archive.h"

#include <brepkit/brepkit.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// The unit cube as six outward quads over eight vertices.
ON_Mesh cube() {
    // Vertices 0 to 3 ring the bottom at z = 0 counterclockwise seen from above, and vertex i + 4
    // stands directly over vertex i. The winding of the face table depends on this order.
    static const double p[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // Each quad runs counterclockwise seen from outside. Face 0 starts along +y and then +x, whose
    // cross product is -z, out through the bottom. Two faces therefore run their shared edge in
    // opposite directions: face 0 goes from 1 to 0 and face 2 from 0 to 1.
    static const int f[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    ON_Mesh m;
    for (int i = 0; i < 8; ++i) m.SetVertex(i, ON_3dPoint(p[i]));
    for (int i = 0; i < 6; ++i) m.SetQuad(i, f[i][0], f[i][1], f[i][2], f[i][3]);
    return m;
}

// Reverses the winding by holding corner 0 and exchanging its neighbours, so quad {0, 3, 2, 1}
// becomes {0, 1, 2, 3}.
void flip(ON_MeshFace &f) {
    if (f.IsTriangle()) {
        std::swap(f.vi[1], f.vi[2]);
        // A triangle is marked by its last index being repeated. Swapping {a, b, c, c} leaves {a,
        // c, b, c}, which would read as a quad, so the repeat is restored to {a, c, b, b}.
        f.vi[3] = f.vi[2];
    } else {
        std::swap(f.vi[1], f.vi[3]);
    }
}

}  // namespace

TEST(BkMesh, EdgeTestsAndSolidOrientation) {
    struct Case {
        const char *what;
        // The lambdas capture nothing, so they convert to a plain function pointer. They edit the
        // mesh in place.
        void (*change)(ON_Mesh &);
        bool closed, manifold, oriented, solid;
        // 1 for a solid whose faces point outward, -1 for inward, and 0 when the mesh is not a
        // solid.
        int orientation;
    };
    // The flags follow from counting faces per edge. Removing a quad leaves four edges with one
    // face: open, yet still manifold. Flipping one keeps two faces on every edge, but four edges
    // are then run twice in the same direction. Repeating a quad puts three faces on its four
    // edges, which is neither closed nor manifold.
    const Case cases[] = {
        {"outward cube", [](ON_Mesh &) {}, true, true, true, true, 1},
        {"inward cube", [](ON_Mesh &m) { for (ON_MeshFace &f : m.m_F) flip(f); }, true, true, true, true, -1},
        {"one face removed", [](ON_Mesh &m) { m.m_F.Remove(0); }, false, true, true, false, 0},
        {"one face flipped", [](ON_Mesh &m) { flip(m.m_F[0]); }, true, true, false, false, 0},
        {"a face repeated", [](ON_Mesh &m) { m.m_F.Append(m.m_F[0]); }, false, false, false, false, 0},
        {"split into triangles", [](ON_Mesh &m) { m.ConvertQuadsToTriangles(); }, true, true, true, true, 1},
        {"no faces", [](ON_Mesh &m) { m.m_F.Empty(); }, false, false, false, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh cube, so no change carries over to the next.
        ON_Mesh m = cube();
        c.change(m);
        EXPECT_EQ(m.IsClosed(), c.closed);
        EXPECT_EQ(m.IsManifold(), c.manifold);
        EXPECT_EQ(m.IsOriented(), c.oriented);
        EXPECT_EQ(m.IsSolid(), c.solid);
        EXPECT_EQ(m.SolidOrientation(), c.orientation);
    }
}

TEST(BkMesh, QuadsSplitAlongTheShorterDiagonal) {
    ON_Mesh m;
    // A kite whose diagonal from corner 1 to corner 3 is the shorter one.
    m.SetVertex(0, ON_3dPoint(-2, 0, 0));
    // Corners 1 and 3 are 1 apart, while corners 0 and 2 are 4 apart.
    m.SetVertex(1, ON_3dPoint(0, -0.5, 0));
    m.SetVertex(2, ON_3dPoint(2, 0, 0));
    m.SetVertex(3, ON_3dPoint(0, 0.5, 0));
    m.SetQuad(0, 0, 1, 2, 3);
    // The normals are computed before the split, so the checks at the end can tell whether the
    // split kept them in step with the faces.
    ASSERT_TRUE(m.ComputeFaceNormals());
    ASSERT_TRUE(m.ConvertQuadsToTriangles());
    ASSERT_EQ(m.FaceCount(), 2);
    EXPECT_EQ(m.QuadCount(), 0);
    for (const ON_MeshFace &f : m.m_F) {
        // The fourth index of a triangle repeats the third, so three comparisons are enough. A
        // split along the other diagonal would give corners 0, 1, 2 and 0, 2, 3, each lacking
        // corner 1 or corner 3.
        const bool has1 = f.vi[0] == 1 || f.vi[1] == 1 || f.vi[2] == 1;
        const bool has3 = f.vi[0] == 3 || f.vi[1] == 3 || f.vi[2] == 3;
        EXPECT_TRUE(has1 && has3) << f.vi[0] << " " << f.vi[1] << " " << f.vi[2];
    }
    // The face normals follow the new faces.
    ASSERT_TRUE(m.HasFaceNormals());
    for (const ON_3fVector &n : m.m_FN) EXPECT_FLOAT_EQ(n.z, 1.0f);
}

TEST(BkMesh, WeldingAndCompaction) {
    // A cube of 24 vertices, four per face, welds back to 8 and stays a solid.
    const ON_Mesh shared = cube();
    ON_Mesh m;
    for (const ON_MeshFace &f : shared.m_F) {
        // Taken before the four appends, so the new corners are base to base + 3; the third face,
        // for example, starts at 8.
        const int base = m.VertexCount();
        for (int k = 0; k < 4; ++k) m.m_V.Append(shared.m_V[f.vi[k]]);
        m.SetQuad(m.FaceCount(), base, base + 1, base + 2, base + 3);
    }
    // Edges are matched by vertex index, not by position. With no index shared between faces, each
    // edge has a single face.
    EXPECT_FALSE(m.IsClosed());
    ASSERT_TRUE(m.CombineIdenticalVertices());
    EXPECT_EQ(m.VertexCount(), 8);
    EXPECT_TRUE(m.IsSolid());
    EXPECT_EQ(m.SolidOrientation(), 1);
    EXPECT_FALSE(m.CombineIdenticalVertices());  // nothing more to weld

    // Vertex normals that differ keep vertices apart unless they are ignored.
    ON_Mesh n = m;
    // Vertex 8 now lies exactly on vertex 0, so their normals are what can tell them apart.
    n.m_V.Append(n.m_V[0]);
    // The normal list has to reach nine entries before index 8 is written.
    n.m_N.SetCount(n.VertexCount());
    n.m_N[8] = ON_3fVector(0, 0, 1);
    // Makes the duplicate a corner in use.
    n.m_F[0].vi[0] = 8;
    EXPECT_FALSE(n.CombineIdenticalVertices(false, false));
    // Only the first argument differs from the call before, so ignoring the normals is what lets
    // vertex 8 weld.
    EXPECT_TRUE(n.CombineIdenticalVertices(true, false));
    EXPECT_EQ(n.VertexCount(), 8);

    // Compaction drops faces that are not valid and the vertices no face uses.
    ON_Mesh c = cube();
    c.m_V.Append(ON_3fPoint(5, 5, 5));
    c.m_F.Append(ON_MeshFace{{0, 0, 1, 1}});   // degenerate
    c.m_F.Append(ON_MeshFace{{0, 1, 99, 99}});  // an index past the vertices
    EXPECT_FALSE(c.ComputeFaceNormals());  // not over faces that are not valid
    // Eight normals for eight faces, so that compaction has to drop the two that belong to the bad
    // faces and leave six.
    c.m_FN.SetCount(c.FaceCount());
    ASSERT_TRUE(c.Compact());
    EXPECT_EQ(c.VertexCount(), 8);
    EXPECT_EQ(c.FaceCount(), 6);
    EXPECT_EQ(c.m_FN.Count(), 6);
    EXPECT_TRUE(c.IsSolid());
    EXPECT_FALSE(c.UnitizeFaceNormals());  // the zero normals kept
    // Fresh normals replace the zero ones, which have no direction to scale to unit length.
    ASSERT_TRUE(c.ComputeFaceNormals());
    EXPECT_TRUE(c.UnitizeFaceNormals());
}

TEST(BkMesh, BrepFormsOfSurfacesAndBreps) {
    ON_PlaneSurface plane(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1)));
    // The extents bound the plane to a 2 by 3 rectangle, whose four sides become the four edges
    // counted below.
    plane.SetExtents(0, ON_Interval(0, 2));
    plane.SetExtents(1, ON_Interval(0, 3));
    ASSERT_TRUE(plane.HasBrepForm());
    // The form is a new object that the caller has to delete.
    std::unique_ptr<ON_Brep> b(plane.BrepForm());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_F.Count(), 1);
    EXPECT_EQ(b->m_E.Count(), 4);
    EXPECT_TRUE(b->IsValid());
    // The form of a B-rep is a separate copy, so both pointers can own what they hold.
    std::unique_ptr<ON_Brep> copy(b->BrepForm());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_F.Count(), 1);
    EXPECT_FALSE(ON_Point(ON_3dPoint(1, 2, 3)).HasBrepForm());
    EXPECT_EQ(ON_Point().BrepForm(), nullptr);
    // The cast goes by the object's run-time class, so a B-rep seen through its base pointer does
    // not pass for a mesh.
    EXPECT_EQ(ON_Mesh::Cast(static_cast<ON_Object *>(b.get())), nullptr);
}

// Extrusions give their side alone, or with both caps a closed solid turned outward, whichever
// way the profile runs.
TEST(BkMesh, BrepFormsOfExtrusions) {
    auto circle = [] { return static_cast<ON_Curve *>(new ON_ArcCurve(ON_Circle(ON_3dPoint(0, 0, 0), 1.0))); };
    auto square = [](bool reversed) {
        ON_3dPointArray p;
        // The first corner is repeated at the end to close the loop, which runs counterclockwise
        // unless reversed.
        const double c[5][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
        for (const auto &q : c) p.Append(ON_3dPoint(q[0], q[1], 0));
        auto *curve = new ON_PolylineCurve(p);
        if (reversed) curve->Reverse();
        return static_cast<ON_Curve *>(curve);
    };
    // An angle of pi gives a half circle from (1, 0, 0) to (-1, 0, 0), which bounds no area that
    // could be capped.
    auto open_arc = [] { return static_cast<ON_Curve *>(new ON_ArcCurve(ON_Arc(ON_Circle(ON_3dPoint(0, 0, 0), 1.0), ON_PI))); };
    // The unit circle holed by a circle of radius 0.5 and a small square.
    auto holed = [] {
        // The poly curve serves here as a list of separate loops, outer loop first, not as a
        // connected chain. The round hole spans x from 0.05 to 0.55 and the square one from -0.6
        // to -0.4, so they stay apart and inside the unit circle.
        auto *loops = new ON_PolyCurve();
        loops->Append(new ON_ArcCurve(ON_Circle(ON_3dPoint(0, 0, 0), 1.0)));
        loops->Append(new ON_ArcCurve(ON_Circle(ON_3dPoint(0.3, 0, 0), 0.25)));
        ON_3dPointArray p;
        for (const auto &q : {ON_3dPoint(-0.6, -0.1, 0), ON_3dPoint(-0.4, -0.1, 0), ON_3dPoint(-0.4, 0.1, 0),
                              ON_3dPoint(-0.6, 0.1, 0), ON_3dPoint(-0.6, -0.1, 0)})
            p.Append(q);
        loops->Append(new ON_PolylineCurve(p));
        return static_cast<ON_Curve *>(loops);
    };
    struct Case {
        const char *name;
        std::function<ON_Curve *()> profile;
        int profiles;
        bool cap;
        int faces;
        bool solid;
    };
    // Each loop gives one side face, the square included, and capping adds two. Three loops make 3
    // + 2 = 5 faces capped and 3 uncapped.
    const Case cases[] = {
        {"capped circle", circle, 1, true, 3, true},
        {"capped square", [&] { return square(false); }, 1, true, 3, true},
        {"capped square running clockwise", [&] { return square(true); }, 1, true, 3, true},
        {"uncapped circle", circle, 1, false, 1, false},
        {"cap asked of an open profile", open_arc, 1, true, 1, false},
        {"capped circle with two holes", holed, 3, true, 5, true},
        {"uncapped circle with two holes", holed, 3, false, 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ON_Extrusion e;
        ASSERT_TRUE(e.SetPathAndUp(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 2), ON_3dVector(0, 1, 0)));
        ASSERT_TRUE(e.SetOuterProfile(c.profile(), c.cap));
        // Tells the extrusion how many loops the profile curve holds; the holed profile has three.
        e.m_profile_count = c.profiles;
        ASSERT_TRUE(e.HasBrepForm());
        std::unique_ptr<ON_Brep> b(e.BrepForm());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->m_F.Count(), c.faces);
        EXPECT_TRUE(b->IsValid());
        EXPECT_EQ(b->IsSolid(), c.solid);
        EXPECT_EQ(b->SolidOrientation(), c.solid ? 1 : 0);
        const ON_BoundingBox box = b->BoundingBox();
        EXPECT_NEAR(box.m_min.z, 0.0, 1e-12);
        EXPECT_NEAR(box.m_max.z, 2.0, 1e-12);
        // The remaining checks concern caps, which the open forms do not have.
        if (!c.solid) continue;
        // The caps lie in the end planes of the path, each bounded by one loop per profile.
        int low = 0, high = 0;
        for (int f = 0; f < b->m_F.Count(); ++f) {
            const ON_BoundingBox fb = b->m_F[f].BoundingBox();
            // Side faces are 2 high along z and are skipped; a cap is flat.
            if (fb.m_max.z - fb.m_min.z > 1e-9) continue;
            EXPECT_EQ(b->m_F[f].m_li.Count(), c.profiles);
            (std::fabs(fb.m_min.z) < 1e-12 ? low : high) += 1;
        }
        EXPECT_EQ(low, 1);
        EXPECT_EQ(high, 1);
        // The form fills a given B-rep as well.
        ON_Brep filled;
        // A caller's B-rep is filled in place and the same pointer comes back, so there is nothing
        // further to delete.
        EXPECT_EQ(e.BrepForm(&filled), &filled);
        EXPECT_TRUE(filled.IsSolid());
    }
}

TEST(BkMesh, DefaultsOfMaterialsDefinitionsAndReferences) {
    const ON_Material m;
    EXPECT_EQ(m.Transparency(), 0.0);
    EXPECT_EQ(m.Reflectivity(), 0.0);
    EXPECT_EQ(m.IndexOfRefraction(), 1.0);
    EXPECT_EQ(m.Shine(), 0.0);
    EXPECT_EQ(m.Emission(), ON_Color(0, 0, 0));
    ON_InstanceDefinition d;
    EXPECT_FALSE(d.IsLinkedType());
    d.SetInstanceDefinitionType(ON_InstanceDefinition::IDEF_UPDATE_TYPE::Linked);
    EXPECT_TRUE(d.IsLinkedType());
    const ON_InstanceRef r;
    // A new reference carries the identity transformation: ones on the diagonal and no
    // translation.
    EXPECT_EQ(r.m_xform.m_xform[0][0], 1.0);
    EXPECT_EQ(r.m_xform.m_xform[0][3], 0.0);
    EXPECT_EQ(r.ObjectType(), ON::instance_reference);
}

TEST(BkMesh, VersionsFiveToSevenAreNotWritten) {
    ONX_Model model;
    // 9 and -1 check that numbers outside the known versions are refused too.
    for (int version : {5, 6, 7, 9, -1}) {
        MemoryArchive a(ON::write3dm);
        EXPECT_FALSE(model.Write(a, version)) << version;
    }
    for (int version : {0, 4, 8}) {
        MemoryArchive a(ON::write3dm);
        ASSERT_TRUE(model.Write(a, version)) << version;
        MemoryArchive r(ON::read3dm, a.Bytes().data(), a.Bytes().size());
        ONX_Model back;
        ASSERT_TRUE(back.Read(r)) << version;
        // Asking for version 0 leaves the choice to the writer, which produces version 4.
        EXPECT_EQ(back.m_3dm_file_version, version == 0 ? 4 : version);
    }
}

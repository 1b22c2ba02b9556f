// Point origins, the polygon edges of a face's loops and the normal at a vertex seen from a trim.
#include <gtest/gtest.h>
#include <math.h>

#include "cdt/cdt_fixtures.h"

namespace {

// Checks the origin records through the pointer-keyed point_origins map: the address of the stored
// point is the key, so the normal n gets a record of its own beside that of p. The test never
// deletes p or n; it only checks that each lands at the back of the state's owned list.
TEST(CdtOrigins, RegisteredPointsAndNormalsCarryTheirOrigin) {
    auto square = ns_test::make_square();
    cdt_test::StatePtr s(ON_Brep_CDT_Create(square.get(), nullptr));
    auto *p = new ON_3dPoint(1, 2, 3);
    // The indices are face 3, vertex -1 and edge 7. No trim is passed, so trim_index reads -1, and
    // the record's own point stays at the origin instead of taking (1, 2, 3).
    add_audited_point(s.get(), p, 3, -1, 7, 0.5, 0.25);
    EXPECT_EQ(s->owned_points->back(), p);
    const point_origin *o = (*s->point_origins)[p];
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->face_index, 3);
    EXPECT_EQ(o->vertex_index, -1);
    EXPECT_EQ(o->trim_index, -1);
    EXPECT_EQ(o->edge_index, 7);
    EXPECT_TRUE(o->uv == ON_2dPoint(0.5, 0.25));
    EXPECT_TRUE(o->point == ON_3dPoint(0, 0, 0));

    auto *n = new ON_3dPoint(0, 0, 1);
    // Here vertex 2 comes before trim 5, and the record of the normal holds the coordinates of p,
    // the point it belongs to.
    add_audited_trim_point(s.get(), n, p, 3, 2, 5, -1, 0.1, 0.2);
    EXPECT_EQ(s->owned_normals->back(), n);
    const point_origin *no = (*s->point_origins)[n];
    EXPECT_EQ(no->trim_index, 5);
    EXPECT_EQ(no->vertex_index, 2);
    EXPECT_TRUE(no->point == *p);
}

TEST(CdtOrigins, FacePolyedgesWalkLoopsInFaceOrder) {
    auto holed = ns_test::make_holed_square();
    cdt_test::StatePtr s = cdt_test::state_with_copy(*holed);
    FaceMesh &fm = cdt_face_mesh(s.get(), 0);
    auto triangle = [](LoopPolygon &poly, int64_t base) {
        // The bases 0 and 10 keep the ids of the two loops apart (0 to 2 and 10 to 12), and i * i
        // puts the corners at (0,0), (1,1) and (2,4), which are not on one line.
        for (int i = 0; i < 3; i++) poly.add_point(base + i, i, i * i);
        // The status starts at 2 so that the zeros expected below prove the walk resets it.
        for (int i = 0; i < 3; i++) poly.add_edge(i, (i + 1) % 3)->split_status = 2;
    };
    triangle(fm.outer_loop, 0);
    fm.inner_loops[1] = new LoopPolygon;
    triangle(*fm.inner_loops[1], 10);

    std::vector<polyedge *> out;
    cdt_face_polyedges(out, s.get(), 0);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[0], *fm.outer_loop.edges.begin());
    EXPECT_EQ(out[3], *fm.inner_loops[1]->edges.begin());
    for (size_t i = 0; i < 6; i++) {
        EXPECT_EQ(out[i]->split_status, 0);
        // Edges 2 and 5 close their rings, so their next is not the following entry of out.
        if (i % 3 < 2) {
            EXPECT_EQ(out[i]->next, out[i + 1]);
        }
    }

    // A broken ring stops the walk with a message
    polyedge *e = *fm.outer_loop.edges.begin();
    // The second edge now follows itself, so a walk from e never gets back to e.
    e->next->next = e->next;
    testing::internal::CaptureStderr();
    cdt_face_polyedges(out, s.get(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\ncdt_face_polyedges: ERROR! encountered infinite loop\n");
}

TEST(CdtOrigins, TrimVertexNormalOfPlanarFace) {
    auto square = ns_test::make_square();
    const ON_BrepTrim *trim = square->Trim(0);
    ASSERT_NE(trim, nullptr);
    for (int vi = 0; vi < square->m_V.Count(); vi++) {
        // Vertices that are not on this trim are asked for too; a plane gives them the same
        // normal.
        EXPECT_TRUE(trim_vertex_normal(square->Vertex(vi), trim) == ON_3dVector(0, 0, 1));
    }
    square->Face(0)->m_bRev = true;
    EXPECT_TRUE(trim_vertex_normal(square->Vertex(0), trim) == ON_3dVector(0, 0, -1));
    EXPECT_TRUE(trim_vertex_normal(nullptr, trim) == ON_3dVector::UnsetVector);
}

TEST(CdtOrigins, TrimVertexNormalOfCurvedFaceFollowsTheVertex) {
    // S(u, v) = (u, v, uv): the normal is (-v, -u, 1), so the ends of the south trim differ
    ON_NurbsSurface saddle(3, false, 2, 2, 2, 2);
    saddle.MakeClampedUniformKnotVector(0);
    saddle.MakeClampedUniformKnotVector(1);
    saddle.SetCV(0, 0, ON_3dPoint(0, 0, 0));
    saddle.SetCV(1, 0, ON_3dPoint(1, 0, 0));
    saddle.SetCV(0, 1, ON_3dPoint(0, 1, 0));
    // This corner alone has a height, which makes the bilinear z equal to u * v.
    saddle.SetCV(1, 1, ON_3dPoint(1, 1, 1));
    ON_Brep brep;
    ASSERT_NE(brep.NewFace(saddle), nullptr);
    const ON_BrepTrim *south = nullptr;
    for (int ti = 0; ti < brep.m_T.Count(); ti++) {
        const ON_BrepTrim *t = brep.Trim(ti);
        const ON_3dPoint a = t->PointAt(t->Domain().m_t[0]), b = t->PointAt(t->Domain().m_t[1]);
        // The direction counts: a trim from (1,0) to (0,0) would swap the start and end vertices
        // used below.
        if (a.DistanceTo(ON_3dPoint(0, 0, 0)) < 1e-12 && b.DistanceTo(ON_3dPoint(1, 0, 0)) < 1e-12)
            south = t;
    }
    ASSERT_NE(south, nullptr);
    const ON_3dVector at_start = trim_vertex_normal(south->Vertex(0), south);
    const ON_3dVector at_end = trim_vertex_normal(south->Vertex(1), south);
    EXPECT_NEAR(at_start.z, 1.0, 1e-12);
    // At (u, v) = (1, 0) the normal is (0, -1, 1), of length sqrt(2), which gives y = -0.7071 and
    // z = 0.7071.
    EXPECT_NEAR(at_end.y, -sqrt(0.5), 1e-12);
    EXPECT_NEAR(at_end.z, sqrt(0.5), 1e-12);
    brep.Face(0)->m_bRev = true;
    EXPECT_NEAR(trim_vertex_normal(south->Vertex(1), south).z, -sqrt(0.5), 1e-12);
}

}  // namespace

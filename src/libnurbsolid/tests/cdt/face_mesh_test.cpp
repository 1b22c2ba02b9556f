// Face mesh records and bookkeeping: triangle identity, adding and removing triangles with their
// maps and tree, boundary caches, normals, and the loop boundary record.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>

#include "cdt/cdt_fixtures.h"

namespace {

// A mesh over its own points (owned by the fixture).
struct MeshFixture : ::testing::Test {
    FaceMesh m;
    // Separate allocations keep every point at a fixed address while the vector grows; the mesh
    // stores the raw pointers and looks indices up by them.
    std::vector<std::unique_ptr<ON_3dPoint>> store;

    void add_points(const std::vector<ON_3dPoint> &pts) {
        for (const ON_3dPoint &p : pts) {
            store.push_back(std::make_unique<ON_3dPoint>(p));
            m.add_point(store.back().get());
        }
    }
    void SetUp() override {
        // Points 0 to 3 form the unit square in the plane z = 0, and 5 to 7 form a triangle well
        // away from it. With ten points in place, the next one added gets index 10.
        add_points({{0, 0, 0},
                    {1, 0, 0},
                    {1, 1, 0},
                    {0, 1, 0},
                    {2, 0, 0},
                    {5, 5, 5},
                    {6, 5, 5},
                    {5, 6, 5},
                    {9, 9, 9},
                    {9, 8, 9}});
    }
    std::vector<int64_t> tree_entries() const {
        std::vector<int64_t> out;
        // Returning true lets the walk go on to the next entry. The result is sorted because the
        // order of the walk depends on how the tree is laid out.
        m.triangles_tree.walk([&out](const int64_t &ind, const TriangleTree::Rect &) {
            out.push_back(ind);
            return true;
        });
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST(CdtRecords, TriangleAndEdgeOrdering) {
    std::set<MeshTriangle> tris;
    tris.insert(MeshTriangle(1, 2, 3));
    // Holds the same corners as the first triangle, so the set takes it as equal: neither the
    // starting corner nor the index 7 counts towards identity. The entry inserted first stays.
    tris.insert(MeshTriangle(3, 1, 2, 7));
    tris.insert(MeshTriangle(1, 2, 4));
    ASSERT_EQ(tris.size(), 2u);
    EXPECT_EQ(tris.begin()->v[0], 1);
    EXPECT_EQ(tris.begin()->v[2], 3);
    EXPECT_EQ(uedge(7, 2).v[0], 2);
    EXPECT_EQ(uedge(7, 2).v[1], 7);
    // A MeshEdge keeps its direction and is ordered by its first end, so 1-5 comes before 2-0. A
    // uedge sorts its ends instead.
    EXPECT_TRUE(MeshEdge(1, 5) < MeshEdge(2, 0));
    EXPECT_EQ(MeshTriangle().index, kTriangleIndexUnset);
}

TEST_F(MeshFixture, AddPointTwiceKeepsNewestIndex) {
    ON_3dPoint *p = store[0].get();
    // Adding a known pointer appends a second entry instead of returning the old index, and
    // point_index then gives the newer one. Code that goes from pointer to index therefore never
    // sees index 0 for this point again.
    const int64_t again = m.add_point(p);
    EXPECT_EQ(again, 10);
    EXPECT_EQ(m.point_index[p], 10);
    EXPECT_EQ(m.add_point_2d(0.5, 0.25), 0);
    auto n = std::make_unique<ON_3dPoint>(0, 0, 1);
    EXPECT_EQ(m.add_normal(n.get()), 0);
    EXPECT_EQ(m.n2ind[n.get()], 0);
}

TEST_F(MeshFixture, TriAddRefusesDegenerateSilentlyAndDuplicatesLoudly) {
    testing::internal::CaptureStdout();
    // Two equal corners. The refusal comes before any change, so the boundary flag stays clear as
    // well.
    m.tri_add(MeshTriangle(4, 4, 9));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(m.triangles_vect.empty());
    EXPECT_FALSE(m.boundary_edges_stale);

    // The first triangle runs 3,2,1 and the next one 1,2,3. Opposite winding still makes them the
    // same triangle, and the one already stored is kept with its own corner order.
    m.tri_add(MeshTriangle(3, 2, 1));
    testing::internal::CaptureStdout();
    m.tri_add(MeshTriangle(1, 2, 3));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Dup: orig: 3,2,1\nDup:  new: 1,2,3\nskip dup\n");
    ASSERT_EQ(m.triangles_vect.size(), 1u);
    EXPECT_EQ(m.triangles_vect[0].v[0], 3);

    // Once the first is gone the same triangle goes in at a new index
    m.tri_remove(m.triangles_vect[0]);
    m.tri_add(MeshTriangle(1, 2, 3));
    // The vector does not shrink on removal, so the new triangle gets index 1 and indices held
    // elsewhere keep their meaning.
    ASSERT_EQ(m.triangles_vect.size(), 2u);
    const int64_t k = 1;
    EXPECT_EQ(m.triangles_vect[k].index, k);
    EXPECT_EQ(m.triangles_vect[k].mesh, &m);
    EXPECT_EQ(m.edge_triangle[MeshEdge(1, 2)], k);
    EXPECT_EQ(m.edge_triangle[MeshEdge(2, 3)], k);
    EXPECT_EQ(m.edge_triangle[MeshEdge(3, 1)], k);
    // edge_triangle is keyed by directed edges. The removed triangle 3,2,1 had the edge 3-2, the
    // new one has 2-3, so an entry left over from the old triangle would show up here.
    EXPECT_EQ(m.edge_triangle.count(MeshEdge(3, 2)), 0u);
    for (const uedge &e : {uedge(1, 2), uedge(2, 3), uedge(1, 3)}) {
        EXPECT_EQ(m.uedge_triangles[e], std::set<int64_t>{k});
    }
    for (int64_t v : {1, 2, 3}) EXPECT_EQ(m.vertex_triangles[v], std::set<int64_t>{k});
    EXPECT_EQ(m.v2edges[1], std::set<MeshEdge>{MeshEdge(1, 2)});
    EXPECT_EQ(tree_entries(), std::vector<int64_t>{k});

    // A triangle naming a point the mesh does not have cannot be boxed and stays out
    m.tri_add(MeshTriangle(1, 2, 99));
    EXPECT_EQ(m.triangles_vect.size(), 2u);
}

TEST_F(MeshFixture, TriRemoveKeepsVectorAndEmptiesIndexes) {
    m.tri_add(MeshTriangle(0, 1, 2));
    m.tri_add(MeshTriangle(0, 2, 3));
    const std::vector<MeshTriangle> before = m.triangles_vect;
    // Adding triangles has set the flag, so it is cleared by hand; otherwise the check after the
    // removal would prove nothing.
    m.boundary_edges_stale = false;
    m.tri_remove(m.triangles_vect[0]);
    EXPECT_TRUE(m.boundary_edges_stale);
    ASSERT_EQ(m.triangles_vect.size(), before.size());
    for (size_t i = 0; i < before.size(); i++) {
        EXPECT_EQ(m.triangles_vect[i].index, before[i].index);
        EXPECT_EQ(m.triangles_vect[i].v[0], before[i].v[0]);
    }
    EXPECT_EQ(tree_entries(), std::vector<int64_t>{1});
    // Reading with operator[] accepts either an erased key or one left with an empty set. In
    // edge_triangle the key itself must go, because a value left there would name a removed
    // triangle.
    EXPECT_TRUE(m.uedge_triangles[uedge(0, 1)].empty());
    EXPECT_EQ(m.uedge_triangles[uedge(0, 2)], std::set<int64_t>{1});
    EXPECT_TRUE(m.vertex_triangles[1].empty());
    EXPECT_EQ(m.edge_triangle.count(MeshEdge(0, 1)), 0u);
    EXPECT_TRUE(vertex_triangles(m, 1).empty());
    ASSERT_EQ(vertex_triangles(m, 0).size(), 1u);
    EXPECT_EQ(vertex_triangles(m, 0)[0].index, 1);
    EXPECT_TRUE(vertex_triangles(m, 42).empty());
}

TEST_F(MeshFixture, BoundaryEdgesSplitByBrepEdges) {
    m.tri_add(MeshTriangle(0, 1, 2));
    m.tri_add(MeshTriangle(0, 2, 3));
    // The four sides of the square. The diagonal 0-2 is not listed, but it has two triangles, so
    // it is neither a boundary nor a problem edge.
    m.brep_edges = {uedge(0, 1), uedge(1, 2), uedge(2, 3), uedge(3, 0)};
    boundary_edges_update(m);
    EXPECT_FALSE(m.boundary_edges_stale);
    EXPECT_EQ(m.boundary_edges.size(), 4u);
    EXPECT_TRUE(m.problem_edges.empty());

    // A clear flag means nothing is recomputed
    m.boundary_edges.clear();
    boundary_edges_update(m);
    EXPECT_TRUE(m.boundary_edges.empty());

    // The removed triangle's interior edge becomes a problem edge
    m.tri_remove(m.triangles_vect[1]);
    boundary_edges_update(m);
    // Only triangle 0,1,2 is left. Its sides 0-1 and 1-2 are brep edges, while 0-2 now has one
    // triangle and is not. The brep edges 2-3 and 3-0 have no triangle any more and appear in
    // neither set.
    EXPECT_EQ(m.boundary_edges, (std::set<uedge>{uedge(0, 1), uedge(1, 2)}));
    EXPECT_EQ(m.problem_edges, std::set<uedge>{uedge(0, 2)});
}

TEST_F(MeshFixture, PlaneAndSurfaceNormals) {
    const MeshTriangle t(0, 1, 2);
    EXPECT_TRUE(m.tnorm(t) == ON_3dVector(0, 0, 1));
    // tnorm works from the corner positions, whereas tri_surface_normal needs stored normals and
    // gives the zero vector when the mesh has none.
    EXPECT_TRUE(tri_surface_normal(m, t) == ON_3dVector(0, 0, 0));
    m.m_bRev = true;
    EXPECT_TRUE(m.tnorm(t) == ON_3dVector(0, 0, -1));
    m.m_bRev = false;

    ON_3dPoint n0(0, 0, 2), n1(0, 2, 0);
    m.add_normal(&n0);
    m.add_normal(&n1);
    m.normal_map[0] = 0;
    m.normal_map[1] = 1;
    m.normal_map[2] = 0;
    EXPECT_TRUE(vertex_surface_normal(m, 1) == ON_3dVector(0, 2, 0));
    EXPECT_TRUE(vertex_surface_normal(m, 7) == ON_3dVector(0, 0, 0));
    // The corners contribute (0,0,2), (0,2,0) and (0,0,2). Their sum (0,2,4) has the direction
    // (0,1,2), which at unit length is (0, 1/sqrt 5, 2/sqrt 5).
    ON_3dVector mean = tri_surface_normal(m, t);
    EXPECT_NEAR(mean.y, 1.0 / sqrt(5.0), 1e-15);
    EXPECT_NEAR(mean.z, 2.0 / sqrt(5.0), 1e-15);

    // A corner without a map entry contributes the first normal
    const ON_3dVector with_missing = tri_surface_normal(m, MeshTriangle(0, 1, 5));
    // Normal 0 is counted twice, giving (0,2,4). Had the missing corner been skipped, the sum
    // would be (0,2,2) and y would equal z.
    EXPECT_GT(with_missing.z, with_missing.y);

    m.m_bRev = true;
    EXPECT_TRUE(vertex_surface_normal(m, 1) == ON_3dVector(0, -2, 0));
    EXPECT_LT(tri_surface_normal(m, t).z, 0.0);
}

TEST(CdtRecords, SingularCornersTakeTheStateNormal) {
    auto square = ns_test::make_square();
    cdt_test::StatePtr s(ON_Brep_CDT_Create(square.get(), nullptr));
    FaceMesh &m = cdt_face_mesh(s.get(), 0);
    auto *apex = new ON_3dPoint(0, 0, 1);
    add_audited_point(s.get(), apex, 0, 0, -1, 0, 0);
    // The same pointer goes in three times, so indices 0, 1 and 2 are distinct corners of the
    // triangle at one 3D point, all marked singular below.
    for (int i = 0; i < 3; i++) m.add_point(apex);
    m.singularities = {0, 1, 2};
    const MeshTriangle t(0, 1, 2);

    // Stand-alone (no normal in the state): zero
    EXPECT_TRUE(tri_surface_normal(m, t) == ON_3dVector(0, 0, 0));
    // A state alone is not enough: the result stays zero until point_normals has an entry for the
    // apex. The entry (0,0,3) then comes back at unit length, and m_bRev turns it round.
    m.state = s.get();
    EXPECT_TRUE(tri_surface_normal(m, t) == ON_3dVector(0, 0, 0));
    auto *n = new ON_3dPoint(0, 0, 3);
    add_audited_trim_point(s.get(), n, apex, 0, 0, 0, -1, 0, 0);
    (*s->point_normals)[apex] = n;
    EXPECT_TRUE(tri_surface_normal(m, t) == ON_3dVector(0, 0, 1));
    m.m_bRev = true;
    EXPECT_TRUE(tri_surface_normal(m, t) == ON_3dVector(0, 0, -1));
}

TEST(CdtRecords, TriUedges) {
    EXPECT_EQ(tri_uedges(MeshTriangle(3, 1, 2)),
              (std::set<uedge>{uedge(1, 3), uedge(1, 2), uedge(2, 3)}));
    // The side 3-3 is no edge and is dropped, and 3-2 and 2-3 fall together, leaving one edge.
    EXPECT_EQ(tri_uedges(MeshTriangle(3, 3, 2)), std::set<uedge>{uedge(2, 3)});
}

TEST(CdtRecords, FaceMeshLookupMakesEmptyMesh) {
    auto square = ns_test::make_square();
    cdt_test::StatePtr s(ON_Brep_CDT_Create(square.get(), nullptr));
    FaceMesh &m = cdt_face_mesh(s.get(), 4);
    EXPECT_EQ(&m, &cdt_face_mesh(s.get(), 4));
    EXPECT_TRUE(m.triangles_tree.empty());
    // The lookup makes the mesh under key 4 but fills in neither face_id nor state; a caller that
    // needs them has to set them.
    EXPECT_EQ(m.face_id, 0);
    EXPECT_EQ(m.state, nullptr);
    EXPECT_FALSE(m.loop_growth_done);
}

TEST_F(MeshFixture, RegisterLoopBoundaryRecordsEdgesAndPoints) {
    // A triangle loop over mesh points 5, 6, 7 through uv points 0, 1, 2
    LoopPolygon &poly = m.outer_loop;
    bedge_seg segs[3];
    for (int i = 0; i < 3; i++) {
        m.add_point_2d(i, 0);
        // The polygon works with uv indices 0 to 2, while the boundary record uses mesh point
        // indices. p2d3d connects the two, so uv edge 0-1 has to be recorded as 5-6.
        m.p2d3d[i] = 5 + i;
        poly.add_point(i, i, 0.0);
    }
    // The modulo closes the loop with the edge 2-0. The segments are left unfilled because only
    // their addresses are compared, to see which edge got which segment.
    for (int i = 0; i < 3; i++) poly.add_edge(i, (i + 1) % 3)->bedge = &segs[i];
    register_loop_boundary(m, poly);
    EXPECT_EQ(m.brep_edge_points, (std::set<int64_t>{5, 6, 7}));
    EXPECT_EQ(m.brep_edges, (std::set<uedge>{uedge(5, 6), uedge(6, 7), uedge(5, 7)}));
    ASSERT_EQ(m.bedge_segs.size(), 3u);
    EXPECT_EQ(m.bedge_segs[uedge(5, 6)], &segs[0]);
    EXPECT_EQ(m.bedge_segs[uedge(7, 5)], &segs[2]);
}

}  // namespace

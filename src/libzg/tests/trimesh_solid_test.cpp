// Edge lists, edge scans and solidity checks of indexed triangle meshes.
#include <gtest/gtest.h>
#include <zg/trimesh.h>
#include <zu/malloc.h>

#include <algorithm>
#include <set>
#include <utility>

#include "trimesh_test_fixtures.h"

namespace {

// Turns the flat array of index pairs into a set, so tests don't depend on the order of findings.
// Repeated edges collapse and the order inside a pair is kept, which is why the counts are checked
// separately.
std::set<std::pair<int, int>> edge_set(const zg_trimesh_edges &e) {
    std::set<std::pair<int, int>> s;
    for (int i = 0; i < e.count; i++) s.insert({e.edges[2 * i], e.edges[2 * i + 1]});
    return s;
}

// Returns 0 for a solid mesh. With a null record a failure gives 1; with a record it can give the
// number of bad edges instead, so the two forms are not interchangeable.
int solid2(const TestMesh &m, zg_trimesh_solid_errors *errs) {
    return zg_trimesh_solid2(m.num_pts(), m.num_faces(), m.pts.data(), m.faces.data(), errs);
}

}  // namespace

// The exact order matters: sorting puts all sides on the same edge next to each other, so a scan
// can treat each run of equal (va, vb) as one group.
TEST(TrimeshEdgeList, SortedWithOrientationFlags) {
    const int faces[] = {2, 0, 1};
    zg_trimesh_edge_entry *list = zg_trimesh_generate_edge_list(1, faces);
    ASSERT_NE(list, nullptr);
    // Sides 2->0 (flipped), 0->1, 1->2, sorted by (va, vb).
    const int want[3][3] = {{0, 1, 0}, {0, 2, 1}, {1, 2, 0}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(list[i].va, want[i][0]);
        EXPECT_EQ(list[i].vb, want[i][1]);
        EXPECT_EQ(list[i].flipped, want[i][2]);
    }
    zu_free(list, "edge_list");
    EXPECT_EQ(zg_trimesh_generate_edge_list(0, faces), nullptr);
    EXPECT_EQ(zg_trimesh_generate_edge_list(1, nullptr), nullptr);
}

TEST(TrimeshEdgeScan, GroupCountingRules) {
    // Faces that all use the side 0-1 with the given directions (each face adds two more sides).
    struct Case {
        const char *name;
        std::vector<int> faces;
        int unmatched, misoriented, excess;
    };
    // The outer sides each occur once and count as both unmatched and misoriented. The side 0-1
    // makes the difference: a same-way pair adds only a misoriented edge (4 and 5), three faces
    // add one to every count (6 + 1 = 7), and four alternating faces add to misoriented and excess
    // but not to unmatched (8, 9, 1).
    const Case cases[] = {
        {"one face", {0, 1, 2}, 3, 3, 0},
        {"opposite pair", {0, 1, 2, 1, 0, 3}, 4, 4, 0},
        {"same-way pair", {0, 1, 2, 0, 1, 3}, 4, 5, 0},
        {"three on one side", {0, 1, 2, 1, 0, 3, 0, 1, 4}, 7, 7, 1},
        {"four alternating", {0, 1, 2, 1, 0, 3, 0, 1, 4, 1, 0, 5}, 8, 9, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int nf = (int)c.faces.size() / 3;
        zg_trimesh_edge_entry *list = zg_trimesh_generate_edge_list(nf, c.faces.data());
        // The length passed is the number of list entries, three per face, not the number of
        // faces.
        EXPECT_EQ(zg_trimesh_unmatched_edges(3 * nf, list, nullptr, nullptr), c.unmatched);
        EXPECT_EQ(zg_trimesh_misoriented_edges(3 * nf, list, nullptr, nullptr), c.misoriented);
        EXPECT_EQ(zg_trimesh_excess_edges(3 * nf, list, nullptr, nullptr), c.excess);
        // The exit callback stops at the first finding.
        EXPECT_EQ(zg_trimesh_excess_edges(3 * nf, list, zg_trimesh_edge_exit, nullptr),
                  std::min(c.excess, 1));
        EXPECT_EQ(zg_trimesh_unmatched_edges(3 * nf, list, zg_trimesh_edge_continue, nullptr),
                  c.unmatched);
        zu_free(list, "edge_list");
    }
    EXPECT_EQ(zg_trimesh_unmatched_edges(0, nullptr, nullptr, nullptr), 0);
}

TEST(TrimeshEdgeScan, DegenerateFacesGathered) {
    // Faces 1 and 2 are degenerate: one repeats neighbouring corners (3, 3), the other its first
    // and last (4, 4).
    const int faces[] = {0, 1, 2, 3, 3, 7, 4, 5, 4, 1, 2, 3};
    EXPECT_EQ(zg_trimesh_degenerate_faces(4, faces, nullptr, nullptr), 2);
    EXPECT_EQ(zg_trimesh_degenerate_faces(4, faces, zg_trimesh_face_exit, nullptr), 1);
    // The caller supplies the storage, which needs room for every finding; the scan above gave 2.
    // The count must start at 0 because gathering advances it.
    int store[2];
    zg_trimesh_faces got = {0, store};
    EXPECT_EQ(zg_trimesh_degenerate_faces(4, faces, zg_trimesh_face_gather, &got), 2);
    ASSERT_EQ(got.count, 2);
    EXPECT_EQ(store[0], 1);
    EXPECT_EQ(store[1], 2);
}

TEST(TrimeshSolid, WholeMeshChecks) {
    TestMesh tet = tetrahedron();
    TestMesh reversed = tet;
    reversed.reverse_face(2);
    TestMesh three = tet;
    three.faces.resize(9);
    TestMesh cube_in = unit_cube();
    cube_in.reverse_all();
    struct Case {
        const char *name;
        TestMesh m;
        int solid2, closed, oriented;
    };
    // An inward cube passes every check, so solidity does not depend on which side the faces point
    // to. The open cube shows that oriented does not imply closed.
    const Case cases[] = {
        {"tetrahedron", tet, 0, 1, 1},        {"one face reversed", reversed, 1, 1, 0},
        {"one face removed", three, 1, 0, 0}, {"cube", unit_cube(), 0, 1, 1},
        {"inward cube", cube_in, 0, 1, 1},    {"open cube", open_cube(), 1, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TestMesh &m = c.m;
        EXPECT_EQ(solid2(m, nullptr), c.solid2);
        EXPECT_EQ(
            zg_trimesh_manifold_closed(m.num_pts(), m.num_faces(), m.pts.data(), m.faces.data()),
            c.closed);
        EXPECT_EQ(zg_trimesh_oriented(m.num_pts(), m.num_faces(), m.pts.data(), m.faces.data()),
                  c.oriented);
        EXPECT_EQ(
            zg_trimesh_solid(m.num_pts(), m.num_faces(), m.pts.data(), m.faces.data(), nullptr),
            c.solid2 ? 1 : 0);
    }
}

TEST(TrimeshSolid, ErrorRecordHoldsOneListOfFindings) {
    // A reversed face: its three sides are misoriented.
    TestMesh m = tetrahedron();
    m.reverse_face(2);  // face (1, 2, 3)
    // Zeroed first, so the lists that receive no findings read as empty and can be released.
    zg_trimesh_solid_errors errs = {};
    EXPECT_EQ(solid2(m, &errs), 3);
    EXPECT_EQ(edge_set(errs.misoriented), (std::set<std::pair<int, int>>{{1, 2}, {1, 3}, {2, 3}}));
    EXPECT_EQ(errs.unmatched.count, 0);
    EXPECT_EQ(errs.degenerate.count, 0);
    zg_free_trimesh_solid_errors(&errs);
    EXPECT_EQ(errs.misoriented.count, 0);
    EXPECT_EQ(errs.misoriented.edges, nullptr);

    // zg_trimesh_solid hands the same edges out.
    int *bad = nullptr;
    // The return value is only 1 here, not the number of edges. The count of 3 used below is known
    // from the solid2 call above.
    EXPECT_EQ(zg_trimesh_solid(m.num_pts(), m.num_faces(), m.pts.data(), m.faces.data(), &bad), 1);
    ASSERT_NE(bad, nullptr);
    zg_trimesh_edges got = {3, bad};
    EXPECT_EQ(edge_set(got), (std::set<std::pair<int, int>>{{1, 2}, {1, 3}, {2, 3}}));
    zu_free(bad, "bad edges");

    // A solid mesh leaves bad_edges null.
    TestMesh tet = tetrahedron();
    // A non-null placeholder that is never dereferenced; the null check passes only if the call
    // overwrites it.
    bad = (int *)&m;
    EXPECT_EQ(zg_trimesh_solid(tet.num_pts(), 4, tet.pts.data(), tet.faces.data(), &bad), 0);
    EXPECT_EQ(bad, nullptr);

    // A degenerate face fills only that list, and the result is 1.
    TestMesh d = tetrahedron();
    // These are the first two corners of face 1, which makes it degenerate whatever its third
    // corner is.
    d.faces[3] = d.faces[4] = 3;
    zg_trimesh_solid_errors derrs = {};
    EXPECT_EQ(solid2(d, &derrs), 1);
    ASSERT_EQ(derrs.degenerate.count, 1);
    EXPECT_EQ(derrs.degenerate.faces[0], 1);
    EXPECT_EQ(derrs.unmatched.count + derrs.misoriented.count + derrs.excess.count, 0);
    zg_free_trimesh_solid_errors(&derrs);

    // Five faces with a record: no parity refusal, the open edges are reported.
    TestMesh five = unit_cube();
    // Five faces have 15 sides, an odd number, so they can't all pair up. With a record the result
    // is the number of unmatched edges; without one it is just 1.
    five.faces.resize(15);
    zg_trimesh_solid_errors ferrs = {};
    int n = solid2(five, &ferrs);
    EXPECT_GT(n, 0);
    EXPECT_EQ(n, ferrs.unmatched.count);
    EXPECT_EQ(solid2(five, nullptr), 1);
    zg_free_trimesh_solid_errors(&ferrs);
}

TEST(TrimeshSolid, BadInputIsNotSolid) {
    TestMesh m = tetrahedron();
    struct Case {
        const char *name;
        int bad_value;
    };
    const Case cases[] = {{"index past the points", 4}, {"negative index", -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestMesh b = m;
        // The tetrahedron has points 0 to 3, so 4 is the first index past the end.
        b.faces[5] = c.bad_value;
        zg_trimesh_solid_errors errs = {};
        EXPECT_EQ(solid2(b, &errs), 1);
        EXPECT_EQ(errs.unmatched.edges, nullptr);
        EXPECT_EQ(zg_trimesh_manifold_closed(4, 4, b.pts.data(), b.faces.data()), 0);
        EXPECT_EQ(zg_trimesh_oriented(4, 4, b.pts.data(), b.faces.data()), 0);
        // Bad input gives 0, the same answer as a mesh without hanging nodes, so 0 alone does not
        // show that the mesh was valid.
        EXPECT_EQ(zg_trimesh_hanging_nodes(4, 4, b.pts.data(), b.faces.data(), nullptr), 0);
    }
    // With a point count of 3 the intact faces become invalid, since they use vertex 3.
    EXPECT_EQ(zg_trimesh_solid2(3, 4, m.pts.data(), m.faces.data(), nullptr), 1);
    EXPECT_EQ(zg_trimesh_solid2(4, 4, nullptr, m.faces.data(), nullptr), 1);
}

TEST(TrimeshHangingNodes, MidpointOnNeighbourEdge) {
    // Triangle 0-1-2 above the x axis; below it two triangles meet at 4, the midpoint of 0-1.
    TestMesh m{{0, 0, 0, 2, 0, 0, 1, 1, 0, 1, -1, 0, 1, 0, 0}, {0, 1, 2, 0, 3, 4, 4, 3, 1}};
    EXPECT_EQ(zg_trimesh_hanging_nodes(5, 3, m.pts.data(), m.faces.data(), nullptr), 1);
    zg_trimesh_solid_errors errs = {};
    EXPECT_EQ(zg_trimesh_hanging_nodes(5, 3, m.pts.data(), m.faces.data(), &errs), 1);
    // The outer boundary stays unmatched; 0-1, 0-4 and 4-1 are explained.
    EXPECT_EQ(edge_set(errs.unmatched),
              (std::set<std::pair<int, int>>{{0, 2}, {0, 3}, {1, 2}, {1, 3}}));
    zg_free_trimesh_solid_errors(&errs);

    // Moving the middle vertex off the edge leaves nothing explained.
    m.pts[13] = -0.01;
    EXPECT_EQ(zg_trimesh_hanging_nodes(5, 3, m.pts.data(), m.faces.data(), nullptr), 0);
    // A closed mesh has no unmatched edges, so there is nothing to explain.
    TestMesh tet = tetrahedron();
    EXPECT_EQ(zg_trimesh_hanging_nodes(4, 4, tet.pts.data(), tet.faces.data(), nullptr), 0);
}

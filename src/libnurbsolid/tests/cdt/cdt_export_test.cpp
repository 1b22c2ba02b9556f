// Mesh export as shared-vertex arrays and the solidity check with its report.
#include <gtest/gtest.h>
#include <zu/malloc.h>

#include "cdt/cdt_fixtures.h"
#include "ns_log_capture.h"

namespace {

// Runs one export and owns the four arrays it returns. The counts and the return code stay
// readable for as long as the object lives.
struct Exported {
    int *faces = nullptr, *face_normals = nullptr;
    double *vertices = nullptr, *normals = nullptr;
    int fcnt = 0, vcnt = 0, fncnt = 0, ncnt = 0;
    int result = 0;

    // The four normal outputs are passed together or not at all, since a partial set is refused.
    // An empty list becomes a count of 0 with a null pointer, which exports the whole cube in
    // these tests.
    Exported(ON_Brep_CDT_Context *s, bool with_normals, std::vector<int> list = {}) {
        result = ON_Brep_CDT_Mesh(
            &faces, &fcnt, &vertices, &vcnt, with_normals ? &face_normals : nullptr,
            with_normals ? &fncnt : nullptr, with_normals ? &normals : nullptr,
            with_normals ? &ncnt : nullptr, s, static_cast<int>(list.size()),
            list.empty() ? nullptr : list.data());
    }
    ~Exported() {
        zu_free(faces, "faces");
        zu_free(vertices, "vertices");
        zu_free(face_normals, "face normals");
        zu_free(normals, "normals");
    }
    // Each triangle takes three consecutive indices and each vertex three consecutive coordinates,
    // so the lengths are 3 * fcnt and 3 * vcnt.
    std::vector<int> face_vec() const { return std::vector<int>(faces, faces + 3 * fcnt); }
    std::vector<double> vert_vec() const {
        return std::vector<double>(vertices, vertices + 3 * vcnt);
    }
};

// The order of the members matters: s is built from *cube, so cube must be declared first. It is
// then also destroyed last, after the state.
struct CubeFixture : ::testing::Test {
    std::unique_ptr<ON_Brep> cube = ns_test::make_cube();
    cdt_test::StatePtr s = cdt_test::state_with_copy(*cube);
};

TEST_F(CubeFixture, CubeExportsSharedVerticesRepeatably) {
    std::vector<ON_3dPoint *> pts = cdt_test::build_cube(s.get());
    Exported first(s.get(), false);
    ASSERT_EQ(first.result, 0);
    // Two triangles on each of six faces give 12. The face meshes hold the same eight point
    // pointers, so the vertices come out as 8 and not as 4 per face.
    EXPECT_EQ(first.fcnt, 12);
    EXPECT_EQ(first.vcnt, 8);
    Exported second(s.get(), false);
    EXPECT_EQ(first.face_vec(), second.face_vec());
    EXPECT_EQ(first.vert_vec(), second.vert_vec());

    // Indices agree with the vertex array and with the points the state maps them to
    for (int t = 0; t < first.fcnt; t++) {
        for (int i = 0; i < 3; i++) {
            // Corner i of triangle t sits at 3 * t + i, and the value found there is a vertex
            // number whose coordinates start at 3 * v.
            const int v = first.faces[3 * t + i];
            ON_3dPoint *p = (*s->mesh_index_points)[v];
            EXPECT_EQ(p->x, first.vertices[3 * v]);
            EXPECT_EQ(p->z, first.vertices[3 * v + 2]);
        }
    }
    EXPECT_EQ(cdt_mesh_solidity_check(s.get()), 0);

    // A face listed twice comes out twice; a face without a mesh adds nothing
    Exported twice(s.get(), false, {0, 0, 9});
    // Face 0 counts 2 triangles each time it is listed and face 9 counts none: 2 + 2 + 0 = 4.
    EXPECT_EQ(twice.fcnt, 4);
    // The cube has only faces 0 to 5, yet after the export an entry for face 9 exists in the map.
    EXPECT_TRUE(s->face_meshes.count(9));
}

TEST_F(CubeFixture, SameLocationInTwoPointsIsTwoVertices) {
    cdt_test::build_cube(s.get());
    FaceMesh &top = cdt_face_mesh(s.get(), 1);
    // The twin has the coordinates of corner 6 but is a separate object, so it shows that vertices
    // are shared by pointer and not by position.
    auto *twin = new ON_3dPoint(1, 1, 1);
    add_audited_point(s.get(), twin, 1, -1, -1, 0, 0);
    const int64_t ti = top.add_point(twin);
    // Triangle 1 of the top face is (4, 6, 7). It is replaced by the same shape with the twin in
    // place of corner 6.
    top.tri_remove(top.triangles_vect[1]);
    top.tri_add(MeshTriangle(4, ti, 7));
    Exported e(s.get(), false);
    // Corner 6 is still used by other triangles, so the twin adds one vertex to the eight.
    EXPECT_EQ(e.vcnt, 9);
    // The edges 4-twin and twin-7 have no partner in a neighbouring triangle, so the mesh no
    // longer counts as solid although it looks closed.
    EXPECT_EQ(cdt_mesh_solidity_check(s.get()), 1);
}

TEST_F(CubeFixture, ReversedTriangleIsReportedWithOrigins) {
    // Corner 6 has no registered origin
    cdt_test::build_cube(s.get(), 6);
    FaceMesh &top = cdt_face_mesh(s.get(), 1);
    // Triangle 0 of the top face is (4, 5, 6). It goes back in as (6, 5, 4), so its three edges
    // now run the same way as in its neighbours.
    top.tri_remove(top.triangles_vect[0]);
    top.tri_add(MeshTriangle(6, 5, 4));
    ns_test::LogCapture log;
    EXPECT_EQ(cdt_mesh_solidity_check(s.get()), 1);
    const std::string &text = log.text();
    EXPECT_NE(text.find("3 misoriented edges\n"), std::string::npos) << text;
    EXPECT_NE(text.find("eface "), std::string::npos);
    // The missing origin of corner 6 must show up as text in the report and must not stop it.
    EXPECT_NE(text.find("point with no audit info??? "), std::string::npos);
    // These numbers follow from build_cube for corner 4: face 4 / 2 = 2, vertex 4, and u = 0.25 *
    // 4 = 1.
    EXPECT_NE(text.find(": Face(2) Vert(4) Trim(-1) Edge(-1) UV(1.000000,0.500000)\n"),
              std::string::npos);
    EXPECT_EQ(text.find("degenerate"), std::string::npos);
}

TEST_F(CubeFixture, NormalsGoOutAsStored) {
    cdt_test::build_cube(s.get());
    // The bottom face is reversed; its producer stored its normal already turned
    FaceMesh &bottom = cdt_face_mesh(s.get(), 0);
    bottom.m_bRev = true;
    auto *down = new ON_3dPoint(0, 0, -1);
    add_audited_trim_point(s.get(), down, bottom.points[0], 0, -1, 0, -1, 0, 0);
    // The bottom's triangles use only corners 0 to 3, so mapping these four to one normal is
    // enough for the whole face.
    const int64_t ni = bottom.add_normal(down);
    for (int64_t p = 0; p < 4; p++) bottom.normal_map[p] = ni;

    Exported e(s.get(), true, {0});
    ASSERT_EQ(e.result, 0);
    EXPECT_EQ(e.fncnt, 2);
    ASSERT_EQ(e.ncnt, 1);
    // If the export applied m_bRev as well, the stored normal would be turned a second time and
    // come out as +1.
    EXPECT_EQ(e.normals[2], -1.0);
    // Two triangles have six corners, and with a single normal every corner must refer to index 0.
    for (int i = 0; i < 6; i++) EXPECT_EQ(e.face_normals[i], 0);

    // Faces whose corners have no normal cannot give a normal array
    Exported none(s.get(), true, {1});
    // Only the bottom face was given normals, by other tests' standards none here: s is the same
    // state, but face 1 has an empty normal map. The whole export fails, and the faces are
    // withheld too.
    EXPECT_EQ(none.result, -1);
    EXPECT_EQ(none.normals, nullptr);
    EXPECT_EQ(none.faces, nullptr);
}

TEST_F(CubeFixture, RefusedExports) {
    int *faces = nullptr, fcnt = 0, vcnt = 0, *fn = nullptr;
    double *verts = nullptr;
    // No triangles at all
    EXPECT_EQ(ON_Brep_CDT_Mesh(&faces, &fcnt, &verts, &vcnt, nullptr, nullptr, nullptr, nullptr,
                               s.get(), 0, nullptr),
              -1);
    // A refused call leaves the output pointer null, so this test has nothing to free.
    EXPECT_EQ(faces, nullptr);
    // The check has three results in these tests: 0 for a solid mesh, 1 for a mesh with faults and
    // -1 when there is nothing to check.
    EXPECT_EQ(cdt_mesh_solidity_check(s.get()), -1);
    cdt_test::build_cube(s.get());
    // Only some of the normal outputs
    EXPECT_EQ(ON_Brep_CDT_Mesh(&faces, &fcnt, &verts, &vcnt, &fn, nullptr, nullptr, nullptr,
                               s.get(), 0, nullptr),
              -1);
    EXPECT_EQ(ON_Brep_CDT_Mesh(nullptr, &fcnt, &verts, &vcnt, nullptr, nullptr, nullptr, nullptr,
                               s.get(), 0, nullptr),
              -1);
    EXPECT_EQ(ON_Brep_CDT_Mesh(&faces, &fcnt, &verts, &vcnt, nullptr, nullptr, nullptr, nullptr,
                               nullptr, 0, nullptr),
              -1);
    // No working copy yet
    cdt_test::StatePtr fresh(ON_Brep_CDT_Create(cube.get(), nullptr));
    // The state comes straight from ON_Brep_CDT_Create, without the duplicate that state_with_copy
    // stores in work_brep.
    EXPECT_EQ(ON_Brep_CDT_Mesh(&faces, &fcnt, &verts, &vcnt, nullptr, nullptr, nullptr, nullptr,
                               fresh.get(), 0, nullptr),
              -1);
    EXPECT_EQ(faces, nullptr);
    EXPECT_EQ(verts, nullptr);
}

}  // namespace

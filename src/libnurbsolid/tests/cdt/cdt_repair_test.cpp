// Face-mesh repair: seeds from holes and bad normals, folds, windings, the validity report and the
// stand-alone repair interface, on hand-made meshes.
#include <gtest/gtest.h>
#include <nurbsolid/cdt_bmesh.h>
#include <nurbsolid/cdt_repair.h>
#include <sys/stat.h>

#include <string>

#include "cdt_fixtures.h"
#include "ns_log_capture.h"
#include "repair_fixtures.h"

namespace cdt_test {
namespace {

bool file_exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Whether the triangle runs from a to b.
bool runs(const MeshTriangle &t, int64_t a, int64_t b) {
    for (int k = 0; k < 3; k++) {
        if (t.v[k] == a && t.v[(k + 1) % 3] == b) return true;
    }
    return false;
}

TEST(CdtRepair, SoundMeshIsLeftAsItIs) {
    ScratchDir dir;
    MeshBuilder b;
    build_grid(b, 3, 3);
    const std::set<MeshTriangle> before = b.live();
    const size_t count = b.m.triangles_vect.size();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(repair(b.m));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(b.m.triangles_vect.size(), count);
    EXPECT_EQ(b.live(), before);
    for (const MeshTriangle &t : b.live()) EXPECT_TRUE(runs(t, t.v[0], t.v[1]));
    EXPECT_TRUE(valid(b.m, 0));
}

// A triangle with one edge on a hole is dropped before seeding; one with two edges on the hole is
// kept and seeds the repair (which cannot close a hole on the face's outline, so it fails).
TEST(CdtRepair, HoleTrianglesAreDroppedOrSeeded) {
    struct Case {
        const char *name;
        std::vector<std::pair<int, int>> brep_edges;
        bool a_live;
        bool a_seed;
        bool b_seed;
    };
    const Case cases[] = {
        {"one hole edge", {{0, 1}, {2, 3}, {3, 0}}, false, false, true},
        {"two hole edges", {{2, 3}, {3, 0}}, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        MeshBuilder b;
        build_square(b, 1.0);
        for (const auto &e : c.brep_edges) b.bedge(e.first, e.second);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(repair(b.m));
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("0: Error - failed to process repair seed triangle!\n"),
                  std::string::npos);
        EXPECT_EQ(b.find(0, 1, 2).index != -1, c.a_live);
        EXPECT_EQ(b.m.seed_tris.count(MeshTriangle(0, 1, 2)) > 0, c.a_seed);
        EXPECT_EQ(b.m.seed_tris.count(MeshTriangle(0, 2, 3)) > 0, c.b_seed);
        EXPECT_TRUE(file_exists("0-failed_seed.plot3"));
        EXPECT_TRUE(file_exists("0-failed_seed_mesh.plot3"));
        EXPECT_TRUE(file_exists("0-failed_seed.cdtmesh"));
    }
}

// The centre of a 2 x 2 grid gets a normal that tilts the mean normal of its six triangles until
// it is perpendicular to them, or just inside the agreement limit. The perpendicular seeds project
// the flat grid onto a line, so how far their growth gets depends on the loop's first edge.
TEST(CdtRepair, TrianglesAgainstTheSurfaceAreSeeds) {
    struct Case {
        const char *name;
        double z;
        bool seeded;
    };
    // Mean of (0, 0, 2) and (1, 0, z) over |.|: its z is (2 + z) / |(1, 0, 2 + z)|
    const Case cases[] = {{"perpendicular", -2.0, true}, {"just agreeing", -2.0 + 0.1006, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        MeshBuilder b;
        build_grid(b, 2, 2);
        b.normal(4, ON_3dVector(1.0, 0.0, c.z));
        const std::set<MeshTriangle> before = b.live();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool ok = repair(b.m);
        const std::string err = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        // Seeds are processed (a seed whose growth fails is reported and kept)
        if (c.seeded) {
            EXPECT_TRUE(
                b.live() != before ||
                (!ok && err.find("failed to process repair seed triangle") != std::string::npos));
        } else {
            EXPECT_EQ(b.live(), before);
        }
    }
}

// A grid point pushed across a neighbouring edge folds one triangle over; the repair grows a patch
// around the point and triangulates it without the point.
TEST(CdtRepair, FoldedPointIsPatchedOver) {
    ScratchDir dir;
    MeshBuilder b;
    build_grid(b, 2, 2);
    b.m.points[4]->x = 1.8;
    b.m.points[4]->y = 0.5;
    ns_test::LogCapture log;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(repair(b.m));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(vertex_triangles(b.m, 4).empty());
    EXPECT_TRUE(b.m.problem_edges.empty());
    // Every interior edge still has two triangles that run it in opposite directions
    for (const auto &entry : b.m.uedge_triangles) {
        if (entry.second.empty() || b.m.brep_edges.count(entry.first)) continue;
        ASSERT_EQ(entry.second.size(), 2u);
        const MeshTriangle &t1 = b.m.triangles_vect[*entry.second.begin()];
        const MeshTriangle &t2 = b.m.triangles_vect[*entry.second.rbegin()];
        EXPECT_NE(runs(t1, entry.first.v[0], entry.first.v[1]),
                  runs(t2, entry.first.v[0], entry.first.v[1]));
    }
}

TEST(CdtRepair, FoldOfThreeTrianglesStopsTheRepair) {
    struct Case {
        const char *name;
        std::vector<std::pair<int, int>> hole_edges;
        bool fold;
    };
    const Case cases[] = {
        {"no triangle at a hole", {}, true},
        {"two triangles at a hole", {{1, 2}, {3, 1}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        MeshBuilder b;
        b.pt(0, 0, 0);
        b.pt(1, 0, 0);
        b.pt(0.5, 1, 0);
        b.pt(0.5, -1, 0);
        b.pt(0.5, 0, 1);
        b.tri(0, 1, 2);
        b.tri(1, 0, 3);
        b.tri(0, 1, 4);
        b.m.face_id = 3;
        for (const auto &e :
             std::vector<std::pair<int, int>>{{1, 2}, {2, 0}, {0, 3}, {3, 1}, {1, 4}, {4, 0}}) {
            bool hole = false;
            for (const auto &h : c.hole_edges)
                hole = hole || uedge(h.first, h.second) == uedge(e.first, e.second);
            if (!hole) b.bedge(e.first, e.second);
        }
        const size_t count = b.m.triangles_vect.size();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool ok = repair(b.m);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("Self intersection in mesh found\n") != std::string::npos, c.fold);
        if (c.fold) {
            EXPECT_FALSE(ok);
            EXPECT_NE(err.find("3: self intersecting mesh\n"), std::string::npos);
            EXPECT_TRUE(file_exists("self_intersecting_edge.plot3"));
            EXPECT_TRUE(file_exists("self_intersecting_mesh.plot3"));
            EXPECT_EQ(b.m.triangles_vect.size(), count);
            EXPECT_EQ(b.live().size(), 3u);
        }
    }
}

TEST(CdtRepair, NeighboursWoundAlikeEndOpposite) {
    ScratchDir dir;
    MeshBuilder b;
    b.pt(0, 0);
    b.pt(1, 0);
    b.pt(1, 1);
    b.pt(0, 1);
    b.tri(0, 1, 2);
    b.tri(2, 0, 3);  // runs 2 -> 0 as the first does
    for (int i = 0; i < 4; i++) b.bedge(i, (i + 1) % 4);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(repair(b.m));
    testing::internal::GetCapturedStdout();
    const MeshTriangle t1 = b.find(0, 1, 2), t2 = b.find(0, 2, 3);
    ASSERT_NE(t1.index, -1);
    ASSERT_NE(t2.index, -1);
    // Without surface normals the second triangle is the one turned
    EXPECT_TRUE(runs(t1, 2, 0));
    EXPECT_TRUE(runs(t2, 0, 2));
}

TEST(CdtRepair, ValidityReportByLevel) {
    ScratchDir dir;
    MeshBuilder b;
    build_square(b, 1.0);
    b.m.face_id = 7;
    b.m.name = "obj";
    testing::internal::CaptureStderr();
    b.bedge(0, 1);
    b.bedge(1, 2);
    b.bedge(2, 3);  // (3, 0) is a hole
    testing::internal::CaptureStdout();
    EXPECT_FALSE(valid(b.m, 0));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("problem edges in mesh"), std::string::npos);
    EXPECT_EQ(out.find("invalid normals"), std::string::npos);
    EXPECT_FALSE(file_exists("7-invalid_edges.cdtmesh"));

    testing::internal::CaptureStdout();
    EXPECT_FALSE(valid(b.m, 1));
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("obj face 7: problem edges in mesh\n"), std::string::npos);
    EXPECT_FALSE(file_exists("7-invalid_edges.cdtmesh"));

    testing::internal::CaptureStdout();
    EXPECT_FALSE(valid(b.m, 2));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(file_exists("7-invalid_edges.cdtmesh"));
    EXPECT_TRUE(file_exists("7-invalid_edges_boundary.plot3"));

    b.bedge(3, 0);
    b.m.boundary_edges_stale = true;
    EXPECT_TRUE(valid(b.m, 1));
    testing::internal::GetCapturedStderr();
}

TEST(CdtRepair, ValidFlagsATriangleAgainstItsNormals) {
    ScratchDir dir;
    MeshBuilder b;
    build_square(b, 1.0);
    for (int i = 0; i < 4; i++) b.bedge(i, (i + 1) % 4);
    b.m.tri_remove(b.find(0, 2, 3));
    b.tri(0, 3, 2);  // faces -z over +z normals
    b.m.name = "obj";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(valid(b.m, 1));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("obj face 0: invalid normals in mesh, triangle 2 (0,3,2)\n"),
              std::string::npos);
}

TEST(CdtBmesh, Interface) {
    ScratchDir dir;
    EXPECT_EQ(cdt_bmesh_create(nullptr), -1);
    cdt_bmesh_destroy(nullptr);

    cdt_bmesh *h = nullptr;
    ASSERT_EQ(cdt_bmesh_create(&h), 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(cdt_bmesh_deserialize("missing.cdtmesh", h), -1);
    EXPECT_EQ(cdt_bmesh_deserialize(nullptr, h), -1);
    EXPECT_EQ(cdt_bmesh_deserialize("missing.cdtmesh", nullptr), -1);
    EXPECT_EQ(cdt_bmesh_repair(nullptr), -1);
    EXPECT_EQ(cdt_bmesh_repair(h), 0);  // an empty mesh has no problem edges
    cdt_bmesh_destroy(h);
}

// The dump that a failed repair writes loads into a stand-alone mesh and fails the same way.
TEST(CdtBmesh, FailedSeedDumpReplays) {
    ScratchDir dir;
    {
        MeshBuilder b;
        build_square(b, 1.0);
        b.bedge(2, 3);
        b.bedge(3, 0);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(repair(b.m));
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
    }
    ASSERT_TRUE(file_exists("0-failed_seed.cdtmesh"));
    const std::string first = slurp("0-failed_seed.cdtmesh");
    cdt_bmesh *h = nullptr;
    ASSERT_EQ(cdt_bmesh_create(&h), 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(cdt_bmesh_deserialize("0-failed_seed.cdtmesh", h), 0);
    EXPECT_EQ(cdt_bmesh_repair(h), 1);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    cdt_bmesh_destroy(h);
    EXPECT_EQ(slurp("0-failed_seed.cdtmesh"), first);
}

}  // namespace
}  // namespace cdt_test

// Overlap resolution between tessellated B-reps and the consistency check around it.
#include <gtest/gtest.h>
#include <nurbsolid/cdt.h>
#include <nurbsolid/cdt_overlap.h>
#include <sys/stat.h>
#include <zg/trimesh.h>
#include <zu/malloc.h>

#include <string>

#include "cdt/cdt_solids.h"
#include "ns_log_capture.h"
#include "repair_fixtures.h"

namespace cdt_test {
namespace {

// A tessellated unit cube moved by (d, d, d).
StatePtr tessellated_cube(const ON_Brep &cube, const char *name) {
    // A failed tessellation marks the test as failed but still returns the state. Callers declare
    // the cubes ahead of the states, so the cubes are destroyed after them.
    StatePtr s(ON_Brep_CDT_Create(&cube, name));
    EXPECT_EQ(ON_Brep_CDT_Tessellate(s.get(), 0, nullptr), 0);
    return s;
}

// With d = 0.5 the moved unit cube shares a cube of half its edge length with the unmoved one, so
// their faces really cross.
std::unique_ptr<ON_Brep> moved_cube(double d) {
    std::unique_ptr<ON_Brep> cube = make_nmg_cube();
    cube->Translate(ON_3dVector(d, d, d));
    return cube;
}

// Exports the whole mesh and lets the trimesh check decide whether it is a closed solid; a zero
// result means no errors. The face and vertex arrays come from the export and are released here,
// whatever the verdict.
bool exports_solid(ON_Brep_CDT_Context *s) {
    int *faces = nullptr, fcnt = 0, vcnt = 0;
    double *vertices = nullptr;
    if (ON_Brep_CDT_Mesh(&faces, &fcnt, &vertices, &vcnt, nullptr, nullptr, nullptr, nullptr, s, 0,
                         nullptr) != 0) {
        return false;
    }
    zg_trimesh_solid_errors errors = {};
    const bool ok = zg_trimesh_solid2(vcnt, fcnt, vertices, faces, &errors) == 0;
    zg_free_trimesh_solid_errors(&errors);
    zu_free(faces, "faces");
    zu_free(vertices, "vertices");
    return ok;
}

// Sums the pieces over all B-rep edges. Splitting an edge raises the sum, so comparing it before
// and after shows whether the boundary was refined.
size_t piece_count(const ON_Brep_CDT_Context *s) {
    size_t n = 0;
    for (const auto &entry : s->edge_segments) n += entry.second.size();
    return n;
}

TEST(CdtOverlap, SplitEdgeKeepsTheWinding) {
    MeshBuilder b;
    b.pt(0, 0);
    b.pt(1, 0);
    b.pt(0, 1);
    b.pt(0.5, 0.5);
    b.tri(0, 1, 2);
    // The edge is named as 2, 1 although the triangle runs it from 1 to 2. Point 3 halves it, and
    // the results (2,0,3) and (0,1,3) both still turn counter-clockwise like (0,1,2).
    tri_split_edge(b.m, b.find(0, 1, 2), 3, 2, 1);
    const std::set<MeshTriangle> live = b.live();
    ASSERT_EQ(live.size(), 2u);
    const MeshTriangle first = b.find(0, 2, 3), second = b.find(0, 1, 3);
    EXPECT_EQ(first.v[0], 2);
    EXPECT_EQ(first.v[1], 0);
    EXPECT_EQ(first.v[2], 3);
    EXPECT_EQ(second.v[0], 0);
    EXPECT_EQ(second.v[1], 1);
    EXPECT_EQ(second.v[2], 3);
    // The split triangle keeps its slot and the two new ones are appended, so 1 + 2 = 3 entries
    // while only two are live. Indices held elsewhere stay valid.
    EXPECT_EQ(b.m.triangles_vect.size(), 3u);
}

TEST(CdtOverlap, TrivialInputs) {
    cdt_test::ScratchDir dir;
    ns_test::LogCapture log;
    ON_Brep_CDT_Context *none[1] = {nullptr};
    // A count of zero succeeds even though the array holds a null state, while a null array with a
    // count of two is an error. Neither logs anything.
    EXPECT_EQ(ON_Brep_CDT_Ovlp_Resolve(none, 0, 10, 0.1), 0);
    EXPECT_EQ(ON_Brep_CDT_Ovlp_Resolve(nullptr, 2, 10, 0.1), -1);
    EXPECT_EQ(log.text(), "");

    // One B-rep is never refined against itself
    std::unique_ptr<ON_Brep> cube = make_nmg_cube();
    testing::internal::CaptureStdout();
    StatePtr s = tessellated_cube(*cube, "one");
    ON_Brep_CDT_Context *one[1] = {s.get()};
    const size_t tris = s->face_meshes[0].triangles_vect.size();
    EXPECT_EQ(ON_Brep_CDT_Ovlp_Resolve(one, 1, 10, 0.1), 0);
    testing::internal::GetCapturedStdout();
    // Removed triangles keep their slots, so an equal size also rules out triangles that were
    // replaced one for one.
    EXPECT_EQ(s->face_meshes[0].triangles_vect.size(), tris);
}

TEST(CdtOverlap, TimeLimitZeroReturnsTheFirstCount) {
    cdt_test::ScratchDir dir;
    std::unique_ptr<ON_Brep> a = make_nmg_cube(), b = moved_cube(0.5);
    ns_test::LogCapture log;
    testing::internal::CaptureStdout();
    StatePtr sa = tessellated_cube(*a, "a"), sb = tessellated_cube(*b, "b");
    ON_Brep_CDT_Context *states[2] = {sa.get(), sb.get()};
    const size_t pieces = piece_count(sa.get()) + piece_count(sb.get());
    // With no time allowed the result is a positive count. The unchanged piece sum and the absence
    // of "Cycle" in the log show that no refinement ran.
    EXPECT_GT(ON_Brep_CDT_Ovlp_Resolve(states, 2, 0, 0.1), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(piece_count(sa.get()) + piece_count(sb.get()), pieces);
    EXPECT_EQ(log.text().find("Cycle"), std::string::npos);
}

// Two cubes passing through each other are refined until no crossing triangle has an edge over
// the threshold; both stay closed, so every split edge point is shared by its two faces.
TEST(CdtOverlap, TwoCubesResolve) {
    cdt_test::ScratchDir dir;
    std::unique_ptr<ON_Brep> a = make_nmg_cube(), b = moved_cube(0.5);
    ns_test::LogCapture log;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    StatePtr sa = tessellated_cube(*a, "a"), sb = tessellated_cube(*b, "b");
    ON_Brep_CDT_Context *states[2] = {sa.get(), sb.get()};
    const size_t pieces = piece_count(sa.get()) + piece_count(sb.get());
    // Zero means nothing above the 0.1 threshold still crosses; the larger piece sum below shows
    // that this took splits of B-rep edges.
    EXPECT_EQ(ON_Brep_CDT_Ovlp_Resolve(states, 2, 60, 0.1), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(err.find("Invalid"), std::string::npos) << err;
    EXPECT_GT(piece_count(sa.get()) + piece_count(sb.get()), pieces);
    EXPECT_TRUE(exports_solid(sa.get()));
    EXPECT_TRUE(exports_solid(sb.get()));

    // Every piece's mesh edges are B-rep edges of both its faces
    for (ON_Brep_CDT_Context *s : states) {
        for (const auto &entry : s->edge_segments) {
            for (bedge_seg *seg : entry.second) {
                // Each side is a pair of face mesh and edge. The edge must be marked as boundary,
                // lead back to this same piece, and have exactly one triangle, because the face
                // ends there; two would make it an interior edge.
                for (const auto &side : bedge_seg_mesh_edges(seg)) {
                    EXPECT_TRUE(side.first->brep_edges.count(side.second));
                    EXPECT_EQ(side.first->bedge_segs[side.second], seg);
                    EXPECT_EQ(side.first->uedge_triangles[side.second].size(), 1u);
                }
            }
        }
    }
}

// A hole at a B-rep edge breaks the edge data: reported with plots, and the resolution gives up
// instead of ending the process.
TEST(CdtOverlap, HoleAtAnEdgeIsReported) {
    cdt_test::ScratchDir dir;
    std::unique_ptr<ON_Brep> a = make_nmg_cube(), b = moved_cube(0.5);
    testing::internal::CaptureStdout();
    StatePtr sa = tessellated_cube(*a, "a"), sb = tessellated_cube(*b, "b");
    // The capture has to end here, since googletest allows one capturer per stream at a time and
    // another starts below.
    testing::internal::GetCapturedStdout();
    FaceMesh &m = sa->face_meshes[0];
    // Both the edge and the triangle id are copied, because removing the triangle changes the sets
    // they come from and the edge is needed again for the expected message.
    const uedge e = *m.brep_edges.begin();
    const int64_t id = *m.uedge_triangles[e].begin();
    m.tri_remove(m.triangles_vect[id]);

    ON_Brep_CDT_Context *states[2] = {sa.get(), sb.get()};
    ns_test::LogCapture log;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // Broken edge data gives the same -1 as a null array, but here it comes with messages.
    EXPECT_EQ(ON_Brep_CDT_Ovlp_Resolve(states, 2, 10, 0.1), -1);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("FATAL: could not find expected triangle in mesh a,0\nuedge: " +
                       std::to_string(e.v[0]) + "," + std::to_string(e.v[1]) + "\n"),
              std::string::npos);
    EXPECT_NE(err.find("Invalid: a edge data\n"), std::string::npos);
    // The intact cube must not be blamed for the damage in the other one.
    EXPECT_EQ(err.find("Invalid: b"), std::string::npos);
    EXPECT_NE(log.text().find("ON_Brep_CDT_Ovlp_Resolve:  invalid inputs - not attempting overlap "
                              "processing!\n"),
              std::string::npos);
    struct stat st;
    EXPECT_EQ(stat("a_face_0.plot3", &st), 0);
}

TEST(CdtOverlap, ConsistencyCheckOfNothingPasses) {
    // An empty set of meshes has nothing that could be inconsistent.
    EXPECT_TRUE(overlap_meshes_check({}));
}

}  // namespace
}  // namespace cdt_test

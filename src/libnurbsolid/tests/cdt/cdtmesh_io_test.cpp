// The cdtmesh text form: what the writer writes, round trips, versions, and the reader's refusals.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "cdt/cdt_fixtures.h"

namespace {

using cdt_test::slurp;
using cdt_test::write_file;

// A face mesh over points it owns.
struct TextFixture : ::testing::Test {
    // serialize and deserialize get bare file names while slurp goes through dir.path, so the
    // tests depend on bare names resolving to this directory while the fixture lives.
    cdt_test::ScratchDir dir;
    FaceMesh m;
    // Each point has its own allocation, so its address survives growth of the vector. The mesh
    // holds raw pointers and keys point_index by them.
    std::vector<std::unique_ptr<ON_3dPoint>> store;

    ON_3dPoint *own(double x, double y, double z) {
        store.push_back(std::make_unique<ON_3dPoint>(x, y, z));
        return store.back().get();
    }
    // Reads a file into a fresh mesh, with the streams captured.
    void read_text(FaceMesh &into, const std::string &text, std::string *err = nullptr,
                   std::string *out = nullptr) {
        write_file(dir.path("in.cdtmesh"), text);
        // The reader reports errors on stderr and echoes section headers on stdout. Both captures
        // are ended before returning, because gtest allows only one open capture per stream and
        // the next call would otherwise abort.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        into.deserialize("in.cdtmesh");
        const std::string e = testing::internal::GetCapturedStderr();
        const std::string o = testing::internal::GetCapturedStdout();
        if (err) *err = e;
        if (out) *out = o;
    }
};

bool bits_equal(double a, double b) {
    // Comparing bytes is stricter than ==: it tells -0.0 from 0.0 and accepts no rounding in the
    // last bit.
    return memcmp(&a, &b, sizeof(double)) == 0;
}

// Numbers are written in fixed notation with 17 decimals. A triangle line holds three point
// indices and the triangle's own index. A tree line holds the low corner of the box, its high
// corner and the triangle index: the points (0,0,0), (1,0,0) and (0,1,0) give the box 0 0 0 to 1 1
// 0. The tree line is spread over three literals but contains no line break.
const char kOneTriangle[] =
    "V2\n"
    "POINTS 3\n"
    "0.00000000000000000 0.00000000000000000 0.00000000000000000\n"
    "1.00000000000000000 0.00000000000000000 0.00000000000000000\n"
    "0.00000000000000000 1.00000000000000000 0.00000000000000000\n"
    "NORMALS 0\n"
    "NORMALMAP 0\n"
    "TRIANGLES_VECT 1\n"
    "0,1,2,0\n"
    "TRIANGLES_TREE 1\n"
    "0.00000000000000000 0.00000000000000000 0.00000000000000000 1.00000000000000000 "
    "1.00000000000000000 "
    "0.00000000000000000 0\n"
    "m_bRev 0\n"
    "FACE_ID 0\n"
    "SINGULARITIES 0\n"
    "BREP_EDGE_POINTS 0\n"
    "BREP_EDGES 0\n";

TEST_F(TextFixture, OneTriangleIsWrittenExactly) {
    m.add_point(own(0, 0, 0));
    m.add_point(own(1, 0, 0));
    m.add_point(own(0, 1, 0));
    m.tri_add(MeshTriangle(0, 1, 2));
    m.serialize("one.cdtmesh");
    EXPECT_EQ(slurp(dir.path("one.cdtmesh")), kOneTriangle);

    // A mesh without content still gets every section header, with count 0, and a negative face id
    // is written and read back unchanged.
    FaceMesh empty;
    empty.m_bRev = true;
    empty.face_id = -3;
    empty.serialize("empty.cdtmesh");
    EXPECT_EQ(slurp(dir.path("empty.cdtmesh")),
              "V2\nPOINTS 0\nNORMALS 0\nNORMALMAP 0\nTRIANGLES_VECT 0\nTRIANGLES_TREE 0\nm_bRev "
              "1\nFACE_ID -3\n"
              "SINGULARITIES 0\nBREP_EDGE_POINTS 0\nBREP_EDGES 0\n");
    FaceMesh back;
    read_text(back, slurp(dir.path("empty.cdtmesh")));
    EXPECT_TRUE(back.triangles_vect.empty());
    EXPECT_TRUE(back.triangles_tree.empty());
    EXPECT_TRUE(back.m_bRev);
    EXPECT_EQ(back.face_id, -3);
}

TEST_F(TextFixture, RoundTripKeepsRecordAndRebuildsIndexes) {
    // The values probe the limits of 17 decimals. From 0.1 upwards that gives at least 17
    // significant digits, enough to restore a double exactly. 1e-20 is printed as all zeros, and
    // -1e-20 as the same zeros with a minus sign, which is read back as negative zero.
    const double xs[] = {0.1,    -123.456789012345678, 1e-20,
                         -1e-20, 3.0000000000000004,   0.30000000000000004};
    for (size_t i = 0; i < 6; i++) m.add_point(own(xs[i], -xs[i], xs[(i + 1) % 6]));
    m.add_normal(own(0, 0, 1));
    m.add_normal(own(0, 1, 0));
    // The indices are crossed, point 0 with normal 1 and point 3 with normal 0, so a reader that
    // swapped or renumbered them would be noticed.
    m.normal_map = {{0, 1}, {3, 0}};
    m.tri_add(MeshTriangle(0, 1, 2));
    m.tri_add(MeshTriangle(2, 1, 3));
    m.tri_add(MeshTriangle(3, 4, 5));
    // Leaves a gap: three records in the vector but only 0 and 2 in the tree. The file has to
    // carry both lists, otherwise triangle 2 would come back under another index.
    m.tri_remove(m.triangles_vect[1]);
    m.m_bRev = true;
    m.face_id = 17;
    m.singularities = {5};
    m.brep_edge_points = {0, 1};
    m.brep_edges = {uedge(0, 1)};
    m.serialize("mesh.cdtmesh");

    FaceMesh back;
    // A different value beforehand shows that the 17 checked below really came from the file.
    back.face_id = 99;
    std::string out;
    read_text(back, slurp(dir.path("mesh.cdtmesh")), nullptr, &out);
    EXPECT_EQ(out.find("0,1,2"), std::string::npos);  // only headers are echoed
    EXPECT_NE(out.find("TRIANGLES_TREE 2\n"), std::string::npos);

    ASSERT_EQ(back.points.size(), 6u);
    for (size_t i = 0; i < 6; i++) {
        const ON_3dPoint &p = *back.points[i];
        // Smaller magnitudes lose digits in the fixed notation, so they are left out here and
        // checked separately after the loop.
        if (fabs(xs[i]) >= 0.1) {
            EXPECT_TRUE(bits_equal(p.x, xs[i])) << i;
        }
        EXPECT_EQ(back.point_index[back.points[i]], static_cast<int64_t>(i));
    }
    EXPECT_EQ(back.points[2]->x, 0.0);  // below half a unit in the 17th place
    EXPECT_TRUE(signbit(back.points[3]->x));
    EXPECT_EQ(back.normals.size(), 2u);
    EXPECT_EQ(back.normal_map, m.normal_map);
    ASSERT_EQ(back.triangles_vect.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(back.triangles_vect[i].index, static_cast<int64_t>(i));
        EXPECT_EQ(back.triangles_vect[i].v[2], m.triangles_vect[i].v[2]);
    }
    EXPECT_EQ(back.triangles_tree.size(), 2u);
    // These maps have no section in the file. They are rebuilt from the live triangles, so removed
    // triangle 1 (2,1,3) must leave no trace: point 1 lists only triangle 0, and the only edge
    // starting at point 3 is 3-4 of triangle 2, with no 3-2 beside it.
    EXPECT_EQ(back.edge_triangle, m.edge_triangle);
    EXPECT_EQ(back.vertex_triangles[1], std::set<int64_t>{0});
    EXPECT_EQ(back.v2edges[3], std::set<MeshEdge>{MeshEdge(3, 4)});
    EXPECT_TRUE(back.m_bRev);
    EXPECT_EQ(back.face_id, 17);
    EXPECT_EQ(back.singularities, m.singularities);
    EXPECT_EQ(back.brep_edge_points, m.brep_edge_points);
    EXPECT_EQ(back.brep_edges, m.brep_edges);
    // A complete read also brings the boundary sets up to date. Triangles 0 and 2 share no edge,
    // which makes six edges with a single triangle: 0-1 is listed in brep_edges and counts as
    // boundary, the other five are problem edges.
    EXPECT_FALSE(back.boundary_edges_stale);
    EXPECT_EQ(back.boundary_edges, std::set<uedge>{uedge(0, 1)});
    EXPECT_EQ(back.problem_edges.size(), 5u);

    // Writing what was read gives the same text
    back.serialize("again.cdtmesh");
    EXPECT_EQ(slurp(dir.path("again.cdtmesh")), slurp(dir.path("mesh.cdtmesh")));
}

TEST_F(TextFixture, VersionsAndHandMadeFlags) {
    std::string v1 = kOneTriangle;
    // Turns the first line from V2 into V1 and leaves the rest alone; both versions have to give
    // the same mesh.
    v1[1] = '1';
    FaceMesh a, b;
    read_text(a, kOneTriangle);
    read_text(b, v1);
    EXPECT_EQ(b.triangles_vect.size(), a.triangles_vect.size());
    EXPECT_EQ(b.edge_triangle, a.edge_triangle);

    // Another first line leaves the record as it was
    std::string err;
    read_text(a, "V3\nPOINTS 0\n", &err);
    EXPECT_EQ(err, "Invalid deserialization file - format version V3\n");
    EXPECT_EQ(a.points.size(), 3u);
    EXPECT_EQ(a.triangles_tree.size(), 1u);
    // An empty file fails at the same version check, so the message ends with nothing after the
    // word version.
    read_text(a, "", &err);
    EXPECT_EQ(err, "Invalid deserialization file - format version \n");

    FaceMesh c;
    // The writer gives only 0 or 1, but another nonzero number such as 7 sets the flag too.
    read_text(c, "V2\nm_bRev 7\nBREP_EDGES 1\n0,0\nNORMALMAP 0\n");
    EXPECT_TRUE(c.m_bRev);

    FaceMesh d;
    // Sections may come in another order than the writer's, as long as what they name has been
    // read before. The edge 2,1 is stored with its ends sorted, and when a point appears twice in
    // NORMALMAP the later line wins, so point 1 ends with normal 1.
    read_text(d,
              "V2\nPOINTS 3\n0 0 0\n1 0 0\n2 0 0\nBREP_EDGES 1\n2,1\nNORMALS 2\n0 0 1\n0 1 "
              "0\nNORMALMAP 2\n1,0\n1,1\n");
    EXPECT_EQ(d.brep_edges, std::set<uedge>{uedge(1, 2)});
    EXPECT_EQ(d.normal_map[1], 1);

    testing::internal::CaptureStderr();
    d.deserialize("no-such-file.cdtmesh");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Could not open file no-such-file.cdtmesh for reading, deserialization failed\n");
    testing::internal::CaptureStderr();
    // The directory does not exist and serialize does not create it; the failure is reported on
    // stderr and the call returns normally.
    d.serialize("no/such/dir/out.cdtmesh");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Could not open file no/such/dir/out.cdtmesh for writing, serialization failed\n");
}

TEST_F(TextFixture, ReaderStopsAtBadInputAndStaysConsistent) {
    // A valid start shared by the cases: three points, indices 0 to 2, and one triangle record. It
    // has no tree section, so that triangle is not live and the tree stays empty unless a case
    // adds an entry.
    const std::string head = "V2\nPOINTS 3\n0 0 0\n1 0 0\n0 1 0\nTRIANGLES_VECT 1\n0,1,2,0\n";
    struct Case {
        const char *name;
        std::string text;
        const char *message;
        size_t live;  // triangles in the tree after the stop
    };
    // Several numbers sit just past a limit: 2147483648 is one more than a signed 32-bit integer
    // holds, and 4294967296 is 2 to the power 32. The last count, 9223372036854775807, still fits
    // 64 bits, so it must fail for lack of lines and not through an attempt to reserve that much
    // memory. Where live is 1, the first tree line was accepted and is kept after the second one
    // is refused.
    const Case cases[] = {
        {"unknown key", head + "COLOURS 2\n",
         "Unexpected line:\nCOLOURS 2\nSerialization import failed.\n", 0},
        {"header without blank", head + "POINTS\n", "Section header without count", 0},
        {"header without number", head + "POINTS x\n", "Section header without count", 0},
        {"count out of range", head + "POINTS 99999999999999999999\n",
         "Section header without count", 0},
        {"tree count beyond 32 bits", head + "TRIANGLES_TREE 4294967296\n",
         "section count out of range", 0},
        {"face id beyond 32 bits", head + "FACE_ID 2147483648\n", "FACE_ID out of range", 0},
        {"missing coordinate", head + "POINTS 1\n1 2\n", "bad coordinates", 0},
        {"non-numeric coordinate", head + "POINTS 1\n1 2 z\n", "bad coordinates", 0},
        {"non-finite coordinate", head + "NORMALS 1\n1 nan 0\n", "bad coordinates", 0},
        {"triangle names unread point", head + "TRIANGLES_VECT 1\n0,1,3,1\n",
         "triangle names a point not read", 0},
        {"short triangle", head + "TRIANGLES_VECT 1\n0,1\n", "bad triangle line", 0},
        {"tree names unread triangle", head + "TRIANGLES_TREE 2\n0 0 0 1 1 0 0\n0 0 0 1 1 0 1\n",
         "tree entry names a triangle not read", 1},
        {"tree names a live triangle twice",
         head + "TRIANGLES_TREE 2\n0 0 0 1 1 0 0\n0 0 0 1 1 0 0\n",
         "tree entry names a live triangle again", 1},
        {"tree line short", head + "TRIANGLES_TREE 1\n0 0 0 1 1 0\n", "bad tree line", 0},
        {"tree box apart from its triangle", head + "TRIANGLES_TREE 1\n5 5 5 6 6 6 0\n",
         "box misses its triangle", 0},
        {"tree box infinite", head + "TRIANGLES_TREE 1\n0 0 0 inf 1 0 0\n", "bad tree line", 0},
        {"normal map names unread normal", head + "NORMALMAP 1\n0,0\n",
         "normal map names a point or normal", 0},
        {"negative point index", head + "SINGULARITIES 1\n-1\n", "index names a point not read", 0},
        {"edge names unread point", head + "BREP_EDGES 1\n0,7\n", "edge names a point not read", 0},
        {"edge without comma", head + "BREP_EDGES 1\n0 1\n", "bad edge line", 0},
        {"input ends inside section", head + "TRIANGLES_TREE 1\n", "input ends inside section", 0},
        {"huge count, nothing follows", head + "POINTS 9223372036854775807\n",
         "input ends inside section", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FaceMesh fm;
        std::string err;
        read_text(fm, c.text, &err);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_NE(err.find("Serialization import failed.\n"), std::string::npos);
        // Unlike a complete read, a stopped one leaves the boundary sets out of date, so a caller
        // has to run boundary_edges_update before using them.
        EXPECT_TRUE(fm.boundary_edges_stale);
        EXPECT_EQ(fm.triangles_tree.size(), c.live);
        // What was read is usable: the live triangles can be removed again
        boundary_edges_update(fm);
        // The loop also passes records that never reached the tree, so tri_remove has to accept
        // those. It must not change triangles_vect either, since the loop is walking it.
        for (const MeshTriangle &t : fm.triangles_vect) fm.tri_remove(t);
        EXPECT_TRUE(fm.triangles_tree.empty());
    }

    // A count below 1 reads no lines; an empty last section ends a complete read
    FaceMesh fm;
    std::string err;
    read_text(fm, "V2\nPOINTS -4\nSINGULARITIES 0\n", &err);
    EXPECT_EQ(err, "");
    EXPECT_FALSE(fm.boundary_edges_stale);
}

}  // namespace

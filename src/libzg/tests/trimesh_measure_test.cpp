// Mesh area, volume, box, compaction, comparison and hashing.
#include <gtest/gtest.h>
#include <zg/trimesh.h>
#include <zu/malloc.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "trimesh_test_fixtures.h"

TEST(TrimeshMeasure, AreaAndVolumeKnownAnswers) {
    TestMesh cube = unit_cube();
    TestMesh inward = cube;
    inward.reverse_all();
    TestMesh tri{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}};
    struct Case {
        const char *name;
        TestMesh m;
        fastf_t area, volume;
    };
    const Case cases[] = {
        {"right triangle", tri, 0.5, 0.0},
        {"unit cube", cube, 6.0, 1.0},
        {"inward unit cube", inward, 6.0, 1.0},
        {"tetrahedron", tetrahedron(), 1.5 + std::sqrt(3.0) / 2, 1.0 / 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        size_t nf = (size_t)c.m.num_faces(), np = (size_t)c.m.num_pts();
        EXPECT_NEAR(zg_trimesh_area(c.m.faces.data(), nf, c.m.points(), np), c.area, 1e-12);
        EXPECT_NEAR(zg_trimesh_volume(c.m.faces.data(), nf, c.m.points(), np), c.volume, 1e-12);
    }
}

TEST(TrimeshMeasure, BadInput) {
    TestMesh m = tetrahedron();
    EXPECT_EQ(zg_trimesh_area(m.faces.data(), 4, m.points(), 0), 0.0);
    EXPECT_EQ(zg_trimesh_area(m.faces.data(), 4, nullptr, 4), -1.0);
    EXPECT_EQ(zg_trimesh_volume(nullptr, 4, m.points(), 4), -1.0);
    // An index past the points is refused instead of read.
    m.faces[7] = 9;
    EXPECT_EQ(zg_trimesh_area(m.faces.data(), 4, m.points(), 4), -1.0);
    EXPECT_EQ(zg_trimesh_volume(m.faces.data(), 4, m.points(), 4), -1.0);
    point_t lo, hi;
    EXPECT_EQ(zg_trimesh_aabb(lo, hi, m.faces.data(), 4, m.points(), 4), -1);
    EXPECT_EQ(lo[0], std::numeric_limits<fastf_t>::infinity());
    EXPECT_EQ(hi[2], -std::numeric_limits<fastf_t>::infinity());
    EXPECT_EQ(zg_trimesh_hash(m.faces.data(), 4, m.points(), 4, 0.0005), 0u);
    EXPECT_EQ(
        zg_trimesh_diff(m.faces.data(), 4, m.points(), 4, m.faces.data(), 4, m.points(), 4, 0.1),
        1);
    int *of = nullptr;
    point_t *op = nullptr;
    int nop = 0;
    m.faces[7] = -2;
    EXPECT_EQ(zg_trimesh_3d_gc(&of, &op, &nop, m.faces.data(), 4, m.points()), -1);
    EXPECT_EQ(of, nullptr);
}

TEST(TrimeshMeasure, BoxOfUsedVerticesOnly) {
    // Vertex 3 is unused and far away; all used vertices have z = 0.
    TestMesh m{{0, 0, 0, 2, 0, 0, 0, 3, 0, 100, 100, 100}, {0, 1, 2}};
    point_t lo, hi;
    ASSERT_EQ(zg_trimesh_aabb(lo, hi, m.faces.data(), 1, m.points(), 4), 0);
    EXPECT_EQ(lo[0], 0.0);
    EXPECT_EQ(hi[0], 2.0);
    EXPECT_EQ(hi[1], 3.0);
    EXPECT_EQ(lo[2], -1e-77);
    EXPECT_EQ(hi[2], 1e-77);
    EXPECT_EQ(zg_trimesh_aabb(nullptr, hi, m.faces.data(), 1, m.points(), 4), -1);
}

TEST(TrimeshMeasure, CompactionDropsUnusedVertices) {
    // Vertex 0 is unused; the others shift down by one.
    TestMesh m{{9, 9, 9, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 3, 2, 1, 2, 4, 2, 2, 3}};
    int *of = nullptr;
    point_t *op = nullptr;
    int nop = 0;
    ASSERT_EQ(zg_trimesh_3d_gc(&of, &op, &nop, m.faces.data(), 3, m.points()), 3);
    EXPECT_EQ(nop, 4);
    const int want[] = {0, 2, 1, 0, 1, 3, 1, 1, 2};  // the degenerate face is kept
    for (int i = 0; i < 9; i++) EXPECT_EQ(of[i], want[i]) << i;
    EXPECT_EQ(op[3][2], 1.0);
    EXPECT_EQ(op[0][0], 0.0);
    zu_free(of, "new faces array");
    zu_free(op, "new points array");
    EXPECT_EQ(zg_trimesh_3d_gc(&of, &op, &nop, m.faces.data(), 0, m.points()), -1);
}

TEST(TrimeshMeasure, DiffAndHashIgnoreVertexStorageOrder) {
    TestMesh a = tetrahedron();
    // The same tetrahedron with its vertices stored in reverse order and faces renumbered.
    TestMesh b;
    for (int v = 3; v >= 0; v--)
        b.pts.insert(b.pts.end(), {a.pts[3 * v], a.pts[3 * v + 1], a.pts[3 * v + 2]});
    for (int i : a.faces) b.faces.push_back(3 - i);
    // A copy whose faces start at another corner: (b, c, a) for (a, b, c).
    TestMesh rot = a;
    for (int f = 0; f < 4; f++)
        std::rotate(&rot.faces[3 * f], &rot.faces[3 * f + 1], &rot.faces[3 * f + 3]);
    TestMesh rev = a;
    rev.reverse_face(0);
    TestMesh permuted = a;
    std::swap_ranges(&permuted.faces[0], &permuted.faces[3], &permuted.faces[3]);
    TestMesh moved = a;
    moved.pts[3] = 1.5;  // vertex 1 x from 1.0 to 1.5
    struct Case {
        const char *name;
        const TestMesh &other;
        fastf_t tol;
        int diff;
        int same_hash;  // 1 same, 0 different, -1 not compared
    };
    const Case cases[] = {
        {"vertex storage order", b, 1e-6, 0, 1},
        // The hash picks its start corner by a local rule, so only the comparison ignores rotation.
        {"rotated face corners", rot, 1e-6, 0, -1},
        {"reversed face", rev, 1e-6, 1, 0},
        {"permuted faces", permuted, 1e-6, 1, 0},
        {"point moved by exactly tol", moved, 0.5, 1, 0},
        {"point moved within tol", moved, 0.51, 0, 0},
    };
    uint64_t ha = zg_trimesh_hash(a.faces.data(), 4, a.points(), 4, 1e-6);
    EXPECT_NE(ha, 0u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zg_trimesh_diff(a.faces.data(), 4, a.points(), 4, c.other.faces.data(), 4,
                                  c.other.points(), 4, c.tol),
                  c.diff);
        uint64_t hb = zg_trimesh_hash(c.other.faces.data(), 4, c.other.points(), 4, 1e-6);
        if (c.same_hash >= 0) {
            EXPECT_EQ(ha == hb ? 1 : 0, c.same_hash);
        }
    }
    EXPECT_EQ(
        zg_trimesh_diff(a.faces.data(), 4, a.points(), 4, a.faces.data(), 3, a.points(), 4, 1), 1);
}

TEST(TrimeshMeasure, HashSnapsToTolerance) {
    TestMesh a{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}};
    TestMesh b = a;
    b.pts[2] = -0.0004;  // fed as 0.0 with tol 0.0005
    b.pts[4] = 0.00002;  // rounds to four decimals
    struct Case {
        const char *name;
        fastf_t tol;
        bool same;
    };
    const Case cases[] = {
        {"tol 0.0005 snaps both", 0.0005, true},
        {"tol 1e-6 keeps them", 1e-6, false},
        {"tol 0 does not snap", 0.0, false},
        {"negative tol does not snap", -1.0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t ha = zg_trimesh_hash(a.faces.data(), 1, a.points(), 3, c.tol);
        uint64_t hb = zg_trimesh_hash(b.faces.data(), 1, b.points(), 3, c.tol);
        EXPECT_EQ(ha == hb, c.same);
    }
    // Without faces only the points are hashed; a point list differs from an empty one.
    EXPECT_NE(zg_trimesh_hash(a.faces.data(), 0, a.points(), 3, 0.0005), 0u);
    EXPECT_EQ(zg_trimesh_hash(a.faces.data(), 1, a.points(), 0, 0.0005), 0u);
}

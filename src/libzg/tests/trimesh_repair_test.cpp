// Mesh repair: hole limits, small pieces, welding and orientation of the result.
#include <gtest/gtest.h>
#include <zg/trimesh.h>
#include <zu/malloc.h>

#include "trimesh_test_fixtures.h"

namespace {

// The mesh stays empty unless result is 0, so a test must check result before it reads m.
struct Repaired {
    int result = 0;
    TestMesh m;
};

// Runs the repair and copies its output into a TestMesh, so the tests never own the returned
// arrays. For any non-zero result it checks instead that both pointers are null and both counts
// are zero.
Repaired repair(const TestMesh &in, const zg_repair_settings *s) {
    Repaired r;
    int *of = nullptr;
    point_t *op = nullptr;
    // Starting at -1 makes the zero checks below meaningful: they pass only if the failing call
    // itself wrote the counts.
    int nf = -1, np = -1;
    r.result = zg_trimesh_repair(&of, &nf, &op, &np, in.faces.data(), in.num_faces(), in.points(),
                                 in.num_pts(), s);
    if (r.result == 0) {
        r.m.faces.assign(of, of + 3 * nf);
        // The points lie back to back, so np points are read as one flat run of 3 * np numbers.
        r.m.pts.assign(&op[0][0], &op[0][0] + 3 * np);
        zu_free(of, "zg_trimesh_repair faces");
        zu_free(op, "zg_trimesh_repair verts");
    } else {
        EXPECT_EQ(of, nullptr);
        EXPECT_EQ(op, nullptr);
        EXPECT_EQ(nf, 0);
        EXPECT_EQ(np, 0);
    }
    return r;
}

int solid2(const TestMesh &m) {
    return zg_trimesh_solid2(m.num_pts(), m.num_faces(), m.pts.data(), m.faces.data(), nullptr);
}

}  // namespace

// The open cube lacks one unit square: its hole has area 1 against a remaining surface of 5, which
// is 20 percent. A limit of 25 fills it with two triangles (10 + 2 = 12 faces), while a limit of
// exactly 20 does not. A non-zero absolute limit decides on its own: 0.5 blocks the fill even
// beside 25 percent.
TEST(TrimeshRepair, OpenCubeHoleLimits) {
    TestMesh inward = open_cube();
    inward.reverse_all();
    struct Case {
        const char *name;
        TestMesh in;
        zg_repair_settings settings;
        bool use_defaults;
        int faces;
        bool closed;
    };
    const Case cases[] = {
        {"25 percent fills", open_cube(), {0.0, 25.0}, false, 12, true},
        {"20 percent is not strictly above the hole", open_cube(), {0.0, 20.0}, false, 10, false},
        {"default 5 percent", open_cube(), {}, true, 10, false},
        {"absolute limit 0.5", open_cube(), {0.5, 25.0}, false, 10, false},
        {"absolute limit 1.5", open_cube(), {1.5, 0.0}, false, 12, true},
        {"no limits fill everything", open_cube(), {0.0, 0.0}, false, 12, true},
        {"inward open cube", inward, {0.0, 25.0}, false, 12, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A null pointer selects the defaults. Passing the zeroed settings of that row would mean
        // no limits at all and would fill the hole.
        Repaired r = repair(c.in, c.use_defaults ? nullptr : &c.settings);
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r.m.num_faces(), c.faces);
        EXPECT_EQ(r.m.num_pts(), 8);
        EXPECT_EQ(solid2(r.m) == 0, c.closed);
        if (c.closed) {
            // This volume is 1 for an inward cube too, so it shows that the shape is right but not
            // which way the faces point.
            EXPECT_NEAR(zg_trimesh_volume(r.m.faces.data(), 12, r.m.points(), 8), 1.0, 1e-12);
        }
    }
}

TEST(TrimeshRepair, SolidInputAndBadInput) {
    TestMesh tet = tetrahedron();
    // Result 1 means the input is already solid; no copy is handed out.
    EXPECT_EQ(repair(tet, nullptr).result, 1);
    TestMesh bad = tet;
    bad.faces[4] = 17;
    EXPECT_EQ(repair(bad, nullptr).result, -1);
    int *of = nullptr;
    point_t *op = nullptr;
    int nf = 0, np = 0;
    EXPECT_EQ(zg_trimesh_repair(&of, &nf, &op, &np, tet.faces.data(), 0, tet.points(), 4, nullptr),
              -1);
    EXPECT_EQ(
        zg_trimesh_repair(nullptr, &nf, &op, &np, tet.faces.data(), 4, tet.points(), 4, nullptr),
        -1);
    // Only degenerate faces: nothing survives the clean-up.
    TestMesh flat{{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 1, 2, 2, 3, 1, 1, 3, 0, 3, 3}};
    EXPECT_EQ(repair(flat, nullptr).result, -1);
}

TEST(TrimeshRepair, DropsSmallPiecesWeldsAndFixesOrientation) {
    // A closed cube with one face reversed, a duplicated corner 1e-12 away, a duplicate face and a
    // tiny separate triangle.
    TestMesh m = unit_cube();
    m.reverse_face(4);
    m.pts.insert(m.pts.end(), {1.0 + 1e-12, 1.0, 1.0});  // vertex 8, a copy of vertex 7
    // Only the first corner that uses vertex 7 moves to vertex 8. The other faces keep 7, so the
    // surface is cracked there until the two points are welded.
    for (int &v : m.faces)
        if (v == 7) {
            v = 8;
            break;
        }
    m.pts.insert(m.pts.end(), {5, 5, 5, 5.1, 5, 5, 5, 5.1, 5});  // vertices 9-11
    m.faces.insert(m.faces.end(), {9, 10, 11});
    // Appended after the edits above, so it repeats the current indices of face 0 exactly.
    m.faces.insert(m.faces.end(), {m.faces[0], m.faces[1], m.faces[2]});
    ASSERT_NE(solid2(m), 0);
    Repaired r = repair(m, nullptr);
    ASSERT_EQ(r.result, 0);
    // The input has 12 + 1 + 1 = 14 faces and 8 + 1 + 3 = 12 points; the extras must all be gone.
    EXPECT_EQ(r.m.num_faces(), 12);
    EXPECT_EQ(r.m.num_pts(), 8);
    EXPECT_EQ(solid2(r.m), 0);
    EXPECT_NEAR(zg_trimesh_volume(r.m.faces.data(), 12, r.m.points(), 8), 1.0, 1e-9);
    // Every output face is outward: the signed volume is positive.
    fastf_t signed_vol = 0;
    for (int f = 0; f < 12; f++) {
        const fastf_t *a = r.m.points()[r.m.faces[3 * f]], *b = r.m.points()[r.m.faces[3 * f + 1]],
                      *c = r.m.points()[r.m.faces[3 * f + 2]];
        // Adds a . (b x c), six times the signed volume of the tetrahedron from the origin to the
        // face. An outward unit cube sums to about 6, an inward one to about -6.
        signed_vol += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                      a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    EXPECT_GT(signed_vol, 0.0);
}

TEST(TrimeshRepair, TriangularHoleAndBowTie) {
    // A tetrahedron missing one face: one triangular hole.
    TestMesh open_tet = tetrahedron();
    open_tet.faces.resize(9);
    zg_repair_settings all = {0.0, 0.0};
    Repaired r = repair(open_tet, &all);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.m.num_faces(), 4);
    EXPECT_EQ(solid2(r.m), 0);

    // Two tetrahedra sharing one vertex, the second missing a face: the hole is filled and the
    // shared vertex is split in two.
    TestMesh bow = tetrahedron();
    bow.pts.insert(bow.pts.end(), {-1, 0, 0, 0, -1, 0, 0, 0, -1});  // 4, 5, 6 mirror 1, 2, 3
    // The missing face is 0-5-6, so the hole touches the shared vertex. The result has 4 + 3 + 1 =
    // 8 faces, and splitting vertex 0 turns 7 points into 8.
    bow.faces.insert(bow.faces.end(), {0, 4, 5, 0, 6, 4, 4, 6, 5});
    Repaired b = repair(bow, &all);
    ASSERT_EQ(b.result, 0);
    EXPECT_EQ(b.m.num_faces(), 8);
    EXPECT_EQ(b.m.num_pts(), 8);
    EXPECT_EQ(solid2(b.m), 0);
}

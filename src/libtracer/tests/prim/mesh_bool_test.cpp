// The mesh-boolean library: solids from meshes and their status, vertex merging, spheres, the lazy
// union, the exact booleans, the cut by a plane, the measures and the OBJ export.

#include <tracer/mesh_bool.h>

#include "../../../../tests/support/scratch_registry.h"
#include "mesh_bool_shapes.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <unistd.h>

#include <set>
#include <stdexcept>
#include <vector>

using zarvik::mesh_bool::Error;
using zarvik::mesh_bool::Manifold;
using zarvik::mesh_bool::MeshGL;
using zarvik::mesh_bool::MeshGL64;

namespace {

// Every triangle with its own three corners.
template <class Mesh>
Mesh soup(const Mesh &m) {
    // Corners are written out in triVerts order, so corner i gets index i and the new index list
    // simply counts up. A box of 12 triangles becomes 36 vertices with no edge in common.
    // Positions are read with a stride of 3, so m must carry exactly three properties per vertex.
    Mesh s;
    s.numProp = 3;
    for (size_t i = 0; i < m.triVerts.size(); i++) {
        for (int c = 0; c < 3; c++) s.vertProperties.push_back(m.vertProperties[3 * m.triVerts[i] + c]);
        s.triVerts.push_back(i);
    }
    return s;
}

// The tetrahedron with corners o, o + (s,0,0), o + (0,s,0), o + (0,0,s), outward.
MeshGL64 tetra(const std::array<double, 3> &o, double s) {
    MeshGL64 m;
    // A negative s mirrors the corners through o on all three axes, which reverses the
    // orientation: the triangles below then face inward, and the caller has to swap two corners of
    // each to turn them out again.
    m.vertProperties = {o[0], o[1], o[2], o[0] + s, o[1], o[2],
                        o[0], o[1] + s, o[2], o[0], o[1], o[2] + s};
    // For positive s the first triangle goes o, y corner, x corner, and (0,s,0) x (s,0,0) points
    // along -z, away from the solid.
    m.triVerts = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    return m;
}

}  // namespace

TEST(MeshBoolSphere, EightSegmentsIsTheOnceSubdividedOctahedron) {
    const Manifold s = Manifold::Sphere(2.5, 8);
    ASSERT_EQ(s.Status(), Error::NoError);
    const MeshGL64 m = s.GetMeshGL64();
    // An octahedron has 6 vertices, 12 edges and 8 faces. One subdivision adds a vertex per edge,
    // 6 + 12 = 18, and splits each face in four, 8 * 4 = 32.
    EXPECT_EQ(m.NumVert(), 18u);
    EXPECT_EQ(m.NumTri(), 32u);
    size_t equator = 0;
    for (size_t v = 0; v < m.NumVert(); v++) {
        const double *p = &m.vertProperties[3 * v];
        EXPECT_NEAR(sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 2.5, 1e-12);
        // The comparison is exact on purpose: equator vertices must have z equal to 0, not merely
        // close to it. Four octahedron corners and the four midpoints between them make the 8
        // expected below.
        equator += p[2] == 0.0;
    }
    EXPECT_EQ(equator, 8u);
    EXPECT_GT(s.Volume(), 0.0);
    // With its vertices on the sphere, the polyhedron is inscribed and must hold less than the
    // ball of the same radius.
    EXPECT_LT(s.Volume(), 4.0 / 3.0 * M_PI * 2.5 * 2.5 * 2.5);
    // A radius of zero yields a mesh without triangles, and a negative one is not reported as an
    // error either.
    EXPECT_EQ(Manifold::Sphere(0.0, 8).GetMeshGL64().NumTri(), 0u);
    EXPECT_EQ(Manifold::Sphere(-1.0, 8).Status(), Error::NoError);
}

TEST(MeshBoolMerge, JoinsOpenEdgeVerticesByPosition) {
    MeshGL64 shared = box({0, 0, 0}, {10, 10, 10});
    // The box already shares its corners, so there is no open edge to join and Merge reports that
    // it changed nothing.
    EXPECT_FALSE(shared.Merge());

    MeshGL64 s = soup(shared);
    EXPECT_EQ(Manifold(s).Status(), Error::NotManifold);
    EXPECT_TRUE(s.Merge());
    const Manifold m(s);
    ASSERT_EQ(m.Status(), Error::NoError);
    // The 36 separate corners come down to the 8 of the box.
    EXPECT_EQ(m.GetMeshGL64().NumVert(), 8u);
    EXPECT_NEAR(m.Volume(), 1000.0, 1e-9);

    // Positions 1e-9 apart are one vertex only within a tolerance.
    MeshGL64 nudged = soup(shared);
    // Only the x of the first triangle's first corner moves. The other corners at that position
    // stay put, so an exact match leaves this one unjoined and the edges around it open.
    nudged.vertProperties[0] += 1e-9;
    MeshGL64 exact = nudged;
    exact.Merge();
    EXPECT_EQ(Manifold(exact).Status(), Error::NotManifold);
    // The tolerance is a thousand times the shift, so the moved corner now joins the others at its
    // position.
    nudged.tolerance = 1e-6;
    EXPECT_TRUE(nudged.Merge());
    EXPECT_EQ(Manifold(nudged).Status(), Error::NoError);

    MeshGL single;  // the single-precision form merges the same way
    // This relies on s still listing its 36 positions in corner order after Merge, since the
    // indices 0 to 35 are assigned afresh. The coordinates 0 and 10 are exact in float, so equal
    // corners stay equal.
    for (double x : s.vertProperties) single.vertProperties.push_back((float)x);
    for (size_t i = 0; i < 36; i++) single.triVerts.push_back((uint32_t)i);
    EXPECT_TRUE(single.Merge());
    EXPECT_EQ(Manifold(single).Status(), Error::NoError);
}

TEST(MeshBoolStatus, OnlyClosedOrientedManifoldsWithoutCrossingsPass) {
    struct Case {
        const char *name;
        MeshGL64 mesh;
        Error want;
    };
    std::vector<Case> cases;
    cases.push_back({"cube", box({0, 0, 0}, {1, 1, 1}), Error::NoError});
    {
        MeshGL64 m = box({0, 0, 0}, {1, 1, 1});
        // Going from 36 indices to 30 drops the last two triangles, which are the whole x = 1
        // face, and leaves a square hole.
        m.triVerts.resize(30);
        cases.push_back({"open", m, Error::NotManifold});
    }
    {
        MeshGL64 m = box({0, 0, 0}, {1, 1, 1});
        // Swapping two corners reverses the first triangle, so it runs along its edges in the same
        // direction as its neighbours instead of the opposite one.
        std::swap(m.triVerts[1], m.triVerts[2]);
        cases.push_back({"one face turned", m, Error::NotManifold});
    }
    {
        // Two tetrahedra sharing only one corner index: pinched.
        MeshGL64 a = tetra({0, 0, 0}, 1), b = tetra({0, 0, 0}, -1);
        // The negative size left b facing inward; this turns its triangles outward, so that
        // orientation is not what gets the mesh rejected.
        for (size_t i = 0; i < b.triVerts.size(); i += 3) std::swap(b.triVerts[i + 1], b.triVerts[i + 2]);
        for (int c = 3; c < 12; c++) a.vertProperties.push_back(b.vertProperties[c]);
        // Corner 0 of b is the origin, which a already has, so only b's corners 1 to 3 were
        // appended, as 4 to 6. Each edge still has two triangles; the fault lies solely in vertex
        // 0, where two separate fans meet.
        for (uint64_t v : b.triVerts) a.triVerts.push_back(v == 0 ? 0 : v + 3);
        cases.push_back({"pinched", a, Error::NotManifold});
    }
    {
        MeshGL64 m = box({0, 0, 0}, {1, 1, 1});
        // The box has vertices 0 to 7, so 8 is the first index past the end.
        m.triVerts[5] = 8;
        cases.push_back({"index out of range", m, Error::VertexOutOfBounds});
    }
    {
        MeshGL64 m = box({0, 0, 0}, {1, 1, 1});
        m.vertProperties[4] = NAN;
        cases.push_back({"not a number", m, Error::NonFiniteVertex});
    }
    {
        MeshGL64 m = box({0, 0, 0}, {1, 1, 1});
        // The 24 values still divide evenly by 2, so the length is consistent and the missing
        // third coordinate is what must be reported.
        m.numProp = 2;
        cases.push_back({"two properties", m, Error::MissingPositionProperties});
    }
    {
        MeshGL64 m = box({0, 0, 0}, {1, 1, 1});
        // That leaves 23 values, which is not a whole number of three-value vertices.
        m.vertProperties.pop_back();
        cases.push_back({"short properties", m, Error::PropertiesWrongLength});
    }
    {
        // A corner moved onto the opposite edge's line flattens two triangles.
        MeshGL64 m = tetra({0, 0, 0}, 1);
        // Vertex 3 lands on the midpoint of the edge from (1,0,0) to (0,1,0), so triangle 1, 2, 3
        // has its corners on one line. The indices are untouched and still describe a closed
        // surface.
        m.vertProperties[9] = 0.5, m.vertProperties[10] = 0.5, m.vertProperties[11] = 0;
        cases.push_back({"flat", m, Error::DegenerateTriangle});
    }
    {
        // Two interpenetrating cubes in one mesh.
        MeshGL64 a = box({0, 0, 0}, {2, 2, 2}), b = box({1.1, 0.7, 1.3}, {3, 3, 3});
        a.vertProperties.insert(a.vertProperties.end(), b.vertProperties.begin(), b.vertProperties.end());
        // Each cube is closed and outward by itself and they share no vertices, so only a test of
        // the geometry can reject the pair.
        for (uint64_t v : b.triVerts) a.triVerts.push_back(v + 8);
        cases.push_back({"crossing", a, Error::SelfIntersection});
    }
    {
        // A box with one top corner pushed down through its bottom.
        MeshGL64 m = box({0, 0, 0}, {1, 1, 1});
        // Vertex 7 is the corner (1,1,1). It moves to z = -1 beneath the bottom face, so the
        // triangles around it pass through z = 0 while the connectivity stays that of a valid box.
        m.vertProperties[3 * 7] = 0.8, m.vertProperties[3 * 7 + 1] = 0.7, m.vertProperties[3 * 7 + 2] = -1;
        cases.push_back({"folded", m, Error::SelfIntersection});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Manifold m(c.mesh);
        EXPECT_EQ(m.Status(), c.want);
        // The full check has to name the same error as the status, for the rejected meshes as well
        // as for the cube.
        EXPECT_EQ(m.FullCheck(), c.want);
    }
}

TEST(MeshBoolUnion, OverlappingTouchingAndApartOperands) {
    struct Case {
        const char *name;
        std::array<double, 3> lo, hi;
        double volume;
    };
    const Case cases[] = {
        {"overlapping", {5, 5, 5}, {15, 15, 15}, 2000.0 - 125.0},
        {"sharing a face", {10, 0, 0}, {20, 10, 10}, 2000.0},
        {"apart", {20, 0, 0}, {30, 10, 10}, 2000.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Manifold acc(box({0, 0, 0}, {10, 10, 10}));
        acc += Manifold(box(c.lo, c.hi));
        ASSERT_EQ(acc.Status(), Error::NoError);
        EXPECT_NEAR(acc.Volume(), c.volume, 1e-6);
        const MeshGL m = acc.GetMeshGL();
        // The corners here are small whole numbers, which single precision holds exactly, so the
        // round trip must give a valid solid again.
        EXPECT_EQ(Manifold(m).Status(), Error::NoError);
    }
}

TEST(MeshBoolUnion, ManyOperandsAndTranslation) {
    // Eight spheres along a line, each overlapping the next, and one far away.
    Manifold acc;
    // The default-constructed Manifold is the empty starting operand. Centres lie 1.5 apart, less
    // than the diameter of 2.
    for (int i = 0; i < 8; i++) acc += Manifold::Sphere(1.0, 8).Translate({1.5 * i, 0, 0});
    acc += Manifold::Sphere(1.0, 8).Translate({100, 0, 0});
    ASSERT_EQ(acc.Status(), Error::NoError);
    const double one = Manifold::Sphere(1.0, 8).Volume();
    // These bounds are deliberately loose. Nine spheres apart would hold 9 volumes and the
    // overlaps take some away, while the far sphere and the chain's first and last already exceed
    // 2.
    EXPECT_GT(acc.Volume(), 2.0 * one);
    EXPECT_LT(acc.Volume(), 9.0 * one);
    const Manifold moved = acc.Translate({0, 0, 7});
    EXPECT_NEAR(moved.Volume(), acc.Volume(), 1e-9);
}

// No tolerance decides the union: a tetrahedron 1e-5 across poking half out of a face keeps
// its tip, and the box keeps its corners.
TEST(MeshBoolUnion, OperandFinerThanAnyToleranceUnitesExactly) {
    const double s = 1e-5;
    Manifold acc(box({0, 0, 0}, {10, 10, 10}));
    acc += Manifold(tetra({10 - s / 2, 5, 5}, s));
    Error status = Error::NoError;
    // The union is lazy, so the work may only happen when the status is asked for; that is why the
    // exception check wraps this call and not the += above.
    ASSERT_NO_THROW(status = acc.Status());
    ASSERT_EQ(status, Error::NoError);
    const MeshGL64 m = acc.GetMeshGL64();
    bool tip = false, corner = false;
    for (size_t v = 0; v < m.NumVert(); v++) {
        const double *p = &m.vertProperties[3 * v];
        // The expected x repeats the arithmetic in tetra, (10 - s / 2) + s, because 10 + s / 2
        // could round to a different double and the comparison is exact.
        tip = tip || (p[0] == (10 - s / 2) + s && p[1] == 5 && p[2] == 5);
        corner = corner || (p[0] == 10 && p[1] == 10 && p[2] == 10);
    }
    EXPECT_TRUE(tip);
    EXPECT_TRUE(corner);
    EXPECT_GT(acc.Volume(), 1000.0);
}

// ---- The exact booleans ----

namespace {

using zarvik::mesh_bool::OpType;

// Volumes of a + b, a - b and a ^ b, and that each result is a valid closed solid.
void expect_booleans(const Manifold &a, const Manifold &b, double add, double sub, double isect, double tol) {
    // The three arrays run in parallel: entry i of each belongs to the same operation, so they
    // must be reordered together.
    const OpType ops[] = {OpType::Add, OpType::Subtract, OpType::Intersect};
    const double want[] = {add, sub, isect};
    const char *names[] = {"add", "subtract", "intersect"};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(names[i]);
        const Manifold r = a.Boolean(b, ops[i]);
        // A failure here returns from this helper alone: the remaining operations are skipped, but
        // the calling test goes on to its next case.
        ASSERT_EQ(r.Status(), Error::NoError);
        EXPECT_NEAR(r.Volume(), want[i], tol);
        // The result passes the full check, and the mesh handed back makes the same valid solid.
        EXPECT_EQ(r.FullCheck(), Error::NoError);
        EXPECT_EQ(Manifold(r.GetMeshGL64()).Status(), Error::NoError);
    }
}

}  // namespace

TEST(MeshBoolBoolean, BoxesInEveryContact) {
    struct Case {
        const char *name;
        std::array<double, 3> lo, hi;  // the second box; the first is [0, 10]^3
        double add, sub, isect;
    };
    // The second box of the crossing case measures 14.5 - 4 = 10.5 by 13.25 - 3 = 10.25 by 12.125
    // - 2 = 10.125. It overlaps the first over 10 - 4, 10 - 3 and 10 - 2, giving 6 * 7 * 8 = 336.
    const double b1 = 10.5 * 10.25 * 10.125, i1 = 6.0 * 7.0 * 8.0;
    // The expected volumes follow from the overlap. For "flush with two faces, through" the second
    // box holds 5 * 5 * 20 = 500, of which 5 * 5 * 10 = 250 lies inside, so add is 1000 + 500 -
    // 250 = 1250 and subtract is 750. A result of volume 0 must still report NoError.
    const Case cases[] = {
        {"crossing", {4, 3, 2}, {14.5, 13.25, 12.125}, 1000 + b1 - i1, 1000 - i1, i1},
        {"corner inside", {5, 5, 5}, {15, 15, 15}, 1875, 875, 125},
        {"sharing a face", {10, 0, 0}, {20, 10, 10}, 2000, 1000, 0},
        {"sharing part of a face", {10, 2, 3}, {20, 7, 8}, 1250, 1000, 0},
        {"identical", {0, 0, 0}, {10, 10, 10}, 1000, 0, 1000},
        {"inside, touching two faces", {0, 0, 0}, {5, 5, 10}, 1000, 750, 250},
        {"nested", {1, 1, 1}, {3, 3, 3}, 1000, 992, 8},
        {"apart", {20, 0, 0}, {30, 10, 10}, 2000, 1000, 0},
        // Contacts of no area: the perturbed union joins such boxes through a neck of no width,
        // which comes out as the two boxes side by side.
        {"touching along an edge", {10, 10, 0}, {20, 20, 10}, 2000, 1000, 0},
        {"touching along part of an edge", {10, 10, 2}, {20, 20, 7}, 1500, 1000, 0},
        {"touching at a corner", {10, 10, 10}, {20, 20, 20}, 2000, 1000, 0},
        {"touching along an edge, longer", {10, 10, -5}, {15, 15, 15}, 1500, 1000, 0},
        // Flush with two faces of the first that meet at an edge.
        {"flush with two faces, through", {5, 5, -5}, {10, 10, 15}, 1250, 750, 250},
        {"flush with two faces, inside", {5, 5, 2}, {10, 10, 8}, 1000, 850, 150},
        {"sharing a face and an edge's half", {10, 0, 0}, {20, 10, 5}, 1500, 1000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expect_booleans(Manifold(box({0, 0, 0}, {10, 10, 10})), Manifold(box(c.lo, c.hi)), c.add, c.sub, c.isect,
                        1e-9);
    }
}

TEST(MeshBoolBoolean, SpheresHoldInclusionExclusionAndNesting) {
    const Manifold a = Manifold::Sphere(1.0, 32);
    const double va = a.Volume();
    struct Case {
        const char *name;
        std::array<double, 3> offset;
    };
    const Case cases[] = {{"offset", {0.5, 0.3, 0.2}}, {"far", {5, 0, 0}}, {"same", {0, 0, 0}}, {"near", {1.9, 0.1, 0}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Manifold b = a.Translate(c.offset);
        const Manifold u = a.Boolean(b, OpType::Add), d = a.Boolean(b, OpType::Subtract),
                       i = a.Boolean(b, OpType::Intersect);
        for (const Manifold *m : {&u, &d, &i}) ASSERT_EQ(m->Status(), Error::NoError);
        // No exact volume is written down for overlapping faceted spheres, so the results are
        // checked against each other: the union is both volumes less the part counted twice, and
        // the difference is a less that same part.
        EXPECT_NEAR(u.Volume(), 2 * va - i.Volume(), 1e-9);
        EXPECT_NEAR(d.Volume(), va - i.Volume(), 1e-9);
    }
    // A small sphere inside: the difference is a shell.
    const Manifold small = Manifold::Sphere(0.5, 16);
    expect_booleans(a, small, va, va - small.Volume(), small.Volume(), 1e-9);
}

TEST(MeshBoolBoolean, OperandsInErrorGiveTheirStatusAndEmptyOperands) {
    MeshGL64 open = box({0, 0, 0}, {1, 1, 1});
    open.triVerts.resize(30);
    const Manifold bad(open), good(box({0, 0, 0}, {1, 1, 1})), empty;
    // An operand's error must come through whether it stands on the left or the right, and
    // whichever operation is asked for.
    EXPECT_EQ(bad.Boolean(good, OpType::Add).Status(), Error::NotManifold);
    EXPECT_EQ(good.Boolean(bad, OpType::Intersect).Status(), Error::NotManifold);
    EXPECT_NEAR(good.Boolean(empty, OpType::Add).Volume(), 1.0, 1e-12);
    EXPECT_NEAR(good.Boolean(empty, OpType::Subtract).Volume(), 1.0, 1e-12);
    EXPECT_EQ(good.Boolean(empty, OpType::Intersect).GetMeshGL64().NumTri(), 0u);
    // Order matters with an empty operand: empty less a solid is empty, while the solid less empty
    // above is unchanged.
    EXPECT_EQ(empty.Boolean(good, OpType::Subtract).GetMeshGL64().NumTri(), 0u);
    EXPECT_NEAR(empty.Boolean(good, OpType::Add).Volume(), 1.0, 1e-12);
}

TEST(MeshBoolTrim, KeepsThePartOnTheNormalsSide) {
    const Manifold cube(box({0, 0, 0}, {10, 10, 10}));
    struct Case {
        const char *name;
        std::array<double, 3> normal;
        double offset, volume;
    };
    // A point p is kept where normal . p >= offset, with the normal taken at its given length:
    // (0,0,4) and 12 mean 4z >= 12, so 10 * 10 * 7 = 700 remains. The zero normal would satisfy 0
    // >= 0 everywhere, yet it is expected to keep nothing.
    const Case cases[] = {
        {"half along x", {1, 0, 0}, 5, 500},
        {"long normal", {0, 0, 4}, 12, 700},  // the plane z = 3
        {"flipped", {0, -1, 0}, -2, 200},     // y <= 2
        {"diagonal", {1, 1, 0}, 10, 500},
        {"all of it", {1, 0, 0}, -5, 1000},
        {"none of it", {1, 0, 0}, 15, 0},
        {"on a face", {1, 0, 0}, 0, 1000},
        {"zero normal", {0, 0, 0}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Manifold t = cube.TrimByPlane(c.normal, c.offset);
        ASSERT_EQ(t.Status(), Error::NoError);
        EXPECT_NEAR(t.Volume(), c.volume, 1e-9);
    }
}

TEST(MeshBoolMeasures, SurfaceAreaAndObjExport) {
    const Manifold cube(box({0, 0, 0}, {2, 3, 4}));
    EXPECT_NEAR(cube.SurfaceArea(), 2 * (6 + 8 + 12), 1e-12);
    // The cutter runs from y = -1 to 4, past both ends of the cube's 0 to 3, so it opens a 1 by 1
    // tunnel right through.
    const Manifold holed = cube.Boolean(Manifold(box({0.5, -1, 0.5}, {1.5, 4, 1.5})), OpType::Subtract);
    ASSERT_EQ(holed.Status(), Error::NoError);
    // The tunnel removes two 1 by 1 openings from the area of 52 and adds four walls of 1 by 3,
    // which makes 62.
    EXPECT_NEAR(holed.SurfaceArea(), 52 - 2 + 4 * 3, 1e-9);
    EXPECT_NEAR(holed.Volume(), 24 - 3, 1e-9);

    const std::string path = testing::TempDir() + "mesh_bool_holed_" + std::to_string(getpid()) + ".obj";
    // The path is registered before the file is written and dropped only after its removal, so it
    // stays registered if an ASSERT in between ends the test early.
    zarvik_test::ScratchRegistry::get().add(path);
    ASSERT_TRUE(holed.WriteOBJ(path));
    MeshGL64 read;
    FILE *fp = fopen(path.c_str(), "r");
    ASSERT_NE(fp, nullptr);
    char line[256];
    while (fgets(line, sizeof line, fp)) {
        double x, y, z;
        unsigned a, b, c;
        if (sscanf(line, "v %lf %lf %lf", &x, &y, &z) == 3) read.vertProperties.insert(read.vertProperties.end(), {x, y, z});
        // OBJ counts vertices from 1, hence the subtraction. The pattern takes only faces written
        // as three plain indices.
        if (sscanf(line, "f %u %u %u", &a, &b, &c) == 3) read.triVerts.insert(read.triVerts.end(), {a - 1u, b - 1u, c - 1u});
    }
    fclose(fp);
    remove(path.c_str());
    zarvik_test::ScratchRegistry::get().drop(path);
    const Manifold back(read);
    ASSERT_EQ(back.Status(), Error::NoError);
    EXPECT_NEAR(back.Volume(), holed.Volume(), 1e-12);
    EXPECT_FALSE(holed.WriteOBJ(testing::TempDir() + "no/such/folder/x.obj"));

    // The single-precision form reads the same solid.
    const MeshGL single = holed.GetMeshGL(-1);
    EXPECT_EQ(single.NumTri(), holed.GetMeshGL64(-1).NumTri());
    // The solid's coordinates, such as 0.5, 1.5 and 4, are exact in float, so narrowing them moves
    // no vertex.
    EXPECT_EQ(Manifold(single).Status(), Error::NoError);
}

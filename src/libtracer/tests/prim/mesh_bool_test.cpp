// The mesh-boolean layer: solids from meshes and their status, vertex merging, spheres, and the
// lazy union through the NMG boolean.

#include "../../prim/mesh_bool/mesh_bool.h"

#include <gtest/gtest.h>
#include <math.h>

#include <set>
#include <stdexcept>
#include <vector>

using zarvik::mesh_bool::Error;
using zarvik::mesh_bool::Manifold;
using zarvik::mesh_bool::MeshGL;
using zarvik::mesh_bool::MeshGL64;

namespace {

// The box [lo, hi] as twelve outward triangles over eight shared corners.
MeshGL64 box(const std::array<double, 3> &lo, const std::array<double, 3> &hi) {
    MeshGL64 m;
    for (int i = 0; i < 8; i++) {
        m.vertProperties.push_back(i & 1 ? hi[0] : lo[0]);
        m.vertProperties.push_back(i & 2 ? hi[1] : lo[1]);
        m.vertProperties.push_back(i & 4 ? hi[2] : lo[2]);
    }
    m.triVerts = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                  2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    return m;
}

// Every triangle with its own three corners.
template <class Mesh>
Mesh soup(const Mesh &m) {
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
    m.vertProperties = {o[0], o[1], o[2], o[0] + s, o[1], o[2],
                        o[0], o[1] + s, o[2], o[0], o[1], o[2] + s};
    m.triVerts = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    return m;
}

}  // namespace

TEST(MeshBoolSphere, EightSegmentsIsTheOnceSubdividedOctahedron) {
    const Manifold s = Manifold::Sphere(2.5, 8);
    ASSERT_EQ(s.Status(), Error::NoError);
    const MeshGL64 m = s.GetMeshGL64();
    EXPECT_EQ(m.NumVert(), 18u);
    EXPECT_EQ(m.NumTri(), 32u);
    size_t equator = 0;
    for (size_t v = 0; v < m.NumVert(); v++) {
        const double *p = &m.vertProperties[3 * v];
        EXPECT_NEAR(sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 2.5, 1e-12);
        equator += p[2] == 0.0;
    }
    EXPECT_EQ(equator, 8u);
    EXPECT_GT(s.Volume(), 0.0);
    EXPECT_LT(s.Volume(), 4.0 / 3.0 * M_PI * 2.5 * 2.5 * 2.5);
    EXPECT_EQ(Manifold::Sphere(0.0, 8).GetMeshGL64().NumTri(), 0u);
    EXPECT_EQ(Manifold::Sphere(-1.0, 8).Status(), Error::NoError);
}

TEST(MeshBoolMerge, JoinsOpenEdgeVerticesByPosition) {
    MeshGL64 shared = box({0, 0, 0}, {10, 10, 10});
    EXPECT_FALSE(shared.Merge());

    MeshGL64 s = soup(shared);
    EXPECT_EQ(Manifold(s).Status(), Error::NotManifold);
    EXPECT_TRUE(s.Merge());
    const Manifold m(s);
    ASSERT_EQ(m.Status(), Error::NoError);
    EXPECT_EQ(m.GetMeshGL64().NumVert(), 8u);
    EXPECT_NEAR(m.Volume(), 1000.0, 1e-9);

    // Positions 1e-9 apart are one vertex only within a tolerance.
    MeshGL64 nudged = soup(shared);
    nudged.vertProperties[0] += 1e-9;
    MeshGL64 exact = nudged;
    exact.Merge();
    EXPECT_EQ(Manifold(exact).Status(), Error::NotManifold);
    nudged.tolerance = 1e-6;
    EXPECT_TRUE(nudged.Merge());
    EXPECT_EQ(Manifold(nudged).Status(), Error::NoError);

    MeshGL single;  // the single-precision form merges the same way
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
        m.triVerts.resize(30);
        cases.push_back({"open", m, Error::NotManifold});
    }
    {
        MeshGL64 m = box({0, 0, 0}, {1, 1, 1});
        std::swap(m.triVerts[1], m.triVerts[2]);
        cases.push_back({"one face turned", m, Error::NotManifold});
    }
    {
        // Two tetrahedra sharing only one corner index: pinched.
        MeshGL64 a = tetra({0, 0, 0}, 1), b = tetra({0, 0, 0}, -1);
        for (size_t i = 0; i < b.triVerts.size(); i += 3) std::swap(b.triVerts[i + 1], b.triVerts[i + 2]);
        for (int c = 3; c < 12; c++) a.vertProperties.push_back(b.vertProperties[c]);
        for (uint64_t v : b.triVerts) a.triVerts.push_back(v == 0 ? 0 : v + 3);
        cases.push_back({"pinched", a, Error::NotManifold});
    }
    {
        MeshGL64 m = box({0, 0, 0}, {1, 1, 1});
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
        m.numProp = 2;
        cases.push_back({"two properties", m, Error::MissingPositionProperties});
    }
    {
        MeshGL64 m = box({0, 0, 0}, {1, 1, 1});
        m.vertProperties.pop_back();
        cases.push_back({"short properties", m, Error::PropertiesWrongLength});
    }
    {
        // A corner moved onto the opposite edge's line flattens two triangles.
        MeshGL64 m = tetra({0, 0, 0}, 1);
        m.vertProperties[9] = 0.5, m.vertProperties[10] = 0.5, m.vertProperties[11] = 0;
        cases.push_back({"flat", m, Error::DegenerateTriangle});
    }
    {
        // Two interpenetrating cubes in one mesh.
        MeshGL64 a = box({0, 0, 0}, {2, 2, 2}), b = box({1.1, 0.7, 1.3}, {3, 3, 3});
        a.vertProperties.insert(a.vertProperties.end(), b.vertProperties.begin(), b.vertProperties.end());
        for (uint64_t v : b.triVerts) a.triVerts.push_back(v + 8);
        cases.push_back({"crossing", a, Error::SelfIntersection});
    }
    {
        // A box with one top corner pushed down through its bottom.
        MeshGL64 m = box({0, 0, 0}, {1, 1, 1});
        m.vertProperties[3 * 7] = 0.8, m.vertProperties[3 * 7 + 1] = 0.7, m.vertProperties[3 * 7 + 2] = -1;
        cases.push_back({"folded", m, Error::SelfIntersection});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Manifold(c.mesh).Status(), c.want);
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
        EXPECT_EQ(Manifold(m).Status(), Error::NoError);
    }
}

TEST(MeshBoolUnion, ManyOperandsAndTranslation) {
    // Eight spheres along a line, each overlapping the next, and one far away.
    Manifold acc;
    for (int i = 0; i < 8; i++) acc += Manifold::Sphere(1.0, 8).Translate({1.5 * i, 0, 0});
    acc += Manifold::Sphere(1.0, 8).Translate({100, 0, 0});
    ASSERT_EQ(acc.Status(), Error::NoError);
    const double one = Manifold::Sphere(1.0, 8).Volume();
    EXPECT_GT(acc.Volume(), 2.0 * one);
    EXPECT_LT(acc.Volume(), 9.0 * one);
    const Manifold moved = acc.Translate({0, 0, 7});
    EXPECT_NEAR(moved.Volume(), acc.Volume(), 1e-9);
}

TEST(MeshBoolUnion, OperandFinerThanTheToleranceThrows) {
    Manifold acc(box({0, 0, 0}, {10, 10, 10}));
    acc += Manifold(tetra({9.99999, 9.99999, 9.99999}, 1e-5));
    EXPECT_THROW(acc.Status(), std::runtime_error);
}

// Edge-collapse decimation: flat areas collapse, boundaries keep their place, windings and the
// up-facing of height fields hold, and a larger strength never keeps more triangles.

#include "../../prim/mesh_decimate/mesh_decimate.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <array>
#include <set>
#include <utility>
#include <vector>

namespace {

// An n x n grid over [0, n-1]^2 with heights z(x, y), two up-facing triangles per square.
struct Grid {
    // Vertices are stored row by row, so the vertex at (i, j) has index j * n + i. With n = 3
    // there are 9 vertices and 2 * 2 * 2 = 8 triangles.
    Grid(int n, double (*z)(double, double)) {
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) verts.insert(verts.end(), {(double)i, (double)j, z(i, j)});
        for (int j = 0; j + 1 < n; j++) {
            for (int i = 0; i + 1 < n; i++) {
                // a is the square's corner nearest the origin, b lies one step along x, c one step
                // along y and d across the diagonal. For n = 3, i = 1, j = 0 they are 1, 2, 4, 5,
                // giving triangles (1, 2, 5) and (1, 5, 4), both counter-clockwise seen from +z.
                const uint32_t a = j * n + i, b = a + 1, c = a + n, d = c + 1;
                faces.insert(faces.end(), {a, b, d, a, d, c});
            }
        }
    }
    // Decimates; the record after the run.
    mdOperation run(double strength, int flags = MD_FLAGS_PLANAR_Z) {
        mdOperation op;
        mdOperationInit(&op);
        // The record gets pointers into verts and faces, so the run works in place. A vertex takes
        // 24 bytes (three doubles); an index is 4 bytes wide and a triangle takes 12.
        mdOperationData(&op, verts.size() / 3, verts.data(), MD_FORMAT_DOUBLE, 24, faces.size() / 3,
                        faces.data(), 4, 12);
        mdOperationStrength(&op, strength);
        EXPECT_EQ(mdMeshDecimation(&op, 4, flags), 1);
        // The surviving vertices and triangles sit at the front of the arrays, so cutting both to
        // the reported counts drops the stale tail before a test reads them.
        verts.resize(3 * op.vertexcount);
        faces.resize(3 * op.tricount);
        return op;
    }
    // Twice the signed area of triangle f projected onto the xy plane: positive while it faces up,
    // and 1 for half of a unit square.
    double nz(size_t f) const {
        const double *p = &verts[3 * faces[3 * f]], *q = &verts[3 * faces[3 * f + 1]],
                     *r = &verts[3 * faces[3 * f + 2]];
        return (q[0] - p[0]) * (r[1] - p[1]) - (r[0] - p[0]) * (q[1] - p[1]);
    }
    std::vector<double> verts;
    std::vector<uint32_t> faces;
};

double level(double, double) {
    return 3.0;
}
double bumps(double x, double y) {
    return 2.0 * sin(x * 0.7) * cos(y * 0.5) + 0.05 * x * y;
}

}  // namespace

// The grid starts with 2 * 11 * 11 = 242 triangles, and collapsing a flat one costs no height
// error, so fewer than 40 must remain.
TEST(MeshDecimate, FlatGridCollapsesToItsOutline) {
    Grid g(12, level);
    const mdOperation op = g.run(1.0);
    EXPECT_LT(op.tricount, 40u);
    EXPECT_GT(op.collapsecount, 0u);
    double area = 0.0;
    for (size_t f = 0; f < op.tricount; f++) {
        // The sign is checked per triangle because the sum alone could hide a fault: a turned-over
        // triangle subtracts area and might cancel an overlap elsewhere.
        EXPECT_GT(g.nz(f), 0.0);
        area += g.nz(f) / 2;
    }
    EXPECT_NEAR(area, 121.0, 1e-9);  // the square is still covered exactly once
    // Boundary vertices only slide along the boundary: every vertex left lies on the square's
    // outline or inside it, and the four corners remain.
    std::set<std::pair<double, double>> corners;
    for (size_t v = 0; v < op.vertexcount; v++) {
        const double x = g.verts[3 * v], y = g.verts[3 * v + 1];
        EXPECT_TRUE(x >= 0 && x <= 11 && y >= 0 && y <= 11);
        // Compared exactly: with all heights equal, a new vertex position must not pick up
        // rounding in z.
        EXPECT_EQ(g.verts[3 * v + 2], 3.0);
        // A set, so a corner position held by two vertices still counts once and the total of 4
        // means four distinct corners.
        if ((x == 0 || x == 11) && (y == 0 || y == 11)) corners.insert({x, y});
    }
    EXPECT_EQ(corners.size(), 4u);
}

TEST(MeshDecimate, StrongerNeverKeepsMore) {
    size_t previous = SIZE_MAX;
    // The strengths must stay in ascending order, since each triangle count is compared with that
    // of the strength before it; SIZE_MAX lets the first one pass.
    for (double strength : {0.0, 0.5, 1.5, 3.0, 6.0, 12.0}) {
        SCOPED_TRACE(strength);
        // Built afresh for each strength because run() shrinks the grid in place.
        Grid g(24, bumps);
        const mdOperation op = g.run(strength);
        EXPECT_LE(op.tricount, previous);
        previous = op.tricount;
        // Every edge is used once or twice, and never twice in one direction.
        std::set<std::pair<uint32_t, uint32_t>> directed;
        for (size_t f = 0; f < op.tricount; f++) {
            EXPECT_GT(g.nz(f), 0.0) << "triangle " << f << " turned over";
            for (int k = 0; k < 3; k++) {
                const auto e = std::make_pair(g.faces[3 * f + k], g.faces[3 * f + (k + 1) % 3]);
                EXPECT_LT(e.first, op.vertexcount);
                // Two neighbours wound alike run along their shared edge in opposite directions. A
                // repeated directed pair therefore means a flipped neighbour or a third triangle
                // on that edge.
                EXPECT_TRUE(directed.insert(e).second);
            }
        }
    }
    // The untouched grid has 2 * 23 * 23 = 1058 triangles, so the last strength must have removed
    // some; without this a decimator that does nothing would pass.
    EXPECT_LT(previous, 2u * 23 * 23);
}

TEST(MeshDecimate, RefusesRecordsItCannotRead) {
    Grid g(3, level);
    struct Case {
        const char *name;
        int format, width;
        uint32_t bad_index;
    };
    // The 3 x 3 grid has indices 0 to 8, so 9 is the first one out of range. A bad_index of 0
    // leaves the faces as they are.
    const Case cases[] = {{"unknown format", 7, 4, 0},
                          {"unknown index width", MD_FORMAT_DOUBLE, 3, 0},
                          {"index past the vertices", MD_FORMAT_DOUBLE, 4, 9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> faces = g.faces;
        if (c.bad_index) faces[4] = c.bad_index;
        const std::vector<uint32_t> before = faces;
        mdOperation op;
        mdOperationInit(&op);
        mdOperationData(&op, 9, g.verts.data(), c.format, 24, faces.size() / 3, faces.data(),
                        c.width, 12);
        // This strength could collapse the flat grid, so unchanged faces show that the refusal
        // came before any edit.
        mdOperationStrength(&op, 10.0);
        EXPECT_EQ(mdMeshDecimation(&op, 1, 0), 0);
        EXPECT_EQ(op.tricount, before.size() / 3);
        EXPECT_EQ(faces, before);
    }
}

TEST(MeshDecimate, NormalsAndRemovedEdgesOfTheResult) {
    Grid g(12, level);
    size_t edges_before = 0;
    {
        // Undirected edges, smaller index first, so an edge shared by two triangles is held once.
        // The grid has 132 along x, 132 along y and 121 diagonals: 385.
        std::set<std::pair<uint32_t, uint32_t>> e;
        for (size_t i = 0; i < g.faces.size(); i += 3)
            for (int k = 0; k < 3; k++)
                e.insert(std::minmax(g.faces[i + k], g.faces[i + (k + 1) % 3]));
        edges_before = e.size();
    }
    // One entry per input vertex; the entries past the result stay as they were.
    std::vector<double> normals(3 * 144, 7.0);
    mdOperation op;
    mdOperationInit(&op);
    mdOperationData(&op, 144, g.verts.data(), MD_FORMAT_DOUBLE, 24, g.faces.size() / 3,
                    g.faces.data(), 4, 12);
    mdOperationStrength(&op, 1.0);
    mdOperationComputeNormals(&op, normals.data(), MD_FORMAT_DOUBLE, 24);
    ASSERT_EQ(mdMeshDecimation(&op, 1, MD_FLAGS_NORMAL_ORIENTATION), 1);
    // Besides proving that something collapsed, this keeps the read just past the last result
    // normal inside the array.
    ASSERT_LT(op.vertexcount, 144u);
    for (size_t v = 0; v < op.vertexcount; v++) {
        EXPECT_DOUBLE_EQ(normals[3 * v], 0.0);
        EXPECT_DOUBLE_EQ(normals[3 * v + 1], 0.0);
        EXPECT_DOUBLE_EQ(normals[3 * v + 2], 1.0);
    }
    // The first value after the result still holds the 7.0 fill, so normals were written for the
    // surviving vertices and not beyond them.
    EXPECT_EQ(normals[3 * op.vertexcount], 7.0);
    std::set<std::pair<uint32_t, uint32_t>> after;
    // The vector is not shrunk here as Grid::run does, so the loop stops at tricount; later
    // entries are leftovers and would add false edges.
    for (size_t i = 0; i < 3 * op.tricount; i += 3)
        for (int k = 0; k < 3; k++) after.insert(std::minmax(g.faces[i + k], g.faces[i + (k + 1) % 3]));
    EXPECT_EQ(op.edgeremoved, edges_before - after.size());
}

TEST(MeshOptimize, ReordersFacesOnlyAndImprovesCacheUse) {
    // A 40 x 40 grid with its faces in a scattered order.
    Grid g(41, level);
    const size_t n = g.faces.size() / 3;
    std::vector<uint32_t> scattered;
    for (size_t i = 0; i < n; i++) {
        // n is 2 * 40 * 40 = 3200 and shares no factor with the prime 7919, so this visits each
        // face once: 0, 1519, 3038, 1357 and so on.
        const size_t f = (i * 7919) % n;
        scattered.insert(scattered.end(), &g.faces[3 * f], &g.faces[3 * f + 3]);
    }
    // Vertex misses of a 32-entry first-in first-out cache per triangle.
    auto misses = [](const std::vector<uint32_t> &faces) {
        std::vector<uint32_t> cache;
        size_t miss = 0;
        for (uint32_t v : faces) {
            // A hit leaves the order of the cache alone, which is what makes it first-in first-out
            // rather than least recently used.
            if (std::find(cache.begin(), cache.end(), v) != cache.end()) continue;
            miss++;
            cache.insert(cache.begin(), v);
            if (cache.size() > 32) cache.pop_back();
        }
        // 3.0 would mean that every corner missed. Loading each of the 1681 vertices just once
        // would give 1681 / 3200, about 0.53, so the 0.8 demanded below is close to the best
        // possible.
        return (double)miss / (double)(faces.size() / 3);
    };
    // Sorts whole triangles but keeps the corner order inside each, so even a rotated triangle
    // would show up as a difference.
    auto sorted_faces = [](const std::vector<uint32_t> &faces) {
        std::vector<std::array<uint32_t, 3>> out;
        for (size_t i = 0; i < faces.size(); i += 3) out.push_back({faces[i], faces[i + 1], faces[i + 2]});
        std::sort(out.begin(), out.end());
        return out;
    };
    std::vector<uint32_t> faces = scattered;
    ASSERT_EQ(moOptimizeMesh(41 * 41, n, faces.data(), 4, 12, nullptr, nullptr, 0, 4, 0), 1);
    EXPECT_EQ(sorted_faces(faces), sorted_faces(scattered));  // same triangles, same corners
    EXPECT_LT(misses(faces), 0.8);
    EXPECT_GT(misses(scattered), 2.0);

    std::vector<uint32_t> bad = scattered;
    bad[5] = 41 * 41;
    EXPECT_EQ(moOptimizeMesh(41 * 41, n, bad.data(), 4, 12, nullptr, nullptr, 0, 1, 0), 0);
    // With the one bad index put back, equality shows that the refused call moved nothing. It also
    // leaves the index width of 3 as the sole reason for the next refusal.
    bad[5] = scattered[5];
    EXPECT_EQ(bad, scattered);
    EXPECT_EQ(moOptimizeMesh(41 * 41, n, bad.data(), 3, 12, nullptr, nullptr, 0, 1, 0), 0);
}

// Edge-collapse decimation: flat areas collapse, boundaries keep their place, windings and the
// up-facing of height fields hold, and a larger strength never keeps more triangles.

#include "../../prim/mesh_decimate/mesh_decimate.h"

#include <gtest/gtest.h>
#include <math.h>

#include <set>
#include <utility>
#include <vector>

namespace {

// An n x n grid over [0, n-1]^2 with heights z(x, y), two up-facing triangles per square.
struct Grid {
    Grid(int n, double (*z)(double, double)) {
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) verts.insert(verts.end(), {(double)i, (double)j, z(i, j)});
        for (int j = 0; j + 1 < n; j++) {
            for (int i = 0; i + 1 < n; i++) {
                const uint32_t a = j * n + i, b = a + 1, c = a + n, d = c + 1;
                faces.insert(faces.end(), {a, b, d, a, d, c});
            }
        }
    }
    // Decimates; the record after the run.
    mdOperation run(double strength, int flags = MD_FLAGS_PLANAR_Z) {
        mdOperation op;
        mdOperationInit(&op);
        mdOperationData(&op, verts.size() / 3, verts.data(), MD_FORMAT_DOUBLE, 24, faces.size() / 3,
                        faces.data(), 4, 12);
        mdOperationStrength(&op, strength);
        EXPECT_EQ(mdMeshDecimation(&op, 4, flags), 1);
        verts.resize(3 * op.vertexcount);
        faces.resize(3 * op.tricount);
        return op;
    }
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

TEST(MeshDecimate, FlatGridCollapsesToItsOutline) {
    Grid g(12, level);
    const mdOperation op = g.run(1.0);
    EXPECT_LT(op.tricount, 40u);
    EXPECT_GT(op.collapsecount, 0u);
    double area = 0.0;
    for (size_t f = 0; f < op.tricount; f++) {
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
        EXPECT_EQ(g.verts[3 * v + 2], 3.0);
        if ((x == 0 || x == 11) && (y == 0 || y == 11)) corners.insert({x, y});
    }
    EXPECT_EQ(corners.size(), 4u);
}

TEST(MeshDecimate, StrongerNeverKeepsMore) {
    size_t previous = SIZE_MAX;
    for (double strength : {0.0, 0.5, 1.5, 3.0, 6.0, 12.0}) {
        SCOPED_TRACE(strength);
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
                EXPECT_TRUE(directed.insert(e).second);
            }
        }
    }
    EXPECT_LT(previous, 2u * 23 * 23);
}

TEST(MeshDecimate, RefusesRecordsItCannotRead) {
    Grid g(3, level);
    struct Case {
        const char *name;
        int format, width;
        uint32_t bad_index;
    };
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
        mdOperationStrength(&op, 10.0);
        EXPECT_EQ(mdMeshDecimation(&op, 1, 0), 0);
        EXPECT_EQ(op.tricount, before.size() / 3);
        EXPECT_EQ(faces, before);
    }
}

// The terrain mesher: components, top surface, walls, bottoms with holes, Steiner points.

#include "../../prim/fellmark/fellmark.h"

#include <gtest/gtest.h>
#include <math.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace Fellmark;

namespace {

// A terrain of the given rows (row 0 first), cellSize 1, row 0 at y = rows - 1.
TerrainData terrain_of(const std::vector<std::vector<double>> &rows) {
    TerrainData t;
    t.heights = rows;
    t.height = (int32_t)rows.size();
    t.width = rows.empty() ? 0 : (int32_t)rows[0].size();
    t.cellSize = 1.0;
    t.originX = 0.0;
    t.originY = t.height - 1.0;
    return t;
}

TerrainData filled(int32_t w, int32_t h, double value) {
    return terrain_of(std::vector<std::vector<double>>(h, std::vector<double>(w, value)));
}

// Meshes the terrain; what it printed.
std::string mesh_of(const TerrainData &t, TerrainMesh &mesh) {
    testing::internal::CaptureStdout();
    triangulateVolume(mesh, t);
    return testing::internal::GetCapturedStdout();
}

// Every directed edge is matched by exactly one reverse edge: closed and consistently oriented.
bool closed_and_oriented(const TerrainMesh &mesh) {
    std::map<std::pair<size_t, size_t>, int> edges;
    for (const Triangle &t : mesh.triangles)
        for (int k = 0; k < 3; k++) edges[{t.indices[k], t.indices[(k + 1) % 3]}]++;
    for (const auto &e : edges) {
        if (e.second != 1) return false;
        const auto rev = edges.find({e.first.second, e.first.first});
        if (rev == edges.end() || rev->second != 1) return false;
    }
    return true;
}

double enclosed_volume(const TerrainMesh &mesh) {
    double v = 0.0;
    for (const Triangle &t : mesh.triangles) {
        const Point3 &a = mesh.vertices[t.indices[0]], &b = mesh.vertices[t.indices[1]],
                     &c = mesh.vertices[t.indices[2]];
        v += (a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) +
              a.z * (b.x * c.y - b.y * c.x)) /
             6.0;
    }
    return v;
}

// Triangles after the top surface with every corner at z = 0, grouped by normal direction.
struct Parts {
    size_t bottom = 0, east = 0, west = 0, south = 0, north = 0;
};

Parts parts_of(const TerrainMesh &mesh) {
    Parts p;
    for (size_t i = mesh.surfaceTriangleCount; i < mesh.triangles.size(); i++) {
        const Point3 &n = mesh.triangles[i].normal;
        if (n.z < -0.5)
            p.bottom++;
        else if (n.x > 0.5)
            p.east++;
        else if (n.x < -0.5)
            p.west++;
        else if (n.y < -0.5)
            p.south++;
        else if (n.y > 0.5)
            p.north++;
    }
    return p;
}

}  // namespace

TEST(Fellmark, FullRectangleIsOneClosedPiece) {
    TerrainMesh mesh;
    const std::string out = mesh_of(filled(4, 3, 5.0), mesh);
    EXPECT_EQ(out,
              "Found 1 terrain component(s)\n"
              "Processing component 0 with 12 cells\n"
              "Generated 0 Steiner points using guide lines to average center point\n");
    EXPECT_EQ(mesh.vertices.size(), 24u);
    EXPECT_EQ(mesh.surfaceTriangleCount, 12u);
    for (size_t i = 0; i < mesh.surfaceTriangleCount; i++)
        EXPECT_NEAR(mesh.triangles[i].normal.z, 1.0, 1e-12);
    const Parts p = parts_of(mesh);
    EXPECT_EQ(p.east, 4u);
    EXPECT_EQ(p.west, 4u);
    EXPECT_EQ(p.south, 6u);
    EXPECT_EQ(p.north, 6u);
    EXPECT_EQ(p.bottom, 8u);
    EXPECT_EQ(mesh.triangles.size(), 12u + 20u + 8u);
    EXPECT_TRUE(closed_and_oriented(mesh));
    EXPECT_NEAR(enclosed_volume(mesh), 3 * 2 * 5.0, 1e-9);

    // A second run replaces the mesh.
    mesh_of(filled(4, 3, 5.0), mesh);
    EXPECT_EQ(mesh.vertices.size(), 24u);
    EXPECT_EQ(mesh.triangles.size(), 40u);
}

TEST(Fellmark, EmptyTerrains) {
    struct Case {
        const char *name;
        TerrainData terrain;
        const char *printed;
    };
    const Case cases[] = {
        {"all zeros", filled(3, 3, 0.0), "Found 0 terrain component(s)\n"},
        {"heights of exactly 1e-6", filled(3, 2, 1e-6), "Found 0 terrain component(s)\n"},
        {"no columns", filled(0, 3, 1.0), ""},
        {"no rows", terrain_of({}), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TerrainMesh mesh;
        mesh.addVertex({1, 2, 3});
        mesh.surfaceTriangleCount = 7;
        EXPECT_EQ(mesh_of(c.terrain, mesh), c.printed);
        EXPECT_TRUE(mesh.vertices.empty());
        EXPECT_TRUE(mesh.triangles.empty());
        EXPECT_EQ(mesh.surfaceTriangleCount, 0u);
    }
}

TEST(Fellmark, ComponentsAreEightConnectedInScanOrder) {
    // A corner-touching pair is one component; the block on the right, cut off by zeros, another.
    TerrainMesh mesh;
    const std::string out = mesh_of(terrain_of({{3, 0, 0, 4, 4}, {0, 3, 0, 4, 4}}), mesh);
    EXPECT_NE(out.find("Found 2 terrain component(s)\n"), std::string::npos);
    EXPECT_NE(out.find("Processing component 0 with 2 cells\n"), std::string::npos);
    EXPECT_NE(out.find("Processing component 1 with 4 cells\n"), std::string::npos);
    // The diagonal pair shares no top triangle and no wall; the 2 x 2 block has 2 top triangles,
    // 8 walls and a bottom of 2.
    EXPECT_EQ(mesh.vertices.size(), 12u);
    EXPECT_EQ(mesh.surfaceTriangleCount, 2u);
    const Parts p = parts_of(mesh);
    EXPECT_EQ(p.east + p.west + p.south + p.north, 8u);
    EXPECT_EQ(p.bottom, 2u);
}

TEST(Fellmark, BottomsWithHolesAndDegenerateOutlines) {
    struct Case {
        const char *name;
        TerrainData terrain;
        size_t bottom;  // bottom triangles
    };
    std::vector<std::vector<double>> ring5(5, std::vector<double>(5, 2.0));
    ring5[2][2] = 0.0;
    std::vector<std::vector<double>> ring3(3, std::vector<double>(3, 2.0));
    ring3[1][1] = 0.0;
    const Case cases[] = {
        // Outline of 16 points and the diamond through the centre's neighbours as a hole:
        // 20 points, one hole, 20 triangles.
        {"5 x 5 with an empty centre", terrain_of(ring5), 20},
        // Hole ring on outline points: the triangulation fails, the grid finds no full square.
        {"3 x 3 with an empty centre", terrain_of(ring3), 0},
        {"a row of 4 cells", filled(4, 1, 1.0), 0},
        {"one cell", filled(1, 1, 1.0), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TerrainMesh mesh;
        const std::string out = mesh_of(c.terrain, mesh);
        EXPECT_EQ(parts_of(mesh).bottom, c.bottom);
        if (std::string(c.name).rfind("5 x 5", 0) == 0) {
            EXPECT_NE(out.find("Generated 0 Steiner points"), std::string::npos);
            // Every bottom triangle lies outside the diamond |x - 2| + |y - 2| < 1.
            for (size_t i = mesh.surfaceTriangleCount; i < mesh.triangles.size(); i++) {
                const Triangle &t = mesh.triangles[i];
                if (t.normal.z > -0.5) continue;
                double cx = 0, cy = 0;
                for (size_t v : t.indices) {
                    cx += mesh.vertices[v].x / 3;
                    cy += mesh.vertices[v].y / 3;
                }
                EXPECT_GE(fabs(cx - 2) + fabs(cy - 2), 1.0 - 1e-9);
            }
        }
    }
}

TEST(Fellmark, BottomOutlineWalksThePerimeter) {
    // A row of k cells: an outline of 2k - 1 points (cells visited twice) that the triangulation
    // refuses; the grid bottom needs full squares, so there is no bottom. With one more row the
    // rectangle's outline is 2W + 2H - 4 points and the bottom triangulates it.
    for (int k : {2, 3, 6}) {
        SCOPED_TRACE(k);
        TerrainMesh mesh;
        mesh_of(filled(k, 1, 1.0), mesh);
        EXPECT_EQ(parts_of(mesh).bottom, 0u);
        mesh_of(filled(k, 2, 1.0), mesh);
        EXPECT_EQ(parts_of(mesh).bottom, 2u * k - 2u);  // 2k points, no Steiner point
        EXPECT_TRUE(closed_and_oriented(mesh));
    }
}

TEST(Fellmark, LargeTerrainGetsSteinerPointsAndStaysClosed) {
    std::vector<std::vector<double>> rows(40, std::vector<double>(50, 0.0));
    for (int r = 2; r < 38; r++)
        for (int c = 3; c < 47; c++) rows[r][c] = 1.0 + ((r * 7 + c * 3) % 11);
    TerrainMesh mesh;
    const std::string out = mesh_of(terrain_of(rows), mesh);
    const size_t at = out.find("Generated ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(out.compare(at, 12, "Generated 0 "), 0);
    EXPECT_TRUE(closed_and_oriented(mesh));
    // Each grid square's two top triangles over a flat bottom.
    double tri_volume = 0.0;
    for (int r = 2; r < 37; r++) {
        for (int c = 3; c < 46; c++) {
            tri_volume += (rows[r][c] + rows[r + 1][c] + rows[r][c + 1]) / 6.0 +
                          (rows[r][c + 1] + rows[r + 1][c] + rows[r + 1][c + 1]) / 6.0;
        }
    }
    EXPECT_NEAR(enclosed_volume(mesh), tri_volume, 1e-6 * tri_volume);
}

TEST(Fellmark, TriangleNormals) {
    TerrainMesh mesh;
    const size_t a = mesh.addVertex({0, 0, 0}), b = mesh.addVertex({1, 0, 0}),
                 c = mesh.addVertex({0, 1, 0}), d = mesh.addVertex({2, 0, 0});
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(d, 3u);
    mesh.addTriangle(a, b, c);
    mesh.addTriangle(a, c, b);
    mesh.addTriangle(a, b, d);  // collinear
    EXPECT_EQ(mesh.surfaceTriangleCount, 0u);
    EXPECT_DOUBLE_EQ(mesh.triangles[0].normal.z, 1.0);
    EXPECT_DOUBLE_EQ(mesh.triangles[1].normal.z, -1.0);
    const Point3 &n = mesh.triangles[2].normal;
    EXPECT_EQ(n.x * n.x + n.y * n.y + n.z * n.z, 0.0);
}

TEST(FellmarkSteiner, RandomSequenceAndFirstGuideLine) {
    // A square outline far from everything else; the centre 10 away from the ring point (0, 0).
    const Ring outline = {{0, 0}, {0, 20}, {20, 20}, {20, 0}};
    TerrainData t = filled(40, 40, 1.0);
    CellSet cells;
    const std::vector<Ring> holes;
    SteinerSearch draws(t, outline, holes, cells, 6, 8, 4, 0.1);
    const double expected[5] = {0.868, 0.467, 0.374, 0.157, 0.0};
    for (double e : expected) EXPECT_NEAR(draws.nextRandom(), e, 1e-12);

    // Candidates 1 to 3 of a first outline guide line of length 10, then 4 to 6 skipped.
    SteinerSearch search(t, outline, holes, cells, 6, 8, 4, 0.1);
    std::vector<Point2> tried;
    search.tried = &tried;
    const Ring one = {{0, 0}};
    static const double density[6] = {0.95, 0.85, 0.65, 0.45, 0.25, 0.1};
    search.addGuideLinePoints(one, density, 6, 1.0, 1);
    ASSERT_EQ(tried.size(), 3u);
    const double along[3] = {10.0 / 14.0, 0.887, 1.780};
    for (int i = 0; i < 3; i++) {
        const double d = hypot(tried[i].first, tried[i].second);
        EXPECT_NEAR(d, along[i], i == 0 ? 1e-12 : 1e-3);
        EXPECT_NEAR(tried[i].first / d, 0.6, 1e-12);
    }
    // Draws 7 to 9 (0.778, 0.353, 0.508) skipped candidates 4 to 6: nine draws in all.
    SteinerSearch nine(t, outline, holes, cells, 6, 8, 4, 0.1);
    const double later[4] = {0.191, 0.778, 0.353, 0.508};
    for (int i = 0; i < 9; i++) {
        const double r = nine.nextRandom();
        if (i >= 5) {
            EXPECT_NEAR(r, later[i - 5], 1e-12);
        }
    }
    EXPECT_EQ(search.state, nine.state);
}

TEST(FellmarkSteiner, ClearanceIsStrictForPointsNotForRings) {
    // Outline 0..20 square; cells cover it; clearance 3.
    const Ring outline = {{0, 0}, {0, 20}, {20, 20}, {20, 0}};
    TerrainData t = filled(21, 21, 1.0);
    t.originY = 20.0;
    CellSet cells;
    for (int c = 0; c < 21; c++)
        for (int r = 0; r < 21; r++) cells.insert({c, r});
    std::vector<Ring> holes = {{{12, 12}, {12, 16}, {16, 16}, {16, 12}}};
    SteinerSearch s(t, outline, holes, cells, 10, 10, 4, 3);
    EXPECT_DOUBLE_EQ(s.distanceToBoundary(3, 8), 3.0);
    EXPECT_FALSE(s.tryAddSteinerPoint(3, 8));  // exactly 3 from the ring: rejected
    EXPECT_TRUE(s.tryAddSteinerPoint(5, 5));
    EXPECT_TRUE(s.tryAddSteinerPoint(5, 8));     // exactly 3 from the accepted point: accepted
    EXPECT_FALSE(s.tryAddSteinerPoint(5, 7.5));  // nearer than 3
    EXPECT_FALSE(s.tryAddSteinerPoint(14, 14));  // inside the hole
    EXPECT_FALSE(s.tryAddSteinerPoint(-5, 5));   // outside the outline
    EXPECT_EQ(s.index.points.size(), 2u);

    // Off the component's cells.
    cells.erase({8, 12});
    SteinerSearch off(t, outline, holes, cells, 10, 10, 4, 3);
    EXPECT_FALSE(off.tryAddSteinerPoint(8.5, 7.5));  // cell (8, 12) is not the component's
    EXPECT_TRUE(off.tryAddSteinerPoint(8.5, 8.5));   // cell (8, 11) is
}

TEST(FellmarkSteiner, SameInputSamePoints) {
    std::vector<std::vector<double>> rows(60, std::vector<double>(60, 3.0));
    const TerrainData t = terrain_of(rows);
    Ring outline;
    for (int i = 0; i < 60; i++) outline.emplace_back(i, 59);
    for (int i = 58; i >= 0; i--) outline.emplace_back(59, i);
    for (int i = 58; i >= 0; i--) outline.emplace_back(i, 0);
    for (int i = 1; i < 59; i++) outline.emplace_back(0, i);
    CellSet cells;
    for (int c = 0; c < 60; c++)
        for (int r = 0; r < 60; r++) cells.insert({c, r});
    testing::internal::CaptureStdout();
    const auto a = t.generateSteinerPoints(outline, {}, cells, 29.5, 29.5, 4, 3);
    const auto b = t.generateSteinerPoints(outline, {}, cells, 29.5, 29.5, 4, 3);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_EQ(out.find("Generated " + std::to_string(a.size()) +
                       " Steiner points using guide lines to average center point\n"),
              0u);
    // The centre is tried last and accepted when clear.
    SteinerIndex index;
    for (const Point2 &p : a) index.addPoint(p.first, p.second);
    for (const Point2 &p : a) EXPECT_TRUE(index.hasNear(p.first, p.second, 1e-9));
    EXPECT_FALSE(index.hasNear(-100, -100, 3));
}

// Mesh healing over the half-edge mesh: write-back of the three orientations, closing a
// triangular hole, and meshes it must leave alone.

#include <gtest/gtest.h>
#include <measure/mesh.h>
#include <string.h>
#include <zu/malloc.h>

#include <map>
#include <utility>
#include <vector>

#include "measure_fixture.h"

namespace {

// A BoT owning copies of the given arrays.
struct Bot {
    Bot(std::vector<double> v, std::vector<int> f, unsigned char orientation) {
        memset(&bot, 0, sizeof(bot));
        bot.magic = RT_BOT_INTERNAL_MAGIC;
        bot.bot_mode = RT_BOT_SOLID;
        bot.orientation = orientation;
        bot.num_vertices = v.size() / 3;
        bot.num_faces = f.size() / 3;
        bot.vertices = static_cast<fastf_t *>(zu_malloc((v.size() + 1) * sizeof(double), "test"));
        if (!v.empty()) memcpy(bot.vertices, v.data(), v.size() * sizeof(double));
        bot.faces = static_cast<int *>(zu_malloc((f.size() + 1) * sizeof(int), "test"));
        if (!f.empty()) memcpy(bot.faces, f.data(), f.size() * sizeof(int));
    }
    Bot(const Bot &) = delete;
    Bot &operator=(const Bot &) = delete;
    ~Bot() {
        zu_free(bot.vertices, "test");
        zu_free(bot.faces, "test");
    }
    std::vector<int> faces() const { return {bot.faces, bot.faces + 3 * bot.num_faces}; }
    std::vector<double> vertices() const {
        return {bot.vertices, bot.vertices + 3 * bot.num_vertices};
    }
    // Directed edges used by one face side only: the boundary of the mesh.
    size_t open_edges() const {
        std::map<std::pair<int, int>, int> uses;
        for (size_t k = 0; k < bot.num_faces; k++)
            for (int e = 0; e < 3; e++)
                uses[{bot.faces[3 * k + e], bot.faces[3 * k + (e + 1) % 3]}]++;
        size_t open = 0;
        for (const auto &[edge, n] : uses)
            if (!uses.count({edge.second, edge.first})) open++;
        return open;
    }
    rt_bot_internal bot;
};

// A closed tetrahedron (outward, counter-clockwise).
const std::vector<double> kTetVerts = {0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 4};
const std::vector<int> kTetFaces = {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2};

TEST(HealBot, WriteBackKeepsOrientedMeshes) {
    for (unsigned char orientation : {RT_BOT_CCW, RT_BOT_CW}) {
        SCOPED_TRACE((int)orientation);
        Bot b(kTetVerts, kTetFaces, orientation);
        analyze_heal_bot(&b.bot, 0.0);
        EXPECT_EQ(b.faces(), kTetFaces);
        EXPECT_EQ(b.vertices(), kTetVerts);
        EXPECT_EQ(b.bot.orientation, orientation);
    }
}

TEST(HealBot, UnorientedFacesFollowTheirDeterminant) {
    // Two triangles in the plane z = 0: (0, 1, 2) turns left, (0, 2, 3) is stored clockwise.
    Bot b({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 3, 2}, RT_BOT_UNORIENTED);
    analyze_heal_bot(&b.bot, 0.0);
    EXPECT_EQ(b.faces(), (std::vector<int>{0, 1, 2, 0, 2, 3}));
}

TEST(HealBot, NoFacesKeepsTheVertices) {
    Bot b({1, 2, 3, 4, 5, 6}, {}, RT_BOT_CCW);
    analyze_heal_bot(&b.bot, 1.0);
    EXPECT_EQ(b.bot.num_faces, 0u);
    EXPECT_EQ(b.vertices(), (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

// A tetrahedron-like tent whose base (a, b, v) is missing: v lies 0.4 from the edge a-b.
Bot tent() {
    return Bot({0, 0, 0, 4, 0, 0, 2, 0.4, 0, 2, 0.13, 3},
               {0, 1, 3, 1, 2, 3, 2, 0, 3}, RT_BOT_CCW);
}

TEST(HealBot, TriangularHoleClosesWithinTheTolerance) {
    Bot b = tent();
    ASSERT_EQ(b.open_edges(), 3u);
    analyze_heal_bot(&b.bot, 0.5);
    EXPECT_EQ(b.bot.num_faces, 4u);
    EXPECT_EQ(b.bot.num_vertices, 4u);
    EXPECT_EQ(b.open_edges(), 0u);
    // The opposite corner moved onto the edge.
    EXPECT_NEAR(b.bot.vertices[7], 0.0, 1e-12);
}

TEST(HealBot, HoleBeyondTheToleranceStaysOpen) {
    for (double tol : {0.3, 0.0, -1.0}) {
        SCOPED_TRACE(tol);
        Bot b = tent();
        const auto faces = b.faces();
        analyze_heal_bot(&b.bot, tol);
        EXPECT_EQ(b.faces(), faces);
        EXPECT_EQ(b.open_edges(), 3u);
    }
}

TEST(HealBot, BadIndicesLeaveTheBotAlone) {
    Bot b({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 7}, RT_BOT_CCW);
    LogCapture log;
    analyze_heal_bot(&b.bot, 1.0);
    EXPECT_EQ(log.text(), "analyze_heal_bot: face index out of range\n");
    EXPECT_EQ(b.faces(), (std::vector<int>{0, 1, 7}));
}

TEST(HealBot, ClosedMeshIsOnlyRewritten) {
    Bot b(kTetVerts, kTetFaces, RT_BOT_CCW);
    analyze_heal_bot(&b.bot, 10.0);
    EXPECT_EQ(b.faces(), kTetFaces);
}

}  // namespace

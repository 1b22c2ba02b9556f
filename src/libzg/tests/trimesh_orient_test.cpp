// Orientation synchronisation and splitting into edge-connected face sets.
#include <gtest/gtest.h>
#include <zg/trimesh.h>
#include <zu/malloc.h>

#include <memory>
#include <random>
#include <set>
#include <vector>

#include "trimesh_test_fixtures.h"

namespace {

bool consistent(const TestMesh &m) {
    return zg_trimesh_oriented(m.num_pts(), m.num_faces(), m.pts.data(), m.faces.data()) == 1;
}

}  // namespace

TEST(TrimeshSync, FlipsDisagreeingFaces) {
    struct Case {
        const char *name;
        std::vector<int> faces;
        int flips;
    };
    const Case cases[] = {
        {"single triangle", {0, 1, 2}, 0},
        {"two agreeing", {0, 1, 2, 1, 0, 3}, 0},
        {"two disagreeing", {0, 1, 2, 0, 1, 3}, 1},
        {"three on one edge", {0, 1, 2, 0, 1, 3, 1, 0, 4}, 0},
        {"two patches sharing a vertex", {0, 1, 2, 0, 1, 3, 0, 5, 6, 0, 5, 7}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int nf = (int)c.faces.size() / 3;
        std::vector<int> out(c.faces.size(), -7);
        EXPECT_EQ(zg_trimesh_sync(out.data(), c.faces.data(), nf), c.flips);
        if (c.flips == 0) {
            EXPECT_EQ(out, c.faces);
        }
        // Every edge shared by exactly two faces now runs both ways.
        zg_trimesh_edge_entry *list = zg_trimesh_generate_edge_list(nf, out.data());
        int bad = 0;
        for (int i = 0; i < 3 * nf;) {
            int j = i + 1;
            while (j < 3 * nf && list[j].va == list[i].va && list[j].vb == list[i].vb) j++;
            if (j - i == 2 && list[i].flipped == list[i + 1].flipped) bad++;
            i = j;
        }
        EXPECT_EQ(bad, 0);
        zu_free(list, "edge_list");
    }
    // The seed (the highest face) keeps its orientation: the first face is the one turned over.
    const int two[] = {0, 1, 2, 0, 1, 3};
    int out[6];
    ASSERT_EQ(zg_trimesh_sync(out, two, 2), 1);
    EXPECT_EQ(std::vector<int>(out, out + 6), (std::vector<int>{1, 0, 2, 0, 1, 3}));

    int untouched = 42;
    EXPECT_EQ(zg_trimesh_sync(&untouched, two, 0), 0);
    EXPECT_EQ(untouched, 42);
    EXPECT_EQ(zg_trimesh_sync(out, two, -1), -1);
    EXPECT_EQ(zg_trimesh_sync(nullptr, two, 2), -1);
}

TEST(TrimeshSync, TetrahedronWithOneWrongFaceInPlace) {
    for (int wrong = 0; wrong < 4; wrong++) {
        SCOPED_TRACE(wrong);
        TestMesh m = tetrahedron();
        m.reverse_face(wrong);
        ASSERT_FALSE(consistent(m));
        // The highest face seeds the patch: 3 flips when it is the wrong one, else 1.
        int flips = zg_trimesh_sync(m.faces.data(), m.faces.data(), 4);
        EXPECT_EQ(flips, wrong == 3 ? 3 : 1);
        EXPECT_TRUE(consistent(m));
    }
    TestMesh cube = unit_cube();
    for (int f = 0; f < 12; f += 3) cube.reverse_face(f);
    EXPECT_GT(zg_trimesh_sync(cube.faces.data(), cube.faces.data(), 12), 0);
    EXPECT_TRUE(consistent(cube));
}

// A band that cannot be oriented: how its triangles are turned over depends on the order of the
// walk. That order must come from the mesh alone, not from where the working records happen to
// lie in memory, so other allocations between calls change nothing.
TEST(TrimeshSync, SameResultWhateverTheHeapHolds) {
    // Moebius band of n quads, two triangles each, every other triangle wound the wrong way.
    const int n = 300;
    std::vector<int> faces;
    for (int i = 0; i < n; i++) {
        int a = 2 * i, b = 2 * i + 1, c = 2 * (i + 1), d = 2 * (i + 1) + 1;
        if (i == n - 1) c = 1, d = 0;  // the half twist
        faces.insert(faces.end(), {a, b, d});
        if (i % 2)
            faces.insert(faces.end(), {a, c, d});
        else
            faces.insert(faces.end(), {a, d, c});
    }
    const int nf = int(faces.size()) / 3;
    std::vector<int> first(faces.size());
    const int flips = zg_trimesh_sync(first.data(), faces.data(), nf);
    int **sets = nullptr, *counts = nullptr;
    ASSERT_EQ(zg_trimesh_split(&sets, &counts, faces.data(), nf), 1);
    std::vector<int> first_set(sets[0], sets[0] + 3 * counts[0]);
    zu_free(sets[0], "test");
    zu_free(sets, "test");
    zu_free(counts, "test");

    std::mt19937 rng(5);
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE(round);
        // Scatter blocks of assorted sizes over the heap, keeping some of them alive.
        std::vector<std::unique_ptr<char[]>> held;
        for (int k = 0; k < 200; k++) {
            held.emplace_back(new char[16 + rng() % 200]);
            if (rng() % 3 == 0) held.pop_back();
        }
        std::vector<int> out(faces.size());
        EXPECT_EQ(zg_trimesh_sync(out.data(), faces.data(), nf), flips);
        EXPECT_EQ(out, first);
        ASSERT_EQ(zg_trimesh_split(&sets, &counts, faces.data(), nf), 1);
        EXPECT_EQ(std::vector<int>(sets[0], sets[0] + 3 * counts[0]), first_set);
        zu_free(sets[0], "test");
        zu_free(sets, "test");
        zu_free(counts, "test");
    }
}

TEST(TrimeshSplit, EdgeConnectedSets) {
    struct Case {
        const char *name;
        std::vector<int> faces;
        std::vector<std::vector<int>> sets;  // triangle indices of each set, in output order
    };
    TestMesh cube = unit_cube();
    std::vector<int> all_cube;
    for (int i = 11; i >= 0; i--) all_cube.push_back(i);
    const Case cases[] = {
        {"one triangle", {0, 1, 2}, {{0}}},
        {"only a shared vertex", {0, 1, 2, 0, 3, 4}, {{1}, {0}}},
        {"two groups",
         {0, 1, 2, 1, 2, 3, 2, 3, 4, 3, 4, 5, 10, 11, 12, 11, 12, 13},
         {{5, 4}, {3, 2, 1, 0}}},
        {"three on one edge", {0, 1, 2, 0, 1, 3, 1, 0, 4}, {{2, 0}, {1}}},
        {"closed cube", cube.faces, {all_cube}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int nf = (int)c.faces.size() / 3;
        int **sets = nullptr;
        int *counts = nullptr;
        ASSERT_EQ(zg_trimesh_split(&sets, &counts, c.faces.data(), nf), (int)c.sets.size());
        for (size_t s = 0; s < c.sets.size(); s++) {
            ASSERT_EQ(counts[s], (int)c.sets[s].size());
            // Same triangles, vertex indices unchanged (order within a set is free).
            std::multiset<std::vector<int>> got, want;
            for (int j = 0; j < counts[s]; j++)
                got.insert({sets[s][3 * j], sets[s][3 * j + 1], sets[s][3 * j + 2]});
            for (int t : c.sets[s])
                want.insert({c.faces[3 * t], c.faces[3 * t + 1], c.faces[3 * t + 2]});
            EXPECT_EQ(got, want);
            zu_free(sets[s], "face set");
        }
        zu_free(sets, "final set of sets");
        zu_free(counts, "final set of cnts");
    }
    int **sets = nullptr;
    int *counts = nullptr;
    const int one[] = {0, 1, 2};
    EXPECT_EQ(zg_trimesh_split(&sets, &counts, one, 0), 0);
    EXPECT_EQ(sets, nullptr);
    EXPECT_EQ(zg_trimesh_split(&sets, &counts, one, -1), -1);
    EXPECT_EQ(zg_trimesh_split(nullptr, &counts, one, 1), -1);
}

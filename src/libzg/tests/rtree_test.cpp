// The R-tree: box searches, the walk, removal and the pair join, against brute force.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <zg/rtree/rtree.h>

namespace {

using Tree2 = zg::rtree::RTree<int, double, 2>;

struct Box2 {
    double min[2], max[2];
};

bool touches(const Box2 &a, const Box2 &b)
{
    return a.min[0] <= b.max[0] && b.min[0] <= a.max[0] && a.min[1] <= b.max[1] && b.min[1] <= a.max[1];
}

// Boxes on a half-unit grid, so that many of them share edges or corners exactly.
std::vector<Box2> random_boxes(std::mt19937 &rng, int count, double extent)
{
    std::uniform_int_distribution<int> pos(0, static_cast<int>(2 * extent));
    std::uniform_int_distribution<int> size(0, 4);
    std::vector<Box2> boxes(static_cast<size_t>(count));
    for (Box2 &b : boxes) {
        for (int d = 0; d < 2; d++) {
            b.min[d] = pos(rng) * 0.5;
            b.max[d] = b.min[d] + size(rng) * 0.5;
        }
    }
    return boxes;
}

Tree2 build(const std::vector<Box2> &boxes)
{
    Tree2 t;
    for (size_t i = 0; i < boxes.size(); i++) t.insert(boxes[i].min, boxes[i].max, static_cast<int>(i));
    return t;
}

TEST(RTreeTest, PairJoinMatchesBruteForce)
{
    // 10,000 rectangles in all, half in each tree
    std::mt19937 rng(3);
    std::vector<Box2> a = random_boxes(rng, 5000, 200), b = random_boxes(rng, 5000, 200);
    Tree2 ta = build(a), tb = build(b);
    ASSERT_EQ(ta.size(), 5000u);
    EXPECT_LE(ta.height(), 9);

    std::vector<std::pair<int, int>> joined;
    EXPECT_TRUE(Tree2::join(ta, tb, [&](int i, int j) {
        joined.emplace_back(i, j);
        return true;
    }));
    std::sort(joined.begin(), joined.end());
    EXPECT_EQ(std::adjacent_find(joined.begin(), joined.end()), joined.end()) << "a pair came twice";

    std::vector<std::pair<int, int>> expect;
    for (int i = 0; i < 5000; i++) {
        for (int j = 0; j < 5000; j++) {
            if (touches(a[i], b[j])) expect.emplace_back(i, j);
        }
    }
    EXPECT_GT(expect.size(), 1000u);
    EXPECT_EQ(joined, expect);
}

TEST(RTreeTest, JoinWithTreesOfDifferentHeights)
{
    std::mt19937 rng(5);
    std::vector<Box2> a = random_boxes(rng, 3, 20), b = random_boxes(rng, 2000, 20);
    Tree2 ta = build(a), tb = build(b), empty;
    ASSERT_LT(ta.height(), tb.height());
    for (int swap = 0; swap < 2; swap++) {
        SCOPED_TRACE(swap ? "tall tree first" : "short tree first");
        std::set<std::pair<int, int>> got, expect;
        auto record = [&](int i, int j) {
            got.insert(swap ? std::make_pair(j, i) : std::make_pair(i, j));
            return true;
        };
        if (swap) {
            Tree2::join(tb, ta, record);
        } else {
            Tree2::join(ta, tb, record);
        }
        for (int i = 0; i < 3; i++) {
            for (int j = 0; j < 2000; j++) {
                if (touches(a[i], b[j])) expect.insert({i, j});
            }
        }
        EXPECT_EQ(got, expect);
    }
    int calls = 0;
    EXPECT_TRUE(Tree2::join(ta, empty, [&](int, int) { return ++calls, true; }));
    EXPECT_EQ(calls, 0);
}

TEST(RTreeTest, SearchWalkAndEarlyStop)
{
    std::mt19937 rng(9);
    std::vector<Box2> boxes = random_boxes(rng, 3000, 100);
    Tree2 t = build(boxes);

    const Box2 queries[] = {{{10, 10}, {30, 25}}, {{0, 0}, {0, 0}}, {{-5, -5}, {-1, -1}}, {{0, 0}, {200, 200}}};
    for (const Box2 &q : queries) {
        std::set<int> got, expect;
        size_t calls = t.search(q.min, q.max, [&](int id, const Tree2::Rect &) { return got.insert(id).second; });
        for (int i = 0; i < 3000; i++) {
            if (touches(boxes[i], q)) expect.insert(i);
        }
        EXPECT_EQ(got, expect);
        EXPECT_EQ(calls, expect.size());
    }

    // Stopping after the third hit, in the search, the walk and the join
    const Box2 all = {{0, 0}, {200, 200}};
    int seen = 0;
    EXPECT_EQ(t.search(all.min, all.max, [&](int, const Tree2::Rect &) { return ++seen < 3; }), 3u);
    seen = 0;
    EXPECT_FALSE(t.walk([&](int, const Tree2::Rect &) { return ++seen < 3; }));
    EXPECT_EQ(seen, 3);
    seen = 0;
    EXPECT_FALSE(Tree2::join(t, t, [&](int, int) { return ++seen < 3; }));
    EXPECT_EQ(seen, 3);

    // The walk hands back every entry with its own box
    std::vector<int> walked;
    EXPECT_TRUE(t.walk([&](int id, const Tree2::Rect &r) {
        EXPECT_EQ(r.min[0], boxes[id].min[0]);
        EXPECT_EQ(r.max[1], boxes[id].max[1]);
        walked.push_back(id);
        return true;
    }));
    std::sort(walked.begin(), walked.end());
    ASSERT_EQ(walked.size(), 3000u);
    for (int i = 0; i < 3000; i++) EXPECT_EQ(walked[i], i);
}

TEST(RTreeTest, RemoveKeepsTheRestFindable)
{
    std::mt19937 rng(13);
    std::vector<Box2> boxes = random_boxes(rng, 2000, 50);
    Tree2 t = build(boxes);

    // Remove every even entry, then check the odd ones remain and only they
    for (int i = 0; i < 2000; i += 2) ASSERT_TRUE(t.remove(boxes[i].min, boxes[i].max, i)) << i;
    EXPECT_FALSE(t.remove(boxes[0].min, boxes[0].max, 0));
    EXPECT_FALSE(t.remove(boxes[1].min, boxes[1].max, 999999));
    EXPECT_EQ(t.size(), 1000u);
    std::set<int> walked;
    t.walk([&](int id, const Tree2::Rect &) { return walked.insert(id).second; });
    EXPECT_EQ(walked.size(), 1000u);
    for (int id : walked) EXPECT_EQ(id % 2, 1);
    for (int i = 1; i < 2000; i += 2) {
        bool found = false;
        t.search(boxes[i].min, boxes[i].max, [&](int id, const Tree2::Rect &) { return !(found = id == i); });
        EXPECT_TRUE(found) << i;
    }

    for (int i = 1; i < 2000; i += 2) ASSERT_TRUE(t.remove(boxes[i].min, boxes[i].max, i)) << i;
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(t.height(), 0);
    t.insert(boxes[5].min, boxes[5].max, 5);
    EXPECT_EQ(t.size(), 1u);
    t.clear();
    EXPECT_TRUE(t.empty());
}

TEST(RTreeTest, ThreeDimensionalIntegerBoxes)
{
    using Tree3 = zg::rtree::RTree<int, long, 3, 4, 2>;
    Tree3 t;
    // A 10 x 10 x 10 lattice of unit cubes
    for (long x = 0; x < 10; x++) {
        for (long y = 0; y < 10; y++) {
            for (long z = 0; z < 10; z++) {
                const long lo[3] = {x, y, z}, hi[3] = {x + 1, y + 1, z + 1};
                t.insert(lo, hi, static_cast<int>(100 * x + 10 * y + z));
            }
        }
    }
    // A point on a lattice vertex touches the eight cubes around it
    const long p[3] = {4, 4, 4};
    std::set<int> got;
    t.search(p, p, [&](int id, const Tree3::Rect &) { return got.insert(id).second; });
    EXPECT_EQ(got, (std::set<int>{333, 334, 343, 344, 433, 434, 443, 444}));
}

}  // namespace

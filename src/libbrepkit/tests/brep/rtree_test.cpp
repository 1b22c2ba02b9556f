// The R-tree against a plain list of boxes: searches after insertions and removals, early stops,
// two-dimensional boxes, refused boxes and emptying.
#include <brepkit/rtree.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace {

// Checks an R-tree by brute force: seeded random boxes go both into the tree and into a plain
// list, and each query must give the same set of ids from both. The tree's answer comes through a
// helper that also rejects repeated hits, the list's answer through a direct overlap test. Boxes
// are then removed from both sides together and the queries repeated, once in three dimensions and
// once in two. Smaller tests cover callbacks that end a search, pointers as data, refused boxes
// and an emptied tree.
struct Entry {
    double lo[3];
    double hi[3];
    int id;
};

// Two boxes are apart as soon as one axis separates them. The comparisons are strict, so touching
// counts as overlap: [0, 1] and [1, 2] meet at 1.
bool overlaps(const Entry &e, const double lo[3], const double hi[3]) {
    for (int i = 0; i < 3; ++i)
        if (e.lo[i] > hi[i] || lo[i] > e.hi[i]) return false;
    return true;
}

std::vector<Entry> random_boxes(std::mt19937 &rng, int n, bool flat) {
    // Sizes are never negative, so lo stays at or below hi on every axis.
    std::uniform_real_distribution<double> at(-50.0, 50.0), size(0.0, 6.0);
    std::vector<Entry> out;
    for (int i = 0; i < n; ++i) {
        Entry e{};
        for (int k = 0; k < 3; ++k) {
            // Flat boxes sit at z = 0 with no height, matching the z range that the list search
            // uses in two dimensions.
            e.lo[k] = flat && k == 2 ? 0.0 : at(rng);
            e.hi[k] = flat && k == 2 ? 0.0 : e.lo[k] + size(rng);
        }
        // The id is the index, hence unique, so comparing sets of ids compares sets of boxes.
        e.id = i;
        out.push_back(e);
    }
    return out;
}

std::set<int> found(const ON_RTree &tree, const double lo[3], const double hi[3], bool flat) {
    ON_SimpleArray<int> hits;
    // A search that runs to its end returns true even if it finds nothing.
    EXPECT_TRUE(flat ? tree.Search2d(lo, hi, hits) : tree.Search(lo, hi, hits));
    std::set<int> s(hits.begin(), hits.end());
    // The set drops repeats, so a smaller size means the tree reported an id more than once.
    EXPECT_EQ(static_cast<int>(s.size()), hits.Count()) << "an entry was reported twice";
    return s;
}

std::set<int> expected(const std::vector<Entry> &live, const double lo[3], const double hi[3], bool flat) {
    // The queries carry a random z range even in two dimensions. It is replaced by 0 here, since
    // otherwise the list would miss flat boxes that a two-dimensional search finds.
    double l[3] = {lo[0], lo[1], flat ? 0.0 : lo[2]}, h[3] = {hi[0], hi[1], flat ? 0.0 : hi[2]};
    std::set<int> s;
    for (const Entry &e : live)
        if (overlaps(e, l, h)) s.insert(e.id);
    return s;
}

TEST(RTree, SearchesAgreeWithAPlainListThroughInsertsAndRemovals) {
    for (bool flat : {false, true}) {
        SCOPED_TRACE(flat ? "two dimensions" : "three dimensions");
        // Fixed seeds make a failure repeatable.
        std::mt19937 rng(flat ? 7u : 11u);
        std::vector<Entry> live = random_boxes(rng, 600, flat);
        ON_RTree tree;
        for (const Entry &e : live) ASSERT_TRUE(flat ? tree.Insert2d(e.lo, e.hi, e.id) : tree.Insert(e.lo, e.hi, e.id));
        EXPECT_EQ(tree.ElementCount(), 600);
        // Query corners start outside the range of the boxes' low corners, so some queries hang
        // over the edge of the data.
        std::uniform_real_distribution<double> at(-55.0, 55.0), size(0.0, 20.0);
        // Captures by reference, so each call sees the current list and draws new queries from the
        // same generator.
        auto check_queries = [&]() {
            for (int q = 0; q < 60; ++q) {
                double lo[3], hi[3];
                for (int k = 0; k < 3; ++k) {
                    lo[k] = at(rng);
                    hi[k] = lo[k] + size(rng);
                }
                ASSERT_EQ(found(tree, lo, hi, flat), expected(live, lo, hi, flat));
            }
        };
        check_queries();
        // Remove every other entry (by a box that only touches it), then every third of the rest.
        for (int round = 0; round < 2; ++round) {
            std::vector<Entry> keep;
            for (size_t i = 0; i < live.size(); ++i) {
                const Entry &e = live[i];
                // The index counts positions in the current list, not ids. Round 0 takes 600
                // entries to 300, and round 1 takes those to 200.
                if (i % (round == 0 ? 2 : 3) == 0) {
                    // The high corner alone, as a box without size, still touches the entry. The
                    // id then singles it out among others that overlap that point.
                    const double corner[3] = {e.hi[0], e.hi[1], e.hi[2]};
                    ASSERT_TRUE(flat ? tree.Remove2d(corner, corner, e.id) : tree.Remove(corner, corner, e.id));
                } else {
                    keep.push_back(e);
                }
            }
            // Replaced after the loop, which still refers to elements of the old list.
            live = keep;
            EXPECT_EQ(tree.ElementCount(), static_cast<int>(live.size()));
            check_queries();
        }
        // Removing what is not there changes nothing.
        const double lo[3] = {-100, -100, -100}, hi[3] = {100, 100, 100};
        // The box covers all entries, so the unused id is the sole reason for the refusal.
        EXPECT_FALSE(tree.Remove(lo, hi, 100000));
        EXPECT_EQ(found(tree, lo, hi, false).size(), live.size());
    }
}

TEST(RTree, CallbackStopsTheSearch) {
    ON_RTree tree;
    // Sized up front so that the element addresses stored in the tree stay valid.
    std::vector<int> data(50);
    for (int i = 0; i < 50; ++i) {
        const double p[3] = {static_cast<double>(i), 0.0, 0.0};
        data[static_cast<size_t>(i)] = i;
        ASSERT_TRUE(tree.Insert(p, p, &data[static_cast<size_t>(i)]));
    }
    struct Counter {
        int seen = 0;
        int stop_after = 0;
    } counter{0, 5};
    // Captures nothing, so it can be passed as a plain function; its state travels through the
    // context pointer.
    auto cb = [](void *ctx, ON__INT_PTR id) {
        auto *c = static_cast<Counter *>(ctx);
        EXPECT_NE(id, 0);
        // Counts first, then compares. With a limit of 5, the first four calls return true and the
        // fifth returns false, which ends the search with seen at 5.
        return ++c->seen < c->stop_after;
    };
    const double lo[3] = {-1, -1, -1}, hi[3] = {100, 1, 1};
    EXPECT_FALSE(tree.Search(lo, hi, cb, &counter));
    EXPECT_EQ(counter.seen, 5);
    // The limit exceeds the 50 entries, so the callback never asks to stop.
    counter = {0, 1000};
    EXPECT_TRUE(tree.Search(lo, hi, cb, &counter));
    EXPECT_EQ(counter.seen, 50);
    // Pointer data comes back as given; touching boxes overlap.
    ON_SimpleArray<void *> hits;
    const double at7[3] = {7, 0, 0};
    ASSERT_TRUE(tree.Search(at7, at7, hits));
    // The neighbours at x = 6 and x = 8 are a full unit away.
    ASSERT_EQ(hits.Count(), 1);
    EXPECT_EQ(hits[0], &data[7]);
}

TEST(RTree, RefusesUnusableBoxesAndEmpties) {
    ON_RTree tree;
    // The first pair is inverted in x (1 > 0). The other has a NaN, for which lo > hi is false, so
    // a check for inverted ranges alone would let it through.
    const double lo[3] = {1, 0, 0}, hi[3] = {0, 1, 1}, nan3[3] = {0, 0, std::nan("")}, one[3] = {1, 1, 1};
    EXPECT_FALSE(tree.Insert(lo, hi, 1));
    EXPECT_FALSE(tree.Insert(nan3, one, 2));
    EXPECT_EQ(tree.ElementCount(), 0);
    EXPECT_FALSE(tree.BoundingBox().IsValid());
    const double a[3] = {0, 0, 0}, b[3] = {2, 3, 4}, c[3] = {-1, 5, 0};
    ASSERT_TRUE(tree.Insert(a, b, 1));
    ASSERT_TRUE(tree.Insert(c, c, 2));
    // The union of both entries: x from -1 to 2, y from 0 to 5 and z from 0 to 4.
    const ON_BoundingBox box = tree.BoundingBox();
    EXPECT_EQ(box.m_min, ON_3dPoint(-1, 0, 0));
    EXPECT_EQ(box.m_max, ON_3dPoint(2, 5, 4));
    tree.RemoveAll();
    EXPECT_EQ(tree.ElementCount(), 0);
    ON_SimpleArray<int> hits;
    EXPECT_TRUE(tree.Search(a, b, hits));
    EXPECT_EQ(hits.Count(), 0);
}

}  // namespace

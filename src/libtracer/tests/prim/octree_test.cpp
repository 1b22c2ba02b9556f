// Octree clustering of mesh plot nodes.

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <tracer/prim/bot_octree.h>

#include <vector>

namespace {

// The caller's leaves, and release of the inner nodes clustered over them.
class Leaves {
  public:
    // The vector gets its full size here and is never grown, so the addresses collected in ptrs_
    // stay valid for the life of the object.
    explicit Leaves(const std::vector<std::vector<double>> &points) : nodes_(points.size()) {
        for (size_t i = 0; i < points.size(); i++) {
            nodes_[i].x = points[i][0];
            nodes_[i].y = points[i][1];
            nodes_[i].z = points[i][2];
            ptrs_.push_back(&nodes_[i]);
        }
    }
    ~Leaves() { release(root_); }
    // The root is remembered for the destructor, which has room for one tree, so cluster is called
    // once per object.
    bot_plot_node *cluster() { return root_ = octree_cluster(ptrs_.data(), ptrs_.size(), 0); }
    bot_plot_node *leaf(size_t i) { return &nodes_[i]; }
    // A leaf is known by its address lying inside the nodes_ block, not by its lack of children,
    // so check_tree can test the latter separately.
    bool is_leaf(const bot_plot_node *n) const {
        return n >= nodes_.data() && n < nodes_.data() + nodes_.size();
    }

  private:
    void release(bot_plot_node *n) {
        // Leaves belong to the vector and must not reach free. A null root, as when cluster was
        // never called, also ends here.
        if (!n || is_leaf(n)) return;
        for (bot_plot_node *c = n->first_child; c;) {
            // The sibling link has to be read first, because release may free c.
            bot_plot_node *next = c->next_sibling;
            release(c);
            c = next;
        }
        free(n);
    }
    std::vector<bot_plot_node> nodes_;
    std::vector<bot_plot_node *> ptrs_;
    bot_plot_node *root_ = nullptr;
};

// Keeps the order of the sibling list, which the tests compare position by position.
std::vector<bot_plot_node *> children(const bot_plot_node *n) {
    std::vector<bot_plot_node *> out;
    for (bot_plot_node *c = n->first_child; c; c = c->next_sibling) out.push_back(c);
    return out;
}

// Every leaf is reached exactly once, parents link back, inner nodes sit at their leaves' mean.
size_t check_tree(Leaves &l, const bot_plot_node *n, double mean[3]) {
    if (l.is_leaf(n)) {
        EXPECT_EQ(n->first_child, nullptr);
        mean[0] = n->x, mean[1] = n->y, mean[2] = n->z;
        return 1;
    }
    size_t total = 0;
    double sum[3] = {0, 0, 0};
    for (bot_plot_node *c : children(n)) {
        EXPECT_EQ(c->parent, n);
        double m[3];
        size_t k = check_tree(l, c, m);
        // Each child's mean is weighted by its leaf count. A pair with mean 0.05 beside a single
        // leaf at 0 gives 0.1 / 3, not 0.025.
        for (int a = 0; a < 3; a++) sum[a] += m[a] * k;
        total += k;
    }
    // An inner node without children would make the divisions below 0 / 0.
    EXPECT_GT(total, 0u);
    for (int a = 0; a < 3; a++) mean[a] = sum[a] / total;
    EXPECT_NEAR(n->x, mean[0], 1e-12);
    EXPECT_NEAR(n->y, mean[1], 1e-12);
    EXPECT_NEAR(n->z, mean[2], 1e-12);
    return total;
}

}  // namespace

TEST(OctreeCluster, SmallSets) {
    struct Case {
        const char *name;
        std::vector<std::vector<double>> points;
        std::vector<size_t> child_leaves;  // the root's children, all leaves, in order
        double mean[3];
    };
    const Case cases[] = {
        {"single node", {{3, 4, 5}}, {0}, {3, 4, 5}},
        {"two distinct nodes", {{0, 0, 0}, {2, 4, 6}}, {0, 1}, {1, 2, 3}},
        // Corners given in scrambled order come out by octant: x, then y, then z.
        {"cube corners",
         {{1, 1, 1},
          {-1, -1, -1},
          {1, -1, 1},
          {-1, 1, -1},
          {1, 1, -1},
          {-1, -1, 1},
          {1, -1, -1},
          {-1, 1, 1}},
         {1, 6, 3, 4, 5, 2, 7, 0},
         {0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Leaves l(c.points);
        bot_plot_node *root = l.cluster();
        ASSERT_NE(root, nullptr);
        // Even a single node gets an inner root above it, so the caller's leaf is never the root.
        EXPECT_FALSE(l.is_leaf(root));
        EXPECT_EQ(root->parent, nullptr);
        EXPECT_EQ(root->next_sibling, nullptr);
        std::vector<bot_plot_node *> got = children(root);
        ASSERT_EQ(got.size(), c.child_leaves.size());
        for (size_t i = 0; i < got.size(); i++) {
            // In the cube case x changes fastest: leaf 1 at (-1,-1,-1), leaf 6 at (1,-1,-1), leaf
            // 3 at (-1,1,-1), leaf 4 at (1,1,-1), then the same four with z = 1.
            EXPECT_EQ(got[i], l.leaf(c.child_leaves[i])) << "child " << i;
            EXPECT_EQ(got[i]->parent, root);
        }
        EXPECT_DOUBLE_EQ(root->x, c.mean[0]);
        EXPECT_DOUBLE_EQ(root->y, c.mean[1]);
        EXPECT_DOUBLE_EQ(root->z, c.mean[2]);
    }
}

TEST(OctreeCluster, NineCoincidentNodes) {
    // No midpoint can separate equal points, so splitting by position would never finish. Nine is
    // the smallest number that overfills eight children and needs a second level.
    Leaves l(std::vector<std::vector<double>>(9, {2, -1, 7}));
    bot_plot_node *root = l.cluster();
    ASSERT_NE(root, nullptr);
    std::vector<bot_plot_node *> top = children(root);
    ASSERT_EQ(top.size(), 8u);
    // Dealt round-robin: nodes 0 and 8 share the first bucket, nodes 1..7 stand alone.
    bot_plot_node *inner = top[0];
    ASSERT_FALSE(l.is_leaf(inner));
    std::vector<bot_plot_node *> pair = children(inner);
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[0], l.leaf(0));
    EXPECT_EQ(pair[1], l.leaf(8));
    EXPECT_EQ(inner->parent, root);
    // Starts at 1 because top[0] is the inner node holding the pair.
    for (size_t i = 1; i < 8; i++) EXPECT_EQ(top[i], l.leaf(i));
    EXPECT_DOUBLE_EQ(inner->x, 2);
    EXPECT_DOUBLE_EQ(root->z, 7);
}

TEST(OctreeCluster, DeeperTreesReachEveryLeafOnce) {
    struct Case {
        const char *name;
        std::vector<std::vector<double>> points;
    };
    // The exact middle of up1 and up2 is no double and rounds to even, onto up2, while the middle
    // of one and up1 rounds down onto one. The two adjacent cases thus meet both directions, where
    // a careless split could leave one side empty.
    const double one = 1.0, up1 = nextafter(1.0, 2.0), up2 = nextafter(up1, 2.0);
    const Case cases[] = {
        {"clustered pairs", {{0, 0, 0}, {0.1, 0, 0}, {5, 5, 5}, {5, 5.1, 5}, {0, 5, 0}}},
        // A midpoint on the upper coordinate of a point equal to it on the lower side.
        {"midpoint on a point", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 0, 0}}},
        // One rounding step apart: the midpoint rounds onto the upper point.
        {"adjacent doubles", {{up1, 0, 0}, {up2, 0, 0}, {up2, 0, 0}}},
        {"adjacent doubles at one", {{one, 0, 0}, {up1, 0, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Leaves l(c.points);
        bot_plot_node *root = l.cluster();
        ASSERT_NE(root, nullptr);
        double mean[3];
        // A leaf that was dropped would lower the count, and one linked twice would raise it.
        EXPECT_EQ(check_tree(l, root, mean), c.points.size());
    }
}

TEST(OctreeCluster, NoNodesIsAnError) {
    // Called directly, as there are no leaves to own and the null result leaves no tree to
    // release.
    EXPECT_EQ(octree_cluster(nullptr, 0, 0), nullptr);
}

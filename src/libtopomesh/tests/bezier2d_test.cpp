// Planar Bezier curves: evaluation and halves, flatness, line crossings and subdivision.
#include <gtest/gtest.h>
#include <topomesh/bezier.h>
#include <zu/list.h>
#include <zu/malloc.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Checks the plane curve routines on curves simple enough to work out by hand, above all an arch
// that rises from the origin to height 1 and comes down at x = 2. Point lists are turned into
// plain copyable points so that results can be compared element by element. The crossing tests go
// through a fixture that owns the two result arrays. The subdivision tests build a list node, hand
// it to bezier_subdivide, walk the returned list and then free the pieces and the head.
struct P2 {
    double x, y;
};

std::vector<P2> pts(const point2d_t *p, int n) {
    std::vector<P2> out;
    for (int i = 0; i < n; i++) out.push_back({p[i][0], p[i][1]});
    return out;
}

// The size check is fatal, so the loop never reads past the end of got; that return leaves only
// this helper, and the calling test goes on.
void expect_pts(const std::vector<P2> &got, const std::vector<P2> &want, double tol = 1e-12) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_NEAR(got[i].x, want[i].x, tol) << "point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, tol) << "point " << i;
    }
}

// The arch y = 4t(1 - t), x = 2t.
const point2d_t kArch[3] = {{0, 0}, {1, 2}, {2, 0}};

TEST(Bezier2d, EvaluatesArchWithNormalAndHalves) {
    point2d_t left[3], right[3], pt, nrm;
    bezier(kArch, 2, 0.5, left, right, pt, nrm);
    EXPECT_NEAR(pt[0], 1.0, 1e-12);
    EXPECT_NEAR(pt[1], 1.0, 1e-12);
    EXPECT_NEAR(nrm[0], 0.0, 1e-12);
    EXPECT_NEAR(nrm[1], -1.0, 1e-12);
    // Repeated midpoints give these halves: (0,0) and (1,2) meet at (0.5,1), (1,2) and (2,0) at
    // (1.5,1), and those two at (1,1), the end of one half and start of the other.
    expect_pts(pts(left, 3), {{0, 0}, {0.5, 1}, {1, 1}});
    expect_pts(pts(right, 3), {{1, 1}, {1.5, 1}, {2, 0}});
}

TEST(Bezier2d, EvaluatesOffCentreAndWithoutOptionalOutputs) {
    struct Case {
        const char *name;
        double t;
        P2 want;
    };
    const Case cases[] = {
        {"start", 0.0, {0, 0}},
        {"end", 1.0, {2, 0}},
        {"quarter", 0.25, {0.5, 0.75}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        point2d_t pt;
        // Null stands for an output that is not wanted; here the halves and the normal are left
        // out together, below only the normal is.
        bezier(kArch, 2, c.t, nullptr, nullptr, pt, nullptr);
        EXPECT_NEAR(pt[0], c.want.x, 1e-12);
        EXPECT_NEAR(pt[1], c.want.y, 1e-12);
    }
    // The halves at t meet at the curve point and keep the outer ends.
    point2d_t left[3], right[3], pt;
    bezier(kArch, 2, 0.25, left, right, pt, nullptr);
    EXPECT_EQ(left[0][0], 0.0);
    EXPECT_NEAR(left[2][0], pt[0], 1e-12);
    EXPECT_NEAR(right[0][1], pt[1], 1e-12);
    EXPECT_EQ(right[2][0], 2.0);
}

// The arch's middle control point lies 2 above its chord, so 0.5 refuses it and 2.0 accepts it.
// The closed loop has a chord of no length, yet its middle point is about 1.41 away from both
// ends, so it must not pass as flat.
TEST(Bezier2d, FlatnessOfControlPolygons) {
    struct Case {
        const char *name;
        std::vector<P2> ctl;
        double eps;
        int want;
    };
    const Case cases[] = {
        {"collinear, tiny epsilon", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 1e-12, 1},
        {"collinear vertical", {{1, 0}, {1, 5}, {1, 9}}, 1e-12, 1},
        {"arch, tight", {{0, 0}, {1, 2}, {2, 0}}, 0.5, 0},
        {"arch, loose", {{0, 0}, {1, 2}, {2, 0}}, 2.0, 1},
        {"straight segment", {{0, 0}, {4, 1}}, 1e-12, 1},
        {"all at one point", {{3, 1}, {3, 1}, {3, 1}}, 1e-12, 1},
        // Drawing a Bezier curve of coincident control points asks with no tolerance at all;
        // a polygon refused here would be halved to the deepest level.
        {"all at the origin, no epsilon", {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, 0.0, 1},
        {"closed loop", {{0, 0}, {1, 1}, {0, 0}}, 0.1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<point2d_t> ctl(c.ctl.size());
        for (size_t i = 0; i < c.ctl.size(); i++) {
            ctl[i][0] = c.ctl[i].x;
            ctl[i][1] = c.ctl[i].y;
        }
        // The degree is one less than the number of control points, for example 3 for the four
        // points of the first case.
        EXPECT_EQ(control_polygon_flat_enough(ctl.data(), (int)c.ctl.size() - 1, c.eps), c.want);
    }
}

class BezierRoots : public ::testing::Test {
  protected:
    // Runs after a failed ASSERT too. Tests that expect crossings call horizontal once, so there
    // is one pair of arrays to free.
    void TearDown() override {
        zu_free(hits_, "test");
        zu_free(normals_, "test");
    }
    // Crossings with the horizontal line y = height.
    int horizontal(const point2d_t *ctl, int degree, double height, int depth = 0) {
        point2d_t start = {0, height}, dir = {1, 0}, perp = {0, 1};
        return bezier_roots(ctl, degree, &hits_, &normals_, start, dir, perp, depth, 1e-10);
    }
    point2d_t *hits_ = nullptr;
    point2d_t *normals_ = nullptr;
};

TEST_F(BezierRoots, ArchCrossesHalfHeightTwiceInOrder) {
    ASSERT_EQ(horizontal(kArch, 2, 0.5), 2);
    double r = std::sqrt(0.5);
    // 4t(1 - t) = 0.5 gives 2t = 1 - r and 1 + r, about 0.293 and 1.707, listed in the order of
    // travel.
    expect_pts(pts(hits_, 2), {{1 - r, 0.5}, {1 + r, 0.5}}, 1e-6);
    // Normals are unit and point to the right-hand side of the direction of travel.
    for (int i = 0; i < 2; i++) EXPECT_NEAR(std::hypot(normals_[i][0], normals_[i][1]), 1.0, 1e-9);
    EXPECT_GT(normals_[0][0], 0.0);
    EXPECT_LT(normals_[0][1], 0.0);
    EXPECT_LT(normals_[1][0], 0.0);
    EXPECT_LT(normals_[1][1], 0.0);
}

TEST_F(BezierRoots, MissesAndDegenerateInputsAllocateNothing) {
    // Height 3 lies above the highest control point, at y = 2, and -1 below the lowest; the third
    // call asks for a curve of degree 0. The pointers must still be null after all three.
    EXPECT_EQ(horizontal(kArch, 2, 3.0), 0);
    EXPECT_EQ(horizontal(kArch, 2, -1.0), 0);
    EXPECT_EQ(horizontal(kArch, 0, 0.5), 0);
    EXPECT_EQ(hits_, nullptr);
    EXPECT_EQ(normals_, nullptr);
}

TEST_F(BezierRoots, StraightSegmentCrossing) {
    const point2d_t seg[2] = {{0, 0}, {2, 2}};
    ASSERT_EQ(horizontal(seg, 1, 1.0), 1);
    EXPECT_NEAR(hits_[0][0], 1.0, 1e-12);
    EXPECT_NEAR(hits_[0][1], 1.0, 1e-12);
    // Travel is along (1,1), so the unit normal on its right is (1,-1) divided by the square root
    // of 2.
    EXPECT_NEAR(normals_[0][0], std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(normals_[0][1], -std::sqrt(0.5), 1e-12);
}

TEST_F(BezierRoots, DepthLimitGivesMiddlePointForEachCrossing) {
    // Starting at the depth limit leaves no room to halve. The control polygon crosses y = 0.5
    // once going up and once coming down, so the point at t = 0.5 is given twice, although it lies
    // at height 1.
    ASSERT_EQ(horizontal(kArch, 2, 0.5, BEZIER_MAX_DEPTH), 2);
    expect_pts(pts(hits_, 2), {{1, 1}, {1, 1}});
    expect_pts(pts(normals_, 2), {{0, -1}, {0, -1}});
}

// Node and control points are separate zu_malloc blocks, which is why free_pieces releases them
// one by one. The link is initialised here, so a node may be passed on without being in a list
// first.
struct bezier_2d_list *make_node(const std::vector<P2> &ctl) {
    auto *n =
        static_cast<struct bezier_2d_list *>(zu_malloc(sizeof(struct bezier_2d_list), "test node"));
    ZU_LIST_INIT(&n->l);
    n->ctl = static_cast<point2d_t *>(zu_malloc(ctl.size() * sizeof(point2d_t), "test ctl"));
    for (size_t i = 0; i < ctl.size(); i++) {
        n->ctl[i][0] = ctl[i].x;
        n->ctl[i][1] = ctl[i].y;
    }
    return n;
}

void free_pieces(struct bezier_2d_list *head) {
    struct zu_list *e;
    while ((e = zu_list_pop(&head->l)) != nullptr) {
        // The cast from link to node holds only while l is the first member of bezier_2d_list.
        auto *n = reinterpret_cast<struct bezier_2d_list *>(e);
        zu_free(n->ctl, "test ctl");
        zu_free(n, "test node");
    }
    zu_free(head, "test head");
}

TEST(BezierSubdivide, StraightSegmentStaysWhole) {
    struct zu_list old_head;
    ZU_LIST_INIT(&old_head);
    auto *node = make_node({{0, 0}, {1, 1}, {2, 2}});
    // The node starts out in another list to show that bezier_subdivide takes it off there,
    // whether it stays whole or is split.
    zu_list_insert(&old_head, &node->l);

    struct bezier_2d_list *head = bezier_subdivide(node, 2, 1e-6, 0);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&old_head));
    ASSERT_EQ(zu_list_len(&head->l), 1);
    // A curve that is flat already comes back as the very same node, not as a copy.
    EXPECT_EQ(head->l.forw, &node->l);
    EXPECT_EQ(head->l.magic, ZU_LIST_HEAD_MAGIC);
    free_pieces(head);
}

TEST(BezierSubdivide, ArchSplitsIntoFlatPiecesInOrder) {
    struct zu_list old_head;
    ZU_LIST_INIT(&old_head);
    auto *node = make_node({{0, 0}, {1, 2}, {2, 0}});
    zu_list_insert(&old_head, &node->l);
    const double eps = 0.01;

    struct bezier_2d_list *head = bezier_subdivide(node, 2, eps, 0);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&old_head));
    ASSERT_GT(zu_list_len(&head->l), 1);

    // The pieces must form a chain: each starts where the one before ended, the first at (0,0) and
    // the last ending at (2,0). As x = 2t grows along the arch, x must also rise within each
    // piece.
    double prev_x = 0, prev_y = 0;
    struct bezier_2d_list *piece;
    ZU_LIST_FOR(piece, bezier_2d_list, &head->l) {
        EXPECT_EQ(piece->l.magic, ZU_LIST_HEAD_MAGIC);
        EXPECT_EQ(control_polygon_flat_enough(piece->ctl, 2, eps), 1);
        EXPECT_NEAR(piece->ctl[0][0], prev_x, 1e-12);
        EXPECT_NEAR(piece->ctl[0][1], prev_y, 1e-12);
        EXPECT_GT(piece->ctl[2][0], piece->ctl[0][0]);
        prev_x = piece->ctl[2][0];
        prev_y = piece->ctl[2][1];
    }
    EXPECT_NEAR(prev_x, 2.0, 1e-12);
    EXPECT_NEAR(prev_y, 0.0, 1e-12);
    free_pieces(head);
}

TEST(BezierSubdivide, PointCurveStaysWhole) {
    auto *node = make_node({{3, 1}, {3, 1}, {3, 1}});
    struct bezier_2d_list *head = bezier_subdivide(node, 2, 1e-9, 0);
    ASSERT_EQ(zu_list_len(&head->l), 1);
    EXPECT_EQ(head->l.forw, &node->l);
    free_pieces(head);
}

TEST(BezierSubdivide, DepthLimitKeepsNode) {
    auto *node = make_node({{0, 0}, {1, 2}, {2, 0}});
    // The arch is far from flat at 1e-9, so only the depth argument can keep it from being split.
    struct bezier_2d_list *head = bezier_subdivide(node, 2, 1e-9, BEZIER_MAX_DEPTH);
    ASSERT_EQ(zu_list_len(&head->l), 1);
    EXPECT_EQ(head->l.forw, &node->l);
    free_pieces(head);
}

}  // namespace

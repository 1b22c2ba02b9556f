// Clipping rays against boxes, and bounding boolean trees of prepared solids.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/raytrace.h>

#include <string>

#include "../../../libzu/tests/log_capture.h"

namespace {

// Checks rt_in_rpp, which clips a ray's line to an axis-aligned box, and rt_bound_tree, which
// combines the boxes of solids up a boolean tree. The clipping cases come from a plain table, with
// a fresh ray built for each. The tree tests build small trees from nodes held in the fixture,
// call the function with a starting box and compare the box, return value or log text. Infinity
// serves as the inverse of a zero direction component, as the size of a half-space and as the
// bound of an unlimited box.
const double kInf = INFINITY;

// One ray against one box. invdir holds the reciprocal of each direction component, infinite where
// the ray is parallel to that axis's planes. For a miss rmin and rmax are only fillers and are not
// compared.
struct RppCase {
    const char *name;
    point_t pt;
    vect_t invdir;
    point_t lo;
    point_t hi;
    int hit;
    double rmin;
    double rmax;
};

TEST(RtInRpp, SlabTest) {
    // Each axis gives an interval (plane - pt) * invdir, and the hit is their intersection. From x
    // = -10 the unit box gives 10 to 11; with an inverse of -1 from x = 10 the planes swap roles,
    // giving 9 to 10. "diagonal missing the box" has 1 to 2 on x but 2.5 to 3.5 on y, which do not
    // meet. A parallel axis only asks whether the start lies between the planes, faces included.
    // Distances may be negative, as the whole line is tested.
    const RppCase cases[] = {
        {"+x through the unit box", {-10, 0.5, 0.5}, {1, kInf, kInf}, {0, 0, 0}, {1, 1, 1}, 1,
         10, 11},
        {"+x passing above the box", {-10, 2, 0.5}, {1, kInf, kInf}, {0, 0, 0}, {1, 1, 1}, 0,
         0, 0},
        {"zero-thickness box crossed", {-10, 0.5, 0.5}, {1, kInf, kInf}, {3, 0, 0}, {3, 1, 1},
         1, 13, 13},
        {"parallel ray lying on a face plane", {-10, 1, 0.5}, {1, kInf, kInf}, {0, 0, 0},
         {1, 1, 1}, 1, 10, 11},
        {"-x from beyond the box", {10, 0.5, 0.5}, {-1, kInf, kInf}, {0, 0, 0}, {1, 1, 1}, 1, 9,
         10},
        {"start inside: entry behind the start", {0.5, 0.5, 0.5}, {1, kInf, kInf}, {0, 0, 0},
         {1, 1, 1}, 1, -0.5, 0.5},
        {"box behind the ray still met by its line", {5, 0.5, 0.5}, {1, kInf, kInf}, {0, 0, 0},
         {1, 1, 1}, 1, -5, -4},
        {"-infinity inverse component is parallel", {-10, 0.5, 0.5}, {1, -kInf, kInf},
         {0, 0, 0}, {1, 1, 1}, 1, 10, 11},
        {"diagonal through a corner region", {-1, -1, 0.5}, {1, 1, kInf}, {0, 0, 0}, {1, 1, 1},
         1, 1, 2},
        {"diagonal missing the box", {-1, 0.5, 0.5}, {1, 1, kInf}, {0, 3, 0}, {1, 4, 1}, 0, 0,
         0},
        {"parallel ray inside no slab on z", {0.5, 0.5, 5}, {kInf, kInf, kInf}, {0, 0, 0},
         {1, 1, 1}, 0, 0, 0},
        {"all-parallel ray inside gives the whole interval", {0.5, 0.5, 0.5},
         {kInf, kInf, kInf}, {0, 0, 0}, {1, 1, 1}, 1, -1e73, 1e73},
    };
    for (const RppCase &c : cases) {
        SCOPED_TRACE(c.name);
        struct xray ray;
        memset(&ray, 0, sizeof(ray));
        ray.magic = RT_RAY_MAGIC;
        for (int k = 0; k < 3; k++) ray.r_pt[k] = c.pt[k];
        // Marker values that no case expects as a result, so a write on a miss would show.
        ray.r_min = 123.0;
        ray.r_max = 456.0;
        EXPECT_EQ(rt_in_rpp(&ray, c.invdir, c.lo, c.hi), c.hit);
        if (c.hit) {
            EXPECT_DOUBLE_EQ(ray.r_min, c.rmin);
            EXPECT_DOUBLE_EQ(ray.r_max, c.rmax);
        } else {
            // A miss leaves the ray untouched.
            EXPECT_EQ(ray.r_min, 123.0);
            EXPECT_EQ(ray.r_max, 456.0);
        }
    }
}

// A few prepared solids and tree nodes over them.
class BoundTreeTest : public ::testing::Test {
  protected:
    // st_aradius decides how a solid is treated: positive and finite means its box is used,
    // infinite means unbounded, and zero or less means dead. The zero box of half_ must therefore
    // never show up in a result.
    void SetUp() override {
        make_solid(&box_, "box", 1.0, {{0, 0, 0}, {1, 1, 1}});
        make_solid(&far_, "far", 1.0, {{2, -1, 0.5}, {3, 0.5, 4}});
        make_solid(&half_, "half", kInf, {{0, 0, 0}, {0, 0, 0}});
        make_solid(&dead_, "dead", -1.0, {{0, 0, 0}, {1, 1, 1}});
        make_solid(&unprepared_, "unprepared", 0.0, {{0, 0, 0}, {1, 1, 1}});
    }

    struct Box {
        double lo[3];
        double hi[3];
    };
    // Fills in only the fields these tests depend on and leaves the rest zero. Each call uses up
    // one of the 8 dirs_ entries, of which SetUp() takes five. The name is stored by pointer, so
    // it must outlive the fixture; string literals do.
    void make_solid(struct soltab *stp, const char *name, double aradius, const Box &b) {
        memset(stp, 0, sizeof(*stp));
        stp->l.magic = RT_SOLTAB_MAGIC;
        stp->l2.magic = RT_SOLTAB2_MAGIC;
        stp->st_aradius = aradius;
        for (int k = 0; k < 3; k++) {
            stp->st_min[k] = b.lo[k];
            stp->st_max[k] = b.hi[k];
        }
        struct directory *dp = &dirs_[ndirs_++];
        memset(dp, 0, sizeof(*dp));
        dp->d_namep = const_cast<char *>(name);
        stp->st_dp = dp;
    }

    // Nodes come from the fixture's array, so trees need no freeing and last as long as the test.
    // Running out of nodes aborts instead of writing past the end.
    union tree *leaf(struct soltab *stp) {
        if (nnodes_ >= 64) abort();
        union tree *tp = &nodes_[nnodes_++];
        memset(tp, 0, sizeof(*tp));
        tp->magic = RT_TREE_MAGIC;
        tp->tr_op = OP_SOLID;
        tp->tr_a.tu_stp = stp;
        return tp;
    }

    // Either child may be null for an operator that does not use it, as with OP_NOP and OP_NOT
    // below.
    union tree *node(int op, union tree *left, union tree *right) {
        if (nnodes_ >= 64) abort();
        union tree *tp = &nodes_[nnodes_++];
        memset(tp, 0, sizeof(*tp));
        tp->magic = RT_TREE_MAGIC;
        tp->tr_b.tb_op = op;
        tp->tr_b.tb_left = left;
        tp->tr_b.tb_right = right;
        return tp;
    }

    struct soltab box_, far_, half_, dead_, unprepared_;
    struct directory dirs_[8];
    int ndirs_ = 0;
    union tree nodes_[64];
    int nnodes_ = 0;
};

// Exact comparison works because the expected bounds are input values picked by minimum or
// maximum, never computed, and it also holds for infinities.
void expect_box(const vect_t lo, const vect_t hi, const point_t elo, const point_t ehi) {
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(lo[k], elo[k]) << "axis " << k;
        EXPECT_EQ(hi[k], ehi[k]) << "axis " << k;
    }
}

TEST_F(BoundTreeTest, CombinesChildBoxesByOperator) {
    struct Case {
        const char *name;
        union tree *tree;
        point_t lo;
        point_t hi;
    };
    // A union or xor takes the lowest low and highest high per axis: box_ and far_ give x from
    // min(0, 2) = 0 to max(1, 3) = 3. An intersection takes the highest low and lowest high, so on
    // x it gets 2 to 1, and low above high marks it as empty. Subtraction can only remove
    // material, so the left box still bounds it.
    const Case cases[] = {
        {"single solid", leaf(&box_), {0, 0, 0}, {1, 1, 1}},
        {"half-space alone is infinite", leaf(&half_), {-kInf, -kInf, -kInf},
         {kInf, kInf, kInf}},
        {"union spans both", node(OP_UNION, leaf(&box_), leaf(&far_)), {0, -1, 0}, {3, 1, 4}},
        {"xor spans both", node(OP_XOR, leaf(&far_), leaf(&box_)), {0, -1, 0}, {3, 1, 4}},
        {"union with a half-space is infinite", node(OP_UNION, leaf(&box_), leaf(&half_)),
         {-kInf, -kInf, -kInf}, {kInf, kInf, kInf}},
        {"intersection with a half-space is the finite box",
         node(OP_INTERSECT, leaf(&half_), leaf(&box_)), {0, 0, 0}, {1, 1, 1}},
        {"intersection of disjoint boxes is inverted", node(OP_INTERSECT, leaf(&box_), leaf(&far_)),
         {2, 0, 0.5}, {1, 0.5, 1}},
        {"subtraction keeps the left box", node(OP_SUBTRACT, leaf(&box_), leaf(&far_)),
         {0, 0, 0}, {1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An inverted infinite box is the neutral start for growing by minimum and maximum, and it
        // is set anew for each case.
        vect_t lo = {kInf, kInf, kInf}, hi = {-kInf, -kInf, -kInf};
        ASSERT_EQ(rt_bound_tree(c.tree, lo, hi), 0);
        expect_box(lo, hi, c.lo, c.hi);
    }
}

TEST_F(BoundTreeTest, NopLeavesCallerBox) {
    // An unusual box, so that either resetting it or merging something into it would be noticed.
    vect_t lo = {-5, -6, -7}, hi = {5, 6, 7};
    union tree *nop = node(OP_NOP, nullptr, nullptr);
    EXPECT_EQ(rt_bound_tree(nop, lo, hi), 0);
    const point_t elo = {-5, -6, -7}, ehi = {5, 6, 7};
    expect_box(lo, hi, elo, ehi);
}

TEST_F(BoundTreeTest, DeadOrUnknownPartsFailTheWholeTree) {
    struct Case {
        const char *name;
        union tree *tree;
        std::string log;
    };
    // The message contains the node's address, so the expected text has to be built at run time.
    // The bad node is later placed under a union, and the message must name that node and not the
    // root.
    union tree *bad = node(OP_NOT, leaf(&box_), nullptr);
    char badmsg[128];
    snprintf(badmsg, sizeof(badmsg), "rt_bound_tree(%p): unknown op=x8\n", (void *)bad);
    // A dead solid fails the tree wherever it sits, even on the right of a subtraction, whose box
    // would not affect the result.
    const Case cases[] = {
        {"dead solid", leaf(&dead_), "rt_bound_tree: encountered dead solid 'dead'\n"},
        {"unprepared solid", leaf(&unprepared_),
         "rt_bound_tree: encountered dead solid 'unprepared'\n"},
        {"dead solid on the right of a subtraction",
         node(OP_SUBTRACT, leaf(&box_), node(OP_UNION, leaf(&far_), leaf(&dead_))),
         "rt_bound_tree: encountered dead solid 'dead'\n"},
        {"dead solid on the left of a union", node(OP_UNION, leaf(&dead_), leaf(&box_)),
         "rt_bound_tree: encountered dead solid 'dead'\n"},
        {"dead solid inside an intersection", node(OP_INTERSECT, leaf(&box_), leaf(&dead_)),
         "rt_bound_tree: encountered dead solid 'dead'\n"},
        {"unknown operator", node(OP_UNION, leaf(&box_), bad), badmsg},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vect_t lo = {kInf, kInf, kInf}, hi = {-kInf, -kInf, -kInf};
        // A new capture for each case, compared in full below, also shows that the failure is
        // logged once and not repeated by the parent nodes.
        LogCapture cap;
        EXPECT_EQ(rt_bound_tree(c.tree, lo, hi), -1);
        EXPECT_EQ(cap.text(), c.log);
    }
}

}  // namespace

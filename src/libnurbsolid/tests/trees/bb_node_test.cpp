// Surface-tree nodes: the ray-box test, leaf collection, trim preparation and the point test.
#include <gtest/gtest.h>
#include <nurbsolid/surface_tree.h>

#include <memory>

#include "ns_fixtures.h"

namespace {

using zarvik::BBNode;
using zarvik::BRNode;
using zarvik::CurveTree;

const ON_BoundingBox kUnitBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));

// Each axis gives an entry and an exit t; the result is the largest entry and the smallest exit,
// in units of the direction as given, not normalised. From z = 0.5 with direction -2, the planes z
// = 1 and z = 0 lie at t = -0.25 and 0.25.
TEST(BBNodeTest, RayMeetsBoxBySlabs) {
    BBNode leaf(nullptr, kUnitBox, ON_Interval(0, 1), ON_Interval(0, 1), false, false);
    struct Case {
        const char *name;
        ON_3dPoint origin;
        ON_3dVector dir;
        bool hit;
        // Compared for misses too. "Passing beside" has x from 1 to 2 and y from 0 to 1/3, so the
        // entry 1 exceeds the exit 1/3. "Parallel outside" fails on y and leaves the range found
        // for x.
        double tnear, tfar;
    };
    const double big = 1.7976931348623157e308;
    const Case cases[] = {
        {"along x, grazing the y face", {-1, 1, 0.5}, {1, 0, 0}, true, 1, 2},
        {"diagonal", {-1, -1, -1}, {1, 1, 1}, true, 1, 2},
        {"from inside, backwards too", {0.5, 0.5, 0.5}, {0, 0, -2}, true, -0.25, 0.25},
        {"parallel outside", {-1, 1.5, 0.5}, {1, 0, 0}, false, 1, 2},
        {"passing beside", {-1, 0, 0.5}, {1, 3, 0}, false, 1, 1.0 / 3.0},
        {"along z through the middle", {0.5, 0.5, 5}, {0, 0, -1}, true, 4, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double tnear = 0, tfar = 0;
        EXPECT_EQ(leaf.intersectedBy(ON_Ray{c.origin, c.dir}, &tnear, &tfar), c.hit);
        EXPECT_NEAR(tnear, c.tnear, 1e-12);
        EXPECT_NEAR(tfar, c.tfar, 1e-12);
    }
    // Axes parallel to the ray keep the extremes.
    double tnear = 0, tfar = 0;
    // A zero direction narrows no axis; it is still a hit because the origin lies inside the box.
    EXPECT_TRUE(leaf.intersectedBy(ON_Ray{ON_3dPoint(0.5, 0.5, 0.5), ON_3dVector(0, 0, 0)}, &tnear, &tfar));
    EXPECT_EQ(tnear, -big);
    EXPECT_EQ(tfar, big);
}

TEST(BBNodeTest, HierarchySkipsFullyTrimmedLeaves) {
    BBNode root(kUnitBox, nullptr);
    root.children.push_back(
        new BBNode(nullptr, ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(0.5, 1, 1)), {0, 0.5}, {0, 1}, false, true));
    root.children.push_back(
        new BBNode(nullptr, ON_BoundingBox(ON_3dPoint(0.5, 0, 0), ON_3dPoint(1, 1, 1)), {0.5, 1}, {0, 1}, true, false));
    // At y = 1 and z = 0.5 the ray passes through both child boxes, so only the first child's
    // fullyTrimmed flag, the last constructor argument, keeps it out of the list.
    const ON_Ray ray{ON_3dPoint(-1, 1, 0.5), ON_3dVector(1, 0, 0)};
    std::list<const BBNode *> hits;
    EXPECT_TRUE(root.intersectsHierarchy(ray, hits));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits.front(), root.children[1]);
    EXPECT_EQ(root.depth(), 2);

    std::list<const BBNode *> holding;
    // The point lies on the plane x = 0.5 shared by both boxes, and the fully trimmed leaf counts
    // here too. The result is the number found by this call, whatever the list held before.
    EXPECT_EQ(root.getLeavesBoundingPoint(ON_3dPoint(0.5, 0.5, 0.5), holding), 2);
    EXPECT_EQ(root.getLeavesBoundingPoint(ON_3dPoint(0.5, 0.5, 1.5), holding), 0);
    EXPECT_TRUE(root.children[1]->containsUV(ON_2dPoint(0.75, 0.5)));
    // u = 0.5 is the low end of this leaf's range and does not belong to it.
    EXPECT_FALSE(root.children[1]->containsUV(ON_2dPoint(0.5, 0.5)));

    // A node over a flat box is widened on the flat axis; internal boxes follow their children.
    BBNode flat(nullptr, ON_BoundingBox(ON_3dPoint(0, 0, 2), ON_3dPoint(1, 1, 2)), {0, 1}, {0, 1}, false, false);
    EXPECT_DOUBLE_EQ(flat.box.m_min.z, 1.999);
    root.BuildBBox();
    EXPECT_EQ(root.box.m_min, ON_3dPoint(0, 0, 0));
    EXPECT_EQ(root.box.m_max, ON_3dPoint(1, 1, 1));
}

// A rectangle that no trim crosses needs no point test, as it lies wholly inside or wholly outside
// the face. Neither flag set means inside; no collected trims means outside.
TEST(BBNodeTest, PrepTrimsDecidesWholeRectangles) {
    auto brep = ns_test::make_square();
    CurveTree tree(&brep->m_F[0]);
    // The children follow the loop: south, east, north, west.
    const BRNode *north = tree.getRootNode()->children[2];
    struct Case {
        const char *name;
        ON_Interval u, v;
        size_t trims;
        bool needsTrimCheck, fullyTrimmed;
    };
    const Case cases[] = {
        {"inside, below north only", {0.25, 0.5}, {0.25, 0.5}, 1, false, false},
        {"above the face", {0.25, 0.5}, {1.5, 2}, 0, false, true},
        {"crossing the west side", {-0.25, 0.25}, {0.25, 0.5}, 2, true, false},
        {"right of the face", {1.5, 2}, {0.25, 0.5}, 0, false, true},
        {"reaching the north side", {0.25, 0.5}, {0.75, 1.25}, 1, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BBNode leaf(&tree, kUnitBox, c.u, c.v, false, false);
        leaf.prepTrims();
        EXPECT_EQ(leaf.trims.size(), c.trims);
        EXPECT_EQ(leaf.needsTrimCheck, c.needsTrimCheck);
        EXPECT_EQ(leaf.fullyTrimmed, c.fullyTrimmed);
        if (c.trims == 1) {
            EXPECT_EQ(leaf.trims.front(), north);
        }
    }
    // Without a curve tree every prepared leaf is fully trimmed.
    BBNode orphan(nullptr, kUnitBox, {0, 1}, {0, 1}, false, false);
    // No curve tree means no trims are collected, which gives the same outcome as a rectangle
    // outside the face.
    orphan.prepTrims();
    EXPECT_TRUE(orphan.fullyTrimmed);
    EXPECT_FALSE(orphan.needsTrimCheck);
}

TEST(BBNodeTest, PointTrimmingTestOfAHoledFace) {
    auto brep = ns_test::make_holed_square();
    CurveTree tree(&brep->m_F[0]);
    BBNode leaf(&tree, kUnitBox, {0, 1}, {0, 1}, false, false);
    leaf.prepTrims();
    ASSERT_TRUE(leaf.needsTrimCheck);
    struct Case {
        const char *name;
        ON_2dPoint uv;
        bool trimmed;
        // Measured in v, up to the nearest trim above. At (0.1, 0.5) the west side is only 0.1
        // away in u, yet the result is 1 - 0.5 = 0.5 to the north side; at (0.5, 0.1) the hole's
        // lowest point, v = 0.25, gives 0.15.
        double dist;  // negative: not checked
    };
    const Case cases[] = {
        // Pieces whose tops lie below the point do not count: the hole, not the south side, is nearest.
        {"inside the face, below the hole", {0.5, 0.1}, false, 0.15},
        {"inside the hole", {0.5, 0.5}, true, 0.25},
        {"inside the face, beside the hole", {0.1, 0.5}, false, 0.5},
        {"inside the face, above the hole", {0.5, 0.9}, false, 0.1},
        {"above the face", {0.5, 1.5}, true, -1},
        {"left of the face", {-0.5, 0.5}, true, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BRNode *closest = nullptr;
        double dist = 0;
        EXPECT_EQ(leaf.isTrimmed(c.uv, &closest, dist, 0.001), c.trimmed);
        if (c.dist >= 0) {
            EXPECT_NEAR(dist, c.dist, 1e-6);
            EXPECT_NE(closest, nullptr);
        }
        // Starts at 0 like dist, so the exact comparison below also covers the two points outside
        // the face.
        double no_slot_dist = 0;
        EXPECT_EQ(leaf.isTrimmed(c.uv, nullptr, no_slot_dist, 0.001), c.trimmed);
        EXPECT_EQ(no_slot_dist, dist);
    }
}

}  // namespace

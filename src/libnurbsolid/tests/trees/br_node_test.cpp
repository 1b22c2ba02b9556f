// Trim-segment nodes: box widening, classification, the leaf test and the estimates.
#include <gtest/gtest.h>
#include <nurbsolid/curve_tree.h>

#include <cmath>

#include "ns_fixtures.h"

namespace {

using zarvik::BRNode;

// The first Set starts a new box at a and the second grows it to hold b, so the corners may come
// in any order.
ON_BoundingBox box_of(const ON_3dPoint &a, const ON_3dPoint &b) {
    ON_BoundingBox box;
    box.Set(a, false);
    box.Set(b, true);
    return box;
}

TEST(BRNodeTest, BoxNodeWidensDegenerateAxesAndCountsDepth) {
    // Only x has an extent here; y and z have none and grow by 0.001 each way.
    BRNode node(box_of(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)));
    EXPECT_EQ(node.box.m_min.x, 0.0);
    EXPECT_EQ(node.box.m_max.x, 1.0);
    EXPECT_DOUBLE_EQ(node.box.m_min.y, -0.001);
    EXPECT_DOUBLE_EQ(node.box.m_max.y, 0.001);
    EXPECT_DOUBLE_EQ(node.box.m_min.z, -0.001);
    EXPECT_DOUBLE_EQ(node.box.m_max.z, 0.001);
    EXPECT_TRUE(node.innerLoop);
    EXPECT_EQ(node.trimIndex, -1);
    // Both ends are taken from the widened box, so start is (0, -0.001, -0.001) and not the
    // origin.
    EXPECT_EQ(node.start, node.box.m_min);
    EXPECT_EQ(node.end, node.box.m_max);

    ON_LineCurve line(ON_2dPoint(0, 0), ON_2dPoint(1, 0));
    for (int n : {2, 3}) {
        BRNode parent(box_of(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 0)));
        for (int i = 0; i < n; ++i)
            parent.children.push_back(new BRNode(&line, 0, -1, line.BoundingBox(), nullptr, line.Domain(), true,
                                                 false, false));
        // The depth is not a count of levels: n childless children, each of depth 0, give n.
        EXPECT_EQ(parent.depth(), n);
        EXPECT_EQ(parent.children.front()->depth(), 0);
    }
}

TEST(BRNodeTest, LeafClassification) {
    struct Case {
        const char *name;
        ON_2dPoint from, to;
        // Settles increasing for vertical pieces, where u cannot: an upward piece gets false with
        // the flag set and true without it.
        bool reverseVertical;
        bool vertical, horizontal, increasing;
        // dv / du from start to end, so (1, 0) to (0, 2) gives 2 / -1 = -2; vertical and
        // horizontal pieces store 0.
        double slope;
    };
    const Case cases[] = {
        {"rising diagonal", {0, 0}, {1, 1}, true, false, false, true, 1.0},
        {"falling leftward", {1, 0}, {0, 2}, true, false, false, false, -2.0},
        {"horizontal leftward", {1, 1}, {0, 1}, true, false, true, false, 0.0},
        // Vertical wins over horizontal for a piece shorter than 1e-6 in both directions.
        {"point-like vertical", {0.5, 0.5}, {0.5 + 1e-7, 0.5 + 1e-7}, true, true, false, false, 0.0},
        {"vertical not reversed", {0, 0}, {0, 1}, false, true, false, true, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ON_LineCurve line(c.from, c.to);
        BRNode leaf(&line, 3, -1, line.BoundingBox(), nullptr, line.Domain(), c.reverseVertical, false, false);
        EXPECT_EQ(leaf.vertical, c.vertical);
        EXPECT_EQ(leaf.horizontal, c.horizontal);
        EXPECT_EQ(leaf.increasing, c.increasing);
        EXPECT_DOUBLE_EQ(leaf.slope, c.slope);
        EXPECT_DOUBLE_EQ(leaf.chord, ON_3dPoint(c.from.x, c.from.y, 0).DistanceTo(ON_3dPoint(c.to.x, c.to.y, 0)));
        EXPECT_EQ(leaf.estimate, ON_3dPoint(0, 0, 0));
    }
}

TEST(BRNodeTest, LeafTrimmingTest) {
    ON_LineCurve line(ON_2dPoint(0, 0), ON_2dPoint(1, 1));
    struct Case {
        const char *name;
        ON_2dPoint uv;
        bool trimmedOutside;
        bool trimmed;
        // Signed: the piece's v at the point's u minus the point's v, so 0.5 - 0.25 = 0.25 below
        // the piece and a negative value above it. Right of the piece it is -1, and trimmedOutside
        // gives the answer.
        double dist;
    };
    const Case cases[] = {
        {"below the piece", {0.5, 0.25}, false, true, 0.25},
        {"above the piece", {0.5, 0.75}, false, false, -0.25},
        {"right of the piece", {1.5, 0.5}, false, false, -1.0},
        {"right of the piece, outside trimmed", {1.5, 0.5}, true, true, -1.0},
        {"on the piece", {0.5, 0.5}, false, true, 0.0},
        {"on the edge of the u range", {0.0, -0.5}, false, true, 0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BRNode leaf(&line, 0, -1, line.BoundingBox(), nullptr, line.Domain(), true, false, c.trimmedOutside);
        // No case expects 99, so a call that left dist unwritten would fail.
        double dist = 99;
        EXPECT_EQ(leaf.isTrimmed(c.uv, dist), c.trimmed);
        EXPECT_NEAR(dist, c.dist, 1e-7);
    }
}

TEST(BRNodeTest, CurveEstimatesFollowACurvedPiece) {
    // A quarter of the unit circle from (1, 0) to (0, 1): v = sqrt(1 - u^2).
    std::unique_ptr<ON_NurbsCurve> circle(ns_test::make_circle(ON_3dPoint(0, 0, 0), 1.0));
    const ON_Interval d = circle->Domain();
    const ON_Interval quarter(d[0], d.ParameterAt(0.25));
    // The box can stay empty, because the estimates do not depend on it.
    BRNode leaf(circle.get(), 0, -1, ON_BoundingBox(), nullptr, quarter, true, false, false);
    for (double u : {0.1, 0.5, 0.9}) {
        SCOPED_TRACE(u);
        // At u = 0.5 the circle has v = 0.866 while the chord has only 0.5, so a linear guess
        // would fail here.
        EXPECT_NEAR(leaf.getCurveEstimateOfV(u, 1e-9), std::sqrt(1 - u * u), 1e-6);
        EXPECT_NEAR(leaf.getCurveEstimateOfU(std::sqrt(1 - u * u), 1e-9), u, 1e-6);
    }
    // The linear estimate follows the chord.
    EXPECT_NEAR(leaf.getLinearEstimateOfV(0.25), 0.75, 1e-12);

    // End points closer in u than tol give the lower end's v without evaluating.
    ON_LineCurve steep(ON_2dPoint(0.5, 0), ON_2dPoint(0.5 + 1e-8, 1));
    BRNode flat(&steep, 0, -1, steep.BoundingBox(), nullptr, steep.Domain(), true, false, false);
    // The ends are 1e-8 apart in u, under the tolerance of 1e-7, so u cannot tell positions along
    // the piece apart.
    EXPECT_EQ(flat.getCurveEstimateOfV(0.5, 1e-7), 0.0);

    // Ranges that are no numbers end the estimates (the test would hang otherwise).
    BRNode broken(circle.get(), 0, -1, ON_BoundingBox(), nullptr, quarter, true, false, false);
    // Ordered comparisons with NaN are false, so a search that waits for one to become true would
    // not end. The results are not checked; returning is enough.
    broken.tRange = ON_Interval(NAN, NAN);
    broken.getCurveEstimateOfV(0.5, 1e-7);
    broken.start = ON_3dPoint(NAN, NAN, 0);
    broken.getCurveEstimateOfV(0.5, 1e-7);
    broken.getCurveEstimateOfU(0.5, 1e-7);
}

TEST(BRNodeTest, ClosestPointEstimateOfALeafPicksTheNearestCorner) {
    auto brep = ns_test::make_square();
    const ON_BrepFace *face = &brep->m_F[0];
    ON_LineCurve line(ON_2dPoint(0.2, 0.2), ON_2dPoint(0.6, 0.8));
    BRNode leaf(&line, 0, -1, line.BoundingBox(), face, line.Domain(), true, false, false);
    ON_Interval u, v;
    // The corner (0.6, 0.8) is about 1.01 from the query point, nearer than the other corners and
    // the estimate. The call also hands back the leaf's u and v ranges.
    const ON_2dPoint uv = leaf.getClosestPointEstimate(ON_3dPoint(0.7, 0.9, 1), u, v);
    EXPECT_EQ(uv, ON_2dPoint(0.6, 0.8));
    EXPECT_EQ(u, ON_Interval(0.2, 0.6));
    EXPECT_EQ(v, ON_Interval(0.2, 0.8));
    // The estimate (the origin) is the fifth candidate.
    EXPECT_EQ(leaf.getClosestPointEstimate(ON_3dPoint(0.0, 0.0, 0.0)), ON_2dPoint(0.4, 0.5));
}

}  // namespace

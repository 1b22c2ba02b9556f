// Trim-curve trees: cutting trims into monotone pieces, the sorted leaves and the region queries.
#include <gtest/gtest.h>
#include <nurbsolid/curve_tree.h>

#include <vector>

#include "ns_fixtures.h"

namespace {

using zarvik::BRNode;
using zarvik::CurveTree;

std::vector<const BRNode *> as_vector(const std::list<const BRNode *> &l) { return {l.begin(), l.end()}; }

TEST(CurveTreeTest, SquareLeavesSortedByU) {
    auto brep = ns_test::make_square();
    CurveTree tree(&brep->m_F[0]);
    const BRNode *root = tree.getRootNode();
    ASSERT_EQ(root->children.size(), 4u);
    const BRNode *south = root->children[0], *east = root->children[1], *north = root->children[2],
                 *west = root->children[3];
    // Sorted by lowest u. South, north and west all start at 0 and stay in loop order; east starts
    // at 1.
    EXPECT_EQ(tree.sortedLeaves, (std::vector<const BRNode *>{south, north, west, east}));

    EXPECT_TRUE(south->increasing);
    EXPECT_TRUE(south->horizontal);
    EXPECT_FALSE(north->increasing);
    for (const BRNode *side : {east, west}) {
        EXPECT_TRUE(side->vertical);
        // The flag follows the direction in u, which does not change along a vertical side, so
        // east and west get the same value although the loop runs up one and down the other.
        EXPECT_FALSE(side->increasing);
        EXPECT_FALSE(side->innerLoop);
        EXPECT_EQ(side->face, &brep->m_F[0]);
        // -1 means that no face lies across: the square's edges have one trim each.
        EXPECT_EQ(side->adjacentFace, -1);
    }
    EXPECT_EQ(tree.depth(), 4);

    std::list<const BRNode *> above;
    // 1.5 with tolerance 0.5 searches u from 1 to 2, and sides that end exactly at 1 count.
    tree.getLeavesAbove(above, ON_2dPoint(1.5, 0), 0.5);
    EXPECT_EQ(as_vector(above), (std::vector<const BRNode *>{south, north, east}));
    above.clear();
    // Now the range is -1 to 0, and sides that start exactly at 0 do not count: the upper end is
    // open.
    tree.getLeavesAbove(above, ON_2dPoint(-0.5, 0), 0.5);
    EXPECT_TRUE(above.empty());

    std::list<const BRNode *> right;
    // North lies above the v range, south below it, and west is to the left.
    tree.getLeavesRight(right, ON_Interval(0.25, 0.5), ON_Interval(0.25, 0.5));
    EXPECT_EQ(as_vector(right), (std::vector<const BRNode *>{east}));
    right.clear();
    // v from 0.999 to 1.001 takes in north and the upper end of east.
    tree.getLeavesRight(right, ON_2dPoint(0.5, 1.0), 0.001);
    EXPECT_EQ(as_vector(right), (std::vector<const BRNode *>{north, east}));
}

TEST(CurveTreeTest, InnerCircleIsCutAtItsTangents) {
    auto brep = ns_test::make_holed_square();
    ASSERT_EQ(brep->m_F[0].LoopCount(), 2);
    CurveTree tree(&brep->m_F[0]);
    const BRNode *root = tree.getRootNode();
    ASSERT_EQ(root->children.size(), 8u);
    // The first four children are the square's sides; the quarters of the hole follow them.
    for (size_t i = 4; i < 8; ++i) {
        SCOPED_TRACE(i);
        std::list<const BRNode *> leaves;
        root->children[i]->getLeaves(leaves);
        EXPECT_EQ(leaves.size(), 8u);
        for (const BRNode *leaf : leaves) {
            EXPECT_TRUE(leaf->innerLoop);
            EXPECT_NE(leaf->trimCurve, nullptr);
        }
        // Each piece spans a quarter of the circle, between a horizontal and a vertical tangent.
        const ON_BoundingBox b = root->children[i]->box;
        // The hole has radius 0.25, which is what one quarter spans in u and in v.
        EXPECT_NEAR(b.m_max.x - b.m_min.x, 0.25, 1e-6);
        EXPECT_NEAR(b.m_max.y - b.m_min.y, 0.25, 1e-6);
    }
    EXPECT_EQ(tree.depth(), 10);
    // Only leaves are listed: 4 sides and 4 quarters of 8 leaves each, without the quarter nodes
    // above them.
    EXPECT_EQ(tree.sortedLeaves.size(), 4u + 32u);
    for (size_t i = 1; i < tree.sortedLeaves.size(); ++i)
        EXPECT_LE(tree.sortedLeaves[i - 1]->endPointBox().m_min.x, tree.sortedLeaves[i]->endPointBox().m_min.x);
}

TEST(CurveTreeTest, PiecesOfMatedTrimsKnowTheFaceAcross) {
    auto brep = ns_test::make_cube();
    ASSERT_EQ(brep->m_F.Count(), 6);
    for (int fi = 0; fi < 6; ++fi) {
        SCOPED_TRACE(fi);
        CurveTree tree(&brep->m_F[fi]);
        ASSERT_EQ(tree.sortedLeaves.size(), 4u);
        for (const BRNode *piece : tree.sortedLeaves) {
            const ON_BrepEdge *edge = brep->m_T[piece->trimIndex].Edge();
            ASSERT_NE(edge, nullptr);
            ASSERT_EQ(edge->TrimCount(), 2);
            const int f0 = edge->Trim(0)->FaceIndexOf(), f1 = edge->Trim(1)->FaceIndexOf();
            // Either of the edge's two trims may belong to this face, so the other one is picked
            // by comparing face indices.
            EXPECT_EQ(piece->adjacentFace, f0 == fi ? f1 : f0);
            EXPECT_NE(piece->adjacentFace, fi);
        }
    }
}

TEST(CurveTreeTest, TangentTests) {
    std::unique_ptr<ON_NurbsCurve> circle(ns_test::make_circle(ON_3dPoint(0, 0, 0), 1.0));
    const ON_Interval d = circle->Domain();
    struct Case {
        const char *name;
        double a, b;  // fractions of the domain
        // 1 stands for a sign change in the tangent's x, 2 for one in y, and 3 for both. From 0.1
        // to 0.6 the tangent turns from left and up to right and down, hence 3.
        int tangent;
    };
    const Case cases[] = {
        {"first quarter: no flip of the end tangents", 0.05, 0.2, 0},
        {"across the top: y flips", 0.2, 0.3, 2},
        {"across the left: x flips", 0.45, 0.55, 1},
        {"over the top and the left: both flip", 0.1, 0.6, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ON_Curve_Has_Tangent(circle.get(), d.ParameterAt(c.a), d.ParameterAt(c.b), 1e-6), c.tangent);
    }
    // The top of the circle (a horizontal tangent) and its left end (a vertical one).
    const double top = ON_Curve_Get_Horizontal_Tangent(circle.get(), d.ParameterAt(0.2), d.ParameterAt(0.3), 1e-9);
    EXPECT_NEAR(circle->PointAt(top).y, 1.0, 1e-9);
    // The range has to bracket the tangent: the left end lies at 0.5 of the domain, as the top
    // lies at 0.25.
    const double left = ON_Curve_Get_Vertical_Tangent(circle.get(), d.ParameterAt(0.45), d.ParameterAt(0.55), 1e-9);
    EXPECT_NEAR(circle->PointAt(left).x, -1.0, 1e-9);
}

TEST(CurveTreeTest, StraightTrimIsCutOnlyAtItsSpans) {
    // A three-span straight polyline trim: its pieces are the spans; a span shorter than 1e-6 is skipped.
    auto brep = ns_test::make_square();
    ON_3dPointArray pts;
    for (const ON_3dPoint &p : {ON_3dPoint(0.2, 0.2, 0), ON_3dPoint(0.4, 0.4, 0), ON_3dPoint(0.4 + 1e-9, 0.4 + 1e-9, 0),
                                ON_3dPoint(0.6, 0.6, 0)})
        pts.Append(p);
    ON_PolylineCurve poly(pts);
    // The square's tree only lends its methods here; poly is not one of its trims.
    CurveTree tree(&brep->m_F[0]);
    std::list<double> unused;
    EXPECT_TRUE(tree.isLinear(&poly, poly.Domain()[0], poly.Domain()[1]));
    // The polyline's points sit at the parameters 0, 1, 2 and 3, so 0 to 1 is the first span, from
    // (0.2, 0.2) to (0.4, 0.4). Being straight, it comes back as a single leaf.
    BRNode *piece = tree.subdivideCurve(&poly, 7, 2, 0.0, 1.0, true, 0);
    EXPECT_TRUE(piece->children.empty());
    EXPECT_EQ(piece->trimIndex, 7);
    EXPECT_EQ(piece->adjacentFace, 2);
    EXPECT_TRUE(piece->innerLoop);
    // The piece was not hung into the tree, so the caller has to delete it.
    delete piece;
}

}  // namespace

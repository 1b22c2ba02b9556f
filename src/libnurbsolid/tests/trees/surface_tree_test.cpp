// Surface trees: subdivision of faces, point location and closest points.
#include <gtest/gtest.h>
#include <nurbsolid/surface_services.h>
#include <nurbsolid/surface_tree.h>

#include <cmath>
#include <memory>

#include "ns_fixtures.h"

namespace {

using zarvik::BBNode;
using zarvik::SurfaceTree;

// A bicubic patch over [0, 1]^2 with spans x spans uniform spans, gently curved in z.
std::unique_ptr<ON_Brep> make_bicubic_face(int spans) {
    // A cubic direction needs spans + 3 control points: 4 spans take 7.
    const int n = spans + 3;
    ON_NurbsSurface srf(3, false, 4, 4, n, n);
    // A knot step of 1 / spans makes the domain [0, 1] for any number of spans; the tests rely on
    // this for their knot positions.
    srf.MakeClampedUniformKnotVector(0, 1.0 / spans);
    srf.MakeClampedUniformKnotVector(1, 1.0 / spans);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Evenly spaced control points under clamped knots do not give x = u: with 4 spans the
            // second one sits at 1/6, but its Greville abscissa is 1/12. Tests must therefore take
            // 3D points from PointAt and not reuse u and v as x and y.
            const double x = double(i) / (n - 1), y = double(j) / (n - 1);
            srf.SetCV(i, j, ON_3dPoint(x, y, 0.2 * std::sin(3 * x) * std::cos(2 * y)));
        }
    auto brep = std::make_unique<ON_Brep>();
    brep->NewFace(srf);
    return brep;
}

TEST(SurfaceTreeTest, SquareIsOneLeafWithItsTrims) {
    auto brep = ns_test::make_square();
    // A flat face is not split, so a higher depth limit changes nothing.
    for (int limit : {0, 1, 8}) {
        SCOPED_TRACE(limit);
        SurfaceTree tree(&brep->m_F[0], true, limit, 0.005);
        const BBNode *root = tree.getRootNode();
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(root->children.empty());
        // By lowest u the order is south, north, west, east, hence the indices 0, 2, 3, 1 below.
        const zarvik::BRNode *const *sorted = tree.curveTree->sortedLeaves.data();
        // south, west, east, north by their lowest v
        EXPECT_EQ(std::vector<const zarvik::BRNode *>(root->trims.begin(), root->trims.end()),
                  (std::vector<const zarvik::BRNode *>{sorted[0], sorted[2], sorted[3], sorted[1]}));
        EXPECT_TRUE(root->needsTrimCheck);
        EXPECT_FALSE(root->fullyTrimmed);
        // The face lies at z = 0, and the box reaches past it by the tree's fourth argument,
        // 0.005.
        EXPECT_DOUBLE_EQ(root->box.m_min.z, -0.005);

        double dist = 0;
        EXPECT_FALSE(root->isTrimmed(ON_2dPoint(0.5, 0.5), nullptr, dist, 0.001));
        EXPECT_DOUBLE_EQ(dist, 0.5);
        EXPECT_TRUE(root->isTrimmed(ON_2dPoint(0.5, 1.5), nullptr, dist, 0.001));
    }
}

TEST(SurfaceTreeTest, PointQueriesOnTheSquare) {
    auto brep = ns_test::make_square();
    SurfaceTree tree(&brep->m_F[0], true, 8, 0.005);
    ON_2dPoint uv;
    ASSERT_TRUE(zarvik::get_closest_point(uv, &brep->m_F[0], ON_3dPoint(0.3, 0.7, 2), &tree, 1e-9));
    EXPECT_NEAR(uv.x, 0.3, 1e-12);
    EXPECT_NEAR(uv.y, 0.7, 1e-12);
    // Without a tree a temporary one is built.
    ASSERT_TRUE(zarvik::get_closest_point(uv, &brep->m_F[0], ON_3dPoint(0.9, 0.1, -1), nullptr, 1e-9));
    EXPECT_NEAR(uv.x, 0.9, 1e-12);
    EXPECT_NEAR(uv.y, 0.1, 1e-12);

    const ON_3dPoint on(0.3, 0.7, 0);
    ON_2dPoint found;
    // The result is 1 for a located point but -1 when none is found, as for (5, 5, 5) below, so it
    // must not be read as a bool.
    EXPECT_EQ(tree.getSurfacePoint(on, found, on, 1e-6), 1);
    EXPECT_NEAR(found.x, 0.3, 1e-9);
    EXPECT_NEAR(found.y, 0.7, 1e-9);
    EXPECT_EQ(tree.getSurfacePoint(ON_3dPoint(5, 5, 5), found, ON_3dPoint(5, 5, 5), 1e-6), -1);
}

TEST(SurfaceTreeTest, BicubicFaceSplitsAtKnotsAndLocatesPoints) {
    auto brep = make_bicubic_face(4);
    const ON_BrepFace *face = &brep->m_F[0];
    SurfaceTree tree(face, true, 8, 0.005);
    ASSERT_NE(tree.getRootNode(), nullptr);
    std::list<const BBNode *> leaves;
    // Three inner knots leave 4 intervals each way, so there are 4 x 4 = 16 cells before any
    // further split.
    tree.getLeaves(leaves);
    // Knot splitting cuts at the three inner knots of each direction first.
    EXPECT_GE(leaves.size(), 16u);
    for (const BBNode *leaf : leaves) {
        // With the second constructor argument true, fully trimmed leaves are dropped from the
        // tree.
        EXPECT_FALSE(leaf->fullyTrimmed);
        // Only leaves along the face's sides need the per-point test.
        if (leaf->uRange[0] > 0 && leaf->uRange[1] < 1 && leaf->vRange[0] > 0 && leaf->vRange[1] < 1) {
            EXPECT_FALSE(leaf->needsTrimCheck);
        }
        // No leaf straddles a knot.
        for (double k : {0.25, 0.5, 0.75}) {
            // The slack of 1e-12 lets a leaf bound miss its knot by rounding.
            EXPECT_FALSE(leaf->uRange[0] < k - 1e-12 && k + 1e-12 < leaf->uRange[1]);
            EXPECT_FALSE(leaf->vRange[0] < k - 1e-12 && k + 1e-12 < leaf->vRange[1]);
        }
        // Leaf boxes hold the surface over their rectangles.
        const ON_3dPoint mid = face->SurfaceOf()->PointAt(leaf->uRange.Mid(), leaf->vRange.Mid());
        EXPECT_TRUE(leaf->box.IsPointIn(mid));
    }
    const ON_Surface *srf = face->SurfaceOf();
    for (const ON_2dPoint &want : {ON_2dPoint(0.3, 0.7), ON_2dPoint(0.61, 0.12), ON_2dPoint(0.9, 0.95)}) {
        SCOPED_TRACE(want.x);
        const ON_3dPoint p = srf->PointAt(want.x, want.y);
        ON_2dPoint uv;
        EXPECT_EQ(tree.getSurfacePoint(p, uv, p, 1e-6), 1);
        EXPECT_NEAR(uv.x, want.x, 1e-6);
        EXPECT_NEAR(uv.y, want.y, 1e-6);
        ON_3dVector n = srf->NormalAt(want.x, want.y);
        // A step of 0.05 along the normal is small against the patch's radius of curvature, so the
        // closest point is still the one the step started from.
        ASSERT_TRUE(zarvik::get_closest_point(uv, face, p + n * 0.05, &tree, 1e-12));
        EXPECT_NEAR(uv.x, want.x, 1e-7);
        EXPECT_NEAR(uv.y, want.y, 1e-7);
    }
}

TEST(SurfaceTreeTest, BicubicFaceDropsCellsInsideItsHole) {
    // A clockwise hole of radius 0.2 about (0.5, 0.5); the knots at 1/8 steps make cells
    // such as [0.375, 0.5]^2 that lie inside it.
    auto brep = make_bicubic_face(8);
    ON_BrepFace *face = &brep->m_F[0];
    ON_NurbsCurve *circle = ns_test::make_circle(ON_3dPoint(0.5, 0.5, 0), 0.2);
    // A trim keeps the face on its left, so the counterclockwise circle has to be turned for the
    // face to lie outside it.
    circle->Reverse();
    const int c2 = brep->AddTrimCurve(circle);
    ON_BrepLoop &loop = brep->NewLoop(ON_BrepLoop::inner, *face);
    ON_BrepTrim &trim = brep->NewTrim(c2);
    // NewTrim(c2) sets only the curve, so trim and loop have to be linked by hand, in both
    // directions.
    trim.m_li = loop.m_loop_index;
    loop.m_ti.Append(trim.m_trim_index);

    SurfaceTree tree(face, true, 8, 0.005);
    std::list<const BBNode *> leaves;
    tree.getLeaves(leaves);
    ASSERT_FALSE(leaves.empty());
    int holding_outside = 0;
    for (const BBNode *leaf : leaves) {
        EXPECT_FALSE(leaf->fullyTrimmed);
        // (0.44, 0.44) is 0.085 from the centre, well within the hole, so no leaf that was kept
        // may cover it.
        EXPECT_FALSE(leaf->containsUV(ON_2dPoint(0.44, 0.44)));
        holding_outside += leaf->containsUV(ON_2dPoint(0.1, 0.1));
    }
    // Leaves do not overlap and (0.1, 0.1) lies on no knot line, so exactly one holds it.
    EXPECT_EQ(holding_outside, 1);

    // Without trim removal no curve tree is built and every leaf is kept, fully trimmed.
    SurfaceTree kept(face, false, 8, 0.005);
    EXPECT_EQ(kept.curveTree, nullptr);
    std::list<const BBNode *> all;
    kept.getLeaves(all);
    EXPECT_GT(all.size(), leaves.size());
    // No curve tree means no trims to collect, so here the flag does not tell that a leaf lies
    // outside the face.
    for (const BBNode *leaf : all) EXPECT_TRUE(leaf->fullyTrimmed);
}

TEST(SurfaceTreeTest, DepthLimitZeroGivesOneLeaf) {
    auto brep = make_bicubic_face(4);
    // A limit of 0 also stops the splitting at knots, which gives this face at least 16 leaves at
    // limit 8.
    SurfaceTree tree(&brep->m_F[0], true, 0, 0.005);
    ASSERT_NE(tree.getRootNode(), nullptr);
    EXPECT_TRUE(tree.getRootNode()->children.empty());
    EXPECT_EQ(tree.getRootNode()->uRange, ON_Interval(0, 1));
    EXPECT_EQ(tree.getRootNode()->vRange, ON_Interval(0, 1));
}

TEST(SurfaceTreeTest, RaysThroughTheHoleMeetTrimmedPoints) {
    auto brep = ns_test::make_holed_square();
    SurfaceTree tree(&brep->m_F[0], true, 4, 0.005);
    ASSERT_NE(tree.getRootNode(), nullptr);
    const ON_Ray through_hole{ON_3dPoint(0.5, 0.5, 1), ON_3dVector(0, 0, -1)};
    std::list<const BBNode *> hits;
    tree.getRootNode()->intersectsHierarchy(through_hole, hits);
    ASSERT_FALSE(hits.empty());
    double dist = 0;
    // The leaf boxes cover the hole as well, so the hierarchy still reports them and only the
    // point test rejects the hit. On this square u and v equal x and y, so the ray meets it at
    // (0.5, 0.5).
    for (const BBNode *leaf : hits) EXPECT_TRUE(leaf->isTrimmed(ON_2dPoint(0.5, 0.5), nullptr, dist, 1e-6));
    const ON_Ray beside_hole{ON_3dPoint(0.1, 0.1, 1), ON_3dVector(0, 0, -1)};
    // Keeps the first ray's leaves out of the second check.
    hits.clear();
    tree.getRootNode()->intersectsHierarchy(beside_hole, hits);
    ASSERT_FALSE(hits.empty());
    for (const BBNode *leaf : hits) EXPECT_FALSE(leaf->isTrimmed(ON_2dPoint(0.1, 0.1), nullptr, dist, 1e-6));
}

TEST(SurfaceTreeTest, FaceWithoutSurfaceGivesAnEmptyTree) {
    ON_Brep brep;
    ON_BrepFace &face = brep.NewFace(-1);
    SurfaceTree tree(&face, true, 8, 0.005);
    // Code that uses a tree has to test the root for null first; depth and get_closest_point cope
    // with such a tree and give 0 and false.
    EXPECT_EQ(tree.getRootNode(), nullptr);
    EXPECT_EQ(tree.depth(), 0);
    ON_2dPoint uv;
    EXPECT_FALSE(zarvik::get_closest_point(uv, &face, ON_3dPoint(0, 0, 0), &tree, 1e-9));
}

}  // namespace

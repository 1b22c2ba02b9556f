// Face pieces rebuilt from loop-boolean results, with the holes they get.
#include <nurbsolid/loop_boolean.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "boolean/loop_fixtures.h"

namespace {

using ns_test::OwnedLoop;

struct Pieces {
    ON_SimpleArray<TrimmedFace *> list;
    ~Pieces() {
        for (int i = 0; i < list.Count(); i++) delete list[i];
    }
};

struct ResultHoles {
    LoopBooleanResult r;
    ~ResultHoles() {
        for (int i = 0; i < r.m_outer_loops.Count(); i++) ns_test::delete_curves(r.m_outer_loops[i]);
        for (int i = 0; i < r.m_hole_loops.Count(); i++) ns_test::delete_curves(r.m_hole_loops[i]);
    }
};

class LoopPiecesTest : public ::testing::Test {
protected:
    void SetUp() override {
        brep_.NewFace(ON_PlaneSurface());
        source_.m_src_face = brep_.Face(0);
        source_.m_boundary = ns_test::rect(0, 0, 4, 4);
    }
    // Cuts the source's outer loop with the loop and rebuilds the pieces.
    void cut(const ON_SimpleArray<ON_Curve *> &cutter, int op) {
        loop_boolean(result_.r, source_.m_boundary, cutter, op);
        pieces_from_loop_result(pieces_.list, source_, result_.r);
    }
    void add_old_hole(ON_SimpleArray<ON_Curve *> hole) { source_.m_holes.Append(hole); }
    void expect_fresh_piece(const TrimmedFace &piece) {
        EXPECT_EQ(piece.m_src_face, brep_.Face(0));
        EXPECT_EQ(piece.m_keep, KEEP_UNDECIDED);
        EXPECT_FALSE(piece.m_flip);
    }
    std::vector<double> hole_areas(const TrimmedFace &piece) {
        std::vector<double> areas;
        for (int i = 0; i < piece.m_holes.Count(); i++) areas.push_back(ns_test::loop_area(piece.m_holes[i]));
        return areas;
    }

    ON_Brep brep_;
    TrimmedFace source_;
    ResultHoles result_;
    Pieces pieces_;
};

TEST_F(LoopPiecesTest, DifferenceWithInnerCircleGivesTheSquareWithAHole) {
    OwnedLoop circle(ns_test::circle_loop(2, 2, 1));
    cut(circle, BOOLEAN_DIFF);
    EXPECT_EQ(result_.r.m_outer_loops.Count(), 0);  // taken over by the pieces
    ASSERT_EQ(pieces_.list.Count(), 1);
    const TrimmedFace &piece = *pieces_.list[0];
    expect_fresh_piece(piece);
    EXPECT_NEAR(ns_test::loop_area(piece.m_boundary), 16.0, 1e-9);
    ASSERT_EQ(piece.m_holes.Count(), 1);
    EXPECT_NEAR(ns_test::loop_area(piece.m_holes[0]), -ON_PI, 1e-3);
}

TEST_F(LoopPiecesTest, IntersectionWithInnerCircleGivesTheDisc) {
    OwnedLoop circle(ns_test::circle_loop(2, 2, 1));
    cut(circle, BOOLEAN_INTERSECT);
    ASSERT_EQ(pieces_.list.Count(), 1);
    expect_fresh_piece(*pieces_.list[0]);
    EXPECT_NEAR(ns_test::loop_area(pieces_.list[0]->m_boundary), ON_PI, 1e-3);
    EXPECT_EQ(pieces_.list[0]->m_holes.Count(), 0);
}

TEST_F(LoopPiecesTest, FarOldHoleStaysBesideTheNewOne) {
    add_old_hole(ns_test::rect(0.25, 0.25, 0.75, 0.75, false));
    OwnedLoop circle(ns_test::circle_loop(2, 2, 1));
    cut(circle, BOOLEAN_DIFF);
    ASSERT_EQ(pieces_.list.Count(), 1);
    expect_fresh_piece(*pieces_.list[0]);
    const std::vector<double> areas = hole_areas(*pieces_.list[0]);
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_NEAR(areas[0] + areas[1], -0.25 - ON_PI, 1e-3);
    EXPECT_LT(areas[0], 0.0);
    EXPECT_LT(areas[1], 0.0);
}

TEST_F(LoopPiecesTest, OverlappingOldHoleMergesWithTheNewOne) {
    add_old_hole(ns_test::rect(1, 1, 2, 2, false));
    OwnedLoop cutter(ns_test::rect(1.5, 1.5, 2.5, 2.5));
    cut(cutter, BOOLEAN_DIFF);
    ASSERT_EQ(pieces_.list.Count(), 1);
    const std::vector<double> areas = hole_areas(*pieces_.list[0]);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_NEAR(areas[0], -1.75, 1e-9);
}

TEST_F(LoopPiecesTest, OldHoleCrossingTheOuterLoopDentsIt) {
    // The intersection with [0, 2] × [0, 4] is crossed by the old hole [1, 3] × [1, 2].
    add_old_hole(ns_test::rect(1, 1, 3, 2, false));
    OwnedLoop cutter(ns_test::rect(0, 0, 2, 4));
    cut(cutter, BOOLEAN_INTERSECT);
    ASSERT_EQ(pieces_.list.Count(), 1);
    EXPECT_NEAR(ns_test::loop_area(pieces_.list[0]->m_boundary), 7.0, 1e-9);
    EXPECT_EQ(pieces_.list[0]->m_holes.Count(), 0);
}

TEST_F(LoopPiecesTest, OldHoleCoveringTheOuterLoopLeavesNoPiece) {
    add_old_hole(ns_test::rect(0.5, 0.5, 3.5, 3.5, false));
    OwnedLoop cutter(ns_test::rect(1, 1, 2, 2));
    cut(cutter, BOOLEAN_INTERSECT);
    EXPECT_EQ(pieces_.list.Count(), 0);
}

TEST_F(LoopPiecesTest, OldHoleSplittingTheOuterLoopGivesTwoPieces) {
    // A horizontal band [-1, 5] × [1.5, 2.5] cut through the square leaves two pieces.
    add_old_hole(ns_test::rect(-1, 1.5, 5, 2.5, false));
    OwnedLoop cutter(ns_test::rect(-1, -1, 5, 5));
    cut(cutter, BOOLEAN_INTERSECT);
    ASSERT_EQ(pieces_.list.Count(), 2);
    EXPECT_NEAR(ns_test::loop_area(pieces_.list[0]->m_boundary) + ns_test::loop_area(pieces_.list[1]->m_boundary),
                12.0, 1e-9);
}

// Old holes that the new hole closes into a ring enclose a region of the face: a U-shaped hole
// closed across its opening by a bar leaves the square with one hole, the outline of the two,
// and the island inside them as a piece of its own, holding the old hole that lies in it
// (listed before the U or after it).
class LoopPiecesRingTest : public LoopPiecesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LoopPiecesRingTest, HolesClosedIntoARingLeaveTheIslandInsideAsAPiece) {
    const bool inner_hole_first = GetParam();
    if (inner_hole_first) add_old_hole(ns_test::rect(1.9, 1.9, 2.1, 2.1, false));
    add_old_hole(ns_test::polygon({{1, 1}, {1, 3}, {1.5, 3}, {1.5, 1.5}, {2.5, 1.5}, {2.5, 3}, {3, 3}, {3, 1}}));
    if (!inner_hole_first) add_old_hole(ns_test::rect(1.9, 1.9, 2.1, 2.1, false));
    OwnedLoop bar(ns_test::rect(1.2, 2.8, 2.8, 3.2));
    cut(bar, BOOLEAN_DIFF);
    ASSERT_EQ(pieces_.list.Count(), 2);
    // The square, less the outline of the U, the bar and the island between them.
    EXPECT_NEAR(ns_test::loop_area(pieces_.list[0]->m_boundary), 16.0, 1e-9);
    const std::vector<double> outline = hole_areas(*pieces_.list[0]);
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_NEAR(outline[0], -(2.5 + 0.64 - 0.12 + 1.3), 1e-9);
    // The island [1.5, 2.5] × [1.5, 2.8], less the small hole in it.
    EXPECT_NEAR(ns_test::loop_area(pieces_.list[1]->m_boundary), 1.3, 1e-9);
    const std::vector<double> island_holes = hole_areas(*pieces_.list[1]);
    ASSERT_EQ(island_holes.size(), 1u);
    EXPECT_NEAR(island_holes[0], -0.04, 1e-9);
    for (int i = 0; i < 2; i++) expect_fresh_piece(*pieces_.list[i]);
}

INSTANTIATE_TEST_SUITE_P(EitherOrder, LoopPiecesRingTest, ::testing::Bool());

}  // namespace

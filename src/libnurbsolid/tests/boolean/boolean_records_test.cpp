// Face pieces and intersection-curve chains: ownership, joining, reversing.
#include <nurbsolid/boolean_records.h>

#include <gtest/gtest.h>

#include "boolean/loop_fixtures.h"
#include "ns_log_capture.h"

namespace {

using ns_test::line2d;

// A curve that refuses to be reversed.
class StubbornLine : public ON_LineCurve {
public:
    using ON_LineCurve::ON_LineCurve;
    // Refuses without touching the line, so a chain reversal that reaches this piece fails
    // partway, after other pieces have already been turned.
    bool Reverse() override { return false; }
    // Keeps the type through duplication; a plain ON_LineCurve copy would reverse without
    // complaint.
    ON_Curve *DuplicateCurve() const override { return new StubbornLine(*this); }
};

// Counts the curves of its kind alive, to see who deletes them.
class CountedLine : public ON_LineCurve {
public:
    explicit CountedLine(int *alive) : ON_LineCurve(ON_2dPoint(0, 0), ON_2dPoint(1, 0)), alive_(alive) { ++*alive_; }
    // Copies must count too, since the destructor decrements for them as well; otherwise one copy
    // made and deleted would leave the count one too low.
    CountedLine(const CountedLine &o) : ON_LineCurve(o), alive_(o.alive_) { ++*alive_; }
    ~CountedLine() override { --*alive_; }
    ON_Curve *DuplicateCurve() const override { return new CountedLine(*this); }

private:
    // Not owned: the counter has to outlive every curve that points to it.
    int *alive_;
};

struct Chain {
    LinkedCurve chain;
    ns_test::OwnedLoop curves;
    void add(ON_Curve *c) {
        curves.curves().Append(c);
        // The same pointer goes into both lists, so reversing a piece through the chain changes
        // the curve held in curves too.
        chain.m_pieces.Append(SSICurve{c});
    }
};

TEST(LinkedCurveTest, JoinsTouchingPiecesOnceAndCachesTheCurve) {
    Chain c;
    c.add(line2d(0, 0, 1, 0));
    c.add(line2d(1, 0, 1, 1));
    const ON_Curve *joined = c.chain.joined_curve();
    ASSERT_NE(joined, nullptr);
    const ON_PolyCurve *pc = ON_PolyCurve::Cast(joined);
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(pc->Count(), 2);
    EXPECT_EQ(joined->PointAtStart(), ON_3dPoint(0, 0, 0));
    EXPECT_EQ(joined->PointAtEnd(), ON_3dPoint(1, 1, 0));
    // The second call must return the very same object, not an equal curve built anew.
    EXPECT_EQ(c.chain.joined_curve(), joined);
    EXPECT_FALSE(c.chain.chain_is_closed());
    EXPECT_EQ(c.chain.chain_start(), ON_3dPoint(0, 0, 0));
    EXPECT_EQ(c.chain.chain_end(), ON_3dPoint(1, 1, 0));
}

TEST(LinkedCurveTest, NestedPolyCurvesAreFlattened) {
    Chain c;
    auto *pc = new ON_PolyCurve();
    // Append hands the line to the polycurve, so only the polycurve itself is added to the chain
    // below.
    pc->Append(line2d(0, 0, 1, 0));
    pc->Append(line2d(1, 0, 1, 1));
    c.add(pc);
    c.add(line2d(1, 1, 0, 1));
    const ON_PolyCurve *joined = ON_PolyCurve::Cast(c.chain.joined_curve());
    ASSERT_NE(joined, nullptr);
    // Two segments from the nested polycurve and one line make 3; without flattening the count
    // would be 2.
    EXPECT_EQ(joined->Count(), 3);
    for (int i = 0; i < joined->Count(); i++) EXPECT_EQ(ON_PolyCurve::Cast(joined->SegmentCurve(i)), nullptr);
}

// The two cases bracket the joining tolerance: a gap of 1e-10 still joins, while 1e-9 gives a null
// curve and one logged line.
TEST(LinkedCurveTest, JunctionGapDecidesWhetherTheChainJoins) {
    struct Case {
        const char *name;
        double gap;
        bool joins;
    } cases[] = {{"1e-9 apart", 1e-9, false}, {"1e-10 apart", 1e-10, true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ns_test::LogCapture log;
        Chain c;
        c.add(line2d(0, 0, 1, 0));
        c.add(line2d(1 + k.gap, 0, 1, 1));
        EXPECT_EQ(c.chain.joined_curve() != nullptr, k.joins);
        EXPECT_EQ(log.text(), k.joins ? "" : "The LinkedCurve is not valid.\n");
    }
}

TEST(LinkedCurveTest, EmptyChainHasUnsetEndsAndNoCurve) {
    LinkedCurve chain;
    EXPECT_EQ(chain.chain_start(), ON_3dPoint::UnsetPoint);
    EXPECT_EQ(chain.chain_end(), ON_3dPoint::UnsetPoint);
    // Both ends are the same unset point here, so comparing start with end alone would call the
    // empty chain closed.
    EXPECT_FALSE(chain.chain_is_closed());
    EXPECT_EQ(chain.joined_curve(), nullptr);
}

TEST(LinkedCurveTest, ClosedChain) {
    Chain c;
    c.add(line2d(0, 0, 1, 0));
    c.add(line2d(1, 0, 0, 1));
    c.add(line2d(0, 1, 0, 0));
    EXPECT_TRUE(c.chain.chain_is_closed());
}

TEST(LinkedCurveTest, ReverseRunsTheChainBackwards) {
    Chain c;
    c.add(line2d(0, 0, 1, 0));
    c.add(line2d(1, 0, 1, 1));
    ASSERT_TRUE(c.chain.reverse_chain());
    EXPECT_EQ(c.chain.chain_start(), ON_3dPoint(1, 1, 0));
    EXPECT_EQ(c.chain.chain_end(), ON_3dPoint(0, 0, 0));
    // Joining again needs both the order of the pieces and each direction turned: (1,1) to (1,0),
    // then (1,0) to (0,0). Turning only one of the two would leave a gap at the junction.
    EXPECT_NE(c.chain.joined_curve(), nullptr);
}

TEST(LinkedCurveTest, FailedReverseKeepsTheOrderAndTheCurvesAlreadyReversed) {
    Chain c;
    c.add(line2d(0, 0, 1, 0));
    c.add(new StubbornLine(ON_2dPoint(1, 0), ON_2dPoint(1, 1)));
    c.add(line2d(1, 1, 0, 1));
    ON_Curve *first = c.chain.m_pieces[0].m_uv_curve, *last = c.chain.m_pieces[2].m_uv_curve;
    EXPECT_FALSE(c.chain.reverse_chain());
    EXPECT_EQ(c.chain.m_pieces[0].m_uv_curve, first);
    EXPECT_EQ(c.chain.m_pieces[2].m_uv_curve, last);
    // The last piece was reached first and stays reversed; the first was never reached.
    EXPECT_EQ(last->PointAtStart(), ON_3dPoint(0, 1, 0));
    EXPECT_EQ(first->PointAtStart(), ON_3dPoint(0, 0, 0));
}

TEST(LinkedCurveTest, CopiesOwnTheirJoinedCurves) {
    Chain c;
    c.add(line2d(0, 0, 1, 0));
    // Joined before any copy is made, so that the copies have a cached curve to duplicate.
    const ON_Curve *joined = c.chain.joined_curve();
    ON_ClassArray<LinkedCurve> chains;
    for (int i = 0; i < 16; i++) chains.Append(c.chain);  // the array copies as it grows
    LinkedCurve assigned;
    assigned = chains[3];
    for (int i = 0; i < chains.Count(); i++) {
        // Reads the field rather than calling joined_curve(), which could build the curve on
        // demand and hide a copy that came without one.
        ASSERT_NE(chains[i].m_joined, nullptr);
        EXPECT_NE(chains[i].m_joined, joined);
        // The pieces are copied as pointers: all the copies refer to the same underlying curves,
        // and only the joined curve is duplicated.
        EXPECT_EQ(chains[i].m_pieces[0].m_uv_curve, c.chain.m_pieces[0].m_uv_curve);
    }
    EXPECT_NE(assigned.joined_curve(), chains[3].joined_curve());
    // Assigning an empty chain over one that holds a joined curve must drop that curve, not keep a
    // stale one.
    assigned = LinkedCurve();
    EXPECT_EQ(assigned.m_joined, nullptr);
    c.chain.Empty();
    EXPECT_EQ(c.chain.m_pieces.Count(), 0);
    EXPECT_EQ(c.chain.m_joined, nullptr);
}

TEST(TrimmedFaceTest, KeptPieceLeavesItsCurvesAndOthersDeleteThem) {
    for (int keep : {KEEP_UNDECIDED, KEEP_NO, KEEP_YES}) {
        SCOPED_TRACE(keep);
        int alive = 0;
        ON_SimpleArray<ON_Curve *> kept;
        {
            TrimmedFace piece;
            piece.m_keep = keep;
            piece.m_boundary.Append(new CountedLine(&alive));
            piece.m_boundary.Append(new CountedLine(&alive));
            piece.m_holes.AppendNew().Append(new CountedLine(&alive));
            // Copies pointers, not curves, so the count stays at 3 and the curves can still be
            // reached once the piece is gone.
            kept = piece.m_boundary;
            kept.Append(piece.m_holes[0][0]);
        }
        EXPECT_EQ(alive, keep == KEEP_YES ? 3 : 0);
        // For the other two states these pointers already dangle, so they may be deleted only when
        // the piece was kept.
        if (keep == KEEP_YES) ns_test::delete_curves(kept);
    }
}

TEST(TrimmedFaceTest, DuplicateIsAnUndecidedCopyKeepingNullEntries) {
    ON_Brep brep;
    brep.NewFace(ON_PlaneSurface());
    TrimmedFace piece;
    piece.m_src_face = brep.Face(0);
    piece.m_keep = KEEP_YES;
    piece.m_flip = true;
    piece.m_boundary.Append(line2d(0, 0, 1, 0));
    piece.m_boundary.Append(nullptr);
    piece.m_holes.AppendNew().Append(line2d(0.5, 0.5, 0.6, 0.5));
    TrimmedFace *copy = piece.duplicate_piece();
    // Set only after duplicating, so the copy is made from a KEEP_YES piece; with KEEP_NO the
    // original then deletes its own curves at the end of the test.
    piece.m_keep = KEEP_NO;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_src_face, brep.Face(0));
    // The source was kept and flipped when it was duplicated, so these two values show that the
    // decision is reset rather than copied.
    EXPECT_EQ(copy->m_keep, KEEP_UNDECIDED);
    EXPECT_FALSE(copy->m_flip);
    ASSERT_EQ(copy->m_boundary.Count(), 2);
    EXPECT_NE(copy->m_boundary[0], piece.m_boundary[0]);
    EXPECT_EQ(copy->m_boundary[0]->PointAtEnd(), ON_3dPoint(1, 0, 0));
    // A null entry keeps its place, so indices into the copy's boundary match those of the
    // original.
    EXPECT_EQ(copy->m_boundary[1], nullptr);
    ASSERT_EQ(copy->m_holes.Count(), 1);
    EXPECT_NE(copy->m_holes[0][0], piece.m_holes[0][0]);
    delete copy;
}

TEST(BooleanExceptionsTest, CarryTheirMessagesAndBases) {
    try {
        throw InvalidGeometry("bad loop\n");
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "bad loop\n");
    }
    // EXPECT_THROW also accepts derived types, so naming the standard base checks what a caller
    // catching that base relies on.
    EXPECT_THROW(throw InvalidBooleanOperation("x"), std::invalid_argument);
    EXPECT_THROW(throw GeometryGenerationError("x"), std::runtime_error);
    EXPECT_THROW(throw AlgorithmError("x"), std::runtime_error);
}

}  // namespace

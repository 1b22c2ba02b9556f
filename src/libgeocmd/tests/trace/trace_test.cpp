// The path walk: matching primitives against a wanted path in its four modes, and the nesting
// limit.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <geocmd/trace.h>

#include <zn/vmath.h>

#include "drawing_fixture.h"

namespace {

// g holds r1 (moved by 10 along x) and s2; r1 holds b1 and b2. All leaves are boxes.
class PathTrace : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char *name : {"b1", "b2", "s2"}) db_.box(name);
        db_.comb("r1", {{"b1"}, {"b2"}});
        MAT_IDN(move_);
        move_[3] = 10;
        db_.comb("g", {{"r1", 'u', move_}, {"s2"}});
    }

    // Walks from the first wanted element in a mode; the record is left in gtd_.
    std::string walk(std::initializer_list<const char *> wanted, int mode, int verbose = 1) {
        std::memset(&gtd_, 0, sizeof(gtd_));
        gtd_.gedp = ctx_.get();
        gtd_.mode = mode;
        for (const char *name : wanted) gtd_.wanted[gtd_.wanted_len++] = db_.lookup(name);
        zu_vls_trunc(ctx_.get()->ged_result, 0);
        ged_trace(gtd_.wanted[0], 0, zn_mat_identity, &gtd_, verbose);
        return ctx_.result();
    }

    TestDb db_;
    Context ctx_{db_.dbip()};
    mat_t move_;
    ged_trace_data gtd_;
};

TEST_F(PathTrace, PathsModeListsEveryPrimitiveBelowTheWantedPath) {
    EXPECT_EQ(walk({"g", "r1"}, GED_TRACE_PATHS), "/g/r1/b1:\n/g/r1/b2:\n");
    EXPECT_EQ(gtd_.found, 1);
    EXPECT_EQ(gtd_.matrix[3], 10);

    EXPECT_EQ(walk({"g", "b1"}, GED_TRACE_PATHS), "");
    EXPECT_EQ(gtd_.found, 0);
}

TEST_F(PathTrace, EvaluateModeDescribesThePlacedPrimitive) {
    const std::string full = walk({"g", "r1", "b2"}, GED_TRACE_EVAL, 1);
    EXPECT_EQ(full.rfind("/g/r1/b2:\n", 0), 0u) << full;
    EXPECT_GT(full.size(), std::strlen("/g/r1/b2:\n"));
    // The description shows the box moved by the member matrix.
    EXPECT_NE(full.find("11"), std::string::npos) << full;
    const std::string terse = walk({"g", "r1", "b2"}, GED_TRACE_EVAL, 0);
    EXPECT_LE(terse.size(), full.size());
}

TEST_F(PathTrace, SumModesWriteNothing) {
    EXPECT_EQ(walk({"g", "r1", "b1"}, GED_TRACE_SUM), "");
    EXPECT_EQ(gtd_.found, 1);
    // The plain sum needs every element down to the primitive among the wanted ones.
    EXPECT_EQ(walk({"g", "r1"}, GED_TRACE_SUM), "");
    EXPECT_EQ(gtd_.found, 0);
    EXPECT_EQ(walk({"g", "r1"}, GED_TRACE_SUM_NOMAT), "");
    EXPECT_EQ(gtd_.found, 1);
    EXPECT_EQ(gtd_.matrix[3], 10);
}

// A primitive that stands where the wanted path goes on is no match, whatever a deeper
// branch walked before left in the record.
TEST_F(PathTrace, PrimitiveAboveTheWantedPathsEndNeverMatches) {
    db_.comb("c", {{"b1"}});
    db_.comb("h", {{"c"}, {"s2"}});
    EXPECT_EQ(walk({"h", "s2", "b1"}, GED_TRACE_PATHS), "");
    EXPECT_EQ(gtd_.found, 0);
}

TEST_F(PathTrace, NestingStopsAtTwelveLevels) {
    // n0 holds n1 ... n12 holds the box b1: b1 lies 13 levels down.
    db_.comb("n12", {{"b1"}});
    for (int k = 11; k >= 0; k--)
        db_.comb("n" + std::to_string(k), {{"n" + std::to_string(k + 1)}});
    const std::string out = walk({"n0", "n1"}, GED_TRACE_PATHS);
    EXPECT_EQ(out,
              "nesting exceeds 12 levels\n/n0/n1/n2/n3/n4/n5/n6/n7/n8/n9/n10/n11\n");
    EXPECT_EQ(gtd_.found, 0);
}

TEST_F(PathTrace, SelfReferenceEndsAtTheLimit) {
    db_.comb("loop", {{"loop"}, {"b1"}});
    const std::string out = walk({"loop"}, GED_TRACE_PATHS);
    EXPECT_NE(out.find("nesting exceeds 12 levels\n"), std::string::npos);
    EXPECT_NE(out.find("/loop/b1:\n"), std::string::npos);
}

}  // namespace

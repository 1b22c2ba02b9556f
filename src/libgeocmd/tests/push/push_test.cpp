// push, xpush, pull and putmat.

#include <string>
#include <vector>

#include <tracer/raytrace.h>

#include "push_fixture.h"

namespace comb_cmds_test {
namespace {

// Runs push, xpush, pull and putmat on small trees and reads back the arc matrices, member names
// and boxes. push moves the shared primitive itself and refuses roots that disagree about it,
// xpush gives differing uses their own copies, pull goes the other way and writes to the arcs, and
// putmat shows or replaces the matrix of one arc. The steps of a test share one database, so a
// later expectation can rest on what an earlier run wrote.
const std::string kWalkFailed =
    "ged_push_core:\tdb_walk_tree failed or there was a solid moving\n\tin two or more directions";

class Push : public PushCmds {
  protected:
    void SetUp() override {
        PushCmds::SetUp();
        // g1 and g2 use the same a, plain and moved by 10 in x: pushing either alone works,
        // pushing both conflicts.
        db_.comb("g1", {{"a"}});
        db_.comb("g2", {{"a", 'u', shift_}});
    }
};

TEST_F(Push, ConflictingRootsWriteNothing) {
    // One processor fixes the order: g1 records a without a matrix first, so the mismatch is
    // reported for g2's path.
    EXPECT_EQ(run({"push", "-P", "1", "g1", "g2"}), GED_ERROR);
    EXPECT_EQ(result(),
              "push_leaf: matrix mismatch between '/g2/a' and prior reference.\n" + kWalkFailed);
    // On several processors either root may be reached first.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(run({"push", "-P", "4", "g1", "g2"}), GED_ERROR);
        EXPECT_NE(result().find(kWalkFailed), std::string::npos);
        EXPECT_EQ(bounds("a"), kUnit);
        EXPECT_EQ(arc_mat("g1", 0), "none");
        EXPECT_EQ(arc_mat("g2", 0), kShiftText);
    }
}

TEST_F(Push, MovesThePrimitiveAndSetsIdentityArcs) {
    EXPECT_EQ(run({"push", "g2"}), GED_OK) << result();
    EXPECT_EQ(result(), "");
    EXPECT_EQ(bounds("a"), kShifted);
    // The explicit identity on the arc is stored as no matrix at all.
    EXPECT_EQ(arc_mat("g2", 0), "none");
    // g1 was not named, but it uses the same a, and its plain arc now shows the moved box. push
    // does not look for uses outside the given roots.
    EXPECT_EQ(arc_mat("g1", 0), "none");

    // Two roots reaching a primitive under equal matrices, through a nested combination.
    db_.comb("k", {{"b", 'u', shift2_}});
    db_.comb("r1", {{"k"}});
    db_.comb("r2", {{"b", 'u', shift2_}});
    EXPECT_EQ(run({"push", "-P", "0", "r1", "r2"}), GED_OK) << result();
    // b is reached twice with y offset 20, through k and directly. Equal matrices are no conflict
    // and are applied once, giving 20 and not 40.
    EXPECT_EQ(bounds("b"), "0 20 0 1 21 1");
    EXPECT_EQ(arc_mat("r1", 0), "none");
    EXPECT_EQ(arc_mat("k", 0), "none");
    EXPECT_EQ(arc_mat("r2", 0), "none");
}

TEST_F(Push, OptionsUsageAndCycles) {
    const unsigned int debug = rt_debug;
    EXPECT_EQ(run({"push", "-d", "g1"}), GED_OK);
    EXPECT_EQ(result(), "push_leaf(arb8) path='/g1/a'\n");
    EXPECT_EQ(rt_debug, debug);
    EXPECT_EQ(run({"push", "-q", "g1"}), GED_OK);
    // An unknown option prints the command's own usage and still returns GED_OK, unlike the
    // missing arguments tested next.
    EXPECT_EQ(result(), "ged_push_core: usage push [-P processors] [-d] root [root2 ...]\n");
    EXPECT_EQ(run({"push"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: push object(s)");
    EXPECT_EQ(run({"push", "-P", "2"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: push object(s)");
    // A cyclic tree ends the walks.
    db_.comb("cyc", {{"c", 'u', shift_}, {"cyc"}});
    run({"push", "cyc"});
    EXPECT_EQ(arc_mat("cyc", 0), "none");
    dbip()->dbi_read_only = 1;
    EXPECT_EQ(run({"push", "g1"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    dbip()->dbi_read_only = 0;
}

using Xpush = PushCmds;

TEST_F(Xpush, EachUseGetsItsOwnCopy) {
    db_.comb("g", {{"a"}, {"a", 'u', shift_}, {"a", 'u', shift2_}});
    EXPECT_EQ(run({"xpush", "g"}), GED_OK) << result();
    EXPECT_EQ(result(), "");
    // The plain use keeps the name a, and the two moved ones are numbered from 01 in tree order.
    EXPECT_EQ(members("g"), "a a_01 a_02");
    EXPECT_EQ(bounds("a"), kUnit);
    EXPECT_EQ(bounds("a_01"), kShifted);
    EXPECT_EQ(bounds("a_02"), "0 20 0 1 21 1");
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(arc_mat("g", i), "none") << i;
}

TEST_F(Xpush, UsesOutsideTheTreeKeepThePrimitive) {
    db_.comb("other", {{"a"}});
    db_.comb("g", {{"a"}, {"a", 'u', shift_}});
    EXPECT_EQ(run({"xpush", "g"}), GED_OK) << result();
    // other still needs a where it is, so even the plain use in g gets a copy, a_01, with
    // unchanged bounds.
    EXPECT_EQ(members("g"), "a_01 a_02");
    EXPECT_EQ(bounds("a_01"), kUnit);
    EXPECT_EQ(bounds("a_02"), kShifted);
    EXPECT_EQ(bounds("a"), kUnit);
    EXPECT_EQ(members("other"), "a");
}

TEST_F(Xpush, EqualMatricesShareOneCopy) {
    db_.comb("g", {{"b", 'u', shift_}, {"b", 'u', shift_}});
    EXPECT_EQ(run({"xpush", "g"}), GED_OK) << result();
    EXPECT_EQ(members("g"), "b_01 b_01");
    EXPECT_EQ(bounds("b_01"), kShifted);
    // Both arcs now name b_01 and nothing else uses b, so the original is removed.
    EXPECT_FALSE(exists("b"));
}

TEST_F(Xpush, TenUsesHaveThreeDigitSuffixes) {
    std::vector<std::vector<fastf_t>> mats(10, std::vector<fastf_t>(16));
    struct zu_list head;
    ZU_LIST_INIT(&head);
    for (int i = 0; i < 10; ++i) {
        MAT_IDN(mats[i].data());
        MAT_DELTAS(mats[i].data(), i + 1, 0, 0);
        mk_addmember("c", &head, mats[i].data(), 'u');
    }
    ASSERT_EQ(mk_comb(db_.wdbp(), "g", &head, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(run({"xpush", "g"}), GED_OK) << result();
    // Ten uses take three digits where three uses took two. Nine copies are made, and the last use
    // takes over c itself, moved by 10.
    EXPECT_EQ(members("g"), "c_001 c_002 c_003 c_004 c_005 c_006 c_007 c_008 c_009 c");
    EXPECT_EQ(bounds("c_001"), "1 0 0 2 1 1");
    EXPECT_EQ(bounds("c"), "10 0 0 11 1 1");
}

TEST_F(Xpush, NestedCombinationsAreCopied) {
    db_.comb("k", {{"c"}});
    db_.comb("g", {{"k"}, {"k", 'u', shift_}});
    EXPECT_EQ(run({"xpush", "g"}), GED_OK) << result();
    // A combination used under two matrices is copied like a primitive: k_01 serves the plain use
    // and holds c, k serves the moved one and holds c_01.
    EXPECT_EQ(members("g"), "k_01 k");
    EXPECT_EQ(members("k_01"), "c");
    EXPECT_EQ(members("k"), "c_01");
    EXPECT_EQ(bounds("c"), kUnit);
    EXPECT_EQ(bounds("c_01"), kShifted);
}

TEST_F(Xpush, RefusalsAndCycles) {
    LogCapture log;
    EXPECT_EQ(run({"xpush", "a"}), GED_ERROR);
    EXPECT_TRUE(log.has("Attempt to xpush a primitive, aborting.\n"));
    EXPECT_EQ(run({"xpush", "nosuch"}), GED_ERROR);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run({"xpush"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: xpush object");
    EXPECT_EQ(run({"xpush", "a", "b"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: xpush object");
    db_.comb("cyc", {{"d", 'u', shift_}, {"cyc"}});
    EXPECT_EQ(run({"xpush", "cyc"}), GED_OK) << result();
    EXPECT_EQ(members("cyc"), "d_01 cyc");
    EXPECT_EQ(bounds("d_01"), kShifted);
}

TEST_F(Push, PullMovesTheCentreIntoTheArcs) {
    LogCapture log;
    EXPECT_EQ(run({"pull", "g1"}), GED_OK) << result();
    // The unit box has its centre at 0.5 on each axis, and the arc receives the negative of it.
    EXPECT_EQ(arc_mat("g1", 0), "1 0 0 -0.5 0 1 0 -0.5 0 0 1 -0.5 0 0 0 1");
    EXPECT_EQ(bounds("a"), kUnit);
    // The pull of an arc with a matrix combines it with its inverse.
    db_.comb("k", {{"b"}});
    db_.comb("top", {{"k", 'u', shift_}});
    EXPECT_EQ(run({"pull", "top"}), GED_OK) << result();
    // The inverse of the arc's x offset is -10, and with the centre's -0.5 this makes -10.5.
    EXPECT_EQ(arc_mat("top", 0), "1 0 0 -10.5 0 1 0 -0.5 0 0 1 -0.5 0 0 0 1");
    // A singular arc matrix is left as it is; a cycle ends the walk.
    mat_t flat;
    MAT_IDN(flat);
    // A zero z factor flattens everything into a plane, so the matrix has no inverse to combine
    // with.
    flat[10] = 0;
    db_.comb("s", {{"c", 'u', flat}, {"s"}});
    EXPECT_EQ(run({"pull", "s"}), GED_OK) << result();
    EXPECT_EQ(arc_mat("s", 0), "1 0 0 0 0 1 0 0 0 0 0 0 0 0 0 1");
    EXPECT_EQ(run({"pull", "a"}), GED_ERROR);
    EXPECT_TRUE(log.has("Attempt to pull primitive, aborting.\n"));
    EXPECT_EQ(run({"pull"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: pull object");
}

TEST_F(Push, PutmatPrintsAndReplacesArcMatrices) {
    EXPECT_EQ(run({"putmat", "g1/a"}), GED_OK);
    // An arc without a matrix prints as the identity in short form; a stored matrix prints with
    // six decimals and a trailing blank.
    EXPECT_EQ(result(), kIdnText);
    EXPECT_EQ(run({"putmat", "/g2/a"}), GED_OK);
    EXPECT_EQ(result(),
              "1.000000 0.000000 0.000000 10.000000 0.000000 1.000000 0.000000 0.000000 0.000000 "
              "0.000000 1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 ");

    std::vector<const char *> words = {"putmat", "g1/a", "1", "0", "0", "5", "0", "1", "0", "0",
                                       "0",      "0",    "1", "0", "0", "0", "0", "1"};
    EXPECT_EQ(run(words), GED_OK) << result();
    EXPECT_EQ(arc_mat("g1", 0), "1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1");
    // The 16 numbers may also come as one word; the eighth is the y offset.
    EXPECT_EQ(run({"putmat", "g1/a", "1 0 0 0 0 1 0 7 0 0 1 0 0 0 0 1"}), GED_OK) << result();
    EXPECT_EQ(arc_mat("g1", 0), "1 0 0 0 0 1 0 7 0 0 1 0 0 0 0 1");
    EXPECT_EQ(run({"putmat", "g1/a", "I"}), GED_OK) << result();
    EXPECT_EQ(arc_mat("g1", 0), "none");

    words.pop_back();  // 15 numbers
    EXPECT_EQ(run(words), GED_ERROR);
    EXPECT_EQ(result(), "putmat: error in matrix specification (wrong number of args)\n");
    // The first push restores 16 numbers, the second makes 17, which gives the usage text and not
    // the count error of 15.
    words.push_back("1");
    words.push_back("1");  // 17 numbers
    EXPECT_EQ(run(words), GED_ERROR);
    EXPECT_EQ(result(), "Usage: putmat a/b I|m0 m1 ... m15");
}

// A stored NOT node once ended the process in the arc search of arced.
TEST_F(Push, ArcMatricesBehindNotNodes) {
    db_.comb_tree("n", node(OP_SUBTRACT, leaf("c"), node(OP_NOT, leaf("b"), nullptr)));
    EXPECT_EQ(run({"putmat", "n/b", kShiftText}), GED_OK) << result();
    EXPECT_EQ(arc_mat("n", 1), kShiftText);
    EXPECT_EQ(run({"putmat", "n/b"}), GED_OK) << result();
    // Each number with its blank takes nine characters, so 27 cover the first three.
    EXPECT_EQ(result().substr(0, 27), "1.000000 0.000000 0.000000 ");
    EXPECT_EQ(run({"copymat", "g2/a", "n/b"}), GED_OK) << result();
    EXPECT_EQ(run({"copyeval", "n/b", "b2"}), GED_OK) << result();
    // copyeval writes b with the arc's matrix applied to the new solid b2, so its x range is 10 to
    // 11.
    EXPECT_EQ(bounds("b2"), kShifted);
}

TEST_F(Push, PutmatRefusals) {
    db_.comb("empty", {});
    struct Case {
        std::vector<const char *> words;
        int flags;
        // A prefix: the reply must begin with this text, and what follows it is not compared.
        std::string result;
    };
    const std::vector<Case> cases = {
        {{"putmat"}, GED_HELP, "Usage: putmat a/b I|m0 m1 ... m15"},
        {{"putmat", "g1"}, GED_ERROR, "putmat: bad path specification 'g1'"},
        {{"putmat", "g1/a/b"}, GED_ERROR, "putmat: bad path specification 'g1/a/b'"},
        {{"putmat", "g1/"}, GED_ERROR, "putmat: bad path specification 'g1/'"},
        {{"putmat", "x/a"}, GED_ERROR, "putmat: Warning - x not found in database.\n"},
        {{"putmat", "a/b"}, GED_ERROR, "putmat: Warning - a not a combination\n"},
        {{"putmat", "empty/a"}, GED_ERROR, "empty: empty combination"},
        {{"putmat", "g1/b"}, GED_ERROR, "Unable to find instance of 'b' in combination 'g1', error"},
        {{"putmat", "g1", "I"}, GED_ERROR, "putmat: bad path spec 'g1'\n"},
        {{"putmat", "g1/a", "1 2 3"}, GED_ERROR, "putmat: "},
        {{"putmat", "g1/a", "1", "2"}, GED_ERROR,
         "putmat: error in matrix specification (wrong number of args)\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.words), c.flags) << c.words.back();
        EXPECT_EQ(result().substr(0, c.result.size()), c.result) << c.words.back();
    }
    // The table checks just the start of this reply, so the count of 3 is looked for here.
    run({"putmat", "g1/a", "1 2 3"});
    EXPECT_NE(result().find(": bad matrix, only got 3 elements\n"), std::string::npos) << result();
    EXPECT_EQ(arc_mat("g1", 0), "none");
}

}  // namespace
}  // namespace comb_cmds_test

// c (comb_std): combinations and regions from boolean expressions with parentheses.

#include "comb_cmds_fixture.h"

namespace comb_cmds_test {
namespace {

using CombStd = CombCmds;

// Feeds boolean expressions to the c command, also called comb_std, and compares the stored tree,
// written out infix, with the expected one. Accepted forms come first, with tokens in separate
// words, joined to parentheses or packed into one word. Refused expressions follow, which must
// leave no new object, and then the options that set or clear the region flag. New regions take
// their number from a counter in the database defaults that starts at 1000, so the order of calls
// within a test matters.
TEST_F(CombStd, ExpressionsBuildTheirTrees) {
    struct Case {
        // The operator + binds tighter than u and -: n3 groups b + c under the union, n5 under the
        // subtraction. Equal operators group from the left, as in n6. A parenthesis after an
        // operator changes this: in n7 everything before the + becomes its left side, giving (a u
        // b) + c where n3 gives a u (b + c). The operator x is another spelling of +.
        std::vector<const char *> words;
        const char *tree;
    } cases[] = {
        {{"c", "n1", "(", "a", "u", "b", ")", "-", "c"}, "((a u b) - c)"},
        {{"c", "n2", "(a", "u", "b)-c"}, "((a u b) - c)"},
        {{"c", "n3", "a", "u", "b", "+", "c"}, "(a u (b + c))"},
        {{"c", "n4", "a", "-", "b", "u", "c"}, "((a - b) u c)"},
        {{"c", "n5", "a", "-", "b", "+", "c"}, "(a - (b + c))"},
        {{"c", "n6", "a", "+", "b", "+", "c"}, "((a + b) + c)"},
        {{"c", "n7", "a", "u", "b", "+", "(", "c", ")"}, "((a u b) + c)"},
        {{"comb_std", "n8", "(a)"}, "a"},
        {{"c", "n9", "a", "x", "(b", "-", "c)"}, "(a + (b - c))"},
        // A UTF-8 set sign is one operator, not one per byte.
        {{"c", "n10", "a", "\xe2\x88\xaa", "b", "\xe2\x88\x96", "c"}, "((a u b) - c)"},
        {{"c", "n11", "(a)\xe2\x88\xa9(b)"}, "(a + b)"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.words), GED_OK) << c.words[1] << ": " << result();
        EXPECT_EQ(result(), "") << c.words[1];
        EXPECT_EQ(tree(c.words[1]), c.tree) << c.words[1];
        ASSERT_TRUE(exists(c.words[1]));
        // Without -r the result is a plain combination.
        EXPECT_FALSE(lookup(c.words[1])->d_flags & RT_DIR_REGION);
    }
    // A name is never split at an operator character.
    EXPECT_EQ(run({"c", "n12", "a-b", "u", "c"}), GED_OK);
    // The single warning shows that a-b was looked up as one name, whereas in n2 the minus after a
    // closing parenthesis does count as an operator.
    EXPECT_EQ(result(), "WARNING: 'a-b' does not currently exist\n");
    EXPECT_EQ(tree("n12"), "(a-b u c)");
}

TEST_F(CombStd, ExpressionInOneWordIsSplitIntoItsTokens) {
    // A script passes the whole expression as one word; its blanks separate the tokens as the
    // blanks between words do.
    struct Case {
        // w3 mixes a tab with leading, trailing and doubled blanks. w4 breaks off inside the
        // parentheses, so the tokens of several words have to form one expression.
        std::vector<const char *> words;
        const char *tree;
    } cases[] = {
        {{"c", "w1", "(a - b) u c"}, "((a - b) u c)"},
        {{"c", "w2", "a u b + c"}, "(a u (b + c))"},
        {{"c", "w3", " ( a\tu b )  - c "}, "((a u b) - c)"},
        {{"c", "w4", "(a u", "b) - c"}, "((a u b) - c)"},
        {{"c", "w5", "a \xe2\x88\xaa b"}, "(a u b)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words[1]);
        EXPECT_EQ(run(c.words), GED_OK) << result();
        EXPECT_EQ(result(), "");
        EXPECT_EQ(tree(c.words[1]), c.tree);
    }
    // A word of names only, with no operator of its own, stays one name.
    EXPECT_EQ(run({"c", "w6", "a b", "u", "c"}), GED_OK);
    EXPECT_EQ(result(), "WARNING: 'a b' does not currently exist\n");
    // Printed without quotes this looks like three names, but the tree has two leaves: "a b" and
    // "c".
    EXPECT_EQ(tree("w6"), "(a b u c)");
    // A one-word expression is checked like any other.
    EXPECT_EQ(run({"c", "w7", "(a - b u c"}), GED_ERROR);
    EXPECT_EQ(result(), "ERROR: unbalanced parenthesis\n\t---------aborting!\n");
    EXPECT_FALSE(exists("w7"));
}

TEST_F(CombStd, BadExpressionsWriteNothing) {
    struct Case {
        // After an operand or a closing parenthesis an operator must follow, so a name in that
        // place is reported as an illegal operator with the code of its first character, 0x61 for
        // a. Equal numbers of parentheses are not enough: a u b ) u ( c has one of each but closes
        // before it opens.
        std::vector<const char *> words;
        const char *text;
    } cases[] = {
        {{"c", "n4", "a", "u", "(", ")"},
         "ERROR: empty parenthesis (missing expression)\nERROR: mismatch of operators and "
         "operands\n\t---------aborting!\n"},
        {{"c", "n", ")", "a", "("}, "Illegal operator: a (0x61), aborting\n"},
        {{"c", "n", "(", "a", "u", "b"}, "ERROR: unbalanced parenthesis\n\t---------aborting!\n"},
        {{"c", "n", "a", "u", "b", ")", "u", "(", "c"},
         "ERROR: unbalanced parenthesis\n\t---------aborting!\n"},
        {{"c", "n", "(a)(b)"},
         "ERROR: must have operator between ')('\nERROR: mismatch of operators and operands\n"
         "\t---------aborting!\n"},
        {{"c", "n", "n", "u", "a"},
         "ERROR: combination cannot reference itself during initial creation\n"
         "\t---------aborting!\n"},
        {{"c", "n", "a", "b"}, "Illegal operator: b (0x62), aborting\n"},
        {{"c", "n", ""}, "ERROR: mismatch of operators and operands\n\t---------aborting!\n"},
        // Balanced, with as many operators as the operands need, but an operator stands where
        // an operand belongs: the builder cannot reduce it.
        {{"c", "n", "(", "a", "u", ")", "u", "b", "(", "c", ")"},
         "ERROR: mismatch of operators and operands\n\t---------aborting!\n"},
        {{"c", "a", "b", "u", "c"}, "a already exists."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.words), GED_ERROR) << c.text;
        EXPECT_EQ(result(), c.text);
    }
    // The failing cases aim at n or n4, except the last, which names the box a that was there from
    // the start.
    EXPECT_FALSE(exists("n"));
    EXPECT_FALSE(exists("n4"));
}

TEST_F(CombStd, MissingOperandIsOnlyAWarning) {
    EXPECT_EQ(run({"c", "n", "a", "u", "missing"}), GED_OK);
    EXPECT_EQ(result(), "WARNING: 'missing' does not currently exist\n");
    // The leaf is stored by name, although no such object exists.
    EXPECT_EQ(tree("n"), "(a u missing)");
}

TEST_F(CombStd, RegionCreationTakesTheItemNumber) {
    EXPECT_EQ(run({"c", "-r", "new2", "a", "u", "b"}), GED_OK);
    EXPECT_EQ(result(), "Creating region with attrs: region_id=1000, los=100, material_id=1\n");
    // Making a region uses up one number, so the counter moves from 1000 to 1001.
    EXPECT_EQ(defaults()[0], 1001);
    // The flags are compared as a whole, so no further flag may be set.
    EXPECT_EQ(lookup("new2")->d_flags, RT_DIR_COMB | RT_DIR_REGION);
    with_comb("new2", [](const rt_comb_internal &c) {
        EXPECT_TRUE(c.region_flag);
        EXPECT_EQ(c.region_id, 1000);
        EXPECT_EQ(c.los, 100);
        EXPECT_EQ(c.DUVOmater, 1);
    });
    // The pointer leads into the database's own defaults, so the next command sees this value.
    // Slot 1 is the air code; the message above leaves it out while it is 0, the one below lists
    // it.
    defaults()[1] = 3;
    EXPECT_EQ(run({"c", "-c", "-r", "air", "a"}), GED_OK);
    EXPECT_EQ(result(), "Creating region with attrs: region_id=1001, air=3, los=100, material_id=1\n");
    // -r then -c: the last decides.
    EXPECT_EQ(run({"c", "-r", "-c", "plain", "a"}), GED_OK);
    EXPECT_EQ(result(), "");
    with_comb("plain", [](const rt_comb_internal &c) {
        EXPECT_FALSE(c.region_flag);
    });
}

TEST_F(CombStd, ConversionForm) {
    db_.comb("old", {{"a"}});
    // With no expression the command changes the flag of an existing combination and keeps its
    // tree. Turning old into a region takes a number just as creating one does.
    EXPECT_EQ(run({"c", "-r", "old"}), GED_OK);
    EXPECT_EQ(defaults()[0], 1001);
    with_comb("old", [](const rt_comb_internal &c) {
        EXPECT_TRUE(c.region_flag);
        EXPECT_EQ(c.region_id, 1000);
    });
    // Already a region: nothing is taken again.
    EXPECT_EQ(run({"c", "-r", "old"}), GED_OK);
    EXPECT_EQ(defaults()[0], 1001);
    EXPECT_EQ(run({"c", "-g", "old"}), GED_OK);
    with_comb("old", [](const rt_comb_internal &c) { EXPECT_FALSE(c.region_flag); });
    // A name that is not found gives a message but still GED_OK, while an object of the wrong kind
    // gives GED_ERROR.
    EXPECT_EQ(run({"c", "-c", "nope"}), GED_OK);
    EXPECT_EQ(result(), "Unable to find nope in the database.");
    EXPECT_EQ(run({"c", "-c", "a"}), GED_ERROR);
    EXPECT_EQ(result(), "a is not a combination\n");
}

TEST_F(CombStd, UsageForms) {
    const std::string usage = "Usage: c [-cr] comb_name <boolean_expr>";
    // The return code varies between the usage forms: GED_HELP for the bare command, GED_ERROR for
    // a lone name or a lone option, GED_OK for two options without a name and for an unknown
    // option. The text therefore has to be checked along with the code.
    EXPECT_EQ(run({"c"}), GED_HELP);
    EXPECT_EQ(result(), usage);
    EXPECT_EQ(run({"c", "new"}), GED_ERROR);
    EXPECT_EQ(run({"c", "-r"}), GED_ERROR);
    EXPECT_EQ(result(), usage);
    EXPECT_EQ(run({"c", "-r", "-c"}), GED_OK);
    EXPECT_EQ(result(), usage);
    EXPECT_EQ(run({"c", "-z", "n", "a"}), GED_OK);
    EXPECT_EQ(result(), usage);
    EXPECT_FALSE(exists("n"));
}

}  // namespace
}  // namespace comb_cmds_test

// get_comb and put_comb: a combination as one list of words and back.

#include "combtext_fixture.h"

namespace comb_cmds_test {
namespace {

using ListForm = CombText;

// This is what get_comb prints for c1: name, colour, shader, inherit flag, members in braces and
// region flag. A member without a matrix ends in a tab, while b carries 16 numbers row by row, the
// 10 in fourth place being a shift along x. The other tests compare against it character by
// character, so every tab and double space counts.
const char *const kC1 = "c1 {} {} No { u a\t\n - b\t 1 0 0 10  0 1 0 0  0 0 1 0  0 0 0 1 \n} No";

TEST_F(ListForm, GetCombPrintsTheListForm) {
    EXPECT_EQ(listed("c1"), kC1);
    // PutCombBadMembers relies on n not existing, so this is the answer for a free name: a blank
    // region with the default numbers 1000, 0, 1 and 100, not an error.
    EXPECT_EQ(listed("n"), "n {} {} No {} Yes 1000 0 1 100");
    ASSERT_EQ(run({"comb_color", "c1", "1", "2", "3"}), GED_OK);
    db_.comb("r1", {{"a"}}, true);
    // The words follow the order of the usage text, so 12 is the region ID, 1 the air ID, 2 the
    // material ID and 50 the los value. A lower-case yes reads back as Yes.
    ASSERT_EQ(run({"put_comb", "r1", "4 5 6", "plastic", "yes", "u a", "Yes", "12", "1", "2", "50"}),
              GED_OK);
    EXPECT_EQ(listed("r1"), "r1 {4 5 6} {plastic} Yes { u a\t\n} Yes 12 1 2 50");
    EXPECT_EQ(run({"get_comb", "a"}), GED_ERROR);
    EXPECT_EQ(result(), "a is not a combination, so cannot be edited this way\n");
    EXPECT_EQ(run({"get_comb"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: get_comb comb");
    EXPECT_EQ(run({"get_comb", "c1", "x"}), GED_ERROR);
}

TEST_F(ListForm, PutCombRewritesWhatGetCombPrinted) {
    const std::string before = listed("c1");
    // The member word is what get_comb put between the braces, less the leading space. If either
    // side changed its spacing or number format, the two listings would differ.
    EXPECT_EQ(run({"put_comb", "c1", "", "", "No",
                   "u a\t\n - b\t 1 0 0 10  0 1 0 0  0 0 1 0  0 0 0 1 \n", "No"}),
              GED_OK)
        << result();
    EXPECT_EQ(result(), "");
    EXPECT_EQ(listed("c1"), before);
    // put_comb keeps the original as ged_tmp.a1 while it works on an existing combination, and a
    // successful run has to remove that copy.
    EXPECT_FALSE(exists("ged_tmp.a1"));
    // Identity matrices are not stored; two members may share a line.
    EXPECT_EQ(run({"put_comb", "c2", "", "", "No", "u a 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 - b", "No"}),
              GED_OK);
    EXPECT_EQ(listed("c2"), "c2 {} {} No { u a\t\n - b\t\n} No");
    // Masking both bits and comparing with one of them checks that the combination bit is set and
    // the region bit is clear.
    EXPECT_EQ(lookup("c2")->d_flags & (RT_DIR_COMB | RT_DIR_REGION), RT_DIR_COMB);
    // An empty member text gives no tree; a region gets its flag bit.
    EXPECT_EQ(run({"put_comb", "r2", "", "", "No", " \n\t\n", "y", "5", "0", "1", "100"}), GED_OK);
    EXPECT_EQ(tree("r2"), "");
    EXPECT_NE(lookup("r2")->d_flags & RT_DIR_REGION, 0);
}

TEST_F(ListForm, ColourWords) {
    // Each channel is clamped to 0..255 on its own, so 300 becomes 255, -5 becomes 0 and 7 stays.
    EXPECT_EQ(run({"put_comb", "c1", "300/-5/7", "", "No", "u a", "No"}), GED_OK);
    with_comb("c1", [](const rt_comb_internal &c) {
        EXPECT_TRUE(c.rgb_set);
        EXPECT_EQ(c.rgb[0], 255);
        EXPECT_EQ(c.rgb[1], 0);
        EXPECT_EQ(c.rgb[2], 7);
    });
    // An empty colour word clears the colour set just before; it does not mean "leave as it is".
    EXPECT_EQ(run({"put_comb", "c1", "", "", "No", "u a", "No"}), GED_OK);
    with_comb("c1", [](const rt_comb_internal &c) { EXPECT_FALSE(c.rgb_set); });
}

// The message is the parser's own part of the result. What put_comb adds depends on whether there
// was an original to restore.
struct BadMembers {
    const char *text;
    const char *message;
};

class PutCombBadMembers : public ListForm, public ::testing::WithParamInterface<BadMembers> {};

TEST_P(PutCombBadMembers, RestoreTheOriginal) {
    // Colour, shader and inherit change along with the members, so the later comparison with kC1
    // fails if the restore brings back only the tree.
    EXPECT_EQ(run({"put_comb", "c1", "1 2 3", "x", "Yes", GetParam().text, "No"}), GED_ERROR);
    EXPECT_EQ(result(), std::string(GetParam().message) + "put_comb: \toriginal restored\n");
    EXPECT_EQ(listed("c1"), kC1);
    EXPECT_FALSE(exists("ged_tmp.a1"));
    // A new combination is simply not made.
    EXPECT_EQ(run({"put_comb", "n", "", "", "No", GetParam().text, "No"}), GED_ERROR);
    EXPECT_EQ(result(), GetParam().message);
    EXPECT_FALSE(exists("n"));
}

// Ten numbers are neither an absent matrix nor a full one of 16, x stands where an operator must
// be, and the last text ends before the operand of its minus.
INSTANTIATE_TEST_SUITE_P(
    Cases, PutCombBadMembers,
    ::testing::Values(BadMembers{"u a 1 2 3 4 5 6 7 8 9 10", "expecting a matrix\n"},
                      BadMembers{"u a\nx b", " x is not a legal operator\n"},
                      BadMembers{"u a -", " operand name missing\n"}));

TEST_F(ListForm, PutCombRefusals) {
    const std::string usage =
        "Usage: put_comb comb_name color shader inherit boolean_expr is_region [ regionID airID "
        "materialID los% ]";
    EXPECT_EQ(run({"put_comb"}), GED_HELP);
    EXPECT_EQ(result(), usage);
    EXPECT_EQ(run({"put_comb", "c1", "", "", "No", "u a"}), GED_ERROR);
    EXPECT_EQ(result(), usage);
    // With No the members and the flag end the command, but Yes calls for four more words, and
    // leaving them out gives a usage text of its own.
    EXPECT_EQ(run({"put_comb", "c1", "", "", "No", "u a", "Yes"}), GED_ERROR);
    EXPECT_EQ(result(),
              "region_flag is set, incorrect number of arguments supplied.\nUsage: put_comb "
              "comb_name color shader inherit boolean_expr y regionID airID materialID los%");
    EXPECT_EQ(run({"put_comb", "", "", "", "No", "u a", "No"}), GED_ERROR);
    EXPECT_EQ(result(), "put_comb: an empty combination name is not valid\n");
    EXPECT_EQ(run({"put_comb", "a", "", "", "No", "u b", "No"}), GED_ERROR);
    EXPECT_EQ(result(), "put_comb: a is not a combination, so cannot be edited this way\n");
    // The flag is set directly on the open database and has to be cleared again before the test
    // goes on. EXPECT_ checks do not stop the test, so the reset is reached even if one fails.
    dbip()->dbi_read_only = 1;
    EXPECT_EQ(run({"put_comb", "c1", "", "", "No", "u a", "No"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    dbip()->dbi_read_only = 0;
    EXPECT_EQ(listed("c1"), kC1);
    EXPECT_FALSE(exists("ged_tmp.a1"));
}

TEST_F(ListForm, MissingMembersAreWarnedAboutInTheLog) {
    geocmd_test::LogCapture log;
    EXPECT_EQ(run({"put_comb", "c3", "", "", "No", "u nosuch\r", "No"}), GED_OK);
    // A missing member is no error: the warning goes to the log and the member is stored. The
    // trailing carriage return does not become part of the stored name nosuch.
    EXPECT_NE(log.text().find("\tWARNING: ' nosuch ' does not exist\n"), std::string::npos)
        << log.text();
    EXPECT_EQ(tree("c3"), "nosuch");
}

}  // namespace
}  // namespace comb_cmds_test

namespace comb_cmds_test {
namespace {

// A pre-execution callback that stops the command it is registered for.
int refuse(int, const char *[], struct ged *, void *) { return GED_ERROR; }

TEST_F(ListForm, AFailedRestoreKeepsTheCopyUnderItsName) {
    // The restore goes through the mv command, so refusing mv makes it fail after the illegal
    // operator q has already spoiled the edit.
    ASSERT_EQ(ged_clbk_set(gedp(), "mv", -1, refuse, nullptr), 0);
    EXPECT_EQ(run({"put_comb", "c1", "", "", "No", "q a", "No"}), GED_ERROR);
    EXPECT_EQ(result(), " q is not a legal operator\nput_comb: original kept as ged_tmp.a1\n");
    // The kept copy must equal the original apart from its name, so the two characters of "c1" are
    // cut off and the new name is put in front.
    EXPECT_EQ(listed("ged_tmp.a1"), "ged_tmp.a1" + std::string(kC1).substr(2));
    ged_clbk_set(gedp(), "mv", -1, nullptr, nullptr);
}

TEST_F(ListForm, AFailedKillBeforeTheRenameLeavesTheSource) {
    // red removes the old object with kill before it renames the edited copy. With kill refused,
    // the valid edit from a to c must not reach c1.
    ASSERT_EQ(ged_clbk_set(gedp(), "kill", -1, refuse, nullptr), 0);
    editor("s/^ u a/ u c/");
    EXPECT_EQ(run({"red", "c1"}), GED_ERROR);
    EXPECT_EQ(tree("c1"), "(a - b)");
    ged_clbk_set(gedp(), "kill", -1, nullptr, nullptr);
}

}  // namespace
}  // namespace comb_cmds_test

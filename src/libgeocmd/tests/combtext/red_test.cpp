// red: a combination edited as text, parsed back and put in place.

#include <cstring>

#include "combtext_fixture.h"

#include <geocmd/ged.h>

#include "ged_combtext_private.h"

namespace comb_cmds_test {
namespace {

using Red = CombText;

// The text red writes for c1 must end exactly like this. Each member line starts with a space, and
// the matrix line also ends in one, which a sed pattern in RedBadEdits relies on.
const char *const kMembers =
    "---------- Combination Tree ----------\n\n"
    " u a\n"
    " - b 1 0 0 10  0 1 0 0  0 0 1 0  0 0 0 1 \n";

TEST_F(Red, WritesTheTextAndRewritesItUnchanged) {
    db_.attr("c1", "owner", "me");
    // An empty sed script hands the text back unchanged, so any difference afterwards comes from
    // writing or parsing.
    editor("");
    const std::string before = listed("c1");
    EXPECT_EQ(run({"red", "c1"}), GED_OK);
    EXPECT_EQ(result(), "");
    const std::string text = seen();
    // A search limited to position 0 finds the text only at the very start, so name has to be the
    // first line. Keys are padded to 13 characters, the length of material_name, to line up the
    // equals signs.
    EXPECT_EQ(text.rfind("name          = c1\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nregion        = "), std::string::npos) << text;
    EXPECT_NE(text.find("\nmaterial_name = \n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nowner         = me\n"), std::string::npos) << text;
    // The subtraction below is unsigned. With a shorter text it would wrap round and substr would
    // throw, so the test stops here instead.
    ASSERT_GE(text.size(), std::strlen(kMembers));
    EXPECT_EQ(text.substr(text.size() - std::strlen(kMembers)), kMembers);
    EXPECT_EQ(listed("c1"), before);
    EXPECT_EQ(attr("c1", "owner"), "me");
    // red edits a working copy named c1_red0, and no such object may stay behind after a normal
    // run.
    EXPECT_FALSE(exists("c1_red0"));
}

TEST_F(Red, ANewNameLineMakesACopyAndKeepsTheSource) {
    // The replaced line has no padding before the equals sign, so the parser cannot depend on the
    // column layout.
    editor("s/^name .*/name = c2/");
    const std::string before = listed("c1");
    EXPECT_EQ(run({"red", "c1"}), GED_OK);
    EXPECT_EQ(listed("c1"), before);
    // The first two characters are the name, so the copy must match the source in everything after
    // them.
    EXPECT_EQ(listed("c2"), "c2" + before.substr(2));
    // An existing name is refused unless forced; the copy goes either way.
    editor("s/^name .*/name = d/");
    EXPECT_EQ(run({"red", "c1"}), GED_ERROR);
    EXPECT_EQ(result(), "d already exists\n");
    EXPECT_FALSE(exists("c1_red0"));
    // The same script is still in force, so only -f differs from the refused run. It lets the copy
    // take the place of d.
    EXPECT_EQ(run({"red", "-f", "c1"}), GED_OK);
    EXPECT_EQ(listed("d"), "d" + before.substr(2));
    EXPECT_FALSE(exists("c1_red0"));
}

TEST_F(Red, EditsOfTheMemberListAndAttributes) {
    // The two spaces after region in the second pattern keep it from also matching the region_id
    // line. Replacing the whole line of b drops its matrix as well.
    editor("s/^ - b .*/ + c/; s/^region  .*/region = 1/; s/^region_id .*/region_id = 7/");
    EXPECT_EQ(run({"red", "c1"}), GED_OK) << result();
    EXPECT_EQ(tree("c1"), "(a + c)");
    with_comb("c1", [](const rt_comb_internal &c) {
        EXPECT_TRUE(c.region_flag);
        EXPECT_EQ(c.region_id, 7);
    });
    // The region flag inside the combination and the bit in its directory entry are separate, and
    // an edit has to update both.
    EXPECT_NE(lookup("c1")->d_flags & RT_DIR_REGION, 0);
    // Four numbers after a name belong to the name; an emptied list empties the tree.
    editor("s/^ + c/ u wheel 1 2 3 4/");
    EXPECT_EQ(run({"red", "c1"}), GED_OK) << result();
    // A matrix needs 16 numbers, so a tail of up to four is read as part of the name. RedBadEdits
    // shows that a fifth number makes the line an error.
    EXPECT_EQ(tree("c1"), "(a u wheel 1 2 3 4)");
    editor("/^ [u+-] /d");
    EXPECT_EQ(run({"red", "c1"}), GED_OK) << result();
    EXPECT_EQ(tree("c1"), "");
}

TEST_F(Red, AMatrixAfterANameEndingInADigit) {
    // The 2 ending wheel2 touches the name and must not be counted as a matrix number, or there
    // would be 17 of them. The 5 in twelfth place is a shift along z.
    editor("s/^ - b .*/ u wheel2 1 0 0 0  0 1 0 0  0 0 1 5  0 0 0 1/");
    EXPECT_EQ(run({"red", "c1"}), GED_OK) << result();
    EXPECT_EQ(listed("c1"), "c1 {} {} No { u a\t\n u wheel2\t 1 0 0 0  0 1 0 0  0 0 1 5  0 0 0 1 \n} No");
}

// The message is the specific part of the result; the test appends the line that follows every
// rejected edit.
struct BadEdit {
    const char *sed;
    const char *message;
};

class RedBadEdits : public Red, public ::testing::WithParamInterface<BadEdit> {};

TEST_P(RedBadEdits, LeaveTheCombinationAndRemoveTheCopy) {
    const std::string before = listed("c1");
    editor(GetParam().sed);
    EXPECT_EQ(run({"red", "c1"}), GED_ERROR);
    EXPECT_EQ(result(), std::string(GetParam().message) + "Problem in edited region, no changes made\n");
    EXPECT_EQ(listed("c1"), before);
    EXPECT_FALSE(exists("c1_red0"));
}

// The first script deletes the blank line after the tag, which the parser needs. The others give
// two subtractions, five numbers after a name, an x in place of the space after the matrix, a
// changed tag, and attribute lines all turned into junk.
INSTANTIATE_TEST_SUITE_P(
    Cases, RedBadEdits,
    ::testing::Values(
        BadEdit{"/Combination Tree/{n;d;}",
                "Saw something other than comb tree entries after comb tree tag - error!\n"},
        BadEdit{"s/^ u a/ - a/", "Cannot create a combination with all subtraction operators\n"},
        BadEdit{"s/^ u a/ u a 1 2 3 4 5/",
                "More than 4 floats found without a matrix present - possible invalid matrix?\n"
                "Problem parsing Matrix\n"},
        BadEdit{"s/ 0 0 0 1 $/ 0 0 0 1 x/",
                "Saw something other than whitespace after matrix - error!\n"
                "Problem parsing Matrix\n"},
        BadEdit{"s/Combination Tree/Combination Forest/", "cannot locate comb tree, aborting\n"},
        BadEdit{"/Combination Tree/,$!s/.*/junk/", "invalid attribute line\n"}));

TEST_F(Red, TargetNameAndTheRefusals) {
    // An empty value leaves the copy without a target, so the run ends before the original is
    // touched.
    editor("s/^name .*/name = /");
    EXPECT_EQ(run({"red", "c1"}), GED_ERROR);
    EXPECT_EQ(result(), "Problem reading target name\n");
    EXPECT_FALSE(exists("c1_red0"));
    // No editor run: nothing changes.
    EXPECT_EQ(run({"red", "-E", "(null) (null) (null)", "c1"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run({"red", "nosuch"}), GED_ERROR);
    EXPECT_EQ(result(), "Unable to edit nosuch\n");
    EXPECT_EQ(run({"red", "a"}), GED_ERROR);
    EXPECT_EQ(result(), "a must be a combination\n");
    EXPECT_EQ(run({"red"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: red {combination}");
    EXPECT_EQ(run({"red", "-f"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: red {combination}");
    EXPECT_EQ(run({"red", "-f", "-E", "x", "c1"}), GED_ERROR);
    dbip()->dbi_read_only = 1;
    // If this edit got through, the tree would read (c - b), so the unchanged tree at the end
    // proves that the read-only check came first.
    editor("s/^ u a/ u c/");
    EXPECT_EQ(run({"red", "c1"}), GED_ERROR);
    EXPECT_EQ(result(), "Database is READ-ONLY.\nNo changes were made.\n");
    dbip()->dbi_read_only = 0;
    EXPECT_EQ(tree("c1"), "(a - b)");
}

TEST_F(Red, AFailedRenameKeepsTheCopyUnderItsName) {
    // A name that the rename refuses (it holds the path separator).
    editor("s/^name .*/name = x\\/y/");
    EXPECT_EQ(run({"red", "c1"}), GED_ERROR) << result();
    EXPECT_EQ(result(), "x/y: destination name may not contain slashes");
    // The edit itself was valid and only the rename failed, so the copy is kept with the user's
    // work in it. After a text that cannot be parsed the copy is removed.
    EXPECT_TRUE(exists("c1_red0"));
    EXPECT_EQ(tree("c1"), "(a - b)");
}

TEST_F(Red, BuildCombParsesAFileIntoACombination) {
    const std::string f = db_.folder().file("text");
    // The shader value opens a brace and so runs on over the next lines until the brace closes.
    // The second member has a tab before its matrix where red writes a space, and both are
    // accepted.
    std::ofstream(f) << "name = z\nshader = plastic {\n  sh 4\n}\n"
                     << "---------- Combination Tree ----------\n\n u a\n + b\t2 0 0 0 0 2 0 0 0 0 "
                        "2 0 0 0 0 1\n";
    struct zu_vls target = ZU_VLS_EMPTY;
    // build_comb fills the entry it is given, here c1, and only reports the name z through target.
    // Renaming is left to the caller, who also frees the target string.
    ASSERT_EQ(build_comb(gedp(), lookup("c1"), f.c_str(), &target), 0) << result();
    EXPECT_STREQ(zu_vls_cstr(&target), "z");
    zu_vls_free(&target);
    EXPECT_EQ(tree("c1"), "(a + b)");
    with_comb("c1", [](const rt_comb_internal &c) {
        EXPECT_STREQ(zu_vls_cstr(&c.shader), "plastic {\n  sh 4\n}");
    });
}

}  // namespace
}  // namespace comb_cmds_test

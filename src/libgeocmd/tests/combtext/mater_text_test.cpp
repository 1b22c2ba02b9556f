// shader, wmater, rmater and edmater: shader settings shown, written to and read from text.

#include "combtext_fixture.h"

namespace comb_cmds_test {
namespace {

// Adds one path in the test's own folder, which wmater appends to and rmater reads. The file does
// not exist until a test or a command writes it.
class MaterText : public CombText {
  protected:
    void SetUp() override {
        CombText::SetUp();
        file_ = db_.folder().file("f");
    }
    // Opening the stream this way empties the file first, unlike wmater, which appends. The
    // temporary stream closes at the end of the statement, so the text is on disk before a command
    // reads it.
    void write_file(const std::string &text) const { std::ofstream(file_) << text; }
    // With a name alone the shader command only reads. A failed status is recorded but does not
    // stop the helper, so the returned text may then be an error message.
    std::string shader_of(const std::string &name) {
        EXPECT_EQ(run({"shader", name.c_str()}), GED_OK);
        return result();
    }
    std::string file_;
};

TEST_F(MaterText, ShaderShowsAndReplacesTheString) {
    EXPECT_EQ(shader_of("c1"), "");
    EXPECT_EQ(run({"shader", "c1", "plastic"}), GED_OK);
    EXPECT_EQ(shader_of("c1"), "plastic");
    // Words after the name are joined with single spaces, so "plastic", "{sh" and "4}" are stored
    // as one string.
    EXPECT_EQ(run({"shader", "c1", "plastic", "{sh", "4}"}), GED_OK);
    EXPECT_EQ(shader_of("c1"), "plastic {sh 4}");
    EXPECT_EQ(run({"shader", "nosuch"}), GED_ERROR);
    EXPECT_EQ(result(), "Unable to find nosuch in the database.");
    EXPECT_EQ(run({"shader", "a", "plastic"}), GED_ERROR);
    EXPECT_EQ(result(), "a is not a combination");
    EXPECT_EQ(run({"shader"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: shader combination shader_material [shader_argument(s)]");
    // Read-only mode blocks only the form that sets a shader; the form that shows it still
    // answers.
    dbip()->dbi_read_only = 1;
    EXPECT_EQ(shader_of("c1"), "plastic {sh 4}");
    EXPECT_EQ(run({"shader", "c1", "glass"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY");
    dbip()->dbi_read_only = 0;
}

TEST_F(MaterText, WmaterAppendsOneLinePerCombination) {
    ASSERT_EQ(run({"shader", "c1", "plastic"}), GED_OK);
    ASSERT_EQ(run({"comb_color", "c1", "255", "0", "0"}), GED_OK);
    db_.comb("g2", {{"a"}});
    // The fields are name, shader, red, green, blue, the colour-set flag and the inherit flag,
    // separated by tabs. The flag is 1 here because comb_color has set a colour.
    const std::string line = "\"c1\"\t\"plastic\"\t255\t0\t0\t1\t0\n";
    EXPECT_EQ(run({"wmater", file_.c_str(), "c1"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(file_text(file_), line);
    EXPECT_EQ(run({"wmater", file_.c_str(), "c1", "g2"}), GED_OK);
    // The first run's line is still there, followed by one for each name of the second run. An
    // empty shader is written as "-" so that the field is not lost on reading.
    EXPECT_EQ(file_text(file_), line + line + "\"g2\"\t\"-\"\t0\t0\t0\t0\t0\n");
    // Bad names are reported and fail the run; the good ones are still written.
    write_file("");
    EXPECT_EQ(run({"wmater", file_.c_str(), "nosuch", "a", "g2"}), GED_ERROR);
    EXPECT_EQ(result(), "wmater: Failed to find nosuchwmater: a is not a combination");
    EXPECT_EQ(file_text(file_), "\"g2\"\t\"-\"\t0\t0\t0\t0\t0\n");
    EXPECT_EQ(run({"wmater", file_.c_str()}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: wmater filename comb1 [comb2 ...]");
    // The folders in this path do not exist, so the file cannot be opened even for appending.
    const std::string bad = db_.folder().file("no/such/f");
    EXPECT_EQ(run({"wmater", bad.c_str(), "c1"}), GED_ERROR);
    EXPECT_EQ(result(), "wmater: Failed to open file - " + bad);
}

TEST_F(MaterText, RmaterAppliesQuotedAndBareLines) {
    db_.comb("g2", {{"a"}});
    ASSERT_EQ(run({"shader", "c1", "plastic"}), GED_OK);
    // Fields may be split by commas, tabs or spaces, and names may be bare or quoted. The last two
    // lines lack some of the five numbers; they are passed over without an error.
    write_file("g2 plastic 1,2,3,1,0\n"
               "\"c1\"\t\"-\"\t9\t8\t7\t1\t1\n"
               "c1 glass\n"
               "c1 glass 1 2 3\n");
    EXPECT_EQ(run({"rmater", file_.c_str()}), GED_OK);
    EXPECT_EQ(result(), "");
    with_comb("g2", [](const rt_comb_internal &c) {
        EXPECT_STREQ(zu_vls_cstr(&c.shader), "plastic");
        EXPECT_EQ(c.rgb[0], 1);
        EXPECT_EQ(c.rgb[1], 2);
        EXPECT_EQ(c.rgb[2], 3);
        EXPECT_EQ(c.rgb_set, 1);
        EXPECT_EQ(c.inherit, 0);
    });
    with_comb("c1", [](const rt_comb_internal &c) {
        // The "-" has cleared plastic. Had either of the short lines been applied, the shader
        // would read glass.
        EXPECT_STREQ(zu_vls_cstr(&c.shader), "");
        EXPECT_EQ(c.rgb[0], 9);
        EXPECT_EQ(c.rgb[2], 7);
        EXPECT_EQ(c.inherit, 1);
    });
    // What wmater writes reads back unchanged.
    ASSERT_EQ(run({"shader", "c1", "plastic", "{sh", "4}"}), GED_OK);
    // This appends to the four lines already in the file. rmater works from top to bottom, so the
    // earlier "-" line empties the shader first and the line added here then sets it to plastic
    // {sh 4}.
    ASSERT_EQ(run({"wmater", file_.c_str(), "c1"}), GED_OK);
    const std::string before = file_text(file_);
    ASSERT_EQ(run({"shader", "c1", "glass"}), GED_OK);
    EXPECT_EQ(run({"rmater", file_.c_str()}), GED_OK);
    EXPECT_EQ(shader_of("c1"), "plastic {sh 4}");
}

TEST_F(MaterText, RmaterReportsNamesItCannotApply) {
    // Neither name can be applied, and both are reported, so a bad line does not end the reading.
    write_file("nosuch plastic 1 2 3 1 0\na plastic 1 2 3 1 0\n");
    EXPECT_EQ(run({"rmater", file_.c_str()}), GED_ERROR);
    EXPECT_EQ(result(), "ged_rmater: Failed to find nosuch\nged_rmater: a is not a combination\n");
    // A name and a shader that fill the whole line.
    write_file("\"" + std::string(118, 'n') + "\" \"" + std::string(118, 's') + "\" 1 2 3 1 0\n");
    EXPECT_EQ(run({"rmater", file_.c_str()}), GED_ERROR);
    // All 118 characters come back in the message, which shows that a long quoted name is not cut
    // short.
    EXPECT_EQ(result(), "ged_rmater: Failed to find " + std::string(118, 'n') + "\n");
    EXPECT_EQ(run({"rmater"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: rmater filename");
    const std::string missing = db_.folder().file("missing");
    EXPECT_EQ(run({"rmater", missing.c_str()}), GED_ERROR);
    EXPECT_EQ(result(), "ged_rmater: Failed to read file - " + missing);
}

TEST_F(MaterText, EdmaterEditsTheLinesOfTheCombinations) {
    ASSERT_EQ(run({"shader", "c1", "plastic"}), GED_OK);
    // The script given to editor() is a sed command that stands in for the user's editing session.
    editor("s/plastic/glass/");
    EXPECT_EQ(run({"edmater", "c1"}), GED_OK) << result();
    // seen() holds the text as the editor received it, so it still says plastic although the
    // script has since replaced that word.
    EXPECT_EQ(seen(), "\"c1\"\t\"plastic\"\t0\t0\t0\t0\t0\n");
    EXPECT_EQ(shader_of("c1"), "glass");
    // The editor named with -E is the one that runs.
    editor("s/glass/mirror/", "other.sh");
    // Both scripts match glass, so the resulting shader tells which one ran: mirror for the -E
    // editor, cloud for the default one.
    editor("s/glass/cloud/");
    const std::string other = "(null) (null) " + db_.folder().file("other.sh");
    EXPECT_EQ(run({"edmater", "-E", other.c_str(), "c1"}), GED_OK) << result();
    EXPECT_EQ(shader_of("c1"), "mirror");
    EXPECT_EQ(run({"edmater", "nosuch"}), GED_ERROR);
    // The message carries wmater's prefix because edmater has wmater write the lines that are then
    // edited.
    EXPECT_EQ(result(), "wmater: Failed to find nosuch");
    EXPECT_EQ(run({"edmater"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: edmater comb(s)");
}

}  // namespace
}  // namespace comb_cmds_test

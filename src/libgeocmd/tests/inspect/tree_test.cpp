// tree, tops, l (list) and cat.

#include <zn/vmath.h>

#include <fstream>
#include <sstream>

#include "inspect_fixture.h"

namespace {

// g holds the primitive a and the member m, which names no object.
class TreeTest : public InspectTest {
  protected:
    void SetUp() override {
        db_.box("a");
        // A combination stores the names of its members, so m can be listed without existing.
        db_.comb("g", {{"a"}, {"m"}});
    }
};

TEST_F(TreeTest, IndentDepthAndMissingMembers) {
    // The indent applies to a, which exists. The line for the missing m keeps its tab whatever -i
    // says.
    EXPECT_EQ(run({"tree", "-i", "2", "g"}), GED_OK);
    EXPECT_EQ(result(), "g/\n  u a\n\tu m\n");
    EXPECT_EQ(run({"tree", "g"}), GED_OK);
    EXPECT_EQ(result(), "g/\n\tu a\n\tu m\n");
    // Depth 0 and -c both drop the primitive a but leave the line of the missing m, so that line
    // does not depend on either option.
    EXPECT_EQ(run({"tree", "-d", "0", "g"}), GED_OK);
    EXPECT_EQ(result(), "g/\n\tu m\n");
    EXPECT_EQ(run({"tree", "-c", "g"}), GED_OK);
    EXPECT_EQ(result(), "g/\n\tu m\n");
    EXPECT_EQ(run({"tree", "-d", "-1", "g"}), GED_ERROR);
    EXPECT_EQ(result(), "Negative number supplied as depth - unsupported.");
}

TEST_F(TreeTest, SeveralObjectsRegionsAndMatrixMarks) {
    mat_t move;
    MAT_IDN(move);
    move[3] = 5;
    region("r", {{"a"}, {"a", '-', move}}, 7);
    // Regions carry /R and other combinations a bare slash. The unknown name adds no tree, just
    // its separating line break, and [M] marks the member that is placed with a matrix.
    EXPECT_EQ(run({"tree", "-v", "g", "nosuch", "r"}), GED_OK);
    EXPECT_EQ(result(), "g/\n\tu a\n\tu m\n\n\nr/R\n\tu a\n\t[M] - a\n");
}

TEST_F(TreeTest, AttributesSortedAndPadded) {
    // Set in reverse order, so that the output shows the sorting: b before zz. The names are
    // padded to one width, which lines up the values "two" and "1".
    db_.attr("a", "zz", "1");
    db_.attr("a", "b", "two");
    EXPECT_EQ(run({"tree", "-a", "g"}), GED_OK);
    EXPECT_EQ(result(), "g/\n\tu a\n\t        @ b     two\n\t        @ zz    1\n\tu m\n");
}

// A combination that contains itself is shown once more on its own path, not entered again.
TEST_F(TreeTest, CyclesEndTheBranch) {
    // Reaches itself directly, the shortest possible cycle.
    db_.comb("loop", {{"a"}, {"loop"}});
    EXPECT_EQ(run({"tree", "loop"}), GED_OK);
    EXPECT_EQ(result(), "loop/\n\tu a\n\tu loop/\n");
}

TEST_F(TreeTest, OutputFileGetsACopy) {
    const std::string file = db_.folder().file("tree.txt");
    EXPECT_EQ(run({"tree", "-o", file.c_str(), "g"}), GED_OK);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // The file is a copy: the same text also stays in the result, unlike with stat -o.
    EXPECT_EQ(text.str(), result());
    EXPECT_EQ(run({"tree", "-o", "/nonexistent/dir/x", "g"}), GED_ERROR);
    EXPECT_EQ(result().rfind("Failed to open output file, ", 0), 0u);
    // An unknown option is an error that shows the usage.
    EXPECT_EQ(run({"tree", "-x", "g"}), GED_ERROR);
    EXPECT_EQ(result(),
              "Usage: tree [-a] [-c] [-o outfile] [-i indentSize] [-d displayDepth] "
              "[object(s)]");
}

TEST_F(TreeTest, NoNamesShowsTheDrawnObjectsOrNothing) {
    EXPECT_EQ(run({"tree"}), GED_OK);
    EXPECT_EQ(result(), "");
}

TEST_F(TreeTest, TopsListsUnreferencedObjects) {
    db_.box("lone");
    EXPECT_EQ(run({"tops"}), GED_OK);
    const std::string marked = result();
    EXPECT_NE(marked.find("g/"), std::string::npos) << marked;
    EXPECT_NE(marked.find("lone"), std::string::npos);
    // a is a member of g and so not a top object.
    EXPECT_EQ(marked.find("a "), std::string::npos);
    // -n keeps the names but leaves off the trailing slash of combinations.
    EXPECT_EQ(run({"tops", "-n"}), GED_OK);
    EXPECT_EQ(result().find("g/"), std::string::npos) << result();
    db_.lookup("lone")->d_flags |= RT_DIR_HIDDEN;
    EXPECT_EQ(run({"tops"}), GED_OK);
    EXPECT_EQ(result().find("lone"), std::string::npos);
    // Here -h selects hidden objects and is not a call for help: lone appears while the visible g
    // is left out.
    EXPECT_EQ(run({"tops", "-h"}), GED_OK);
    EXPECT_NE(result().find("lone"), std::string::npos);
    EXPECT_EQ(result().find("g/"), std::string::npos);
}

TEST_F(TreeTest, ListDescribesObjectsAndPlacedPaths) {
    mat_t move;
    MAT_IDN(move);
    move[3] = 100;
    db_.comb("r1", {{"a"}});
    db_.comb("g1", {{"r1", 'u', move}});
    EXPECT_EQ(run({"l", "a"}), GED_OK);
    const std::string plain = result();
    EXPECT_FALSE(plain.empty());
    EXPECT_EQ(run({"l", "/g1/r1/a"}), GED_OK);
    const std::string placed = result();
    EXPECT_EQ(placed.rfind("/g1/r1/a:  ", 0), 0u) << placed;
    // The matrix between g1 and r1 has to be applied: a corner at x = 1 moved by 100 is shown at
    // 101.
    EXPECT_NE(placed.find("101"), std::string::npos) << placed;
    // A path with an unknown component gives an empty result without an error, whereas an unknown
    // option below is an error.
    EXPECT_EQ(run({"l", "/g1/nosuch/a"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run({"list"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: list [-r] [-t] [-v] <objects>");
    EXPECT_EQ(run({"l", "-x", "a"}), GED_ERROR);
    // The message shows a question mark in place of the letter that was typed.
    EXPECT_EQ(result(), "Unrecognized option - ?");
}

TEST_F(TreeTest, ListRecursiveKeepsEveryObject) {
    db_.box("b");
    db_.comb("h", {{"b"}});
    // Both objects must be in the result, so listing the second must add to the text of the first
    // and not replace it.
    EXPECT_EQ(run({"l", "-r", "g", "h"}), GED_OK);
    const std::string text = result();
    EXPECT_NE(text.find("/g/a:\n"), std::string::npos) << text;
    EXPECT_NE(text.find("/h/b:\n"), std::string::npos) << text;
}

TEST_F(TreeTest, CatDescribesTersely) {
    EXPECT_EQ(run({"cat", "nosuch"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run({"cat", "a"}), GED_OK);
    const std::string terse = result();
    EXPECT_EQ(run({"l", "a"}), GED_OK);
    // Compared by length, with equality allowed, so the wording of either form can change.
    EXPECT_LE(terse.size(), result().size());
    EXPECT_EQ(run({"cat"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: cat <objects>");
}

}  // namespace

namespace {

// An option scan that ends at the end of a word, or in the middle of one, must leave nothing
// that points into the words of that command once they are gone.
TEST_F(TreeTest, OptionScansLeaveNoPointerIntoFreedWords) {
    // The option words end in different ways: -a is read to its end, while -cx, "-c," and -dz hold
    // a further character after a first letter. An option scanner that remembers its place between
    // calls could be left pointing into such a word.
    const std::vector<std::vector<std::string>> first = {{"search", "-a", ".", "-name", "a"},
                                                         {"tree", "-cx", "g"},
                                                         {"lt", "-c,", "g"},
                                                         {"lc", "-dz", "g"}};
    for (const std::vector<std::string> &line : first) {
        {
            // Copies the line so that the characters passed to the command live in this inner
            // block alone. They are gone at its closing brace, while the table itself lasts
            // through the whole loop.
            std::vector<std::string> words = line;
            std::vector<const char *> argv;
            // The pointers are taken once the vector is complete; growing it afterwards could move
            // the strings and leave them dangling.
            for (const std::string &w : words) argv.push_back(w.c_str());
            // The status is ignored, since some of these lines may fail; what counts is the
            // command that follows.
            run(argv);
        }
        // Scans options again after the old words have been destroyed. A leftover position would
        // change how "-i 2" is read, so the exact output for an indent of 2 is checked.
        EXPECT_EQ(run({"tree", "-i", "2", "g"}), GED_OK) << line[0];
        EXPECT_EQ(result(), "g/\n  u a\n\tu m\n");
    }
}

}  // namespace

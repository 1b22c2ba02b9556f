// pathlist, paths, listeval, pathsum and showmats.

#include <zn/vmath.h>

#include "inspect_fixture.h"

namespace {

// g1 holds r1 moved by (10,0,0); r1 holds s1; r2 holds s1 and is not below g1.
class PathsTest : public InspectTest {
  protected:
    void SetUp() override {
        db_.box("s1");
        db_.comb("r1", {{"s1"}});
        db_.comb("r2", {{"s1"}});
        // The matrix must be set to identity before one element is changed, since a mat_t member
        // starts with undefined values. Element 3 ends the first row and holds the x translation.
        MAT_IDN(move_);
        move_[3] = 10;
        db_.comb("g1", {{"r1", 'u', move_}});
    }
    // A member, not a local of SetUp, because the test with repeated members uses the same matrix
    // again.
    mat_t move_;
};

TEST_F(PathsTest, PathsListsPrimitivesBelowThePath) {
    // The slash form and the space-separated form have to lead to the same path and the same
    // output. The path stops at r1, and the command adds the primitive s1 found below it.
    EXPECT_EQ(run({"paths", "g1/r1"}), GED_OK);
    EXPECT_EQ(result(), "/g1/r1/s1:\n");
    EXPECT_EQ(run({"paths", "g1", "r1"}), GED_OK);
    EXPECT_EQ(result(), "/g1/r1/s1:\n");
    // r2 exists but is not a member of g1. That is an answer in the result text, not a failure, so
    // the status stays GED_OK.
    EXPECT_EQ(run({"paths", "g1/r2"}), GED_OK);
    EXPECT_EQ(result(), "PATH:  /g1/r2  NOT FOUND\n");
}

TEST_F(PathsTest, PathsErrorsAndUsage) {
    EXPECT_EQ(run({"paths"}), GED_HELP);
    EXPECT_EQ(result(),
              "Usage: paths {path_start}\n{path_start} may be specified by '/' or space separated "
              "components, but not both");
    EXPECT_EQ(run({"listeval"}), GED_HELP);
    // rfind with position 0 can match at the very start of the text alone, so this is a prefix
    // test.
    EXPECT_EQ(result().rfind("Usage: listeval [-t] {path}\n", 0), 0u);
    // A component that is not in the database is an error with no text, unlike g1/r2, whose parts
    // both exist. Slashes alone leave no component and get their own message.
    EXPECT_EQ(run({"paths", "g1/nosuch"}), GED_ERROR);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run({"paths", "///"}), GED_ERROR);
    EXPECT_EQ(result(), "Invalid path\n");
}

TEST_F(PathsTest, PathsumWritesOnlyWhenNothingMatches) {
    // A path that exists gives an empty result, so silence means success here. The second call
    // shows the text for a path whose objects exist but do not connect.
    EXPECT_EQ(run({"pathsum", "g1/r1/s1"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run({"pathsum", "g1/r2/s1"}), GED_OK);
    EXPECT_EQ(result(), "PATH:  /g1/r2/s1  NOT FOUND\n");
}

TEST_F(PathsTest, ListevalDescribesThePlacedPrimitive) {
    EXPECT_EQ(run({"listeval", "g1/r1/s1"}), GED_OK);
    const std::string full = result();
    EXPECT_EQ(full.rfind("/g1/r1/s1:\n", 0), 0u) << full;
    // The matrix on r1 must reach the coordinates of s1: a corner at x = 1 moved by 10 is reported
    // at 11.
    EXPECT_NE(full.find("11"), std::string::npos) << full;
    EXPECT_EQ(run({"listeval", "-t", "g1/r1/s1"}), GED_OK);
    // The -t form may be as long as the full one but never longer, so the test does not depend on
    // the exact wording.
    EXPECT_LE(result().size(), full.size());
}

// More than twelve space-separated components: the first twelve are taken.
TEST_F(PathsTest, ExtraSpaceSeparatedComponentsAreDropped) {
    std::vector<const char *> words = {"paths"};
    // Fourteen components go in and twelve come back in the message. The last two are dropped
    // without an error, and the path is not found because g1 does not contain itself.
    for (int k = 0; k < 14; k++) words.push_back("g1");
    EXPECT_EQ(run(words), GED_OK);
    const std::string want = "PATH:  /g1/g1/g1/g1/g1/g1/g1/g1/g1/g1/g1/g1  NOT FOUND\n";
    EXPECT_EQ(result(), want);
}

TEST_F(PathsTest, DeepNestingReportsTheLimit) {
    db_.box("leaf");
    std::string below = "leaf";
    // Builds a chain from the bottom up: n0 holds leaf, n1 holds n0, and so on to n12. A path from
    // n12 down to leaf then has 14 components, two above the limit of 12.
    for (int k = 0; k < 13; k++) {
        const std::string name = "n" + std::to_string(k);
        db_.comb(name, {{below}});
        below = name;
    }
    // Reaching the limit is reported in the result along with the path walked so far, starting at
    // n12, and the status stays GED_OK.
    EXPECT_EQ(run({"paths", "n12"}), GED_OK);
    EXPECT_NE(result().find("nesting exceeds 12 levels\n/n12/n11/n10"), std::string::npos)
        << result();
}

TEST_F(PathsTest, PathlistWithAndWithoutLeaves) {
    EXPECT_EQ(run({"pathlist", "g1"}), GED_OK);
    EXPECT_EQ(result(), " /g1/r1/s1");
    // With -noleaf the path ends at r1, the last combination, instead of at s1. Each result starts
    // with a blank.
    EXPECT_EQ(run({"pathlist", "-noleaf", "g1"}), GED_OK);
    EXPECT_EQ(result(), " /g1/r1");
    EXPECT_EQ(run({"pathlist"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: pathlist name");
    // Too many words are refused before any name matters: a, b and c do not exist here either. One
    // unknown name gets as far as the tree walk, whose error is reported.
    EXPECT_EQ(run({"pathlist", "a", "b", "c"}), GED_ERROR);
    EXPECT_EQ(run({"pathlist", "nosuch"}), GED_ERROR);
    EXPECT_EQ(result(), "ged_pathlist_core: db_walk_tree() error");
}

TEST_F(PathsTest, ShowmatsAccumulatesMatrices) {
    // With -a the result is the accumulated matrix alone, written row by row. The 10 in fourth
    // place is the x translation from g1 to r1.
    EXPECT_EQ(run({"showmats", "-a", "g1/r1"}), GED_OK);
    EXPECT_EQ(result(),
              " 1.000000 0.000000 0.000000 10.000000 0.000000 1.000000 0.000000 "
              "0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 0.000000 "
              "1.000000");
    EXPECT_EQ(run({"showmats", "g1/r1/s1"}), GED_OK);
    const std::string text = result();
    // Without -a each component is listed on its way down, and the accumulated matrix comes last.
    EXPECT_EQ(text.rfind("g1\n", 0), 0u) << text;
    EXPECT_NE(text.find("r1\n"), std::string::npos);
    EXPECT_NE(text.find("s1\n\nAccumulated matrix:\n"), std::string::npos) << text;
}

TEST_F(PathsTest, ShowmatsUsesTheFirstOfRepeatedMembers) {
    mat_t twice;
    MAT_IDN(twice);
    twice[3] = 20;
    // r1 is placed twice in g2, moved by 10 and by 20, so the path g2/r1 is ambiguous. Both
    // occurrences are listed, but the first one goes into the product.
    db_.comb("g2", {{"r1", 'u', move_}, {"r1", 'u', twice}});
    EXPECT_EQ(run({"showmats", "g2/r1"}), GED_OK);
    const std::string text = result();
    EXPECT_NE(text.find("\n\tOccurrence #2:\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Accumulated matrix (using first occurrence of each object):\n"),
              std::string::npos);
    EXPECT_EQ(run({"showmats", "-a", "g2/r1"}), GED_OK);
    // The first 40 characters reach just past the fourth number. It must be 10; 20 would mean the
    // second occurrence was used, and 30 that both were combined.
    EXPECT_EQ(result().substr(0, 40), " 1.000000 0.000000 0.000000 10.000000 0.");
}

TEST_F(PathsTest, ShowmatsErrors) {
    EXPECT_EQ(run({"showmats"}), GED_HELP);
    EXPECT_EQ(run({"showmats", "-a"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: showmats [-a] path");
    EXPECT_EQ(run({"showmats", "x", "y", "z"}), GED_ERROR);
    // The walk stops at the first component that is not a member, and the text written up to there
    // is kept in the result.
    EXPECT_EQ(run({"showmats", "g1/r2"}), GED_ERROR);
    EXPECT_EQ(result(), "g1\nr2 is not a member of g1\n");
    // A primitive in the middle of a path is noted in the text and the walk goes on, so this
    // returns GED_OK, while a first name that does not exist is an error.
    EXPECT_EQ(run({"showmats", "s1/x"}), GED_OK);
    EXPECT_EQ(result().rfind("s1\n\tThis is not a combination\nx\n", 0), 0u) << result();
    EXPECT_EQ(run({"showmats", "nosuch/x"}), GED_ERROR);
}

}  // namespace

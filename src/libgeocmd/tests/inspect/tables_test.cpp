// solids, regions and idents: the Summary Table file.

#include <zn/vmath.h>

#include <fstream>
#include <sstream>

#include "inspect_fixture.h"

namespace {

class TablesTest : public InspectTest {
  protected:
    void SetUp() override {
        db_.box("box");
        // The four numbers 1000, 0, 1 and 100 show up in this order in the region's record, after
        // its running number.
        region("r", {{"box"}}, 1000, 0, 1, 100);
        db_.comb("g", {{"r"}});
        // Just the path is chosen here; the command under test creates the file.
        file_ = db_.folder().file("out.txt");
    }
    // Reads the file afresh on each call, so it has to be called after the command that writes it.
    std::string table() const {
        std::ifstream in(file_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string file_;
};

TEST_F(TablesTest, RegionsRecordAndResult) {
    EXPECT_EQ(run({"regions", file_.c_str(), "g"}), GED_OK);
    EXPECT_EQ(result(),
              "Summary written to: " + file_ + "\nProcessed 1 Primitives and 1 Regions\n");
    const std::string text = table();
    EXPECT_NE(text.find(" 1    1000    0    1  100  /g/r:\n   u [1] box\n"), std::string::npos)
        << text;
    // The line is checked up to "(written: ", because the time that follows changes from run to
    // run.
    EXPECT_EQ(text.rfind("1 -8    Summary Table {regions}  (written: ", 0), 0u) << text;
    EXPECT_NE(text.find("2 -7         file name    : " + db_.path() + "\n"), std::string::npos);
    EXPECT_NE(text.find("8 -1         objects      : g\n\n"), std::string::npos);
    EXPECT_NE(text.find("\n\nNumber Primitives = 1  Number Regions = 1\n"), std::string::npos);
}

TEST_F(TablesTest, PrimitiveNumbersFollowPlacement) {
    mat_t move;
    MAT_IDN(move);
    move[3] = 4;
    // A primitive is numbered by its name and placement, not by its operator. The first two boxes
    // share number 1, the moved one gets 2. The nested region r is listed as RG without a number,
    // and gone, which names no object, still takes number 3.
    region("r2", {{"box"}, {"box", '-'}, {"box", '+', move}, {"r"}, {"gone"}}, 5);
    db_.comb("h", {{"r2"}});
    EXPECT_EQ(run({"regions", file_.c_str(), "h"}), GED_OK);
    EXPECT_NE(table().find("/h/r2:\n   u [1] box\n   - [1] box\n   + [2] box\n   RG u r\n"
                           "   u [3] gone\n"),
              std::string::npos)
        << table();
}

TEST_F(TablesTest, SolidsDescribeNewPrimitivesOnce) {
    region("r2", {{"box"}, {"box", '-'}}, 5);
    db_.comb("h", {{"r2"}});
    EXPECT_EQ(run({"solids", file_.c_str(), "h"}), GED_OK);
    const std::string text = table();
    // The colon and blanks after the name introduce the description, which is written the first
    // time a primitive turns up. Its second use shares number 1 and ends right after the name.
    const size_t first = text.find("   u [1] box:  ");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find("   - [1] box\n", first), std::string::npos) << text;
}

TEST_F(TablesTest, IdentsTwiceSecondSortedById) {
    // r20 comes first in the tree but has the higher id, so tree order and id order differ.
    region("r20", {{"box"}}, 20);
    region("r10", {{"box"}}, 10);
    db_.comb("h", {{"r20"}, {"r10"}});
    EXPECT_EQ(run({"idents", file_.c_str(), "h"}), GED_OK);
    EXPECT_EQ(result(), "Summary written to: " + file_ + "\nProcessed 2 Regions\n");
    const std::string text = table();
    const size_t first20 = text.find("/h/r20:\n");
    const size_t first10 = text.find("/h/r10:\n");
    // The starred lines divide the file: tree order before them, id order after them. Their
    // position is asserted because the later searches start from it.
    const size_t stars = text.find("* 9999999\n");
    ASSERT_NE(stars, std::string::npos);
    EXPECT_LT(first20, first10);
    EXPECT_LT(first10, stars);
    // Searching from the divider skips the records of the first pass, so these offsets belong to
    // the sorted one.
    const size_t second10 = text.find("/h/r10:\n", stars);
    const size_t second20 = text.find("/h/r20:\n", stars);
    EXPECT_LT(second10, second20) << text;
    // One starred line is 10 characters with its line break, so the last 50 characters are five of
    // them.
    EXPECT_EQ(text.substr(text.size() - 50),
              "* 9999999\n* 9999999\n* 9999999\n* 9999999\n* 9999999\n");
}

TEST_F(TablesTest, ObjectsLineBreaksEveryEightArguments) {
    std::vector<const char *> words = {"idents", file_.c_str()};
    const char *names[] = {"o1", "o2", "o3", "o4", "o5", "o6", "o7", "o8", "o9"};
    // The command word and the file name count towards the eight, so the first line ends after o6
    // and o7 opens the next one.
    for (const char *n : names) words.push_back(n);
    EXPECT_EQ(run(words), GED_OK);
    EXPECT_NE(
        table().find("objects      : o1 o2 o3 o4 o5 o6\n" + std::string(27, ' ') + " o7 o8 o9\n\n"),
        std::string::npos)
        << table();
    // Names without an object are reported and passed over; the table is still written with
    // GED_OK.
    EXPECT_NE(result().find("o1:  skip this object\n"), std::string::npos);
}

TEST_F(TablesTest, CyclesArePassedOver) {
    // loop holds r and itself. Its second appearance must not be entered, or the walk would not
    // end and r would be counted again.
    db_.comb("loop", {{"r"}, {"loop"}});
    EXPECT_EQ(run({"regions", file_.c_str(), "loop"}), GED_OK);
    EXPECT_EQ(result(),
              "Summary written to: " + file_ + "\nProcessed 1 Primitives and 1 Regions\n");
}

TEST_F(TablesTest, RefusedNameAndUsage) {
    // One handler serves several command names and checks the word it was called by, so another
    // name is refused before a table is made.
    EXPECT_EQ(run({"tables", file_.c_str(), "g"}), GED_ERROR);
    EXPECT_EQ(result(), "tables:  input error\n");
    // A file without objects is an error, while the bare command gives GED_HELP.
    EXPECT_EQ(run({"regions", file_.c_str()}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: regions file object(s)");
    EXPECT_EQ(run({"solids"}), GED_HELP);
    EXPECT_EQ(run({"regions", "/nonexistent/dir/t.txt", "g"}), GED_ERROR);
    EXPECT_EQ(result(),
              "regions:  Can't open file [/nonexistent/dir/t.txt]\n\tMake sure the "
              "directory and file are writable.\n");
}

}  // namespace

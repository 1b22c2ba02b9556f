// lc: the region table below a group, its sort columns, the duplicate rules and the file.

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "inspect_fixture.h"

namespace {

class RegionListTest : public InspectTest {
  protected:
    void SetUp() override {
        db_.box("box");
        region("r9", {{"box"}}, 9, 0, 1, 100);
        region("r10", {{"box"}}, 10, 0, 1, 100);
        region("r100", {{"box"}}, 100, 0, 1, 100);
        db_.comb("g", {{"r10"}, {"r9"}, {"r100"}});
    }
    // The region names of a table, in order.
    static std::vector<std::string> regions_of(const std::string &text) {
        std::vector<std::string> names;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string id, mat, los, air, region;
            if (!(words >> id >> mat >> los >> air >> region)) continue;
            if (id == "ID" || id == "List") continue;
            names.push_back(region);
        }
        return names;
    }
    static std::string slurp(const std::string &path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(RegionListTest, SortedByIdNumericallyAndReversed) {
    EXPECT_EQ(run({"lc", "g"}), GED_OK);
    EXPECT_EQ(result(),
              "List length: 3\n"
              "ID   MAT  LOS AIR REGION PARENT\n"
              "9    1    100 --  r9     g\n"
              "10   1    100 --  r10    g\n"
              "100  1    100 --  r100   g\n"
              "Done.");
    EXPECT_EQ(run({"lc", "-z", "g"}), GED_OK);
    EXPECT_EQ(regions_of(result()), (std::vector<std::string>{"r100", "r10", "r9"}));
    EXPECT_EQ(run({"lc", "-5", "g"}), GED_OK);
    EXPECT_EQ(regions_of(result()), (std::vector<std::string>{"r10", "r100", "r9"}));
}

TEST_F(RegionListTest, NoDuplicatesIsAnError) {
    EXPECT_EQ(run({"lc", "-d", "g"}), GED_ERROR);
    EXPECT_EQ(result(), "No duplicate region_id\nDone.");
}

TEST_F(RegionListTest, DuplicateRules) {
    region("r10b", {{"box"}}, 10, 0, 1, 100);
    region("r9b", {{"box"}}, 9, 0, 2, 100);
    region("r11", {{"box"}}, 11, 0, 1, 100);
    region("r11b", {{"box"}}, 11, 0, 1, 100);
    db_.comb("h", {{"g"}, {"r10b"}, {"r9b"}, {"r11"}, {"r11b"}});
    // Same id: listed by -d; by -s only when something else differs too.
    EXPECT_EQ(run({"lc", "-d", "-5", "h"}), GED_OK);
    EXPECT_EQ(regions_of(result()),
              (std::vector<std::string>{"r10", "r10b", "r11", "r11b", "r9", "r9b"}));
    // r10 sits in g and r10b in h: their parents differ; r11 and r11b agree in everything.
    EXPECT_EQ(run({"lc", "-s", "-5", "h"}), GED_OK);
    EXPECT_EQ(regions_of(result()), (std::vector<std::string>{"r10", "r10b", "r9", "r9b"}));
    // -m: an id whose regions agree in material, los and air is left out.
    EXPECT_EQ(run({"lc", "-m", "h"}), GED_OK);
    EXPECT_EQ(regions_of(result()), (std::vector<std::string>{"r9", "r9b"}));
}

TEST_F(RegionListTest, ArgumentErrors) {
    EXPECT_EQ(run({"lc"}), GED_HELP);
    EXPECT_EQ(result(),
              "Usage: [-d|-m|-s] [-r] [-z] [-0|-1|-2|-3|-4|-5] [-f {fileName}] {groupName}\n");
    EXPECT_EQ(run({"lc", "nosuch"}), GED_ERROR);
    EXPECT_EQ(result(), "Error: Group 'nosuch' does not exist.\n");
    EXPECT_EQ(run({"lc", "-x", "g"}), GED_ERROR);
    EXPECT_EQ(result(), "Error: More than one group name was specified.\n");
    EXPECT_EQ(run({"lc", "-1", "-2", "g"}), GED_ERROR);
    EXPECT_EQ(result(), "Error: Sort column defined more than once.\n");
    EXPECT_EQ(run({"lc", "-d"}), GED_ERROR);
    EXPECT_EQ(result(), "Error: Group name not specified.\n");
    EXPECT_EQ(run({"lc", "-f"}), GED_ERROR);
    EXPECT_EQ(result(), "Error: Group name and file name not specified\n");
    EXPECT_EQ(run({"lc", "-f", "-z", "g"}), GED_ERROR);
    EXPECT_EQ(result(), "Error: File name not specified.\n");
    EXPECT_EQ(run({"lc", "g", "h", "i"}), GED_ERROR);
    EXPECT_EQ(result(), "Error: More than one group name and/or file name was specified.\n");
    // A group without regions fails without a message.
    db_.comb("empty", {{"box"}});
    EXPECT_EQ(run({"lc", "empty"}), GED_ERROR);
    EXPECT_EQ(result(), "");
}

TEST_F(RegionListTest, FileIsCreatedNewAndNeverOverwritten) {
    const std::string file = db_.folder().file("list.txt");
    EXPECT_EQ(run({"lc", "-f", file.c_str(), "g"}), GED_OK);
    EXPECT_EQ(result(), "Output filename: " + file + "\nDone.");
    const std::string text = slurp(file);
    EXPECT_EQ(text.rfind("Command args: 'lc -f " + file + " g'\nList length: 3\n", 0), 0u) << text;
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(run({"lc", "-f", file.c_str(), "g"}), GED_ERROR);
    EXPECT_EQ(result(),
              "Error: Output file " + file + " already exists.\nOutput filename: " + file + "\n");
    EXPECT_EQ(slurp(file), text);

    // A link is refused too, whether or not it leads anywhere.
    const std::string link = db_.folder().file("link.txt");
    ASSERT_EQ(symlink(db_.folder().file("nowhere").c_str(), link.c_str()), 0);
    EXPECT_EQ(run({"lc", "-f", link.c_str(), "g"}), GED_ERROR);
    EXPECT_NE(result().find("already exists"), std::string::npos) << result();
    struct stat lst;
    EXPECT_NE(stat(db_.folder().file("nowhere").c_str(), &lst), 0);

    EXPECT_EQ(run({"lc", "-f", "-name", "g"}), GED_ERROR);
    EXPECT_NE(result().find("Error: File name can not start with '-'.\n"), std::string::npos);
}

TEST_F(RegionListTest, NoDuplicatesIntoAFile) {
    const std::string file = db_.folder().file("dups.txt");
    EXPECT_EQ(run({"lc", "-d", "-f", file.c_str(), "g"}), GED_ERROR);
    EXPECT_EQ(slurp(file), "Command args: 'lc -d -f " + file + " g'\nNo duplicate region_id\n");
}

}  // namespace

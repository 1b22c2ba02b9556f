// stat: columns, sort keys, filters and the output file.

#include <fstream>
#include <sstream>

#include "inspect_fixture.h"

namespace {

class StatTest : public InspectTest {
  protected:
    // Two regions whose names differ between natural and plain text order, two primitives of
    // different type, and an attribute that is itself called "name", the same word as a built-in
    // column.
    void SetUp() override {
        db_.box("small");
        const fastf_t wedge[24] = {0,   0, 0, 1,   0, 0, 1,   1, 0, 0,   1, 0,
                                   0.5, 0, 1, 0.5, 0, 1, 0.5, 1, 1, 0.5, 1, 1};
        ASSERT_EQ(mk_arb8(db_.wdbp(), "wedge", wedge), 0);
        region("r2", {{"small"}}, 1);
        region("r10", {{"small"}, {"wedge"}}, 2);
        db_.comb("g", {{"r2"}, {"r10"}, {"small"}, {"wedge"}});
        db_.attr("small", "name", "tiny");
    }
    // The cells of the first column of the rows below the header.
    static std::vector<std::string> first_column(const std::string &text) {
        std::vector<std::string> cells;
        std::istringstream in(text);
        std::string line;
        int n = 0;
        while (std::getline(in, line)) {
            // The first two lines belong to the header. The counter is raised before the
            // empty-line test, so blank lines count as well.
            if (n++ < 2 || line.empty()) continue;
            std::istringstream words(line);
            std::string w;
            // Takes the first word of the row, which is the whole cell as long as the names
            // contain no blanks.
            if (words >> w) cells.push_back(w);
        }
        return cells;
    }
};

TEST_F(StatTest, DefaultColumnsAndNaturalNameOrder) {
    EXPECT_EQ(run({"stat", "r*", "g"}), GED_OK);
    const std::string text = result();
    EXPECT_NE(text.find("Object Name"), std::string::npos) << text;
    EXPECT_NE(text.find("References"), std::string::npos);
    // The rows are sorted over all patterns together: g comes first although r* was given before
    // it, and r2 stands before r10.
    EXPECT_EQ(first_column(text), (std::vector<std::string>{"g", "r2", "r10"})) << text;
}

TEST_F(StatTest, SortKeysAndReversal) {
    // The type is compared first and the name breaks ties, as between the two regions r2 and r10.
    EXPECT_EQ(run({"stat", "-C", "name,type", "-S", "type,name", "*"}), GED_OK);
    const std::string typed = result();
    EXPECT_NE(typed.find("arb6"), std::string::npos) << typed;
    EXPECT_NE(typed.find("arb8"), std::string::npos);
    // _GLOBAL (type " ") first, then arb6, arb8, comb, region, region.
    EXPECT_EQ(first_column(typed),
              (std::vector<std::string>{"_GLOBAL", "wedge", "small", "g", "r2", "r10"}))
        << typed;
    // Reverses in two places, with ! on the key and with -r for the run. The test fixes that small
    // ends up ahead of g.
    EXPECT_EQ(run({"stat", "-r", "-C", "name,size", "-S", "!size", "small", "g"}), GED_OK);
    const std::vector<std::string> bysize = first_column(result());
    // The size is asserted, since indexing an empty vector in the next line would be undefined.
    ASSERT_EQ(bysize.size(), 2u);
    EXPECT_EQ(bysize[0], "small") << result();
}

TEST_F(StatTest, AttributeColumns) {
    // "name" is the object's own name and "attr:name" the attribute that SetUp stored on small, so
    // "tiny" must appear. wedge was not given that attribute and does not make the command fail.
    EXPECT_EQ(run({"stat", "-C", "name,attr:name", "small", "wedge"}), GED_OK);
    const std::string text = result();
    EXPECT_NE(text.find("attr:name"), std::string::npos) << text;
    EXPECT_NE(text.find("tiny"), std::string::npos);
}

TEST_F(StatTest, FilterLimitsRows) {
    // The filter is one argument that holds a whole search expression. It is applied to what the
    // pattern matched, so just the two regions remain.
    EXPECT_EQ(run({"stat", "-F", "-type region", "*"}), GED_OK);
    EXPECT_EQ(first_column(result()), (std::vector<std::string>{"r2", "r10"})) << result();
    EXPECT_EQ(run({"stat", "-F", "-name nosuch", "*"}), GED_OK);
    EXPECT_EQ(first_column(result()), std::vector<std::string>{});
    // When the filter rejects all rows, the header is still written and the status stays GED_OK.
    EXPECT_NE(result().find("Object Name"), std::string::npos);
}

TEST_F(StatTest, HelpUsageAndMissingPatterns) {
    // Calling stat without a pattern is an error that shows the usage, while asking with -h yields
    // GED_HELP.
    EXPECT_EQ(run({"stat"}), GED_ERROR);
    EXPECT_EQ(result().rfind("Usage: stat [options] pattern\nOptions:\n", 0), 0u);
    EXPECT_NE(result().find("Available column types are:\n    name\n"), std::string::npos);
    // The help texts as the option table wraps them.
    for (const char *help :
         {"  -v, --verbosity               Increase output verbosity (multiple \n"
          "                                specifications of -v increase verbosity more) \n",
          "                                Filter objects being reported (uses search style \n"
          "                                filter specifications) \n"}) {
        EXPECT_NE(result().find(help), std::string::npos) << result();
    }
    EXPECT_EQ(run({"stat", "-h"}), GED_HELP);
    // Clears what earlier runs logged, so that the warning found below must come from the next
    // command.
    log_.clear();
    // A pattern without a match is skipped with a warning in the log, not in the result, and the
    // remaining pattern g still gets its row.
    EXPECT_EQ(run({"stat", "nosuch*", "g"}), GED_OK);
    EXPECT_TRUE(
        log_.has("WARNING:  path specifier nosuch* does not match any geometry - skipping"));
    EXPECT_EQ(first_column(result()), (std::vector<std::string>{"g"}));
}

TEST_F(StatTest, OutputFileIsNewAndNeverOverwritten) {
    const std::string file = db_.folder().file("stat.txt");
    EXPECT_EQ(run({"stat", "-o", file.c_str(), "g"}), GED_OK);
    // With -o the table goes to the file and the result stays empty.
    EXPECT_EQ(result(), "");
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Object Name"), std::string::npos);
    // The same command again must fail, because the file from the first run now exists. The
    // message starts with its path.
    EXPECT_EQ(run({"stat", "-o", file.c_str(), "g"}), GED_ERROR);
    EXPECT_EQ(result(), file + " already exists, not overwriting");
}

}  // namespace

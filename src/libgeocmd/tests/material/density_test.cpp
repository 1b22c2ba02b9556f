// mater -d: the density table kept in the database as the hidden object _DENSITIES.

#include "material_fixture.h"

namespace material_test {
namespace {

// The answer of get when the database has no table. export reports the same state with a shorter
// message of its own.
constexpr const char *kNoData =
    "no density information found in database.  To insert density information, use the mater "
    "-d set and/or mater -d import commands.\n";

class Densities : public MaterialCmds {
  protected:
    std::string usage() const { return kMaterUsage; }
    // False both when the object is absent and when it exists without the hidden flag, so a true
    // result also proves that the table was stored.
    bool hidden() const {
        struct directory *dp = lookup("_DENSITIES");
        return dp && (dp->d_flags & RT_DIR_HIDDEN);
    }
};

// Follows one entry from set through the stored object to get and export. The specifier is parted
// by commas, yet the table holds tab-separated fields, so set parses and rewrites its input.
TEST_F(Densities, SetStoresAHiddenTableThatGetAndExportRead) {
    ASSERT_EQ(run({"mater", "-d", "set", "7, 2.7, aluminium"}), GED_OK) << result();
    EXPECT_EQ(result(), "");
    EXPECT_EQ(densities(), "7\t2.7\taluminium\n");
    EXPECT_TRUE(hidden());
    EXPECT_EQ(run({"mater", "-d", "get", "--density", "=2.7"}), GED_OK);
    EXPECT_EQ(result(), "7\t2.7\taluminium\n");

    const std::string out = file("out.density");
    // Uses the word density in place of -d; both lead to the same subcommands.
    EXPECT_EQ(run({"mater", "density", "export", out.c_str()}), GED_OK) << result();
    EXPECT_EQ(read_text(out), "7\t2.7\taluminium\n");
    // export never overwrites: a second run on the same path fails and the file keeps its text.
    EXPECT_EQ(run({"mater", "-d", "export", out.c_str()}), GED_ERROR);
    EXPECT_EQ(result(), "specified output density file " + out + " already exists");
    EXPECT_EQ(read_text(out), "7\t2.7\taluminium\n");

    // Later specifiers add entries and replace one of the same id; text before the digits is
    // passed over by the search.
    ASSERT_EQ(run({"mater", "-d", "set", "id 8 7.85 steel, mild", "7 2.70 aluminum"}), GED_OK)
        << result();
    // The comma in "steel, mild" survives, since only the first two fields are split off and the
    // rest is the name. 2.70 is stored as 2.7, and id 7 takes the new spelling and stays a single
    // entry.
    EXPECT_EQ(densities(), "7\t2.7\taluminum\n8\t7.85\tsteel, mild\n");
    EXPECT_TRUE(hidden());
}

// A set command is all or nothing. One entry is stored first so that each failure can be checked
// against a table that is not empty.
TEST_F(Densities, BadSpecifiersWriteNothing) {
    ASSERT_EQ(run({"mater", "-d", "set", "7 2.7 aluminium"}), GED_OK);
    // The cases fail at different fields: an empty density, no digits at all, a number with two
    // points, a negative density, an id of twenty digits that exceeds 64 bits, and a name made of
    // blanks only. Some put a line about the field in front of the line about the specifier.
    struct Case {
        const char *spec;
        std::string message;
    } cases[] = {
        {"7,,x", "Error parsing density: \nError parsing density specifier: 7,,x\n"},
        {"steel", "Error parsing density specifier: steel\n"},
        {"7 1.2.3 x", "Error parsing density specifier: 7 1.2.3 x\n"},
        {"7 -2 x", "Error parsing density: -2\nError parsing density specifier: 7 -2 x\n"},
        {"99999999999999999999 1 x",
         "Error parsing material id: 99999999999999999999\nError parsing density specifier: "
         "99999999999999999999 1 x\n"},
        {"7 2.5  ", "Error parsing density specifier: 7 2.5  \n"},
    };
    for (const Case &c : cases) {
        // The valid "8 1 ok" comes before the bad specifier. If entries were written as they are
        // parsed, id 8 would show up in the table.
        EXPECT_EQ(run({"mater", "-d", "set", "8 1 ok", c.spec}), GED_ERROR) << c.spec;
        EXPECT_EQ(result(), c.message);
        EXPECT_EQ(densities(), "7\t2.7\taluminium\n");
    }
    // A name of 5000 characters is refused as well; only the status and the unchanged table are
    // checked here, not the message.
    const std::string huge = "7 1 " + std::string(5000, 'x');
    EXPECT_EQ(run({"mater", "-d", "set", huge.c_str()}), GED_ERROR);
    EXPECT_EQ(densities(), "7\t2.7\taluminium\n");
    EXPECT_EQ(run({"mater", "-d", "set"}), GED_ERROR);
    EXPECT_EQ(result(), usage());
}

TEST_F(Densities, GetFilters) {
    // 2.7 and 2.7004 lie close together to probe the tolerance, and aluminium appears under ids 2
    // and 9 so that a name alone does not settle the match.
    ASSERT_EQ(run({"mater", "-d", "set", "1 7.8 steel", "2 2.7 aluminium", "3 2.7004 alloy",
                   "5 1.0 water", "9 2.9 aluminium"}),
              GED_OK)
        << result();
    // The default tolerance lets =2.7 match 2.7004, a difference of 0.0004; --tol 0.0001 excludes
    // it and --tol 0.5 also takes in 2.9. A number without an operator means equality. --name and
    // --id must both hold, so aluminium with <5 leaves id 2. Bare words are alternatives tried on
    // id and name: "9" finds an id and "w*" finds water.
    struct Case {
        std::vector<const char *> args;
        std::string out;
    } cases[] = {
        {{"--density", "=2.7"}, "2\t2.7\taluminium\n3\t2.7004\talloy\n"},
        {{"--density", "2.7", "--tol", "0.0001"}, "2\t2.7\taluminium\n"},
        {{"--density", "2.7", "--tol", "0.5"},
         "2\t2.7\taluminium\n3\t2.7004\talloy\n9\t2.9\taluminium\n"},
        {{"--density", ">7"}, "1\t7.8\tsteel\n"},
        // The tests of the last value apply to every number: above 2 or above 7.
        {{"--density", "<2", "--density", ">7"},
         "1\t7.8\tsteel\n2\t2.7\taluminium\n3\t2.7004\talloy\n9\t2.9\taluminium\n"},
        {{"--id", "3"}, "3\t2.7004\talloy\n"},
        {{"--id", ">=5"}, "5\t1\twater\n9\t2.9\taluminium\n"},
        // The tests of the last --id apply to every number.
        {{"--id", ">5", "--id", "<3"}, "1\t7.8\tsteel\n2\t2.7\taluminium\n3\t2.7004\talloy\n"},
        {{"--id", "[12]"}, "1\t7.8\tsteel\n2\t2.7\taluminium\n"},
        {{"--name", "al*"}, "2\t2.7\taluminium\n3\t2.7004\talloy\n9\t2.9\taluminium\n"},
        {{"--name", "aluminium", "--id", "<5"}, "2\t2.7\taluminium\n"},
        {{"steel"}, "1\t7.8\tsteel\n"},
        {{"9", "w*"}, "5\t1\twater\n9\t2.9\taluminium\n"},
        {{"nothing"}, ""},
    };
    for (const Case &c : cases) {
        std::vector<const char *> words = {"mater", "-d", "get"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        // A filter that matches nothing is still a success with an empty result, unlike a database
        // without a table.
        EXPECT_EQ(run(words), GED_OK) << c.args[0] << " " << result();
        EXPECT_EQ(result(), c.out) << c.args[0];
    }
    // A density that is not a number is an error; the test asks only that the message name the
    // offending word.
    EXPECT_EQ(run({"mater", "-d", "get", "--density", "heavy"}), GED_ERROR);
    EXPECT_NE(result().find("heavy"), std::string::npos) << result();
    EXPECT_EQ(run({"mater", "-d", "get"}), GED_ERROR);
    EXPECT_EQ(result(), usage());
}

// Separates three states: no table at all, stored bytes without a single entry, and stored bytes
// with some bad lines.
TEST_F(Densities, GetAndExportWithoutData) {
    EXPECT_EQ(run({"mater", "-d", "get", "x"}), GED_ERROR);
    EXPECT_EQ(result(), kNoData);
    const std::string out = file("out.density");
    EXPECT_EQ(run({"mater", "-d", "export", out.c_str()}), GED_ERROR);
    EXPECT_EQ(result(), "no density information found in database\n");
    // A failed export must not leave an empty file behind.
    EXPECT_FALSE(zu_file_exists(out.c_str(), nullptr));
    // Without a file name export shows the usage and returns GED_OK, whereas get and set without
    // operands return GED_ERROR.
    EXPECT_EQ(run({"mater", "-d", "export"}), GED_OK);
    EXPECT_EQ(result(), usage());
    // Stored bytes that are no density text.
    const std::string junk = file("junk");
    // import without -v does not look at the content, which is how unreadable bytes get into the
    // database for this check.
    write_text(junk, "not a table\n");
    ASSERT_EQ(run({"mater", "-d", "import", junk.c_str()}), GED_OK) << result();
    EXPECT_EQ(run({"mater", "-d", "get", "x"}), GED_ERROR);
    // rfind with position 0 tests for a prefix only; what follows the first line of the message is
    // left open.
    EXPECT_EQ(result().rfind("no density information found when reading database:\n", 0), 0u)
        << result();
    // One good line does not rescue the table: get refuses as soon as any line fails to parse.
    write_text(junk, "1 7.8 steel\n3 abc\n");
    ASSERT_EQ(run({"mater", "-d", "import", junk.c_str()}), GED_OK) << result();
    EXPECT_EQ(run({"mater", "-d", "get", "x"}), GED_ERROR);
    EXPECT_EQ(result().rfind("errors found when reading database:\n", 0), 0u) << result();
}

TEST_F(Densities, ImportValidateAndClear) {
    const std::string good = file("good.density"), bad = file("bad.density"),
                      empty = file("empty.density"), missing = file("missing.density");
    // Comment lines are allowed in a density file, but a file with nothing else, like the empty
    // one below, counts as having no data.
    write_text(good, "1 7.8 steel\n# comment\n2 2.7 aluminium\n");
    write_text(bad, "1 7.8 steel\n3 abc\n");
    write_text(empty, "# nothing\n");

    EXPECT_EQ(run({"mater", "-d", "validate", good.c_str()}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run({"mater", "-d", "validate", bad.c_str()}), GED_ERROR);
    EXPECT_EQ(result().rfind("errors parsing density file " + bad + ":\n", 0), 0u) << result();
    EXPECT_EQ(run({"mater", "-d", "validate", empty.c_str()}), GED_ERROR);
    EXPECT_EQ(result(), "no density information found in " + empty + ":\n");
    EXPECT_EQ(run({"mater", "-d", "validate", missing.c_str()}), GED_ERROR);
    EXPECT_EQ(result(), "Specified density file " + missing + " not found");
    EXPECT_EQ(run({"mater", "-d", "validate"}), GED_OK);
    EXPECT_EQ(result(), usage());

    ASSERT_EQ(run({"mater", "-d", "import", "-v", good.c_str()}), GED_OK) << result();
    // import stores the bytes of the file as they are, including the comment line, while set
    // writes the entries in its own form.
    EXPECT_EQ(densities(), read_text(good));
    EXPECT_TRUE(hidden());
    // A file that fails validation leaves the stored table as it was.
    EXPECT_EQ(run({"mater", "-d", "import", "-v", bad.c_str()}), GED_ERROR);
    EXPECT_EQ(densities(), read_text(good));
    EXPECT_EQ(run({"mater", "-d", "import", missing.c_str()}), GED_ERROR);
    EXPECT_EQ(result(), "Specified density file " + missing + " not found");
    EXPECT_EQ(run({"mater", "-d", "import", "-v"}), GED_OK);
    EXPECT_EQ(result(), usage());
    // Without -v any bytes are taken.
    ASSERT_EQ(run({"mater", "-d", "import", bad.c_str(), "ignored"}), GED_OK) << result();
    // The word after the file name has no effect on what is stored.
    EXPECT_EQ(densities(), read_text(bad));

    EXPECT_EQ(run({"mater", "-d", "clear"}), GED_OK);
    EXPECT_EQ(densities(), "<none>");
    // Clearing again when nothing is stored is a success too, so clear can be repeated.
    EXPECT_EQ(run({"mater", "-d", "clear"}), GED_OK);
}

// Adds the sources from the lowest rank to the highest and leaves the earlier ones in place, so
// each step proves precedence: the table in the database beats the .density file beside it, which
// beats the one in the home directory.
TEST_F(Densities, SourceNamesWhereDataComesFrom) {
    EXPECT_EQ(run({"mater", "-d", "source"}), GED_OK);
    // No source is a valid answer: empty text and GED_OK.
    EXPECT_EQ(result(), "");
    const std::string in_home = home_.file(".density");
    write_text(in_home, "1 1 x\n");
    EXPECT_EQ(run({"mater", "-d", "source"}), GED_OK);
    EXPECT_EQ(result(), in_home + "\n");
    const std::string beside = file(".density");
    write_text(beside, "1 1 x\n");
    EXPECT_EQ(run({"mater", "-d", "source"}), GED_OK);
    EXPECT_EQ(result(), beside + "\n");
    ASSERT_EQ(run({"mater", "-d", "set", "1 1 x"}), GED_OK);
    EXPECT_EQ(run({"mater", "-d", "source"}), GED_OK);
    EXPECT_EQ(result(), db_.path() + "\n");
}

TEST_F(Densities, DispatchRefusals) {
    EXPECT_EQ(run({"mater", "-d"}), GED_HELP);
    EXPECT_EQ(result(), usage());
    EXPECT_EQ(run({"mater", "-d", "frob"}), GED_ERROR);
    EXPECT_EQ(result(), "Unknown -d subcommand: frob\n" + usage());
    // Subcommand names are case sensitive, so GET is unknown although get exists.
    EXPECT_EQ(run({"mater", "-d", "GET", "x"}), GED_ERROR);
    EXPECT_EQ(result(), "Unknown -d subcommand: GET\n" + usage());
}

}  // namespace
}  // namespace material_test

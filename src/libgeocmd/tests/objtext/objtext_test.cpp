// get, put, form, hide and unhide: objects as key/value text and the hidden flag.

#include <tracer/prim/ell.h>

#include "../comb_cmds/comb_cmds_fixture.h"

namespace comb_cmds_test {
namespace {

using ObjText = CombCmds;

// Checks objects as text: put writes one from key/value words, get prints it back, form describes
// a type, attr edits attributes, and hide and unhide switch a flag on the directory entry.
// Commands run through the shared fixture, whose database already holds "a"; tests that need an
// ellipsoid first put s1 from kEll. Results are checked both as command text and in the database
// itself. The matrix here moves by 10 along x, its translation being in the fourth column, and
// serves to show that get follows a path.
const mat_t kTranslate10 = {1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A unit sphere at the origin, with the type in capitals, so that a successful put also depends on
// the name being lower-cased.
const std::vector<const char *> kEll = {"put", "s1", "ELL", "V", "0 0 0", "A", "1 0 0",
                                        "B",   "0 1 0", "C", "0 0 1"};

TEST_F(ObjText, PutWritesAnObjectOfTheLowerCasedType) {
    EXPECT_EQ(run(kEll), GED_OK);
    EXPECT_EQ(result(), "");
    ASSERT_TRUE(exists("s1"));
    struct rt_db_internal intern;
    // The import returns the type's id, so this confirms which type was stored and makes the cast
    // below valid.
    ASSERT_EQ(rt_db_get_internal(&intern, lookup("s1"), dbip(), nullptr), ID_ELL);
    auto *ell = static_cast<struct rt_ell_internal *>(intern.idb_ptr);
    EXPECT_DOUBLE_EQ(ell->A[X], 1.0);
    EXPECT_DOUBLE_EQ(ell->B[Y], 1.0);
    EXPECT_DOUBLE_EQ(ell->C[Z], 1.0);
    rt_db_free_internal(&intern);
    // An existing name is refused before the type is looked at.
    EXPECT_EQ(run(kEll), GED_ERROR);
    EXPECT_EQ(result(), "s1 already exists");
    EXPECT_EQ(run({"put", "a", "nosuchtype"}), GED_ERROR);
    EXPECT_EQ(result(), "a already exists");
}

TEST_F(ObjText, PutRefusals) {
    EXPECT_EQ(run({"put"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: put object type attrs");
    EXPECT_EQ(run({"put", "s2"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: put object type attrs");
    // The unknown type is reported in lower case and cut to its first 15 characters.
    EXPECT_EQ(run({"put", "s2", "NoSuchTypeWithALongName"}), GED_ERROR);
    EXPECT_EQ(result(), "nosuchtypewitha is an unknown object type.");
    // A bad pair gives the slot's complaint and writes nothing.
    EXPECT_EQ(run({"put", "s2", "ell", "Q", "1"}), GED_ERROR);
    EXPECT_NE(result(), "");
    EXPECT_FALSE(exists("s2"));
    dbip()->dbi_read_only = 1;
    // The same words succeed on a writable database, so the refusal comes from the flag alone.
    EXPECT_EQ(run(kEll), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    dbip()->dbi_read_only = 0;
    EXPECT_FALSE(exists("s1"));
}

TEST_F(ObjText, GetPrintsAllParametersOrOne) {
    ASSERT_EQ(run(kEll), GED_OK);
    EXPECT_EQ(run({"get", "s1"}), GED_OK);
    const std::string all = result();
    EXPECT_NE(all.find("V {0 0 0}"), std::string::npos) << all;
    EXPECT_NE(all.find("A {1 0 0}"), std::string::npos) << all;
    // Searching backwards from position 0 can match only at the start, so the text must begin with
    // the type name.
    EXPECT_EQ(all.rfind("ell ", 0), 0u) << all;
    // A single key prints the bare value, without the name and braces of the full listing.
    EXPECT_EQ(run({"get", "s1", "B"}), GED_OK);
    EXPECT_EQ(result(), "0 1 0");
    EXPECT_EQ(run({"get", "s1", "nokey"}), GED_ERROR);
    EXPECT_NE(result(), "");
    // The arc matrices along a path are applied.
    db_.comb("g", {{"s1", 'u', kTranslate10}});
    // s1 is stored at the origin; the arc in g adds 10 along x, so the path reads "10 0 0".
    EXPECT_EQ(run({"get", "g/s1", "V"}), GED_OK);
    EXPECT_EQ(result(), "10 0 0");
    EXPECT_EQ(run({"get", "nosuch"}), GED_ERROR);
    EXPECT_NE(result(), "");
    EXPECT_EQ(run({"get"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: get object ?attr?");
    EXPECT_EQ(run({"get", "s1", "V", "A"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: get object ?attr?");
}

TEST_F(ObjText, FormTakesTheLabelAsGiven) {
    EXPECT_EQ(run({"form", "ell"}), GED_OK);
    EXPECT_NE(result(), "");
    // Capitals are refused here, whereas put accepts them.
    EXPECT_EQ(run({"form", "ELL"}), GED_ERROR);
    EXPECT_EQ(result(), "There is no geometric object type \"ELL\".");
    EXPECT_EQ(run({"form"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: form type");
    EXPECT_EQ(run({"form", "ell", "tor"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: form type");
}

TEST_F(ObjText, HideKeepsObjectsOutOfListings) {
    ASSERT_EQ(run(kEll), GED_OK);
    EXPECT_EQ(run({"hide", "s1"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_TRUE(lookup("s1")->d_flags & RT_DIR_HIDDEN);
    ASSERT_EQ(run({"ls"}), GED_OK);
    EXPECT_EQ(result().find("s1"), std::string::npos) << result();
    // Hiding again rewrites it unchanged; a missing name is passed over.
    EXPECT_EQ(run({"hide", "s1", "nosuch"}), GED_OK);
    EXPECT_TRUE(lookup("s1")->d_flags & RT_DIR_HIDDEN);
    // Even when no name is found the command succeeds and prints nothing.
    EXPECT_EQ(run({"hide", "nosuch"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run({"unhide", "s1"}), GED_OK);
    EXPECT_FALSE(lookup("s1")->d_flags & RT_DIR_HIDDEN);
    ASSERT_EQ(run({"ls"}), GED_OK);
    EXPECT_NE(result().find("s1"), std::string::npos) << result();
    // The object itself survives the rewrites.
    EXPECT_EQ(run({"get", "s1", "C"}), GED_OK);
    EXPECT_EQ(result(), "0 0 1");
}

TEST_F(ObjText, HiddenFlagSurvivesAReopen) {
    db_.comb("g", {{"a"}});
    ASSERT_EQ(run({"hide", "g"}), GED_OK);
    // A second handle on the same file reads the flag from disk, not from the directory in memory
    // of the first.
    struct db_i *again = db_open(db_.path().c_str(), "r");
    ASSERT_NE(again, nullptr);
    // The directory has to be built before the lookup can find anything.
    ASSERT_EQ(db_dirbuild(again), 0);
    struct directory *dp = db_lookup(again, "g", 0);
    ASSERT_NE(dp, nullptr);
    EXPECT_TRUE(dp->d_flags & RT_DIR_HIDDEN);
    db_close(again);
    // Rewriting g with the flag must leave its member tree as it was.
    EXPECT_EQ(tree("g"), "a");
}

TEST_F(ObjText, HideRefusals) {
    for (const char *cmd : {"hide", "unhide"}) {
        // Without operands the command answers with help; the read-only check is reached with an
        // operand given.
        EXPECT_EQ(run({cmd}), GED_HELP) << cmd;
        dbip()->dbi_read_only = 1;
        EXPECT_EQ(run({cmd, "a"}), GED_ERROR);
        EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
        dbip()->dbi_read_only = 0;
    }
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    EXPECT_EQ(run({"hide"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: hide <objects>");
    EXPECT_EQ(run({"unhide"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: unhide object(s)");
}

// Adjacent literals join into one string, so the space that ends the first one is part of the
// expected text.
const char *const kAttrUsage =
    "Usage: attr {[-c sep_char] set|get|show|rm|append|sort|list|copy|standardize} object [key "
    "[value] ... ]";

TEST_F(ObjText, AttrSetsAndPrintsAttributes) {
    EXPECT_EQ(run({"attr", "set", "a", "colour", "red"}), GED_OK);
    EXPECT_EQ(attr("a", "colour"), "red");
    EXPECT_EQ(run({"attr", "get", "a", "colour"}), GED_OK);
    EXPECT_EQ(result(), "red");
    EXPECT_EQ(run({"attr", "rm", "a", "colour"}), GED_OK);
    EXPECT_EQ(attr("a", "colour"), "<none>");
    EXPECT_EQ(run({"attr", "get", "nosuch", "colour"}), GED_ERROR);
    EXPECT_NE(result(), "");
}

TEST_F(ObjText, AttrUsageNeedsNoDatabase) {
    // The bare command still gives its usage without a database, while a subcommand is refused.
    // The fixture keeps its own handle, which is put back at the end.
    gedp()->dbip = nullptr;
    EXPECT_EQ(run({"attr"}), GED_HELP);
    EXPECT_EQ(result(), kAttrUsage);
    EXPECT_EQ(run({"attr", "show", "a"}), GED_ERROR);
    EXPECT_EQ(result(), "A database is not open!");
    gedp()->dbip = dbip();
}

TEST_F(ObjText, NoOpenDatabase) {
    gedp()->dbip = nullptr;
    // Two operands are one too many for form, yet it reports the closed database: that check comes
    // before the argument count.
    for (const char *cmd : {"get", "put", "form", "hide", "unhide"}) {
        EXPECT_EQ(run({cmd, "a", "b"}), GED_ERROR) << cmd;
        EXPECT_EQ(result(), "A database is not open!");
    }
    gedp()->dbip = dbip();
}

}  // namespace
}  // namespace comb_cmds_test

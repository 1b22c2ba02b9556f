// The attr command.

#include <gtest/gtest.h>
#include <tracer/attr_cmd.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/v4.h>
#include <zu/avs.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "db_fixture.h"
#include "diff_helpers.h"

namespace {

// Gives each test an in-memory database and one result string. The objects are made by the tests
// themselves, so nothing is shared between them.
class AttrCmd : public testing::Test {
  protected:
    void SetUp() override {
        dbip_ = db_create_inmem();
        ASSERT_NE(dbip_, nullptr);
        zu_vls_init(&result_);
    }
    void TearDown() override {
        zu_vls_free(&result_);
        db_close(dbip_);
    }
    // Runs the command with the words, the result string emptied first.
    int run(std::vector<const char *> words) {
        zu_vls_trunc(&result_, 0);
        return rt_cmd_attr(&result_, dbip_, (int)words.size(), words.data());
    }
    // Returns a copy, so a result kept by a test survives the next run, which empties the string.
    std::string result() const { return zu_vls_cstr(&result_); }
    // Reads the stored attributes back through the database rather than trusting the command's own
    // output. The bracketed answers let a test tell a missing object or attribute from one whose
    // value is empty.
    std::string attr(const char *obj, const char *name) {
        directory *dp = db_lookup(dbip_, obj, 0);
        if (!dp) return "<no object>";
        zu_attribute_value_set avs;
        zu_avs_init_empty(&avs);
        std::string out = "<missing>";
        if (db5_get_attributes(dbip_, &avs, dp) == 0 && zu_avs_get(&avs, name))
            out = zu_avs_get(&avs, name);
        // The value was copied into out beforehand, because the pointer zu_avs_get returned goes
        // into the set released here.
        zu_avs_free(&avs);
        return out;
    }
    db_i *dbip_ = nullptr;
    zu_vls result_;
};

TEST_F(AttrCmd, GetOnOneObject) {
    // Stored with b first on purpose: the full listing comes out sorted by name, whereas names
    // given as words are answered in the order asked for.
    diff_test::put_comb(dbip_, "obj", false, {{"b", "2"}, {"a", "1"}});
    struct Case {
        const char *name;
        std::vector<const char *> words;
        const char *want;
    };
    // With a separator the fields are simply joined. Without one each value is put in braces
    // followed by a blank, except that a single requested name yields the bare value. Of the
    // separator ";x" only the first character counts, so the result is 2;1.
    const Case cases[] = {
        {"all with separator", {"attr", "-c", ",", "get", "obj"}, "a,1,b,2"},
        {"all without separator", {"attr", "get", "obj"}, "a {1} b {2} "},
        {"one name", {"attr", "get", "obj", "b"}, "2"},
        {"names without separator", {"attr", "get", "obj", "b", "a"}, "{2} {1} "},
        {"names with separator", {"attr", "-c", ";x", "get", "obj", "b", "a"}, "2;1"},
        {"subcommand in any case", {"attr", "GeT", "obj", "a"}, "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.words), 0);
        EXPECT_EQ(result(), c.want);
    }
}

TEST_F(AttrCmd, GetOverSeveralObjects) {
    diff_test::put_comb(dbip_, "obj1", false, {{"a", "1"}, {"b", "2"}});
    diff_test::put_comb(dbip_, "obj2", false, {{"a", "1"}, {"b", "2"}});
    // Objects come in directory order, where obj2 precedes obj1.
    EXPECT_EQ(run({"attr", "-c", ",", "get", "obj*", "a", "b"}), 0);
    // With several objects each gets a line headed by its name, and the separator stands before
    // each value, which explains the comma right after the header. The newline comes between
    // objects here, not after the last.
    EXPECT_EQ(result(), "obj2: ,1,2\nobj1: ,1,2");
    EXPECT_EQ(run({"attr", "-c", ",", "get", "obj1", "a", "b"}), 0);
    // The same request on one object: no header and no leading separator.
    EXPECT_EQ(result(), "1,2");
    // A missing name is skipped over several objects; an object with nothing to show is left out.
    EXPECT_EQ(run({"attr", "get", "obj*", "zz", "a"}), 0);
    // The braces stay although one value is left per object, because two names were asked for.
    EXPECT_EQ(result(), "obj2: {1} \nobj1: {1} ");
    // set_attrs replaces the whole set, so obj1 loses its attribute a. It then has nothing to show
    // below, while the newline written after obj2 remains.
    diff_test::set_attrs(dbip_, "obj1", {{"b", "2"}});
    EXPECT_EQ(run({"attr", "get", "obj*", "a"}), 0);
    EXPECT_EQ(result(), "obj2: 1\n");
}

TEST_F(AttrCmd, GetOfMissingAttributeFailsOnOneObject) {
    diff_test::put_comb(dbip_, "obj", false, {{"a", "1"}});
    EXPECT_EQ(run({"attr", "get", "obj", "a", "zz"}), 1);
    // The names are handled in order: the value of a is already in the result when zz turns out to
    // be missing, and the message is added behind it. Callers must go by the return value, not by
    // whether text is present.
    EXPECT_EQ(result(), "{1} rt_cmd_attr: object obj does not have a zz attribute\n");
}

TEST_F(AttrCmd, SetAndRmKeepRegionFlag) {
    diff_test::put_comb(dbip_, "r", false, {});
    // The same entry is checked throughout, so the command has to keep the flag of the directory
    // entry in memory in step with the stored attribute.
    directory *dp = db_lookup(dbip_, "r", 0);
    ASSERT_NE(dp, nullptr);
    // The value "yes" is stored like any other text but does not make the object a region; "R"
    // below does.
    EXPECT_EQ(run({"attr", "set", "r", "region", "yes"}), 0);
    EXPECT_FALSE(dp->d_flags & RT_DIR_REGION);
    EXPECT_EQ(attr("r", "region"), "yes");
    // Several pairs in one command are all stored, and the flag follows the region pair among
    // them.
    EXPECT_EQ(run({"attr", "set", "r", "region", "R", "los", "50"}), 0);
    EXPECT_TRUE(dp->d_flags & RT_DIR_REGION);
    EXPECT_EQ(attr("r", "region"), "R");
    EXPECT_EQ(attr("r", "los"), "50");
    // Removing the attribute must also clear the flag, or the entry would still claim to be a
    // region. The other attribute, los, has to survive.
    EXPECT_EQ(run({"attr", "rm", "r", "region"}), 0);
    EXPECT_FALSE(dp->d_flags & RT_DIR_REGION);
    EXPECT_EQ(attr("r", "region"), "<missing>");
    EXPECT_EQ(attr("r", "los"), "50");
}

TEST_F(AttrCmd, AppendJoinsValues) {
    diff_test::put_comb(dbip_, "lit", false, {{"shader", "light"}});
    diff_test::put_comb(dbip_, "bare", false, {});
    EXPECT_EQ(run({"attr", "append", "lit", "shader", "plastic"}), 0);
    // The values are joined with nothing between them; a caller who wants a blank must put it in
    // the appended text.
    EXPECT_EQ(attr("lit", "shader"), "lightplastic");
    // Appending to an attribute that does not exist creates it with the given value.
    EXPECT_EQ(run({"attr", "append", "bare", "shader", "plastic"}), 0);
    EXPECT_EQ(attr("bare", "shader"), "plastic");
}

TEST_F(AttrCmd, CopyCopiesSourceValue) {
    diff_test::put_comb(dbip_, "o", false, {{"src", "v1"}, {"dst", "old"}});
    EXPECT_EQ(run({"attr", "copy", "o", "src", "dst"}), 0);
    EXPECT_EQ(attr("o", "dst"), "v1");
    // Source and destination are the same attribute here; the value must come through unharmed.
    EXPECT_EQ(run({"attr", "copy", "o", "src", "src"}), 0);
    EXPECT_EQ(attr("o", "src"), "v1");
    // Without a destination name the command fails and leaves the result empty, so the return
    // value is the sole sign of the refusal.
    EXPECT_EQ(run({"attr", "copy", "o", "src"}), 1);
    EXPECT_EQ(result(), "");
}

TEST_F(AttrCmd, RefusalsLeaveObjectsAlone) {
    diff_test::put_comb(dbip_, "o", false, {{"a", "1"}});
    struct Case {
        const char *name;
        std::vector<const char *> words;
        bool read_only;
        const char *msg;
    };
    // Some rows fix an order of checks. "set without value" has a complete pair before the odd
    // word, and a must still be 1, so the words are counted before anything is written. "nothing
    // selected" joins an unknown subcommand to a pattern without matches and gets the message
    // about the pattern, so objects are looked up first.
    const Case cases[] = {
        {"set without value",
         {"attr", "set", "o", "a", "2", "b"},
         false,
         "rt_cmd_attr: attribute names and values must be in pairs!!!\n"},
        {"append without value",
         {"attr", "append", "o", "a"},
         false,
         "rt_cmd_attr: attribute names and values must be in pairs!!!\n"},
        {"set read-only",
         {"attr", "set", "o", "a", "2"},
         true,
         "rt_cmd_attr: attribute set operation attempted on read-only database\n"},
        {"append read-only",
         {"attr", "append", "o", "a", "2"},
         true,
         "rt_cmd_attr: attribute append operation attempted on read-only database\n"},
        {"rm read-only", {"attr", "rm", "o", "a"}, true, "rt_cmd_attr: database is read-only\n"},
        {"copy read-only",
         {"attr", "copy", "o", "a", "b"},
         true,
         "rt_cmd_attr: failed to update attributes\n"},
        {"wrong command",
         {"attrs", "get", "o"},
         false,
         "rt_cmd_attr: incorrect command found: attrs\n"},
        {"bad option", {"attr", "-x", "get", "o"}, false, "rt_cmd_attr: unrecognized option - ?"},
        {"no pattern", {"attr", "-c", ",", "get"}, false, ""},
        {"unknown subcommand",
         {"attr", "frob", "o"},
         false,
         "rt_cmd_attr: unrecognized attr subcommand frob\n"},
        {"nothing selected",
         {"attr", "frob", "nomatch*"},
         false,
         "rt_cmd_attr: cannot locate objects matching nomatch*\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the flag in memory is switched, which makes the same database refuse writes for one
        // case without being reopened.
        dbip_->dbi_read_only = c.read_only;
        EXPECT_EQ(run(c.words), 1);
        EXPECT_EQ(result(), c.msg);
        dbip_->dbi_read_only = 0;
        // Checked after every case: a keeps its value, and b, the name that several of the refused
        // commands would have created, does not appear.
        EXPECT_EQ(attr("o", "a"), "1");
        EXPECT_EQ(attr("o", "b"), "<missing>");
    }
}

TEST_F(AttrCmd, ListCollectsDistinctEntries) {
    diff_test::put_comb(dbip_, "o1", false, {{"b", "10"}, {"a", "x"}});
    diff_test::put_comb(dbip_, "o2", false, {{"a", "x"}, {"c", "y"}, {"b", "0xa"}});
    diff_test::put_comb(dbip_, "o3", false, {{"b", "9"}});
    struct Case {
        const char *name;
        std::vector<const char *> words;
        const char *want;
    };
    // Values that are numbers are compared as numbers: 0xa equals 10, so one entry remains, in the
    // spelling read first, and 9 sorts before it although "0xa" precedes "9" as text. The value
    // pattern works on the text: 1* matches the stored 10 and not 0xa, so there the spelling 10 is
    // shown.
    const Case cases[] = {
        {"names", {"attr", "list", "o*"}, "a\nb\nc\n"},
        {"name pattern", {"attr", "list", "o*", "[ab]"}, "a\nb\n"},
        // 0xa (of o2, read before o1) and 10 are one entry.
        {"pairs, numbers by value", {"attr", "list", "o*", "*", "*"}, "a=x\nb=9\nb=0xa\nc=y\n"},
        {"value pattern", {"attr", "list", "o*", "b", "1*"}, "b=10\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.words), 0);
        EXPECT_EQ(result(), c.want);
    }
    // One word more than object, name and value pattern gives the usage text and a failure.
    EXPECT_EQ(run({"attr", "list", "o*", "a", "b", "c"}), 1);
    EXPECT_EQ(result(), "Usage: attr list obj_pattern [key_pattern [value_pattern]]");
}

TEST_F(AttrCmd, ShowAndSortListInColumns) {
    diff_test::put_comb(dbip_, "reg", false, {{"zeta", "b"}, {"al", "c"}, {"Mid", "a"}});
    // This raises the region flag on the directory entry. set_attrs below then writes the three
    // attributes without region, so the header still says region while no region line disturbs the
    // expected columns.
    EXPECT_EQ(run({"attr", "set", "reg", "region", "R"}), 0);
    diff_test::set_attrs(dbip_, "reg", {{"zeta", "b"}, {"al", "c"}, {"Mid", "a"}});
    EXPECT_EQ(run({"attr", "show", "reg"}), 0);
    // show keeps the stored order. Names are padded to the longest one shown, zeta with four
    // letters, plus a blank.
    EXPECT_EQ(result(), "reg region:\n\tzeta b\n\tal   c\n\tMid  a\n");
    EXPECT_EQ(run({"attr", "show", "reg", "al", "zeta"}), 0);
    // Names given as words decide both which lines appear and their order.
    EXPECT_EQ(result(), "reg region:\n\tal   c\n\tzeta b\n");
    EXPECT_EQ(run({"attr", "sort", "reg"}), 0);
    // The default order compares characters by code, so the capital M comes before the small a.
    EXPECT_EQ(result(), "reg region:\n\tMid  a\n\tal   c\n\tzeta b\n");
    EXPECT_EQ(run({"attr", "sort", "reg", "VALUE"}), 0);
    // The sort key is accepted in capitals too. Ordered by value, the lines run a, b, c.
    EXPECT_EQ(result(), "reg region:\n\tMid  a\n\tzeta b\n\tal   c\n");
    EXPECT_EQ(run({"attr", "sort", "reg", "nocase"}), 0);
    // Ignoring case, al comes before Mid, the reverse of the default order.
    EXPECT_EQ(result(), "reg region:\n\tal   c\n\tMid  a\n\tzeta b\n");
    // A missing name leaves only its message, and is no failure.
    EXPECT_EQ(run({"attr", "show", "reg", "al", "nope"}), 0);
    EXPECT_EQ(result(), "attr_print: error - attribute nope not found\n");
}

TEST_F(AttrCmd, HeadersNameTheKind) {
    diff_test::put_comb(dbip_, "comb1", false, {{"a", "1"}});
    diff_test::put_constraint(dbip_, "con1");
    EXPECT_EQ(run({"attr", "show", "comb1"}), 0);
    EXPECT_EQ(result(), "comb1 combination:\n\ta 1\n");
    EXPECT_EQ(run({"attr", "show", "con1"}), 0);
    // rfind with position 0 is a test for a prefix. What follows the header is left open, as a
    // constraint's attributes are not the subject here.
    EXPECT_EQ(result().rfind("con1 constrnt:\n", 0), 0u);
    EXPECT_EQ(run({"attr", "show", "_GLOBAL", "title"}), 0);
    // The title line is checked up to its value, so the test does not depend on what a new
    // database is called.
    EXPECT_EQ(result().rfind("_GLOBAL global:\n\ttitle ", 0), 0u);
}

TEST_F(AttrCmd, StandardizeBringsAliasesToStandardNames) {
    diff_test::put_comb(dbip_, "o", false, {{"rgb", "1/2/3"}});
    EXPECT_EQ(run({"attr", "standardize", "o"}), 0);
    // Only the presence of the standard name is required; the form in which the value is stored is
    // left open.
    EXPECT_NE(attr("o", "color"), "<missing>");
}

TEST_F(AttrCmd, NullResultOnlyTellsOutcome) {
    diff_test::put_comb(dbip_, "o", false, {{"a", "1"}});
    // These calls bypass run(), which passes the fixture's result string and could not hand over a
    // null one.
    const char *ok[] = {"attr", "get", "o", "a"};
    const char *bad[] = {"attr", "get", "o", "zz"};
    EXPECT_EQ(rt_cmd_attr(nullptr, dbip_, 4, ok), 0);
    EXPECT_EQ(rt_cmd_attr(nullptr, dbip_, 4, bad), 1);
    // A null database is answered with a failure as well, even though the words are valid.
    EXPECT_EQ(rt_cmd_attr(&result_, nullptr, 4, ok), 1);
}

// Needs a real file instead of the in-memory fixture: the database consists of an old ident record
// and nothing else.
TEST(AttrCmdV4, EverySubcommandNeedsUpgrade) {
    ScratchDir dir;
    FILE *fp = fopen(dir.path("old.g").c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    ASSERT_EQ(db_fwrite_ident(fp, "old", 1.0), 0);
    // Closing flushes the record, which must be in the file before db_open reads it.
    fclose(fp);
    db_i *dbip = db_open(dir.path("old.g").c_str(), "r");
    ASSERT_NE(dbip, nullptr);
    ASSERT_EQ(db_version(dbip), 4);
    const char *subs[] = {"get",    "show", "set",  "sort",       "rm",
                          "append", "list", "copy", "standardize"};
    for (const char *sub : subs) {
        SCOPED_TRACE(sub);
        zu_vls r;
        zu_vls_init(&r);
        // The same five words serve all subcommands. The file is opened for reading and holds no
        // object for "*" to match, and still the message is about the format, so the version is
        // checked ahead of write permission and object lookup.
        const char *words[] = {"attr", sub, "*", "a", "b"};
        EXPECT_EQ(rt_cmd_attr(&r, dbip, 5, words), 1);
        EXPECT_STREQ(zu_vls_cstr(&r),
                     "Attributes are not available for this database format.\nPlease upgrade "
                     "your database format using \"viruredov\" to enable attributes.");
        zu_vls_free(&r);
    }
    db_close(dbip);
}

}  // namespace

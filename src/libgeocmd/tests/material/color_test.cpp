// color, edcolor, prcolor and rmap: the region-id colour table and the regions of each id.

#include <cstdio>

#include <tracer/mem.h>
#include <tracer/v4.h>

#include "ged_launch_private.h"
#include "material_fixture.h"

namespace material_test {
namespace {

// The editor stand-in: keeps what it was handed and writes the planned text (when planned).
struct EditorPlan {
    std::string seen;
    std::string replacement;
    bool replace = false;
    bool fail = false;
    std::string file;
};
// The launcher is a plain function pointer with no room for user data, so the fake editor reaches
// the running fixture through this pointer. SetUp points it at the fixture's own plan and TearDown
// clears it before that plan is destroyed.
EditorPlan *plan = nullptr;

// Takes the last word of argv as the file to edit, since the words before it are the editor and
// its options. Nonzero reports success and 0 failure, the reverse of a process exit status; with
// no plan or no file it reports failure.
int fake_editor(const char *const *argv, int) {
    const char *file = nullptr;
    for (const char *const *p = argv; *p; ++p) file = *p;
    if (!plan || !file) return 0;
    plan->file = file;
    // Must be read before the write below, so that seen holds the text the command prepared and
    // not the replacement.
    plan->seen = read_text(file);
    if (plan->replace) write_text(file, plan->replacement);
    // The failure status comes after the write, so a failing editor can still leave changed text
    // in the file.
    return plan->fail ? 0 : 1;
}

class Color : public MaterialCmds {
  protected:
    void SetUp() override {
        // The base fixture goes first because gedp() is used below.
        MaterialCmds::SetUp();
        plan = &plan_;
        old_ = _ged_editit_set_launcher(fake_editor);
        // The name only fills the editor setting; the launch itself goes to fake_editor, so no
        // program called true is needed.
        std::snprintf(gedp()->ged_editor, sizeof(gedp()->ged_editor), "%s", "true");
    }
    void TearDown() override {
        // The previous launcher is put back so that later tests in the same process do not reach a
        // fake editor without a plan.
        _ged_editit_set_launcher(old_);
        plan = nullptr;
        MaterialCmds::TearDown();
    }
    // Gives the table in memory as text, one braced group and a space per entry. Compare it with
    // global_attr(), which reads what was stored on _GLOBAL: a command that changes colours has to
    // keep the two equal.
    std::string table() const {
        struct zu_vls v = ZU_VLS_EMPTY;
        db_mater_to_vls(&v, dbip());
        // Copied into a std::string before the vls is freed, since the pointer belongs to the vls.
        std::string s = zu_vls_cstr(&v);
        zu_vls_free(&v);
        return s;
    }
    std::string global_attr() const { return attr("_GLOBAL", "regionid_colortable"); }
    // Makes a region with the single member a, then sets the id and air code in a second step by
    // editing the stored combination.
    void region(const std::string &name, long id, long air) {
        db_.comb(name, {{"a"}}, true);
        with_comb_edit(name, [&](rt_comb_internal &c) {
            c.region_id = id;
            c.aircode = air;
        });
    }
    // Reads the combination, lets f change it in place and writes it back. It returns void because
    // the gtest ASSERT macros can only be used in functions that return nothing.
    template <class F>
    void with_comb_edit(const std::string &name, F f) {
        struct directory *dp = lookup(name);
        ASSERT_NE(dp, nullptr);
        struct rt_db_internal intern;
        ASSERT_GE(rt_db_get_internal(&intern, dp, dbip(), nullptr), 0);
        f(*static_cast<struct rt_comb_internal *>(intern.idb_ptr));
        ASSERT_EQ(rt_db_put_internal(dp, dbip(), &intern, nullptr), 0);
    }

    EditorPlan plan_;
    ged_editit_launch_func old_ = nullptr;
};

// Walks from the empty table, which prints as "none", to three entries, checking the printed form,
// the stored attribute and the table in memory.
TEST_F(Color, AddAndPrint) {
    EXPECT_EQ(run({"prcolor"}), GED_OK);
    EXPECT_EQ(result(), "none");
    EXPECT_EQ(run({"color", "1", "10", "255", "0", "0"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run({"prcolor"}), GED_OK);
    EXPECT_EQ(result(), "    1..10       255,   0,   0\n");
    EXPECT_EQ(global_attr(), "{1 10 255 0 0} ");
    // Colour values keep their low eight bits; a long range ends its line.
    EXPECT_EQ(run({"color", "20", "100", "300", "0", "0"}), GED_OK);
    EXPECT_EQ(run({"color", "123456789", "1234567890", "1", "2", "3"}), GED_OK);
    EXPECT_EQ(run({"prcolor"}), GED_OK);
    // The red value given as 300 comes back as 44, that is 300 - 256; it is neither refused nor
    // clamped to 255.
    EXPECT_EQ(result(), "    1..10       255,   0,   0\n   20..100       44,   0,   0\n"
                        "123456789..1234567890             1,   2,   3\n");
    EXPECT_EQ(table(), "{1 10 255 0 0} {20 100 44 0 0} {123456789 1234567890 1 2 3} ");
}

// Runs the whole cycle: the command writes the table to a file, the fake editor swaps the text,
// and the command reads it back. The edited text replaces the table rather than adding to it, so
// the old 1..10 entry is gone afterwards.
TEST_F(Color, EditorRoundTrip) {
    ASSERT_EQ(run({"color", "1", "10", "255", "0", "0"}), GED_OK);
    plan_.replace = true;
    // Mixes the accepted forms with a bad one. Fields may be parted by blanks or tabs and a line
    // may end in a carriage return, while "1 2 3 4" has four numbers where five are needed.
    plan_.replacement = "LOW\tHIGH\tRed\tGreen\tBlue\n5 10 0 255 0\n1 2 3 4\n20\t30\t1\t2\t3\r\n";
    EXPECT_EQ(run({"color", "-e"}), GED_OK);
    // The text offered for editing has a header line and tab-separated fields, with each colour
    // value padded to three columns.
    EXPECT_EQ(plan_.seen, "LOW\tHIGH\tRed\tGreen\tBlue\n1\t10\t255\t  0\t  0\n");
    // One bad line is reported and dropped; the good lines around it still count and the command
    // succeeds.
    EXPECT_EQ(result(), "-e: Discarding 1 2 3 4\n");
    EXPECT_EQ(table(), "{5 10 0 255 0} {20 30 1 2 3} ");
    EXPECT_EQ(global_attr(), "{5 10 0 255 0} {20 30 1 2 3} ");
    // The temporary file has to be gone after success and, as checked further down, after both
    // kinds of failure.
    EXPECT_FALSE(zu_file_exists(plan_.file.c_str(), nullptr));

    // A damaged header, or an editor that fails, leaves the table as it was.
    plan_.replacement = "5 10 0 255 0\n";
    // edcolor takes an edit string; messages start with the word before the first operand.
    EXPECT_EQ(run({"edcolor", "-E", "(null) (null) ed (null)"}), GED_ERROR);
    // The replacement now starts with data, so "5 10 0 255 0" is taken for the header and refused.
    // Nothing after that point may touch the table.
    EXPECT_EQ(result(), "(null) (null) ed (null): Header line damaged, aborting\n");
    EXPECT_EQ(table(), "{5 10 0 255 0} {20 30 1 2 3} ");
    // color -e: the word in front of the first operand is the -e itself.
    EXPECT_EQ(run({"color", "-e"}), GED_ERROR);
    EXPECT_EQ(result(), "-e: Header line damaged, aborting\n");
    EXPECT_EQ(table(), "{5 10 0 255 0} {20 30 1 2 3} ");
    EXPECT_FALSE(zu_file_exists(plan_.file.c_str(), nullptr));
    // The replace flag is still set, so the file again receives text without a header. The message
    // expected below is about the editor's status, which shows that the status is checked before
    // the file is parsed.
    plan_.fail = true;
    EXPECT_EQ(run({"color", "-e"}), GED_ERROR);
    EXPECT_EQ(result(), "-e: editor returned bad status. Aborted\n");
    EXPECT_EQ(table(), "{5 10 0 255 0} {20 30 1 2 3} ");
    EXPECT_FALSE(zu_file_exists(plan_.file.c_str(), nullptr));
}

// Calls the parser directly on a stream, without an editor or a temporary file name. The last
// argument is the prefix of its messages, and the caller keeps ownership of the stream and closes
// it.
TEST_F(Color, ApplyEditsReadsAStream) {
    FILE *fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    // The header "Lines" differs from the one the command writes and is still accepted, so the
    // header check is looser than a full comparison.
    std::fputs("Lines\n1\t5\t1\t2\t3\njunk\n", fp);
    // Without the rewind the parser would start at the end of the text just written.
    std::rewind(fp);
    EXPECT_EQ(_ged_color_apply_edits(gedp(), fp, "p"), GED_OK);
    std::fclose(fp);
    EXPECT_EQ(result(), "p: Discarding junk\n");
    EXPECT_EQ(table(), "{1 5 1 2 3} ");
    // An empty stream has no header line, which is an error and leaves the table alone; it does
    // not mean an empty table.
    fp = std::tmpfile();
    EXPECT_EQ(_ged_color_apply_edits(gedp(), fp, "p"), GED_ERROR);
    std::fclose(fp);
    EXPECT_EQ(table(), "{1 5 1 2 3} ");
}

// A bare color asks for help, while a wrong number of words is an error, although both show the
// same usage text.
TEST_F(Color, ArgumentRefusals) {
    EXPECT_EQ(run({"color"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: color [-e] [low high r g b]");
    EXPECT_EQ(run({"color", "1", "2", "3"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: color [-e] [low high r g b]");
    EXPECT_EQ(run({"edcolor"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: edcolor");
    EXPECT_EQ(run({"prcolor", "x"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: prcolor");
    EXPECT_EQ(run({"rmap", "x"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: rmap");
    // The flag is set directly on the open database. color needs to write and is refused, while
    // rmap only reads and still works.
    dbip()->dbi_read_only = 1;
    EXPECT_EQ(run({"color", "1", "2", "3", "4", "5"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    EXPECT_EQ(run({"rmap"}), GED_OK);
    dbip()->dbi_read_only = 0;
    // No refused call above may have added an entry.
    EXPECT_EQ(table(), "");
}

TEST_F(Color, RmapGroupsRegionsById) {
    EXPECT_EQ(run({"rmap"}), GED_OK);
    EXPECT_EQ(result(), "");
    // With region id 0 and air code 3 the region is listed under -3: air regions are grouped by
    // their negated air code.
    region("r", 0, 3);
    EXPECT_EQ(run({"rmap"}), GED_OK);
    EXPECT_EQ(result(), "-3 { r } ");
    // Two regions share id 5 to form one group. The checks below look for " s" and " t"
    // separately, so their order inside the group is left open.
    region("s", 5, 0);
    region("t", 5, 0);
    region("u", 7, 0);
    db_.comb("plain", {{"b"}});
    // h is the only region with id 9, so hiding it must remove the whole "9 {" group and not just
    // the name.
    region("h", 9, 0);
    ASSERT_EQ(run({"hide", "h"}), GED_OK);
    EXPECT_EQ(run({"rmap"}), GED_OK);
    // Every region shows once, in the group of its id; hidden regions and combinations do not.
    const std::string out = result();
    for (const char *part : {"-3 {", "5 {", "7 { u }", " s", " t", " r"})
        EXPECT_NE(out.find(part), std::string::npos) << part << " in " << out;
    EXPECT_EQ(out.find(" h "), std::string::npos) << out;
    EXPECT_EQ(out.find("plain"), std::string::npos) << out;
    EXPECT_EQ(out.find("9 {"), std::string::npos) << out;
}

}  // namespace
}  // namespace material_test

namespace material_test {
namespace {

// A v4 database keeps each entry as a colour record that survives a reopen.
class ColorV4 : public ::testing::Test {
  protected:
    // HOME points at the scratch directory for the length of the test, which keeps files in the
    // user's own home out of the result.
    void SetUp() override {
        if (const char *home = std::getenv("HOME")) saved_home_ = home;
        setenv("HOME", dir_.path().c_str(), 1);
        path_ = dir_.file("old.g");
        struct db_i *dbip = db_create(path_.c_str(), 4);
        ASSERT_NE(dbip, nullptr);
        // The handle that created the file is closed before reopen() opens the same file through
        // ged_open.
        db_close(dbip);
        reopen();
        plan = &plan_;
        old_ = _ged_editit_set_launcher(fake_editor);
    }
    void TearDown() override {
        _ged_editit_set_launcher(old_);
        plan = nullptr;
        // gedp_ is still null when SetUp stopped early, hence the test.
        if (gedp_) ged_close(gedp_);
        if (!saved_home_.empty()) setenv("HOME", saved_home_.c_str(), 1);
    }
    // Drops the current session and loads the file anew, so whatever a test sees afterwards was
    // read from disk. The editor name is set again because it belongs to the session that was just
    // closed.
    void reopen() {
        if (gedp_) ged_close(gedp_);
        gedp_ = ged_open("db", path_.c_str(), 1);
        ASSERT_NE(gedp_, nullptr);
        // Guards the purpose of the fixture: with another format version the tests would pass
        // through different storage code.
        ASSERT_EQ(db_version(gedp_->dbip), 4);
        std::snprintf(gedp_->ged_editor, sizeof(gedp_->ged_editor), "%s", "true");
    }
    int run(std::vector<const char *> words) { return geocmd_test::run(gedp_, std::move(words)); }
    std::string result() const { return geocmd_test::result_of(gedp_); }

    geocmd_test::ScratchDir dir_;
    std::string saved_home_, path_;
    ged *gedp_ = nullptr;
    EditorPlan plan_;
    ged_editit_launch_func old_ = nullptr;
};

TEST_F(ColorV4, EntriesAreColourRecords) {
    ASSERT_EQ(run({"color", "1", "10", "255", "0", "0"}), GED_OK) << result();
    ASSERT_EQ(run({"color", "20", "30", "0", "0", "9"}), GED_OK) << result();
    EXPECT_EQ(result(), "");
    // prcolor must now rebuild both entries from the file, as the table in memory went away with
    // the old session.
    reopen();
    EXPECT_EQ(run({"prcolor"}), GED_OK);
    EXPECT_EQ(result(), "    1..10       255,   0,   0\n   20..30         0,   0,   9\n");
    plan_.replace = true;
    plan_.replacement = "LOW\tHIGH\tRed\tGreen\tBlue\n5 6 7 8 9\n";
    EXPECT_EQ(run({"color", "-e"}), GED_OK) << result();
    EXPECT_EQ(result(), "");
    // Reopening after the edit shows that the old records were removed from the file too;
    // otherwise 1..10 and 20..30 would return beside 5..6.
    reopen();
    EXPECT_EQ(run({"prcolor"}), GED_OK);
    EXPECT_EQ(result(), "    5..6          7,   8,   9\n");
    // Grouping by id is refused outright on this format, with an error and not an empty list.
    EXPECT_EQ(run({"rmap"}), GED_ERROR);
    EXPECT_EQ(result(), "rmap is not available prior to version 5 of the .g file format\n");
}

}  // namespace
}  // namespace material_test

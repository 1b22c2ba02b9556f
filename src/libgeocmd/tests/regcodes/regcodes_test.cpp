// wcodes and rcodes: region codes written to and read back from a text file.

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "../comb_cmds/comb_cmds_fixture.h"

namespace comb_cmds_test {
namespace {

// Checks the commands that exchange region codes with a text file: wcodes writes a line with id,
// air code, material, los and path for a region, rcodes reads such lines back, and edcodes writes
// them, runs an editor and applies the result. RegCodes builds one region, r1, under the
// combination all and names the file that the tests pass around. EdCodes adds a script in place of
// the editor, which copies the file it gets before changing an id, so a test can see both what was
// offered for editing and what came back.
class RegCodes : public CombCmds {
  protected:
    void SetUp() override {
        CombCmds::SetUp();
        db_.comb("r1", {{"a"}}, true);
        set_codes("r1", 1000, 0, 1, 100);
        db_.comb("all", {{"r1"}, {"b"}});
        file_ = db_.folder().file("f");
    }
    // Void, because ASSERT macros return from the function they stand in; a failure ends this
    // helper and not the test that called it.
    void set_codes(const std::string &name, int64_t id, int64_t air, int64_t mat, int64_t los) {
        struct directory *dp = lookup(name);
        ASSERT_NE(dp, nullptr);
        struct rt_db_internal intern;
        ASSERT_EQ(rt_db_get_internal(&intern, dp, dbip(), nullptr), ID_COMBINATION);
        auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
        comb->region_id = id;
        comb->aircode = air;
        comb->DUVOmater = mat;
        comb->los = los;
        // Writing also releases the unpacked form, so nothing is freed afterwards.
        ASSERT_EQ(rt_db_put_internal(dp, dbip(), &intern, nullptr), 0);
    }
    std::string read_file() const {
        std::ifstream in(file_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The temporary stream is closed at the end of the statement, so the text is written out
    // before a command reads it.
    void write_file(const std::string &text) const { std::ofstream(file_) << text; }
    int64_t region_id(const std::string &name) const {
        int64_t id = -1;
        with_comb(name, [&](const rt_comb_internal &c) { id = c.region_id; });
        return id;
    }
    std::string file_;
};

TEST_F(RegCodes, WcodesWritesOneLinePerRegionWithItsPath) {
    EXPECT_EQ(run({"wcodes", file_.c_str(), "all"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(read_file(), "1000   0   1   100   /all/r1\n");
    // A region named directly; solids are ignored; a missing name is skipped.
    EXPECT_EQ(run({"wcodes", file_.c_str(), "r1", "a", "nosuch"}), GED_OK);
    // One line is left: the file is rewritten and not appended to, and the path now starts at r1.
    EXPECT_EQ(read_file(), "1000   0   1   100   /r1\n");
}

TEST_F(RegCodes, WcodesStopsAtTheFirstRegionAndAtCycles) {
    db_.comb("r2", {{"c"}}, true);
    db_.comb("outer", {{"r2"}}, true);
    set_codes("outer", 1000, 0, 1, 100);
    // loop contains itself, and outer is a region with the region r2 inside. The walk stops at
    // outer, so r2 gets no line.
    db_.comb("loop", {{"loop"}, {"all"}, {"outer"}});
    EXPECT_EQ(run({"wcodes", file_.c_str(), "loop"}), GED_OK);
    EXPECT_EQ(read_file(), "1000   0   1   100   /loop/all/r1\n1000   0   1   100   /loop/outer\n");
}

TEST_F(RegCodes, WcodesRefusals) {
    EXPECT_EQ(run({"wcodes"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: wcodes filename object(s)");
    EXPECT_EQ(run({"wcodes", file_.c_str()}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: wcodes filename object(s)");
    const std::string bad = db_.folder().file("no/such/dir/f");
    EXPECT_EQ(run({"wcodes", bad.c_str(), "all"}), GED_ERROR);
    EXPECT_EQ(result(), "wcodes: Failed to open file - " + bad);
    // A read-only database can be written out.
    dbip()->dbi_read_only = 1;
    EXPECT_EQ(run({"wcodes", file_.c_str(), "all"}), GED_OK);
    dbip()->dbi_read_only = 0;
}

TEST_F(RegCodes, RcodesAppliesChangedLines) {
    write_file("1001   0   1   100   /all/r1\n");
    EXPECT_EQ(run({"rcodes", file_.c_str()}), GED_OK);
    EXPECT_EQ(result(), "NOTE: rcodes file \"" + file_ + "\" applied.  1 region updated.\n");
    EXPECT_EQ(region_id("r1"), 1001);
    db_.comb("r2", {{"c"}}, true);
    // The last part of the path names the region: r1 without a path and r2 below an x that does
    // not exist are both found.
    write_file("7 1 2 3 r1\n8 0 1 100 /x/r2\n");
    EXPECT_EQ(run({"rcodes", file_.c_str()}), GED_OK);
    EXPECT_EQ(result(), "NOTE: rcodes file \"" + file_ + "\" applied.  2 regions updated.\n");
    with_comb("r1", [](const rt_comb_internal &c) {
        EXPECT_EQ(c.region_id, 7);
        EXPECT_EQ(c.aircode, 1);
        EXPECT_EQ(c.DUVOmater, 2);
        EXPECT_EQ(c.los, 3);
    });
    EXPECT_EQ(region_id("r2"), 8);
    // The same values again change nothing.
    EXPECT_EQ(run({"rcodes", file_.c_str()}), GED_OK);
    EXPECT_EQ(result(), "NOTE: 0 regions updated, geometry unchanged.\n");
}

TEST_F(RegCodes, RcodesWarnsAboutLinesThatMatchNoRegion) {
    // The four lines name a missing object, name a primitive, lack one number, and are empty. The
    // last two are passed over without a warning, and r1 keeps its id.
    write_file("5 0 1 100 /all/nosuch\n5 0 1 100 /all/a\n5 0 1 /all/r1\n\n");
    EXPECT_EQ(run({"rcodes", file_.c_str()}), GED_OK);
    EXPECT_EQ(result(), file_ + ": Warning - nosuch not found in database.\n" + file_ +
                            ": Warning - a not a region\n"
                            "WARNING: rcodes file \"" + file_ +
                            "\" contained no matching lines.  Geometry unchanged.\n");
    EXPECT_EQ(region_id("r1"), 1000);
}

TEST_F(RegCodes, RcodesRefusals) {
    EXPECT_EQ(run({"rcodes"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: rcodes filename");
    EXPECT_EQ(run({"rcodes", "x", "y"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: rcodes filename");
    const std::string missing = db_.folder().file("missing");
    EXPECT_EQ(run({"rcodes", missing.c_str()}), GED_ERROR);
    EXPECT_EQ(result(), "rcodes: Failed to read file - " + missing);
    write_file("1001 0 1 100 /all/r1\n");
    dbip()->dbi_read_only = 1;
    EXPECT_EQ(run({"rcodes", file_.c_str()}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    dbip()->dbi_read_only = 0;
    EXPECT_EQ(region_id("r1"), 1000);
}

}  // namespace
}  // namespace comb_cmds_test

namespace comb_cmds_test {
namespace {

// edcodes with an editor stand-in that keeps a copy of what it was given and applies a fixed
// edit.
class EdCodes : public RegCodes {
  protected:
    void SetUp() override {
        RegCodes::SetUp();
        seen_ = db_.folder().file("seen");
        script_ = db_.folder().file("editor.sh");
        // The pattern needs 1000 at the start of a line and a blank after it, so an id such as
        // 10005 and the other columns stay as they are.
        std::ofstream(script_) << "#!/bin/sh\ncp \"$1\" " << seen_ << "\nsed -i 's/^1000 /1001 /' \"$1\"\n";
        ASSERT_EQ(chmod(script_.c_str(), 0755), 0);
        std::snprintf(gedp()->ged_editor, sizeof(gedp()->ged_editor), "%s", script_.c_str());
    }
    // An empty string means that the fixture's editor script was not run, since a missing file
    // reads as empty.
    std::string seen() const {
        std::ifstream in(seen_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string seen_, script_;
};

TEST_F(EdCodes, EditedCodesAreApplied) {
    EXPECT_EQ(run({"edcodes", "all"}), GED_OK);
    EXPECT_EQ(seen(), "1000   0   1   100   /all/r1\n");
    EXPECT_EQ(region_id("r1"), 1001);
    EXPECT_NE(result().find("1 region updated."), std::string::npos) << result();
}

TEST_F(EdCodes, SortsByIdOrByPathBeforeEditing) {
    db_.comb("r0", {{"c"}}, true);
    set_codes("r0", 5, 0, 1, 100);
    db_.comb("top", {{"all"}, {"r0"}});
    // Ids are compared as numbers: 5 comes before 1000, though as text it would follow.
    EXPECT_EQ(run({"edcodes", "-i", "top"}), GED_OK);
    EXPECT_EQ(seen(), "5      0   1   100   /top/r0\n1000   0   1   100   /top/all/r1\n");
    set_codes("r0", 2000, 0, 1, 100);
    EXPECT_EQ(run({"edcodes", "-r", "top"}), GED_OK);
    // r1 shows 1001 because the edit of the previous run was applied to it. By path, /top/all
    // sorts before /top/r0.
    EXPECT_EQ(seen(), "1001   0   1   100   /top/all/r1\n2000   0   1   100   /top/r0\n");
}

TEST_F(EdCodes, TheEditorNamedWithEIsTheOneThatRuns) {
    const std::string other = db_.folder().file("other.sh");
    // This script keeps no copy, so seen() stays empty unless the fixture's editor ran too.
    std::ofstream(other) << "#!/bin/sh\nsed -i 's/^1000 /1234 /' \"$1\"\n";
    ASSERT_EQ(chmod(other.c_str(), 0755), 0);
    // The option's value holds three words, with the editor last.
    const std::string edit = "(null) (null) " + other;
    EXPECT_EQ(run({"edcodes", "-E", edit.c_str(), "all"}), GED_OK) << result();
    EXPECT_EQ(region_id("r1"), 1234);
    EXPECT_EQ(seen(), "");
}

TEST_F(EdCodes, ListingAndRefusals) {
    EXPECT_EQ(run({"edcodes", "-n", "all"}), GED_OK);
    EXPECT_EQ(result(), " r1");
    db_.comb("loop", {{"all"}, {"loop"}});
    EXPECT_EQ(run({"edcodes", "-n", "loop"}), GED_ERROR);
    // r1 is listed before the walk runs into the loop, so the reply holds both the name and the
    // error.
    EXPECT_EQ(result(), " r1edcodes: nesting is too deep\n");
    EXPECT_EQ(run({"edcodes", "-i", "-r", "all"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: edcodes [-i|-n|-r|-E editor] object(s)");
    EXPECT_EQ(run({"edcodes"}), GED_HELP);
    EXPECT_EQ(seen(), "");
    EXPECT_EQ(region_id("r1"), 1000);
}

}  // namespace
}  // namespace comb_cmds_test

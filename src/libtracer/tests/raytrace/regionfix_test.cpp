// Region-id rules applied to an instance's regions.

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/raytrace.h>
#include <unistd.h>

#include <string>

#include "../../../libzu/tests/log_capture.h"

namespace {

// An instance over a database named <dir>/tank.g with three wheel regions (instances 0, 1, 2,
// id 100) and a hull region (id 7); rules are written to a temporary file.
class RegionFixTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/regionfix_XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the template must be a writable array
        // and not a pointer to a literal.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        reset();
    }
    // Puts the instance and its regions back to their first state.
    void reset() {
        // Assigned before its pointer is stored below: dbi_filename borrows the buffer of dbname_
        // and is valid only until that string changes.
        dbname_ = dir_ + "/tank.g";
        memset(&dbi_, 0, sizeof(dbi_));
        dbi_.dbi_filename = const_cast<char *>(dbname_.c_str());
        // Zeroing also leaves rti_region_fix_file null, which makes rt_regionfix derive the file
        // name from the database name.
        memset(&rti_, 0, sizeof(rti_));
        rti_.magic = RTI_MAGIC;
        rti_.rti_db = &dbi_;
        ZU_LIST_INIT(&rti_.rti_regions);
        const char *names[4] = {"/tank/wheel.c/w.r", "/tank/wheel.c/w.r", "/tank/wheel.c/w.r",
                                "/tank/hull.r"};
        const int ids[4] = {100, 100, 100, 7};
        const long inst[4] = {0, 1, 2, 0};
        for (int i = 0; i < 4; i++) {
            memset(&reg_[i], 0, sizeof(reg_[i]));
            reg_[i].l.magic = RT_REGION_MAGIC;
            reg_[i].reg_name = names[i];
            reg_[i].reg_regionid = ids[i];
            reg_[i].reg_instnum = inst[i];
            zu_list_insert(&rti_.rti_regions, &reg_[i].l);
        }
    }
    // The files go first, since rmdir removes only an empty directory. A path written several
    // times is listed several times, and the extra unlink calls just fail.
    void TearDown() override {
        for (const std::string &f : files_) unlink(f.c_str());
        rmdir(dir_.c_str());
    }
    // An existing file of the same name is truncated, so successive cases can reuse "rules"
    // without seeing older text. The path is remembered for TearDown.
    std::string write(const std::string &name, const std::string &text) {
        std::string path = dir_ + "/" + name;
        FILE *fp = fopen(path.c_str(), "wb");
        fwrite(text.data(), 1, text.size(), fp);
        fclose(fp);
        files_.push_back(path);
        return path;
    }
    std::vector<int> ids() const {
        std::vector<int> v;
        for (const region &r : reg_) v.push_back(r.reg_regionid);
        return v;
    }

    std::string dir_, dbname_;
    std::vector<std::string> files_;
    db_i dbi_;
    rt_i rti_;
    region reg_[4];
};

TEST_F(RegionFixTest, ReplacementsRewriteMatchingRegions) {
    struct Case {
        const char *name;
        const char *rules;
        std::vector<int> want;
    };
    // A rule is a pattern, a TAB, an action and a semicolon. The pattern may match anywhere in the
    // region's path unless anchored. With +uses the three wheels become 100 + 0, 100 + 1 and 100 +
    // 2. A later rule works on the ids left by earlier ones, so +10 then turns 102 into 112.
    const Case cases[] = {
        {"+uses adds the instance number", "wheel\t+uses;", {100, 101, 102, 7}},
        {"+N adds a constant", "hull\t+5;", {100, 100, 100, 12}},
        {"a plain number replaces the id", "w\\.r\t 42;", {42, 42, 42, 7}},
        {"trailing text after the number is ignored", "hull\t33abc;", {100, 100, 100, 33}},
        {"anchored pattern", "^/tank/hull\t8;", {100, 100, 100, 8}},
        {"rules apply in order", "wheel\t+uses;\nwheel\t+10;", {110, 111, 112, 7}},
        {"comments are skipped", "# nothing here\nhull\t9;", {100, 100, 100, 9}},
        {"no region matches", "turret\t1;", {100, 100, 100, 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Ids are rewritten in place, so each case has to start again from 100, 100, 100, 7.
        reset();
        // The instance only points at this string's characters, so the string has to stay alive
        // and unchanged until rt_regionfix returns.
        std::string keep = write("rules", c.rules);
        rti_.rti_region_fix_file = keep.data();
        LogCapture log;
        rt_regionfix(&rti_);
        EXPECT_EQ(ids(), c.want);
        // The message is expected in every case, including the one where no region matches, so it
        // reports that the file is used and not that an id changed.
        EXPECT_NE(log.text().find("libtracer/rt_regionfix(" + keep +
                                  "):  Modifying instanced region-ids.\n"),
                  std::string::npos);
    }
}

TEST_F(RegionFixTest, FaultyRulesAreReportedAndSkipped) {
    struct Case {
        const char *name;
        const char *rules;
        std::string message;  // %s stands for the file name
        std::vector<int> want;
    };
    // A faulty rule costs only itself: in the first two cases the rule after it still applies. For
    // the bad pattern only the start of the message is compared, because the rest is the regex
    // library's own text. An id of 0 draws a warning but is stored, so the hull goes from 7 to 0.
    const Case cases[] = {
        {"missing TAB", "hull 5;\nwheel\t+uses;", "%s: missing TAB on line 1:\nhull 5\n",
         {100, 101, 102, 7}},
        {"bad pattern", "w[1\t5;\nhull\t6;", "%s: line 1, regcomp error '", {100, 100, 100, 6}},
        {"new id 0 warns and applies", "hull\t0;", "%s, line 1 Warning:  new id = 0\n",
         {100, 100, 100, 0}},
        {"non-number reads as 0", "hull\tabc;", "%s, line 1 Warning:  new id = 0\n",
         {100, 100, 100, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        std::string path = write("rules", c.rules);
        rti_.rti_region_fix_file = path.data();
        LogCapture log;
        rt_regionfix(&rti_);
        EXPECT_EQ(ids(), c.want);
        std::string msg = c.message;
        // Each message holds exactly one %s, which is replaced by the path because the temporary
        // directory has a new name on every run.
        msg.replace(msg.find("%s"), 2, path);
        EXPECT_NE(log.text().find(msg), std::string::npos) << log.text();
    }
}

TEST_F(RegionFixTest, DefaultFileNameComesFromTheDatabase) {
    struct Case {
        const char *name;
        const char *dbfile;
        const char *rulefile;
    };
    const Case cases[] = {
        {"extension replaced", "tank.g", "tank.regexp"},
        {"only the last extension", "a.b.c", "a.b.regexp"},
        {"no extension", "tank", "tank.regexp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        dbname_ = dir_ + "/" + c.dbfile;
        // The assignment above may have moved the string's buffer, so the pointer set by reset has
        // to be taken again.
        dbi_.dbi_filename = dbname_.data();
        std::string path = write(c.rulefile, "hull\t55;");
        LogCapture log;
        rt_regionfix(&rti_);
        EXPECT_EQ(reg_[3].reg_regionid, 55);
        EXPECT_NE(log.text().find("rt_regionfix(" + path + ")"), std::string::npos);
        // Removed at once so that the next case can find only the rule file it wrote itself.
        unlink(path.c_str());
    }
}

TEST_F(RegionFixTest, MissingFileIsReportedOnlyWhenNamed) {
    {
        // The inner block ends this capture before the second one starts. With no file named, a
        // missing default file is normal and nothing is logged.
        LogCapture log;
        rt_regionfix(&rti_);  // no tank.regexp beside the database
        EXPECT_EQ(log.text(), "");
    }
    std::string missing = dir_ + "/absent.regexp";
    rti_.rti_region_fix_file = missing.data();
    LogCapture log;
    rt_regionfix(&rti_);
    EXPECT_EQ(log.text(), "unable to open REGEXP file: " + missing + "\n");
    // Neither call found any rules, so the ids are still those set by reset.
    EXPECT_EQ(ids(), (std::vector<int>{100, 100, 100, 7}));
}

TEST_F(RegionFixTest, InstanceDebugBitTracesMatchesAndChanges) {
    std::string keep = write("rules", "hull\t+1;");
    rti_.rti_region_fix_file = keep.data();
    // rt_debug is global, so its value is saved here and put back right after the call, before any
    // check, to keep the extra output out of other tests.
    unsigned saved = rt_debug;
    rt_debug |= RT_DEBUG_INSTANCE;
    LogCapture log;
    rt_regionfix(&rti_);
    rt_debug = saved;
    // The trace compares the pattern with each region by name, using != for a miss and == for a
    // match. Only the match is followed by a change line, here 7 + 1 = 8.
    EXPECT_NE(log.text().find("'hull' != '/tank/wheel.c/w.r'\n"), std::string::npos);
    EXPECT_NE(log.text().find("'hull' == '/tank/hull.r'\n"), std::string::npos);
    EXPECT_NE(log.text().find("/tank/hull.r instance 0:  region id changed from 7 to 8\n"),
              std::string::npos);
}

}  // namespace

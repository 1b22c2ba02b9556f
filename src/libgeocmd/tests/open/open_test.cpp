// open, close, sync, tol and quit.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zu/malloc.h>
#include <zu/process.h>
#include <zv/view.h>

#include "geocmd_fixture.h"

using namespace geocmd_test;

namespace {

// Exercises opening, closing, syncing and quitting on a fresh command context, then the tolerance
// settings of an open database. OpenCmd starts with no database, so each of its tests sees the
// closed state first or opens a file in its scratch directory. A successful open replaces the
// current database, while a failed one leaves it in place. TolCmd begins with a database already
// open and compares what tol prints with the values held in the database's writer structure.
class OpenCmd : public ::testing::Test {
protected:
    void SetUp() override { gedp_ = ged_create(); }
    // TearDown runs before the members are destroyed, so the context is closed while dir_ still
    // exists.
    void TearDown() override { ged_close(gedp_); }
    ScratchDir dir_;
    ged *gedp_ = nullptr;
};

}  // namespace

TEST_F(OpenCmd, NoArgumentReportsTheOpenFile) {
    EXPECT_EQ(run(gedp_, {"open"}), GED_OK);
    EXPECT_EQ(result_of(gedp_), "No database currently open.");
    std::string path = dir_.file("a.g");
    ASSERT_EQ(run(gedp_, {"opendb", path.c_str()}), GED_OK);
    // With no file name, reopen acts like open and reports the current path.
    EXPECT_EQ(run(gedp_, {"reopen"}), GED_OK);
    EXPECT_EQ(result_of(gedp_), path);
}

TEST_F(OpenCmd, ReopenTakesNoFileName) {
    EXPECT_EQ(run(gedp_, {"reopen", "x.g"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "reopen filename");
}

TEST_F(OpenCmd, MissingFileIsCreatedAndReplacesTheOpenDatabase) {
    std::string first = dir_.file("first.g"), second = dir_.file("second.g");
    for (const char *opt : {"", "-o", "-c"}) {
        SCOPED_TRACE(opt);
        // The option becomes part of the name, giving three different paths, so each pass starts
        // with a file that doesn't exist yet.
        std::string path = dir_.file(std::string("made") + opt + ".g");
        std::vector<const char *> words = {"open"};
        // An empty entry stands for no option; pushing it would hand the command an extra word.
        if (*opt) words.push_back(opt);
        words.push_back(path.c_str());
        EXPECT_EQ(run(gedp_, words), GED_OK);
        ASSERT_NE(gedp_->dbip, nullptr);
        EXPECT_EQ(db_version(gedp_->dbip), 5);
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    // These factors belong to the database about to be replaced. After the open the view must
    // match the new database's factors, not 25.4.
    gedp_->dbip->dbi_local2base = 25.4;
    gedp_->dbip->dbi_base2local = 1 / 25.4;
    ASSERT_EQ(run(gedp_, {"open", first.c_str()}), GED_OK);
    EXPECT_EQ(std::string(gedp_->dbip->dbi_filename), first);
    EXPECT_DOUBLE_EQ(gedp_->ged_current_view->gv_local2base, gedp_->dbip->dbi_local2base);
    EXPECT_DOUBLE_EQ(gedp_->ged_current_view->gv_base2local, gedp_->dbip->dbi_base2local);
    // The previous database was closed through closedb, which reported it.
    ASSERT_EQ(run(gedp_, {"open", second.c_str()}), GED_OK);
    EXPECT_EQ(result_of(gedp_), "closed " + first);
}

TEST_F(OpenCmd, UsageAndOptions) {
    // Asking open for help returns GED_ERROR, not GED_HELP.
    EXPECT_EQ(run(gedp_, {"open", "-h"}), GED_ERROR);
    std::string r = result_of(gedp_);
    EXPECT_EQ(r.rfind("open [options] [filename]\nOptions:\n", 0), 0u) << r;
    EXPECT_NE(r.find("Print help."), std::string::npos);
    EXPECT_EQ(run(gedp_, {"open", "a.g", "b.g"}), GED_ERROR);
    // Too many names are refused before either file is opened.
    EXPECT_EQ(gedp_->dbip, nullptr);
}

TEST_F(OpenCmd, FlipOnAV5FileWarnsAndOpens) {
    std::string path = dir_.file("v5.g");
    // The file doesn't exist, so open creates it in version 5 and the v4 option has nothing to act
    // on; it still opens for writing.
    EXPECT_EQ(run(gedp_, {"open", "-f", path.c_str()}), GED_OK);
    EXPECT_EQ(result_of(gedp_),
              "WARNING: [" + path + "] is not a v4 database.  The -f option will be ignored.\n");
    ASSERT_NE(gedp_->dbip, nullptr);
    EXPECT_EQ(gedp_->dbip->dbi_read_only, 0);
}

TEST_F(OpenCmd, FailureKeepsTheOpenDatabaseAndRunsThePostCallback) {
    std::string good = dir_.file("good.g");
    ASSERT_EQ(run(gedp_, {"open", good.c_str()}), GED_OK);
    db_i *kept = gedp_->dbip;
    // A lambda without captures can be passed as a plain function pointer but can reach only
    // static data. The string outlives the test, hence the clear before use.
    static std::string seen;
    seen.clear();
    // Registered after the successful open, so seen records the failing one alone.
    ged_clbk_set(gedp_, "opendb", 1,
                 [](int argc, const char *argv[], ged *, void *) {
                     // The count and first word tell the two calls apart: the direct one passes
                     // just the path, the executor's passes the two command words.
                     seen += std::to_string(argc) + ":" + argv[0] + ";";
                     return 0;
                 },
                 nullptr);
    // The parent folders don't exist, so the file can be neither opened nor created.
    std::string bad = dir_.file("no/such/folder.g");
    LogCapture log;
    EXPECT_EQ(run(gedp_, {"open", bad.c_str()}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "ged_opendb_core: failed to open " + bad + "\n");
    EXPECT_EQ(gedp_->dbip, kept);
    // Called once directly by the command and once more by the executor after it.
    EXPECT_EQ(seen, "1:" + bad + ";2:open;");
}

TEST_F(OpenCmd, CloseDetachesAndEndsChildren) {
    // Closing with nothing open succeeds and must leave earlier result text alone.
    zu_vls_strcpy(gedp_->ged_result, "untouched");
    EXPECT_EQ(run(gedp_, {"close"}), GED_OK);
    EXPECT_EQ(result_of(gedp_), "untouched");

    std::string path = dir_.file("c.g");
    ASSERT_EQ(run(gedp_, {"open", path.c_str()}), GED_OK);
    std::vector<int> pids;
    // Registers two running children by hand, as records in the context's subprocess table, for
    // closedb to end.
    for (int k = 0; k < 2; k++) {
        auto *rrp = static_cast<ged_subprocess *>(zu_calloc(1, sizeof(ged_subprocess), "test"));
        rrp->magic = GED_SUBPROCESS_MAGIC;
        rrp->context = gedp_;
        // Thirty seconds is far longer than the test takes, so a child found dead was ended by the
        // close and did not finish by itself.
        const char *av[] = {"sleep", "30", nullptr};
        zu_process_create(&rrp->process, av, 0);
        // The process ids are kept apart because closedb empties the table that leads to the
        // records.
        pids.push_back(zu_process_pid(rrp->process));
        zu_ptbl_ins(&gedp_->ged_subprocesses, rrp);
    }
    LogCapture log;
    EXPECT_EQ(run(gedp_, {"closedb"}), GED_OK);
    EXPECT_EQ(result_of(gedp_), "closed " + path);
    EXPECT_EQ(gedp_->dbip, nullptr);
    EXPECT_EQ(gedp_->ged_subprocesses.count, 0);
    for (int pid : pids) EXPECT_FALSE(zu_pid_alive(pid)) << pid;
}

TEST_F(OpenCmd, QuitAsksTheHostToEnd) {
    for (const char *name : {"quit", "q", "exit"}) {
        SCOPED_TRACE(name);
        // The command returns a code and doesn't end the process, so all three names can be run in
        // one test.
        EXPECT_EQ(run(gedp_, {name}), GED_EXIT);
        EXPECT_EQ(result_of(gedp_), "");
    }
}

TEST_F(OpenCmd, SyncChecks) {
    EXPECT_EQ(run(gedp_, {"sync"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "A database is not open!");
    std::string path = dir_.file("s.g");
    ASSERT_EQ(run(gedp_, {"open", path.c_str()}), GED_OK);
    EXPECT_EQ(run(gedp_, {"sync"}), GED_OK);
    // The extra word is refused with the usage text while a writable database is open.
    EXPECT_EQ(run(gedp_, {"sync", "extra"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "Usage: sync");
    gedp_->dbip->dbi_read_only = 1;
    EXPECT_EQ(run(gedp_, {"sync"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "Sorry, this database is READ-ONLY.");
    gedp_->dbip->dbi_read_only = 0;
}

namespace {

class TolCmd : public GedWithDb {
protected:
    // Gives the structure the command itself works on: tests set fields through it and tol reports
    // them, and values set by tol are read back here.
    rt_wdb *wdb() { return wdb_dbopen(gedp_->dbip, RT_WDB_TYPE_DB_DEFAULT); }
};

}  // namespace

TEST_F(TolCmd, SettingPairs) {
    struct Case {
        const char *name;
        std::vector<const char *> words;
        int ret;
        const char *result;
    };
    // The cases run in order on one database and their effects add up. The rel of 0.5 is stored
    // before norm 100 fails, while the odd count is refused before its first pair: abs stays at
    // the clamped 0.0005, not 1.
    const Case cases[] = {
        {"abs below dist is clamped", {"tol", "abs", "0.0001"}, GED_OK,
         "absolute tolerance cannot be less than distance tolerance, clamped to 0.000500\n"},
        {"rel of one is refused", {"tol", "rel", "1"}, GED_ERROR,
         "relative tolerance must be between 0 and 1, not changed\n"},
        {"norm above 90 stops after rel", {"tol", "rel", "0.5", "norm", "100"}, GED_ERROR,
         "Normal tolerance must be less than 90.0 degrees\n"},
        {"negative is clamped", {"tol", "lmin", "-3"}, GED_OK,
         "negative tolerance clamped to 0.0\n"},
        {"bad number", {"tol", "abs", "x"}, GED_ERROR, "bad tolerance - x"},
        {"perp above one", {"tol", "perp", "2"}, GED_ERROR,
         "Calculational perpendicular tolerance must be from 0 to 1\n"},
        {"unknown type", {"tol", "size", "2"}, GED_ERROR, "unrecognized tolerance type - size"},
        {"odd count", {"tol", "abs", "1", "rel"}, GED_ERROR,
         "Usage: tol ([abs|rel|norm|dist|perp] [tolerance]) ..."},
        {"unknown single type", {"tol", "size"}, GED_ERROR, "unrecognized tolerance type - size"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(gedp_, c.words), c.ret);
        EXPECT_EQ(result_of(gedp_), c.result);
    }
    EXPECT_DOUBLE_EQ(wdb()->wdb_ttol.abs, 0.0005);
    EXPECT_DOUBLE_EQ(wdb()->wdb_ttol.rel, 0.5);
    EXPECT_DOUBLE_EQ(wdb()->wdb_ttol.lmin, 0.0);
}

TEST_F(TolCmd, ReadsBackWhatItStores) {
    // norm is given in degrees but kept and printed in radians: 10 degrees is 0.174533.
    ASSERT_EQ(run(gedp_, {"tol", "norm", "10", "dist", "0.25", "perp", "0.1", "absmax", "3"}),
              GED_OK);
    struct Case {
        const char *type;
        const char *result;
    };
    // norm, dist and perp print a bare value, while absmax and relmin print a labelled line.
    const Case cases[] = {
        {"norm", "0.174533"}, {"dist", "0.25"}, {"perp", "0.1"},
        {"absmax", "\tabsmax 3\n"}, {"relmin", "\trelmin None\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(run(gedp_, {"tol", c.type}), GED_OK);
        EXPECT_EQ(result_of(gedp_), c.result);
    }
    // Setting dist and perp also updates the values derived from them: 0.25 squared is 0.0625, and
    // para is 1 - 0.1 = 0.9.
    EXPECT_DOUBLE_EQ(wdb()->wdb_tol.dist_sq, 0.0625);
    EXPECT_DOUBLE_EQ(wdb()->wdb_tol.para, 0.9);
    // Zero means that no tolerance is set, and is printed as "None".
    wdb()->wdb_ttol.abs = 0;
    EXPECT_EQ(run(gedp_, {"tol", "abs"}), GED_OK);
    EXPECT_EQ(result_of(gedp_), "None");
}

TEST_F(TolCmd, FullReport) {
    rt_wdb *w = wdb();
    // The fields in the report are set here, so the expected text doesn't hang on defaults.
    w->wdb_ttol.abs = 0;
    w->wdb_ttol.rel = 0.01;
    w->wdb_ttol.norm = 0;
    w->wdb_ttol.absmax = w->wdb_ttol.absmin = w->wdb_ttol.relmax = 0;
    w->wdb_ttol.relmin = w->wdb_ttol.lmax = w->wdb_ttol.lmin = 0;
    w->wdb_tol.dist = 0.0005;
    w->wdb_tol.perp = 1e-6;
    // Set through the command, which converts to radians; the report turns it back into 30.5
    // degrees, or 30 degrees 30 minutes.
    ASSERT_EQ(run(gedp_, {"tol", "norm", "30.5"}), GED_OK);
    ASSERT_EQ(run(gedp_, {"tol"}), GED_OK);
    EXPECT_EQ(result_of(gedp_),
              "Current tolerance settings are:\n"
              "Tessellation tolerances:\n"
              "\tabs None\n"
              "\trel 0.01 (1%)\n"
              "\tnorm 30.5 degrees (30 deg 30 min 0 sec)\n"
              "Calculational tolerances:\n"
              "\tdistance = 0.0005 mm\n"
              "\tperpendicularity = 1e-06 (cosine of 89.9999 degrees)\n"
              "BRep specific tessellation tolerances:\n"
              "\tabsmax None\n\tabsmin None\n\trelmax None\n\trelmin None\n"
              "\tlmax None\n\tlmin None\n");
}

// Uses a context of its own, because TolCmd comes with a database open.
TEST(TolNoDatabase, Message) {
    ged *gedp = ged_create();
    EXPECT_EQ(run(gedp, {"tol"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp), "A database is not open!");
    ged_destroy(gedp);
}

// garbage_collect.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <geocmd/display_list.h>

#include "dbcmds_fixture.h"
#include "../view_state/view_state_fixture.h"

namespace dbcmds_test {
namespace {

// Reads raw bytes with no newline translation. A file that cannot be opened gives an empty string,
// just as an empty file does, so comparing against known contents also shows that the file is
// there.
std::string bytes_of(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives -1 when stat fails, so a missing file differs from an empty one. The wide signed type
// keeps the later subtraction exact and fits the %lld format.
long long size_of(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Records the argument vectors of a command.
int record_clbk(int argc, const char *argv[], struct ged *, void *data) {
    // The data pointer must be the address of a vector that outlives the context's use of the
    // callback. Each call adds one entry, built as strings from argv to argv + argc, so the words
    // stay readable after the command has let go of its argument array.
    auto *seen = static_cast<std::vector<std::vector<std::string>> *>(data);
    seen->emplace_back(argv, argv + argc);
    return 0;
}

// Stands in for zap, which is not built here: the display list is emptied while the database
// is still open.
int zap_clbk(int, const char *[], struct ged *gedp, void *) {
    // The list is circular with a head node, and it is empty when the head's forward link points
    // back at the head. The loop ends only because each erase takes away the first entry.
    struct zu_list *head = ged_dl(gedp);
    while (head && head->forw != head) {
        // The path is copied out first because the erase call works on the very entry that holds
        // this text.
        const std::string p = zu_vls_cstr(&reinterpret_cast<struct display_list *>(head->forw)->dl_pathname);
        dl_erasePathFromDisplay(gedp, p.c_str(), 0);
    }
    return 0;
}

// Holds 200 boxes, of which kill_most() removes 150, enough to push the saving past the 50% at
// which the warning appears. The combination refers to box0 and box1, which survive. Callbacks
// belong to one context, so a test that calls open() again has to register again the ones it
// needs.
class GarbageCollect : public DbCmds {
  protected:
    void SetUp() override {
        db_path_ = dir_.file("test.g");
        // Has to come before the callbacks are set, because rewrite() opens the context they are
        // attached to.
        rewrite(db_path_, [](DbFile &f) {
            for (int k = 0; k < 200; ++k) f.box("box" + std::to_string(k));
            f.comb("top", {"box0", "box1"});
        });
        ASSERT_EQ(ged_clbk_set(gedp_, "zap", -1, zap_clbk, nullptr), GED_OK);
        ASSERT_EQ(ged_clbk_set(gedp_, "draw", -1, record_clbk, &drawn_), GED_OK);
        pid_ = std::to_string(getpid());
        // The expected file names put the process id in front and keep the database's own base
        // name at the end. With process id 4711 they are 4711_gc_backup_test.g and 4711_gc_test.g,
        // both in the scratch folder beside the database.
        backup_ = dir_.file(pid_ + "_gc_backup_test.g");
        working_ = dir_.file(pid_ + "_gc_test.g");
    }
    // Kills box50 .. box199.
    void kill_most() {
        // Leaves box0 to box49, so the members of the combination and the separately drawn box7
        // remain. Each kill has to succeed, otherwise the size checks would measure something
        // else.
        for (int k = 50; k < 200; ++k) {
            const std::string n = "box" + std::to_string(k);
            ASSERT_EQ(run({"kill", n.c_str()}), GED_OK) << n;
        }
    }
    std::string db_path_, pid_, backup_, working_;
    // Filled through the pointer given to record_clbk. TearDown closes the context before this
    // member is destroyed, so the pointer stays good for as long as the context exists.
    std::vector<std::vector<std::string>> drawn_;
};

TEST_F(GarbageCollect, UsageAndHelp) {
    // A stray word gives an error with the one-line usage, with or without the confirm option. No
    // words at all gives the long help with GED_HELP, and --help gives the same text with GED_OK.
    EXPECT_EQ(run({"garbage_collect", "x"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: garbage_collect [-c|--confirm] [-h|--help]");
    EXPECT_EQ(run({"garbage_collect", "-c", "x"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: garbage_collect [-c|--confirm] [-h|--help]");
    EXPECT_EQ(run({"garbage_collect"}), GED_HELP);
    const std::string help = result();
    // rfind with position 0 looks at the start of the string only, so this is a prefix check: the
    // help has to begin with the usage line, a blank line and the description.
    EXPECT_EQ(help.rfind("Usage: garbage_collect [-c|--confirm] [-h|--help]\n\ngarbage_collect "
                         "reclaims",
                         0),
              0u);
    EXPECT_NE(help.find("YOUR GEOMETRY FILE BEFORE RUNNING 'garbage_collect'.\n"), std::string::npos);
    EXPECT_EQ(run({"garbage_collect", "--help"}), GED_OK);
    EXPECT_EQ(result(), help);

    // Setting the flag on the open database makes the refusal independent of file permissions. It
    // is cleared again before the context is replaced.
    gedp_->dbip->dbi_read_only = 1;
    EXPECT_EQ(run({"garbage_collect", "-c"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    gedp_->dbip->dbi_read_only = 0;

    // This replaces the context, so the callbacks from SetUp are gone. None is needed here, since
    // the command is expected to refuse the format before it does any work.
    open_new(4, "old4.g");
    EXPECT_EQ(run({"garbage_collect", "-c"}), GED_ERROR);
    EXPECT_EQ(result(), "garbage_collect requires a v5 database\n");
}

TEST_F(GarbageCollect, CompactsKeepsBackupAndRedraws) {
    kill_most();
    // The mode grants the group read access, while the backup is later required to grant group and
    // others nothing, so the two checks cannot be met by giving both files the same mode.
    chmod(db_path_.c_str(), 0640);
    // Closed first, so that the bytes read next are the finished file and can be compared with the
    // backup.
    run({"closedb"});
    const std::string old_bytes = bytes_of(db_path_);
    open(db_path_);
    // open() made a new context without callbacks, so zap and draw are registered once more before
    // the command runs.
    ASSERT_EQ(ged_clbk_set(gedp_, "zap", -1, zap_clbk, nullptr), GED_OK);
    ASSERT_EQ(ged_clbk_set(gedp_, "draw", -1, record_clbk, &drawn_), GED_OK);
    // These two paths are what the command must draw again. Their order on the list is the order
    // expected in drawn_ at the end.
    ASSERT_NE(dl_addToDisplay(ged_dl(gedp_), dbip(), "top/box0"), nullptr);
    ASSERT_NE(dl_addToDisplay(ged_dl(gedp_), dbip(), "box7"), nullptr);

    EXPECT_EQ(run({"garbage_collect", "-c"}), GED_OK);
    const long long o = static_cast<long long>(old_bytes.size());
    const long long n = size_of(db_path_);
    // The message built below assumes a smaller file. Without this stop, an unchanged size would
    // show up as a confusing text mismatch.
    ASSERT_LT(n, o);
    char head[128];
    // The percentage is the saved share of the old size. An old size of 1000 and a new size of 300
    // would give "Reduced by 700 bytes (70% savings)", as %g drops trailing zeros.
    std::snprintf(head, sizeof(head), "Reduced by %lld bytes (%g%% savings)\n", o - n,
                  100.0 * static_cast<double>(o - n) / static_cast<double>(o));
    EXPECT_EQ(result(), std::string(head) +
                            "WARNING: Database size decreased substantially (more than 50%)\n"
                            "Recommend verifying contents of " + db_path_ + " by comparing with " +
                            backup_ +
                            " manually via gdiff. If a deeper, low level inspection is required "
                            "the 'trosk' tool is recommended.\n");

    // The backup holds the old bytes; the working file is gone; permissions carried over.
    EXPECT_EQ(bytes_of(backup_), old_bytes);
    EXPECT_FALSE(std::filesystem::exists(working_));
    struct stat st;
    ASSERT_EQ(stat(db_path_.c_str(), &st), 0);
    // The mask strips the file type bits from st_mode and leaves the permission bits, which must
    // equal the mode set before the run.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    struct stat bst;
    ASSERT_EQ(stat(backup_.c_str(), &bst), 0);
    // Only the bits of group and others are looked at, so the owner's permissions on the backup
    // are left open.
    EXPECT_EQ(bst.st_mode & 077, 0u);

    // The compacted database is open under its own name with every surviving object.
    ASSERT_NE(gedp_->dbip, nullptr);
    EXPECT_EQ(std::string(gedp_->dbip->dbi_filename), db_path_);
    EXPECT_TRUE(exists("box49"));
    EXPECT_FALSE(exists("box50"));
    EXPECT_EQ(members("top"), (std::vector<std::string>{"box0", "box1"}));
    // One draw call per path, each with -R, in list order. Comparing the whole vector also rules
    // out additional draws.
    EXPECT_EQ(drawn_, (std::vector<std::vector<std::string>>{{"draw", "-R", "top/box0"},
                                                              {"draw", "-R", "box7"}}));
}

TEST_F(GarbageCollect, NothingDeletedDropsTheBackup) {
    EXPECT_EQ(run({"garbage_collect", "-c"}), GED_OK);
    const std::string r = result();
    // Rewriting may leave the size alone or shave off some bytes even when nothing was killed, so
    // both texts are accepted. The warning must be absent either way.
    EXPECT_TRUE(r == "Database size did NOT change.\n" || r.rfind("Reduced by ", 0) == 0) << r;
    EXPECT_EQ(r.find("WARNING"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(backup_));
    EXPECT_FALSE(std::filesystem::exists(working_));
    EXPECT_TRUE(exists("box199"));
    // Nothing was put on the display list, so there is no path to draw again.
    EXPECT_TRUE(drawn_.empty());
}

TEST_F(GarbageCollect, FilesInTheWayStopBeforeAnyChange) {
    kill_most();
    run({"closedb"});
    const std::string old_bytes = bytes_of(db_path_);
    open(db_path_);
    struct Case {
        const char *name;
        std::string in_way;
        bool directory;
    };
    // The paths come from members that SetUp fills in, so the table is built inside the test and
    // not as static data.
    const Case cases[] = {
        {"leftover backup", backup_, false},
        {"backup name is a dangling link", backup_, false},
        {"working name is a folder", working_, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.directory)
            std::filesystem::create_directory(c.in_way);
        else if (std::string(c.name).find("link") != std::string::npos)
            std::filesystem::create_symlink(dir_.file("nowhere"), c.in_way);
        else
            std::ofstream(c.in_way) << "x";
        EXPECT_EQ(run({"garbage_collect", "-c"}), GED_ERROR);
        EXPECT_EQ(result(), "ERROR: " + c.in_way +
                                " is in the way, cannot proceed.\nAborting garbage collect, "
                                "database unchanged.");
        // Clears the way for the next case, which expects only its own obstacle. This removes the
        // link itself rather than its target, and it removes a folder only while it is empty.
        std::filesystem::remove(c.in_way);
        // A refusal must leave the database open in the same context, which the following cases go
        // on using.
        ASSERT_NE(gedp_->dbip, nullptr);
        EXPECT_TRUE(exists("box1"));
    }
    run({"closedb"});
    EXPECT_EQ(bytes_of(db_path_), old_bytes);
    // Had anything been written through the dangling link, its target would now exist.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("nowhere")));
}

// Creates the file named by data when the working file is opened, after the first check.
int make_file_clbk(int, const char *[], struct ged *, void *data) {
    // The data pointer is a std::string holding the path, not a C string. The temporary stream
    // closes at the end of the statement, so the file is complete before the callback returns.
    std::ofstream(*static_cast<const std::string *>(data)) << "x";
    return 0;
}

TEST_F(GarbageCollect, BackupTakenMeanwhileIsNeverWrittenThrough) {
    kill_most();
    run({"closedb"});
    const std::string old_bytes = bytes_of(db_path_);
    open(db_path_);
    ASSERT_EQ(ged_clbk_set(gedp_, "zap", -1, zap_clbk, nullptr), GED_OK);
    // The backup name is free when the command starts and taken once it opens the working file, so
    // a check made only at the start would miss it.
    ASSERT_EQ(ged_clbk_set(gedp_, "opendb", -1, make_file_clbk, &backup_), GED_OK);
    EXPECT_EQ(run({"garbage_collect", "-c"}), GED_ERROR);
    EXPECT_EQ(result(), "ERROR: " + backup_ +
                            " is in the way, cannot proceed.\nAborting garbage collect, database "
                            "unchanged.");
    // The single byte written by the callback is still there, so the command neither overwrote nor
    // removed a file it did not create.
    EXPECT_EQ(bytes_of(backup_), "x");
    EXPECT_EQ(bytes_of(db_path_), old_bytes);
}

TEST_F(GarbageCollect, UnreadableObjectAbortsWithTheDatabaseUnchanged) {
    kill_most();
    run({"closedb"});
    const std::string old_bytes = bytes_of(db_path_);
    open(db_path_);
    // An entry whose stored bytes lie past the end of the file cannot be read.
    lookup("box3")->d_addr = 1 << 30;
    // Only the directory entry in memory was altered, to offset 1 << 30 = 1073741824. The file
    // itself is intact, which is why its bytes can be compared at the end.
    EXPECT_EQ(run({"garbage_collect", "-c"}), GED_ERROR);
    EXPECT_EQ(result(), "ERROR: box3 could not be copied, cannot proceed.\n"
                        "Aborting garbage collect, database unchanged.");
    // The abort has to clean up the partly filled working file and leave no backup behind.
    EXPECT_FALSE(std::filesystem::exists(working_));
    EXPECT_FALSE(std::filesystem::exists(backup_));
    ASSERT_NE(gedp_->dbip, nullptr);
    EXPECT_EQ(std::string(gedp_->dbip->dbi_filename), db_path_);
    run({"closedb"});
    EXPECT_EQ(bytes_of(db_path_), old_bytes);
}

// Drawing through the drawing state: the paths the view lists are drawn again.
TEST(GarbageCollectNewDraw, RedrawsWhatTheViewStateLists) {
    // Works without the fixture because the context needs its drawing mode set before a database
    // is opened in it.
    CacheFolder cache;
    ScratchDir dir;
    const std::string path = dir.file("test.g");
    {
        // The inner block closes the file before the context opens it.
        DbFile f(path);
        f.box("a").box("b").box("gone").comb("pair", {"a", "b"});
    }
    struct ged *gedp = ged_create();
    gedp->ged_new_draw = 1;
    std::vector<std::vector<std::string>> drawn;
    ASSERT_EQ(ged_clbk_set(gedp, "draw", -1, record_clbk, &drawn), GED_OK);
    ASSERT_EQ(geocmd_test::run(gedp, {"open", path.c_str()}), GED_OK);
    // Gives the command something to reclaim.
    ASSERT_EQ(geocmd_test::run(gedp, {"kill", "gone"}), GED_OK);
    ZViewState *vs = gedp->dbi_state->get_view_state(gedp->ged_current_view);
    // The view gets the combination as one path, but the draw calls expected below name its two
    // leaves, pair/a and pair/b, because those are what the view lists after the redraw.
    vs->add_path("pair");
    zv_obj_settings st = view_state_test::settings(0);
    std::unordered_set<struct zview *> views = {gedp->ged_current_view};
    vs->redraw(&st, views, 1);

    EXPECT_EQ(geocmd_test::run(gedp, {"garbage_collect", "-c"}), GED_OK) << geocmd_test::result_of(gedp);
    EXPECT_EQ(drawn, (std::vector<std::vector<std::string>>{{"draw", "-R", "pair/a"},
                                                             {"draw", "-R", "pair/b"}}));
    ASSERT_NE(gedp->dbi_state, nullptr);
    // The order matters: the database is closed first, then the view objects are released through
    // the context, and only then is the context itself freed.
    geocmd_test::run(gedp, {"close"});
    view_state_test::release_view_objects(gedp);
    ged_close(gedp);
}

}  // namespace
}  // namespace dbcmds_test

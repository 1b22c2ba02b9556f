// The helpers shared by the commands: result lines, help and subcommands, listings.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/subcmd.h>
#include <geocmd/util.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/wdb.h>
#include <zu/avs.h>
#include <zu/cmd.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zv/display_list.h>

#include "geocmd_fixture.h"
#include "ged_private.h"

using namespace geocmd_test;

// Checks the helpers that commands use to store result lines, describe and dispatch subcommands,
// and list or look up objects. Most tests compare the text left in ged_result, and a test that
// checks several calls truncates it in between so that each comparison sees one call's output. The
// subcommand tests need only a ged, the lookup tests add a database with two spheres, and the
// column and display list tests build their directory entries by hand. Where a helper returns
// memory, the test frees it with zu_free.
TEST(ResultLines, AddCountGetClear) {
    ged *gedp = ged_create();
    ged_results *r = gedp->ged_result_lines;
    EXPECT_EQ(_ged_results_add(r, "one"), 0);
    EXPECT_EQ(_ged_results_add(r, "two"), 0);
    // A null line is accepted with 0 but not stored, so the count below stays at 2.
    EXPECT_EQ(_ged_results_add(r, nullptr), 0);
    ASSERT_EQ(ged_results_count(r), 2u);
    EXPECT_STREQ(ged_results_get(r, 1), "two");
    ged_results_clear(r);
    EXPECT_EQ(ged_results_count(r), 0u);
    EXPECT_EQ(_ged_results_add(nullptr, "x"), 1);
    EXPECT_EQ(ged_results_ret(nullptr), 1);
    EXPECT_EQ(ged_results_count(nullptr), 0u);
    // A record with a return code but no line table: adding fails, yet the stored code 7 can still
    // be read.
    ged_results empty{7, nullptr};
    EXPECT_EQ(_ged_results_add(&empty, "x"), 1);
    EXPECT_EQ(ged_results_ret(&empty), 7);
    ged_destroy(gedp);
}

namespace {

// Subcommands that describe themselves the way the help routines ask.
int sub_ab(void *data, int argc, const char **argv) {
    // The tests pass the ged as the data argument, which is how this function reaches the result
    // string.
    auto *gedp = static_cast<ged *>(data);
    if (argc > 1 && std::strcmp(argv[1], "--print-purpose") == 0) {
        zu_vls_printf(gedp->ged_result, "purpose of %s\n", argv[0]);
        return GED_OK;
    }
    if (argc > 1 && std::strcmp(argv[1], "--print-help") == 0) {
        // The argument count goes into the text so that a test can see how many words were handed
        // on.
        zu_vls_printf(gedp->ged_result, "help of %s with %d", argv[0], argc);
        return GED_OK;
    }
    zu_vls_printf(gedp->ged_result, "ran %s", argv[0]);
    // A distinctive code, so that the dispatch test can tell this function's own return value is
    // passed through.
    return 3;
}
// Behaves like sub_ab but has its own address. The listing groups names by function pointer, so
// this one gets a separate row.
int sub_other(void *data, int argc, const char **argv) {
    return sub_ab(data, argc, argv);
}
// Prints nothing: the "print help and exit" text in the listing comes from the help routine, not
// from here.
int sub_help(void *, int, const char **) {
    return GED_OK;
}

// "b" stands before "a" on purpose: the listing sorts the names to "a,b" but asks for the purpose
// under "b", the first name in the table. The null pair ends the table.
const zu_cmdtab kTable[] = {
    {"b", sub_ab}, {"help", sub_help}, {"a", sub_ab}, {"other", sub_other}, {nullptr, nullptr}};

int verbose_flag = 0;
// Just the terminating entry, which stands for a command without options.
zu_opt_desc kNoOptions[] = {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};

class Subcmd : public ::testing::Test {
protected:
    void SetUp() override { gedp_ = ged_create(); }
    void TearDown() override { ged_destroy(gedp_); }
    ged *gedp_ = nullptr;
};

}  // namespace

// No words after the command selects the full listing. The name column is as wide as the longest
// entry plus two spaces: "other" has 5 characters, so "a,b" is followed by 4 spaces and "help" by
// 3.
TEST_F(Subcmd, FullListingGroupsRowsByFunction) {
    EXPECT_EQ(_ged_subcmd_help(gedp_, kNoOptions, kTable, "cmd", "[args]", gedp_, 0, nullptr),
              GED_OK);
    EXPECT_EQ(result_of(gedp_),
              "cmd [args]\n"
              "Available subcommands:\n"
              "  a,b    purpose of b\n"
              "  help   print help and exit\n"
              "  other  purpose of other\n");
}

TEST_F(Subcmd, OneSubcommandHelpAndDispatch) {
    const char *av[] = {"help", "a", "x", nullptr};
    // Help flag with the subcommand at position 1: the help of "a" with its arguments.
    EXPECT_EQ(_ged_subcmd_exec(gedp_, kNoOptions, kTable, "cmd", "", gedp_, 3, av, 1, 1), GED_OK);
    // The words from position 1 are "a" and "x". The flag --print-help goes in right after the
    // name, so the function counts 3 words.
    EXPECT_EQ(result_of(gedp_), "help of a with 3");

    zu_vls_trunc(gedp_->ged_result, 0);
    // Starting at av + 1 drops "help", so "a" is at position 0, and without the help flag the
    // function itself runs and its 3 comes back.
    EXPECT_EQ(_ged_subcmd_exec(gedp_, kNoOptions, kTable, "cmd", "", gedp_, 2, av + 1, 0, 0), 3);
    EXPECT_EQ(result_of(gedp_), "ran a");

    zu_vls_trunc(gedp_->ged_result, 0);
    // Position -1 means that no subcommand was found. The error is followed by the full listing,
    // of which only the beginning is compared.
    EXPECT_EQ(_ged_subcmd_exec(gedp_, kNoOptions, kTable, "cmd", "", gedp_, 0, av, 0, -1),
              GED_ERROR);
    EXPECT_EQ(result_of(gedp_).rfind(": no valid subcommand specified\ncmd \nAvailable", 0), 0u)
        << result_of(gedp_);

    zu_vls_trunc(gedp_->ged_result, 0);
    const char *unknown[] = {"zz", nullptr};
    LogCapture log;  // the table reports the unknown name on the log
    EXPECT_EQ(_ged_subcmd_exec(gedp_, kNoOptions, kTable, "cmd", "", gedp_, 1, unknown, 0, 0),
              GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "subcommand zz not defined");
    // The help routine rejects an unknown name as well, not just the dispatcher.
    EXPECT_EQ(_ged_subcmd_help(gedp_, kNoOptions, kTable, "cmd", "", gedp_, 1, unknown),
              GED_ERROR);
    EXPECT_EQ(_ged_subcmd_exec(nullptr, kNoOptions, kTable, "cmd", "", gedp_, 1, av, 0, 0),
              GED_ERROR);
}

TEST_F(Subcmd, OptionsAreDescribedInTheHelp) {
    zu_opt_desc opts[] = {{"v", "verbose", "", nullptr, &verbose_flag, "Talk more."},
                          {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    _ged_cmd_help(gedp_, "Usage: x\n", opts);
    std::string r = result_of(gedp_);
    // The layout of the option text is left open: only the heading and the description are
    // checked.
    EXPECT_EQ(r.rfind("Usage: x\nOptions:\n", 0), 0u) << r;
    EXPECT_NE(r.find("Talk more."), std::string::npos);
    zu_vls_trunc(gedp_->ged_result, 0);
    // With an empty option table the "Options:" heading is left out too.
    _ged_cmd_help(gedp_, "Usage: y\n", kNoOptions);
    EXPECT_EQ(result_of(gedp_), "Usage: y\n");
}

namespace {

// Usage and purpose are both built from one string, so the output tells which object was asked.
struct NamedSubcmd : ged_subcmd {
    explicit NamedSubcmd(std::string p) : purpose_(std::move(p)) {}
    std::string usage() override { return "usage of " + purpose_; }
    std::string purpose() override { return purpose_; }
    int exec(ged *, void *, int, const char **) override { return GED_OK; }
    std::string purpose_;
};

}  // namespace

TEST_F(Subcmd, ClassTableListingAndUsage) {
    NamedSubcmd one("first"), two("second");
    // Two names share one object and so share one row, as names sharing a function do in the plain
    // table. Here "help" has no fixed text: its purpose comes from its object.
    std::map<std::string, ged_subcmd *> cmds = {{"y", &one}, {"x", &one}, {"help", &two}};
    EXPECT_EQ(_ged_subcmd2_help(gedp_, kNoOptions, cmds, "edit", "[s]", 0, nullptr), GED_OK);
    EXPECT_EQ(result_of(gedp_),
              "edit [s]\n"
              "Available subcommands:\n"
              "  help  second\n"
              "  x,y   first\n");
    zu_vls_trunc(gedp_->ged_result, 0);
    // One name selects that object's usage text alone, without the listing.
    const char *av[] = {"y", nullptr};
    EXPECT_EQ(_ged_subcmd2_help(gedp_, kNoOptions, cmds, "edit", "", 1, av), GED_OK);
    EXPECT_EQ(result_of(gedp_), "usage of first");
    const char *missing[] = {"zz", nullptr};
    EXPECT_EQ(_ged_subcmd2_help(gedp_, kNoOptions, cmds, "edit", "", 1, missing), GED_ERROR);
}

namespace {

// Directory entries made by hand: the column listing reads names, flags and sizes only.
struct Entries {
    // The entries point into names_ and ptrs_ points into entries_, so an object of this type must
    // not be copied or have its vectors resized after construction.
    explicit Entries(const std::vector<std::string> &names) : names_(names) {
        // Sized before any address is taken, since growing the vector later would move the entries
        // and leave ptrs_ dangling.
        entries_.resize(names.size());
        for (size_t k = 0; k < names.size(); k++) {
            entries_[k].magic = RT_DIR_MAGIC;
            entries_[k].d_namep = names_[k].data();
            // Sizes fall from 100 in the order given, so sorting by size reverses that order.
            entries_[k].d_len = 100 - k;
            ptrs_.push_back(&entries_[k]);
        }
    }
    directory **array() { return ptrs_.data(); }
    directory &at(size_t k) { return entries_[k]; }
    std::vector<std::string> names_;
    std::vector<directory> entries_;
    std::vector<directory *> ptrs_;
};

std::string columns(Entries &e, int no_decorate, int by_size) {
    struct zu_vls out = ZU_VLS_EMPTY;
    _ged_vls_col_pr4v(&out, e.array(), e.ptrs_.size(), no_decorate, by_size);
    // The text is copied out before the string is freed.
    std::string s = zu_vls_cstr(&out);
    zu_vls_free(&out);
    return s;
}

// The width must not be less than the length of s, because the unsigned subtraction would wrap
// round.
std::string padded(const std::string &s, size_t width) {
    return s + std::string(width - s.size(), ' ');
}

}  // namespace

TEST(ColumnListing, EntriesRunDownTheColumns) {
    // Five names make two rows. Sorted, a and b go down the first column, c and d down the second,
    // and e stands alone in the third. The last name of a row gets a newline instead of padding.
    Entries e({"eeeeeeeeee", "aaaaaaaaaa", "dddddddddd", "bbbbbbbbbb", "cccccccccc"});
    EXPECT_EQ(columns(e, 1, 0), padded("aaaaaaaaaa", 20) + padded("cccccccccc", 20) +
                                    "eeeeeeeeee\n" + padded("bbbbbbbbbb", 20) + "dddddddddd\n");

    // A 90-character name is wider than the 20-character columns seen above; it is printed whole
    // on its own line.
    std::string huge(90, 'h');
    Entries one({huge});
    EXPECT_EQ(columns(one, 0, 0), huge + "\n");

    // An empty list prints nothing, not even a newline.
    Entries none({});
    EXPECT_EQ(columns(none, 0, 0), "");
}

TEST(ColumnListing, DecorationsCountTowardsThePaddingAndSizesSort) {
    Entries e({"r", "c", "s"});
    // A region shows as "/R" and a plain combination as "/". The suffix is part of the 20
    // characters, so "c/" is followed by 18 spaces, not 19.
    e.at(0).d_flags = RT_DIR_COMB | RT_DIR_REGION;
    e.at(1).d_flags = RT_DIR_COMB;
    EXPECT_EQ(columns(e, 0, 0), padded("c/", 20) + padded("r/R", 20) + "s\n");
    // By size the smallest object comes first (sizes 100, 99, 98 in the order given).
    EXPECT_EQ(columns(e, 1, 1), padded("s", 20) + padded("c", 20) + "r\n");
}

namespace {

class UtilDb : public GedWithDb {
protected:
    void SetUp() override {
        // The base class must run first, as it provides the open database used on the next line.
        GedWithDb::SetUp();
        wdbp_ = wdb_dbopen(gedp_->dbip, RT_WDB_TYPE_DB_DISK);
        point_t c = {0, 0, 0};
        ASSERT_EQ(mk_sph(wdbp_, "a", c, 1.0), 0);
        ASSERT_EQ(mk_sph(wdbp_, "b", c, 2.0), 0);
    }
    rt_wdb *wdbp_ = nullptr;
};

}  // namespace

TEST_F(UtilDb, SortExistingObjectsPutsFoundNamesFirst) {
    // Just "a" exists. It moves to the front, while "x" and "y" keep their order behind it; the
    // result 2 matches the two names that were not found.
    const char *argv[] = {"x", "a", "y", nullptr};
    directory *dpa[3] = {nullptr, nullptr, nullptr};
    EXPECT_EQ(_ged_sort_existing_objs(gedp_->dbip, 3, argv, dpa), 2);
    EXPECT_STREQ(argv[0], "a");
    EXPECT_STREQ(argv[1], "x");
    EXPECT_STREQ(argv[2], "y");
    EXPECT_EQ(dpa[0], db_lookup(gedp_->dbip, "a", 0));
    EXPECT_EQ(_ged_sort_existing_objs(nullptr, 3, argv, nullptr), 1);
}

TEST_F(UtilDb, BuildDppFindsEveryNameOfAPath) {
    // The leading and trailing slashes add no entries: two names give two pointers and a
    // terminating null.
    directory **dpp = _ged_build_dpp(gedp_, "/a/b/");
    ASSERT_NE(dpp, nullptr);
    EXPECT_EQ(dpp[0], db_lookup(gedp_->dbip, "a", 0));
    EXPECT_EQ(dpp[1], db_lookup(gedp_->dbip, "b", 0));
    EXPECT_EQ(dpp[2], nullptr);
    // The array belongs to the caller.
    zu_free(dpp, "_ged_build_dpp");
    // One unknown name makes the whole path fail, and "-1" is left in the result.
    EXPECT_EQ(_ged_build_dpp(gedp_, "a/missing"), nullptr);
    EXPECT_EQ(result_of(gedp_), "-1");
}

TEST_F(UtilDb, DirGetspaceCountsTheDirectory) {
    size_t n = db_directory_size(gedp_->dbip);
    // Passing 0 lets the function count the directory entries itself.
    directory **space = _ged_dir_getspace(gedp_->dbip, 0);
    ASSERT_NE(space, nullptr);
    space[n] = nullptr;  // room for count + 1 entries
    zu_free(space, "_ged_dir_getspace");
}

TEST_F(UtilDb, DoListDescribesPrimitivesAndGlobalAttributes) {
    _ged_do_list(gedp_, db_lookup(gedp_->dbip, "a", 0), 0);
    EXPECT_EQ(result_of(gedp_).rfind("a:  ", 0), 0u) << result_of(gedp_);
    // The prefix "a:  " takes 4 characters, so a longer text means that a description followed it.
    EXPECT_GT(result_of(gedp_).size(), 4u);

    directory *global = db_lookup(gedp_->dbip, "_GLOBAL", 0);
    ASSERT_NE(global, nullptr);
    struct zu_attribute_value_set avs;
    zu_avs_init(&avs, 4, "test avs");
    zu_avs_add(&avs, "title", "T");
    // Units are stored as a factor to millimetres, so "1" is listed as "mm". The listing puts
    // units before the title, although they are added the other way round.
    zu_avs_add(&avs, "units", "1");
    ASSERT_EQ(db5_replace_attributes(global, &avs, gedp_->dbip), 0);
    zu_avs_free(&avs);
    // The text for the sphere is still in the result and would spoil the exact comparison below.
    zu_vls_trunc(gedp_->ged_result, 0);
    _ged_do_list(gedp_, global, 0);
    EXPECT_EQ(result_of(gedp_), "_GLOBAL: global attributes object\n\tunits: mm\n\ttitle: T\n");
}

TEST(DoListDeath, BadDatabaseMagicIsFatal) {
    ged *gedp = ged_create();
    directory dp{};
    dp.magic = RT_DIR_MAGIC;
    // The entry is valid but the ged has no database open. The fatal call runs in a child process,
    // so this process goes on and still destroys its ged.
    EXPECT_DEATH(_ged_do_list(gedp, &dp, 0), "NULL struct db_i pointer");
    ged_destroy(gedp);
}

namespace {

// A display list of two drawn paths and one display-only object.
class Drawn : public ::testing::Test {
protected:
    void SetUp() override {
        gedp_ = ged_create();
        head_ = gedp_->i->ged_gdp->gd_headDisplay;
        const char *paths[] = {"/all/a", "/b", "/phony"};
        for (int k = 0; k < 3; k++) {
            entries_[k].magic = RT_DIR_MAGIC;
            // The leaf name is the path without its leading slash.
            entries_[k].d_namep = const_cast<char *>(paths[k] + 1);
            entries_[k].d_addr = k == 2 ? RT_DIR_PHONY_ADDR : 0;
            dl_[k].dl_leaf = &entries_[k];
            zu_vls_init(&dl_[k].dl_pathname);
            zu_vls_strcpy(&dl_[k].dl_pathname, paths[k]);
            // Inserting at the list head appends, so the paths stay in the order of the array.
            zu_list_insert(head_, &dl_[k].l);
        }
    }
    void TearDown() override {
        for (auto &d : dl_) {
            // The nodes are members of the fixture, so they leave the list before the ged that
            // owns its head is destroyed.
            zu_list_dequeue(&d.l);
            zu_vls_free(&d.dl_pathname);
        }
        ged_destroy(gedp_);
    }
    ged *gedp_ = nullptr;
    zu_list *head_ = nullptr;
    directory entries_[3]{};
    display_list dl_[3]{};
};

}  // namespace

TEST_F(Drawn, WhoListsTheDrawnPathsWithoutDisplayOnlyObjects) {
    // The count includes the display-only object, so it is an upper bound: ged_who_argv below
    // gives 2.
    EXPECT_EQ(ged_who_argc(gedp_), 3u);
    // The odd pointer marks the slot beyond the given end and is never dereferenced; it shows
    // whether that slot was written.
    char *vec[3] = {nullptr, nullptr, reinterpret_cast<char *>(0x1)};
    EXPECT_EQ(ged_who_argv(gedp_, vec, const_cast<const char **>(vec + 2)), 2);
    EXPECT_STREQ(vec[0], "/all/a");
    EXPECT_STREQ(vec[1], "/b");
    EXPECT_EQ(vec[2], reinterpret_cast<char *>(0x1));  // no room left: no terminating null
    zu_free(vec[0], "ged_who_argv");
    zu_free(vec[1], "ged_who_argv");

    // With room for one path the first is still stored and counted, and the message names the leaf
    // that did not fit.
    char *small[1] = {nullptr};
    EXPECT_EQ(ged_who_argv(gedp_, small, const_cast<const char **>(small + 1)), 1);
    EXPECT_EQ(result_of(gedp_), "INTERNAL ERROR: ged_who_argv() ran out of space at b\n");
    zu_free(small[0], "ged_who_argv");

    zu_vls_trunc(gedp_->ged_result, 0);
    EXPECT_EQ(ged_who_argv(gedp_, nullptr, nullptr), 0);
    EXPECT_EQ(result_of(gedp_), "INTERNAL ERROR: ged_who_argv() called with NULL args\n");
}

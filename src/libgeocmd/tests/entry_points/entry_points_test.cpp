// The exported entry points vud_odov_<name>: each forwards to the executor under its own name
// when argv[0] is null, and under whatever argv[0] says otherwise.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <geocmd/commands.h>
#include <geocmd/ged.h>
#include <geocmd/plugin.h>

#include "geocmd_fixture.h"

using namespace geocmd_test;

namespace {

// What a pre-execution callback saw; a nonzero `block` keeps the command from running.
struct Seen {
    std::vector<std::string> names;
    int block = 0;
};

int record_pre(int argc, const char *argv[], ged *, void *data) {
    auto *s = static_cast<Seen *>(data);
    s->names.emplace_back(argc > 0 && argv[0] ? argv[0] : "");
    return s->block;
}

struct EntryPoint {
    const char *name;
    ged_cmd_func func;
};

#define GED_TEST_ENTRY_POINT(n) {#n, vud_odov_##n},
const EntryPoint kEntryPoints[] = {GED_ENTRY_POINT_NAMES(GED_TEST_ENTRY_POINT)};
#undef GED_TEST_ENTRY_POINT

class EntryPoints : public GedWithDb {};

}  // namespace

TEST_F(EntryPoints, NullNameBecomesTheEntryPointsOwn) {
    Seen seen;
    ASSERT_EQ(ged_clbk_set(gedp_, "sync", -1, record_pre, &seen), GED_OK);
    const char *argv[] = {nullptr, nullptr};
    EXPECT_EQ(vud_odov_sync(gedp_, 1, argv), GED_OK);
    ASSERT_NE(argv[0], nullptr);
    EXPECT_STREQ(argv[0], "sync");
    EXPECT_EQ(seen.names, std::vector<std::string>{"sync"});
}

TEST_F(EntryPoints, SetNameIsRunAsGiven) {
    Seen ls_seen, draw_seen;
    ls_seen.block = draw_seen.block = 5;
    ASSERT_EQ(ged_clbk_set(gedp_, "ls", -1, record_pre, &ls_seen), GED_OK);
    ASSERT_EQ(ged_clbk_set(gedp_, "draw", -1, record_pre, &draw_seen), GED_OK);
    LogCapture log;
    const char *argv[] = {"draw", "x", nullptr};
    EXPECT_EQ(vud_odov_ls(gedp_, 2, argv), 5);
    EXPECT_TRUE(ls_seen.names.empty());
    EXPECT_EQ(draw_seen.names, std::vector<std::string>{"draw"});
}

TEST_F(EntryPoints, NullVectorIsRefusedUntouched) {
    Seen seen;
    ASSERT_EQ(ged_clbk_set(gedp_, "sync", -1, record_pre, &seen), GED_OK);
    zu_vls_strcpy(gedp_->ged_result, "before");
    EXPECT_EQ(vud_odov_sync(gedp_, 1, nullptr), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "before");
    EXPECT_TRUE(seen.names.empty());
}

TEST_F(EntryPoints, CommandsNobodyRegisteredAreUnknown) {
    if (ged_cmd_exists("facetize")) GTEST_SKIP() << "the facetization plug-in is installed";
    const char *argv[] = {nullptr, nullptr};
    EXPECT_EQ(vud_odov_debug(gedp_, 1, argv), GED_ERROR | GED_UNKNOWN);
    EXPECT_EQ(result_of(gedp_), "unknown command: debug");
    zu_vls_trunc(gedp_->ged_result, 0);
    argv[0] = nullptr;
    EXPECT_EQ(vud_odov_facetize(gedp_, 1, argv), 17);
    EXPECT_EQ(result_of(gedp_), "unknown command: facetize");
}

// Every entry point runs the command of its own name: a registered one reaches that
// command's callback under the name, any other one is reported as unknown under it.
TEST_F(EntryPoints, EveryEntryPointForwardsItsOwnName) {
    ASSERT_EQ(sizeof(kEntryPoints) / sizeof(kEntryPoints[0]), 352u);
    LogCapture log;
    for (const EntryPoint &ep : kEntryPoints) {
        SCOPED_TRACE(ep.name);
        Seen seen;
        seen.block = 9;
        const bool registered = ged_cmd_exists(ep.name) != 0;
        if (registered) ASSERT_EQ(ged_clbk_set(gedp_, ep.name, -1, record_pre, &seen) & ~GED_OVERRIDE, 0);
        zu_vls_trunc(gedp_->ged_result, 0);
        const char *argv[] = {nullptr, nullptr};
        const int ret = ep.func(gedp_, 1, argv);
        EXPECT_STREQ(argv[0], ep.name);
        if (registered) {
            EXPECT_EQ(ret, 9);
            EXPECT_EQ(seen.names, std::vector<std::string>{ep.name});
            ged_clbk_set(gedp_, ep.name, -1, nullptr, nullptr);
        } else {
            EXPECT_EQ(ret, GED_ERROR | GED_UNKNOWN);
            EXPECT_EQ(result_of(gedp_), std::string("unknown command: ") + ep.name);
        }
    }
}

// The command registry: names, static commands and aliases, name queries and column output.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <geocmd/plugin.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include "geocmd_fixture.h"

using namespace geocmd_test;

namespace {

// Checks the process-wide command registry through lookups, registrations, walks and column
// output. Cases written with TEST share one registry within a process, so a name added by one
// stays visible to later ones, and the first ged_cmd_exists call fills it. The RegistryStartup
// cases instead run in a child process, where any environment settings come before that first call
// and the outcome is reported through the exit code. other_ls does nothing but return GED_OK; it
// supplies a function address that differs from the real ls.
int other_ls(ged *, int, const char **) {
    return GED_OK;
}

bool init_msgs_contain(const std::string &text) {
    return std::string(ged_init_msgs()).find(text) != std::string::npos;
}

}  // namespace

TEST(Registry, NamesAreTrimmed) {
    // Without a registered ls, both sides of the next comparisons would be null and equal.
    ASSERT_EQ(ged_cmd_exists("ls"), 1);
    EXPECT_EQ(zu_plugin_cmd_get("  ls  "), zu_plugin_cmd_get("ls"));
    EXPECT_EQ(zu_plugin_cmd_get("\tls\n"), zu_plugin_cmd_get("ls"));
    for (const char *empty : {"", "   ", " \t\r\n"}) {
        SCOPED_TRACE(empty);
        EXPECT_EQ(zu_plugin_cmd_exists(empty), 0);
        // Registration gives 0 for a new name, 1 for a duplicate and -1 for unusable input; a name
        // that is blank after trimming counts as unusable.
        EXPECT_EQ(zu_plugin_cmd_register(empty, other_ls), -1);
    }
    EXPECT_EQ(zu_plugin_cmd_register(nullptr, other_ls), -1);
    EXPECT_EQ(zu_plugin_cmd_register("registry_null_func", nullptr), -1);
    EXPECT_EQ(zu_plugin_cmd_get(nullptr), nullptr);
}

TEST(Registry, InnerWhitespaceIsWarnedAboutAndRegistered) {
    ged_cmd_exists("ls");  // messages now collect in ged_init_msgs
    // The outer spaces are trimmed while the inner one stays, so the key is "my cmd". The 0
    // requires that the name is not yet registered in this process.
    EXPECT_EQ(zu_plugin_cmd_register(" my cmd ", other_ls), 0);
    EXPECT_EQ(zu_plugin_cmd_get("my cmd"), other_ls);
    EXPECT_TRUE(init_msgs_contain("Command name 'my cmd' contains internal whitespace\n"));
}

TEST(Registry, FirstRegistrationWins) {
    ASSERT_EQ(ged_cmd_exists("ls"), 1);
    ged_cmd_func ls = zu_plugin_cmd_get("ls");
    ASSERT_NE(ls, nullptr);
    EXPECT_EQ(zu_plugin_cmd_register("ls", other_ls), 1);
    EXPECT_EQ(zu_plugin_cmd_get("ls"), ls);
    EXPECT_TRUE(init_msgs_contain("Duplicate command 'ls' ignored (first wins)\n"));
}

// Names are compared by the function they lead to: ls and t share one and give 1, while an unknown
// name gives 0.
TEST(Registry, SameFunctionTellsAliasesApart) {
    struct Case {
        const char *a;
        const char *b;
        int same;
    };
    const Case cases[] = {
        {"open", "_kedra_open", 1}, {"open", "opendb", 1}, {"open", "reopen", 1},
        {"q", "exit", 1},           {"open", "close", 0},  {"open", "no_such_command", 0},
        {"?", "help", 1},           {"ls", "t", 1},        {"ls", "lt", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        EXPECT_EQ(ged_cmd_same(c.a, c.b), c.same);
    }
}

TEST(Registry, LookupFindsTheNearestName) {
    const char *closest = nullptr;
    // The result is the edit distance to the name found: dropping one s turns lss into ls, so 1.
    // An exact match gives 0, and a null argument gives -1.
    EXPECT_EQ(ged_cmd_lookup(&closest, "lss"), 1);
    EXPECT_STREQ(closest, "ls");
    EXPECT_EQ(ged_cmd_lookup(&closest, "tol"), 0);
    EXPECT_STREQ(closest, "tol");
    EXPECT_EQ(ged_cmd_lookup(nullptr, "ls"), -1);
    EXPECT_EQ(ged_cmd_lookup(&closest, nullptr), -1);
}

TEST(Registry, ListHoldsNoAliasesInNameOrder) {
    char **names = nullptr;
    int n = ged_cmd_list(&names);
    ASSERT_GE(n, 328 - 1);  // every static name ("?" included), plus any registered by tests
    bool has_ls = false;
    for (int k = 0; k < n; k++) {
        EXPECT_NE(std::string(names[k]).rfind("_kedra_", 0), 0u) << names[k];
        if (k > 0) {
            // Strictly less, so a repeated name fails as well as a wrong order.
            EXPECT_LT(std::string(names[k - 1]), std::string(names[k]));
        }
        has_ls = has_ls || std::string(names[k]) == "ls";
    }
    EXPECT_TRUE(has_ls);
    // The caller owns both levels: the strings go first, because the array holds the pointers to
    // them.
    for (int k = 0; k < n; k++) zu_free(names[k], "cmd name");
    zu_free(names, "ged_cmd_list");
    EXPECT_EQ(ged_cmd_list(nullptr), 0);
}

TEST(Registry, ForeachWalksInNameOrderAndStops) {
    ASSERT_EQ(ged_cmd_exists("ls"), 1);
    std::vector<std::string> seen;
    zu_plugin_cmd_foreach(
        [](const char *name, ged_cmd_func, void *data) {
            auto *v = static_cast<std::vector<std::string> *>(data);
            v->push_back(name);
            // Nonzero ends the walk, here at the third name, which is why exactly three are seen.
            return v->size() == 3 ? 1 : 0;
        },
        &seen);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_LT(seen[0], seen[1]);
    EXPECT_LT(seen[1], seen[2]);
}

TEST(Registry, ColumnOutput) {
    struct zu_vls out = ZU_VLS_EMPTY;
    vls_col_eol(&out);  // the counters are shared: start a fresh line
    vls_col_item(&out, "a");
    vls_col_item(&out, "b");
    // Columns are 16 wide: one character plus 15 spaces.
    EXPECT_EQ(std::string(zu_vls_cstr(&out)), "a" + std::string(15, ' ') + "b");
    // With a and b already out, e is the fifth item and completes the line; a newline follows it
    // in place of padding.
    for (const char *n : {"c", "d", "e"}) vls_col_item(&out, n);
    vls_col_item(&out, "f");
    vls_col_eol(&out);
    std::string pad(15, ' ');
    EXPECT_EQ(std::string(zu_vls_cstr(&out)),
              "a" + pad + "b" + pad + "c" + pad + "d" + pad + "e\nf\n");

    // A long item ends its line.
    zu_vls_trunc(&out, 0);
    // 65 characters run past the end of the fourth column at 4 * 16 = 64, and the next item starts
    // on a new line.
    std::string longname(65, 'x');
    vls_col_item(&out, longname.c_str());
    vls_col_item(&out, "y");
    vls_col_eol(&out);
    EXPECT_EQ(std::string(zu_vls_cstr(&out)), longname + "\ny\n");
    zu_vls_free(&out);
}

TEST(Registry, VersionBanner) {
    std::string v = ged_version();
    EXPECT_EQ(v.rfind("Zarvik Release 7.44.0  The Zarvik Geometry Editing Library (libgeocmd)\n",
                      0),
              0u)
        << v;
    EXPECT_EQ(std::count(v.begin(), v.end(), '\n'), 3);
}

// The one-time registration runs once per process, so each case runs in a fresh process.
class RegistryStartup : public ::testing::Test {
protected:
    // This style starts the test program afresh for the child, where a plain fork would inherit a
    // registry that earlier tests had already filled.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(RegistryStartup, NoScanLeavesExactlyTheStaticNamesAndAliases) {
    ScratchDir root;
    std::filesystem::create_directories(root.file("libexec/ged"));
    std::filesystem::copy_file(test_plugin("scan"), root.file("libexec/ged/tp_scan.so"));
    EXPECT_EXIT(
        {
            setenv("ZARVIK_ROOT", root.path().c_str(), 1);
            setenv("GED_NO_PLUGIN_SCAN", "1", 1);
            bool ok = ged_cmd_exists("tp_scanned") == 0 && zu_plugin_cmd_count() == 656 &&
                      zu_plugin_loaded_modules_count() == 0;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(RegistryStartup, ScanLoadsThePluginFolderUnlessTheValueIsExactlyOne) {
    ScratchDir root;
    std::filesystem::create_directories(root.file("libexec/ged"));
    std::filesystem::copy_file(test_plugin("scan"), root.file("libexec/ged/tp_scan.so"));
    std::filesystem::copy_file(test_plugin("size39"), root.file("libexec/ged/tp_size39.so"));
    EXPECT_EXIT(
        {
            setenv("ZARVIK_ROOT", root.path().c_str(), 1);
            setenv("GED_NO_PLUGIN_SCAN", "yes", 1);
            bool ok = ged_cmd_exists("tp_scanned") == 1 && zu_plugin_cmd_count() == 658 &&
                      zu_plugin_loaded_modules_count() == 1 &&
                      std::string(ged_init_msgs()).find("has incompatible or invalid manifest "
                                                        "layout\n") != std::string::npos;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(RegistryStartup, MessagesWaitInTheQueueWithoutAMessageFunction) {
    EXPECT_EXIT(
        {
            zu_plugin_logf(1, "first %d", 1);
            zu_plugin_logf(2, "second");
            static std::string got;
            zu_plugin_flush_logs([](int level, const char *msg) {
                got += std::to_string(level) + ":" + msg + ";";
            });
            bool ok = got == "1:first 1;2:second;";
            got.clear();
            zu_plugin_flush_logs([](int, const char *msg) { got += msg; });
            std::exit(ok && got.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(RegistryStartup, ShutdownEmptiesTheRegistryForGood) {
    EXPECT_EXIT(
        {
            bool ok = ged_cmd_exists("ls") == 1;
            zu_plugin_shutdown();
            ok = ok && zu_plugin_cmd_count() == 0 && ged_cmd_exists("ls") == 0;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

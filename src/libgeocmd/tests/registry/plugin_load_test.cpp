// Loading command plug-ins: manifest checks, registration and the path policy.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <geocmd/plugin.h>

#include "geocmd_fixture.h"

using namespace geocmd_test;

namespace {

// Loads test plug-ins by path and checks the return value, the count of loaded modules, the names
// that can be looked up and the collected message text. A load gives -1 when it is refused and
// otherwise the number of commands it added, which may be 0. Registry, messages and path policy
// belong to the process, so the module count is compared with a value taken beforehand, and the
// fixture puts the default policy back after each test.
bool msgs_contain(const std::string &text) {
    return std::string(ged_init_msgs()).find(text) != std::string::npos;
}

// Passes any path, which lets a load get beyond the policy check to the step under test.
int allow_all(const char *) {
    return 1;
}

class PluginLoad : public ::testing::Test {
protected:
    void SetUp() override { ged_cmd_exists("ls"); }  // registration done, messages collected
    // Null selects the default policy again; without this a policy set by one test would decide
    // the loads of the next.
    void TearDown() override { zu_plugin_set_path_allow(nullptr); }
    ScratchDir dir_;
};

}  // namespace

TEST_F(PluginLoad, GoodManifestRegistersItsCommands) {
    std::string path = private_copy(dir_, "good");
    size_t modules = zu_plugin_loaded_modules_count();
    EXPECT_EQ(zu_plugin_load(path.c_str()), 2);
    EXPECT_EQ(zu_plugin_loaded_modules_count(), modules + 1);
    ASSERT_EQ(ged_cmd_exists("tp_hello"), 1);
    ged *gedp = ged_create();
    EXPECT_EQ(run(gedp, {"tp_bye"}), GED_HELP);
    ged_destroy(gedp);
}

TEST_F(PluginLoad, LayoutChecks) {
    struct Case {
        const char *variant;
        const char *command;  // a command of the variant
        bool accepted;
    };
    const Case cases[] = {
        {"size39", "tp_s39", false},       {"size65537", "tp_s65537", false},
        {"abi2", "tp_abi2", false},        {"noname", nullptr, false},
        {"size65536", "tp_s65536", true},  {"abihigh", "tp_abihigh", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variant);
        std::string path = private_copy(dir_, c.variant);
        // Taken anew for each row, since an accepted row raises the count for the rows after it.
        size_t modules = zu_plugin_loaded_modules_count();
        int n = zu_plugin_load(path.c_str());
        // The message holds the path, so a refusal logged for an earlier variant does not match
        // here.
        std::string layout = "Plugin " + path + " has incompatible or invalid manifest layout\n";
        if (c.accepted) {
            EXPECT_EQ(n, 2);
            EXPECT_EQ(zu_plugin_loaded_modules_count(), modules + 1);
            EXPECT_FALSE(msgs_contain(layout));
        } else {
            EXPECT_EQ(n, -1);
            EXPECT_EQ(zu_plugin_loaded_modules_count(), modules);
            EXPECT_TRUE(msgs_contain(layout));
        }
        if (c.command) {
            EXPECT_EQ(ged_cmd_exists(c.command), c.accepted ? 1 : 0);
        }
    }
}

// A manifest without commands is still a successful load: the result is 0 rather than -1, the
// module is counted and a message says that it has none.
TEST_F(PluginLoad, NoCommandsStaysLoaded) {
    std::string path = private_copy(dir_, "empty");
    size_t modules = zu_plugin_loaded_modules_count();
    size_t names = zu_plugin_cmd_count();
    EXPECT_EQ(zu_plugin_load(path.c_str()), 0);
    EXPECT_EQ(zu_plugin_loaded_modules_count(), modules + 1);
    EXPECT_EQ(zu_plugin_cmd_count(), names);
    EXPECT_TRUE(msgs_contain("Plugin " + path + " has no commands\n"));
}

TEST_F(PluginLoad, DuplicatesAreReportedAndCountedOnce) {
    std::string dup = private_copy(dir_, "dup");
    // The repeated name is reported twice, once about the manifest and once by the registry, yet
    // counts once in the result.
    EXPECT_EQ(zu_plugin_load(dup.c_str()), 1);
    EXPECT_TRUE(msgs_contain("Plugin " + dup + " has duplicate command name 'tp_dup' in manifest\n"));
    EXPECT_TRUE(msgs_contain("Duplicate command 'tp_dup' ignored (first wins)\n"));

    // A plug-in never replaces a static command; the library stays loaded for its others.
    ged_cmd_func ls = zu_plugin_cmd_get("ls");
    std::string clash = private_copy(dir_, "clash");
    size_t modules = zu_plugin_loaded_modules_count();
    // ls is refused because the name is taken and tp_clash_new is added, so the result is 1.
    EXPECT_EQ(zu_plugin_load(clash.c_str()), 1);
    EXPECT_EQ(zu_plugin_cmd_get("ls"), ls);
    EXPECT_EQ(ged_cmd_exists("tp_clash_new"), 1);
    EXPECT_EQ(zu_plugin_loaded_modules_count(), modules + 1);
}

TEST_F(PluginLoad, FailuresBeforeTheManifest) {
    size_t modules = zu_plugin_loaded_modules_count();
    EXPECT_EQ(zu_plugin_load(nullptr), -1);
    EXPECT_EQ(zu_plugin_load(""), -1);
    EXPECT_TRUE(msgs_contain("Invalid plugin path (null or empty)\n"));

    std::string nosym = private_copy(dir_, "nosymbol");
    EXPECT_EQ(zu_plugin_load(nosym.c_str()), -1);
    EXPECT_TRUE(msgs_contain("Plugin " + nosym + " does not export ged_plugin_info ("));

    std::string null_manifest = private_copy(dir_, "nullmanifest");
    EXPECT_EQ(zu_plugin_load(null_manifest.c_str()), -1);
    EXPECT_TRUE(msgs_contain("Plugin " + null_manifest + " returned NULL manifest\n"));

    // The default policy refuses a missing file by itself, as DefaultPathPolicy shows, so it must
    // be lifted for the loader's own error to appear.
    zu_plugin_set_path_allow(allow_all);
    std::string missing = dir_.file("missing.so");
    EXPECT_EQ(zu_plugin_load(missing.c_str()), -1);
    EXPECT_TRUE(msgs_contain("Failed to load plugin: " + missing + " ("));
    // None of the five failed loads may leave a module behind.
    EXPECT_EQ(zu_plugin_loaded_modules_count(), modules);
}

TEST_F(PluginLoad, DefaultPathPolicy) {
    std::string good = private_copy(dir_, "good");
    struct Case {
        const char *name;
        std::string path;
        mode_t file_mode;
        mode_t dir_mode;
    };
    std::filesystem::create_directory(dir_.file("sub"));
    std::string folder = dir_.file("sub");
    // Rows that test a mode change one of the two from the accepted pair 0644 and 0700: 0664 adds
    // group write to the file, 0707 lets others write to the folder.
    const Case cases[] = {
        {"relative path", "tp_good.so", 0644, 0700},
        {"group-writable file", good, 0664, 0700},
        {"world-writable file", good, 0646, 0700},
        {"group-writable folder", good, 0644, 0770},
        {"world-writable folder", good, 0644, 0707},
        {"a folder, not a file", folder, 0644, 0700},
        {"missing file", dir_.file("missing.so"), 0644, 0700},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        chmod(good.c_str(), c.file_mode);
        chmod(dir_.path().c_str(), c.dir_mode);
        EXPECT_EQ(zu_plugin_load(c.path.c_str()), -1);
        EXPECT_TRUE(msgs_contain("Plugin path '" + c.path + "' not allowed by policy\n"));
    }
    chmod(dir_.path().c_str(), 0700);

    // A link is judged by what it leads to.
    chmod(good.c_str(), 0644);
    std::string link = dir_.file("link.so");
    std::filesystem::create_symlink(good, link);
    // At least 0, not an exact count: if an earlier test in this process registered the same
    // commands, they are duplicates here and add nothing.
    EXPECT_GE(zu_plugin_load(link.c_str()), 0);
}

TEST_F(PluginLoad, HostPolicyReplacesTheDefaultAndNullRestoresIt) {
    std::string path = private_copy(dir_, "good");
    // Mode 0666 fails the default policy, so the success under allow_all shows that a host
    // function replaces that policy instead of adding to it.
    chmod(path.c_str(), 0666);
    zu_plugin_set_path_allow([](const char *) { return 0; });
    EXPECT_EQ(zu_plugin_load(path.c_str()), -1);
    zu_plugin_set_path_allow(allow_all);
    EXPECT_GE(zu_plugin_load(path.c_str()), 0);
    zu_plugin_set_path_allow(nullptr);
    // The earlier successful load of the same path does not exempt it from the restored policy.
    EXPECT_EQ(zu_plugin_load(path.c_str()), -1);
}

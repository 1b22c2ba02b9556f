// The mesh plug-in's manifest, the bot dispatcher (listing, options, subcommand choice, the
// loading step) and the commands this build does not carry yet.

#include <dlfcn.h>
#include <geocmd/display_list.h>

#include <regex>

#include "bot_fixture.h"
#include "bot_private.h"

namespace {

using bot_test::BotTest;

// The order matters: the manifest test compares this array with the plug-in's table index by
// index, up to a literal 18, so a new command must go in the same place in both and the counts
// must follow.
const char *const kCommands[] = {
    "bot",           "bot_condense",  "bot_decimate", "bot_dump",        "bot_exterior",
    "bot_face_fuse", "bot_face_sort", "bot_flip",     "bot_fuse",        "bot_merge",
    "bot_smooth",    "bot_split",     "bot_sync",     "bot_vertex_fuse", "dbot_dump",
    "find_bot_edge", "find_bot_pnt",  "get_bot_edges"};

TEST(BotPlugin, ManifestListsTheEighteenCommandsInOrder) {
    // RTLD_NOW resolves undefined functions at once, so a missing dependency fails here with
    // dlerror's text and not at a later call. RTLD_LOCAL keeps the plug-in's symbols out of
    // lookups made for other libraries.
    void *h = dlopen(BOT_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    auto info = reinterpret_cast<ged_plugin_info_func>(dlsym(h, "ged_plugin_info"));
    ASSERT_NE(info, nullptr);
    const ged_plugin_manifest *m = info();
    // A second call must return the same address, so callers may hold on to the pointer while the
    // library stays loaded.
    EXPECT_EQ(m, info());
    EXPECT_STREQ(m->name, "libgeocmd_bot");
    EXPECT_EQ(m->version, 1u);
    // Fatal on a mismatch, because the loop below indexes cmds up to 17.
    ASSERT_EQ(m->cmd_count, 18u);
    EXPECT_EQ(m->abi_version, 1u);
    EXPECT_EQ(m->struct_size, 40u);
    for (size_t i = 0; i < 18; ++i) {
        EXPECT_STREQ(m->cmds[i].name, kCommands[i]);
        EXPECT_NE(m->cmds[i].func, nullptr);
    }
    // Only the manifest entry is exported.
    EXPECT_EQ(dlsym(h, "bot_command"), nullptr);
    EXPECT_EQ(dlsym(h, "bot_parse_indices"), nullptr);
    dlclose(h);
}

// In a fresh process (the test program run again for this test alone) a load registers all 18.
TEST(BotPlugin, LoadRegistersEighteenCommands) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit status: 17 registered commands give 27, and 28 means all
    // were counted but get_bot_edges cannot be found. The inner block ends before _Exit, which
    // runs no destructors, so the scratch directory is removed first.
    EXPECT_EXIT(
        {
            int code = 0;
            {
                geocmd_test::ScratchDir dir;
                const std::string to = dir.file("libgeocmd-bot.so");
                std::filesystem::copy_file(BOT_PLUGIN, to);
                chmod(to.c_str(), 0644);
                ged_cmd_exists("ls");
                const int added = zu_plugin_load(to.c_str());
                code = added == 18 && ged_cmd_exists("get_bot_edges") ? 0 : 10 + added;
            }
            std::_Exit(code);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(BotTest, LoadingRegistersEveryCommand) {
    for (const char *c : kCommands) EXPECT_TRUE(ged_cmd_exists(c)) << c;
}

TEST_F(BotTest, AloneListsTheTwentyThreeSubcommands) {
    EXPECT_EQ(run({"bot"}), 0);
    const std::string text = out();
    const size_t at = text.find("Available subcommands:\n");
    ASSERT_NE(at, std::string::npos) << text;
    // rfind with position 0 can match at the very start alone, which makes it a prefix test.
    EXPECT_EQ(text.rfind("bot [options] <objname> subcommand [args]\n", 0), 0u) << text;
    // 23 is the length of "Available subcommands:\n", so reading starts at the first row. That the
    // row count is also 23 is a coincidence.
    std::istringstream lines(text.substr(at + 23));
    std::vector<std::string> rows;
    for (std::string l; std::getline(lines, l);) rows.push_back(l);
    ASSERT_EQ(rows.size(), 23u) << text;
    EXPECT_EQ(rows.front().rfind("  check ", 0), 0u);
    EXPECT_NE(rows.front().find("Check topological integrity of mesh defined by BoT"),
              std::string::npos);
    EXPECT_EQ(rows.back().rfind("  vertex ", 0), 0u);
    EXPECT_NE(rows.back().find("translate vertex indices to 3D point coordinates"),
              std::string::npos);
    // -h gives the same listing.
    EXPECT_EQ(run({"bot", "-h"}), 0);
    EXPECT_EQ(out(), text);
}

TEST_F(BotTest, HelpOfOneSubcommand) {
    EXPECT_EQ(run({"bot", "-h", "get"}), 0);
    EXPECT_EQ(out(),
              "bot get <faces|minEdge|maxEdge|orientation|thickness|type|vertices> <objname>\n"
              "Report specific information about a BoT shape\n");
}

TEST_F(BotTest, WordsThatNameNoSubcommand) {
    EXPECT_EQ(run({"bot", "nosuch"}), 1);
    EXPECT_EQ(out().rfind(": no valid subcommand specified\n", 0), 0u) << out();
    EXPECT_NE(out().find("Available subcommands:\n"), std::string::npos);
}

TEST_F(BotTest, ObjectBeforeSubcommandLeavesItsArgumentsEmpty) {
    put("mesh", bot_test::box());
    // The mesh exists and info is a valid subcommand, but with the object named first nothing
    // follows info, so it answers its usage line and 1.
    EXPECT_EQ(run({"bot", "mesh", "info"}), 1);
    EXPECT_EQ(out(), "bot [options] <objname> info [V|F] [index ...]\n");
}

TEST_F(BotTest, BadColourOptionShowsTheListing) {
    put("mesh", bot_test::box());
    // Object and subcommand are both valid here, which leaves the colour value as the reason for
    // the refusal.
    EXPECT_EQ(run({"bot", "-C", "nocolour", "info", "mesh"}), 1);
    EXPECT_NE(out().find("Available subcommands:\n"), std::string::npos) << out();
}

TEST_F(BotTest, LoadingFailures) {
    put("mesh", bot_test::box());
    const point_t c = {0, 0, 0};
    // An object that exists but has another type separates the type check from the failed lookup.
    ASSERT_EQ(mk_sph(wdb_, "ball", c, 1), 0);
    struct Case {
        const char *name;
        const char *object;
        const char *message;
    } cases[] = {
        {"missing", "nothing", ": nothing is not a solid or does not exist in database"},
        {"not a mesh", "ball", ": object ball is not of type bot\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run({"bot", "info", c.object}), 1);
        EXPECT_EQ(out(), c.message);
    }
}

TEST_F(BotTest, DrawingSubcommandsNeedADisplayList) {
    put("mesh", bot_test::box());
    // A bare record without the library's private part has no display list: plot and -V
    // refuse before the subcommand runs; without a database every subcommand refuses.
    ged bare{};
    // The record borrows this string for its results, so the test has to free it at the end.
    zu_vls text = ZU_VLS_EMPTY;
    bare.ged_result = &text;
    bare.dbip = gedp_->dbip;
    // The refusals below depend on this: with a display list, plot would get past the check.
    ASSERT_EQ(ged_dl(&bare), nullptr);
    const char *plot[] = {"bot", "plot", "mesh", "0", nullptr};
    EXPECT_EQ(bot_command(&bare, 4, plot), 1);
    EXPECT_STREQ(zu_vls_cstr(&text), "A drawable does not exist.");
    const char *vinfo[] = {"bot", "-V", "info", "mesh", nullptr};
    EXPECT_EQ(bot_command(&bare, 4, vinfo), 1);
    // The test does not empty the string between calls, so an exact match also shows that the
    // earlier message was replaced and not added to.
    EXPECT_STREQ(zu_vls_cstr(&text), "A drawable does not exist.");
    const char *info[] = {"bot", "info", "mesh", nullptr};
    // The same record is enough for info once -V is gone.
    EXPECT_EQ(bot_command(&bare, 3, info), 0);
    bare.dbip = nullptr;
    const char *get[] = {"bot", "get", "faces", "mesh", nullptr};
    EXPECT_EQ(bot_command(&bare, 4, get), 1);
    EXPECT_STREQ(zu_vls_cstr(&text), "A database is not open!");
    zu_vls_free(&text);
}

TEST_F(BotTest, LaterSubcommandsAnswerTheirDocumentationOnly) {
    put("mesh", bot_test::box());
    // Documentation is answered without an object name, so no mesh has to be loaded for it.
    EXPECT_EQ(run({"bot", "chull", "--print-purpose"}), 0);
    EXPECT_EQ(out(), "Generate the BoT's convex hull and store it in an object\n");
    EXPECT_EQ(run({"bot", "sync", "--print-help"}), 0);
    EXPECT_EQ(out(), "bot sync <objname>\nSynchronize connected BoT triangle orientations\n");
}

}  // namespace

// Tests of environment setting, the memory query, the editor choice and the clock.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>
#include <zu/env.h>
#include <zu/file.h>
#include <zu/magic.h>
#include <zu/ptbl.h>

#include <string>
#include <vector>

#include "env_guard.h"

// Covers the limits and return codes of zu_setenv, the memory query, the clock, and how zu_editor
// picks an editor from the environment and a candidate list. Environment changes are undone by an
// EnvGuard in each test that makes them. EditorTest builds a private tree whose bin directory is
// the whole PATH, so bare names resolve only to tools a test has put there, and options_ receives
// the arguments for the chosen editor. Its SetUp clears the editor variables, since an inherited
// one could change the choice.
TEST(Env, SetenvLimits) {
    EnvGuard env;
    // The guard restores only names that went through set(), so the variable is registered here
    // before zu_setenv changes it directly.
    env.set("ZU_TEST_SETENV", "old");
    // The limit lies between these two lengths: 2047 characters are stored, 2048 are refused and
    // the earlier value stays.
    const std::string fits(2047, 'v');
    const std::string too_long(2048, 'v');
    EXPECT_EQ(zu_setenv("ZU_TEST_SETENV", fits.c_str(), 1), 0);
    EXPECT_EQ(std::string(getenv("ZU_TEST_SETENV")), fits);

    EXPECT_EQ(zu_setenv("ZU_TEST_SETENV", too_long.c_str(), 1), 12);
    EXPECT_EQ(std::string(getenv("ZU_TEST_SETENV")), fits);
    EXPECT_EQ(zu_setenv(too_long.c_str(), "x", 1), 12);
    EXPECT_EQ(zu_setenv(nullptr, "x", 1), 22);
    EXPECT_EQ(zu_setenv("ZU_TEST_SETENV", nullptr, 1), 22);

    // With overwrite 0 an existing value is kept, and the call still reports success.
    EXPECT_EQ(zu_setenv("ZU_TEST_SETENV", "new", 0), 0);
    EXPECT_EQ(std::string(getenv("ZU_TEST_SETENV")), fits);
    EXPECT_EQ(zu_setenv("BAD=NAME", "x", 1), -1);
}

TEST(Env, MemoryQuery) {
    EnvGuard env;
    for (int type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        env.set("ZU_MEM_NOCHECK", nullptr);
        size_t sz = 99;
        EXPECT_EQ(zu_mem(type, &sz), -1);
        // The 99 put in beforehand shows that a failing query leaves the output alone.
        EXPECT_EQ(sz, 99u);
        env.set("ZU_MEM_NOCHECK", "");
        EXPECT_EQ(zu_mem(type, &sz), 0);
        EXPECT_EQ(sz, 0u);
        EXPECT_EQ(zu_mem(type, nullptr), 0);
    }
    EXPECT_EQ(zu_mem(-1, nullptr), -1);
}

TEST(Env, ClockFollowsGettimeofday) {
    struct timeval before;
    gettimeofday(&before, nullptr);
    const int64_t t = zu_gettime();
    struct timeval after;
    gettimeofday(&after, nullptr);
    // The reading is in microseconds and must lie between two system readings: 5 s and 20 us make
    // 5000020. This holds as long as the clock isn't set back in between.
    EXPECT_GE(t, static_cast<int64_t>(before.tv_sec) * 1000000 + before.tv_usec);
    EXPECT_LE(t, static_cast<int64_t>(after.tv_sec) * 1000000 + after.tv_usec);
}

namespace {

class EditorTest : public testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zu_editor_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        for (const char *name :
             {"ZARVIK_EDITOR_GUI", "ZARVIK_EDITOR_CONSOLE", "VISUAL", "EDITOR", "ZARVIK_ROOT"})
            env_.set(name, nullptr);
        ASSERT_EQ(mkdir((root_ + "/bin").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root_ + "/here").c_str(), 0755), 0);
        env_.set("PATH", (root_ + "/bin").c_str());
        // zu_editor ends the process when it is handed a table that was never initialised, so this
        // must come before any call that passes options_.
        zu_ptbl_init(&options_, 0, "editor options");
    }
    void TearDown() override {
        zu_ptbl_free(&options_);
        zu_dirclear(root_.c_str());
    }
    // The file is empty but executable, which is enough because the tests look editors up and
    // never run them. EXPECT is used since ASSERT can't return from a function with a result.
    std::string tool(const std::string &rel) {
        const std::string path = root_ + "/" + rel;
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0755);
        EXPECT_GE(fd, 0) << path;
        close(fd);
        return path;
    }
    std::vector<std::string> options() const {
        std::vector<std::string> out;
        for (int64_t n = 0; n < options_.count; ++n)
            out.push_back(static_cast<const char *>(ZU_PTBL_GET(&options_, n)));
        return out;
    }
    std::string root_;
    EnvGuard env_;
    zu_ptbl options_;
};

}  // namespace

TEST_F(EditorTest, ModesExcludeTheOtherKind) {
    const std::string vim = tool("bin/vim");
    tool("bin/gedit");

    env_.set("EDITOR", "gedit");
    const char *cands[] = {"vim"};
    // gedit is installed and named by EDITOR, yet console mode passes over it and takes the
    // candidate, returned with its full path.
    const char *r = zu_editor(&options_, ZU_EDITOR_CONSOLE, 1, cands);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r), vim);

    env_.set("EDITOR", nullptr);
    env_.set("VISUAL", "vim");
    const char *gedit_only[] = {"gedit"};
    r = zu_editor(nullptr, ZU_EDITOR_GUI, 1, gedit_only);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r), root_ + "/bin/gedit");
    r = zu_editor(nullptr, ZU_EDITOR_ANY, 0, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r), vim);

    // An empty setting is ignored.
    env_.set("VISUAL", "");
    env_.set("ZARVIK_EDITOR_CONSOLE", "");
    r = zu_editor(nullptr, ZU_EDITOR_CONSOLE, 1, cands);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r), vim);
}

TEST_F(EditorTest, EmacsInConsoleModeGetsOption) {
    const std::string emacs = tool("here/emacs");
    env_.set("EDITOR", emacs.c_str());
    // This leftover entry shows that zu_editor empties the table before adding its own options.
    zu_ptbl_ins(&options_, const_cast<char *>("stale"));
    const char *r = zu_editor(&options_, ZU_EDITOR_CONSOLE, 0, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r), emacs);
    EXPECT_EQ(options(), std::vector<std::string>{"-nw"});

    r = zu_editor(&options_, ZU_EDITOR_ANY, 0, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(options().empty());
}

TEST_F(EditorTest, NullCandidateEndsTheSearch) {
    tool("bin/vim");
    // The null ends the list although the count is 2, so the installed vim is never reached.
    const char *cands[] = {nullptr, "vim"};
    zu_ptbl_ins(&options_, const_cast<char *>("stale"));
    EXPECT_EQ(zu_editor(&options_, ZU_EDITOR_ANY, 2, cands), nullptr);
    EXPECT_TRUE(options().empty());
}

TEST_F(EditorTest, BareNamesAreNotTakenFromTheCurrentDirectory) {
    tool("here/zu_test_editor");
    char start[PATH_MAX];
    ASSERT_NE(getcwd(start, sizeof(start)), nullptr);
    ASSERT_EQ(chdir((root_ + "/here").c_str()), 0);
    const char *cands[] = {"zu_test_editor"};
    const char *r = zu_editor(nullptr, ZU_EDITOR_CONSOLE, 1, cands);
    // Another editor may still be found on the machine, so null and any other path both pass; only
    // the planted name must not appear.
    const std::string got = r ? r : "";
    // Nor through a search path that names the current directory.
    env_.set("PATH", ".");
    const char *r2 = zu_editor(nullptr, ZU_EDITOR_CONSOLE, 1, cands);
    const std::string got2 = r2 ? r2 : "";
    ASSERT_EQ(chdir(start), 0);
    EXPECT_EQ(got.find("zu_test_editor"), std::string::npos) << got;
    EXPECT_EQ(got2.find("zu_test_editor"), std::string::npos) << got2;

    // Installed in the search path, the same name is found.
    const std::string installed = tool("bin/zu_test_editor");
    env_.set("PATH", (root_ + "/bin").c_str());
    r = zu_editor(nullptr, ZU_EDITOR_CONSOLE, 1, cands);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r), installed);
}

TEST_F(EditorTest, BadOptionsTableIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            zu_ptbl bogus;
            memset(&bogus, 0, sizeof(bogus));
            zu_editor(&bogus, ZU_EDITOR_ANY, 0, nullptr);
        },
        testing::ExitedWithCode(12), "");
}

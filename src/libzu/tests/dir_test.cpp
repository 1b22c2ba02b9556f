// Tests of directory composition, the installation-root search, program name and command lookup.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zu/dir.h>
#include <zu/file.h>
#include <zu/malloc.h>

#include <string>

#include "env_guard.h"

namespace {

// Checks how zu_dir joins pieces and resolves its directory markers, then the program name and the
// command lookup, against a temporary tree made for each test. The fixture keeps the top of that
// tree in root_, at() builds paths below it, and make_dir and touch fill it. Environment changes
// go through env_, whose destructor restores the old values after TearDown has run. Tests that
// change the working directory must return to the starting one themselves, because the fixture
// doesn't record it.
class DirTest : public testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zu_dir_XXXXXX";
        // mkdtemp fills in the X characters in place, so tmpl has to be a writable array and is
        // copied to root_ only afterwards.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
    }
    void TearDown() override {
        // The recorded name outlives a test, so it is dropped here before the next one can see it.
        zu_setprogname(nullptr);
        chmod(root_.c_str(), 0700);
        zu_dirclear(root_.c_str());
    }
    std::string at(const std::string &rel) const { return root_ + "/" + rel; }
    // zu_mkdir creates missing parents, so "inst/bin" needs no earlier call for "inst". A failed
    // assertion leaves only this helper; the calling test goes on.
    void make_dir(const std::string &rel) { ASSERT_EQ(zu_mkdir(at(rel).c_str()), 1) << rel; }
    void touch(const std::string &rel, mode_t mode = 0755) {
        const int fd = open(at(rel).c_str(), O_CREAT | O_WRONLY, mode);
        ASSERT_GE(fd, 0) << rel;
        close(fd);
    }
    std::string root_;
    EnvGuard env_;
};

}  // namespace

// A slash is added only when the left piece doesn't end in one: "a/" and "b" give "a/b", while "a"
// and "/b" give "a//b". The extension markers are appended with no slash at all.
TEST_F(DirTest, JoinsPiecesAndSuffixes) {
    struct Case {
        const char *name;
        // A std::string copies the characters at once, so a row keeps its result even if a later
        // zu_dir call reuses the storage it returned.
        std::string got;
        const char *expected;
    };
    const Case cases[] = {
        {"two pieces", zu_dir(nullptr, 0, "a", "b", nullptr), "a/b"},
        {"piece ending in slash", zu_dir(nullptr, 0, "a/", "b", nullptr), "a/b"},
        {"piece starting with slash", zu_dir(nullptr, 0, "a", "/b", nullptr), "a//b"},
        {"empty piece leaves a slash", zu_dir(nullptr, 0, "a", "", nullptr), "a/"},
        {"suffixes join without slash",
         zu_dir(nullptr, 0, "lib", "libzu", ZU_DIR_EXT, ZU_DIR_LIBEXT, nullptr), "lib/libzu.so"},
        {"nothing", zu_dir(nullptr, 0, nullptr), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }

    // An empty path comes back in the static buffer; the caller's buffer is untouched.
    char buf[16] = "keep";
    char *r = zu_dir(buf, sizeof(buf), nullptr);
    EXPECT_NE(r, buf);
    EXPECT_STREQ(r, "");
    EXPECT_STREQ(buf, "keep");
}

TEST_F(DirTest, UserDirectories) {
    env_.set("HOME", "/home/someone/");
    char small[8];
    // The result is cut to fit: 8 bytes hold 7 characters and the terminator, so "/home/someone/"
    // becomes "/home/s".
    EXPECT_EQ(zu_dir(small, sizeof(small), ZU_DIR_HOME, nullptr), small);
    EXPECT_STREQ(small, "/home/s");
    EXPECT_STREQ(zu_dir(nullptr, 0, ZU_DIR_HOME, "x", nullptr), "/home/someone/x");
    EXPECT_STREQ(zu_dir(nullptr, 0, ZU_DIR_CONFIG, nullptr), "/home/someone/.config");

    // Cache: a usable ZU_DIR_CACHE wins as it is; XDG_CACHE_HOME is taken without checks.
    env_.set("ZU_DIR_CACHE", nullptr);
    env_.set("XDG_CACHE_HOME", nullptr);
    EXPECT_STREQ(zu_dir(nullptr, 0, ZU_DIR_CACHE, nullptr), "/home/someone/.cache/Zarvik");
    env_.set("XDG_CACHE_HOME", "/x/");
    EXPECT_STREQ(zu_dir(nullptr, 0, ZU_DIR_CACHE, nullptr), "/x/Zarvik");
    // root_ exists, so it is accepted; its trailing slash is dropped and, unlike with
    // XDG_CACHE_HOME, no "Zarvik" is appended.
    env_.set("ZU_DIR_CACHE", (root_ + "/").c_str());
    EXPECT_EQ(std::string(zu_dir(nullptr, 0, ZU_DIR_CACHE, nullptr)), root_);
    env_.set("ZU_DIR_CACHE", at("missing").c_str());
    EXPECT_STREQ(zu_dir(nullptr, 0, ZU_DIR_CACHE, nullptr), "/x/Zarvik");
}

TEST_F(DirTest, TemporaryDirectory) {
    make_dir("tmpdir");
    env_.set("TMPDIR", (at("tmpdir") + "/").c_str());
    env_.set("TEMP", nullptr);
    env_.set("TMP", nullptr);
    EXPECT_EQ(std::string(zu_dir(nullptr, 0, ZU_DIR_TEMP, nullptr)), at("tmpdir"));

    // TMPDIR and TEMP must be usable; TMP is taken as it is.
    env_.set("TMPDIR", at("missing").c_str());
    env_.set("TEMP", "");
    env_.set("TMP", "/no/such/dir");
    EXPECT_STREQ(zu_dir(nullptr, 0, ZU_DIR_TEMP, nullptr), "/no/such/dir");
    env_.set("TMP", nullptr);
    EXPECT_STREQ(zu_dir(nullptr, 0, ZU_DIR_TEMP, nullptr), "/tmp");
}

TEST_F(DirTest, InstallationRootFromEnvironment) {
    make_dir("inst/bin");
    make_dir("inst/share/doc");
    // The root counts only if the wanted sub-directory exists below it, which is why bin and
    // share/doc are made first.
    env_.set("ZARVIK_ROOT", at("inst").c_str());
    EXPECT_EQ(std::string(zu_dir(nullptr, 0, ZU_DIR_BIN, nullptr)), at("inst/bin"));
    EXPECT_EQ(std::string(zu_dir(nullptr, 0, ZU_DIR_DOC, "x", nullptr)), at("inst/share/doc/x"));

    env_.set("ZARVIK_ROOT", (at("inst") + "/").c_str());
    EXPECT_EQ(std::string(zu_dir(nullptr, 0, ZU_DIR_BIN, nullptr)), at("inst/bin"));

    // Without the sub-directory the search moves on: not to the environment's root.
    const std::string lib = zu_dir(nullptr, 0, ZU_DIR_LIBEXEC, nullptr);
    EXPECT_EQ(lib.find(at("inst")), std::string::npos) << lib;
}

TEST_F(DirTest, ProgramCodeIsNotTakenFromTheCurrentDirectory) {
    // A current directory that looks like an installation is used only for data directories.
    make_dir("cwd/bin");
    make_dir("cwd/share");
    env_.set("ZARVIK_ROOT", nullptr);
    char start[PATH_MAX];
    ASSERT_NE(getcwd(start, sizeof(start)), nullptr);
    ASSERT_EQ(chdir(at("cwd").c_str()), 0);
    // Both results are copied and the directory is restored before any check, so that a failed
    // expectation can't leave later tests in the wrong directory.
    const std::string bin = zu_dir(nullptr, 0, ZU_DIR_BIN, nullptr);
    const std::string data = zu_dir(nullptr, 0, ZU_DIR_DATA, nullptr);
    ASSERT_EQ(chdir(start), 0);
    EXPECT_NE(bin, "./bin");
    EXPECT_EQ(data, "./share");

    // A root of "." that is asked for explicitly does apply to program directories, so "." and
    // "bin" give "./bin".
    env_.set("ZARVIK_ROOT", ".");
    ASSERT_EQ(chdir(at("cwd").c_str()), 0);
    const std::string asked = zu_dir(nullptr, 0, ZU_DIR_BIN, nullptr);
    ASSERT_EQ(chdir(start), 0);
    EXPECT_EQ(asked, "./bin");
}

TEST_F(DirTest, WorkingDirectories) {
    char start[PATH_MAX];
    ASSERT_NE(getcwd(start, sizeof(start)), nullptr);
    char iwd_before[1024];
    // Taken before the chdir for comparison: zu_getiwd must give the same answer afterwards, while
    // zu_getcwd follows the change.
    zu_getiwd(iwd_before, sizeof(iwd_before));

    char real_root[PATH_MAX];
    ASSERT_NE(realpath(root_.c_str(), real_root), nullptr);
    ASSERT_EQ(chdir(root_.c_str()), 0);
    char *cwd = zu_getcwd(nullptr, 0);
    char *iwd = zu_getiwd(nullptr, 0);
    const std::string joined = zu_dir(nullptr, 0, ZU_DIR_CURR, "x", nullptr);
    ASSERT_EQ(chdir(start), 0);

    EXPECT_STREQ(cwd, real_root);
    EXPECT_STREQ(iwd, iwd_before);
    EXPECT_EQ(joined, std::string(real_root) + "/x");
    zu_free(cwd, "test");
    zu_free(iwd, "test");

    char tiny[4];
    // The path is cut, not refused: 4 bytes hold 3 characters and the terminator.
    EXPECT_EQ(zu_getcwd(tiny, sizeof(tiny)), tiny);
    EXPECT_EQ(strlen(tiny), 3u);
}

TEST_F(DirTest, ProgramName) {
    struct Case {
        const char *name;
        const char *recorded;
        const char *expected;
    };
    const Case cases[] = {
        {"directory with trailing slash", "/usr/bin/", "bin"},
        {"single slash", "/", "(Zarvik)"},
        {"dot", ".", "(Zarvik)"},
        {"plain", "tool", "tool"},
        {"path", "/opt/x/tool", "tool"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zu_setprogname(c.recorded);
        EXPECT_STREQ(zu_getprogname(), c.expected);
    }
    zu_setprogname("/opt/x/tool");
    EXPECT_STREQ(zu_argv0_full_path(), "/opt/x/tool");

    zu_setprogname(nullptr);
    // With no name recorded, the name comes from the running program, so this line depends on the
    // test binary being called "libzu_tests".
    EXPECT_STREQ(zu_getprogname(), "libzu_tests");
    char self[PATH_MAX];
    ASSERT_NE(realpath("/proc/self/exe", self), nullptr);
    EXPECT_EQ(zu_file_same(zu_argv0_full_path(), self), 1);
}

TEST_F(DirTest, CommandLookup) {
    make_dir("p1");
    make_dir("p2");
    touch("p2/zu_test_cmd");
    const std::string long_entry(2000, 'q');
    // A missing directory, an entry of 2000 characters and an empty directory come before p2, so
    // the command is found only if the search gets past all three.
    env_.set("PATH", ("/nonexistent:" + long_entry + ":" + at("p1") + ":" + at("p2")).c_str());
    const char *found = zu_which("zu_test_cmd");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(found), at("p2/zu_test_cmd"));
    found = zu_whereis("zu_test_cmd");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(found), at("p2/zu_test_cmd"));

    // A path that exists is its own answer.
    EXPECT_EQ(std::string(zu_which(at("p2/zu_test_cmd").c_str())), at("p2/zu_test_cmd"));
    EXPECT_EQ(zu_which("zu_no_such_command_anywhere"), nullptr);
    EXPECT_EQ(zu_which(nullptr), nullptr);
    EXPECT_EQ(zu_which(""), nullptr);
    EXPECT_EQ(zu_which(std::string(1100, 'c').c_str()), nullptr);

    // Without PATH the system's default path still finds standard commands.
    env_.set("PATH", nullptr);
    found = zu_which("sh");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found[0], '/');
}

TEST_F(DirTest, RealpathAndHostname) {
    make_dir("d");
    char buf[1024];
    EXPECT_EQ(zu_file_realpath((root_ + "/d/../d/.").c_str(), buf), buf);
    char expected[PATH_MAX];
    ASSERT_NE(realpath(at("d").c_str(), expected), nullptr);
    EXPECT_STREQ(buf, expected);

    // A path that can't be resolved comes back unchanged instead of as null. With no buffer given
    // the result is allocated, so the caller releases it with zu_free.
    char *copy = zu_file_realpath("no/such/path", nullptr);
    EXPECT_STREQ(copy, "no/such/path");
    zu_free(copy, "test");

    char host[256];
    EXPECT_EQ(zu_gethostname(host, sizeof(host)), 0);
    EXPECT_GT(strlen(host), 0u);
}

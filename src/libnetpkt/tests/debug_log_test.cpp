// Tests of the debug log: it is opened once per process, so each case runs in a fresh process
// (a death test of the re-executing style) and the parent reads what that process left.

#include <gtest/gtest.h>
#include <netpkt/pkg_transport.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "pkg_test_support.h"

using namespace pkgtest;

namespace {

// The folder shared by a test and its fresh process, handed over in the environment.
std::string shared_dir() {
    // The re-executed process runs SetUp again, so it has to find its parent's folder here instead
    // of making a second one.
    if (const char *given = getenv("NETPKT_TEST_LOG_DIR")) return given;
    // mkdtemp fills in the X's in place, so the template must be a writable array; setenv copies
    // the result. An empty return means failure, which SetUp turns into a failed assertion.
    char templ[] = "/tmp/netpkt-log-XXXXXX";
    if (!mkdtemp(templ)) return "";
    setenv("NETPKT_TEST_LOG_DIR", templ, 1);
    return templ;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string slurp(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// In a fresh process: names the log, listens on a local socket, connects, sends and reports.
void traced_session(const std::string &dir) {
    // Must come before the first pkg call, because the log is opened only once per process.
    setenv("LIB_PKG_DEBUG", (dir + "/pkg.log").c_str(), 1);
    const std::string sock = dir + "/s";
    pkg_listener *l = pkg_listen(sock.c_str(), nullptr, 1, nullptr);
    // Codes 2 and 3 tell which setup step failed; the parent accepts only 0.
    if (!l) exit(2);
    pkg_conn *c = pkg_open("", sock.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    if (c == PKC_ERROR) exit(3);
    pkg_send(1, "x", 1, c);
    // Expected twice by the parent: on stderr through EXPECT_EXIT, and as a line of the log.
    _pkg_errlog("reported text\n");
    pkg_close(c);
    pkg_listener_close(l);
    exit(0);
}

class PkgDebugLogDeathTest : public testing::Test {
  protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        dir_ = shared_dir();
        ASSERT_FALSE(dir_.empty());
        log_ = dir_ + "/pkg.log";
    }
    void TearDown() override {
        // Lets the next test in this process make a folder of its own. The fresh process leaves
        // through exit inside traced_session and does not get here, so the log survives for the
        // parent.
        unsetenv("NETPKT_TEST_LOG_DIR");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string dir_, log_;
};

TEST_F(PkgDebugLogDeathTest, TracesCallsIntoAPrivateRegularFile) {
    EXPECT_EXIT(traced_session(dir_), testing::ExitedWithCode(0), "reported text");
    struct stat st;
    // lstat does not follow links, so a symbolic link at this path would fail the regular-file
    // check.
    ASSERT_EQ(lstat(log_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string text = slurp(log_);
    const std::string prefix = "[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} \\[ *[0-9]+\\] ";
    EXPECT_TRUE(std::regex_search(text, std::regex("^" + prefix + "_pkg_ck_debug Zarvik Release ")))
        << text;
    for (const char *call : {"pkg_permserver\\(", "pkg_open\\(, ", "pkg_send\\(type=1, ",
                             "reported text", "pkg_close\\("}) {
        SCOPED_TRACE(call);
        EXPECT_TRUE(std::regex_search(text, std::regex("(^|\n)" + prefix + call))) << text;
    }
    EXPECT_NE(text.find("(passwd)"), std::string::npos) << "the password is never shown";
}

TEST_F(PkgDebugLogDeathTest, OnlyARegularFileOfOurOwnIsUsed) {
    struct Case {
        const char *name;
        void (*make)(const std::string &log, const std::string &dir);
        // Set where preparing the case needs root, as giving a file to another user does.
        bool root_only;
    };
    const Case cases[] = {
        {"a link to another file",
         [](const std::string &log, const std::string &dir) {
             // The target exists and is empty, so anything written through the link would show up
             // in it.
             close(open((dir + "/target").c_str(), O_WRONLY | O_CREAT, 0600));
             ASSERT_EQ(symlink((dir + "/target").c_str(), log.c_str()), 0);
         },
         false},
        {"a fifo", [](const std::string &log, const std::string &) { mkfifo(log.c_str(), 0600); },
         false},
        {"a file of another user",
         [](const std::string &log, const std::string &) {
             close(open(log.c_str(), O_WRONLY | O_CREAT, 0600));
             ASSERT_EQ(chown(log.c_str(), 65534, 65534), 0);
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.root_only && geteuid() != 0) continue;
        // The cases share one path, and symlink or mkfifo would fail on a leftover. Each fresh
        // process also walks the loop from the start up to its own case, so these steps must be
        // repeatable.
        unlink(log_.c_str());
        unlink((dir_ + "/target").c_str());
        c.make(log_, dir_);
        EXPECT_EXIT(traced_session(dir_), testing::ExitedWithCode(0), "");
        struct stat st;
        ASSERT_EQ(lstat(log_.c_str(), &st), 0);
        // Only a planted regular file has a meaningful size here; lstat reports the link and the
        // fifo as themselves.
        if (S_ISREG(st.st_mode)) {
            EXPECT_EQ(st.st_size, 0) << "nothing logged";
        }
        EXPECT_EQ(slurp(dir_ + "/target"), "");
    }
}

}  // namespace

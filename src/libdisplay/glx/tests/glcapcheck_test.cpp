// The capability probe's exit statuses on virtual X servers with and without GLX.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "xvfb.h"

namespace {

using backend_test::Xvfb;

// Runs the probe with the arguments and DISPLAY (null: unset); its exit status, or -1.
int run_probe(const std::vector<std::string> &args, const char *display) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (display)
            setenv("DISPLAY", display, 1);
        else
            unsetenv("DISPLAY");
        // Under the leak checker the probe's exit status would be the checker's: the system's
        // GL driver keeps a block it never frees, which the probe cannot reach.
        setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
        std::vector<char *> av = {const_cast<char *>(GLCAPCHECK)};
        for (const auto &a : args) av.push_back(const_cast<char *>(a.c_str()));
        av.push_back(nullptr);
        execv(av[0], av.data());
        _exit(126);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// True when glxinfo answers on the display, the condition under which the probe must pass.
bool glxinfo_answers(const std::string &display) {
    if (access("/usr/bin/glxinfo", X_OK) != 0) return false;
    const std::string cmd = "DISPLAY=" + display + " /usr/bin/glxinfo -B >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

TEST(GlCapCheck, PassesWhereGlxAnswers) {
    Xvfb x;
    if (!x.ok()) GTEST_SKIP() << x.why();
    if (!glxinfo_answers(x.name())) GTEST_SKIP() << "glxinfo -B fails on Xvfb with GLX";
    EXPECT_EQ(run_probe({x.name()}, ":65000"), 0);
    // An empty first argument is no argument: the default display is used.
    EXPECT_EQ(run_probe({""}, x.name().c_str()), 0);
    EXPECT_EQ(run_probe({}, x.name().c_str()), 0);
}

TEST(GlCapCheck, ServerWithoutGlxExitsThree) {
    Xvfb::Options opt;
    opt.glx = false;
    Xvfb x(opt);
    if (!x.ok()) GTEST_SKIP() << x.why();
    EXPECT_EQ(run_probe({x.name()}, nullptr), 3);
    EXPECT_EQ(run_probe({""}, x.name().c_str()), 3);
}

TEST(GlCapCheck, DisplayNoServerHoldsExitsTwo) {
    EXPECT_EQ(run_probe({":65000"}, nullptr), 2);
    EXPECT_EQ(run_probe({}, nullptr), 2);
    EXPECT_EQ(run_probe({""}, ":65001"), 2);
}

}  // namespace

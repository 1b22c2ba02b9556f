// Runs commands on the demonstration database through geocmd_run, one process each, as the
// README shows: the combination made by the first run is there for the next.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

namespace {

// Runs the shell command line; its exit status and standard output.
int run(const std::string &cmd, std::string *out) {
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[256];
    out->clear();
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out->append(buf, n);
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(GeocmdRun, CombinationMadeByOneRunIsSeenByTheNext) {
    char dir_template[] = "/tmp/geocmd_run_testXXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    const std::string db = dir + "/demo.g";
    std::string out;
    ASSERT_EQ(run(std::string(RENDER_DEMO_PATH) + " -s 8 -o " + dir + "/p.png -g " + db, &out), 0);

    const std::string tool = std::string(GEOCMD_RUN_PATH) + " " + db + " ";
    EXPECT_EQ(run(tool + "comb pair u part.r u plate.r", &out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(run(tool + "comb -S pair u part.r", &out), 1);
    EXPECT_EQ(out, "ERROR: pair already exists.\n");
    EXPECT_EQ(run(tool + "kill -n pair", &out), 0);
    EXPECT_EQ(out, "{pair } {}\n");
    EXPECT_EQ(run(std::string(GEOCMD_RUN_PATH) + " " + dir + "/missing.g echo x 2>/dev/null", &out), 2);
    std::filesystem::remove_all(dir);
}

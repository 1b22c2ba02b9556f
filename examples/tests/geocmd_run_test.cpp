// Runs geocmd_run on the database the ray-tracing demonstration writes: a search for the
// regions prints their full paths, a failing command prints its flags, and what one run writes
// is there for the next.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace {

// Standard output of a shell command and its exit status.
std::string output_of(const std::string &cmd, int *status) {
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
    *status = pclose(p);
    return out;
}

class GeocmdRun : public ::testing::Test {
  protected:
    void SetUp() override {
        char dir_template[] = "/tmp/geocmd_run_testXXXXXX";
        ASSERT_NE(mkdtemp(dir_template), nullptr);
        dir_ = dir_template;
        db_ = dir_ + "/demo.g";
        const std::string cmd = std::string(RENDER_DEMO_PATH) + " -s 8 -o " + dir_ +
                                "/picture.png -g " + db_ + " > /dev/null";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    void TearDown() override { (void)system(("rm -rf " + dir_).c_str()); }
    std::string run(const std::string &words, int *status) {
        return output_of(std::string(GEOCMD_RUN_PATH) + " " + db_ + " " + words, status);
    }
    // The same with no ZARVIK_ROOT: the program finds its installation from where it lies.
    std::string run_in_place(const std::string &words, int *status) {
        return output_of("env -u ZARVIK_ROOT " + std::string(GEOCMD_RUN_PATH) + " " + db_ + " " +
                             words + " 2>&1",
                         status);
    }
    std::string dir_, db_;
};

TEST_F(GeocmdRun, SearchPrintsTheRegionPaths) {
    int status = -1;
    EXPECT_EQ(run("search / -type region", &status), "/all/part.r\n/all/plate.r\n");
    EXPECT_EQ(status, 0);
}

TEST_F(GeocmdRun, FailingCommandPrintsItsFlags) {
    int status = -1;
    EXPECT_EQ(run("lc nosuch", &status), "Error: Group 'nosuch' does not exist.\nflags: 1\n");
    EXPECT_NE(status, 0);
    EXPECT_EQ(run("", &status).find("Usage"), std::string::npos);
    EXPECT_NE(status, 0);
}

TEST_F(GeocmdRun, CombinationMadeByOneRunIsSeenByTheNext) {
    int status = -1;
    EXPECT_EQ(run("comb pair u part.r u plate.r", &status), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run("lt pair", &status), "{u part.r} {u plate.r} \n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run("comb -S pair u part.r", &status), "ERROR: pair already exists.\nflags: 1\n");
    EXPECT_NE(status, 0);
    EXPECT_EQ(run("kill -n pair", &status), "{pair } {}\n");
    EXPECT_EQ(status, 0);
}

TEST_F(GeocmdRun, CommandsSeparatedBySemicolonsShareOneContext) {
    int status = -1;
    EXPECT_EQ(run("draw all \";\" who", &status), "all \n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run("who \";\" lc nosuch \";\" who", &status),
              "Error: Group 'nosuch' does not exist.\nflags: 1\n");
    EXPECT_NE(status, 0);
}

TEST_F(GeocmdRun, PluginCommandsRunFromTheBuildFolder) {
    // The command plug-ins lie in the build folder where the loader looks, as the README's
    // examples expect.
    struct Case {
        const char *words;
        const char *answer;  // part of what the command prints
    } cases[] = {
        {"bot check cube.s", "1\n"},
        {"brep cube.s info", "is not of type brep"},
        {"facetize -h", "Usage: facetize"},
        {"simulate", "USAGE: simulate [OPTIONS] path duration"},
        {"env get HOME", ""},
        {"graph", "Adaptagrams"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words);
        int status = -1;
        const std::string out = run_in_place(c.words, &status);
        EXPECT_EQ(out.find("unknown command"), std::string::npos) << out;
        EXPECT_NE(out.find(c.answer), std::string::npos) << out;
    }
}

}  // namespace

// The refrender program end to end: usage, module list, load failures and a rendered PNG,
// checked with pngcheck and ImageMagick when they are installed.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_db.h"

namespace {

// The result of one run. A status of -1 means the program did not exit normally, for example
// because a signal ended it; 127 is what the child returns when the program could not be started.
struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// Reads a whole file into a string; a file that cannot be opened gives an empty one.
std::string slurp(const std::string &path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs the program with the arguments; env entries "NAME=value" are set, "NAME" alone unset.
ProgramRun runProgram(const std::string &program, const std::vector<std::string> &args,
               const std::vector<std::string> &env = {}) {
    // Output goes to files and not to pipes, so the child cannot block on a full pipe while the
    // parent waits for it. Both files are removed on return, after their text has been copied into
    // the result.
    refrender_test::TempPath out(".out"), err(".err");
    ProgramRun r;
    const pid_t pid = fork();
    if (pid == 0) {
        // This runs in the child, so the test process keeps its own environment. "NAME=" sets an
        // empty value, which is not the same as unsetting NAME.
        for (const auto &e : env) {
            const size_t eq = e.find('=');
            if (eq == std::string::npos) unsetenv(e.c_str());
            else setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        const int o = open(out.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Descriptors made by dup2 stay open across execv, so the new program inherits both files
        // as its stdout and stderr.
        dup2(o, 1);
        dup2(e, 2);
        // The pointers refer to the strings of program and args, which stay alive until execv
        // replaces the process. execv needs the closing null pointer to find the end of the list.
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program.c_str()));
        for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and stdio buffers that the
        // child copied from the test process.
        _exit(127);
    }
    int status = 0;
    // Once the child has ended its output is complete, so the files are read only after this.
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out.path);
    r.err = slurp(err.path);
    return r;
}

// Asks the shell whether the tool is on the path; the answer is the exit status, and the output is
// thrown away.
bool haveTool(const char *name) {
    const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return system(cmd.c_str()) == 0;
}

// Returns what the command prints on stdout, line ends included. The exit status is not kept: a
// command that cannot run gives an empty string, which then fails the comparison in the test.
std::string capture(const std::string &cmd) {
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (fgets(buf, sizeof(buf), p)) out += buf;
    pclose(p);
    return out;
}

class RefrenderProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        // The path is fixed when the tests are built. An empty one means there is no program to
        // run, and skipping here keeps the test body from starting.
        program_ = REFRENDER_PATH;
        if (program_.empty()) GTEST_SKIP() << "refrender was not built (Qt 6 Gui missing)";
    }
    std::string program_;
};

TEST_F(RefrenderProgram, WrongArgumentCountPrintsUsageAndExits2) {
    // The program takes exactly three arguments, so one too few and one too many are tried. The
    // usage text repeats the path that runProgram passes as argv[0].
    for (const std::vector<std::string> &args : {std::vector<std::string>{"a.g", "all"},
                                                  std::vector<std::string>{"a.g", "all", "b.png", "extra"}}) {
        const ProgramRun r = runProgram(program_, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "usage: " + program_ + " <fern.g> <object> <output.png>\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(RefrenderProgram, MissingDatabaseFailsToLoad) {
    const ProgramRun r = runProgram(program_, {"/nonexistent/model.g", "all", "/tmp/never.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Fern load failed: Zarvik database file does not exist.\n"), std::string::npos) << r.err;
}

TEST_F(RefrenderProgram, VerboseRenderLogIsSwitchedByTheEnvironment) {
    // Only an unset variable, an empty value and exactly "0" leave the log off. "00" and "false"
    // count as on, so the value is read neither as a number nor as a word.
    struct Case {
        const char *env;
        bool log;
    } cases[] = {{"ONDREL_VERBOSE_RENDER_LOG=1", true}, {"ONDREL_VERBOSE_RENDER_LOG=00", true},
                 {"ONDREL_VERBOSE_RENDER_LOG=false", true}, {"ONDREL_VERBOSE_RENDER_LOG=0", false},
                 {"ONDREL_VERBOSE_RENDER_LOG=", false}, {"ONDREL_VERBOSE_RENDER_LOG", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.env);
        // A missing database ends the run early, and the request must be logged all the same.
        const ProgramRun r = runProgram(program_, {"/nonexistent/model.g", "all", "/tmp/never.png"}, {c.env});
        EXPECT_EQ(r.status, 1);
        const bool logged = r.err.find("Ondrel render request: id=") != std::string::npos;
        EXPECT_EQ(logged, c.log) << r.err;
        if (c.log) {
            EXPECT_NE(r.err.find("reason=resize\n"), std::string::npos) << r.err;
        }
    }
}

// The database does contain red.r, but as a member of the group "scene". The name of a nested
// region is answered like an unknown one.
TEST_F(RefrenderProgram, NestedRegionIsRefused) {
    refrender_test::TempPath db(".g");
    ASSERT_TRUE(refrender_test::writeSceneDb(db.path));
    const ProgramRun r = runProgram(program_, {db.path, "red.r", "/tmp/never.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Fern load failed: Requested Zarvik object was not found in the database.\n"),
              std::string::npos)
        << r.err;
}

// The reference image of a red sphere: a valid 1200 x 900 PNG, red (and only red) in the
// middle, the white background in the corner.
TEST_F(RefrenderProgram, RendersRedSphereToPng) {
    refrender_test::TempPath db(".g"), png(".png");
    {
        rt_wdb *wdbp = wdb_fopen(db.path.c_str());
        ASSERT_NE(wdbp, nullptr);
        const unsigned char red[3] = {255, 0, 0};
        const double origin[3] = {0, 0, 0};
        refrender_test::addSphereRegion(wdbp, "ball", origin, 25.0, red);
        // The database is closed before the program opens it.
        wdb_close(wdbp);
    }
    // A module list naming another module as well: it is extended and the render still works.
    const ProgramRun r = runProgram(program_, {db.path, "all", png.path}, {"OSPRAY_LOAD_MODULES=foo,"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Wrote 1200x900 reference image: " + png.path + "\n");
    EXPECT_NE(r.err.find("loadZarvik: SUCCESS"), std::string::npos);

    if (haveTool("pngcheck")) {
        EXPECT_EQ(system(("pngcheck -q " + png.path + " >/dev/null").c_str()), 0);
    }
    // Without ImageMagick the pixel checks are left out; the checks above have already run, and
    // their failures still count.
    if (!haveTool("convert") || !haveTool("identify")) GTEST_SKIP() << "ImageMagick is not installed";
    EXPECT_EQ(capture("identify -format '%w %h' " + png.path), "1200 900");
    // Pixel (600,450) is the middle of the 1200 x 900 image. Channels run from 0 to 1 in fx
    // expressions, so they are scaled to 0 to 255 and cut to whole numbers.
    const std::string centre = capture("convert " + png.path + " -format '%[fx:int(255*p{600,450}.r)] %[fx:int(255*p{600,450}.g)] %[fx:int(255*p{600,450}.b)]' info:");
    int cr = -1, cg = -1, cb = -1;
    ASSERT_EQ(sscanf(centre.c_str(), "%d %d %d", &cr, &cg, &cb), 3) << centre;
    // Shading darkens the surface, so red only has to reach 64, while green and blue must be
    // exactly zero.
    EXPECT_GE(cr, 64);
    EXPECT_EQ(cg, 0);
    EXPECT_EQ(cb, 0);
    // The key light shines from above: the image's top rows (the display's last rows) are the
    // sphere's lit side.
    auto red = [&](int y) {
        const std::string v = capture("convert " + png.path + " -format '%[fx:int(255*p{600," + std::to_string(y) + "}.r)]' info:");
        return atoi(v.c_str());
    };
    // Rows 250 and 650 both lie 200 pixels from the middle row 450, so the sphere is equally far
    // from its edge in both and the difference comes from the lighting. The margin of 20 rules out
    // rounding noise.
    EXPECT_GT(red(250), red(650) + 20);
    const std::string corner = capture("convert " + png.path + " -format '%[fx:int(255*p{0,0}.r)] %[fx:int(255*p{0,0}.g)] %[fx:int(255*p{0,0}.b)]' info:");
    EXPECT_EQ(corner, "255 255 255");
}

}  // namespace

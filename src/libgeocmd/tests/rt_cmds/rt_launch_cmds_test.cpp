// rt and its siblings, rrt, vovururu and rtabort: what the started programs get on their
// command lines and standard input, where their output goes, and aborting them.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <zn/quat.h>

#include "rt_cmds_fixture.h"

using namespace rt_cmds_test;
using Words = std::vector<std::string>;

namespace {

std::string line(const char *format, double a, double b = 0, double c = 0, double d = 0) {
    char buf[512];
    snprintf(buf, sizeof(buf), format, a, b, c, d);
    return buf;
}

class RtCmd : public RtCmdTest {
  protected:
    void SetUp() override {
        RtCmdTest::SetUp();
        host_.install(gedp_);
        install({"rt", "art", "rtarea", "rtedge", "reduzeda", "vovururu"});
    }
    // The script head for the current view and eye.
    std::string head() {
        struct zview *v = gedp_->ged_current_view;
        quat_t q;
        quat_mat2quat(q, v->gv_rotation);
        vect_t eye;
        _ged_rt_set_eye_model(gedp_, eye);
        return line("viewsize %.14e;\n", v->gv_size) +
               line("orientation %.14e %.14e %.14e %.14e;\n", q[0], q[1], q[2], q[3]) +
               line("eye_pt %.14e %.14e %.14e;\n", eye[0], eye[1], eye[2]) + "start 0; clean;\n";
    }
    // Runs a command that starts one child, drives the child to its end, returns its record.
    Run run_one(std::vector<const char *> words) {
        std::filesystem::remove(tree_.record());
        EXPECT_EQ(run(words), GED_OK) << result();
        EXPECT_TRUE(host_.run(gedp_));
        EXPECT_EQ(gedp_->ged_subprocesses.count, 0);
        std::vector<Run> r = runs();
        EXPECT_EQ(r.size(), 1u);
        return r.empty() ? Run() : r.back();
    }
};

TEST_F(RtCmd, NamedObjectsAndTheViewReachTheProgram) {
    draw({"a"});
    const std::string h = head();
    const Run r = run_one({"rt", "-s512", "--", "a", "b"});
    EXPECT_EQ(r.argv, (Words{tree_.bin("rt"), "-M", "-s512", "-u", "model", path_}));
    EXPECT_EQ(r.input, h + "draw a;\ndraw b;\nprep;\nend;\n");
    // Without an object list the script draws what is drawn.
    const Run all = run_one({"rtedge"});
    EXPECT_EQ(all.argv, (Words{tree_.bin("rtedge"), "-M", "-u", "model", path_}));
    EXPECT_EQ(all.input, h + "draw a;\nprep;\nend;\n");
}

TEST_F(RtCmd, UnitsOptionKeepsTheDefaultUnitsAway) {
    draw({"a"});
    struct Case {
        const char *name;
        std::vector<const char *> args;
    } cases[] = {
        {"-umm", {"-umm"}},
        {"--units=in", {"--units=in"}},
        {"-u mm", {"-u", "mm"}},
        {"--units mm", {"--units", "mm"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const char *> words = {"art"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        const Run r = run_one(words);
        Words want = {tree_.bin("art"), "-M"};
        want.insert(want.end(), c.args.begin(), c.args.end());
        want.push_back(path_);
        EXPECT_EQ(r.argv, want);
    }
}

TEST_F(RtCmd, PerspectiveFollowsTheMatrixOption) {
    draw({"a"});
    gedp_->ged_current_view->gv_perspective = 45.0;
    const Run r = run_one({"rt"});
    EXPECT_EQ(r.argv, (Words{tree_.bin("rt"), "-M", "-p45", "-u", "model", path_}));
}

TEST_F(RtCmd, NothingDrawnStartsNothing) {
    EXPECT_EQ(run({"rt", "-s512"}), GED_ERROR);
    EXPECT_EQ(result(), "no objects displayed\n");
    EXPECT_EQ(gedp_->ged_subprocesses.count, 0);
    EXPECT_TRUE(runs().empty());
}

TEST_F(RtCmd, ProgramComesFromTheProgramDirectoryByTheLookedUpName) {
    draw({"a"});
    // A path in argv[0] is not where the program is taken from, and the entry-point prefix
    // is not part of its name.
    Run r = run_one({"/somewhere/else/rtarea"});
    EXPECT_EQ(r.argv.front(), tree_.bin("rtarea"));
    r = run_one({"_kedra_reduzeda"});
    EXPECT_EQ(r.argv.front(), tree_.bin("reduzeda"));
    EXPECT_NE(result().find("stub out: reduzeda\n"), std::string::npos);
}

TEST_F(RtCmd, OnlyReduzedaHasItsStandardOutputRead) {
    draw({"a"});
    run_one({"reduzeda"});
    EXPECT_NE(result().find("stub out: reduzeda\n"), std::string::npos);
    EXPECT_NE(result().find("stub err: reduzeda\n"), std::string::npos);
    EXPECT_EQ(host_.created, (std::vector<int>{2, 1}));

    zu_vls_trunc(gedp_->ged_result, 0);
    host_.created.clear();
    run_one({"rtarea"});
    EXPECT_EQ(result(), "stub err: rtarea\n");
    EXPECT_EQ(host_.created, (std::vector<int>{2}));
}

TEST_F(RtCmd, DrawingStateHandsTheFramebufferAndTheDrawnPaths) {
    reopen(true);
    host_.install(gedp_);
    draw({"a", "r"});
    const Run r = run_one({"rt"});
    EXPECT_EQ(r.argv, (Words{tree_.bin("rt"), "-F", "/dev/qtgl", "-M", "-u", "model", path_}));
    EXPECT_NE(r.input.find("draw a;\ndraw r;\nprep;\n"), std::string::npos);
}

TEST_F(RtCmd, OpeningChecks) {
    struct ged *bare = ged_create();
    EXPECT_EQ(geocmd_test::run(bare, {"rt"}), GED_ERROR);
    EXPECT_EQ(geocmd_test::result_of(bare), "A database is not open!");
    EXPECT_EQ(geocmd_test::run(bare, {"rtabort"}), GED_ERROR);
    ged_destroy(bare);

    struct zview *v = gedp_->ged_current_view;
    gedp_->ged_current_view = nullptr;
    for (const char *cmd : {"rt", "rrt", "vovururu"}) {
        SCOPED_TRACE(cmd);
        EXPECT_EQ(run({cmd, "x"}), GED_ERROR);
        EXPECT_EQ(result(), "A view does not exist.");
    }
    gedp_->ged_current_view = v;
}

TEST_F(RtCmd, RrtRunsAProgramFromTheSearchPathWithTheDrawnPaths) {
    tree_.save("PATH", tree_.bin("") + ":" + getenv("PATH"));
    // Nothing drawn is allowed: the program gets no paths.
    Run r = run_one({"rrt", "rt", "-x"});
    EXPECT_EQ(r.argv, (Words{"rt", "-x", path_}));
    EXPECT_EQ(r.input, head() + "end;\n");

    draw({"a", "b"});
    r = run_one({"rrt", "rtedge"});
    EXPECT_EQ(r.argv, (Words{"rtedge", path_, "a", "b"}));
    EXPECT_EQ(r.input.find("draw "), std::string::npos);
    EXPECT_EQ(r.input.find("prep;"), std::string::npos);
}

TEST_F(RtCmd, RrtWithoutAProgramPrintsItsUsage) {
    EXPECT_EQ(run({"rrt"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: rrt prog [options]");
    EXPECT_EQ(gedp_->ged_subprocesses.count, 0);
}

TEST_F(RtCmd, VovururuGetsTheViewAsLongOptions) {
    draw({"a"});
    struct zview *v = gedp_->ged_current_view;
    v->gv_perspective = 45.0;
    quat_t q;
    quat_mat2quat(q, v->gv_rotation);
    vect_t eye;
    _ged_rt_set_eye_model(gedp_, eye);
    const Words want = {tree_.bin("vovururu"), "--no-gui", "--viewsize", "1.000000000000000e+02",
                        "--orientation",
                        line("%.15e %.15e %.15e %.15e", q[0], q[1], q[2], q[3]), "--eye_pt",
                        line("%.15e %.15e %.15e", eye[0], eye[1], eye[2]), "--perspective", "45",
                        "-i", path_, "-extra"};
    const Run r = run_one({"vovururu", "-extra"});
    EXPECT_EQ(r.argv, want);
    EXPECT_EQ(r.input, "");
    std::string echoed;
    for (const std::string &w : want) echoed += w + " ";
    EXPECT_EQ(result().rfind(echoed + "\n", 0), 0u);
    EXPECT_NE(result().find("stub err: vovururu\n"), std::string::npos);
}

void no_child(struct zu_process **pinfo, const char **, int) { *pinfo = nullptr; }

TEST_F(RtCmd, FailedStartIsReported) {
    draw({"a"});
    ged_rt_spawn_func old = _ged_rt_set_spawn(no_child);
    EXPECT_EQ(run({"vovururu"}), GED_ERROR);
    const std::string out = result();
    EXPECT_NE(out.find("\n\nunable to successfully launch subprocess: " + tree_.bin("vovururu") +
                       " --no-gui "),
              std::string::npos);
    EXPECT_EQ(run({"rt"}), GED_ERROR);
    EXPECT_EQ(result().rfind("\nunable to successfully launch subprocess: " + tree_.bin("rt") +
                                 " -M -u model ",
                             0),
              0u);
    _ged_rt_set_spawn(old);
    EXPECT_EQ(gedp_->ged_subprocesses.count, 0);
}

TEST_F(RtCmd, MissingProgramIsReportedWithItsPath) {
    draw({"a"});
    std::filesystem::remove(tree_.bin("rt"));
    std::filesystem::remove(tree_.bin("vovururu"));
    // A file that is there but may not be run.
    const std::string plain = tree_.bin("plain");
    { std::ofstream(plain) << "not a program\n"; }
    std::filesystem::permissions(plain, std::filesystem::perms::owner_read |
                                            std::filesystem::perms::owner_write);
    tree_.save("PATH", tree_.empty_folder());
    struct Case {
        const char *name;
        std::vector<const char *> words;
        std::string message;
    } cases[] = {
        {"rt", {"rt", "-s64"}, "program not found: " + tree_.bin("rt") + "\n"},
        {"rtcheck", {"rtcheck"}, "program not found: " + tree_.bin("rtcheck") + "\n"},
        {"vovururu", {"vovururu"}, "program not found: " + tree_.bin("vovururu") + "\n"},
        {"vedu", {"vedu"}, "program not found: " + tree_.bin("vedu") + "\n"},
        {"rrt on PATH", {"rrt", "zarvik-no-such-tracer"}, "program not found: zarvik-no-such-tracer\n"},
        {"rrt not runnable", {"rrt", plain.c_str()},
         "program cannot be run: " + plain + ": Permission denied\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.words), GED_ERROR);
        const std::string out = result();
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(out.find("unable to successfully launch"), std::string::npos) << out;
        EXPECT_EQ(gedp_->ged_subprocesses.count, 0);
    }
    EXPECT_TRUE(runs().empty());
}

TEST_F(RtCmd, RtabortKillsTheRayTracersButNotTheOthers) {
    tree_.save("PATH", tree_.bin("") + ":" + getenv("PATH"));
    draw({"a"});
    for (auto words : std::vector<std::vector<const char *>>{
             {"rt", "--stub-sleep", "30"},
             {"art", "--stub-sleep", "30"},
             {"rtarea", "--stub-sleep", "30"},
             {"rrt", "rt", "--stub-sleep", "30"}}) {
        ASSERT_EQ(run(words), GED_OK) << words[0];
    }
    ASSERT_EQ(runs_eventually(4).size(), 4u);
    EXPECT_EQ(run({"rtabort", "x"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: rtabort");

    LogCapture log;
    EXPECT_EQ(run({"rtabort"}), GED_OK);
    EXPECT_EQ(gedp_->ged_subprocesses.count, 4);
    // The killed children are reaped once their streams close; rtarea runs on.
    EXPECT_FALSE(host_.run(gedp_, 3.0));
    ASSERT_EQ(gedp_->ged_subprocesses.count, 1);
    auto *left = static_cast<ged_subprocess *>(ZU_PTBL_GET(&gedp_->ged_subprocesses, 0));
    EXPECT_EQ(left->aborted, 0);
    const char *cmd = nullptr;
    zu_process_args_n(left->process, &cmd, nullptr);
    EXPECT_EQ(std::string(cmd), tree_.bin("rtarea"));
    size_t aborted = 0;
    for (size_t at = 0; (at = log.text().find("Raytrace aborted.\n", at)) != std::string::npos; ++at)
        aborted++;
    EXPECT_EQ(aborted, 3u);
}

}  // namespace

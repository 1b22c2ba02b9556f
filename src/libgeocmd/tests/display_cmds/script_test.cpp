// loadview and preview: saved ray-trace scripts applied to the view, the objects they name
// drawn, script commands run through ged_do_cmd, and animation scripts played frame by frame
// with images saved per frame.

#include <cmath>

#include "../../loadview/script_cmds.h"
#include "display_cmds_fixture.h"

namespace display_cmds_test {
namespace {

// The helpers serve both ends of a test. script() puts script text where a command can open it,
// and drawn() looks in the display list for what the command left there.
class ScriptTest : public DisplayTest {
  protected:
    std::string script(const std::string &name, const std::string &text) {
        const std::string path = file(name);
        // The stream is a temporary, so it is flushed and closed when this statement ends. The
        // file is therefore complete before its path reaches a command.
        std::ofstream(path) << text;
        return path;
    }
    bool drawn(const std::string &path) {
        struct display_list *gdlp;
        // Compares whole entry paths, not the objects under an entry, so "a.r" is not found
        // through an entry called "a/a.r".
        ZU_LIST_FOR(gdlp, display_list, gedp()->i->ged_gdp->gd_headDisplay) {
            if (path == zu_vls_cstr(&gdlp->dl_pathname)) return true;
        }
        return false;
    }
};

TEST_F(ScriptTest, LoadviewAppliesTheViewAndDrawsTheObjects) {
    // The layout saveview writes.
    const std::string s = script("view.rt", "#!/bin/sh\nrt -M -p30 \\\n $*\\\n '" + db_.path() +
                                                "'\\\n 'a.r' \\\n 2>> rt.log\\\n <<'EOF'\n"
                                                "viewsize 10;\norientation 0 0 0 1;\n"
                                                "eye_pt 1 2 3;\nstart 0; clean;\nend;\nEOF\n");
    // Capturing has to start before the run. The script names the database that is open, so no
    // mismatch warning is expected.
    LogCapture log;
    ASSERT_EQ(run({"loadview", s.c_str()}), GED_OK) << result();
    EXPECT_FALSE(log.has("WARNING")) << log.text();
    EXPECT_TRUE(drawn("a.r"));
    EXPECT_DOUBLE_EQ(view()->gv_perspective, 30.0);
    EXPECT_NEAR(view()->gv_size, 10.0, 1e-9);
    // The eye is worked out, not read from a field: it is the view-space point (0, 0, 1) taken
    // back to model space, so this checks the matrix the view ended up with and not just the
    // stored numbers.
    point_t eye;
    const point_t vz = {0, 0, 1};
    MAT4X3PNT(eye, view()->gv_view2model, vz);
    EXPECT_NEAR(eye[X], 1.0, 1e-6);
    EXPECT_NEAR(eye[Y], 2.0, 1e-6);
    EXPECT_NEAR(eye[Z], 3.0, 1e-6);
}

TEST_F(ScriptTest, LoadviewWarnsAboutAnotherDatabaseAndGoesOn) {
    const std::string s =
        script("other.rt", "rt -p45 -p $* other.g a.r nosuch \\\n<<EOF\nset x=1;\nend;\nEOF\n");
    LogCapture log;
    // GED_ERROR does not mean the script was abandoned: a.r, named after the foreign database, is
    // still drawn, and the failing set is reported by its text.
    EXPECT_EQ(run({"loadview", s.c_str()}), GED_ERROR);
    // The expected text stops at the second bracket because what follows depends on the database
    // the fixture opened.
    EXPECT_TRUE(
        log.has("WARNING: view script seems to reference a different database\n([other.g] != ["))
        << log.text();
    EXPECT_TRUE(drawn("a.r"));
    EXPECT_NE(result().find("command failed: set x=1\n"), std::string::npos) << result();
    // The script has "-p45 -p": the bare -p that follows has no value and leaves 45 in force.
    EXPECT_DOUBLE_EQ(view()->gv_perspective, 45.0);

    EXPECT_EQ(run({"loadview"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: loadview filename");
    LogCapture missing;
    EXPECT_EQ(run({"loadview", file("nosuch.rt").c_str()}), GED_ERROR);
    EXPECT_TRUE(missing.has("Error: File " + file("nosuch.rt") + " does not exist\n"));
}

// Pre-execution callback: records the name each command was run under.
int record_name(int, const char *argv[], struct ged *, void *data) {
    // data is the pointer handed to ged_clbk_set, so it must be a vector of strings that outlives
    // the registration. The name is copied, so argv need not survive the call.
    static_cast<std::vector<std::string> *>(data)->push_back(argv[0]);
    // Zero lets the command go on, where refuse() stops it with GED_ERROR.
    return 0;
}

// Pre-execution callback that stops the command it is registered for.
int refuse(int, const char *[], struct ged *, void *) {
    return GED_ERROR;
}

TEST_F(ScriptTest, NestedCommandsRunThroughTheExecutor) {
    std::vector<std::string> seen;
    // The -1 asks for the callback to run before the command. screengrab is registered too,
    // although loadview is not expected to run it, so that its absence from the first list counts.
    for (const char *cmd : {"perspective", "Z", "draw", "eye", "screengrab"})
        ASSERT_EQ(ged_clbk_set(gedp(), cmd, -1, record_name, &seen), 0) << cmd;
    const std::string s = script(
        "view.rt", "rt -p30 $* '" + db_.path() + "' a.r \\\n<<EOF\nviewsize 10;\nend;\nEOF\n");
    ASSERT_EQ(run({"loadview", s.c_str()}), GED_OK) << result();
    // The order matters: perspective from -p30, Z to clear, draw for a.r, then eye, which runs
    // although the script has no eye_pt. viewsize is handled without a callback registered here,
    // so it is not expected in the list.
    EXPECT_EQ(seen, (std::vector<std::string>{"perspective", "Z", "draw", "eye"}));

    // The host's callbacks decide: a refused draw is an object that did not load.
    ASSERT_EQ(ged_clbk_set(gedp(), "draw", -1, refuse, nullptr), GED_OVERRIDE);
    EXPECT_EQ(run({"loadview", s.c_str()}), GED_OK);
    EXPECT_EQ(result(), "Unable to load object: a.r\n");
    EXPECT_FALSE(drawn("a.r"));

    ASSERT_NE(rec(64, 64), nullptr);
    seen.clear();
    const std::string anim = script("anim.rt", "start 1;\ntree a.r;\nend;\n");
    ASSERT_EQ(run({"preview", "-o", file("f.png").c_str(), anim.c_str()}), GED_OK) << result();
    // The callback registered under "Z" also fires for "zap", and records the name actually used.
    // draw still carries refuse() at this point, so a.r being drawn shows that tree does not
    // depend on that callback.
    EXPECT_EQ(seen, (std::vector<std::string>{"zap", "screengrab"}));
    EXPECT_TRUE(drawn("a.r"));
    // The callbacks point at the local vector seen, which is gone before the fixture is torn down,
    // so they are removed here.
    for (const char *cmd : {"perspective", "Z", "draw", "eye", "screengrab"})
        ged_clbk_set(gedp(), cmd, -1, nullptr, nullptr);
}

TEST_F(ScriptTest, DoCmdChecksNamesAndWordCounts) {
    // eye and rot belong to the caller and are passed to the handlers, which write into them:
    // eye_pt fills eye, for example.
    fastf_t eye[3] = {0, 0, 0};
    mat_t rot;
    MAT_IDN(rot);
    // ret is 1 when the text is rejected with a message, 0 when it ran or was blank, and -1 when
    // the handler itself failed, which adds no message for set.
    struct Case {
        const char *name;
        const char *text;
        int ret;
        std::string message;
    };
    // "viewsize" has one word where two are needed. Braces round the whole command are accepted,
    // but two braced lists side by side are not a command.
    const Case cases[] = {
        {"too few", "viewsize", 1, "ged_do_cmd Usage: viewsize size in mm\n\tset view size\n"},
        {"unknown", "nosuch 1", 1, "ged_do_cmd(nosuch):  command not found\n"},
        {"bad list", "{a} {b}", 1, "ged_do_cmd:  invalid input {a} {b}\n"},
        {"empty", "   ", 0, ""},
        {"braced", "{eye_pt 4 5 6}", 0, ""},
        {"set fails", "set a=1", -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // ged_do_cmd is called directly, so the result is emptied by hand to keep one case's
        // message out of the next comparison.
        zu_vls_trunc(gedp()->ged_result, 0);
        EXPECT_EQ(ged_do_cmd(gedp(), eye, rot, c.text, ged_loadview_cmdtab), c.ret);
        EXPECT_EQ(result(), c.message);
    }
    // The braced eye_pt case set these from zero, and the case after it left them alone.
    EXPECT_EQ(eye[X], 4.0);
    EXPECT_EQ(eye[Z], 6.0);
    // A look at the origin from (0, 0, 5) looks down -z: the identity.
    VSET(eye, 0, 0, 5);
    ASSERT_EQ(ged_do_cmd(gedp(), eye, rot, "lookat_pt 0 0 0", ged_loadview_cmdtab), 0);
    mat_t idn;
    MAT_IDN(idn);
    for (int k = 0; k < 16; k++) EXPECT_NEAR(rot[k], idn[k], 1e-9) << k;
}

TEST_F(ScriptTest, PreviewSavesFramesInRangeAndGoesOnAfterBadCommands) {
    ASSERT_NE(rec(64, 64), nullptr);
    std::string text;
    for (int f = 1; f <= 6; f++) {
        text += "start " + std::to_string(f) + ";\n";
        // Frame 2 lies below -D 3, but its viewsize without a value still gives a usage message:
        // commands in skipped frames run, apart from the "!" ones.
        if (f == 2) text += "viewsize;\n";
        text += "!skipped;\neye_pt 0 0 " + std::to_string(5 + f) + ";\nend;\n";
    }
    const std::string s = script("anim.rt", text);
    const std::string out = file("f.png");
    ASSERT_EQ(run({"preview", "-D", "3", "-K", "5", "-o", out.c_str(), "-e", s.c_str()}), GED_OK)
        << result();
    const std::string r = result();
    // rfind with position 0 is a test for a prefix, so these lines must open the result.
    EXPECT_EQ(r.rfind("tree \neyepoint at (0, 0, 1) viewspace\n", 0), 0u) << r;
    EXPECT_NE(r.find("ged_do_cmd Usage: viewsize size in mm\n\tset view size\n"),
              std::string::npos);
    // Frames out of range are neither shown nor saved; their "!" commands were dropped.
    size_t runs = 0;
    for (size_t at = r.find("ged_do_cmd(!skipped)"); at != std::string::npos;
         at = r.find("ged_do_cmd(!skipped)", at + 1))
        runs++;
    // Six frames hold "!skipped", but just frames 3, 4 and 5 are in range, hence three messages.
    EXPECT_EQ(runs, 3u) << r;
    for (int f = 1; f <= 6; f++) {
        char name[32];
        // The frame number goes before the extension with five digits, so frame 3 of "f.png" is
        // f00003.png.
        std::snprintf(name, sizeof(name), "f%05d.png", f);
        SCOPED_TRACE(name);
        EXPECT_EQ(std::filesystem::exists(file(name)), f >= 3 && f <= 5) << r;
    }
    // The eye path of the three frames is a pseudo-object.
    struct directory *dp = db_lookup(gedp()->dbip, "EYE_PATHffff00", 0);
    EXPECT_NE(dp, nullptr);
}

TEST_F(ScriptTest, PreviewTreeTopsThatDoNotFitFailTheCommand) {
    ASSERT_NE(rec(64, 64), nullptr);
    const std::string s =
        script("tree.rt", "start 1;\ntree a.r a a.r a.r a;\nend;\nanim nosuch matrix rstack 1;\n");
    // A failing command is written to the result but does not change preview's return value,
    // whereas loadview returns GED_ERROR when a set fails.
    ASSERT_EQ(run({"preview", s.c_str()}), GED_OK) << result();
    EXPECT_NE(result().find("command failed: tree a.r a a.r a.r a\n"), std::string::npos)
        << result();
    // The tops that fit were drawn at the end of the frame.
    EXPECT_TRUE(drawn("a.r"));
    EXPECT_TRUE(drawn("a"));
    EXPECT_NE(result().find("cm_anim:  nosuch matrix failed\n"), std::string::npos) << result();

    const std::string one = script("one.rt", "start 1;\nend;\n");
    ASSERT_EQ(run({"preview", "-o", file("frame.png").c_str(), one.c_str()}), GED_OK);
    // The number is added even when the script has a single frame.
    EXPECT_TRUE(std::filesystem::exists(file("frame00001.png")));
    EXPECT_EQ(run({"preview", "-q", one.c_str()}), GED_ERROR);
    EXPECT_EQ(result().rfind("option 'q' unknown\n", 0), 0u) << result();
}

}  // namespace
}  // namespace display_cmds_test

namespace display_cmds_test {
namespace {

// Found by fuzz_ged_view_scripts: "viewsize '4" read as a size of 0 made the view singular and
// the update of the view at "end" ended the process. Script values that cannot make a view
// now fail their command.
TEST_F(ScriptTest, FuzzRegressionSingularScriptViewsFailTheirCommand) {
    ASSERT_NE(rec(64, 64), nullptr);
    const std::string s = script("zero.rt",
                                 "start 1;\nviewsize '4;\norientation nan 0 0 1;\neye_pt nan 0 0;\n"
                                 "viewrot 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0;\nend;\n");
    // The four bad commands are reported one by one and the frame is still finished, so preview
    // returns GED_OK.
    ASSERT_EQ(run({"preview", s.c_str()}), GED_OK) << result();
    for (const char *failed : {"viewsize '4", "orientation nan 0 0 1", "eye_pt nan 0 0",
                               "viewrot 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"}) {
        EXPECT_NE(result().find(std::string("command failed: ") + failed + "\n"), std::string::npos)
            << failed << "\n"
            << result();
    }
    const std::string l = script("zero_load.rt", "<<EOF\nviewsize 0;\nend;\nEOF\n");
    // viewsize 0 is refused and would leave the earlier, usable size in place. Zeroing the view by
    // hand makes it singular when "end" updates it, so that "end" itself has to fail.
    view()->gv_size = 0;
    view()->gv_scale = 0;
    EXPECT_EQ(run({"loadview", l.c_str()}), GED_ERROR);
    EXPECT_NE(result().find("command failed: end\n"), std::string::npos) << result();
}

}  // namespace
}  // namespace display_cmds_test

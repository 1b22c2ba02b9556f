// autoview and get_autoview, the saved view scripts and key frames, rect and the two forms of
// select.

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <geocmd/dbi_state.h>
#include <zn/vmath.h>
#include <zv/view.h>

#include "../draw_cmds/draw_cmds_fixture.h"
#include "../view_state/view_state_fixture.h"

namespace {

using draw_cmds_test::DlTest;

// Reads a whole file into a string; a file that cannot be opened gives an empty string, so a
// missing file shows up as a failed comparison.
std::string slurp(const std::string &path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs the view commands on a database holding one unit box, which is not drawn until a test asks
// for it.
class FitCmds : public DlTest {
  protected:
    void SetUp() override {
        db_.box("cube");
        start();
    }
    struct zview *view() const { return gedp()->ged_current_view; }
    std::string file(const std::string &name) const { return db_.folder().file(name); }
};

TEST_F(FitCmds, AutoviewOfAnEmptyDisplayList) {
    EXPECT_EQ(run({"get_autoview"}), GED_OK);
    EXPECT_EQ(result(), "center {0 0 0} size 2000");
    EXPECT_EQ(run({"get_autoview", "x"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: get_autoview");
    EXPECT_EQ(run({"autoview", "-s"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: autoview [-s scale] [object ...]");
    // The view is moved off the origin first, so that the check after autoview can tell a reset
    // centre from one that never changed.
    ASSERT_EQ(run({"center", "5", "5", "5"}), GED_OK);
    EXPECT_EQ(run({"autoview"}), GED_OK);
    EXPECT_NEAR(view()->gv_size, 2000, 1e-9);
    // Element 3 is the x translation of the centre matrix, so zero means that the view is back
    // over the origin.
    EXPECT_NEAR(view()->gv_center[3], 0, 1e-9);
}

TEST_F(FitCmds, AutoviewOfWhatIsDrawn) {
    ASSERT_EQ(run({"draw", "cube"}), GED_OK);
    EXPECT_EQ(run({"get_autoview"}), GED_OK);
    // The result is copied, because the next command writes its own result.
    const std::string fit = result();
    EXPECT_EQ(fit.rfind("center {0.5 0.5 0.5} size ", 0), 0u) << fit;
    EXPECT_EQ(run({"autoview"}), GED_OK);
    const double full = view()->gv_size;
    // A number that names no object is the scale: half the size.
    EXPECT_EQ(run({"autoview", "2"}), GED_OK);
    // Scale 2 leaves the view at a quarter of the size that the plain autoview chose.
    EXPECT_NEAR(view()->gv_size, full / 4, 1e-9);
    EXPECT_EQ(run({"autoview", "cube"}), GED_OK);
    // Naming the object fits the view to that object: the size equals the edge of the unit cube.
    EXPECT_NEAR(view()->gv_size, 1.0, 1e-6);
}

TEST_F(FitCmds, SaveviewWritesARunnableScript) {
    const std::string dir = db_.folder().path();
    const std::string script = file("s.sh");
    // The script is named without a folder, so the working directory decides where it lands, and
    // the file is then read back by its full path.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    EXPECT_EQ(run({"saveview", "s.sh"}), GED_OK);
    const std::string text = slurp(script);
    // The picture and log names are taken from the script name without its ending: s.sh gives
    // s.pix and s.log. The quoted EOF keeps the shell from expanding anything in the view data
    // that follows.
    const std::string head = "#!/bin/sh\nrt -M \\\n -o s.pix\\\n $*\\\n '" + db_.path() +
                             "'\\\n \\\n 2>> s.log\\\n <<'EOF'\n";
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_NE(text.find("viewsize "), std::string::npos);
    EXPECT_NE(text.find("start 0; clean;\nend;\n"), std::string::npos);
    EXPECT_EQ(text.find("prep;"), std::string::npos);
    // The closing EOF must stand alone on its line, or the shell would not see the end of the
    // here-document.
    EXPECT_EQ(text.substr(text.size() - 5), "\nEOF\n");
    struct stat st;
    ASSERT_EQ(stat(script.c_str(), &st), 0);
    // The mask drops the file type bits that stat reports along with the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // With -n the shell only parses the script, so this checks the syntax without needing rt.
    EXPECT_EQ(system(("sh -n " + script).c_str()), 0);

    // An existing file keeps its mode.
    const std::string other = file("o.sh");
    std::ofstream(other) << "";
    chmod(other.c_str(), 0600);
    // Another program is named with -e, and for it no -o output option is written.
    EXPECT_EQ(run({"saveview", "-e", "vedu", "o.sh"}), GED_OK);
    ASSERT_EQ(stat(other.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(slurp(other).find("-o "), std::string::npos);

    EXPECT_EQ(run({"saveview", "-q", "x.sh"}), GED_ERROR);
    EXPECT_EQ(result(), "Option '?' unknown\nhelp saveview");
    EXPECT_EQ(run({"saveview"}), GED_HELP);
}

// Inside single quotes the shell treats everything literally except the quote itself. It is
// written as an end of quoting, an escaped quote and a new start, so a'b becomes 'a'\''b'.
TEST_F(FitCmds, SaveviewQuotesForTheShell) {
    db_.box("it's");
    ASSERT_EQ(run({"draw", "it's"}), GED_OK);
    const std::string script = file("q.sh");
    const std::string out = file("o $(touch pwned).pix");
    EXPECT_EQ(run({"saveview", "-o", out.c_str(), "-l", "l;og", "-i", "a'b", script.c_str()}),
              GED_OK);
    const std::string text = slurp(script);
    EXPECT_NE(text.find(" 'a'\\''b'\\\n"), std::string::npos) << text;
    EXPECT_NE(text.find("'it'\\''s' "), std::string::npos) << text;
    // Without quotes the semicolon would end the command, and the rest of the name would be taken
    // for a command of its own.
    EXPECT_NE(text.find("2>> 'l;og'"), std::string::npos) << text;
    EXPECT_EQ(system(("sh -n '" + script + "'").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(db_.folder().file("pwned")));
}

TEST_F(FitCmds, SavekeyAppendsAKeyFrame) {
    const std::string key = file("k");
    ASSERT_EQ(run({"size", "10"}), GED_OK);
    // A frame takes seven lines: the size first, the matrix rows from the third line on, and an
    // empty line at the end. The time given here adds one line in front, so the two calls make 8 +
    // 7 = 15.
    EXPECT_EQ(run({"savekey", key.c_str(), "1.5"}), GED_OK);
    EXPECT_EQ(run({"savekey", key.c_str()}), GED_OK);
    std::istringstream in(slurp(key));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[0], "1.500000");
    EXPECT_EQ(lines[1], "1.000000000e+01");
    // The view has not been turned, so the first row of the matrix is that of the identity.
    EXPECT_EQ(lines[3], "1.000000000e+00 0.000000000e+00 0.000000000e+00 0.000000000e+00 ");
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(lines[8], "1.000000000e+01");
    EXPECT_EQ(lines[14], "");
    EXPECT_EQ(run({"savekey", "a", "b", "c"}), GED_ERROR);
    EXPECT_EQ(run({"savekey"}), GED_HELP);
}

TEST_F(FitCmds, Lod) {
    EXPECT_EQ(run({"lod", "on"}), GED_OK);
    EXPECT_EQ(run({"lod", "enabled"}), GED_OK);
    EXPECT_EQ(result(), "1");
    EXPECT_EQ(run({"lod", "scale", "points", "x"}), GED_OK);
    // A word that is not a number is accepted and stored as 0, with GED_OK as the result.
    EXPECT_EQ(view()->gv_settings->point_scale, 0);
    EXPECT_EQ(run({"lod", "scale", "curves"}), GED_OK);
    EXPECT_EQ(result(), "1.000000");
    EXPECT_EQ(run({"lod", "-h"}), GED_HELP);
    struct db_i *dbip = gedp()->dbip;
    gedp()->dbip = nullptr;
    EXPECT_EQ(run({"lod"}), GED_ERROR);
    EXPECT_EQ(result(), "A database is not open!");
    // The pointer goes back before the fixture is torn down, which works on the same ged.
    gedp()->dbip = dbip;
}

// ---- rect ----

struct RtSeen {
    std::vector<std::string> words;
};

// Takes the place of the ray tracer. The words are copied into strings, so the record does not
// depend on how long the caller keeps argv. The return value 5 is one the test can recognise when
// rect rt passes it on.
int record_rt(int argc, const char *argv[], struct ged *, void *data) {
    auto *seen = static_cast<RtSeen *>(data);
    seen->words.assign(argv, argv + argc);
    return 5;  // the ray trace itself does not run
}

TEST_F(FitCmds, RectSettings) {
    struct Case {
        std::vector<const char *> set;
        std::vector<const char *> get;
        const char *report;
    } cases[] = {
        {{"rect", "lwidth", "-3"}, {"rect", "lwidth"}, "0"},
        {{"rect", "lstyle", "0.9"}, {"rect", "lstyle"}, "0"},
        {{"rect", "lstyle", "2"}, {"rect", "lstyle"}, "1"},
        {{"rect", "draw", "5"}, {"rect", "draw"}, "1"},
        {{"rect", "bg", "1", "2", "3"}, {"rect", "bg"}, "1 2 3"},
        {{"rect", "pos", "10.7", "-4.2"}, {"rect", "pos"}, "10 -4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.set[1]);
        EXPECT_EQ(run(c.set), GED_OK);
        EXPECT_EQ(run(c.get), GED_OK);
        EXPECT_EQ(result(), c.report);
    }
    EXPECT_EQ(run({"rect", "pos", "1", "2", "3"}), GED_ERROR);
    EXPECT_EQ(result(), "The 'rect pos' command requires 0 or 2 arguments\n");
    EXPECT_EQ(run({"rect", "bogus"}), GED_ERROR);
    EXPECT_EQ(result().rfind("rect: unrecognized command 'bogus'\nUsage: rect\n", 0), 0u);
    EXPECT_EQ(run({"rect", "help"}), GED_HELP);
    EXPECT_EQ(run({"rect", "dim", "x", "1"}), GED_ERROR);
    EXPECT_EQ(run({"rect", "vars"}), GED_OK);
    // The background is the one set in the table above, so this check depends on those cases
    // having run.
    EXPECT_EQ(result().rfind("bg = 1 2 3\ncdim = ", 0), 0u);

    // The canvas sets the aspect and the view rectangle follows.
    ASSERT_EQ(run({"rect", "pos", "400", "300"}), GED_OK);
    ASSERT_EQ(run({"rect", "dim", "80", "60"}), GED_OK);
    EXPECT_EQ(run({"rect", "cdim", "800", "600"}), GED_OK);
    // Pixels map to a view from -1 to 1. For x, 400 / 800 * 2 - 1 = 0, and the width is 80 / 800 *
    // 2 = 0.2. Vertical values are also divided by the aspect 800 / 600: the height is 60 / 600 *
    // 2 / (4 / 3) = 0.15.
    const zv_interactive_rect_state &r = view()->gv_settings->irect;
    EXPECT_NEAR(r.aspect, 4.0 / 3.0, 1e-12);
    EXPECT_NEAR(r.x, 0.0, 1e-12);
    EXPECT_NEAR(r.y, 0.0, 1e-12);
    EXPECT_NEAR(r.width, 0.2, 1e-12);
    EXPECT_NEAR(r.height, 0.15, 1e-12);
}

TEST_F(FitCmds, RectZoomAndRayTrace) {
    zv_interactive_rect_state &r = view()->gv_settings->irect;
    RtSeen seen;
    ASSERT_EQ(ged_clbk_set(gedp(), "rt", -1, record_rt, &seen), GED_OK);
    // A rectangle without any area is not an error: the command returns GED_OK and the callback is
    // never reached.
    r.width = r.height = 0;
    EXPECT_EQ(run({"rect", "rt", "0"}), GED_OK);
    EXPECT_TRUE(seen.words.empty());

    ASSERT_EQ(run({"size", "100"}), GED_OK);
    r.x = -0.25;
    r.y = -0.05;
    r.width = 0.5;
    r.height = 0.1;
    r.aspect = 1;
    const double scale = view()->gv_scale;
    EXPECT_EQ(run({"rect", "zoom"}), GED_OK);
    // The rectangle is first grown to the shape of the canvas. With aspect 1 the height rises from
    // 0.1 to match the width of 0.5.
    EXPECT_NEAR(r.height, 0.5, 1e-12);
    // The full view is 2 wide, so a rectangle 0.5 wide shrinks the scale by 0.5 / 2 = 0.25.
    EXPECT_NEAR(view()->gv_scale, scale * 0.25, 1e-9);

    // The rectangle is drawn from right to left here, with a negative width. The expected -j words
    // have the corners in rising order: x from 50 - 20 = 30 to 50, and y from 40 to 40 + 10 = 50.
    r.pos[0] = 50;
    r.pos[1] = 40;
    r.dim[0] = -20;
    r.dim[1] = 10;
    r.cdim[0] = 640;
    r.cdim[1] = 480;
    // The fields are written directly, so the aspect has to be set by hand; the cdim subcommand
    // would have derived it.
    r.aspect = 640.0 / 480.0;
    r.bg[0] = 1;
    r.bg[1] = 2;
    r.bg[2] = 3;
    EXPECT_EQ(run({"rect", "rt", "-1"}), GED_ERROR);
    EXPECT_EQ(result(), "rect_rt: invalid port number - -1\n");
    // The port goes to -F, and the return value of the callback becomes that of the whole command.
    EXPECT_EQ(run({"rect", "rt", "7"}), 5);
    const std::vector<std::string> want = {"rt", "-w", "640", "-n", "480", "-V", "1.333333",
                                           "-F", "7",  "-j", "30, 40, 50, 50", "-C", "1/2/3"};
    EXPECT_EQ(seen.words, want);
}

// ---- select, picking form ----

class PickCmds : public DlTest {
  protected:
    void SetUp() override {
        db_.box("cube");  // 0..1 on every axis
        start();
        ASSERT_EQ(run({"draw", "cube"}), GED_OK);
        // Unit view scale 2 about the origin: the cube spans view x and y 0..0.5.
        ASSERT_EQ(run({"ae", "270", "90"}), GED_OK);
        ASSERT_EQ(run({"center", "0", "0", "0"}), GED_OK);
        ASSERT_EQ(run({"size", "4"}), GED_OK);
    }
};

TEST_F(PickCmds, RectanglesAndCircles) {
    // The square spans 0 to 0.5, and without -p all of it must lie inside. A negative size runs
    // the other way: from 0.6 with width -0.7 the rectangle covers -0.1 to 0.6. The farthest
    // corner is 0.25 * sqrt(2), about 0.354, from the circle's centre, so radius 0.4 holds the
    // cube and 0.3 does not.
    struct Case {
        const char *name;
        std::vector<const char *> words;
        bool picked;
    } cases[] = {
        {"around", {"select", "-0.1", "-0.1", "0.7", "0.7"}, true},
        {"negative width", {"select", "0.6", "-0.1", "-0.7", "0.7"}, true},
        {"negative height", {"select", "-0.1", "0.6", "0.7", "-0.7"}, true},
        {"partly", {"select", "0.25", "-0.1", "0.7", "0.7"}, false},
        {"touching corner", {"select", "0.5", "0.5", "0.4", "0.4"}, false},
        {"touching corner, any point", {"select", "-p", "0.5", "0.5", "0.4", "0.4"}, true},
        {"circle around", {"select", "0.25", "0.25", "0.4"}, true},
        {"small circle", {"select", "0.25", "0.25", "0.3"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.words), GED_OK);
        EXPECT_EQ(result(), c.picked ? "/cube\n" : "");
    }
    // Three numbers describe a circle and four a rectangle, so two fit neither form.
    EXPECT_EQ(run({"select", "1", "2"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: select [-b bot] [-p] [-z vminz] vx vy {vr | vw vh}");
    EXPECT_EQ(run({"select", "1", "2", "x"}), GED_ERROR);
    EXPECT_EQ(run({"select", "-b", "nosuch", "0", "0", "1"}), GED_ERROR);
    EXPECT_EQ(result(), "select: failed to find nosuch");
    // The cube exists but is not a mesh, so the message differs from the one for an unknown name.
    EXPECT_EQ(run({"select", "-b", "cube", "0", "0", "1"}), GED_ERROR);
    EXPECT_EQ(result(), "select: cube is not a BOT");
    // The shape comes from the view's own rectangle, so a number on the command line is refused.
    EXPECT_EQ(run({"rselect", "1"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: rselect [-b bot] [-p] [-z vminz]");
}

TEST_F(PickCmds, RselectUsesTheInteractiveRectangle) {
    zv_interactive_rect_state &r = gedp()->ged_current_view->gv_settings->irect;
    // These are the numbers of the "around" case above, so the same cube must be found without any
    // of them on the command line.
    r.x = -0.1;
    r.y = -0.1;
    r.width = 0.7;
    r.height = 0.7;
    EXPECT_EQ(run({"rselect"}), GED_OK);
    EXPECT_EQ(result(), "/cube\n");
}

// The mesh is never drawn here: with -b the command works on the vertices of the named object and
// not on the display list.
class PickMesh : public DlTest {
  protected:
    void SetUp() override {
        bot("tet");  // vertices (0,0,0) (1,0,0) (0,1,0) (0,0,1)
        start();
        ASSERT_EQ(run({"ae", "270", "90"}), GED_OK);
        ASSERT_EQ(run({"center", "0", "0", "0"}), GED_OK);
        ASSERT_EQ(run({"size", "4"}), GED_OK);
    }
};

TEST_F(PickMesh, VerticesInsideTheCircle) {
    // Vertex 1 lies exactly on the circle.
    EXPECT_EQ(run({"select", "-b", "tet", "0", "0", "0.5"}), GED_OK);
    EXPECT_EQ(result(), "0 1 2 3 ");
    EXPECT_EQ(run({"select", "-b", "tet", "0", "0", "0.1"}), GED_OK);
    // Vertices 0 and 3 differ only in z, so seen along z they share one point and are picked
    // together.
    EXPECT_EQ(result(), "0 3 ");
    // Vertices below the depth limit are left out.
    EXPECT_EQ(run({"select", "-b", "tet", "-z", "0.1", "0", "0", "0.1"}), GED_OK);
    // Vertex 3 has view depth 1 / 2 = 0.5 and passes the limit of 0.1, while vertex 0 at depth 0
    // does not.
    EXPECT_EQ(result(), "3 ");
    // A bad depth after the mesh ends the command.
    EXPECT_EQ(run({"select", "-b", "tet", "-z", "q", "0", "0", "0.1"}), GED_ERROR);
    EXPECT_EQ(result().rfind("select: bad vminz - q", 0), 0u);
}

// ---- select, selection sets ----

class SetCmds : public ::testing::Test {
  protected:
    void SetUp() override {
        gedp_ = ged_create();
        // The switch is set before the database is opened, and the check at the end of SetUp
        // confirms that the open then produced a dbi_state.
        gedp_->ged_new_draw = 1;
        {
            // The database is built, closed and copied into the fixture's folder, because the
            // TestDb ends with this block and the tests go on using the file.
            TestDb db("sets.g");
            path_ = folder_.file("sets.g");
            db.box("b");
            db.comb("a", {{"b"}});
            db.close();
            std::filesystem::copy_file(db.path(), path_);
        }
        ASSERT_EQ(run({"open", path_.c_str()}), GED_OK);
        ASSERT_NE(gedp_->dbi_state, nullptr);
    }
    // The database is closed through the command first, then the view objects are released, and
    // the ged that both steps use goes last.
    void TearDown() override {
        run({"close"});
        view_state_test::release_view_objects(gedp_);
        ged_close(gedp_);
    }
    // The qualified name is needed, since the member would otherwise hide the free function of the
    // same name.
    int run(std::vector<const char *> words) { return geocmd_test::run(gedp_, words); }
    std::string result() const { return zu_vls_cstr(gedp_->ged_result); }

    LogCapture log_;
    CacheFolder cache_;
    TempFolder folder_;
    std::string path_;
    ged *gedp_ = nullptr;
};

TEST_F(SetCmds, AddListAndErrors) {
    EXPECT_EQ(run({"select", "add", "a/b"}), GED_OK);
    ZSelectState *def = gedp_->dbi_state->get_selected_states("default")[0];
    // The path was added without a leading slash and is hashed here with one; both spellings must
    // lead to the same entry.
    const unsigned long long h =
        gedp_->dbi_state->path_hash(gedp_->dbi_state->digest_path("/a/b"), 0);
    EXPECT_TRUE(def->is_selected(h));
    EXPECT_EQ(def->selected.size(), 1u);
    EXPECT_EQ(run({"select", "list", "default"}), GED_OK);
    EXPECT_EQ(result(), def->list_selected_paths()[0] + "\n");
    // With a set name the command lists the paths in it, and without one it lists the names of the
    // sets.
    EXPECT_EQ(run({"select", "list"}), GED_OK);
    EXPECT_EQ(result(), "default\n");
    EXPECT_EQ(run({"select", "list", "a", "b"}), GED_ERROR);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run({"select", "clear", "nosuch"}), GED_ERROR);
    EXPECT_EQ(result(), ": nosuch does not match any selection sets\n");
    // The combination exists but has no such member. The message names both the set and the path
    // as it was typed.
    EXPECT_EQ(run({"select", "add", "a/nosuch"}), GED_ERROR);
    EXPECT_EQ(result(), "Selection set default: unable to add path: a/nosuch");
    EXPECT_EQ(run({"select", "add"}), GED_ERROR);
    EXPECT_EQ(result(), "need at least one path to add");
    // The set is left empty by the removal, and listing it succeeds with no output.
    EXPECT_EQ(run({"select", "rm", "a/b"}), GED_OK) << result();
    EXPECT_EQ(run({"select", "list", "default"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run({"select"}), GED_ERROR);
    // The two spaces surround the empty name of the subcommand that was not given.
    EXPECT_EQ(result(), "subcommand  not defined");
    // An unknown subcommand is answered with the list of known ones and GED_OK, whereas leaving it
    // out is an error.
    EXPECT_EQ(run({"select", "bogus"}), GED_OK);
    EXPECT_NE(result().find("Available subcommands:"), std::string::npos);
    // With -h in front, the help of the subcommand is shown and the missing path is not reported
    // as an error.
    EXPECT_EQ(run({"select", "-h", "add"}), GED_OK);
    EXPECT_EQ(result().rfind("select [options] add path1", 0), 0u);
}

}  // namespace

// The joint command: its subcommand table, loading, listing, moving, accepting, rejecting,
// solving, saving, unloading and the grip mesh. The joint lists are shared by the whole
// process; every test unloads them.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <geocmd/display_list.h>
#include <tracer/anim.h>
#include <tracer/db.h>
#include <zv/scene_obj.h>
#include <zv/vlist.h>

#include "../../ged_private.h"
#include "joint_fixture.h"

namespace {

using geocmd_test::result_of;
using geocmd_test::run;

// Drives the joint command as a user would: a test writes a joint file into the scratch folder,
// loads it, runs subcommands and compares their text. Beside the text, tests look straight into
// the process-wide lists joint_head, hold_head and solve_head to see the stored values. Pointers
// taken from those lists are good only until the next unload or replacing load. J_DEBUG is shared
// in the same way and adds trace lines to results, so an exact comparison depends on its value at
// that moment.
class JointCmdTest : public joint_test::JointDb {
protected:
    // Writes text as a joint file in the scratch folder; its path.
    std::string write(const std::string &text, const char *name = "f.j") {
        std::string path = dir_.file(name);
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the path is handed to a command.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Runs the command; its result with the scratch folder left out of file names.
    std::string joint(std::vector<const char *> words, int expect = GED_OK) {
        // words is a copy, so putting the command name in front leaves a caller's table row as it
        // was.
        words.insert(words.begin(), "joint");
        EXPECT_EQ(run(gedp_, words), expect);
        std::string out = result_of(gedp_);
        const std::string dir = dir_.path() + "/";
        // Searches again from the start after each erase, until no folder name is left; expected
        // texts can then name files as plain f.j or out.j.
        for (size_t at; (at = out.find(dir)) != std::string::npos;) out.erase(at, dir.size());
        return out;
    }
    std::string read(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The cast relies on the list link standing first in struct joint. The list is circular, so on
    // an empty one forw is the head itself and the result is no joint; load one before calling
    // this.
    struct joint *first_joint() { return reinterpret_cast<struct joint *>(joint_head.forw); }
};

// The limits are lower, upper and current value. The current values 1, 2 and 3 differ so that a
// test can tell the two rotations and the translation apart.
const char kTwoRotsOneMove[] =
    "joint j {\n arc = a/b; location = (0, 0, 0);\n"
    " rotate { direction = (0, 0, 1); limits = -90, 90, 1; }\n"
    " rotate { direction = (0, 1, 0); limits = -90, 90, 2; }\n"
    " translate { direction = (1, 0, 0); limits = -200, 200, 3; }\n};\n";

TEST_F(JointCmdTest, TableUsageAndUnknownNames) {
    std::string all = joint({}, GED_ERROR);
    EXPECT_EQ(all.rfind("Usage: joint {command} [command_options]\n\n"
                        "The following commands are available:\n"
                        "joint ? [commands]\n\t (summary of available joint commands)\n"
                        "joint accept [joints]\n\t (accept a series of moves)\n",
                        0),
              0u);
    size_t rows = 0;
    // Each table row holds one line break, tab, space and bracket before its help text, so
    // counting that pattern counts the commands. Stepping at by one moves past the hit just found.
    for (size_t at = 0; (at = all.find("\n\t (", at)) != std::string::npos; at++) rows++;
    EXPECT_EQ(rows, 13u);
    EXPECT_NE(all.find("joint unload \n\t (Unload any joint/constraints that have been loaded)\n"),
              std::string::npos);

    struct Case {
        std::vector<const char *> words;
        int ret;
        const char *result;
    };
    // A wrong argument count answers with the usage of that subcommand: move needs a name and one
    // to six values, so a name alone and a name with seven both fail. The ? form answers its names
    // one by one, and a single unknown name makes the whole call an error although the usage of
    // load is still printed.
    const Case cases[] = {
        {{"save"}, GED_ERROR, "Usage: joint save file_name\n\t(Save joints and constraints to disk)\n"},
        {{"save", "a", "b"}, GED_ERROR,
         "Usage: joint save file_name\n\t(Save joints and constraints to disk)\n"},
        {{"frob"}, GED_ERROR, "joint frob : no such command, type 'joint ?' for help\n"},
        {{"move", "j"}, GED_ERROR,
         "Usage: joint move joint_name p1 [p2...p6]\n\t(Manual adjust a joint)\n"},
        {{"move", "j", "1", "2", "3", "4", "5", "6", "7"}, GED_ERROR,
         "Usage: joint move joint_name p1 [p2...p6]\n\t(Manual adjust a joint)\n"},
        {{"unload", "x"}, GED_ERROR,
         "Usage: joint unload \n\t(Unload any joint/constraints that have been loaded)\n"},
        {{"debug", "1", "2"}, GED_ERROR,
         "Usage: joint debug [hex code]\n\t(Show/set debugging bit vector for joints)\n"},
        {{"?", "load", "frob"}, GED_ERROR,
         "Usage: joint load file_name\n\t(load a joint/constraint file)\n"
         "joint frob : no such command, type 'joint ?' for help\n"},
        {{"help", "list"}, GED_OK, "Usage: joint list [names]\n\t(list joints.)\n"},
        {{"holds"}, GED_OK, ""},
        {{"list"}, GED_OK, ""},
        {{"move", "nosuch", "1"}, GED_ERROR, "joint move: nosuch not found\n"},
        {{"mesh"}, GED_OK, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words[0]);
        EXPECT_EQ(joint(c.words, c.ret), c.result);
    }

    std::string summary = joint({"?"});
    EXPECT_EQ(summary.rfind("The following joint  subcommands are available:\n?", 0), 0u);
    EXPECT_NE(summary.find("unload\n\n"), std::string::npos);
    std::string help = joint({"help"});
    // help without names prints the same table as the bare command, less its heading; the
    // heading's length gives the place to cut.
    EXPECT_EQ(help, all.substr(std::string("Usage: joint {command} [command_options]\n\n").size()));
}

TEST_F(JointCmdTest, ContextWithoutDatabase) {
    // The pointer is kept aside and put back after the check, since the context would otherwise
    // lose its open database.
    struct db_i *dbip = gedp_->dbip;
    gedp_->dbip = nullptr;
    EXPECT_EQ(run(gedp_, {"joint", "list"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "A database is not open!");
    gedp_->dbip = dbip;
}

TEST_F(JointCmdTest, DebugWord) {
    EXPECT_EQ(joint({"debug", "3"}), "J_DEBUG=x3 <LOAD,MESH>\n");
    EXPECT_EQ(J_DEBUG, 3u);
    // Text that is no number leaves the flags alone: after 3, zz still shows x3.
    EXPECT_EQ(joint({"debug", "zz"}), "J_DEBUG=x3 <LOAD,MESH>\n");
    std::string shown = joint({"debug"});
    EXPECT_EQ(shown.rfind("possible flags=xffffffff <LEX,PARSE,SYSTEM,EVAL,SOLVE,MOVE,LOAD,MESH>\n",
                          0),
              0u)
        << shown;
    EXPECT_NE(shown.find("\nJ_DEBUG=x3 <LOAD,MESH>\n"), std::string::npos);
}

TEST_F(JointCmdTest, LoadListSaveRoundTrip) {
    // This one joint brings four conversions together: inches, a direction of length 2, limits in
    // falling order, and a current value of 20 outside them.
    std::string f = write(
        "units inches;\njoint j {\n\tarc = a/b;\n\tlocation = (1, 0, 0);\n"
        "\trotate { direction = (0, 0, 2); limits = 10, -10, 20; }\n};\n");
    EXPECT_EQ(joint({"load", f.c_str()}), "f.j:5 parse_rots: lower > upper, exchanging.\n");
    struct joint *jp = first_joint();
    ASSERT_NE(jp, nullptr);
    // One inch becomes 25.4 mm, the direction is scaled to length 1, the limits are exchanged to
    // -10 and 10, and the current value 20 is cut to the upper limit 10. The accepted value stays
    // 0, as loading does not accept.
    EXPECT_DOUBLE_EQ(jp->location[0], 25.4);
    EXPECT_DOUBLE_EQ(jp->rots[0].direction[2], 1.0);
    EXPECT_EQ(jp->rots[0].lower, -10.0);
    EXPECT_EQ(jp->rots[0].upper, 10.0);
    EXPECT_EQ(jp->rots[0].current, 10.0);
    EXPECT_EQ(jp->rots[0].accepted, 0.0);
    EXPECT_EQ(joint({"list"}), "j\n");

    std::string out = dir_.file("out.j");
    EXPECT_EQ(joint({"save", out.c_str()}), "");
    // The file is written in mm whatever units were read, with the corrected limits and the
    // current value as the third limit. Loading it therefore gives no message about exchanged
    // limits.
    const std::string saved =
        "# joints and constraints for '" + std::string(gedp_->dbip->dbi_title) +
        "'\nunits mm;\njoint j {\n\tarc = a/b;\n"
        "\tlocation = (2.540000000000000e+01, 0.000000000000000e+00, 0.000000000000000e+00);\n"
        "\trotate {\n"
        "\t\tdirection = (0.000000000000000e+00, 0.000000000000000e+00, 1.000000000000000e+00);\n"
        "\t\tlimits = -1.000000000000000e+01, 1.000000000000000e+01, 1.000000000000000e+01;\n"
        "\t}\n};\n";
    EXPECT_EQ(read(out), saved);

    // A load without -u replaces what was loaded; the saved file reads back the same.
    EXPECT_EQ(joint({"load", out.c_str()}), "");
    EXPECT_EQ(joint({"list"}), "j\n");
    std::string again = dir_.file("again.j");
    joint({"save", again.c_str()});
    // Saving what was read back must give the same bytes, which shows that the printed digits lose
    // nothing for these values.
    EXPECT_EQ(read(again), saved);

    // -u keeps the loaded joints; -a leaves the new ones unapplied.
    std::string g = write("joint k { arc = a/b; location = (0,0,0);\n"
                          " translate { direction = (1,0,0); limits = -1, 1, 0; } };\n",
                          "g.j");
    EXPECT_EQ(joint({"load", "-ua", g.c_str()}), "");
    EXPECT_EQ(joint({"list"}), "j               k\n");
    struct joint *k = joint_lookup("k");
    ASSERT_NE(k, nullptr);
    // A joint that was not applied has no animation yet, which is how the effect of -a can be
    // seen.
    EXPECT_EQ(k->anim, nullptr);

    // The unknown option -x prints the usage but does not stop the command: the file is still
    // tried, its failure is reported, and the return code stays GED_OK.
    EXPECT_EQ(joint({"load", "-x", "-u", dir_.file("nosuch.j").c_str()}),
              "Usage: joint load [-uam] file_name [files]\njoint load: unable to open 'nosuch.j'.\n");
    EXPECT_EQ(joint({"list"}), "j               k\n");
    EXPECT_EQ(joint({"save", dir_.file("no/such/dir.j").c_str()}, GED_ERROR),
              "joint save: unable to open 'no/such/dir.j' for writing.\n");
    // A write that fails is not reported as a saved file.
    EXPECT_EQ(joint({"save", "/dev/full"}, GED_ERROR), "joint save: unable to write '/dev/full'.\n");
}

TEST_F(JointCmdTest, HoldsListsConstraints) {
    // The first constraint has no name and is listed as UNNAMED. Its effector is at (3, 4, 0) and
    // its goal is the location of j, the origin, so its pull is 5. Both points of c are the same,
    // so its pull is 0.
    std::string f = write(std::string(kTwoRotsOneMove) +
                          "constraint { joints { joints = j; } effector = fixed (3, 4, 0);\n"
                          " point = joint { arc = j; } };\n"
                          "constraint c { joints { arc = a/b; start = j; } weight = 2;\n"
                          " effector = fixed (1, 1, 1); point = fixed (1, 1, 1); };\n");
    EXPECT_EQ(joint({"load", f.c_str()}), "");
    const std::string unnamed =
        "holds:\tUNNAMED with \n\tfrom:(3 4 0)\n\tto: (0 0 0)\n\n\twith a weight: 1, pull 5\n";
    const std::string c =
        "holds:\tc with j\n\tfrom:(1 1 1)\n\tto:(1 1 1)\n\n\twith a weight: 2, pull 0\n";
    EXPECT_EQ(joint({"holds"}), unnamed + c);
    // Constraints are listed in their stored order and once each: naming c twice prints it once,
    // and an unknown name is passed over in silence.
    EXPECT_EQ(joint({"holds", "c", "c", "nosuch"}), c);
    auto *hp = reinterpret_cast<struct hold *>(hold_head.forw);
    // The file gives this constraint no priority, so it holds the default.
    EXPECT_EQ(hp->priority, 50);

    J_DEBUG = DEBUG_J_LOAD;
    // Constraints are unloaded before joints. The trace prints the goal of the first one, which is
    // found through j, so j must still be loaded at that point.
    EXPECT_EQ(joint({"unload"}), "joint: unloading 'UNNAMED' constraint\n===begin UNNAMED===\n" +
                                     unnamed +
                                     "===end UNNAMED===\njoint: unloading 'c' constraint\n"
                                     "===begin c===\n" +
                                     c +
                                     "===end c===\njoint: unloading 'j' joint\n"
                                     "joint: unloaded 1 joints, 2 constraints.\n");
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&joint_head));
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&hold_head));
}

TEST_F(JointCmdTest, MoveWithinLimits) {
    joint({"load", write(kTwoRotsOneMove).c_str()});
    struct joint *jp = first_joint();
    // Values fill the rotations first and then the translations, and a lone dash skips a slot: 30
    // goes to the first rotation, the second keeps its 2, and 5 goes to the translation.
    EXPECT_EQ(joint({"move", "j", "30", "-", "5"}), "");
    EXPECT_EQ(jp->rots[0].current, 30.0);
    EXPECT_EQ(jp->rots[1].current, 2.0);
    EXPECT_EQ(jp->dirs[0].current, 5.0);
    ASSERT_NE(jp->anim, nullptr);
    // Rotations about z by 30 and y by 2, then 5 along x.
    EXPECT_NEAR(jp->anim->an_matrix[3], 5.0, 1e-12);

    // Out of range values leave their slot alone; the others still apply; extra values are
    // ignored.
    EXPECT_EQ(joint({"move", "j", "91", "-45", "-250", "7"}),
              "joint move: j, rotation 0, 91 out of range.\n"
              "joint move: j, vector 0, -250 out of range.\n");
    EXPECT_EQ(jp->rots[0].current, 30.0);
    // -45 is a number although it starts with a dash; only a dash by itself skips a slot. This
    // slot changes even though the values on both sides of it are refused.
    EXPECT_EQ(jp->rots[1].current, -45.0);
    EXPECT_EQ(jp->dirs[0].current, 5.0);

    J_DEBUG = DEBUG_J_MOVE;
    std::string traced = joint({"move", "j", "10"});
    EXPECT_EQ(traced.rfind("joint move: j rotate (0 0 1) 10 degrees.\n"
                           "joint move: j lower=-90, upper=90\n",
                           0),
              0u)
        << traced;
    EXPECT_NE(traced.find("joint move: ANIM_MAT"), std::string::npos);

    // Translations are given in local units.
    J_DEBUG = 0;
    // This frees the joint that jp points at, so jp must not be used again until it is set after
    // the next load.
    joint_unload(gedp_);
    ASSERT_EQ(run(gedp_, {"units", "in"}), GED_OK);
    // The file names no units, so its lengths are read in inches: the limits of 10 become 254 mm,
    // wide enough for the moves that follow.
    joint({"load", write("joint t { arc = a/b; location = (0,0,0);\n"
                         " translate { direction = (1,0,0); limits = -10, 10, 0; }\n"
                         " translate { direction = (0,1,0); limits = -10, 10, 0; } };\n",
                         "t.j")
                       .c_str()});
    jp = first_joint();
    EXPECT_EQ(joint({"move", "t", "5", "6"}), "");
    // 5 inches are 127 mm and 6 inches are 152.4 mm. The joint has no rotations, so the first
    // value goes straight to the first translation and the unused rotation slot stays at 0.
    EXPECT_DOUBLE_EQ(jp->dirs[0].current, 127.0);
    EXPECT_DOUBLE_EQ(jp->dirs[1].current, 152.4);
    EXPECT_EQ(jp->rots[0].current, 0.0);
}

TEST_F(JointCmdTest, AcceptAndReject) {
    std::string f = write(std::string(kTwoRotsOneMove) +
                          "joint k { arc = a/b; location = (0,0,0);\n"
                          " rotate { direction = (1,0,0); limits = -9, 9, 0; } };\n");
    joint({"load", f.c_str()});
    struct joint *j = joint_lookup("j"), *k = joint_lookup("k");
    ASSERT_TRUE(j && k);
    // Values read from a file are not yet accepted.
    EXPECT_EQ(j->rots[0].accepted, 0.0);
    EXPECT_EQ(joint({"accept", "-m", "j"}), "");
    // Accepting copies the current values, here still the 1, 2 and 3 from the file, into the
    // accepted ones.
    EXPECT_EQ(j->rots[0].accepted, 1.0);
    EXPECT_EQ(j->rots[1].accepted, 2.0);
    EXPECT_EQ(j->dirs[0].accepted, 3.0);
    joint({"move", "j", "40", "50", "60"});
    joint({"move", "k", "5"});
    // The unknown option prints the usage, yet the reject is carried out. Without names it covers
    // both joints: j returns to the accepted 1, 2 and 3, and k returns to 0, its accepted value
    // since the load.
    EXPECT_EQ(joint({"reject", "-q"}), "Usage: joint accept [-m] [joint_names]\n");
    EXPECT_EQ(j->rots[0].current, 1.0);
    EXPECT_EQ(j->rots[1].current, 2.0);
    EXPECT_EQ(j->dirs[0].current, 3.0);
    EXPECT_EQ(k->rots[0].current, 0.0);
    // Only the named joints.
    joint({"move", "j", "40"});
    joint({"move", "k", "5"});
    // k now has 5 as its accepted value, so the reject below leaves it there, while j goes back
    // from 40 to 1.
    joint({"accept", "k"});
    joint({"reject", "j", "k"});
    EXPECT_EQ(j->rots[0].current, 1.0);
    EXPECT_EQ(k->rots[0].current, 5.0);
}

TEST_F(JointCmdTest, SolveNamedAndSystem) {
    // The grip sits at (1, 1, 1), which is also the goal of constraint c, so c is already met
    // before any solving.
    ASSERT_EQ(run(gedp_, {"in", "gr", "grip", "1", "1", "1", "0", "0", "1", "1"}), GED_OK);
    ASSERT_EQ(run(gedp_, {"g", "arm", "gr"}), GED_OK);
    // In far both points are fixed, 9 apart along z, so no setting of j can bring them closer.
    // That makes the outcome of a solve predictable.
    std::string f = write(std::string(kTwoRotsOneMove) +
                          "joint w { arc = arm/gr; location = (0, 0, 0);\n"
                          " translate { direction = (1, 0, 0); limits = -1, 1, 0; } };\n"
                          "constraint c { joints { arc = arm/gr; start = w; }\n"
                          " effector = grip { arc = arm/gr; } point = fixed (1, 1, 1); };\n"
                          "constraint far { joints { joints = j; } effector = fixed (0, 0, 0);\n"
                          " point = fixed (0, 0, 9); priority = 0; };\n");
    joint({"load", f.c_str()});
    // Without names the whole system is solved; running out of loops is reported in the text but
    // is not an error.
    EXPECT_EQ(joint({"solve", "-l", "0"}),
              "joint solve: system has not converged after 1 iterations.\n");
    EXPECT_EQ(joint({"solve", "nosuch"}, GED_ERROR), "joint solve: constraint nosuch not found.\n");
    // For a named constraint, finishing 0 loops returns GED_ERROR, even for c, whose points
    // already meet.
    EXPECT_EQ(joint({"solve", "c"}, GED_ERROR), "joint solve: finished 0 loops of c.\n");
    EXPECT_EQ(joint({"solve", "-l", "0", "c", "nosuch"}, GED_ERROR),
              "joint solve: finished 0 loops of c.\njoint solve: constraint nosuch not found.\n");
    // No move lowers the far constraint: both phases end at once.
    EXPECT_EQ(joint({"solve", "-m"}),
              "part_solve: far, joint  not on arc.\n"
              "joint solve: system has converged to a result (after 1 iterations).\n");

    J_DEBUG = DEBUG_J_SYSTEM;
    std::string traced = joint({"solve", "-m", "-e", "100"});
    // The system weight of 9 is the distance in far at its default weight of 1. The pair of lines
    // appears twice, once for each phase.
    EXPECT_EQ(traced, "system_solve: priority 0 has system weight of 9.\n"
                      "system_solve: returning 1\n"
                      "system_solve: priority 0 has system weight of 9.\n"
                      "system_solve: returning 1\n"
                      "joint solve: system has converged to a result (after 1 iterations).\n");

    EXPECT_EQ(joint({"solve", "-d", "0"}, GED_ERROR),
              "joint solve: epsilon and delta must be positive numbers.\n");
    // NaN compares false with every number, so a test for values of zero or less would let it
    // through; this case requires that it is refused.
    EXPECT_EQ(joint({"solve", "-e", "nan", "c"}, GED_ERROR),
              "joint solve: epsilon and delta must be positive numbers.\n");
    // No solver record may be left over, neither after the runs that succeeded nor after those
    // that failed.
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&solve_head));
}

TEST_F(JointCmdTest, RejectAfterSolveRestoresAcceptedValues) {
    joint({"load", write(std::string(kTwoRotsOneMove) +
                         "constraint far { joints { joints = j; } effector = fixed (0, 0, 0);\n"
                         " point = fixed (0, 0, 9); };\n")
                       .c_str()});
    joint({"move", "j", "20", "30", "40"});
    joint({"solve", "far"}, GED_ERROR);
    EXPECT_EQ(joint({"reject"}), "");
    struct joint *jp = first_joint();
    // Current is compared with accepted rather than with fixed numbers, so the check holds
    // whatever values the solve tried on the way.
    for (int i = 0; i < 2; i++) EXPECT_EQ(jp->rots[i].current, jp->rots[i].accepted);
    EXPECT_EQ(jp->dirs[0].current, jp->dirs[0].accepted);
}

// The scene objects drawn under a name, with the number of vector commands each holds.
std::vector<size_t> drawn_commands(struct ged *gedp, const char *name) {
    std::vector<size_t> out;
    struct zu_list *head = ged_dl(gedp);
    struct display_list *gdlp;
    ZU_LIST_FOR(gdlp, display_list, head) {
        // Only an exact path name counts. If nothing is drawn under the name the vector stays
        // empty, which differs from a drawn object without commands, which gives a 0.
        if (std::string(zu_vls_cstr(&gdlp->dl_pathname)) != name) continue;
        struct zv_scene_obj *s;
        ZU_LIST_FOR(s, zv_scene_obj, &gdlp->dl_head_scene_obj) out.push_back(zv_vlist_cmd_cnt(&s->vlist));
    }
    return out;
}

TEST_F(JointCmdTest, MeshJoinsTheGripsOfEachJoint) {
    for (const char *g : {"g1", "g2", "g3", "g4"}) {
        const double x = g[1] - '0';
        // The string needs a name of its own because the command words keep only a pointer into
        // it, which must last until the run ends.
        std::string xs = std::to_string(x);
        ASSERT_EQ(run(gedp_, {"in", g, "grip", xs.c_str(), "0", "0", "0", "0", "1", "1"}), GED_OK);
    }
    ASSERT_EQ(run(gedp_, {"g", "arm", "g1", "g2", "g3"}), GED_OK);
    // The tree holds g1 to g3 under top/arm, and g4 and the sphere b directly under top.
    ASSERT_EQ(run(gedp_, {"g", "top", "arm", "g4", "b"}), GED_OK);
    // g1 lies under the arcs of both joints and is expected in j, whose arc top/arm is the longer;
    // g4 lies under top alone and goes to s.
    joint({"load", "-m", write("joint j { arc = top/arm; location = (0,0,0);\n"
                               " rotate { direction = (0,0,1); limits = -9, 9, 0; } };\n"
                               "joint s { arc = top; location = (0,0,0);\n"
                               " rotate { direction = (0,0,1); limits = -9, 9, 0; } };\n")
                             .c_str()});
    // Nothing drawn: an empty drawing.
    EXPECT_EQ(joint({"mesh"}), "");
    EXPECT_EQ(db_lookup(gedp_->dbip, "_ANIM_ffff", 0), nullptr);

    // mesh works on what is drawn, so top has to be in the display list before any grip can be
    // found.
    ASSERT_NE(dl_addToDisplay(ged_dl(gedp_), gedp_->dbip, "top"), nullptr);
    J_DEBUG = DEBUG_J_MESH;
    std::string out = joint({"mesh"});
    EXPECT_NE(out.find("joint mesh: PATH = '/top/arm/g1'\njoint mesh: returning joint 'j'\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("joint mesh: PATH = '/top/g4'\njoint mesh: returning joint 's'\n"),
              std::string::npos);
    EXPECT_NE(out.find("joint mesh: j has 3 grips.\n"), std::string::npos);
    // A single grip has no partner, so s adds no line, and the drawing holds just the lines of j.
    EXPECT_NE(out.find("joint mesh: s has 1 grips.\n"), std::string::npos);
    // b is a sphere, not a grip, so its path is passed over.
    EXPECT_EQ(out.find("PATH = '/top/b'"), std::string::npos);
    // Three grips of one joint: three lines of a move and a draw each.
    EXPECT_EQ(drawn_commands(gedp_, "_ANIM_ffff"), std::vector<size_t>{6});

    // Grips outside every joint form one group of their own.
    joint_unload(gedp_);
    out = joint({"mesh"});
    EXPECT_NE(out.find("joint mesh: returning joint 'NULL'\n"), std::string::npos);
    EXPECT_NE(out.find("joint mesh: UNGROUPED has 4 grips.\n"), std::string::npos);
    // Each pair of grips gets one line: 4 grips make 4*3/2 = 6 lines, and with a move and a draw
    // each that is 12 commands.
    EXPECT_EQ(drawn_commands(gedp_, "_ANIM_ffff"), std::vector<size_t>{12});
    // The display list's entries belong to the host, which erases them before it lets go.
    for (const char *drawn : {"_ANIM_ffff", "top"}) dl_erasePathFromDisplay(gedp_, drawn, 0);
    // Both names drawn by this test must be erased above for the list to end up empty.
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(ged_dl(gedp_)));
}

}  // namespace

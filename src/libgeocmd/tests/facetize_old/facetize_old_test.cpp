// facetize_old through the command table: option and name checks, the single-output mode with
// its methods, in-place conversion, region mode with resume, the non-solid fallbacks and the
// B-rep mode's refusals.

#include <geocmd/defines.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "facetize_old_fixture.h"

namespace geocmd_test {
namespace {

// The start of the usage text; the cases that use it compare it as a prefix, since more text
// follows.
const char *kUsageLine =
    "Usage: facetize [ -nmhT | [--NMG] [--CM] [--SPSR] ] [old_obj1 | new_obj] [old_obj* ...] "
    "[old_objN | new_obj]\n";

// rfind from position 0 tries the start alone and does not search the rest of the string.
bool starts_with(const std::string &s, const std::string &p) {
    return s.rfind(p, 0) == 0;
}

class FacetizeOldCmd : public FacetizeOldTest {
  protected:
    // Runs the words in a child process (what the library abandons when it ends in a fatal error
    // stays out of the leak check) and checks there that the run failed and what it wrote: the
    // child exits with 0 when check accepts (log, result), else with 1 after printing both.
    template <class Check>
    void run_in_child(std::vector<const char *> words, Check check) {
        // The checks have to run in the child, since the log, the result and changes to memory
        // made there do not reach the parent. The exit code carries the verdict back, and what the
        // child prints on stderr appears in the failure message.
        EXPECT_EXIT(
            {
                LogCapture log;
                const int ret = run(words);
                const bool ok = ret == GED_ERROR && check(log.text(), result());
                if (!ok)
                    fprintf(stderr, "ret %d\nlog:\n%s\nresult:\n%s\n", ret, log.text().c_str(),
                            result().c_str());
                std::exit(ok ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }

    // Gives the tests a curved solid s, a flat-sided one b, and the region c = b - s2, whose
    // volume is kBoxLessOctant.
    void SetUp() override {
        FacetizeOldTest::SetUp();
        sphere("s", 10);
        box("b", 0, 10);
        sphere("s2", 4);
        comb("c", {{"b", 'u'}, {"s2", '-'}}, 1);
    }
};

// Runs a table of command lines that end before anything is converted, two of them help requests.
// The expected texts also fix which check speaks first when a command line could fail more than
// one.
TEST_F(FacetizeOldCmd, OptionAndNameChecks) {
    struct Case {
        const char *name;
        std::vector<const char *> words;
        int ret;
        std::string text;  // the whole result, or its start when prefix is set
        bool prefix;
    };
    const std::vector<Case> cases = {
        {"one name prints the usage", {"facetize_old", "s"}, GED_ERROR, kUsageLine, true},
        {"help with names", {"facetize_old", "-h", "s", "out"}, GED_OK, kUsageLine, true},
        {"no names", {"facetize_old"}, GED_ERROR, kUsageLine, true},
        {"sampling method with TNURB",
         {"facetize_old", "--CM", "--TNURB", "s", "out"},
         GED_ERROR,
         "Note: Specified reconstruction method(s) do not all support TNURBS output\n",
         false},
        {"manifold with TNURB",
         {"facetize_old", "--MANIFOLD", "--TNURB", "s", "out"},
         GED_ERROR,
         "Note: Specified reconstruction method(s) do not all support TNURBS output\n",
         false},
        {"triangles with TNURB",
         {"facetize_old", "-T", "--TNURB", "s", "out"},
         GED_ERROR,
         "both -T and -t specified!\n",
         false},
        {"resume outside region mode",
         {"facetize_old", "--resume", "s", "out"},
         GED_ERROR,
         "--resume is only supported with with region (-r) mode\n",
         false},
        {"two missing names",
         {"facetize_old", "s", "x", "y"},
         GED_ERROR,
         "More than one object listed does not exist:\n\tx\n\ty\n\nAborting.  Need to specify "
         "exactly one object "
         "name that does not exist to hold facetization output.\n",
         false},
        {"every name exists",
         {"facetize_old", "s", "b"},
         GED_ERROR,
         "all objects listed already exist, aborting.  (Need new object name to write out results "
         "to.)\n",
         false},
        {"in place with a missing name",
         {"facetize_old", "--in-place", "s", "x"},
         GED_ERROR,
         "In place conversion specified, but object list includes objects that do not "
         "exist:\n\tx\n\nAborting.  When "
         "performing an in-place facetization, a single pre-existing object must be specified.\n",
         false},
        {"in place with two inputs",
         {"facetize_old", "--in-place", "s", "b"},
         GED_ERROR,
         "In place conversion specified, but multiple objects listed:\n\ts\n\tb\n",
         true},
        {"B-rep mode without threshold",
         {"facetize_old", "-B", "s", "out"},
         GED_ERROR,
         "-B option requires a specified length threshold\n",
         false},
        {"B-rep mode help",
         {"facetize_old", "-B"},
         GED_ERROR,
         "Usage: facetize -B -t # [--max-time #] old_obj new_obj\n",
         true},
        {"bad option value",
         {"facetize_old", "--max-time", "soon", "s", "out"},
         GED_ERROR,
         "option parsing failed: ",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.words), c.ret);
        if (c.prefix)
            EXPECT_TRUE(starts_with(result(), c.text)) << result();
        else
            EXPECT_EQ(result(), c.text);
        // No case may leave an output object, neither the refusals nor the help requests.
        EXPECT_FALSE(exists("out"));
    }
    // Both TNURB-capable and sampling methods pass the TNURB test (and then stop at the names).
    EXPECT_EQ(run({"facetize_old", "--NMG", "--CM", "--TNURB", "x", "y"}), GED_ERROR);
    EXPECT_TRUE(starts_with(result(), "More than one object listed does not exist:")) << result();
    // SPSR adds its own usage.
    EXPECT_EQ(run({"facetize_old", "--SPSR", "-h", "s", "out"}), GED_OK);
    EXPECT_NE(result().find(
                  "Usage: facetize --SPSR [-d #] [-w #] [ray sampling options] old_obj new_obj\n"),
              std::string::npos);
}

TEST_F(FacetizeOldCmd, SphereBecomesClosedCounterClockwiseBot) {
    LogCapture log;
    ASSERT_EQ(run({"facetize_old", "s", "out"}), GED_OK) << result();
    // No method was named on the command line, so this shows that MANIFOLD is among the defaults.
    EXPECT_NE(log.text().find("MANIFOLD: tessellating s...\n"), std::string::npos) << log.text();
    BotInfo b = bot_info("out");
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.mode, RT_BOT_SOLID);
    EXPECT_EQ(b.orientation, RT_BOT_CCW);
    EXPECT_EQ(b.solid_errors, 0);
    // Flat facets only approximate the sphere, so the volume may be off by 5 percent, about 209.
    EXPECT_NEAR(b.volume, kSphereVolume, 0.05 * kSphereVolume);
    // The input is untouched.
    EXPECT_EQ(type_of("s"), ID_ELL);
}

TEST_F(FacetizeOldCmd, BooleanMethodsSubtract) {
    struct Case {
        const char *method;
        const char *out;
    };
    // The outputs have different names because the first one is still in the database when the
    // second method runs.
    for (const Case &c : {Case{"--MANIFOLD", "outm"}, Case{"--NMG", "outn"}}) {
        SCOPED_TRACE(c.method);
        LogCapture log;
        ASSERT_EQ(run({"facetize_old", c.method, "c", c.out}), GED_OK) << result() << log.text();
        BotInfo b = bot_info(c.out);
        ASSERT_TRUE(b.ok);
        EXPECT_EQ(b.solid_errors, 0);
        EXPECT_NEAR(b.volume, kBoxLessOctant, 0.05 * kBoxLessOctant);
        // Only the requested method ran.
        const bool nmg = std::string(c.method) == "--NMG";
        // Compares two truth values: the MANIFOLD line has to be there exactly when --NMG was not
        // asked for, and the next check is its mirror image. A fallback to the other method would
        // be caught here.
        EXPECT_EQ(log.text().find("MANIFOLD: tessellating") != std::string::npos, !nmg)
            << log.text();
        EXPECT_EQ(log.text().find("NMG: tessellating") != std::string::npos, nmg) << log.text();
    }
}

TEST_F(FacetizeOldCmd, SeveralInputsMakeOneMesh) {
    // Lies clear of b, so the volumes simply add up: 1000 + 1000 = 2000. With several inputs the
    // log gives their number in place of a name.
    box("far", 20, 30);
    LogCapture log;
    ASSERT_EQ(run({"facetize_old", "b", "far", "both"}), GED_OK) << result();
    EXPECT_NE(log.text().find("MANIFOLD: tessellating 2 objects with tolerances"),
              std::string::npos)
        << log.text();
    BotInfo bi = bot_info("both");
    ASSERT_TRUE(bi.ok);
    EXPECT_NEAR(bi.volume, 2000.0, 1.0);
}

TEST_F(FacetizeOldCmd, NmgOutput) {
    // -n asks for an NMG object as output. The next run shows that it still does so together with
    // -T, and the last one that the output is a BoT without it.
    ASSERT_EQ(run({"facetize_old", "-n", "c", "outn"}), GED_OK) << result();
    EXPECT_EQ(type_of("outn"), ID_NMG);
    ASSERT_EQ(run({"facetize_old", "-n", "-T", "--NMG", "s", "outt"}), GED_OK) << result();
    EXPECT_EQ(type_of("outt"), ID_NMG);
    // --NMG picks the method, not the output type.
    ASSERT_EQ(run({"facetize_old", "--NMG", "s", "outb"}), GED_OK) << result();
    EXPECT_EQ(type_of("outb"), ID_BOT);
}

TEST_F(FacetizeOldCmd, InPlaceSwapsNames) {
    ASSERT_EQ(run({"facetize_old", "--in-place", "s"}), GED_OK) << result();
    // The mesh takes over the name s, so trees that refer to s now find the mesh. The solid moves
    // to s_original, and a sphere is stored as an ellipsoid, hence ID_ELL.
    EXPECT_EQ(type_of("s"), ID_BOT);
    EXPECT_EQ(type_of("s_original"), ID_ELL);
    // A taken "_original" name is numbered.
    sphere("t", 5);
    // Takes the name that the conversion of t would use for the old solid. The box has to survive
    // as it is, and the sphere goes to t_original-1 instead.
    box("t_original", 0, 1);
    ASSERT_EQ(run({"facetize_old", "--in-place", "t"}), GED_OK) << result();
    EXPECT_EQ(type_of("t"), ID_BOT);
    EXPECT_EQ(type_of("t_original"), ID_ARB8);
    EXPECT_EQ(type_of("t_original-1"), ID_ELL);
    // A combination that used t now reaches the mesh.
    EXPECT_FALSE(exists("t-1"));
}

TEST_F(FacetizeOldCmd, NonSolidTrees) {
    cloud("cl", 30);
    // One point cloud is enough to make the tree non-solid, although s is a closed solid.
    comb("pc", {{"cl", 'u'}, {"s", 'u'}});
    {
        LogCapture log;
        EXPECT_EQ(run({"facetize_old", "pc", "out"}), GED_ERROR);
        EXPECT_NE(
            log.text().find("Facetization aborted: non-solid objects in specified tree(s).\n"),
            std::string::npos)
            << log.text();
        EXPECT_FALSE(exists("out"));
    }
    {
        LogCapture log;
        // The return value is not checked: what matters is which method is chosen, not whether it
        // succeeds on this input. The limits on depth, points and time keep the run short.
        run({"facetize_old", "--SPSR", "--NMG", "-d", "5", "--max-pnts", "2000", "--max-time", "5",
             "pc", "out"});
        EXPECT_NE(log.text().find("non-solid objects in specified tree(s) - falling back on point "
                                  "sampling/reconstruction methodology\n"),
                  std::string::npos)
            << log.text();
        // Only SPSR is tried.
        EXPECT_EQ(log.text().find("NMG: tessellating"), std::string::npos) << log.text();
        EXPECT_EQ(log.text().find("MANIFOLD: tessellating"), std::string::npos) << log.text();
        // No temporary object may remain, whether or not the reconstruction worked.
        EXPECT_FALSE(exists("out.tmp"));
    }
    // A BoT that is not closed makes the tree non-solid as well; a plate-mode one does not.
    const double v[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Three of the four faces of a tetrahedron. The face 1, 2, 3 is left out, so its edges 1-2,
    // 2-3 and 1-3 belong to one triangle each and the mesh is open.
    const int open_faces[] = {0, 2, 1, 0, 1, 3, 0, 3, 2};
    ASSERT_EQ(
        mk_bot(wdb(), "open", RT_BOT_SOLID, RT_BOT_CCW, 0, 4, 3, v, open_faces, nullptr, nullptr),
        0);
    // One thickness per face, so the count has to follow the 3 faces passed to mk_bot.
    const double thick[] = {1, 1, 1};
    ASSERT_EQ(mk_bot(wdb(), "plate", RT_BOT_PLATE, RT_BOT_UNORIENTED, 0, 4, 3, v, open_faces, thick,
                     nullptr),
              0);
    comb("hasopen", {{"b", 'u'}, {"open", 'u'}});
    {
        LogCapture log;
        // The mesh claims to be RT_BOT_SOLID, but the check goes by its faces. With -v the log
        // names the BoT that was found open.
        EXPECT_EQ(run({"facetize_old", "-v", "hasopen", "out2"}), GED_ERROR) << result();
        EXPECT_NE(log.text().find("-- Found non solid BoT: open\n"), std::string::npos)
            << log.text();
        EXPECT_NE(
            log.text().find("Facetization aborted: non-solid objects in specified tree(s).\n"),
            std::string::npos);
    }
    comb("hasplate", {{"b", 'u'}, {"plate", 'u'}});
    {
        LogCapture log;
        // The same open faces in plate mode pass the check. The outcome of the conversion is left
        // open, since the two messages are all that is tested here.
        run({"facetize_old", "-v", "--NMG", "hasplate", "out3"});
        EXPECT_EQ(log.text().find("non solid"), std::string::npos) << log.text();
        EXPECT_EQ(log.text().find("Facetization aborted"), std::string::npos) << log.text();
    }
}

TEST_F(FacetizeOldCmd, BombInsideTheNmgBooleanFailsOnlyTheMethod) {
    // The NMG booleans end in a fatal error on exact NURBS faces: the run survives it.
    run_in_child({"facetize_old", "-vv", "--NMG", "--TNURB", "c", "out"},
                 [this](const std::string &log, const std::string &result) {
                     return !exists("out") &&
                            log.find("NMG(out):  no resulting region, aborting\n") !=
                                std::string::npos &&
                            log.find("NMG: failed to generate out\n") != std::string::npos &&
                            // The captured library output follows its status line in the result.
                            starts_with(result, "NMG: tessellating c...\n") &&
                            result.find("bad pointer") != std::string::npos;
                 });
    // The same failure with -q: the run still returns GED_ERROR, but log and result both stay
    // empty.
    run_in_child({"facetize_old", "-q", "--NMG", "--TNURB", "c", "out"},
                 [this](const std::string &log, const std::string &result) {
                     return !exists("out") && log.empty() && result.empty();
                 });
    // The same evaluation without the exact faces works.
    EXPECT_EQ(run({"facetize_old", "--NMG", "c", "out"}), GED_OK);
}

TEST_F(FacetizeOldCmd, RunsOnTwoThreadsLeaveStderrAndHooksAsTheyWere) {
    // A second context on a database of its own, run at the same time as this one.
    ScratchDir other_dir;
    ged *other = ged_open("db", other_dir.file("other.g").c_str(), 0);
    ASSERT_NE(other, nullptr);
    point_t lo = {0, 0, 0}, hi = {5, 5, 5};
    ASSERT_EQ(mk_rpp(wdb_dbopen(other->dbip, RT_WDB_TYPE_DB_DEFAULT), "ob", lo, hi), 0);
    // Descriptor 2 belongs to the whole process, and a capture points it elsewhere for a while. If
    // two runs overlapped, one could save the other's redirected descriptor and restore that at
    // the end; comparing device and inode before and after would show it.
    struct stat before;
    ASSERT_EQ(fstat(2, &before), 0);
    LogCapture log;
    // Both threads use the names t0 to t5, each in its own database. Failures are counted per
    // thread and checked after the joins.
    auto work = [](ged *g, const char *in, const char *cmd, int *failures) {
        for (int i = 0; i < 6; i++) {
            const std::string out = std::string("t") + std::to_string(i);
            if (geocmd_test::run(g, {cmd, "--NMG", in, out.c_str()}) != GED_OK) ++*failures;
        }
    };
    int f1 = 0, f2 = 0;
    std::thread a(work, gedp_, "b", "facetize_old", &f1);
    std::thread b(work, other, "ob", "facetize_old", &f2);
    a.join();
    b.join();
    EXPECT_EQ(f1, 0);
    EXPECT_EQ(f2, 0);
    struct stat after;
    ASSERT_EQ(fstat(2, &after), 0);
    EXPECT_TRUE(after.st_dev == before.st_dev && after.st_ino == before.st_ino);
    // Clearing first drops what the runs logged. The exact match then shows that the hook of this
    // LogCapture is in force, and that one message arrives once.
    log.clear();
    zu_log("still here\n");
    EXPECT_EQ(log.text(), "still here\n");
    // The last mesh of the first thread. b has flat faces, so its mesh has the exact volume 1000
    // up to rounding; the other thread's box would give 5^3 = 125.
    EXPECT_NEAR(bot_info("t5").volume, 1000.0, 1e-6);
    ged_close(other);
}

TEST_F(FacetizeOldCmd, BrepModeRefusals) {
    // c has a subtraction and also leaves that are not B-reps. The message is about the operator,
    // so that check comes before the one on the types.
    EXPECT_EQ(run({"facetize_old", "-B", "-t", "1", "c", "out"}), GED_ERROR);
    EXPECT_EQ(result(),
              "Found intersection or subtraction objects in specified inputs - currently "
              "unsupported. Aborting.\n");
    // Unions alone, which gets past the operator check, so that the primitives b and s are what is
    // refused.
    comb("u", {{"b", 'u'}, {"s", 'u'}});
    EXPECT_EQ(run({"facetize_old", "-B", "-t", "1", "u", "out"}), GED_ERROR);
    EXPECT_EQ(result(),
              "Found objects in specified inputs which are not of type comb or brep- currently "
              "unsupported. "
              "Aborting.\n");
    EXPECT_FALSE(exists("out"));
}

// Two regions under one combination, top, with a solid each. sa reaches out to 5 and bb starts at
// 20, so the regions do not touch, and they can be converted, lost and retried one by one.
class FacetizeOldRegions : public FacetizeOldTest {
  protected:
    void SetUp() override {
        FacetizeOldTest::SetUp();
        sphere("sa", 5);
        box("bb", 20, 30);
        comb("r1", {{"sa", 'u'}}, 1);
        comb("r2", {{"bb", 'u'}}, 1);
        comb("top", {{"r1", 'u'}, {"r2", 'u'}});
    }
};

TEST_F(FacetizeOldRegions, CopiesHierarchyWithMeshes) {
    ASSERT_EQ(run({"facetize_old", "-r", "top", "new"}), GED_OK) << result();
    EXPECT_NE(result().find("Objects successfully converted: 2 of 2\n"), std::string::npos)
        << result();
    // The originals keep their names, so the copies are numbered: new holds top-1, and top-1 holds
    // r1-1 and r2-1. Each region copy has its mesh as its one member.
    EXPECT_EQ(members("new"), std::vector<std::string>({"top-1"}));
    EXPECT_EQ(members("top-1"), std::vector<std::string>({"r1-1", "r2-1"}));
    for (const char *r : {"r1", "r2"}) {
        SCOPED_TRACE(r);
        const std::string copy = std::string(r) + "-1", mesh = std::string(r) + ".bot";
        EXPECT_EQ(members(copy), std::vector<std::string>({mesh}));
        // The copy records which region it came from and the name its mesh is to have. The resume
        // tests below rely on a run being able to go on from the copied tree alone.
        EXPECT_EQ(attr(copy, "facetize:original_region"), r);
        EXPECT_EQ(attr(copy, "facetize:target_name"), mesh);
        BotInfo b = bot_info(mesh);
        ASSERT_TRUE(b.ok);
        EXPECT_EQ(b.solid_errors, 0);
    }
    // The meshes are also gathered in a combination named after the method that made them.
    EXPECT_EQ(members("new_MANIFOLD-1"), std::vector<std::string>({"r1.bot", "r2.bot"}));
    // The originals are untouched.
    EXPECT_EQ(members("top"), std::vector<std::string>({"r1", "r2"}));
    EXPECT_EQ(members("r1"), std::vector<std::string>({"sa"}));
    EXPECT_NEAR(bot_info("r2.bot").volume, 1000.0, 1.0);

    // Resuming a finished run attempts nothing.
    const size_t before = object_count();
    ASSERT_EQ(run({"facetize_old", "-r", "--resume", "new"}), GED_OK) << result();
    EXPECT_EQ(result(), "Objects successfully converted: 2 of 2\n");
    EXPECT_EQ(object_count(), before);

    // A resumed run takes the output of an earlier run as its argument, so here the name has to
    // exist, unlike the new name of a first run.
    EXPECT_EQ(run({"facetize_old", "-r", "--resume", "nosuch"}), GED_ERROR);
    EXPECT_EQ(result(), "one or more new object names supplied to resume.");
}

TEST_F(FacetizeOldRegions, ResumeRespectsRecordedAttempts) {
    ASSERT_EQ(run({"facetize_old", "-r", "--NMG", "top", "new"}), GED_OK) << result();
    // The attempt is recorded on the region copy, not on the mesh, so the record survives the loss
    // of r1.bot below.
    EXPECT_EQ(attr("r1-1", "facetize:NMG"), "1");
    EXPECT_NE(attr("r1-1", "facetize:nmg_abs"), "<unset>");
    EXPECT_EQ(members("new_NMGBOOL-1"), std::vector<std::string>({"r1.bot", "r2.bot"}));
    // Lose one mesh, as an interrupted run would.
    ASSERT_EQ(run({"kill", "r1.bot"}), GED_OK) << result();

    // NMG was attempted on r1-1 already: without --retry it is not repeated.
    ASSERT_EQ(run({"facetize_old", "-r", "--resume", "--NMG", "new"}), GED_OK) << result();
    EXPECT_NE(
        result().find("Objects successfully converted: 1 of 2\nWARNING: 1 objects failed:\n\tr1\n"),
        std::string::npos)
        << result();
    EXPECT_FALSE(exists("r1.bot"));
    // The failed region is listed under its original name r1, not as the copy r1-1.
    EXPECT_EQ(members("new_FAILED-1"), std::vector<std::string>({"r1"}));

    // MANIFOLD is never recorded, so it is tried again; --retry repeats recorded methods.
    ASSERT_EQ(run({"facetize_old", "-r", "--resume", "--MANIFOLD", "new"}), GED_OK) << result();
    EXPECT_NE(result().find("Objects successfully converted: 2 of 2\n"), std::string::npos)
        << result();
    EXPECT_TRUE(bot_info("r1.bot").ok);
    // The mesh is removed a second time so that --retry has work to do. NMG is still on record
    // from the first run, so without --retry it would be passed over as above.
    ASSERT_EQ(run({"kill", "r1.bot"}), GED_OK);
    ASSERT_EQ(run({"facetize_old", "-r", "--resume", "--retry", "--NMG", "new"}), GED_OK)
        << result();
    EXPECT_NE(result().find("Objects successfully converted: 2 of 2\n"), std::string::npos)
        << result();
    EXPECT_TRUE(bot_info("r1.bot").ok);
}

TEST_F(FacetizeOldRegions, AttemptsRecordTheirSettings) {
    ASSERT_EQ(run({"facetize_old", "-r", "--CM", "--feature-size", "2", "top", "cm"}), GED_OK)
        << result();
    EXPECT_NE(result().find("Objects successfully converted: 2 of 2\n"), std::string::npos)
        << result();
    // The two values come from the finished attempt's record.
    EXPECT_EQ(attr("r2-1", "facetize:CM"), "1");
    EXPECT_EQ(attr("r2-1", "facetize:continuation_feature_size"), "2");
    // The thickness is not given on the command line but found by the run, so no exact value is
    // expected, just one other than 0.
    EXPECT_NE(attr("r2-1", "facetize:continuation_average_thickness"), "0");
    // The attribute marks a sampling attempt that found no points, so it must be absent after one
    // that worked.
    EXPECT_EQ(attr("r2-1", "facetize:EMPTY"), "<unset>");
    EXPECT_EQ(attr("r2-1", "facetize:NMG"), "<unset>");
    EXPECT_EQ(members("cm_CONTINUATION-1"), std::vector<std::string>({"r1.bot", "r2.bot"}));

    // A second full run in the same database, with the copies and meshes of the first still there.
    ASSERT_EQ(run({"facetize_old", "-r", "--SPSR", "-d", "6", "-w", "3", "top", "sp"}), GED_OK)
        << result();
    // The first copies and meshes exist: the new ones are numbered on.
    EXPECT_EQ(members("top-2"), std::vector<std::string>({"r1-2", "r2-2"}));
    // The name r1.bot is taken, so the number goes after the suffix. The recorded target name has
    // to follow, or a resumed run would look at the mesh of the first run.
    EXPECT_EQ(attr("r1-2", "facetize:target_name"), "r1.bot-1");
    EXPECT_EQ(attr("r1-2", "facetize:SPSR"), "1");
    EXPECT_EQ(attr("r1-2", "facetize:spsr_depth"), "6");
    EXPECT_EQ(attr("r1-2", "facetize:spsr_weight"), "3");
    // No option in the command sets this one, so the record covers defaults as well as given
    // values.
    EXPECT_EQ(attr("r1-2", "facetize:spsr_samples_per_node"), "1.1");
}

TEST_F(FacetizeOldRegions, RegionsThatFailEveryMethodAreGathered) {
    // A region whose only member is missing: nothing to evaluate, and no point for the rays.
    comb("rz", {{"ghost", 'u'}}, 1);
    comb("top2", {{"rz", 'u'}, {"r2", 'u'}});
    // Both methods fail on rz and r2 still converts, so one bad region does not stop the others
    // and the command returns GED_OK.
    ASSERT_EQ(run({"facetize_old", "-r", "--NMG", "--CM", "top2", "new"}), GED_OK) << result();
    EXPECT_NE(
        result().find("Objects successfully converted: 1 of 2\nWARNING: 1 objects failed:\n\trz\n"),
        std::string::npos)
        << result();
    EXPECT_EQ(members("new_FAILED-1"), std::vector<std::string>({"rz"}));
    EXPECT_FALSE(exists("rz.bot"));
    // Both attempts are on record; the sampling one found no point.
    EXPECT_EQ(attr("rz-1", "facetize:NMG"), "1");
    EXPECT_EQ(attr("rz-1", "facetize:CM"), "1");
    // Set on rz-1 alone: the region has no geometry for a ray to hit. r2-1 goes through the same
    // run without the mark.
    EXPECT_EQ(attr("rz-1", "facetize:EMPTY"), "1");
    EXPECT_EQ(attr("r2-1", "facetize:EMPTY"), "<unset>");
    EXPECT_TRUE(bot_info("r2.bot").ok);
}

TEST_F(FacetizeOldRegions, InPlaceKeepsOldRegionsUnderOrigNames) {
    ASSERT_EQ(run({"facetize_old", "-r", "--in-place", "top"}), GED_OK) << result();
    // The hierarchy now shows the meshes; the copies keep the old geometry.
    EXPECT_EQ(members("top"), std::vector<std::string>({"r1", "r2"}));
    // r1 keeps its name and its place under top but now holds the mesh, while r1_orig holds the
    // old member sa. This is the reverse of the normal region mode, where the copy gets the
    // meshes.
    EXPECT_EQ(members("r1"), std::vector<std::string>({"r1.bot"}));
    EXPECT_EQ(members("r1_orig"), std::vector<std::string>({"sa"}));
    EXPECT_EQ(attr("r1", "facetize:original_region"), "r1");
}

TEST_F(FacetizeOldRegions, AssemblyCopiesKeepOperators) {
    comb("asm", {{"r1", 'u'}, {"r2", '-'}});
    ASSERT_EQ(run({"facetize_old", "-r", "--MANIFOLD", "asm", "out"}), GED_OK) << result();
    // The copy's tree reads as the original's, member for member.
    std::vector<std::pair<std::string, int>> want = member_ops("asm");
    // Checked with ASSERT because the next line reads want[1].
    ASSERT_EQ(want.size(), 2u);
    EXPECT_EQ(want[1].second, OP_SUBTRACT);
    // Turns the list read from asm into the one expected of its copy: the names gain -1, while
    // order and operators stay. Comparing the pairs then catches a changed operator as well as a
    // swapped member.
    for (auto &m : want) m.first += "-1";
    EXPECT_EQ(member_ops("asm-1"), want);
}

TEST_F(FacetizeOldRegions, PrimitiveInputIsConvertedAtOnce) {
    // bb is a primitive with no region above it, so there is no hierarchy to copy.
    ASSERT_EQ(run({"facetize_old", "-r", "bb", "newp"}), GED_OK) << result();
    EXPECT_TRUE(bot_info("bb.bot").ok);
    // The member's name is read from newp and not assumed. Its volume, 10^3 = 1000, shows that it
    // leads to the geometry of bb.
    const std::vector<std::string> m = members("newp");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_NEAR(bot_info(m[0]).volume, 1000.0, 1.0);
}

}  // namespace
}  // namespace geocmd_test

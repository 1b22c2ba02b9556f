// The perturbation plan and the worker runs, called directly on a working copy.

#include <gtest/gtest.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <zu/log.h>
#include <zu/ptbl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "facetize_fixture.h"
#include "pipeline_fixture.h"

namespace {

using facetize_test::box_bot;
using facetize_test::comb;
using facetize_test::FacetizeTree;
using facetize_test::read_file;
using facetize_test::TestState;
using geocmd_test::LogCapture;

// Holds the sphere a.s, the sphere b.s that overlaps it, and c, which is a.s minus b.s. SetUp
// makes the working directory but not the working copy: a test first writes its objects and then
// calls copy(), since objects added later are not in the file the stages work on.
class WorkingCopy : public geocmd_test::GedWithDb {
  protected:
    void SetUp() override {
        GedWithDb::SetUp();
        w_ = wdb_dbopen(gedp_->dbip, 0);
        const point_t c = {0, 0, 0}, c2 = {6, 0, 0};
        ASSERT_EQ(mk_sph(w_, "a.s", c, 5), 0);
        ASSERT_EQ(mk_sph(w_, "b.s", c2, 3), 0);
        ASSERT_EQ(comb(w_, "c", {{'u', "a.s"}, {'-', "b.s"}}), 0);
        wdir_ = tree_.file("wd");
        std::filesystem::create_directories(wdir_);
        wfile_ = wdir_ + "/facetize_test.g";
    }
    // Copies the user's database into the working copy as it stands now
    void copy() {
        std::filesystem::copy_file(db_path_, wfile_,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Reads the method recorded on an object of the working copy. The result is "?" if the file,
    // the object or its attributes can't be read, and empty if the object has no such attribute.
    // The file is opened anew on each call, so changes made by a worker process are seen.
    std::string method_of(const char *name) {
        db_i *w = db_open(wfile_.c_str(), "r");
        std::string m = "?";
        // The directory has to be built before db_lookup can find a name in a newly opened file.
        if (w && db_dirbuild(w) >= 0) {
            if (directory *dp = db_lookup(w, name, 0)) {
                zu_attribute_value_set avs;
                zu_avs_init_empty(&avs);
                if (db5_get_attributes(w, &avs, dp) == 0) {
                    const char *v = zu_avs_get(&avs, "facetize_method");
                    m = v ? v : "";
                }
                zu_avs_free(&avs);
            }
        }
        if (w) db_close(w);
        return m;
    }
    FacetizeTree tree_;
    rt_wdb *w_ = nullptr;
    std::string wdir_, wfile_;
};

TEST_F(WorkingCopy, PlanOfASubtraction) {
    struct Case {
        const char *floor;
        double lo, hi;
    } cases[] = {{nullptr, 0.05, 0.095}, {"0.2", 0.2, 0.38}, {"0", 0.05, 0.095},
                 {"-1", 0.05, 0.095}, {"word", 0.05, 0.095}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.floor ? c.floor : "unset");
        tree_.save("RT_PRIM_MIN_ABS_TOL", c.floor);
        // A fresh copy for each case: variants left by the previous one would occupy the names,
        // and the numbering would no longer start at 0.
        copy();
        TestState t(gedp_, gedp_->dbip, wdir_, wfile_);
        directory *dp = db_lookup(gedp_->dbip, "c", 0);
        perturb_plan *plan = perturb_plan_build(t.s, 1, &dp);
        ASSERT_NE(plan, nullptr);
        // Keys are the leaf's path from the root plus its role, so one primitive can have
        // different variants in different places.
        const std::map<std::string, std::string> want = {{"/c/a.s#base", "a.s__adj_0"},
                                                         {"/c/b.s#sub", "b.s__adj_sub_0"}};
        EXPECT_EQ(plan->variant_of, want);
        EXPECT_EQ(plan->created, (std::vector<std::string>{"a.s__adj_0", "b.s__adj_sub_0"}));
        // mapped counts both roles and mapped_sub just the subtracted one: two leaves, one of them
        // under the minus.
        EXPECT_EQ(plan->mapped, 2u);
        EXPECT_EQ(plan->mapped_sub, 1);
        EXPECT_EQ(plan->failed, 0);
        const double fa = plan->source_of["a.s__adj_0"].factor;
        const double fb = plan->source_of["b.s__adj_sub_0"].factor;
        EXPECT_EQ(plan->source_of["b.s__adj_sub_0"].source, "b.s");
        EXPECT_GE(fa, 0.0005);
        EXPECT_LE(fa, 0.00095);
        EXPECT_GE(fb, c.lo);
        // The small margin allows for rounding where the factor comes out at the upper end, such
        // as 0.38.
        EXPECT_LE(fb, c.hi + 1e-12);
        perturb_plan_free(plan);
        // The variants are in the working copy, not in the user's database
        db_i *w = db_open(wfile_.c_str(), "r");
        ASSERT_NE(w, nullptr);
        // The copy is opened a second time here because the plan wrote to the file, not to the
        // open database.
        ASSERT_GE(db_dirbuild(w), 0);
        EXPECT_NE(db_lookup(w, "b.s__adj_sub_0", 0), nullptr);
        db_close(w);
        EXPECT_EQ(db_lookup(gedp_->dbip, "b.s__adj_sub_0", 0), nullptr);
    }
}

// Variant names skip those in use, and long primitive names are shortened. The 60-letter name
// keeps its first 40 letters, then "__adj_" and 8 hexadecimal digits, which makes 54 characters.
TEST_F(WorkingCopy, PlanNamesAreFreshAndBounded) {
    const std::string longname(60, 'q');
    const point_t c = {0, 0, 0};
    ASSERT_EQ(mk_sph(w_, longname.c_str(), c, 1), 0);
    ASSERT_EQ(comb(w_, "three", {{'u', "a.s"}, {'u', "a.s"}, {'u', "a.s"}, {'u', longname}}), 0);
    // With number 0 in use, the three variants of a.s get 1, 2 and 3.
    ASSERT_EQ(mk_sph(w_, "a.s__adj_0", c, 1), 0);  // taken already
    copy();
    TestState t(gedp_, gedp_->dbip, wdir_, wfile_);
    directory *dp = db_lookup(gedp_->dbip, "three", 0);
    perturb_plan *plan = perturb_plan_build(t.s, 1, &dp);
    ASSERT_NE(plan, nullptr);
    // The three uses of a.s share one path: the last variant is the one mapped
    ASSERT_EQ(plan->created.size(), 4u);
    EXPECT_EQ(plan->created[0], "a.s__adj_1");
    EXPECT_EQ(plan->created[1], "a.s__adj_2");
    EXPECT_EQ(plan->created[2], "a.s__adj_3");
    EXPECT_EQ(plan->variant_of["/three/a.s#base"], "a.s__adj_3");
    const std::string lv = plan->variant_of["/three/" + longname + "#base"];
    ASSERT_EQ(lv.size(), 40u + 6 + 8) << lv;
    EXPECT_EQ(lv.substr(0, 46), std::string(40, 'q') + "__adj_");
    // The digits start at position 46, after the 40 letters and the 6 characters of "__adj_".
    EXPECT_EQ(lv.find_first_not_of("0123456789abcdef", 46), std::string::npos);
    // Variants are created in tree order, so the long name, the last member, comes fourth.
    EXPECT_EQ(plan->created[3], lv);
    perturb_plan_free(plan);
}

// A null state or an unreadable working copy gives a null plan when there is a leaf to handle.
// With a leaf count of 0 the plan is not null but empty, and still has to be freed.
TEST_F(WorkingCopy, PlanWithoutStateOrCopy) {
    directory *dp = db_lookup(gedp_->dbip, "c", 0);
    EXPECT_EQ(perturb_plan_build(nullptr, 1, &dp), nullptr);
    TestState t(gedp_, gedp_->dbip, wdir_, wdir_ + "/missing.g");
    EXPECT_EQ(perturb_plan_build(t.s, 1, &dp), nullptr);
    // No leaf: an empty plan, whatever the copy
    TestState e(gedp_, gedp_->dbip, wdir_, wdir_ + "/missing.g");
    perturb_plan *plan = perturb_plan_build(e.s, 0, &dp);
    ASSERT_NE(plan, nullptr);
    EXPECT_TRUE(plan->variant_of.empty());
    perturb_plan_free(plan);
}

// A leaf whose type has no perturb function is counted in failed and gets no variant, but it
// doesn't stop the plan: the sphere beside the BoT still gets one.
TEST_F(WorkingCopy, PlanCountsTypesThatCannotBePerturbed) {
    // The premise of the test is read from the function table, so it is skipped where BoTs do have
    // the function.
    if (OBJ[ID_BOT].ft_perturb) GTEST_SKIP() << "BoTs perturb themselves in this build";
    ASSERT_EQ(box_bot(w_, "k", {0, 0, 0}, {1, 1, 1}), 0);
    ASSERT_EQ(comb(w_, "kc", {{'u', "k"}, {'u', "a.s"}}), 0);
    copy();
    TestState t(gedp_, gedp_->dbip, wdir_, wfile_);
    directory *dp = db_lookup(gedp_->dbip, "kc", 0);
    perturb_plan *plan = perturb_plan_build(t.s, 1, &dp);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->failed, 1);
    EXPECT_EQ(plan->created, std::vector<std::string>{"a.s__adj_0"});
    perturb_plan_free(plan);
}

// Adds what a real worker process needs: an installed host program and a temporary directory of
// its own. The copy is made here with the base objects, so a test that adds another object has to
// call copy() again.
class WorkerRuns : public WorkingCopy {
  protected:
    void SetUp() override {
        WorkingCopy::SetUp();
        tree_.install_host();
        // The directory must exist before TMPDIR names it.
        std::filesystem::create_directories(tree_.file("tmp"));
        tree_.save("TMPDIR", tree_.file("tmp"));
        copy();
    }
};

// A run stopped at its time limit returns 1, and the working copy is byte for byte what it was
// before. The backup file stays on disk.
TEST_F(WorkerRuns, TimedOutRunRestoresTheCopyAndKeepsTheBackup) {
    tree_.save("VUD_ODOV_TEST_HANG", "5");
    TestState t(gedp_, gedp_->dbip, wdir_, wfile_);
    const std::string before = read_file(wfile_);
    const std::vector<std::string> words = {tree_.bin("vud_odov"), "facetworker", "-O", wfile_,
                                            "--methods", "NMG", "--method-opts", "NMG",
                                            "--cache-dir", tree_.cache(), "a.s"};
    // The pointers refer to the strings in words, which must stay alive and unchanged until the
    // run ends. The closing null is not part of the count of 11 passed below.
    std::vector<const char *> av;
    for (const std::string &w : words) av.push_back(w.c_str());
    av.push_back(nullptr);
    LogCapture log;
    EXPECT_EQ(tess_subprocess_run(t.s, av.data(), 11, 1, 0.5), 1);
    EXPECT_EQ(read_file(wfile_), before);
    EXPECT_TRUE(std::filesystem::exists(wfile_ + ".bak"));
    // The text is matched from " seconds" on, because the elapsed time before it differs from run
    // to run.
    EXPECT_NE(log.text().find(" seconds (limit 0.5) for a.s with method NMG. Increase --max-time "
                              "or the method max_time option if this conversion is expected to "
                              "be slow.\n"),
              std::string::npos)
        << log.text();
}

// The same timeout seen one level up: tess_leaves returns 1, since tolerate_failures is 0 in a new
// state, and the leaf is marked FAIL in the working copy.
TEST_F(WorkerRuns, TimedOutLeafIsMarkedFailed) {
    tree_.save("VUD_ODOV_TEST_HANG", "5");
    TestState t(gedp_, gedp_->dbip, wdir_, wfile_);
    t.opts.methods = {"NMG"};
    // This limit is the one the message shows as "limit 1.0".
    t.opts.max_time["NMG"] = 1;
    zu_ptbl leaves;
    zu_ptbl_init(&leaves, 4, "leaves");
    zu_ptbl_ins(&leaves, db_lookup(gedp_->dbip, "a.s", 0));
    LogCapture log;
    EXPECT_EQ(tess_leaves(t.s, gedp_->dbip, &leaves), 1);
    zu_ptbl_free(&leaves);
    EXPECT_NE(log.text().find("FACETIZE: tessellation timed out after "), std::string::npos);
    EXPECT_NE(log.text().find(" seconds (limit 1.0) for a.s with method NMG."), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(wfile_ + ".bak"));
    EXPECT_EQ(method_of("a.s"), "FAIL");
}

// A worker killed by a signal has no exit code of its own and is reported as code 1. Unlike a
// timeout, this leaves no backup file behind.
TEST_F(WorkerRuns, SignalledWorkerCountsAsExitCodeOne) {
    tree_.save("VUD_ODOV_TEST_SIGNAL", "9");
    TestState t(gedp_, gedp_->dbip, wdir_, wfile_);
    t.opts.methods = {"NMG"};
    // Long enough that the signal, and not the time limit, ends the run.
    t.opts.max_time["NMG"] = 30;
    // With failures tolerated, tess_leaves returns 0 and the leaf is noted in tolerated_details,
    // though it is still marked FAIL.
    t.s->tolerate_failures = 1;
    zu_ptbl leaves;
    zu_ptbl_init(&leaves, 4, "leaves");
    zu_ptbl_ins(&leaves, db_lookup(gedp_->dbip, "a.s", 0));
    LogCapture log;
    EXPECT_EQ(tess_leaves(t.s, gedp_->dbip, &leaves), 0);
    zu_ptbl_free(&leaves);
    EXPECT_NE(log.text().find("FACETIZE: tessellation failed: facetworker exited with code 1 for "
                              "a.s with method NMG\n"),
              std::string::npos)
        << log.text();
    EXPECT_EQ(method_of("a.s"), "FAIL");
    EXPECT_EQ(t.tolerated(), "  - primitive tessellation failed for 'a.s'; leaf will be omitted "
                             "from boolean evaluation\n");
    EXPECT_FALSE(std::filesystem::exists(wfile_ + ".bak"));
}

// Converts two leaves with the default options, then looks at the recorded command lines, which
// come back as one flat list of words.
TEST_F(WorkerRuns, SuccessfulRunConvertsAndRemovesTheBackup) {
    TestState t(gedp_, gedp_->dbip, wdir_, wfile_);
    zu_ptbl leaves;
    zu_ptbl_init(&leaves, 4, "leaves");
    zu_ptbl_ins(&leaves, db_lookup(gedp_->dbip, "b.s", 0));
    zu_ptbl_ins(&leaves, db_lookup(gedp_->dbip, "a.s", 0));
    EXPECT_EQ(tess_leaves(t.s, gedp_->dbip, &leaves), 0);
    zu_ptbl_free(&leaves);
    EXPECT_EQ(method_of("a.s"), "NMG");
    EXPECT_EQ(method_of("b.s"), "NMG");
    EXPECT_FALSE(std::filesystem::exists(wfile_ + ".bak"));
    // The worker's listing first, then one run of both objects with the fixed arguments
    const std::vector<std::string> rec = tree_.recorded();
    ASSERT_GE(rec.size(), 4u);
    EXPECT_EQ(rec[2], "--list-methods");
    // The conversion run starts at word 4 of the record, and its first six words are compared
    // here.
    const std::vector<std::string> head(rec.begin() + 4, rec.begin() + 4 + 6);
    EXPECT_EQ(head, (std::vector<std::string>{tree_.bin("vud_odov"), "facetworker", "-O", wfile_,
                                              "--methods", "NMG"}));
    // Word 8 of the conversion run. The two words before it are not compared.
    EXPECT_EQ(rec[4 + 8], "--cache-dir");
}

// An empty table counts as success. The note is the entire output, and no worker is started, not
// even to list its methods.
TEST_F(WorkerRuns, NothingToDo) {
    TestState t(gedp_, gedp_->dbip, wdir_, wfile_);
    zu_ptbl leaves;
    zu_ptbl_init(&leaves, 4, "leaves");
    LogCapture log;
    EXPECT_EQ(tess_leaves(t.s, gedp_->dbip, &leaves), 0);
    zu_ptbl_free(&leaves);
    EXPECT_EQ(log.text(), "Note: no viable objects for tessellation found.\n");
    EXPECT_TRUE(tree_.recorded().empty());
}

// The sphere has the same name as the worker's -O option. It can only be marked NMG if the worker
// took the word as an object and not as an option.
TEST_F(WorkerRuns, DashNamesComeAfterADoubleDash) {
    const point_t c = {0, 0, 0};
    ASSERT_EQ(mk_sph(w_, "-O", c, 2), 0);
    // The copy made in SetUp lacks the new sphere.
    copy();
    TestState t(gedp_, gedp_->dbip, wdir_, wfile_);
    zu_ptbl leaves;
    zu_ptbl_init(&leaves, 4, "leaves");
    zu_ptbl_ins(&leaves, db_lookup(gedp_->dbip, "-O", 0));
    EXPECT_EQ(tess_leaves(t.s, gedp_->dbip, &leaves), 0);
    zu_ptbl_free(&leaves);
    EXPECT_EQ(method_of("-O"), "NMG");
}

// tess_variants returns nothing the test uses; its outcome is in variant_tess_failed and in the
// attributes of the variants. The plan is built first because that writes the variants into the
// working copy.
TEST_F(WorkerRuns, VariantsRunAsOneBatch) {
    TestState t(gedp_, gedp_->dbip, wdir_, wfile_);
    directory *dp = db_lookup(gedp_->dbip, "c", 0);
    perturb_plan *plan = perturb_plan_build(t.s, 1, &dp);
    ASSERT_NE(plan, nullptr);
    tess_variants(t.s, plan);
    EXPECT_EQ(plan->variant_tess_failed, 0u);
    EXPECT_EQ(method_of("a.s__adj_0"), "NMG");
    EXPECT_EQ(method_of("b.s__adj_sub_0"), "NMG");
    // The same plan is run again with a worker that gets killed: both variants fail, so the
    // counter goes from 0 to 2 and a single message covers the two.
    tree_.save("VUD_ODOV_TEST_SIGNAL", "9");
    LogCapture log;
    tess_variants(t.s, plan);
    EXPECT_EQ(plan->variant_tess_failed, 2u);
    EXPECT_NE(log.text().find("FACETIZE: variant tessellation failed for 2 object(s)\n"),
              std::string::npos);
    perturb_plan_free(plan);
}

}  // namespace

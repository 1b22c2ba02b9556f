// The default conversion end to end, through the tests' command host and the worker: object
// list checks, the BoT written from the union of the trees, the tessellation summary and its
// grouping combinations, the method sequence with bisection, time-outs and killed workers,
// in-place conversion with tolerated failures, and the working copy with its lock.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tracer/attr.h>
#include <tracer/comb.h>
#include <tracer/tree.h>
#include <tracer/db.h>
#include <tracer/search.h>
#include <zu/log.h>
#include <zu/ptbl.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "facetize_fixture.h"
#include "pipeline_fixture.h"

namespace {

using facetize_test::comb;
using facetize_test::FacetizeTree;
using facetize_test::read_bot;
using facetize_test::read_file;
using facetize_test::TestState;
using geocmd_test::LogCapture;
using geocmd_test::result_of;

// The object-name words of each worker run that the host recorded (argument 10 on, "--" left
// out), with the method of the run; the method listing runs are left out.
struct WorkerRun {
    std::string method;
    std::vector<std::string> objects;
};
// Cuts the flat list of recorded words into runs. Words gather in cur until a "--" closes the run,
// so words after the last "--" are not reported. The runs come back in the order they were
// recorded, which the bisection test relies on.
std::vector<WorkerRun> worker_runs(const FacetizeTree &tree) {
    std::vector<WorkerRun> runs;
    std::vector<std::string> cur;
    for (const std::string &w : tree.recorded()) {
        if (w != "--") {
            cur.push_back(w);
            continue;
        }
        // Guards both cur[5] and begin() + 10. A run of 12 words gives two objects, one of exactly
        // 10 gives an empty object list, and a shorter one is skipped.
        if (cur.size() >= 10) {
            WorkerRun r;
            r.method = cur[5];
            r.objects.assign(cur.begin() + 10, cur.end());
            runs.push_back(r);
        }
        cur.clear();
    }
    return runs;
}

// Takes a snapshot of the names in the directory. They are sorted because the walk follows hash
// buckets, whose order says nothing useful; sorted lists can be compared with == before and after
// a command.
std::vector<std::string> object_names(struct db_i *dbip) {
    std::vector<std::string> names;
    for (int i = 0; i < RT_DBNHASH; i++)
        for (directory *dp = db_dirptr(dbip, i); dp; dp = dp->d_next) names.push_back(dp->d_namep);
    std::sort(names.begin(), names.end());
    return names;
}

// Fixture with two overlapping spheres: a.s spans x from -5 to 5 and b.s, centred at 6 with radius
// 3, spans 3 to 9. The bounds expected by the tests follow from these numbers. Each test drives
// facetize_command in this process, while tree_ supplies the command host, records the worker's
// words and holds the cache folder that working_folders() searches.
class Convert : public geocmd_test::GedWithDb {
  protected:
    void SetUp() override {
        GedWithDb::SetUp();
        tree_.install_host();
        // The folder is created before TMPDIR is pointed at it, so the variable does not name a
        // missing folder.
        std::filesystem::create_directories(tree_.file("tmp"));
        tree_.save("TMPDIR", tree_.file("tmp"));
        w_ = wdb_dbopen(gedp_->dbip, 0);
        const point_t c = {0, 0, 0}, c2 = {6, 0, 0};
        ASSERT_EQ(mk_sph(w_, "a.s", c, 5), 0);
        ASSERT_EQ(mk_sph(w_, "b.s", c2, 3), 0);
    }
    // Takes the words by value, so the lists in the tests' case tables stay as written. argc
    // leaves out the closing null pointer. The result string is not cleared here.
    int facetize(std::vector<const char *> words) {
        words.insert(words.begin(), "facetize");
        const int argc = static_cast<int>(words.size());
        words.push_back(nullptr);
        return facetize_command(gedp_, argc, words.data());
    }
    // Folders of facetize runs left in the cache
    std::vector<std::string> working_folders() const {
        // Only folders that still hold something are reported; an emptied one may stay behind.
        // rfind with position 0 can match only at the start of the name, which makes it a prefix
        // test.
        std::vector<std::string> left;
        for (const auto &e : std::filesystem::directory_iterator(tree_.cache()))
            if (e.path().filename().string().rfind("facetize_", 0) == 0 &&
                !std::filesystem::is_empty(e.path()))
                left.push_back(e.path().string());
        return left;
    }
    FacetizeTree tree_;
    rt_wdb *w_ = nullptr;
};

TEST_F(Convert, TwoTreesIntoOneBot) {
    LogCapture log;
    ASSERT_EQ(facetize({"a.s", "b.s", "u.bot"}), 0) << log.text();
    auto bot = read_bot(gedp_->dbip, "u.bot");
    ASSERT_TRUE(bot);
    EXPECT_GT(bot->faces, 100u);
    EXPECT_EQ(bot->facetized, "1");
    // The left end comes from a.s (0 - 5) and the right end from b.s (6 + 3 = 9), so the two
    // bounds together show that both trees reached the one BoT. The margin allows for flat facets
    // that fall short of the curved surface.
    EXPECT_NEAR(bot->lo[0], -5, 0.1);
    EXPECT_NEAR(bot->hi[0], 9, 0.1);

    // Compared as one block, so the zero counts, the spacing and the order of the lines are fixed
    // too.
    const std::string want_summary =
        "\nPrimitive tessellation summary:\n"
        "  Total solids evaluated                   2\n"
        "  Failed tessellation                      0\n"
        "  Plate extrusions                         0\n"
        "  BoT repair closures                      0\n"
        "\n  Method breakdown:\n"
        "    success: NMG                        2\n";
    EXPECT_NE(log.text().find(want_summary), std::string::npos) << log.text();
    // A run in which NMG converts everything leaves no grouping combination in the user's
    // database.
    EXPECT_EQ(db_lookup(gedp_->dbip, "facetize_NMG_objs", 0), nullptr);
    EXPECT_TRUE(working_folders().empty());
    // One NMG run took both spheres
    const std::vector<WorkerRun> runs = worker_runs(tree_);
    // Both spheres have to share a single batch. The assertion also protects the runs[0] accesses
    // that follow.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].method, "NMG");
    EXPECT_EQ(runs[0].objects.size(), 2u);
    // The user's spheres are untouched
    EXPECT_EQ(db_lookup(gedp_->dbip, "a.s", 0)->d_minor_type, ID_ELL);
}

// Covers the ways the list of names can be unusable: two unknown names, no existing object, no
// free name for the output, and an unknown name in an in-place run. All return 1 with their own
// text.
TEST_F(Convert, ObjectListChecks) {
    struct Case {
        std::vector<const char *> words;
        std::string text;
    } cases[] = {
        {{"a.s", "b.s", "x", "y"},
         "More than one object listed does not exist:\n   x\n   y\n\nAborting.  Need to specify "
         "exactly one object name that does not exist to hold facetization output.\n"},
        {{"--resume", "nosuch"},
         "No existing objects specified, nothing to facetize.  Aborting.\n"},
        {{"a.s", "b.s"},
         "all objects listed already exist, aborting.  (Need new object name to write out "
         "results to.)\n"},
        {{"--in-place", "a.s", "gone"},
         "In place conversion specified, but object list includes objects that do not "
         "exist:\n       gone\n\nAborting.  When performing an in-place facetization, a single "
         "pre-existing object must be specified.\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(facetize(c.words), 1);
        EXPECT_NE(result_of(gedp_).find(c.text), std::string::npos) << result_of(gedp_);
    }
    // Checked once after the loop, so it covers all the cases: the list is judged before any
    // conversion run starts. worker_runs() leaves out the method listing runs, so this says
    // nothing about those.
    EXPECT_TRUE(worker_runs(tree_).empty());
}

TEST_F(Convert, FailingBatchIsHalvedAndTheFailureGoesToTheNextMethod) {
    std::vector<std::pair<int, std::string>> members;
    // Seven spheres of radius 2 stand 20 apart and the heart lies 50 away in y, so no two solids
    // touch. With the heart the batch has eight members, which halves evenly down to one.
    for (int i = 0; i < 7; i++) {
        const std::string n = "s" + std::to_string(i);
        const point_t c = {i * 20.0, 0, 0};
        ASSERT_EQ(mk_sph(w_, n.c_str(), c, 2), 0);
        members.push_back({'u', n});
    }
    const point_t c = {0, 50, 0};
    const vect_t x = {5, 0, 0}, y = {0, 5, 0}, z = {0, 0, 5};
    ASSERT_EQ(mk_hrt(w_, "heart", c, x, y, z, 1), 0);
    members.push_back({'u', "heart"});
    ASSERT_EQ(comb(w_, "all", members), 0);

    LogCapture log;
    // The return is 1 even though seven of the eight solids convert: without --tolerate-failures
    // one failed leaf fails the command.
    EXPECT_EQ(facetize({"--methods", "NMG,CM", "--method-opts", "CM max_time=1", "all", "out"}),
              1);
    const std::vector<WorkerRun> runs = worker_runs(tree_);
    std::vector<std::pair<std::string, size_t>> got;
    for (const WorkerRun &r : runs) got.push_back({r.method, r.objects.size()});
    // The batch of 8 fails because of the heart and is split into 4 and 4. The half with the heart
    // splits into 2 and 2, and its failing pair into 1 and 1. The batches that succeed hold 4 + 2
    // + 1 = 7 spheres, so only the heart is passed on to CM. A batch that worked is not run again.
    const std::vector<std::pair<std::string, size_t>> want = {
        {"NMG", 8}, {"NMG", 4}, {"NMG", 4}, {"NMG", 2}, {"NMG", 2}, {"NMG", 1}, {"NMG", 1},
        {"CM", 1}};
    EXPECT_EQ(got, want);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().objects, std::vector<std::string>{"heart"});
    // The heart failed both methods: it is listed as failed and grouped in the user's database
    EXPECT_NE(log.text().find("  Failed tessellation                      1\n"),
              std::string::npos)
        << log.text();
    EXPECT_NE(db_lookup(gedp_->dbip, "facetize_FAIL_objs", 0), nullptr);
    // The summary was printed once
    const std::string head = "\nPrimitive tessellation summary:\n";
    // The second search starts one character past the first hit, so it finds only a repeated
    // heading.
    const size_t first = log.text().find(head);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.text().find(head, first + 1), std::string::npos);
    EXPECT_EQ(db_lookup(gedp_->dbip, "facetize_FAIL_objs0", 0), nullptr);
}

TEST_F(Convert, TakenGroupingNameGetsTheNextFreeOne) {
    const point_t c = {0, 50, 0};
    const vect_t x = {5, 0, 0}, y = {0, 5, 0}, z = {0, 0, 5};
    ASSERT_EQ(mk_hrt(w_, "heart", c, x, y, z, 1), 0);
    // A sphere occupies the name that the failure grouping would take. The snapshot below is made
    // after this, so the sphere does not count as added.
    ASSERT_EQ(mk_sph(w_, "facetize_FAIL_objs", c, 1), 0);
    const std::vector<std::string> before = object_names(gedp_->dbip);
    EXPECT_EQ(facetize({"--methods", "NMG", "heart", "out"}), 1);
    std::vector<std::string> added;
    for (const std::string &n : object_names(gedp_->dbip))
        if (std::find(before.begin(), before.end(), n) == before.end()) added.push_back(n);
    // Exactly one new name also shows that the failed conversion did not write out. The checks
    // that follow need only the prefix and leave the rest of the new name open.
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].rfind("facetize_FAIL_objs", 0), 0u) << added[0];
    EXPECT_EQ(db_lookup(gedp_->dbip, "facetize_FAIL_objs", 0)->d_minor_type, ID_ELL);
    directory *dp = db_lookup(gedp_->dbip, added[0].c_str(), 0);
    EXPECT_TRUE(dp->d_flags & RT_DIR_COMB);
}

TEST_F(Convert, UnknownMethodsClearTheFolder) {
    LogCapture log;
    EXPECT_EQ(facetize({"--methods", "FOO", "a.s", "out"}), 1);
    EXPECT_NE(log.text().find("Warning: user requested FOO tessellation method not found.\n"
                              "Error: all user requested tessellation methods unsupported.\n"),
              std::string::npos)
        << log.text();
    // Stopping early must clear the working files just as a finished run does.
    EXPECT_TRUE(working_folders().empty());
    EXPECT_EQ(db_lookup(gedp_->dbip, "out", 0), nullptr);
}

// Makes the worker fail in two ways through environment variables: by hanging for longer than its
// limit (5 against max_time=1) and by dying from signal 9, SIGKILL. In both cases the user's
// database may gain the failure grouping and nothing else, not even the output o.
TEST_F(Convert, HungOrKilledWorkerLeavesTheUsersDatabaseAlone) {
    const std::vector<std::string> before = object_names(gedp_->dbip);
    struct Case {
        const char *var, *value;
    } cases[] = {{"VUD_ODOV_TEST_HANG", "5"}, {"VUD_ODOV_TEST_SIGNAL", "9"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.var);
        tree_.save(c.var, c.value);
        LogCapture log;
        EXPECT_EQ(facetize({"--methods", "NMG", "--method-opts", "NMG max_time=1", "a.s", "o"}),
                  1);
        // Taken back at once, or the hang would still be in force when the signal case runs.
        tree_.save(c.var, nullptr);
        if (std::string(c.var) == "VUD_ODOV_TEST_HANG")
            EXPECT_NE(log.text().find("FACETIZE: tessellation timed out after "), std::string::npos)
                << log.text();
        std::vector<std::string> want = before;
        // The wanted list is the earlier snapshot plus one name. It is sorted again because
        // object_names() returns sorted names and the two are compared element by element.
        want.push_back("facetize_FAIL_objs");
        std::sort(want.begin(), want.end());
        EXPECT_EQ(object_names(gedp_->dbip), want);
        EXPECT_EQ(db_lookup(gedp_->dbip, "a.s", 0)->d_minor_type, ID_ELL);
        directory *fail_dp = db_lookup(gedp_->dbip, "facetize_FAIL_objs", 0);
        ASSERT_NE(fail_dp, nullptr);
        rt_db_internal in;
        RT_DB_INTERNAL_INIT(&in);
        ASSERT_GE(rt_db_get_internal(&in, fail_dp, gedp_->dbip, nullptr), 0);
        auto *combp = static_cast<rt_comb_internal *>(in.idb_ptr);
        // A combination with a single member has that leaf as its whole tree, with no union node
        // above it. The null check comes first because the next lines read through the pointer.
        ASSERT_NE(combp->tree, nullptr);
        EXPECT_EQ(combp->tree->tr_op, OP_DB_LEAF);
        EXPECT_STREQ(combp->tree->tr_l.tl_name, "a.s");
        rt_db_free_internal(&in);
        // Clean for the next case
        directory *dp = db_lookup(gedp_->dbip, "facetize_FAIL_objs", 0);
        // The grouping has to go, or the next case would find its name taken and its list of names
        // would differ. db_delete still needs the directory entry, so db_dirdelete comes last.
        db_delete(gedp_->dbip, dp);
        db_dirdelete(gedp_->dbip, dp);
    }
}

TEST_F(Convert, InPlaceWithToleratedFailures) {
    const point_t c = {0, 50, 0};
    const vect_t x = {5, 0, 0}, y = {0, 5, 0}, z = {0, 0, 5};
    ASSERT_EQ(mk_hrt(w_, "heart", c, x, y, z, 1), 0);
    {
        // Without tolerance the third is never tried
        LogCapture log;
        // The objects are handled in the order given: a.s becomes a BoT, the heart fails and ends
        // the command, and b.s stays an ellipsoid. a.s keeps its new form despite the return of 1.
        // The next block relies on b.s being left unconverted.
        EXPECT_EQ(facetize({"--in-place", "--methods", "NMG", "a.s", "heart", "b.s"}), 1);
        EXPECT_EQ(db_lookup(gedp_->dbip, "a.s", 0)->d_minor_type, ID_BOT);
        EXPECT_EQ(db_lookup(gedp_->dbip, "heart", 0)->d_minor_type, ID_HRT);
        EXPECT_EQ(db_lookup(gedp_->dbip, "b.s", 0)->d_minor_type, ID_ELL);
    }
    {
        LogCapture log;
        // The heart is named first on purpose: only if its failure is tolerated does the command
        // get as far as b.s and return 0.
        EXPECT_EQ(facetize({"--in-place", "--tolerate-failures", "--methods", "NMG", "heart",
                            "b.s"}),
                  0)
            << log.text();
        EXPECT_EQ(db_lookup(gedp_->dbip, "b.s", 0)->d_minor_type, ID_BOT);
        auto bot = read_bot(gedp_->dbip, "b.s");
        ASSERT_TRUE(bot);
        EXPECT_EQ(bot->facetized, "1");
        EXPECT_NE(log.text().find("primitive tessellation failed for 'heart'; leaf will be "
                                  "omitted from boolean evaluation"),
                  std::string::npos)
            << log.text();
        // No helper object may be left beside the replaced one.
        EXPECT_EQ(db_lookup(gedp_->dbip, "A_b.s", 0), nullptr);
    }
}

TEST_F(Convert, PerturbedSubtraction) {
    ASSERT_EQ(comb(w_, "c", {{'u', "a.s"}, {'-', "b.s"}}), 0);
    LogCapture log;
    ASSERT_EQ(facetize({"--perturb", "c", "c.bot"}), 0) << log.text();
    auto bot = read_bot(gedp_->dbip, "c.bot");
    ASSERT_TRUE(bot);
    EXPECT_GT(bot->faces, 100u);
    EXPECT_NEAR(bot->lo[0], -5, 0.1);
    // The spheres x^2 + r^2 = 25 and (x - 6)^2 + r^2 = 9 meet where 12x - 36 = 16, so x = 52 / 12
    // = 4.33. Every point of a.s further right lies inside b.s and is cut away, which makes this
    // circle the right end of the result.
    EXPECT_NEAR(bot->hi[0], 4.33, 0.1);  // where the two spheres meet
    // The variants were tessellated in a run of their own
    const std::vector<WorkerRun> runs = worker_runs(tree_);
    ASSERT_EQ(runs.size(), 2u);
    // The subtracted object gets a different suffix from the one it is cut from. The comparison
    // fixes the order as well as the names.
    EXPECT_EQ(runs[1].objects, (std::vector<std::string>{"a.s__adj_0", "b.s__adj_sub_0"}));
}

// The working copy and its lock, called directly
TEST_F(Convert, WorkingCopyAndLock) {
    // Follows one lock through its life: taken by this process, handed to a live child, refused,
    // then taken back after the child is gone. The steps build on one another and share the same
    // file.
    const std::string wdir = tree_.file("wd");
    std::filesystem::create_directories(wdir);
    TestState t(gedp_, gedp_->dbip, wdir);
    zu_vls_strcpy(t.s->bname, "test.g");
    ASSERT_EQ(working_db_setup(t.s, nullptr), 0);
    const std::string wfile = zu_vls_cstr(t.s->wfile);
    // The file name is facetize_ followed by bname, so test.g becomes facetize_test.g inside the
    // working folder.
    EXPECT_EQ(wfile, wdir + "/facetize_test.g");
    struct stat st {};
    ASSERT_EQ(stat(wfile.c_str(), &st), 0);
    // The mask drops the file type bits. What remains must be read and write for the owner and
    // nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Opens the file anew on each call, so it reports what is on disk and not what some open
    // handle remembers. A file that cannot be opened or scanned, or that has no facetize_pid,
    // gives an empty string, which equals no process id.
    auto lock_of = [&]() {
        db_i *w = db_open(wfile.c_str(), "r");
        std::string pid;
        if (w && db_dirbuild(w) >= 0) {
            zu_attribute_value_set avs;
            zu_avs_init_empty(&avs);
            if (db5_get_attributes(w, &avs, db_lookup(w, "_GLOBAL", 0)) == 0) {
                const char *v = zu_avs_get(&avs, "facetize_pid");
                // Copied into a string because v belongs to the set that is freed just below.
                pid = v ? v : "";
            }
            zu_avs_free(&avs);
        }
        if (w) db_close(w);
        return pid;
    };
    EXPECT_EQ(lock_of(), std::to_string(getpid()));

    // Another live process holds the lock: the copy is refused
    const pid_t child = fork();
    // The child only waits to be killed, which keeps its process id alive. It must not return into
    // the test, and _exit ends it without running the exit handlers copied from the parent.
    if (child == 0) {
        pause();
        _exit(0);
    }
    {
        // Overwrites this process's id with the child's. The handle is closed before the next
        // setup, so that call finds the changed lock on disk.
        db_i *w = db_open(wfile.c_str(), "rw");
        ASSERT_NE(w, nullptr);
        ASSERT_GE(db_dirbuild(w), 0);
        ASSERT_EQ(db5_update_attribute("_GLOBAL", "facetize_pid", std::to_string(child).c_str(), w),
                  0);
        db_close(w);
    }
    LogCapture log;
    EXPECT_EQ(working_db_setup(t.s, nullptr), 1);
    EXPECT_NE(log.text().find("is still active."), std::string::npos);
    kill(child, SIGKILL);
    // A killed child remains as a zombie and keeps its process id until it is waited for. Without
    // this step the id would still exist when the lock is checked again.
    waitpid(child, nullptr, 0);
    // Once it is gone, resume takes the copy over
    t.s->resume = 1;
    EXPECT_EQ(working_db_setup(t.s, nullptr), 0);
    // Taking over must also rewrite the lock, or the file would go on naming the dead child.
    EXPECT_EQ(lock_of(), std::to_string(getpid()));
}

}  // namespace

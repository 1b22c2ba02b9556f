// NMG output and NMG boolean evaluation: the objects written, the failure messages by
// verbosity, the log hooks given back after the capture, tolerated leaf failures, and the fatal
// checks of the walk callbacks and of the evaluated region.

#include <gtest/gtest.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <zu/log.h>

#include <filesystem>
#include <string>
#include <vector>

#include "facetize_fixture.h"
#include "facetize_nmg.h"
#include "pipeline_fixture.h"

namespace {

using facetize_test::comb;
using facetize_test::FacetizeTree;
using geocmd_test::LogCapture;

// Fixture for the two modes that evaluate booleans as NMG in this process. SetUp stores two
// spheres that can be tessellated, a heart h that cannot, and g, the union of a.s and h, which
// gives one usable leaf and one failing leaf. The tests run facetize() and read the outcome from
// minor() and the captured log.
class NmgMode : public geocmd_test::GedWithDb {
  protected:
    void SetUp() override {
        GedWithDb::SetUp();
        tree_.install_host();
        std::filesystem::create_directories(tree_.file("tmp"));
        tree_.save("TMPDIR", tree_.file("tmp"));
        w_ = wdb_dbopen(gedp_->dbip, 0);
        const point_t c = {0, 0, 0}, c2 = {6, 0, 0}, hc = {30, 0, 0};
        const vect_t x = {4, 0, 0}, y = {0, 4, 0}, z = {0, 0, 4};
        ASSERT_EQ(mk_sph(w_, "a.s", c, 5), 0);
        ASSERT_EQ(mk_sph(w_, "b.s", c2, 3), 0);
        ASSERT_EQ(mk_hrt(w_, "h", hc, x, y, z, 1.0), 0);
        ASSERT_EQ(comb(w_, "g", {{'u', "a.s"}, {'u', "h"}}), 0);
    }
    // Puts the command name in front and closes the array with a null pointer that argc does not
    // count. The by-value parameter leaves the caller's list alone.
    int facetize(std::vector<const char *> words) {
        words.insert(words.begin(), "facetize");
        const int argc = static_cast<int>(words.size());
        words.push_back(nullptr);
        return facetize_command(gedp_, argc, words.data());
    }
    // Returns -1 when the name is missing, so the type checks also serve as existence checks.
    int minor(const char *name) {
        directory *dp = db_lookup(gedp_->dbip, name, 0);
        return dp ? dp->d_minor_type : -1;
    }
    FacetizeTree tree_;
    rt_wdb *w_ = nullptr;
};

// Moves on by one character after each hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
size_t count_of(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

TEST_F(NmgMode, WritesOneNmgOrOneBot) {
    LogCapture log;
    ASSERT_EQ(facetize({"-n", "a.s", "b.s", "ab.nmg"}), 0) << log.text();
    EXPECT_EQ(minor("ab.nmg"), ID_NMG);
    ASSERT_EQ(facetize({"--nmg-booleval", "a.s", "a2.bot"}), 0) << log.text();
    EXPECT_EQ(minor("a2.bot"), ID_BOT);
    // Only a.s went into this object, so its x range is -5 to 5. The margin of 0.3 leaves room for
    // coarse facets.
    auto bot = facetize_test::read_bot(gedp_->dbip, "a2.bot");
    ASSERT_TRUE(bot);
    EXPECT_GT(bot->faces, 20u);
    EXPECT_NEAR(bot->lo[0], -5, 0.3);
    EXPECT_NEAR(bot->hi[0], 5, 0.3);
    // Neither mode touches the worker
    EXPECT_TRUE(tree_.recorded().empty());
    // The inputs stay
    EXPECT_EQ(minor("a.s"), ID_ELL);
}

// Converts only h, so no region results, and compares the log at three verbosity levels. The
// return of 1 and the absence of h.nmg do not depend on the level. Because nothing is written, all
// cases can share the output name.
TEST_F(NmgMode, FailureMessagesByVerbosity) {
    struct Case {
        const char *name;
        std::vector<const char *> flags;
        std::string log;
    } cases[] = {
        {"default", {}, "NMG: failed to generate h.nmg\n"},
        {"quiet", {"-q"}, ""},
        {"very verbose", {"-v", "-v"},
         "NMG(h.nmg):  no resulting region, aborting\nNMG: failed to generate h.nmg\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // A copy, so that adding the remaining words does not change the case table.
        std::vector<const char *> words = c.flags;
        words.push_back("-n");
        words.push_back("h");
        words.push_back("h.nmg");
        EXPECT_EQ(facetize(words), 1);
        // Copied before the log is cleared further down, and used in both branches below.
        const std::string got = log.text();
        if (c.log.empty())
            EXPECT_EQ(got.find("NMG"), std::string::npos) << got;
        else
            EXPECT_NE(got.find(c.log), std::string::npos) << got;
        EXPECT_EQ(db_lookup(gedp_->dbip, "h.nmg", 0), nullptr);
        // The hooks in force before the evaluation get the log again
        log.clear();
        // Tests for equality, not for a substring: the message must arrive exactly once, with
        // nothing left over from the evaluation.
        zu_log("after the evaluation\n");
        EXPECT_EQ(log.text(), "after the evaluation\n");
    }
}

TEST_F(NmgMode, ToleratedLeafIsLeftOutOnce) {
    LogCapture log;
    ASSERT_EQ(facetize({"--tolerate-failures", "-n", "g", "g.nmg"}), 0) << log.text();
    EXPECT_EQ(minor("g.nmg"), ID_NMG);
    // The leaf is named by its full path from the top object, /g/h. Counting, and not just
    // searching, catches a failure that is listed a second time.
    EXPECT_EQ(count_of(log.text(), "NMG leaf tessellation failed for '/g/h'; leaf will be "
                                   "omitted from boolean evaluation"),
              1u)
        << log.text();
    // Without the flag the leaf is left out too, and nothing is listed
    log.clear();
    // A new output name is needed because g.nmg exists by now; with both names taken, the command
    // would have nowhere to write.
    EXPECT_EQ(facetize({"-n", "g", "g2.nmg"}), 0);
    EXPECT_EQ(log.text().find("NMG leaf tessellation failed"), std::string::npos) << log.text();
}

TEST_F(NmgMode, InPlaceReplacesTheObjectUnderItsName) {
    LogCapture log;
    ASSERT_EQ(facetize({"-n", "--in-place", "b.s"}), 0) << log.text();
    EXPECT_EQ(minor("b.s"), ID_NMG);
    // Checks that no helper object stays behind once the result has taken over the old name.
    EXPECT_EQ(db_lookup(gedp_->dbip, "A_b.s", 0), nullptr);
}

TEST_F(NmgMode, NoOpRegionAddsNothing) {
    // A region whose only member is missing walks to an empty tree: with a.s beside it the
    // result is a.s alone
    ASSERT_EQ(comb(w_, "empty_r", {{'u', "no_such_object"}}), 0);
    LogCapture log;
    // empty_r itself exists, so it passes the check of the object list; only its member is
    // missing, and that shows up during the walk.
    EXPECT_EQ(facetize({"-n", "empty_r", "a.s", "e.nmg"}), 0) << log.text();
    EXPECT_EQ(minor("e.nmg"), ID_NMG);
}

using NmgModeDeathTest = NmgMode;

// EXPECT_DEATH runs its statement in a child process, so the abort does not end the test, and
// matches the text against what the child wrote to stderr. Zeroed records carry no valid magic
// number. The second call passes a null tree state, which has to be let through for the path check
// to be reached.
TEST_F(NmgModeDeathTest, WalkRecordsWithBadMagicAreFatal) {
    db_tree_state bad_ts;
    memset(&bad_ts, 0, sizeof(bad_ts));
    EXPECT_DEATH(nmg_region_end(&bad_ts, nullptr, nullptr, nullptr), "db_tree_state");
    db_full_path bad_path;
    memset(&bad_path, 0, sizeof(bad_path));
    EXPECT_DEATH(nmg_region_end(nullptr, &bad_path, nullptr, nullptr), "db_full_path");
}

TEST_F(NmgModeDeathTest, EvaluatedTreeWithoutRegionIsFatal) {
    // The first word stands where the magic number is read, and it is not that of a region. The
    // array gives the check real memory to read.
    uint32_t not_a_region[8] = {0x12345678};
    union tree t;
    memset(&t, 0, sizeof(t));
    // The tree itself has a valid magic number and the OP_TESS operation, so the fatal error must
    // come from the region it points to and not from the tree.
    t.magic = RT_TREE_MAGIC;
    t.tr_op = OP_TESS;
    t.tr_d.td_r = reinterpret_cast<struct nmgregion *>(not_a_region);
    EXPECT_DEATH(nmg_take_region(&t), "region");
}

}  // namespace

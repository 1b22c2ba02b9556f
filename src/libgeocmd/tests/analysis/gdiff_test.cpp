// gdiff: ray-traced differences with their drawings, and tree structure comparison.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <geocmd/display_list.h>

#include "analysis_fixture.h"

namespace {

using geocmd_test::result_of;
using geocmd_test::run;

// Fixture for gdiff runs that leave drawings behind. A test checks the result string for the
// verdict and drawn() for what was put in the display.
class GdiffTest : public geocmd_test::AnalysisTest {
protected:
    void TearDown() override {
        // A test may draw none, some or all three, so each name is looked up first. They are
        // erased before the base teardown, while gedp_ can still be used.
        for (const char *n : {"diff_visualff0000", "diff_visualffffff", "diff_visualff"})
            if (exists(n)) dl_erasePathFromDisplay(gedp_, n, 0);
        AnalysisTest::TearDown();
    }
    // Which of the three drawings are in the display.
    std::string drawn() {
        // Names come out in this list's order, whatever order they were drawn in, and each is
        // followed by a space, so expected strings end in one.
        std::string s;
        for (const char *n : {"diff_visualff0000", "diff_visualffffff", "diff_visualff"})
            if (exists(n)) s += std::string(n) + " ";
        return s;
    }
    void member_with_matrix(const char *comb, const char *member, const fastf_t *mat) {
        zu_list head;
        ZU_LIST_INIT(&head);
        mk_addmember(member, &head, const_cast<fastf_t *>(mat), 'u');
        // A failed ASSERT here leaves only this helper. The calling test runs on without the
        // combination.
        ASSERT_EQ(mk_comb(wdb(), comb, &head, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0), 0);
    }
};

TEST_F(GdiffTest, RayModeReportsAndDraws) {
    box("a", 0, 0, 0, 10, 10, 10);
    box("moved", 1, 0, 0, 11, 10, 10);
    ASSERT_EQ(run(gedp_, {"gdiff", "a", "a"}), GED_OK);
    EXPECT_EQ(result_of(gedp_), "0");
    EXPECT_EQ(drawn(), "");
    // The boxes share x 1 to 10. The slab 0 to 1 belongs to the left one alone and 10 to 11 to the
    // right one alone, giving two drawings. A difference is reported as "1" in the result, while
    // the return code stays GED_OK.
    ASSERT_EQ(run(gedp_, {"gdiff", "a", "moved"}), GED_OK);
    EXPECT_EQ(result_of(gedp_), "1");
    EXPECT_EQ(drawn(), "diff_visualff0000 diff_visualff ");
    // A later run replaces the drawings of the earlier one.
    ASSERT_EQ(run(gedp_, {"gdiff", "-b", "a", "moved"}), GED_OK);
    EXPECT_EQ(result_of(gedp_), "1");
    EXPECT_EQ(drawn(), "diff_visualffffff ");
    // Asking for all three parts by option gives all three drawings, and a spacing of 0 does not
    // stop the run.
    ASSERT_EQ(run(gedp_, {"gdiff", "-g", "0", "-l", "-r", "-b", "a", "moved"}), GED_OK);
    EXPECT_EQ(drawn(), "diff_visualff0000 diff_visualffffff diff_visualff ");
}

TEST_F(GdiffTest, StructureModeIgnoresNames) {
    box("a", 0, 0, 0, 10, 10, 10);
    box("b", 0, 0, 0, 10, 10, 10);
    box("c", 0, 0, 0, 10, 10, 12);
    group("t1", {"a"});
    group("t2", {"b"});
    group("top1", {"t1", "a"});
    group("top2", {"t2", "b"});
    group("top3", {"t2", "c"});
    const mat_t idn = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Row-major, so the 5 in element 3 is a shift along x.
    const mat_t moved = {1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    member_with_matrix("m_idn", "a", idn);
    member_with_matrix("m_moved", "a", moved);
    struct Case {
        const char *left, *right;
        const char *result;
    };
    // The first pair differs in names alone and an explicit identity matrix changes nothing, so
    // both give 0. Differing solids or flags add a line with both paths before the 1, while a
    // differing matrix or tree shape gives the bare 1.
    const Case cases[] = {
        {"top1", "top2", "0"},
        {"t1", "m_idn", "0"},
        {"t1", "m_moved", "1"},
        {"top2", "top3", "/top2/b and /top3/c differ.\n\n1"},
        {"t1", "a", "/t1 and /a have flag differences.\n\n1"},
        // A union against a single member: the tree shapes differ.
        {"top1", "t1", "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.left) + " " + c.right);
        ASSERT_EQ(run(gedp_, {"gdiff", "-S", c.left, c.right}), GED_OK);
        EXPECT_EQ(result_of(gedp_), c.result);
    }
}

TEST_F(GdiffTest, UsageAndMissingObjects) {
    box("a", 0, 0, 0, 1, 1, 1);
    EXPECT_EQ(run(gedp_, {"gdiff", "a"}), GED_ERROR);
    const std::string out = result_of(gedp_);
    // rfind at position 0 tests for a prefix, leaving the option list after it free to change.
    EXPECT_EQ(out.rfind("wrong number of args.\nUsage: gdiff [opts] left_obj right_obj\nOptions:\n", 0), 0u);
    EXPECT_NE(out.find("grid-spacing"), std::string::npos);
    EXPECT_NE(out.find("Do a diff of tree structures"), std::string::npos);
    // With a missing object the return code is the only sign of failure, as the result stays
    // empty.
    for (const char *mode : {"-S", "-G"}) {
        EXPECT_EQ(run(gedp_, {"gdiff", mode, "a", "nope"}), GED_ERROR);
        EXPECT_EQ(result_of(gedp_), "");
    }
    EXPECT_EQ(run(gedp_, {"gdiff", "-h"}), GED_OK);
    EXPECT_EQ(result_of(gedp_).rfind("Usage: gdiff [opts] left_obj right_obj\nOptions:\n", 0), 0u);
}

}  // namespace

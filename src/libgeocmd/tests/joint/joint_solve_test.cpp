// The joint solver: single constraints, the system by priority and the undoing of moves.

#include <cmath>
#include <fstream>

#include <tracer/anim.h>
#include <zu/malloc.h>

#include "joint_fixture.h"

namespace {

// Runs part_solve, system_solve and reject_move on a joint file written to disk and loaded into
// the process-wide joint and constraint lists. SetUp loads one joint, j, and three constraints;
// the tests then pick constraints by their place in hold_head, so the order of the text matters,
// and system_solve changes it. The solver's debug text lands in ged_result, so a test sets J_DEBUG
// before the call whose messages it reads. Both solvers are given the same last two arguments
// throughout, 16 and 0.1, the latter being the tolerance.
class JointSolveTest : public joint_test::JointDb {
protected:
    void SetUp() override {
        JointDb::SetUp();
        load("joint j { arc = a/b; location = (0,0,0);\n"
             " rotate { direction = (0,0,1); limits = -10, 10, 0; }\n"
             " translate { direction = (1,0,0); limits = -5, 5, 1; } };\n"
             "constraint on { joints { arc = a/b; start = j; } effector = grip { arc = a/b; }\n"
             " point = fixed (1,2,3); priority = 3; };\n"
             "constraint { joints { joints = j; } effector = fixed (0,0,0);\n"
             " point = fixed (4,0,0); priority = 3; };\n"
             "constraint far { joints { joints = j; } effector = fixed (0,0,0);\n"
             " point = fixed (0,0,9); priority = 1; };\n",
             "s.j");
    }
    // Writes text as a joint file and adds what it holds to the lists.
    void load(const char *text, const char *name) {
        std::string path = dir_.file(name);
        std::ofstream(path, std::ios::binary) << text;
        // The begin call comes before the file is read. The result is cleared afterwards, so that
        // a test finds only what its own solver call wrote.
        joint_load_begin(gedp_);
        ASSERT_EQ(joint_load_file(gedp_, path.c_str(), 0), 0);
        zu_vls_trunc(gedp_->ged_result, 0);
    }
    // The cast holds because the list link is the first member of struct hold. The list is
    // circular and n is not checked: with the three constraints of SetUp, n runs from 0 to 2, and
    // 3 would give the list head itself.
    struct hold *nth_hold(int n) {
        struct zu_list *l = hold_head.forw;
        while (n-- > 0) l = l->forw;
        return reinterpret_cast<struct hold *>(l);
    }
    // Gives the first joint in the list, which is j as long as SetUp's file is the sole one
    // loaded. The test that loads z looks that one up by name.
    struct joint *joint_j() { return reinterpret_cast<struct joint *>(joint_head.forw); }
    int entries(struct hold *hp) {
        int n = 0;
        for (struct zu_list *l = hp->joints.forw; l != &hp->joints; l = l->forw) n++;
        return n;
    }
};

TEST_F(JointSolveTest, SatisfiedConstraintMakesNoMove) {
    J_DEBUG = DEBUG_J_SOLVE;
    struct hold *on = nth_hold(0);
    EXPECT_EQ(part_solve(gedp_, on, 16, 0.1), 0);
    std::string out = geocmd_test::result_of(gedp_);
    EXPECT_NE(out.find("part_solve: found j\n"), std::string::npos);
    EXPECT_NE(out.find("part_solve: solved, original(0) < tol(0.1)\n"), std::string::npos);
    EXPECT_EQ(entries(on), 1);
    // Solving resolves the constraint's joint entries and counts a use of j. The other two
    // constraints also name j but have not been solved, so the count is 1.
    EXPECT_EQ(joint_j()->uses, 1);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&solve_head));
}

TEST_F(JointSolveTest, ListSetSearchesWithinLimitsAndRestores) {
    J_DEBUG = DEBUG_J_SOLVE;
    struct hold *unnamed = nth_hold(1);
    // The points do not move with the joint: no slot does better.
    EXPECT_EQ(part_solve(gedp_, unnamed, 16, 0.1), 0);
    std::string out = geocmd_test::result_of(gedp_);
    EXPECT_NE(out.find("part_solve: UNNAMED, joint  not on arc.\n"), std::string::npos);
    EXPECT_NE(out.find("part_solve: No joint configuration found to be better.\n"), std::string::npos);
    EXPECT_EQ(entries(unnamed), 1);
    EXPECT_EQ(joint_j()->rots[0].current, 0.0);
    EXPECT_EQ(joint_j()->dirs[0].current, 1.0);
    // Unused slots are frozen once seen.
    auto *jh = reinterpret_cast<struct jointH *>(unnamed->joints.forw);
    // Bits 0 to 2 are the rotation slots and 3 to 5 the translation slots. Joint j uses the first
    // of each kind, so bits 1, 2, 4 and 5 are set: 2 + 4 + 16 + 32 = 54 = 0x36.
    EXPECT_EQ(jh->frozen, 0x36);
    // The comma expression unlinks the constraint before it is freed; otherwise hold_head would
    // keep a link to released memory when TearDown unloads the lists.
    hold_free(reinterpret_cast<struct hold *>(
        (zu_list_dequeue(&unnamed->l), unnamed)));
    EXPECT_EQ(joint_j()->uses, 0);
}

TEST_F(JointSolveTest, RejectMoveRestoresTheOldValue) {
    auto *ssp = static_cast<struct solve_stack *>(zu_malloc(sizeof(struct solve_stack), "test"));
    zu_list_init_magic(&ssp->l, SOLVE_STACK_MAGIC);
    struct joint *j = joint_j();
    ssp->joint = j;
    ssp->index = 0;
    ssp->old_value = -7;
    ssp->new_value = 0;
    zu_list_append(&solve_head, &ssp->l);
    J_DEBUG = DEBUG_J_SYSTEM;
    reject_move(gedp_);
    EXPECT_EQ(geocmd_test::result_of(gedp_), "reject_move: rejecting j(0, 0)->-7\n");
    EXPECT_EQ(j->rots[0].current, -7.0);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&solve_head));
    ASSERT_NE(j->anim, nullptr);
    // The animation matrix must follow the restored value too. For a turn of -7 degrees about z,
    // element 1 is -sin(-7°), about 0.122.
    EXPECT_NEAR(j->anim->an_matrix[1], -std::sin(-7 * M_PI / 180), 1e-12);
    reject_move(gedp_);  // an empty stack is left alone
    EXPECT_EQ(j->rots[0].current, -7.0);
}

TEST_F(JointSolveTest, SystemSolveSortsByPriorityAndValue) {
    J_DEBUG = DEBUG_J_SYSTEM;
    EXPECT_EQ(system_solve(gedp_, 100, 16, 0.1), 1);
    std::string out = geocmd_test::result_of(gedp_);
    // Weights add up within a priority: priority 1 holds just far, at distance 9, and priority 3
    // adds 4 for the unnamed constraint to 0 for on.
    EXPECT_NE(out.find("system_solve: priority 1 has system weight of 9.\n"), std::string::npos);
    EXPECT_NE(out.find("system_solve: priority 3 has system weight of 4.\n"), std::string::npos);
    EXPECT_NE(out.find("system_solve: returning 1\n"), std::string::npos);
    EXPECT_STREQ(nth_hold(0)->name, "far");
    EXPECT_EQ(nth_hold(1)->name, nullptr);  // value 4 before the satisfied one of the same priority
    EXPECT_STREQ(nth_hold(2)->name, "on");
    EXPECT_EQ(system_solve(gedp_, -1, 16, 0.1), 1);
}

}  // namespace

// Found by fuzzing: a search drifting toward a limit of 0 never met the relative width test and
// ran forever.
TEST_F(JointSolveTest, SearchClosingInOnZeroEnds) {
    load("joint z { arc = a/b; location = (0,0,0);\n"
         " rotate { direction = (0,0,1); limits = 0, 90, 5; }\n"
         " translate { direction = (1,0,0); limits = -3, 0, -2; } };\n"
         "constraint zc { joints { joints = z; } effector = fixed (0,0,0);\n"
         " point = fixed (0,0,1); };\n",
         "z.j");
    // New constraints go to the end of the list, so zc is the last one, after the three of SetUp.
    struct hold *zc = reinterpret_cast<struct hold *>(hold_head.back);
    EXPECT_EQ(part_solve(gedp_, zc, 16, 0.1), 0);
    struct joint *z = joint_lookup("z");
    ASSERT_NE(z, nullptr);
    // Both points are fixed, so no trial position improves on the start, and each slot must come
    // back to its third limits number, 5 and -2.
    EXPECT_EQ(z->rots[0].current, 5.0);
    EXPECT_EQ(z->dirs[0].current, -2.0);
}

// npush: arc matrices pushed down to the primitives, with conflicting uses refused or copied.

#include <string>
#include <vector>

#include "../../push_private.h"
#include "push_fixture.h"

namespace comb_cmds_test {
namespace {

// Builds small combinations over unit boxes, runs npush on them and checks what is left: the
// reply, the arc matrices, the member names and the boxes of the primitives. A successful push
// shows as an arc with no matrix and a box that has moved, a refused one as unchanged arcs and
// boxes. The combination g, made anew before each test, holds the basic conflict: two uses of a
// under different matrices. Later steps of a test see what its earlier runs wrote.
const std::string kConflict =
    "Operation failed - force not enabled and one or more solids are being moved in conflicting "
    "directions by multiple comb instances.";

class Npush : public PushCmds {
  protected:
    void SetUp() override {
        PushCmds::SetUp();
        // a used twice in g: plainly and moved by (10,0,0).
        db_.comb("g", {{"a"}, {"a", 'u', shift_}});
    }
};

TEST_F(Npush, ConflictingUsesAreRefusedWithoutForce) {
    // names() is sorted, so two snapshots compare equal when no object was added or removed. It
    // does not show changed contents, hence the arc and box checks below.
    const std::vector<std::string> before = names();
    EXPECT_EQ(run({"npush", "g"}), GED_ERROR);
    EXPECT_EQ(result(), kConflict);
    EXPECT_EQ(names(), before);
    EXPECT_EQ(arc_mat("g", 1), kShiftText);
    EXPECT_EQ(bounds("a"), kUnit);
    // The verbose report names the conflicting object.
    EXPECT_EQ(run({"npush", "-v", "g"}), GED_ERROR);
    EXPECT_EQ(result(), "Conflicting instances found: g->a\n\n" + kConflict);
    EXPECT_EQ(run({"npush", "-v", "-v", "g"}), GED_ERROR);
    EXPECT_NE(result().find("Conflicting instances found: g->a:\n"), std::string::npos);
    EXPECT_NE(result().find("Initial instance"), std::string::npos);
    EXPECT_NE(result().find("Conflicting Instance #1"), std::string::npos);
    EXPECT_EQ(names(), before);
}

TEST_F(Npush, ForceCopiesTheMovedUse) {
    for (const char *force : {"-f", "-x"}) {
        SCOPED_TRACE(force);
        db_.comb("h", {{"b"}, {"b", 'u', shift_}});
        EXPECT_EQ(run({"npush", force, "h"}), GED_OK);
        EXPECT_EQ(result(), "");
        // The plain use keeps b and the moved one gets a copy, b_0, with the shift in its
        // geometry: x runs from 0+10 to 1+10. Neither arc needs a matrix after that.
        EXPECT_EQ(members("h"), "b b_0");
        EXPECT_EQ(arc_mat("h", 0), "none");
        EXPECT_EQ(arc_mat("h", 1), "none");
        EXPECT_EQ(bounds("b"), kUnit);
        EXPECT_EQ(bounds("b_0"), kShifted);
        // Removing h and the copy lets the second pass expect the name b_0 again; b itself was not
        // moved.
        ASSERT_EQ(run({"kill", "h", "b_0"}), GED_OK) << result();
    }
    // A name already taken is skipped.
    db_.box("a_0");
    // The suffix goes on from 0 to 1 because a_0 exists, and that box must keep its own geometry.
    EXPECT_EQ(run({"npush", "-f", "g"}), GED_OK);
    EXPECT_EQ(members("g"), "a a_1");
    EXPECT_EQ(bounds("a_1"), kShifted);
    EXPECT_EQ(bounds("a_0"), kUnit);
}

TEST_F(Npush, DryRunWritesNothing) {
    const std::vector<std::string> before = names();
    // With -f the conflict in g is no obstacle, so the run succeeds, yet -D keeps the copy from
    // being created and g from being rewritten.
    EXPECT_EQ(run({"npush", "-D", "-f", "g"}), GED_OK);
    EXPECT_EQ(names(), before);
    EXPECT_EQ(members("g"), "a a");
    EXPECT_EQ(arc_mat("g", 1), kShiftText);
}

TEST_F(Npush, ShearIsRefusedAndNonUniformScaleApplied) {
    // The shear takes the y axis (0,1,0) to (1,1,0), which has dot product 1 with the unmoved x
    // axis, so the box would lose its right angles.
    db_.comb("s", {{"b", 'u', shear_}});
    const std::vector<std::string> before = names();
    EXPECT_EQ(run({"npush", "s"}), GED_ERROR);
    EXPECT_EQ(result(),
              "/s/b: attempting to apply a matrix that does does not preserve axis "
              "perpendicularity to solid b\nFatal error preparing new trees\n");
    EXPECT_EQ(names(), before);
    EXPECT_NE(arc_mat("s", 0), "none");
    EXPECT_EQ(bounds("b"), kUnit);

    mat_t scale;
    MAT_IDN(scale);
    // Stretching x by 2 keeps the axes at right angles, so the matrix can go into the box: 0..1
    // becomes 0..2 in x.
    scale[0] = 2;
    db_.comb("t", {{"c", 'u', scale}});
    EXPECT_EQ(run({"npush", "t"}), GED_OK) << result();
    EXPECT_EQ(bounds("c"), "0 0 0 2 1 1");
    EXPECT_EQ(arc_mat("t", 0), "none");
}

TEST_F(Npush, SinglePushMovesThePrimitiveThroughNestedArcs) {
    db_.comb("k", {{"b", 'u', shift_}});
    db_.comb("top", {{"k", 'u', shift2_}});
    EXPECT_EQ(run({"npush", "top"}), GED_OK) << result();
    EXPECT_EQ(result(), "");
    EXPECT_EQ(bounds("b"), "10 20 0 11 21 1");
    EXPECT_EQ(arc_mat("top", 0), "none");
    EXPECT_EQ(arc_mat("k", 0), "none");
}

TEST_F(Npush, StopsAtDepthRegionsAndShapes) {
    db_.comb("k", {{"b", 'u', shift_}});
    db_.comb("top", {{"k", 'u', shift2_}});
    // At the depth limit the accumulated matrix stays on the arc above k; k is unchanged.
    EXPECT_EQ(run({"npush", "-d", "1", "top"}), GED_OK) << result();
    // Element 7 is the y offset. The matrix holds 20 alone, without k's 10 in x, because k's own
    // arc lies below the limit.
    EXPECT_EQ(arc_mat("top", 0), "1 0 0 0 0 1 0 20 0 0 1 0 0 0 0 1");
    EXPECT_EQ(arc_mat("k", 0), kShiftText);
    EXPECT_EQ(bounds("b"), kUnit);

    db_.comb("r", {{"c", 'u', shift_}}, true);
    db_.comb("top2", {{"r", 'u', shift2_}});
    EXPECT_EQ(run({"npush", "-r", "top2"}), GED_OK) << result();
    EXPECT_EQ(arc_mat("top2", 0), "1 0 0 0 0 1 0 20 0 0 1 0 0 0 0 1");
    EXPECT_EQ(arc_mat("r", 0), kShiftText);
    EXPECT_EQ(bounds("c"), kUnit);

    // With -s the matrix stays on the arc above the primitive.
    db_.comb("k3", {{"d", 'u', shift_}});
    db_.comb("top3", {{"k3", 'u', shift2_}});
    EXPECT_EQ(run({"npush", "-s", "top3"}), GED_OK) << result();
    EXPECT_EQ(arc_mat("top3", 0), "none");
    // Here the two matrices are joined on the lowest arc, 10 from k3 itself and 20 from top3,
    // whose own arc is cleared.
    EXPECT_EQ(arc_mat("k3", 0), "1 0 0 10 0 1 0 20 0 0 1 0 0 0 0 1");
    EXPECT_EQ(bounds("d"), kUnit);
}

TEST_F(Npush, LocalKeepsUsesOutsideTheTrees) {
    db_.comb("other", {{"b"}});
    db_.comb("k", {{"b", 'u', shift_}});
    // k alone moves b one way, but other holds b in place. -L counts that outside use, so the push
    // is a conflict until -f allows a copy.
    EXPECT_EQ(run({"npush", "-L", "k"}), GED_ERROR);
    EXPECT_EQ(result(), kConflict);
    EXPECT_EQ(run({"npush", "-L", "-f", "k"}), GED_OK) << result();
    EXPECT_EQ(members("k"), "b_0");
    EXPECT_EQ(bounds("b_0"), kShifted);
    EXPECT_EQ(bounds("b"), kUnit);
    EXPECT_EQ(members("other"), "b");
}

TEST_F(Npush, TargetsBelowTargetsAndCycles) {
    db_.comb("outer", {{"g"}});
    EXPECT_EQ(run({"npush", "outer", "g"}), GED_ERROR);
    EXPECT_EQ(result(),
              "W1[/outer/g]: user specified push object g is below user specified push object "
              "outer\n");
    db_.comb("self", {{"a"}, {"self"}});
    EXPECT_EQ(run({"npush", "self"}), GED_ERROR);
    EXPECT_EQ(result(),
              "W1[/self/self]: user specified push object self is below user specified push "
              "object self\nNOTE: cyclic path found: self is below itself");
    // A cycle that does not pass through a target.
    db_.comb("s3", {{"b", 'u', shift_}, {"s2"}});
    // Closes the loop s2, s3, s2; the target s1 lies above it. s3 could name s2 earlier because a
    // member need not exist.
    db_.comb("s2", {{"s3"}});
    db_.comb("s1", {{"s2"}});
    const std::vector<std::string> before = names();
    // -f settles conflicts but not cycles, and the refusal comes before b is moved.
    EXPECT_EQ(run({"npush", "-f", "s1"}), GED_ERROR);
    EXPECT_EQ(result(), "NOTE: cyclic path found: s2 is below itself");
    EXPECT_EQ(names(), before);
    EXPECT_EQ(bounds("b"), kUnit);
}

TEST_F(Npush, PassesThroughNotNodes) {
    union tree *l = leaf("b");
    // The tree frees its leaf matrices, so the leaf needs an allocated copy, not the fixture's
    // array.
    l->tr_l.tl_mat = zn_mat_dup(shift_);
    db_.comb_tree("n", node(OP_SUBTRACT, leaf("c"), node(OP_NOT, l, nullptr)));
    EXPECT_EQ(run({"npush", "n"}), GED_OK) << result();
    EXPECT_EQ(bounds("b"), kShifted);
    EXPECT_EQ(arc_mat("n", 1), "none");
}

TEST_F(Npush, PrimitivesMissingMembersAndChecks) {
    const std::vector<std::string> before = names();
    EXPECT_EQ(run({"npush", "a", "b"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(names(), before);
    // A member missing before the push may stay missing.
    db_.comb("m", {{"nosuch"}, {"c", 'u', shift_}});
    EXPECT_EQ(run({"npush", "m"}), GED_OK) << result();
    EXPECT_EQ(bounds("c"), kShifted);
    EXPECT_EQ(run({"npush", "nosuch"}), GED_ERROR);

    EXPECT_EQ(run({"npush"}), GED_OK);
    const std::string help = result();
    EXPECT_EQ(help.rfind("Usage: npush [options] obj\n\nPushes position/rotation matrices 'down'", 0),
              0u);
    EXPECT_NE(help.find("Options:\n"), std::string::npos);
    EXPECT_NE(help.find("max-depth"), std::string::npos);
    EXPECT_NE(help.find("Calculate the changes but do not apply them."), std::string::npos);
    EXPECT_NE(
        help.find("  -v, --verbosity               Increase output verbosity (multiple \n"
                  "                                specifications of -v increase verbosity) \n"),
        std::string::npos)
        << help;
    EXPECT_EQ(run({"npush", "-h", "g"}), GED_OK);
    EXPECT_EQ(result(), help);
    EXPECT_EQ(run({"npush", "-v"}), GED_ERROR);
    EXPECT_EQ(result().rfind("Command name not provided on (", 0), 0u);
    EXPECT_EQ(run({"npush", "-d", "x", "g"}), GED_ERROR);
    dbip()->dbi_read_only = 1;
    EXPECT_EQ(run({"npush", "g"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    dbip()->dbi_read_only = 0;
}

TEST_F(Npush, VerboseRunsReport) {
    db_.comb("k", {{"b", 'u', shift_}});
    EXPECT_EQ(run({"npush", "-v", "-v", "-v", "-v", "-v", "k"}), GED_OK);
    const std::string r = result();
    for (const char *text : {"W2[/k]: found [M]b\n", "W2[/k]: b is a new unique instance\n",
                             "W3[/k]: found [M]b\n", "Write solid b contents\n",
                             "Solid process k->b\n"})
        EXPECT_NE(r.find(text), std::string::npos) << text << "\n" << r;
    EXPECT_EQ(bounds("b"), kShifted);
}

using NpushDeathTest = Npush;

// GoogleTest runs suites whose names end in DeathTest before the others, so the alias puts this
// test ahead of those above.
TEST_F(NpushDeathTest, NodeKindsNoStoredTreeHoldsAreFatal) {
    for (int op : {OP_NOP, OP_SOLID, OP_REGION}) {
        union tree *tp = node(OP_UNION, leaf("a"), nullptr);
        tp->tr_b.tb_right = node(op, nullptr, nullptr);
        // The statement runs in a child process, so the tree still exists here and has to be
        // freed.
        EXPECT_DEATH(_ged_push_tree_leaves(tp, "push_walk_subtree", [](union tree *) {}),
                     "push_walk_subtree: unrecognized operator");
        // db_free_tree gets the ordinary leaf; the two nodes around it are released one by one, so
        // it does not meet the operator under test.
        db_free_tree(tp->tr_b.tb_left);
        zu_free(tp->tr_b.tb_right, "union tree");
        zu_free(tp, "union tree");
    }
}

}  // namespace
}  // namespace comb_cmds_test

// kill, killrefs, killall and killtree.

#include "comb_cmds_fixture.h"

namespace comb_cmds_test {
namespace {

using Kill = CombCmds;

// The dry run prints two brace groups: the objects that would be deleted, each name followed by a
// space, then the combinations that would lose members, which is empty for plain kill. Giving -f
// and -n together is a usage error, and so is an unknown option, while the bare command name
// returns GED_HELP.
TEST_F(Kill, DryRunListsAndKeeps) {
    EXPECT_EQ(run({"kill", "-n", "a", "b"}), GED_OK);
    EXPECT_EQ(result(), "{a b } {}");
    EXPECT_TRUE(exists("a"));
    EXPECT_TRUE(exists("b"));
    EXPECT_EQ(run({"kill", "-f", "-n", "a"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: kill [-f|-n] object(s)");
    EXPECT_EQ(run({"kill", "-z", "a"}), GED_ERROR);
    EXPECT_EQ(run({"kill"}), GED_HELP);
    EXPECT_TRUE(exists("a"));
}

TEST_F(Kill, DeletesObjectsAndTheirDrawnPaths) {
    db_.comb("c1", {{"a"}, {"b"}});
    db_.comb("c2", {{"c"}});
    draw("c1/a");
    draw("c1/b");
    draw("c2");
    // A name that does not exist is passed over silently: the status stays GED_OK, the result is
    // empty, and the operand after it is still deleted.
    EXPECT_EQ(run({"kill", "a", "missing", "c2"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_FALSE(exists("a"));
    EXPECT_FALSE(exists("c2"));
    // Only the drawn path that runs through a is erased. Its sibling c1/b stays although it shares
    // the same parent.
    EXPECT_EQ(drawn(), std::vector<std::string>{"c1/b"});
    // References stay dangling.
    EXPECT_EQ(tree("c1"), "(a u b)");
    // Of the two combinations only c2 names c, so once c2 is gone the reference count of c must
    // read 0.
    EXPECT_EQ(lookup("c")->d_nref, 0);
}

TEST_F(Kill, GlobalNeedsForce) {
    ASSERT_TRUE(exists("_GLOBAL"));
    // Refusing _GLOBAL is not an error status: the call returns GED_OK, so only the text and the
    // surviving object show that nothing was deleted.
    EXPECT_EQ(run({"kill", "_GLOBAL"}), GED_OK);
    EXPECT_EQ(result(),
              "You attempted to delete the _GLOBAL object.\n"
              "\tIf you delete the \"_GLOBAL\" object you will be losing some important "
              "information\n"
              "\tsuch as your preferred units and the title of the database.\n"
              "\tUse the \"-f\" option, if you really want to do this.\n");
    EXPECT_TRUE(exists("_GLOBAL"));
    EXPECT_EQ(run({"kill", "-f", "_GLOBAL"}), GED_OK);
    EXPECT_FALSE(exists("_GLOBAL"));
}

TEST_F(Kill, NeedsADrawableAndAWritableDatabase) {
    // The drawable pointer is saved here and put back before the second loop, so that the
    // read-only check is reached with a drawable in place. killtree takes part in the second loop
    // only.
    ged_drawable *keep = gedp()->i->ged_gdp;
    gedp()->i->ged_gdp = nullptr;
    for (const char *cmd : {"kill", "killall", "killrefs"}) {
        EXPECT_EQ(run({cmd, "a"}), GED_ERROR);
        EXPECT_EQ(result(), "A drawable does not exist.");
    }
    gedp()->i->ged_gdp = keep;
    dbip()->dbi_read_only = 1;
    for (const char *cmd : {"kill", "killall", "killrefs", "killtree"}) {
        EXPECT_EQ(run({cmd, "a"}), GED_ERROR);
        EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    }
    dbip()->dbi_read_only = 0;
    EXPECT_TRUE(exists("a"));
}

TEST_F(Kill, KillrefsRemovesEveryReference) {
    db_.comb("c1", {{"x"}, {"a"}, {"x", '-'}});
    db_.comb("c2", {{"x"}});
    db_.comb("c3", {{"a"}});
    // The object x is made after the combinations that name it, so their references are dangling
    // at first and are resolved by name later.
    db_.box("x");
    draw("c1/x");
    draw("x");
    EXPECT_EQ(run({"killrefs", "-n", "x"}), GED_OK);
    const std::string listed = result();
    // The order of the two combinations is not fixed, so both orders are accepted. c1 is listed
    // once although it holds x twice.
    EXPECT_TRUE(listed == "c1 c2 " || listed == "c2 c1 ") << listed;
    EXPECT_EQ(tree("c1"), "((x u a) - x)");
    EXPECT_EQ(drawn().size(), 2u);

    EXPECT_EQ(run({"killrefs", "x"}), GED_OK);
    const std::string r = result();
    EXPECT_NE(r.find("deleted c1/x\n"), std::string::npos);
    EXPECT_NE(r.find("deleted c2/x\n"), std::string::npos);
    // The two searches allow either order, and the length check then rules out any further text.
    // c1 loses two arcs but is still reported with a single line.
    EXPECT_EQ(r.size(), std::string("deleted c1/x\ndeleted c2/x\n").size());
    // Both x leaves go, so (x u a) - x shrinks to a. c2 loses its only leaf and is left as a
    // combination with an empty tree.
    EXPECT_EQ(tree("c1"), "a");
    EXPECT_EQ(tree("c2"), "");
    EXPECT_EQ(tree("c3"), "a");
    EXPECT_TRUE(exists("x"));
    EXPECT_EQ(lookup("x")->d_nref, 0);
    // The drawn path that starts with x stays; the one through c1 goes.
    EXPECT_EQ(drawn(), std::vector<std::string>{"x"});
}

TEST_F(Kill, KillallDryRunAndRun) {
    db_.box("x");
    db_.comb("c1", {{"x"}, {"a"}});
    EXPECT_EQ(run({"killall", "-n", "x"}), GED_OK);
    // The first group holds the object itself and the second the combination that would lose its
    // reference, so killall reports the work of kill and killrefs together.
    EXPECT_EQ(result(), "{x } {c1 }");
    EXPECT_TRUE(exists("x"));
    EXPECT_EQ(tree("c1"), "(x u a)");
    EXPECT_EQ(run({"killall", "x"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_FALSE(exists("x"));
    EXPECT_EQ(tree("c1"), "a");
    // The internal call marker belongs to the context, not to the command, so it has to be back at
    // 0 when killall returns or later commands on this context would still find it set.
    EXPECT_EQ(gedp()->ged_internal_call, 0);
}

// Both g and keep refer to b, so without options killtree leaves b alone and takes only a and g.
// Members are deleted before the combination that holds them, which is the order of the KILL
// lines.
TEST_F(Kill, KilltreeMembersFirstAndSharedKept) {
    db_.comb("g", {{"a"}, {"b"}});
    db_.comb("keep", {{"b"}});
    EXPECT_EQ(run({"killtree", "-n", "g"}), GED_OK);
    EXPECT_EQ(result(), "{a g } {}");
    EXPECT_EQ(run({"killtree", "g"}), GED_OK);
    EXPECT_EQ(result(), "KILL Solid:  a\nKILL COMB:  g\n");
    EXPECT_FALSE(exists("g"));
    EXPECT_FALSE(exists("a"));
    EXPECT_TRUE(exists("b"));
    EXPECT_EQ(tree("keep"), "b");
}

TEST_F(Kill, KilltreeOverTheBox) {
    db_.box("box");
    db_.comb("g", {{"box"}});
    EXPECT_EQ(run({"killtree", "g"}), GED_OK);
    EXPECT_EQ(result(), "KILL Solid:  box\nKILL COMB:  g\n");
}

TEST_F(Kill, KilltreeAllRemovesSharedMembersAndTheirReferences) {
    db_.comb("g", {{"a"}, {"b"}});
    db_.comb("keep", {{"b"}, {"c"}});
    EXPECT_EQ(run({"killtree", "-a", "-n", "g"}), GED_OK);
    // One name per combination and member removed, in directory order.
    EXPECT_EQ(result(), "{a b g } {keep g g }");
    EXPECT_TRUE(exists("b"));
    EXPECT_EQ(run({"killtree", "-a", "g"}), GED_OK);
    // The output comes in three stages: the KILL lines with members first, then the arc removed
    // from the surviving combination, then one Freeing line for each deleted object. The arcs of g
    // get no "deleted" line because g goes as a whole.
    EXPECT_EQ(result(),
              "KILL Solid:  a\nKILL Solid:  b\nKILL COMB:  g\ndeleted keep/b\n"
              "Freeing a\nFreeing b\nFreeing g\n");
    EXPECT_FALSE(exists("b"));
    EXPECT_EQ(tree("keep"), "c");
}

// g and h contain each other, so the walk has to stop when it meets g again below h. It takes a,
// enters h, passes over g, takes b, and then finishes h and g on the way back.
TEST_F(Kill, KilltreeForceAndCycles) {
    db_.comb("g", {{"a"}, {"h"}});
    db_.comb("h", {{"g"}, {"b"}});
    db_.comb("keep", {{"b"}});
    EXPECT_EQ(run({"killtree", "-f", "g"}), GED_OK);
    EXPECT_EQ(result(), "KILL Solid:  a\nKILL Solid:  b\nKILL COMB:  h\nKILL COMB:  g\n");
    // With -f the shared b is deleted although keep refers to it, and unlike -a no "deleted
    // keep/b" line is printed.
    EXPECT_FALSE(exists("b"));
    EXPECT_TRUE(exists("keep"));
}

}  // namespace
}  // namespace comb_cmds_test

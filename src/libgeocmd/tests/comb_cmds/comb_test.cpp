// comb: member mode, the option and subcommand forms, wrap, flatten, lift, decimate and rm.

#include <dbwrite/wdb.h>
#include <tracer/prim/bot.h>

#include "comb_cmds_fixture.h"

namespace comb_cmds_test {
namespace {

using Comb = CombCmds;

// Exercises the comb command in its three spellings: operator and member pairs, a subcommand after
// the combination, and a subcommand or operator followed by -C. Tests build small combinations
// over the fixture's boxes, run the command, and read back the stored tree, the directory flags,
// the attributes and the reference counts. Operations that rearrange several objects, such as
// flatten and lift, are also checked for what they must leave alone when another combination
// shares a member. Refusals are followed by checks that the stored objects are unchanged.
TEST_F(Comb, MemberModeCreatesAndAppends) {
    EXPECT_EQ(run({"comb", "c1", "u", "a", "-", "b"}), GED_OK);
    EXPECT_EQ(result(), "");
    // The first operator has nothing on its left and leaves no trace in the tree. Later pairs go
    // on top of what is stored, so x c below applies to the whole of a - b.
    EXPECT_EQ(tree("c1"), "(a - b)");
    EXPECT_EQ(run({"comb", "c1", "x", "c"}), GED_OK);
    EXPECT_EQ(tree("c1"), "((a - b) + c)");
    // Appending c rewrites c1, yet a is still referenced just once.
    EXPECT_EQ(lookup("a")->d_nref, 1);

    // A dangling operator refuses the whole call: the complete pair u a is not appended either, as
    // the tree checked further down shows.
    EXPECT_EQ(run({"comb", "c1", "u", "a", "-"}), GED_ERROR);
    EXPECT_EQ(result(), "error in number of args!");
    // Bad pairs are skipped one at a time: q b and u missing each leave a message, u d is still
    // appended, and the call returns GED_OK.
    EXPECT_EQ(run({"comb", "c1", "q", "b", "u", "missing", "u", "d"}), GED_OK);
    EXPECT_EQ(result(),
              "Unknown operator 'q' (0x71) encountered, invalid syntax.\n"
              "Object 'missing does not exist.\n");
    EXPECT_EQ(tree("c1"), "(((a - b) + c) u d)");

    // With -S an existing combination is an error, where the plain form would append to it.
    EXPECT_EQ(run({"comb", "-S", "c1", "u", "d"}), GED_ERROR);
    EXPECT_EQ(result(), "ERROR: c1 already exists.");
    EXPECT_EQ(run({"comb", "a", "u", "b"}), GED_ERROR);
    EXPECT_EQ(result(), "ERROR: a is not a combination");
    // No pairs: nothing is made.
    EXPECT_EQ(run({"comb", "-s", "-F", "empty"}), GED_OK);
    EXPECT_FALSE(exists("empty"));
}

TEST_F(Comb, ReorderedOperatorForm) {
    EXPECT_EQ(run({"comb", "u", "-C", "c1", "a"}), GED_OK);
    // Here the minus is the operator, although it begins with a dash like an option.
    EXPECT_EQ(run({"comb", "-", "--comb", "c1", "b"}), GED_OK);
    EXPECT_EQ(tree("c1"), "(a - b)");
    EXPECT_EQ(run({"comb", "u", "-C"}), GED_ERROR);
    EXPECT_EQ(result().rfind("Usage: comb [options] <combination>", 0), 0u);
}

TEST_F(Comb, UsageForms) {
    EXPECT_EQ(run({"comb"}), GED_HELP);
    EXPECT_EQ(result(),
              "Usage: comb [options] <combination> [<operator> <member> ...]\n"
              "       <combination> <command> [arguments ...]\n"
              "       <command> -C|--comb <combination> [arguments ...]");
    // These are a name alone, contradictory options, members given to -w, an unknown option and -C
    // without a name. c1 does not exist yet, so the refusals cannot depend on its content.
    for (std::vector<const char *> words :
         {std::vector<const char *>{"comb", "c1"}, {"comb", "-c", "-r", "c1"},
          {"comb", "-w", "-f", "c1"}, {"comb", "-w", "c1", "u", "a"}, {"comb", "-z", "c1"},
          {"comb", "wrap", "-C"}}) {
        EXPECT_EQ(run(words), GED_ERROR) << words[1];
        EXPECT_EQ(result().rfind("Usage: comb ", 0), 0u) << result();
    }
    db_.comb("c1", {{"a"}});
    // c1 exists now and only the extra word is wrong; the usage line then names the subcommand.
    for (const char *sub : {"wrap", "flatten", "lift", "region", "unregion", "decimate"}) {
        EXPECT_EQ(run({"comb", "c1", sub, "extra"}), GED_ERROR);
        EXPECT_EQ(result(), std::string("Usage: comb combination ") + sub);
    }
    EXPECT_EQ(run({"comb", "c1", "rm"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: comb combination rm member(s)");
    EXPECT_EQ(run({"comb", "a", "wrap"}), GED_ERROR);
    EXPECT_EQ(result(), "ERROR: a is not a combination");
    EXPECT_EQ(run({"comb", "-w", "nope"}), GED_ERROR);
    EXPECT_EQ(result(), "Combination 'nope does not exist.\n");
    EXPECT_EQ(run({"comb", "-d", "nope"}), GED_ERROR);
    EXPECT_EQ(result(), "Combination 'nope does not exist.\n");
}

TEST_F(Comb, RegionFlagOnAndOff) {
    db_.comb("c1", {{"a"}});
    EXPECT_EQ(run({"comb", "-r", "c1"}), GED_OK);
    EXPECT_TRUE(lookup("c1")->d_flags & RT_DIR_REGION);
    // The region state is held both as a directory flag and as an attribute, and the two have to
    // change together.
    EXPECT_EQ(attr("c1", "region"), "R");
    EXPECT_EQ(run({"comb", "c1", "unregion"}), GED_OK);
    EXPECT_FALSE(lookup("c1")->d_flags & RT_DIR_REGION);
    EXPECT_EQ(attr("c1", "region"), "<none>");
    EXPECT_EQ(run({"comb", "region", "-C", "c1"}), GED_OK);
    EXPECT_EQ(attr("c1", "region"), "R");
    // Members first, then the flag.
    EXPECT_EQ(run({"comb", "-c", "c1", "u", "b"}), GED_OK);
    EXPECT_EQ(tree("c1"), "(a u b)");
    // One call with -c both appended b and cleared the flag.
    EXPECT_EQ(attr("c1", "region"), "<none>");
}

TEST_F(Comb, WrapMovesTheContentInside) {
    db_.comb("c1", {{"a"}, {"b", '-'}}, true);
    db_.attr("c1", "rgb", "1/2/3");
    db_.attr("c1", "shader", "plastic");
    EXPECT_EQ(run({"comb", "c1", "wrap"}), GED_OK);
    // c1 keeps its name, region flag and attributes but now refers only to c1.c, which takes over
    // the old tree as a plain combination.
    EXPECT_EQ(tree("c1"), "c1.c");
    EXPECT_EQ(tree("c1.c"), "(a - b)");
    EXPECT_TRUE(lookup("c1")->d_flags & RT_DIR_REGION);
    EXPECT_FALSE(lookup("c1.c")->d_flags & RT_DIR_REGION);
    EXPECT_EQ(attr("c1", "rgb"), "1/2/3");
    EXPECT_EQ(attr("c1", "shader"), "plastic");
    EXPECT_EQ(attr("c1.c", "rgb"), "<none>");
    EXPECT_EQ(attr("c1.c", "shader"), "<none>");
    EXPECT_EQ(attr("c1.c", "region"), "<none>");

    // The name c1.c is taken now, so a second wrap is refused and c1 stays as it was. Wrapping
    // c1.c itself works, because c1.c.c is still free.
    EXPECT_EQ(run({"comb", "c1", "wrap"}), GED_ERROR);
    EXPECT_EQ(result(), "ERROR: c1.c already exists in the database, cannot wrap c1");
    EXPECT_EQ(tree("c1"), "c1.c");
    EXPECT_EQ(run({"comb", "-w", "c1.c"}), GED_OK);
    EXPECT_EQ(tree("c1.c"), "c1.c.c");
}

// c1 refers to g1 and g2, but only g2 is written here. The tests that flatten c1 write g1
// themselves, with the content their case needs; c1 can be stored first because members are held
// by name.
class CombFlatten : public CombCmds {
  protected:
    void SetUp() override {
        CombCmds::SetUp();
        db_.comb("g2", {{"c"}});
        db_.comb("c1", {{"g1"}, {"g2"}});
    }
};

TEST_F(CombFlatten, UnionTreeBecomesSortedLeaves) {
    db_.comb("g1", {{"b"}, {"a"}});
    EXPECT_EQ(run({"comb", "c1", "flatten"}), GED_OK) << result();
    // Leaves come out sorted by name: g1 holds b before a, yet a leads. Nothing refers to g1 and
    // g2 any longer, so both are deleted.
    EXPECT_EQ(tree("c1"), "((a u b) u c)");
    EXPECT_FALSE(exists("g1"));
    EXPECT_FALSE(exists("g2"));
}

TEST_F(CombFlatten, KeepsCombinationsUsedElsewhere) {
    db_.comb("g1", {{"b"}, {"a"}});
    db_.comb("other", {{"g2"}});
    EXPECT_EQ(run({"comb", "-f", "c1"}), GED_OK) << result();
    EXPECT_EQ(tree("c1"), "((a u b) u c)");
    EXPECT_FALSE(exists("g1"));
    // Still a member of other, so deleting it would leave a dangling reference there.
    EXPECT_TRUE(exists("g2"));
}

TEST_F(CombFlatten, RefusesNonUnionTrees) {
    // The subtraction sits inside g1, one level below c1, so the check has to cover the whole tree
    // before anything is changed.
    db_.comb("g1", {{"b"}, {"a", '-'}});
    EXPECT_EQ(run({"comb", "c1", "flatten"}), GED_ERROR);
    EXPECT_EQ(result(), "ERROR: c1 tree contains non-union booleans");
    EXPECT_EQ(tree("c1"), "(g1 u g2)");
    EXPECT_TRUE(exists("g1"));
    EXPECT_TRUE(exists("g2"));
}

TEST_F(CombFlatten, NothingToFlatten) {
    db_.comb("flat", {{"b"}, {"a"}});
    EXPECT_EQ(run({"comb", "flat", "flatten"}), GED_OK);
    // Both members are primitives already, so the tree stays as it is and is not even sorted.
    EXPECT_EQ(tree("flat"), "(b u a)");
}

TEST_F(Comb, LiftMovesTheRegionFlagUp) {
    // r1 is used by top alone and can simply lose its flag. r2 is reached through g but also used
    // by other, so its content has to be split off into r2.c.
    db_.comb("r1", {{"a"}}, true);
    db_.comb("r2", {{"b"}}, true);
    db_.comb("g", {{"r2"}});
    db_.comb("top", {{"r1"}, {"g"}});
    db_.comb("other", {{"r2"}});
    EXPECT_EQ(run({"comb", "top", "lift"}), GED_OK) << result();
    EXPECT_TRUE(lookup("top")->d_flags & RT_DIR_REGION);
    EXPECT_FALSE(lookup("r1")->d_flags & RT_DIR_REGION);
    // r2 is also used by other: it keeps its flag there, and the tree of top now reaches its
    // content through the plain copy.
    EXPECT_TRUE(lookup("r2")->d_flags & RT_DIR_REGION);
    EXPECT_EQ(tree("r2"), "r2.c");
    EXPECT_EQ(tree("g"), "r2.c");
    // Still refers to the region r2 and so sees no change.
    EXPECT_EQ(tree("other"), "r2");
    EXPECT_FALSE(lookup("r2.c")->d_flags & RT_DIR_REGION);
}

TEST_F(Comb, LiftRefusesSharedCombinationsHoldingRegions) {
    db_.comb("r2", {{"b"}}, true);
    db_.comb("g", {{"r2"}});
    db_.comb("top", {{"g"}});
    // Here the shared object is g, not the region itself. Redirecting g to a plain copy of r2
    // would take the region away from other too, so the lift is refused.
    db_.comb("other", {{"g"}});
    EXPECT_EQ(run({"comb", "-l", "top"}), GED_ERROR);
    EXPECT_EQ(result(),
              "Comb region lift failed - the following combs in the tree contain regions and are "
              "also used outside the tree of top:\n\ng, containing region r2\n"
              "\nThe above combs must be reworked before region lifting the tree of top can "
              "succeed.\n");
    EXPECT_FALSE(lookup("top")->d_flags & RT_DIR_REGION);
    EXPECT_TRUE(lookup("r2")->d_flags & RT_DIR_REGION);
}

TEST_F(Comb, LiftWithoutRegionsBelow) {
    db_.comb("top", {{"a"}});
    EXPECT_EQ(run({"comb", "top", "lift"}), GED_OK);
    EXPECT_TRUE(lookup("top")->d_flags & RT_DIR_REGION);
    // Lifting a combination that is already a region is no error.
    EXPECT_EQ(run({"comb", "top", "lift"}), GED_OK);
}

TEST_F(Comb, RmRemovesMembersAndTheirDrawnPaths) {
    // a occurs twice, as a union and as a subtraction, and a single rm a removes both.
    db_.comb("c1", {{"a"}, {"b"}, {"a", '-'}, {"c"}});
    draw("c1/a");
    draw("c1/c");
    // The unknown name makes the call return GED_ERROR, but a and b are removed all the same.
    EXPECT_EQ(run({"comb", "c1", "rm", "a", "b", "nope"}), GED_ERROR);
    EXPECT_EQ(result(), "deleted c1/a\ndeleted c1/b\nERROR: Failure deleting c1/nope\n");
    EXPECT_EQ(tree("c1"), "c");
    EXPECT_EQ(drawn(), std::vector<std::string>{"c1/c"});
    EXPECT_EQ(lookup("a")->d_nref, 0);
    EXPECT_EQ(run({"comb", "rm", "-C", "c1", "c"}), GED_OK);
    EXPECT_EQ(result(), "deleted c1/c\n");
    // An empty string means that c1 still exists without members; a deleted one would read
    // "<missing>".
    EXPECT_EQ(tree("c1"), "");
}

TEST_F(Comb, RmNeedsADrawable) {
    db_.comb("c1", {{"a"}});
    ged_drawable *keep = gedp()->i->ged_gdp;
    gedp()->i->ged_gdp = nullptr;
    EXPECT_EQ(run({"comb", "c1", "rm", "a"}), GED_ERROR);
    // Put back before the checks, since TearDown walks the display list through this context.
    gedp()->i->ged_gdp = keep;
    EXPECT_EQ(result(), "A drawable does not exist.");
    EXPECT_EQ(tree("c1"), "a");
}

TEST_F(Comb, DecimateLeavesCombinationsAlone) {
    // A closed tetrahedron: decimation keeps it a valid solid or leaves it unwritten.
    const fastf_t v[] = {0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10};
    // Three indexes make a face, four faces in all, each running counterclockwise seen from
    // outside to match RT_BOT_CCW.
    const int f[] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    ASSERT_EQ(mk_bot(db_.wdbp(), "tet", RT_BOT_SOLID, RT_BOT_CCW, 0, 4, 4, v, f, nullptr, nullptr), 0);
    db_.comb("c1", {{"tet"}, {"a"}});
    // Has to exist before the command runs, because the name of the decimated mesh is looked for
    // in the log and not in the result.
    LogCapture log;
    EXPECT_EQ(run({"comb", "c1", "decimate"}), GED_OK) << result();
    EXPECT_TRUE(log.has("tet")) << log.text();
    EXPECT_TRUE(exists("tet"));
    EXPECT_EQ(tree("c1"), "(tet u a)");
    EXPECT_EQ(run({"comb", "-d", "c1"}), GED_OK);
}

}  // namespace
}  // namespace comb_cmds_test

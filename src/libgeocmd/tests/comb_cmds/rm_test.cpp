// rm: member arcs by path and instance, objects by name with the reference guards, -r, -f, -n
// and patterns.

#include "comb_cmds_fixture.h"

namespace comb_cmds_test {
namespace {

using Rm = CombCmds;

TEST_F(Rm, AmbiguousArcNeedsAnInstance) {
    db_.comb("g", {{"a"}, {"b"}, {"a", '-'}});
    // g is (a u b) - a, so g/a matches two arcs and the command will not pick one. Instances are
    // numbered from 1 among the arcs with the same name, in tree order, which makes the subtracted
    // a number 2.
    EXPECT_EQ(run({"rm", "g/a"}), GED_ERROR);
    EXPECT_EQ(result(), "rm: 'g/a' is ambiguous: 2 instances match; use g/a@N\n");
    EXPECT_EQ(run({"rm", "g/a@3"}), GED_ERROR);
    EXPECT_EQ(result(), "rm: 'g/a@3' does not exist; 2 instances match\n");
    // With -f an instance that does not exist counts as success, with no text and no change to the
    // tree.
    EXPECT_EQ(run({"rm", "-f", "g/a@3"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run({"rm", "-n", "g/a@2"}), GED_OK);
    EXPECT_EQ(result(), "g/a@2\n");
    EXPECT_EQ(tree("g"), "((a u b) - a)");
    EXPECT_EQ(run({"rm", "g/a@2"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(tree("g"), "(a u b)");
    // After a@2 is gone a single a arc is left, so the path needs no instance any more. A leading
    // slash is accepted.
    EXPECT_EQ(run({"rm", "/g/a"}), GED_OK);
    EXPECT_EQ(tree("g"), "b");
    // Removing arcs leaves the object itself in the database, even when its last arc in g has
    // gone.
    EXPECT_TRUE(exists("a"));
}

TEST_F(Rm, DeepPathsAndTheirErrors) {
    db_.comb("inner", {{"a"}, {"b"}});
    db_.comb("top", {{"inner"}, {"c"}});
    draw("top/inner/a");
    draw("top/c");
    // The arc is removed from inner, the parent of the last component, so every use of inner
    // changes and not only the one below top. The drawn path through that arc is erased and top/c
    // stays.
    EXPECT_EQ(run({"rm", "top/inner/a"}), GED_OK) << result();
    EXPECT_EQ(tree("inner"), "b");
    EXPECT_EQ(drawn(), std::vector<std::string>{"top/c"});
    struct Case {
        const char *op;
        const char *text;
    } cases[] = {
        {"top/nope/a", "rm: 'nope' is not a member of 'top'\n"},
        {"nope/a", "rm: 'nope': no such object\n"},
        {"top@1/c", "rm: invalid root path component 'top@1'\n"},
        {"top/inner@0/b", "rm: invalid instance specifier 'inner@0' (use @N with N >= 1)\n"},
        {"top/inner@2/b", "rm: 'top/inner@2' does not exist; 1 instances match\n"},
        {"top/c/x", "rm: 'top/c' is not a combination\n"},
        {"top/d", "rm: 'd' is not a member of 'top'\n"},
        {"top/c@99999999999999999999", "rm: invalid instance specifier 'c@99999999999999999999' (use @N with N >= 1)\n"},
    };
    // Each refusal names the component where the walk down the path stopped. The root cannot carry
    // an instance number, instance 0 is invalid because counting starts at 1, and a number with
    // too many digits is reported as an invalid specifier, not as a missing instance.
    for (const Case &c : cases) {
        EXPECT_EQ(run({"rm", c.op}), GED_ERROR) << c.op;
        EXPECT_EQ(result(), c.text);
    }
    // None of the refused paths changed the tree of top.
    EXPECT_EQ(tree("top"), "(inner u c)");
}

TEST_F(Rm, CombinationFollowedByBareNames) {
    db_.comb("g", {{"a"}});
    // The words could mean "remove a from g" or "delete both objects", so the whole request is
    // refused before anything is deleted. With -f they are taken as two objects, and both go.
    EXPECT_EQ(run({"rm", "g", "a"}), GED_ERROR);
    EXPECT_EQ(result(),
              "rm: ambiguous request: 'g' is a combination followed by bare object names.\n"
              "rm: no objects were deleted.\n"
              "rm: to remove members from the combination, use: comb g rm a\n"
              "rm: or use explicit paths such as: rm g/a\n"
              "rm: to force object deletion for this command, use: rm -f g a\n");
    EXPECT_TRUE(exists("g"));
    EXPECT_EQ(run({"rm", "-f", "g", "a"}), GED_OK);
    EXPECT_FALSE(exists("g"));
    EXPECT_FALSE(exists("a"));
}

// Two guards are told apart here: x is protected because g refers to it, and g because it has
// members of its own. An object with neither, such as d, needs no option.
TEST_F(Rm, ReferenceGuards) {
    db_.comb("g", {{"x"}});
    db_.box("x");
    db_.comb("empty", {{"a"}});
    EXPECT_EQ(run({"rm", "x"}), GED_ERROR);
    EXPECT_EQ(result(), "rm: 'x' is referenced by other objects (use -f to force)\n");
    EXPECT_EQ(run({"rm", "g"}), GED_ERROR);
    EXPECT_EQ(result(), "rm: 'g' has child references (use -r or -f)\n");
    EXPECT_EQ(run({"rm", "nope"}), GED_ERROR);
    EXPECT_EQ(result(), "rm: 'nope': no such object\n");
    EXPECT_EQ(run({"rm", "-n", "d"}), GED_OK);
    EXPECT_EQ(result(), "d\n");
    EXPECT_TRUE(exists("d"));
    EXPECT_EQ(run({"rm", "-f", "x"}), GED_OK);
    EXPECT_FALSE(exists("x"));
    // Forcing the deletion does not tidy up the parents: g still names x, now as a dangling
    // reference.
    EXPECT_EQ(tree("g"), "x");
    EXPECT_EQ(run({"rm", "_GLOBAL"}), GED_ERROR);
    EXPECT_EQ(result(), "rm: refusing to delete _GLOBAL (use -f to override)\n");
    EXPECT_EQ(run({"rm", "-f", "_GLOBAL"}), GED_OK);
    EXPECT_FALSE(exists("_GLOBAL"));
}

TEST_F(Rm, RecursiveKeepsSharedDescendants) {
    db_.comb("inner", {{"a"}, {"b"}});
    db_.comb("top", {{"inner"}, {"c"}});
    db_.comb("other", {{"c"}});
    // c also belongs to other, which is outside the tree below top, so plain -r refuses the whole
    // request and even the unshared a and b stay.
    EXPECT_EQ(run({"rm", "-r", "top"}), GED_ERROR);
    EXPECT_EQ(result(),
              "rm: 'top' cannot be recursively deleted because 'c' is referenced outside the "
              "subtree (use -f to force the top object)\n");
    EXPECT_TRUE(exists("top"));
    // inner is itself a member of top, which lies outside the tree being deleted. The dry run
    // applies the same guard and returns the error instead of a listing.
    EXPECT_EQ(run({"rm", "-r", "-n", "inner"}), GED_ERROR);
    // Adding -f deletes top with the descendants that nothing else uses. The shared c is still
    // kept, so other stays intact.
    EXPECT_EQ(run({"rm", "-rf", "top"}), GED_OK) << result();
    for (const char *gone : {"top", "inner", "a", "b"}) EXPECT_FALSE(exists(gone)) << gone;
    EXPECT_TRUE(exists("c"));
    EXPECT_EQ(tree("other"), "c");
}

TEST_F(Rm, RecursiveDryRunListsParentsFirst) {
    db_.comb("inner", {{"a"}, {"b"}});
    db_.comb("top", {{"inner"}, {"c"}});
    EXPECT_EQ(run({"rm", "--recursive", "--dry-run", "top"}), GED_OK);
    // Each parent is printed before its members, and inner is finished before its sibling c is
    // reached. With no reference from outside the tree, all five names are listed, and the real
    // run below deletes the same five.
    EXPECT_EQ(result(), "top\ninner\na\nb\nc\n");
    EXPECT_TRUE(exists("top"));
    EXPECT_EQ(run({"rm", "-R", "top"}), GED_OK);
    for (const char *gone : {"top", "inner", "a", "b", "c"}) EXPECT_FALSE(exists(gone)) << gone;
}

TEST_F(Rm, PatternsHelpAndUsage) {
    // A pattern that matches nothing succeeds silently, whereas a plain name that does not exist
    // is an error.
    EXPECT_EQ(run({"rm", "zz*"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run({"rm", "[ab]"}), GED_OK) << result();
    EXPECT_FALSE(exists("a"));
    EXPECT_FALSE(exists("b"));
    EXPECT_TRUE(exists("c"));
    EXPECT_EQ(run({"rm"}), GED_HELP);
    // Searching backwards from position 0 can match only at the start, so this tests that the help
    // text begins with the usage line. The option table follows it.
    EXPECT_EQ(result().rfind("Usage: rm [-f | --force] [-r | --recursive] [-n | --dry-run] object|path ...", 0), 0u);
    EXPECT_NE(result().find("object|path ...\nOptions:\n"), std::string::npos) << result();
    EXPECT_NE(result().find("Force deletion"), std::string::npos);
    EXPECT_EQ(run({"rm", "-h"}), GED_HELP);
    // An option without an operand is a usage error and prints only the usage line. The full help
    // with status GED_HELP is kept for the bare command and -h.
    EXPECT_EQ(run({"rm", "-f"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: rm [-f | --force] [-r | --recursive] [-n | --dry-run] object|path ...");
    // A trailing slash makes a plain operand.
    EXPECT_EQ(run({"rm", "c/"}), GED_OK) << result();
    EXPECT_FALSE(exists("c"));
}

}  // namespace
}  // namespace comb_cmds_test

// constraint and arced.

#include <string>
#include <vector>

#include "../push/push_fixture.h"

namespace comb_cmds_test {
namespace {

// The help output contains this text word for word, so the tests for usage and for help both build
// on this constant.
const std::string kUsage =
    "Usage: constraint set constraint_name [expression]\n"
    "  or   constraint {get|show|eval} constraint_name1 [constraint_name2 ...]\n"
    "  or   constraint help [command]\n";

using Constraint = PushCmds;

TEST_F(Constraint, SetGetShowEval) {
    // A constraint is stored as an attribute of the object: the kind is the attribute's name, and
    // the remaining words, joined with spaces, are its value.
    EXPECT_EQ(run({"constraint", "set", "a", "coincident", "p1", "p2"}), GED_OK) << result();
    EXPECT_EQ(result(), "");
    EXPECT_EQ(attr("a", "coincident"), "p1 p2");
    EXPECT_EQ(run({"constraint", "get", "a"}), GED_OK);
    // get prints each attribute on one line with the object's name in front, while show prints the
    // name once and indents the attributes below it.
    EXPECT_EQ(result(), "a coincident p1 p2\n");
    EXPECT_EQ(run({"constraint", "eval", "a"}), GED_OK);
    EXPECT_EQ(result(), "Evaluating a constraint: coincident p1 p2\n<<constraint eval here>>\n");
    EXPECT_EQ(run({"constraint", "set", "a", "fixed"}), GED_OK);
    EXPECT_EQ(attr("a", "fixed"), "");
    // An unknown name makes the whole command fail, but what was printed for the names before it
    // stays in the result.
    EXPECT_EQ(run({"constraint", "show", "a", "nosuch"}), GED_ERROR);
    EXPECT_EQ(result(), "a:\n\tcoincident = p1 p2\n\tfixed = \nnosuch:\n\tUnable to find nosuch in "
                        "the database.\n");
    // An object without attributes prints nothing.
    EXPECT_EQ(run({"constraint", "get", "b"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run({"constraint", "get", "b", "nosuch"}), GED_ERROR);
    EXPECT_EQ(result(), "Unable to find nosuch in the database.\n");
    EXPECT_EQ(run({"constraint", "eval", "nosuch"}), GED_ERROR);
    EXPECT_EQ(result(), "Unable to find nosuch in the database.\n");
}

TEST_F(Constraint, UsageHelpAndRefusals) {
    EXPECT_EQ(run({"constraint"}), GED_HELP);
    EXPECT_EQ(result(), kUsage);
    EXPECT_EQ(run({"constraint", "get"}), GED_HELP);
    EXPECT_EQ(result(), kUsage);
    // The subcommand is matched without regard to case, and words after help are ignored.
    for (const char *help : {"help", "HELP"}) {
        EXPECT_EQ(run({"constraint", help, "extra"}), GED_OK);
        const std::string r = result();
        // Only the start, a few joints between sections and the last line are compared, so the
        // text between them can be reworded without breaking the test.
        EXPECT_EQ(r.rfind("Help for the constraint command\n\n" + kUsage + "\nThis command lets", 0),
                  0u);
        EXPECT_NE(r.find("\nConstraint Expressions:\n\tcoincident {{point point}|{point edge}|{edge "
                         "edge}}\n\t\tspecified entities stay connected\n"),
                  std::string::npos);
        EXPECT_NE(r.find("\nEntity Functions:\n\tbisect(curve) => point\n"), std::string::npos);
        EXPECT_NE(r.find("\tvdistance(entity, entity) => value\n\nExamples:\n"), std::string::npos);
        const std::string last = "\tconstraint eval c3 p4\n";
        EXPECT_EQ(r.substr(r.size() - last.size()), last);
    }
    // An object and no kind: the usage, nothing stored.
    EXPECT_EQ(run({"constraint", "set", "a"}), GED_ERROR);
    EXPECT_EQ(result(), kUsage);
    EXPECT_EQ(run({"constraint", "set", "nosuch", "fixed"}), GED_ERROR);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run({"constraint", "bogus", "a"}), GED_ERROR);
    EXPECT_EQ(result(), kUsage);
    // As with a shader, reading still works on a read-only database and only set is refused.
    dbip()->dbi_read_only = 1;
    EXPECT_EQ(run({"constraint", "set", "a", "fixed", "x"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    EXPECT_EQ(run({"constraint", "get", "a"}), GED_OK);
    dbip()->dbi_read_only = 0;
    EXPECT_EQ(attr("a", "fixed"), "<none>");
}

TEST(OlderFormat, AttributesAndBinaryObjectsNeedTheCurrentFormat) {
    TempFolder folder;
    // The 4 asks for the older database format, which stores no attributes. db_create makes the
    // file in a folder of this test's own, so no fixture is needed.
    struct db_i *dbip = db_create(folder.file("old.g").c_str(), 4);
    ASSERT_NE(dbip, nullptr);
    {
        // The inner block ends the context before db_close runs, so the context does not outlive
        // the database it uses.
        Context ctx(dbip);
        // The database has no object a, yet the message is about the format, so the format is
        // checked before the name is looked up.
        EXPECT_EQ(geocmd_test::run(ctx.get(), {"constraint", "get", "a"}), GED_ERROR);
        EXPECT_EQ(ctx.result(),
                  "Attributes are not available for this database format.\nPlease upgrade your "
                  "database format using \"tarnwick\" to enable attributes.");
        EXPECT_EQ(geocmd_test::run(ctx.get(), {"bo", "-o", "f", "a"}), GED_ERROR);
        EXPECT_EQ(ctx.result(),
                  "This is an older database version.\nIt does not support binary objects.Use "
                  "\"tarnwick\" to upgrade this database to the current version.\n");
    }
    db_close(dbip);
}

// The combination g holds a twice, with b and its shift between them. The repeated member shows
// which arc a path such as g/a selects, and b supplies a matrix that can be removed.
class Arced : public PushCmds {
  protected:
    void SetUp() override {
        PushCmds::SetUp();
        db_.comb("g", {{"a"}, {"b", 'u', shift_}, {"a"}});
    }
    // Splits the matrix text at single spaces and passes each number as its own word. Two spaces
    // in a row would produce an empty word.
    int rarc(const char *path, const std::string &m) {
        std::vector<std::string> elems;
        for (size_t at = 0; at < m.size();) {
            size_t end = m.find(' ', at);
            if (end == std::string::npos) end = m.size();
            elems.push_back(m.substr(at, end - at));
            at = end + 1;
        }
        std::vector<const char *> words = {"arced", path, "matrix", "rarc"};
        // The pointers are taken only after elems is complete. Adding to the vector can move its
        // strings, which would leave earlier pointers dangling.
        for (const std::string &e : elems) words.push_back(e.c_str());
        return run(words);
    }
};

TEST_F(Arced, ReplacesTheFirstArcMatrix) {
    EXPECT_EQ(rarc("g/a", kShiftText), GED_OK) << result();
    EXPECT_EQ(result(), "");
    EXPECT_EQ(arc_mat("g", 0), kShiftText);
    // Both a arcs match g/a, and only the first is changed, so the one at index 2 still has no
    // matrix.
    EXPECT_EQ(arc_mat("g", 2), "none");
    // The identity leaves the arc without a matrix.
    EXPECT_EQ(rarc("g/b", kIdnText), GED_OK) << result();
    // This arc started with the shift, so "none" shows that the old matrix was removed and not
    // just left out of the listing.
    EXPECT_EQ(arc_mat("g", 1), "none");
}

TEST_F(Arced, Refusals) {
    db_.comb("empty", {});
    // A path needs a slash and a name on each side of it. Plain g has no slash, while "/g" and
    // "empty/" have one but only a single name, which gives the other message.
    EXPECT_EQ(rarc("g", kIdnText), GED_ERROR);
    EXPECT_EQ(result(), "arced: bad path specification 'g'");
    EXPECT_EQ(rarc("/g", kIdnText), GED_ERROR);
    EXPECT_EQ(result(), "arced: path spec has insufficient elements\n");
    EXPECT_EQ(rarc("empty/", kIdnText), GED_ERROR);
    EXPECT_EQ(result(), "arced: path spec has insufficient elements\n");
    // The path is well formed, but g has no member zz. This gives the same message as an animation
    // command that is cut short.
    EXPECT_EQ(rarc("g/zz", kIdnText), GED_ERROR);
    EXPECT_EQ(result(), "arced: unable to parse command");
    EXPECT_EQ(run({"arced", "g/a", "matrix"}), GED_ERROR);
    EXPECT_EQ(result(), "arced: unable to parse command");
    EXPECT_EQ(run({"arced"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: arced a/b anim_cmd ...");
    // With no animation command at all the usage is shown, as for the bare command, but the status
    // is an error.
    EXPECT_EQ(run({"arced", "g/a"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: arced a/b anim_cmd ...");
    dbip()->dbi_read_only = 1;
    EXPECT_EQ(rarc("g/a", kShiftText), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    dbip()->dbi_read_only = 0;
    // None of the refused calls may have put a matrix on the first arc.
    EXPECT_EQ(arc_mat("g", 0), "none");
}

}  // namespace
}  // namespace comb_cmds_test

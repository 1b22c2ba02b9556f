// cp (copy), copyeval and copymat.

#include <string>
#include <vector>

#include <tracer/db.h>
#include <zn/vmath.h>
#include <zu/external.h>

#include "../push/push_fixture.h"

namespace comb_cmds_test {
namespace {

// The stored bytes of an object, without its name (which differs between a copy and its source).
std::vector<uint8_t> body(struct db_i *dbip, struct directory *dp) {
    // A null entry or a failed read gives an empty vector. Otherwise the bytes are copied out
    // before the external buffer is freed, so the caller owns what it gets.
    struct zu_external ext;
    if (!dp || db_get_external(&ext, dp, dbip) < 0) return {};
    std::vector<uint8_t> out(ext.ext_buf, ext.ext_buf + ext.ext_nbytes);
    zu_free_external(&ext);
    return out;
}

// Gives each test two combinations over boxes a, b and c: g is a u b with the shift on a and none
// on b, and h is (a u c) - a with the shift on both arcs to a.
class Copy : public PushCmds {
  protected:
    void SetUp() override {
        PushCmds::SetUp();
        db_.comb("g", {{"a", 'u', shift_}, {"b"}});
        // The member a occurs twice, as leaves 0 and 2, so a test can tell a change to the first
        // matching arc from a change to both.
        db_.comb("h", {{"a", 'u', shift_}, {"c"}, {"a", '-', shift_}});
        db_.attr("g", "colour", "red");
    }
};

TEST_F(Copy, CopyKeepsBytesAttributesAndTree) {
    for (const char *name : {"copy", "cp"}) {
        // The second letter picks the target: copy writes q and cp writes r. Both names are as
        // long as g, which the byte comparison below relies on.
        const std::string to = name[1] == 'o' ? "q" : "r";
        EXPECT_EQ(run({name, "g", to.c_str()}), GED_OK) << name;
        EXPECT_EQ(result(), "");
        ASSERT_TRUE(exists(to));
        EXPECT_EQ(tree(to), "(a u b)");
        EXPECT_EQ(attr(to, "colour"), "red");
        EXPECT_EQ(arc_mat(to, 0), arc_mat("g", 0));
        EXPECT_EQ(lookup(to)->d_flags, lookup("g")->d_flags);
        EXPECT_EQ(lookup(to)->d_minor_type, lookup("g")->d_minor_type);
        // Names of one length: the stored bytes differ in the name alone.
        const std::vector<uint8_t> src = body(dbip(), lookup("g")), dst = body(dbip(), lookup(to));
        // Must stop the test on a mismatch, since the loop below indexes dst by the size of src.
        ASSERT_EQ(dst.size(), src.size());
        size_t differing = 0;
        for (size_t i = 0; i < src.size(); ++i) differing += src[i] != dst[i];
        // One differing byte is the name letter, g against q or r. It also rules out two empty
        // vectors from failed reads, which would count 0.
        EXPECT_EQ(differing, 1u);
    }
    EXPECT_EQ(run({"cp", "a", "a2"}), GED_OK);
    EXPECT_EQ(lookup("a2")->d_minor_type, lookup("a")->d_minor_type);
}

TEST_F(Copy, CopyRefusals) {
    // A missing source returns GED_OK and shows only in the message, so the flag alone cannot tell
    // this case from a real copy.
    EXPECT_EQ(run({"copy", "nosuch", "x"}), GED_OK);
    EXPECT_EQ(result(), "Unable to find nosuch in the database.");
    EXPECT_FALSE(exists("x"));
    EXPECT_EQ(run({"copy", "a", "b"}), GED_ERROR);
    EXPECT_EQ(result(), "b already exists.");
    // Makes the z that the next, identical call runs into.
    EXPECT_EQ(run({"copy", "a", "z"}), GED_OK);
    EXPECT_EQ(run({"copy", "a", "z"}), GED_ERROR);
    EXPECT_EQ(result(), "z already exists.");
    // A bare command name asks for help, while a wrong number of words is an error. The usage text
    // carries the name the command was called by, cp or copy.
    EXPECT_EQ(run({"copy"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: copy from to");
    EXPECT_EQ(run({"cp", "a"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: cp from to");
    EXPECT_EQ(run({"copymat", "a", "b", "c"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: copymat a/b c/d");
}

TEST_F(Copy, CopyRefusesReadOnly) {
    // The flag is set on the open database record, so no second file is needed. The argument pairs
    // are otherwise valid, which leaves the flag as the reason for the refusal.
    dbip()->dbi_read_only = 1;
    EXPECT_EQ(run({"copy", "a", "z"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    EXPECT_EQ(run({"copymat", "g/a", "h/a"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    dbip()->dbi_read_only = 0;
    EXPECT_FALSE(exists("z"));
}

TEST_F(Copy, CopymatPutsTheArcMatrixOnTheFirstArcOnly) {
    // b comes first so that the first arc to a is leaf 1, not leaf 0: the command has to match by
    // member name, not take the first arc of the combination.
    db_.comb("k", {{"b"}, {"a"}, {"a"}});
    EXPECT_EQ(run({"copymat", "g/a", "k/a"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(arc_mat("k", 0), "none");
    // The fourth of the sixteen values is 10, the x translation that g holds on its arc to a.
    EXPECT_EQ(arc_mat("k", 1), "1 0 0 10 0 1 0 0 0 0 1 0 0 0 0 1");
    EXPECT_EQ(arc_mat("k", 2), "none");
    // An arc without a matrix clears the destination's first arc only.
    EXPECT_EQ(run({"copymat", "g/b", "h/a"}), GED_OK);
    // SetUp put the shift on this arc, so "none" means the matrix was removed and not merely left
    // unset. Leaf 2 keeps its shift, and the tree keeps its shape.
    EXPECT_EQ(arc_mat("h", 0), "none");
    EXPECT_EQ(arc_mat("h", 2), "1 0 0 10 0 1 0 0 0 0 1 0 0 0 0 1");
    EXPECT_EQ(tree("h"), "((a u c) - a)");
}

TEST_F(Copy, CopymatRefusals) {
    struct Case {
        std::vector<const char *> words;
        int flags;
        std::string result;
    };
    // An arc is exactly two names around one slash, so a/b/c, /g/a and ha are each rejected by
    // form. The later rows have good form but name a member that is absent, a parent that is a
    // primitive, or a parent that does not exist; that last one gives an error with an empty
    // result.
    const std::vector<Case> cases = {
        {{"copymat", "a/b/c", "d/e"}, GED_ERROR, "copymat: bad arc: 'a/b/c'\n"},
        {{"copymat", "/g/a", "h/a"}, GED_ERROR, "copymat: bad arc: '/g/a'\n"},
        {{"copymat", "g/a", "ha"}, GED_ERROR, "copymat: bad arc: 'ha'\n"},
        {{"copymat", "g/c", "h/a"}, GED_ERROR, "copymat: cannot follow path for arc: 'g/c'\n"},
        {{"copymat", "g/a", "a/b"}, GED_ERROR, "copymat: Object 'a' is not a combination\n"},
        {{"copymat", "g/a", "nosuch/b"}, GED_ERROR, ""},
        {{"copymat", "g/a", "h/d"}, GED_ERROR,
         "copymat: unable to find instance of 'd' in combination 'h'\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.words), c.flags) << c.words[1] << " " << c.words[2];
        EXPECT_EQ(result(), c.result) << c.words[1] << " " << c.words[2];
    }
    // After the refused calls the first arc of h still holds the matrix from SetUp.
    EXPECT_EQ(arc_mat("h", 0), "1 0 0 10 0 1 0 0 0 0 1 0 0 0 0 1");
    EXPECT_EQ(run({"copymat"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: copymat a/b c/d");
}

TEST_F(Copy, CopyevalAppliesThePathMatrices) {
    // The shift on g's arc is worked into the new primitive itself. The source a must keep its
    // unit bounds, which is checked next.
    EXPECT_EQ(run({"copyeval", "g/a", "a2"}), GED_OK) << result();
    EXPECT_EQ(result(), "");
    EXPECT_EQ(bounds("a2"), kShifted);
    EXPECT_EQ(bounds("a"), kUnit);
    EXPECT_EQ(lookup("a2")->d_flags, lookup("a")->d_flags);
    // Identity arcs give an equal primitive; leading and doubled slashes are skipped.
    EXPECT_EQ(run({"copyeval", "//g//b", "b2"}), GED_OK) << result();
    EXPECT_EQ(bounds("b2"), kUnit);
    db_.comb("outer", {{"g", 'u', shift2_}});
    // The matrices along the path are combined: g's arc moves a by 10 in x and outer's arc adds 20
    // in y, which gives a box from 10 20 0 to 11 21 1.
    EXPECT_EQ(run({"copyeval", "outer/g/a", "a3"}), GED_OK) << result();
    EXPECT_EQ(bounds("a3"), "10 20 0 11 21 1");
    // A plain name is copied through its internal form unchanged, combinations included.
    EXPECT_EQ(run({"copyeval", "g", "g2"}), GED_OK) << result();
    EXPECT_EQ(tree("g2"), "(a u b)");
    EXPECT_EQ(arc_mat("g2", 0), kShiftText);
    EXPECT_EQ(attr("g2", "colour"), "red");
}

// A stored NOT node once ended the process in the path walk.
TEST_F(Copy, CopyevalWalksThroughNotNodes) {
    // The matrix goes on the leaf below the NOT. Shifted bounds therefore show that the walk
    // passed the unary node and also picked up the matrix under it.
    union tree *l = leaf("b");
    // The leaf gets a matrix of its own, separate from the fixture's shift_.
    l->tr_l.tl_mat = zn_mat_dup(shift_);
    db_.comb_tree("n", node(OP_SUBTRACT, leaf("c"), node(OP_NOT, l, nullptr)));
    EXPECT_EQ(run({"copyeval", "n/b", "b2"}), GED_OK) << result();
    EXPECT_EQ(bounds("b2"), kShifted);
}

TEST_F(Copy, CopyevalRefusals) {
    struct Case {
        std::vector<const char *> words;
        int flags;
        std::string result;
    };
    // Names are looked up before the path is followed. Unknown ones (nosuch, and outer, which only
    // another test creates) give GED_OK with a message, while b exists but is not under h, so h/b
    // is an error. h/g ends in a combination, and "/" holds no name at all, so it gets the usage
    // text.
    const std::vector<Case> cases = {
        {{"copyeval", "g/a", "b"}, GED_ERROR, "b already exists."},
        {{"copyeval", "g/nosuch", "x"}, GED_OK, "Unable to find nosuch in the database."},
        {{"copyeval", "outer/g", "x"}, GED_OK, "Unable to find outer in the database."},
        {{"copyeval", "h/g", "x"}, GED_ERROR, "final component on path must be a primitive!\n"},
        {{"copyeval", "h/b", "x"}, GED_ERROR, "PATH:  /h/b  NOT FOUND\n"},
        {{"copyeval", "g/c", "x"}, GED_ERROR, "PATH:  /g/c  NOT FOUND\n"},
        {{"copyeval", "/", "x"}, GED_ERROR, "Usage: copyeval path_to_old_prim new_prim"},
        {{"copyeval", "a"}, GED_ERROR, "Usage: copyeval path_to_old_prim new_prim"},
        {{"copyeval"}, GED_HELP, "Usage: copyeval path_to_old_prim new_prim"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.words), c.flags) << c.result;
        EXPECT_EQ(result(), c.result);
    }
    EXPECT_FALSE(exists("x"));
    dbip()->dbi_read_only = 1;
    // The same source path succeeds in another test, so here the read-only flag is what stops it.
    EXPECT_EQ(run({"copyeval", "g/a", "x"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    dbip()->dbi_read_only = 0;
}

}  // namespace
}  // namespace comb_cmds_test

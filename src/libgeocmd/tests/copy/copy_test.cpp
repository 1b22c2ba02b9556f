// cp (copy) and copymat.

#include <string>
#include <vector>

#include <tracer/db.h>
#include <zn/vmath.h>
#include <zu/external.h>

#include "../comb_cmds/comb_cmds_fixture.h"

namespace comb_cmds_test {
namespace {

// The stored bytes of an object, without its name (which differs between a copy and its source).
std::vector<uint8_t> body(struct db_i *dbip, struct directory *dp) {
    struct zu_external ext;
    if (!dp || db_get_external(&ext, dp, dbip) < 0) return {};
    std::vector<uint8_t> out(ext.ext_buf, ext.ext_buf + ext.ext_nbytes);
    zu_free_external(&ext);
    return out;
}

// The database leaves of a tree, left operand first.
void leaves(union tree *tp, std::vector<union tree *> &out) {
    if (!tp) return;
    if (tp->tr_op == OP_DB_LEAF) {
        out.push_back(tp);
        return;
    }
    if (tp->tr_op == OP_NOT) {
        leaves(tp->tr_b.tb_left, out);
        return;
    }
    leaves(tp->tr_b.tb_left, out);
    leaves(tp->tr_b.tb_right, out);
}

class Copy : public CombCmds {
  protected:
    void SetUp() override {
        CombCmds::SetUp();
        MAT_IDN(shift_);
        MAT_DELTAS(shift_, 10, 0, 0);
        db_.comb("g", {{"a", 'u', shift_}, {"b"}});
        db_.comb("h", {{"a", 'u', shift_}, {"c"}, {"a", '-', shift_}});
        db_.attr("g", "colour", "red");
    }
    // The matrix of the n-th arc (in tree order) of a combination; "none" without one.
    std::string arc_mat(const std::string &comb, size_t n) {
        std::string out = "<missing>";
        with_comb(comb, [&](struct rt_comb_internal &c) {
            std::vector<union tree *> all;
            leaves(c.tree, all);
            if (n >= all.size()) return;
            const union tree *tp = all[n];
            if (!tp->tr_l.tl_mat) {
                out = "none";
                return;
            }
            out.clear();
            for (int i = 0; i < 16; ++i)
                out += (i ? " " : "") + std::to_string((int)tp->tr_l.tl_mat[i]);
        });
        return out;
    }
    mat_t shift_;
};

TEST_F(Copy, CopyKeepsBytesAttributesAndTree) {
    for (const char *name : {"copy", "cp"}) {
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
        ASSERT_EQ(dst.size(), src.size());
        size_t differing = 0;
        for (size_t i = 0; i < src.size(); ++i) differing += src[i] != dst[i];
        EXPECT_EQ(differing, 1u);
    }
    EXPECT_EQ(run({"cp", "a", "a2"}), GED_OK);
    EXPECT_EQ(lookup("a2")->d_minor_type, lookup("a")->d_minor_type);
}

TEST_F(Copy, CopyRefusals) {
    EXPECT_EQ(run({"copy", "nosuch", "x"}), GED_OK);
    EXPECT_EQ(result(), "Unable to find nosuch in the database.");
    EXPECT_FALSE(exists("x"));
    EXPECT_EQ(run({"copy", "a", "b"}), GED_ERROR);
    EXPECT_EQ(result(), "b already exists.");
    EXPECT_EQ(run({"copy", "a", "z"}), GED_OK);
    EXPECT_EQ(run({"copy", "a", "z"}), GED_ERROR);
    EXPECT_EQ(result(), "z already exists.");
    EXPECT_EQ(run({"copy"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: copy from to");
    EXPECT_EQ(run({"cp", "a"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: cp from to");
    EXPECT_EQ(run({"copymat", "a", "b", "c"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: copymat a/b c/d");
}

TEST_F(Copy, CopyRefusesReadOnly) {
    dbip()->dbi_read_only = 1;
    EXPECT_EQ(run({"copy", "a", "z"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    EXPECT_EQ(run({"copymat", "g/a", "h/a"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    dbip()->dbi_read_only = 0;
    EXPECT_FALSE(exists("z"));
}

TEST_F(Copy, CopymatPutsTheArcMatrixOnTheFirstArcOnly) {
    db_.comb("k", {{"b"}, {"a"}, {"a"}});
    EXPECT_EQ(run({"copymat", "g/a", "k/a"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(arc_mat("k", 0), "none");
    EXPECT_EQ(arc_mat("k", 1), "1 0 0 10 0 1 0 0 0 0 1 0 0 0 0 1");
    EXPECT_EQ(arc_mat("k", 2), "none");
    // An arc without a matrix clears the destination's first arc only.
    EXPECT_EQ(run({"copymat", "g/b", "h/a"}), GED_OK);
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
    EXPECT_EQ(arc_mat("h", 0), "1 0 0 10 0 1 0 0 0 0 1 0 0 0 0 1");
    EXPECT_EQ(run({"copymat"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: copymat a/b c/d");
}

}  // namespace
}  // namespace comb_cmds_test

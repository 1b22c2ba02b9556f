// combmem: member matrices printed and replaced as parameters.

#include <cmath>

#include <zn/mat.h>

#include "combtext_fixture.h"

namespace comb_cmds_test {
namespace {

class CombMem : public CombText {
  protected:
    // The matrix of member i of a combination (identity when it has none).
    std::vector<double> member_matrix(const std::string &name, size_t i) const {
        // Identity is the starting value, so it is also the answer when i is past the last member
        // or the leaf carries no matrix.
        std::vector<double> out(zn_mat_identity, zn_mat_identity + 16);
        with_comb(name, [&](const rt_comb_internal &c) {
            std::vector<struct rt_tree_array> m(db_tree_nleaves(c.tree));
            // Flattening takes the tree apart, so it works on a duplicate and the combination
            // being read stays whole. Afterwards the leaves belong to the array and have to be
            // freed one by one.
            union tree *copy = db_dup_subtree(c.tree);
            if (copy) db_flatten_tree(m.data(), copy, OP_UNION, 1);
            if (i < m.size() && m[i].node->tr_l.tl_mat)
                out.assign(m[i].node->tr_l.tl_mat, m[i].node->tr_l.tl_mat + 16);
            for (auto &e : m) db_free_tree(e.node);
        });
        return out;
    }
};

void expect_matrix(const std::vector<double> &got, const std::vector<double> &want) {
    // The size is asserted first, so a short vector ends the check before the loop could read past
    // its end. The tolerance covers rounding from the sines and cosines.
    ASSERT_EQ(got.size(), 16u);
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(got[k], want[k], 1e-9) << "element " << k;
}

const std::vector<double> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST_F(CombMem, PrintsEveryForm) {
    EXPECT_EQ(run({"combmem", "c1"}), GED_OK);
    // A member without a matrix is printed with the fixed text 0.0 and 1.0, while one with a
    // matrix gets computed numbers with six decimals. The fourth number of b is its x translation
    // of 10.
    EXPECT_EQ(result(),
              "u {a} 0.0 0.0 0.0 0.0 0.0 0.0 1.0 1.0 1.0 1.0 0.0 0.0 0.0\n"
              "- {b} 0.000000 0.000000 0.000000 10.000000 0.000000 0.000000 1.000000 1.000000 "
              "1.000000 1.000000 0.0 0.0 0.0\n");
    EXPECT_EQ(run({"combmem", "-i", "5", "c1"}), GED_OK);
    // The other forms print fixed neutral numbers, three or seven per member. Even b, which has a
    // matrix, shows nothing of its translation here.
    EXPECT_EQ(result(), "u {a} 0.0 0.0 0.0\n- {b} 0.0 0.0 0.0\n");
    EXPECT_EQ(run({"combmem", "-i", "6", "c1"}), GED_OK);
    EXPECT_EQ(result(), "u {a} 1.0 1.0 1.0 1.0 0.0 0.0 0.0\n- {b} 1.0 1.0 1.0 1.0 0.0 0.0 0.0\n");
    EXPECT_EQ(run({"combmem", "-i", "4", "c1"}), GED_OK);
    EXPECT_EQ(result(), "u {a} 0.0 0.0 0.0 0.0 0.0 0.0 0.0\n- {b} 0.0 0.0 0.0 0.0 0.0 0.0 0.0\n");
}

TEST_F(CombMem, RotationsReadBackAsTheirAngles) {
    // Azimuth 30, elevation 20, twist 10, a translation and a uniform scale, stored and printed
    // (the stored translation is scaled with the matrix).
    ASSERT_EQ(run({"combmem", "c1", "u", "a", "30", "20", "10", "1", "2", "3", "2", "1", "1", "1",
                   "0", "0", "0"}),
              GED_OK);
    EXPECT_EQ(run({"combmem", "c1"}), GED_OK);
    // Only a is left, because the members given replace the whole list and are not merged into it.
    // The translation 1 2 3 with scale 2 reads back as 0.5 1 1.5.
    EXPECT_EQ(result(),
              "u {a} 30.000000 20.000000 10.000000 0.500000 1.000000 1.500000 2.000000 1.000000 "
              "1.000000 1.000000 0.0 0.0 0.0\n");
    // A zero scale gives the identity.
    ASSERT_EQ(run({"combmem", "c1", "u", "a", "30", "20", "10", "1", "2", "3", "0", "1", "1", "1",
                   "0", "0", "0"}),
              GED_OK);
    // The angles and the translation given along with the zero scale are dropped too.
    expect_matrix(member_matrix("c1", 0), kIdentity);
}

TEST_F(CombMem, RelativeFormsBuildOnTheMatrixAtTheSamePlace) {
    ASSERT_EQ(run({"combmem", "-r", "5", "c1", "u", "b", "1", "2", "3", "-", "b", "1", "2", "3"}),
              GED_OK);
    // The first member had another name: a plain translation; the second adds to (10, 0, 0).
    expect_matrix(member_matrix("c1", 0), {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1});
    // The second place already held b with x = 10, so the new translation is added to it: 10 + 1 =
    // 11. The old matrix counts only where the same name stands at the same place.
    expect_matrix(member_matrix("c1", 1), {1, 0, 0, 11, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1});
    EXPECT_EQ(tree("c1"), "(b - b)");
    // A rotation about the z axis through (1, 0, 0) by 90 degrees.
    ASSERT_EQ(run({"combmem", "-r", "4", "c2x", "u", "a", "1", "0", "0", "0", "0", "2", "90"}),
              GED_ERROR);
    db_.comb("c2", {{"a"}});
    ASSERT_EQ(run({"combmem", "-r", "4", "c2", "u", "a", "1", "0", "0", "0", "0", "2", "90"}), GED_OK);
    // A point (x, y) is moved to (x - 1, y), turned to (-y, x - 1) and moved back to (1 - y, x -
    // 1), which gives the translation column 1, -1, 0. The axis is given with length 2, and that
    // length does not affect the result.
    expect_matrix(member_matrix("c2", 0), {0, -1, 0, 1, 1, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 1});
    // Unreadable numbers give the identity transform, so the rotation stays; an unknown
    // operator becomes a union.
    ASSERT_EQ(run({"combmem", "-r", "5", "c2", "q", "a", "x", "0", "0"}), GED_OK);
    EXPECT_EQ(result(), "combmem_set: unrecognized relation q (assuming UNION)\n");
    expect_matrix(member_matrix("c2", 0), {0, -1, 0, 1, 1, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_EQ(tree("c2"), "a");
}

TEST_F(CombMem, LengthsAreInLocalUnits) {
    dbip()->dbi_local2base = 10.0;  // centimetres
    // One local unit is 10 base units here, so the given 1 is stored as 10 in the matrix.
    ASSERT_EQ(run({"combmem", "-r", "5", "c1", "u", "a", "1", "0", "0"}), GED_OK);
    EXPECT_EQ(tree("c1"), "a");
    expect_matrix(member_matrix("c1", 0), {1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_EQ(run({"combmem", "c1"}), GED_OK);
    EXPECT_NE(result().find(" 10.000000 "), std::string::npos) << result();
}

TEST_F(CombMem, RemovingTheTreeAndTheRefusals) {
    const std::string usage =
        "Usage: combmem [-i type] [-r type] comb [op1 name1 az1 el1 tw1 x1 y1 z1 sa1 sx1 sy1 sz1 "
        "...]";
    EXPECT_EQ(run({"combmem", "-i", "9", "c1"}), GED_ERROR);
    EXPECT_EQ(result(), usage);
    EXPECT_EQ(run({"combmem"}), GED_HELP);
    EXPECT_EQ(result(), usage);
    // 14 words for a member of form 0.
    EXPECT_EQ(run({"combmem", "-r", "0", "c1", "u", "a", "0", "0", "0", "0", "0", "0", "1", "1",
                   "1", "1", "0", "0"}),
              GED_ERROR);
    EXPECT_EQ(result(), usage);
    EXPECT_EQ(tree("c1"), "(a - b)");
    EXPECT_EQ(run({"combmem", "nosuch"}), GED_ERROR);
    EXPECT_EQ(result(), "combmem: Warning - nosuch not found in database.\n");
    EXPECT_EQ(run({"combmem", "a"}), GED_ERROR);
    EXPECT_EQ(result(), "combmem: Warning - a not a combination\n");
    dbip()->dbi_read_only = 1;
    // Only replacing members needs a writable database; the plain listing below works on the same
    // read-only one.
    EXPECT_EQ(run({"combmem", "-r", "0", "c1"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    EXPECT_EQ(run({"combmem", "c1"}), GED_OK);
    dbip()->dbi_read_only = 0;
    // With -r and no members after the name, the list is replaced by an empty one. The combination
    // itself remains and then prints as empty text with status GED_OK.
    EXPECT_EQ(run({"combmem", "-r", "0", "c1"}), GED_OK);
    EXPECT_EQ(tree("c1"), "");
    EXPECT_EQ(run({"combmem", "c1"}), GED_OK);
    EXPECT_EQ(result(), "");
}

}  // namespace
}  // namespace comb_cmds_test

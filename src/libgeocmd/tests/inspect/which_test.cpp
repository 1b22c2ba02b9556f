// which, whichid, whichair, whatid and which_shader.

#include "inspect_fixture.h"

namespace {

// Builds a small database of regions that share one box and checks the lookup commands against it
// by exact return code and result text. Regions r1 and r2 share ident 11, r10 has ident 3, and r2
// and r10 carry air codes 7 and 8; the expected strings rest on these numbers. Some tests add
// further regions or a comb before a run, so an expected listing depends on what was added before
// it.
class WhichTest : public InspectTest {
  protected:
    void SetUp() override {
        db_.box("box");
        region("r1", {{"box"}}, 11, 0);
        region("r2", {{"box"}}, 11, 7);
        region("r10", {{"box"}}, 3, 8);
        // g leaves out r1, so that a search from g finds only r2 for ident 11.
        db_.comb("g", {{"r2"}, {"r10"}});
    }
};

TEST_F(WhichTest, RegionsByIdentInNaturalOrder) {
    EXPECT_EQ(run({"which", "10-12"}), GED_OK);
    EXPECT_EQ(result(), "Region[s] with ident 11:\n   r1\n   r2\n");
    EXPECT_EQ(run({"whichid", "12-10"}), GED_OK);
    EXPECT_EQ(result(), "Region[s] with ident 11:\n   r1\n   r2\n");
    EXPECT_EQ(run({"which", "-V", "10:12"}), GED_OK);
    EXPECT_EQ(result(),
              "Region[s] with ident 10:\nRegion[s] with ident 11:\n   r1\n   r2\n"
              "Region[s] with ident 12:\n");
    // Groups come in ident order, not argument order: r10 with ident 3 stands before r1 and r2
    // although 11 was asked for first.
    EXPECT_EQ(run({"which", "-s", "11", "3"}), GED_OK);
    EXPECT_EQ(result(), " r10 r1 r2");
    region("r20", {{"box"}}, 3);
    EXPECT_EQ(run({"which", "3"}), GED_OK);
    EXPECT_EQ(result(), "Region[s] with ident 3:\n   r10\n   r20\n");
}

TEST_F(WhichTest, RootLimitsTheRegions) {
    EXPECT_EQ(run({"which", "--root", "g", "11"}), GED_OK);
    EXPECT_EQ(result(), "Region[s] with ident 11:\n   r2\n");
    EXPECT_EQ(run({"which", "--root", "nosuch", "11"}), GED_ERROR);
    EXPECT_EQ(result(), "Error: no object named nosuch in database.");
}

TEST_F(WhichTest, UnusedNumbersAsRuns) {
    // With r3 the used idents are 2, 3 and 11, so 1:5 leaves 1 alone and 4 and 5 as one run.
    region("r3", {{"box"}}, 2);
    EXPECT_EQ(run({"which", "-U", "1:5"}), GED_OK);
    EXPECT_EQ(result(), "Unused idents:\n   1\n   4-5\n");
    EXPECT_EQ(run({"which", "-U", "-s", "1:5"}), GED_OK);
    EXPECT_EQ(result(), "   1   4   5");
    EXPECT_EQ(run({"whichair", "-U", "7", "8"}), GED_OK);
    EXPECT_EQ(result(), "No unused air codes found\n");
    EXPECT_EQ(run({"whichair", "7-8"}), GED_OK);
    EXPECT_EQ(result(), "Region[s] with air code 7:\n   r2\nRegion[s] with air code 8:\n   r10\n");
    // A huge range costs nothing of its own.
    EXPECT_EQ(run({"which", "-U", "-2000000000:2000000000"}), GED_OK);
    // Read -2000000000-1 as from -2000000000 to 1; the gaps before 2, between 3 and 11 and after
    // 11 make the three runs.
    EXPECT_EQ(result(), "Unused idents:\n   -2000000000-1\n   4-10\n   12-2000000000\n");
}

TEST_F(WhichTest, ArgumentErrors) {
    EXPECT_EQ(run({"which"}), GED_HELP);
    EXPECT_EQ(result().rfind("Usage: which [options] region_id(s)", 0), 0u) << result();
    EXPECT_EQ(run({"whichair"}), GED_HELP);
    EXPECT_EQ(result().rfind("Usage: whichair [options] code(s)", 0), 0u);
    EXPECT_EQ(run({"which", "-h"}), GED_OK);
    EXPECT_EQ(run({"which", "-s"}), GED_ERROR);
    EXPECT_EQ(run({"which", "abc"}), GED_ERROR);
    EXPECT_EQ(result(), "Error: invalid range specification \"abc\"");
}

TEST_F(WhichTest, WhatidNamesTheRegionId) {
    EXPECT_EQ(run({"whatid", "r10"}), GED_OK);
    EXPECT_EQ(result(), "3");
    EXPECT_EQ(run({"whatid", "g"}), GED_ERROR);
    EXPECT_EQ(result(), "g is not a region");
    EXPECT_EQ(run({"whatid", "nosuch"}), GED_ERROR);
    // An unknown name fails without any text, unlike an object that exists but is no region.
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run({"whatid"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: whatid region");
    EXPECT_EQ(run({"whatid", "a", "b"}), GED_ERROR);
}

TEST_F(WhichTest, WhichShaderFindsSubstrings) {
    struct zu_list head;
    ZU_LIST_INIT(&head);
    mk_addmember("box", &head, nullptr, 'u');
    // The shader string carries parameters after its name, so a search for plastic matches only a
    // part of it.
    ASSERT_EQ(mk_comb(db_.wdbp(), "shiny", &head, 0, "plastic {sh 10}", nullptr, nullptr, 0, 0, 0,
                      0, 0, 0, 0),
              0);
    EXPECT_EQ(run({"which_shader", "plastic"}), GED_OK);
    EXPECT_EQ(result(), "Combination[s] with shader plastic:\n   shiny\n");
    EXPECT_EQ(run({"which_shader", "-s", "plastic", "glass"}), GED_OK);
    EXPECT_EQ(result(), " shiny");
    EXPECT_EQ(run({"which_shader"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: which_shader [-s] args");
    EXPECT_EQ(run({"which_shader", "-s"}), GED_ERROR);
}

}  // namespace

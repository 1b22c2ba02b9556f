// summary: counts over the database or below one object, and the listing of one kind.

#include "inspect_fixture.h"

namespace {

// Two regions, one group, five primitives.
class SummaryTest : public InspectTest {
  protected:
    // p1 is used by both r1 and gr, while p4 and p5 are used by nothing. This makes the count over
    // the database differ from the count below gr.
    void SetUp() override {
        for (const char *p : {"p1", "p2", "p3", "p4", "p5"}) db_.box(p);
        region("r1", {{"p1"}, {"p2"}}, 1);
        region("r2", {{"p3"}}, 2);
        db_.comb("gr", {{"r1"}, {"r2"}, {"p1"}});
    }
};

TEST_F(SummaryTest, DatabaseSummary) {
    // Without an argument each object counts once however often it is used, which gives five
    // solids.
    EXPECT_EQ(run({"summary"}), GED_OK);
    EXPECT_EQ(result(),
              "Summary:\n      2 region; 1 non-region combinations\n      5 solids\n"
              "         0 bots\n         0 breps\n         5 Zarvik primitives\n");
}

TEST_F(SummaryTest, ListingOfOneKindOrAnObjectNamedLikeIt) {
    // No object is called g, so the word is taken as a kind, and the listing shows the group as
    // well as the regions. gr is an object, so the next call counts below it instead.
    EXPECT_EQ(run({"summary", "g"}), GED_OK);
    const std::string text = result();
    EXPECT_NE(text.find("gr/"), std::string::npos) << text;
    EXPECT_NE(text.find("r1/R"), std::string::npos) << text;
    EXPECT_EQ(run({"summary", "gr"}), GED_OK);
    // p1 is met twice below gr.
    EXPECT_EQ(result(),
              "Summary (gr):\n      2 region; 1 non-region combinations\n"
              "      4 solids\n         0 bots\n         0 breps\n"
              "         4 Zarvik primitives\n");
    // With -o the word is given as an object name outright.
    EXPECT_EQ(run({"summary", "-o", "r2"}), GED_OK);
    EXPECT_EQ(result().rfind("Summary (r2):\n      1 region; 0 non-region", 0), 0u) << result();
}

TEST_F(SummaryTest, CyclesArePassedOver) {
    // loop holds itself. It must count once as a combination and must not be entered again, which
    // leaves p4 as the one solid.
    db_.comb("loop", {{"p4"}, {"loop"}});
    EXPECT_EQ(run({"summary", "loop"}), GED_OK);
    EXPECT_EQ(result().rfind("Summary (loop):\n      0 region; 1 non-region combinations\n"
                             "      1 solids\n",
                             0),
              0u)
        << result();
}

TEST_F(SummaryTest, ArgumentErrors) {
    EXPECT_EQ(run({"summary", "a", "b"}), GED_ERROR);
    EXPECT_EQ(result(), "expecting a single object name.\n");
    // The object may come from -o or from the plain argument, but not from both, even when both
    // exist.
    EXPECT_EQ(run({"summary", "-o", "gr", "r1"}), GED_ERROR);
    EXPECT_EQ(result(), "object specified both via --obj option and as a command argument.\n");
    // A word that names no object gives an empty result with GED_OK, so a caller has to look at
    // the text.
    EXPECT_EQ(run({"summary", "nosuch"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run({"summary", "-h"}), GED_OK);
    EXPECT_NE(result().find("--obj"), std::string::npos) << result();
}

}  // namespace

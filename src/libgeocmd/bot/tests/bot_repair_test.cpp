// The repair and remesh subcommands.

#include "bot_edit_fixture.h"

namespace {

using bot_test::BotEditTest;

// The tests run repair and remesh on a box, either whole or with its last triangle removed, and
// read the stored objects back to see what was written and what was left alone. The result text,
// the return code and the face or vertex counts are checked together, because a refused run must
// also leave the database as it was. Remesh reports its input size to the log and not to the
// result, so those tests capture the log before running the command.
bot_test::Mesh holed_box() {
    bot_test::Mesh m = bot_test::box();
    m.f.resize(m.f.size() - 3);
    return m;
}

TEST_F(BotEditTest, RepairFillsASmallHoleIntoANewObject) {
    put("b", holed_box());
    // The missing triangle has area 0.5 and the remaining eleven have 5.5, so the hole is 0.5 /
    // 5.5 = 9.1 %, just within the limit of 10 %.
    EXPECT_EQ(run({"bot", "repair", "-p", "10", "-o", "fixed", "b"}), 0) << out();
    EXPECT_EQ(out(), "Repair completed successfully and written to fixed\n");
    EXPECT_EQ(run({"bot", "check", "fixed"}), 0);
    EXPECT_EQ(out(), "1");
    // With -o the input keeps its eleven faces; the closing triangle exists only in the new
    // object.
    EXPECT_EQ(get("b")->m.nf(), 11u);
    EXPECT_EQ(run({"bot", "repair", "-o", "fixed", "b"}), 1);
    EXPECT_EQ(out(), "Object fixed already exists!\n");
    // Two inputs cannot share one output name, so the command refuses before it matters that
    // "fixed" exists.
    EXPECT_EQ(run({"bot", "repair", "-o", "other", "b", "fixed"}), 1);
    EXPECT_EQ(out(), "When specifying an output object name, only one input at a time may be "
                     "processed.");
}

TEST_F(BotEditTest, RepairLimitsAndInPlaceWrites) {
    put("b", holed_box());
    // The hole is 9.1 % of the area: the default limit of 5 % leaves it.
    EXPECT_EQ(run({"bot", "repair", "b"}), 1);
    EXPECT_EQ(out(), "Unable to repair BoT b\n");
    EXPECT_EQ(get("b")->m.nf(), 11u);
    // 100 % means no limit.
    EXPECT_EQ(run({"bot", "repair", "-p", "100", "b"}), 0) << out();
    EXPECT_EQ(out(), "Repair completed successfully and written to b\n");
    // Without -o the result replaces the input under its own name, now with the twelfth face.
    EXPECT_EQ(get("b")->m.nf(), 12u);
}

TEST_F(BotEditTest, RepairLeavesClosedAndNonSolidMeshesAlone) {
    put("closed", bot_test::box());
    // Plate mode takes one thickness per face, so the vector has eleven entries like the holed
    // box.
    put("plate", holed_box(), RT_BOT_CCW, RT_BOT_PLATE, std::vector<fastf_t>(11, 1.0));
    put("surf", holed_box(), RT_BOT_CCW, RT_BOT_SURFACE);
    EXPECT_EQ(run({"bot", "repair", "closed", "plate", "surf"}), 0);
    // Nothing to do is a success with empty output, for the closed mesh as well as for the two
    // open ones that are not solids.
    EXPECT_EQ(out(), "");
    EXPECT_EQ(get("plate")->m.nf(), 11u);
    EXPECT_EQ(get("surf")->m.nf(), 11u);
    EXPECT_EQ(run({"bot", "repair"}), 2);
    EXPECT_EQ(out().rfind("Usage: bot manifold [options] input_bot [output_name]\n\n", 0), 0u);
}

TEST_F(BotEditTest, RemeshWritesACounterClockwiseMeshOfAboutTenTimesTheVertices) {
    put("box", bot_test::box(), RT_BOT_CW);
    geocmd_test::LogCapture log;
    EXPECT_EQ(run({"bot", "remesh", "box", "out"}), 0) << out();
    EXPECT_EQ(out(), "remeshed\nRemesh complete\n");
    EXPECT_NE(log.text().find("INPUT BoT has 8 vertices and 12 faces\n"), std::string::npos);
    const auto s = get("out");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->orientation, RT_BOT_CCW);
    // Remeshing meets its target only roughly: ten times 8 vertices is 80, and the bounds leave
    // room on both sides.
    EXPECT_GT(s->m.nv(), 50u);
    EXPECT_LT(s->m.nv(), 120u);
    EXPECT_EQ(run({"bot", "remesh", "box", "a", "b"}), 1);
    EXPECT_EQ(out(), "Unexpected arguments\n");
    // The output may be named by -o or by position, but not by both at once.
    EXPECT_EQ(run({"bot", "remesh", "-o", "x", "box", "a"}), 1);
    EXPECT_EQ(out(), "Unexpected arguments\n");
    EXPECT_EQ(run({"bot", "remesh", "box", "out"}), 1);
    EXPECT_EQ(out(), "out already exists.");
}

TEST_F(BotEditTest, RemeshWithoutAnOutputNameKeepsTheInput) {
    put("box", bot_test::box());
    EXPECT_EQ(run({"bot", "remesh", "box"}), 0) << out();
    EXPECT_EQ(get("box")->m.nv(), 8u);
    // The default output name is the input's with "A_" in front.
    const auto s = get("A_box");
    ASSERT_TRUE(s);
    EXPECT_GT(s->m.nv(), 8u);
}

TEST_F(BotEditTest, RemeshVdbIsNotOffered) {
    put("box", bot_test::box());
    geocmd_test::LogCapture log;
    EXPECT_EQ(run({"bot", "remesh", "--vdb", "box", "out"}), 1);
    EXPECT_EQ(out(), "WARNING: BoT remeshing is unavailable.\nZarvik needs to be compiled with "
                     "OpenVDB support.\n(Zarvik build option ZARVIK_ENABLE_OPENVDB, not offered "
                     "by this build)\n");
    // The input counts are logged even though the run fails and creates no object.
    EXPECT_NE(log.text().find("INPUT BoT has 8 vertices"), std::string::npos);
    EXPECT_FALSE(exists("out"));
    EXPECT_EQ(run({"bot", "remesh"}), 2);
}

}  // namespace

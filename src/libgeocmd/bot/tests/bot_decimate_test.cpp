// Mesh decimation: the decimate subcommand's three methods and the bot_decimate command.

#include "bot_edit_fixture.h"

namespace {

using bot_test::BotEditTest;

// A flat grid of n x n squares in the z = 0 plane, two triangles each.
bot_test::Mesh grid(int n, double size) {
    bot_test::Mesh m;
    // Vertices run row by row, (n + 1) * (n + 1) in all. Multiplying by size first keeps the
    // division in floating point.
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) m.v.insert(m.v.end(), {size * i / n, size * j / n, 0.0});
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // With n = 4, i = 1 and j = 2 the corners are 11, 12, 16 and 17. Both triangles use
            // the diagonal a, d and run counter-clockwise seen from +z, 2 * n * n faces in total.
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            m.f.insert(m.f.end(), {a, b, d, a, d, c});
        }
    return m;
}

// The capture has to exist before the command runs, because the method and its default feature
// size are recognised by their log lines. The 16 x 16 grid has 512 faces, the figure that the
// result must stay below and the source must keep.
TEST_F(BotEditTest, DecimateDefaultsToGctAndLeavesTheSourceAlone) {
    put("w", grid(16, 10.0), RT_BOT_CCW, RT_BOT_SURFACE);
    geocmd_test::LogCapture log;
    EXPECT_EQ(run({"bot", "decimate", "w"}), 0) << out();
    EXPECT_NE(log.text().find("feature_size = 1.000000"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("[GCT] OUTPUT BoT has"), std::string::npos);
    const auto d = get("w-out_decimate.bot");
    ASSERT_TRUE(d);
    EXPECT_LT(d->m.nf(), 512u);
    EXPECT_GT(d->m.nf(), 0u);
    EXPECT_EQ(get("w")->m.nf(), 512u);
    // The first run created the default output name, so repeating the same command must be
    // refused.
    EXPECT_EQ(run({"bot", "decimate", "w"}), 1);
    EXPECT_EQ(out(), "w-out_decimate.bot already exists.");
}

TEST_F(BotEditTest, DecimateRefusesTwoMethodsAndShowsUsage) {
    put("w", grid(4, 1.0));
    // Each command mixes options of two methods, which returns 1 along with the usage text; asking
    // for help or giving no arguments returns 2.
    const std::vector<std::vector<const char *>> twice = {
        {"bot", "decimate", "-c", "0.1", "-t", "0.5", "w"},
        {"bot", "decimate", "-f", "2", "-c", "0.1", "w"}};
    for (const auto &words : twice) {
        EXPECT_EQ(run(words), 1);
        EXPECT_EQ(out().rfind("Usage: bot decimate [options] input_bot [output_name]\n", 0), 0u);
        EXPECT_NE(out().find("   Simple - triggered with -t option\n"), std::string::npos);
    }
    EXPECT_EQ(run({"bot", "decimate", "-h"}), 2);
    EXPECT_NE(out().find("Available decimation methods are:\n"), std::string::npos);
    EXPECT_EQ(run({"bot", "decimate"}), 2);
    EXPECT_FALSE(exists("w-out_decimate.bot"));
}

TEST_F(BotEditTest, DecimateSimpleMakesPlatesSurfaces) {
    bot_test::Mesh g = grid(8, 1.0);
    // Plate mode takes one thickness per face, here 128 of them. The result must come back in
    // surface mode with that list empty.
    put("p", g, RT_BOT_CCW, RT_BOT_PLATE, std::vector<fastf_t>(g.nf(), 1.0));
    EXPECT_EQ(run({"bot", "decimate", "-t", "3", "p", "out"}), 0) << out();
    const auto s = get("out");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->mode, RT_BOT_SURFACE);
    EXPECT_LT(s->m.nv(), g.nv());
    EXPECT_TRUE(s->thickness.empty());
}

// All faces lie in one plane, so collapsing inner edges changes neither shape nor normals, and
// even tight error limits must let the count drop below 128.
TEST_F(BotEditTest, DecimateClassicalCollapsesFlatEdges) {
    put("w", grid(8, 1.0));
    EXPECT_EQ(run({"bot", "decimate", "-c", "0.01", "-n", "5", "w", "out"}), 0) << out();
    EXPECT_LT(get("out")->m.nf(), 128u);
    EXPECT_EQ(get("w")->m.nf(), 128u);
}

// The order matters: the refused runs come first so that the absence of new can be checked, then
// one run creates it, and the last run must fail because it exists.
TEST_F(BotEditTest, StandaloneDecimateChecksItsOptions) {
    put("old", grid(8, 1.0));
    EXPECT_EQ(run({"bot_decimate", "-c", "-1", "new", "old"}), 1);
    EXPECT_EQ(out(), "Maximum chord error cannot be less than zero");
    EXPECT_EQ(run({"bot_decimate", "-n", "-1", "new", "old"}), 1);
    EXPECT_EQ(out(), "Maximum normal error cannot be less than zero");
    // A chord error of 0 still counts as given, so it clashes with -f.
    EXPECT_EQ(run({"bot_decimate", "-f", "1", "-c", "0", "new", "old"}), 1);
    EXPECT_EQ(out(), "-f may not be used with -c, -n, or -e");
    EXPECT_EQ(run({"bot_decimate", "new", "old"}), 1);
    EXPECT_EQ(out().rfind("Usage: bot_decimate -f feature_size", 0), 0u);
    EXPECT_EQ(run({"bot_decimate"}), 2);
    EXPECT_EQ(run({"bot_decimate", "-f", "1", "new", "gone"}), 1);
    EXPECT_EQ(out(), "Unable to find gone in the database.");
    EXPECT_FALSE(exists("new"));
    EXPECT_EQ(run({"bot_decimate", "-c", "0.01", "-n", "5", "new", "old"}), 0) << out();
    EXPECT_LT(get("new")->m.nf(), 128u);
    EXPECT_EQ(get("old")->m.nf(), 128u);
    EXPECT_EQ(run({"bot_decimate", "-f", "1", "new", "old"}), 1);
    EXPECT_EQ(out(), "new already exists.");
}

// One inch is 25.4 mm, so the two runs ask for the same feature size and must end with equal face
// counts.
TEST_F(BotEditTest, StandaloneDecimateFeatureSizeIsInLocalUnits) {
    put("old", grid(16, 100.0), RT_BOT_CCW, RT_BOT_SURFACE);
    geocmd_test::LogCapture log;
    ASSERT_EQ(run({"units", "in"}), 0) << out();
    EXPECT_EQ(run({"bot_decimate", "-f", "1", "inch", "old"}), 0) << out();
    ASSERT_EQ(run({"units", "mm"}), 0);
    EXPECT_EQ(run({"bot_decimate", "-f", "25.4", "mm", "old"}), 0) << out();
    EXPECT_EQ(get("inch")->m.nf(), get("mm")->m.nf());
    // Without this bound the equality would also hold if both runs had left the 512 faces
    // untouched.
    EXPECT_LT(get("mm")->m.nf(), 512u);
}

}  // namespace

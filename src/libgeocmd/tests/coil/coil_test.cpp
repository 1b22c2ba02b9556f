// coil: the default spring, option defaults and checks, length clamping, caps and sections.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <measure/analyze.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/pipe.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>

#include "../geocmd_fixture.h"

namespace {

using geocmd_test::result_of;
using geocmd_test::run;

// Runs the coil command on a test database and compares the stored pipe points, combination trees
// and message text with numbers worked out by hand. Tests call run, check the return code, and
// then use points to fetch the core pipe as a vector. A turn gives four points and an uncapped end
// gives one, so n turns make 4n + 2 points; the size checks and the point indexes rest on that.
// Index 0 is the start of the coil and 1 to 4 are its first turn.
class CoilTest : public geocmd_test::GedWithDb {
protected:
    /// The points of a pipe object.
    std::vector<wdb_pipe_pnt> points(const char *name) {
        // Stays empty when the object is missing or is no pipe, so callers check the size before
        // they index the result.
        std::vector<wdb_pipe_pnt> out;
        directory *dp = db_lookup(gedp_->dbip, name, 0);
        if (!dp) return out;
        rt_db_internal in;
        if (rt_db_get_internal(&in, dp, gedp_->dbip, nullptr) != ID_PIPE) return out;
        auto *pipe = static_cast<rt_pipe_internal *>(in.idb_ptr);
        // The list is circular with its head inside the pipe, so the walk stops when it is back at
        // the head. The cast relies on the list link being the first member of a point. Points are
        // copied because the free below releases the originals; the links inside the copies must
        // not be followed afterwards.
        for (zu_list *l = pipe->points.forw; l != &pipe->points; l = l->forw)
            out.push_back(*reinterpret_cast<wdb_pipe_pnt *>(l));
        rt_db_free_internal(&in);
        return out;
    }
};

TEST_F(CoilTest, DefaultSpring) {
    ASSERT_EQ(run(gedp_, {"coil"}), GED_OK);
    EXPECT_EQ(result_of(gedp_), "Creating coil with default parameters.\n");
    const auto pts = points("coil_core.s");
    // 30 turns: 30 * 4 + 2 = 122 points, rising 30 * 100 = 3000 in all.
    ASSERT_EQ(pts.size(), 122u);
    EXPECT_NEAR(pts.back().coord[2], 3000, 1e-9);
    EXPECT_NEAR(pts.front().coord[1], -450, 1e-9);
    for (const auto &p : pts) {
        EXPECT_DOUBLE_EQ(p.od, 100);
        // The bend radius belongs to the centre line of the wire: (1000 - 100) / 2 = 450.
        EXPECT_DOUBLE_EQ(p.bend_radius, 450);
        // An inner diameter of zero or less means solid wire.
        EXPECT_LE(p.id, 0);
    }
    // The second point starts the first turn at p/8, right-handed.
    EXPECT_NEAR(pts[1].coord[0], 450, 1e-9);
    EXPECT_NEAR(pts[1].coord[2], 12.5, 1e-9);

    directory *dp = db_lookup(gedp_->dbip, "coil_core.s", 0);
    rt_db_internal in;
    ASSERT_EQ(rt_db_get_internal(&in, dp, gedp_->dbip, nullptr), ID_PIPE);
    EXPECT_EQ(rt_pipe_ck(&static_cast<rt_pipe_internal *>(in.idb_ptr)->points), 0);
    fastf_t own = 0;
    rt_pipe_volume(&own, &in);
    rt_db_free_internal(&in);
    // The tolerance of the last check scales with this volume, so a zero here would make that
    // check meaningless.
    ASSERT_GT(own, 0);

    dp = db_lookup(gedp_->dbip, "coil", 0);
    ASSERT_NE(dp, nullptr);
    ASSERT_EQ(rt_db_get_internal(&in, dp, gedp_->dbip, nullptr), ID_COMBINATION);
    // Without ground caps there is nothing to subtract, so the core is the only leaf.
    EXPECT_EQ(db_tree_nleaves(static_cast<rt_comb_internal *>(in.idb_ptr)->tree), 1u);
    EXPECT_FALSE(static_cast<rt_comb_internal *>(in.idb_ptr)->region_flag);
    rt_db_free_internal(&in);

    current_state *s = analyze_current_state_init();
    // Raytracing gives a second volume that does not depend on the pipe's own formula. A 10 mm
    // grid puts about ten rays across the 100 mm wire, enough for the 2 % allowed below.
    analyze_set_grid_spacing(s, 10, 10);
    char *names[] = {const_cast<char *>("coil_core.s")};
    ASSERT_EQ(perform_raytracing(s, gedp_->dbip, names, 1, ANALYZE_VOLUME), 0);
    const double grid = analyze_volume(s, "coil_core.s");
    analyze_free_current_state(s);
    EXPECT_NEAR(grid, own, 0.02 * own);
}

TEST_F(CoilTest, DiameterAndPitchDefaults) {
    struct Case {
        std::vector<const char *> words;
        double od, wd;
        size_t npts;
        const char *result;
    };
    // A diameter that is not given follows from the other in the ratio 10 to 1: -w 5 gives 50, -d
    // 80 gives 8. With -n 3 both keep their defaults and the count becomes 3 * 4 + 2 = 14.
    const Case cases[] = {
        {{"coil", "-w", "5", "a"}, 50, 5, 122, ""},
        {{"coil", "-d", "80", "b"}, 80, 8, 122, ""},
        {{"coil", "-p", "2", "-w", "5", "c"}, 50, 5, 122,
         "WARNING:  Pitch less than wire diameter.  Setting pitch to wire diameter: 5.000000 mm\n"},
        {{"coil", "-n", "3", "d"}, 1000, 100, 14, ""},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(run(gedp_, c.words), GED_OK) << c.words.back();
        EXPECT_EQ(result_of(gedp_), c.result);
        const auto pts = points((std::string(c.words.back()) + "_core.s").c_str());
        ASSERT_EQ(pts.size(), c.npts) << c.words.back();
        EXPECT_DOUBLE_EQ(pts[0].od, c.wd);
        // For the first case (50 - 5) / 2 = 22.5, for the second (80 - 8) / 2 = 36.
        EXPECT_DOUBLE_EQ(pts[0].bend_radius, (c.od - c.wd) / 2);
    }
}

TEST_F(CoilTest, RefusalsWriteNothing) {
    EXPECT_EQ(run(gedp_, {"coil", "-H", "-5"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "negative value in one or more arguments supplied to coil");
    EXPECT_EQ(run(gedp_, {"coil", "-h"}), GED_ERROR);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // of the usage text.
    EXPECT_EQ(result_of(gedp_).rfind("Usage: coil [-d mean_outer_diameter]", 0), 0u);
    EXPECT_EQ(run(gedp_, {"coil", "-s", "-1"}), GED_ERROR);
    // No call above names an object, so anything written would carry the default names.
    EXPECT_EQ(db_lookup(gedp_->dbip, "coil", 0), nullptr);
    EXPECT_EQ(db_lookup(gedp_->dbip, "coil_core.s", 0), nullptr);
}

TEST_F(CoilTest, LengthClamping) {
    ASSERT_EQ(run(gedp_, {"coil", "-l", "500", "short"}), GED_OK);
    const char *note =
        "Note:  Length clamping overrides other specified values. If supplied values are\n"
        "inconsistent with specified length, they will be overridden in this order:\n\n"
        "When Shrinking:  pitch, number of turns, wire diameter\n"
        "When Expanding:  number of turns, pitch\n\n"
        "Currently, this override order is independent of whether the value is supplied\n"
        "by the user or calculated internally.  That is, there is no preference for \n"
        "protecting user specified properties.  Moreover, length clamping will NOT \n"
        "override explicit section specification with -S\n";
    EXPECT_NE(result_of(gedp_).find(note), std::string::npos) << result_of(gedp_);
    auto pts = points("short_core.s");
    // The length includes half a wire beyond each end point: (500 - 100) / 100 = 4 turns, 4 * 4 +
    // 2 = 18 points.
    ASSERT_EQ(pts.size(), 18u);  // 4 turns
    // pitch 100: the last turn point at 3 * 100 + 87.5, the end at + 12.5
    EXPECT_NEAR(pts.back().coord[2], 400, 1e-9);
    // Expanding: 30 turns of pitch 100 (3100) stretched to 4000 gives 38 turns of 3900 / 38.
    ASSERT_EQ(run(gedp_, {"coil", "-l", "4000", "-s", "1", "long"}), GED_OK);
    EXPECT_NE(result_of(gedp_).find("only uncapped coils"), std::string::npos);
    pts = points("long_core.s");
    // In spite of -s 1 the count is that of an uncapped coil.
    ASSERT_EQ(pts.size(), 2u + 38 * 4);
    EXPECT_NEAR(pts.back().coord[2], 37 * 3900.0 / 38 + 3900.0 / 38, 1e-6);
    // Shrinking to one turn halves the length into wire and pitch.
    ASSERT_EQ(run(gedp_, {"coil", "-l", "150", "tiny"}), GED_OK);
    pts = points("tiny_core.s");
    ASSERT_EQ(pts.size(), 6u);
    // 150 / 2 = 75 replaces the default wire of 100.
    EXPECT_DOUBLE_EQ(pts[0].od, 75);
}

TEST_F(CoilTest, GroundCapsAreSubtracted) {
    ASSERT_EQ(run(gedp_, {"coil", "-s", "2", "-e", "2", "spring"}), GED_OK);
    for (const char *n : {"spring_core.s", "spring-startcap.s", "spring-endcap.s",
                          "spring_subtractions.c", "spring"})
        EXPECT_NE(db_lookup(gedp_->dbip, n, 0), nullptr) << n;
    directory *dp = db_lookup(gedp_->dbip, "spring", 0);
    rt_db_internal in;
    ASSERT_EQ(rt_db_get_internal(&in, dp, gedp_->dbip, nullptr), ID_COMBINATION);
    const union tree *t = static_cast<rt_comb_internal *>(in.idb_ptr)->tree;
    ASSERT_EQ(t->tr_op, OP_SUBTRACT);
    // The subtractions are the right operand of the top node, so they cut everything on its left.
    EXPECT_STREQ(t->tr_b.tb_right->tr_l.tl_name, "spring_subtractions.c");
    rt_db_free_internal(&in);
    // A ground cap contributes five points where a plain end has one; the 30 turns between them
    // give 120.
    EXPECT_EQ(points("spring_core.s").size(), 5u + 120 + 5);
}

TEST_F(CoilTest, SectionsStackInOrder) {
    ASSERT_EQ(run(gedp_, {"coil", "-S", "2,1000,100,0,100,1", "-S", "1,1000,100,0,120,1", "two"}),
              GED_OK);
    const auto pts = points("two_core.s");
    // One start point, 2 * 4 and 1 * 4 turn points, one end point. The second section therefore
    // covers indexes 9 to 12, and its heights count from 100 + 87.5 = 187.5, the last point of the
    // first section.
    ASSERT_EQ(pts.size(), 2u + 8 + 4);
    // The second section starts where the first ended and rises by its own pitch.
    EXPECT_NEAR(pts[9].coord[2], 187.5 + 15, 1e-9);
    EXPECT_NEAR(pts[12].coord[2], 187.5 + 105, 1e-9);
    // The end cap follows the last section: p / 8 of 120 above its end.
    EXPECT_NEAR(pts.back().coord[2], 187.5 + 105 + 15, 1e-9);
    // A left-handed section turns the other way round.
    ASSERT_EQ(run(gedp_, {"coil", "-S", "2,1000,100,0,100,-1", "left"}), GED_OK);
    const auto left = points("left_core.s");
    ASSERT_EQ(left.size(), 10u);
    EXPECT_NEAR(left[1].coord[0], -450, 1e-9);
    EXPECT_NEAR(left[3].coord[0], 450, 1e-9);
    // Switching hands between sections makes a bend the pipe writer refuses; the
    // combination is written all the same.
    ASSERT_EQ(run(gedp_, {"coil", "-S", "2,1000,100,0,100,1", "-S", "2,1000,100,0,100,0", "mixed"}),
              GED_OK);
    EXPECT_EQ(db_lookup(gedp_->dbip, "mixed_core.s", 0), nullptr);
    EXPECT_NE(db_lookup(gedp_->dbip, "mixed", 0), nullptr);
}

}  // namespace

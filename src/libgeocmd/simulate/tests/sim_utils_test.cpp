// Vector texts, strict numbers, path messages and the temporary region flags.

#include "sim_fixture.h"

using simulate::InvalidSimulationError;

namespace {

// Blanks may stand outside the brackets and around each number, tabs and newlines included, and a
// number may carry an exponent, a decimal point or a plus sign.
TEST(SimVector, ParsesWithBlanksAroundNumbersAndBrackets) {
    for (const char *text : {"<1,2,3>", " < 1 , 2 , 3 > ", "\t<1e0,2.0,+3>\n"}) {
        SCOPED_TRACE(text);
        const btVector3 v = simulate::parse_vector(text);
        EXPECT_EQ(v, btVector3(1, 2, 3));
    }
}

TEST(SimVector, RefusesMalformedTexts) {
    // Blanks are allowed around a number but do not separate two: "<1 2,3,4>" has three
    // comma-separated fields and still fails, because the first holds two numbers. Text after the
    // closing bracket fails unless it is blank.
    for (const char *text : {"<1,2,3", "<1,2,3>x", "1,2,3", "<1,2>", "<1,2,3,4>", "<a,2,3>", "",
                             "<", "<1,2,3>>", "<1,,3>", "<1 2,3,4>"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(error_of([&] { simulate::parse_vector(text); }), "invalid vector");
    }
}

TEST(SimVector, FormatsSixSignificantDigits) {
    EXPECT_EQ(simulate::format_vector(btVector3(0, 0, -9.80665)), "<0,0,-9.80665>");
    // Six digits can lose precision: 1234567 is written as 1.23457e+06, which reads back as
    // 1234570.
    EXPECT_EQ(simulate::format_vector(btVector3(1e-7, 2.5, 1234567)), "<1e-07,2.5,1.23457e+06>");
    // What is written reads back.
    const btVector3 v(-0.125, 3, 1e10);
    // Exact equality holds here because each component needs no more than six significant digits.
    EXPECT_EQ(simulate::parse_vector(simulate::format_vector(v)), v);
}

TEST(SimStrictDouble, AcceptsOneNumberWithBlanks) {
    EXPECT_EQ(simulate::parse_strict_double(" 3.5 ", "m"), 3.5);
    EXPECT_EQ(simulate::parse_strict_double(std::string("1e3"), "m"), 1000.0);
    // Several of these begin with a valid number, such as "3.5.1", "3 4" and "4x", so the parser
    // has to reject leftovers and not stop at the first number it can read.
    for (const char *text : {"", "3.5.1", "3 4", "x", "  ", "1e", "4x"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(error_of([&] { simulate::parse_strict_double(text, "bad number"); }), "bad number");
        EXPECT_EQ(error_of([&] { simulate::parse_strict_double(std::string(text), "bad"); }), "bad");
    }
    // A null text raises the caller's message like any malformed one.
    EXPECT_EQ(error_of([] { simulate::parse_strict_double(static_cast<const char *>(nullptr), "n"); }),
              "n");
}

class SimFlags : public SimDb {};

TEST_F(SimFlags, MessageNamesTheLastElement) {
    sphere("s", {0, 0, 0}, 1);
    comb("c", {"s"});
    PathHolder p(path("c/s"));
    EXPECT_EQ(simulate::message_at_path("oops", p.p), "oops at 's'");
    db_full_path empty;
    db_full_path_init(&empty);
    EXPECT_EQ(simulate::message_at_path("oops", empty), "oops at '<empty path>'");
}

// The path runs through two nested regions, a and b, to the plain combination c. The guard moves
// the region mark to c, and both the directory flag and the "region" attribute have to follow.
TEST_F(SimFlags, GuardMakesTheObjectTheOnlyRegionAndRestores) {
    sphere("s", {0, 0, 0}, 1);
    comb("c", {"s"});
    comb("b", {"c"}, true);
    comb("a", {"b"}, true);
    PathHolder p(path("a/b/c"));
    {
        simulate::RegionFlagGuard guard(dbip_, p.p);
        EXPECT_TRUE(dir("c")->d_flags & RT_DIR_REGION);
        EXPECT_EQ(get_attr("c", "region"), "R");
        EXPECT_FALSE(dir("a")->d_flags & RT_DIR_REGION);
        EXPECT_FALSE(dir("b")->d_flags & RT_DIR_REGION);
        EXPECT_EQ(get_attr("a", "region"), "<unset>");
        EXPECT_EQ(get_attr("b", "region"), "<unset>");
        {
            // A nested guard over the same path finds everything as wanted.
            simulate::RegionFlagGuard again(dbip_, p.p);
        }
        // The inner guard has ended, and it must leave the outer guard's changes in place.
        EXPECT_TRUE(dir("c")->d_flags & RT_DIR_REGION);
        EXPECT_FALSE(dir("a")->d_flags & RT_DIR_REGION);
    }
    // The outer guard's destructor has run: c loses its mark, attribute included, and a and b
    // regain theirs.
    EXPECT_FALSE(dir("c")->d_flags & RT_DIR_REGION);
    EXPECT_EQ(get_attr("c", "region"), "<unset>");
    EXPECT_TRUE(dir("a")->d_flags & RT_DIR_REGION);
    EXPECT_TRUE(dir("b")->d_flags & RT_DIR_REGION);
    EXPECT_EQ(get_attr("a", "region"), "R");
    EXPECT_EQ(get_attr("b", "region"), "R");
}

// A primitive cannot carry the region flag, so the guard skips s as the last element but still
// clears the region r above it.
TEST_F(SimFlags, GuardLeavesAPrimitiveAlone) {
    sphere("s", {0, 0, 0}, 1);
    comb("r", {"s"}, true);
    PathHolder p(path("r/s"));
    {
        simulate::RegionFlagGuard guard(dbip_, p.p);
        EXPECT_EQ(dir("s")->d_flags & RT_DIR_REGION, 0);
        EXPECT_FALSE(dir("r")->d_flags & RT_DIR_REGION);
    }
    EXPECT_TRUE(dir("r")->d_flags & RT_DIR_REGION);
}

// Setting a flag that is already set, or clearing one that is not, aborts, so callers must check
// the current state first. Each death check runs in a child process, leaving this test's database
// unchanged.
TEST_F(SimFlags, RegionFlagMisuseIsFatal) {
    sphere("s", {0, 0, 0}, 1);
    comb("c", {"s"});
    comb("r", {"s"}, true);
    EXPECT_DEATH(simulate::set_region_flag(dbip_, dir("s"), true), "invalid directory type");
    EXPECT_DEATH(simulate::set_region_flag(dbip_, dir("r"), true), "already a region");
    EXPECT_DEATH(simulate::set_region_flag(dbip_, dir("c"), false), "not a region");
    db_full_path empty;
    db_full_path_init(&empty);
    EXPECT_DEATH(simulate::RegionFlagGuard(dbip_, empty), "empty simulation path");
}

}  // namespace

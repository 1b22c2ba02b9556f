// Colours: colour texts, byte and float conversions, HSV and random colours.

#include <gtest/gtest.h>
#include <zu/color.h>

#include <algorithm>

namespace {

TEST(Color, TextForms) {
    struct Case {
        const char *name;
        const char *text;
        bool ok;
        double r, g, b;
    };
    // Short hex digits are doubled, so the 8 in "#f80" becomes 0x88 = 136, whereas "#FF8000" gives
    // 0x80 = 128. Integers are scaled by 255 even when they are as small as 1, so "1 1 1" is
    // nearly black while "1.0 1.0 1.0" is white.
    const Case cases[] = {
        {"six hex digits, upper case", "#FF8000", true, 1, 128 / 255.0, 0},
        {"leading blanks", "  #ff8000", true, 1, 128 / 255.0, 0},
        {"three hex digits", "#f80", true, 1, 136 / 255.0, 0},
        {"five hex digits", "#ff800", false, 0, 0, 0},
        {"trailing space after hex", "#ff8000 ", false, 0, 0, 0},
        {"bytes with slashes", "255/128/0", true, 1, 128 / 255.0, 0},
        {"bytes with commas", "255,128,0", true, 1, 128 / 255.0, 0},
        {"bytes with spaces", "255 128 0", true, 1, 128 / 255.0, 0},
        {"byte too large", "256 0 0", false, 0, 0, 0},
        {"negative byte", "-1 0 0", false, 0, 0, 0},
        {"one byte only", "255", false, 0, 0, 0},
        {"two bytes only", "255 0", false, 0, 0, 0},
        {"text after the third byte is ignored", "1 2 3 junk", true, 1 / 255.0, 2 / 255.0, 3 / 255.0},
        {"small integers are bytes", "1 1 1", true, 1 / 255.0, 1 / 255.0, 1 / 255.0},
        {"integer form reads 0 0.5 0.5 as 0, 0, 5", "0 0.5 0.5", true, 0, 0, 5 / 255.0},
        {"decimals", "1.0 0.5 0", true, 1, 0.5, 0},
        {"decimals white", "1.0 1.0 1.0", true, 1, 1, 1},
        {"decimal too large", "1.5 0 0", false, 0, 0, 0},
        {"one decimal only", "0.5", false, 0, 0, 0},
        {"not a number in the decimal form", "0.5 nan 0", false, 0, 0, 0},
        {"a word", "red", false, 0, 0, 0},
        {"empty", "", false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No row expects 0.25, so a rejected text that had already written some channels would be
        // noticed.
        zu_color color = {{0.25, 0.25, 0.25}};
        EXPECT_EQ(zu_color_from_str(&color, c.text), c.ok ? 1 : 0);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(color.zuc_rgb[RED], c.r);
            EXPECT_DOUBLE_EQ(color.zuc_rgb[GRN], c.g);
            EXPECT_DOUBLE_EQ(color.zuc_rgb[BLU], c.b);
        } else {
            for (double v : color.zuc_rgb) EXPECT_EQ(v, 0.25);  // untouched
        }
    }
    EXPECT_EQ(zu_color_from_str(nullptr, "#fff"), 0);
    zu_color color;
    EXPECT_EQ(zu_color_from_str(&color, nullptr), 0);
}

TEST(Color, BytesAndFloats) {
    unsigned char rgb[3];
    EXPECT_EQ(zu_str_to_rgb("#f80", rgb), 1);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 136);
    EXPECT_EQ(rgb[2], 0);
    EXPECT_EQ(zu_str_to_rgb("bogus", rgb), 0);
    EXPECT_EQ(zu_str_to_rgb("#fff", nullptr), 0);

    // Rounding is to nearest with ties to even: 0.5 * 255 = 127.5 gives 128
    zu_color c = {{0.5, 0.0, 1.0}};
    EXPECT_EQ(zu_color_to_rgb_chars(&c, rgb), 1);
    EXPECT_EQ(rgb[0], 128);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], 255);
    // -1 is not a possible channel value, so an output left unset would show.
    int r = -1, g = -1, b = -1;
    EXPECT_EQ(zu_color_to_rgb_ints(&c, &r, &g, &b), 1);
    EXPECT_EQ(r, 128);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 255);
    EXPECT_EQ(zu_color_to_rgb_ints(&c, &r, nullptr, &b), 0);

    const unsigned char bytes[3] = {255, 0, 51};
    EXPECT_EQ(zu_color_from_rgb_chars(&c, bytes), 1);
    // 51 / 255 is 0.2.
    EXPECT_DOUBLE_EQ(c.zuc_rgb[BLU], 0.2);
    EXPECT_EQ(zu_color_from_rgb_chars(nullptr, bytes), 0);

    const double good[3] = {0.1, 0.2, 0.3};
    EXPECT_EQ(zu_color_from_rgb_floats(&c, good), 1);
    double back[3];
    EXPECT_EQ(zu_color_to_rgb_floats(&c, back), 1);
    // Compared exactly because in-range floats are stored and returned without scaling.
    EXPECT_EQ(back[0], 0.1);
    EXPECT_EQ(back[2], 0.3);
    // Both limits are checked before anything is written, so red keeps the 0.1 stored from good.
    for (double bad : {1.2, -0.1}) {
        const double f[3] = {bad, 0, 0};
        EXPECT_EQ(zu_color_from_rgb_floats(&c, f), 0);
        EXPECT_EQ(c.zuc_rgb[RED], 0.1);  // unchanged
    }
}

// The converters exit with code 12 on a record that is out of range, whereas bad input to the
// setters merely returns 0. The records are filled by aggregate initialization, which bypasses the
// setters' checks. The brackets in the patterns are escaped because the expected message is a
// regular expression.
TEST(Color, OutOfRangeRecordIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    unsigned char rgb[3];
    zu_color low = {{-0.5, 0, 0}};
    EXPECT_EXIT(zu_color_to_rgb_chars(&low, rgb), testing::ExitedWithCode(12),
                "cp->zuc_rgb\\[RED\\] < 0.0");
    zu_color high = {{0, 0, 1.5}};
    double f[3];
    EXPECT_EXIT(zu_color_to_rgb_floats(&high, f), testing::ExitedWithCode(12),
                "cp->zuc_rgb\\[BLU\\] > 1.0");
}

TEST(Color, Hsv) {
    struct Case {
        const char *name;
        unsigned char rgb[3];
        double h, s, v;
    };
    // For magenta the raw hue is 60 * (0 - 128) / 255, about -30.12, and adding 360 gives about
    // 329.88. Grey has no dominant channel, so its hue and saturation are both 0.
    const Case to_hsv[] = {
        {"red", {255, 0, 0}, 0, 1, 1},
        {"blue", {0, 0, 255}, 240, 1, 1},
        {"grey", {128, 128, 128}, 0, 0, 128 / 255.0},
        {"magenta wraps to a positive hue", {255, 0, 128}, 360 - 60 * 128 / 255.0, 1, 1},
    };
    for (const Case &c : to_hsv) {
        SCOPED_TRACE(c.name);
        double hsv[3];
        zu_rgb_to_hsv(c.rgb, hsv);
        EXPECT_NEAR(hsv[0], c.h, 1e-9);
        EXPECT_DOUBLE_EQ(hsv[1], c.s);
        EXPECT_DOUBLE_EQ(hsv[2], c.v);
    }

    struct Back {
        const char *name;
        double hsv[3];
        unsigned char rgb[3];
    };
    // Hue 400 is clamped to 360, which is red, rather than wrapped to 40. The 128s come from 0.5 *
    // 255 = 127.5 rounded to even; for half-saturated cyan the low channel is 1 * (1 - 0.5) = 0.5.
    const Back to_rgb[] = {
        {"green", {120, 1, 1}, {0, 255, 0}},
        {"hue 360 is red", {360, 1, 1}, {255, 0, 0}},
        {"no saturation is grey", {200, 0, 0.5}, {128, 128, 128}},
        {"inputs are clamped", {400, 2, 2}, {255, 0, 0}},
        {"yellow", {60, 1, 1}, {255, 255, 0}},
        {"half-saturated cyan", {180, 0.5, 1}, {128, 255, 255}},
    };
    for (const Back &c : to_rgb) {
        SCOPED_TRACE(c.name);
        // 9 is not an expected channel value in any row, so an unwritten byte fails the
        // comparison.
        unsigned char rgb[3] = {9, 9, 9};
        EXPECT_EQ(zu_hsv_to_rgb(c.hsv, rgb), 1);
        EXPECT_EQ(rgb[0], c.rgb[0]);
        EXPECT_EQ(rgb[1], c.rgb[1]);
        EXPECT_EQ(rgb[2], c.rgb[2]);
    }
    unsigned char rgb[3];
    EXPECT_EQ(zu_hsv_to_rgb(nullptr, rgb), -1);
}

TEST(Color, Random) {
    // The draws are random, so the test checks properties that hold for each one and repeats them
    // 20 times.
    for (int i = 0; i < 20; ++i) {
        zu_color c;
        ASSERT_EQ(zu_color_rand(&c, ZU_COLOR_RANDOM_HUE), 0);
        double hi = *std::max_element(c.zuc_rgb, c.zuc_rgb + 3);
        double lo = *std::min_element(c.zuc_rgb, c.zuc_rgb + 3);
        // Only the hue varies in this mode. The extremes match a value of 0.95 with saturation
        // 0.5: the smallest channel is 0.95 * (1 - 0.5) = 0.475.
        EXPECT_DOUBLE_EQ(hi, 0.95);
        EXPECT_DOUBLE_EQ(lo, 0.475);

        ASSERT_EQ(zu_color_rand(&c, ZU_COLOR_RANDOM_RGB), 0);
        for (double v : c.zuc_rgb) {
            EXPECT_GE(v, 0.0);
            EXPECT_LT(v, 1.0);
        }
    }
    zu_color c = {{0.3, 0.3, 0.3}};
    // 2 is neither of the two modes used above. Here success is 0 and failure -1, unlike the
    // converters that return 1 and 0.
    EXPECT_EQ(zu_color_rand(&c, static_cast<zu_color_rand_t>(2)), -1);
    EXPECT_EQ(c.zuc_rgb[0], 0.3);
    EXPECT_EQ(zu_color_rand(nullptr, ZU_COLOR_RANDOM_RGB), -1);
}

}  // namespace

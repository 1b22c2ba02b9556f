// Arrows, axes, XY plots and their numeric helpers.

#include <gtest/gtest.h>
#include <zv/font.h>
#include <zv/plot.h>
#include <zv/plot3.h>

#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plot_stream.h"

namespace {

// Renders one drawing as text. The mode object is declared first so that it is already in place
// when draw writes into the memory stream. The result holds one plot command per line, which the
// tests compare whole or split with lines_of.
std::string text_of(const std::function<void(FILE *)> &draw) {
    OutputMode m(PLOT3_OUTPUT_TEXT);
    MemStream s;
    draw(s.fp());
    return s.bytes();
}

// getline drops each newline and gives no extra entry after a final one, so the size of the result
// is the number of commands.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// A head fraction is a share of the shaft length. With 0.1 on a shaft of 10, the barbs end 1 unit
// behind the tip and 1 unit off the shaft, at (9, 0, 1) and (9, 1, 0). A head is two strokes, tip
// to first barb and second barb to tip. A negative fraction flips both offsets, giving (11, 0, -1)
// and (11, -1, 0).
TEST(PlotArrow, Heads) {
    const point_t o = {0, 0, 0}, tip = {10, 0, 0};
    struct Case {
        const char *name;
        const double *from, *to;
        double from_head, to_head;
        const char *want;
    };
    const Case cases[] = {
        {"zero length is only the shaft", tip, tip, 0.1, 0.1, "V 10 0 0 10 0 0\n"},
        {"no heads is the plain line", o, tip, 0, 0, "V 0 0 0 10 0 0\n"},
        {"head at the far end", o, tip, 0, 0.1,
         "V 0 0 0 10 0 0\nO 10 0 0\nQ 9 0 1\nO 9 1 0\nQ 10 0 0\n"},
        {"head at the start points the same way", o, tip, 0.1, 0,
         "V 0 0 0 10 0 0\nO 0 0 0\nQ -1 0 1\nO -1 1 0\nQ 0 0 0\n"},
        {"negative fraction turns the head around", o, tip, 0, -0.1,
         "V 0 0 0 10 0 0\nO 10 0 0\nQ 11 0 -1\nO 11 -1 0\nQ 10 0 0\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            text_of([&](FILE *f) { plot3_pdv_3vector(f, c.from, c.to, c.from_head, c.to_head); }),
            c.want);
    }
}

TEST(PlotArrow, BarbsAreAcrossTheShaftForAnyDirection) {
    const point_t from = {1, 2, 3}, to = {4, -2, 15};
    OutputMode m(PLOT3_OUTPUT_BINARY);
    MemStream s;
    plot3_pdv_3vector(s.fp(), from, to, 0, 0.25);
    const auto cmds = decode_binary(s.bytes());
    ASSERT_EQ(cmds.size(), 5u);
    const double d[3] = {3, -4, 12};  // length 13
    // The five commands are the shaft, a move to the tip, a draw to one barb, a move to the other
    // barb and a draw back to the tip, so the barb ends are at indexes 2 and 3.
    for (int k : {2, 3}) {
        const auto &b = cmds[k].args;
        const double v[3] = {b[0] - to[0], b[1] - to[1], b[2] - to[2]};
        // Each barb end lies a quarter length behind the tip and a quarter length off the shaft.
        const double along = (v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / 13;
        // By Pythagoras, the squared length less the squared part along the shaft is the squared
        // distance from the shaft. Both parts must be 0.25 * 13 = 3.25, whichever way the barbs
        // are turned around it.
        const double len2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        EXPECT_NEAR(along, -3.25, 1e-9);
        EXPECT_NEAR(len2 - along * along, 3.25 * 3.25, 1e-9);
    }
}

// With this orientation an axis runs along +x and its ticks along y, so the expected coordinates
// below need no rotation.
const mat_t kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// rfind with position 0 matches only at the start of a line. The match is textual: "m 3 4" would
// also count a line "m 3 40".
int count_prefix(const std::string &text, const std::string &prefix) {
    int n = 0;
    for (const auto &l : lines_of(text))
        if (l.rfind(prefix, 0) == 0) n++;
    return n;
}

// Ticks start at 0 and repeat while they still fit on the axis. Spacing 2.4 over 10 gives 0, 2.4,
// 4.8, 7.2 and 9.6, so there are 5 ticks and the last one is short of the axis end.
TEST(PlotAxis, TickCount) {
    const point_t o = {0, 0, 0};
    struct Case {
        const char *name;
        double length, spacing;
        int ccw;
        int ticks;
        const char *tick_end;
    };
    const Case cases[] = {
        {"tick spacing 2.4 over 10", 10, 2.4, 0, 5, "Q 9.6 -1 0"},
        {"tick spacing 0 counts as 1", 10, 0, 0, 11, "Q 10 -1 0"},
        {"counter-clockwise ticks lie on +y", 10, 2.5, 1, 5, "Q 10 1 0"},
        {"negative length draws nothing after the move", -5, 1, 0, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string t = text_of([&](FILE *f) {
            plot3_pdv_3axis(f, "", o, kIdentity, c.ccw, 0, c.length, 0, 1, c.spacing, 1);
        });
        const auto lines = lines_of(t);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "O 0 0 0");
        // Strokes along the axis end at y = 0 while ticks end 1 unit off it, so the last two
        // coordinates are enough to pick out the ticks.
        const std::string tick_y = c.ccw ? " 1 0" : " -1 0";
        int ticks = 0;
        for (const auto &l : lines)
            if (l[0] == 'Q' && l.size() > tick_y.size() &&
                l.compare(l.size() - tick_y.size(), tick_y.size(), tick_y) == 0)
                ticks++;
        EXPECT_EQ(ticks, c.ticks);
        if (c.ticks) {
            EXPECT_EQ(lines.back(), c.tick_end);
        }
    }
}

// Each label is centred under its tick. "10" covers x from -1 to 1, so "20", which would start at
// 0, is dropped. "30" starts at 1, where "10" ends, and is drawn; "40" would start at 2 and is
// dropped in turn. The ticks themselves are all kept.
TEST(PlotAxis, LabelsNeverOverlap) {
    const point_t o = {0, 0, 0};
    auto symbol = [](const char *s, double x, double y) {
        return text_of([&](FILE *f) {
            const point_t at = {x, y, 0};
            plot3_pdv_3symbol(f, s, at, kIdentity, 1);
        });
    };
    // Labels two characters wide on ticks one character apart: every other one fits.
    const std::string want = std::string("O 0 0 0\nQ 0 -1 0\n") + symbol("10", -1, -3) +
                             "O 0 0 0\nQ 1 0 0\nQ 1 -1 0\n" + "O 1 0 0\nQ 2 0 0\nQ 2 -1 0\n" +
                             symbol("30", 1, -3) + "O 2 0 0\nQ 3 0 0\nQ 3 -1 0\n";
    EXPECT_EQ(
        text_of([&](FILE *f) { plot3_pdv_3axis(f, nullptr, o, kIdentity, 0, 1, 3, 10, 10, 1, 1); }),
        want);
}

TEST(PlotAxis, TitleIsCentredOnTheTickSide) {
    const point_t o = {0, 0, 0};
    const auto lines = lines_of(
        text_of([&](FILE *f) { plot3_pdv_3axis(f, "ab", o, kIdentity, 0, 0, 10, 0, 1, 1, 1); }));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "O 4 -5 0");
    const auto ccw = lines_of(
        text_of([&](FILE *f) { plot3_pdv_3axis(f, "ab", o, kIdentity, 1, 0, 10, 0, 1, 1, 1); }));
    EXPECT_EQ(ccw[0], "O 4 5 0");
}

TEST(PlotXY, DataIsOneContinuousLineInChunks) {
    std::vector<float> x(250), y(250);
    for (int i = 0; i < 250; i++) {
        x[i] = (float)i;
        y[i] = (float)(i % 7);
    }
    // Without axes every point lands on the origin; only the chunking is seen.
    const std::string t = text_of([&](FILE *f) {
        plot3_plot3_xy_plot(f, 3, 4, 0, 0, "x", "y", x.data(), y.data(), 250, 50);
    });
    EXPECT_EQ(count_prefix(t, "m 3 4"), 3);
    // 250 points need 249 draws when each new chunk starts by moving to a point already drawn.
    // Chunks that began on a fresh point would spend three points on moves and leave only 247
    // draws.
    EXPECT_EQ(count_prefix(t, "n 3 4"), 100 + 100 + 49);
    EXPECT_EQ((int)lines_of(t).size(), 252);
}

TEST(PlotXY, AxesAndData) {
    const float x[] = {0, 25, 50}, y[] = {0, 5, 10};
    const std::string t = text_of(
        [&](FILE *f) { plot3_plot3_xy_plot(f, 1000, 1000, 5000, 1100, "", "", x, y, 3, 50); });
    // x: step 5 over 0..55 on 5000 units, a tick every 454 units.
    std::set<int> xticks, yticks;
    int xt, yt, x2, y2;
    for (const auto &l : lines_of(t)) {
        // Lines that are not full segments, such as moves and continued draws, fail the scan and
        // are skipped. The sets then hold tick offsets from the plot origin at (1000, 1000).
        if (sscanf(l.c_str(), "l %d %d %d %d", &xt, &yt, &x2, &y2) != 4) continue;
        if (yt == 1000 && y2 == 900) xticks.insert(xt - 1000);
        if (xt == 1000 && x2 == 900) yticks.insert(yt - 1000);
    }
    std::set<int> want_x;
    // The tick distance is cut to a whole number, 5000 / 11 = 454, so the eleventh tick is at 4994
    // and not at 5000.
    for (int k = 1; k <= 11; k++) want_x.insert(454 * k);
    EXPECT_EQ(xticks, want_x);
    // y: step 1 over 0..11 on 1100 units, a tick every 100 units.
    std::set<int> want_y;
    for (int k = 1; k <= 11; k++) want_y.insert(100 * k);
    EXPECT_EQ(yticks, want_y);
    EXPECT_EQ(count_prefix(t, "m 1000 900"), 1);
    EXPECT_EQ(count_prefix(t, "l 900 1000 1000 1000"), 1);
    // The data polyline ends the drawing.
    const auto lines = lines_of(t);
    ASSERT_GE(lines.size(), 3u);
    // Data points are scaled without that cut: 25 * 5000 / 55 = 2272.7 gives x = 3272, and 50
    // gives 5545.
    EXPECT_EQ(lines[lines.size() - 3], "m 1000 1000");
    EXPECT_EQ(lines[lines.size() - 2], "n 3272 1500");
    EXPECT_EQ(lines[lines.size() - 1], "n 5545 2000");
}

// Eleven steps on 5 units leave a whole-number tick distance of 0, so no tick can follow the one
// at the origin.
TEST(PlotXY, AxisTooShortForItsStepsDrawsOnlyTheOriginTick) {
    const float x[] = {0, 50}, y[] = {0, 50};
    const std::string t =
        text_of([&](FILE *f) { plot3_plot3_xy_plot(f, 0, 0, 5, 5, "", "", x, y, 2, 50); });
    EXPECT_EQ(count_prefix(t, "m 0 -100"), 1);
    EXPECT_EQ(count_prefix(t, "l "), 1);  // the y origin tick only
}

// The limits are multiples of the step. The upper one lies beyond the largest value even if that
// is a multiple itself, as 40 with step 2 gives 42; a negative one may equal it, as -12 does. A
// negative lower limit goes one step further down, from -7 to -8.
TEST(PlotNumbers, ScaleFit) {
    struct Case {
        const char *name;
        std::vector<float> v;
        float step, vmin, vmax;
    };
    const Case cases[] = {
        {"0 to 50", {0, 50}, 5, 0, 55},
        {"a full step above an exact multiple", {10, 40}, 2, 10, 42},
        {"negative low end", {-7, 12}, 1, -8, 13},
        {"negative high end", {-30, -12}, 1, -31, -12},
        {"small range gives the reciprocal step", {0, 0.05f}, 0.02f, 0, 0.06f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        float scale, vmin, vmax, step;
        // The second argument is the number of values less one. The last one is the axis length in
        // thousands of units, hence the 2000 in the expected scale.
        plot3_plot3_scale_fit(c.v.data(), (int)c.v.size() - 1, &scale, &vmin, &vmax, &step, 2);
        EXPECT_FLOAT_EQ(step, c.step);
        EXPECT_FLOAT_EQ(vmin, c.vmin);
        EXPECT_FLOAT_EQ(vmax, c.vmax);
        EXPECT_FLOAT_EQ(scale, 2000 / (c.vmax - c.vmin));
    }
    // Equal values have no range, yet the step must stay above 0 and the limits must differ, or
    // the scale would divide by zero.
    const float same[] = {3, 3};
    float scale, vmin, vmax, step;
    plot3_plot3_scale_fit(same, 1, &scale, &vmin, &vmax, &step, 1);
    EXPECT_GT(step, 0);
    EXPECT_LT(step, 1e-5f);
    EXPECT_LE(vmin, 3.0f);
    EXPECT_GT(vmax, 3.0f);
    EXPECT_TRUE(std::isfinite(scale));
}

// The mantissa's size lies in 1 up to but not including 10 and carries the sign, so -250 splits
// into -2.5 and 2. Zero has no such form and comes back as mantissa 0 with exponent -38.
TEST(PlotNumbers, FloatSplit) {
    struct Case {
        float x;
        float mantissa;
        int exponent;
    };
    const Case cases[] = {{1, 1, 0},  {-250, -2.5f, 2}, {0.00999f, 9.99f, -3}, {0, 0, -38},
                          {10, 1, 1}, {9.5f, 9.5f, 0},  {0.5f, 5, -1},         {1e-38f, 1, -38}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        float m;
        int e;
        plot3_plot3_float_split(c.x, &m, &e);
        EXPECT_NEAR(m, c.mantissa, 1e-4);
        EXPECT_EQ(e, c.exponent);
    }
}

// Positive numbers get a leading blank in place of the sign, but zero does not and is one
// character shorter. Values as small as 1e-20 are written as zero.
TEST(PlotNumbers, FloatToAscii) {
    struct Case {
        float x;
        const char *text;
    };
    const Case cases[] = {{1234.5f, " 1.234e+03"}, {-0.5f, "-5.000e-01"}, {1e-20f, "0.000e+00"},
                          {0, "0.000e+00"},        {3, " 3.000e+00"},     {-1.5e15f, "-1.500e+15"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        // Ten characters and the terminator. The fill with 'Z' makes a forgotten terminator show
        // up in the comparison.
        char buf[11];
        memset(buf, 'Z', sizeof buf);
        plot3_plot3_float_to_ascii(c.x, buf);
        EXPECT_STREQ(buf, c.text);
    }
}

// Exponents of zero or less give 1, so 7 to the power -3 is not a reciprocal.
TEST(PlotNumbers, IntegerPower) {
    EXPECT_EQ(plot3_plot3_ipow(2, 10), 1024);
    EXPECT_EQ(plot3_plot3_ipow(0.5, 2), 0.25);
    EXPECT_EQ(plot3_plot3_ipow(7, 0), 1);
    EXPECT_EQ(plot3_plot3_ipow(7, -3), 1);
}

// The step is the range over the divisions with its mantissa rounded up: 15 / 10 = 1.5 becomes 2,
// and 10 / 4 = 2.5 becomes 4. Each value is then its distance from the minimum in steps, fraction
// dropped, so 15 / 2 gives 7.
TEST(PlotNumbers, DataScale) {
    const int ints[] = {0, 5, 15};
    const int tens[] = {0, 5, 10};
    const float floats[] = {-5, 5, 1};
    const double doubles[] = {100, 1000};
    const int zeros[] = {0, 0, 0};
    struct Case {
        const char *name;
        const void *data;
        int n, type, ndiv;
        double min, step;
        std::vector<int> out;
    };
    const Case cases[] = {
        {"ints, mantissa rounded up to 2", ints, 3, 'i', 10, 0, 2, {0, 2, 7}},
        {"mantissa just 1 stays", tens, 3, 'i', 10, 0, 1, {0, 5, 10}},
        {"floats from a negative minimum", floats, 3, 'f', 4, -5, 4, {0, 2, 1}},
        {"doubles; the range includes 0", doubles, 2, 'd', 1, 0, 1000, {0, 1}},
        {"no divisions counts as one", tens, 3, 'i', 0, 0, 10, {0, 0, 1}},
        {"zero range takes unit steps", zeros, 3, 'i', 5, 0, 1, {0, 0, 0}},
        {"no values", zeros, 0, 'i', 5, 0, 1, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One element more than needed, so that the case without values still passes a real
        // buffer; it is removed before the comparison.
        std::vector<int> out(c.out.size() + 1, -99);
        double mn = -1, st = -1;
        plot3_plot3_data_scale(c.data, c.n, c.type, c.ndiv, out.data(), &mn, &st);
        EXPECT_DOUBLE_EQ(mn, c.min);
        EXPECT_NEAR(st, c.step, 1e-9 * c.step);
        out.pop_back();
        EXPECT_EQ(out, c.out);
    }
}

}  // namespace

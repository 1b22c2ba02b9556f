// Stroke font: glyph table and lookup, text and markers in plot3 streams and vector lists.

#include <gtest/gtest.h>
#include <zv/font.h>
#include <zv/plot3.h>
#include <zv/vlist.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "plot_stream.h"

namespace {

// One pen step: letter O moves with the pen up and Q draws to the point.
struct Pt {
    char letter;
    double x, y, z;
};

// Runs draw against a memory stream in binary plot mode and decodes the bytes. The mode object has
// to exist before draw runs, since the mode decides how the commands are written.
std::vector<Pt> symbol_strokes(const std::function<void(FILE *)> &draw) {
    OutputMode m(PLOT3_OUTPUT_BINARY);
    MemStream s;
    draw(s.fp());
    std::vector<Pt> out;
    for (const auto &c : decode_binary(s.bytes())) {
        if (c.letter != 'O' && c.letter != 'Q') {
            // A fatal assertion cannot be used in a function that returns a value, so the failure
            // is recorded and the strokes read so far are returned.
            ADD_FAILURE() << "unexpected command " << c.letter;
            break;
        }
        out.push_back({c.letter, c.args[0], c.args[1], c.args[2]});
    }
    return out;
}

void expect_strokes(const std::vector<Pt> &got, const std::vector<Pt> &want) {
    // The size check must be fatal because the loop indexes both vectors. It leaves this helper
    // alone; the calling test carries on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].letter, want[i].letter);
        EXPECT_NEAR(got[i].x, want[i].x, 1e-9);
        EXPECT_NEAR(got[i].y, want[i].y, 1e-9);
        EXPECT_NEAR(got[i].z, want[i].z, 1e-9);
    }
}

// Returns the codes up to the end mark. A null glyph and a blank one both come back empty, so a
// test for null has to look at the pointer itself.
std::vector<int> glyph(unsigned char c) {
    std::vector<int> v;
    const int *g = plot3_plot3_font_getchar(&c);
    if (!g) return v;
    while (*g != PLOT3_FONT_END) v.push_back(*g++);
    return v;
}

// At size 10 one cell unit is one plot unit, so the points can be compared directly with the glyph
// codes. The leading O is the pen-up move to the character's origin, made before the strokes.
TEST(StrokeFont, SymbolA) {
    expect_strokes(symbol_strokes([](FILE *f) { plot3_pd_symbol(f, "A", 0, 0, 10, 0); }),
                   {{'O', 0, 0, 0},
                    {'Q', 0, 8, 0},
                    {'Q', 2, 10, 0},
                    {'Q', 6, 10, 0},
                    {'Q', 8, 8, 0},
                    {'Q', 8, 0, 0},
                    {'O', 0, 5, 0},
                    {'Q', 8, 5, 0}});
}

TEST(StrokeFont, TextWalk) {
    struct Case {
        const char *name;
        std::function<void(FILE *)> draw;
        std::vector<Pt> want;
    };
    // Markers start half a size below and left of their point: size 2 at (10, 10) starts at (9,
    // 9), and a cell unit is 0.2, so cell x 8 lands at 9 + 1.6 = 10.6. A quarter turn maps cell
    // (x, y) to (-y, x), which takes (8, 0) of the L to (0, 8).
    const Case cases[] = {
        {"two blanks are two pen-up points one size apart",
         [](FILE *f) { plot3_pd_symbol(f, "  ", 1, 2, 5, 0); },
         {{'O', 1, 2, 0}, {'O', 6, 2, 0}}},
        {"empty and null strings draw nothing",
         [](FILE *f) {
             // Not even the pen-up move to the origin appears here, whereas a blank character
             // yields one.
             plot3_pd_symbol(f, "", 0, 0, 10, 0);
             plot3_pd_symbol(f, nullptr, 0, 0, 10, 0);
         },
         {}},
        {"square marker centred on its point",
         [](FILE *f) { plot3_pd_marker(f, 4, 10, 10, 2); },
         {{'O', 9, 9, 0},
          {'O', 9, 9.4, 0},
          {'Q', 9, 10.6, 0},
          {'Q', 10.6, 10.6, 0},
          {'Q', 10.6, 9.4, 0},
          {'Q', 9, 9.4, 0}}},
        {"marker takes the low byte of its code and its plane",
         [](FILE *f) { plot3_pd_3marker(f, 0x100 + 1, 0, 0, 7, 10); },
         {{'O', -5, -5, 7}, {'O', -5, 0, 7}, {'Q', 3, 0, 7}, {'O', -1, 3, 7}, {'Q', -1, -3, 7}}},
        {"letter L at a quarter turn",
         [](FILE *f) { plot3_pd_symbol(f, "L", 0, 0, 10, 90); },
         {{'O', 0, 0, 0}, {'O', 0, 8, 0}, {'Q', 0, 0, 0}, {'Q', -10, 0, 0}}},
        {"second character advances by the size",
         [](FILE *f) { plot3_pd_symbol(f, " L", 0, 0, 10, 0); },
         {{'O', 0, 0, 0}, {'O', 10, 0, 0}, {'O', 18, 0, 0}, {'Q', 10, 0, 0}, {'Q', 10, 10, 0}}},
        {"underscore reaches below the baseline and past the cell",
         [](FILE *f) { plot3_pd_symbol(f, "_", 0, 0, 10, 0); },
         {{'O', 0, 0, 0}, {'O', 0, -1, 0}, {'Q', 11, -1, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expect_strokes(symbol_strokes(c.draw), c.want);
    }
}

TEST(StrokeFont, DescenderOfG) {
    const auto pts = symbol_strokes([](FILE *f) { plot3_pd_symbol(f, "g", 0, 0, 10, 0); });
    std::vector<double> below;
    for (const Pt &p : pts)
        if (p.y < 0) below.push_back(std::round(p.y * 1e9) / 1e9);
    // Rounding to nine decimals beforehand makes this exact comparison of doubles possible.
    EXPECT_EQ(below, (std::vector<double>{-2, -3, -3, -2}));
}

TEST(StrokeFont, LookupTable) {
    const std::vector<int> question = glyph('?');
    // An empty reference would let the fallback cases pass against a glyph that draws nothing.
    ASSERT_FALSE(question.empty());
    struct Case {
        const char *name;
        int byte;
        std::vector<int> strokes;
    };
    // Bytes above 127 share the glyph of their low seven bits: 65 + 128 gives A and 255 gives 127.
    // Byte 137 reduces to 9, which has no glyph, and so ends at the question mark.
    const std::vector<Case> cases = {
        {"A", 'A', {8, 32, 76, 96, 88, -5, 93}},
        {"L", 'L', {-88, 0, 10}},
        {"g",
         'g',
         {-94, -91, 82, 50, 16, 3, 12, 44, 78, 91, -127, 90, -127, 80, -127, 14, -127, 2}},
        {"underscore", '_', {-127, -1, -127, 122}},
        {"comma", ',', {-55, 35, 33, 57, 55, -127, 24, 44}},
        {"blank", ' ', {}},
        {"byte 1 is the plus marker", 1, {-5, 93, -52, 46}},
        {"byte 3 is the triangle marker", 3, {-2, 52, 90, 2}},
        {"byte 8 is the small octagon", 8, {-20, 31, 41, 40, 28, 17, 7, 8, 20}},
        {"byte 132 is the square marker", 132, {-2, 8, 96, 90, 2}},
        {"byte 134 is the bar marker", 134, {-62, 57, -24, 90, -27, 93}},
        {"byte 7 is the octagon with a stroke", 7, {-92, 83, 51, 17, 4, 13, 45, 79, 92, -12, 84}},
        {"byte 2 is the cross", 2, {-2, 96, -8, 90}},
        {"byte 5 is the two triangles", 5, {-2, 96, 8, 90, 2}},
        {"byte 127 is the square", 127, {-2, 8, 96, 90, 2}},
        {"byte 9 is a question mark", 9, question},
        {"byte 31 is a question mark", 31, question},
        {"byte 137 is a question mark", 137, question},
        {"byte 159 is a question mark", 159, question},
        {"byte 128 is a question mark", 128, question},
        {"byte 65 + 128 is A", 65 + 128, glyph('A')},
        {"byte 255 is the glyph of 127", 255, glyph(127)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(glyph((unsigned char)c.byte), c.strokes);
    }
    const unsigned char nul = 0;
    // The zero byte ends a string and has no glyph, not even a blank one.
    EXPECT_EQ(plot3_plot3_font_getchar(&nul), nullptr);
}

// Every printable glyph keeps to its cell and to the stroke encoding.
TEST(StrokeFont, PrintableGlyphsStayInTheirCell) {
    for (int c = 32; c < 128; c++) {
        SCOPED_TRACE(c);
        const unsigned char b = (unsigned char)c;
        const int *g = plot3_plot3_font_getchar(&b);
        ASSERT_NE(g, nullptr);
        int n = 0;
        // The limit of 64 steps ends the walk on a glyph with a missing end mark, and the check
        // after the loop then reports it.
        for (; *g != PLOT3_FONT_END && n < 64; g++, n++) {
            bool below = false;
            // PLOT3_FONT_NEGY is a prefix: it is taken together with the code after it, whose y it
            // turns negative.
            if (*g == PLOT3_FONT_NEGY) {
                below = true;
                g++;
                // A prefix with nothing behind it would let the loop's own increment step over the
                // end mark.
                ASSERT_NE(*g, PLOT3_FONT_END);
            }
            const int m = *g < 0 ? -*g : *g;
            // The magnitude packs a cell position as 11 * x + y: 76 gives x 6 and y 10, and 93
            // gives x 8 and y 5. The sign carries the pen, as in glyph A, where -5 is the move to
            // (0, 5).
            const int x = m / 11, y = below ? -(m % 11) : m % 11;
            EXPECT_LE(x, c == '_' ? 11 : 8);
            EXPECT_GE(y, -3);
            EXPECT_LE(y, 10);
        }
        EXPECT_LT(n, 64) << "glyph without its end";
    }
    // Distinct letters and digits draw differently.
    for (int a = '0'; a <= 'z'; a++)
        for (int b = a + 1; b <= 'z'; b++)
            if (isalnum(a) && isalnum(b)) {
                // The character filter matters because the range from 0 to z also runs through
                // punctuation.
                EXPECT_NE(glyph(a), glyph(b)) << (char)a << (char)b;
            }
}

TEST(StrokeFont, HighBytesDrawLikeTheirLowTwin) {
    // Compares stroke counts, not positions. Where char is signed these bytes are negative, so the
    // text walk must convert them before the lookup.
    auto draw = [](const char *s) {
        return symbol_strokes([s](FILE *f) { plot3_pd_symbol(f, s, 0, 0, 10, 0); }).size();
    };
    EXPECT_EQ(draw("\x89"), draw("?"));
    EXPECT_EQ(draw("\xc1"), draw("A"));
}

std::string text_of(const std::function<void(FILE *)> &draw) {
    OutputMode m(PLOT3_OUTPUT_TEXT);
    MemStream s;
    draw(s.fp());
    return s.bytes();
}

TEST(StrokeFont, MarkedList) {
    const double x[] = {0, 10, 20, 30, 40}, y[] = {0, 1, 2, 3, 4};
    const std::string line = "o 0 0\nq 10 1\nq 20 2\nq 30 3\nq 40 4\n";
    // Expected marks are built with the single-marker call, one per listed index and in that
    // order.
    auto marks = [&](std::initializer_list<int> at) {
        std::string s;
        for (int i : at) s += text_of([&](FILE *f) { plot3_pd_marker(f, 1, x[i], y[i], 2); });
        return s;
    };
    // Pins the text of one marker, so the cases below do not rest solely on the library agreeing
    // with itself.
    ASSERT_EQ(marks({1}), "O 9 0 0\nO 9 1 0\nQ 10.6 1 0\nO 9.8 1.6 0\nQ 9.8 0.4 0\n");
    struct Case {
        const char *name;
        int n, flags, interval;
        std::string want;
    };
    // Flag 1 asks for marks, 2 for the line and 3 for both with the line first. Interval 3 over
    // five points marks indexes 0 and 3, and interval 0 acts like 1.
    const Case cases[] = {
        {"line first, then every second point", 5, 3, 2, line + marks({0, 2, 4})},
        {"interval 0 marks every point, no line", 5, 1, 0, marks({0, 1, 2, 3, 4})},
        {"interval 3", 5, 1, 3, marks({0, 3})},
        {"line only", 5, 2, 2, line},
        {"no points", 0, 3, 1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_of([&](FILE *f) {
                      plot3_pd_marked_list(f, x, y, c.n, c.flags, 1, c.interval, 2);
                  }),
                  c.want);
    }
}

// Gives each test an empty chain and an empty free list. An initialised head points at itself, so
// the fixture must stay where it was built.
class VlistStringTest : public testing::Test {
  protected:
    void SetUp() override {
        ZU_LIST_INIT(&free_);
        ZU_LIST_INIT(&chain_);
    }
    void TearDown() override {
        zv_vlist_cleanup(&chain_);
        zv_vlist_cleanup(&free_);
    }
    std::vector<Pt> strokes() const {
        std::vector<Pt> out;
        // The list is circular, so the walk ends on coming back to the head. Commands other than
        // move and draw become a question mark and fail the letter comparison.
        for (const zu_list *l = chain_.forw; l != &chain_; l = l->forw) {
            const zv_vlist *vp = reinterpret_cast<const zv_vlist *>(l);
            for (size_t i = 0; i < vp->nused; i++)
                out.push_back({vp->cmd[i] == ZV_VLIST_LINE_MOVE   ? 'O'
                               : vp->cmd[i] == ZV_VLIST_LINE_DRAW ? 'Q'
                                                                  : '?',
                               vp->pt[i][0], vp->pt[i][1], vp->pt[i][2]});
        }
        return out;
    }
    zu_list free_;
    zu_list chain_;
};

TEST_F(VlistStringTest, SameStrokesAsThePlotForm) {
    zv_vlist_2string(&chain_, &free_, "A", 0, 0, 10, 0);
    expect_strokes(strokes(),
                   symbol_strokes([](FILE *f) { plot3_pd_symbol(f, "A", 0, 0, 10, 0); }));
}

TEST_F(VlistStringTest, QuarterTurnRunsUpward) {
    zv_vlist_2string(&chain_, &free_, "LL", 0, 0, 10, 90);
    const auto pts = strokes();
    // Each L gives four points, the pen-up origin and three strokes, so index 4 starts the second
    // character and index 7 ends it.
    ASSERT_EQ(pts.size(), 8u);
    // Pen-up points of the two characters lie on the +y axis.
    expect_strokes({pts[0], pts[4]}, {{'O', 0, 0, 0}, {'O', 0, 10, 0}});
    expect_strokes({pts[7]}, {{'Q', -10, 10, 0}});
}

TEST_F(VlistStringTest, HalfTurnKeepsTheBaselineExactly) {
    zv_vlist_2string(&chain_, &free_, " L", 0, 0, 10, 180);
    const auto pts = strokes();
    ASSERT_EQ(pts.size(), 5u);
    // Exact equality is intended: the sine of pi computed in floating point is not quite zero and
    // would leave a tiny y on the baseline.
    EXPECT_EQ(pts[1].y, 0.0);
    EXPECT_EQ(pts[1].x, -10.0);
    EXPECT_EQ(pts[2].y, 0.0);
}

TEST_F(VlistStringTest, FrameAndOrigin) {
    // The rows exchange x and z, so the stroke point (8, 0, 0) becomes (0, 0, 8) and, with the
    // origin added, (1, 2, 11).
    const mat_t swap_xz = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    const point_t origin = {1, 2, 3};
    zv_vlist_3string(&chain_, &free_, "L", origin, swap_xz, 10);
    expect_strokes(strokes(), {{'O', 1, 2, 3}, {'O', 1, 2, 11}, {'Q', 1, 2, 3}, {'Q', 1, 12, 3}});
}

TEST_F(VlistStringTest, RefusesAHeadWithoutTheListMagic) {
    // The links are those of a proper empty list, which leaves the magic number as the one thing
    // to object to. The call ends the process, so it has to run as a death test.
    zu_list bogus = {0x77, &bogus, &bogus};
    EXPECT_EXIT(zv_vlist_2string(&bogus, &free_, "A", 0, 0, 1, 0), testing::ExitedWithCode(12),
                "s/b zu_list");
}

}  // namespace

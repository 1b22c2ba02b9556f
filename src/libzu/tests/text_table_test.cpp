// Text tables: styles, alignment, the UTF-8 width rule and the formatted-row syntax.

#include <gtest/gtest.h>
#include <zu/tbl.h>
#include <zu/vls.h>

#include <string>

namespace {

// Gives each test its own table in t_. A test may destroy t_ and store a new one, since TearDown
// destroys whichever table t_ holds at the end.
class TextTable : public testing::Test {
  protected:
    void SetUp() override { t_ = zu_tbl_create(); }
    void TearDown() override {
        // Puts back the left default that Alignment changes. It needs a live handle, so it comes
        // before the destroy.
        zu_tbl_style(t_, ZU_TBL_DEFAULT_LEFT);
        zu_tbl_destroy(t_);
    }

    std::string render() {
        struct zu_vls v = ZU_VLS_EMPTY;
        zu_tbl_vls(&v, t_);
        // The text is copied into s before zu_vls_free releases the buffer behind it.
        std::string s = zu_vls_cstr(&v);
        zu_vls_free(&v);
        return s;
    }

    // A header row and two data rows of two cells each, with a separator after the header.
    void fill() {
        zu_tbl_write(t_, "name");
        zu_tbl_write(t_, "n");
        // The header mark applies to the row the cursor is in, so it must come before
        // ZU_TBL_NEW_ROW moves on.
        zu_tbl_style(t_, ZU_TBL_HEADER_ROW);
        zu_tbl_style(t_, ZU_TBL_NEW_ROW);
        // The separator is drawn above the row the cursor has just entered and does not use up
        // that row: the next cells still go into it.
        zu_tbl_style(t_, ZU_TBL_SEPARATOR);
        zu_tbl_printf(t_, "%s|%d", "a", 10);
        zu_tbl_style(t_, ZU_TBL_NEW_ROW);
        zu_tbl_printf(t_, "%s|%d", "bcdef", 7);
        // Leaves the cursor in a row without cells, which adds no line to the output.
        zu_tbl_style(t_, ZU_TBL_NEW_ROW);
    }

    struct zu_tbl *t_ = nullptr;
};

TEST_F(TextTable, Styles) {
    struct Case {
        const char *name;
        int style;
        const char *want;
    };
    // Column widths come from the longest cells, "bcdef" (5) and "10" (2). Boxed styles add a
    // space on each side, giving rules of 7 and 4. Plain puts a space after every cell, the last
    // included, and draws no separator; simple puts spaces only between cells.
    const Case cases[] = {
        {"plain", ZU_TBL_STYLE_PLAIN,
         "name  n  \n"
         "a     10 \n"
         "bcdef 7  \n"},
        {"simple", ZU_TBL_STYLE_SIMPLE,
         "name  n \n"
         "----- --\n"
         "a     10\n"
         "bcdef 7 \n"},
        {"ascii", ZU_TBL_STYLE_ASCII,
         "+-------+----+\n"
         "| name  | n  |\n"
         "+-------+----+\n"
         "| a     | 10 |\n"
         "| bcdef | 7  |\n"
         "+-------+----+\n"},
        {"rounded", ZU_TBL_STYLE_ROUNDED,
         "╭───────┬────╮\n"
         "│ name  │ n  │\n"
         "├───────┼────┤\n"
         "│ a     │ 10 │\n"
         "│ bcdef │ 7  │\n"
         "╰───────┴────╯\n"},
        {"double", ZU_TBL_STYLE_DOUBLE,
         "╔═══════╦════╗\n"
         "║ name  ║ n  ║\n"
         "╠═══════╬════╣\n"
         "║ a     ║ 10 ║\n"
         "║ bcdef ║ 7  ║\n"
         "╚═══════╩════╝\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zu_tbl_destroy(t_);
        t_ = zu_tbl_create();
        EXPECT_EQ(zu_tbl_style(t_, c.style), t_);
        fill();
        EXPECT_EQ(render(), c.want);
    }
}

// No row is marked as a header, so the double style draws the thin rule here instead of the heavy
// one it puts under a header.
TEST_F(TextTable, SeparatorBetweenDataRows) {
    zu_tbl_style(t_, ZU_TBL_STYLE_DOUBLE);
    zu_tbl_write(t_, "x");
    zu_tbl_style(t_, ZU_TBL_NEW_ROW);
    zu_tbl_style(t_, ZU_TBL_SEPARATOR);
    zu_tbl_write(t_, "y");
    zu_tbl_style(t_, ZU_TBL_NEW_ROW);
    EXPECT_EQ(render(),
              "╔═══╗\n"
              "║ x ║\n"
              "╟───╢\n"
              "║ y ║\n"
              "╚═══╝\n");
}

TEST_F(TextTable, Alignment) {
    zu_tbl_style(t_, ZU_TBL_STYLE_SIMPLE);
    zu_tbl_write(t_, "wide-cell");
    zu_tbl_write(t_, "wide-cell");
    zu_tbl_style(t_, ZU_TBL_NEW_ROW);
    zu_tbl_write(t_, "ab");
    zu_tbl_style(t_, ZU_TBL_COL_RIGHT);  // the cursor is in column 1
    zu_tbl_write(t_, "cd");
    zu_tbl_style(t_, ZU_TBL_NEW_ROW);
    zu_tbl_style(t_, ZU_TBL_ROW_CENTER);  // row alignment wins over the column's
    zu_tbl_printf(t_, "ef|gh");
    zu_tbl_style(t_, ZU_TBL_NEW_ROW);
    // Set after all cells are written, yet it still moves "ab" to the right: alignment is worked
    // out at rendering. In the centred row 9 - 2 = 7 columns are spare, 3 going to the left and 4
    // to the right.
    zu_tbl_style(t_, ZU_TBL_DEFAULT_RIGHT);
    EXPECT_EQ(render(),
              "wide-cell wide-cell\n"
              "       ab        cd\n"
              "   ef        gh    \n");
}

TEST_F(TextTable, DisplayWidthOfUtf8) {
    struct Case {
        const char *name;
        const char *text;
        const char *want;  // the cell and its padding to the width of "abcd"
    };
    // Padding is 4 minus the display width. For ED A0 80, no valid character, the bytes count 1 +
    // 1 + 0 = 2, so two spaces follow. For E6 97 they count 1 + 0 = 1, so three follow.
    const Case cases[] = {
        {"two ideographs are four columns", "\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"combining accent adds nothing", "e\xCC\x81", "e\xCC\x81   "},
        {"lone 0xFF is one column", "\xFF", "\xFF   "},
        {"over-long form counts per byte", "\xC0\xAF", "\xC0\xAF  "},
        // Bytes taken alone follow the rule by value: 0x80 to 0x9F are zero-width.
        {"surrogate counts per byte", "\xED\xA0\x80", "\xED\xA0\x80  "},
        {"truncated sequence counts per byte", "\xE6\x97", "\xE6\x97   "},
        {"hangul syllable is wide", "\xEA\xB0\x80", "\xEA\xB0\x80  "},
        {"emoji above 0xFFFF is one column", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80   "},
        {"control and C1 characters are zero", "a\tb\xC2\x85", "a\tb\xC2\x85  "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zu_tbl_destroy(t_);
        t_ = zu_tbl_create();
        zu_tbl_style(t_, ZU_TBL_STYLE_SIMPLE);
        zu_tbl_write(t_, "abcd");
        // zu_tbl_write does not split at bars, so this is a cell of its own that shows where the
        // padding of the first column ends.
        zu_tbl_write(t_, "|");
        zu_tbl_style(t_, ZU_TBL_NEW_ROW);
        zu_tbl_write(t_, c.text);
        zu_tbl_write(t_, "|");
        zu_tbl_style(t_, ZU_TBL_NEW_ROW);
        EXPECT_EQ(render(), std::string("abcd |\n") + c.want + " |\n");
    }
}

TEST_F(TextTable, PrintfFields) {
    struct Case {
        const char *name;
        const char *text;
        size_t cells;
    };
    // Bars separate fields, and an empty field still takes a cell, even the last: "x|5|" gives 3.
    // Text with nothing but bars, or no text, takes none.
    const Case cases[] = {
        {"two", "a|b", 2},         {"empty middle", "a||b", 3}, {"empty first", "|a", 2},
        {"empty last", "x|5|", 3}, {"no bar", "abc", 1},        {"only bars", "||", 0},
        {"empty", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zu_tbl_go_to(t_, 4, 1);
        // The bars arrive through %s, so the split must happen after formatting. From column 1,
        // "a||b" moves the cursor to 1 + 3 = 4.
        zu_tbl_printf(t_, "%s", c.text);
        size_t row = 99, col = 99;
        zu_tbl_is_at(t_, &row, &col);
        EXPECT_EQ(row, 4u);
        EXPECT_EQ(col, 1 + c.cells);
    }

    // The cells land where the fields say.
    zu_tbl_clear(t_);
    // Clearing keeps the cursor, so without this move the cells would land further down and to the
    // right, behind empty ones.
    zu_tbl_go_to(t_, 0, 0);
    zu_tbl_style(t_, ZU_TBL_STYLE_PLAIN);
    // The final bar makes an empty third cell, so "z" goes to column 3. The empty column has width
    // 0 and shows only as the second space before "z".
    zu_tbl_printf(t_, "abc|defg|");
    zu_tbl_write(t_, "z");
    zu_tbl_style(t_, ZU_TBL_NEW_ROW);
    zu_tbl_printf(t_, "x|55");
    EXPECT_EQ(render(), "abc defg  z \nx   55      \n");

    // A long text is cut to 4095 characters.
    zu_tbl_clear(t_);
    zu_tbl_go_to(t_, 0, 0);
    std::string longtext(5000, 'w');
    zu_tbl_printf(t_, "%s", longtext.c_str());
    EXPECT_EQ(render(), std::string(4095, 'w') + " \n");
}

TEST_F(TextTable, CursorClearAndNulls) {
    zu_tbl_go_to(t_, 2, 3);
    size_t row = 0, col = 0;
    EXPECT_EQ(zu_tbl_is_at(t_, &row, &col), t_);
    EXPECT_EQ(row, 2u);
    EXPECT_EQ(col, 3u);
    zu_tbl_is_at(t_, nullptr, &col);
    zu_tbl_is_at(t_, &row, nullptr);

    // Unknown codes change nothing.
    EXPECT_EQ(zu_tbl_style(t_, 17), t_);
    EXPECT_EQ(zu_tbl_style(t_, -1), t_);
    EXPECT_EQ(zu_tbl_write(nullptr, nullptr), nullptr);
    EXPECT_EQ(zu_tbl_printf(nullptr, nullptr), nullptr);
    // Moving the cursor to row 2, column 3 created no cells, so there is nothing to draw.
    EXPECT_EQ(render(), "");

    zu_tbl_style(t_, ZU_TBL_STYLE_PLAIN);
    // Three empty columns give one space each and "cell" takes five characters with its space, so
    // every line has 3 + 5 = 8.
    zu_tbl_write(t_, "cell");
    // Rows and columns before the written cell are empty cells.
    EXPECT_EQ(render(), "        \n        \n   cell \n");
    // Clearing drops the cells but not the cursor, which stays at column 4, one past the written
    // cell.
    EXPECT_EQ(zu_tbl_clear(t_), 0);
    EXPECT_EQ(render(), "");
    zu_tbl_is_at(t_, &row, &col);
    EXPECT_EQ(row, 2u);
    EXPECT_EQ(col, 4u);

    // Rendering appends.
    struct zu_vls v = ZU_VLS_EMPTY;
    zu_vls_strcpy(&v, "before\n");
    zu_tbl_go_to(t_, 0, 0);
    zu_tbl_write(t_, "q");
    zu_tbl_vls(&v, t_);
    // A null table, or a handle whose t is null, adds nothing to the string. A null string is
    // fatal instead, as NullHandlesAreFatal checks.
    zu_tbl_vls(&v, nullptr);
    struct zu_tbl empty = {nullptr};
    zu_tbl_vls(&v, &empty);
    EXPECT_STREQ(zu_vls_cstr(&v), "before\nq \n");
    zu_vls_free(&v);
}

TEST(TextTableDeath, NullHandlesAreFatal) {
    // This style runs each death test in a newly started process. A failed ZU_ASSERT must end it
    // with status 12, and the message is matched as a regular expression, hence the escaped
    // parentheses.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct zu_tbl empty = {nullptr};
    EXPECT_EXIT(zu_tbl_style(nullptr, 0), testing::ExitedWithCode(12),
                "ZU_ASSERT\\(tbl\\) failure in file src/libzu/tbl");
    EXPECT_EXIT(zu_tbl_write(&empty, "x"), testing::ExitedWithCode(12),
                "ZU_ASSERT\\(tbl->t\\) failure in file src/libzu/tbl");
    EXPECT_EXIT(zu_tbl_vls(nullptr, nullptr), testing::ExitedWithCode(12), "ZU_ASSERT\\(str\\)");
}

}  // namespace

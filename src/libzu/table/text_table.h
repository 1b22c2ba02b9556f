#pragma once
// A small text-table renderer: cells in rows and columns, per-row and per-column properties,
// separators, border styles and a pluggable display-width rule for UTF-8 text.

#include <stddef.h>

#include <string>
#include <vector>

namespace zu_table {

/// Horizontal placement of a cell's text within its column.
enum class Align { kLeft, kCenter, kRight };

/// The four pieces of one horizontal line: left end, fill, column junction, right end.
struct LineChars {
    const char *left;
    const char *fill;
    const char *cross;
    const char *right;
};

/// The characters that draw a table; empty strings draw nothing.
struct BorderStyle {
    LineChars top;
    LineChars header;     // below header rows
    LineChars separator;  // at separators added by the caller
    LineChars bottom;
    const char *vert_left;
    const char *vert_mid;
    const char *vert_right;
};

/// The built-in styles, in the order that the style codes name them.
enum class Style { kEmpty = 0, kSimple, kBasic, kSolidRound, kNice };

/// Display width of the UTF-8 text [beg, end); returns 0 and sets *width, or a negative value.
using WidthFunc = int (*)(const char *beg, const char *end, size_t *width);

/// Installs the width rule used by every table (null restores the byte count).
void set_width_func(WidthFunc fn);

/// Sets the alignment used wherever no row or column alignment is set, for every table.
void set_default_align(Align a);

/// One table.
class Table {
  public:
    Table();

    /// Selects one of the built-in border styles.
    void set_style(Style s);
    /// Sets the padding of every cell.
    void set_padding(int left, int right);
    /// Sets the alignment of a row or a column.
    void set_row_align(size_t row, Align a);
    void set_col_align(size_t col, Align a);
    /// Marks a row as a header row.
    void set_header_row(size_t row);
    /// Adds a separator line above the cursor's row.
    void add_separator();
    /// Moves the cursor to column 0 of the next row.
    void new_row();
    /// Stores a cell at the cursor and moves it one column to the right.
    void write(const char *text);
    /// Erases every cell and separator; properties, style and cursor stay.
    void clear();

    size_t cur_row() const { return cur_row_; }
    size_t cur_col() const { return cur_col_; }
    void go_to(size_t row, size_t col) {
        cur_row_ = row;
        cur_col_ = col;
    }

    /// The table as text, one line per table line; empty when the table holds no cells.
    std::string render() const;

  private:
    // A cell that was written; rows hold them by column, unwritten ones stay absent.
    struct Cell {
        bool set = false;
        std::string text;
    };
    struct Opt {
        bool set = false;
        Align align = Align::kLeft;
    };

    Align align_of(size_t row, size_t col) const;
    void put_line(std::string &out, const LineChars &lc, const std::vector<size_t> &widths) const;

    std::vector<std::vector<Cell>> rows_;
    std::vector<size_t> separators_;  // row indices with a separator above them
    std::vector<Opt> row_align_;
    std::vector<Opt> col_align_;
    std::vector<bool> header_rows_;
    const BorderStyle *style_;
    int pad_left_ = 1;
    int pad_right_ = 1;
    size_t cur_row_ = 0;
    size_t cur_col_ = 0;
};

}  // namespace zu_table

// The text-table renderer: layout of cells into aligned columns with border characters.

#include "table/text_table.h"

#include <string.h>

#include <algorithm>

namespace zu_table {

namespace {

const BorderStyle kStyles[] = {
    // Empty: no border, line or crossing characters.
    {{"", "", "", ""}, {"", "", "", ""}, {"", "", "", ""}, {"", "", "", ""}, "", "", ""},
    // Simple: no outer frame, a space between columns, '-' lines under the columns.
    {{"", "", "", ""}, {"", "-", " ", ""}, {"", "-", " ", ""}, {"", "", "", ""}, "", " ", ""},
    // Basic: an ASCII frame.
    {{"+", "-", "+", "+"},
     {"+", "-", "+", "+"},
     {"+", "-", "+", "+"},
     {"+", "-", "+", "+"},
     "|",
     "|",
     "|"},
    // Solid with rounded corners.
    {{"╭", "─", "┬", "╮"},
     {"├", "─", "┼", "┤"},
     {"├", "─", "┼", "┤"},
     {"╰", "─", "┴", "╯"},
     "│",
     "│",
     "│"},
    // Nice: a double frame with single separator lines.
    {{"╔", "═", "╦", "╗"},
     {"╠", "═", "╬", "╣"},
     {"╟", "─", "╫", "╢"},
     {"╚", "═", "╩", "╝"},
     "║",
     "║",
     "║"},
};

int byte_width(const char *beg, const char *end, size_t *width) {
    if (!beg || !end || !width || end < beg) return -1;
    *width = (size_t)(end - beg);
    return 0;
}

// Process-wide settings, changed without a lock from one thread at a time.
WidthFunc g_width = byte_width;
Align g_default_align = Align::kLeft;

size_t text_width(const std::string &s) {
    size_t w = 0;
    if (g_width(s.data(), s.data() + s.size(), &w) != 0) return 0;
    return w;
}

bool has(const char *s) {
    return s && *s;
}

}  // namespace

void set_width_func(WidthFunc fn) {
    g_width = fn ? fn : byte_width;
}

void set_default_align(Align a) {
    g_default_align = a;
}

Table::Table() : style_(&kStyles[static_cast<int>(Style::kBasic)]) {}

void Table::set_style(Style s) {
    style_ = &kStyles[static_cast<int>(s)];
}

void Table::set_padding(int left, int right) {
    pad_left_ = left;
    pad_right_ = right;
}

void Table::set_row_align(size_t row, Align a) {
    if (row_align_.size() <= row) row_align_.resize(row + 1);
    row_align_[row] = {true, a};
}

void Table::set_col_align(size_t col, Align a) {
    if (col_align_.size() <= col) col_align_.resize(col + 1);
    col_align_[col] = {true, a};
}

void Table::set_header_row(size_t row) {
    if (header_rows_.size() <= row) header_rows_.resize(row + 1);
    header_rows_[row] = true;
}

void Table::add_separator() {
    if (std::find(separators_.begin(), separators_.end(), cur_row_) == separators_.end()) {
        separators_.push_back(cur_row_);
    }
}

void Table::new_row() {
    cur_row_++;
    cur_col_ = 0;
}

void Table::write(const char *text) {
    if (rows_.size() <= cur_row_) rows_.resize(cur_row_ + 1);
    std::vector<Cell> &row = rows_[cur_row_];
    if (row.size() <= cur_col_) row.resize(cur_col_ + 1);
    row[cur_col_] = {true, text ? text : ""};
    cur_col_++;
}

void Table::clear() {
    rows_.clear();
    separators_.clear();
}

Align Table::align_of(size_t row, size_t col) const {
    if (row < row_align_.size() && row_align_[row].set) return row_align_[row].align;
    if (col < col_align_.size() && col_align_[col].set) return col_align_[col].align;
    return g_default_align;
}

void Table::put_line(std::string &out, const LineChars &lc,
                     const std::vector<size_t> &widths) const {
    if (!has(lc.fill) && !has(lc.left) && !has(lc.cross) && !has(lc.right)) return;
    out += lc.left;
    for (size_t c = 0; c < widths.size(); c++) {
        if (c > 0) out += lc.cross;
        const size_t n = widths[c] + (size_t)pad_left_ + (size_t)pad_right_;
        for (size_t i = 0; i < n; i++) out += lc.fill;
    }
    out += lc.right;
    out += '\n';
}

std::string Table::render() const {
    // Rows up to the last one holding a written cell, and the columns they span.
    size_t nrows = 0;
    size_t ncols = 0;
    for (size_t r = 0; r < rows_.size(); r++) {
        for (size_t c = 0; c < rows_[r].size(); c++) {
            if (rows_[r][c].set) {
                nrows = r + 1;
                ncols = std::max(ncols, c + 1);
            }
        }
    }
    if (nrows == 0) return {};

    // Column widths by the display-width rule.
    std::vector<size_t> widths(ncols, 0);
    for (size_t r = 0; r < nrows; r++) {
        for (size_t c = 0; c < rows_[r].size(); c++) {
            widths[c] = std::max(widths[c], text_width(rows_[r][c].text));
        }
    }

    auto is_header = [&](size_t r) { return r < header_rows_.size() && header_rows_[r]; };
    auto has_separator = [&](size_t r) {
        return std::find(separators_.begin(), separators_.end(), r) != separators_.end();
    };
    const BorderStyle &st = *style_;
    const bool framed_top = has(st.top.fill) || has(st.top.left);
    const bool framed_bottom = has(st.bottom.fill) || has(st.bottom.left);

    std::string out;
    put_line(out, st.top, widths);
    for (size_t r = 0; r < nrows; r++) {
        // One line above the row: below a header row, or at a separator.
        if (r > 0 && is_header(r - 1) && !is_header(r)) {
            put_line(out, st.header, widths);
        } else if (has_separator(r) && !(r == 0 && framed_top)) {
            put_line(out, st.separator, widths);
        }

        out += st.vert_left;
        for (size_t c = 0; c < ncols; c++) {
            if (c > 0) out += st.vert_mid;
            const std::string text = c < rows_[r].size() ? rows_[r][c].text : std::string();
            const size_t gap = widths[c] - std::min(widths[c], text_width(text));
            size_t before = 0;
            switch (align_of(r, c)) {
                case Align::kLeft:
                    before = 0;
                    break;
                case Align::kCenter:
                    before = gap / 2;
                    break;
                case Align::kRight:
                    before = gap;
                    break;
            }
            out.append((size_t)pad_left_ + before, ' ');
            out += text;
            out.append(gap - before + (size_t)pad_right_, ' ');
        }
        out += st.vert_right;
        out += '\n';
    }
    // A separator added after the last row.
    if (!framed_bottom && has_separator(nrows)) put_line(out, st.separator, widths);
    put_line(out, st.bottom, widths);
    return out;
}

}  // namespace zu_table

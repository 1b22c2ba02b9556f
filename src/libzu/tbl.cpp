// Text tables: the plain-function interface over the table renderer, and the UTF-8 width rule.

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/tbl.h>
#include <zu/vls.h>

#include <new>
#include <string>

#include "table/text_table.h"

namespace {

// The assertion of this module, naming its source as the messages of the library do.
#define TBL_ASSERT(_expr)                                                                  \
    do {                                                                                   \
        if (!(_expr)) {                                                                    \
            zu_log("ZU_ASSERT(%s) failure in file %s, line %d\n", #_expr, "src/libzu/tbl", \
                   __LINE__);                                                              \
            zu_bomb("ZU_ASSERT FAILED\n");                                                 \
        }                                                                                  \
    } while (0)

zu_table::Table *table_of(const struct zu_tbl *tbl) {
    TBL_ASSERT(tbl);
    TBL_ASSERT(tbl->t);
    return static_cast<zu_table::Table *>(tbl->t);
}

// Decodes one character at p (before end); a malformed sequence is the byte alone.
uint32_t next_char(const unsigned char *&p, const unsigned char *end) {
    const unsigned char b = *p;
    size_t n = 0;
    uint32_t v = 0;
    uint32_t least = 0;
    if (b >= 0xC0 && b < 0xE0) {
        n = 2, v = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b < 0xF0) {
        n = 3, v = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b < 0xF8) {
        n = 4, v = b & 0x07, least = 0x10000;
    }
    if (n > 0 && (size_t)(end - p) >= n) {
        bool ok = true;
        for (size_t i = 1; i < n && ok; i++) {
            if ((p[i] & 0xC0) != 0x80) ok = false;
            v = (v << 6) | (p[i] & 0x3F);
        }
        if (ok && v >= least && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
            p += n;
            return v;
        }
    }
    p++;
    return b;
}

struct Range {
    uint32_t lo, hi;
};

constexpr Range kZeroWidth[] = {
    {0x0000, 0x001F}, {0x007F, 0x009F}, {0x0300, 0x036F}, {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE20, 0xFE2F},
};
constexpr Range kDoubleWidth[] = {
    {0x1100, 0x115F}, {0x2329, 0x232A}, {0x2E80, 0x303E}, {0x3040, 0xA4CF}, {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF}, {0xFE10, 0xFE19}, {0xFE30, 0xFE6F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6},
};

template <size_t N>
bool in(const Range (&ranges)[N], uint32_t v) {
    for (const Range &r : ranges) {
        if (v >= r.lo && v <= r.hi) return true;
    }
    return false;
}

// Display width of UTF-8 text: 0 for controls and combining marks, 2 for wide characters.
int u8_width(const char *beg, const char *end, size_t *width) {
    if (!width) return -1;
    *width = 0;
    if (!beg || !end || end < beg) return -1;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(beg);
    const unsigned char *e = reinterpret_cast<const unsigned char *>(end);
    size_t w = 0;
    while (p < e) {
        const uint32_t v = next_char(p, e);
        if (in(kZeroWidth, v)) continue;
        w += in(kDoubleWidth, v) ? 2 : 1;
    }
    *width = w;
    return 0;
}

}  // namespace

struct zu_tbl *zu_tbl_create(void) {
    struct zu_tbl *tbl =
        static_cast<struct zu_tbl *>(zu_calloc(1, sizeof(struct zu_tbl), "zu_tbl"));
    zu_table::set_width_func(u8_width);
    tbl->t = new (std::nothrow) zu_table::Table();
    if (!tbl->t) zu_bomb("INTERNAL ERROR: unable to create a table\n");
    return tbl;
}

void zu_tbl_destroy(struct zu_tbl *tbl) {
    delete table_of(tbl);
    tbl->t = nullptr;
    zu_free(tbl, "zu_tbl");
}

int zu_tbl_clear(struct zu_tbl *tbl) {
    table_of(tbl)->clear();
    return 0;
}

struct zu_tbl *zu_tbl_style(struct zu_tbl *tbl, int style) {
    using zu_table::Align;
    using zu_table::Style;
    zu_table::Table *t = table_of(tbl);
    switch (style) {
        case ZU_TBL_STYLE_PLAIN:
            t->set_style(Style::kEmpty);
            t->set_padding(0, 1);
            break;
        case ZU_TBL_STYLE_SIMPLE:
            t->set_style(Style::kSimple);
            t->set_padding(0, 0);
            break;
        case ZU_TBL_STYLE_ASCII:
            t->set_style(Style::kBasic);
            break;
        case ZU_TBL_STYLE_ROUNDED:
            t->set_style(Style::kSolidRound);
            break;
        case ZU_TBL_STYLE_DOUBLE:
            t->set_style(Style::kNice);
            break;
        case ZU_TBL_DEFAULT_LEFT:
            zu_table::set_default_align(Align::kLeft);
            break;
        case ZU_TBL_DEFAULT_CENTER:
            zu_table::set_default_align(Align::kCenter);
            break;
        case ZU_TBL_DEFAULT_RIGHT:
            zu_table::set_default_align(Align::kRight);
            break;
        case ZU_TBL_HEADER_ROW:
            t->set_header_row(t->cur_row());
            break;
        case ZU_TBL_SEPARATOR:
            t->add_separator();
            break;
        case ZU_TBL_ROW_LEFT:
            t->set_row_align(t->cur_row(), Align::kLeft);
            break;
        case ZU_TBL_ROW_CENTER:
            t->set_row_align(t->cur_row(), Align::kCenter);
            break;
        case ZU_TBL_ROW_RIGHT:
            t->set_row_align(t->cur_row(), Align::kRight);
            break;
        case ZU_TBL_COL_LEFT:
            t->set_col_align(t->cur_col(), Align::kLeft);
            break;
        case ZU_TBL_COL_CENTER:
            t->set_col_align(t->cur_col(), Align::kCenter);
            break;
        case ZU_TBL_COL_RIGHT:
            t->set_col_align(t->cur_col(), Align::kRight);
            break;
        case ZU_TBL_NEW_ROW:
            t->new_row();
            break;
        default:
            break;
    }
    return tbl;
}

struct zu_tbl *zu_tbl_go_to(struct zu_tbl *tbl, size_t row, size_t col) {
    table_of(tbl)->go_to(row, col);
    return tbl;
}

struct zu_tbl *zu_tbl_is_at(struct zu_tbl *tbl, size_t *row, size_t *col) {
    const zu_table::Table *t = table_of(tbl);
    if (row) *row = t->cur_row();
    if (col) *col = t->cur_col();
    return tbl;
}

struct zu_tbl *zu_tbl_write(struct zu_tbl *tbl, const char *text) {
    if (!text) return tbl;
    table_of(tbl)->write(text);
    return tbl;
}

struct zu_tbl *zu_tbl_printf(struct zu_tbl *tbl, const char *fmt, ...) {
    if (!fmt) return tbl;
    char buf[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);

    // Nothing but '|' characters (or nothing at all) writes no cell.
    if (buf[strspn(buf, "|")] == '\0') return tbl;

    zu_table::Table *t = table_of(tbl);
    const char *field = buf;
    for (;;) {
        const char *bar = strchr(field, '|');
        if (!bar) {
            t->write(field);
            break;
        }
        t->write(std::string(field, (size_t)(bar - field)).c_str());
        field = bar + 1;
    }
    return tbl;
}

void zu_tbl_vls(struct zu_vls *str, const struct zu_tbl *tbl) {
    TBL_ASSERT(str);
    if (!tbl || !tbl->t) return;
    const std::string text = static_cast<const zu_table::Table *>(tbl->t)->render();
    if (!text.empty()) zu_vls_strcat(str, text.c_str());
}

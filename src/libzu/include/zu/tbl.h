#pragma once
// Text tables: cells written row by row and rendered as aligned text in one of five styles.

#include <stddef.h>
#include <zu/export.h>
#include <zu/vls.h>

ZU_EXTERN_C_BEGIN

/// Style codes of zu_tbl_style.
#define ZU_TBL_STYLE_PLAIN 0    /* no border; columns separated by one space */
#define ZU_TBL_STYLE_SIMPLE 1   /* no frame; '-' lines under the columns at header and separators */
#define ZU_TBL_STYLE_ASCII 2    /* '+', '-' and '|' frame */
#define ZU_TBL_STYLE_ROUNDED 3  /* solid frame with rounded corners */
#define ZU_TBL_STYLE_DOUBLE 4   /* double-line frame */
#define ZU_TBL_DEFAULT_LEFT 5   /* process-wide default alignment: left */
#define ZU_TBL_DEFAULT_CENTER 6 /* process-wide default alignment: centre */
#define ZU_TBL_DEFAULT_RIGHT 7  /* process-wide default alignment: right */
#define ZU_TBL_HEADER_ROW 8     /* the cursor's row is a header row */
#define ZU_TBL_SEPARATOR 9      /* a separator line above the cursor's row */
#define ZU_TBL_ROW_LEFT 10      /* the cursor's row: aligned left */
#define ZU_TBL_ROW_CENTER 11    /* the cursor's row: centred */
#define ZU_TBL_ROW_RIGHT 12     /* the cursor's row: aligned right */
#define ZU_TBL_COL_LEFT 13      /* the cursor's column: aligned left */
#define ZU_TBL_COL_CENTER 14    /* the cursor's column: centred */
#define ZU_TBL_COL_RIGHT 15     /* the cursor's column: aligned right */
#define ZU_TBL_NEW_ROW 16       /* end the row */

/// A text table handle; `t` is the table itself.
struct zu_tbl {
    void *t; /* the table's cells, properties and cursor */
};

/// Creates an empty table and installs the UTF-8 display-width rule.
ZU_EXPORT struct zu_tbl *zu_tbl_create(void);

/// Frees the table and its handle.
ZU_EXPORT void zu_tbl_destroy(struct zu_tbl *tbl);

/// Erases every cell, row and separator; returns 0.
ZU_EXPORT int zu_tbl_clear(struct zu_tbl *tbl);

/// Applies one style code (ZU_TBL_*); other codes do nothing; returns the table.
ZU_EXPORT struct zu_tbl *zu_tbl_style(struct zu_tbl *tbl, int style);

/// Moves the cursor to `row`, `col`; returns the table.
ZU_EXPORT struct zu_tbl *zu_tbl_go_to(struct zu_tbl *tbl, size_t row, size_t col);

/// Reports the cursor through the non-null pointers; returns the table.
ZU_EXPORT struct zu_tbl *zu_tbl_is_at(struct zu_tbl *tbl, size_t *row, size_t *col);

/// Writes `text` (UTF-8) as one cell at the cursor and moves right; returns the table.
ZU_EXPORT struct zu_tbl *zu_tbl_write(struct zu_tbl *tbl, const char *text);

/// Formats the text and writes its '|'-separated fields as cells; returns the table.
ZU_EXPORT struct zu_tbl *zu_tbl_printf(struct zu_tbl *tbl, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));

/// Appends the rendered table to `str`.
ZU_EXPORT void zu_tbl_vls(struct zu_vls *str, const struct zu_tbl *tbl);

ZU_EXTERN_C_END

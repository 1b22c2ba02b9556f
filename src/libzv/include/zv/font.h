#pragma once
// Built-in stroke font: text, markers and marked polylines drawn as strokes into plot3 streams
// and vector lists.

#include <stdio.h>
#include <zn/defines.h>
#include <zu/list.h>
#include <zv/export.h>

/// Ends a glyph's stroke list.
#define PLOT3_FONT_END (-128)
/// Prefix: the next stroke value's point lies below the baseline.
#define PLOT3_FONT_NEGY (-127)

ZU_EXTERN_C_BEGIN

/// Stroke list of the glyph for byte *c (first byte only), ending in PLOT3_FONT_END; null for
/// byte 0, which has no glyph.
ZV_EXPORT const int *plot3_plot3_font_getchar(const unsigned char *c);

/// Draws s as floating 3D moves and continues at origin, turned by rot, in characters of size.
ZV_EXPORT void plot3_pdv_3symbol(FILE *fp, const char *s, const point_t origin, const mat_t rot,
                                 double size);
/// Draws s in the XY plane at (x, y), turned angle degrees about z.
ZV_EXPORT void plot3_pd_symbol(FILE *fp, const char *s, double x, double y, double size,
                               double angle);
/// Draws the glyph of the low byte of c roughly centred on (x, y).
ZV_EXPORT void plot3_pd_marker(FILE *fp, int c, double x, double y, double size);
/// Draws the glyph of the low byte of c roughly centred on (x, y) in the plane z.
ZV_EXPORT void plot3_pd_3marker(FILE *fp, int c, double x, double y, double z, double size);
/// Polyline (flags bit value 2) and markers every interval-th point (flags bit value 1).
ZV_EXPORT void plot3_pd_marked_list(FILE *fp, const double *x, const double *y, int n, int flags,
                                    int mark, int interval, double size);

/// Appends the strokes of s, placed at origin and turned by rot, to the chain vhead.
ZV_EXPORT void zv_vlist_3string(struct zu_list *vhead, struct zu_list *vlfree, const char *s,
                                const point_t origin, const mat_t rot, double size);
/// Appends the strokes of s in the XY plane at (x, y), turned angle degrees about z.
ZV_EXPORT void zv_vlist_2string(struct zu_list *vhead, struct zu_list *vlfree, const char *s,
                                double x, double y, double size, double angle);

ZU_EXTERN_C_END

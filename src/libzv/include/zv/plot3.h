#pragma once
// UNIX-plot (plot3) writer: one-letter commands in a compact binary form or a line-per-command
// text form, written to streams the caller owns, and a validator for such streams.

#include <stdio.h>
#include <zn/defines.h>
#include <zu/color.h>
#include <zv/export.h>

/// Output mode: binary form (the value at load).
#define PLOT3_OUTPUT_BINARY 0
/// Output mode: text form (any value other than 0 selects it).
#define PLOT3_OUTPUT_TEXT 1

ZU_EXTERN_C_BEGIN

/// The process-wide output mode.
ZV_EXPORT int plot3_pl_getOutputMode(void);
/// Sets the process-wide output mode: 0 binary, anything else text.
ZV_EXPORT void plot3_pl_setOutputMode(int mode);

/// 2D integer point `p`.
ZV_EXPORT void plot3_pl_point(FILE *plotfp, int x, int y);
/// 2D integer line `l`.
ZV_EXPORT void plot3_pl_line(FILE *plotfp, int fx, int fy, int tx, int ty);
/// 2D integer move `m`.
ZV_EXPORT void plot3_pl_move(FILE *plotfp, int x, int y);
/// 2D integer continue `n`.
ZV_EXPORT void plot3_pl_cont(FILE *plotfp, int x, int y);
/// 2D integer space `s`.
ZV_EXPORT void plot3_pl_space(FILE *plotfp, int x_1, int y_1, int x_2, int y_2);
/// Integer circle `c`.
ZV_EXPORT void plot3_pl_circle(FILE *plotfp, int x, int y, int r);
/// Integer arc `a`.
ZV_EXPORT void plot3_pl_arc(FILE *plotfp, int xc, int yc, int xbeg, int ybeg, int xend, int yend);
/// Line mode `f` with a style name; a newline in the name is written as a blank.
ZV_EXPORT void plot3_pl_linmod(FILE *plotfp, const char *s);
/// Label `t` at the current point; a newline in the text is written as a blank.
ZV_EXPORT void plot3_pl_label(FILE *plotfp, const char *s);
/// Erase `e`.
ZV_EXPORT void plot3_pl_erase(FILE *plotfp);
/// Colour `C`, the low 8 bits of each component in binary form.
ZV_EXPORT void plot3_pl_color(FILE *plotfp, int r, int g, int b);
/// Colour `C` from a colour record; a null record writes black.
ZV_EXPORT void plot3_pl_color_zuc(FILE *plotfp, const struct zu_color *c);
/// Flush `F`, then fflush of the stream.
ZV_EXPORT void plot3_pl_flush(FILE *plotfp);

/// 3D integer space `S`.
ZV_EXPORT void plot3_pl_3space(FILE *plotfp, int x_1, int y_1, int z_1, int x_2, int y_2, int z_2);
/// 3D integer point `P`.
ZV_EXPORT void plot3_pl_3point(FILE *plotfp, int x, int y, int z);
/// 3D integer move `M`.
ZV_EXPORT void plot3_pl_3move(FILE *plotfp, int x, int y, int z);
/// 3D integer continue `N`.
ZV_EXPORT void plot3_pl_3cont(FILE *plotfp, int x, int y, int z);
/// 3D integer line `L`.
ZV_EXPORT void plot3_pl_3line(FILE *plotfp, int x_1, int y_1, int z_1, int x_2, int y_2, int z_2);

/// 2D floating point `x`.
ZV_EXPORT void plot3_pd_point(FILE *plotfp, double x, double y);
/// 2D floating line `v`.
ZV_EXPORT void plot3_pd_line(FILE *plotfp, double fx, double fy, double tx, double ty);
/// 2D floating move `o`.
ZV_EXPORT void plot3_pd_move(FILE *plotfp, double x, double y);
/// 2D floating continue `q`.
ZV_EXPORT void plot3_pd_cont(FILE *plotfp, double x, double y);
/// 2D floating space `w`.
ZV_EXPORT void plot3_pd_space(FILE *plotfp, double x_1, double y_1, double x_2, double y_2);
/// Floating circle `i`.
ZV_EXPORT void plot3_pd_circle(FILE *plotfp, double x, double y, double r);
/// Floating arc `r`.
ZV_EXPORT void plot3_pd_arc(FILE *plotfp, double xc, double yc, double xbeg, double ybeg,
                            double xend, double yend);

/// 3D floating space `W`.
ZV_EXPORT void plot3_pd_3space(FILE *plotfp, double x_1, double y_1, double z_1, double x_2,
                               double y_2, double z_2);
/// 3D floating space `W` from two points.
ZV_EXPORT void plot3_pdv_3space(FILE *plotfp, const point_t min, const point_t max);
/// 3D floating point `X`.
ZV_EXPORT void plot3_pd_3point(FILE *plotfp, double x, double y, double z);
/// 3D floating point `X` from a point.
ZV_EXPORT void plot3_pdv_3point(FILE *plotfp, const point_t pt);
/// 3D floating move `O`.
ZV_EXPORT void plot3_pd_3move(FILE *plotfp, double x, double y, double z);
/// 3D floating move `O` to a point.
ZV_EXPORT void plot3_pdv_3move(FILE *plotfp, const point_t pt);
/// 3D floating continue `Q`.
ZV_EXPORT void plot3_pd_3cont(FILE *plotfp, double x, double y, double z);
/// 3D floating continue `Q` to a point.
ZV_EXPORT void plot3_pdv_3cont(FILE *plotfp, const point_t pt);
/// 3D floating line `V`.
ZV_EXPORT void plot3_pd_3line(FILE *plotfp, double x_1, double y_1, double z_1, double x_2,
                              double y_2, double z_2);
/// 3D floating line `V` between two points.
ZV_EXPORT void plot3_pdv_3line(FILE *plotfp, const point_t a, const point_t b);

/// 2D integer box outline as moves and continues; the pen ends at (x_2, y_2).
ZV_EXPORT void plot3_pl_box(FILE *plotfp, int x_1, int y_1, int x_2, int y_2);
/// 2D floating box outline as moves and continues; the pen ends at (x_2, y_2).
ZV_EXPORT void plot3_pd_box(FILE *plotfp, double x_1, double y_1, double x_2, double y_2);
/// The twelve edges of an integer 3D box as sixteen commands.
ZV_EXPORT void plot3_pl_3box(FILE *plotfp, int x_1, int y_1, int z_1, int x_2, int y_2, int z_2);
/// The twelve edges of a floating 3D box as sixteen commands.
ZV_EXPORT void plot3_pd_3box(FILE *plotfp, double x_1, double y_1, double z_1, double x_2,
                             double y_2, double z_2);
/// The twelve edges of the floating 3D box with corners a and b.
ZV_EXPORT void plot3_pdv_3box(FILE *plotfp, const point_t a, const point_t b);
/// Move to pt, then continue to pt + t * dir.
ZV_EXPORT void plot3_pdv_3ray(FILE *plotfp, const point_t pt, const vect_t dir, double t);

/// Integer 2D polyline: a move to the first point and continues to the others.
ZV_EXPORT void plot3_pl_list(FILE *plotfp, const int *x, const int *y, int npoints);
/// Floating 2D polyline.
ZV_EXPORT void plot3_pd_list(FILE *plotfp, const double *x, const double *y, int npoints);
/// Floating 3D polyline.
ZV_EXPORT void plot3_pd_3list(FILE *plotfp, const double *x, const double *y, const double *z,
                              int npoints);

/// 0 when the stream, from here to its end, is well-formed plot3 in the given form
/// (0 binary, 1 text), else 1.
ZV_EXPORT int plot3_plot3_invalid(FILE *fp, int mode);

ZU_EXTERN_C_END

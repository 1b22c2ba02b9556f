#pragma once
// Drawing aids on the plot3 writer: arrows, labelled axes, XY plots of sampled data, and the
// numeric helpers that pick tick steps and format numbers for them.

#include <stdio.h>
#include <zn/defines.h>
#include <zv/export.h>

ZU_EXTERN_C_BEGIN

/// A line from `from` to `to` with arrowheads whose barbs are the given fractions of its length.
ZV_EXPORT void plot3_pdv_3vector(FILE *fp, const point_t from, const point_t to, double from_head,
                                 double to_head);

/// A titled axis with ticks and numbers along the x direction of the frame (origin, rot).
ZV_EXPORT void plot3_pdv_3axis(FILE *fp, const char *title, const point_t origin, const mat_t rot,
                               int ccw, int ndigits, double length, double label_start,
                               double label_step, double tick_spacing, double char_width);

/// An XY plot of n samples with its origin at plot point (xp, yp) and axes xl and yl units long.
ZV_EXPORT void plot3_plot3_xy_plot(FILE *fp, int xp, int yp, int xl, int yl, const char *xtitle,
                                   const char *ytitle, const float *x, const float *y, int n,
                                   double char_size);

/// Fits rounded limits and a tick step to v[0..last]; scale maps the limits onto length * 1000.
ZV_EXPORT void plot3_plot3_scale_fit(const float *v, int last, float *scale, float *vmin,
                                     float *vmax, float *step, float length);

/// Splits x into mantissa * 10^exponent with 1 <= |mantissa| < 10 (mantissa 0 for 0).
ZV_EXPORT void plot3_plot3_float_split(float x, float *mantissa, int *exponent);

/// Writes x as fixed-width scientific text such as " 1.234e+03" into buf (11 bytes).
ZV_EXPORT void plot3_plot3_float_to_ascii(float x, char *buf);

/// d to the power n by repeated multiplication; 1 for n <= 0.
ZV_EXPORT double plot3_plot3_ipow(double d, int n);

/// Scales n values of type `f` (float), `d` (double) or int to whole steps from their minimum.
ZV_EXPORT void plot3_plot3_data_scale(const void *data, int n, int type, int ndiv, int *out,
                                      double *min_out, double *step_out);

ZU_EXTERN_C_END

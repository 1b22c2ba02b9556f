#pragma once
// Uniform cubic splines through sequences of control values: basis matrices of the Cardinal,
// Catmull-Rom and Beta families, one segment of a scalar or vector curve, and a whole curve of
// n-dimensional knots at a global parameter. Pure functions; they keep no state.

#include <tracer/export.h>
#include <zn/defines.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

// Fills the row-major basis matrix `m` for the spline family named by `type` ("Cardinal",
// "Catmull" or "Beta", compared without case over the known name's length). Cardinal uses
// `tension`; Beta uses `bias` and `tension`; Catmull ignores both. An unknown name is logged
// and gives the Beta matrix.
RT_EXPORT void rt_dspline_matrix(mat_t m, const char *type, const double tension,
                                 const double bias);

// One scalar segment with control values a, b, c, d at the local parameter alpha in [0, 1].
RT_EXPORT double rt_dspline4(const mat_t m, double a, double b, double c, double d, double alpha);

// One segment for vectors of `depth` components: result[i] is the segment of a[i], b[i], c[i],
// d[i] at alpha.
RT_EXPORT void rt_dspline4v(double *result, const mat_t m, const double *a, const double *b,
                            const double *c, const double *d, const int depth,
                            const double alpha);

// The curve through `nknots` knots of `depth` components each (stored one after another) at the
// global parameter alpha in [0, 1], written as `depth` values into result. Null arrays, alpha
// outside [0, 1], fewer than 4 knots or a depth below 1 end the process.
RT_EXPORT void rt_dspline_n(double *result, const mat_t m, const double *knots,
                            const int nknots, const int depth, const double alpha);

ZU_EXTERN_C_END

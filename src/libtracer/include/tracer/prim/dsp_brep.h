#pragma once
// Degree reduction of Bézier control polygons, used by the displacement map's B-rep to lower the
// orders of its top surface, and the blending weights it rests on.

#include <brepkit/array.h>
#include <tracer/export.h>

// Replaces the n + 1 control points of a Bézier curve of degree n by the n control points of a
// curve of degree n - 1 (two-sided reduction with binomial blending weights), adding this step's
// error to *error. 0 when done; -1 when `tolerance` is negative (nothing changed) or the
// accumulated error exceeds it (points unchanged, the error still increased); -2 when `points`
// does not hold n + 1 points or n is not positive.
RT_EXPORT int DegreeReduction(int n, ON_3dPointArray &points, double *error, double tolerance);

namespace dsp {

// Blending weight i of the reduction from degree n: 2^(1 - 2n) times the sum of C(2n, 2j) for
// j = 0 .. i, before the snapping to 0 and 1. From the table of binomial coefficients while 2n
// fits it, in log space beyond.
RT_EXPORT double reduction_weight(int n, int i);

// The same weight always computed in log space (lgamma), whatever n.
RT_EXPORT double reduction_weight_log(int n, int i);

}  // namespace dsp

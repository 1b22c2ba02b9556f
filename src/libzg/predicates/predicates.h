#pragma once
// Exact orientation and in-circle tests of 2D points: a floating-point filter first, exact
// expansion arithmetic when the filter cannot decide.
#include <zg/export.h>

namespace zg::pred {

/** Sign of the doubled area of (a, b, c): +1 counter-clockwise (y up), -1 clockwise, 0 collinear. */
ZG_EXPORT int orient2d(const double *a, const double *b, const double *c);

/** +1 when d lies strictly inside the circle through the counter-clockwise triangle (a, b, c),
 * -1 strictly outside, 0 on it (the sign flips for a clockwise triangle). */
ZG_EXPORT int incircle(const double *a, const double *b, const double *c, const double *d);

}  // namespace zg::pred

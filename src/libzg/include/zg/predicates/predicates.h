#pragma once
// Exact orientation tests of 2D and 3D points and the in-circle test of 2D points: a floating-point filter first, exact
// expansion arithmetic when the filter cannot decide.
#include <zg/export.h>

namespace zg::pred {

/** Sign of the doubled area of (a, b, c): +1 counter-clockwise (y up), -1 clockwise, 0 collinear. */
ZG_EXPORT int orient2d(const double *a, const double *b, const double *c);

/** +1 when d lies strictly inside the circle through the counter-clockwise triangle (a, b, c),
 * -1 strictly outside, 0 on it (the sign flips for a clockwise triangle). */
ZG_EXPORT int incircle(const double *a, const double *b, const double *c, const double *d);

/** Sign of (b - a) x (c - a) . (p - a): +1 when p lies on the side of the plane through a, b, c
 * towards which that normal points, -1 on the other side, 0 when the four points are coplanar. */
ZG_EXPORT int orient3d(const double *a, const double *b, const double *c, const double *p);

}  // namespace zg::pred

#pragma once
// Roots of real polynomials of degree up to 6, for primitives whose ray intersections solve one.

#include <tracer/export.h>
#include <zn/poly.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

/// Finds every root, real and complex, of `eqn` (normalised and deflated in place) into `roots`,
/// which has room for eqn->dgr entries. Returns the number of roots stored; fewer than the degree
/// when the iteration did not converge (logged with `name`, the solid being solved).
RT_EXPORT int rt_poly_roots(zn_poly *eqn, zn_complex_t roots[], const char *name);

ZU_EXTERN_C_END

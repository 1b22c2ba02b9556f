#pragma once
// The normal-angle floor of tessellations, shared by the primitives that apply it themselves.

#include <zn/defines.h>

namespace prim {

// RT_PRIM_MIN_NORM_TOL when it holds a number above 0, else 0.05 degrees in radians.
fastf_t min_norm_tol();

}  // namespace prim

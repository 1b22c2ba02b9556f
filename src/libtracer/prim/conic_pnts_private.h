#pragma once
// The conic refiners with a budget of points: each split takes one point from *budget and no
// span is split once it is spent, so that a curve far longer than its tolerances (a huge solid
// meshed to a fine absolute tolerance) cannot fill memory. The exported refiners give each call
// kConicMaxInserted points; callers refining many spans of one list share one budget.

#include <tracer/prim_util.h>

namespace prim {

constexpr int kConicMaxInserted = 1 << 16;

int mk_parabola_budget(struct rt_pnt_node *pts, fastf_t r, fastf_t b, fastf_t dtol, fastf_t ntol,
                       fastf_t mintol, int *budget);
int mk_hyperbola_budget(struct rt_pnt_node *pts, fastf_t r, fastf_t b, fastf_t c, fastf_t dtol,
                        fastf_t ntol, fastf_t mintol, int *budget);

}  // namespace prim

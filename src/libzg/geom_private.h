#pragma once
// Helpers shared by the geometry sources: the MATH trace switch and small vector steps.
#include <math.h>

#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>

namespace zg::detail {

// True when the MATH bit of the utility debug word asks for geometry traces.
inline bool math_trace() { return (zu_debug & ZU_DEBUG_MATH) != 0; }

// out = v unitised by the library's one rule (unchanged near unit length, zero when tiny).
inline void unit_copy(vect_t out, const vect_t v)
{
    VMOVE(out, v);
    VUNITIZE(out);
}

// Squared distance of point a from the line p + t*d, 0 for a tiny d or a tiny result.
inline double clamped_distsq_line3(const point_t p, const vect_t d, const point_t a)
{
    double mag_d = MAGNITUDE(d);
    if (mag_d < SMALL_FASTF) return 0.0;
    vect_t pa;
    VSUB2(pa, p, a);
    double along = VDOT(pa, d) / mag_d;
    double s = MAGSQ(pa) - along * along;
    return s < SMALL_FASTF ? 0.0 : s;
}

}  // namespace zg::detail

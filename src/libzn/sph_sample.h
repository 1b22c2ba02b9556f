#pragma once
// The last step shared by the sphere samplers of the twister and the Sobol generator.
#include <math.h>
#include <zn/vmath.h>

namespace zn_sph {

// Lifts the point (x1, x2) of the unit disc, s = x1^2 + x2^2, onto the unit sphere (Marsaglia),
// then scales it by radius and moves it to center; a point at the origin is left unmoved.
inline void place_disc_point(point_t sample, const point_t center, fastf_t radius, double x1,
                             double x2, double s) {
    const double r = sqrt(1.0 - s);
    point_t p = {2.0 * x1 * r, 2.0 * x2 * r, 1.0 - 2.0 * s};

    if (!ZERO(radius - 1.0)) VSCALE(p, p, radius);
    if (VZERO(p))
        VMOVE(sample, p);
    else
        VADD2(sample, p, center);
}

}  // namespace zn_sph

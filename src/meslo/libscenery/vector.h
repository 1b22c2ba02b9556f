#pragma once
// Small vector helpers of the renderer, with the unit-length rule shared by the camera, the
// methods and the textures.

#include <math.h>

#include <zn/defines.h>

namespace scenery {

inline fastf_t dot(const fastf_t *a, const fastf_t *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline void cross(fastf_t *out, const fastf_t *a, const fastf_t *b) {
    const fastf_t x = a[1] * b[2] - a[2] * b[1];
    const fastf_t y = a[2] * b[0] - a[0] * b[2];
    const fastf_t z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Leaves a vector of squared length within 2^-23 of 1 alone, zeroes one shorter than 2^-52,
// divides any other by its length.
inline void unitize(fastf_t *v) {
    const fastf_t sq = dot(v, v);
    if (fabs(sq - 1.0) < 1.1920928955078125e-7) return;
    const fastf_t m = sqrt(sq);
    if (m < 2.220446049250313e-16) {
        v[0] = v[1] = v[2] = 0.0;
        return;
    }
    v[0] /= m;
    v[1] /= m;
    v[2] /= m;
}

}  // namespace scenery

#pragma once
// Helpers and the prepared record shared by the ellipsoid sources.

#include <math.h>
#include <tracer/prim/ell.h>
#include <zn/defines.h>
#include <zn/vmath.h>

namespace ell {

// A value within 2^-23 of a whole number prints as that number.
inline double snap(double v) {
    const double r = rint(v);
    if (fabs(v - r) < VUNITIZE_TOL) return r + 0.0;  // + 0.0: never print "-0"
    return v;
}

// True when three squared axis lengths agree within the library's zero test.
inline bool equal_axes(double a2, double b2, double c2) {
    return fabs(a2 - b2) < SMALL_FASTF && fabs(b2 - c2) < SMALL_FASTF &&
           fabs(a2 - c2) < SMALL_FASTF;
}

}  // namespace ell

// The prepared data of an ellipsoid solid.
struct ell_specific {
    point_t ell_V;      // centre
    vect_t ell_Au;      // unit A
    vect_t ell_Bu;      // unit B
    vect_t ell_Cu;      // unit C
    vect_t ell_invsq;   // 1/|A|^2, 1/|B|^2, 1/|C|^2
    mat_t ell_SoR;      // relative point -> unit-sphere space: rows A/|A|^2, B/|B|^2, C/|C|^2
    mat_t ell_invRSSR;  // relative point -> unnormalised outward normal
};

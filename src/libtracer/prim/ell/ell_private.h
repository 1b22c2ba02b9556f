#pragma once
// Helpers and the prepared record shared by the ellipsoid sources.

#include <math.h>
#include <tracer/prim/ell.h>
#include <zn/defines.h>
#include <zn/vmath.h>
#include <zu/log.h>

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

// False, logged under `who` ("rt_ell_prep():  ell" and the like) and the solid's name, when a
// squared axis length is below the squared distance tolerance.
inline bool axes_long_enough(const char *who, const char *name, const double magsq[3],
                             const zn_tol *tol) {
    if (magsq[0] < tol->dist_sq || magsq[1] < tol->dist_sq || magsq[2] < tol->dist_sq) {
        zu_log("%s(%s) zero length A(%g), B(%g), or C(%g) vector\n", who, name, magsq[0],
               magsq[1], magsq[2]);
        return false;
    }
    return true;
}

// False, logged like axes_long_enough, when two of the unit axes `u` are further from
// perpendicular than a cosine of the distance tolerance.
inline bool axes_perpendicular(const char *who, const char *name, const vect_t u[3],
                               const zn_tol *tol) {
    static const int kPairs[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    static const char kNames[] = "ABC";
    for (const auto &pair : kPairs) {
        const double f = VDOT(u[pair[0]], u[pair[1]]);
        if (!NEAR_ZERO(f, tol->dist)) {
            zu_log("%s(%s) %c not perpendicular to %c, f=%f\n", who, name, kNames[pair[0]],
                   kNames[pair[1]], f);
            return false;
        }
    }
    return true;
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

#pragma once
// The prepared record and helpers shared by the torus sources.

#include <math.h>
#include <tracer/internal.h>
#include <tracer/prim/tor.h>
#include <tracer/raytrace.h>
#include <zn/defines.h>
#include <zn/mat.h>
#include <zn/vmath.h>

// The prepared data of a torus. Its unit frame has the sweep plane as x-y plane and is scaled by
// 1/r1, so that the surface is (|p|^2 + 1 - alpha^2)^2 = 4 (x^2 + y^2).
struct tor_specific {
    fastf_t alpha;  // r2 / r1
    fastf_t r1;     // sweep radius
    fastf_t r2;     // tube radius
    point_t V;
    vect_t N;    // unit normal of the sweep plane
    mat_t SoR;   // rotation into the unit frame, element 15 = r1
    mat_t invR;  // rotation out of it
};

namespace tor {

inline const char *solid_name(const soltab *stp) {
    return (stp && stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "_unnamed_";
}

// The torus record of an object, its magics checked.
inline rt_tor_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *tip = static_cast<rt_tor_internal *>(ip->idb_ptr);
    RT_TOR_CK_MAGIC(tip);
    return tip;
}

// A value within 2^-23 of a whole number prints as that number.
inline double snap(double v) {
    const double r = rint(v);
    if (fabs(v - r) < VUNITIZE_TOL) return r + 0.0;  // + 0.0: never print "-0"
    return v;
}

// a and b of the record from h and r_a: a = ortho(h) r_a, b = (h x unit a) r_b.
inline void derive_axes(rt_tor_internal *tip) {
    tip->r_b = tip->r_a;
    zn_vec_ortho(tip->a, tip->h);
    vect_t hxa;
    VCROSS(hxa, tip->h, tip->a);
    VUNITIZE(hxa);
    VSCALE(tip->a, tip->a, tip->r_a);
    VSCALE(tip->b, hxa, tip->r_b);
}

}  // namespace tor

#pragma once
// The prepared record and helpers shared by the elliptical torus sources.

#include <math.h>
#include <tracer/internal.h>
#include <tracer/prim/eto.h>
#include <tracer/raytrace.h>
#include <zn/defines.h>
#include <zn/mat.h>
#include <zn/vmath.h>

// The prepared data of an elliptical torus. The rotated frame has the axis N as z; in the
// meridian coordinates u (distance from the axis less r) and z the section is
// ((cos a u + sin a z)/rc)^2 + ((-sin a u + cos a z)/rd)^2 = 1.
struct eto_specific {
    point_t eu_V;
    vect_t eu_N;  // as stored
    vect_t eu_C;
    fastf_t eu_r;
    fastf_t eu_rc;     // |C|
    fastf_t eu_rd;     // r_d
    mat_t eu_R;        // model -> rotated frame
    mat_t eu_invR;     // rotated frame -> model
    fastf_t eu_cs[4];  // the section tilt: cos a, sin a, -sin a, cos a
};

namespace eto {

constexpr double kMinLength = 1.0e-8;

inline const char *solid_name(const soltab *stp) {
    return (stp && stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "_unnamed_";
}

// The record of an object, its magics checked.
inline rt_eto_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *tip = static_cast<rt_eto_internal *>(ip->idb_ptr);
    RT_ETO_CK_MAGIC(tip);
    return tip;
}

// A record with extent in every direction whose section's semi-minor axis is not the longer.
// Written so that a value that is no number fails.
inline bool valid(const rt_eto_internal *tip) {
    const double mag_c = MAGNITUDE(tip->C);
    return MAGNITUDE(tip->N) >= kMinLength && mag_c >= kMinLength && tip->r >= kMinLength &&
           tip->r_d >= kMinLength && tip->r_d <= mag_c;
}

// A value within 2^-23 of a whole number prints as that number.
inline double snap(double v) {
    const double r = rint(v);
    if (fabs(v - r) < VUNITIZE_TOL) return r + 0.0;  // + 0.0: never print "-0"
    return v;
}

}  // namespace eto

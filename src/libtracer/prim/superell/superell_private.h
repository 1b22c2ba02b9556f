#pragma once
// Helpers and the prepared record shared by the superellipsoid sources.

#include <math.h>
#include <tracer/internal.h>
#include <tracer/prim/superell.h>
#include <zn/defines.h>
#include <zn/vmath.h>

namespace superell {

// The record of `ip`, magic numbers checked (fatal on failure).
inline rt_superell_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *sip = static_cast<rt_superell_internal *>(ip->idb_ptr);
    RT_SUPERELL_CK_MAGIC(sip);
    return sip;
}

// A value within 2^-23 of a whole number prints as that number.
inline double snap(double v) {
    const double r = rint(v);
    if (fabs(v - r) < VUNITIZE_TOL) return r + 0.0;  // + 0.0: never print "-0"
    return v;
}

}  // namespace superell

// The prepared data of a superellipsoid: its axis ellipsoid in the unit frame.
struct superell_specific {
    point_t superell_V;       // centre
    vect_t superell_Au;       // unit A
    vect_t superell_Bu;       // unit B
    vect_t superell_Cu;       // unit C
    double superell_n;        // north-south exponent
    double superell_e;        // east-west exponent
    double superell_invmsAu;  // 1/|A|^2
    double superell_invmsBu;  // 1/|B|^2
    double superell_invmsCu;  // 1/|C|^2
    vect_t superell_invmsq;   // the same three again
    mat_t superell_SoR;       // relative point -> unit frame: rows A/|A|^2, B/|B|^2, C/|C|^2
    mat_t superell_invRSSR;   // relative point -> unnormalised outward normal
    mat_t superell_invR;      // transpose of the rows A, B, C made unit
};

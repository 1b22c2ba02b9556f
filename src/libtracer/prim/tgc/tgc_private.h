#pragma once
// Prepared records and helpers shared by the truncated general cone and right elliptical
// cylinder sources.

#include <math.h>
#include <tracer/internal.h>
#include <tracer/prim/tgc.h>
#include <tracer/raytrace.h>
#include <zn/defines.h>
#include <zn/vmath.h>

// The prepared data of a truncated general cone. Canonical space: the base is the unit circle at
// z = 0, the top lies at z = 1 and the lateral surface is x^2/R(z)^2 + y^2/Q(z)^2 = 1 with
// R = 1 + c_over_a_m1 z and Q = 1 + d_over_b_m1 z.
struct tgc_specific {
    point_t base_v;         // V after any exchange of ends
    fastf_t sheared_h;      // height along the top normal
    fastf_t mag_a, mag_b, mag_c, mag_d;
    fastf_t c_over_a_m1;    // |C|/|A| - 1
    fastf_t d_over_b_m1;    // |D|/|B| - 1
    fastf_t aa_over_cc;     // |A|^2/|C|^2, 1e6 for a point top
    fastf_t bb_over_dd;     // |B|^2/|D|^2, 1e6 for a point top
    vect_t top_normal;      // unit outward normal of the top end
    mat_t sc_sh_r;          // model (relative to base_v) -> canonical
    mat_t inv_r_trn_sh_sc;  // canonical gradients -> model normals
    char equal_ecc;         // both ends have one eccentricity: the lateral surface is a quadric
};

// The prepared data of a right elliptical cylinder; canonical space is x^2 + y^2 <= 1,
// 0 <= z <= 1.
struct rec_specific {
    point_t base_v;
    vect_t h_unit;  // outward normal of the top cap
    mat_t s_r;      // model (relative to base_v) -> canonical
    mat_t inv_r_s;  // canonical gradients -> model normals
    vect_t a;
    vect_t b;
    fastf_t inv_a_sq;
    fastf_t inv_b_sq;
};

namespace tgc {

inline const char *solid_name(const soltab *stp) {
    return (stp && stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "_unnamed_";
}

// The cone record of an object, its magics checked.
inline rt_tgc_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *tip = static_cast<rt_tgc_internal *>(ip->idb_ptr);
    RT_TGC_CK_MAGIC(tip);
    return tip;
}

// A value within 2^-23 of a whole number prints as that number.
inline double snap(double v) {
    const double r = rint(v);
    if (fabs(v - r) < VUNITIZE_TOL) return r + 0.0;  // + 0.0: never print "-0"
    return v;
}

// Sets the solid's centre and radii from its box: the first radius is the largest half-extent,
// the second the half-diagonal.
inline void radii_from_box(soltab *stp) {
    vect_t half;
    VSUB2(half, stp->st_max, stp->st_min);
    VSCALE(half, half, 0.5);
    VADD2(stp->st_center, stp->st_min, half);
    stp->st_aradius = fmax(half[0], fmax(half[1], half[2]));
    stp->st_bradius = MAGNITUDE(half);
}

}  // namespace tgc

#pragma once
// The prepared record and helpers shared by the particle sources.

#include <math.h>
#include <tracer/prim/part.h>
#include <zn/defines.h>
#include <zn/vmath.h>

namespace part {

// A value within 2^-23 of a whole number prints as that number.
inline double snap(double v) {
    const double r = rint(v);
    if (fabs(v - r) < VUNITIZE_TOL) return r + 0.0;  // + 0.0: never print "-0"
    return v;
}

// Derives the type from the dimensions: a sphere when the height is below a thousandth of the
// larger radius (both radii become that radius, H zero), a cylinder when the radii differ by
// less than a thousandth of the larger (both become the larger), else a cone.
inline void classify(rt_part_internal *pip) {
    const double rmax = fmax(pip->part_vrad, pip->part_hrad);
    const double rmin = fmin(pip->part_vrad, pip->part_hrad);
    if (MAGSQ(pip->part_H) * 1.0e6 < rmax * rmax) {
        pip->part_type = RT_PARTICLE_TYPE_SPHERE;
        VSETALL(pip->part_H, 0.0);
        pip->part_vrad = pip->part_hrad = rmax;
    } else if ((rmax - rmin) / rmax < 0.001) {
        pip->part_type = RT_PARTICLE_TYPE_CYLINDER;
        pip->part_vrad = pip->part_hrad = rmax;
    } else {
        pip->part_type = RT_PARTICLE_TYPE_CONE;
    }
}

}  // namespace part

// The prepared data of a particle solid. The unit space of the body has the V-end centre at the
// origin, the axis along +z with the H-end centre at z = 1, and the body's radius 1 at z = 0.
struct part_specific {
    struct rt_part_internal part_int;  // copy of the record
    mat_t part_SoR;                    // model space (relative to part_V) -> unit space
    mat_t part_invRoS;                 // unit-space normals -> model space
    fastf_t part_v_erad;               // unit-space radius at the V end, 1
    fastf_t part_h_erad;               // unit-space radius at the H end, part_hrad / part_vrad
    fastf_t part_v_tangent_z;          // unit-space height where the body meets the V sphere
    fastf_t part_h_tangent_z;          // unit-space height where the body meets the H sphere
    fastf_t part_v_body_radius;        // model radius of the body's cylinder or cone at z = 0
    fastf_t part_h_body_radius;        // model radius of the body's cylinder or cone at z = 1
    // The unit space grows from the end with the non-zero radius: with a V radius of 0 (a cone
    // that ends in a point at V) it starts at the H end instead, and the "V" fields above then
    // describe that end. part_base is the model point of the unit-space origin.
    int part_swapped;
    point_t part_base;
};

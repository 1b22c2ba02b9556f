#pragma once
// Surface-area and volume estimates of a prepared model or of one object by the Cauchy-Crofton
// method: uniformly random lines through a sphere enclosing the model.

#include <stddef.h>
#include <tracer/export.h>
#include <zn/defines.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

struct rt_db_internal;
struct rt_i;

/// How many rays to shoot; all zero (or a null record) is the adaptive mode.
struct rt_crofton_params {
    size_t n_rays;      ///< total rays to shoot; 0 = no fixed budget
    fastf_t tolerance;  ///< stop when the equivalent radii settle within this (mm); 0 = unused
    fastf_t time_ms;    ///< stop after this many milliseconds; 0 = no limit
};

/// Estimates the surface area and the volume of what the prepared rtip holds (either output may
/// be null, not both); min and max, both or neither, bound the model. Returns the surface
/// crossings counted, 0 for an empty enclosing sphere, -1 for bad arguments.
RT_EXPORT int rt_crofton_shoot(fastf_t *surf_area, fastf_t *volume, struct rt_i *rtip,
                               const struct rt_crofton_params *params, const fastf_t *min,
                               const fastf_t *max);

/// Estimates of one object, traced in a temporary in-memory database; 0 on any failure.
RT_EXPORT void rt_crofton_sample(fastf_t *surf_area, fastf_t *volume,
                                 const struct rt_db_internal *ip,
                                 const struct rt_crofton_params *params);

/// The surface area of one object, in the adaptive mode.
RT_EXPORT void rt_crofton_surf_area(fastf_t *surf_area, const struct rt_db_internal *ip);

/// The volume of one object, in the adaptive mode.
RT_EXPORT void rt_crofton_volume(fastf_t *volume, const struct rt_db_internal *ip);

/// The surface area of one object from one batch of 50 000 rays.
RT_EXPORT void rt_crofton_surf_area_implicit(fastf_t *surf_area, const struct rt_db_internal *ip);

/// The volume of one object from one batch of 50 000 rays.
RT_EXPORT void rt_crofton_volume_implicit(fastf_t *volume, const struct rt_db_internal *ip);

ZU_EXTERN_C_END

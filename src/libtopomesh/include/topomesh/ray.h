#pragma once
// A ray and one crossing of a surface along it. Plain C records that the non-manifold library's
// ray code embeds; the ray-tracing library re-exports them through <tracer/ray.h>.

#include <stdint.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/magic.h>

struct application;
struct soltab;

ZU_EXTERN_C_BEGIN

/// One ray: start point, unit direction and the interval of the box it was last clipped against.
struct xray {
    uint32_t magic;  ///< RT_RAY_MAGIC; 0 is accepted by the shooter and replaced
    int index;       ///< the caller's ray number
    point_t r_pt;    ///< start point, millimetres
    vect_t r_dir;    ///< direction, unit length
    double r_min;    ///< distance at which the ray enters the box it was last clipped against
    double r_max;    ///< distance at which it leaves that box
};

/// One crossing of a surface by a ray.
struct hit {
    uint32_t hit_magic;     ///< RT_HIT_MAGIC
    double hit_dist;        ///< distance from r_pt along r_dir; negative behind the start point
    point_t hit_point;      ///< filled on demand by the primitive's ft_norm
    vect_t hit_normal;      ///< unit outward normal, filled with hit_point
    vect_t hit_vpriv;       ///< private to the primitive, from ft_shot to ft_norm / ft_curve
    void *hit_private;      ///< private to the primitive
    int hit_surfno;         ///< the primitive's surface number (its meaning is the primitive's)
    struct xray *hit_rayp;  ///< the ray the distances refer to
};

ZU_EXTERN_C_END

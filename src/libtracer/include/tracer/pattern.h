#pragma once
// Generators of sets of rays: rings about a centre ray, grids of parallel rays, cones and
// frusta of rays from one point, and rays in quasi-random directions.

#include <stddef.h>
#include <tracer/bundle.h>
#include <tracer/export.h>
#include <zn/defines.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

/// Pattern types of rt_pattern.
typedef enum {
    RT_PATTERN_GRID_ORTHO = 0,    ///< vecs a, b: half extents; params: spacing along a, along b
    RT_PATTERN_GRID_PERSP = 1,    ///< vecs a, b; params: half-angles along a, b, ray counts
    RT_PATTERN_RINGS = 4,         ///< params: radius, rays per ring, rings, angular step
    RT_PATTERN_SPHERE_SOBOL = 9,  ///< params: number of rays, optional seed
} rt_pattern_t;

/// A request of rt_pattern and its result.
struct rt_pattern_data {
    fastf_t *rays;       ///< six values a ray (start, direction); the caller frees it
    size_t ray_count;    ///< rays in `rays`
    point_t center;      ///< centre point of the pattern
    vect_t dir;          ///< centre direction
    size_t vec_count;    ///< vectors in `vecs`
    vect_t *vecs;        ///< vectors of the pattern (meaning by type)
    size_t param_count;  ///< values in `params`
    fastf_t *params;     ///< numeric parameters (meaning by type)
};

/// Fills rp[1..] with rings of rays about the centre ray rp[0], parallel to it, in the plane of
/// the unit vectors a and b; returns the rays including the centre (rp holds 1 + rings *
/// rays_per_ring records).
RT_EXPORT int rt_raybundle_maker(struct xray *rp, double radius, const fastf_t *avec,
                                 const fastf_t *bvec, int rays_per_ring, int nring);

/// Adds to the list the rays parallel to center_ray on a grid of gridsize inside the ellipse of
/// semi-axes a and b; returns the count added.
RT_EXPORT int rt_gen_elliptical_grid(struct xrays *rays, const struct xray *center_ray,
                                     const fastf_t *avec, const fastf_t *bvec, fastf_t gridsize);

/// Adds to the list the rays parallel to center_ray on a grid of gridsize inside the circle of
/// that radius; returns the count added.
RT_EXPORT int rt_gen_circular_grid(struct xrays *rays, const struct xray *center_ray,
                                   fastf_t radius, const fastf_t *up_vector, fastf_t gridsize);

/// Adds to the list rays from center_ray's start inside the cone of half-angle theta (radians);
/// returns the count added.
RT_EXPORT int rt_gen_conic(struct xrays *rays, const struct xray *center_ray, fastf_t theta,
                           const fastf_t *up_vector, int rays_per_radius);

/// Adds to the list rays from center_ray's start inside the rectangular frustum of half-angles
/// a_theta and b_theta along a and b; returns the count added.
RT_EXPORT int rt_gen_frustum(struct xrays *rays, const struct xray *center_ray, const fastf_t *avec,
                             const fastf_t *bvec, fastf_t a_theta, fastf_t b_theta, fastf_t a_num,
                             fastf_t b_num);

/// Adds to the list rays parallel to center_ray on the rectangle of half extents a and b with
/// spacings da and db; returns the count added.
RT_EXPORT int rt_gen_rect(struct xrays *rays, const struct xray *center_ray, const fastf_t *avec,
                          const fastf_t *bvec, fastf_t da, fastf_t db);

/// Fills data->rays and data->ray_count with the pattern of the given type; the ray count, or -1.
RT_EXPORT int rt_pattern(struct rt_pattern_data *data, rt_pattern_t type);

ZU_EXTERN_C_END

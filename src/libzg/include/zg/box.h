#pragma once
// Box tests and clipping: ray slabs, segment clipping, transformed boxes and separating axes.
#include <zg/export.h>
#include <zn/defines.h>

ZU_EXTERN_C_BEGIN

/** Inverse of each direction component (+inf for a tiny one); a tiny x is set to 0 in dir. */
ZG_EXPORT void zg_ray_invdir(vect_t invdir, vect_t dir);
/** Slab test of the ray origin + t*dir (given by its inverse direction) against [min, max]; 1 hit, 0 miss. */
ZG_EXPORT int zg_isect_aabb_ray(fastf_t *rnear, fastf_t *rfar, const point_t origin, const vect_t invdir,
                                const point_t min, const point_t max);
/** Clips the 2D segment to the square window [min, max]^2 in place; 0 some part kept, 1 outside. */
ZG_EXPORT int zg_lseg_clip(fastf_t *x1, fastf_t *y1, fastf_t *x2, fastf_t *y2, fastf_t min, fastf_t max);
/** Clips the segment a-b to the box in place; 1 some part inside, 0 miss. */
ZG_EXPORT int zg_ray_vclip(point_t a, point_t b, const fastf_t *min, const fastf_t *max);
/** Grows (omin, omax) to hold the eight corners of (imin, imax) transformed by m. */
ZG_EXPORT void zg_rotate_bbox(point_t omin, point_t omax, const mat_t m, const point_t imin,
                              const point_t imax);
/** 1 when the infinite line meets the box given by centre and half extents, else 0. */
ZG_EXPORT int zg_sat_line_aabb(const point_t origin, const vect_t dir, const point_t center,
                               const vect_t extent);
/** 1 when the infinite line meets the oriented box given by centre and half-axis vectors, else 0. */
ZG_EXPORT int zg_sat_line_obb(const point_t origin, const vect_t dir, const point_t center,
                              const vect_t extent1, const vect_t extent2, const vect_t extent3);
/** 1 when the triangle meets the box given by centre and half extents, else 0. */
ZG_EXPORT int zg_sat_tri_aabb(const point_t v0, const point_t v1, const point_t v2, const point_t center,
                              const vect_t extent);
/** 1 when the triangle meets the oriented box, else 0. */
ZG_EXPORT int zg_sat_tri_obb(const point_t v0, const point_t v1, const point_t v2, const point_t center,
                             const vect_t extent1, const vect_t extent2, const vect_t extent3);
/** 1 when the box [min, max] meets the oriented box, else 0. */
ZG_EXPORT int zg_sat_aabb_obb(const point_t min, const point_t max, const point_t center,
                              const vect_t extent1, const vect_t extent2, const vect_t extent3);
/** 1 when the two oriented boxes meet (touching counts), else 0. */
ZG_EXPORT int zg_sat_obb_obb(const point_t c1, const vect_t a1, const vect_t a2, const vect_t a3,
                             const point_t c2, const vect_t b1, const vect_t b2, const vect_t b3);

ZU_EXTERN_C_END

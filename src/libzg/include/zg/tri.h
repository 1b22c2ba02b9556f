#pragma once
// Triangle tests: area, closest point, ray crossing and triangle-triangle intersection.
#include <zg/export.h>
#include <zn/defines.h>

ZU_EXTERN_C_BEGIN

/** Area of the triangle a, b, c. */
ZG_EXPORT fastf_t zg_area_of_triangle(const point_t a, const point_t b, const point_t c);
/** Distance from x to the triangle; the closest point is written when closest is not null. */
ZG_EXPORT fastf_t zg_tri_closest_pt(point_t closest, const point_t x, const point_t v0, const point_t v1,
                                    const point_t v2);
/** 1 when the ray origin + t*dir (t >= 0) hits the triangle (either side), else 0; hit may be null. */
ZG_EXPORT int zg_isect_tri_ray(const point_t origin, const vect_t dir, const point_t v0, const point_t v1,
                               const point_t v2, point_t hit);
/** 1 when the whole line origin + t*dir crosses the triangle v, a, b, else 0; hit is written. */
ZG_EXPORT int zg_does_ray_isect_tri(const point_t origin, const vect_t dir, const point_t v, const point_t a,
                                    const point_t b, point_t hit);
/** 1 when the triangles v0 v1 v2 and u0 u1 u2 intersect, else 0. */
ZG_EXPORT int zg_tri_tri_isect(const point_t v0, const point_t v1, const point_t v2, const point_t u0,
                               const point_t u1, const point_t u2);
/** As zg_tri_tri_isect, also giving the intersection segment and whether the pair is coplanar. */
ZG_EXPORT int zg_tri_tri_isect_with_line(const point_t v0, const point_t v1, const point_t v2,
                                         const point_t u0, const point_t u1, const point_t u2,
                                         int *coplanar, point_t isectpt1, point_t isectpt2);
/** Overlap of two coplanar triangles (area_flag: only overlaps with area); 1, 0, or -1 bad input. */
ZG_EXPORT int zg_tri_tri_isect_coplanar(const point_t v0, const point_t v1, const point_t v2,
                                        const point_t u0, const point_t u1, const point_t u2, int area_flag);
/** As zg_tri_tri_isect_coplanar, but without crossing edges only containment counts. */
ZG_EXPORT int zg_tri_tri_isect_coplanar2(const point_t v0, const point_t v1, const point_t v2,
                                         const point_t u0, const point_t u1, const point_t u2, int area_flag);

ZU_EXTERN_C_END

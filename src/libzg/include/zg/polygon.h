#pragma once
// Polygons: measures of planar 3D polygons given as point arrays.
#include <stddef.h>

#include <zg/export.h>
#include <zn/defines.h>

ZU_EXTERN_C_BEGIN

/** Area of the planar polygon pts[0..npts-1] in cyclic order; 0, or 1 on bad input. */
ZG_EXPORT int zg_3d_polygon_area(fastf_t *area, size_t npts, const point_t *pts);
/** Adds the area centroid of the planar polygon to cent; 0, or 1 on bad input or no area. */
ZG_EXPORT int zg_3d_polygon_centroid(point_t cent, size_t npts, const point_t *pts);
/** Appends each vertex where three of the planes meet inside all others to those three faces; 0 or 1. */
ZG_EXPORT int zg_3d_polygon_make_pnts_planes(size_t *npts, point_t **pts, size_t neqs, const plane_t *eqs);
/** Reorders the face's points counter-clockwise about its centre, seen from the plane's normal; 0 or 1. */
ZG_EXPORT int zg_3d_polygon_sort_ccw(size_t npts, point_t *pts, const plane_t cmp);

ZU_EXTERN_C_END

#pragma once
// Principal axes, best-fit planes and oriented bounding rectangles of point sets.
#include <stddef.h>

#include <zg/export.h>
#include <zn/defines.h>

ZU_EXTERN_C_BEGIN

/** Centroid and unit principal axes (largest spread first); 0, or 1 for a null argument or no points. */
ZG_EXPORT int zg_pca(point_t centroid, vect_t axis1, vect_t axis2, vect_t axis3, size_t count,
                     const point_t *points);
/** Best-fit plane as a centre and the direction of least spread; 0, or -1. */
ZG_EXPORT int zg_fit_plane(point_t center, vect_t normal, size_t count, point_t *points);
/** Rectangle of 2D points aligned with their principal axes, as centre and half-extent vectors; 0 or -1. */
ZG_EXPORT int zg_2d_obr(point2d_t center, point2d_t u, point2d_t v, const point2d_t *points, int count);
/** The same rectangle for coplanar 3D points; 0, -1 bad argument or failed fit, -2 no 2D frame. */
ZG_EXPORT int zg_3d_coplanar_obr(point_t center, vect_t v1, vect_t v2, const point_t *points, int count);

ZU_EXTERN_C_END

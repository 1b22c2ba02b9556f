#pragma once
// 2D coordinate frames of coplanar 3D point sets and conversions into and out of them.
#include <zg/export.h>
#include <zn/defines.h>

ZU_EXTERN_C_BEGIN

/** Origin and orthonormal in-plane axes of the points' plane; 0, or -1 when there is no frame. */
ZG_EXPORT int coplanar_2d_coord_sys(point_t origin, vect_t u_axis, vect_t v_axis, const point_t *pnts, int n);
/** Fills p2d[0..n-1] with the frame coordinates of the points; returns 0. */
ZG_EXPORT int coplanar_3d_to_2d(point2d_t *p2d, const point_t origin, const vect_t u_axis,
                                const vect_t v_axis, const point_t *pnts, int n);
/** Fills p3d[0..n-1] with the 3D points of the frame coordinates; returns 0. */
ZG_EXPORT int coplanar_2d_to_3d(point_t *p3d, const point_t origin, const vect_t u_axis,
                                const vect_t v_axis, const point2d_t *p2d, int n);

ZU_EXTERN_C_END

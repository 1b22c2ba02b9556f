#pragma once
// Convex hulls: of 2D polylines and point sets, of coplanar 3D points, and of 3D point clouds.
#include <zg/export.h>
#include <zn/defines.h>

ZU_EXTERN_C_BEGIN

/** Hull of a simple 2D polyline; returns h and a new array of h + 1 points (last equals first), or 0. */
ZG_EXPORT int zg_polyline_2d_chull(point2d_t **hull, const point2d_t *polyline, int n);
/** Hull of a 2D point set; returns h and a new array of h + 1 points (last equals first), or 0. */
ZG_EXPORT int zg_2d_chull(point2d_t **hull, const point2d_t *points, int n);
/** Hull of a simple polyline of indices into pnts; returns h and h + 1 indices (last equals first), or 0. */
ZG_EXPORT int zg_polyline_2d_chull2(int **hull, const int *polyline, int n, const point2d_t *pnts);
/** Hull of a 2D point set as h indices into pnts followed by one 0 entry; returns h, or 0. */
ZG_EXPORT int zg_2d_chull2(int **hull, const point2d_t *pnts, int n);
/** Gathers pnts[polyline[i]] for i < n into a new array; returns n, or -1 for bad input. */
ZG_EXPORT int zg_2d_polyline_gc(point2d_t **opts, int n, const int *polyline, const point2d_t *pnts);
/** Hull of coplanar 3D points as h points followed by one zero point; returns h, or 0 without a frame. */
ZG_EXPORT int zg_3d_coplanar_chull(point_t **hull, const point_t *pnts, int n);
/** Hull of coplanar 3D points as in zg_2d_chull2, indices into pnts; returns h, or 0 without a frame. */
ZG_EXPORT int zg_3d_coplanar_chull2(int **hull, const point_t *pnts, int n);
/** Triangle hull of 3D points with its own vertex array, faces counter-clockwise from outside; 3, or 0. */
ZG_EXPORT int zg_3d_chull(int **faces, int *num_faces, point_t **vertices, int *num_vertices,
                          const point_t *pnts, int n);
/** Triangle hull of 3D points with faces indexing the input and the sorted hull input indices; 3, or 0. */
ZG_EXPORT int zg_3d_chull2(int **faces, int *num_faces, int **point_indices, int *num_pnts,
                           const point_t *pnts, int n);

ZU_EXTERN_C_END

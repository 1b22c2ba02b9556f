#pragma once
// Ball-pivoting surface reconstruction of oriented point clouds.
#include <zg/export.h>
#include <zn/defines.h>

ZU_EXTERN_C_BEGIN

/** Triangulates points with normals by rolling balls of the given radii (null radii: derived from
 * the point spacing); 0 success, -1 bad arguments, -2 no face, -3 compaction failed. */
ZG_EXPORT int zg_3d_ballpivot(int **faces, int *num_faces, point_t **points, int *num_points,
                              const point_t *input_points, const vect_t *input_normals,
                              int num_input_points, const fastf_t *radii, int num_radii);

ZU_EXTERN_C_END

#pragma once
// Methods behind the nested-polygon triangulation entry.
#include <stddef.h>

#include <vector>

#include <zn/defines.h>

// Constrained Delaunay path of the entry: 0 with faces set, 1 on failure (outputs untouched).
int zg_detria(int **faces, int *num_faces, point2d_t **extra_pts, int *num_extra_pts, const int *opoly,
              size_t opoly_npts, const int **holes, const size_t *holes_npts, size_t num_holes,
              const int *steiner, size_t steiner_npts, const point2d_t *pnts_2d);

namespace zg::detail {

// Sweep-hull Delaunay triangulation of all n points: three point indices per triangle,
// clockwise in a y-up frame. False when no seed triangle exists (all points collinear or equal).
bool sweep_delaunay(const point2d_t *pnts, size_t n, std::vector<size_t> &corners);

}  // namespace zg::detail

#pragma once
// Marching cubes: the triangles of one grid cell from the inside/outside state of its corners.
//
// Cell corners, s the cell edge and (x, y, z) its lower corner: 0 (x, y, z+s), 1 (x+s, y, z+s),
// 2 (x+s, y, z), 3 (x, y, z), 4 (x, y+s, z+s), 5 (x+s, y+s, z+s), 6 (x+s, y+s, z),
// 7 (x, y+s, z). Cell edges: 0 (0-1), 1 (1-2), 2 (2-3), 3 (3-0), 4 (4-5), 5 (5-6), 6 (6-7),
// 7 (7-4), 8 (0-4), 9 (1-5), 10 (2-6), 11 (3-7).

#include <tracer/export.h>
#include <zn/defines.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

struct db_full_path;
struct model;
struct rt_i;
struct shell;
struct zg_tess_tol;
struct zn_tol;

// Triangles of each cell index (bit k set when corner k is inside) as edge numbers, up to five
// triples per row, ended by -1. The triangles face away from the inside corners.
RT_EXPORT extern const int rt_nmg_mc_triangles[256][16];

// Adds to `s` one triangular face per triangle of the row of `cube_index`, its corners at the
// row's `edges` points; a triangle whose points are not distinct or are collinear is skipped.
// The number of faces made, or -1 after "Whoa, too many triangles?\n".
RT_EXPORT int nmg_mc_realize_cube(struct shell *s, int cube_index, point_t *edges,
                                  const struct zn_tol *tol);

// Samples the object of `pathp` with rays on a regular grid in `rtip` (new, not yet loaded) and
// adds the triangles of every cell the surface crosses to `s`. The grid step is the absolute
// tessellation tolerance, or half the model radius times the relative one when that is within
// the distance tolerance of zero; a step that is not positive and finite samples nothing. The
// number of triangles added.
RT_EXPORT int nmg_mc_evaluate(struct shell *s, struct rt_i *rtip, const struct db_full_path *pathp,
                              const struct zg_tess_tol *ttol, const struct zn_tol *tol);

// Checks and validates the model; it changes nothing.
RT_EXPORT void nmg_triangulate_model_mc(struct model *m, const struct zn_tol *tol);

ZU_EXTERN_C_END

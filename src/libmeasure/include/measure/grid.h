#pragma once
// Parallel rays over a model: the rectangular grid generator that hands out one ray at a time
// (skipping, on a refining pass, the points of the coarser pass before it), and the three
// axis-aligned grids of rays over a box as one array (six doubles a ray: start, direction).

#include <stddef.h>
#include <measure/export.h>
#include <tracer/ray.h>
#include <zn/defines.h>

#include <zu/export.h>

ZU_EXTERN_C_BEGIN

/// A rectangular grid of parallel rays, drained one ray at a time.
struct rectangular_grid {
    int view_index;      ///< triple generator: next axis to lay out
    int view_count;      ///< triple generator: number of axes to cover (at most 3)
    int corner_origin;   ///< 1: point (0, 0) is the corner; 0: one spacing in from it
    point_t origin;      ///< triple generator: lowest corner of the box
    long cell_count[3];  ///< triple generator: cells per axis
    int refine;          ///< set on passes after the first: skip the previous pass's points
    vect_t ray_dir;      ///< direction of every ray
    point_t start_point; ///< position of point (0, 0)
    vect_t dx;           ///< step from one column to the next
    vect_t dy;           ///< step from one row to the next
    size_t x_points;     ///< points per row
    double spacing;      ///< grid spacing
    size_t next_point;   ///< index of the next point
    size_t total_points; ///< points in the grid
};

/// Writes the grid's next ray into *ray and returns 0, or returns 1 when the grid is used up.
MEASURE_EXPORT int rectangular_grid_generator(struct xray *ray, void *grid);

/// The grid's spacing.
MEASURE_EXPORT double rectangular_grid_spacing(void *grid);

/// As rectangular_grid_generator, laying the next axis grid whenever one is used up; 1 when
/// view_count grids are done.
MEASURE_EXPORT int rectangular_triple_grid_generator(struct xray *ray, void *grid);

/// Lays one axis of an analysis grid over a model box of extent `span`: the rays lie at the
/// box minimum plus *first + i * spacing for i from 0 to the returned count - 1, all inside
/// the box. The first lies a third of a spacing in, so that rays keep off faces that lie on
/// whole or half spacings from the box's sides. Each ray stands for one cell and the cells
/// tile the span: one spacing wide around each ray, except that the first reaches back to the
/// box's face and the last on to the far face; their widths go to *first_cell and
/// *last_cell. A span too short for two rays has one ray standing for all of it. 0 rays for
/// an empty span or an unusable spacing.
MEASURE_EXPORT size_t analyze_grid_rays(double span, double spacing, double *first,
                                        double *first_cell, double *last_cell);

/// The width of the cell of ray `i` of an axis laid by analyze_grid_rays with `count` rays.
static inline double analyze_grid_cell(size_t i, size_t count, double spacing,
                                       double first_cell, double last_cell) {
    return i == 0 ? first_cell : i + 1 == count ? last_cell : spacing;
}

/// How far the centre of the cell of ray `i` lies past the ray along its axis, on an axis laid
/// by analyze_grid_rays with `count` rays from `first`: the edge cells reach to the box's faces
/// and are not centred on their rays.
static inline double analyze_grid_cell_offset(size_t i, size_t count, double spacing, double first,
                                              double first_cell, double last_cell) {
    return i == 0 ? 0.5 * first_cell - first : i + 1 == count ? 0.5 * (last_cell - spacing) : 0.0;
}

/// Three axis grids over the box spaced by the tolerance's distance into a new ray array at
/// *rays (freed with zu_free); the ray count, 0 when there is none, or a pattern's negative
/// result.
MEASURE_EXPORT long analyze_get_bbox_rays(fastf_t **rays, const point_t min, const point_t max,
                                          const struct zn_tol *tol);

/// The three axis grids spaced by ratio times the box extents; the ray count, or 0.
MEASURE_EXPORT long analyze_get_scaled_bbox_rays(fastf_t **rays, const point_t min,
                                                 const point_t max, fastf_t ratio);

ZU_EXTERN_C_END

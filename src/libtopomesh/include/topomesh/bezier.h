#pragma once
// Planar Bezier curves given as arrays of degree + 1 two-dimensional control points: evaluation
// and splitting, the flatness test of a control polygon, intersection with a line, and
// subdivision into flat pieces for drawing.

#include <topomesh/nurb.h>

ZU_EXTERN_C_BEGIN

/** Deepest recursion of bezier_roots and bezier_subdivide. */
#define BEZIER_MAX_DEPTH 64

/** Evaluates the curve at t (de Casteljau) into eval_pt. When not NULL: normal gets the unit
 * normal (degree 1 or more), left/right the degree + 1 control points of the parts [0, t] and
 * [t, 1]. */
NMG_EXPORT void bezier(const point2d_t *V, int degree, double t, point2d_t *left, point2d_t *right,
                       point2d_t eval_pt, point2d_t normal);

/** 1 when the control polygon lies flat within epsilon, else 0. */
NMG_EXPORT int control_polygon_flat_enough(const point2d_t *V, int degree, fastf_t epsilon);

/** Number of crossings of the curve with the line through ray_start along ray_dir (ray_perp is the
 * unit vector perpendicular to ray_dir). When non-zero, *intercept and *normal get new arrays
 * (zu_free) of that many points and unit normals, in parameter order. Callers pass depth 0. */
NMG_EXPORT int bezier_roots(const point2d_t *w, int degree, point2d_t **intercept,
                            point2d_t **normal, const point2d_t ray_start, const point2d_t ray_dir,
                            const point2d_t ray_perp, int depth, fastf_t epsilon);

/** A new list head (zu_free) holding flat pieces that make up the curve of `bezier_hd`, in
 * parameter order. The node is moved onto the new list or, when it is split, taken off its list
 * and freed with its control points. Nodes and their control points come from zu_malloc. Callers
 * pass depth 0. */
NMG_EXPORT struct bezier_2d_list *bezier_subdivide(struct bezier_2d_list *bezier_hd, int degree,
                                                   fastf_t epsilon, int depth);

ZU_EXTERN_C_END

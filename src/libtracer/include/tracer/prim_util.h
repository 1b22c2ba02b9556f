#pragma once
// Small helpers shared by the primitives' plotting, tessellation and editing slots.

#include <stddef.h>
#include <tracer/export.h>
#include <zn/defines.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

struct zu_list;
struct zview;
struct zg_tess_tol;

// One point of a curve approximation in a singly linked list; the curve helpers use p[1] (a
// horizontal distance) and p[2] (a height). Nodes come from zu_calloc and belong to the caller.
struct rt_pnt_node {
    point_t p;
    struct rt_pnt_node *next;
};

// How many straight segments approximate a circle of `radius` with chords that stray at most
// `maxerr` from it (both in mm): 6 to 3600, and 6 for arguments that give no answer.
RT_EXPORT int rt_num_circular_segments(double maxerr, double radius);

// The distance between neighbouring wireframe points for an object of size `s_size` on screen in
// the view `v`: the chord of a circle a quarter of the object across whose sagitta is one pixel;
// 0 when the object spans about a pixel or less.
RT_EXPORT fastf_t rt_view_point_spacing(const struct zview *v, fastf_t s_size);

// The floor of absolute tessellation tolerances in mm: RT_PRIM_MIN_ABS_TOL when it holds a
// number above 0, else 5e-4.
RT_EXPORT fastf_t rt_prim_min_abs_tol(void);

// The floor of normal tessellation tolerances in radians: RT_PRIM_MIN_NORM_TOL when it holds a
// number above 0, else 0.05 degrees.
RT_EXPORT fastf_t rt_prim_min_norm_tol(void);

// Raises the absolute (mm) and normal (radians) tolerances that a tessellation of an object of
// size `obj_size` is about to use to their floors, with a warning for each raised one.
RT_EXPORT void rt_prim_tess_tol_clamp(fastf_t *abs_tol, fastf_t *norm_tol, fastf_t obj_size);

// out = center + cos(t) a + sin(t) b.
RT_EXPORT void rt_ellipse_pnt_at_angle(point_t out, const point_t center, const vect_t a,
                                       const vect_t b, fastf_t t);

// Appends the ellipse center + cos(θ) a + sin(θ) b to the vector list `vhead` as a closed
// polyline of `n` points (a move and n draws), taking chunks from the free list `vlfree`.
RT_EXPORT void rt_vlist_ellipse(struct zu_list *vlfree, struct zu_list *vhead, const point_t center,
                                const vect_t a, const vect_t b, int n);

// Inserts `n` points into the hyperbola approximation starting at `pts`, each at the tangent
// point of the chord farthest from the curve; n, or 0 for a list of fewer than two nodes.
RT_EXPORT int rt_hyperbola_insert_pnts(struct rt_pnt_node *pts, int n, fastf_t a, fastf_t b);

// Conic point lists. A list lies in the plane x = 0 with the apex at (0, 0, -b) and the base
// points at (0, +-r, 0): the parabola z = (b/r^2) y^2 - b, or the branch through the apex of the
// hyperbola (z + b + c)^2 - (b (b + 2c) / r^2) y^2 = c^2, c the distance from the apex to where
// the asymptotes cross. The refiners take the first node of a span whose next node is the other
// end, insert points in order between the two until every chord lies within `dtol` (mm) of the
// curve and meets the curve's normals within `ntol` (radians; pi or more ignores angles), and
// return how many they inserted; `mintol` (mm) is the smallest tolerance the caller accepts.
// Non-positive or non-finite r, b, c or dtol insert nothing. The caller frees every node.
RT_EXPORT int rt_mk_parabola(struct rt_pnt_node *pts, fastf_t r, fastf_t b, fastf_t dtol,
                             fastf_t ntol, fastf_t mintol);

// rt_mk_parabola with no floor tolerance (1e-77).
RT_EXPORT int rt_mk_parabola_old(struct rt_pnt_node *pts, fastf_t r, fastf_t b, fastf_t dtol,
                                 fastf_t ntol);

// The recursive worker of rt_mk_parabola: refines the span from `pts` to the node after it.
RT_EXPORT int rt_mk_parabola_refine(struct rt_pnt_node *pts, fastf_t r, fastf_t b, fastf_t dtol,
                                    fastf_t ntol, fastf_t mintol);

// The hyperbola counterpart of rt_mk_parabola.
RT_EXPORT int rt_mk_hyperbola(struct rt_pnt_node *pts, fastf_t r, fastf_t b, fastf_t c,
                              fastf_t dtol, fastf_t ntol, fastf_t mintol);

// rt_mk_hyperbola with no floor tolerance (1e-77).
RT_EXPORT int rt_mk_hyperbola_old(struct rt_pnt_node *pts, fastf_t r, fastf_t b, fastf_t c,
                                  fastf_t dtol, fastf_t ntol);

// The recursive worker of rt_mk_hyperbola: refines the span from `pts` to the node after it.
RT_EXPORT int rt_mk_hyperbola_refine(struct rt_pnt_node *pts, fastf_t r, fastf_t b, fastf_t c,
                                     fastf_t dtol, fastf_t ntol, fastf_t mintol);

// Inserts `n` points into the parabola list starting at its apex `pts`, each at the tangent
// point of the chord farthest from the curve; n, or 0 for a list of fewer than two nodes.
RT_EXPORT int rt_parabola_insert_pnts(struct rt_pnt_node *pts, int n, fastf_t r, fastf_t b);

// The distance, angle and floor tolerances for refining a conic of half-width `r` and depth `b`
// under the tessellation tolerances `ttol`, each raised to its floor (with a warning).
RT_EXPORT void rt_curve_tolerances(const struct zg_tess_tol *ttol, fastf_t r, fastf_t b,
                                   fastf_t *dtol, fastf_t *ntol, fastf_t *mintol);

// Parses the Tcl list `list` into `*array` (allocated with the list's length when `*array_len`
// is below 1); the number of elements stored.
RT_EXPORT int rt_tcl_list_to_int_array(const char *list, int **array, int *array_len);

// rt_tcl_list_to_int_array for fastf_t elements.
RT_EXPORT int rt_tcl_list_to_fastf_array(const char *list, fastf_t **array, int *array_len);

ZU_EXTERN_C_END

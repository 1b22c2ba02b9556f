#pragma once
// Ray intersection with Bezier patches by Bezier clipping, and the test of a parameter point
// against a face's trim loop. Every record returned is owned by the caller.

#include <topomesh/nurb.h>

ZU_EXTERN_C_BEGIN

/** The patch projected onto two planes: a two-coordinate surface (point type 74, dir 1) whose
 * points are the signed distances of the control points from plane1 and plane2. */
NMG_EXPORT struct face_g_snurb *nmg_nurb_project_srf(const struct face_g_snurb *srf, const plane_t plane1,
                                                     const plane_t plane2);

/** The interval [*smin, *smax] of the normalised range 0..1 in direction dir (0 u, 1 v) outside
 * which the projected surface cannot pass through the origin. */
NMG_EXPORT void nmg_nurb_clip_srf(const struct face_g_snurb *srf, int dir, fastf_t *smin, fastf_t *smax);

/** The (u, v) hits, newest first, of the ray on the line where plane1 and plane2 meet with the
 * Bezier patch srf. Callers pass a NULL work list and depth 0. */
NMG_EXPORT struct nmg_nurb_uv_hit *nmg_nurb_intersect(const struct face_g_snurb *srf, const plane_t plane1,
                                                      const plane_t plane2, double uv_tol, struct zu_list *plist,
                                                      int depth);

/** 1 when (u, v) lies inside the trim loop (an odd number of crossings of the ray in +u), else 0. */
NMG_EXPORT int nmg_uv_in_lu(fastf_t u, fastf_t v, const struct loopuse *lu);

/** 1 when the ray in +u from (u, v) crosses the trim curve an odd number of times or starts at one
 * of its ends, else 0. */
NMG_EXPORT int rt_trim_crossings(const struct edge_g_cnurb *crv, fastf_t u, fastf_t v);

ZU_EXTERN_C_END

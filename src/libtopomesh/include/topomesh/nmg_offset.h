#pragma once
// Repairs for shells whose faces were moved (faces cut along where they pass through each other,
// outer loops and holes that cross split apart, self-crossing loops given a vertex at each
// crossing), offsetting and hollowing shells, and decimating triangulated models by collapsing
// edges.

#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zu/list.h>
#include <zu/ptbl.h>

ZU_EXTERN_C_BEGIN

/* ---- Self-intersection and overlapping-loop repair ---- */
/** Intersects every pair of OT_SAME faces of s that share no edge and whose boxes overlap, so
 *  that faces passing through each other are cut along their intersections. */
NMG_EXPORT void nmg_isect_shell_self(struct shell *s, struct zu_list *vlfree,
                                     const struct zn_tol *tol);

/** Splits an outer loop and a hole of one face that cross each other into loops that no longer
 *  overlap. */
NMG_EXPORT void nmg_fix_overlapping_loops(struct shell *s, struct zu_list *vlfree,
                                          const struct zn_tol *tol);

/** Walks from start_eu along lu1, switching to lu2 (and back) at each vertex the two loops share,
 *  appending to loops one table of edgeuses per new loop; starts a further loop at each crossing
 *  not yet begun. */
NMG_EXPORT void nmg_trace_overlap_loop(struct edgeuse *start_eu, struct loopuse *lu1,
                                       struct loopuse *lu2, struct zu_ptbl *loops);

/** Inserts a vertex where two edges of the same loop of an OT_SAME face of s cross. */
NMG_EXPORT void nmg_break_crossed_loops(struct shell *s, const struct zn_tol *tol);

/* ---- Shell offsetting and hollowing ---- */
/** Offsets every face of s by dist along its outward normal (direction 1) or against it
 *  (direction 0; a negative dist reverses), solving the vertices anew. Returns the offset shell,
 *  s unchanged when |dist| < tol->dist, or NULL on failure. */
NMG_EXPORT struct shell *nmg_extrude_shell(struct shell *s, fastf_t dist, int normal_ward,
                                           int approximate, struct zu_list *vlfree,
                                           const struct zn_tol *tol);

/** Turns s into a wall of the given thickness: an inward-facing offset copy of s inside it, joined
 *  to s (along their borders when s is open). */
NMG_EXPORT void nmg_hollow_shell(struct shell *s, fastf_t thick, int approximate,
                                 struct zu_list *vlfree, const struct zn_tol *tol);

/** Cuts faces of in_shell that pass through each other, repairs overlapping and self-touching
 *  loops and keeps the pieces that are voids (is_void 1), outer shells (0) or either (-1) with
 *  sound normals. Returns the cleaned shell, or NULL when nothing was kept. */
NMG_EXPORT struct shell *nmg_extrude_cleanup(struct shell *in_shell, int is_void,
                                             struct zu_list *vlfree, const struct zn_tol *tol);

/* ---- Mesh decimation by edge collapse ---- */
/** Collapses edges of the triangulated model m while the surface moves by at most tol_coll and no
 *  triangle angle falls below min_angle degrees, keeping real edges; returns the number of edges
 *  collapsed. */
NMG_EXPORT int nmg_edge_collapse(struct model *m, const struct zn_tol *tol, struct zu_list *vlfree,
                                 fastf_t tol_coll, fastf_t min_angle);

ZU_EXTERN_C_END

#pragma once
// Rational NURBS curves of circular arcs, joining chains of curves, and wire edges from the
// drawing commands of a vector list.

#include <topomesh/nmg.h>

ZU_EXTERN_C_BEGIN

/** The order-3 rational curve of the arc counter-clockwise about +Z from start to end around
 * center (start = end: the full circle), or NULL. point_type is the point kind 1 to 5. */
NMG_EXPORT struct edge_g_cnurb *nmg_arc2d_to_cnurb(const point_t center, const point_t start, const point_t end,
                                                   int point_type, const struct zn_tol *tol);
/** One new curve made of the chain of curves on crv_head (left on the list), or NULL. A list of
 * one curve gives that curve, taken off the list. */
NMG_EXPORT struct edge_g_cnurb *nmg_join_cnurbs(struct zu_list *crv_head);
/** Wire edges with lines in s for the draws of the vector list; draws to the current point are skipped. */
NMG_EXPORT void nmg_vlist_to_wire_edges(struct shell *s, const struct zu_list *vhead);
/** Wire edges in s for every draw of the vector list, closing polygons at their end. */
NMG_EXPORT void nmg_vlist_to_eu(const struct zu_list *vhead, struct shell *s);

ZU_EXTERN_C_END

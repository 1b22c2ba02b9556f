#pragma once
// Fuse checks and the edge-geometry fuse: vertices off another face's plane, coincident vertices
// of a region, and merging of collinear line geometries.

#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zu/list.h>

ZU_EXTERN_C_BEGIN

/** Merges the collinear line geometries under a record; returns how many were merged. */
NMG_EXPORT int nmg_edge_g_fuse(const uint32_t *magic_p, struct zu_list *vlfree,
                               const struct zn_tol *tol);
/** Number of fu1's vertices off f2's stored plane, or 0 when none is farther than tol->dist. */
NMG_EXPORT int nmg_ck_fu_verts(struct faceuse *fu1, struct face *f2, const struct zn_tol *tol);
/** nmg_ck_fu_verts summed over every face sharing fu1's face geometry. */
NMG_EXPORT int nmg_ck_fg_verts(struct faceuse *fu1, struct face *f2, const struct zn_tol *tol);
/** Stops the process when two vertices of the region coincide within tolerance. */
NMG_EXPORT void nmg_region_v_unique(struct nmgregion *r1, struct zu_list *vlfree,
                                    const struct zn_tol *tol);

/** Fuses the vertices of a structure (or of a zu_ptbl of vertices) lying within tolerance;
 *  returns the number of vertices absorbed. */
NMG_EXPORT int nmg_vertex_fuse(const uint32_t *magic_p, struct zu_list *vlfree,
                               const struct zn_tol *tol);
/** Radially joins the edges of a structure (or of a zu_ptbl of edgeuses) that run between the
 *  same two vertices; returns the number of joins. */
NMG_EXPORT int nmg_edge_fuse(const uint32_t *magic_p, struct zu_list *vlfree,
                             const struct zn_tol *tol);

ZU_EXTERN_C_END

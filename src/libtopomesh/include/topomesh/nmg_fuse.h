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

/** The work arrays of the fuses and the mark stores of the walks that a jump out of NMG code
 *  leaves behind: nmg_fuse_scratch_mark() before work under a recovery point;
 *  nmg_fuse_scratch_release(mark) after a jump back frees what was taken since. */
NMG_EXPORT size_t nmg_fuse_scratch_mark(void);
NMG_EXPORT void nmg_fuse_scratch_release(size_t mark);

/* ---- Model fuse ---- */
struct zu_ptbl;
/** Fuses vertices, breaks edges at vertices, fuses faces, edges and line geometries of the whole
 *  model; returns the total number of entities fused. */
NMG_EXPORT int nmg_model_fuse(struct model *m, struct zu_list *vlfree, const struct zn_tol *tol);
/** Splits the line edges of a structure at the structure's own vertices lying inside them;
 *  returns the number of splits. */
NMG_EXPORT int nmg_break_e_on_v(const uint32_t *magic_p, struct zu_list *vlfree,
                                const struct zn_tol *tol);
/** Splits the line edges of a structure at vertex v where v lies inside them; returns the number
 *  of splits. */
NMG_EXPORT int nmg_break_all_es_on_v(const uint32_t *magic_p, struct vertex *v,
                                     struct zu_list *vlfree, const struct zn_tol *tol);
/** Makes coplanar planar faces of a structure share one plane geometry; returns the number of
 *  pairs fused. */
NMG_EXPORT int nmg_model_face_fuse(const uint32_t *magic_p, struct zu_list *vlfree,
                                   const struct zn_tol *tol);
/** Merges f2's plane geometry into f1's when the faces are coplanar; 1 when merged, else 0. */
NMG_EXPORT int nmg_two_face_fuse(struct face *f1, struct face *f2, const struct zn_tol *tol);
/** Fuses the vertices of table t2 into coincident vertices of table t1; returns the count. */
NMG_EXPORT int nmg_region_both_vfuse(struct zu_ptbl *t1, struct zu_ptbl *t2,
                                     const struct zn_tol *tol);
/** 1 when a loop of f1 of at least three edges on three line geometries lies wholly in f2. */
NMG_EXPORT int nmg_is_common_bigloop(const struct face *f1, const struct face *f2);

ZU_EXTERN_C_END

#pragma once
// Crossing face pairs and single elements against a face or a shell, in 3D: cutting two faces
// that cross along the line held in the intersection state, a vertexuse or a wire edgeuse
// against a face, breaking an edge where it pierces a face's plane, and the wire edges of one
// shell against everything in another.

#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zu/list.h>

ZU_EXTERN_C_BEGIN

struct nmg_inter_struct;

/* ---- Crossing face pairs and elements against a face ---- */

/** Cuts two faceuses that cross along the line (is->pt, is->dir) at every vertex of either lying
 *  on it, and meshes the two faces so the new edges become radial partners. */
NMG_EXPORT void nmg_isect_two_face3p(struct nmg_inter_struct *is, struct faceuse *fu1,
                                     struct faceuse *fu2, struct zu_list *vlfree);

/** Gives vu's vertex a use in fu when it lies in fu's plane, listing both uses; no result. */
NMG_EXPORT void nmg_isect_3vertex_3face(struct nmg_inter_struct *is, struct vertexuse *vu,
                                        struct faceuse *fu);

/** Intersects edgeuse eu1 with faceuse fu2 (OT_SAME) of the other shell, breaking eu1 where it
 *  pierces fu2's plane; 1 when the in-plane branch cut and joined faces, else 0. */
NMG_EXPORT int nmg_isect_wireedge3p_face3p(struct nmg_inter_struct *is, struct edgeuse *eu1,
                                           struct faceuse *fu2, struct zu_list *vlfree);

/** Breaks eu1 at hit_pt (reusing a vertex of fu2's model found there) and enlists the new vertex;
 *  returns its use in fu2 as nmg_enlist_vu does. */
NMG_EXPORT struct vertexuse *nmg_break_3edge_at_plane(const point_t hit_pt, struct faceuse *fu2,
                                                      struct nmg_inter_struct *is,
                                                      struct edgeuse *eu1, struct zu_list *vlfree);

/* ---- Wire edges against a shell ---- */

/** Intersects the wire edgeuse eu1 with the faces, wire loops, wire edges and lone vertex of s2,
 *  adding a wire copy of eu1 to s2 when it runs inside or on s2 without a counterpart. */
NMG_EXPORT void nmg_isect_edge3p_shell(struct nmg_inter_struct *is, struct edgeuse *eu1,
                                       struct shell *s2, struct zu_list *vlfree);

/** Makes vu1's vertex shared with edgeuse eu2 when it lies on it: joined to an end, or eu2 broken
 *  there. */
NMG_EXPORT void nmg_isect_vertex3_edge3p(struct nmg_inter_struct *is, struct vertexuse *vu1,
                                         struct edgeuse *eu2);

/** Intersects two edgeuses in 3D, joining vertices or breaking edges where they meet. */
NMG_EXPORT void nmg_isect_edge3p_edge3p(struct nmg_inter_struct *is, struct edgeuse *eu1,
                                        struct edgeuse *eu2);

ZU_EXTERN_C_END

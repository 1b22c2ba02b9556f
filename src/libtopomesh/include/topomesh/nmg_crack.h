#pragma once
// Shell cracking: making two shells of one model share vertices and edges wherever they touch,
// by intersecting every pair of faces (crossing or coplanar) and every wire element of one shell
// with the other; and the line in which two face planes meet.

#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zu/list.h>

ZU_EXTERN_C_BEGIN

struct nmg_inter_struct;
struct zn_tol;

/** Cracks s1 and s2 (of one model) against each other so that they share topology wherever
 *  they touch. Fatal when the shells belong to different models. */
NMG_EXPORT void nmg_crackshells(struct shell *s1, struct shell *s2, struct zu_list *vlfree,
                                const struct zn_tol *tol);

/** Intersects one pair of plane faceuses: decides whether they can touch, and hands a coplanar
 *  pair to the coplanar code and a crossing pair to the crossing code. */
NMG_EXPORT void nmg_isect_two_generic_faces(struct faceuse *fu1, struct faceuse *fu2,
                                            struct zu_list *vlfree, const struct zn_tol *tol);

/** The line in which the planes of fu1 and fu2 meet: 0 with pt/dir set when they cross, -1
 *  coplanar, -2 parallel and distinct, -3 crossing but no point found. */
NMG_EXPORT int nmg_isect_2faceuse(point_t pt, vect_t dir, struct faceuse *fu1, struct faceuse *fu2,
                                  const struct zn_tol *tol);

/** 1 when some edge loop of fu visits one vertex twice, else 0. */
NMG_EXPORT int nmg_fu_touchingloops(const struct faceuse *fu);

/** Makes two coplanar faceuses share topology where they overlap: fused vertices, edges split at
 *  crossings, dual vertexuses of interior vertices, and cuts along each other's edges. */
NMG_EXPORT void nmg_isect_two_face2p_jra(struct nmg_inter_struct *is, struct faceuse *fu1,
                                         struct faceuse *fu2, struct zu_list *vlfree);

/** The work of the cracks that a jump out of NMG code leaves behind (its tables and the open
 *  point index): nmg_crack_scratch_mark() before work under a recovery point;
 *  nmg_crack_scratch_release(mark) after a jump back releases the cracks begun since. */
NMG_EXPORT size_t nmg_crack_scratch_mark(void);
NMG_EXPORT void nmg_crack_scratch_release(size_t mark);

ZU_EXTERN_C_END

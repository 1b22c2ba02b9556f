#pragma once
// Moving a planar face along a vector, and sweeping a face into a closed solid.

#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zu/list.h>

ZU_EXTERN_C_BEGIN

/** Number of vertexuses in all loops of fu: an edge loop counts its edgeuses, a vertex loop 1. */
NMG_EXPORT int verts_in_nmg_loop(const struct faceuse *fu);

/** Moves every vertex and straight-edge geometry of fu's face by v and refits the face's plane. */
NMG_EXPORT void nmg_translate_face(struct faceuse *fu, const vect_t v, struct zu_list *vlfree);

/** Sweeps the planar face of fu along v into a closed solid in fu's shell: the face, a reversed
 *  copy and one side face per edge, all sharing edges. 0 on success, -1 on failure. */
NMG_EXPORT int nmg_extrude_face(struct faceuse *fu, const vect_t v, struct zu_list *vlfree,
                                const struct zn_tol *tol);

ZU_EXTERN_C_END

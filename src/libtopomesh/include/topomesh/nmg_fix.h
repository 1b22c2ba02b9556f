#pragma once
// Orienting the faces of shells: splitting a shell into its separate solids, finding the
// uppermost face of a shell, telling outer shells from voids, propagating one face's orientation
// over a connected shell and repairing the normals of a whole shell; moving shells between
// regions, turning a region into a model of its own, and mirroring a model.

#include <stdint.h>
#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zu/list.h>
#include <zu/ptbl.h>

ZU_EXTERN_C_BEGIN

/* ---- Shell decomposition ---- */
/** Splits s into one shell per solid it holds (pieces 2..n become new shells of s's region, s
 *  keeps the piece of its first face); returns the number of pieces, 1 when s is one piece. */
NMG_EXPORT int nmg_decompose_shell(struct shell *s, struct zu_list *vlfree,
                                   const struct zn_tol *tol);

/* ---- Top face, outer shells and void shells ---- */
/** The uppermost face of s in direction dir (0 X, 1 Y, 2 Z), skipping the faces whose entry of
 *  flags (indexed by face index) is non-zero; NULL when there is none. */
NMG_EXPORT struct face *nmg_find_top_face_in_dir(const struct shell *s, int dir,
                                                 const int64_t *flags);
/** nmg_find_top_face_in_dir tried in X, Y then Z; *dir gets the direction that succeeded, or
 *  -32000 with a NULL result. */
NMG_EXPORT struct face *nmg_find_top_face(const struct shell *s, int *dir, const int64_t *flags);
/** Decomposes the shells of r and sorts them into outer shells, each followed by the voids it
 *  holds: *shells gets a new array of new tables (freed by the caller). Returns the number of
 *  outer shells. */
NMG_EXPORT int nmg_find_outer_and_void_shells(struct nmgregion *r, struct zu_ptbl ***shells,
                                              struct zu_list *vlfree, const struct zn_tol *tol);
/** 1 when the closed shell s bounds a void, 0 when it bounds a solid, -1 when it cannot tell. */
NMG_EXPORT int nmg_shell_is_void(const struct shell *s);

/* ---- Normal propagation over a shell ---- */
/** Exchanges every edgeuse of fu with its mate in their radial ring. */
NMG_EXPORT void nmg_reverse_radials(struct faceuse *fu, const struct zn_tol *tol);
/** Turns the face of fu over and exchanges its edgeuses with their mates in the radial rings. */
NMG_EXPORT void nmg_reverse_face_and_radials(struct faceuse *fu, const struct zn_tol *tol);
/** Orients every face reachable from fu_in across shared edges like fu_in, setting each face's
 *  entry of flags (indexed by face index) as it goes. */
NMG_EXPORT void nmg_propagate_normals(struct faceuse *fu_in, int64_t *flags,
                                      const struct zn_tol *tol);
/** Orients the faces of the connected shell s outwards from its uppermost face. */
NMG_EXPORT void nmg_fix_decomposed_shell_normals(struct shell *s, const struct zn_tol *tol);
/** Walks the radial neighbours of the edges of every OT_SAME face of s; changes nothing. */
NMG_EXPORT void nmg_connect_same_fu_orients(struct shell *s);

/* ---- Normal repair, moving shells and regions, mirroring ---- */
/** Orients every face of s: outwards on solids, towards the cavity on voids. Shells with faces
 *  lacking plane geometry are left unchanged. */
NMG_EXPORT void nmg_fix_normals(struct shell *s, struct zu_list *vlfree, const struct zn_tol *tol);
/** Moves r into a new model of its own (renumbered when reindex is non-zero); NULL when r shares a
 *  vertex or an edge with another region. */
NMG_EXPORT struct model *nmg_mk_model_from_region(struct nmgregion *r, int reindex,
                                                  struct zu_list *vlfree);
/** Moves s to the head of r's shell list; 1 when s's old region is left without shells, else 0. */
NMG_EXPORT int nmg_mv_shell_to_region(struct shell *s, struct nmgregion *r);
/** 1 when some face of s has a normal that disagrees with its first non-degenerate loop, else 0. */
NMG_EXPORT int nmg_bad_face_normals(const struct shell *s, const struct zn_tol *tol);
/** Mirrors m in the XZ plane: negates vertex y coordinates and plane normals' y components and
 *  exchanges the orientations of every faceuse pair. */
NMG_EXPORT void nmg_mirror_model(struct model *m, struct zu_list *vlfree);

ZU_EXTERN_C_END

#pragma once
// Whole-shell surgery: joining shells and regions, moving uses between shells, joining faces and
// turning faces over.

#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zu/list.h>
#include <zu/ptbl.h>

ZU_EXTERN_C_BEGIN

/** Moves everything of s2 into s1, joining faces on one shared plane geometry, and kills s2. */
NMG_EXPORT void nmg_js(struct shell *s1, struct shell *s2, struct zu_list *vlfree,
                       const struct zn_tol *tol);
/** Moves the faceuse pair of fu from src to dest, the OT_SAME use first. */
NMG_EXPORT void nmg_mv_fu_between_shells(struct shell *dest, struct shell *src,
                                         struct faceuse *fu);
/** Moves the wire loopuse pair of lu from src to dest. */
NMG_EXPORT void nmg_mv_lu_between_shells(struct shell *dest, struct shell *src,
                                         struct loopuse *lu);
/** Moves the wire edgeuse pair of eu from src to dest. */
NMG_EXPORT void nmg_mv_eu_between_shells(struct shell *dest, struct shell *src,
                                         struct edgeuse *eu);
/** Turns the lone vertexuse vu into an OT_SAME vertex loop of dest. */
NMG_EXPORT void nmg_mv_vu_between_shells(struct shell *dest, struct shell *src,
                                         struct vertexuse *vu);
/** Moves every shell of r2 into r1, kills r2 and recomputes the model's bounding boxes. */
NMG_EXPORT void nmg_merge_regions(struct nmgregion *r1, struct nmgregion *r2,
                                  const struct zn_tol *tol);
/** Moves the loops of src_fu's face into dest_fu's face and kills src_fu's face. */
NMG_EXPORT void nmg_jf(struct faceuse *dest_fu, struct faceuse *src_fu);
/** Moves every loopuse of src_fu to the end of dest_fu's loop ring. */
NMG_EXPORT void nmg_move_fu_fu(struct faceuse *dest_fu, struct faceuse *src_fu);
/** Turns the face of fu over: flips its flag and swaps the orientations of fu and its mate. */
NMG_EXPORT void nmg_reverse_face(struct faceuse *fu);
/** Turns every face of s over once. */
NMG_EXPORT void nmg_invert_shell(struct shell *s);

ZU_EXTERN_C_END

ZU_EXTERN_C_BEGIN

/* ---- Touching loops and jaunts ---- */
/** Another vertexuse of vu's vertex in vu's loopuse, or NULL. */
NMG_EXPORT struct vertexuse *nmg_find_repeated_v_in_lu(struct vertexuse *vu);
/** Counts the touching jaunts of lu and appends their first edgeuses to tbl, initialising tbl
 *  first when *need_init is nonzero. */
NMG_EXPORT int nmg_get_touching_jaunts(const struct loopuse *lu, struct zu_ptbl *tbl,
                                       int *need_init);
/** Removes the out-and-back spikes of lu. */
NMG_EXPORT void nmg_kill_accordions(struct loopuse *lu);
/** Removes the jaunts of lu; returns the number of loops split off. */
NMG_EXPORT int nmg_loop_split_at_touching_jaunt(struct loopuse *lu, const struct zn_tol *tol);
/** Splits lu until no vertex repeats in it except on cracks. */
NMG_EXPORT void nmg_split_touchingloops(struct loopuse *lu, const struct zn_tol *tol);
/** Removes jaunts and splits touching loops on every loop of s. */
NMG_EXPORT void nmg_s_split_touchingloops(struct shell *s, const struct zn_tol *tol);
/** Joins the loops of lu's face that touch lu at a vertex into lu; returns the number of joins. */
NMG_EXPORT int nmg_join_touchingloops(struct loopuse *lu);
/** nmg_join_touchingloops on every loop of s. */
NMG_EXPORT void nmg_s_join_touchingloops(struct shell *s, const struct zn_tol *tol);

ZU_EXTERN_C_END

ZU_EXTERN_C_BEGIN

/* ---- Coplanar merging, simplification and redundancy removal ---- */
/** Merges the faces of s lying in one plane; with simplify, joins loops split by crack edges. */
NMG_EXPORT void nmg_shell_coplanar_face_merge(struct shell *s, const struct zn_tol *tol,
                                              int simplify, struct zu_list *vlfree);
/** Joins into lu every loop of its faceuse that shares a crack edge with it. */
NMG_EXPORT void nmg_simplify_loop(struct loopuse *lu, struct zu_list *vlfree);
/** Removes the out-and-back edges of lu; 1 when the loop lost all its edgeuses, else 0. */
NMG_EXPORT int nmg_kill_snakes(struct loopuse *lu, struct zu_list *vlfree);
/** Simplifies the loops of fu and kills those reduced to nothing; 1 when fu has no loop left. */
NMG_EXPORT int nmg_simplify_face(struct faceuse *fu, struct zu_list *vlfree);
/** Simplifies every face of s and kills emptied faces; 1 when s is left empty. */
NMG_EXPORT int nmg_simplify_shell(struct shell *s, struct zu_list *vlfree);
/** Removes wires, vertices and loops of s that duplicate or cancel other parts of it. */
NMG_EXPORT void nmg_rm_redundancies(struct shell *s, struct zu_list *vlfree,
                                    const struct zn_tol *tol);
/** Kills the loops of orientation orient in s, and the faces left without loops. */
NMG_EXPORT void nmg_sanitize_s_lv(struct shell *s, int orient);

ZU_EXTERN_C_END

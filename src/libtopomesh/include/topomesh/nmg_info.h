#pragma once
// Topology queries on NMG records: owners, membership in lists of uses, radial walks, edge
// searches between two vertices, and loop shape tests. None of them changes the model.

#include <topomesh/nmg.h>

ZU_EXTERN_C_BEGIN

/* ---- Owner walks ---- */
/** The model owning a model, region, shell, faceuse, face, loopuse, loop, edgeuse, edge, vertexuse
 * or vertex. */
NMG_EXPORT struct model *nmg_find_model(const uint32_t *magic_p);
/** The shell owning a faceuse, face, loopuse, loop, edgeuse, edge, vertexuse or vertex. */
NMG_EXPORT struct shell *nmg_find_shell(const uint32_t *magic_p);
/** The shell of a loopuse (its parent shell, or its parent faceuse's shell). */
NMG_EXPORT struct shell *nmg_find_s_of_lu(const struct loopuse *lu);
/** The shell of an edgeuse (its parent shell, or through its parent loopuse). */
NMG_EXPORT struct shell *nmg_find_s_of_eu(const struct edgeuse *eu);
/** The shell of a vertexuse. */
NMG_EXPORT struct shell *nmg_find_s_of_vu(const struct vertexuse *vu);
/** The faceuse of an edgeuse, or NULL for a wire edgeuse or a wire loop's edgeuse. */
NMG_EXPORT struct faceuse *nmg_find_fu_of_eu(const struct edgeuse *eu);
/** The parent faceuse of a loopuse, or NULL when its parent is a shell. */
NMG_EXPORT struct faceuse *nmg_find_fu_of_lu(const struct loopuse *lu);
/** The faceuse that owns a vertexuse, or NULL. */
NMG_EXPORT struct faceuse *nmg_find_fu_of_vu(const struct vertexuse *vu);
/** The loopuse that owns a vertexuse, or NULL. */
NMG_EXPORT struct loopuse *nmg_find_lu_of_vu(const struct vertexuse *vu);
/** The parent edgeuse of a vertexuse, or NULL. */
NMG_EXPORT struct edgeuse *nmg_find_eu_of_vu(const struct vertexuse *vu);
/** 1 when the shell holds no faceuse, loopuse, edgeuse or lone vertexuse, else 0. */
NMG_EXPORT int nmg_shell_is_empty(const struct shell *s);

/* ---- Uses inside a container ---- */
/** The edgeuse of lu that starts at vu; not finding it is fatal. */
NMG_EXPORT struct edgeuse *nmg_find_eu_with_vu_in_lu(const struct loopuse *lu,
                                                     const struct vertexuse *vu);
/** The first vertexuse of v lying in a loopuse of fu, or NULL. */
NMG_EXPORT struct vertexuse *nmg_find_v_in_face(const struct vertex *v, const struct faceuse *fu);
/** The first vertexuse of v starting an edgeuse of face f, or NULL. */
NMG_EXPORT struct vertexuse *nmg_is_vertex_in_face(const struct vertex *v, const struct face *f);
/** The first vertexuse of v in shell s (edgeuse starts only when edges_only), or NULL. */
NMG_EXPORT struct vertexuse *nmg_find_v_in_shell(const struct vertex *v, const struct shell *s,
                                                 int edges_only);
/** 1 when v has a vertex loop hanging directly from shell s, else 0. */
NMG_EXPORT int nmg_is_vertex_a_selfloop_in_shell(const struct vertex *v, const struct shell *s);
/** 1 when an edgeuse of the ring starts at v. */
NMG_EXPORT int nmg_is_vertex_in_edgelist(const struct vertex *v, const struct zu_list *hd);
/** 1 when a loopuse of the ring has an edgeuse starting at v, or (singletons) is a vertex loop of
 * v. */
NMG_EXPORT int nmg_is_vertex_in_looplist(const struct vertex *v, const struct zu_list *hd,
                                         int singletons);
/** 1 when a loopuse of a faceuse of the ring uses v. */
NMG_EXPORT int nmg_is_vertex_in_facelist(const struct vertex *v, const struct zu_list *hd);
/** 1 when an edgeuse of the ring is a use of e. */
NMG_EXPORT int nmg_is_edge_in_edgelist(const struct edge *e, const struct zu_list *hd);
/** 1 when a loopuse of the ring holds a use of e. */
NMG_EXPORT int nmg_is_edge_in_looplist(const struct edge *e, const struct zu_list *hd);
/** 1 when a faceuse of the ring holds a use of e. */
NMG_EXPORT int nmg_is_edge_in_facelist(const struct edge *e, const struct zu_list *hd);
/** 1 when a faceuse of the ring holds a use of loop l. */
NMG_EXPORT int nmg_is_loop_in_facelist(const struct loop *l, const struct zu_list *hd);

/* ---- Radial walks ---- */
/** The next use of eu's edge lying in eu's face. */
NMG_EXPORT struct edgeuse *nmg_faceradial(const struct edgeuse *eu);
/** The next use of eu's edge around it lying in a face of eu's shell (eu's mate at the latest). */
NMG_EXPORT struct edgeuse *nmg_radial_face_edge_in_shell(const struct edgeuse *eu);
/** A use of e lying in an OT_SAME faceuse, else e's eu_p. */
NMG_EXPORT struct edgeuse *nmg_find_ot_same_eu_of_e(const struct edge *e);
/** A faceuse of s of another face sharing fu1's plane record, pointing the same way as fu1, or
 * NULL. */
NMG_EXPORT struct faceuse *nmg_find_fu_with_fg_in_s(const struct shell *s1,
                                                    const struct faceuse *fu1);

/* ---- Edge searches between two vertices ---- */
/** A use of an edge joining va and vb (in shell s when given, never eup or its mate), or NULL. */
NMG_EXPORT struct edgeuse *nmg_findeu(const struct vertex *va, const struct vertex *vb,
                                      const struct shell *s, const struct edgeuse *eup,
                                      int dangling_only);
/** As nmg_findeu, restricted to edgeuses of faceuse fu when given. */
NMG_EXPORT struct edgeuse *nmg_find_eu_in_face(const struct vertex *va, const struct vertex *vb,
                                               const struct faceuse *fu, const struct edgeuse *eup,
                                               int dangling_only);
/** An edgeuse between va and vb (in shell s when given) of an edge other than e, or NULL. */
NMG_EXPORT struct edgeuse *nmg_find_e(const struct vertex *va, const struct vertex *vb,
                                      const struct shell *s, const struct edge *e);
/** An edgeuse of s2 joining the same two vertices as eu1, or NULL. */
NMG_EXPORT struct edgeuse *nmg_find_matching_eu_in_s(const struct edgeuse *eu1,
                                                     const struct shell *s2);

/* ---- Loop shape tests ---- */
/** 1 when every edgeuse of the face loop lu has a partner running back between the same vertices.
 */
NMG_EXPORT int nmg_loop_is_a_crack(const struct loopuse *lu);
/** The vertexuse of the first edgeuse of lu whose start vertex another edgeuse of lu also starts
 * at, or NULL. */
NMG_EXPORT struct vertexuse *nmg_loop_touches_self(const struct loopuse *lu);

/* ---- Edge shared by two faces ---- */
/** An edgeuse of fu2 along an edge fu1 shares with fu2's face, or NULL; joins differing but
 *  coincident edge geometries and fuses the model when it meets them. */
NMG_EXPORT struct edgeuse *nmg_find_edge_between_2fu(const struct faceuse *fu1,
                                                     const struct faceuse *fu2,
                                                     struct zu_list *vlfree,
                                                     const struct zn_tol *tol);

ZU_EXTERN_C_END

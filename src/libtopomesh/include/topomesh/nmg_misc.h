#pragma once
// Small repairs and walks over NMG shells: stepping around an edge within one shell, closure
// tests, making faces out of loops, splitting faces with several outer loops; breaking edges at
// vertices that lie on them and merging split edges back; removing cracks, zero-length edges and
// vertices that only join two collinear edges; re-planing warped faces; loop convexity.

#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zu/list.h>
#include <zu/ptbl.h>

ZU_EXTERN_C_BEGIN

/* ---- Radial walks and closure tests ---- */
/** The next use of eu's edge going radially (mate, then its radial) that lies in a face (of s when
 *  given), or with wires any use of s (with wires and no s, simply the next use). */
NMG_EXPORT struct edgeuse *nmg_next_radial_eu(const struct edgeuse *eu, const struct shell *s,
                                              int wires);
/** As nmg_next_radial_eu, stepping the other way round the edge. */
NMG_EXPORT struct edgeuse *nmg_prev_radial_eu(const struct edgeuse *eu, const struct shell *s,
                                              int wires);
/** Number of faces (of s when given) around eu's edge, eu's own face included. */
NMG_EXPORT int nmg_radial_face_count(const struct edgeuse *eu, const struct shell *s);
/** 1 when the two faceuses share an edge, else 0. */
NMG_EXPORT int nmg_faces_are_radial(const struct faceuse *fu1, const struct faceuse *fu2);
/** 0 when every edge of the shell's faces meets a second face of the shell, 1 when one is open. */
NMG_EXPORT int nmg_check_closed_shell(const struct shell *s, const struct zn_tol *tol);

/* ---- Loop and face surgery ---- */
/** Makes a new face (without geometry) in the same shell out of a loop of a face; NULL when
 *  refused. */
NMG_EXPORT struct faceuse *nmg_mk_new_face_from_loop(struct loopuse *lu);
/** Moves lu and its mate from src to dest; 1 when src is left without loops, else 0. */
NMG_EXPORT int nmg_move_lu_between_fus(struct faceuse *dest, struct faceuse *src,
                                       struct loopuse *lu);
/** Gives every extra outer loop (with the holes inside it) of each face under the record a face
 *  of its own; returns 0. */
NMG_EXPORT int nmg_split_loops_into_faces(uint32_t *magic_p, struct zu_list *vlfree,
                                          const struct zn_tol *tol);

/* ---- Queries ---- */
/** Logs every edgeuse under the record that runs from a vertex to itself. */
NMG_EXPORT void nmg_find_zero_length_edges(const uint32_t *magic_p, struct zu_list *vlfree);
/** Marks every edge under the record as a real edge of the shape; returns the number of edges. */
NMG_EXPORT int nmg_mark_edges_real(const uint32_t *magic_p, struct zu_list *vlfree);
/** 1 when the table holds vu or another use of vu's vertex, else 0. */
NMG_EXPORT int nmg_in_or_ref(struct vertexuse *vu, struct zu_ptbl *b);
/** Counts the faces, wires and lone points of a model. */
NMG_EXPORT void nmg_count_shell_kids(const struct model *m, size_t *total_faces,
                                     size_t *total_wires, size_t *total_points);
/** Removes and returns the last entry of the table; NULL when it is NULL or empty. */
NMG_EXPORT struct edgeuse *nmg_pop_eu(struct zu_ptbl *stack);
/** Drops from a face intersector's vertexuse list (and its distances) the uses whose loops cannot
 *  touch fu. */
NMG_EXPORT void nmg_purge_unwanted_intersection_points(struct zu_ptbl *vert_list, fastf_t *mag,
                                                       const struct faceuse *fu,
                                                       const struct zn_tol *tol);

/* ---- Breaking, unbreaking and simplifying edges ---- */
/** Splits every face edge of s at the ends of shorter collinear edges from the same vertex that
 *  lie on it; returns the number of splits. */
NMG_EXPORT int nmg_break_long_edges(struct shell *s, const struct zn_tol *tol);
/** Merges edges under the record that were split but still share one geometry and meet at an
 *  otherwise unused vertex; returns the number merged. */
NMG_EXPORT int nmg_unbreak_region_edges(uint32_t *magic_p, struct zu_list *vlfree);
/** Splits edge e at every vertex of the table lying inside it; returns the number of splits. */
NMG_EXPORT int nmg_break_edge_at_verts(struct edge *e, struct zu_ptbl *verts,
                                       const struct zn_tol *tol);
/** Splits every edge under the record at every vertex under it lying inside the edge; returns the
 *  number of splits. */
NMG_EXPORT int nmg_break_edges(uint32_t *magic_p, struct zu_list *vlfree, const struct zn_tol *tol);
/** Splits the edges of each face loop of s where they cross or overlap other edges of the loop. */
NMG_EXPORT void nmg_intersect_loops_self(struct shell *s, const struct zn_tol *tol);
/** Removes vertices that only join two collinear edges of s; returns the number removed. */
NMG_EXPORT int nmg_simplify_shell_edges(struct shell *s, const struct zn_tol *tol);

/* ---- Shell clean-up ---- */
/** Removes loop parts that double back along one edge from the faces of s; 1 when s became
 *  empty, else 0. */
NMG_EXPORT int nmg_kill_cracks(struct shell *s);
/** Removes face edgeuses from a vertex to itself and what they leave empty; 1 when the model lost
 *  its last region, else 0. */
NMG_EXPORT int nmg_kill_zero_length_edgeuses(struct model *m);
/** Triangulates each face of s whose vertices stray off its plane and gives every triangle a face
 *  and plane of its own. */
NMG_EXPORT void nmg_make_faces_within_tol(struct shell *s, struct zu_list *vlfree,
                                          const struct zn_tol *tol);
/** 1 when the loop is convex (vertex loops included), else 0. */
NMG_EXPORT int nmg_lu_is_convex(struct loopuse *lu, struct zu_list *vlfree,
                                const struct zn_tol *tol);

ZU_EXTERN_C_END

#pragma once
// Re-solving vertices after the planes of their faces have moved: the entry that picks the simple
// or the complex solver, the simple solver (at most three planes, no topology change), the complex
// solver (least-squares placement, or a rebuilt neighbourhood with corner faces), and moving an
// edge sideways through a point with its faces tilted to follow.

#include <stddef.h>
#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zu/list.h>
#include <zu/ptbl.h>

ZU_EXTERN_C_BEGIN

/** One edge leaving a vertex being solved: the faces on its two sides, the line where their new
 *  planes meet, and the point (and vertex) where the edge is split. */
struct intersect_fus {
    struct faceuse *fu[2]; /**< fu[0] holds eu's loop, fu[1] the other side; null when missing. */
    struct edgeuse *eu; /**< The use leaving the vertex (the first free edge: the one arriving). */
    point_t start;      /**< Point of the new line nearest the vertex. */
    vect_t dir;         /**< Unit direction of the new line, away from the vertex. */
    point_t pt;         /**< Where the edge is split. */
    int got_pt;         /**< 1 when pt was found by intersecting lines or planes. */
    int free_edge;      /**< 1 when the edge is used by one face only. */
    struct vertex *vp;  /**< The vertex made at pt; null while the edge is not split. */
};

/* ---- Entry and simple vertices ---- */
/** Moves new_v to where the planes of its faces now meet; 0 when solved, 1 when not. */
NMG_EXPORT int nmg_in_vert(struct vertex *new_v, int approximate, struct zu_list *vlfree,
                           const struct zn_tol *tol);

/** Appends new_v's distinct faces (OT_SAME uses, coplanar ones once) to faces and adds the free
 *  edges met to *free_edges; returns the number of faces in the table. */
NMG_EXPORT size_t nmg_find_isect_faces(const struct vertex *new_v, struct zu_ptbl *faces,
                                       int *free_edges, const struct zn_tol *tol);

/** Puts new_v on the planes of the (at most three) faces of the table; 0 when moved, 1 when not
 *  (the vertex keeps its point). */
NMG_EXPORT int nmg_simple_vertex_solve(struct vertex *new_v, const struct zu_ptbl *faces,
                                       const struct zn_tol *tol);

/** 0 when v lies within tol->dist of the plane of every face that uses it, else 1. */
NMG_EXPORT int nmg_ck_vert_on_fus(const struct vertex *v, const struct zn_tol *tol);

/* ---- Complex vertices ---- */
/** Places new_v where more than three planes (or three and a free edge) meet: the least-squares
 *  point alone when approximate is set, else with edges split and corner faces cut; 0 when
 *  solved, 1 when not. */
NMG_EXPORT int nmg_complex_vertex_solve(struct vertex *new_v, const struct zu_ptbl *faces,
                                        int free_edges, int approximate, struct zu_list *vlfree,
                                        const struct zn_tol *tol);

/** Cuts the corner of each face between two neighbouring new vertices of int_faces into a face of
 *  its own, so that every face stays planar. */
NMG_EXPORT void nmg_make_faces_at_vert(struct vertex *new_v, struct zu_ptbl *int_faces,
                                       struct zu_list *vlfree, const struct zn_tol *tol);

/** Kills edge pairs that double back on themselves in the loops of the faces at new_v. */
NMG_EXPORT void nmg_kill_cracks_at_vertex(const struct vertex *new_v);

/** Merges record j into record i (killing the crack j's edge left) and drops j from int_faces. */
NMG_EXPORT void nmg_fuse_inters(struct intersect_fus *i_fus, struct intersect_fus *j_fus,
                                struct zu_ptbl *int_faces, const struct zn_tol *tol);

/** Distance along i's new edge at which it crosses j's, with the crossing point in new_pt; -1 when
 *  they do not cross. */
NMG_EXPORT fastf_t nmg_dist_to_cross(const struct intersect_fus *i_fus,
                                     const struct intersect_fus *j_fus, point_t new_pt,
                                     const struct zn_tol *tol);

/** Logs the int_faces table of new_v, one block per record. */
NMG_EXPORT void nmg_pr_int_faces(const struct vertex *new_v, const struct zu_ptbl *int_faces);

/* ---- Moving an edge ---- */
/** Moves mv_eu's edge parallel to itself through pt, tilting its (at most two) faces about their
 *  other vertices; 0 when moved, 1 when refused or a vertex could not be solved. */
NMG_EXPORT int nmg_move_edge_thru_pnt(struct edgeuse *mv_eu, const point_t pt,
                                      const struct zn_tol *tol);

ZU_EXTERN_C_END

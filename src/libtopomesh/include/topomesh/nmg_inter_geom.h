#pragma once
// Geometry helpers of the face intersector: edge geometries lying on a line or shared by two
// faces, vertices where edges on two lines meet, repair of two vertices computed for one
// intersection point, on-line tests, edgeuses against a face in 3D, and the line of
// intersection against the edges and self-loops of a face.

#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zu/list.h>
#include <zu/ptbl.h>

ZU_EXTERN_C_BEGIN

struct nmg_inter_struct;

/* ---- Edge geometry search and vertex repair ---- */
/** The line geometry under a structure lying on the line (pt, dir) best aligned with dir, or NULL.
 */
NMG_EXPORT struct edge_g_lseg *nmg_find_eg_on_line(const uint32_t *magic_p, const point_t pt,
                                                   const vect_t dir, struct zu_list *vlfree,
                                                   const struct zn_tol *tol);
/** Kills every zero-length edge at v; returns how many were killed. */
NMG_EXPORT int nmg_k0eu(struct vertex *v);
/** Merges v into hit_v when they are within 10 * tol->dist; returns hit_v, or NULL when they are
 *  too far apart and bomb is 0 (fatal when bomb is non-zero). eg1 may be NULL. */
NMG_EXPORT struct vertex *nmg_repair_v_near_v(struct vertex *hit_v, struct vertex *v,
                                              const struct edge_g_lseg *eg1,
                                              const struct edge_g_lseg *eg2, int bomb,
                                              const struct zn_tol *tol);
/** The vertex at end 0 (start) or 1 (end) of eu when edges on eg1 and eg2 meet there, else hit_v.
 */
NMG_EXPORT struct vertex *nmg_search_v_eg(const struct edgeuse *eu, int second,
                                          const struct edge_g_lseg *eg1,
                                          const struct edge_g_lseg *eg2, struct vertex *hit_v,
                                          const struct zn_tol *tol);
/** A vertex where an edge on eg1 and an edge on eg2 meet, or NULL. */
NMG_EXPORT struct vertex *nmg_common_v_2eg(struct edge_g_lseg *eg1, struct edge_g_lseg *eg2,
                                           const struct zn_tol *tol);

/* ---- On-line tests ---- */
/** 1 when v lies on the line of intersection of fu1 and fu2 held in is, else 0. */
NMG_EXPORT int nmg_is_vertex_on_inter(struct vertex *v, struct faceuse *fu1, struct faceuse *fu2,
                                      struct nmg_inter_struct *is, struct zu_list *vlfree);
/** 1 when the edgeuse lies on the line (pt, dir), else 0. */
NMG_EXPORT int nmg_is_eu_on_line3(const struct edgeuse *eu, const point_t pt, const vect_t dir,
                                  const struct zn_tol *tol);
/** The edge geometry shared by edges of the plane geometries of fu1's and fu2's faces, or NULL. */
NMG_EXPORT struct edge_g_lseg *nmg_find_eg_between_2fg(const struct faceuse *ofu1,
                                                       const struct faceuse *fu2,
                                                       struct zu_list *vlfree,
                                                       const struct zn_tol *tol);
/** The first edgeuse of fu1 that uses the edge geometry eg, or NULL. */
NMG_EXPORT struct edgeuse *nmg_does_fu_use_eg(const struct faceuse *fu1, const uint32_t *eg);
/** 1 when the line (pt, dir) stands at right angles to plane through a point of the plane, else 0.
 */
NMG_EXPORT int rt_line_on_plane(const point_t pt, const vect_t dir, const plane_t plane,
                                const struct zn_tol *tol);

/* ---- Edgeuse against face in 3D ---- */
/** Adds to inters every vertex of verts lying on eu (its ends, or inside the segment v1..v2). */
NMG_EXPORT void nmg_isect_eu_verts(struct edgeuse *eu, struct vertex_g *vg1, struct vertex_g *vg2,
                                   struct zu_ptbl *verts, struct zu_ptbl *inters,
                                   const struct zn_tol *tol);
/** Intersects eu1 (from vg1 to vg2, direction dir) with eu2 of the other face; adds the vertices
 *  found to inters (a new vertex also to verts), splitting eu2 at an interior crossing. */
NMG_EXPORT void nmg_isect_eu_eu(struct edgeuse *eu1, struct vertex_g *vg1, struct vertex_g *vg2,
                                const vect_t dir, struct edgeuse *eu2, struct zu_ptbl *verts,
                                struct zu_ptbl *inters, const struct zn_tol *tol);
/** Intersects one edgeuse with a faceuse of the other face in 3D, breaking edges where they meet;
 *  verts holds the faceuse's vertices and receives new ones. */
NMG_EXPORT void nmg_isect_eu_fu(struct nmg_inter_struct *is, struct zu_ptbl *verts,
                                struct edgeuse *eu, struct faceuse *fu, struct zu_list *vlfree);
/** Intersects two crossing faceuses edge by edge in 3D, then enlists every vertex of either face
 *  lying on the line of intersection with its distance from is->pt. */
NMG_EXPORT void nmg_isect_fu_jra(struct nmg_inter_struct *is, struct faceuse *fu1,
                                 struct faceuse *fu2, struct zu_ptbl *eu1_list,
                                 struct zu_ptbl *eu2_list, struct zu_list *vlfree);

/* ---- Line of intersection against a face ---- */
/** Meets the line of intersection held in is with the edges and self-loops of fu1, breaking edges
 *  there and enlisting the vertexuses on the line; new edgeuses go to eu1_list / eu2_list. */
NMG_EXPORT void nmg_isect_line2_face2pNEW(struct nmg_inter_struct *is, struct faceuse *fu1,
                                          struct faceuse *fu2, struct zu_ptbl *eu1_list,
                                          struct zu_ptbl *eu2_list, struct zu_list *vlfree);

ZU_EXTERN_C_END

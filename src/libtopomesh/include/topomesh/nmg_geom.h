#pragma once
// Geometry of NMG topology: vertex points, vertexuse normals and parameters, edge lines and
// curves, face planes and surfaces, bounding boxes; and the joining and demoting of existing
// topology (edges, vertices, face and edge geometry, zero-length edges).

#include <topomesh/nmg.h>
#include <zn/defines.h>

ZU_EXTERN_C_BEGIN

/* ---- Vertex and vertexuse attributes ---- */
/** Gives v the point pt (overwriting its point when it has one). */
NMG_EXPORT void nmg_vertex_gv(struct vertex *v, const point_t pt);
/** nmg_vertex_gv with the point (x, y, z). */
NMG_EXPORT void nmg_vertex_g(struct vertex *v, fastf_t x, fastf_t y, fastf_t z);
/** Gives vu the normal norm. */
NMG_EXPORT void nmg_vertexuse_nv(struct vertexuse *vu, const vect_t norm);
/** Gives the vertexuse of an edgeuse its parameter position (u, v, w) on a curve. */
NMG_EXPORT void nmg_vertexuse_a_cnurb(struct vertexuse *vu, const fastf_t *uvw);

/* ---- Edge geometry ---- */
/** Gives eu's pair a line, shared with another use of the edge when one has a line. */
NMG_EXPORT void nmg_edge_g(struct edgeuse *eu);
/** Gives eu's pair a NURBS curve in its face's parameter space; given arrays are adopted. */
NMG_EXPORT void nmg_edge_g_cnurb(struct edgeuse *eu, int order, int n_knots, fastf_t *kv, int n_pts, int pt_type,
                                 fastf_t *points);
/** Gives eu's pair a piecewise-linear curve between its vertexuses' parameter positions. */
NMG_EXPORT void nmg_edge_g_cnurb_plinear(struct edgeuse *eu);
/** Moves eu's pair onto the line eg; returns how many old lines were freed. */
NMG_EXPORT int nmg_use_edge_g(struct edgeuse *eu, uint32_t *eg);

/* ---- Face geometry ---- */
/** Gives fu's face the plane p as seen from fu (OT_SAME), sharing the face's existing plane. */
NMG_EXPORT void nmg_face_g(struct faceuse *fu, const plane_t p);
/** As nmg_face_g, but a plane shared with other faces is left to them and the face gets its own. */
NMG_EXPORT void nmg_face_new_g(struct faceuse *fu, const plane_t pl);
/** Gives fu's face a NURBS surface; given arrays are adopted. */
NMG_EXPORT void nmg_face_g_snurb(struct faceuse *fu, int u_order, int v_order, int n_u_knots, int n_v_knots,
                                 fastf_t *ukv, fastf_t *vkv, int n_rows, int n_cols, int pt_type, fastf_t *mesh);

/* ---- Bounding boxes ---- */
NMG_EXPORT void nmg_loop_a(struct loop *l, const struct zn_tol *tol);
NMG_EXPORT void nmg_face_bb(struct face *f, const struct zn_tol *tol);
NMG_EXPORT void nmg_shell_a(struct shell *s, const struct zn_tol *tol);
NMG_EXPORT void nmg_region_a(struct nmgregion *r, const struct zn_tol *tol);

/* ---- Joining and demoting ---- */
/** Turns the edge loop lu into wire edges of its shell; returns nmg_klu's result for the pair. */
NMG_EXPORT int nmg_demote_lu(struct loopuse *lu);
/** Turns the wire edge eu into vertex loops of its ends; 1 when the shell is left empty. */
NMG_EXPORT int nmg_demote_eu(struct edgeuse *eu);
/** Makes eusrc's pair use eudst's edge, radially next to eudst. */
NMG_EXPORT void nmg_je(struct edgeuse *eudst, struct edgeuse *eusrc);
/** Gives eu's pair an edge of its own. */
NMG_EXPORT void nmg_unglueedge(struct edgeuse *eu);
/** Merges v2 into v1 and frees v2. */
NMG_EXPORT void nmg_jv(struct vertex *v1, struct vertex *v2);
/** Makes f2 (and every face sharing its plane) share f1's plane. */
NMG_EXPORT void nmg_jfg(struct face *f1, struct face *f2);
/** Moves every user of the line src onto the line dest; src is freed. */
NMG_EXPORT void nmg_jeg(struct edge_g_lseg *dest_eg, struct edge_g_lseg *src_eg);
/** Kills the zero-length edges of s's faces; returns how many edgeuse pairs were killed. */
NMG_EXPORT int nmg_keu_zl(struct shell *s, const struct zn_tol *tol);

ZU_EXTERN_C_END

#pragma once
// NURBS evaluation, derivatives, normals, curvature and flatness; Oslo knot insertion, refinement,
// splitting and Bezier decomposition. Every record returned is owned by the caller.

#include <topomesh/nurb.h>

ZU_EXTERN_C_BEGIN

/* ---- Evaluation ---- */
/** B-spline basis value N(interval, order) at t. */
NMG_EXPORT fastf_t nmg_nurb_basis_eval(const struct knot_vector *knts, int interval, int order, fastf_t t);
/** De Boor recurrence in place on crv (coords values a point); returns the point at index k_index. */
NMG_EXPORT fastf_t *nmg_nurb_eval_crv(fastf_t *crv, int order, fastf_t param, const struct knot_vector *k_vec,
                                      int k_index, int coords);
/** Surface point at (u, v), all coordinates; a parameter outside the range is fatal. */
NMG_EXPORT void nmg_nurb_s_eval(const struct face_g_snurb *srf, fastf_t u, fastf_t v, fastf_t *final_value);
/** Curve point at param, all coordinates; a parameter outside the range is fatal. */
NMG_EXPORT void nmg_nurb_c_eval(const struct edge_g_cnurb *crv, fastf_t param, fastf_t *final_value);

/* ---- Derivatives ---- */
/** The o_size - 1 derivative points of a strided run of o_size control points (strides in values). */
NMG_EXPORT void nmg_nurb_mesh_diff(int order, const fastf_t *o_pts, fastf_t *n_pts, const fastf_t *knots,
                                   int o_stride, int n_stride, int o_size, int pt_type);
/** Derivative surface in u (dir 0) or v (dir 1). */
NMG_EXPORT struct face_g_snurb *nmg_nurb_s_diff(const struct face_g_snurb *srf, int dir);
/** Derivative curve. */
NMG_EXPORT struct edge_g_cnurb *nmg_nurb_c_diff(const struct edge_g_cnurb *crv);

/* ---- Normals, curvature, flatness ---- */
/** Unit normal at (u, v); the zero vector when degenerate. */
NMG_EXPORT void nmg_nurb_s_norm(const struct face_g_snurb *srf, fastf_t u, fastf_t v, vect_t norm);
/** Principal curvatures and first principal direction at (u, v). */
NMG_EXPORT void nmg_nurb_curvature(struct curvature *cvp, const struct face_g_snurb *srf, fastf_t u, fastf_t v);
/** 0: split in u, 1: split in v, 2: flat within epsilon. */
NMG_EXPORT int nmg_nurb_s_flat(const struct face_g_snurb *srf, fastf_t epsilon);
/** Largest distance of the points from the chord through the first point; -inf without a chord. */
NMG_EXPORT fastf_t nmg_nurb_crv_flat(const fastf_t *crv, int size, int pt_type);
/** Parameter step for tessellating the curve within chord error epsilon, or -1. */
NMG_EXPORT fastf_t rt_cnurb_par_edge(const struct edge_g_cnurb *crv, fastf_t epsilon);

/* ---- Oslo refinement ---- */
/** Oslo rows (one per new control point) taking knots tau_kv to t_kv. */
NMG_EXPORT struct oslo_mat *nmg_nurb_calc_oslo(int order, const struct knot_vector *tau_kv,
                                               const struct knot_vector *t_kv);
/** Writes new points lower .. upper-1 from the old points through the rows (strides in values). */
NMG_EXPORT void nmg_nurb_map_oslo(const struct oslo_mat *oslo, const fastf_t *old_pts, fastf_t *new_pts, int o_stride,
                                  int n_stride, int lower, int upper, int pt_type);
/** Frees every row and its weights. */
NMG_EXPORT void nmg_nurb_free_oslo(struct oslo_mat *om);
/** Prints the rows to stderr. */
NMG_EXPORT void nmg_nurb_pr_oslo(const struct oslo_mat *om);
/** New surface refined to kv in direction dir (0 u, 1 v). */
NMG_EXPORT struct face_g_snurb *nmg_nurb_s_refine(const struct face_g_snurb *srf, int dir,
                                                  const struct knot_vector *kv);
/** New curve refined to kv. */
NMG_EXPORT struct edge_g_cnurb *nmg_nurb_c_refine(const struct edge_g_cnurb *crv, const struct knot_vector *kv);
/** The part of the surface between param1 and param2 in direction dir. */
NMG_EXPORT struct face_g_snurb *nmg_nurb_region_from_srf(const struct face_g_snurb *srf, int dir, fastf_t param1,
                                                         fastf_t param2);

/* ---- Splitting and Bezier form ---- */
/** Splits in two in direction dir; both halves go to the front of split_hd, the lower half first. */
NMG_EXPORT void nmg_nurb_s_split(struct zu_list *split_hd, const struct face_g_snurb *srf, int dir);
/** Splits a curve in two; both halves go to the front of split_hd, the lower half first. */
NMG_EXPORT void nmg_nurb_c_split(struct zu_list *split_hd, const struct edge_g_cnurb *crv);
/** Splits at param inside the first knot span; returns the first half, ringed with the second. */
NMG_EXPORT struct face_g_snurb *nmg_nurb_s_xsplit(const struct face_g_snurb *srf, fastf_t param, int dir);
/** Splits a curve at param inside the first knot span; returns the first piece, ringed with the second. */
NMG_EXPORT struct edge_g_cnurb *nmg_nurb_c_xsplit(const struct edge_g_cnurb *crv, fastf_t param);
/** 0: needs a split in u, 1: in v, -1: Bezier in both directions. */
NMG_EXPORT int nmg_bez_check(const struct face_g_snurb *srf);
/** Inserts the Bezier patches of the surface at the front of bezier_hd; 1 when it already was one. */
NMG_EXPORT int nmg_nurb_bezier(struct zu_list *bezier_hd, const struct face_g_snurb *orig_surf);
/** 1 when the curve is a single Bezier segment. */
NMG_EXPORT int nurb_crv_is_bezier(const struct edge_g_cnurb *crv);
/** Inserts the Bezier pieces of the curve at the front of clist (last piece ends up first). */
NMG_EXPORT void nurb_c_to_bezier(struct zu_list *clist, const struct edge_g_cnurb *crv);

ZU_EXTERN_C_END

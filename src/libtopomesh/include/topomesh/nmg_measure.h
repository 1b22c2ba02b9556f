#pragma once
// Geometry measured from NMG topology: loop and face planes, areas, bounding-box refresh, NURBS
// face evaluation, and geometric queries (left vectors, edge frames, loop sense, coincident
// edges, nearest edge, vertices at a point).

#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zu/list.h>
#include <zu/ptbl.h>

ZU_EXTERN_C_BEGIN

/* ---- Loop and face planes ---- */
/** Plane of a loopuse by Newell's method; all zero for a vertex loop, a crack or a missing point.
 */
NMG_EXPORT void nmg_loop_plane_newell(const struct loopuse *lu, plane_t pl);
/** Area of a loopuse and its plane (normal following the edgeuse order); -1 when not measurable. */
NMG_EXPORT fastf_t nmg_loop_plane_area(const struct loopuse *lu, plane_t pl);
/** Signed area of a loopuse in its own plane, on scaled and snapped coordinates; 0 if degenerate.
 */
NMG_EXPORT fastf_t nmg_loop_plane_area2(const struct loopuse *lu, plane_t pl,
                                        const struct zn_tol *tol);
/** Best-fit plane of a faceuse into pl; 0 on success, 1 on failure. */
NMG_EXPORT int nmg_calc_face_plane(struct faceuse *fu_in, plane_t pl, struct zu_list *vlfree);
/** nmg_calc_face_plane, then on success stores the plane in the face; returns its status. */
NMG_EXPORT int nmg_calc_face_g(struct faceuse *fu, struct zu_list *vlfree);
/** Initialises tab (" tab") with the vertices of every face sharing the plane geometry fg. */
NMG_EXPORT void nmg_tabulate_face_g_verts(struct zu_ptbl *tab, const struct face_g_plane *fg);

/* ---- Areas ---- */
/** Area of a faceuse: OT_SAME loops add, OT_OPPOSITE loops subtract; -1 for other orientations. */
NMG_EXPORT fastf_t nmg_faceuse_area(const struct faceuse *fu);
/** Sum of the areas of the shell's OT_SAME faceuses. */
NMG_EXPORT fastf_t nmg_shell_area(const struct shell *s);
/** Sum of the areas of the region's shells. */
NMG_EXPORT fastf_t nmg_region_area(const struct nmgregion *r);
/** Sum of the areas of the model's regions. */
NMG_EXPORT fastf_t nmg_model_area(const struct model *m);

/* ---- Bounding boxes ---- */
/** Recomputes every loop, face, shell and region bounding box of a model. */
NMG_EXPORT void nmg_rebound(struct model *m, const struct zn_tol *tol);
/** Box of a model from its regions' boxes; a region not yet boxed counts through its shells. */
NMG_EXPORT void nmg_model_bb(point_t min_pt, point_t max_pt, const struct model *m);

/* ---- NURBS faces ---- */
/** Point of a NURBS face at (u, v), divided by the weight when rational. */
NMG_EXPORT void nmg_snurb_fu_eval(const struct faceuse *fu, fastf_t u, fastf_t v,
                                  point_t pt_on_srf);
/** Faceuse normal of a NURBS face at (u, v). */
NMG_EXPORT void nmg_snurb_fu_get_norm(const struct faceuse *fu, fastf_t u, fastf_t v, vect_t norm);
/** Faceuse normal of a NURBS face at the parameters stored with a vertexuse. */
NMG_EXPORT void nmg_snurb_fu_get_norm_at_vu(const struct faceuse *fu, const struct vertexuse *vu,
                                            vect_t norm);
/** Sense of a trim loop in its NURBS face's parameter space: OT_SAME, OT_OPPOSITE or OT_NONE. */
NMG_EXPORT int nmg_snurb_calc_lu_uv_orient(const struct loopuse *lu);

/* ---- Geometric queries ---- */
/** Unit vector in the face's plane pointing from eu into its face; 0, or -1 for a non-face eu. */
NMG_EXPORT int nmg_find_eu_leftvec(vect_t left, const struct edgeuse *eu);
/** Faceuse normal crossed with eu's edge vector, not made unit; 0, or -1 for a non-face eu. */
NMG_EXPORT int nmg_find_eu_left_non_unit(vect_t left, const struct edgeuse *eu);
/** Frame about an edge: zvec its unit direction, xvec perpendicular, yvec = zvec x xvec. */
NMG_EXPORT void nmg_eu_2vecs_perp(vect_t xvec, vect_t yvec, vect_t zvec, const struct edgeuse *eu,
                                  const struct zn_tol *tol);
/** Angle (0 to 2 pi from xvec toward yvec) of eu's face about its edge; -pi for a non-face eu. */
NMG_EXPORT double nmg_measure_fu_angle(const struct edgeuse *eu, const vect_t xvec,
                                       const vect_t yvec);
/** Sense of a loopuse about norm: 1 counter-clockwise, -1 clockwise, 0 too small to tell. */
NMG_EXPORT int nmg_loop_is_ccw(const struct loopuse *lu, const plane_t norm,
                               const struct zn_tol *tol);
/** 1 when eu2 lies on eu1's line (or shares its geometry), else 0. */
NMG_EXPORT int nmg_2edgeuse_g_coincident(const struct edgeuse *eu1, const struct edgeuse *eu2,
                                         const struct zn_tol *tol);
/** The edge under a record whose projection through mat lies nearest pt2 in x and y, or NULL. */
NMG_EXPORT struct edge *nmg_find_e_nearest_pt2(uint32_t *magic_p, const point_t pt2,
                                               const mat_t mat, struct zu_list *vlfree,
                                               const struct zn_tol *tol);
/** A vertexuse of lu whose vertex lies at pt within tolerance, or NULL. */
NMG_EXPORT struct vertexuse *nmg_find_pnt_in_lu(const struct loopuse *lu, const point_t pt,
                                                const struct zn_tol *tol);
/** A vertexuse of a loop of fu whose vertex lies at pt within tolerance, or NULL. */
NMG_EXPORT struct vertexuse *nmg_find_pnt_in_face(const struct faceuse *fu, const point_t pt,
                                                  const struct zn_tol *tol);
/** A vertex of shell s lying at pt within tolerance, or NULL. */
NMG_EXPORT struct vertex *nmg_find_pnt_in_shell(const struct shell *s, const point_t pt,
                                                const struct zn_tol *tol);
/** A vertex of model m lying at pt within tolerance, or NULL. */
NMG_EXPORT struct vertex *nmg_find_pnt_in_model(const struct model *m, const point_t pt,
                                                const struct zn_tol *tol);

ZU_EXTERN_C_END

#pragma once
// Boolean trees of NMG regions evaluated into one region, and NMG shells and models turned into
// triangle meshes.

#include <stdint.h>
#include <tracer/export.h>
#include <tracer/functab.h>
#include <zn/defines.h>
#include <zu/bomb.h>

struct db_full_path;
struct db_tree_state;
struct application;
struct curvature;
struct db_i;
struct hit;
struct model;
struct nmg_hitmiss;
struct ray_data;
struct rt_arb_internal;
struct rt_functab;
struct rt_i;
struct rt_parameter_set;
struct rt_tgc_internal;
struct seg;
struct soltab;
struct uv_coords;
struct xray;
struct zg_tess_tol;
struct zu_external;
struct zu_vls;
struct zview;
struct nmgregion;
struct rt_bot_internal;
struct rt_db_internal;
struct rt_pg_internal;
struct shell;
struct zn_tol;
struct zu_list;
union tree;

ZU_EXTERN_C_BEGIN

// Non-zero: every pair of regions combined by nmg_booltree_evaluate is logged. Zero at load.
RT_EXPORT extern int nmg_bool_eval_silent;

// Tree-walk leaf callback: the primitive as a region with exact trimmed-NURBS faces in the
// walk's model, wrapped in a new OP_TESS node named after the path's last entry; null when the
// primitive offers no such form or refuses it.
RT_EXPORT union tree *nmg_booltree_leaf_tnurb(struct db_tree_state *tsp,
                                              const struct db_full_path *pathp,
                                              struct rt_db_internal *ip, void *client_data);

// Combining routine of the tessellated-tree evaluator: tp becomes the OP_TESS node holding the
// boolean op of the regions of tl and tr (both consumed); 0, or -1 when nothing results.
RT_EXPORT int rt_nmg_do_bool(union tree *tp, union tree *tl, union tree *tr, int op,
                             struct zu_list *vlfree, const struct zn_tol *tol, void *data);

// Evaluates a tree of OP_TESS leaves bottom-up with the NMG boolean; tp (now an OP_TESS leaf) or
// null when the tree evaluates to nothing.
RT_EXPORT union tree *nmg_booltree_evaluate(union tree *tp, struct zu_list *vlfree,
                                            const struct zn_tol *tol);

// Evaluates tp and moves the resulting region into m; 0, or 1 when there is no result.
RT_EXPORT int nmg_boolean(union tree *tp, struct model *m, struct zu_list *vlfree,
                          const struct zn_tol *tol);

// One shell (triangulated in place) as a new solid triangle mesh, or null.
RT_EXPORT struct rt_bot_internal *nmg_bot(struct shell *s, struct zu_list *vlfree,
                                          const struct zn_tol *tol);

// A whole model (its faces triangulated in place, faces that cannot be dropped) as one new
// solid triangle mesh, or null. The caller frees the mesh with rt_bot_internal_free and zu_free.
RT_EXPORT struct rt_bot_internal *nmg_mdl_to_bot(struct model *m, struct zu_list *vlfree,
                                                 const struct zn_tol *tol);

// Fills poly with one polygon per edge loop of m's OT_SAME faces (a convex loop of up to five
// corners as it is, every other face triangulated first; each corner's normal the face's), the
// work done on a copy of m: 1, or 0 (poly untouched) when a shell of m is open.
RT_EXPORT int nmg_to_poly(struct model *m, struct rt_pg_internal *poly, struct zu_list *vlfree,
                          const struct zn_tol *tol);

// Fills arb_int when m is one region of one shell that is a convex polyhedron of an ARB4 to ARB8
// (four to eight vertices, triangles and quadrilaterals in the kind's numbers): 1, else 0 with
// arb_int unchanged. The model is not changed.
RT_EXPORT int nmg_to_arb(const struct model *m, struct rt_arb_internal *arb_int);

// Fills tgc_int when m is one region of one shell shaped as a truncated cone: two antiparallel
// end faces of the same edge count, circular within 0.1 %, joined by quadrilaterals or pairs of
// triangles: 1, else 0 with tgc_int unchanged.
RT_EXPORT int nmg_to_tgc(const struct model *m, struct rt_tgc_internal *tgc_int,
                         const struct zn_tol *tol);

// ---- The NMG object (row ID_NMG): a whole model stored as one primitive ----

RT_EXPORT int rt_nmg_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
// Fires the ray at the prepared model and appends its segments; their number (0 for a miss or
// an abandoned ray).
RT_EXPORT int rt_nmg_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                          struct seg *seghead);
RT_EXPORT void rt_nmg_print(const struct soltab *stp);
RT_EXPORT void rt_nmg_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
RT_EXPORT void rt_nmg_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                         struct uv_coords *uvp);
RT_EXPORT void rt_nmg_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);
RT_EXPORT void rt_nmg_free(struct soltab *stp);
RT_EXPORT int rt_nmg_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                          const struct zview *view);
RT_EXPORT int rt_nmg_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol);
RT_EXPORT int rt_nmg_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);
RT_EXPORT int rt_nmg_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);
RT_EXPORT int rt_nmg_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip);
RT_EXPORT int rt_nmg_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip);
RT_EXPORT void rt_nmg_ifree(struct rt_db_internal *ip);
RT_EXPORT int rt_nmg_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                              double mm2local);
// "V": the vertex list; no attribute: the vertices, then every OT_SAME face as loops of vertex
// indices.
RT_EXPORT int rt_nmg_get(struct zu_vls *logstr, const struct rt_db_internal *ip, const char *attr);
// "V" sets the vertex list; each "F" value, a list of loops of vertex indices, adds one face
// (its further loops holes). 0, or 1 with the error in logstr.
RT_EXPORT int rt_nmg_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                            const char **argv);
RT_EXPORT void rt_nmg_make(const struct rt_functab *ftp, struct rt_db_internal *ip,
                           double diameter);
RT_EXPORT int rt_nmg_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);
RT_EXPORT int rt_nmg_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                          const struct zn_tol *tol);
// Area, volume and centroid of the shells taken as the convex polyhedra their face planes bound.
RT_EXPORT void rt_nmg_volume(fastf_t *vol, const struct rt_db_internal *ip);
RT_EXPORT void rt_nmg_surf_area(fastf_t *area, const struct rt_db_internal *ip);
RT_EXPORT void rt_nmg_centroid(point_t *cent, const struct rt_db_internal *ip);
// Moves the model by mat in place (rop must be ip): 0, or 1.
RT_EXPORT int rt_nmg_mat(struct rt_db_internal *rop, const mat_t mat,
                         const struct rt_db_internal *ip);

// Adds the model's planar faces to *b (made when null), each on the bilinear patch of its
// plane's oriented bounding rectangle with straight trims; the model is not changed. A face
// whose points give no rectangle ends the conversion with a message.
RT_EXPORT void rt_nmg_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);

// Writes m (validated first) as the NMG object "error.s" of a new v5 database `filename`.
RT_EXPORT void nmg_stash_model_to_file(const char *filename, const struct model *m,
                                       const char *title);

// ---- Ray segments of NMG solids ----

// Turns rd's hit list into segments appended to rd->segments; their number, 0 for a miss or a
// ray abandoned on an internal error (its segments are then handed back).
RT_EXPORT int nmg_ray_segs(struct ray_data *rd, struct zu_list *vlfree);
RT_EXPORT void rt_nmg_print_hitmiss(const struct nmg_hitmiss *a_hit);
RT_EXPORT void rt_nmg_print_hitlist(const struct zu_list *hd);
RT_EXPORT void rt_isect_ray_model(struct ray_data *rd, struct zu_list *vlfree);

ZU_EXTERN_C_END

#pragma once
// The right hyperbolic cylinder: a hyperbolic segment between a chord and its apex, extruded
// straight along a height vector. Storage, transformation, description, preparation and ray
// queries, wireframes, tessellation, measures, editing aids and mirroring.

#include <stdint.h>
#include <tracer/export.h>
#include <tracer/functab.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/magic.h>

ZU_EXTERN_C_BEGIN

struct application;
struct curvature;
struct db_i;
struct hit;
struct model;
struct nmgregion;
struct rt_db_internal;
struct rt_i;
struct rt_parameter_set;
struct seg;
struct soltab;
struct uv_coords;
struct xray;
struct zg_tess_tol;
struct zn_tol;
struct zu_external;
struct zu_list;
struct zu_structparse;
struct zu_vls;
struct zview;

// A right hyperbolic cylinder: V the midpoint of the chord of the end face at the start, H from
// that end face to the other, B from V to the apex of the curve (perpendicular to H), r half
// the chord's length, c the distance from the apex to where the asymptotes of the hyperbola cross (beyond the apex, outside the solid). Lengths in millimetres.
struct rt_rhc_internal {
    uint32_t magic;  // RT_RHC_INTERNAL_MAGIC
    point_t V;
    vect_t H;
    vect_t B;
    fastf_t r;
    fastf_t c;
};

// Ends through zu_badmagic unless the pointer is an rt_rhc_internal.
#define RT_RHC_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_RHC_INTERNAL_MAGIC, "rt_rhc_internal")

// Parse table of the record: V, H, B (three "%f" values each) and r, c (one each).
RT_EXPORT extern const struct zu_structparse rt_rhc_parse[];

// Storage, transformation and description ------------------------------------------------------

// Reads a 128-byte v4 solid record into `ip` and applies `mat`; 0 or -1.
RT_EXPORT int rt_rhc_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);

// Writes `ip` as a v4 solid record, lengths scaled by `local2mm`; 0, or -1 for an invalid solid.
RT_EXPORT int rt_rhc_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip);

// Reads a 88-byte v5 body into `ip` and applies `mat`; 0 or -1 (or the matrix slot's result).
RT_EXPORT int rt_rhc_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);

// Writes `ip` as a v5 body, lengths scaled by `local2mm`; 0, or -1 for an invalid solid.
RT_EXPORT int rt_rhc_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip);

// Applies `mat` to the record of `ip` into `op` (which may be `ip`); 0, or 1 when r or c would
// vanish.
RT_EXPORT int rt_rhc_mat(struct rt_db_internal *op, const mat_t mat,
                         const struct rt_db_internal *ip);

// Frees the record of `ip` and clears idb_ptr.
RT_EXPORT void rt_rhc_ifree(struct rt_db_internal *ip);

// Appends the type line and, when verbose, V, B, H and r or c in local units; 0.
RT_EXPORT int rt_rhc_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                              double mm2local);

// Fills `intern` with the default solid: V at the origin, H (0, 0, 1), B (0, 1, 0), r 1, c 1.
RT_EXPORT void rt_rhc_make(const struct rt_functab *ftp, struct rt_db_internal *intern,
                           double diameter);

// No parameter report: 0.
RT_EXPORT int rt_rhc_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);

// Preparation and ray queries -----------------------------------------------------------------

// Prepares the solid; 0, or 1 for invalid parameters (the solid is dropped).
RT_EXPORT int rt_rhc_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);

// Appends the ray's segment through the solid to `seghead`; 2 on a hit, 0 on a miss. Surfaces:
// 1 the curved face, 2 the rectangular face through V, 3 the end face at V, 4 the one at V + H.
RT_EXPORT int rt_rhc_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                          struct seg *seghead);

// Fills the hit point and the unit outward normal.
RT_EXPORT void rt_rhc_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);

// The principal direction and curvatures at the hit (after rt_rhc_norm).
RT_EXPORT void rt_rhc_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);

// Texture coordinates of the hit (after rt_rhc_norm).
RT_EXPORT void rt_rhc_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                         struct uv_coords *uvp);

// Writes the prepared vectors and matrices to standard error.
RT_EXPORT void rt_rhc_print(const struct soltab *stp);

// Frees the prepared data.
RT_EXPORT void rt_rhc_free(struct soltab *stp);

// Wireframes and tessellation -----------------------------------------------------------------

// Appends the outlines of both end faces and the lines joining them, refined under `ttol`; 0,
// or -2 for invalid parameters.
RT_EXPORT int rt_rhc_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                          const struct zview *view);

// Appends a wireframe whose density follows the solid's size `s_size` in the view; 0, or -2
// for invalid parameters.
RT_EXPORT int rt_rhc_adaptive_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                                   const struct zn_tol *tol, const struct zview *view,
                                   fastf_t s_size);

// Tessellates the solid into a new region of `m`; 0, -1 when a face has no plane, -2 for
// invalid parameters.
RT_EXPORT int rt_rhc_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol);

// Adds the solid to *b (a new B-rep when null): the end face bounded by the conic and its chord,
// extruded along H with caps.
RT_EXPORT void rt_rhc_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);

// Measures and editing aids -------------------------------------------------------------------

// The box of the rectangle of width 2r swept from the chord to the apex line, along H; 0.
RT_EXPORT int rt_rhc_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                          const struct zn_tol *tol);

// The volume. Nothing for a null argument.
RT_EXPORT void rt_rhc_volume(fastf_t *vol, const struct rt_db_internal *ip);

// The area of the four faces. Nothing for a null argument.
RT_EXPORT void rt_rhc_surf_area(fastf_t *area, const struct rt_db_internal *ip);

// The centre of volume. Nothing for a null argument.
RT_EXPORT void rt_rhc_centroid(point_t *cent, const struct rt_db_internal *ip);

// Labels "V", "B", "H", "r", "c" under `mat`; 5, or 0 without room or record.
RT_EXPORT int rt_rhc_labels(struct rt_point_labels *labels, int n, const mat_t mat,
                            const struct rt_db_internal *ip, const struct zn_tol *tol);

// The point of key "V" (also for a null key) under `mat`; the key, or null for any other key.
RT_EXPORT const char *rt_rhc_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                      const struct rt_db_internal *ip, const struct zn_tol *tol);

// Makes in *oip a copy reaching `factor` beyond both end faces and, unless `planar_only`, grown
// by `factor` in B and r or c; 0 (also when the factor is negligible and nothing is made) or 1.
RT_EXPORT int rt_rhc_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip,
                             int planar_only, fastf_t factor);

// Reflects the record of `ip` in place across `plane` (unit normal, distance from the origin);
// r or c stay. 0.
RT_EXPORT int rt_rhc_mirror(struct rt_db_internal *ip, const plane_t plane);

ZU_EXTERN_C_END

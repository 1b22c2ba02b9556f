#pragma once
// The hyperboloid of one sheet: a waisted tube with elliptical sections, closed by two flat
// elliptical caps. Storage, transformation, description, measures, editing aids, and
// preparation for ray tracing and ray queries.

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
struct rt_db_internal;
struct rt_i;
struct rt_parameter_set;
struct seg;
struct soltab;
struct uv_coords;
struct xray;
struct zn_tol;
struct zu_external;
struct zu_structparse;
struct zu_vls;
struct zu_list;
struct zview;
struct zg_tess_tol;
struct model;
struct nmgregion;

#ifndef RT_HYP_INTERNAL_MAGIC
#define RT_HYP_INTERNAL_MAGIC 0x68797065u  // "hype"
#endif

// A hyperboloid of one sheet: V the centre of the first cap, H from it to the centre of the
// second, A the caps' semi-major axis, b their semi-minor length, bnr the neck-to-cap ratio
// (meaningful strictly between 0 and 1). Lengths in millimetres.
struct rt_hyp_internal {
    uint32_t magic;  // RT_HYP_INTERNAL_MAGIC
    point_t V;
    vect_t H;
    vect_t A;
    fastf_t b;
    fastf_t bnr;
};

// Ends through zu_badmagic unless the pointer is an rt_hyp_internal.
#define RT_HYP_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_HYP_INTERNAL_MAGIC, "rt_hyp_internal")

// Parse table of the record: V, H, A (three "%f" values each), b and bnr (one each).
RT_EXPORT extern const struct zu_structparse rt_hyp_parse[];

// Storage, transformation and description ------------------------------------------------------

// Reads a 96-byte v5 body into `ip` and applies `mat`; 0 or -1.
RT_EXPORT int rt_hyp_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);

// Writes `ip` as a v5 body, lengths scaled by `local2mm`; 0 or -1.
RT_EXPORT int rt_hyp_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip);

// Applies `mat` to the record of `ip` into `op` (which may be `ip`); 0.
RT_EXPORT int rt_hyp_mat(struct rt_db_internal *op, const mat_t mat,
                         const struct rt_db_internal *ip);

// Clears the record's magic, frees it and clears idb_ptr.
RT_EXPORT void rt_hyp_ifree(struct rt_db_internal *ip);

// Appends the type line and, when verbose, the record's values to `str`; 0.
RT_EXPORT int rt_hyp_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                              double mm2local);

// No parameter report: 0.
RT_EXPORT int rt_hyp_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);

// Measures and editing aids -------------------------------------------------------------------

// The box of the parallelograms around the two caps; 0.
RT_EXPORT int rt_hyp_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                          const struct zn_tol *tol);

// The volume of the solid.
RT_EXPORT void rt_hyp_volume(fastf_t *vol, const struct rt_db_internal *ip);

// The surface area, estimated from random lines (an estimate; 0 when it cannot be made).
RT_EXPORT void rt_hyp_surf_area(fastf_t *area, const struct rt_db_internal *ip);

// The centre of the solid, V + H/2.
RT_EXPORT void rt_hyp_centroid(point_t *cent, const struct rt_db_internal *ip);

// Labels "V", "H", "A", "B" under `mat`; 4, or 0 without room or record.
RT_EXPORT int rt_hyp_labels(struct rt_point_labels *labels, int n, const mat_t mat,
                            const struct rt_db_internal *ip, const struct zn_tol *tol);

// The point of key "V" (also for a null key) under `mat`; the key, or null for any other key.
RT_EXPORT const char *rt_hyp_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                      const struct rt_db_internal *ip, const struct zn_tol *tol);

// Makes in *oip a new hyperboloid enlarged by `factor` (only its height when `planar_only`); 0
// (also when the factor is negligible and nothing is made) or 1 for a missing argument.
RT_EXPORT int rt_hyp_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip,
                             int planar_only, fastf_t factor);

// Preparation and ray queries -----------------------------------------------------------------

// Prepares the solid; 0 (no validity check is made).
RT_EXPORT int rt_hyp_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);

// Appends the ray's segments through the solid to `seghead`; 2 or 4 hits, 0 on a miss.
RT_EXPORT int rt_hyp_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                          struct seg *seghead);

// Fills the hit point and the unit outward normal of the surface hit.
RT_EXPORT void rt_hyp_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);

// The principal direction and curvatures at the hit (after rt_hyp_norm).
RT_EXPORT void rt_hyp_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);

// Texture coordinates of the hit: around the axis and along it (radially on the caps).
RT_EXPORT void rt_hyp_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                         struct uv_coords *uvp);

// Writes the prepared centre, frame and half height to standard error.
RT_EXPORT void rt_hyp_print(const struct soltab *stp);

// Frees the prepared data.
RT_EXPORT void rt_hyp_free(struct soltab *stp);

// Wireframe and tessellation ----------------------------------------------------------------

// Appends seven 16-point sections and sixteen lines along the side to `vhead` (231 commands).
// The tolerances and the view are not used; 0.
RT_EXPORT int rt_hyp_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                          const struct zview *view);

// Builds a closed shell of two elliptical caps and triangle bands, with side vertex normals, in
// a new region of `m` (stored in *r); 0, -1 when a face cannot be built, -2 for a record that
// does not describe a hyperboloid (nothing is built).
RT_EXPORT int rt_hyp_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol);

// Adds to *b (made when null) the two planar caps and the side of revolution as three faces,
// not joined to each other.
RT_EXPORT void rt_hyp_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);

ZU_EXTERN_C_END

#pragma once
// The elliptical hyperboloid: one sheet of a hyperboloid of elliptical section closed by a flat
// elliptical plate. Storage, transformation, description, measures, editing aids, and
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

// An elliptical hyperboloid: V the centre of the plate, H from V to the apex, A the unit
// semi-major direction of the plate (perpendicular to H), r_1 and r_2 the semi-major and
// semi-minor lengths (r_2 along A x H), c the distance from the apex to the apex of the
// asymptotic cone, beyond the apex along H. Lengths in millimetres.
struct rt_ehy_internal {
    uint32_t magic;  // RT_EHY_INTERNAL_MAGIC
    point_t V;
    vect_t H;
    vect_t A;
    fastf_t r_1;
    fastf_t r_2;
    fastf_t c;
};

// Ends through zu_badmagic unless the pointer is an rt_ehy_internal.
#define RT_EHY_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_EHY_INTERNAL_MAGIC, "rt_ehy_internal")

// Parse table of the record: V, H, A (three "%f" values each), r_1, r_2 and c (one each).
RT_EXPORT extern const struct zu_structparse rt_ehy_parse[];

// Storage, transformation and description ------------------------------------------------------

// Reads a 128-byte v4 solid record into `ip` and applies `mat`; 0 or -1.
RT_EXPORT int rt_ehy_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);

// Writes `ip` as a v4 solid record, lengths scaled by `local2mm`; 0, or -1 for an invalid solid.
RT_EXPORT int rt_ehy_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip);

// Reads a 96-byte v5 body into `ip` and applies `mat`; 0 or -1.
RT_EXPORT int rt_ehy_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);

// Writes `ip` as a v5 body, lengths scaled by `local2mm`; 0, or -1 for an invalid solid.
RT_EXPORT int rt_ehy_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip);

// Applies `mat` to the record of `ip` into `op` (which may be `ip`); 0, or 1 when a radius or c
// would vanish.
RT_EXPORT int rt_ehy_mat(struct rt_db_internal *op, const mat_t mat,
                         const struct rt_db_internal *ip);

// Frees the record of `ip` and clears idb_ptr.
RT_EXPORT void rt_ehy_ifree(struct rt_db_internal *ip);

// Appends the vertex and height (and, when verbose, the radii and c) to `str`; 0.
RT_EXPORT int rt_ehy_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                              double mm2local);

// Fills `intern` with the default solid: apex at (0, 0, 1), unit plate radii,
// c = 1.
RT_EXPORT void rt_ehy_make(const struct rt_functab *ftp, struct rt_db_internal *intern,
                           double diameter);

// No parameter report: 0.
RT_EXPORT int rt_ehy_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);

// Measures and editing aids -------------------------------------------------------------------

// The box of the plate and of the plate's rectangle moved to the apex; 0.
RT_EXPORT int rt_ehy_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                          const struct zn_tol *tol);

// pi r_1 r_2 h (h + 3c) / (3 (h + 2c)), h = |H|; nothing for a null argument.
RT_EXPORT void rt_ehy_volume(fastf_t *vol, const struct rt_db_internal *ip);

// The lateral area plus the plate in closed form for a circular plate; for an elliptical one a
// sampled estimate (one batch of 50 000 random lines); nothing for a null argument.
RT_EXPORT void rt_ehy_surf_area(fastf_t *area, const struct rt_db_internal *ip);

// V + d H / |H|, d = h (h + 4c) / (4 (h + 3c)); nothing for a null argument.
RT_EXPORT void rt_ehy_centroid(point_t *cent, const struct rt_db_internal *ip);

// Labels "V", "H", "A", "B" and "c" (the apex of the asymptotic cone) under `mat`; 5, or 0
// without room or record.
RT_EXPORT int rt_ehy_labels(struct rt_point_labels *labels, int n, const mat_t mat,
                            const struct rt_db_internal *ip, const struct zn_tol *tol);

// The point of key "V" (also for a null key) under `mat`; the key, or null for any other key.
RT_EXPORT const char *rt_ehy_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                      const struct rt_db_internal *ip, const struct zn_tol *tol);

// Makes in *oip a copy grown by `factor` along H at both ends and, unless `planar_only`, in
// both radii and c; 0 (also when the factor is negligible and nothing is made) or 1.
RT_EXPORT int rt_ehy_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip,
                             int planar_only, fastf_t factor);

// Preparation and ray queries -----------------------------------------------------------------

// Prepares the solid; 0, or -2 for invalid parameters (the solid is dropped).
RT_EXPORT int rt_ehy_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);

// Appends the ray's segment through the solid to `seghead`; 2 on a hit, 0 on a miss.
RT_EXPORT int rt_ehy_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                          struct seg *seghead);

// Fills the hit point and the unit outward normal (surface 1 body, 2 plate).
RT_EXPORT void rt_ehy_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);

// The principal direction and curvatures at the hit (after rt_ehy_norm).
RT_EXPORT void rt_ehy_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);

// Angle-around-the-axis and height texture coordinates of the hit.
RT_EXPORT void rt_ehy_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                         struct uv_coords *uvp);

// Writes the prepared vectors and matrices to standard error.
RT_EXPORT void rt_ehy_print(const struct soltab *stp);

// Frees the prepared data.
RT_EXPORT void rt_ehy_free(struct soltab *stp);

// Wireframes and tessellation -----------------------------------------------------------------

// Appends the rings at heights refined under `ttol`, the lines between them and the lines to the
// apex; 0, or -2 for invalid parameters.
RT_EXPORT int rt_ehy_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                          const struct zview *view);

// Appends ellipses and four profile curves as dense as the solid's size `s_size` in the view
// calls for; 0.
RT_EXPORT int rt_ehy_adaptive_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                                   const struct zn_tol *tol, const struct zview *view,
                                   fastf_t s_size);

// Adds the plate and the body to *b (a new B-rep when null) as two faces. A solid that is not
// valid, or whose r_2 exceeds r_1, is reported and adds nothing.
RT_EXPORT void rt_ehy_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);

// Tessellates the solid into a new region of `m`: the plate, bands of triangles between the
// rings and a fan at the apex; 0, -1 when building fails, -2 for invalid parameters.
RT_EXPORT int rt_ehy_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol);

ZU_EXTERN_C_END

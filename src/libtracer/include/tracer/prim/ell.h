#pragma once
// The ellipsoid: a centre and three perpendicular semi-axis vectors. Its record also stores
// spheres (the sphere row shares its storage and measures). Storage, transformation,
// description, measures, editing aids, and preparation for ray tracing and ray queries.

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

// An ellipsoid (or sphere): centre V and semi-axes A, B, C, in millimetres. A valid one has
// non-zero, mutually perpendicular axes; (A x B) . C may have either sign.
struct rt_ell_internal {
    uint32_t magic;  // RT_ELL_INTERNAL_MAGIC
    point_t V;
    vect_t A;
    vect_t B;
    vect_t C;
};

// Ends through zu_badmagic unless the pointer is an rt_ell_internal.
#define RT_ELL_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_ELL_INTERNAL_MAGIC, "rt_ell_internal")

// Parse table of the record: V, A, B, C, three "%f" values each.
RT_EXPORT extern const struct zu_structparse rt_ell_parse[];

// 1 when `ip` is an ID_ELL whose three axes have equal squared lengths (within 1e-77), else 0.
RT_EXPORT int rt_ell_is_sph(const struct rt_db_internal *ip);

// Storage, transformation and description ------------------------------------------------------

// Reads a 128-byte v4 solid record into `ip` as an ID_ELL and applies `mat`; 0 or -1.
RT_EXPORT int rt_ell_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);

// Writes `ip` as a v4 solid record, lengths scaled by `local2mm`; 0 or -1.
RT_EXPORT int rt_ell_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip);

// Reads a 96-byte v5 body into `ip` as an ID_ELL and applies `mat`; 0 or -1.
RT_EXPORT int rt_ell_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);

// Writes `ip` as a v5 body, lengths scaled by `local2mm`; 0 or -1.
RT_EXPORT int rt_ell_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip);

// Applies `mat` to the record of `ip` into `op` (which may be `ip`); 0.
RT_EXPORT int rt_ell_mat(struct rt_db_internal *op, const mat_t mat,
                         const struct rt_db_internal *ip);

// Frees the record of `ip` and clears idb_ptr.
RT_EXPORT void rt_ell_ifree(struct rt_db_internal *ip);

// Appends the centre and the axes (and, when verbose, their direction angles) to `str`; 0.
RT_EXPORT int rt_ell_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                              double mm2local);

// No parameter report: -1.
RT_EXPORT int rt_ell_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);

// Measures and editing aids -------------------------------------------------------------------

// The axis-aligned bounding box of the solid; 0.
RT_EXPORT int rt_ell_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                          const struct zn_tol *tol);

// (4 pi / 3) |A| |B| |C|.
RT_EXPORT void rt_ell_volume(fastf_t *vol, const struct rt_db_internal *ip);

// The surface area: closed forms for spheres and spheroids, an estimate otherwise.
RT_EXPORT void rt_ell_surf_area(fastf_t *area, const struct rt_db_internal *ip);

// The centre V.
RT_EXPORT void rt_ell_centroid(point_t *cent, const struct rt_db_internal *ip);

// Labels "V", "A", "B", "C" at the centre and the axis ends under `mat`; 4, or 0 without room.
RT_EXPORT int rt_ell_labels(struct rt_point_labels *labels, int n, const mat_t mat,
                            const struct rt_db_internal *ip, const struct zn_tol *tol);

// The point of key "V" (also for a null key), "A", "B" or "C" under `mat`; the key used, or
// null for any other key.
RT_EXPORT const char *rt_ell_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                      const struct rt_db_internal *ip, const struct zn_tol *tol);

// Makes in *oip a new ellipsoid whose axes are each lengthened by `factor`; 0 (also when the
// factor is negligible and nothing is made) or 1 for a missing argument.
RT_EXPORT int rt_ell_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip,
                             int planar_only, fastf_t factor);

// Preparation and ray queries -----------------------------------------------------------------

// Prepares the solid (as a sphere when the sphere code takes it); 0, or 1 for a degenerate
// ellipsoid, which is dropped.
RT_EXPORT int rt_ell_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);

// Appends the ray's segment through the solid to `seghead`; 2 on a hit, 0 on a miss.
RT_EXPORT int rt_ell_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                          struct seg *seghead);

// Shoots ray i at solid i into segment i for each of `n`; a miss sets the segment's solid null.
RT_EXPORT void rt_ell_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                            struct application *ap);

// Fills the hit point and the unit outward normal.
RT_EXPORT void rt_ell_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);

// The principal direction and curvatures at the hit (after rt_ell_norm).
RT_EXPORT void rt_ell_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);

// Longitude and latitude texture coordinates of the hit and the ray's footprint.
RT_EXPORT void rt_ell_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                         struct uv_coords *uvp);

// Writes the prepared centre and matrices to standard error.
RT_EXPORT void rt_ell_print(const struct soltab *stp);

// Frees the prepared data.
RT_EXPORT void rt_ell_free(struct soltab *stp);

// Point k (k = 0 ... 15) of the ellipse V + cos(22.5 k deg) A + sin(22.5 k deg) B, with the
// cosines and sines 0.92388, 0.382683 and 0.7071067811865476 as written.
RT_EXPORT void rt_ell_16pnts(fastf_t *ov, const point_t V, const vect_t A, const vect_t B);

// Wireframes, tessellation and conversion -----------------------------------------------------

// Appends the three ellipses (A, B), (B, C) and (A, C) about V, 16 points each, to `vhead`
// (51 commands); 0. Only the list and the internal are used.
RT_EXPORT int rt_ell_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                          const struct zview *view);

// Appends a wireframe whose point and cross-section counts follow the ellipsoid's size `s` in
// the view `v`; a sub-pixel ellipsoid becomes one point at V. 0.
RT_EXPORT int rt_ell_adaptive_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                                   const struct zn_tol *tol, const struct zview *v, fastf_t s);

// Builds a faceted closed shell of 8n^2 triangles with vertex normals in a new region of `m`
// (stored in *r); 0, -1 when building fails, -2 for a zero-length axis, -3 for axes that are not
// perpendicular. A left-handed record has its C negated.
RT_EXPORT int rt_ell_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol);

// Builds one face carrying the exact rational NURBS surface of the ellipsoid in a new region of
// `m` (stored in *r); 0, -1, -2 or -3 as rt_ell_tess. A left-handed record has its C negated.
RT_EXPORT int rt_ell_tnurb(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                           const struct zn_tol *tol);

// Adds to *b (made when null) one face on the unit sphere's rational NURBS surface carried onto
// the axes, with its natural outer loop; a zero-length axis is logged and the face still made.
RT_EXPORT void rt_ell_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);

// The sphere ---------------------------------------------------------------------------------

// Takes the ellipsoid over as a sphere: 0 when its axes are equal and perpendicular and it is
// prepared (the solid now uses the ID_SPH row); 1 when it is not one or is malformed.
RT_EXPORT int rt_sph_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);

// Appends the ray's segment through the sphere to `seghead`; 2 on a hit, 0 on a miss.
RT_EXPORT int rt_sph_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                          struct seg *seghead);

// Shoots ray i at solid i into segment i for each of `n`; a miss sets the segment's solid null.
RT_EXPORT void rt_sph_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                            struct application *ap);

// Fills the hit point and the unit outward normal.
RT_EXPORT void rt_sph_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);

// Both principal curvatures are -1/radius.
RT_EXPORT void rt_sph_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);

// Longitude and latitude texture coordinates and the footprint of the application's beam (the
// application is required).
RT_EXPORT void rt_sph_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                         struct uv_coords *uvp);

// Writes the prepared centre, radius and matrix to standard error and the log.
RT_EXPORT void rt_sph_print(const struct soltab *stp);

// Frees the prepared data.
RT_EXPORT void rt_sph_free(struct soltab *stp);

// No parameter report: 0.
RT_EXPORT int rt_sph_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);

ZU_EXTERN_C_END

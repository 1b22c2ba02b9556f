#pragma once
// The truncated general cone: two parallel elliptical ends joined by a ruled surface. Its record
// also stores right elliptical cylinders (the rec row shares its storage, drawing, tessellation
// and measures and has a cheaper preparation and ray intersection of its own).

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
struct zv_vlist;
struct zview;

#define RT_TGC_INTERNAL_MAGIC 0xaabbdd87u

// A truncated general cone: base ellipse at V with semi-axes A, B; top ellipse at V + H with
// semi-axes C (along A) and D (along B); millimetres. The record enforces nothing: preparation
// refuses malformed cones.
struct rt_tgc_internal {
    uint32_t magic;  // RT_TGC_INTERNAL_MAGIC
    point_t V;
    vect_t H;
    vect_t A;
    vect_t B;
    vect_t C;
    vect_t D;
};

// Ends through zu_badmagic unless the pointer is an rt_tgc_internal.
#define RT_TGC_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_TGC_INTERNAL_MAGIC, "rt_tgc_internal")

// Surface numbers of cone and cylinder hits.
#define TGC_SURF_BODY 1  // the lateral surface
#define TGC_SURF_TOP 2   // the C, D end
#define TGC_SURF_BASE 3  // the A, B end

// Parse table of the record: V, H, A, B, C, D, three "%f" values each.
RT_EXPORT extern const struct zu_structparse rt_tgc_parse[];

// Storage, transformation and description ------------------------------------------------------

// Reads a 128-byte v4 solid record into `ip` as an ID_TGC and applies `mat`; 0 or -1.
RT_EXPORT int rt_tgc_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);

// Writes an ID_TGC or ID_REC as a v4 solid record (type code 18), lengths scaled by `local2mm`;
// 0 or -1.
RT_EXPORT int rt_tgc_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip);

// Reads a 144-byte v5 body into `ip` as an ID_TGC and applies `mat`; 0, or -1 for a body of
// any other length (the internal untouched).
RT_EXPORT int rt_tgc_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);

// Writes an ID_TGC or ID_REC as a 144-byte v5 body, lengths scaled by `local2mm`; 0 or -1.
RT_EXPORT int rt_tgc_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip);

// Applies `mat` to the record of `ip` into `op` (which may be `ip`); 0, also when an argument is
// null and nothing is done.
RT_EXPORT int rt_tgc_mat(struct rt_db_internal *op, const mat_t mat,
                         const struct rt_db_internal *ip);

// Frees the record of `ip` and clears idb_ptr.
RT_EXPORT void rt_tgc_ifree(struct rt_db_internal *ip);

// Appends the heading and, when verbose, the vectors and their directions to `str`; 0.
RT_EXPORT int rt_tgc_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                              double mm2local);

// The box of the parallelograms that enclose the two ends; 0.
RT_EXPORT int rt_tgc_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                          const struct zn_tol *tol);

// Preparation and ray queries -----------------------------------------------------------------

// Prepares the cone (as a right elliptical cylinder when it is one); 0, or 1 for a malformed
// cone, which is logged and dropped. A cone with a point base has its ends exchanged in `ip`.
RT_EXPORT int rt_tgc_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);

// Appends the ray's segments through the cone to `seghead`; the number of segments.
RT_EXPORT int rt_tgc_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                          struct seg *seghead);

// Shoots ray i at solid i into segment i for each of `n`; a miss sets the segment's solid null.
RT_EXPORT void rt_tgc_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                            struct application *ap);

// Fills the hit point and the unit outward normal.
RT_EXPORT void rt_tgc_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);

// Texture coordinates of the hit; du and dv are 0.
RT_EXPORT void rt_tgc_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                         struct uv_coords *uvp);

// The principal direction and curvatures at the hit (after rt_tgc_norm).
RT_EXPORT void rt_tgc_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);

// Logs the prepared record.
RT_EXPORT void rt_tgc_print(const struct soltab *stp);

// Frees the prepared record.
RT_EXPORT void rt_tgc_free(struct soltab *stp);

// Adds to *b (made when null) the two planar caps and the ruled side between their ellipse
// edges, then compacts it. An end whose axes are both shorter than 1e-8 mm gets no cap; the side
// then closes there with a singular trim.
RT_EXPORT void rt_tgc_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);

// Sorts `n` values into descending order in place (at most 32768 are sorted).
RT_EXPORT void rt_pnt_sort(fastf_t t[], int n);

// The right elliptical cylinder's own slots ---------------------------------------------------

// Takes the cone over as a right elliptical cylinder: 0 when it is one and is prepared (the
// solid now uses the ID_REC row), 1 when it is not, -1 for a null argument.
RT_EXPORT int rt_rec_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);

// The exact box of the two end ellipses; 0.
RT_EXPORT int rt_rec_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                          const struct zn_tol *tol);

// Appends the ray's segment through the cylinder; 2 on a hit, 0 on a miss.
RT_EXPORT int rt_rec_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                          struct seg *seghead);

// rt_rec_shot for ray i at solid i into segment i for each of `n`.
RT_EXPORT void rt_rec_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                            struct application *ap);

// Fills the hit point and the unit outward normal.
RT_EXPORT void rt_rec_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);

// Texture coordinates of the hit; du and dv are 0.
RT_EXPORT void rt_rec_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                         struct uv_coords *uvp);

// The principal direction and curvatures at the hit.
RT_EXPORT void rt_rec_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);

// Writes the prepared record to standard error.
RT_EXPORT void rt_rec_print(const struct soltab *stp);

// Frees the prepared record.
RT_EXPORT void rt_rec_free(struct soltab *stp);

// No parameter report: 0.
RT_EXPORT int rt_rec_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);

// Drawing and tessellation --------------------------------------------------------------------

// The fixed wireframe: both ends with 16 points each and four connecting lines; 0.
RT_EXPORT int rt_tgc_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                          const struct zview *view);

// The view-driven wireframe, its point and line counts following the cone's size on screen; 0.
RT_EXPORT int rt_tgc_adaptive_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                                   const struct zn_tol *tol, const struct zview *v, fastf_t s);

// Draws `n` lines of direction `h` from points spread evenly round the ellipse (p, a, b); the
// last chunk written.
RT_EXPORT struct zv_vlist *rt_tgc_plot_rulings(struct zu_list *vhead, const point_t p,
                                               const vect_t a, const vect_t b, const vect_t h,
                                               int n);

// A closed polyhedral NMG region of the cone in `m`: 0, or -1 for an illegal cone (nothing made)
// or a face without a plane (the partial region left in `m`).
RT_EXPORT int rt_tgc_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol);

// An NMG region of the cone in `m` whose two caps and lateral face carry exact NURBS geometry; 0.
RT_EXPORT int rt_tgc_tnurb(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                           const struct zn_tol *tol);

// Measures and editing aids -------------------------------------------------------------------

// No parameter report: 0.
RT_EXPORT int rt_tgc_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);

// Closed-form volume for every cone (with the height perpendicular to the base).
RT_EXPORT void rt_tgc_volume(fastf_t *vol, const struct rt_db_internal *ip);

// Surface area: closed forms for circular and elliptical cylinders and circular cones, a sampled
// estimate otherwise.
RT_EXPORT void rt_tgc_surf_area(fastf_t *area, const struct rt_db_internal *ip);

// Volume centroid of circular cones and cylinders and elliptical cylinders; other cones leave
// `cent` untouched with a message.
RT_EXPORT void rt_tgc_centroid(point_t *cent, const struct rt_db_internal *ip);

// Labels "V", "A", "B", "C", "D" under `mat`; 5, or 0 without room.
RT_EXPORT int rt_tgc_labels(struct rt_point_labels *labels, int n, const mat_t mat,
                            const struct rt_db_internal *ip, const struct zn_tol *tol);

// The image under `mat` of the stored value named by the key ("V" for a null key, "H", "A",
// "B", "C", "D"); the key used, or null for any other key.
RT_EXPORT const char *rt_tgc_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                      const struct rt_db_internal *ip, const struct zn_tol *tol);

// Makes in *oip a cone grown by `factor` at both ends (and across, unless `planar_only`); 0
// (also when the factor is negligible and nothing is made) or 1 for a missing argument.
RT_EXPORT int rt_tgc_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip,
                             int planar_only, fastf_t factor);

ZU_EXTERN_C_END

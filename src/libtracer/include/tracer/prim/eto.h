#pragma once
// The elliptical torus: an ellipse (semi-major vector C, semi-minor length r_d) whose centre lies
// at distance r from the axis through V along N, revolved about that axis. Storage,
// transformation, description, preparation and ray queries, drawing, tessellation, measures and
// editing aids.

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
struct rt_pnt_node;

#define RT_ETO_INTERNAL_MAGIC 0xaaccee92u

// An elliptical torus in millimetres. Valid when |N|, |C|, r and r_d are all at least 1e-8 and
// r_d <= |C|.
struct rt_eto_internal {
    uint32_t magic;  // RT_ETO_INTERNAL_MAGIC
    point_t V;       // centre
    vect_t N;        // axis direction, any non-zero length
    vect_t C;        // semi-major axis of the section ellipse
    fastf_t r;       // sweep radius
    fastf_t r_d;     // semi-minor length of the section ellipse
};

// Ends through zu_badmagic unless the pointer is an rt_eto_internal.
#define RT_ETO_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_ETO_INTERNAL_MAGIC, "rt_eto_internal")

// Parse table of the record: V, N, C (three "%f" values each), r, r_d.
RT_EXPORT extern const struct zu_structparse rt_eto_parse[];

// Storage, transformation and description ------------------------------------------------------

// Reads a 128-byte v4 solid record (type 30) and applies `mat`; 0 or -1.
RT_EXPORT int rt_eto_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);

// Writes a v4 solid record, all eleven values scaled by `local2mm`; -1 when the scaled record
// is invalid.
RT_EXPORT int rt_eto_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip);

// Reads an 88-byte v5 body and applies `mat`; -1 for another length or an invalid record.
RT_EXPORT int rt_eto_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);

// Writes an 88-byte v5 body, all eleven values scaled by `local2mm`; -1 when the scaled record
// is invalid.
RT_EXPORT int rt_eto_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip);

// Applies `mat` to the record of `ip` into `op` (which may be `ip`); 0.
RT_EXPORT int rt_eto_mat(struct rt_db_internal *op, const mat_t mat,
                         const struct rt_db_internal *ip);

// Appends the description to `str`; 0.
RT_EXPORT int rt_eto_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                              double mm2local);

// Fills `ip` with the default record: a unit section circle at distance 1 from the z axis.
RT_EXPORT void rt_eto_make(const struct rt_functab *ftp, struct rt_db_internal *ip,
                           double diameter);

// Frees the record of `ip` and clears idb_ptr.
RT_EXPORT void rt_eto_ifree(struct rt_db_internal *ip);

// No parameter report: 0.
RT_EXPORT int rt_eto_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);

// Preparation and ray queries -----------------------------------------------------------------

// Prepares the elliptical torus; 0, or 1 for an invalid or self-overlapping one.
RT_EXPORT int rt_eto_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);

// The box of the elliptical torus; 0.
RT_EXPORT int rt_eto_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                          const struct zn_tol *tol);

// Appends the ray's segments to `seghead`; the number of hits (0, 2 or 4).
RT_EXPORT int rt_eto_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                          struct seg *seghead);

// Fills the hit point and the unit outward normal.
RT_EXPORT void rt_eto_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);

// The principal direction and curvatures at the hit (after rt_eto_norm).
RT_EXPORT void rt_eto_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);

// u round the section and v round the axis, both in 0..1; du and dv are 0.
RT_EXPORT void rt_eto_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                         struct uv_coords *uvp);

// Logs the prepared record.
RT_EXPORT void rt_eto_print(const struct soltab *stp);

// Frees the prepared record.
RT_EXPORT void rt_eto_free(struct soltab *stp);

// Drawing and tessellation --------------------------------------------------------------------

// The section ellipse with semi-major length a (along y) and semi-minor b (along x) as 4n + 4
// points (x, y, 0) counter-clockwise from (b, 0), chords within `dtol` and not shorter than
// `min_chord` (raised to the floors); the caller frees the array with zu_free.
RT_EXPORT fastf_t *make_ellipse(int *n, fastf_t a, fastf_t b, fastf_t dtol, fastf_t min_chord);

// Inserts tangent points after `pts` until the chord to its successor lies within `dtol` of the
// ellipse; the number of points inserted.
RT_EXPORT int eto_ellipse_refine(struct rt_pnt_node *pts, int depth, fastf_t a, fastf_t b,
                                 fastf_t dtol, fastf_t min_chord_sq);

// The wireframe: sections round the axis and the curves joining them; 0, or -1 for an invalid
// or self-overlapping record.
RT_EXPORT int rt_eto_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                          const struct zview *view);

// The view-driven wireframe; 0, or -1 for an invalid record.
RT_EXPORT int rt_eto_adaptive_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                                   const struct zn_tol *tol, const struct zview *v, fastf_t s_size);

// A closed NMG region of the elliptical torus in `m`; 0, -1 when a face has no plane, -2 for a
// record without extent.
RT_EXPORT int rt_eto_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol);

// B-rep conversion ---------------------------------------------------------------------------

// Adds to *b one face on the surface revolved from the section ellipse, turned to face out.
RT_EXPORT void rt_eto_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);

// Measures and editing aids -------------------------------------------------------------------

// Closed forms, or sampled estimates when the section reaches the axis.
RT_EXPORT void rt_eto_volume(fastf_t *vol, const struct rt_db_internal *ip);
RT_EXPORT void rt_eto_surf_area(fastf_t *area, const struct rt_db_internal *ip);

// The centre V.
RT_EXPORT void rt_eto_centroid(point_t *cent, const struct rt_db_internal *ip);

// Labels "V", "C", "D", "r" under `mat`; 4, or 0 without room.
RT_EXPORT int rt_eto_labels(struct rt_point_labels *labels, int n, const mat_t mat,
                            const struct rt_db_internal *ip, const struct zn_tol *tol);

// The image of V under `mat` for the key "V" (also a null key); null for any other key.
RT_EXPORT const char *rt_eto_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                      const struct rt_db_internal *ip, const struct zn_tol *tol);

// Makes in *oip a copy with C, r and r_d grown by `factor`; 0 (also when the factor is negligible
// and nothing is made) or 1 for a missing argument.
RT_EXPORT int rt_eto_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip,
                             int planar_only, fastf_t factor);

ZU_EXTERN_C_END

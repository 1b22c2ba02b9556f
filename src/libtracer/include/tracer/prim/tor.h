#pragma once
// The torus: a circle of radius r_h swept round a circle of radius r_a about the axis H through
// V. Storage, transformation, description, preparation and ray queries, drawing, tessellation,
// measures, editing aids and mirroring.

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

#define RT_TOR_INTERNAL_MAGIC 0x9bffed87u

// A torus in millimetres. a and b are derived from h and r_a (b = h x unit(a), both of length
// r_a); a spindle torus (r_h > r_a) is a valid record.
struct rt_tor_internal {
    uint32_t magic;  // RT_TOR_INTERNAL_MAGIC
    point_t v;       // centre
    vect_t h;        // unit normal of the sweep plane
    fastf_t r_h;     // tube radius (r2)
    fastf_t r_a;     // sweep radius (r1)
    vect_t a;        // in-plane axis of length r_a
    vect_t b;        // in-plane axis of length r_b
    fastf_t r_b;     // always r_a
};

// Ends through zu_badmagic unless the pointer is an rt_tor_internal.
#define RT_TOR_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_TOR_INTERNAL_MAGIC, "rt_tor_internal")

// Parse table of the record: V, H (three "%f" values each), r_a, r_h.
RT_EXPORT extern const struct zu_structparse rt_tor_parse[];

// Storage, transformation and description ------------------------------------------------------

// Reads a 128-byte v4 solid record (type 16) into `ip` and applies `mat`; 0 or -1.
RT_EXPORT int rt_tor_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);

// Writes a v4 solid record, lengths scaled by `local2mm`; -1 for a spindle torus or a torus
// without tube or normal.
RT_EXPORT int rt_tor_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip);

// Reads a 64-byte v5 body (V, H, r_a, r_h) and applies `mat`; 0, or -1 for a body of another
// length (nothing allocated).
RT_EXPORT int rt_tor_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);

// Writes a 64-byte v5 body, V and the radii scaled by `local2mm`; 0 or -1.
RT_EXPORT int rt_tor_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip);

// Applies `mat` to the record of `ip` into `op` (which may be `ip`) and derives a, b, r_b; 0.
RT_EXPORT int rt_tor_mat(struct rt_db_internal *op, const mat_t mat,
                         const struct rt_db_internal *ip);

// Appends the description to `str`; 0.
RT_EXPORT int rt_tor_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                              double mm2local);

// Frees the record of `ip` and clears idb_ptr.
RT_EXPORT void rt_tor_ifree(struct rt_db_internal *ip);

// No parameter report: 0.
RT_EXPORT int rt_tor_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);

// Preparation and ray queries -----------------------------------------------------------------

// Prepares the torus; 0, or 1 (logged) for a malformed one.
RT_EXPORT int rt_tor_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);

// The box of the torus; 0.
RT_EXPORT int rt_tor_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                          const struct zn_tol *tol);

// Appends the ray's segments to `seghead`; the number of hits (0, 2 or 4).
RT_EXPORT int rt_tor_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                          struct seg *seghead);

// Shoots ray i at solid i into segment i; a miss sets the segment's solid null.
RT_EXPORT void rt_tor_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                            struct application *ap);

// Fills the hit point and the unit outward normal.
RT_EXPORT void rt_tor_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);

// The principal direction and curvatures at the hit (after rt_tor_norm).
RT_EXPORT void rt_tor_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);

// u round the axis and v round the tube, both in 0..1; du and dv are left alone.
RT_EXPORT void rt_tor_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                         struct uv_coords *uvp);

// Logs the prepared record.
RT_EXPORT void rt_tor_print(const struct soltab *stp);

// Frees the prepared record.
RT_EXPORT void rt_tor_free(struct soltab *stp);

// Drawing and tessellation --------------------------------------------------------------------

// The wireframe: rings round the axis and circles round the tube; 0.
RT_EXPORT int rt_tor_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                          const struct zview *view);

// The view-driven wireframe; 0.
RT_EXPORT int rt_tor_adaptive_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                                   const struct zn_tol *tol, const struct zview *v, fastf_t s_size);

// A closed NMG region of the torus in `m` (only the outer sheet of a spindle torus); 0 or -1.
RT_EXPORT int rt_tor_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol);

// B-rep conversion ---------------------------------------------------------------------------

// Puts the torus into *b as a B-rep of one face on its surface of revolution (into a new B-rep
// when *b is null); *b is left alone when none can be made.
RT_EXPORT void rt_tor_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);

// Measures and editing aids -------------------------------------------------------------------

// Closed forms for ring and horn tori, a sampled estimate for spindle tori.
RT_EXPORT void rt_tor_surf_area(fastf_t *area, const struct rt_db_internal *ip);
RT_EXPORT void rt_tor_volume(fastf_t *vol, const struct rt_db_internal *ip);

// The centre V.
RT_EXPORT void rt_tor_centroid(point_t *cent, const struct rt_db_internal *ip);

// Labels "V", "I", "O", "H" under `mat`; 4, or 0 without room.
RT_EXPORT int rt_tor_labels(struct rt_point_labels *labels, int n, const mat_t mat,
                            const struct rt_db_internal *ip, const struct zn_tol *tol);

// The image of V under `mat` for the key "V" (also a null key); null for any other key.
RT_EXPORT const char *rt_tor_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                      const struct rt_db_internal *ip, const struct zn_tol *tol);

// Makes in *oip a torus with both radii grown by `factor`; 0 (also when the factor is
// negligible and nothing is made) or 1 for a missing argument.
RT_EXPORT int rt_tor_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip,
                             int planar_only, fastf_t factor);

ZU_EXTERN_C_END

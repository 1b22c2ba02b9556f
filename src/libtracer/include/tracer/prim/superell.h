#pragma once
// The superellipsoid: a centre, three perpendicular semi-axis vectors and two shape exponents.
// Storage, transformation, description, editing aids, preparation and ray queries (on the axis
// ellipsoid), the wireframe, the B-rep, mirroring, volume and surface area.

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

// A superellipsoid in millimetres. With n = e = 1 it is the ellipsoid of A, B, C; as both fall
// towards 0 it approaches the box of half-edges |A|, |B|, |C|.
struct rt_superell_internal {
    uint32_t magic;  // RT_SUPERELL_INTERNAL_MAGIC
    point_t V;       // centre
    vect_t A;        // first semi-axis
    vect_t B;        // second semi-axis
    vect_t C;        // third semi-axis, the polar axis
    fastf_t n;       // north-south exponent, a plain number
    fastf_t e;       // east-west exponent, a plain number
};

// Ends through zu_badmagic unless the pointer is an rt_superell_internal.
#define RT_SUPERELL_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_SUPERELL_INTERNAL_MAGIC, "rt_superell_internal")

// Parse table of the record: V, A, B, C ("%f", three values each), n and e ("%g").
RT_EXPORT extern const struct zu_structparse rt_superell_parse[];

// Storage, transformation and description -----------------------------------------------------

// Reads a 128-byte v4 solid record and applies `mat`; 0, or -1 for a defective or short record.
RT_EXPORT int rt_superell_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                                  const mat_t mat, const struct db_i *dbip);
// Writes a v4 solid record, lengths scaled by `local2mm`, and prints the exponents; 0 or -1.
RT_EXPORT int rt_superell_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                                  double local2mm, const struct db_i *dbip);
// Reads a 112-byte v5 body and applies `mat`; 0, or -1 for a body of another length.
RT_EXPORT int rt_superell_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                                  const mat_t mat, const struct db_i *dbip);
// Writes a 112-byte v5 body, lengths scaled by `local2mm`; 0 or -1.
RT_EXPORT int rt_superell_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                                  double local2mm, const struct db_i *dbip);
// Applies `mat` to the record of `ip` into `op` (which may be `ip`); the exponents are kept; 0.
RT_EXPORT int rt_superell_mat(struct rt_db_internal *op, const mat_t mat,
                              const struct rt_db_internal *ip);
// Appends the description to `str`; 0.
RT_EXPORT int rt_superell_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                                   double mm2local);
// Frees the record of `ip` and clears idb_ptr.
RT_EXPORT void rt_superell_ifree(struct rt_db_internal *ip);
// No parameter report: 0.
RT_EXPORT int rt_superell_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);
// The point of key "V" (also for a null key), "A", "B" or "C" under `mat`; the key, or null.
RT_EXPORT const char *rt_superell_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                           const struct rt_db_internal *ip,
                                           const struct zn_tol *tol);
// Labels "V", "A", "B", "C" at the centre and the axis ends under `mat`; 4, or 0 without room.
RT_EXPORT int rt_superell_labels(struct rt_point_labels *labels, int n, const mat_t mat,
                                 const struct rt_db_internal *ip, const struct zn_tol *tol);
// Makes in *oip a copy with each axis lengthened by `factor`; 0 (also when the factor is
// negligible and nothing is made) or 1 for a missing argument.
RT_EXPORT int rt_superell_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip,
                                  int planar_only, fastf_t factor);

// Preparation and ray queries (the axis ellipsoid) --------------------------------------------

// The box of the axis ellipsoid; 0.
RT_EXPORT int rt_superell_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                               const struct zn_tol *tol);
// Prepares the solid; 0, or 1 (logged) for short or non-perpendicular axes.
RT_EXPORT int rt_superell_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
// Appends the ray's segment to `seghead`; 2 on a hit, 0 on a miss.
RT_EXPORT int rt_superell_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                               struct seg *seghead);
// Fills the hit point and the unit outward normal.
RT_EXPORT void rt_superell_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
// Not offered: logs the call and leaves the curvature as it was.
RT_EXPORT void rt_superell_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);
// Not offered: logs the call and leaves the coordinates as they were.
RT_EXPORT void rt_superell_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                              struct uv_coords *uvp);
// Writes the prepared centre to standard error.
RT_EXPORT void rt_superell_print(const struct soltab *stp);
// Frees the prepared data.
RT_EXPORT void rt_superell_free(struct soltab *stp);

// Drawing, conversion and mirroring -----------------------------------------------------------

// The 16 points c + cos(22.5 k deg) a + sin(22.5 k deg) b, k = 0 ... 15.
RT_EXPORT void rt_superell_16pnts(fastf_t *ov, const point_t c, const vect_t a, const vect_t b);
// The three ellipses (A, B), (B, C), (A, C) of the axis ellipsoid; 0.
RT_EXPORT int rt_superell_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                               const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                               const struct zview *view);
// Not offered: logs the call and returns -1.
RT_EXPORT int rt_superell_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                               const struct zg_tess_tol *ttol, const struct zn_tol *tol);
// Adds the solid's rational NURBS faces to *b (made when null).
RT_EXPORT void rt_superell_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);
// Reflects the record in place across the plane (unit normal, distance).
RT_EXPORT void rt_superell_mirror(struct rt_db_internal *ip, const plane_t plane);

// Measures ------------------------------------------------------------------------------------

// The closed-form volume; nothing is written for a null output or internal.
RT_EXPORT void rt_superell_volume(fastf_t *vol, const struct rt_db_internal *ip);
// The surface area, summed over patches at a step halved until it settles.
RT_EXPORT void rt_superell_surf_area(fastf_t *area, const struct rt_db_internal *ip);
// The patch sum of the surface with half-lengths `abc` at angular step `h`.
RT_EXPORT fastf_t superell_surf_area_general(const struct rt_superell_internal *sip,
                                             const vect_t abc, fastf_t h);

ZU_EXTERN_C_END

#pragma once
// The heart: an implicit solid bounded by a sextic surface, placed by a centre and three
// perpendicular axis vectors. Storage, transformation, description, preparation and ray
// queries, measures, the perturbed copy and the wireframe.

#include <stdint.h>
#include <tracer/export.h>
#include <tracer/functab.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/magic.h>

ZU_EXTERN_C_BEGIN

struct application;
struct db_i;
struct hit;
struct rt_db_internal;
struct rt_i;
struct rt_parameter_set;
struct seg;
struct soltab;
struct xray;
struct zg_tess_tol;
struct zn_tol;
struct zu_external;
struct zu_list;
struct zu_structparse;
struct zu_vls;
struct zview;

#define RT_HRT_INTERNAL_MAGIC 0x6872743fu

// A heart in millimetres: the set where, with x = X.(P-V)/|X|^2 and likewise y and z,
// (x^2 + 2y^2 + z^2 - 1)^3 - (x^2 + y^2/10) z^3 is not positive.
struct rt_hrt_internal {
    uint32_t magic;  // RT_HRT_INTERNAL_MAGIC
    point_t V;       // centre
    vect_t X;        // width axis
    vect_t Y;        // depth axis
    vect_t Z;        // height axis
    fastf_t d;       // distance to the cusps, a plain number
};

// Ends through zu_badmagic unless the pointer is an rt_hrt_internal.
#define RT_HRT_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_HRT_INTERNAL_MAGIC, "rt_hrt_internal")

// Parse table of the record: V, X, Y, Z (three "%f" values each) and d ("%g").
RT_EXPORT extern const struct zu_structparse rt_hrt_parse[];

// Reads a 104-byte v5 body and applies `mat`; 0, or -1 for a body of another length.
RT_EXPORT int rt_hrt_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);

// Writes a 104-byte v5 body, V and the axes scaled by `local2mm` (d unscaled); 0 or -1.
RT_EXPORT int rt_hrt_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip);

// Applies `mat` to the record of `ip` into `op` (which may be `ip`); d is kept; 0.
RT_EXPORT int rt_hrt_mat(struct rt_db_internal *op, const mat_t mat,
                         const struct rt_db_internal *ip);

// Appends the description to `str`; 0.
RT_EXPORT int rt_hrt_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                              double mm2local);

// Frees the record of `ip` and clears idb_ptr.
RT_EXPORT void rt_hrt_ifree(struct rt_db_internal *ip);

// No parameter report: 0.
RT_EXPORT int rt_hrt_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);

// The box of the solid; 0.
RT_EXPORT int rt_hrt_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                          const struct zn_tol *tol);

// Prepares the heart; 0, or 1 (logged) for short, non-perpendicular axes or a tiny d.
RT_EXPORT int rt_hrt_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);

// Appends the ray's segments to `seghead`; the number of hits (0, 2, 4 or 6).
RT_EXPORT int rt_hrt_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                          struct seg *seghead);

// Shoots ray i at solid i into segment i; a miss sets the segment's solid null.
RT_EXPORT void rt_hrt_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                            struct application *ap);

// Fills the hit point and the unit outward normal (the gradient of the surface's function).
RT_EXPORT void rt_hrt_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);

// Writes the prepared record to standard error.
RT_EXPORT void rt_hrt_print(const struct soltab *stp);

// Frees the prepared record.
RT_EXPORT void rt_hrt_free(struct soltab *stp);

// A sampled estimate of the surface area.
RT_EXPORT void rt_hrt_surf_area(fastf_t *area, const struct rt_db_internal *ip);

// The volume centroid, V + 0.2835 Z.
RT_EXPORT void rt_hrt_centroid(point_t *cent, const struct rt_db_internal *ip);

// Makes in *oip a heart with each axis and d grown by `factor`; 0 (also when the factor is
// negligible and nothing is made) or 1 for a missing argument.
RT_EXPORT int rt_hrt_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip,
                             int planar_only, fastf_t factor);

// The points c + cos(t) a + sin(t) b at 18-degree steps, the quarter points three times each.
RT_EXPORT void rt_hrt_24pnts(fastf_t *ellipse, const point_t c, const vect_t a, const vect_t b);

// The wireframe; 0.
RT_EXPORT int rt_hrt_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                          const struct zview *view);

ZU_EXTERN_C_END

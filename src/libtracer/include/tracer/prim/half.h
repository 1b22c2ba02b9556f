#pragma once
// The half-space: every point X with N . X <= d, for the unit outward normal N. Storage,
// transformation, mirroring, description, ray tracing with infinite segments, and drawing.

#include <tracer/export.h>
#include <tracer/functab.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/magic.h>

ZU_EXTERN_C_BEGIN

struct rt_half_internal {
    uint32_t magic;  // RT_HALF_INTERNAL_MAGIC
    vect_t N;        // outward normal, within 0.001 of unit length
    fastf_t d;       // distance of the plane from the origin along N, millimetres
};

#define RT_HALF_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_HALF_INTERNAL_MAGIC, "rt_half_internal")

// Parse table: N (three "%f" values), d (one).
RT_EXPORT extern const struct zu_structparse rt_hlf_parse[];

// Storage: the v5 body is exactly 32 bytes (N, d as big-endian doubles; any other length answers
// -1); the v4 record is 128 bytes ('S', solid type 24, four floats from byte 20).
RT_EXPORT int rt_hlf_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);
RT_EXPORT int rt_hlf_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip);
RT_EXPORT int rt_hlf_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);
RT_EXPORT int rt_hlf_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip);
RT_EXPORT void rt_hlf_ifree(struct rt_db_internal *ip);
RT_EXPORT int rt_hlf_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                              double mm2local);
// The plane carried by mat: N by the 3x3 part over mat[15], d through the image of the point
// N d; -1 for a degenerate normal.
RT_EXPORT int rt_hlf_mat(struct rt_db_internal *op, const mat_t mat,
                         const struct rt_db_internal *ip);
RT_EXPORT int rt_half_xform(struct rt_db_internal *op, const mat_t mat, struct rt_db_internal *ip,
                            int release, struct db_i *dbip);
RT_EXPORT int rt_hlf_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);
RT_EXPORT const char *rt_hlf_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                      const struct rt_db_internal *ip, const struct zn_tol *tol);
RT_EXPORT int rt_hlf_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip,
                             int planar_only, fastf_t factor);
RT_EXPORT int rt_half_mirror(struct rt_db_internal *ip, const plane_t plane);

// Ray tracing.
RT_EXPORT int rt_hlf_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
RT_EXPORT int rt_hlf_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                          struct seg *seghead);
RT_EXPORT void rt_hlf_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                            struct application *ap);
RT_EXPORT void rt_hlf_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
RT_EXPORT void rt_hlf_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);
RT_EXPORT void rt_hlf_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                         struct uv_coords *uvp);
RT_EXPORT void rt_hlf_print(const struct soltab *stp);
RT_EXPORT void rt_hlf_free(struct soltab *stp);

// Drawing; no tessellation and no B-rep.
RT_EXPORT int rt_hlf_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                          const struct zview *view);
RT_EXPORT int rt_hlf_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol);
RT_EXPORT void rt_hlf_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);

ZU_EXTERN_C_END

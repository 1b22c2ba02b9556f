#pragma once
// The grip: a non-solid marker, a centre with a unit direction and a magnitude. Stored, drawn,
// described, transformed and mirrored; never hit by a ray.

#include <tracer/export.h>
#include <tracer/functab.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/magic.h>

ZU_EXTERN_C_BEGIN

struct rt_grip_internal {
    uint32_t magic;  // RT_GRIP_INTERNAL_MAGIC
    point_t V;       // centre
    vect_t N;        // direction, kept unit length by import and the matrix slot
    fastf_t L;       // magnitude
};

#define RT_GRIP_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_GRIP_INTERNAL_MAGIC, "rt_grip_internal")

// Parse table: V, N (three "%f" values each) and L (one).
RT_EXPORT extern const struct zu_structparse rt_grip_parse[];

// Storage: the v5 body is exactly 56 bytes (V, N, L as big-endian doubles; any other length
// answers -1); the v4 record is 128 bytes ('S', solid type 31, seven host-order floats). The
// exports write nothing and answer -1 for a normal without length, which the imports refuse.
RT_EXPORT int rt_grip_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                              const mat_t mat, const struct db_i *dbip);
RT_EXPORT int rt_grip_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                              double local2mm, const struct db_i *dbip);
RT_EXPORT int rt_grp_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);
RT_EXPORT int rt_grip_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                              double local2mm, const struct db_i *dbip);
RT_EXPORT int rt_grp_mat(struct rt_db_internal *op, const mat_t mat,
                         const struct rt_db_internal *ip);
RT_EXPORT void rt_grip_ifree(struct rt_db_internal *ip);
RT_EXPORT int rt_grip_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                               double mm2local);
RT_EXPORT int rt_grip_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);
RT_EXPORT const char *rt_grip_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                       const struct rt_db_internal *ip,
                                       const struct zn_tol *tol);
RT_EXPORT int rt_grip_mirror(struct rt_db_internal *ip, const plane_t plane);

RT_EXPORT int rt_grip_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
RT_EXPORT int rt_grip_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                           struct seg *seghead);
RT_EXPORT void rt_grp_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
RT_EXPORT void rt_grp_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);
RT_EXPORT void rt_grp_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                         struct uv_coords *uvp);
RT_EXPORT void rt_grip_print(const struct soltab *stp);
RT_EXPORT void rt_grip_free(struct soltab *stp);
RT_EXPORT int rt_grip_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                           const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                           const struct zview *view);
RT_EXPORT int rt_grip_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                           const struct zg_tess_tol *ttol, const struct zn_tol *tol);
RT_EXPORT void rt_grip_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);

ZU_EXTERN_C_END

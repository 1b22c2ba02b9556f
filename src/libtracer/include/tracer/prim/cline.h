#pragma once
// The cline: a line element of radius r along the axis from V to V + H, a solid cylinder in
// volume mode or a tube wall of thickness t in plate mode (t > 0). Storage, description, text
// editing, conversion to a B-rep, ray intersection, drawing and tessellation.

#include <tracer/export.h>
#include <tracer/functab.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/magic.h>

ZU_EXTERN_C_BEGIN

struct rt_pipe_internal;

struct rt_cline_internal {
    uint32_t magic;  // RT_CLINE_INTERNAL_MAGIC
    point_t V;       // one end of the axis, millimetres
    vect_t H;        // from V to the other end of the axis
    fastf_t r;       // radius
    fastf_t t;       // plate thickness; not above 0 means volume mode
};

#define RT_CLINE_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_CLINE_INTERNAL_MAGIC, "rt_cline_internal")

// Parse table: V, H (three "%f" values each), r and t (one each).
RT_EXPORT extern const struct zu_structparse rt_cline_parse[];

// Storage: the v5 body is exactly 64 bytes (t, r, V, H as big-endian doubles; any other length
// answers -1); the v4 record is 128 bytes starting with 'c'.
RT_EXPORT int rt_cline_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                               const mat_t mat, const struct db_i *dbip);
RT_EXPORT int rt_cline_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                               double local2mm, const struct db_i *dbip);
RT_EXPORT int rt_cline_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                               const mat_t mat, const struct db_i *dbip);
RT_EXPORT int rt_cline_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                               double local2mm, const struct db_i *dbip);
// V as a point, H as a vector, r and t divided by mat[15]; op may be ip; 0.
RT_EXPORT int rt_cline_mat(struct rt_db_internal *op, const mat_t mat,
                           const struct rt_db_internal *ip);
RT_EXPORT void rt_cline_ifree(struct rt_db_internal *ip);
RT_EXPORT int rt_cline_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                            const struct zn_tol *tol);
RT_EXPORT int rt_cline_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                                double mm2local);
RT_EXPORT int rt_cline_get(struct zu_vls *logstr, const struct rt_db_internal *ip,
                           const char *attr);
RT_EXPORT int rt_cline_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                              const char **argv);
RT_EXPORT int rt_cline_form(struct zu_vls *logstr, const struct rt_functab *ftp);
RT_EXPORT int rt_cline_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);
RT_EXPORT int rt_cline_labels(struct rt_point_labels *pl, int pl_max, const mat_t xform,
                              const struct rt_db_internal *ip, const struct zn_tol *tol);
RT_EXPORT const char *rt_cline_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                        const struct rt_db_internal *ip,
                                        const struct zn_tol *tol);
// The two-point pipe from V + H to V with outer diameter 2r and, in plate mode, inner diameter
// 2(r - t); the caller frees it.
RT_EXPORT struct rt_pipe_internal *rt_cline_to_pipe(const struct rt_cline_internal *cip);
RT_EXPORT void rt_cline_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);

// Ray tracing: the chord of a cylinder of radius r (plus the instance's rti_radius_allowance)
// at the ray's closest approach to the axis, clipped to the axis span along the ray. Preparation
// refuses (-1) an axis of zero length.
RT_EXPORT int rt_cline_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
RT_EXPORT int rt_cline_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                            struct seg *seghead);
RT_EXPORT void rt_cline_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
RT_EXPORT void rt_cline_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);
RT_EXPORT void rt_cline_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                           struct uv_coords *uvp);
RT_EXPORT void rt_cline_free(struct soltab *stp);
RT_EXPORT void rt_cline_print(const struct soltab *stp);

// Drawing and tessellation.
RT_EXPORT int rt_cline_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                            const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                            const struct zview *view);
RT_EXPORT int rt_tess_cline(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                            const struct zg_tess_tol *ttol, const struct zn_tol *tol);

ZU_EXTERN_C_END

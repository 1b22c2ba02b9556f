#pragma once
// The joint: a non-solid articulation marker, a location with two unit directions, a value and
// two reference paths. Stored in v5 databases, drawn, described, transformed and mirrored;
// picked with a ray and dragged, which turns the object of the first path about the location.

#include <tracer/export.h>
#include <tracer/functab.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/magic.h>
#include <zu/vls.h>

ZU_EXTERN_C_BEGIN

#define RT_JOINT_INTERNAL_MAGIC 0x4a6f696eu

struct rt_joint_internal {
    uint32_t magic;      // RT_JOINT_INTERNAL_MAGIC
    point_t V;           // location, millimetres
    struct zu_vls RP1;   // path of the object the joint moves
    struct zu_vls RP2;   // a second path, stored and shown only
    vect_t V1;           // first direction, unit length
    vect_t V2;           // second direction, unit length
    fastf_t A;           // the joint's value
};

#define RT_JOINT_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_JOINT_INTERNAL_MAGIC, "rt_joint_internal")

// The selection of a joint: the offset from its location to the picked point.
struct joint_selection {
    int32_t kind;  // 1
    vect_t offset;
};

// Parse table: V, RP1, RP2, V1, V2, A.
RT_EXPORT extern const struct zu_structparse rt_joint_parse[];

// Storage: ten big-endian doubles (V, V1, V2, A), then the two paths each with its NUL. A body
// under 81 bytes or without both NULs, or a matrix whose element 15 is below 0.001 in magnitude,
// answers -1. There is no v4 form.
RT_EXPORT int rt_joint_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                               const mat_t mat, const struct db_i *dbip);
RT_EXPORT int rt_joint_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                               double local2mm, const struct db_i *dbip);
RT_EXPORT int rt_joint_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                               const mat_t mat, const struct db_i *dbip);
RT_EXPORT int rt_joint_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                               double local2mm, const struct db_i *dbip);
RT_EXPORT int rt_joint_mat(struct rt_db_internal *op, const mat_t mat,
                           const struct rt_db_internal *ip);
RT_EXPORT void rt_joint_ifree(struct rt_db_internal *ip);
RT_EXPORT int rt_joint_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                                double mm2local);
RT_EXPORT void rt_joint_make(const struct rt_functab *ftp, struct rt_db_internal *ip,
                             double diameter);
RT_EXPORT int rt_joint_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);
RT_EXPORT const char *rt_joint_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                        const struct rt_db_internal *ip,
                                        const struct zn_tol *tol);
RT_EXPORT int rt_joint_mirror(struct rt_db_internal *ip, const plane_t plane);

// Picking and dragging.
RT_EXPORT struct rt_selection_set *rt_joint_find_selections(const struct rt_db_internal *ip,
                                                           const struct rt_selection_query *query);
RT_EXPORT void rt_joint_free_selection(struct rt_selection *s);
RT_EXPORT int rt_joint_process_selection(struct rt_db_internal *ip, struct db_i *dbip,
                                         const struct rt_selection *selection,
                                         const struct rt_selection_operation *op);

RT_EXPORT int rt_joint_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
RT_EXPORT int rt_joint_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                            struct seg *seghead);
RT_EXPORT void rt_joint_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
RT_EXPORT void rt_joint_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);
RT_EXPORT void rt_joint_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                           struct uv_coords *uvp);
RT_EXPORT void rt_joint_print(const struct soltab *stp);
RT_EXPORT void rt_joint_free(struct soltab *stp);
RT_EXPORT int rt_joint_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                            const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                            const struct zview *view);
RT_EXPORT int rt_joint_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                            const struct zg_tess_tol *ttol, const struct zn_tol *tol);
RT_EXPORT void rt_joint_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);

ZU_EXTERN_C_END

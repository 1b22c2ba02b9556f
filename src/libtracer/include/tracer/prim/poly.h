#pragma once
// The polysolid: a closed solid given as planar polygons of three to five corners, each corner
// with its own normal. It exists only in version 4 databases; rays meet it through a fan of
// triangles per polygon.

#include <stddef.h>
#include <stdint.h>
#include <tracer/export.h>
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
struct resource;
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
struct zu_vls;
struct zview;

#define RT_PG_INTERNAL_MAGIC 0x9bfed887u

// One polygon: npts corners in order around it (millimetres) and one normal per corner, stored
// as given. A polygon of fewer than three corners is carried but ignored by the geometry.
struct rt_pg_face_internal {
    size_t npts;
    fastf_t *verts;  // 3 * npts
    fastf_t *norms;  // 3 * npts
};

// The polysolid's record; it owns its polygons and their arrays.
struct rt_pg_internal {
    uint32_t magic;  // RT_PG_INTERNAL_MAGIC
    size_t npoly;
    struct rt_pg_face_internal *polys;
    size_t max_npts;  // the largest corner count of any polygon
};

#define RT_PG_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_PG_INTERNAL_MAGIC, "rt_pg_internal")

// Slots of the ID_POLY row.
RT_EXPORT int rt_pg_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
RT_EXPORT int rt_pg_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                         struct seg *seghead);
RT_EXPORT void rt_pg_print(const struct soltab *stp);
RT_EXPORT void rt_pg_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
RT_EXPORT void rt_pg_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                        struct uv_coords *uvp);
RT_EXPORT void rt_pg_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);
RT_EXPORT void rt_pg_free(struct soltab *stp);
RT_EXPORT int rt_pg_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                         const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                         const struct zview *view);
RT_EXPORT int rt_pg_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                         const struct zg_tess_tol *ttol, const struct zn_tol *tol);
RT_EXPORT int rt_pg_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                            const mat_t mat, const struct db_i *dbip);
RT_EXPORT int rt_pg_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                            double local2mm, const struct db_i *dbip);
RT_EXPORT void rt_pg_ifree(struct rt_db_internal *ip);
RT_EXPORT int rt_pg_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                             double mm2local);
RT_EXPORT int rt_pg_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);
RT_EXPORT int rt_pg_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                         const struct zn_tol *tol);
RT_EXPORT void rt_pg_volume(fastf_t *vol, const struct rt_db_internal *ip);
RT_EXPORT void rt_pg_surf_area(fastf_t *area, const struct rt_db_internal *ip);
RT_EXPORT const char *rt_pg_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                     const struct rt_db_internal *ip, const struct zn_tol *tol);

// Appends every polygon of three or more corners as a shaded polygon (its normal from its first
// three corners); 0.
RT_EXPORT int rt_pg_plot_poly(struct zu_list *vhead, struct rt_db_internal *ip,
                              const struct zg_tess_tol *ttol, const struct zn_tol *tol);

// Replaces the polysolid of ip by a solid BoT of its fan triangles (vertices fused within the
// tolerance, duplicate faces removed): 0, or -1 when ip is not a polysolid or has no polygon of
// three corners or more (ip is then left as it was).
RT_EXPORT int rt_pg_to_bot(struct rt_db_internal *ip, const struct zn_tol *tol,
                           struct resource *resp);

ZU_EXTERN_C_END

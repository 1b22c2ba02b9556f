#pragma once
// The revolution: a sketch turned about an axis through an angle. The record names a sketch of
// the same database and holds the sketch read with it; the sketch vertex (x, y) at sweep angle
// t is V + x (cos t R^ + sin t (axis x R)^) + y axis^. Storage, ray tracing, drawing and B-rep
// conversion.

#include <stdint.h>
#include <tracer/export.h>
#include <tracer/functab.h>
#include <tracer/prim/sketch.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/magic.h>
#include <zu/vls.h>

ZU_EXTERN_C_BEGIN

struct application;
struct curvature;
struct db_i;
struct hit;
struct model;
struct nmgregion;
struct rt_db_internal;
struct rt_i;
struct seg;
struct soltab;
struct uv_coords;
struct xray;
struct zg_tess_tol;
struct zn_tol;
struct zu_external;
struct zu_list;
struct zu_structparse;
struct zview;

#define RT_REVOLVE_INTERNAL_MAGIC 0x7265766cu

// A revolution in millimetres.
struct rt_revolve_internal {
    uint32_t magic;                     // RT_REVOLVE_INTERNAL_MAGIC
    point_t V;                          // a point on the axis, the sketch's origin
    vect_t axis;                        // axis direction, the sketch's y direction
    vect_t R;                           // the sketch's x direction at sweep angle 0
    fastf_t ang;                        // sweep angle in radians; 2 pi or more is full
    struct zu_vls sk_name;              // name of the sketch object
    struct rt_sketch_internal *sketch;  // the sketch read at import, owned; null when not found
};

// Ends through zu_badmagic unless the pointer is an rt_revolve_internal.
#define RT_REVOLVE_CK_MAGIC(_p) \
    ZU_CK_MAGIC(_p, RT_REVOLVE_INTERNAL_MAGIC, "rt_revolve_internal")

// Parse table of the record: V, axis, R (three "%f" values each), ang, sk_name.
RT_EXPORT extern const struct zu_structparse rt_revolve_parse[];

// Storage, transformation and description ------------------------------------------------------

// Reads a v5 body (V, axis, R, ang, sketch name) and its sketch from `dbip`; 0 or -1.
RT_EXPORT int rt_revolve_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                                 const mat_t mat, const struct db_i *dbip);
// Writes a v5 body of 81 + strlen(sk_name) bytes; 0 or -1.
RT_EXPORT int rt_revolve_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                                 double local2mm, const struct db_i *dbip);
RT_EXPORT int rt_revolve_mat(struct rt_db_internal *op, const mat_t mat,
                             const struct rt_db_internal *ip);
RT_EXPORT int rt_revolve_xform(struct rt_db_internal *op, const mat_t mat,
                               struct rt_db_internal *ip, int release, struct db_i *dbip);
RT_EXPORT int rt_revolve_describe(struct zu_vls *str, const struct rt_db_internal *ip,
                                  int verbose, double mm2local);
// Releases the record and its sketch.
RT_EXPORT void rt_revolve_ifree(struct rt_db_internal *ip);
RT_EXPORT void rt_revolve_make(const struct rt_functab *ftp, struct rt_db_internal *ip,
                               double diameter);
RT_EXPORT const char *rt_revolve_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                          const struct rt_db_internal *ip,
                                          const struct zn_tol *tol);

// Ray tracing -----------------------------------------------------------------------------------

// Prepares the solid with its own copy of the sketch; 0, or -1 without a usable sketch.
RT_EXPORT int rt_revolve_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
RT_EXPORT int rt_revolve_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                              const struct zn_tol *tol);
// Appends the ray's segments; the number of hits, 0 for a miss, -1 on failure.
RT_EXPORT int rt_revolve_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                              struct seg *seghead);
RT_EXPORT void rt_revolve_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
RT_EXPORT void rt_revolve_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                             struct uv_coords *uvp);
RT_EXPORT void rt_revolve_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);
RT_EXPORT void rt_revolve_print(const struct soltab *stp);
RT_EXPORT void rt_revolve_free(struct soltab *stp);

// Drawing, tessellation and B-rep ---------------------------------------------------------------

RT_EXPORT int rt_revolve_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                              const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                              const struct zview *info);
// No mesher exists: -1 for a sketch with segments, 0 (nothing built) for one without.
RT_EXPORT int rt_revolve_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                              const struct zg_tess_tol *ttol, const struct zn_tol *tol);
RT_EXPORT void rt_revolve_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);

ZU_EXTERN_C_END

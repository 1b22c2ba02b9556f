#pragma once
// The deprecated spline object: a solid given as untrimmed NURBS surfaces. Storage in both
// database versions, description, text editing, transformation and mirroring; it traces and draws
// itself by converting to a B-rep.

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
struct face_g_snurb;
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
struct zu_vls;
struct zview;

#define RT_NURB_INTERNAL_MAGIC 0x002b2bddu

// The object's internal record.
struct rt_nurb_internal {
    uint32_t magic;               // RT_NURB_INTERNAL_MAGIC
    int nsrf;                     // number of surfaces
    struct face_g_snurb **srfs;   // the surfaces, owned
    ON_Brep *brep;                // the B-rep made at preparation; not owned
};

// Ends through zu_badmagic unless the pointer is an rt_nurb_internal.
#define RT_NURB_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_NURB_INTERNAL_MAGIC, "rt_nurb_internal")

// Storage, description and text editing ---------------------------------------------------------

// Bodies whose counts overrun the bytes, or with coordinate counts other than 3 and 4, orders
// outside 2..mesh size or knot counts other than order + mesh size, answer -1; the record then
// keeps the surfaces read before the bad one.
RT_EXPORT int rt_nurb_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                              const mat_t mat, const struct db_i *dbip);
RT_EXPORT int rt_nurb_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                              double local2mm, const struct db_i *dbip);
RT_EXPORT int rt_nurb_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                              const mat_t mat, const struct db_i *dbip);
RT_EXPORT int rt_nurb_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                              double local2mm, const struct db_i *dbip);
RT_EXPORT void rt_nurb_ifree(struct rt_db_internal *ip);
RT_EXPORT int rt_nurb_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                               double mm2local);
RT_EXPORT int rt_nurb_get(struct zu_vls *logstr, const struct rt_db_internal *ip,
                          const char *attr);
RT_EXPORT int rt_nurb_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                             const char **argv);
RT_EXPORT int rt_nurb_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);
RT_EXPORT int rt_nurb_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                           const struct zn_tol *tol);
// Writes `ip`'s control points carried by `mat` into `op`'s surfaces; 1 when the surface counts
// or mesh sizes differ, -1 for a bad coordinate count, else 0.
RT_EXPORT int rt_nurb_mat(struct rt_db_internal *op, const mat_t mat,
                          const struct rt_db_internal *ip);
// Reflects every surface across `plane`, exchanging its two parameter directions.
RT_EXPORT int rt_nurb_mirror(struct rt_db_internal *ip, const plane_t plane);

// Conversion, tracing and drawing ------------------------------------------------------------------

// Appends one face per surface to `*b`.
RT_EXPORT void rt_nurb_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);
// Replaces the spline object by an equivalent B-rep object; -1 (object unchanged) otherwise.
RT_EXPORT int rt_nurb_to_brep(struct rt_db_internal *ip);
RT_EXPORT int rt_nurb_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
RT_EXPORT int rt_nurb_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                           const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                           const struct zview *view);
// Always -1: splines are tessellated through their B-rep.
RT_EXPORT int rt_nurb_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                           const struct zg_tess_tol *ttol, const struct zn_tol *tol);

ZU_EXTERN_C_END

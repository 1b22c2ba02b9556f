#pragma once
// The metaball: control points that each radiate a scalar field, a method that says how a
// point's field falls off, and a threshold; the solid is where the summed field reaches the
// threshold. Record and field, storage, text access, preparation and ray marching, the
// wireframe and the marching-cubes tessellation.

#include <stdint.h>
#include <tracer/export.h>
#include <tracer/functab.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/list.h>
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
struct zu_vls;
struct zview;

// Rendering methods.
#define METABALL_METABALL 0
#define METABALL_ISOPOTENTIAL 1
#define METABALL_BLOB 2

// One control point, owned by the list of its record.
struct wdb_metaball_pnt {
    struct zu_list l;        // link; magic WDB_METABALLPT_MAGIC
    int type;                // 0 for every point made here
    fastf_t field_strength;  // signed strength, a length in mm
    fastf_t blobbiness;      // fall-off factor of the blob method, unitless
    point_t position;        // location, mm
    point_t position2;       // a second point, not used by the metaball operations
};

struct rt_metaball_internal {
    uint32_t magic;  // RT_METABALL_INTERNAL_MAGIC
    int method;      // METABALL_METABALL, METABALL_ISOPOTENTIAL or METABALL_BLOB
    fastf_t threshold;
    fastf_t init_step;   // ray-marching step; set only in a prepared copy
    fastf_t final_step;  // bisection limit; set only in a prepared copy
    struct zu_list points;
};

// Ends through zu_badmagic unless the pointer is an rt_metaball_internal.
#define RT_METABALL_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_METABALL_INTERNAL_MAGIC, "rt_metaball_internal")

// Exported point functions ----------------------------------------------------------------------

// 0, 1 or 2 for a name whose first four characters match "Metaball", "Isopotential" or
// "Blob" (case-sensitive); -1 otherwise.
RT_EXPORT int rt_metaball_lookup_type_id(const char *name);
// The name of method 0, 1 or 2; "unknown" for any other.
RT_EXPORT const char *rt_metaball_lookup_type_name(int id);
// Logs the point's position and field strength, multiplied by `mm2local`.
RT_EXPORT void rt_metaball_pnt_print(const struct wdb_metaball_pnt *metaball, fastf_t mm2local);
// The summed field of the record's points at *p.
RT_EXPORT fastf_t rt_metaball_point_value(const point_t *p, const struct rt_metaball_internal *mb);
// 1 when the field at *p reaches the threshold, else 0.
RT_EXPORT int rt_metaball_point_inside(const point_t *p, const struct rt_metaball_internal *mb);
// Appends a point at *loc with the strength and blobbiness given; 0.
RT_EXPORT int rt_metaball_add_point(struct rt_metaball_internal *mb, const point_t *loc,
                                    const fastf_t field_strength, const fastf_t blobbiness);
// The point at index i in list order, or null.
RT_EXPORT struct wdb_metaball_pnt *rt_metaball_get_pt_i(struct rt_metaball_internal *mb, int i);

// Field helpers shared by ray marching and tessellation ----------------------------------------

// A radius about *center (written unless there are no points) that holds the solid at
// `threshold`; -1 without points.
RT_EXPORT fastf_t rt_metaball_bounding_sphere(point_t *center, fastf_t threshold,
                                              const struct rt_metaball_internal *mb);
// Bisects between a and b (on either side of the surface, `step` apart) until the step is below
// `finalstep`; the last midpoint in *out.
RT_EXPORT void rt_metaball_refine_crossing(point_t out, const struct rt_metaball_internal *mb,
                                           const point_t a, const point_t b, fastf_t step,
                                           fastf_t finalstep);

// Storage, matrix and text ----------------------------------------------------------------------

RT_EXPORT int rt_metaball_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                                  const mat_t mat, const struct db_i *dbip);
RT_EXPORT int rt_metaball_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                                  double local2mm, const struct db_i *dbip);
// Applies `mat` to the points of `rop`; 1 (logged) when `ip` is another record, else 0.
RT_EXPORT int rt_metaball_mat(struct rt_db_internal *rop, const mat_t mat,
                              const struct rt_db_internal *ip);
RT_EXPORT void rt_metaball_ifree(struct rt_db_internal *ip);
// A new empty record (method 0, threshold 0) in `ip`.
RT_EXPORT void rt_metaball_make(const struct rt_functab *ftp, struct rt_db_internal *ip,
                                double diameter);
RT_EXPORT int rt_metaball_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);
RT_EXPORT int rt_metaball_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                                   double mm2local);
// "metaball method M thresh T PL { {x y z s b} ... }" with 25 significant digits; 0.
RT_EXPORT int rt_metaball_get(struct zu_vls *logstr, const struct rt_db_internal *ip,
                              const char *attr);
// Sets "method", "thresh" and "PL" from key/value pairs; 0, or 1 with the reason in `logstr`.
RT_EXPORT int rt_metaball_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                                 const char **argv);
RT_EXPORT int rt_metaball_form(struct zu_vls *logstr, const struct rt_functab *ftp);

// Preparation and ray queries -------------------------------------------------------------------

RT_EXPORT int rt_metaball_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                               const struct zn_tol *tol);
RT_EXPORT int rt_metaball_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
// Marches the ray through the field; the number of surface crossings found (two per segment).
RT_EXPORT int rt_metaball_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                               struct seg *seghead);
RT_EXPORT void rt_metaball_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
RT_EXPORT void rt_metaball_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                              struct uv_coords *uvp);
RT_EXPORT void rt_metaball_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);
RT_EXPORT void rt_metaball_print(const struct soltab *stp);
RT_EXPORT void rt_metaball_free(struct soltab *stp);

// Drawing and tessellation ----------------------------------------------------------------------

// Three circles of radius strength/threshold about each point; 0.
RT_EXPORT int rt_metaball_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                               const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                               const struct zview *view);
// Marching cubes over the bounding sphere into a new region of `m`; 0, -1, or a failed cube's
// negative result.
RT_EXPORT int rt_metaball_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                               const struct zg_tess_tol *ttol, const struct zn_tol *tol);

ZU_EXTERN_C_END

#pragma once
// The ARS: a solid swept through a stack of closed waterline curves of equal point counts; its
// record and the calls that store, transform, describe, edit, bound and draw it.

#include <stddef.h>
#include <stdint.h>
#include <tracer/export.h>
#include <tracer/functab.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/magic.h>

ZU_EXTERN_C_BEGIN

struct db_i;
struct rt_db_internal;
struct rt_parameter_set;
struct model;
struct nmgregion;
struct rt_i;
struct soltab;
struct zg_tess_tol;
struct zn_tol;
struct zu_external;
struct zu_list;
struct zu_vls;
struct zview;

// An ARS: curve i holds pts_per_curve points of three coordinates, then a closing copy of its
// first point.
struct rt_ars_internal {
    uint32_t magic;        // RT_ARS_INTERNAL_MAGIC
    size_t ncurves;        // number of curves
    size_t pts_per_curve;  // points on each curve, the closing point not counted
    fastf_t **curves;      // ncurves arrays of 3 * (pts_per_curve + 1) coordinates, owned here
};

// Ends through zu_badmagic unless the pointer is an rt_ars_internal.
#define RT_ARS_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_ARS_INTERNAL_MAGIC, "rt_ars_internal")

// Reads v4 'A' and 'B' records into `ip` and applies `mat`; 0 or -1.
RT_EXPORT int rt_ars_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);

// Writes `ip` as v4 records scaled by `local2mm`; 0 or -1.
RT_EXPORT int rt_ars_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip);

// Reads a v5 body into `ip` and applies `mat` (the identity when null); 0, 1 or -1.
RT_EXPORT int rt_ars_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);

// Writes `ip` as a v5 body scaled by `local2mm`; 0 or -1.
RT_EXPORT int rt_ars_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip);

// Transforms every point of `ip` by `mat` into `op` (which may be `ip`); 0, or 1 when the two
// records differ in shape.
RT_EXPORT int rt_ars_mat(struct rt_db_internal *op, const mat_t mat,
                         const struct rt_db_internal *ip);

// Appends the counts, the first point and, when verbose, every point to `str`; 0.
RT_EXPORT int rt_ars_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                              double mm2local);

// Frees the curves and the record of `ip` and clears idb_ptr.
RT_EXPORT void rt_ars_ifree(struct rt_db_internal *ip);

// Appends the whole record, or NC, PPC, C, C# or C#P#, to `logstr`; 0, or 1 with an error text.
RT_EXPORT int rt_ars_get(struct zu_vls *logstr, const struct rt_db_internal *ip, const char *attr);

// Sets NC, PPC, C# or C#P# from name/value pairs; 0, or 1 with an error text.
RT_EXPORT int rt_ars_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                            const char **argv);

// Fills no parameters; 0.
RT_EXPORT int rt_ars_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);

// Triangles between neighbouring curves as a region of m, normals outward; 0, or -1 (nothing
// made) when a curve backtracks on itself.
RT_EXPORT int rt_ars_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol);
// The B-rep of the tessellation's planar faces, added to *b (made when null).
RT_EXPORT void rt_ars_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);

// Prepares the solid as the BoT of its tessellation; rt_bot_prep's result, or -1 when the
// tessellation or its conversion fails.
RT_EXPORT int rt_ars_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);

// Appends the curves and the lines joining their corresponding points to `vhead`; 0.
RT_EXPORT int rt_ars_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                          const struct zview *info);

// The box of every point of `ip`, closing points included; 0.
RT_EXPORT int rt_ars_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                          const struct zn_tol *tol);

// Writes the label "V" at the first point under `mat`; 1, or 0 when there is nowhere to write.
RT_EXPORT int rt_ars_labels(struct rt_point_labels *pl, int pl_max, const mat_t xform,
                            const struct rt_db_internal *ip, const struct zn_tol *tol);

ZU_EXTERN_C_END

#pragma once
// The B-rep object: one trimmed-NURBS boundary representation stored as a 3dm archive image.
// Storage, description and Base64 text editing, transformation and mirroring; preparation and ray
// intersection with the preparation-cache record; wireframes and tessellation; plate mode,
// control-vertex selections, booleans and the validity report.

#include <stdint.h>
#include <tracer/export.h>
#include <tracer/functab.h>
#include <tracer/selection.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/magic.h>

ZU_EXTERN_C_BEGIN

struct application;
struct curvature;
struct db_i;
struct directory;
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

#define RT_BREP_INTERNAL_MAGIC 0x42524550u  // "BREP"

// The object's internal record.
struct rt_brep_internal {
    uint32_t magic;  // RT_BREP_INTERNAL_MAGIC
    ON_Brep *brep;   // the geometry; null once ray-tracing preparation has taken it over
};

// Ends through zu_badmagic unless the pointer is an rt_brep_internal.
#define RT_BREP_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_BREP_INTERNAL_MAGIC, "rt_brep_internal")

// One control vertex examined by the selection search.
struct rt_brep_selectable_cv {
    int face;           // face index
    int i;              // control-vertex index in the surface's first direction
    int j;              // control-vertex index in the second direction
    double start_dist;  // squared distance from the query's start point
    double line_dist;   // squared distance from the query's line
};

// One control vertex named by a selection.
struct rt_brep_cv_index {
    int face;
    int i;
    int j;
};

// The selection object of a B-rep selection (rt_selection's `obj`): a list of control vertices.
// Selections made by the find-selections slot hold exactly one.
struct rt_brep_selection {
    size_t count;
    struct rt_brep_cv_index *cvs;  // `count` entries
};

// Storage, description and text editing ---------------------------------------------------------

// The v5 body is one complete 3dm archive image holding the B-rep as its one geometry object.
// -1 when the body holds no B-rep (no record is made); else the result of rt_brep_mat.
RT_EXPORT int rt_brep_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                              const mat_t mat, const struct db_i *dbip);
// -1 for an internal of another type, a B-rep that is not valid (which the import would refuse)
// or a failed archive write, leaving `ep` empty; else 0.
RT_EXPORT int rt_brep_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                              double local2mm, const struct db_i *dbip);
// Frees the record and the B-rep it still holds.
RT_EXPORT void rt_brep_ifree(struct rt_db_internal *ip);
RT_EXPORT int rt_brep_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                               double mm2local);
// "brep" and the quoted Base64 archive; -1 for any attribute name or a failed write.
RT_EXPORT int rt_brep_get(struct zu_vls *logstr, const struct rt_db_internal *ip,
                          const char *attr);
// One argument: the Base64 archive text that replaces the B-rep. 1 when it holds no B-rep.
RT_EXPORT int rt_brep_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                             const char **argv);
RT_EXPORT void rt_brep_make(const struct rt_functab *ftp, struct rt_db_internal *ip,
                            double diameter);
RT_EXPORT int rt_brep_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);
RT_EXPORT int rt_brep_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                           const struct zn_tol *tol);
// Transforms the B-rep of `op` in place (reversed under a matrix of negative determinant); 1 when
// `ip` is another internal.
RT_EXPORT int rt_brep_mat(struct rt_db_internal *op, const mat_t mat,
                          const struct rt_db_internal *ip);
// Reflects the B-rep across `plane` (unit normal, distance), keeping outward normals.
RT_EXPORT int rt_brep_mirror(struct rt_db_internal *ip, const plane_t plane);

// Preparation, ray queries and the preparation-cache record --------------------------------------

RT_EXPORT int rt_brep_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
// The number of hits turned into segments; 0 for a miss.
RT_EXPORT int rt_brep_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                           struct seg *seghead);
RT_EXPORT void rt_brep_print(const struct soltab *stp);
RT_EXPORT void rt_brep_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
RT_EXPORT void rt_brep_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                          struct uv_coords *uvp);
RT_EXPORT void rt_brep_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);
RT_EXPORT void rt_brep_free(struct soltab *stp);
// Writes the prepared trees (a solid with a prepared record) or restores them (one without):
// 0 when written or restored, 1 when a restore is refused.
RT_EXPORT int rt_brep_prep_serialize(struct soltab *stp, const struct rt_db_internal *ip,
                                     struct zu_external *external, size_t *version);

// Wireframes and tessellation ------------------------------------------------------------------

// Every edge and the outline of every closed face's coarse surface tree; 0.
RT_EXPORT int rt_brep_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                           const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                           const struct zview *view);
// The same with curved edges sampled for the view; 0.
RT_EXPORT int rt_brep_adaptive_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                                    const struct zn_tol *tol, const struct zview *view,
                                    fastf_t s_size);
// -1 when an argument is missing or the tessellation fails; else the mesher's result.
RT_EXPORT int rt_brep_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                           const struct zg_tess_tol *ttol, const struct zn_tol *tol);
// Shaded triangles of every face; -1 when an argument is missing or the triangulation fails.
RT_EXPORT int rt_brep_plot_poly(struct zu_list *vhead, const struct directory *dp,
                                struct rt_db_internal *ip, const struct zg_tess_tol *ttol,
                                const struct zn_tol *tol, const struct zview *view);

// Plate mode, selections, booleans and validity --------------------------------------------------

// The "_plate_mode_thickness" (absolute value, mm) and "_plate_mode_nocos" ("1") attributes.
RT_EXPORT void rt_brep_plate_mode_getvals(double *thickness, int *nocos,
                                          const struct rt_db_internal *ip);
// 1 when `ip` holds a valid B-rep that is not a closed solid; else 0.
RT_EXPORT int rt_brep_plate_mode(const struct rt_db_internal *ip);
// The control vertices nearest to the query's line, nearest to its start first; null when the
// B-rep has no faces or was taken by preparation.
RT_EXPORT struct rt_selection_set *rt_brep_find_selections(const struct rt_db_internal *ip,
                                                           const struct rt_selection_query *query);
// Moves the selected control vertices; 0, or -1 on a refusal.
RT_EXPORT int rt_brep_process_selection(struct rt_db_internal *ip, struct db_i *dbip,
                                        const struct rt_selection *selection,
                                        const struct rt_selection_operation *op);
// Frees one selection made by rt_brep_find_selections (the set's free function).
RT_EXPORT void rt_brep_free_selection(struct rt_selection *selection);
// Union 'u', intersection '+' or difference '-' of two B-rep objects into `out`; -1 for another
// character, the boolean's negative result on its failure (`out` untouched either way); else 0.
RT_EXPORT int rt_brep_boolean(struct rt_db_internal *out, const struct rt_db_internal *ip1,
                              const struct rt_db_internal *ip2, char operation);
// 1 when `ip` holds a valid B-rep, else 0; messages appended to `msg` when given. Flags 0 or with
// bit 0 set run the validity check; others skip it.
RT_EXPORT int rt_brep_valid(struct zu_vls *msg, const struct rt_db_internal *ip, int flags);

ZU_EXTERN_C_END

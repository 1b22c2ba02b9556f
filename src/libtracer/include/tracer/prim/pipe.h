#pragma once
// The pipe: a tube swept along a chain of points, each with an outer and an inner diameter and a
// bend radius. Storage, description and text editing, the pipe rules with constrained edits and
// point editing, preparation and ray queries, drawing, tessellation, measures, B-rep conversion
// and mirroring.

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
struct rt_constraint_edit_result;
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
struct zu_ptbl;
struct zu_vls;
struct zview;

#define WDB_PIPESEG_MAGIC 0x9723ffefu
#define RT_PIPE_INTERNAL_MAGIC 0x7dd7bb3eu

// One point of a pipe, in millimetres.
struct wdb_pipe_pnt {
    struct zu_list l;     // chains the points in pipe order; magic WDB_PIPESEG_MAGIC
    point_t coord;        // position
    fastf_t id;           // inner diameter; not above 0 means no bore here
    fastf_t od;           // outer diameter
    fastf_t bend_radius;  // radius of the centre line of the bend at this point
};

// The pipe's points. A `points` head whose magic is 0 was never initialised.
struct rt_pipe_internal {
    uint32_t magic;         // RT_PIPE_INTERNAL_MAGIC
    struct zu_list points;  // the wdb_pipe_pnt records, first point first
    int point_count;        // the count read by the last import; 0 for a made pipe
};

// Ends through zu_badmagic unless the pointer is an rt_pipe_internal / a pipe point.
#define RT_PIPE_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_PIPE_INTERNAL_MAGIC, "rt_pipe_internal")
#define WDB_PIPESEG_CK(_p) ZU_CK_MAGIC(_p, WDB_PIPESEG_MAGIC, "wdb_pipe_pnt")

// The proposed edit of a constrained pipe edit. Kinds: 0 move the point to `pos`, 4 set its od,
// 5 its id, 6 its bend radius to `value`; 7, 8, 9 multiply every od, id or bend radius by
// `value`; any other kind changes nothing.
struct rt_pipe_edit_request {
    int kind;
    int index;  // the point, counted from 0 (kinds 0, 4, 5, 6)
    point_t pos;
    fastf_t value;
};

// How a constrained edit treats violations: 0 reject, 1 warn only, 2 and 3 snap (repair).
struct rt_constraint_edit_policy {
    int mode;
    int reserved;  // not read by the pipe
};

// Storage, description and text editing --------------------------------------------------------

// The v5 body: a 32-bit count and six doubles a point (x, y, z, id, od, bend radius), 4 + 48 n
// bytes. A count below 0 or a body of another length answers -1 unread; a 4-byte body of 0
// points imports an empty pipe.
RT_EXPORT int rt_pipe_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                              const mat_t mat, const struct db_i *dbip);
// -1 for a list never initialised, -4 for fewer than two points; else 0.
RT_EXPORT int rt_pipe_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                              double local2mm, const struct db_i *dbip);
// The v4 'w' record; -1 for another record or a count whose points overrun the record.
RT_EXPORT int rt_pipe_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                              const mat_t mat, const struct db_i *dbip);
// -1 for a list never initialised, -4 for a pipe without points; else 0.
RT_EXPORT int rt_pipe_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                              double local2mm, const struct db_i *dbip);
// Writes `ip`'s points carried by `mat` into `rop` (which may be `ip`); 1 when the two counts
// differ, else 0.
RT_EXPORT int rt_pipe_mat(struct rt_db_internal *rop, const mat_t mat,
                          const struct rt_db_internal *ip);
RT_EXPORT void rt_pipe_ifree(struct rt_db_internal *ip);
RT_EXPORT int rt_pipe_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                               double mm2local);
RT_EXPORT int rt_pipe_get(struct zu_vls *logstr, const struct rt_db_internal *ip,
                          const char *attr);
RT_EXPORT int rt_pipe_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                             const char **argv);
RT_EXPORT void rt_pipe_make(const struct rt_functab *ftp, struct rt_db_internal *ip,
                            double diameter);
RT_EXPORT int rt_pipe_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);
RT_EXPORT void rt_pipe_print(const struct soltab *stp);
// Logs one point, every value times `mm2local`.
RT_EXPORT void rt_pipe_pnt_print(const struct wdb_pipe_pnt *pp, double mm2local);
// Appends the same lines for the n-th point counting from 1; nothing for n outside 1..count.
RT_EXPORT void rt_vls_pipe_pnt(struct zu_vls *vls, int n, const struct rt_db_internal *ip,
                               double mm2local);

// Rules, constrained edits and point editing ---------------------------------------------------

// The number of counted rule violations of the list `points`; each violation (warnings too)
// appended to `violations` when given, the texts logged when `verbose`.
RT_EXPORT int rt_pipe_check_violations(struct zu_ptbl *violations, const struct zu_list *points,
                                       int verbose);
// The logging check; nonzero means the pipe is bad.
RT_EXPORT int rt_pipe_ck(const struct zu_list *points);
// The quiet check with a violation table.
RT_EXPORT int rt_pipe_validate(struct zu_ptbl *violations, const struct rt_pipe_internal *pip);
// Applies `edit` (may be null) under `policy`; 0 when the pipe keeps the edit or its repair.
RT_EXPORT int rt_pipe_project_apply(struct rt_constraint_edit_result *result,
                                    struct rt_db_internal *ip,
                                    const struct rt_pipe_edit_request *edit,
                                    const struct rt_constraint_edit_policy *policy);
RT_EXPORT struct wdb_pipe_pnt *rt_pipe_get_seg_i(struct rt_pipe_internal *pip, int k);
RT_EXPORT int rt_pipe_get_i_seg(const struct rt_pipe_internal *pip, const struct wdb_pipe_pnt *pp);
RT_EXPORT int rt_pipe_move_pnt(struct rt_pipe_internal *pip, struct wdb_pipe_pnt *pp,
                               const point_t pos);
RT_EXPORT struct wdb_pipe_pnt *rt_pipe_add_pnt(struct rt_pipe_internal *pip,
                                               struct wdb_pipe_pnt *pp, const point_t pos);
RT_EXPORT struct wdb_pipe_pnt *rt_pipe_ins_pnt(struct rt_pipe_internal *pip,
                                               struct wdb_pipe_pnt *pp, const point_t pos);
RT_EXPORT struct wdb_pipe_pnt *rt_pipe_delete_pnt(struct wdb_pipe_pnt *pp);
RT_EXPORT struct wdb_pipe_pnt *rt_pipe_find_pnt_nearest_pnt(const struct zu_list *points,
                                                            const point_t pick, const mat_t mat);

// Preparation and ray queries ------------------------------------------------------------------

RT_EXPORT int rt_pipe_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
RT_EXPORT int rt_pipe_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                           const struct zn_tol *tol);
// Appends the ray's segments; 1 when it appended any, else 0.
RT_EXPORT int rt_pipe_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                           struct seg *seghead);
RT_EXPORT void rt_pipe_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
RT_EXPORT void rt_pipe_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);
RT_EXPORT void rt_pipe_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                          struct uv_coords *uvp);
RT_EXPORT void rt_pipe_free(struct soltab *stp);

// Drawing, tessellation and B-rep conversion ---------------------------------------------------

RT_EXPORT int rt_pipe_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                           const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                           const struct zview *view);
RT_EXPORT int rt_pipe_adaptive_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                                    const struct zn_tol *tol, const struct zview *view,
                                    fastf_t s_size);
RT_EXPORT int rt_pipe_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                           const struct zg_tess_tol *ttol, const struct zn_tol *tol);
RT_EXPORT void rt_pipe_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);

// Measures and mirroring -----------------------------------------------------------------------

RT_EXPORT void rt_pipe_surf_area(fastf_t *area, const struct rt_db_internal *ip);
RT_EXPORT void rt_pipe_volume(fastf_t *vol, const struct rt_db_internal *ip);
RT_EXPORT void rt_pipe_centroid(point_t *cent, const struct rt_db_internal *ip);
// Reflects every point across `plane` (unit normal, distance); 0.
RT_EXPORT int rt_pipe_mirror(struct rt_db_internal *ip, const plane_t plane);

ZU_EXTERN_C_END

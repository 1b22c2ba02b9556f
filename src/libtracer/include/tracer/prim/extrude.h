#pragma once
// The extrusion: a sketch swept along a straight vector. The record names a sketch of the same
// database and keeps a private copy of it; the sketch vertex (x, y) stands for V + x A + y B at
// the bottom and for that point plus H at the top. Storage, ray tracing, drawing, tessellation,
// measures, B-rep conversion and editing access.

#include <stdint.h>
#include <tracer/export.h>
#include <tracer/functab.h>
#include <tracer/prim/sketch.h>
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

#define RT_EXTRUDE_INTERNAL_MAGIC 0x65787472u

// An extrusion in millimetres.
struct rt_extrude_internal {
    uint32_t magic;                     // RT_EXTRUDE_INTERNAL_MAGIC
    point_t V;                          // origin of the sketch plane at the bottom (key V)
    vect_t H;                           // sweep vector from bottom to top (key H)
    vect_t u_vec;                       // model vector of the sketch's x axis (key A)
    vect_t v_vec;                       // model vector of the sketch's y axis (key B)
    int keypoint;                       // kept for editors only (key K)
    char *sketch_name;                  // name of the sketch object, owned (key S)
    struct rt_sketch_internal *sketch;  // the sketch read at import, owned; null when not found
};

// Ends through zu_badmagic unless the pointer is an rt_extrude_internal.
#define RT_EXTRUDE_CK_MAGIC(_p) \
    ZU_CK_MAGIC(_p, RT_EXTRUDE_INTERNAL_MAGIC, "rt_extrude_internal")

// Storage, transformation and description ------------------------------------------------------

// Reads a 256-byte v4 record ('e') and its sketch from `dbip` (when given); 0 or -1.
RT_EXPORT int rt_extrude_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                                 const mat_t mat, const struct db_i *dbip);
// Writes a 256-byte v4 record, lengths scaled by `local2mm`; 0 or -1.
RT_EXPORT int rt_extrude_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                                 double local2mm, const struct db_i *dbip);
// Reads a v5 body (V, H, A, B, keypoint, sketch name) and its sketch; 0 or -1.
RT_EXPORT int rt_extrude_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                                 const mat_t mat, const struct db_i *dbip);
// Writes a v5 body of 101 + strlen(sketch_name) bytes; 0 or -1.
RT_EXPORT int rt_extrude_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                                 double local2mm, const struct db_i *dbip);
// Places V, H, A, B of `ip` under `mat` into `rop` (which may be `ip`); 0.
RT_EXPORT int rt_extrude_mat(struct rt_db_internal *rop, const mat_t mat,
                             const struct rt_db_internal *ip);
// Releases the record and its sketch.
RT_EXPORT void rt_extrude_ifree(struct rt_db_internal *ip);
// Transforms `ip` into `op` (which may be `ip`), moving or copying the sketch; 0.
RT_EXPORT int rt_extrude_xform(struct rt_db_internal *op, const mat_t mat,
                               struct rt_db_internal *ip, int release, struct db_i *dbip);
// Makes `ip` a new, empty extrusion.
RT_EXPORT void rt_extrude_make(const struct rt_functab *ftp, struct rt_db_internal *ip,
                               double diameter);
RT_EXPORT int rt_extrude_describe(struct zu_vls *str, const struct rt_db_internal *ip,
                                  int verbose, double mm2local);

// Ray tracing -----------------------------------------------------------------------------------

// Prepares the solid; 0, or -1 when it has no usable sketch.
RT_EXPORT int rt_extrude_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
// The bounding box without preparing; 0 or -1.
RT_EXPORT int rt_extrude_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                              const struct zn_tol *tol);
// Appends the ray's segments; the number of hits used (twice the segments), 0 for a miss.
RT_EXPORT int rt_extrude_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                              struct seg *seghead);
RT_EXPORT void rt_extrude_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
RT_EXPORT void rt_extrude_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);
RT_EXPORT void rt_extrude_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                             struct uv_coords *uvp);
RT_EXPORT void rt_extrude_print(const struct soltab *stp);
RT_EXPORT void rt_extrude_free(struct soltab *stp);

// Drawing and tessellation ----------------------------------------------------------------------

// Bottom and top outlines and one connector per drawn point; 0, or -1 for missing vertices.
RT_EXPORT int rt_extrude_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                              const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                              const struct zview *info);
// One region in `m`: the sketch's loops as one face with holes, swept along H. 0 (nothing made
// for a sketch without segments), -1 on failure, -2 when a loop does not close.
RT_EXPORT int rt_extrude_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                              const struct zg_tess_tol *ttol, const struct zn_tol *tol);
// A point in the middle of one segment, in sketch coordinates.
RT_EXPORT void sketch_seg_midpoint(const void *seg, const struct rt_sketch_internal *skt,
                                   point2d_t pt);

// Measures, B-rep and editing access -----------------------------------------------------------

RT_EXPORT void rt_extrude_volume(fastf_t *vol, const struct rt_db_internal *ip);
RT_EXPORT void rt_extrude_centroid(point_t *cent, const struct rt_db_internal *ip);
RT_EXPORT void rt_extrude_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);
RT_EXPORT int rt_extrude_get(struct zu_vls *logstr, const struct rt_db_internal *ip,
                             const char *attr);
RT_EXPORT int rt_extrude_tcladjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                                   const char **argv);
RT_EXPORT int rt_extrude_form(struct zu_vls *logstr, const struct rt_functab *ftp);
RT_EXPORT int rt_extrude_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);
RT_EXPORT const char *rt_extrude_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                          const struct rt_db_internal *ip,
                                          const struct zn_tol *tol);

ZU_EXTERN_C_END

#pragma once
// The sketch: a planar figure of lines, arcs, NURBS and Bezier curves over an indexed list of 2D
// vertices, placed in model space by an origin and two axis vectors. Its record, stored forms,
// curve operations, drawing, text access, measures, B-rep face, view polygons and the 2D line
// crossings that the swept solids use.

#include <stddef.h>
#include <stdint.h>
#include <tracer/export.h>
#include <tracer/functab.h>
#include <tracer/prim/sketch_seg.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/magic.h>

ZU_EXTERN_C_BEGIN

struct db_i;
struct directory;
struct resource;
struct rt_db_internal;
struct zg_tess_tol;
struct zn_tol;
struct zu_external;
struct zu_list;
struct zu_ptbl;
struct zu_vls;
struct zv_scene_obj;
struct zview;

// The segments of a sketch; each segment record starts with its magic, which tells its kind.
struct rt_curve {
    size_t count;    // number of segments
    int *reverse;    // per segment: nonzero when traversed from its end to its start
    void **segment;  // count segment records, owned
};

// A sketch: vertex (x, y) stands for the model point V + x * u_vec + y * v_vec.
struct rt_sketch_internal {
    uint32_t magic;        // RT_SKETCH_INTERNAL_MAGIC
    point_t V;             // origin of the sketch plane, mm
    vect_t u_vec;          // the sketch's x axis in model space (key A)
    vect_t v_vec;          // the sketch's y axis in model space (key B)
    size_t vert_count;     // number of vertices
    point2d_t *verts;      // vert_count vertices in mm, owned; null when there are none
    struct rt_curve curve; // the segments
};

// Ends through zu_badmagic unless the pointer is an rt_sketch_internal.
#define RT_SKETCH_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_SKETCH_INTERNAL_MAGIC, "rt_sketch_internal")

// ---- Record and storage ----

RT_EXPORT int rt_sketch_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                                const mat_t mat, const struct db_i *dbip);
RT_EXPORT int rt_sketch_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                                double local2mm, const struct db_i *dbip);
RT_EXPORT int rt_sketch_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                                const mat_t mat, const struct db_i *dbip);
RT_EXPORT int rt_sketch_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                                double local2mm, const struct db_i *dbip);
RT_EXPORT void rt_sketch_ifree(struct rt_db_internal *ip);
// Places the source's V, u_vec and v_vec under `mat` into `op` (which may be `ip`); 0.
RT_EXPORT int rt_sketch_mat(struct rt_db_internal *op, const mat_t mat,
                            const struct rt_db_internal *ip);
RT_EXPORT const char *rt_sketch_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                         const struct rt_db_internal *ip,
                                         const struct zn_tol *tol);

// A new deep copy of `sketch_ip`, owned by the caller.
RT_EXPORT struct rt_sketch_internal *rt_copy_sketch(const struct rt_sketch_internal *sketch_ip);
// Deep-copies the segments of `crv_in` into `crv_out`, whose old content is not freed.
RT_EXPORT void rt_copy_curve(struct rt_curve *crv_out, const struct rt_curve *crv_in);
// Frees every segment and both arrays; leaves count 0 and null arrays.
RT_EXPORT void rt_curve_free(struct rt_curve *crv);
// Number of segments naming vertices the sketch lacks (or of unknown kind); 1 for an empty curve.
RT_EXPORT int rt_check_curve(const struct rt_curve *crv, const struct rt_sketch_internal *skt,
                             int noisy);
// Reverses one segment in place (NURBS curves are left as they are).
RT_EXPORT void rt_curve_reverse_segment(uint32_t *lng);
// Orders the segments so that each starts where the one before ends, reversing where that helps.
RT_EXPORT void rt_curve_order_segments(struct rt_curve *crv);

// Ray-tracing slots: a sketch has no volume and is never hit.
RT_EXPORT int rt_sketch_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
RT_EXPORT int rt_sketch_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                             struct seg *seghead);
RT_EXPORT void rt_sketch_print(const struct soltab *stp);
RT_EXPORT void rt_sketch_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
RT_EXPORT void rt_sketch_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);
RT_EXPORT void rt_sketch_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                            struct uv_coords *uvp);
RT_EXPORT void rt_sketch_free(struct soltab *stp);

// ---- Drawing ----

// Appends one segment, placed by origin V and axes u_vec, v_vec, to `vhead`; 1 when the segment
// names vertices the sketch lacks (2 for a Bezier of bad degree that does too), else 0.
RT_EXPORT int seg_to_vlist(struct zu_list *vhead, const struct zg_tess_tol *ttol, const point_t V,
                           const vect_t u_vec, const vect_t v_vec,
                           const struct rt_sketch_internal *sketch_ip, const void *seg);
// Draws every segment; 0, or -1 when some named vertices the sketch lacks.
RT_EXPORT int rt_sketch_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                             const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                             const struct zview *info);

// ---- Text access ----

RT_EXPORT int rt_sketch_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                                 double mm2local);
RT_EXPORT int rt_sketch_get(struct zu_vls *logstr, const struct rt_db_internal *ip,
                            const char *attr);
RT_EXPORT int rt_sketch_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                               const char **argv);
RT_EXPORT int rt_sketch_form(struct zu_vls *logstr, const struct rt_functab *ftp);
RT_EXPORT int rt_sketch_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);
// Appends " SL { ... }" for the segments of `crv`; 0.
RT_EXPORT int rt_curve_to_tcl_list(struct zu_vls *str, const struct rt_curve *crv);

// ---- Measures, in sketch coordinates ----

// min x, max x, min y, max y of the curve.
RT_EXPORT void rt_sketch_bounds(const struct rt_sketch_internal *sk, fastf_t bounds[4]);
// 1 when the point lies inside the closed curve by crossing count, else 0.
RT_EXPORT int rt_sketch_contains(const struct rt_sketch_internal *sk, const point2d_t pt);
RT_EXPORT void rt_sketch_surf_area(fastf_t *area, const struct rt_db_internal *ip);
RT_EXPORT void rt_sketch_centroid(point_t *cent, const struct rt_db_internal *ip);

// ---- B-rep face ----

RT_EXPORT void rt_sketch_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);

// ---- View polygons ----

// A new polygon scene object in `v` from the line segments of the stored sketch, or null.
RT_EXPORT struct zv_scene_obj *db_sketch_to_scene_obj(const char *sname, struct db_i *dbip,
                                                      struct directory *dp, struct zview *v,
                                                      int flags);
// Stores the polygon of `s` as a new sketch named `sname`; its entry, or null.
RT_EXPORT struct directory *db_scene_obj_to_sketch(struct db_i *dbip, const char *sname,
                                                   struct zv_scene_obj *s);

// ---- 2D crossings ----

// One crossing of a 2D ray with a loop of sketch segments; the caller frees each record.
struct loop_inter {
    int loop_no;              // loop number the caller passed
    int vertex_index;         // vertex at a line segment's end that the ray meets, else -1
    fastf_t dist;             // ray parameter of the crossing; may be negative
    struct loop_inter *next;  // next record, null at the end
};

// Ray parameters (ascending) where the line meets the ellipse of centre `center` and
// perpendicular semi-axes `ra`, `rb`; the count 0, 1 or 2 (0 for a degenerate ellipse).
RT_EXPORT int isect_line2_ellipse(fastf_t dist[2], const fastf_t *ray_start,
                                  const fastf_t *ray_dir, const fastf_t *center,
                                  const fastf_t *ra, const fastf_t *rb);
// The ellipse crossings that lie on the arc from `start` to `end`, in their order.
RT_EXPORT int isect_line2_elliptic_arc(fastf_t dist[2], const fastf_t *ray_start,
                                       const fastf_t *ray_dir, const fastf_t *center,
                                       const fastf_t *ra, const fastf_t *rb,
                                       const fastf_t *norm, const fastf_t *start,
                                       const fastf_t *end, int orientation);
// Adds one record per crossing of the ray with the segments of `loop` to the front of *root;
// 0, or -1 after a message at the first segment it cannot cross (a NURBS curve).
RT_EXPORT int isect_2D_loop_ray(const fastf_t *pta, const fastf_t *dir, struct zu_ptbl *loop,
                                struct loop_inter **root, int which_loop,
                                const struct rt_sketch_internal *ip, const struct zn_tol *tol);

ZU_EXTERN_C_END

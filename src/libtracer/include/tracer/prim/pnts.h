#pragma once
// The point cloud: its record and the point records of its eight kinds.

#include <stdint.h>
#include <zn/defines.h>
#include <zu/color.h>
#include <tracer/export.h>
#include <tracer/functab.h>
#include <zu/export.h>
#include <zu/list.h>
#include <zu/magic.h>

ZU_EXTERN_C_BEGIN

// Point kinds: bit 0 colour, bit 1 scale, bit 2 normal.
typedef enum {
    RT_PNT_TYPE_PNT = 0,
    RT_PNT_TYPE_COL = 1,
    RT_PNT_TYPE_SCA = 2,
    RT_PNT_TYPE_COL_SCA = 3,
    RT_PNT_TYPE_NRM = 4,
    RT_PNT_TYPE_COL_NRM = 5,
    RT_PNT_TYPE_SCA_NRM = 6,
    RT_PNT_TYPE_COL_SCA_NRM = 7,
    RT_PNT_UNKNOWN = 8,
} rt_pnt_type;

// Point records: list link, position v, then colour c, scale s and normal n as the kind has them.
struct pnt {
    struct zu_list l;
    point_t v;
};
struct pnt_color {
    struct zu_list l;
    point_t v;
    struct zu_color c;
};
struct pnt_scale {
    struct zu_list l;
    point_t v;
    fastf_t s;
};
struct pnt_color_scale {
    struct zu_list l;
    point_t v;
    struct zu_color c;
    fastf_t s;
};
struct pnt_normal {
    struct zu_list l;
    point_t v;
    vect_t n;
};
struct pnt_color_normal {
    struct zu_list l;
    point_t v;
    struct zu_color c;
    vect_t n;
};
struct pnt_scale_normal {
    struct zu_list l;
    point_t v;
    fastf_t s;
    vect_t n;
};
struct pnt_color_scale_normal {
    struct zu_list l;
    point_t v;
    struct zu_color c;
    fastf_t s;
    vect_t n;
};

// A point cloud. `point` is the head node of the list of the kind's records (a node that carries
// no point); the list is empty when count is 0.
struct rt_pnts_internal {
    uint32_t magic;    // RT_PNTS_INTERNAL_MAGIC
    fastf_t scale;     // default sphere radius for kinds without their own scale, millimetres
    rt_pnt_type type;  // point kind
    uint64_t count;    // number of points
    void *point;       // head node of the point list, or null
};

// Ends through zu_badmagic unless the pointer is an rt_pnts_internal.
#define RT_PNTS_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_PNTS_INTERNAL_MAGIC, "rt_pnts_internal")

// Storage: a 14-byte header (default scale as a double, kind as 16 bits, count as 32 bits,
// big-endian) and then the points' fields as doubles. A body too short for its count, or of a
// kind outside 0-7, answers -1 without a record.
RT_EXPORT int rt_pnts_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                              const mat_t mat, const struct db_i *dbip);
RT_EXPORT int rt_pnts_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                              double local2mm, const struct db_i *dbip);
RT_EXPORT void rt_pnts_ifree(struct rt_db_internal *ip);
RT_EXPORT int rt_pnts_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                               double mm2local);
// Transforms the cloud in place (positions as points, normals as directions); the input must be
// the output or null.
RT_EXPORT int rt_pnts_mat(struct rt_db_internal *op, const mat_t mat,
                          const struct rt_db_internal *ip);
// The box of every sphere: points widened by their own positive scale, or by the default scale
// for the kinds without one.
RT_EXPORT int rt_pnts_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                           const struct zn_tol *tol);

// Ray tracing: every point with a positive radius is a sphere.
RT_EXPORT int rt_pnts_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
RT_EXPORT int rt_pnts_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                           struct seg *seghead);
RT_EXPORT void rt_pnts_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
RT_EXPORT void rt_pnts_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                          struct uv_coords *uvp);
RT_EXPORT void rt_pnts_print(const struct soltab *stp);
RT_EXPORT void rt_pnts_free(struct soltab *stp);

// Spheres of the default scale, or 2-mm crosses when it is not positive.
RT_EXPORT int rt_pnts_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                           const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                           const struct zview *view);
RT_EXPORT void rt_pnts_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);

ZU_EXTERN_C_END

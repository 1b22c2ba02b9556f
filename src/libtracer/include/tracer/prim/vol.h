#pragma once
// The voxel volume: a w x n x d grid of one-byte voxels, thresholded by the window [lo, hi], each
// voxel a box of `size` local units, placed in model space by a matrix. The voxels come from a
// raw data file or a binary object. Storage, description, ray intersection, wireframe,
// tessellation, measures and mirroring.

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
struct hit;
struct model;
struct nmgregion;
struct rt_db_internal;
struct rt_i;
struct rt_parameter_set;
struct seg;
struct shell;
struct soltab;
struct uv_coords;
struct xray;
struct zg_tess_tol;
struct zn_tol;
struct zu_external;
struct zu_list;
struct zu_structparse;
struct zu_vls;
struct zview;

#define RT_VOL_INTERNAL_MAGIC 0x987ba1d0u
#define RT_VOL_NAME_LEN 128

// A voxel volume. For ray tracing, voxel (x, y, z) is the box [x s0, (x+1) s0] x ... and the
// grid covers [0, w s0] x [0, n s1] x [0, d s2].
struct rt_vol_internal {
    uint32_t magic;                 // RT_VOL_INTERNAL_MAGIC while live, 0 after free
    char file[RT_VOL_NAME_LEN];     // data file, or binary object for source 'o'
    uint32_t w;                     // voxels along local x
    uint32_t n;                     // voxels along local y
    uint32_t d;                     // voxels along local z
    uint32_t lo;                    // lowest byte that is on
    uint32_t hi;                    // highest byte that is on (at most 255)
    double size[3];                 // voxel size along local x, y, z
    mat_t mat;                      // local to model
    struct rt_db_internal *binobj;  // the binary object read for source 'o' (owned), or null
    char src;                       // 'f' (file) or 'o' (binary object)
    unsigned char *map;             // padded voxel map (owned), or null
};

// Ends through zu_badmagic unless the pointer is an rt_vol_internal.
#define RT_VOL_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_VOL_INTERNAL_MAGIC, "rt_vol_internal")

// Byte of voxel (x, y, z), each index from -2 to its count + 1, of a padded map.
#define VOL_VOXEL(_map, _w, _n, _x, _y, _z)                                             \
    ((_map)[(((size_t)((int64_t)(_z) + 2)) * ((size_t)(_n) + 4) + (size_t)((int64_t)(_y) + 2)) * \
                ((size_t)(_w) + 4) +                                                   \
            (size_t)((int64_t)(_x) + 2)])

// The prepared form of a voxel volume.
struct rt_vol_specific {
    struct rt_vol_internal vol_i;  // copy of the record; owns the map
    vect_t axis_x, axis_y, axis_z; // images of the local axes (columns of mat's 3 x 3 part)
    mat_t inv_mat;                 // model to local
    point_t vol_origin;            // (0, 0, 0)
    point_t vol_large;             // (w s0, n s1, d s2)
};

// Key table: file, name (alias of file), src, w, n, d, lo, hi, size, mat.
RT_EXPORT extern const struct zu_structparse rt_vol_parse[];

// Storage and description ----------------------------------------------------------------------

// Reads a v4 string-solid record; 0, -1 (defective, unreasonable, unreadable file), -2 (parse).
RT_EXPORT int rt_vol_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);
// Reads a v5 body; 0 (also when the voxels cannot be loaded), -1 or -2 as for v4.
RT_EXPORT int rt_vol_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);
// Both exports write nothing and return -1 for another type or for values the import finds
// unreasonable.
RT_EXPORT int rt_vol_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                             double scale, const struct db_i *dbip);
RT_EXPORT int rt_vol_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                             double scale, const struct db_i *dbip);
RT_EXPORT int rt_vol_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                              double mm2local);
RT_EXPORT int rt_vol_mat(struct rt_db_internal *rop, const mat_t mat,
                         const struct rt_db_internal *ip);
RT_EXPORT int rt_vol_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);
RT_EXPORT void rt_vol_ifree(struct rt_db_internal *ip);

// Ray tracing ----------------------------------------------------------------------------------

RT_EXPORT int rt_vol_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                          const struct zn_tol *tol);
// Prepares the solid; it takes over the record's map (an all-zero one when there is none).
// 0, or 1 for a singular matrix.
RT_EXPORT int rt_vol_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
// Walks the ray voxel by voxel; 2 when seghead holds segments afterwards, else 0.
RT_EXPORT int rt_vol_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                          struct seg *seghead);
RT_EXPORT void rt_vol_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
RT_EXPORT void rt_vol_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                         struct uv_coords *uvp);
RT_EXPORT void rt_vol_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);
RT_EXPORT void rt_vol_print(const struct soltab *stp);
RT_EXPORT void rt_vol_free(struct soltab *stp);

// Drawing, tessellation, measures --------------------------------------------------------------

// Wireframe of the boundary faces; 0, or 1 when the record has no map.
RT_EXPORT int rt_vol_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                          const struct zview *info);
// Appends the closed outline p0 p1 p2 p3 (voxel units, scaled by the record's size).
RT_EXPORT void rt_vol_plot_face(const point_t p0, const point_t p1, const point_t p2,
                                const point_t p3, const mat_t mat, struct zu_list *vhead,
                                const struct rt_vol_internal *vip);
// Tessellates into a new region of m; 0, or -1 with *rp null (no map, no face, failed face).
RT_EXPORT int rt_vol_tess(struct nmgregion **rp, struct model *m, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol);
// The B-rep of the tessellation's planar faces, added to *b (made when null).
RT_EXPORT void rt_vol_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);
// One rectangle (voxel units) made a face of s; 0, or non-zero when its plane fails.
RT_EXPORT int rt_vol_tess_face(struct shell *s, const struct rt_vol_internal *vip,
                               const struct zn_tol *tol, const point_t p0, const point_t p1,
                               const point_t p2, const point_t p3);
RT_EXPORT void rt_vol_volume(fastf_t *vol, const struct rt_db_internal *ip);
RT_EXPORT void rt_vol_surf_area(fastf_t *area, const struct rt_db_internal *ip);
RT_EXPORT void rt_vol_centroid(point_t *cent, const struct rt_db_internal *ip);
RT_EXPORT const char *rt_vol_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                      const struct rt_db_internal *ip, const struct zn_tol *tol);
RT_EXPORT void rt_vol_mirror(struct rt_db_internal *ip, const plane_t plane);

ZU_EXTERN_C_END

#pragma once
// The extruded bitmap: a w x n grid of one-byte cells in the local x-y plane, every non-zero cell
// extruded along local z through the depth d, placed in model space by a matrix. The cells come
// from a raw data file on the database's search path or from a binary object. Storage,
// description, key access, ray intersection, wireframe, tessellation, measures and mirroring.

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
struct soltab;
struct uv_coords;
struct xray;
struct zg_tess_tol;
struct zn_tol;
struct zu_external;
struct zu_list;
struct zu_mapped_file;
struct zu_structparse;
struct zu_vls;
struct zview;

#define RT_EBM_INTERNAL_MAGIC 0xf901b231u
#define RT_EBM_NAME_LEN 256

// An extruded bitmap. Cell (x, y) covers [x, x+1] x [y, y+1] of the local frame and the solid
// lies in [0, w] x [0, n] x [0, d].
struct rt_ebm_internal {
    uint32_t magic;                   // RT_EBM_INTERNAL_MAGIC while live, 0 after free
    char file[RT_EBM_NAME_LEN];       // data file, or binary object for source 'o'
    uint32_t w;                       // cells along local x
    uint32_t n;                       // cells along local y
    double d;                         // extrusion depth along local z
    mat_t mat;                        // local to model
    unsigned char *obj_bitmap;        // own padded bitmap (object data, or a file whose shared
                                      // copy has other dimensions); read whenever set
    struct zu_mapped_file *mapped;    // the data file's shared image (one use owned), or null
    struct rt_db_internal *binobj;    // the binary object read for source 'o' (owned), or null
    char src;                         // 'f' (file) or 'o' (binary object)
};

// Ends through zu_badmagic unless the pointer is an rt_ebm_internal.
#define RT_EBM_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_EBM_INTERNAL_MAGIC, "rt_ebm_internal")

// Byte of cell (x, y), x in [-2, w+1] and y in [-2, n+1], of a padded bitmap of width w.
#define EBM_CELL(_bits, _w, _x, _y) \
    ((_bits)[((size_t)((int64_t)(_y) + 2)) * ((size_t)(_w) + 4) + (size_t)((int64_t)(_x) + 2)])

// The prepared form of an extruded bitmap.
struct rt_ebm_specific {
    struct rt_ebm_internal ebm_i;  // copy of the record; owns the data the record held
    vect_t axis_x;                 // image of local +x (column 0 of mat's 3 x 3 part)
    vect_t axis_y;                 // image of local +y
    vect_t axis_z;                 // image of local +z
    vect_t cellsize;               // (1, 1, 1)
    point_t ebm_origin;            // (0, 0, 0)
    point_t ebm_large;             // (w, n, d)
    mat_t inv_mat;                 // model to local
};

// Key table: file, name (alias of file), src, w, n, d, mat.
RT_EXPORT extern const struct zu_structparse rt_ebm_parse[];

// The padded bitmap of a record (its own copy, else the file's shared one), or null.
RT_EXPORT const unsigned char *rt_ebm_bitmap(const struct rt_ebm_internal *eip);

// Storage, description and keys ----------------------------------------------------------------

// Reads a v4 string-solid record; 0, -1 (defective record, unreasonable values, missing data),
// -2 (text that does not parse).
RT_EXPORT int rt_ebm_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);
// Reads a v5 body; 0, -1 or -2 as for v4.
RT_EXPORT int rt_ebm_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);
// Writes a 1024-byte v4 record, matrix element 15 divided by `scale`; 0, or -1 (nothing written)
// for another type or for values the import finds unreasonable.
RT_EXPORT int rt_ebm_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                             double scale, const struct db_i *dbip);
// Writes the v5 body (parameter text and its NUL); 0, or -1 (nothing written) for another type or
// for values the import finds unreasonable.
RT_EXPORT int rt_ebm_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                             double scale, const struct db_i *dbip);
// Appends the description; 0.
RT_EXPORT int rt_ebm_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                              double mm2local);
// Appends all keys, or the one named; 0, or 1 for an unknown attribute.
RT_EXPORT int rt_ebm_get(struct zu_vls *logstr, const struct rt_db_internal *ip,
                         const char *attr);
// Sets keys from attribute/value pairs; 0, or 1 on an error.
RT_EXPORT int rt_ebm_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                            const char **argv);
// Appends the form template; 0.
RT_EXPORT int rt_ebm_form(struct zu_vls *logstr, const struct rt_functab *ftp);
// Makes the default record (d 1, identity matrix, no file).
RT_EXPORT void rt_ebm_make(const struct rt_functab *ftp, struct rt_db_internal *ip,
                           double diameter);
// Fills nothing; 0.
RT_EXPORT int rt_ebm_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);
// Writes mat x ip's matrix into rop's record; 0.
RT_EXPORT int rt_ebm_mat(struct rt_db_internal *rop, const mat_t mat,
                         const struct rt_db_internal *ip);
// Releases the record, its use of the data file and the data it still owns.
RT_EXPORT void rt_ebm_ifree(struct rt_db_internal *ip);

// Ray tracing ----------------------------------------------------------------------------------

// Model-space box of the local box [0, w] x [0, n] x [0, d]; 0.
RT_EXPORT int rt_ebm_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                          const struct zn_tol *tol);
// Prepares the solid; it takes over the record's bitmap data. 0, or 1 for a singular matrix.
RT_EXPORT int rt_ebm_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
// Segments of the ray through the solid; the number of hits made (two per segment).
RT_EXPORT int rt_ebm_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                          struct seg *seghead);
// Hit point and normal (the unnormalised local axis images).
RT_EXPORT void ebm_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
// Texture coordinates: the cell's column / w and row / n.
RT_EXPORT void rt_ebm_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                         struct uv_coords *uvp);
// Flat curvature.
RT_EXPORT void rt_ebm_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);
RT_EXPORT void rt_ebm_print(const struct soltab *stp);
RT_EXPORT void rt_ebm_free(struct soltab *stp);

// Drawing, tessellation, measures --------------------------------------------------------------

// Wireframe: one rectangle per maximal run of boundary cell sides; 0.
RT_EXPORT int rt_ebm_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                          const struct zview *info);
// Appends the outline of the wall from (x1, y1) to (x2, y2), 0 to d high.
RT_EXPORT void rt_ebm_plot_wall(int x1, int y1, int x2, int y2, const mat_t mat,
                                struct zu_list *vhead, double d);
// Tessellates into a new region of m: the outline loops made a base face and extruded; 0, or -1.
RT_EXPORT int rt_ebm_tess(struct nmgregion **rp, struct model *m, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol);
// The B-rep of the tessellation's planar faces, added to *b (made when null).
RT_EXPORT void rt_ebm_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);
RT_EXPORT void rt_ebm_surf_area(fastf_t *area, const struct rt_db_internal *ip);
RT_EXPORT void rt_ebm_centroid(point_t *cent, const struct rt_db_internal *ip);
// The image of the local origin for key "V" (or none); the key used, or null.
RT_EXPORT const char *rt_ebm_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                      const struct rt_db_internal *ip, const struct zn_tol *tol);
// Mirrors the record across the plane (unit normal, distance).
RT_EXPORT void rt_ebm_mirror(struct rt_db_internal *ip, const plane_t plane);

ZU_EXTERN_C_END

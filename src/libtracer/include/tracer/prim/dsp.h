#pragma once
// The displacement map: a grid of unsigned 16-bit heights rising from the plane z = 0 of its
// solid space, placed in model space by a matrix. The heights live in a data file on the
// database's search path or in a binary object of the same database. Storage, description,
// preparation with a pyramid of bounding boxes, ray intersection, normals, wireframe, queries
// and measures.

#include <stdint.h>
#include <tracer/export.h>
#include <tracer/functab.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/magic.h>
#include <zu/vls.h>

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
struct zview;

// Where the heights come from.
#define RT_DSP_SRC_V4_FILE '4'  // data file, listed with the v4 key table
#define RT_DSP_SRC_FILE 'f'     // data file
#define RT_DSP_SRC_OBJ 'o'      // binary object of the database

// How each cell top is split into two triangles.
#define DSP_CUT_DIR_ADAPT 'a'  // per cell, along the flatter diagonal
#define DSP_CUT_DIR_llUR 'l'   // along the A-D diagonal
#define DSP_CUT_DIR_ULlr 'L'   // along the B-C diagonal

// A displacement map. Solid space covers x in [0, dsp_xcnt - 1] and y in [0, dsp_ycnt - 1], one
// unit per sample, and z from 0 up to the heights.
struct rt_dsp_internal {
    uint32_t magic;             // RT_DSP_INTERNAL_MAGIC while live, 0 after free
    struct zu_vls dsp_name;     // data file name (sources '4', 'f') or binary object name ('o')
    uint32_t dsp_xcnt;          // samples along x
    uint32_t dsp_ycnt;          // samples along y
    uint16_t dsp_smooth;        // normal smoothing: 0 off, 1 linear, 2 cubic weights
    char dsp_cuttype;           // 'a', 'l' or 'L'
    mat_t dsp_mtos;             // model to solid, the inverse of dsp_stom
    mat_t dsp_stom;             // solid to model
    uint16_t *dsp_buf;          // host-order heights, row after row; not owned; null when absent
    struct zu_mapped_file *dsp_mp;   // the data file's shared image (one use owned), or null
    struct rt_db_internal *dsp_bip;  // the binary object holding the heights (owned), or null
    char dsp_datasrc;           // '4', 'f' or 'o'
};

// Ends through zu_badmagic unless the pointer is an rt_dsp_internal.
#define RT_DSP_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_DSP_INTERNAL_MAGIC, "rt_dsp_internal")

// Height at grid point (x, y) of a record whose heights are loaded.
#define DSP(_p, _x, _y) ((_p)->dsp_buf[(size_t)(_y) * (_p)->dsp_xcnt + (size_t)(_x)])

// Box faces of solid space, their hits' surface numbers, and the cell-top triangle's.
#define DSP_XMIN 0
#define DSP_XMAX 1
#define DSP_YMIN 2
#define DSP_YMAX 3
#define DSP_ZMIN 4
#define DSP_ZMAX 5
#define DSP_TRI 7

#define DSP_BB_MAGIC 234u

// One box of the pyramid: a range of cells and the lowest and highest height inside.
struct dsp_bb {
    uint32_t magic;                   // DSP_BB_MAGIC
    uint16_t dsp_min[3];              // first cell x, first cell y, lowest height
    uint16_t dsp_max[3];              // one past the last cell x and y, highest height
    uint16_t dsp_subcell_size;        // cells spanned by one child (0 in layer 0)
    uint16_t dspb_ch_dim[2];          // children along x and y (0, 0 in layer 0)
    struct dsp_bb *dspb_children[16]; // children, row after row
};

// One layer of the pyramid: its boxes along x and y and its first box.
struct dsp_bb_layer {
    uint32_t dim[2];
    struct dsp_bb *p;
};

// The lowest and highest height of one box of the pyramid, in the shot's compact copy.
struct dsp_box_heights {
    uint16_t lo, hi;
};

// Boxes of a layer grouped under one box of the layer above: up to 4 x 4, so that their heights
// share one cache line.
#define DSP_BLOCK 16

// A prepared displacement map.
struct dsp_specific {
    struct rt_dsp_internal dsp_i;  // copy of the record; shares its heights
    double dsp_pl_dist[6];         // distances of the solid-space box faces, by face number
    double dsp_min_elev;           // lowest height of the map
    int32_t xsiz;                  // cells along x
    int32_t ysiz;                  // cells along y
    int32_t num_layers;            // layers of the pyramid, at least 1
    struct dsp_bb_layer *layers;   // layer 0 is the finest
    struct dsp_bb *bb_array;       // every box of every layer, layer 0 first
    // The shot's compact copy of the pyramid between layer 0 and the top box. Layer k, 0 < k <
    // num_layers - 1, holds the heights of its boxes in blocks of DSP_BLOCK, one block per box
    // of layer k + 1 in that layer's row order: child (c, r) of box b of layer k + 1 is
    // walk_heights[k][DSP_BLOCK b + 4 r + c]; places past the map's edge are not used. A box's
    // cells follow from its layer and its indices, and a cell's heights from its corners, so
    // nothing else is stored. Null (and walk_heights[0] null) when there is no such layer.
    struct dsp_box_heights **walk_heights;
    void *walk_block;  // the allocation holding the blocks
};

// Key tables: the full one (v4 import parse, get and adjust of sources 'f' and 'o', the row's
// parse table) and the v4 one (get and adjust of source '4', the v4 export).
RT_EXPORT extern const struct zu_structparse dsp_full_ptab[];
RT_EXPORT extern const struct zu_structparse dsp_v4_ptab[];

// Record, storage and description --------------------------------------------------------------

// The record of `ip` when it has usable heights (loaded, at least 2 x 2 samples, and a binary
// object large enough), else null.
RT_EXPORT struct rt_dsp_internal *dsp_usable_internal(const struct rt_db_internal *ip);

// Loads the heights of `dsp` from its data file or binary object; 0, 1 when the named data
// cannot be used, -1 for an unknown data source.
RT_EXPORT int dsp_get_data(struct rt_dsp_internal *dsp, const struct db_i *dbip);

// Appends the description of `dsp` to `vls`.
RT_EXPORT void dsp_print(struct zu_vls *vls, const struct rt_dsp_internal *dsp);

// Reads a v5 body into `ip`; 0, or -2 for a short body, bad contents or unloadable heights.
RT_EXPORT int rt_dsp_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);

// Writes `ip` as a v5 body, element 15 of the matrix scaled by `local2mm`; 0, or -1 (nothing
// written) for another type or what the import refuses: a zero count, a singular placement once
// scaled, an empty data name.
RT_EXPORT int rt_dsp_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip);

// Reads a v4 string-solid record into `ip`; 0, -1 for a record of another kind, -2 for bad
// contents or unloadable heights.
RT_EXPORT int rt_dsp_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);

// Writes `ip` as a 1024-byte v4 string-solid record; 0, or -1 (nothing written) for another type,
// a zero count or a singular placement once scaled.
RT_EXPORT int rt_dsp_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip);

// Releases the record of `ip`, its use of the data file and its binary object.
RT_EXPORT void rt_dsp_ifree(struct rt_db_internal *ip);

// Appends the description of `ip` to `str`; 0.
RT_EXPORT int rt_dsp_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                              double mm2local);

// Logs the database version and the description of a prepared solid.
RT_EXPORT void rt_dsp_print(const struct soltab *stp);

// Tcl-style text of one key, or of all keys of the record's table; 0, or 1 for an unknown key.
RT_EXPORT int rt_dsp_get(struct zu_vls *logstr, const struct rt_db_internal *ip, const char *attr);

// Sets keys from name/value pairs through the record's table; 1 for an unknown data source.
RT_EXPORT int rt_dsp_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                            const char **argv);

// Fills `ip` with a new default record.
RT_EXPORT void rt_dsp_make(const struct rt_functab *ftp, struct rt_db_internal *ip,
                           double diameter);

// No parameter report: 0.
RT_EXPORT int rt_dsp_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);

// Sets the matrices of `rop` to `mat` times those of `ip`; 0, or -1 when the product is
// singular (rop unchanged).
RT_EXPORT int rt_dsp_mat(struct rt_db_internal *rop, const mat_t mat,
                         const struct rt_db_internal *ip);

// Preparation and ray tracing --------------------------------------------------------------------

// Prepares `stp` with the box pyramid; 0, or 1 when the map cannot be prepared.
RT_EXPORT int rt_dsp_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);

// Model-space box of an unprepared record; 0, or 1 without usable heights.
RT_EXPORT int rt_dsp_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                          const struct zn_tol *tol);

// Releases the prepared data of `stp`.
RT_EXPORT void rt_dsp_free(struct soltab *stp);

// Appends the segments of ray `rp` (model space) to `seghead`; twice their number.
RT_EXPORT int rt_dsp_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                          struct seg *seghead);

// Sets the hit's model-space point and unit normal, smoothed on cell tops when asked.
RT_EXPORT void rt_dsp_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);

// Zero curvature with a principal direction perpendicular to the normal.
RT_EXPORT void rt_dsp_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);

// Texture coordinates across the whole map and their footprint.
RT_EXPORT void rt_dsp_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                         struct uv_coords *uvp);

// Unit model-space normal at grid point (col, row); `plotfile` (may be null) and `len` serve the
// debug drawing.
RT_EXPORT void compute_normal_at_gridpoint(vect_t N, const struct dsp_specific *dsp, unsigned col,
                                           unsigned row, void *plotfile, double len);

// The cut of cell (x, y): 'l' (A-D) or 'L' (B-C); adaptive maps choose the flatter diagonal.
RT_EXPORT char dsp_choose_cut(const struct rt_dsp_internal *dsp, int x, int y, int xlim,
                              int ylim);

// Drawing and queries --------------------------------------------------------------------------

// Appends the wireframe to `vhead`; 0.
RT_EXPORT int rt_dsp_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                          const struct zview *info);

// Hands out the heights and placement of a prepared map through each non-null pointer.
RT_EXPORT void dsp_query_terrain(const struct soltab *stp, uint16_t **buf, int *xcnt, int *ycnt,
                                 fastf_t *stom, int *cuttype, int *smooth);

// The model-space point of the surface straight above or below `pt` (in solid space); 0, or 1
// when `stp` is not a displacement map.
RT_EXPORT int dsp_pos(point_t out, const struct soltab *stp, const point_t pt);

// Point of the triangle (origin, bx, cy) over solid-space `pt`; 0, or 1 when not over it.
RT_EXPORT int dsp_tri_point(point_t out, const int32_t origin[3], const int32_t bx[3],
                            const int32_t cy[3], const point_t pt);

// Key point "V", the solid origin in model space; the key text, or null.
RT_EXPORT const char *rt_dsp_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                      const struct rt_db_internal *ip, const struct zn_tol *tol);

// Measures and mirror ----------------------------------------------------------------------------

// Exact volume of the solid the ray intersection sees; 0 without usable heights.
RT_EXPORT void rt_dsp_volume(fastf_t *vol, const struct rt_db_internal *ip);

// Exact surface area: top triangles, bottom and the four walls; 0 without usable heights.
RT_EXPORT void rt_dsp_surf_area(fastf_t *area, const struct rt_db_internal *ip);

// Model-space area of the triangle with solid-space corners (a, b, 0), (c, d, e), (f, g, h).
RT_EXPORT double dsp_surf_area_triangle(const mat_t stom, double a, double b, double c, double d,
                                        double e, double f, double g, double h);

// Mirrors the map across `plane` by composing the reflection into dsp_stom.
RT_EXPORT void rt_dsp_mirror(struct rt_db_internal *ip, const plane_t plane);

// Conversion -------------------------------------------------------------------------------------

// Tessellates the map into a new region of `m` holding one closed shell of triangles: the
// decimating path for coarse tolerances, the full terrain mesher otherwise or when that fails.
// 0 with the region stored through r, -1 when nothing was made. ttol and tol may be null.
RT_EXPORT int rt_dsp_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol);

// Appends to *b (made when null; nothing happens when b is null) the six faces that bound the
// solid: bottom, the sides y = 0, x = 0, y = Y, x = X, and a top of one degree-reduced Bézier
// surface over the heights (orders 2 and up). Maps narrower than 2 x 2 samples add nothing.
// `tol` is not used.
RT_EXPORT void rt_dsp_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);

ZU_EXTERN_C_END

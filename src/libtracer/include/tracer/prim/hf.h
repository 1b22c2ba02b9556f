#pragma once
// The height field (deprecated; displacement maps replace it): w x n samples from a data file,
// laid over a rectangle of a base plane, the solid lying between the base and the triangulated
// terrain. Read from v4 databases only; converts into a displacement map.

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

#define RT_HF_INTERNAL_MAGIC 0x4846494du  // "HFIM"
#define RT_HF_NAME_LEN 128

// A height field. Sample (i, j) stands for v + i xlen/(w-1) x + j ylen/(n-1) y + h (x X y),
// h = sample * file2mm.
struct rt_hf_internal {
    uint32_t magic;                // RT_HF_INTERNAL_MAGIC while live, 0 after free
    char cfile[RT_HF_NAME_LEN];    // control file, or empty
    char dfile[RT_HF_NAME_LEN];    // data file of the samples
    char fmt[8];                   // sample format of the data file, a conversion cookie
    int32_t w;                     // samples along x (at least 2)
    int32_t n;                     // samples along y (at least 2)
    int32_t shorts;                // non-zero: samples held as unsigned 16-bit, else doubles
    double file2mm;                // sample value to millimetres of height
    point_t v;                     // origin corner
    vect_t x;                      // unit direction of the x edge
    vect_t y;                      // unit direction of the y edge
    double xlen;                   // length of the x edge
    double ylen;                   // length of the y edge
    double zscale;                 // extra height factor of the wireframe alone
    struct zu_mapped_file *mp;     // the data file's shared image; its application buffer holds
                                   // the host-order samples (one use owned)
};

// Ends through zu_badmagic unless the pointer is an rt_hf_internal.
#define RT_HF_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_HF_INTERNAL_MAGIC, "rt_hf_internal")

// The prepared form of a height field.
struct hf_specific {
    point_t hf_V;       // origin corner
    point_t hf_VO;      // opposite top corner
    vect_t hf_X;        // unit x direction
    double hf_Xlen;
    vect_t hf_Y;        // unit y direction
    double hf_Ylen;
    vect_t hf_N;        // unit height direction
    double hf_max;      // highest sample * file2mm
    double hf_file2mm;
    int32_t hf_w;
    int32_t hf_n;
    int32_t hf_shorts;
    struct zu_mapped_file *hf_mp;  // the shared data file; one use owned
};

// Key tables: the record's (13 keys) and the control file's (dfile, fmt, w, n, shorts, file2mm).
RT_EXPORT extern const struct zu_structparse rt_hf_parse[];
RT_EXPORT extern const struct zu_structparse rt_hf_cparse[];

// The host-order samples of a record (w * n of them, 16-bit or double after `shorts`), or null.
RT_EXPORT const void *rt_hf_samples(const struct rt_hf_internal *hip);

// Storage and description ----------------------------------------------------------------------

// Reads a v4 string-solid record with its control and data files; 0, -1 (not a string solid),
// -2 (any other failure; ip left without a record).
RT_EXPORT int rt_hf_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                            const mat_t mat, const struct db_i *dbip);
// Writes the 1024-byte v4 record, lengths divided by local2mm; 0 or -1.
RT_EXPORT int rt_hf_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                            double local2mm, const struct db_i *dbip);
// There is no v5 form: both log the deprecation and return -1.
RT_EXPORT int rt_hf_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                            const mat_t mat, const struct db_i *dbip);
RT_EXPORT int rt_hf_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                            double local2mm, const struct db_i *dbip);
RT_EXPORT int rt_hf_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                             double mm2local);
RT_EXPORT void rt_hf_ifree(struct rt_db_internal *ip);
RT_EXPORT int rt_hf_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);

// Ray tracing ----------------------------------------------------------------------------------

// Prepares the solid; 0, or 1 when x is not perpendicular to y (or there are no samples).
RT_EXPORT int rt_hf_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
// Hits on walls, bottom and terrain paired into segments; the number of hits (even).
RT_EXPORT int rt_hf_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                         struct seg *seghead);
RT_EXPORT void rt_hf_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
RT_EXPORT void rt_hf_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                        struct uv_coords *uvp);
RT_EXPORT void rt_hf_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);
RT_EXPORT int rt_hf_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                         const struct zn_tol *tol);
RT_EXPORT void rt_hf_print(const struct soltab *stp);
RT_EXPORT void rt_hf_free(struct soltab *stp);

// Drawing, conversion ---------------------------------------------------------------------------

// Wireframe: base outline, four profiles and interior lines every few samples; 0.
RT_EXPORT int rt_hf_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                         const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                         const struct zview *info);
// Declines: -1, no region.
RT_EXPORT int rt_hf_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                         const struct zg_tess_tol *ttol, const struct zn_tol *tol);
// The origin corner through mat for key "V" (or none); the key, or null.
RT_EXPORT const char *rt_hf_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                     const struct rt_db_internal *ip, const struct zn_tol *tol);
// Turns the height field of ip into a displacement map in place; 0, or -1 with ip unchanged
// (double samples, data the map could not load, a singular placement).
RT_EXPORT int rt_hf_to_dsp(struct rt_db_internal *ip);
// The displacement map's B-rep of the field, built from its samples.
RT_EXPORT void rt_hf_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);

ZU_EXTERN_C_END

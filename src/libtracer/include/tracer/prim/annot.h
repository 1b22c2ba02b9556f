#pragma once
// The annotation: a view-aligned 2D drawing of text, lines, arcs and curves anchored at one 3D
// point; its record, stored body and text interface.

#include <stddef.h>
#include <stdint.h>
#include <tracer/export.h>
#include <tracer/functab.h>
#include <tracer/prim/sketch_seg.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/magic.h>
#include <zu/vls.h>

ZU_EXTERN_C_BEGIN

struct db_i;
struct rt_db_internal;
struct rt_parameter_set;
struct zn_tol;
struct zu_external;
struct zu_list;
struct zg_tess_tol;
struct zview;

// A text label placed at a reference vertex.
struct txt_seg {
    uint32_t magic;         // ANN_TSEG_MAGIC
    int ref_pt;             // index of the reference vertex
    int rel_pos;            // text position code 1 to 9 (see rt_txt_pos_flag)
    struct zu_vls label;    // the text
    fastf_t txt_size;       // text size
    fastf_t txt_rot_angle;  // rotation in degrees
};

// The segments of an annotation; each segment record starts with its magic.
struct rt_ant {
    size_t count;     // number of segments
    int *reverse;     // per segment: nonzero when traversed from end to start
    void **segments;  // count segment records
};

// An annotation: 2D vertices and segments drawn with their origin at V.
struct rt_annot_internal {
    uint32_t magic;     // RT_ANNOT_INTERNAL_MAGIC
    point_t V;          // anchor point in model space
    size_t vert_count;  // number of 2D vertices
    point2d_t *verts;   // vert_count vertices, owned here
    struct rt_ant ant;  // the segments
};

// Ends through zu_badmagic unless the pointer is an rt_annot_internal.
#define RT_ANNOT_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_ANNOT_INTERNAL_MAGIC, "rt_annot_internal")

// Text position codes: where the reference point lies on the text's box.
#define RT_TXT_POS_BL 1
#define RT_TXT_POS_BC 2
#define RT_TXT_POS_BR 3
#define RT_TXT_POS_ML 4
#define RT_TXT_POS_MC 5
#define RT_TXT_POS_MR 6
#define RT_TXT_POS_TL 7
#define RT_TXT_POS_TC 8
#define RT_TXT_POS_TR 9

// Reads a stored body into `ip`, moving V by `mat` (the identity when null); 0 or -1.
RT_EXPORT int rt_annot_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                               const mat_t mat, const struct db_i *dbip);

// Writes `ip` as a stored body, lengths scaled by `local2mm`; 0 or -1.
RT_EXPORT int rt_annot_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                               double local2mm, const struct db_i *dbip);

// Frees the record of `ip` with all its segments and clears idb_ptr.
RT_EXPORT void rt_annot_ifree(struct rt_db_internal *ip);

// Sets V of `op` to V of `ip` transformed by `mat`; 0.
RT_EXPORT int rt_annot_mat(struct rt_db_internal *op, const mat_t mat,
                           const struct rt_db_internal *ip);

// The point named `keystr` ("V", or null for "V") under `mat`; the name, or null.
RT_EXPORT const char *rt_annot_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                        const struct rt_db_internal *ip, const struct zn_tol *tol);

// A new deep copy of `annot_ip`, owned by the caller.
RT_EXPORT struct rt_annot_internal *rt_copy_annot(const struct rt_annot_internal *annot_ip);

// The position code of the horizontal (1 left .. 3 right) and vertical (1 bottom .. 3 top)
// alignments, each clamped to 1..3; 0, or 1 when `pos_flag` is null.
RT_EXPORT int rt_txt_pos_flag(int *pos_flag, int txt_align, int txt_valign);

// Draws the annotation as one display-space block anchored at V; 0, or -1 when segments name
// vertices that do not exist or are malformed.
RT_EXPORT int rt_annot_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                            const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                            const struct zview *info);

// Appends a description of `ip` to `str`; 0.
RT_EXPORT int rt_annot_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                                double mm2local);

// Appends the annotation, or its V, VL, SL or V# part, as list text; 0, or 1 with an error.
RT_EXPORT int rt_annot_get(struct zu_vls *logstr, const struct rt_db_internal *ip,
                           const char *attr);

// Sets V, VL, SL or V# from attribute/value pairs; 0, 1 with an error, or -1 when a list
// cannot be split.
RT_EXPORT int rt_annot_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                              const char **argv);

// Appends the template of the get text; 0.
RT_EXPORT int rt_annot_form(struct zu_vls *logstr, const struct rt_functab *ftp);

// Fills no parameters; 0.
RT_EXPORT int rt_annot_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);

ZU_EXTERN_C_END

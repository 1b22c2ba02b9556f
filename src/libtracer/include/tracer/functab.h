#pragma once
// The primitive function table: one row of operations per primitive id, its dispatchers and
// lookups.

#include <stddef.h>
#include <stdint.h>
#include <tracer/export.h>
#include <zn/defines.h>
#include <zu/bomb.h>
#include <zu/export.h>
#include <zu/magic.h>

#ifdef __cplusplus
class ON_Brep;
#else
typedef struct ON_Brep ON_Brep;
#endif

ZU_EXTERN_C_BEGIN

// Records of other parts of the system that the slots take; only pointers to them pass here.
struct application;
struct curvature;
struct db_i;
struct directory;
struct hit;
struct model;
struct nmgregion;
struct rt_arb_internal;
struct rt_db_internal;
struct rt_i;
struct rt_piecelist;
struct rt_piecestate;
struct rt_selection;
struct rt_selection_operation;
struct rt_selection_query;
struct rt_selection_set;
struct seg;
struct soltab;
struct uv_coords;
struct xray;
struct zg_tess_tol;
struct zn_tol;
struct zu_external;
struct zu_list;
struct zu_structparse;
struct zu_vls;
struct zv_scene_obj;
struct zview;

// The parameter report of the params slot; each primitive defines what it holds.
struct rt_parameter_set;

// Primitive ids: the index of a primitive's row in OBJ and the minor type of its objects.
#define ID_NULL 0
#define ID_TOR 1
#define ID_TGC 2
#define ID_ELL 3
#define ID_ARB8 4
#define ID_ARS 5
#define ID_HALF 6
#define ID_REC 7
#define ID_POLY 8
#define ID_BSPLINE 9
#define ID_SPH 10
#define ID_NMG 11
#define ID_EBM 12
#define ID_VOL 13
#define ID_ARBN 14
#define ID_PIPE 15
#define ID_PARTICLE 16
#define ID_RPC 17
#define ID_RHC 18
#define ID_EPA 19
#define ID_EHY 20
#define ID_ETO 21
#define ID_GRIP 22
#define ID_JOINT 23
#define ID_HF 24
#define ID_DSP 25
#define ID_SKETCH 26
#define ID_EXTRUDE 27
#define ID_SUBMODEL 28
#define ID_CLINE 29
#define ID_BOT 30
#define ID_COMBINATION 31
#define ID_UNUSED1 32
#define ID_BINUNIF 33
#define ID_UNUSED2 34
#define ID_SUPERELL 35
#define ID_METABALL 36
#define ID_BREP 37
#define ID_HYP 38
#define ID_CONSTRAINT 39
#define ID_REVOLVE 40
#define ID_PNTS 41
#define ID_ANNOT 42
#define ID_HRT 43
#define ID_DATUM 44
#define ID_SCRIPT 45
#define ID_MATERIAL 46
#define ID_MAXIMUM 46  // the last primitive id; OBJ has one more row, the end row

// Ends through zu_badmagic unless the pointer is a function-table row (RT_FUNCTAB_MAGIC).
#define RT_CK_FUNCTAB(_p) ZU_CK_MAGIC(_p, RT_FUNCTAB_MAGIC, "functab")

// One key point label of the labels slot: a short text and its point.
struct rt_point_labels {
    char str[8];
    point_t pt;
};

// One row of OBJ: the type's names, its bounding-box culling flag and its 45 slots, in order.
// A null slot means the type does not offer the operation.
struct rt_functab {
    uint32_t ft_magic;  // RT_FUNCTAB_MAGIC, 0 in the end row
    char ft_name[17];   // "ID_TOR" and so on, NUL-padded
    char ft_label[9];   // short type label such as "tor", NUL-padded
    int ft_use_rpp;     // nonzero: shoot the bounding box before ft_shot

    // 1-10: ray tracing of prepared solids.
    int (*ft_prep)(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
    int (*ft_shot)(struct soltab *stp, struct xray *rp, struct application *ap,
                   struct seg *seghead);
    void (*ft_print)(const struct soltab *stp);
    void (*ft_norm)(struct hit *hitp, struct soltab *stp, struct xray *rp);
    int (*ft_piece_shot)(struct rt_piecestate *psp, struct rt_piecelist *plp, double dist_corr,
                         struct xray *rp, struct application *ap, struct seg *seghead);
    void (*ft_piece_hitsegs)(struct rt_piecestate *psp, struct seg *seghead,
                             struct application *ap);
    void (*ft_uv)(struct application *ap, struct soltab *stp, struct hit *hitp,
                  struct uv_coords *uvp);
    void (*ft_curve)(struct curvature *cvp, struct hit *hitp, struct soltab *stp);
    int (*ft_classify)(const struct soltab *stp, const vect_t min, const vect_t max,
                       const struct zn_tol *tol);
    void (*ft_free)(struct soltab *stp);

    // 11-16: drawing, vector shots, tessellation and B-rep conversion.
    int (*ft_plot)(struct zu_list *vhead, struct rt_db_internal *ip, const struct zg_tess_tol *ttol,
                   const struct zn_tol *tol, const struct zview *view);
    int (*ft_adaptive_plot)(struct zu_list *vhead, struct rt_db_internal *ip,
                            const struct zn_tol *tol, const struct zview *view, fastf_t s_size);
    void (*ft_vshot)(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                     struct application *ap);
    int (*ft_tessellate)(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                         const struct zg_tess_tol *ttol, const struct zn_tol *tol);
    int (*ft_tnurb)(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                    const struct zn_tol *tol);
    void (*ft_brep)(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);

    // 17-23: storage, release, description and transformation of internal forms.
    int (*ft_import5)(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                      const struct db_i *dbip);
    int (*ft_export5)(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                      const struct db_i *dbip);
    int (*ft_import4)(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                      const struct db_i *dbip);
    int (*ft_export4)(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                      const struct db_i *dbip);
    void (*ft_ifree)(struct rt_db_internal *ip);
    int (*ft_describe)(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                       double mm2local);
    int (*ft_xform)(struct rt_db_internal *op, const mat_t mat, struct rt_db_internal *ip,
                    int release, struct db_i *dbip);

    // 24-26: data of the type's internal record.
    const struct zu_structparse *ft_parsetab;  // attribute parse table, or null
    size_t ft_internal_size;                   // byte size of the internal record, or 0
    uint32_t ft_internal_magic;                // magic the internal record begins with, or 0

    // 27-31: attribute text access and default records.
    int (*ft_get)(struct zu_vls *logstr, const struct rt_db_internal *ip, const char *attr);
    int (*ft_adjust)(struct zu_vls *logstr, struct rt_db_internal *ip, int argc, const char **argv);
    int (*ft_form)(struct zu_vls *logstr, const struct rt_functab *ftp);
    void (*ft_make)(const struct rt_functab *ftp, struct rt_db_internal *ip, double diameter);
    int (*ft_params)(struct rt_parameter_set *ps, const struct rt_db_internal *ip);

    // 32-36: measures.
    int (*ft_bbox)(struct rt_db_internal *ip, point_t *min, point_t *max, const struct zn_tol *tol);
    void (*ft_volume)(fastf_t *vol, const struct rt_db_internal *ip);
    void (*ft_surf_area)(fastf_t *area, const struct rt_db_internal *ip);
    void (*ft_centroid)(point_t *cent, const struct rt_db_internal *ip);
    int (*ft_oriented_bbox)(struct rt_arb_internal *bbox, struct rt_db_internal *ip,
                            const fastf_t tol);

    // 37-40: selections and the preparation cache.
    struct rt_selection_set *(*ft_find_selections)(const struct rt_db_internal *ip,
                                                   const struct rt_selection_query *query);
    struct rt_selection *(*ft_evaluate_selection)(const struct rt_db_internal *ip, int op,
                                                  const struct rt_selection *a,
                                                  const struct rt_selection *b);
    int (*ft_process_selection)(struct rt_db_internal *ip, struct db_i *dbip,
                                const struct rt_selection *selection,
                                const struct rt_selection_operation *op);
    int (*ft_prep_serialize)(struct soltab *stp, const struct rt_db_internal *ip,
                             struct zu_external *external, size_t *version);

    // 41-45: view aids, matrices, enlargement and shaded drawing.
    int (*ft_labels)(struct rt_point_labels *labels, int n, const mat_t mat,
                     const struct rt_db_internal *ip, const struct zn_tol *tol);
    const char *(*ft_keypoint)(point_t *pt, const char *keystr, const mat_t mat,
                               const struct rt_db_internal *ip, const struct zn_tol *tol);
    int (*ft_mat)(struct rt_db_internal *op, const mat_t mat, const struct rt_db_internal *ip);
    int (*ft_perturb)(struct rt_db_internal **oip, const struct rt_db_internal *ip, int planar_only,
                      fastf_t factor);
    int (*ft_tess_plot)(struct zv_scene_obj *s, const struct directory *dp, struct db_i *dbip,
                        const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                        const struct zview *view);
};

// The primitive function table: rows 0 to ID_MAXIMUM by primitive id, then the end row.
RT_EXPORT extern const struct rt_functab OBJ[ID_MAXIMUM + 2];

// Primitive id of the v4 record in `ep`, found from its first bytes; 0 (with a message) when
// the record is not a known kind.
RT_EXPORT int rt_id_solid(const struct zu_external *ep);

// First row whose label equals `label` in at most its first 8 characters, or null.
RT_EXPORT const struct rt_functab *rt_get_functab_by_label(const char *label);

// Generic slots shared by many rows; they know a type only through its row.

// ft_xform: exports `ip` and imports the result under `mat` into `op` (which may be `ip`),
// keeping the attributes in v5 databases; 0 or -1.
RT_EXPORT int rt_generic_xform(struct rt_db_internal *op, const mat_t mat,
                               struct rt_db_internal *ip, int release, struct db_i *dbip);

// Fills `ip` with a zeroed record of `ftp`'s size carrying its magic (for rows without ft_make).
RT_EXPORT void rt_generic_make(const struct rt_functab *ftp, struct rt_db_internal *ip);

// ft_get: writes all members of the record of `ip` through its parse table, or the one named
// `attr`; 0, or 1 when the type has no parse table or no such member.
RT_EXPORT int rt_generic_get(struct zu_vls *logstr, const struct rt_db_internal *ip,
                             const char *attr);

// ft_adjust: sets members of the record of `ip` from name/value pairs through its parse table.
RT_EXPORT int rt_generic_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                                const char **argv);

// ft_form: appends the terse form of `ftp`'s parse table; 1 when it has none.
RT_EXPORT int rt_generic_form(struct zu_vls *logstr, const struct rt_functab *ftp);

// ft_tess_plot: reads the object of `dp`, returns the chunks of `s` to its free list and draws
// the object for `s`'s draw mode (modes without support fall back to the wireframe and switch
// the object to mode 0); marks `s` stale. 0, or 1 when an argument is missing or the object
// cannot be read.
RT_EXPORT int rt_generic_tess_plot(struct zv_scene_obj *s, const struct directory *dp,
                                   struct db_i *dbip, const struct zg_tess_tol *ttol,
                                   const struct zn_tol *tol, const struct zview *view);

// Dispatchers: each checks its arguments and calls the slot of the row of the record's id.
// They return -1 for a missing required argument, -2 for an id outside 0 to ID_MAXIMUM, -4 when
// the row lacks the slot, and otherwise the slot's result (0 for slots that return nothing).

// Appends the wireframe of `ip` to the vector-list head `vhead` (ft_plot, without a view).
RT_EXPORT int rt_obj_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol);

// Decodes `ep` into `ip` by ip's id: the v5 importer, or the v4 one when the row has no v5 one.
RT_EXPORT int rt_obj_import(struct rt_db_internal *ip, const struct zu_external *ep,
                            const mat_t mat, const struct db_i *dbip);

// Encodes `ip` into `ep`: the v5 exporter, or the v4 one when the row has no v5 one; a negative
// factor gives -1.
RT_EXPORT int rt_obj_export(struct zu_external *ep, const struct rt_db_internal *ip,
                            double local2mm, const struct db_i *dbip);

// Releases the type's record of `ip` through ft_ifree.
RT_EXPORT int rt_obj_ifree(struct rt_db_internal *ip);

// Appends a description of `ip` to `logstr`.
RT_EXPORT int rt_obj_describe(struct zu_vls *logstr, const struct rt_db_internal *ip, int verbose,
                              double mm2local);

// Transforms `ip` by `mat` into `op` through the row of ip's id.
RT_EXPORT int rt_obj_xform(struct rt_db_internal *op, const mat_t mat, struct rt_db_internal *ip,
                           int release, struct db_i *dbip);

// Writes all attributes of `ip`, or the one named `attr`, to `logstr`.
RT_EXPORT int rt_obj_get(struct zu_vls *logstr, const struct rt_db_internal *ip, const char *attr);

// Sets attributes of `ip` from name/value pairs.
RT_EXPORT int rt_obj_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                            const char **argv);

// Fills `ip` with a default record through `ftp`'s make slot (diameter 0); -5 when ftp's make
// slot is not that of ip's own row.
RT_EXPORT int rt_obj_make(const struct rt_functab *ftp, struct rt_db_internal *ip);

// Fills the parameter report of `ip`.
RT_EXPORT int rt_obj_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);

// Checks a mirroring request and returns 0; the mirroring itself belongs to the mirror routines.
RT_EXPORT int rt_obj_mirror(struct rt_db_internal *ip, const plane_t *plane);

// Prepares the solid `stp` from `ip` for ray tracing in `rtip` (ft_prep of the row st_id).
RT_EXPORT int rt_obj_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);

// Writes the prepared data of `stp` into, or restores it from, a cache buffer.
RT_EXPORT int rt_obj_prep_serialize(struct soltab *stp, const struct rt_db_internal *ip,
                                    struct zu_external *external, size_t *version);

// Appends the segments of ray `rp` through `stp` to `seghead`; the number of hit points.
RT_EXPORT int rt_obj_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                          struct seg *seghead);

// Shoots ray i at solid i for n pairs; 0 without doing anything when an array is null, n < 1 or
// the first solid is null.
RT_EXPORT int rt_obj_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                           struct application *ap);

// Fills the hit's point and normal.
RT_EXPORT int rt_obj_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);

// Fills the curvature at a hit.
RT_EXPORT int rt_obj_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);

// Fills the texture coordinates of a hit.
RT_EXPORT int rt_obj_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                        struct uv_coords *uvp);

// Logs the prepared data of a solid.
RT_EXPORT int rt_obj_print(const struct soltab *stp);

// Frees the prepared data of a solid.
RT_EXPORT int rt_obj_free(struct soltab *stp);

// Tessellates `ip` into a new NMG region of `m` (an existing *r must be an NMG region).
RT_EXPORT int rt_obj_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol);

// Converts `ip` into NURBS faces of a new NMG region of `m`.
RT_EXPORT int rt_obj_tnurb(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                           const struct zn_tol *tol);

ZU_EXTERN_C_END

#pragma once
// The submodel: the whole tree of another object (of this database or of another file), placed
// by the matrix of the path that reaches it and traced through a private ray-tracing instance
// that every submodel naming the same tree top of the same database shares.

#include <tracer/export.h>
#include <tracer/functab.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/magic.h>
#include <zu/vls.h>

ZU_EXTERN_C_BEGIN

struct rt_submodel_internal {
    uint32_t magic;         // RT_SUBMODEL_INTERNAL_MAGIC
    struct zu_vls file;     // database file; empty means the database of the parent
    struct zu_vls treetop;  // the object whose tree is the sub-model; never empty
    int meth;               // space-partition method of the private instance; 0: the parent's
    mat_t subm2m;           // sub-model to model coordinates: the import's matrix, never stored
    const struct db_i *dbip;  // the database the record was read from; null in a made record
};

#define RT_SUBMODEL_CK_MAGIC(_p) \
    ZU_CK_MAGIC(_p, RT_SUBMODEL_INTERNAL_MAGIC, "rt_submodel_internal")

// Parse table: file, treetop ("%V") and meth ("%d"), also the stored text's keys.
RT_EXPORT extern const struct zu_structparse rt_submodel_parse[];

// The path of the sub-database for `file` beside the reference database file `ref` (which may
// be null): empty for an empty file; absolute and drive-letter paths, and any path when there is
// no reference name, as they stand; else the reference's directory joined with `file`,
// normalised. Appended to `out` after truncating it.
RT_EXPORT void rt_submodel_resolve_path(struct zu_vls *out, const char *file, const char *ref);

// Storage: the v5 body is the stored text and its NUL; the v4 record is a 1024-byte string
// solid ('s', "submodel", the text). Import answers -1 for a foreign v4 record, -2 for text that
// does not parse or an empty tree top, and needs the database.
RT_EXPORT int rt_submodel_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                                  const mat_t mat, const struct db_i *dbip);
// Both exports write nothing and return -1 for another type or a record without a tree top.
RT_EXPORT int rt_submodel_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                                  double local2mm, const struct db_i *dbip);
RT_EXPORT int rt_submodel_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                                  const mat_t mat, const struct db_i *dbip);
RT_EXPORT int rt_submodel_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                                  double local2mm, const struct db_i *dbip);
RT_EXPORT void rt_submodel_ifree(struct rt_db_internal *ip);
RT_EXPORT int rt_submodel_describe(struct zu_vls *str, const struct rt_db_internal *ip,
                                   int verbose, double mm2local);
RT_EXPORT void rt_submodel_make(const struct rt_functab *ftp, struct rt_db_internal *ip,
                                double diameter);
RT_EXPORT int rt_submodel_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);
// Replaces the output's placement by `mat`; 0.
RT_EXPORT int rt_submodel_mat(struct rt_db_internal *op, const mat_t mat,
                              const struct rt_db_internal *ip);

// Ray tracing. Preparation answers 0, -1 (bad placement, or a database that cannot be opened),
// -2 (a tree that cannot be loaded, or a sub-model that reaches itself) or -3 (no primitive).
RT_EXPORT int rt_submodel_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
RT_EXPORT int rt_submodel_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                               struct seg *seghead);
RT_EXPORT void rt_submodel_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
RT_EXPORT void rt_submodel_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);
RT_EXPORT void rt_submodel_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                              struct uv_coords *uvp);
RT_EXPORT void rt_submodel_print(const struct soltab *stp);
RT_EXPORT void rt_submodel_free(struct soltab *stp);

// The wireframes of every primitive of the sub-model tree, in model coordinates; -1 when the
// database cannot be read or the sub-model is being drawn already (it reaches itself).
RT_EXPORT int rt_submodel_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                               const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                               const struct zview *view);
RT_EXPORT int rt_submodel_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                               const struct zg_tess_tol *ttol, const struct zn_tol *tol);

ZU_EXTERN_C_END

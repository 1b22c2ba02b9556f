#pragma once
// The datum set: a chain of reference points, lines and planes kept in v5 databases, drawn and
// transformed; not solid.

#include <tracer/export.h>
#include <tracer/functab.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/magic.h>

ZU_EXTERN_C_BEGIN

#define RT_DATUM_INTERNAL_MAGIC 0x6461746du  // "datm"

// One element; the object's record is the first of the chain. A plane when |W| >= 1e-77, else a
// line when DIR is not zero, else a point.
struct rt_datum_internal {
    uint32_t magic;  // RT_DATUM_INTERNAL_MAGIC
    point_t V;       // the element's point
    vect_t DIR;      // line direction or plane normal; zero for a point
    fastf_t W;       // plane scale factor; zero for points and lines
    struct rt_datum_internal *next;
};

#define RT_DATUM_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_DATUM_INTERNAL_MAGIC, "rt_datum_internal")

// Storage: a 32-bit count, then per element a 32-bit value count (3, 6 or 7) and its values;
// written as 4 + 60 N bytes. A count word above 7, no element, or counts running past the body
// answer -1.
RT_EXPORT int rt_datum_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                               const mat_t mat, const struct db_i *dbip);
RT_EXPORT int rt_datum_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                               double local2mm, const struct db_i *dbip);
RT_EXPORT int rt_datum_mat(struct rt_db_internal *op, const mat_t mat,
                           const struct rt_db_internal *ip);
RT_EXPORT void rt_datum_ifree(struct rt_db_internal *ip);
RT_EXPORT int rt_datum_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                                double mm2local);
RT_EXPORT int rt_datum_get(struct zu_vls *logstr, const struct rt_db_internal *ip,
                           const char *attr);
RT_EXPORT int rt_datum_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                              const char **argv);
RT_EXPORT int rt_datum_form(struct zu_vls *logstr, const struct rt_functab *ftp);
RT_EXPORT const char *rt_datum_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                        const struct rt_db_internal *ip,
                                        const struct zn_tol *tol);

RT_EXPORT int rt_datum_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
RT_EXPORT int rt_datum_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                            struct seg *seghead);
RT_EXPORT void rt_datum_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
RT_EXPORT void rt_datum_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);
RT_EXPORT void rt_datum_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                           struct uv_coords *uvp);
RT_EXPORT void rt_datum_print(const struct soltab *stp);
RT_EXPORT void rt_datum_free(struct soltab *stp);
RT_EXPORT int rt_datum_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                            const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                            const struct zview *view);
RT_EXPORT int rt_datum_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                            const struct zg_tess_tol *ttol, const struct zn_tol *tol);

ZU_EXTERN_C_END

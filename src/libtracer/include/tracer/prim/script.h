/*
 * Gives a text-only database object the same kind of function set that the solids have, with
 * matching signatures, so that it can be handled beside them. A stored body is read into the
 * record's one string, and that string is what goes back out in the v5 body. No struct tags are
 * declared ahead here, so the includes must come before the prototypes: in C, a tag first seen in
 * a parameter list is local to that prototype.
 */
#pragma once
// The script object: one piece of text, its script type, kept in v5 databases; no geometry.

#include <tracer/export.h>
#include <tracer/functab.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/magic.h>
#include <zu/vls.h>

ZU_EXTERN_C_BEGIN

struct rt_script_internal {
    uint32_t magic;     // RT_SCRIPT_INTERNAL_MAGIC
    // Embedded by value but with its own buffer: freeing the record alone leaks the text, and a
    // plain struct copy leaves two records sharing one buffer.
    struct zu_vls s_type;      // the script type text, owned
};

// Ends through zu_badmagic unless the pointer is an rt_script_internal, so the magic must be set
// first.
#define RT_SCRIPT_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_SCRIPT_INTERNAL_MAGIC, "rt_script_internal")

// The v5 body: "scri", the text, a NUL. A body shorter than its tag answers -1.
RT_EXPORT int rt_script_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                                const mat_t mat, const struct db_i *dbip);
// The text "abc" gives 4 + 3 + 1 = 8 bytes, an empty text 5. The body holds no lengths for
// local2mm to scale.
RT_EXPORT int rt_script_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                                double local2mm, const struct db_i *dbip);
RT_EXPORT int rt_script_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                                const mat_t mat, const struct db_i *dbip);
RT_EXPORT int rt_script_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                                double local2mm, const struct db_i *dbip);
RT_EXPORT void rt_script_ifree(struct rt_db_internal *ip);
RT_EXPORT int rt_script_describe(struct zu_vls *str, const struct rt_db_internal *ip,
                                 int verbose, double mm2local);
RT_EXPORT int rt_script_get(struct zu_vls *logstr, const struct rt_db_internal *ip,
                            const char *attr);
RT_EXPORT int rt_script_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                               const char **argv);
RT_EXPORT int rt_script_form(struct zu_vls *logstr, const struct rt_functab *ftp);
RT_EXPORT void rt_script_make(const struct rt_functab *ftp, struct rt_db_internal *ip,
                              double diameter);
RT_EXPORT int rt_script_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);

// The ray slots keep the solids' signatures although a script has no surface to meet.
RT_EXPORT int rt_script_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
RT_EXPORT int rt_script_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                             struct seg *seghead);
RT_EXPORT void rt_script_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
RT_EXPORT void rt_script_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);
RT_EXPORT void rt_script_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                            struct uv_coords *uvp);
RT_EXPORT void rt_script_print(const struct soltab *stp);
RT_EXPORT void rt_script_free(struct soltab *stp);
// Draws nothing; logs "Script data not found or not specified\n" for an empty text.
RT_EXPORT int rt_script_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                             const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                             const struct zview *view);

ZU_EXTERN_C_END

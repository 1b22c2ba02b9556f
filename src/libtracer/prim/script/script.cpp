// The script object: its v5 body, text interface, release and the slots of an object without
// geometry.

#include <string.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/script.h>
#include <tracer/raytrace.h>
#include <topomesh/curvature.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include "../marker_private.h"

namespace {

// Keeps one string, the script type, and moves it between memory and a stored body made of a
// four-byte tag, the text and a closing NUL. Import and make both build the record through
// new_script, while export and the text functions reach it through record_of, which checks it
// first. The ray-tracing entries give a script no presence in a scene: prep attaches no data, shot
// reports no hits and plot draws nothing. The record owns its string until rt_script_ifree
// releases both.
constexpr char kTag[4] = {'s', 'c', 'r', 'i'};

// Checks the wrapper before following its pointer, then the record's own magic. Some callers
// ignore the result and call it just for these checks.
const rt_script_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *sip = static_cast<const rt_script_internal *>(ip->idb_ptr);
    RT_SCRIPT_CK_MAGIC(sip);
    return sip;
}

rt_script_internal *new_script(rt_db_internal *ip) {
    auto *sip = special::new_record<rt_script_internal>(ip, ID_SCRIPT, RT_SCRIPT_INTERNAL_MAGIC,
                                                        "rt_script_internal");
    // The string must be initialised before anything is copied into it; rt_script_make relies on
    // this alone to give an empty script type.
    zu_vls_init(&sip->s_type);
    return sip;
}

}  // namespace

extern "C" {

int rt_script_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t,
                      const struct db_i *dbip) {
    special::check_io(ip, ep, dbip);
    // The length test comes before the subtraction below, which is unsigned and would wrap to a
    // huge count for a body shorter than the tag.
    if (!ep->ext_buf || ep->ext_nbytes < sizeof(kTag)) return -1;
    rt_script_internal *sip = new_script(ip);
    const char *text = reinterpret_cast<const char *>(ep->ext_buf) + sizeof(kTag);
    // strnlen stops at a NUL or at the end of the body, so text without a terminator is not read
    // past its end. A 10-byte body leaves at most 6 bytes of text.
    zu_vls_strncpy(&sip->s_type, text, strnlen(text, ep->ext_nbytes - sizeof(kTag)));
    return 0;
}

int rt_script_export5(struct zu_external *ep, const struct rt_db_internal *ip, double,
                      const struct db_i *dbip) {
    special::check_io(ip, ep, dbip);
    if (ip->idb_type != ID_SCRIPT) return -1;
    const rt_script_internal *sip = record_of(ip);
    const size_t n = zu_vls_strlen(&sip->s_type);
    // The extra byte is the closing NUL, which the zeroed allocation supplies. A 5-character type
    // gives 5 + 4 + 1 = 10 bytes.
    ep->ext_nbytes = n + sizeof(kTag) + 1;
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, ep->ext_nbytes, "script external"));
    memcpy(ep->ext_buf, kTag, sizeof(kTag));
    memcpy(ep->ext_buf + sizeof(kTag), zu_vls_addr(&sip->s_type), n);
    return 0;
}

int rt_script_import4(struct rt_db_internal *, const struct zu_external *, const mat_t,
                      const struct db_i *) {
    // Scripts have no version 4 form, so import and export of it both fail.
    return -1;
}

int rt_script_export4(struct zu_external *, const struct rt_db_internal *, double,
                      const struct db_i *) {
    return -1;
}

void rt_script_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *sip = static_cast<rt_script_internal *>(ip->idb_ptr);
    RT_SCRIPT_CK_MAGIC(sip);
    sip->magic = 0;
    // The string is released before the record that holds it, and just when its own magic shows it
    // was initialised.
    if (sip->s_type.vls_magic == ZU_VLS_MAGIC) zu_vls_free(&sip->s_type);
    zu_free(sip, "script ifree");
    // Clearing the pointer keeps the wrapper from referring to freed memory.
    ip->idb_ptr = nullptr;
}

int rt_script_describe(struct zu_vls *str, const struct rt_db_internal *ip, int,
                       double) {
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    const rt_script_internal *sip = record_of(ip);
    zu_vls_strcat(str, "Script \n");
    zu_vls_printf(str, "\tScript type: %s\n", zu_vls_addr(&sip->s_type));
    zu_vls_strcat(str, "\n");
    return 0;
}

int rt_script_get(struct zu_vls *logstr, const struct rt_db_internal *ip, const char *attr) {
    ZU_CK_MAGIC(logstr, ZU_VLS_MAGIC, "zu_vls");
    record_of(ip);
    // There are no named attributes to fetch: a null attr yields the type name, and a name given
    // yields an error.
    if (attr) {
        zu_vls_strcat(logstr, "ERROR: Unknown attribute\n");
        return 1;
    }
    zu_vls_strcat(logstr, "script");
    return 0;
}

int rt_script_adjust(struct zu_vls *, struct rt_db_internal *ip, int,
                     const char **) {
    // The record is checked but the arguments are not read, so s_type stays as it was.
    record_of(ip);
    return 0;
}

int rt_script_form(struct zu_vls *logstr, const struct rt_functab *ftp) {
    ZU_CK_MAGIC(logstr, ZU_VLS_MAGIC, "zu_vls");
    RT_CK_FUNCTAB(ftp);
    zu_vls_strcat(logstr, " script type");
    return 0;
}

void rt_script_make(const struct rt_functab *ftp, struct rt_db_internal *ip, double) {
    RT_CK_FUNCTAB(ftp);
    RT_CK_DB_INTERNAL(ip);
    // The row is compared by address, so a copy of the script row is refused too.
    if (ftp != &OBJ[ID_SCRIPT]) zu_bomb("rt_script_make():  unknown function table row\n");
    new_script(ip);
}

int rt_script_params(struct rt_parameter_set *, const struct rt_db_internal *ip) {
    if (ip) RT_CK_DB_INTERNAL(ip);
    return 0;
}

int rt_script_prep(struct soltab *stp, struct rt_db_internal *, struct rt_i *) {
    if (!stp) return -1;
    // With no private data attached here, rt_script_free has nothing to release.
    stp->st_specific = nullptr;
    return 0;
}

int rt_script_shot(struct soltab *, struct xray *, struct application *,
                   struct seg *) {
    return 0;
}

void rt_script_norm(struct hit *hitp, struct soltab *, struct xray *rp) {
    if (!hitp || !rp) return;
    // Fills in the hit point as ray origin plus distance times direction; the normal is left as
    // the caller had it.
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
}

void rt_script_curve(struct curvature *cvp, struct hit *hitp, struct soltab *) {
    if (!cvp || !hitp) return;
    cvp->c1 = cvp->c2 = 0.0;
    // Both curvatures are zero, so no direction is preferred and any vector perpendicular to the
    // normal will do.
    zn_vec_ortho(cvp->pdir, hitp->hit_normal);
}

void rt_script_uv(struct application *, struct soltab *, struct hit *,
                  struct uv_coords *) {
}

void rt_script_print(const struct soltab *) {
}

void rt_script_free(struct soltab *) {
}

int rt_script_plot(struct zu_list *, struct rt_db_internal *ip,
                   const struct zg_tess_tol *, const struct zn_tol *,
                   const struct zview *) {
    const rt_script_internal *sip = record_of(ip);
    // An empty type is reported in the log but still counts as success.
    if (zu_vls_strlen(&sip->s_type) == 0) zu_log("Script data not found or not specified\n");
    return 0;
}

}  // extern "C"

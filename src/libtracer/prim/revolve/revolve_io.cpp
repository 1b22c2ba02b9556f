// Moving a revolution in and out of v5 bodies with the sketch it names, its matrix and transform
// slots, description, key point, creation and release.

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/revolve.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include <string>

#include "../swept_private.h"
#include "revolve_private.h"

// Converts a revolution between its record in memory and its stored body, ten network-order
// doubles followed by a zero-terminated sketch name. Import, creation and a transform into a
// separate object all start from new_revolve, which gives a zeroed record with a valid magic and
// an initialised name. Both matrix entry points go through transform, which import also reaches
// through rt_revolve_mat. rt_revolve_ifree takes apart what these build: the name, the sketch and
// the record.
extern "C" const struct zu_structparse rt_revolve_parse[] = {
    {"%f", 3, "V", offsetof(rt_revolve_internal, V), nullptr, nullptr, nullptr},
    {"%f", 3, "axis", offsetof(rt_revolve_internal, axis), nullptr, nullptr, nullptr},
    {"%f", 3, "R", offsetof(rt_revolve_internal, R), nullptr, nullptr, nullptr},
    {"%f", 1, "ang", offsetof(rt_revolve_internal, ang), nullptr, nullptr, nullptr},
    {"%V", 1, "sk_name", offsetof(rt_revolve_internal, sk_name), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

namespace {

// Ten doubles of 8 bytes come before the name: V at 0, axis at 24, R at 48 and the angle at 72.
constexpr size_t kNameAt = 80;
constexpr double kRadToDeg = 57.29577951308232;

// Overwrites idb_ptr without freeing it, so ip must not still own a record. The zeroed memory
// leaves the sketch null until one is attached.
rt_revolve_internal *new_revolve(rt_db_internal *ip) {
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_REVOLVE;
    ip->idb_functab = &OBJ[ID_REVOLVE];
    auto *rip = static_cast<rt_revolve_internal *>(
        zu_calloc(1, sizeof(rt_revolve_internal), "rt_revolve_internal"));
    rip->magic = RT_REVOLVE_INTERNAL_MAGIC;
    zu_vls_init(&rip->sk_name);
    ip->idb_ptr = rip;
    return rip;
}

// V as a point, axis and R as vectors of `in` under mat into `out` (which may be `in`).
void transform(rt_revolve_internal *out, const mat_t mat, const rt_revolve_internal *in) {
    // Copies come first because out and in may be the same record, and a component written early
    // would spoil the later ones. V takes the matrix's translation; axis and R do not.
    point_t V;
    vect_t axis, R;
    VMOVE(V, in->V);
    VMOVE(axis, in->axis);
    VMOVE(R, in->R);
    MAT4X3PNT(out->V, mat, V);
    MAT4X3VEC(out->axis, mat, axis);
    MAT4X3VEC(out->R, mat, R);
}

}  // namespace

extern "C" {

int rt_revolve_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                       const struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    const uint8_t *bp = ep->ext_buf;
    // The body must hold the ten numbers and a terminated name.
    if (!bp || ep->ext_nbytes < kNameAt + 1 || !memchr(bp + kNameAt, 0, ep->ext_nbytes - kNameAt)) {
        // The shortest accepted body is 81 bytes, the numbers and an empty name. A defective one
        // is turned down before ip is changed.
        zu_log("rt_revolve_import5: defective body of %zu bytes\n", ep->ext_nbytes);
        return -1;
    }
    rt_revolve_internal *rip = new_revolve(ip);
    // Points into the caller's buffer, so the record gets its own copy further down.
    const char *name = reinterpret_cast<const char *>(bp + kNameAt);
    // Without a database the import still succeeds; the name is kept and the sketch stays null.
    if (dbip) {
        const std::string missing =
            std::string("ERROR: Cannot find sketch (") + name + ") for extrusion\n";
        const std::string wrong =
            std::string("ERROR: Cannot import sketch (") + name + ") for extrusion\n";
        if (!swept::attach_sketch(dbip, name, &rip->sketch, missing.c_str(), wrong.c_str())) {
            // The name's storage must go before the record that holds it. Nulling idb_ptr keeps ip
            // from pointing at freed memory.
            zu_vls_free(&rip->sk_name);
            rip->magic = 0;
            zu_free(rip, "extrusion");
            ip->idb_ptr = nullptr;
            return -1;
        }
    }
    double vals[10];
    zu_cv_ntohd(vals, bp, 10);
    VMOVE(rip->V, &vals[0]);
    VMOVE(rip->axis, &vals[3]);
    VMOVE(rip->R, &vals[6]);
    rip->ang = vals[9];
    zu_vls_strcpy(&rip->sk_name, name);
    // Runs in place on the record just filled, so it must follow the unpacking of the numbers. A
    // null mat counts as the identity.
    rt_revolve_mat(ip, mat ? mat : zn_mat_identity, ip);
    return 0;
}

int rt_revolve_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                       const struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    if (ip->idb_type != ID_REVOLVE) return -1;
    const rt_revolve_internal *rip = revolve::record_of(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    const char *name = zu_vls_addr(&rip->sk_name);
    const size_t n = strlen(name);
    // The 1 is for the terminator: a five-letter name gives 80 + 1 + 5 = 86 bytes.
    ep->ext_nbytes = kNameAt + 1 + n;
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, ep->ext_nbytes, "revolve external"));
    double vals[10];
    // The three vectors are scaled to millimetres; the angle is stored in radians, unscaled.
    VSCALE(&vals[0], rip->V, local2mm);
    VSCALE(&vals[3], rip->axis, local2mm);
    VSCALE(&vals[6], rip->R, local2mm);
    vals[9] = rip->ang;
    zu_cv_htond(ep->ext_buf, vals, 10);
    // Copies n + 1 bytes to include the terminator, without which import would reject the body.
    memcpy(ep->ext_buf + kNameAt, name, n + 1);
    return 0;
}

// op must already hold a record, of which only V, axis and R are written; the angle, name and
// sketch stay. A null argument also returns 0, with nothing done.
int rt_revolve_mat(struct rt_db_internal *op, const mat_t mat, const struct rt_db_internal *ip) {
    if (!op || !mat || !ip) return 0;
    transform(revolve::record_of(op), mat, revolve::record_of(ip));
    return 0;
}

int rt_revolve_xform(struct rt_db_internal *op, const mat_t mat, struct rt_db_internal *ip,
                     int release, struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    rt_revolve_internal *in = revolve::record_of(ip);
    rt_revolve_internal *out = in;
    // With op equal to ip the record is changed in place and keeps its name, attributes and
    // sketch. Otherwise op is initialised afresh, so it must not own anything yet.
    if (op != ip) {
        RT_DB_INTERNAL_INIT(op);
        out = new_revolve(op);
        zu_vls_strcpy(&out->sk_name, zu_vls_addr(&in->sk_name));
        swept::copy_attributes(op, ip, "rt_revolve_xform attrs");
    }
    transform(out, mat, in);
    out->ang = in->ang;
    // Comes last because ip is handed over together with the release flag; everything else needed
    // from in has been read by then.
    if (op != ip) out->sketch = swept::carry_sketch(ip, &in->sketch, release);
    return 0;
}

int rt_revolve_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                        double mm2local) {
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    const rt_revolve_internal *rip = revolve::record_of(ip);
    using swept::snap;
    zu_vls_strcat(str, "truncated general revolve (REVOLVE)\n");
    if (!verbose) return 0;
    // snprintf cuts off a line that is too long for the buffer. The sketch name is appended
    // directly, so its length is not limited here.
    char buf[256];
    auto line = [&](const char *fmt, const fastf_t *v) {
        snprintf(buf, sizeof(buf), fmt, snap(v[0] * mm2local), snap(v[1] * mm2local),
                 snap(v[2] * mm2local));
        zu_vls_strcat(str, buf);
    };
    line("\tV (%g, %g, %g)\n", rip->V);
    line("\tAxis (%g, %g, %g)\n", rip->axis);
    line("\tR (%g, %g, %g)\n", rip->R);
    // The angle is shown in degrees and takes no mm2local factor.
    snprintf(buf, sizeof(buf), "\tAngle=%g\n", snap(rip->ang * kRadToDeg));
    zu_vls_strcat(str, buf);
    zu_vls_strcat(str, "\tsketch name: ");
    zu_vls_strcat(str, zu_vls_addr(&rip->sk_name));
    return 0;
}

void rt_revolve_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *rip = static_cast<rt_revolve_internal *>(ip->idb_ptr);
    RT_REVOLVE_CK_MAGIC(rip);
    // A cleared magic makes a later check through a stale pointer fail, as long as the memory has
    // not been reused.
    rip->magic = 0;
    // Only an initialised string is freed; otherwise the fault is logged and the rest is still
    // released.
    if (rip->sk_name.vls_magic == ZU_VLS_MAGIC)
        zu_vls_free(&rip->sk_name);
    else
        zu_log("Freeing bogus revolve, VLS string not initialized\n");
    // The revolution owns its sketch; preparation keeps a copy of its own.
    swept::free_sketch(rip->sketch);
    rip->sketch = nullptr;
    zu_free(rip, "revolve ifree");
    ip->idb_ptr = nullptr;
}

void rt_revolve_make(const struct rt_functab *ftp, struct rt_db_internal *intern,
                     double diameter) {
    (void)diameter;
    intern->idb_type = ID_REVOLVE;
    // The caller's table entry must be the one for revolutions, since new_revolve installs that
    // entry in any case.
    ZU_ASSERT(&OBJ[intern->idb_type] == ftp);
    // The new solid has zero vectors, a zero angle, an empty name and no sketch; diameter has no
    // effect.
    new_revolve(intern);
}

const char *rt_revolve_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    if (!pt || !ip) return nullptr;
    const rt_revolve_internal *rip = revolve::record_of(ip);
    static const char kV[] = "V";
    // A null keystr selects V, the only key point; any other name returns null and leaves pt
    // unwritten.
    if (keystr && strcmp(keystr, kV) != 0) return nullptr;
    MAT4X3PNT(*pt, mat ? mat : zn_mat_identity, rip->V);
    // The returned name is static, so it outlives the call and must not be freed.
    return kV;
}

}  // extern "C"

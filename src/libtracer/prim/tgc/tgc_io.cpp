// Moving a truncated general cone in and out of database objects (v4 record, v5 body), its
// matrix slot, release, description and bounding box. Right elliptical cylinders are stored
// the same way.

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/tgc.h>
#include <tracer/raytrace.h>
#include <tracer/v4.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include "tgc_private.h"

// Carries a cone's six vectors V, H, A, B, C and D between stored bytes and an in-memory record.
// An import checks the buffer, attaches a fresh record to the internal, fills it and then runs
// rt_tgc_mat on it in place, so the matrix acts on decoded values. An export picks out the record,
// scales it by local2mm and hands back a newly allocated buffer. The order V, H, A, B, C, D is
// shared by this table, member() and from_values(); changing it in one place alone would mix up
// the vectors.
extern "C" const struct zu_structparse rt_tgc_parse[] = {
    {"%f", 3, "V", offsetof(rt_tgc_internal, V), nullptr, nullptr, nullptr},
    {"%f", 3, "H", offsetof(rt_tgc_internal, H), nullptr, nullptr, nullptr},
    {"%f", 3, "A", offsetof(rt_tgc_internal, A), nullptr, nullptr, nullptr},
    {"%f", 3, "B", offsetof(rt_tgc_internal, B), nullptr, nullptr, nullptr},
    {"%f", 3, "C", offsetof(rt_tgc_internal, C), nullptr, nullptr, nullptr},
    {"%f", 3, "D", offsetof(rt_tgc_internal, D), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

namespace {

constexpr size_t kValues = 18;            // V, H, A, B, C, D
constexpr size_t kV5Bytes = kValues * 8;  // as big-endian doubles
constexpr size_t kV4Bytes = 128;          // one v4 solid record
// Eighteen 4-byte floats from here fill bytes 20 to 91, so an import accepts a record from 92
// bytes up although an export writes 128.
constexpr size_t kV4Values = 20;          // offset of the first float in the v4 record
constexpr unsigned char kV4SolidType = 18;

// Used by both imports when the caller passes a null matrix; it leaves the vectors as decoded.
const mat_t kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A null dbip is allowed and skips its check; ep and ip must be valid before an import reads the
// buffer.
void check_args(const rt_db_internal *ip, const zu_external *ep, const db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    RT_CK_DB_INTERNAL(ip);
}

// Sets ip up as an ID_TGC object with a new zero-filled record.
rt_tgc_internal *new_tgc(rt_db_internal *ip) {
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_TGC;
    ip->idb_functab = &OBJ[ID_TGC];
    auto *tip =
        static_cast<rt_tgc_internal *>(zu_calloc(1, sizeof(rt_tgc_internal), "rt_tgc_internal"));
    // exportable() and rt_tgc_ifree() check this number, so it has to be set before the record is
    // used through ip.
    tip->magic = RT_TGC_INTERNAL_MAGIC;
    // From here the record belongs to ip and is released by rt_tgc_ifree().
    ip->idb_ptr = tip;
    return tip;
}

// The record of an exportable internal (an ID_TGC or ID_REC), else null.
const rt_tgc_internal *exportable(const rt_db_internal *ip) {
    // The type is tested before the cast because idb_ptr points to a different struct for other
    // primitives.
    if (ip->idb_type != ID_TGC && ip->idb_type != ID_REC) return nullptr;
    auto *tip = static_cast<const rt_tgc_internal *>(ip->idb_ptr);
    RT_TGC_CK_MAGIC(tip);
    return tip;
}

// The six vectors in stored order.
const fastf_t *member(const rt_tgc_internal *tip, int i) {
    const fastf_t *m[6] = {tip->V, tip->H, tip->A, tip->B, tip->C, tip->D};
    // The pointer leads into the record itself, not to a copy, and i must be 0 to 5.
    return m[i];
}

// Flattens the record into eighteen consecutive numbers in millimetres. Vector i starts at out[3 *
// i], so A (i = 2) fills out[6] to out[8]; with local2mm 25.4 a stored component of 2 becomes
// 50.8.
void scaled_values(double out[kValues], const rt_tgc_internal *tip, double local2mm) {
    for (int i = 0; i < 6; i++) VSCALE(&out[3 * i], member(tip, i), local2mm);
}

// The reverse of scaled_values() without the scaling, since stored values are already in
// millimetres.
void from_values(rt_tgc_internal *tip, const fastf_t in[kValues]) {
    fastf_t *m[6] = {tip->V, tip->H, tip->A, tip->B, tip->C, tip->D};
    for (int i = 0; i < 6; i++) VMOVE(m[i], &in[3 * i]);
}

// The length is taken from the unscaled vector and scaled once: (3, 4, 0) with mm2local 0.1 prints
// mag=0.5. Snapping comes after scaling, so it acts on the numbers shown.
void vector_line(zu_vls *str, const char *name, const vect_t v, double mm2local) {
    char buf[256];
    snprintf(buf, sizeof(buf), "\t%s (%g, %g, %g) mag=%g\n", name, tgc::snap(v[0] * mm2local),
             tgc::snap(v[1] * mm2local), tgc::snap(v[2] * mm2local),
             tgc::snap(MAGNITUDE(v) * mm2local));
    zu_vls_strcat(str, buf);
}

void point_line(zu_vls *str, const char *name, const point_t p, double mm2local) {
    char buf[256];
    snprintf(buf, sizeof(buf), "\t%s (%g, %g, %g)\n", name, tgc::snap(p[0] * mm2local),
             tgc::snap(p[1] * mm2local), tgc::snap(p[2] * mm2local));
    zu_vls_strcat(str, buf);
}

// The vector must already have unit length; callers normalize it first. No mm2local is needed
// because directions have no unit.
void direction_lines(zu_vls *str, const char *label, const vect_t unit) {
    double angles[5];
    rt_find_fallback_angle(angles, unit);
    rt_pr_fallback_angle(str, label, angles);
}

}  // namespace

extern "C" {

// Both rejections come before new_tgc(), so a defective record leaves ip untouched.
int rt_tgc_import4(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    const unsigned char *rp = ep->ext_buf;
    if (!rp || ep->ext_nbytes < 1 || rp[0] != 'S') {
        zu_log("rt_tgc_import4: defective record\n");
        return -1;
    }
    // The eighteen floats must lie inside what was read: a short record is refused.
    if (ep->ext_nbytes < kV4Values + kValues * 4) {
        zu_log("rt_tgc_import4: defective record\n");
        return -1;
    }
    // Swapping needs a database with a negative version; without dbip or dbip->i the floats are
    // taken in the order they lie.
    const bool swap = dbip && dbip->i && dbip->i->dbi_version < 0;
    rt_tgc_internal *tip = new_tgc(ip);
    fastf_t vals[kValues];
    // The count is in vectors of three floats, so 6 fills all eighteen values.
    db_v4_float_to_fastf(vals, rp + kV4Values, 6, swap ? 1 : 0);
    from_values(tip, vals);
    rt_tgc_mat(ip, mat ? mat : kIdentity, ip);
    return 0;
}

// Any type but ID_TGC or ID_REC returns -1 before ep is changed. On success ep holds a new buffer
// that the caller must release.
int rt_tgc_export4(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    const rt_tgc_internal *tip = exportable(ip);
    if (!tip) return -1;
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    double vals[kValues];
    scaled_values(vals, tip, local2mm);
    ep->ext_nbytes = kV4Bytes;
    // Zero-filled, because the code below sets just bytes 0, 1 and 20 to 91.
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, kV4Bytes, "tgc external"));
    unsigned char *rp = ep->ext_buf;
    rp[0] = 'S';
    rp[1] = kV4SolidType;
    for (size_t i = 0; i < kValues; i++) {
        // Narrowing to float costs precision that the v5 body keeps. The bytes are copied in the
        // host's own order.
        const float f = (float)vals[i];
        memcpy(rp + kV4Values + 4 * i, &f, 4);
    }
    return 0;
}

int rt_tgc_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    // A body of any other length is not read: the internal stays as it was.
    if (!ep->ext_buf || ep->ext_nbytes != kV5Bytes) {
        zu_log("rt_tgc_import5: body of %zu bytes, expected %zu\n", ep->ext_nbytes, kV5Bytes);
        return -1;
    }
    rt_tgc_internal *tip = new_tgc(ip);
    double vals[kValues];
    // Reads exactly kV5Bytes, which is why the length test above demands equality and not just a
    // minimum.
    zu_cv_ntohd(vals, ep->ext_buf, kValues);
    from_values(tip, vals);
    // Input and output are the same internal; rt_tgc_mat() copies the vectors first, which makes
    // this work.
    rt_tgc_mat(ip, mat ? mat : kIdentity, ip);
    return 0;
}

int rt_tgc_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    const rt_tgc_internal *tip = exportable(ip);
    if (!tip) return -1;
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    double vals[kValues];
    scaled_values(vals, tip, local2mm);
    ep->ext_nbytes = kV5Bytes;
    // Needs no zero fill, since the conversion below writes all 144 bytes.
    ep->ext_buf = static_cast<uint8_t *>(zu_malloc(kV5Bytes, "tgc external"));
    zu_cv_htond(ep->ext_buf, vals, kValues);
    return 0;
}

int rt_tgc_mat(struct rt_db_internal *op, const mat_t mat, const struct rt_db_internal *ip) {
    if (!op || !mat || !ip) return 0;
    const rt_tgc_internal *itp = tgc::record_of(ip);
    rt_tgc_internal *otp = tgc::record_of(op);
    // Read everything before writing: the output may be the input.
    fastf_t vals[kValues];
    for (int i = 0; i < 6; i++) VMOVE(&vals[3 * i], member(itp, i));
    // V is a position and takes the translation; the other five are directions and lengths and
    // must not. Moving by (10, 0, 0) turns V (1, 0, 0) into (11, 0, 0) and leaves H as it is.
    MAT4X3PNT(otp->V, mat, &vals[0]);
    MAT4X3VEC(otp->H, mat, &vals[3]);
    MAT4X3VEC(otp->A, mat, &vals[6]);
    MAT4X3VEC(otp->B, mat, &vals[9]);
    MAT4X3VEC(otp->C, mat, &vals[12]);
    MAT4X3VEC(otp->D, mat, &vals[15]);
    return 0;
}

void rt_tgc_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *tip = static_cast<rt_tgc_internal *>(ip->idb_ptr);
    RT_TGC_CK_MAGIC(tip);
    // Clearing the magic number before the free marks the record as no longer a valid cone.
    tip->magic = 0;
    zu_free(tip, "tgc ifree");
    ip->idb_ptr = nullptr;
}

int rt_tgc_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local) {
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    const rt_tgc_internal *tip = tgc::record_of(ip);

    zu_vls_strcat(str, "truncated general cone (TGC)\n");
    if (!verbose) return 0;

    point_t top;
    VADD2(top, tip->V, tip->H);
    point_line(str, "V", tip->V, mm2local);
    point_line(str, "Top", top, mm2local);
    vector_line(str, "H", tip->H, mm2local);
    const double mag_h = MAGNITUDE(tip->H);
    // A zero-length H has no direction, and dividing by its length would fail, so a message
    // replaces the angles.
    if (mag_h < VDIVIDE_TOL) {
        zu_vls_strcat(str, "H vector is zero!\n");
    } else {
        vect_t unit;
        VSCALE(unit, tip->H, 1.0 / mag_h);
        direction_lines(str, "\tH", unit);
    }
    vector_line(str, "A", tip->A, mm2local);
    vector_line(str, "B", tip->B, mm2local);
    vector_line(str, "C", tip->C, mm2local);
    vector_line(str, "D", tip->D, mm2local);

    vect_t axb;
    // The normal of the base plane; comparing its angles with those of H shows whether the cone
    // leans.
    VCROSS(axb, tip->A, tip->B);
    VUNITIZE(axb);
    direction_lines(str, "\tAxB", axb);
    return 0;
}

int rt_tgc_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct zn_tol *tol) {
    (void)tol;
    const rt_tgc_internal *tip = tgc::record_of(ip);
    // Starting inverted lets the first corner set both bounds.
    VSETALL(*min, INFINITY);
    VSETALL(*max, -INFINITY);
    point_t top;
    VADD2(top, tip->V, tip->H);
    // The corners of the parallelograms that enclose the two ends.
    for (int s = 0; s < 4; s++) {
        // Bits 0 and 1 of s choose the signs of the two axes: s = 1 gives -A +B, s = 2 gives +A
        // -B. Each end ellipse lies inside its four corners, so the box encloses the cone but may
        // be loose: a unit circle with axes at 45 degrees to x and y gets bounds near 1.414.
        const double sa = (s & 1) ? -1.0 : 1.0;
        const double sb = (s & 2) ? -1.0 : 1.0;
        point_t p;
        VJOIN2(p, tip->V, sa, tip->A, sb, tip->B);
        VMINMAX(*min, *max, p);
        VJOIN2(p, top, sa, tip->C, sb, tip->D);
        VMINMAX(*min, *max, p);
    }
    return 0;
}

}  // extern "C"

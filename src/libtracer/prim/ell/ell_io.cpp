// Moving an ellipsoid in and out of database objects (v4 record, v5 body), its matrix slot,
// release, description and parameter report. Spheres are stored the same way.

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/ell.h>
#include <tracer/raytrace.h>
#include <tracer/v4.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include "ell_private.h"

// Converts between packed database bytes and an in-memory rt_ell_internal holding a vertex and
// three axis vectors. Both importers check the size first, then allocate the record through
// new_ell, unpack twelve numbers in the order V, A, B, C and finish with rt_ell_mat applied in
// place. Both exporters go the other way: exportable filters the type, scaled_values applies the
// unit factor, and a newly allocated buffer is handed over in ep. The record hangs on idb_ptr from
// import until rt_ell_ifree releases it, and its magic number is checked before its fields are
// used.
extern "C" const struct zu_structparse rt_ell_parse[] = {
    {"%f", 3, "V", offsetof(rt_ell_internal, V), nullptr, nullptr, nullptr},
    {"%f", 3, "A", offsetof(rt_ell_internal, A), nullptr, nullptr, nullptr},
    {"%f", 3, "B", offsetof(rt_ell_internal, B), nullptr, nullptr, nullptr},
    {"%f", 3, "C", offsetof(rt_ell_internal, C), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

namespace {

constexpr size_t kV5Bytes = 12 * 8;  // V, A, B, C as big-endian doubles
constexpr size_t kV4Bytes = 128;     // one v4 solid record
// The twelve 4-byte floats fill bytes 20 to 67, so an importable v4 record needs at least 68
// bytes; the rest of the 128 carry no ellipsoid data.
constexpr size_t kV4Values = 20;     // offset of the first float in the v4 record
constexpr unsigned char kV4SolidType = 19;

const mat_t kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void check_args(const rt_db_internal *ip, const zu_external *ep, const db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    // A null dbip is accepted, which lets the importers and exporters run without an open
    // database.
    if (dbip) RT_CK_DBI(dbip);
}

// Sets ip up as an ID_ELL object with a new zero-filled record.
rt_ell_internal *new_ell(rt_db_internal *ip) {
    // Called only after an importer has accepted its input, so a refused record leaves ip as it
    // was. A record that idb_ptr already points to is not freed here, so ip should come in empty.
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_ELL;
    ip->idb_functab = &OBJ[ID_ELL];
    auto *eip =
        static_cast<rt_ell_internal *>(zu_calloc(1, sizeof(rt_ell_internal), "rt_ell_internal"));
    eip->magic = RT_ELL_INTERNAL_MAGIC;
    ip->idb_ptr = eip;
    return eip;
}

// The record of an exportable internal (an ID_ELL or ID_SPH), else null.
const rt_ell_internal *exportable(const rt_db_internal *ip) {
    // Spheres share the rt_ell_internal layout, so both types may be read through the same cast.
    // The type test comes first because another primitive's record must not be read as this one.
    if (ip->idb_type != ID_ELL && ip->idb_type != ID_SPH) return nullptr;
    auto *eip = static_cast<const rt_ell_internal *>(ip->idb_ptr);
    RT_ELL_CK_MAGIC(eip);
    return eip;
}

// V, A, B, C scaled into twelve values.
void scaled_values(double out[12], const rt_ell_internal *eip, double local2mm) {
    // The order V, A, B, C at offsets 0, 3, 6 and 9 is the stored layout and has to match
    // from_values, or a written object would read back with its vectors exchanged.
    VSCALE(&out[0], eip->V, local2mm);
    VSCALE(&out[3], eip->A, local2mm);
    VSCALE(&out[6], eip->B, local2mm);
    VSCALE(&out[9], eip->C, local2mm);
}

void from_values(rt_ell_internal *eip, const fastf_t in[12]) {
    VMOVE(eip->V, &in[0]);
    VMOVE(eip->A, &in[3]);
    VMOVE(eip->B, &in[6]);
    VMOVE(eip->C, &in[9]);
}

void axis_line(char *buf, size_t len, const char *name, const vect_t v, double mm2local) {
    // The length is taken before scaling, so the magnitude and the components get the same factor.
    // With mm2local = 1/25.4, an axis of (25.4, 0, 0) prints as (1, 0, 0) mag=1, snap absorbing
    // any rounding residue. Four %g numbers of at most 13 characters each fit easily in the
    // caller's 256 bytes.
    snprintf(buf, len, "\t%s (%g, %g, %g) mag=%g\n", name, ell::snap(v[0] * mm2local),
             ell::snap(v[1] * mm2local), ell::snap(v[2] * mm2local),
             ell::snap(MAGNITUDE(v) * mm2local));
}

}  // namespace

extern "C" {

int rt_ell_is_sph(const struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    // An object already typed ID_SPH gives 0: the question is only whether an ID_ELL has equal
    // axes.
    if (ip->idb_type != ID_ELL) return 0;
    auto *eip = static_cast<const rt_ell_internal *>(ip->idb_ptr);
    RT_ELL_CK_MAGIC(eip);
    // Squared lengths are compared, which avoids three square roots; the angles between the axes
    // play no part.
    return ell::equal_axes(MAGSQ(eip->A), MAGSQ(eip->B), MAGSQ(eip->C)) ? 1 : 0;
}

int rt_ell_import4(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    const unsigned char *rp = ep->ext_buf;
    // The null and length tests must come before rp[0] is read.
    if (!rp || ep->ext_nbytes < 1 || rp[0] != 'S') {
        zu_log("rt_ell_import4: defective record\n");
        return -1;
    }
    // The twelve floats must lie inside what was read: a short record is refused.
    if (ep->ext_nbytes < kV4Values + 12 * 4) {
        zu_log("rt_ell_import4: record of %zu bytes is too short\n", ep->ext_nbytes);
        return -1;
    }
    // A negative dbi_version marks a database whose floats need their bytes swapped. Without a
    // dbip or its dbi_i the floats are taken in host order.
    const bool swap = dbip && dbip->i && dbip->i->dbi_version < 0;
    rt_ell_internal *eip = new_ell(ip);
    fastf_t vals[12];
    // The count of 4 is in vectors of three floats, which fills all twelve entries of vals.
    db_v4_float_to_fastf(vals, rp + kV4Values, 4, swap ? 1 : 0);
    from_values(eip, vals);
    // ip is both input and output, which rt_ell_mat allows. A null mat is replaced by the
    // identity, since rt_ell_mat would return early on null.
    rt_ell_mat(ip, mat ? mat : kIdentity, ip);
    return 0;
}

int rt_ell_export4(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    const rt_ell_internal *eip = exportable(ip);
    // Refusing before anything is allocated leaves ep unchanged on failure.
    if (!eip) return -1;
    double vals[12];
    scaled_values(vals, eip, local2mm);
    ep->ext_nbytes = kV4Bytes;
    // Zero-filled because only bytes 0, 1 and 20 to 67 are written below. The buffer passes to the
    // caller, and one already held by ep is not freed.
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, kV4Bytes, "ell external"));
    unsigned char *rp = ep->ext_buf;
    rp[0] = 'S';
    rp[1] = kV4SolidType;
    for (int i = 0; i < 12; i++) {
        // Narrowing to float keeps about seven significant digits, so a v4 round trip is less
        // exact than a v5 one. memcpy stores the float's bytes without relying on the alignment of
        // rp + 20 + 4i.
        const float f = (float)vals[i];
        memcpy(rp + kV4Values + 4 * i, &f, 4);
    }
    return 0;
}

int rt_ell_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    // The body has no header or optional fields, so its length must be exactly 96 bytes; a longer
    // one is refused as well as a shorter one.
    if (!ep->ext_buf || ep->ext_nbytes != kV5Bytes) {
        zu_log("rt_ell_import5: body of %zu bytes, expected %zu\n", ep->ext_nbytes, kV5Bytes);
        return -1;
    }
    rt_ell_internal *eip = new_ell(ip);
    double vals[12];
    // The stored doubles are big-endian, so they go through a conversion into host order instead
    // of being copied straight into the record.
    zu_cv_ntohd(vals, ep->ext_buf, 12);
    from_values(eip, vals);
    rt_ell_mat(ip, mat ? mat : kIdentity, ip);
    return 0;
}

int rt_ell_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    const rt_ell_internal *eip = exportable(ip);
    if (!eip) return -1;
    double vals[12];
    scaled_values(vals, eip, local2mm);
    ep->ext_nbytes = kV5Bytes;
    // No zero fill is needed: the conversion below writes all 12 * 8 = 96 bytes.
    ep->ext_buf = static_cast<uint8_t *>(zu_malloc(kV5Bytes, "ell external"));
    zu_cv_htond(ep->ext_buf, vals, 12);
    return 0;
}

int rt_ell_mat(struct rt_db_internal *op, const mat_t mat, const struct rt_db_internal *ip) {
    // A null argument counts as nothing to do and still returns 0, leaving op unchanged. Otherwise
    // op must already own a valid record, because none is allocated here.
    if (!op || !mat || !ip) return 0;
    RT_CK_DB_INTERNAL(op);
    RT_CK_DB_INTERNAL(ip);
    auto *oep = static_cast<rt_ell_internal *>(op->idb_ptr);
    auto *iep = static_cast<const rt_ell_internal *>(ip->idb_ptr);
    RT_ELL_CK_MAGIC(oep);
    RT_ELL_CK_MAGIC(iep);
    // Read everything before writing: the output may be the input.
    point_t v;
    vect_t a, b, c;
    VMOVE(v, iep->V);
    VMOVE(a, iep->A);
    VMOVE(b, iep->B);
    VMOVE(c, iep->C);
    // V is a position and takes the matrix's translation; the axes are directions and must not.
    // Moving an object by (10, 0, 0) shifts V by 10 and leaves A, B and C alone.
    MAT4X3PNT(oep->V, mat, v);
    MAT4X3VEC(oep->A, mat, a);
    MAT4X3VEC(oep->B, mat, b);
    MAT4X3VEC(oep->C, mat, c);
    return 0;
}

void rt_ell_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *eip = static_cast<rt_ell_internal *>(ip->idb_ptr);
    RT_ELL_CK_MAGIC(eip);
    // Clearing the magic before the release lets a later check on a stale pointer notice that the
    // record is gone, as long as the memory has not been reused.
    eip->magic = 0;
    zu_free(eip, "ell ifree");
    ip->idb_ptr = nullptr;
}

int rt_ell_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local) {
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    RT_CK_DB_INTERNAL(ip);
    auto *eip = static_cast<const rt_ell_internal *>(ip->idb_ptr);
    RT_ELL_CK_MAGIC(eip);

    char buf[256];
    zu_vls_strcat(str, "ellipsoid (ELL)\n");
    snprintf(buf, sizeof(buf), "\tV (%g, %g, %g)\n", ell::snap(eip->V[0] * mm2local),
             ell::snap(eip->V[1] * mm2local), ell::snap(eip->V[2] * mm2local));
    zu_vls_strcat(str, buf);
    axis_line(buf, sizeof(buf), "A", eip->A, mm2local);
    zu_vls_strcat(str, buf);
    axis_line(buf, sizeof(buf), "B", eip->B, mm2local);
    zu_vls_strcat(str, buf);
    axis_line(buf, sizeof(buf), "C", eip->C, mm2local);
    zu_vls_strcat(str, buf);
    // The brief form ends after V and the three axes; the angles are added only on request.
    if (!verbose) return 0;

    // The angles are those of each axis's direction.
    const fastf_t *axes[3] = {eip->A, eip->B, eip->C};
    const char *labels[3] = {"\tA", "\tB", "\tC"};
    for (int i = 0; i < 3; i++) {
        vect_t unit;
        // A copy is normalised so that the const record keeps its axis lengths. No unit factor is
        // needed, since angles do not depend on scale.
        VMOVE(unit, axes[i]);
        VUNITIZE(unit);
        double angles[5];
        rt_find_fallback_angle(angles, unit);
        rt_pr_fallback_angle(str, labels[i], angles);
    }
    return 0;
}

int rt_ell_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip) {
    (void)ps;
    (void)ip;
    // Ellipsoids offer no parameter set: ps is left untouched and the caller is told so by -1.
    return -1;
}

}  // extern "C"

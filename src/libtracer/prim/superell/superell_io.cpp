// Moving a superellipsoid in and out of database objects (v4 record, v5 body), its matrix slot,
// release, description, key points, labels and the perturbed copy.

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/superell.h>
#include <tracer/raytrace.h>
#include <tracer/v4.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include "superell_private.h"

// Carries fourteen numbers (V, A, B, C, n, e) between the in-memory record and the stored forms,
// and answers simple questions about that record. Both imports check the buffer, get a zeroed
// record from new_superell, fill it through from_values and then transform it in place with
// rt_superell_mat. Both exports flatten the record with values_of, lengths scaled and exponents
// not, into a buffer they allocate and leave to the caller. The other functions reach the record
// through superell::record_of, so the internal must already hold a valid one.
extern "C" const struct zu_structparse rt_superell_parse[] = {
    {"%f", 3, "V", offsetof(rt_superell_internal, V), nullptr, nullptr, nullptr},
    {"%f", 3, "A", offsetof(rt_superell_internal, A), nullptr, nullptr, nullptr},
    {"%f", 3, "B", offsetof(rt_superell_internal, B), nullptr, nullptr, nullptr},
    {"%f", 3, "C", offsetof(rt_superell_internal, C), nullptr, nullptr, nullptr},
    {"%g", 1, "n", offsetof(rt_superell_internal, n), nullptr, nullptr, nullptr},
    {"%g", 1, "e", offsetof(rt_superell_internal, e), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

namespace {

constexpr size_t kValues = 14;  // V, A, B, C, n, e
constexpr size_t kV5Bytes = kValues * 8;
// The fourteen 4-byte floats fill bytes 20 to 75 of these 128: V at 20, A at 32, B at 44, C at 56,
// n at 68 and e at 72.
constexpr size_t kV4Bytes = 128;
constexpr size_t kV4Values = 20;  // offset of the first float of a v4 record
constexpr unsigned char kV4SolidType = 32;

// Stands in for a null matrix at import, so that both importers can end with the same
// rt_superell_mat call.
const mat_t kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The database pointer may be null and is then not checked; the internal and the external must
// carry their magic numbers even when they are about to be filled.
void check_args(const rt_db_internal *ip, const zu_external *ep, const db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    if (dbip) RT_CK_DBI(dbip);
}

// Sets type, function table and magic together, since record_of rejects a record without its
// magic. The old idb_ptr is overwritten without being released, so ip must not own a record at
// this point.
rt_superell_internal *new_superell(rt_db_internal *ip) {
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_SUPERELL;
    ip->idb_functab = &OBJ[ID_SUPERELL];
    auto *sip = static_cast<rt_superell_internal *>(
        zu_calloc(1, sizeof(rt_superell_internal), "rt_superell_internal"));
    sip->magic = RT_SUPERELL_INTERNAL_MAGIC;
    ip->idb_ptr = sip;
    return sip;
}

// The record of an exportable internal, else null.
const rt_superell_internal *exportable(const rt_db_internal *ip) {
    // The type is tested before record_of runs, so an internal of another type gives the exporters
    // a plain -1 and not a fatal magic failure.
    if (ip->idb_type != ID_SUPERELL) return nullptr;
    return superell::record_of(ip);
}

// V, A, B, C scaled by `scale`, then n and e as they are.
void values_of(double out[kValues], const rt_superell_internal *sip, double scale) {
    VSCALE(&out[0], sip->V, scale);
    VSCALE(&out[3], sip->A, scale);
    VSCALE(&out[6], sip->B, scale);
    VSCALE(&out[9], sip->C, scale);
    out[12] = sip->n;
    out[13] = sip->e;
}

// Inverse of values_of at scale 1. The index layout (0, 3, 6, 9, then 12 and 13) is also the order
// of the stored values, so a change here must be made in values_of too and would alter what
// existing records mean.
void from_values(rt_superell_internal *sip, const double in[kValues]) {
    VMOVE(sip->V, &in[0]);
    VMOVE(sip->A, &in[3]);
    VMOVE(sip->B, &in[6]);
    VMOVE(sip->C, &in[9]);
    sip->n = in[12];
    sip->e = in[13];
}

// The point V (+ axis) under `mat`, divided by its fourth component.
void mapped(point_t out, const mat_t mat, const rt_superell_internal *sip, const fastf_t *axis) {
    point_t p;
    VMOVE(p, sip->V);
    if (axis) VADD2(p, p, axis);
    MAT4X3PNT(out, mat, p);
}

}  // namespace

extern "C" {

int rt_superell_import4(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                        const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    const unsigned char *rp = ep->ext_buf;
    // The length is tested before the first byte is read. This check and the next run before
    // new_superell, so a refused record leaves ip untouched and nothing allocated.
    if (!rp || ep->ext_nbytes < 1 || rp[0] != 'S') {
        zu_log("rt_superell_import4():  defective record\n");
        return -1;
    }
    // The fourteen floats must lie inside what was read: a short record is refused.
    if (ep->ext_nbytes < kV4Bytes) {
        zu_log("rt_superell_import4():  record of %zu bytes is too short\n", ep->ext_nbytes);
        return -1;
    }
    // Without a database there is no version to consult, and the floats are taken in the byte
    // order they have.
    const bool swap = dbip && dbip->i && dbip->i->dbi_version < 0;
    rt_superell_internal *sip = new_superell(ip);
    // V, A, B, C as four 3-vectors, then n and e from the next one (its third float is
    // padding inside the record).
    fastf_t vals[kValues + 1];
    // Five triples are fifteen floats, one more than the record uses, which is why vals has
    // kValues + 1 slots. The read ends at byte 80, inside the 128 checked above.
    db_v4_float_to_fastf(vals, rp + kV4Values, 5, swap ? 1 : 0);
    from_values(sip, vals);
    rt_superell_mat(ip, mat ? mat : kIdentity, ip);
    return 0;
}

int rt_superell_export4(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                        const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    const rt_superell_internal *sip = exportable(ip);
    if (!sip) return -1;
    double vals[kValues];
    values_of(vals, sip, local2mm);
    ep->ext_nbytes = kV4Bytes;
    // The zero fill matters: only bytes 0, 1 and 20 to 75 are written below, and the rest of the
    // record must not carry stray memory.
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, kV4Bytes, "superell external"));
    unsigned char *rp = ep->ext_buf;
    rp[0] = 'S';
    rp[1] = kV4SolidType;
    // Each value is narrowed to a float, so a v4 round trip keeps about seven significant digits.
    // The bytes are stored in the machine's own order. For i = 12, n lands at byte 20 + 48 = 68.
    for (size_t i = 0; i < kValues; i++) {
        const float f = (float)vals[i];
        memcpy(rp + kV4Values + 4 * i, &f, 4);
    }
    printf("SUPERELL: %g %g\n", sip->n, sip->e);
    return 0;
}

int rt_superell_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                        const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    // The v5 body must be exactly 14 * 8 = 112 bytes; unlike the v4 record, a longer one is
    // refused as well.
    if (!ep->ext_buf || ep->ext_nbytes != kV5Bytes) {
        zu_log("rt_superell_import5: body of %zu bytes, expected %zu\n", ep->ext_nbytes, kV5Bytes);
        return -1;
    }
    rt_superell_internal *sip = new_superell(ip);
    double vals[kValues];
    zu_cv_ntohd(vals, ep->ext_buf, kValues);
    from_values(sip, vals);
    // Input and output are the same internal here, which rt_superell_mat allows because it copies
    // the values out first.
    rt_superell_mat(ip, mat ? mat : kIdentity, ip);
    return 0;
}

int rt_superell_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                        const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    const rt_superell_internal *sip = exportable(ip);
    if (!sip) return -1;
    double vals[kValues];
    values_of(vals, sip, local2mm);
    ep->ext_nbytes = kV5Bytes;
    // No zero fill is needed, as the fourteen converted doubles cover all 112 bytes.
    ep->ext_buf = static_cast<uint8_t *>(zu_malloc(kV5Bytes, "superell external"));
    zu_cv_htond(ep->ext_buf, vals, kValues);
    return 0;
}

// Writes into the record op already holds and allocates nothing, so op needs a valid one
// beforehand. Perpendicularity is not rechecked: a matrix that skews the axes gives a record that
// rt_superell_prep refuses. A null argument changes nothing and still returns 0.
int rt_superell_mat(struct rt_db_internal *op, const mat_t mat, const struct rt_db_internal *ip) {
    if (!op || !mat || !ip) return 0;
    const rt_superell_internal *isp = superell::record_of(ip);
    rt_superell_internal *osp = superell::record_of(op);
    // Read everything before writing: the output may be the input.
    double vals[kValues];
    values_of(vals, isp, 1.0);
    // V is mapped as a point and takes the translation, while the axes are directions and do not.
    // A shift by (5, 0, 0) moves V from (1, 2, 3) to (6, 2, 3) and leaves A, B and C alone.
    MAT4X3PNT(osp->V, mat, &vals[0]);
    MAT4X3VEC(osp->A, mat, &vals[3]);
    MAT4X3VEC(osp->B, mat, &vals[6]);
    MAT4X3VEC(osp->C, mat, &vals[9]);
    osp->n = vals[12];
    osp->e = vals[13];
    return 0;
}

int rt_superell_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                         double mm2local) {
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    const rt_superell_internal *sip = superell::record_of(ip);
    using superell::snap;
    char buf[256];
    zu_vls_strcat(str, "superellipsoid (SUPERELL)\n");
    snprintf(buf, sizeof(buf), "\tV (%g, %g, %g)\n", snap(sip->V[X] * mm2local),
             snap(sip->V[Y] * mm2local), snap(sip->V[Z] * mm2local));
    zu_vls_strcat(str, buf);
    const fastf_t *axes[3] = {sip->A, sip->B, sip->C};
    const char *names[3] = {"A", "B", "C"};
    for (int i = 0; i < 3; i++) {
        // Lengths are converted to local units before snap, so the rounding applies to the number
        // that is printed. The exponents further down have no unit and are not converted.
        snprintf(buf, sizeof(buf), "\t%s (%g, %g, %g) mag=%g\n", names[i],
                 snap(axes[i][X] * mm2local), snap(axes[i][Y] * mm2local),
                 snap(axes[i][Z] * mm2local), snap(MAGNITUDE(axes[i]) * mm2local));
        zu_vls_strcat(str, buf);
    }
    snprintf(buf, sizeof(buf), "\t<n, e> (%g, %g)\n", snap(sip->n), snap(sip->e));
    zu_vls_strcat(str, buf);
    if (!verbose) return 0;
    const char *labels[3] = {"\tA", "\tB", "\tC"};
    for (int i = 0; i < 3; i++) {
        vect_t unit;
        // The axis is copied first because VUNITIZE works in place and the record must keep its
        // lengths.
        VMOVE(unit, axes[i]);
        VUNITIZE(unit);
        double angles[5];
        rt_find_fallback_angle(angles, unit);
        rt_pr_fallback_angle(str, labels[i], angles);
    }
    return 0;
}

void rt_superell_ifree(struct rt_db_internal *ip) {
    rt_superell_internal *sip = superell::record_of(ip);
    // Clearing the magic before the release lets a stale pointer fail the magic check as long as
    // the memory has not been reused.
    sip->magic = 0;
    zu_free(sip, "superell ifree");
    ip->idb_ptr = nullptr;
}

int rt_superell_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip) {
    (void)ps;
    if (ip) RT_CK_DB_INTERNAL(ip);
    return 0;
}

// Returns the key it used, which is the caller's own string when one was given, so the result
// lives no longer than keystr. An unknown key returns null and leaves *pt unwritten.
const char *rt_superell_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                 const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    if (!pt || !ip) return nullptr;
    const rt_superell_internal *sip = superell::record_of(ip);
    const char *key = keystr ? keystr : "V";
    const fastf_t *axis = nullptr;
    if (zu_strcmp(key, "V") == 0) {
        axis = nullptr;
    } else if (zu_strcmp(key, "A") == 0) {
        axis = sip->A;
    } else if (zu_strcmp(key, "B") == 0) {
        axis = sip->B;
    } else if (zu_strcmp(key, "C") == 0) {
        axis = sip->C;
    } else {
        return nullptr;
    }
    // For an axis key the point is the tip of that axis: with V (1, 0, 0), A (2, 0, 0) and the
    // identity matrix, key "A" gives (3, 0, 0).
    mapped(*pt, mat, sip, axis);
    return key;
}

int rt_superell_labels(struct rt_point_labels *labels, int n, const mat_t mat,
                       const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    // It is all four labels or none: with room for fewer than four, nothing is written and the
    // count is 0.
    if (!labels || n < 4 || !ip) return 0;
    const rt_superell_internal *sip = superell::record_of(ip);
    const char names[4] = {'V', 'A', 'B', 'C'};
    const fastf_t *axes[4] = {nullptr, sip->A, sip->B, sip->C};
    for (int i = 0; i < 4; i++) {
        mapped(labels[i].pt, mat, sip, axes[i]);
        // Clearing the whole string first leaves the single letter terminated.
        memset(labels[i].str, 0, sizeof(labels[i].str));
        labels[i].str[0] = names[i];
    }
    return 4;
}

int rt_superell_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip,
                        int planar_only, fastf_t factor) {
    (void)planar_only;
    // A factor this close to zero returns success without making a copy, and *oip keeps its old
    // value, so a caller must not take 0 as proof of a new object.
    if (fabs(factor) < SMALL_FASTF) return 0;
    if (!oip || !ip) return 1;
    const rt_superell_internal *sip = superell::record_of(ip);
    auto *nip = static_cast<rt_db_internal *>(zu_malloc(sizeof(rt_db_internal), "rt_db_internal"));
    RT_DB_INTERNAL_INIT(nip);
    rt_superell_internal *nsp = new_superell(nip);
    VMOVE(nsp->V, sip->V);
    nsp->n = sip->n;
    nsp->e = sip->e;
    const fastf_t *in[3] = {sip->A, sip->B, sip->C};
    fastf_t *out[3] = {nsp->A, nsp->B, nsp->C};
    for (int i = 0; i < 3; i++) {
        vect_t unit;
        VMOVE(unit, in[i]);
        VUNITIZE(unit);
        // The factor is a length added along each axis, not a ratio: an axis (3, 0, 0) with factor
        // 0.5 becomes (3.5, 0, 0), and a negative factor shortens it. Directions stay put, so
        // perpendicular axes remain so.
        VJOIN1(out[i], in[i], factor, unit);
    }
    *oip = nip;
    return 0;
}

}  // extern "C"

// The deprecated spline object's storage: the v5 and v4 bodies, description, text get and adjust,
// bounding box, transformation and mirroring.

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nurb.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bspline.h>
#include <tracer/prim_util.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/tcl_list.h>
#include <zu/vls.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../mirror_private.h"

namespace {

// Moves the spline record between memory, the v5 and v4 database bodies and a text form, and also
// describes, bounds, transforms and mirrors it. Both importers attach a record that counts no
// surfaces and raise nsrf as each one is finished, so a read that fails partway leaves only
// finished surfaces to free. shape_ok must pass before a stored or parsed surface is allocated.
// Control points lie in one flat array, row after row with 3 or 4 coordinates each, and the
// methods index it on that basis.
constexpr size_t kRecord = 128;       // v4 record size
// In order: coordinates per point, u and v order, u and v knot count, rows, columns. Import and
// export must agree on this order.
constexpr size_t kSurfaceHead = 28;   // v5 per-surface head: seven 32-bit integers
// The stored bodies keep only the coordinate count, so the importers choose between these two
// types by it: 3 gives the plain one, 4 the rational one.
constexpr int kPtType3 = RT_NURB_MAKE_PT_TYPE(3, RT_NURB_PT_XYX, RT_NURB_PT_NONRAT);  // 100
constexpr int kPtType4 = RT_NURB_MAKE_PT_TYPE(4, RT_NURB_PT_XYX, RT_NURB_PT_RATIONAL);  // 133

const char *const kDeprecated =
    "DEPRECATED:  The 'bspline' primitive is no longer supported.  Use 'brep' NURBS instead.\n";

rt_nurb_internal *record_of(const struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *sip = static_cast<rt_nurb_internal *>(ip->idb_ptr);
    RT_NURB_CK_MAGIC(sip);
    return sip;
}

// The pointer array has room for nsrf surfaces, but the record's own count starts at 0 and is left
// for the importer to raise. Cleanup walks that count, so it must not run ahead of the slots
// filled.
rt_nurb_internal *new_record(struct rt_db_internal *ip, int nsrf) {
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_BSPLINE;
    ip->idb_functab = &OBJ[ID_BSPLINE];
    auto *sip = static_cast<rt_nurb_internal *>(zu_calloc(1, sizeof(rt_nurb_internal), "rt_nurb_internal"));
    sip->magic = RT_NURB_INTERNAL_MAGIC;
    sip->nsrf = 0;
    if (nsrf > 0)
        sip->srfs = static_cast<face_g_snurb **>(zu_calloc((size_t)nsrf, sizeof(face_g_snurb *), "nurb srfs[]"));
    ip->idb_ptr = sip;
    return sip;
}

int coords_of(const face_g_snurb *srf) { return RT_NURB_EXTRACT_COORDS(srf->pt_type); }

// The shape of a surface as stored: refused unless its points have 3 or 4 coordinates, each order
// lies in 2..its mesh size and each knot count is order + mesh size.
bool shape_ok(int coords, int uo, int vo, int uk, int vk, int rows, int cols) {
    // Sums are taken in 64 bits because the numbers come straight from stored data and could
    // overflow an int. For example, order 4 over 6 rows needs exactly 10 knots, while order 4 over
    // 3 rows is refused.
    return (coords == 3 || coords == 4) && rows >= 2 && cols >= 2 && uo >= 2 && uo <= rows && vo >= 2 &&
           vo <= cols && (int64_t)uk == (int64_t)uo + rows && (int64_t)vk == (int64_t)vo + cols;
}

// Order 4 x 4 over a 6 x 5 mesh of plain points gives 10 + 9 + 6 * 5 * 3 = 109 values. Even with
// sizes near INT32_MAX and 4 coordinates the total fits in 64 bits, so callers can compare it
// without wrapping.
uint64_t value_count(int uk, int vk, int rows, int cols, int coords) {
    return (uint64_t)uk + (uint64_t)vk + (uint64_t)rows * (uint64_t)cols * (uint64_t)coords;
}

void ck_dbi(const struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
}

// A value printed within 2^-23 of an integer prints as that integer.
double tidy(double v) {
    // Matters mostly near zero, where %g would show rounding noise: 1e-17 prints as 0, while 0.001
    // is left alone.
    const double r = rint(v);
    return fabs(v - r) < 1.0 / 8388608.0 ? r : v;
}

// Bytes are read in the host's order unless swap is set. The copy through memcpy avoids an aligned
// load from an arbitrary place in the buffer.
int16_t get_i16(const unsigned char *p, bool swap) {
    unsigned char b[2] = {p[0], p[1]};
    if (swap) std::swap(b[0], b[1]);
    int16_t v;
    memcpy(&v, b, 2);
    return v;
}

float get_f32(const unsigned char *p, bool swap) {
    unsigned char b[4] = {p[0], p[1], p[2], p[3]};
    if (swap) {
        std::swap(b[0], b[3]);
        std::swap(b[1], b[2]);
    }
    float v;
    memcpy(&v, b, 4);
    return v;
}

void put_i16(unsigned char *p, int v) {
    const int16_t s = (int16_t)v;
    memcpy(p, &s, 2);
}

// v4 bodies hold single precision, so a double is rounded here and does not come back exactly.
void put_f32(unsigned char *p, double v) {
    const float f = (float)v;
    memcpy(p, &f, 4);
}

// Rounds up to whole records of 32 floats: 32 values fill one record, 33 values (132 bytes) take
// two.
size_t records_for(uint64_t values) { return (size_t)((values * 4 + kRecord - 1) / kRecord); }

// Slots may be null here, since the text adjust sets the count before it fills them. The array
// pointer and count are cleared so that the record itself can be refilled.
void free_surfaces(rt_nurb_internal *sip, const char *label) {
    for (int i = 0; i < sip->nsrf; i++)
        if (sip->srfs && sip->srfs[i]) nmg_nurb_free_snurb(sip->srfs[i]);
    zu_free(sip->srfs, label);
    sip->srfs = nullptr;
    sip->nsrf = 0;
}

}  // namespace

// v5 ------------------------------------------------------------------------------------------------

int rt_nurb_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                    const struct db_i *dbip) {
    ck_dbi(dbip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    RT_CK_DB_INTERNAL(ip);
    const unsigned char *p = ep->ext_buf;
    // A null buffer counts as empty and so ends in the ordinary failure return below.
    uint64_t left = p ? ep->ext_nbytes : 0;
    const uint32_t n = left >= 4 ? zu_glong(p) : 0;
    // Counts are checked against the bytes left before anything is allocated for them.
    const bool count_fits = left >= 4 && n <= (left - 4) / kSurfaceHead && n <= INT32_MAX;
    // The record is attached even when the count does not fit, so every failure return from here
    // on leaves ip with a well-formed record.
    rt_nurb_internal *sip = new_record(ip, count_fits ? (int)n : 0);
    if (!count_fits) return -1;
    p += 4;
    left -= 4;
    for (uint32_t s = 0; s < n; s++) {
        if (left < kSurfaceHead) return -1;
        int v[7];
        for (int k = 0; k < 7; k++) v[k] = (int32_t)zu_glong(p + 4 * k);
        const int coords = v[0], uo = v[1], vo = v[2], uk = v[3], vk = v[4], rows = v[5], cols = v[6];
        // Negative integers from the cast above are refused here too, which makes the later
        // conversions to unsigned sizes valid.
        if (!shape_ok(coords, uo, vo, uk, vk, rows, cols)) return -1;
        const uint64_t values = value_count(uk, vk, rows, cols, coords);
        // Dividing the bytes left, instead of multiplying the count by 8, keeps a huge count from
        // wrapping. The 109 values of a 6 x 5 plain mesh of order 4 x 4 need 872 bytes after the
        // head.
        if (values > (left - kSurfaceHead) / 8) return -1;
        p += kSurfaceHead;
        left -= kSurfaceHead;
        face_g_snurb *srf = nmg_nurb_new_snurb(uo, vo, uk, vk, rows, cols, coords == 3 ? kPtType3 : kPtType4);
        zu_cv_ntohd(srf->u.knots, p, (size_t)uk);
        p += 8 * (size_t)uk;
        zu_cv_ntohd(srf->v.knots, p, (size_t)vk);
        p += 8 * (size_t)vk;
        const size_t npts = (size_t)rows * (size_t)cols * (size_t)coords;
        zu_cv_ntohd(srf->ctl_points, p, npts);
        p += 8 * npts;
        left -= 8 * values;
        nmg_nurb_kvnorm(&srf->u);
        nmg_nurb_kvnorm(&srf->v);
        // The slot is filled before the count is raised, so the count never covers an empty slot.
        sip->srfs[s] = srf;
        sip->nsrf = (int)s + 1;
    }
    // Source and destination are the same record here. The call is needed even without a matrix,
    // because the identity pass is what sets each surface's min_pt and max_pt.
    return rt_nurb_mat(ip, mat ? mat : zn_mat_identity, ip);
}

int rt_nurb_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip) {
    (void)local2mm;
    ck_dbi(dbip);
    RT_CK_DB_INTERNAL(ip);
    if (ip->idb_type != ID_BSPLINE) return -1;
    const rt_nurb_internal *sip = record_of(ip);
    // The first pass only adds up sizes, so that one allocation holds the whole body. The 4 bytes
    // are the surface count; one 6 x 5 plain surface of order 4 x 4 brings the total to 4 + 28 +
    // 872 = 904.
    size_t nbytes = 4;
    for (int s = 0; s < sip->nsrf; s++) {
        const face_g_snurb *srf = sip->srfs[s];
        NMG_CK_FACE_G_SNURB(srf);
        nbytes += kSurfaceHead +
                  8 * value_count(srf->u.k_size, srf->v.k_size, srf->s_size[0], srf->s_size[1], coords_of(srf));
    }
    ep->ext_magic = ZU_EXTERNAL_MAGIC;
    ep->ext_nbytes = nbytes;
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, nbytes, "nurb external"));
    // The second pass must write exactly what the first one counted, since p advances with no
    // further bounds test.
    unsigned char *p = zu_plong(ep->ext_buf, (uint32_t)sip->nsrf);
    for (int s = 0; s < sip->nsrf; s++) {
        const face_g_snurb *srf = sip->srfs[s];
        const int coords = coords_of(srf);
        const int head[7] = {coords, srf->order[0], srf->order[1], srf->u.k_size, srf->v.k_size,
                             srf->s_size[0], srf->s_size[1]};
        for (int k = 0; k < 7; k++) p = zu_plong(p, (uint32_t)head[k]);
        zu_cv_htond(p, srf->u.knots, (size_t)srf->u.k_size);
        p += 8 * (size_t)srf->u.k_size;
        zu_cv_htond(p, srf->v.knots, (size_t)srf->v.k_size);
        p += 8 * (size_t)srf->v.k_size;
        const size_t npts = (size_t)srf->s_size[0] * (size_t)srf->s_size[1] * (size_t)coords;
        zu_cv_htond(p, srf->ctl_points, npts);
        p += 8 * npts;
    }
    zu_log("%s", kDeprecated);
    return 0;
}

// v4 ------------------------------------------------------------------------------------------------

int rt_nurb_import4(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                    const struct db_i *dbip) {
    ck_dbi(dbip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    RT_CK_DB_INTERNAL(ip);
    const unsigned char *buf = ep->ext_buf;
    const size_t nbytes = buf ? ep->ext_nbytes : 0;
    // This failure comes before any record is created, so ip is still as the caller passed it.
    if (nbytes < kRecord || buf[0] != 'b') {
        zu_log("rt_nurb_import4: defective header record");
        return -1;
    }
    // A negative database version means that every number in the body is read with its bytes
    // reversed.
    const bool swap = dbip && dbip->i && dbip->i->dbi_version < 0;
    const int n = get_i16(buf + 18, swap);
    if (n < 0) return -1;
    rt_nurb_internal *sip = new_record(ip, n);
    if (!mat) mat = zn_mat_identity;
    size_t offset = kRecord;
    for (int s = 0; s < n; s++) {
        // The subtraction cannot wrap: offset starts at one record, which was checked above, and
        // grows only by sizes shown to lie within the body.
        if (nbytes - offset < kRecord) return -1;
        const unsigned char *d = buf + offset;
        if (d[0] != 'D') {
            zu_log("rt_nurb_import4() surf %d bad ID\n", s);
            return -1;
        }
        // Nine 16-bit integers sit side by side from byte 2 of the surface record. K and P count
        // the whole records that hold the knots and the points after it.
        const int uo = get_i16(d + 2, swap), vo = get_i16(d + 4, swap), uk = get_i16(d + 6, swap),
                  vk = get_i16(d + 8, swap), rows = get_i16(d + 10, swap), cols = get_i16(d + 12, swap),
                  coords = get_i16(d + 14, swap), K = get_i16(d + 16, swap), P = get_i16(d + 18, swap);
        if (coords != 3 && coords != 4) {
            zu_log("rt_nurb_internal: %d invalid elements per vect\n", coords);
            return -1;
        }
        if (!shape_ok(coords, uo, vo, uk, vk, rows, cols)) return -1;
        // For a 6 x 5 plain mesh this is 90 values, or 360 bytes, so P must be at least 3.
        const uint64_t npts = (uint64_t)rows * (uint64_t)cols * (uint64_t)coords;
        // The knot and point records named must hold the values and lie within the body.
        if (K < 0 || P < 0 || (size_t)K < records_for((uint64_t)uk + vk) || (size_t)P < records_for(npts) ||
            (uint64_t)(1 + K + P) * kRecord > nbytes - offset)
            return -1;
        face_g_snurb *srf = nmg_nurb_new_snurb(uo, vo, uk, vk, rows, cols, coords == 3 ? kPtType3 : kPtType4);
        const unsigned char *kp = d + kRecord;
        for (int i = 0; i < uk; i++) srf->u.knots[i] = get_f32(kp + 4 * i, swap);
        // The v knots follow the u knots directly, without starting a new record: with 10 u knots
        // the first v knot is at byte 40.
        for (int i = 0; i < vk; i++) srf->v.knots[i] = get_f32(kp + 4 * (uk + i), swap);
        nmg_nurb_kvnorm(&srf->u);
        nmg_nurb_kvnorm(&srf->v);
        // Points do start on a record boundary, and it is the stored K that places them, so spare
        // knot records are stepped over.
        const unsigned char *pp = kp + (size_t)K * kRecord;
        for (size_t i = 0; i < (size_t)rows * cols; i++) {
            double in[4] = {0, 0, 0, 1};
            for (int c = 0; c < coords; c++) in[c] = get_f32(pp + 4 * (i * coords + c), swap);
            fastf_t *out = srf->ctl_points + i * coords;
            // The matrix is applied while the points are read, so this path does not go through
            // rt_nurb_mat. Rational points keep their weight as a fourth transformed coordinate.
            if (coords == 3) {
                MAT4X3PNT(out, mat, in);
            } else {
                MAT4X4PNT(out, mat, in);
            }
        }
        // The box must come after the loop above, so that it bounds the transformed points.
        nmg_nurb_s_bound(srf, srf->min_pt, srf->max_pt);
        sip->srfs[s] = srf;
        sip->nsrf = s + 1;
        // Advances by the stored record counts, not by the counts the values need, which keeps the
        // next surface aligned with the stored layout.
        offset += (size_t)(1 + K + P) * kRecord;
    }
    return 0;
}

int rt_nurb_export4(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip) {
    (void)local2mm;
    ck_dbi(dbip);
    RT_CK_DB_INTERNAL(ip);
    if (ip->idb_type != ID_BSPLINE) return -1;
    const rt_nurb_internal *sip = record_of(ip);
    // Starts at 1 for the header record. One 6 x 5 plain surface of order 4 x 4 adds 1 head, 1
    // knot and 3 point records, for 6 records or 768 bytes.
    size_t nrec = 1;
    for (int s = 0; s < sip->nsrf; s++) {
        const face_g_snurb *srf = sip->srfs[s];
        NMG_CK_FACE_G_SNURB(srf);
        nrec += 1 + records_for((uint64_t)srf->u.k_size + srf->v.k_size) +
                records_for((uint64_t)srf->s_size[0] * srf->s_size[1] * coords_of(srf));
    }
    ep->ext_magic = ZU_EXTERNAL_MAGIC;
    ep->ext_nbytes = nrec * kRecord;
    // Zeroed memory supplies the padding: the unused tail of each record is never written below.
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, ep->ext_nbytes, "nurb external"));
    unsigned char *rec = ep->ext_buf;
    rec[0] = 'b';
    put_i16(rec + 18, sip->nsrf);
    rec += kRecord;
    for (int s = 0; s < sip->nsrf; s++) {
        const face_g_snurb *srf = sip->srfs[s];
        const int coords = coords_of(srf);
        const size_t npts = (size_t)srf->s_size[0] * srf->s_size[1] * coords;
        const size_t K = records_for((uint64_t)srf->u.k_size + srf->v.k_size), P = records_for(npts);
        rec[0] = 'D';
        // Same order as the v4 import reads, K and P last.
        const int head[9] = {srf->order[0], srf->order[1], srf->u.k_size, srf->v.k_size, srf->s_size[0],
                             srf->s_size[1], coords, (int)K, (int)P};
        for (int k = 0; k < 9; k++) put_i16(rec + 2 + 2 * k, head[k]);
        unsigned char *kp = rec + kRecord;
        for (int i = 0; i < srf->u.k_size; i++) put_f32(kp + 4 * i, srf->u.knots[i]);
        for (int i = 0; i < srf->v.k_size; i++) put_f32(kp + 4 * (srf->u.k_size + i), srf->v.knots[i]);
        // K whole records are skipped even when the knots fill only part of the last one, matching
        // where the import looks for points.
        unsigned char *pp = kp + K * kRecord;
        for (size_t i = 0; i < npts; i++) put_f32(pp + 4 * i, srf->ctl_points[i]);
        rec = pp + P * kRecord;
    }
    zu_log("%s", kDeprecated);
    return 0;
}

void rt_nurb_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *sip = static_cast<rt_nurb_internal *>(ip->idb_ptr);
    RT_NURB_CK_MAGIC(sip);
    free_surfaces(sip, "nurb surfs[]");
    // Clearing the magic before the release makes a stale pointer more likely to fail the magic
    // check.
    sip->magic = 0;
    zu_free(sip, "sip ifree");
    ip->idb_ptr = nullptr;
}

// Description and text ------------------------------------------------------------------------------

int rt_nurb_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose, double mm2local) {
    const rt_nurb_internal *sip = record_of(ip);
    zu_vls_strcat(str, "Non-Uniform Rational B-Spline (NURBS) solid\n");
    zu_vls_printf(str, "\t%d surfaces\n", sip->nsrf);
    // Below 2 only the surface count is given. Level 2 adds orders, mesh size and the first
    // control point; level 3 adds the knots and the whole mesh.
    if (verbose < 2) return 0;
    for (int s = 0; s < sip->nsrf; s++) {
        const face_g_snurb *np = sip->srfs[s];
        NMG_CK_FACE_G_SNURB(np);
        const int coords = coords_of(np);
        const fastf_t *mp = np->ctl_points;
        zu_vls_printf(str, "\tSurface %d: order %d x %d, mesh %d x %d\n", s, np->order[0], np->order[1],
                      np->s_size[0], np->s_size[1]);
        zu_vls_printf(str, "\t\tVert (%g, %g, %g)\n", tidy(mp[X] * mm2local), tidy(mp[Y] * mm2local),
                      tidy(mp[Z] * mm2local));
        if (verbose < 3) continue;
        zu_vls_strcat(str, "\tU: ");
        for (int i = 0; i < np->u.k_size; i++) zu_vls_printf(str, "%g, ", tidy(np->u.knots[i]));
        zu_vls_strcat(str, "\n\tV: ");
        for (int i = 0; i < np->v.k_size; i++) zu_vls_printf(str, "%g, ", tidy(np->v.knots[i]));
        zu_vls_strcat(str, "\n");
        for (int r = 0; r < np->s_size[0]; r++) {
            zu_vls_printf(str, "\tRow %d:\n", r);
            for (int c = 0; c < np->s_size[1]; c++) {
                // In a 6 x 5 plain mesh, row 2 and column 1 start at (2 * 5 + 1) * 3 = 33. Lengths
                // are scaled to local units when printed, but the weight and the knots are not.
                const fastf_t *v = np->ctl_points + ((size_t)r * np->s_size[1] + c) * coords;
                if (coords == 3)
                    zu_vls_printf(str, "\t\t(%g, %g, %g)\n", tidy(v[X] * mm2local), tidy(v[Y] * mm2local),
                                  tidy(v[Z] * mm2local));
                else
                    zu_vls_printf(str, "\t\t(%g, %g, %g, %g)\n", tidy(v[X] * mm2local), tidy(v[Y] * mm2local),
                                  tidy(v[Z] * mm2local), tidy(v[W]));
            }
        }
    }
    return 0;
}

int rt_nurb_get(struct zu_vls *logstr, const struct rt_db_internal *ip, const char *attr) {
    const rt_nurb_internal *sip = record_of(ip);
    // No single attribute can be asked for, so every name is refused with 1 and a message.
    if (attr) {
        zu_vls_printf(logstr, "Nurb has no attribute '%s'", attr);
        return 1;
    }
    // Writes the name and value pairs that rt_nurb_adjust reads back. Their order matters: N makes
    // the slots that S fills, and within a surface P comes last because the parser needs the rest
    // first.
    zu_vls_printf(logstr, "bspline N %d S {", sip->nsrf);
    for (int s = 0; s < sip->nsrf; s++) {
        const face_g_snurb *srf = sip->srfs[s];
        NMG_CK_FACE_G_SNURB(srf);
        zu_vls_printf(logstr, " { O {%d %d} s {%d %d} T %d u {", srf->order[0], srf->order[1], srf->s_size[0],
                      srf->s_size[1], srf->pt_type);
        // 25 significant digits are more than the 17 a double needs to survive the trip through
        // text.
        for (int i = 0; i < srf->u.k_size; i++) zu_vls_printf(logstr, " %.25G", srf->u.knots[i]);
        zu_vls_strcat(logstr, "} v {");
        for (int i = 0; i < srf->v.k_size; i++) zu_vls_printf(logstr, " %.25G", srf->v.knots[i]);
        zu_vls_strcat(logstr, "} P {");
        const size_t n = (size_t)srf->s_size[0] * srf->s_size[1] * coords_of(srf);
        for (size_t i = 0; i < n; i++) zu_vls_printf(logstr, " %.25G", srf->ctl_points[i]);
        zu_vls_strcat(logstr, " } }");
    }
    zu_vls_strcat(logstr, " }");
    return 0;
}

namespace {

const char *const kParseError = "ERROR: unable to parse surface\n";

// Builds one surface from its description (name/value pairs); null with the message in `logstr`.
face_g_snurb *parse_surface(struct zu_vls *logstr, const char *description) {
    int argc = 0;
    char **argv = nullptr;
    if (zu_argv_from_tcl_list(description, &argc, &argv) != 0) {
        zu_vls_strcat(logstr, kParseError);
        return nullptr;
    }
    int order[2] = {0, 0}, size[2] = {0, 0}, pt_type = 0;
    std::vector<fastf_t> knots[2];
    face_g_snurb *srf = nullptr;
    bool failed = false;
    // Pairs are taken in any order until one fails, except that P needs the others before it. A
    // last name without a value is ignored, and so are unknown names.
    for (int i = 0; i + 1 < argc && !failed; i += 2) {
        const char *name = argv[i], *value = argv[i + 1];
        if (!strcmp(name, "O") || !strcmp(name, "s")) {
            int *dst = !strcmp(name, "O") ? order : size;
            int *arr = nullptr, len = 0;
            const int got = rt_tcl_list_to_int_array(value, &arr, &len);
            // Orders and sizes must be exactly two integers; a shorter or longer list fails the
            // whole surface.
            if (got == 2) {
                dst[0] = arr[0];
                dst[1] = arr[1];
            } else {
                failed = true;
            }
            zu_free(arr, "array");
        } else if (!strcmp(name, "T")) {
            // Text that is not a number gives 0, which the P branch treats as a type not yet set.
            pt_type = atoi(value);
        } else if (!strcmp(name, "u") || !strcmp(name, "v")) {
            fastf_t *arr = nullptr;
            int len = 0;
            const int got = rt_tcl_list_to_fastf_array(value, &arr, &len);
            std::vector<fastf_t> &dst = knots[name[0] == 'u' ? 0 : 1];
            // A list that yields no numbers leaves the vector empty, so the P branch then reports
            // it as missing.
            dst.assign(arr, arr + (got > 0 ? got : 0));
            zu_free(arr, "array");
        } else if (!strcmp(name, "P")) {
            // This exit has its own message and returns at once, so it must do the cleanup that
            // the end of the method does for other failures.
            if (!order[0] || !size[0] || knots[0].empty() || knots[1].empty() || pt_type == 0) {
                zu_vls_strcat(logstr, "ERROR: Need all other details set before ctl points\n");
                zu_free(argv, "zu_argv_from_tcl_list");
                if (srf) nmg_nurb_free_snurb(srf);
                return nullptr;
            }
            const int coords = RT_NURB_EXTRACT_COORDS(pt_type);
            // The coordinate count comes from the type given as T (100 means 3, 133 means 4), so a
            // type with any other count is refused before allocation.
            if (!shape_ok(coords, order[0], order[1], (int)knots[0].size(), (int)knots[1].size(), size[0],
                          size[1])) {
                failed = true;
                break;
            }
            // A second P in the same description replaces the surface built by the first.
            if (srf) nmg_nurb_free_snurb(srf);
            srf = nmg_nurb_new_snurb(order[0], order[1], (int)knots[0].size(), (int)knots[1].size(), size[0],
                                     size[1], pt_type);
            // Knots are kept as given in the text; unlike the importers, this path does not pass
            // them through nmg_nurb_kvnorm.
            std::copy(knots[0].begin(), knots[0].end(), srf->u.knots);
            std::copy(knots[1].begin(), knots[1].end(), srf->v.knots);
            int len = size[0] * size[1] * coords;
            // Passing the surface's own array lets the helper fill the control points in place.
            // Fewer numbers than the mesh needs is a failure.
            fastf_t *pts = srf->ctl_points;
            if (rt_tcl_list_to_fastf_array(value, &pts, &len) < len) failed = true;
        }
    }
    zu_free(argv, "zu_argv_from_tcl_list");
    // A description without P also lands here, since only that branch creates a surface.
    if (failed || !srf) {
        if (srf) nmg_nurb_free_snurb(srf);
        zu_vls_strcat(logstr, kParseError);
        return nullptr;
    }
    nmg_nurb_s_bound(srf, srf->min_pt, srf->max_pt);
    return srf;
}

// After a failed edit only the surfaces built stay, packed to the front.
void keep_built(rt_nurb_internal *sip) {
    // With three slots, the first built and the second failed, the count drops from 3 to 1.
    // Writing in place works because k never passes i, and no null slot is left for later methods
    // to follow.
    int k = 0;
    for (int i = 0; i < sip->nsrf; i++)
        if (sip->srfs[i]) sip->srfs[k++] = sip->srfs[i];
    sip->nsrf = k;
}

}  // namespace

int rt_nurb_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc, const char **argv) {
    rt_nurb_internal *sip = record_of(ip);
    for (; argc >= 2; argc -= 2, argv += 2) {
        const char *name = argv[0], *value = argv[1];
        int c = 0;
        char **v = nullptr;
        // Every value is split as a list first, even the number for N, so malformed list text
        // fails whatever the name is.
        if (zu_argv_from_tcl_list(value, &c, &v) != 0) return 1;
        if (!strcmp(name, "N")) {
            zu_free(v, "zu_argv_from_tcl_list");
            const int n = atoi(value);
            // Tested before the old surfaces are released, so a negative count leaves the record
            // as it was.
            if (n < 0) {
                zu_vls_strcat(logstr, kParseError);
                return 1;
            }
            // N discards all the surfaces held, so giving it after S would throw away what S
            // built.
            free_surfaces(sip, "nurb surfaces");
            sip->nsrf = n;
            sip->srfs = static_cast<face_g_snurb **>(zu_calloc((size_t)(n ? n : 1), sizeof(face_g_snurb *),
                                                               "nurb surfaces"));
        } else if (!strcmp(name, "S")) {
            // The record's count decides how many elements are read: too few is an error, and
            // extra ones are ignored.
            for (int i = 0; i < sip->nsrf; i++) {
                face_g_snurb *srf = i < c ? parse_surface(logstr, v[i]) : nullptr;
                if (!srf) {
                    if (i >= c) zu_vls_strcat(logstr, kParseError);
                    zu_free(v, "zu_argv_from_tcl_list");
                    keep_built(sip);
                    return 1;
                }
                // The old surface goes only once its replacement has parsed, so a failure at this
                // slot leaves the earlier one in place.
                if (sip->srfs[i]) nmg_nurb_free_snurb(sip->srfs[i]);
                sip->srfs[i] = srf;
            }
            zu_free(v, "zu_argv_from_tcl_list");
        } else {
            // Unknown names are skipped without an error.
            zu_free(v, "zu_argv_from_tcl_list");
        }
    }
    return 0;
}

int rt_nurb_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip) {
    (void)ps;
    (void)ip;
    return 0;
}

int rt_nurb_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct zn_tol *tol) {
    (void)tol;
    const rt_nurb_internal *sip = record_of(ip);
    // The box starts inside out so that the first surface sets both corners. With no surfaces it
    // stays that way.
    VSETALL(*min, INFINITY);
    VSETALL(*max, -INFINITY);
    for (int s = 0; s < sip->nsrf; s++) {
        NMG_CK_FACE_G_SNURB(sip->srfs[s]);
        // The control mesh holds the surface (and every Bezier patch split from it).
        point_t lo, hi;
        // Bounds are worked out afresh into locals, so the stored min_pt and max_pt are neither
        // relied on nor changed.
        nmg_nurb_s_bound(sip->srfs[s], lo, hi);
        VMINMAX(*min, *max, lo);
        VMINMAX(*min, *max, hi);
    }
    for (int k = 0; k < 3; k++) {
        if ((*max)[k] - (*min)[k] < 1e-77) {
            (*min)[k] -= 1e-77;
            (*max)[k] += 1e-77;
        }
    }
    return 0;
}

// Writes the transformed control points of ip into op, which may be the same record. op must
// already hold surfaces of matching mesh sizes; orders and knots are not copied. A null argument
// does nothing and returns 0.
int rt_nurb_mat(struct rt_db_internal *op, const mat_t mat, const struct rt_db_internal *ip) {
    if (!op || !mat || !ip) return 0;
    rt_nurb_internal *dst = record_of(op);
    const rt_nurb_internal *src = record_of(ip);
    // All counts and sizes are compared before the first write, so a mismatch returns 1 with op
    // unchanged.
    if (dst->nsrf != src->nsrf) return 1;
    for (int s = 0; s < src->nsrf; s++)
        if (dst->srfs[s]->s_size[0] != src->srfs[s]->s_size[0] || dst->srfs[s]->s_size[1] != src->srfs[s]->s_size[1])
            return 1;
    for (int s = 0; s < src->nsrf; s++) {
        const face_g_snurb *from = src->srfs[s];
        face_g_snurb *to = dst->srfs[s];
        const int coords = coords_of(from);
        if (coords != 3 && coords != 4) {
            zu_log("rt_nurb_mat: %d invalid elements per vect\n", coords);
            return -1;
        }
        const size_t n = (size_t)from->s_size[0] * from->s_size[1];
        for (size_t i = 0; i < n; i++) {
            const fastf_t *in = from->ctl_points + i * coords;
            // The temporary is needed because source and destination may be the same point, and
            // each output coordinate depends on all the input ones.
            fastf_t tmp[4];
            if (coords == 4) {
                MAT4X4PNT(tmp, mat, in);
            } else {
                MAT4X3PNT(tmp, mat, in);
            }
            memcpy(to->ctl_points + i * coords, tmp, sizeof(fastf_t) * coords);
        }
        nmg_nurb_s_bound(to, to->min_pt, to->max_pt);
    }
    return 0;
}

int rt_nurb_mirror(struct rt_db_internal *ip, const plane_t plane) {
    RT_CK_DB_INTERNAL(ip);
    rt_nurb_internal *sip = record_of(ip);
    mat_t m;
    mirror::matrix(m, plane);
    for (int s = 0; s < sip->nsrf; s++) {
        face_g_snurb *srf = sip->srfs[s];
        NMG_CK_FACE_G_SNURB(srf);
        // A reflection reverses handedness, which would flip the normals relative to the u and v
        // directions. Exchanging the two directions flips them back, so knots, orders, mesh sizes
        // and the points must all be swapped together.
        std::swap(srf->u, srf->v);
        std::swap(srf->order[0], srf->order[1]);
        // The old sizes are saved before the swap, as the transposition below still reads the mesh
        // in its old layout.
        const int rows = srf->s_size[0], cols = srf->s_size[1];
        std::swap(srf->s_size[0], srf->s_size[1]);
        const int coords = coords_of(srf);
        const size_t n = (size_t)rows * cols;
        // A rational point (w P, w) is carried whole by the matrix, as the transformation does.
        for (size_t i = 0; i < n; i++) {
            fastf_t *p = srf->ctl_points + i * coords;
            fastf_t tmp[4];
            if (coords == 4) {
                MAT4X4PNT(tmp, m, p);
            } else {
                MAT4X3PNT(tmp, m, p);
            }
            memcpy(p, tmp, sizeof(fastf_t) * coords);
        }
        // The transposed points go to a new array, since moving them within the old one would
        // overwrite points not yet read. In a 2 x 3 mesh, row 0 and column 2 move from index 2 to
        // index 2 * 2 + 0 = 4.
        auto *mesh = static_cast<fastf_t *>(zu_malloc(n * coords * sizeof(fastf_t), "rt_mirror: ctl mesh ptr"));
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < cols; c++)
                memcpy(mesh + ((size_t)c * rows + r) * coords, srf->ctl_points + ((size_t)r * cols + c) * coords,
                       sizeof(fastf_t) * coords);
        zu_free(srf->ctl_points, "rt_mirror: ctl points");
        // The surface takes over the new array in place of the one just freed; the number of
        // points is unchanged.
        srf->ctl_points = mesh;
    }
    return 0;
}

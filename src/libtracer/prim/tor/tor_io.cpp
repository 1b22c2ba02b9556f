// Moving a torus in and out of database objects (v4 record, v5 body), its matrix slot,
// release and description.

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/tor.h>
#include <tracer/raytrace.h>
#include <tracer/v4.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include "tor_private.h"

// Only the values that define the torus are listed; a, b and r_b are not reachable through this
// table. The row with an empty format ends it.
extern "C" const struct zu_structparse rt_tor_parse[] = {
    {"%f", 3, "V", offsetof(rt_tor_internal, v), nullptr, nullptr, nullptr},
    {"%f", 3, "H", offsetof(rt_tor_internal, h), nullptr, nullptr, nullptr},
    {"%f", 1, "r_a", offsetof(rt_tor_internal, r_a), nullptr, nullptr, nullptr},
    {"%f", 1, "r_h", offsetof(rt_tor_internal, r_h), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

namespace {

// Three for V, three for H and one for each radius, 64 bytes in all. rt_tor_import5 accepts
// exactly that length.
constexpr size_t kV5Values = 8;  // V, H, r_a, r_h
constexpr size_t kV5Bytes = kV5Values * 8;
constexpr size_t kV4Bytes = 128;
// Eight triples of 4-byte floats follow from here, so they fill bytes 20 to 115 of the 128.
constexpr size_t kV4Values = 20;  // offset of the first float
constexpr unsigned char kV4SolidType = 16;

// Stands in for a null matrix, so both imports have a single path through the transform.
const mat_t kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The database may be absent, but the external and the internal must both be valid.
void check_args(const rt_db_internal *ip, const zu_external *ep, const db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    RT_CK_DB_INTERNAL(ip);
}

// Sets ip up as an ID_TOR object with a new zero-filled record.
rt_tor_internal *new_tor(rt_db_internal *ip) {
    // The old idb_ptr is overwritten without being released, so ip must not own a record when this
    // is called.
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_TOR;
    ip->idb_functab = &OBJ[ID_TOR];
    auto *tip =
        static_cast<rt_tor_internal *>(zu_calloc(1, sizeof(rt_tor_internal), "rt_tor_internal"));
    tip->magic = RT_TOR_INTERNAL_MAGIC;
    ip->idb_ptr = tip;
    return tip;
}

// The record of an exportable internal, else null.
const rt_tor_internal *exportable(const rt_db_internal *ip) {
    if (ip->idb_type != ID_TOR) return nullptr;
    return tor::record_of(ip);
}

// Writes 12 bytes in the host's byte order. Scaling happens in double before the narrowing to
// float, and memcpy spares the target any alignment demand.
void put_floats(unsigned char *at, const vect_t v, double scale) {
    for (int i = 0; i < 3; i++) {
        const float f = (float)(v[i] * scale);
        memcpy(at + 4 * i, &f, 4);
    }
}

// fmt must hold exactly three floating-point conversions. A line longer than 255 characters is cut
// by snprintf rather than overrunning buf.
void triple_line(zu_vls *str, const char *fmt, const fastf_t *v, double mm2local) {
    char buf[256];
    snprintf(buf, sizeof(buf), fmt, tor::snap(v[0] * mm2local), tor::snap(v[1] * mm2local),
             tor::snap(v[2] * mm2local));
    zu_vls_strcat(str, buf);
}

}  // namespace

extern "C" {

int rt_tor_import4(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    const unsigned char *rp = ep->ext_buf;
    // A record shorter than one v4 record is refused before anything is made.
    if (!rp || ep->ext_nbytes < kV4Bytes || rp[0] != 'S') {
        zu_log("rt_tor_import4: defective record\n");
        return -1;
    }
    if (!mat) mat = kIdentity;
    // A negative dbi_version asks for the floats to be byte-swapped; without a database they are
    // read in host order.
    const bool swap = dbip && dbip->i && dbip->i->dbi_version < 0;
    rt_tor_internal *tip = new_tor(ip);
    // Only V, H, A and B are read. The edge vectors that follow them in the record are multiples
    // of A and B and add nothing.
    fastf_t vals[12];
    db_v4_float_to_fastf(vals, rp + kV4Values, 4, swap ? 1 : 0);
    // V is a point and takes the matrix's translation; H, A and B are directions with length and
    // do not.
    MAT4X3PNT(tip->v, mat, &vals[0]);
    MAT4X3VEC(tip->h, mat, &vals[3]);
    MAT4X3VEC(tip->a, mat, &vals[6]);
    MAT4X3VEC(tip->b, mat, &vals[9]);
    // Measured after the transform, so any scale in the matrix is already in the radii. The length
    // of the stored H is the tube radius, which is why it must be read before H is made a unit
    // vector.
    tip->r_a = MAGNITUDE(tip->a);
    tip->r_b = MAGNITUDE(tip->b);
    tip->r_h = MAGNITUDE(tip->h);
    // Written as negated comparisons so that a NaN length is refused along with a zero one. The
    // new record stays attached to ip on this return.
    if (!(tip->r_a > SMALL_FASTF) || !(tip->r_b > SMALL_FASTF) || !(tip->r_h > SMALL_FASTF)) {
        zu_log("rt_tor_import4:  zero length A, B, or H vector\n");
        return -1;
    }
    VSCALE(tip->h, tip->h, 1.0 / tip->r_h);
    vect_t axb;
    VCROSS(axb, tip->a, tip->b);
    // Keeps H on the side of A x B, which a mirroring matrix can reverse. With A = (5,0,0) and B =
    // (0,-5,0) the cross product is (0,0,-25), so an H of (0,0,1) becomes (0,0,-1).
    if (VDOT(axb, tip->h) < 0.0) VREVERSE(tip->h, tip->h);
    return 0;
}

int rt_tor_export4(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    const rt_tor_internal *tip = exportable(ip);
    if (!tip) return -1;
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    // The buffer belongs to ep from here on, including on the -1 returns below. Zero filling
    // matters, as only the two leading bytes and the float triples are written.
    ep->ext_nbytes = kV4Bytes;
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, kV4Bytes, "tor external"));
    unsigned char *rp = ep->ext_buf;
    rp[0] = 'S';
    rp[1] = kV4SolidType;

    // The negated test also refuses NaN. A tube radius equal to r_a passes both checks.
    if (!(tip->r_h > 0.0)) {
        zu_log("rt_tor_export4:  illegal r2=%.12e <= 0\n", tip->r_h);
        return -1;
    }
    if (tip->r_h > tip->r_a) {
        zu_log("rt_tor_export4:  illegal r2=%.12e > r1=%.12e\n", tip->r_h, tip->r_a);
        return -1;
    }
    put_floats(rp + 20, tip->v, local2mm);
    // H need not arrive as a unit vector: it is normalised, then given the length r_h, from which
    // rt_tor_import4 recovers the tube radius.
    const double mag_h = MAGNITUDE(tip->h);
    if (!(mag_h > SQRT_SMALL_FASTF)) {
        zu_log("rt_tor_export4: normal magnitude is zero!\n");
        return -1;
    }
    vect_t n, c1, c2, hv;
    VSCALE(n, tip->h, 1.0 / mag_h);
    VSCALE(hv, n, tip->r_h);
    put_floats(rp + 32, hv, local2mm);
    // c2 is n x c1, so c1 x c2 points along n and the orientation test in rt_tor_import4 leaves
    // the normal unflipped.
    zn_vec_ortho(c1, n);
    VCROSS(c2, n, c1);
    VUNITIZE(c2);
    // A, B on the sweep circle, C, D on the inner edge, E, F on the outer edge.
    const double radii[3] = {tip->r_a, tip->r_a - tip->r_h, tip->r_a + tip->r_h};
    // Each pass writes two triples, 24 bytes: offsets 44 and 56, then 68 and 80, then 92 and 104.
    // With r_a = 10 and r_h = 3 their lengths are 10, 7 and 13.
    for (int k = 0; k < 3; k++) {
        vect_t u;
        VSCALE(u, c1, radii[k]);
        put_floats(rp + 44 + 24 * k, u, local2mm);
        VSCALE(u, c2, radii[k]);
        put_floats(rp + 56 + 24 * k, u, local2mm);
    }
    return 0;
}

int rt_tor_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    // A body of any other length is not read: the internal stays as it was.
    if (!ep->ext_buf || ep->ext_nbytes != kV5Bytes) {
        zu_log("rt_tor_import5: body of %zu bytes, expected %zu\n", ep->ext_nbytes, kV5Bytes);
        return -1;
    }
    if (!mat) mat = kIdentity;
    // This only warns; the import continues with the same matrix.
    if (zn_mat_is_non_unif(mat))
        zu_log(
            "------------------ WARNING ----------------\nNon-uniform matrix transform on "
            "torus.  Ignored\n");
    rt_tor_internal *tip = new_tor(ip);
    double vals[kV5Values];
    // The body holds big-endian doubles, so unlike the v4 record it needs no swap flag.
    zu_cv_ntohd(vals, ep->ext_buf, kV5Values);
    VMOVE(tip->v, &vals[0]);
    VMOVE(tip->h, &vals[3]);
    tip->r_a = vals[6];
    tip->r_h = vals[7];
    // Input and output are the same internal. The call also fills a, b and r_b, which the body
    // does not carry.
    rt_tor_mat(ip, mat, ip);
    return 0;
}

int rt_tor_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    const rt_tor_internal *tip = exportable(ip);
    if (!tip) return -1;
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    double vals[kV5Values];
    VSCALE(&vals[0], tip->v, local2mm);
    // H is a direction, so it is not scaled with the lengths.
    VMOVE(&vals[3], tip->h);
    vals[6] = tip->r_a * local2mm;
    vals[7] = tip->r_h * local2mm;
    ep->ext_nbytes = kV5Bytes;
    // No zero fill is needed, because the conversion below writes all 64 bytes.
    ep->ext_buf = static_cast<uint8_t *>(zu_malloc(kV5Bytes, "tor external"));
    zu_cv_htond(ep->ext_buf, vals, kV5Values);
    return 0;
}

// A null argument is not an error: nothing is changed and 0 is returned.
int rt_tor_mat(struct rt_db_internal *op, const mat_t mat, const struct rt_db_internal *ip) {
    if (!op || !mat || !ip) return 0;
    const rt_tor_internal *itp = tor::record_of(ip);
    rt_tor_internal *otp = tor::record_of(op);
    // Read everything before writing: the output may be the input.
    point_t v;
    vect_t h;
    VMOVE(v, itp->v);
    VMOVE(h, itp->h);
    const double r_h = itp->r_h, r_a = itp->r_a;
    MAT4X3PNT(otp->v, mat, v);
    MAT4X3VEC(otp->h, mat, h);
    // Removes whatever scale the matrix put into the normal, leaving only its direction.
    VUNITIZE(otp->h);
    // mat[15] is the inverse of the uniform scale: with 0.5 there, an r_a of 10 becomes 20.
    otp->r_a = r_a / mat[15];
    otp->r_h = r_h / mat[15];
    // Has to come last, once the normal and radii are final, since a, b and r_b are otherwise left
    // out of step with them.
    tor::derive_axes(otp);
    return 0;
}

void rt_tor_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *tip = static_cast<rt_tor_internal *>(ip->idb_ptr);
    RT_TOR_CK_MAGIC(tip);
    // Clearing the magic before the release, and idb_ptr after it, leaves ip with no reference to
    // the old record.
    tip->magic = 0;
    zu_free(tip, "tor ifree");
    ip->idb_ptr = nullptr;
}

int rt_tor_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local) {
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    const rt_tor_internal *tip = tor::record_of(ip);
    char buf[256];
    zu_vls_strcat(str, "torus (TOR)\n");
    snprintf(buf, sizeof(buf), "\tV (%g, %g, %g), r1=%g (A), r2=%g (H)\n",
             tor::snap(tip->v[0] * mm2local), tor::snap(tip->v[1] * mm2local),
             tor::snap(tip->v[2] * mm2local), tor::snap(tip->r_a * mm2local),
             tor::snap(tip->r_h * mm2local));
    zu_vls_strcat(str, buf);
    triple_line(str, "\tN=(%g, %g, %g)\n", tip->h, mm2local);
    if (!verbose) return 0;

    // The divisions need nonzero r_a and r_b, and a and b already filled in; the short form above
    // uses none of them.
    vect_t au, bu, edge;
    VSCALE(au, tip->a, 1.0 / tip->r_a);
    VSCALE(bu, tip->b, 1.0 / tip->r_b);
    triple_line(str, "\tA=(%g, %g, %g)\n", au, mm2local);
    triple_line(str, "\tB=(%g, %g, %g)\n", bu, mm2local);
    VSCALE(edge, au, tip->r_a - tip->r_h);
    triple_line(str, "\tvector to inner edge = (%g, %g, %g)\n", edge, mm2local);
    VSCALE(edge, au, tip->r_a + tip->r_h);
    triple_line(str, "\tvector to outer edge = (%g, %g, %g)\n", edge, mm2local);
    return 0;
}

// Leaves the parameter set untouched and reports success; a null ip is accepted.
int rt_tor_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip) {
    (void)ps;
    if (ip) RT_CK_DB_INTERNAL(ip);
    return 0;
}

}  // extern "C"

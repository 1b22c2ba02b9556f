// Half-space storage (v5 body, v4 record), its matrix and transform slots, mirroring, release,
// description, key point and enlargement.

#include <math.h>
#include <stddef.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/half.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include "../marker_private.h"
#include "../mirror_private.h"

// Converts a half-space, held as a normal N and a distance d along it, between its database forms
// and the in-memory record, and moves, mirrors, enlarges and describes that record. Import, the
// matrix slot and the transform slot take the same path: carry_plane computes the new plane into
// locals, the length of the normal is tested, keep_near_unit tidies it, and only then is a record
// written. Because of that order the source and the target may be the same object. Only d is a
// length, so unit conversion touches d and leaves N alone.
extern "C" const struct zu_structparse rt_hlf_parse[] = {
    {"%f", 3, "N", offsetof(rt_half_internal, N), nullptr, nullptr, nullptr},
    {"%f", 1, "d", offsetof(rt_half_internal, d), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

namespace {

constexpr size_t kV5Bytes = 4 * 8;
constexpr size_t kV4Bytes = 128;
// The byte offset of the first stored value, not a count: N takes bytes 20 to 31 and d bytes 32 to
// 35.
constexpr size_t kV4Values = 20;
constexpr unsigned char kV4Id = 'S';
constexpr unsigned char kV4Type = 24;

// Read-only access to the record after checking both the container and the magic number; the
// container keeps ownership.
const rt_half_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *hip = static_cast<const rt_half_internal *>(ip->idb_ptr);
    RT_HALF_CK_MAGIC(hip);
    return hip;
}

rt_half_internal *new_half(rt_db_internal *ip) {
    return special::new_record<rt_half_internal>(ip, ID_HALF, RT_HALF_INTERNAL_MAGIC,
                                                 "rt_half_internal");
}

// The plane (N, d) carried by mat into (out_n, *out_d); the new normal's length.
double carry_plane(vect_t out_n, double *out_d, const mat_t mat, const vect_t n, double d) {
    // N * d lies on the plane only while n has unit length. The point and the normal are carried
    // separately and d is recomputed from both. Doubling all coordinates of N = (0, 0, 1), d = 3
    // gives the normal (0, 0, 2), the point (0, 0, 6) and d = 12, with length 2 returned;
    // keep_near_unit then makes that (0, 0, 1) and d = 6.
    point_t on, image;
    VSCALE(on, n, d);
    MAT4X3VEC(out_n, mat, n);  // the 3x3 part over mat[15]
    MAT4X3PNT(image, mat, on);
    *out_d = VDOT(out_n, image);
    return MAGNITUDE(out_n);
}

// Makes a normal of length len (not degenerate) unit length unless within 0.001 of it.
void keep_near_unit(vect_t n, double *d, double len) {
    // A normal of length 0.9995 passes unchanged, so small rounding errors do not cause a rewrite.
    // Beyond the limit N and d are divided by the same length, which leaves the plane where it
    // was.
    if (fabs(len - 1.0) < 0.001) return;
    VSCALE(n, n, 1.0 / len);
    *d /= len;
}

}  // namespace

extern "C" {

int rt_hlf_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    special::check_io(ip, ep, dbip);
    // The v5 body is exactly four 8-byte doubles, so any other size is refused before a record is
    // made.
    if (!ep->ext_buf || ep->ext_nbytes != kV5Bytes) return -1;
    double vals[4];
    zu_cv_ntohd(vals, ep->ext_buf, 4);
    rt_half_internal *hip = new_half(ip);
    VMOVE(hip->N, vals);
    hip->d = vals[3];
    if (!mat) return 0;
    // In-place use is fine here, since rt_hlf_mat finishes reading the record before it writes.
    // Without a matrix the values stay as stored and the normal's length is not tested.
    return rt_hlf_mat(ip, mat, ip);
}

int rt_hlf_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    special::check_io(ip, ep, dbip);
    if (ip->idb_type != ID_HALF) return -1;
    const rt_half_internal *hip = record_of(ip);
    const double vals[4] = {hip->N[X], hip->N[Y], hip->N[Z], hip->d * local2mm};
    ep->ext_nbytes = kV5Bytes;
    // The buffer is allocated here and handed to the caller through ep, who has to release it.
    ep->ext_buf = static_cast<uint8_t *>(zu_malloc(kV5Bytes, "half external"));
    zu_cv_htond(ep->ext_buf, vals, 4);
    return 0;
}

int rt_hlf_import4(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    special::check_io(ip, ep, dbip);
    const unsigned char *rp = ep->ext_buf;
    // The pointer and size are tested before rp[0] is read. The size needed is 20 + 16 = 36 bytes,
    // the end of the last value, so a record shorter than the 128 bytes written on export is still
    // accepted.
    if (!rp || ep->ext_nbytes < kV4Values + 16 || rp[0] != kV4Id) {
        zu_log("rt_hlf_import4: defective record, id=x%x\n", rp && ep->ext_nbytes ? rp[0] : 0);
        return -1;
    }
    const bool swap = special::v4_swapped(dbip);
    vect_t n;
    for (int k = 0; k < 3; k++) n[k] = special::read_v4_float(rp + kV4Values + 4 * k, swap);
    const double d = special::read_v4_float(rp + kV4Values + 12, swap);
    // The identity stands in for a missing matrix, so the normal is measured and tidied on this
    // path too.
    if (!mat) mat = zn_mat_identity;
    vect_t nn;
    double nd;
    const double len = carry_plane(nn, &nd, mat, n, d);
    // Written as a negated comparison so that a NaN length is refused along with a zero one. The
    // record is created only after this test, so a refused import attaches nothing to ip.
    if (!(len > 1.0e-39)) {
        zu_log("rt_hlf_import4:  bad normal, len=%g\n", len);
        return -1;
    }
    keep_near_unit(nn, &nd, len);
    rt_half_internal *hip = new_half(ip);
    VMOVE(hip->N, nn);
    hip->d = nd;
    return 0;
}

int rt_hlf_export4(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    special::check_io(ip, ep, dbip);
    if (ip->idb_type != ID_HALF) return -1;
    const rt_half_internal *hip = record_of(ip);
    ep->ext_nbytes = kV4Bytes;
    // Zero-filled memory gives the bytes outside the id, the type and the four values a defined
    // content.
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, kV4Bytes, "half external"));
    ep->ext_buf[0] = kV4Id;
    ep->ext_buf[1] = kV4Type;
    for (int k = 0; k < 3; k++) special::write_v4_float(ep->ext_buf + kV4Values + 4 * k, hip->N[k]);
    special::write_v4_float(ep->ext_buf + kV4Values + 12, hip->d * local2mm);
    return 0;
}

void rt_hlf_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *hip = static_cast<rt_half_internal *>(ip->idb_ptr);
    RT_HALF_CK_MAGIC(hip);
    // Clearing the magic number before the release and the pointer after it lets later checks
    // notice a record that is gone.
    hip->magic = 0;
    zu_free(hip, "hlf ifree");
    ip->idb_ptr = nullptr;
}

int rt_hlf_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local) {
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    const rt_half_internal *hip = record_of(ip);
    zu_vls_strcat(str, "halfspace\n");
    if (!verbose) return 0;
    zu_vls_printf(str, "\tN (%g, %g, %g) d=%g\n", special::snap(hip->N[X]),
                  special::snap(hip->N[Y]), special::snap(hip->N[Z]),
                  special::snap(hip->d * mm2local));
    return 0;
}

int rt_hlf_mat(struct rt_db_internal *op, const mat_t mat, const struct rt_db_internal *ip) {
    // A missing argument counts as nothing to do and returns 0. Otherwise op must already hold a
    // half-space record, as none is created here.
    if (!op || !mat || !ip) return 0;
    RT_CK_DB_INTERNAL(op);
    const rt_half_internal *in = record_of(ip);
    auto *out = static_cast<rt_half_internal *>(op->idb_ptr);
    RT_HALF_CK_MAGIC(out);
    vect_t n;
    double d;
    const double len = carry_plane(n, &d, mat, in->N, in->d);
    if (!(len > 1.0e-39)) {
        zu_log("rt_hlf_mat:  bad normal, len=%g\n", len);
        return -1;
    }
    keep_near_unit(n, &d, len);
    VMOVE(out->N, n);
    out->d = d;
    return 0;
}

int rt_half_xform(struct rt_db_internal *op, const mat_t mat, struct rt_db_internal *ip,
                  int release, struct db_i *) {
    const rt_half_internal *in = record_of(ip);
    RT_CK_DB_INTERNAL(op);
    vect_t n;
    double d;
    // The new plane is computed before op is touched, so on a bad normal op is unchanged and ip is
    // not released, even when release is set.
    const double len = carry_plane(n, &d, mat, in->N, in->d);
    if (!(len > 1.0e-39)) {
        zu_log("rt_half_xform: bad normal, len = %g\n", len);
        return -1;
    }
    keep_near_unit(n, &d, len);
    if (op != ip) {
        RT_DB_INTERNAL_INIT(op);
        new_half(op);
        // Attributes are copied while ip is still alive, which is why the release comes after this
        // step. From then on the record behind `in` may be gone, and only the locals n and d are
        // used.
        if (ip->idb_attrs.magic == ZU_AVS_MAGIC && ip->idb_attrs.count > 0) {
            zu_avs_init(&op->idb_attrs, ip->idb_attrs.count, "half attributes");
            zu_avs_merge(&op->idb_attrs, &ip->idb_attrs);
        }
        if (release) rt_db_free_internal(ip);
    }
    auto *out = static_cast<rt_half_internal *>(op->idb_ptr);
    VMOVE(out->N, n);
    out->d = d;
    return 0;
}

int rt_hlf_params(struct rt_parameter_set *, const struct rt_db_internal *) {
    return 0;
}

const char *rt_hlf_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                            const struct rt_db_internal *ip, const struct zn_tol *) {
    if (!pt || !ip) return nullptr;
    const rt_half_internal *hip = record_of(ip);
    // A null key means the default "V", the point of the plane nearest the origin; any other name
    // is refused.
    if (keystr && strcmp(keystr, "V") != 0) return nullptr;
    point_t p;
    VSCALE(p, hip->N, hip->d);
    MAT4X3PNT(*pt, mat ? mat : zn_mat_identity, p);
    return "V";
}

int rt_hlf_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip, int,
                   fastf_t factor) {
    // A factor of practically zero returns 0 without setting *oip, so a caller must not take 0
    // alone as proof of a new object.
    if (fabs(factor) < 1.0e-77) return 0;
    if (!oip || !ip) return 1;
    const rt_half_internal *in = record_of(ip);
    auto *out_ip = static_cast<rt_db_internal *>(zu_malloc(sizeof(rt_db_internal), "rt_db_internal"));
    RT_DB_INTERNAL_INIT(out_ip);
    rt_half_internal *out = new_half(out_ip);
    VMOVE(out->N, in->N);
    // The factor is added, not multiplied: d = 5 with factor 2 gives 7, moving the plane out along
    // N, and a negative factor moves it back. The caller receives both the new container and its
    // record.
    out->d = in->d + factor;
    *oip = out_ip;
    return 0;
}

// The mirror matrix is the shared one, whose translation 2 h M keeps the mirror plane in place.
int rt_half_mirror(struct rt_db_internal *ip, const plane_t plane) {
    RT_CK_DB_INTERNAL(ip);
    auto *hip = static_cast<rt_half_internal *>(ip->idb_ptr);
    RT_HALF_CK_MAGIC(hip);
    vect_t n;
    // Reflects the normal by n = N - 2 (N . M) M, which needs a unit mirror normal M.
    VJOIN1(n, hip->N, -2.0 * VDOT(hip->N, plane), plane);
    // When the normal comes out unchanged the plane stands at right angles to the mirror and maps
    // onto itself, so d is kept. Otherwise a point of the plane is mirrored and d measured again:
    // N = (1, 0, 0), d = 5 and the mirror x = 2 send (5, 0, 0) to (-1, 0, 0), and with n = (-1, 0,
    // 0) d becomes 1.
    if (fabs(VDOT(n, hip->N) - 1.0) >= 2.5e-7) {
        mat_t m;
        mirror::matrix(m, plane);
        point_t p;
        VSCALE(p, hip->N, hip->d);
        mirror::point(m, p);
        hip->d = VDOT(n, p);
    }
    VMOVE(hip->N, n);
    return 0;
}

}  // extern "C"

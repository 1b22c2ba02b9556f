// Moving an elliptical hyperboloid in and out of database objects (v4 record, v5 body), its
// matrix slot, release, description, default record and parameter report.

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/ehy.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include "../epa/epa_private.h"

// Maps each parameter name to its place in the record. The second entry is the number of values
// there, 3 for a point or vector and 1 for a length, so the table must follow any change to the
// structure.
extern "C" const struct zu_structparse rt_ehy_parse[] = {
    {"%f", 3, "V", offsetof(rt_ehy_internal, V), nullptr, nullptr, nullptr},
    {"%f", 3, "H", offsetof(rt_ehy_internal, H), nullptr, nullptr, nullptr},
    {"%f", 3, "A", offsetof(rt_ehy_internal, A), nullptr, nullptr, nullptr},
    {"%f", 1, "r_1", offsetof(rt_ehy_internal, r_1), nullptr, nullptr, nullptr},
    {"%f", 1, "r_2", offsetof(rt_ehy_internal, r_2), nullptr, nullptr, nullptr},
    {"%f", 1, "c", offsetof(rt_ehy_internal, c), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

namespace {

// Three groups of three plus three single lengths make 12 values. The v4 record stores them as
// 4-byte floats and the v5 body as 8-byte doubles, which makes a body of 96 bytes.
constexpr size_t kValues = 12;            // V, H, A, r_1, r_2, c
constexpr size_t kV5Bytes = kValues * 8;  // as big-endian doubles
constexpr unsigned char kV4SolidType = 29;

// Sets ip up as an ID_EHY object with a new zero-filled record.
rt_ehy_internal *new_ehy(rt_db_internal *ip) {
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_EHY;
    ip->idb_functab = &OBJ[ID_EHY];
    auto *xip =
        static_cast<rt_ehy_internal *>(zu_calloc(1, sizeof(rt_ehy_internal), "rt_ehy_internal"));
    xip->magic = RT_EHY_INTERNAL_MAGIC;
    ip->idb_ptr = xip;
    return xip;
}

// Releases the half-built record of a refused import.
void drop_ehy(rt_db_internal *ip) {
    // Clearing idb_ptr leaves the caller no pointer to the freed record, and clearing the magic
    // makes a stale copy of that pointer fail the record check.
    auto *xip = static_cast<rt_ehy_internal *>(ip->idb_ptr);
    xip->magic = 0;
    zu_free(xip, "rt_ehy_internal");
    ip->idb_ptr = nullptr;
}

// The record of an ID_EHY internal, or null for another type.
const rt_ehy_internal *exportable(const rt_db_internal *ip) {
    // The type is tested before the cast because idb_ptr is untyped; another solid's data would
    // otherwise be read as this structure.
    if (ip->idb_type != ID_EHY) return nullptr;
    auto *xip = static_cast<const rt_ehy_internal *>(ip->idb_ptr);
    RT_EHY_CK_MAGIC(xip);
    return xip;
}

// Why the writers refuse the shape, or null. Unlike the preparation, the perpendicularity test
// takes A . H with H as it is.
const char *check_export(const rt_ehy_internal *xip) {
    // The tests on the axis and the sizes are written as negated comparisons, so a NaN is refused
    // as well.
    if (!(fabs(sqrt(VDOT(xip->A, xip->A)) - 1.0) < 1.0e-8)) return "Au not a unit vector!";
    if (!(MAGNITUDE(xip->H) >= 1.0e-8 && xip->c >= 1.0e-8 && xip->r_1 >= 1.0e-8 &&
          xip->r_2 >= 1.0e-8))
        return "not all dimensions positive!";
    // The dot product grows with the length of H, so the angle allowed shrinks as H gets longer.
    // With H of length 1000 the cosine must stay below 0.000001, with a length of 0.01 it may
    // reach almost 0.1.
    if (!(fabs(VDOT(xip->A, xip->H)) < 0.001)) return "Au and H are not perpendicular!";
    // Equal radii pass, so a circular plate can be written.
    if (xip->r_1 < xip->r_2) return "semi-minor axis cannot be longer than semi-major axis!";
    return nullptr;
}

// The values as stored: lengths scaled by local2mm, A as it is.
void scaled_values(double out[kValues], const rt_ehy_internal *xip, double local2mm) {
    // Fixes the stored order: V at 0, H at 3, A at 6, then the three lengths from 9. Both
    // importers read by the same indexes. A stays a unit vector: with a factor of 25.4, r_1 = 2 is
    // stored as 50.8 but A does not change.
    VSCALE(&out[0], xip->V, local2mm);
    VSCALE(&out[3], xip->H, local2mm);
    VMOVE(&out[6], xip->A);
    out[9] = xip->r_1 * local2mm;
    out[10] = xip->r_2 * local2mm;
    out[11] = xip->c * local2mm;
}

// True when r_1, r_2 and c divided by w all stay above the zero test.
bool lengths_survive(double r_1, double r_2, double c, double w) {
    // The comparison is signed, so negative lengths fail along with zero ones. Dividing first
    // tests the value that will really be stored after the matrix is applied.
    return r_1 / w > SMALL_FASTF && r_2 / w > SMALL_FASTF && c / w > SMALL_FASTF;
}

}  // namespace

extern "C" {

// Returns -1 for a refused record. The checks on the buffer come before new_ehy, so those refusals
// leave no record behind; the later check on the lengths has to drop it again.
int rt_ehy_import4(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    epa::check_io_args(ip, ep, dbip);
    const unsigned char *rp = ep->ext_buf;
    if (!rp || ep->ext_nbytes < 1 || rp[0] != 'S') {
        zu_log("rt_ehy_import4: defective record\n");
        return -1;
    }
    // The floats must lie inside what was read: a short record is refused.
    if (ep->ext_nbytes < epa::kV4Offset + kValues * 4) {
        zu_log("rt_ehy_import4: record of %zu bytes is too short\n", ep->ext_nbytes);
        return -1;
    }

    rt_ehy_internal *xip = new_ehy(ip);
    fastf_t vals[kValues];
    // The last argument carries the byte order found for this database, so the floats come out
    // right whichever way round they were written.
    epa::read_v4_floats(vals, rp + epa::kV4Offset, kValues, epa::v4_flipped(dbip));
    // A null matrix means no transformation; everything below can then use mat without testing it.
    if (!mat) mat = zn_mat_identity;
    MAT4X3PNT(xip->V, mat, &vals[0]);
    MAT4X3VEC(xip->H, mat, &vals[3]);
    MAT4X3VEC(xip->A, mat, &vals[6]);
    // The matrix may stretch A, but A only gives a direction, so it is brought back to unit
    // length. The radii and c are scaled separately.
    VUNITIZE(xip->A);
    // The plain lengths take only the overall scale held in mat[15], as a divisor: with mat[15] =
    // 0.5, a stored r_1 of 3 becomes 6.
    xip->r_1 = vals[9] / mat[15];
    xip->r_2 = vals[10] / mat[15];
    xip->c = vals[11] / mat[15];
    // The division by mat[15] has already been done, hence the 1.0.
    if (!lengths_survive(xip->r_1, xip->r_2, xip->c, 1.0)) {
        zu_log("rt_ehy_import4: r1, r2, or c are zero\n");
        drop_ehy(ip);
        return -1;
    }
    return 0;
}

int rt_ehy_export4(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    epa::check_io_args(ip, ep, dbip);
    const rt_ehy_internal *xip = exportable(ip);
    if (!xip) return -1;

    // The buffer is zeroed, so bytes that neither the two header bytes nor the floats cover have a
    // defined value. From here on ep holds the buffer, also when the shape is refused below.
    ep->ext_nbytes = epa::kV4Bytes;
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, epa::kV4Bytes, "ehy external"));
    unsigned char *rp = ep->ext_buf;
    rp[0] = 'S';
    rp[1] = kV4SolidType;
    if (const char *why = check_export(xip)) {
        zu_log("rt_ehy_export4: %s\n", why);
        return -1;
    }
    double vals[kValues];
    scaled_values(vals, xip, local2mm);
    epa::write_v4_floats(rp + epa::kV4Offset, vals, kValues);
    return 0;
}

// Unlike the v4 reader, this one demands the exact body size. The values are first stored as they
// are and then transformed in place by rt_ehy_mat, so the matrix handling exists only once for the
// v5 path.
int rt_ehy_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    epa::check_io_args(ip, ep, dbip);
    if (!ep->ext_buf || ep->ext_nbytes != kV5Bytes) {
        zu_log("rt_ehy_import5: body of %zu bytes, expected %zu\n", ep->ext_nbytes, kV5Bytes);
        return -1;
    }
    rt_ehy_internal *xip = new_ehy(ip);
    double vals[kValues];
    zu_cv_ntohd(vals, ep->ext_buf, kValues);
    if (!mat) mat = zn_mat_identity;
    // Tests the raw values against mat[15] before they enter the record, which is the same test
    // rt_ehy_mat applies to them afterwards.
    if (!lengths_survive(vals[9], vals[10], vals[11], mat[15])) {
        zu_log("rt_ehy_import5: r1, r2, or c are zero\n");
        drop_ehy(ip);
        return -1;
    }
    VMOVE(xip->V, &vals[0]);
    VMOVE(xip->H, &vals[3]);
    VMOVE(xip->A, &vals[6]);
    xip->r_1 = vals[9];
    xip->r_2 = vals[10];
    xip->c = vals[11];
    // The same internal is both input and output, which works because rt_ehy_mat copies its input
    // before writing.
    if (rt_ehy_mat(ip, mat, ip) != 0) {
        drop_ehy(ip);
        return -1;
    }
    return 0;
}

int rt_ehy_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    epa::check_io_args(ip, ep, dbip);
    const rt_ehy_internal *xip = exportable(ip);
    if (!xip) return -1;
    // The shape is checked before anything is allocated, so a refusal leaves ep as it came.
    if (const char *why = check_export(xip)) {
        zu_log("rt_ehy_export4: %s\n", why);
        return -1;
    }
    double vals[kValues];
    scaled_values(vals, xip, local2mm);
    ep->ext_nbytes = kV5Bytes;
    ep->ext_buf = static_cast<uint8_t *>(zu_malloc(kV5Bytes, "ehy external"));
    // Stores the doubles big-endian, the form that zu_cv_ntohd turns back in rt_ehy_import5.
    zu_cv_htond(ep->ext_buf, vals, kValues);
    return 0;
}

// Both internals must already hold a valid record; none is allocated here. Null arguments do
// nothing and still return 0.
int rt_ehy_mat(struct rt_db_internal *op, const mat_t mat, const struct rt_db_internal *ip) {
    if (!op || !mat || !ip) return 0;
    RT_CK_DB_INTERNAL(op);
    RT_CK_DB_INTERNAL(ip);
    auto *tip = static_cast<const rt_ehy_internal *>(ip->idb_ptr);
    auto *top = static_cast<rt_ehy_internal *>(op->idb_ptr);
    RT_EHY_CK_MAGIC(tip);
    RT_EHY_CK_MAGIC(top);

    // Tested before the first write, so a refused matrix leaves the output record unchanged.
    if (!lengths_survive(tip->r_1, tip->r_2, tip->c, mat[15])) {
        zu_log("rt_ehy_mat: r1, r2, or c are zero\n");
        return 1;
    }
    // Read everything before writing: the output may be the input.
    point_t v;
    vect_t h, a;
    VMOVE(v, tip->V);
    VMOVE(h, tip->H);
    VMOVE(a, tip->A);
    const double r_1 = tip->r_1 / mat[15];
    const double r_2 = tip->r_2 / mat[15];
    const double c = tip->c / mat[15];
    MAT4X3PNT(top->V, mat, v);
    MAT4X3VEC(top->H, mat, h);
    MAT4X3VEC(top->A, mat, a);
    // Scaling in the matrix belongs in H and the lengths; A must stay a unit vector, as
    // check_export requires.
    VUNITIZE(top->A);
    top->r_1 = r_1;
    top->r_2 = r_2;
    top->c = c;
    return 0;
}

// The counterpart of new_ehy and rt_ehy_make, which allocate the record. The magic is cleared
// before the memory is released and the pointer afterwards.
void rt_ehy_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *xip = static_cast<rt_ehy_internal *>(ip->idb_ptr);
    RT_EHY_CK_MAGIC(xip);
    xip->magic = 0;
    zu_free(xip, "ehy ifree");
    ip->idb_ptr = nullptr;
}

// Without verbose only the vertex and height lines are added. The lengths are multiplied by
// mm2local on the way out: 50.8 with a factor of 1/25.4 is reported as 2.
int rt_ehy_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local) {
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    RT_CK_DB_INTERNAL(ip);
    auto *xip = static_cast<const rt_ehy_internal *>(ip->idb_ptr);
    RT_EHY_CK_MAGIC(xip);

    zu_vls_strcat(str, "Elliptical Hyperboloid (EHY)\n");
    epa::append_point_line(str, xip->V, mm2local);
    epa::append_height_line(str, xip->H, mm2local);
    if (!verbose) return 0;
    epa::append_value_line(str, "A", xip->r_1 * mm2local);
    epa::append_value_line(str, "B", xip->r_2 * mm2local);
    epa::append_value_line(str, "c", xip->c * mm2local);
    return 0;
}

// Fills in a unit-sized default whatever the diameter. The values satisfy check_export: A has
// length 1, is perpendicular to H, and the two radii are equal.
void rt_ehy_make(const struct rt_functab *ftp, struct rt_db_internal *intern, double diameter) {
    (void)diameter;
    RT_CK_DB_INTERNAL(intern);
    intern->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    // Set before the assertion, which uses it as the index to confirm that the caller's function
    // table entry is the one for this solid.
    intern->idb_type = ID_EHY;
    ZU_ASSERT(&OBJ[intern->idb_type] == ftp);
    intern->idb_functab = ftp;
    auto *xip =
        static_cast<rt_ehy_internal *>(zu_calloc(1, sizeof(rt_ehy_internal), "rt_ehy_internal"));
    xip->magic = RT_EHY_INTERNAL_MAGIC;
    VSET(xip->V, 0.0, 0.0, 0.0);
    VSET(xip->H, 0.0, 0.0, 1.0);
    VSET(xip->A, 0.0, 1.0, 0.0);
    xip->r_1 = 1.0;
    xip->r_2 = 1.0;
    xip->c = 1.0;
    intern->idb_ptr = xip;
}

// Reports no parameters and leaves ps untouched; a null ip is accepted and skips the check.
int rt_ehy_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip) {
    (void)ps;
    if (ip) RT_CK_DB_INTERNAL(ip);
    return 0;
}

}  // extern "C"

// Moving an ARB8 in and out of database objects (v5 body, v4 record), its matrix slot, release,
// description, parameter report and wireframe.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/arb8.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/vlist.h>

#include "arb8_private.h"

using namespace arb8;

namespace {

// Converts an ARB8 between its in-memory record of eight points and two stored forms, a v5 body of
// big-endian doubles and a v4 record of floats in which points 2 to 8 are offsets from point 1.
// The imports check the buffer before they allocate a record and then apply the matrix; the
// exports scale by local2mm and allocate the buffer they hand back. The rest works on the same
// record: transforming it in place or into another object, releasing it, printing it and drawing
// it as lines.
constexpr size_t kV5Bytes = 8 * 3 * 8;  // 24 big-endian doubles
constexpr size_t kV4Bytes = 128;        // one v4 solid record
// Coordinate k of point i sits at 20 + 4 * (3 * i + k), so the last one ends at byte 116, inside
// the 128 of the record.
constexpr size_t kV4Points = 20;        // offset of point 1 in the v4 record
constexpr unsigned char kV4SolidType = 20;

const mat_t kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A null database is accepted; only one that is given has to be valid.
void ck_dbi(const struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
}

// Sets ip up as an ARB8 object with a new zero-filled record.
rt_arb_internal *new_arb(struct rt_db_internal *ip) {
    ip->idb_major_type = 1;
    ip->idb_type = ID_ARB8;
    ip->idb_functab = &OBJ[ID_ARB8];
    auto *aip =
        static_cast<rt_arb_internal *>(zu_calloc(1, sizeof(rt_arb_internal), "rt_arb_internal"));
    aip->magic = RT_ARB_INTERNAL_MAGIC;
    ip->idb_ptr = aip;
    return aip;
}

// The value snapped to the nearest integer when it lies within single-precision epsilon of it.
double snap(double v) {
    double r = rint(v);
    // With this, a leftover such as -1e-9 prints as 0 and not as -1e-09.
    if (fabs(v - r) < 1.1920928955078125e-7) return r + 0.0;  // + 0.0: never print "-0"
    return v;
}

// The value is converted to local units before snapping, so the rounding applies to the number
// that is shown.
void vertex_line(char *buf, size_t len, int num, const point_t p, double mm2local) {
    snprintf(buf, len, "\t%d (%g, %g, %g)\n", num, snap(p[0] * mm2local), snap(p[1] * mm2local),
             snap(p[2] * mm2local));
}

// The bytes go through a local array because p may have any alignment. With swap set their order
// is reversed, otherwise they are taken in host order.
float read_float(const unsigned char *p, bool swap) {
    unsigned char b[4];
    if (swap) {
        b[0] = p[3];
        b[1] = p[2];
        b[2] = p[1];
        b[3] = p[0];
    } else {
        memcpy(b, p, 4);
    }
    float f;
    memcpy(&f, b, 4);
    return f;
}

// Narrows to single precision and writes host byte order, which read_float reads back with swap
// false.
void write_float(unsigned char *p, double v) {
    float f = (float)v;
    memcpy(p, &f, 4);
}

}  // namespace

extern "C" {

int rt_arb_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    ck_dbi(dbip);
    // The body comes from a file: a wrong length is refused, not asserted.
    if (ep->ext_nbytes != kV5Bytes || !ep->ext_buf) {
        zu_log("rt_arb_import5: body of %zu bytes, expected %zu\n", ep->ext_nbytes, kV5Bytes);
        return -1;
    }
    // The record is allocated only after the body has passed its checks, so a refused body leaves
    // ip without one.
    rt_arb_internal *aip = new_arb(ip);
    double vals[24];
    zu_cv_ntohd(vals, ep->ext_buf, 24);
    // Point i starts at value 3 * i, so point index 2 takes values 6, 7 and 8.
    for (int i = 0; i < 8; i++) VMOVE(aip->pt[i], &vals[3 * i]);
    // ip is both source and target here, which rt_arb_mat allows; a null matrix means no change.
    rt_arb_mat(ip, mat ? mat : kIdentity, ip);
    return 0;
}

int rt_arb_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    ck_dbi(dbip);
    // The type is tested before idb_ptr is read as an ARB record.
    if (ip->idb_type != ID_ARB8) return -1;
    const auto *aip = static_cast<const rt_arb_internal *>(ip->idb_ptr);
    RT_ARB_CK_MAGIC(aip);
    double vals[24];
    for (int i = 0; i < 8; i++) VSCALE(&vals[3 * i], aip->pt[i], local2mm);
    ep->ext_nbytes = kV5Bytes;
    // The buffer is new on each call and belongs to the caller; what ep->ext_buf held before is
    // overwritten, not released.
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, kV5Bytes, "arb external"));
    zu_cv_htond(ep->ext_buf, vals, 24);
    return 0;
}

int rt_arb_import4(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    // Unlike the v5 body, a buffer longer than one record is accepted and the excess is ignored.
    ck_dbi(dbip);
    // The record comes from a file: one shorter than a record is refused.
    if (ep->ext_nbytes < kV4Bytes || !ep->ext_buf) {
        zu_log("rt_arb_import4: record of %zu bytes, expected %zu\n", ep->ext_nbytes, kV4Bytes);
        return -1;
    }
    const unsigned char *rp = ep->ext_buf;
    if (rp[0] != 'S') {
        zu_log("rt_arb_import4: defective record, id=x%x\n", rp[0]);
        return -1;
    }
    // A negative version marks a database whose floats have the other byte order. Without a
    // database the host order is assumed.
    bool swap = dbip && dbip->i && dbip->i->dbi_version < 0;
    rt_arb_internal *aip = new_arb(ip);
    point_t p[8];
    for (int i = 0; i < 8; i++)
        for (int k = 0; k < 3; k++) p[i][k] = read_float(rp + kV4Points + 4 * (3 * i + k), swap);
    // The loop starts at 1 because point 0 is the base the others are relative to: base (10,0,0)
    // and offset (5,0,0) give (15,0,0). It must run before the matrix, whose translation would
    // otherwise be applied to offsets.
    for (int i = 1; i < 8; i++) VADD2(p[i], p[i], p[0]);
    if (!mat) mat = kIdentity;
    for (int i = 0; i < 8; i++) xform_pnt(aip->pt[i], mat, p[i]);
    return 0;
}

int rt_arb_export4(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    ck_dbi(dbip);
    if (ip->idb_type != ID_ARB8) return -1;
    const auto *aip = static_cast<const rt_arb_internal *>(ip->idb_ptr);
    RT_ARB_CK_MAGIC(aip);
    ep->ext_nbytes = kV4Bytes;
    // The buffer starts zeroed, so bytes that are not set below are written as zero.
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, kV4Bytes, "arb external"));
    unsigned char *rp = ep->ext_buf;
    rp[0] = 'S';
    rp[1] = kV4SolidType;
    for (int i = 0; i < 8; i++) {
        vect_t v;
        // Point 0 is stored whole and the others as differences, matching rt_arb_import4. With
        // local2mm 10, points (1,0,0) and (3,0,0) are stored as 10 and 20 and read back as 10 and
        // 30.
        if (i == 0) {
            VSCALE(v, aip->pt[0], local2mm);
        } else {
            VSUB2(v, aip->pt[i], aip->pt[0]);
            VSCALE(v, v, local2mm);
        }
        for (int k = 0; k < 3; k++) write_float(rp + kV4Points + 4 * (3 * i + k), v[k]);
    }
    return 0;
}

// op must already hold an ARB record, since none is allocated here. A null argument returns 0 and
// changes nothing.
int rt_arb_mat(struct rt_db_internal *op, const mat_t mat, const struct rt_db_internal *ip) {
    if (!op || !mat || !ip) return 0;
    RT_CK_DB_INTERNAL(op);
    RT_CK_DB_INTERNAL(ip);
    const auto *iap = static_cast<const rt_arb_internal *>(ip->idb_ptr);
    auto *oap = static_cast<rt_arb_internal *>(op->idb_ptr);
    RT_ARB_CK_MAGIC(iap);
    RT_ARB_CK_MAGIC(oap);
    point_t in[8];
    // All eight points are copied before any is written, so op and ip may share a record.
    memcpy(in, iap->pt, sizeof(in));
    for (int i = 0; i < 8; i++) xform_pnt(oap->pt[i], mat, in[i]);
    return 0;
}

void rt_arb_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *aip = static_cast<rt_arb_internal *>(ip->idb_ptr);
    RT_ARB_CK_MAGIC(aip);
    // The magic is cleared before the memory is released, so the record no longer passes as an
    // ARB.
    aip->magic = 0;
    zu_free(aip, "arb ifree");
    ip->idb_ptr = nullptr;
}

int rt_arb_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local) {
    if (!str || !ip) return 0;
    RT_CK_DB_INTERNAL(ip);
    const auto *aip = static_cast<const rt_arb_internal *>(ip->idb_ptr);
    RT_ARB_CK_MAGIC(aip);

    char buf[256];
    int type = rt_arb_std_type(ip, &kTypeTol);
    // Points that match no type are still described, as an ARB8 with its stored points; verbose
    // matters only here, adding points 2 to 8.
    if (type < 4 || type > 8) {
        zu_vls_strcat(str, "ARB8\n");
        vertex_line(buf, sizeof(buf), 1, aip->pt[0], mm2local);
        zu_vls_strcat(str, buf);
        if (verbose) {
            for (int i = 1; i < 8; i++) {
                vertex_line(buf, sizeof(buf), i + 1, aip->pt[i], mm2local);
                zu_vls_strcat(str, buf);
            }
        }
        return 0;
    }
    snprintf(buf, sizeof(buf), "ARB%d\n", type);
    zu_vls_strcat(str, buf);
    for (int v = 0; v < type; v++) {
        // Corners are numbered 1 to n for the type and looked up by stored position, so an ARB4
        // prints four lines without repeats.
        vertex_line(buf, sizeof(buf), v + 1, aip->pt[kTypeVertices[type - 4][v]], mm2local);
        zu_vls_strcat(str, buf);
    }
    return 0;
}

// There is nothing to report: the object is checked and ps stays untouched.
int rt_arb_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip) {
    (void)ps;
    RT_CK_DB_INTERNAL(ip);
    return 0;
}

int rt_arb_plot(struct zu_list *vhead, struct rt_db_internal *ip, const struct zg_tess_tol *ttol,
                const struct zn_tol *tol, const struct zview *view) {
    (void)ttol;
    (void)tol;
    (void)view;
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    RT_CK_DB_INTERNAL(ip);
    const auto *aip = static_cast<const rt_arb_internal *>(ip->idb_ptr);
    RT_ARB_CK_MAGIC(aip);
    // Four open runs of three segments draw each of the twelve edges once. Types with repeated
    // points use the same runs, where some segments shrink to a point.
    static const int kLines[4][4] = {{0, 1, 2, 3}, {4, 0, 3, 7}, {5, 4, 7, 6}, {1, 5, 6, 2}};
    // The calling thread's free list, found once for all sixteen points
    struct zu_list *const vlfree = &rt_vlfree;
    for (const auto &line : kLines) {
        // The move starts a new run, so no line joins it to the end of the previous one.
        zv_vlist_append(vlfree, vhead, aip->pt[line[0]], ZV_VLIST_LINE_MOVE);
        for (int k = 1; k < 4; k++)
            zv_vlist_append(vlfree, vhead, aip->pt[line[k]], ZV_VLIST_LINE_DRAW);
    }
    return 0;
}

}  // extern "C"

// ARBN storage: the v4 records and the v5 body, both big-endian.

#include <string.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/internal.h>
#include <tracer/prim/arbn.h>
#include <zn/mat.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "arbn_private.h"

namespace {

// Turns an ARBN's planes into stored bytes and back, in two layouts: v4 has a 128-byte header
// record followed by whole records of planes, v5 has a four-byte plane count followed by the
// planes. The importers check the buffer's length against the plane count before they read a
// plane, and fill a record made by arbn::attach_record. The exporters take the record through
// exportable, which refuses one without planes, and write through write_planes, which scales d. A
// record attached before a failed length or count check stays on the rt_db_internal with no
// planes.
constexpr size_t kV4Record = 128;
constexpr size_t kPlaneBytes = 4 * 8;

void check_args(const rt_db_internal *ip, const zu_external *ep, const db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    if (dbip) RT_CK_DBI(dbip);
}

// Planes of `ip` with d scaled, as network-order doubles at `out`.
void write_planes(uint8_t *out, const rt_arbn_internal *aip, double local2mm) {
    if (aip->neqn == 0) return;
    auto *tmp = (fastf_t *)zu_malloc(aip->neqn * sizeof(plane_t), "arbn temp");
    // The record is const, so d is scaled in a flat copy, four numbers to a plane; a normal has no
    // length unit and is not scaled.
    for (size_t i = 0; i < aip->neqn; i++) {
        VMOVE(&tmp[i * 4], aip->eqn[i]);
        tmp[i * 4 + 3] = aip->eqn[i][3] * local2mm;
    }
    zu_cv_htond(out, tmp, aip->neqn * 4);
    zu_free(tmp, "arbn temp");
}

const rt_arbn_internal *exportable(const rt_db_internal *ip) {
    if (ip->idb_type != ID_ARBN) return nullptr;
    auto *aip = static_cast<const rt_arbn_internal *>(ip->idb_ptr);
    RT_ARBN_CK_MAGIC(aip);
    if (aip->neqn == 0) return nullptr;
    return aip;
}

}  // namespace

rt_arbn_internal *arbn::attach_record(rt_db_internal *ip) {
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_ARBN;
    ip->idb_functab = &OBJ[ID_ARBN];
    auto *aip =
        (rt_arbn_internal *)zu_calloc(1, sizeof(rt_arbn_internal), "struct rt_arbn_internal");
    aip->magic = RT_ARBN_INTERNAL_MAGIC;
    // The pointer that was here is overwritten without being freed, so ip must not still own a
    // record.
    ip->idb_ptr = aip;
    return aip;
}

extern "C" int rt_arbn_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                               const mat_t mat, const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    const uint8_t *rp = ep->ext_buf;
    size_t nbytes = rp ? ep->ext_nbytes : 0;
    if (nbytes < 1 || rp[0] != 'n') {
        zu_log("rt_arbn_import4: defective record, id=x%x\n", nbytes ? rp[0] : 0);
        return -1;
    }
    rt_arbn_internal *aip = arbn::attach_record(ip);
    // This test has to come first: the count below is read from the header, and nbytes - kV4Record
    // would wrap round for a shorter buffer.
    if (nbytes < kV4Record) {
        zu_log("rt_arbn_import4: record too short (%zu bytes)\n", nbytes);
        return -1;
    }
    // The limit tested below divides the room by the plane size, which cannot overflow as a
    // product might: 256 bytes leave room for (256 - 128) / 32 = 4 planes.
    size_t neqn = zu_glong(rp + 18);
    if (neqn == 0) return -1;
    // The record count at bytes 22-25 is not trusted: the planes must lie within the buffer.
    if (neqn > (nbytes - kV4Record) / kPlaneBytes) {
        zu_log("rt_arbn_import4: %zu planes do not fit in %zu bytes\n", neqn, nbytes);
        return -1;
    }
    if (!mat) mat = zn_mat_identity;

    auto *scan = (fastf_t *)zu_malloc(neqn * sizeof(plane_t), "scan array");
    zu_cv_ntohd(scan, rp + kV4Record, neqn * 4);
    aip->eqn = (plane_t *)zu_malloc(neqn * sizeof(plane_t), "arbn plane eqn[]");
    aip->neqn = neqn;
    for (size_t i = 0; i < neqn; i++) {
        plane_t unit;
        // transform_plane takes d * N as a point of the plane, which holds only for a unit normal.
        arbn::normalize_plane(unit, &scan[i * 4]);
        arbn::transform_plane(aip->eqn[i], mat, unit);
    }
    zu_free(scan, "scan array");
    return 0;
}

extern "C" int rt_arbn_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                               double local2mm, const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    const rt_arbn_internal *aip = exportable(ip);
    if (!aip) return -1;

    size_t plane_bytes = kPlaneBytes * aip->neqn;
    // Rounds up: six planes take 192 bytes, which gives (192 + 127) / 128 = 2 records, and 384
    // bytes with the header; the unused tail stays zero.
    size_t records = (plane_bytes + kV4Record - 1) / kV4Record;
    ep->ext_nbytes = records * kV4Record + kV4Record;
    ep->ext_buf = (uint8_t *)zu_calloc(1, ep->ext_nbytes, "arbn external");
    uint8_t *rp = ep->ext_buf;
    rp[0] = 'n';
    zu_plong(rp + 18, (uint32_t)aip->neqn);
    zu_plong(rp + 22, (uint32_t)records);
    write_planes(rp + kV4Record, aip, local2mm);
    return 0;
}

extern "C" int rt_arbn_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                               const mat_t mat, const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    rt_arbn_internal *aip = arbn::attach_record(ip);
    const uint8_t *bp = ep->ext_buf;
    size_t nbytes = bp ? ep->ext_nbytes : 0;
    if (nbytes < 4) {
        zu_log("rt_arbn_import5: body too short (%zu bytes)\n", nbytes);
        return -1;
    }
    size_t neqn = zu_glong(bp);
    if (neqn == 0) return -1;
    // The size must match exactly: six planes need 4 + 32 * 6 = 196 bytes.
    if (nbytes != 4 + kPlaneBytes * neqn) {
        zu_log("rt_arbn_import5: body of %zu bytes does not hold %zu planes\n", nbytes, neqn);
        return -1;
    }

    auto *tmp = (fastf_t *)zu_malloc(neqn * sizeof(plane_t), "arbn plane eqn[] temp buf");
    zu_cv_ntohd(tmp, bp + 4, neqn * 4);
    aip->eqn = (plane_t *)zu_malloc(neqn * sizeof(plane_t), "arbn plane eqn[]");
    aip->neqn = neqn;
    // Planes are kept as stored, unit or not, unless there is a matrix to apply; ip is then both
    // source and result.
    for (size_t i = 0; i < neqn; i++) HMOVE(aip->eqn[i], &tmp[i * 4]);
    zu_free(tmp, "arbn plane eqn[] temp buf");

    if (mat && !zn_mat_is_identity(mat)) return rt_arbn_mat(ip, mat, ip);
    return 0;
}

extern "C" int rt_arbn_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                               double local2mm, const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    const rt_arbn_internal *aip = exportable(ip);
    if (!aip) return -1;

    ep->ext_nbytes = 4 + kPlaneBytes * aip->neqn;
    // Needs no zero fill, as the count and the planes cover every byte.
    ep->ext_buf = (uint8_t *)zu_malloc(ep->ext_nbytes, "arbn external");
    zu_plong(ep->ext_buf, (uint32_t)aip->neqn);
    write_planes(ep->ext_buf + 4, aip, local2mm);
    return 0;
}

// ARS storage: v4 'A' and 'B' records in the writer's byte order, and the big-endian v5 body.

#include <stdint.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/internal.h>
#include <tracer/prim/ars.h>
#include <tracer/v4.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "ars_private.h"

namespace {

constexpr size_t kV4Record = 128;
constexpr size_t kPointsPerGranule = 8;
constexpr size_t kV5PointBytes = 3 * 8;

void check_args(const rt_db_internal *ip, const zu_external *ep, const db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    if (dbip) RT_CK_DBI(dbip);
}

// 16-bit field of a v4 record, in the writer's byte order.
uint16_t get16(const uint8_t *p, bool flip) {
    uint16_t v;
    memcpy(&v, p, 2);
    return flip ? (uint16_t)((v >> 8) | (v << 8)) : v;
}

void put16(uint8_t *p, size_t v) {
    uint16_t s = (uint16_t)v;
    memcpy(p, &s, 2);
}

// Allocates the pointer array, one null entry beyond the last curve.
void alloc_curve_ptrs(rt_ars_internal *arip) {
    arip->curves = (fastf_t **)zu_calloc(arip->ncurves + 1, sizeof(fastf_t *), "ars curve ptrs");
}

// Reads one curve's granule records from `rp` into `curve`; stops at the first record that is
// not a 'B' record, whose points then stay zero.
void ars_rd_curve(fastf_t *curve, const uint8_t *rp, size_t npts, bool flip) {
    size_t done = 0;
    while (done < npts) {
        if (rp[0] != 'B') {
            zu_log("ars_rd_curve(npts=%zd):  non-ARS_B record [%d]!\n", (ssize_t)(npts - done),
                   rp[0]);
            return;
        }
        size_t n = npts - done < kPointsPerGranule ? npts - done : kPointsPerGranule;
        db_v4_float_to_fastf(&curve[done * 3], rp + 8, n, flip ? 1 : 0);
        done += n;
        rp += kV4Record;
    }
}

const rt_ars_internal *exportable(const rt_db_internal *ip) {
    if (ip->idb_type != ID_ARS) return nullptr;
    auto *arip = static_cast<const rt_ars_internal *>(ip->idb_ptr);
    RT_ARS_CK_MAGIC(arip);
    return arip;
}

}  // namespace

rt_ars_internal *ars::attach_record(rt_db_internal *ip) {
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_ARS;
    ip->idb_functab = &OBJ[ID_ARS];
    auto *arip = (rt_ars_internal *)zu_calloc(1, sizeof(rt_ars_internal), "rt_ars_internal");
    arip->magic = RT_ARS_INTERNAL_MAGIC;
    ip->idb_ptr = arip;
    return arip;
}

extern "C" int rt_ars_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                              const mat_t mat, const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    const uint8_t *rp = ep->ext_buf;
    size_t nbytes = rp ? ep->ext_nbytes : 0;
    if (nbytes < 1 || rp[0] != 'A') {
        zu_log("rt_ars_import4: defective record\n");
        return -1;
    }
    if (nbytes < kV4Record) {
        zu_log("rt_ars_import4: record too short (%zu bytes)\n", nbytes);
        return -1;
    }
    bool flip = dbip && dbip->i && dbip->i->dbi_version < 0;
    size_t ncurves = get16(rp + 18, flip);
    size_t ppc = get16(rp + 20, flip);
    // The granule records of every curve must lie within the buffer. Curves without points have
    // no records, so their count is not taken on trust either: it would make a solid of up to
    // 65535 empty curves out of a single record.
    size_t per_curve = (ppc + kPointsPerGranule - 1) / kPointsPerGranule;
    size_t need = kV4Record * (1 + ncurves * per_curve);
    if (ppc == 0 && ncurves != 0) {
        zu_log("rt_ars_import4: %zu curves without points\n", ncurves);
        return -1;
    }
    if (nbytes < need) {
        zu_log("rt_ars_import4: %zu curves of %zu points need %zu bytes, record has %zu\n", ncurves,
               ppc, need, nbytes);
        return -1;
    }

    rt_ars_internal *arip = ars::attach_record(ip);
    arip->ncurves = ncurves;
    arip->pts_per_curve = ppc;
    alloc_curve_ptrs(arip);
    for (size_t i = 0; i < ncurves; i++) {
        arip->curves[i] = (fastf_t *)zu_calloc((ppc + 1) * 3, sizeof(fastf_t), "ars curve");
        ars_rd_curve(arip->curves[i], rp + kV4Record * (1 + i * per_curve), ppc, flip);
    }

    // Only the first point is a position; every other point is an offset from it.
    if (!mat) mat = zn_mat_identity;
    if (ncurves > 0 && ppc > 0) {
        point_t base;
        MAT4X3PNT(base, mat, ars::point(arip, 0, 0));
        for (size_t i = 0; i < ncurves; i++)
            for (size_t j = 0; j < ppc; j++) {
                fastf_t *p = ars::point(arip, i, j);
                if (i == 0 && j == 0) continue;
                vect_t off;
                MAT4X3VEC(off, mat, p);
                VADD2(p, base, off);
            }
        VMOVE(ars::point(arip, 0, 0), base);
    }
    ars::close_curves(arip);
    return 0;
}

extern "C" int rt_ars_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                              double local2mm, const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    const rt_ars_internal *arip = exportable(ip);
    if (!arip) return -1;
    // The v4 counts are 16-bit fields; larger solids would be stored cut short.
    size_t per_curve = (arip->pts_per_curve + kPointsPerGranule - 1) / kPointsPerGranule;
    if (arip->ncurves > UINT16_MAX || arip->pts_per_curve > UINT16_MAX ||
        arip->ncurves * per_curve > UINT16_MAX) {
        zu_log("rt_ars_export4: %zu curves of %zu points do not fit in v4 records\n", arip->ncurves,
               arip->pts_per_curve);
        return -1;
    }

    size_t total = arip->ncurves * per_curve;
    ep->ext_nbytes = kV4Record * (1 + total);
    ep->ext_buf = (uint8_t *)zu_calloc(1, ep->ext_nbytes, "ars external");
    uint8_t *rp = ep->ext_buf;
    rp[0] = 'A';
    rp[1] = 21;
    put16(rp + 18, arip->ncurves);
    put16(rp + 20, arip->pts_per_curve);
    put16(rp + 22, per_curve);
    put16(rp + 24, total);

    point_t base = {0.0, 0.0, 0.0};
    if (arip->ncurves > 0 && arip->pts_per_curve > 0) VMOVE(base, ars::point(arip, 0, 0));
    rp += kV4Record;
    for (size_t i = 0; i < arip->ncurves; i++) {
        for (size_t g = 0; g < per_curve; g++, rp += kV4Record) {
            rp[0] = 'B';
            rp[1] = 22;
            put16(rp + 2, i + 1);
            put16(rp + 4, g + 1);
            for (size_t k = 0; k < kPointsPerGranule; k++) {
                size_t j = g * kPointsPerGranule + k;
                if (j >= arip->pts_per_curve) break;
                const fastf_t *p = ars::point(arip, i, j);
                float f[3];
                for (int c = 0; c < 3; c++) {
                    fastf_t v = (i == 0 && j == 0) ? p[c] : p[c] - base[c];
                    f[c] = (float)(v * local2mm);
                }
                memcpy(rp + 8 + k * sizeof(f), f, sizeof(f));
            }
        }
    }
    return 0;
}

extern "C" int rt_ars_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                              const mat_t mat, const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    const uint8_t *bp = ep->ext_buf;
    size_t nbytes = bp ? ep->ext_nbytes : 0;
    if (nbytes < 8) {
        zu_log("rt_ars_import5: body too short (%zu bytes)\n", nbytes);
        return -1;
    }
    size_t ncurves = zu_glong(bp);
    size_t ppc = zu_glong(bp + 4);
    // The points of every curve must lie within the body; curves without points hold nothing
    // to read, so their count is not taken on trust either.
    size_t room = (nbytes - 8) / kV5PointBytes;
    if ((ppc == 0 && ncurves != 0) || (ppc != 0 && ncurves > room / ppc)) {
        zu_log("rt_ars_import5: body of %zu bytes does not hold %zu curves of %zu points\n", nbytes,
               ncurves, ppc);
        return -1;
    }

    rt_ars_internal *arip = ars::attach_record(ip);
    arip->ncurves = ncurves;
    arip->pts_per_curve = ppc;
    alloc_curve_ptrs(arip);
    const uint8_t *cp = bp + 8;
    for (size_t i = 0; i < ncurves; i++) {
        arip->curves[i] = (fastf_t *)zu_calloc((ppc + 1) * 3, sizeof(fastf_t), "ARS points");
        zu_cv_ntohd(arip->curves[i], cp, ppc * 3);
        cp += ppc * kV5PointBytes;
    }
    ars::close_curves(arip);
    return rt_ars_mat(ip, mat ? mat : zn_mat_identity, ip);
}

extern "C" int rt_ars_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                              double local2mm, const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    const rt_ars_internal *arip = exportable(ip);
    if (!arip) return -1;

    size_t npts = arip->ncurves * arip->pts_per_curve;
    ep->ext_nbytes = 8 + kV5PointBytes * npts;
    ep->ext_buf = (uint8_t *)zu_malloc(ep->ext_nbytes, "ars external");
    zu_plong(ep->ext_buf, (uint32_t)arip->ncurves);
    zu_plong(ep->ext_buf + 4, (uint32_t)arip->pts_per_curve);
    uint8_t *cp = ep->ext_buf + 8;
    for (size_t i = 0; i < arip->ncurves; i++)
        for (size_t j = 0; j < arip->pts_per_curve; j++, cp += kV5PointBytes) {
            point_t p;
            VSCALE(p, ars::point(arip, i, j), local2mm);
            zu_cv_htond(cp, p, 3);
        }
    return 0;
}

#pragma once
// Record handling shared by the right parabolic and hyperbolic cylinders: the stored values in
// order (V, H, B, r and, for the hyperbolic one, c), new and released records, the matrix rule
// and the text description.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include "../epa/epa_private.h"
#include "cyl_private.h"

namespace cyl {

template <class Rec>
constexpr bool kHyper = false;
template <>
inline constexpr bool kHyper<rt_rhc_internal> = true;

// Number of stored values: V, H, B, r (and c).
template <class Rec>
constexpr size_t kValues = kHyper<Rec> ? 11 : 10;

template <class Rec>
constexpr int kId = kHyper<Rec> ? ID_RHC : ID_RPC;

template <class Rec>
constexpr uint32_t kMagic = kHyper<Rec> ? RT_RHC_INTERNAL_MAGIC : RT_RPC_INTERNAL_MAGIC;

// The record's values in storage order, lengths times `scale`.
template <class Rec>
void pack(double *out, const Rec *xip, double scale) {
    VSCALE(&out[0], xip->V, scale);
    VSCALE(&out[3], xip->H, scale);
    VSCALE(&out[6], xip->B, scale);
    out[9] = xip->r * scale;
    if constexpr (kHyper<Rec>) out[10] = xip->c * scale;
}

template <class Rec>
void unpack(Rec *xip, const double *in) {
    VMOVE(xip->V, &in[0]);
    VMOVE(xip->H, &in[3]);
    VMOVE(xip->B, &in[6]);
    xip->r = in[9];
    if constexpr (kHyper<Rec>) xip->c = in[10];
}

// Types `ip` as this kind of cylinder and hangs a new zeroed record on it.
template <class Rec>
Rec *new_record(rt_db_internal *ip) {
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = kId<Rec>;
    ip->idb_functab = &OBJ[kId<Rec>];
    auto *xip = static_cast<Rec *>(zu_calloc(1, sizeof(Rec), kHyper<Rec> ? "rt_rhc_internal"
                                                                         : "rt_rpc_internal"));
    xip->magic = kMagic<Rec>;
    ip->idb_ptr = xip;
    return xip;
}

// Releases the record of a refused import; the internal keeps its type.
template <class Rec>
void drop_record(rt_db_internal *ip) {
    auto *xip = static_cast<Rec *>(ip->idb_ptr);
    xip->magic = 0;
    zu_free(xip, "cyl record");
    ip->idb_ptr = nullptr;
}

// Whether r (and c) stay above zero under `mat` (element 15 divides lengths).
template <class Rec>
bool lengths_survive(const double *vals, const mat_t mat) {
    if (!(vals[9] / mat[15] > SMALL_FASTF)) return false;
    if constexpr (kHyper<Rec>) return vals[10] / mat[15] > SMALL_FASTF;
    return true;
}

// The matrix slot: 0, or 1 (with `msg` logged, nothing written) when r or c would vanish.
template <class Rec>
int apply_mat(rt_db_internal *op, const mat_t mat, const rt_db_internal *ip, const char *msg) {
    if (!op || !mat || !ip) return 0;
    RT_CK_DB_INTERNAL(ip);
    auto *in = static_cast<const Rec *>(ip->idb_ptr);
    ZU_CK_MAGIC(in, kMagic<Rec>, kHyper<Rec> ? "rt_rhc_internal" : "rt_rpc_internal");
    RT_CK_DB_INTERNAL(op);
    auto *out = static_cast<Rec *>(op->idb_ptr);
    ZU_CK_MAGIC(out, kMagic<Rec>, kHyper<Rec> ? "rt_rhc_internal" : "rt_rpc_internal");

    // Everything is read before anything is written: the output may be the input.
    double v[kValues<Rec>];
    pack(v, in, 1.0);
    if (!lengths_survive<Rec>(v, mat)) {
        zu_log("%s", msg);
        return 1;
    }
    MAT4X3PNT(out->V, mat, &v[0]);
    MAT4X3VEC(out->H, mat, &v[3]);
    MAT4X3VEC(out->B, mat, &v[6]);
    out->r = v[9] / mat[15];
    if constexpr (kHyper<Rec>) out->c = v[10] / mat[15];
    return 0;
}

// What tells the two types' storage apart: names, messages and the writers' check.
template <class Rec>
struct Storage {
    const char *name;          // "rpc" or "rhc"
    unsigned char v4_type;     // the v4 solid type code
    const char *zero4;         // logged when the v4 reader meets a vanishing r (or c)
    const char *zero5;         // the same for the v5 reader
    bool (*writable)(const Rec *xip);  // the writers' check (it logs what it refuses)
    bool check_first;          // refuse before touching the external
};

// Reads one v4 record (single floats from byte 20) or one v5 body (big-endian doubles, of
// exactly its length) and applies `mat`; 0 or -1. A refused record leaves no record behind.
template <class Rec>
int import(rt_db_internal *ip, const zu_external *ep, const mat_t mat, const db_i *dbip, bool v5,
           const Storage<Rec> &st, const char *mat_msg) {
    epa::check_io_args(ip, ep, dbip);
    constexpr size_t n = kValues<Rec>;
    const unsigned char *rp = ep->ext_buf;
    if (v5 && (!rp || ep->ext_nbytes != n * 8)) {
        zu_log("rt_%s_import5: body of %zu bytes, expected %zu\n", st.name, ep->ext_nbytes, n * 8);
        return -1;
    }
    if (!v5 && (!rp || ep->ext_nbytes < 1 || rp[0] != 'S')) {
        zu_log("rt_%s_import4: defective record\n", st.name);
        return -1;
    }
    // The floats must lie inside what was read: a short record is refused.
    if (!v5 && ep->ext_nbytes < epa::kV4Offset + n * 4) {
        zu_log("rt_%s_import4: record of %zu bytes is too short\n", st.name, ep->ext_nbytes);
        return -1;
    }
    double vals[n];
    if (v5)
        zu_cv_ntohd(vals, rp, n);
    else
        epa::read_v4_floats(vals, rp + epa::kV4Offset, n, epa::v4_flipped(dbip));
    Rec *xip = new_record<Rec>(ip);
    if (!mat) mat = zn_mat_identity;
    if (!lengths_survive<Rec>(vals, mat)) {
        zu_log("%s", v5 ? st.zero5 : st.zero4);
        drop_record<Rec>(ip);
        return -1;
    }
    unpack(xip, vals);
    return apply_mat<Rec>(ip, mat, ip, mat_msg) == 0 ? 0 : -1;
}

// Writes a v4 record or a v5 body, lengths scaled by local2mm; 0, or -1 for another type or a
// shape the writers refuse.
template <class Rec>
int export_rec(zu_external *ep, const rt_db_internal *ip, double local2mm, const db_i *dbip,
               bool v5, const Storage<Rec> &st) {
    if (dbip) RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    if (ip->idb_type != kId<Rec>) return -1;
    auto *xip = static_cast<const Rec *>(ip->idb_ptr);
    ZU_CK_MAGIC(xip, kMagic<Rec>, kHyper<Rec> ? "rt_rhc_internal" : "rt_rpc_internal");
    if (st.check_first && !st.writable(xip)) return -1;
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    constexpr size_t n = kValues<Rec>;
    const size_t bytes = v5 ? n * 8 : epa::kV4Bytes;
    ep->ext_nbytes = bytes;
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, bytes, kHyper<Rec> ? "rhc external"
                                                                         : "rpc external"));
    if (!v5) {
        ep->ext_buf[0] = 'S';
        ep->ext_buf[1] = st.v4_type;
    }
    // The buffer stays with the external for its owner to free when the shape is refused.
    if (!st.check_first && !st.writable(xip)) return -1;
    double vals[n];
    pack(vals, xip, local2mm);
    if (v5)
        zu_cv_htond(ep->ext_buf, vals, n);
    else
        epa::write_v4_floats(ep->ext_buf + epa::kV4Offset, vals, n);
    return 0;
}

// Fills `ip` with the default solid after checking that `ftp` is this type's row.
template <class Rec>
void make(const rt_functab *ftp, rt_db_internal *ip) {
    ZU_ASSERT(ftp == &OBJ[kId<Rec>]);
    Rec *xip = new_record<Rec>(ip);
    VSET(xip->H, 0.0, 0.0, 1.0);
    VSET(xip->B, 0.0, 1.0, 0.0);
    xip->r = 1.0;
    if constexpr (kHyper<Rec>) xip->c = 1.0;
}

template <class Rec>
void ifree(rt_db_internal *ip, const char *label) {
    RT_CK_DB_INTERNAL(ip);
    auto *xip = static_cast<Rec *>(ip->idb_ptr);
    ZU_CK_MAGIC(xip, kMagic<Rec>, kHyper<Rec> ? "rt_rhc_internal" : "rt_rpc_internal");
    xip->magic = 0;
    zu_free(xip, label);
    ip->idb_ptr = nullptr;
}

inline void describe(zu_vls *str, const Shape &s, int verbose, double mm2local) {
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    zu_vls_strcat(str, s.hyper ? "Right Hyperbolic Cylinder (RHC)\n"
                               : "Right Parabolic Cylinder (RPC)\n");
    if (!verbose) return;
    using epa::snap;
    epa::append_point_line(str, s.V, mm2local);
    char buf[256];
    snprintf(buf, sizeof(buf), "\tB (%g, %g, %g) mag=%g\n", snap(s.B[X] * mm2local),
             snap(s.B[Y] * mm2local), snap(s.B[Z] * mm2local), snap(MAGNITUDE(s.B) * mm2local));
    zu_vls_strcat(str, buf);
    epa::append_height_line(str, s.H, mm2local);
    epa::append_value_line(str, "r", s.r * mm2local);
    if (s.hyper) epa::append_value_line(str, "c", s.c * mm2local);
}

// The perturbation: a copy reaching `factor` beyond both end faces and, unless planar only,
// grown by `factor` in B, r (and c).
template <class Rec>
int perturb(rt_db_internal **oip, const rt_db_internal *ip, int planar_only, double factor) {
    if (fabs(factor) < SMALL_FASTF) return 0;
    if (!oip || !ip) return 1;
    RT_CK_DB_INTERNAL(ip);
    auto *in = static_cast<const Rec *>(ip->idb_ptr);
    ZU_CK_MAGIC(in, kMagic<Rec>, kHyper<Rec> ? "rt_rhc_internal" : "rt_rpc_internal");
    auto *out = static_cast<Rec *>(zu_malloc(sizeof(Rec), "cyl perturb"));
    *out = *in;
    vect_t hu;
    VMOVE(hu, in->H);
    VUNITIZE(hu);
    VJOIN1(out->V, in->V, -factor, hu);
    VJOIN1(out->H, in->H, 2.0 * factor, hu);
    if (!planar_only) {
        vect_t bu;
        VMOVE(bu, in->B);
        VUNITIZE(bu);
        VJOIN1(out->B, in->B, factor, bu);
        out->r = in->r + factor;
        if constexpr (kHyper<Rec>) out->c = in->c + factor;
    }
    *oip = epa::new_internal(kId<Rec>, out);
    return 0;
}

}  // namespace cyl

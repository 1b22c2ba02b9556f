// Moving an elliptical torus in and out of database objects (v4 record, v5 body), its matrix
// slot, default record, release and description.

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/eto.h>
#include <tracer/raytrace.h>
#include <tracer/v4.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include "eto_private.h"

extern "C" const struct zu_structparse rt_eto_parse[] = {
    {"%f", 3, "V", offsetof(rt_eto_internal, V), nullptr, nullptr, nullptr},
    {"%f", 3, "N", offsetof(rt_eto_internal, N), nullptr, nullptr, nullptr},
    {"%f", 3, "C", offsetof(rt_eto_internal, C), nullptr, nullptr, nullptr},
    {"%f", 1, "r", offsetof(rt_eto_internal, r), nullptr, nullptr, nullptr},
    {"%f", 1, "r_d", offsetof(rt_eto_internal, r_d), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

namespace {

constexpr size_t kValues = 11;  // V, N, C, r, r_d
constexpr size_t kV5Bytes = kValues * 8;
constexpr size_t kV4Bytes = 128;
constexpr size_t kV4Values = 20;  // offset of the first float
constexpr unsigned char kV4SolidType = 30;

const mat_t kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void check_args(const rt_db_internal *ip, const zu_external *ep, const db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    RT_CK_DB_INTERNAL(ip);
}

rt_eto_internal *new_eto(rt_db_internal *ip) {
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_ETO;
    ip->idb_functab = &OBJ[ID_ETO];
    auto *tip =
        static_cast<rt_eto_internal *>(zu_calloc(1, sizeof(rt_eto_internal), "rt_eto_internal"));
    tip->magic = RT_ETO_INTERNAL_MAGIC;
    ip->idb_ptr = tip;
    return tip;
}

void values_of(double out[kValues], const rt_eto_internal *tip, double scale) {
    VSCALE(&out[0], tip->V, scale);
    VSCALE(&out[3], tip->N, scale);
    VSCALE(&out[6], tip->C, scale);
    out[9] = tip->r * scale;
    out[10] = tip->r_d * scale;
}

void from_values(rt_eto_internal *tip, const double in[kValues]) {
    VMOVE(tip->V, &in[0]);
    VMOVE(tip->N, &in[3]);
    VMOVE(tip->C, &in[6]);
    tip->r = in[9];
    tip->r_d = in[10];
}

// out = the record of the eleven values in, transformed by mat (V as a point).
void transform(rt_eto_internal *out, const mat_t mat, const double in[kValues]) {
    MAT4X3PNT(out->V, mat, &in[0]);
    MAT4X3VEC(out->N, mat, &in[3]);
    MAT4X3VEC(out->C, mat, &in[6]);
    out->r = in[9] / mat[15];
    out->r_d = in[10] / mat[15];
}

// The values to store for an ID_ETO, scaled by local2mm, when the import would take them back;
// false otherwise. The validity rule is checked on the record that the import makes of the
// scaled values, not on the record itself: a record valid in local units may not be once scaled
// (a length below the least one, r_d rounding above |C|, an infinite component that the
// import's identity matrix turns into no number).
bool exportable(double out[kValues], const rt_db_internal *ip, double local2mm) {
    if (ip->idb_type != ID_ETO) return false;
    values_of(out, eto::record_of(ip), local2mm);
    rt_eto_internal stored;
    transform(&stored, kIdentity, out);
    return eto::valid(&stored);
}

}  // namespace

extern "C" {

int rt_eto_import4(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    const unsigned char *rp = ep->ext_buf;
    // A record shorter than one v4 record is refused before anything is made.
    if (!rp || ep->ext_nbytes < kV4Bytes || rp[0] != 'S') {
        zu_log("rt_eto_import4: defective record\n");
        return -1;
    }
    const bool swap = dbip && dbip->i && dbip->i->dbi_version < 0;
    rt_eto_internal *tip = new_eto(ip);
    // The converter reads whole triples: four of them cover the eleven values.
    fastf_t vals[12];
    db_v4_float_to_fastf(vals, rp + kV4Values, 4, swap ? 1 : 0);
    from_values(tip, vals);
    rt_eto_mat(ip, mat ? mat : kIdentity, ip);
    if (!(tip->r > SQRT_SMALL_FASTF) || !(tip->r_d > SQRT_SMALL_FASTF)) {
        zu_log("rt_eto_import4:  zero length R or Rd vector\n");
        return -1;
    }
    return 0;
}

int rt_eto_export4(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    double vals[kValues];
    if (!exportable(vals, ip, local2mm)) return -1;
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    ep->ext_nbytes = kV4Bytes;
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, kV4Bytes, "eto external"));
    unsigned char *rp = ep->ext_buf;
    rp[0] = 'S';
    rp[1] = kV4SolidType;
    for (size_t i = 0; i < kValues; i++) {
        const float f = (float)vals[i];
        memcpy(rp + kV4Values + 4 * i, &f, 4);
    }
    return 0;
}

int rt_eto_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    // A body of any other length is not read: the internal stays as it was.
    if (!ep->ext_buf || ep->ext_nbytes != kV5Bytes) {
        zu_log("rt_eto_import5: body of %zu bytes, expected %zu\n", ep->ext_nbytes, kV5Bytes);
        return -1;
    }
    rt_eto_internal *tip = new_eto(ip);
    double vals[kValues];
    zu_cv_ntohd(vals, ep->ext_buf, kValues);
    from_values(tip, vals);
    rt_eto_mat(ip, mat ? mat : kIdentity, ip);
    return eto::valid(tip) ? 0 : -1;
}

int rt_eto_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    double vals[kValues];
    if (!exportable(vals, ip, local2mm)) return -1;
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    ep->ext_nbytes = kV5Bytes;
    ep->ext_buf = static_cast<uint8_t *>(zu_malloc(kV5Bytes, "eto external"));
    zu_cv_htond(ep->ext_buf, vals, kValues);
    return 0;
}

int rt_eto_mat(struct rt_db_internal *op, const mat_t mat, const struct rt_db_internal *ip) {
    if (!op || !mat || !ip) return 0;
    const rt_eto_internal *itp = eto::record_of(ip);
    rt_eto_internal *otp = eto::record_of(op);
    // Read everything before writing: the output may be the input.
    double vals[kValues];
    values_of(vals, itp, 1.0);
    transform(otp, mat, vals);
    return 0;
}

void rt_eto_make(const struct rt_functab *ftp, struct rt_db_internal *ip, double diameter) {
    (void)diameter;
    RT_CK_FUNCTAB(ftp);
    if (ftp != &OBJ[ID_ETO]) zu_bomb("rt_eto_make: not the elliptical torus row\n");
    RT_CK_DB_INTERNAL(ip);
    rt_eto_internal *tip = new_eto(ip);
    VSET(tip->N, 0.0, 0.0, 1.0);
    VSET(tip->C, 1.0, 0.0, 0.0);
    tip->r = 1.0;
    tip->r_d = 1.0;
}

void rt_eto_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *tip = static_cast<rt_eto_internal *>(ip->idb_ptr);
    RT_ETO_CK_MAGIC(tip);
    tip->magic = 0;
    zu_free(tip, "eto ifree");
    ip->idb_ptr = nullptr;
}

int rt_eto_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local) {
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    const rt_eto_internal *tip = eto::record_of(ip);
    char buf[256];
    auto s = [mm2local](double v) { return eto::snap(v * mm2local); };
    zu_vls_strcat(str, "Elliptical Torus (ETO)\n");
    snprintf(buf, sizeof(buf), "\tV (%g, %g, %g)\n", s(tip->V[X]), s(tip->V[Y]), s(tip->V[Z]));
    zu_vls_strcat(str, buf);
    snprintf(buf, sizeof(buf), "\tN=(%g, %g, %g)\n", s(tip->N[X]), s(tip->N[Y]), s(tip->N[Z]));
    zu_vls_strcat(str, buf);
    snprintf(buf, sizeof(buf), "\tC=(%g, %g, %g) mag=%g\n", s(tip->C[X]), s(tip->C[Y]),
             s(tip->C[Z]), s(MAGNITUDE(tip->C)));
    zu_vls_strcat(str, buf);
    if (!verbose) return 0;
    snprintf(buf, sizeof(buf), "\tr=%g\n", s(tip->r));
    zu_vls_strcat(str, buf);
    snprintf(buf, sizeof(buf), "\td=%g\n", s(tip->r_d));
    zu_vls_strcat(str, buf);
    return 0;
}

int rt_eto_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip) {
    (void)ps;
    if (ip) RT_CK_DB_INTERNAL(ip);
    return 0;
}

}  // extern "C"

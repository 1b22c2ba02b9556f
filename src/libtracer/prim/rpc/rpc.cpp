// The right parabolic cylinder: storage in v4 records and v5 bodies, matrix, default record,
// description, and its slots over the engines it shares with the right hyperbolic cylinder.

#include <math.h>
#include <stddef.h>
#include <tracer/db.h>
#include <tracer/mirror.h>
#include <tracer/prim/rpc.h>
#include <zn/mat.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/struct.h>

#include "../mirror_private.h"
#include "cyl_rec.h"

extern "C" const struct zu_structparse rt_rpc_parse[] = {
    {"%f", 3, "V", offsetof(rt_rpc_internal, V), nullptr, nullptr, nullptr},
    {"%f", 3, "H", offsetof(rt_rpc_internal, H), nullptr, nullptr, nullptr},
    {"%f", 3, "B", offsetof(rt_rpc_internal, B), nullptr, nullptr, nullptr},
    {"%f", 1, "r", offsetof(rt_rpc_internal, r), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

namespace {

using Rec = rt_rpc_internal;
constexpr size_t kValues = cyl::kValues<Rec>;
constexpr size_t kV5Bytes = kValues * 8;
constexpr unsigned char kV4SolidType = 26;

// The record of an ID_RPC internal, or null for another type.
const Rec *exportable(const rt_db_internal *ip, const db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    if (ip->idb_type != ID_RPC) return nullptr;
    auto *xip = static_cast<const Rec *>(ip->idb_ptr);
    RT_RPC_CK_MAGIC(xip);
    return xip;
}

// The writers' check, with its message; both formats name the v4 writer.
bool writable(const Rec *xip) {
    const double mag_b = MAGNITUDE(xip->B), mag_h = MAGNITUDE(xip->H);
    if (!(mag_b >= 1.0e-8 && mag_h >= 1.0e-8 && xip->r >= 1.0e-8)) {
        zu_log("rt_rpc_export4: not all dimensions positive!\n");
        return false;
    }
    const double cosine = VDOT(xip->B, xip->H) / (mag_b * mag_h);
    if (!(fabs(cosine) < 0.001)) {
        zu_log("rt_rpc_export4: B and H are not perpendicular! (dot = %g)\n", cosine);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

int rt_rpc_import4(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    epa::check_io_args(ip, ep, dbip);
    const unsigned char *rp = ep->ext_buf;
    if (!rp || ep->ext_nbytes < 1 || rp[0] != 'S') {
        zu_log("rt_rpc_import4: defective record\n");
        return -1;
    }
    // The floats must lie inside what was read: a short record is refused.
    if (ep->ext_nbytes < epa::kV4Offset + kValues * 4) {
        zu_log("rt_rpc_import4: record of %zu bytes is too short\n", ep->ext_nbytes);
        return -1;
    }
    fastf_t vals[kValues];
    epa::read_v4_floats(vals, rp + epa::kV4Offset, kValues, epa::v4_flipped(dbip));
    Rec *xip = cyl::new_record<Rec>(ip);
    if (!mat) mat = zn_mat_identity;
    if (!cyl::lengths_survive<Rec>(vals, mat)) {
        zu_log("rt_rpc_import4: r is zero\n");
        cyl::drop_record<Rec>(ip);
        return -1;
    }
    cyl::unpack(xip, vals);
    return rt_rpc_mat(ip, mat, ip) == 0 ? 0 : -1;
}

int rt_rpc_export4(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    const Rec *xip = exportable(ip, dbip);
    if (!xip) return -1;
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    ep->ext_nbytes = epa::kV4Bytes;
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, epa::kV4Bytes, "rpc external"));
    ep->ext_buf[0] = 'S';
    ep->ext_buf[1] = kV4SolidType;
    if (!writable(xip)) return -1;
    double vals[kValues];
    cyl::pack(vals, xip, local2mm);
    epa::write_v4_floats(ep->ext_buf + epa::kV4Offset, vals, kValues);
    return 0;
}

int rt_rpc_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    epa::check_io_args(ip, ep, dbip);
    if (!ep->ext_buf || ep->ext_nbytes != kV5Bytes) {
        zu_log("rt_rpc_import5: body of %zu bytes, expected %zu\n", ep->ext_nbytes, kV5Bytes);
        return -1;
    }
    Rec *xip = cyl::new_record<Rec>(ip);
    double vals[kValues];
    zu_cv_ntohd(vals, ep->ext_buf, kValues);
    if (!mat) mat = zn_mat_identity;
    if (!cyl::lengths_survive<Rec>(vals, mat)) {
        zu_log("rt_rpc_import4: r is zero\n");
        cyl::drop_record<Rec>(ip);
        return -1;
    }
    cyl::unpack(xip, vals);
    return rt_rpc_mat(ip, mat, ip);
}

int rt_rpc_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    const Rec *xip = exportable(ip, dbip);
    if (!xip) return -1;
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    ep->ext_nbytes = kV5Bytes;
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, kV5Bytes, "rpc external"));
    if (!writable(xip)) return -1;
    double vals[kValues];
    cyl::pack(vals, xip, local2mm);
    zu_cv_htond(ep->ext_buf, vals, kValues);
    return 0;
}

int rt_rpc_mat(struct rt_db_internal *op, const mat_t mat, const struct rt_db_internal *ip) {
    return cyl::apply_mat<Rec>(op, mat, ip, "rt_rpc_mat: r is zero\n");
}

void rt_rpc_make(const struct rt_functab *ftp, struct rt_db_internal *intern, double diameter) {
    (void)diameter;
    cyl::make<Rec>(ftp, intern);
}

int rt_rpc_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local) {
    cyl::describe(str, cyl::rpc_shape(ip), verbose, mm2local);
    return 0;
}

void rt_rpc_ifree(struct rt_db_internal *ip) { cyl::ifree<Rec>(ip, "rpc ifree"); }

int rt_rpc_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip) {
    (void)ps;
    if (ip) RT_CK_DB_INTERNAL(ip);
    return 0;
}

int rt_rpc_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    (void)rtip;
    return cyl::prep(stp, ip, cyl::rpc_shape(ip));
}

int rt_rpc_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                struct seg *seghead) {
    return cyl::shot(stp, rp, ap, seghead);
}

void rt_rpc_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    cyl::norm(hitp, stp, rp);
}

void rt_rpc_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp) {
    cyl::curve(cvp, hitp, stp);
}

void rt_rpc_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
               struct uv_coords *uvp) {
    cyl::uv(ap, stp, hitp, uvp);
}

void rt_rpc_print(const struct soltab *stp) { cyl::print(stp); }

void rt_rpc_free(struct soltab *stp) { cyl::free_specific(stp); }

int rt_rpc_plot(struct zu_list *vhead, struct rt_db_internal *ip, const struct zg_tess_tol *ttol,
                const struct zn_tol *tol, const struct zview *view) {
    (void)tol;
    (void)view;
    return cyl::plot(vhead, cyl::rpc_shape(ip), ttol);
}

int rt_rpc_adaptive_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                         const struct zn_tol *tol, const struct zview *view, fastf_t s_size) {
    return cyl::adaptive_plot(vhead, ip, cyl::rpc_shape(ip), tol, view, s_size);
}

int rt_rpc_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct zg_tess_tol *ttol, const struct zn_tol *tol) {
    return cyl::tess(r, m, cyl::rpc_shape(ip), ttol, tol);
}

int rt_rpc_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct zn_tol *tol) {
    (void)tol;
    cyl::bbox(cyl::rpc_shape(ip), min, max);
    return 0;
}

void rt_rpc_volume(fastf_t *vol, const struct rt_db_internal *ip) {
    const cyl::Shape s = cyl::rpc_shape(ip);
    const double b = MAGNITUDE(s.B), h = MAGNITUDE(s.H);
    // The parabolic segment's area 4 r b / 3, along h.
    *vol = h * (s.r * (b * 4.0 / 3.0));
}

void rt_rpc_surf_area(fastf_t *area, const struct rt_db_internal *ip) {
    const cyl::Shape s = cyl::rpc_shape(ip);
    const double b = MAGNITUDE(s.B), h = MAGNITUDE(s.H), r = s.r;
    // Two end faces, the rectangular face and the parabola's arc length along h.
    const double arc = sqrt(4.0 * b * b + r * r) + asinh(2.0 * b / r) * r * r / (2.0 * b);
    *area = 2.0 * (r * b * 4.0 / 3.0) + 2.0 * r * h + h * arc;
}

void rt_rpc_centroid(point_t *cent, const struct rt_db_internal *ip) {
    const cyl::Shape s = cyl::rpc_shape(ip);
    VJOIN2(*cent, s.V, 0.4, s.B, 0.5, s.H);
}

int rt_rpc_labels(struct rt_point_labels *labels, int n, const mat_t mat,
                  const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    if (!labels || n < 4 || !ip) return 0;
    return cyl::labels(labels, mat, cyl::rpc_shape(ip));
}

const char *rt_rpc_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                            const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    if (!pt || !ip) return nullptr;
    return epa::vertex_keypoint(pt, keystr, mat, cyl::rpc_shape(ip).V);
}

int rt_rpc_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip, int planar_only,
                   fastf_t factor) {
    return cyl::perturb<Rec>(oip, ip, planar_only, factor);
}

// The landed reflection (translation 2 d N) keeps points of the plane in place.
int rt_rpc_mirror(struct rt_db_internal *ip, const plane_t plane) {
    RT_CK_DB_INTERNAL(ip);
    auto *xip = static_cast<Rec *>(ip->idb_ptr);
    RT_RPC_CK_MAGIC(xip);
    mat_t m;
    mirror::matrix(m, plane);
    mirror::point(m, xip->V);
    mirror::vector(m, xip->H);
    mirror::vector(m, xip->B);
    return 0;
}

}  // extern "C"

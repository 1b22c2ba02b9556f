// The right hyperbolic cylinder: storage in v4 records and v5 bodies, matrix, default record,
// description, and its slots over the engines it shares with the right parabolic cylinder.

#include <math.h>
#include <stddef.h>
#include <tracer/db.h>
#include <tracer/mirror.h>
#include <tracer/prim/rhc.h>
#include <zn/mat.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/struct.h>

#include "../mirror_private.h"
#include "../rpc/cyl_rec.h"

extern "C" const struct zu_structparse rt_rhc_parse[] = {
    {"%f", 3, "V", offsetof(rt_rhc_internal, V), nullptr, nullptr, nullptr},
    {"%f", 3, "H", offsetof(rt_rhc_internal, H), nullptr, nullptr, nullptr},
    {"%f", 3, "B", offsetof(rt_rhc_internal, B), nullptr, nullptr, nullptr},
    {"%f", 1, "r", offsetof(rt_rhc_internal, r), nullptr, nullptr, nullptr},
    {"%f", 1, "c", offsetof(rt_rhc_internal, c), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

namespace {

using Rec = rt_rhc_internal;
constexpr size_t kValues = cyl::kValues<Rec>;
constexpr size_t kV5Bytes = kValues * 8;
constexpr unsigned char kV4SolidType = 27;

// The record of an ID_RHC internal, or null for another type.
const Rec *exportable(const rt_db_internal *ip, const db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    if (ip->idb_type != ID_RHC) return nullptr;
    auto *xip = static_cast<const Rec *>(ip->idb_ptr);
    RT_RHC_CK_MAGIC(xip);
    return xip;
}

// The writers' check; they refuse silently (the magnitudes of r and c count).
bool writable(const Rec *xip) {
    const double mag_b = MAGNITUDE(xip->B), mag_h = MAGNITUDE(xip->H);
    if (!(mag_h >= 1.0e-8 && mag_b >= 1.0e-8 && fabs(xip->r) >= 1.0e-8 &&
          fabs(xip->c) >= 1.0e-8)) {
        return false;
    }
    return fabs(VDOT(xip->B, xip->H) / (mag_b * mag_h)) < 0.001;
}

}  // namespace

extern "C" {

int rt_rhc_import4(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    epa::check_io_args(ip, ep, dbip);
    const unsigned char *rp = ep->ext_buf;
    if (!rp || ep->ext_nbytes < 1 || rp[0] != 'S') {
        zu_log("rt_rhc_import4: defective record\n");
        return -1;
    }
    // The floats must lie inside what was read: a short record is refused.
    if (ep->ext_nbytes < epa::kV4Offset + kValues * 4) {
        zu_log("rt_rhc_import4: record of %zu bytes is too short\n", ep->ext_nbytes);
        return -1;
    }
    fastf_t vals[kValues];
    epa::read_v4_floats(vals, rp + epa::kV4Offset, kValues, epa::v4_flipped(dbip));
    Rec *xip = cyl::new_record<Rec>(ip);
    if (!mat) mat = zn_mat_identity;
    if (!cyl::lengths_survive<Rec>(vals, mat)) {
        zu_log("rt_rhc_import4: r or c are zero\n");
        cyl::drop_record<Rec>(ip);
        return -1;
    }
    cyl::unpack(xip, vals);
    return rt_rhc_mat(ip, mat, ip) == 0 ? 0 : -1;
}

int rt_rhc_export4(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    const Rec *xip = exportable(ip, dbip);
    if (!xip) return -1;
    if (!writable(xip)) return -1;
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    ep->ext_nbytes = epa::kV4Bytes;
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, epa::kV4Bytes, "rhc external"));
    ep->ext_buf[0] = 'S';
    ep->ext_buf[1] = kV4SolidType;
    double vals[kValues];
    cyl::pack(vals, xip, local2mm);
    epa::write_v4_floats(ep->ext_buf + epa::kV4Offset, vals, kValues);
    return 0;
}

int rt_rhc_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    epa::check_io_args(ip, ep, dbip);
    if (!ep->ext_buf || ep->ext_nbytes != kV5Bytes) {
        zu_log("rt_rhc_import5: body of %zu bytes, expected %zu\n", ep->ext_nbytes, kV5Bytes);
        return -1;
    }
    Rec *xip = cyl::new_record<Rec>(ip);
    double vals[kValues];
    zu_cv_ntohd(vals, ep->ext_buf, kValues);
    if (!mat) mat = zn_mat_identity;
    if (!cyl::lengths_survive<Rec>(vals, mat)) {
        zu_log("rt_rhc_import5: r or c are zero\n");
        cyl::drop_record<Rec>(ip);
        return -1;
    }
    cyl::unpack(xip, vals);
    return rt_rhc_mat(ip, mat, ip);
}

int rt_rhc_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    const Rec *xip = exportable(ip, dbip);
    if (!xip) return -1;
    if (!writable(xip)) return -1;
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    ep->ext_nbytes = kV5Bytes;
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, kV5Bytes, "rhc external"));
    double vals[kValues];
    cyl::pack(vals, xip, local2mm);
    zu_cv_htond(ep->ext_buf, vals, kValues);
    return 0;
}

int rt_rhc_mat(struct rt_db_internal *op, const mat_t mat, const struct rt_db_internal *ip) {
    return cyl::apply_mat<Rec>(op, mat, ip, "rt_rhc_mat: r or c are zero\n");
}

void rt_rhc_make(const struct rt_functab *ftp, struct rt_db_internal *intern, double diameter) {
    (void)diameter;
    cyl::make<Rec>(ftp, intern);
}

int rt_rhc_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local) {
    cyl::describe(str, cyl::rhc_shape(ip), verbose, mm2local);
    return 0;
}

void rt_rhc_ifree(struct rt_db_internal *ip) { cyl::ifree<Rec>(ip, "rhc ifree"); }

int rt_rhc_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip) {
    (void)ps;
    if (ip) RT_CK_DB_INTERNAL(ip);
    return 0;
}

int rt_rhc_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    (void)rtip;
    return cyl::prep(stp, ip, cyl::rhc_shape(ip));
}

int rt_rhc_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                struct seg *seghead) {
    return cyl::shot(stp, rp, ap, seghead);
}

void rt_rhc_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    cyl::norm(hitp, stp, rp);
}

void rt_rhc_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp) {
    cyl::curve(cvp, hitp, stp);
}

void rt_rhc_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
               struct uv_coords *uvp) {
    cyl::uv(ap, stp, hitp, uvp);
}

void rt_rhc_print(const struct soltab *stp) { cyl::print(stp); }

void rt_rhc_free(struct soltab *stp) { cyl::free_specific(stp); }

int rt_rhc_plot(struct zu_list *vhead, struct rt_db_internal *ip, const struct zg_tess_tol *ttol,
                const struct zn_tol *tol, const struct zview *view) {
    (void)tol;
    (void)view;
    return cyl::plot(vhead, cyl::rhc_shape(ip), ttol);
}

int rt_rhc_adaptive_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                         const struct zn_tol *tol, const struct zview *view, fastf_t s_size) {
    return cyl::adaptive_plot(vhead, ip, cyl::rhc_shape(ip), tol, view, s_size);
}

int rt_rhc_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct zg_tess_tol *ttol, const struct zn_tol *tol) {
    return cyl::tess(r, m, cyl::rhc_shape(ip), ttol, tol);
}

int rt_rhc_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct zn_tol *tol) {
    (void)tol;
    cyl::bbox(cyl::rhc_shape(ip), min, max);
    return 0;
}

void rt_rhc_volume(fastf_t *vol, const struct rt_db_internal *ip) {
    if (!vol || !ip) return;
    const cyl::Shape s = cyl::rhc_shape(ip);
    *vol = MAGNITUDE(s.H) * cyl::rhc_face_area(s.r, MAGNITUDE(s.B), s.c);
}

void rt_rhc_surf_area(fastf_t *area, const struct rt_db_internal *ip) {
    if (!area || !ip) return;
    const cyl::Shape s = cyl::rhc_shape(ip);
    const double b = MAGNITUDE(s.B), h = MAGNITUDE(s.H), r = s.r, c = s.c;
    const double a = cyl::semi_axis(r, b, c);
    // The hyperbola's arc length by the composite Simpson rule.
    constexpr int kIntervals = 1000000;
    const double k = 2.0 * r / kIntervals;
    const double c2 = c * c, a2 = a * a, a4 = a2 * a2;
    auto f = [&](double y) { return sqrt(1.0 + c2 * y * y / (a2 * y * y + a4)); };
    double odd = 0.0, even = 0.0;
    for (int i = 1; i < kIntervals; i += 2) odd += f(-r + i * k);
    for (int i = 2; i < kIntervals; i += 2) even += f(-r + i * k);
    const double arc = (k / 3.0) * (2.0 * f(r) + 4.0 * odd + 2.0 * even);
    *area = arc * h + 2.0 * cyl::rhc_face_area(r, b, c) + 2.0 * r * h;
}

void rt_rhc_centroid(point_t *cent, const struct rt_db_internal *ip) {
    if (!cent || !ip) return;
    const cyl::Shape s = cyl::rhc_shape(ip);
    const double b = MAGNITUDE(s.B);
    vect_t bu;
    VMOVE(bu, s.B);
    VUNITIZE(bu);
    VJOIN2(*cent, s.V, 0.5, s.H, cyl::rhc_centroid_depth(s.r, b, s.c), bu);
}

int rt_rhc_labels(struct rt_point_labels *labels, int n, const mat_t mat,
                  const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    if (!labels || n < 5 || !ip) return 0;
    return cyl::labels(labels, mat, cyl::rhc_shape(ip));
}

const char *rt_rhc_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                            const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    if (!pt || !ip) return nullptr;
    return epa::vertex_keypoint(pt, keystr, mat, cyl::rhc_shape(ip).V);
}

int rt_rhc_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip, int planar_only,
                   fastf_t factor) {
    return cyl::perturb<Rec>(oip, ip, planar_only, factor);
}

// The landed reflection (translation 2 d N) keeps points of the plane in place.
int rt_rhc_mirror(struct rt_db_internal *ip, const plane_t plane) {
    RT_CK_DB_INTERNAL(ip);
    auto *xip = static_cast<Rec *>(ip->idb_ptr);
    RT_RHC_CK_MAGIC(xip);
    mat_t m;
    mirror::matrix(m, plane);
    mirror::point(m, xip->V);
    mirror::vector(m, xip->H);
    mirror::vector(m, xip->B);
    return 0;
}

}  // extern "C"

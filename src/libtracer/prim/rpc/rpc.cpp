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

// Passes nearly every slot on, either to record templates instantiated on rt_rpc_internal or to
// engines that read the record through the Shape view of rpc_shape, which checks its magic.
// Storage calls also carry kStorage, which holds the type code, the messages and the writers'
// check. Only the volume, area, centroid and reflection are worked out here. Ray queries depend on
// order: prep hangs the prepared record on the soltab, shot fills the hits, norm turns a hit into
// a model point and normal, and curve and uv read those results until free releases the record.
extern "C" const struct zu_structparse rt_rpc_parse[] = {
    {"%f", 3, "V", offsetof(rt_rpc_internal, V), nullptr, nullptr, nullptr},
    {"%f", 3, "H", offsetof(rt_rpc_internal, H), nullptr, nullptr, nullptr},
    {"%f", 3, "B", offsetof(rt_rpc_internal, B), nullptr, nullptr, nullptr},
    {"%f", 1, "r", offsetof(rt_rpc_internal, r), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

namespace {

using Rec = rt_rpc_internal;

// The writers' check, with its message; both formats name the v4 writer.
bool writable(const Rec *xip) {
    // The record is tested in its own units, before local2mm is applied. Each test is a negated
    // comparison, so a NaN length or r is refused too.
    const double mag_b = MAGNITUDE(xip->B), mag_h = MAGNITUDE(xip->H);
    if (!(mag_b >= 1.0e-8 && mag_h >= 1.0e-8 && xip->r >= 1.0e-8)) {
        zu_log("rt_rpc_export4: not all dimensions positive!\n");
        return false;
    }
    // Dividing by both lengths makes this a cosine, independent of size; the test above rules out
    // a zero divisor. With B = (0,1,0), H = (0,0.002,1) gives about 0.002 and is refused, while H
    // = (0,0.0005,1) passes.
    const double cosine = VDOT(xip->B, xip->H) / (mag_b * mag_h);
    if (!(fabs(cosine) < 0.001)) {
        zu_log("rt_rpc_export4: B and H are not perpendicular! (dot = %g)\n", cosine);
        return false;
    }
    return true;
}

// Both readers report a vanishing r with the v4 reader's name.
const cyl::Storage<Rec> kStorage = {"rpc", 26, "rt_rpc_import4: r is zero\n",
                                    "rt_rpc_import4: r is zero\n", writable, false};
constexpr const char *kMatZero = "rt_rpc_mat: r is zero\n";

}  // namespace

extern "C" {

// Ten floats are read, so the record must reach 40 bytes past the v4 offset. A null mat counts as
// the identity.
int rt_rpc_import4(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    return cyl::import<Rec>(ip, ep, mat, dbip, false, kStorage, kMatZero);
}

// ext_buf is replaced by a new allocation without freeing the old one, so ep must not own a buffer
// on entry.
int rt_rpc_export4(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    return cyl::export_rec<Rec>(ep, ip, local2mm, dbip, false, kStorage);
}

// The body must be exactly 80 bytes, ten doubles; a longer one is refused as well.
int rt_rpc_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    return cyl::import<Rec>(ip, ep, mat, dbip, true, kStorage, kMatZero);
}

int rt_rpc_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    return cyl::export_rec<Rec>(ep, ip, local2mm, dbip, true, kStorage);
}

// op must already hold a record with the right magic. r changes only through element 15: r = 3
// with mat[15] = 0.5 becomes 6.
int rt_rpc_mat(struct rt_db_internal *op, const mat_t mat, const struct rt_db_internal *ip) {
    return cyl::apply_mat<Rec>(op, mat, ip, kMatZero);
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

// Returns 1 for a shape that fails valid(), before anything in stp is written.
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

// With r = 3, |B| = 2 and |H| = 5 the end face is 8 and the volume 40.
void rt_rpc_volume(fastf_t *vol, const struct rt_db_internal *ip) {
    const cyl::Shape s = cyl::rpc_shape(ip);
    const double b = MAGNITUDE(s.B), h = MAGNITUDE(s.H);
    // The parabolic segment's area 4 r b / 3, along h.
    *vol = h * (s.r * (b * 4.0 / 3.0));
}

void rt_rpc_surf_area(fastf_t *area, const struct rt_db_internal *ip) {
    const cyl::Shape s = cyl::rpc_shape(ip);
    // b and r are both divisors in the arc length, so neither may be zero. For b = 1 and r = 2 the
    // arc is about 2.83 + 1.76 = 4.59, a little over the chord of 4.
    const double b = MAGNITUDE(s.B), h = MAGNITUDE(s.H), r = s.r;
    // Two end faces, the rectangular face and the parabola's arc length along h.
    const double arc = sqrt(4.0 * b * b + r * r) + asinh(2.0 * b / r) * r * r / (2.0 * b);
    *area = 2.0 * (r * b * 4.0 / 3.0) + 2.0 * r * h + h * arc;
}

void rt_rpc_centroid(point_t *cent, const struct rt_db_internal *ip) {
    const cyl::Shape s = cyl::rpc_shape(ip);
    // V lies on the chord, and a parabolic segment's centre of area is two fifths of its depth
    // from the chord: 4 for |B| = 10.
    VJOIN2(*cent, s.V, 0.4, s.B, 0.5, s.H);
}

int rt_rpc_labels(struct rt_point_labels *labels, int n, const mat_t mat,
                  const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    // The four labels are V, B, H and r; a smaller array gets none rather than some of them.
    if (!labels || n < 4 || !ip) return 0;
    return cyl::labels(labels, mat, cyl::rpc_shape(ip));
}

const char *rt_rpc_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                            const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    if (!pt || !ip) return nullptr;
    return epa::vertex_keypoint(pt, keystr, mat, cyl::rpc_shape(ip).V);
}

// A factor of practically zero returns 0 and leaves *oip unset, so callers must not rely on the
// return value alone. With |H| = 4 and factor 0.5, V moves back 0.5 and |H| becomes 5.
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
    // V is a position and takes the translation, while H and B are directions. r stays as it is
    // because a reflection keeps lengths and the solid is symmetric across its width.
    mirror::point(m, xip->V);
    mirror::vector(m, xip->H);
    mirror::vector(m, xip->B);
    return 0;
}

}  // extern "C"

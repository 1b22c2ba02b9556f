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

// Binds the names V, H, B, r and c to the fields of the record and fills the solid's entry points,
// handing most of the work to the cyl engines. Storage calls pass kStorage and kMatZero to
// templates instantiated for rt_rhc_internal. Geometric calls first turn the record into a
// cyl::Shape through rhc_shape, which checks the magic numbers. After rt_rhc_prep the ray calls
// get no record, only the soltab, so prep has to run before them and rt_rhc_free comes last.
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

// The writers' check; they refuse silently (the magnitudes of r and c count).
bool writable(const Rec *xip) {
    const double mag_b = MAGNITUDE(xip->B), mag_h = MAGNITUDE(xip->H);
    // The comparisons are written positively and then negated so that a NaN is refused too. They
    // also keep zero lengths out of the division below.
    if (!(mag_h >= 1.0e-8 && mag_b >= 1.0e-8 && fabs(xip->r) >= 1.0e-8 &&
          fabs(xip->c) >= 1.0e-8)) {
        return false;
    }
    // This is the cosine of the angle between B and H, so the two may miss a right angle by about
    // 0.057 degrees. With B = (0,1,0), H = (0,0.005,10) gives 0.0005 and passes, while (0,0.02,10)
    // gives 0.002 and fails. cyl::valid sets the same limit before drawing and tessellation.
    return fabs(VDOT(xip->B, xip->H) / (mag_b * mag_h)) < 0.001;
}

const cyl::Storage<Rec> kStorage = {"rhc", 27, "rt_rhc_import4: r or c are zero\n",
                                    "rt_rhc_import5: r or c are zero\n", writable, true};
// Handed to both importers as well as to rt_rhc_mat, since an import also takes a matrix.
constexpr const char *kMatZero = "rt_rhc_mat: r or c are zero\n";

}  // namespace

extern "C" {

int rt_rhc_import4(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    // The flag is the only difference from rt_rhc_import5: false stands for the v4 record, true
    // for the v5 body. The exporters use it the same way.
    return cyl::import<Rec>(ip, ep, mat, dbip, false, kStorage, kMatZero);
}

int rt_rhc_export4(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    return cyl::export_rec<Rec>(ep, ip, local2mm, dbip, false, kStorage);
}

int rt_rhc_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    return cyl::import<Rec>(ip, ep, mat, dbip, true, kStorage, kMatZero);
}

int rt_rhc_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    return cyl::export_rec<Rec>(ep, ip, local2mm, dbip, true, kStorage);
}

int rt_rhc_mat(struct rt_db_internal *op, const mat_t mat, const struct rt_db_internal *ip) {
    return cyl::apply_mat<Rec>(op, mat, ip, kMatZero);
}

void rt_rhc_make(const struct rt_functab *ftp, struct rt_db_internal *intern, double diameter) {
    (void)diameter;
    // The diameter is not passed on, so the default record does not depend on it.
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
    // The shape is handed over only here; shot, norm, curve and uv must find what they need
    // through stp.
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
    // Returns -2 for a shape that cyl::valid rejects, before anything is added to vhead.
    return cyl::plot(vhead, cyl::rhc_shape(ip), ttol);
}

int rt_rhc_adaptive_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                         const struct zn_tol *tol, const struct zview *view, fastf_t s_size) {
    // The record goes along with the shape because the engine calls the bounding box slot of its
    // function table to decide how many rails to draw.
    return cyl::adaptive_plot(vhead, ip, cyl::rhc_shape(ip), tol, view, s_size);
}

int rt_rhc_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct zg_tess_tol *ttol, const struct zn_tol *tol) {
    // Gives -2 for an invalid shape and -1 when the conic thins to fewer than two points or a face
    // gets no plane equation; *r is set only after the first two of these checks.
    return cyl::tess(r, m, cyl::rhc_shape(ip), ttol, tol);
}

int rt_rhc_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct zn_tol *tol) {
    (void)tol;
    // The box encloses the block spanned by B, H and r to either side, not the curve itself. With
    // V at the origin, B = (0,2,0), H = (0,0,10) and r = 3 it runs from (-3,0,0) to (3,2,10).
    cyl::bbox(cyl::rhc_shape(ip), min, max);
    return 0;
}

void rt_rhc_volume(fastf_t *vol, const struct rt_db_internal *ip) {
    // The null test has to precede rhc_shape, which reads through ip.
    if (!vol || !ip) return;
    const cyl::Shape s = cyl::rhc_shape(ip);
    *vol = MAGNITUDE(s.H) * cyl::rhc_face_area(s.r, MAGNITUDE(s.B), s.c);
}

void rt_rhc_surf_area(fastf_t *area, const struct rt_db_internal *ip) {
    if (!area || !ip) return;
    const cyl::Shape s = cyl::rhc_shape(ip);
    const double b = MAGNITUDE(s.B), h = MAGNITUDE(s.H), r = s.r, c = s.c;
    // The semi-axis a makes the hyperbola pass through the chord's ends: r = 4, b = 1 and c = 1.5
    // give a = 3, and at y = 4 the curve lies 1.5 * 5/3 = 2.5 = b + c from the asymptotes'
    // crossing.
    const double a = cyl::semi_axis(r, b, c);
    // The hyperbola's arc length by the composite Simpson rule.
    constexpr int kIntervals = 1000000;
    const double k = 2.0 * r / kIntervals;
    const double c2 = c * c, a2 = a * a, a4 = a2 * a2;
    // The integrand is sqrt(1 + z'^2) for z = c sqrt(1 + y^2 / a^2).
    auto f = [&](double y) { return sqrt(1.0 + c2 * y * y / (a2 * y * y + a4)); };
    double odd = 0.0, even = 0.0;
    // Odd points weigh 4 and inner even points 2, which requires kIntervals to be even.
    for (int i = 1; i < kIntervals; i += 2) odd += f(-r + i * k);
    for (int i = 2; i < kIntervals; i += 2) even += f(-r + i * k);
    // The integrand is even in y, so twice f(r) covers both ends. The area then adds the two end
    // faces and the flat 2r by h rectangle to the curved side.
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
    // The depth is measured from the chord at V towards the apex, hence along the unit vector of
    // B; half of H reaches the middle of the length.
    VJOIN2(*cent, s.V, 0.5, s.H, cyl::rhc_centroid_depth(s.r, b, s.c), bu);
}

int rt_rhc_labels(struct rt_point_labels *labels, int n, const mat_t mat,
                  const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    // cyl::labels writes five entries for this solid (V, B, H, r, c) without knowing n, so a
    // shorter array gets none.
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
    // V takes the translation, H and B only the reflection; r and c are lengths and stay. For the
    // plane x = 5, a vertex at x = 2 goes to 8 and an H of (1,0,0) becomes (-1,0,0).
    mirror::point(m, xip->V);
    mirror::vector(m, xip->H);
    mirror::vector(m, xip->B);
    return 0;
}

}  // extern "C"

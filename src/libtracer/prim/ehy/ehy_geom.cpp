// Elliptical hyperboloid measures and editing aids: volume, area, centroid, labels, key point
// and the enlarged copy.

#include <math.h>
#include <string.h>
#include <tracer/crofton.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/ehy.h>
#include <zn/defines.h>
#include <zn/vmath.h>
#include <zu/malloc.h>

#include "../epa/epa_private.h"

namespace {

// Radii that differ by less than this make a circular plate.
constexpr double kCircular = 1.0e-8;

// Budget of the sampled area estimate of an elliptical plate: one batch of rays.
constexpr rt_crofton_params kAreaSampling = {50000, 0.0, 0.0};

const rt_ehy_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *xip = static_cast<const rt_ehy_internal *>(ip->idb_ptr);
    RT_EHY_CK_MAGIC(xip);
    return xip;
}

// Lateral area of the hyperboloid of revolution of plate radius r, height h and cone distance c.
double circular_lateral_area(double r, double h, double c) {
    const double m = h * (2.0 * c + h);
    const double rho = sqrt(r * r + m);
    const double hp = c + h;
    const double q = sqrt(hp * hp * (r * r + m) - c * c * m);
    const double t = log(rho * hp + q);
    const double u = sqrt(r * r * c * c);
    const double v = log(rho * c + u);
    const double kappa = c * c * m / (2.0 * rho);
    return (2.0 * M_PI * r / m) * ((hp / 2.0 * q - t * kappa) - (c / 2.0 * u - v * kappa));
}

// The same solid described as the writers want it: A made exactly perpendicular to H and unit,
// and the longer plate axis first (A turned onto B when r_2 > r_1).
rt_ehy_internal writable_copy(const rt_ehy_internal *xip) {
    rt_ehy_internal copy = *xip;
    vect_t hu, a;
    VMOVE(hu, xip->H);
    VUNITIZE(hu);
    VJOIN1(a, xip->A, -VDOT(xip->A, hu), hu);
    VSCALE(a, a, 1.0 / MAGNITUDE(a));  // exactly, not within the unitise tolerance
    VMOVE(copy.A, a);
    if (copy.r_2 > copy.r_1) {
        VCROSS(copy.A, a, hu);
        copy.r_1 = xip->r_2;
        copy.r_2 = xip->r_1;
    }
    return copy;
}

}  // namespace

extern "C" {

void rt_ehy_volume(fastf_t *vol, const struct rt_db_internal *ip) {
    if (!vol || !ip) return;
    const rt_ehy_internal *xip = record_of(ip);
    const double h = MAGNITUDE(xip->H);
    const double c = xip->c;
    *vol = M_PI * xip->r_1 * xip->r_2 * h * (h + 3.0 * c) / (3.0 * (h + 2.0 * c));
}

void rt_ehy_surf_area(fastf_t *area, const struct rt_db_internal *ip) {
    if (!area || !ip) return;
    const rt_ehy_internal *xip = record_of(ip);
    const double h = MAGNITUDE(xip->H);
    if (fabs(xip->r_1 - xip->r_2) >= kCircular) {
        // No closed form for an elliptical plate: estimate the whole surface by sampling a
        // copy that the writers accept, so that every solid that traces gets an estimate.
        rt_ehy_internal copy = writable_copy(xip);
        rt_db_internal tmp;
        RT_DB_INTERNAL_INIT(&tmp);
        tmp.idb_major_type = DB5_MAJORTYPE_ZARVIK;
        tmp.idb_type = ID_EHY;
        tmp.idb_functab = &OBJ[ID_EHY];
        tmp.idb_ptr = &copy;
        rt_crofton_sample(area, nullptr, &tmp, &kAreaSampling);
        return;
    }
    const double plate = M_PI * xip->r_1 * xip->r_2;
    *area = circular_lateral_area(xip->r_1, h, xip->c) + plate;
}

void rt_ehy_centroid(point_t *cent, const struct rt_db_internal *ip) {
    if (!cent || !ip) return;
    const rt_ehy_internal *xip = record_of(ip);
    const double h = MAGNITUDE(xip->H);
    const double c = xip->c;
    const double d = h * (h + 4.0 * c) / (4.0 * (h + 3.0 * c));
    vect_t hu;
    VMOVE(hu, xip->H);
    VUNITIZE(hu);
    VJOIN1(*cent, xip->V, d, hu);
}

int rt_ehy_labels(struct rt_point_labels *labels, int n, const mat_t mat,
                  const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    if (!labels || !ip || n < 5) return 0;
    const rt_ehy_internal *xip = record_of(ip);
    epa::set_shape_labels(labels, mat, xip->V, xip->H, xip->A, xip->r_1, xip->r_2);
    vect_t hu;
    VMOVE(hu, xip->H);
    VUNITIZE(hu);
    point_t p;
    VJOIN1(p, xip->V, MAGNITUDE(xip->H) + xip->c, hu);
    epa::set_label(&labels[4], "c", mat, p);
    return 5;
}

const char *rt_ehy_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                            const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    if (!pt || !ip) return nullptr;
    const rt_ehy_internal *xip = record_of(ip);
    return epa::vertex_keypoint(pt, keystr, mat, xip->V);
}

int rt_ehy_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip, int planar_only,
                   fastf_t factor) {
    if (fabs(factor) < SMALL_FASTF) return 0;
    if (!oip || !ip) return 1;
    const rt_ehy_internal *xip = record_of(ip);

    auto *nxp =
        static_cast<rt_ehy_internal *>(zu_malloc(sizeof(rt_ehy_internal), "rt_ehy_internal"));
    *nxp = *xip;
    // The plate moves back and the apex forward by the factor.
    vect_t hu;
    VMOVE(hu, xip->H);
    VUNITIZE(hu);
    VJOIN1(nxp->V, xip->V, -factor, hu);
    VJOIN1(nxp->H, xip->H, 2.0 * factor, hu);
    if (!planar_only) {
        nxp->r_1 += factor;
        nxp->r_2 += factor;
        nxp->c += factor;
    }
    *oip = epa::new_internal(ID_EHY, nxp);
    return 0;
}

}  // extern "C"

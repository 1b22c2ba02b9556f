// Superellipsoid volume (closed form through the gamma function) and surface area (patch sums of
// the parametric surface at an angular step halved until two sums agree).

#include <math.h>
#include <tracer/internal.h>
#include <tracer/prim/superell.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <utility>
#include <vector>

#include "superell_private.h"

namespace {

// Two sums closer than this (mm^2) have settled; |n| and |e| both below it make the solid its box.
constexpr double kSettled = 5e-4;
constexpr int kFirstSteps = 1024;
// The finest step tried: pi / kLastSteps.
constexpr int kLastSteps = 4096;

// sign(x) |x|^p, with sign(0) = 0.
double signed_pow(double x, double p) {
    if (x == 0.0) return 0.0;
    return x > 0.0 ? pow(x, p) : -pow(-x, p);
}

// The latitude factors s(cos eta, n) and s(sin eta, n) of one column of surface points; every
// column shares them, so they are computed once per step.
struct Latitudes {
    std::vector<double> ce, se;
};

Latitudes latitudes_of(const rt_superell_internal *sip, double h, size_t rows) {
    Latitudes lat;
    for (double eta = -M_PI_2; eta < M_PI_2 && lat.ce.size() <= rows; eta += h) {
        lat.ce.push_back(signed_pow(cos(eta), sip->n));
        lat.se.push_back(signed_pow(sin(eta), sip->n));
    }
    return lat;
}

// The column of surface points at longitude omega.
void fill_column(point_t *col, const Latitudes &lat, const rt_superell_internal *sip,
                 const vect_t abc, double omega) {
    const double cw = abc[X] * signed_pow(cos(omega), sip->e);
    const double sw = abc[Y] * signed_pow(sin(omega), sip->e);
    for (size_t i = 0; i < lat.ce.size(); i++)
        VSET(col[i], cw * lat.ce[i], sw * lat.ce[i], abc[Z] * lat.se[i]);
}

}  // namespace

extern "C" {

void rt_superell_volume(fastf_t *vol, const struct rt_db_internal *ip) {
    if (!vol || !ip) return;
    const rt_superell_internal *sip = superell::record_of(ip);
    const double a = MAGNITUDE(sip->A), b = MAGNITUDE(sip->B), c = MAGNITUDE(sip->C);
    const double n = sip->n, e = sip->e;
    *vol = 2.0 * a * b * c * n * e * tgamma(n / 2.0 + 1.0) * tgamma(n) /
           tgamma(3.0 * n / 2.0 + 1.0) * tgamma(e / 2.0) * tgamma(e / 2.0) / tgamma(e);
}

fastf_t superell_surf_area_general(const struct rt_superell_internal *sip, const vect_t abc,
                                   fastf_t h) {
    RT_SUPERELL_CK_MAGIC(sip);
    if (!(h > 0.0) || !isfinite(h)) return 0.0;  // no step, no patches
    const size_t rows = (size_t)(M_PI / h + 1.0);
    auto *prev =
        static_cast<point_t *>(zu_calloc(rows + 1, sizeof(point_t), "superell_surf_area_general"));
    auto *cur =
        static_cast<point_t *>(zu_calloc(rows + 1, sizeof(point_t), "superell_surf_area_general"));
    // Latitudes -pi/2, -pi/2 + h, ... below pi/2, never more than the columns hold.
    const Latitudes lat = latitudes_of(sip, h, rows);
    const size_t count = lat.ce.size();
    fill_column(prev, lat, sip, abc, -M_PI);
    double sum = 0.0;
    for (double omega = -M_PI + h, last = -M_PI; last < M_PI; last = omega, omega += h) {
        fill_column(cur, lat, sip, abc, omega);
        double eta = -M_PI_2;
        for (size_t k = 0; k + 1 < count && eta < M_PI_2 - h; k++, eta += h)
            sum += zg_dist_pnt3_pnt3(prev[k], prev[k + 1]) * zg_dist_pnt3_pnt3(prev[k], cur[k]);
        std::swap(prev, cur);
    }
    zu_free(prev, "superell_surf_area_general");
    zu_free(cur, "superell_surf_area_general");
    return sum;
}

void rt_superell_surf_area(fastf_t *area, const struct rt_db_internal *ip) {
    const rt_superell_internal *sip = superell::record_of(ip);
    if (!area) return;
    vect_t abc;
    VSET(abc, MAGNITUDE(sip->A), MAGNITUDE(sip->B), MAGNITUDE(sip->C));
    if (fabs(sip->n) < kSettled && fabs(sip->e) < kSettled) {
        *area = 8.0 * (abc[X] * abc[Y] + abc[Y] * abc[Z] + abc[Z] * abc[X]);
        return;
    }
    double s = superell_surf_area_general(sip, abc, M_PI / kFirstSteps);
    if (fabs(s) < kSettled) {
        *area = s;
        return;
    }
    int k = kFirstSteps;
    for (;;) {
        k *= 2;
        const double next = superell_surf_area_general(sip, abc, M_PI / k);
        if (fabs(next - s) < kSettled) {
            *area = next;
            return;
        }
        s = next;
        // Sums of large solids may never agree to the absolute amount: the finest step's sum
        // is the answer.
        if (k >= kLastSteps) {
            zu_log("rt_superell_surf_area: no convergence at step pi/%d\n", k);
            *area = s;
            return;
        }
    }
}

}  // extern "C"

// Right parabolic and hyperbolic cylinders: the shared view of their records, validity, bounding
// box, labels and the closed forms of the hyperbolic end face.

#include <math.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <zn/vmath.h>

#include "../epa/epa_private.h"
#include "cyl_private.h"

namespace cyl {

Shape rpc_shape(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *xip = static_cast<const rt_rpc_internal *>(ip->idb_ptr);
    RT_RPC_CK_MAGIC(xip);
    return {"rpc", ID_RPC, false, xip->V, xip->H, xip->B, xip->r, 0.0};
}

Shape rhc_shape(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *xip = static_cast<const rt_rhc_internal *>(ip->idb_ptr);
    RT_RHC_CK_MAGIC(xip);
    return {"rhc", ID_RHC, true, xip->V, xip->H, xip->B, xip->r, xip->c};
}

bool valid(const Shape &s) {
    // Values that are no finite numbers would make the drawing loops run without end.
    for (int i = 0; i < 3; i++) {
        if (!isfinite(s.V[i]) || !isfinite(s.H[i]) || !isfinite(s.B[i])) return false;
    }
    if (!isfinite(s.r) || !isfinite(s.c)) return false;
    const double mag_h = MAGNITUDE(s.H), mag_b = MAGNITUDE(s.B);
    if (!isfinite(mag_h) || !isfinite(mag_b)) return false;
    // Written so that values that are no numbers fail.
    if (!(mag_h >= 1.0e-8 && mag_b >= 1.0e-8 && fabs(s.r) >= 1.0e-8)) return false;
    if (s.hyper && !(fabs(s.c) >= 1.0e-8)) return false;
    return fabs(VDOT(s.H, s.B) / (mag_h * mag_b)) < 0.001;
}

void bbox(const Shape &s, point_t *min, point_t *max) {
    vect_t w;
    VCROSS(w, s.H, s.B);
    VUNITIZE(w);
    VSCALE(w, w, s.r);
    VSETALL(*min, INFINITY);
    VSETALL(*max, -INFINITY);
    for (int along_b = 0; along_b < 2; along_b++) {
        for (int along_h = 0; along_h < 2; along_h++) {
            point_t base;
            VJOIN2(base, s.V, (double)along_b, s.B, (double)along_h, s.H);
            for (int side = -1; side <= 1; side += 2) {
                point_t p;
                VJOIN1(p, base, (double)side, w);
                VMINMAX(*min, *max, p);
            }
        }
    }
}

int labels(rt_point_labels *out, const mat_t mat, const Shape &s) {
    point_t p;
    epa::set_label(&out[0], "V", mat, s.V);
    VADD2(p, s.V, s.B);
    epa::set_label(&out[1], "B", mat, p);
    VADD2(p, s.V, s.H);
    epa::set_label(&out[2], "H", mat, p);
    vect_t u;
    VCROSS(u, s.B, s.H);
    VUNITIZE(u);
    VJOIN1(p, s.V, s.r, u);
    epa::set_label(&out[3], "r", mat, p);
    if (!s.hyper) return 4;
    vect_t bu;
    VMOVE(bu, s.B);
    VUNITIZE(bu);
    VJOIN1(p, s.V, MAGNITUDE(s.B) + s.c, bu);
    epa::set_label(&out[4], "c", mat, p);
    return 5;
}

double semi_axis(double r, double b, double c) { return c * r / sqrt(b * (2.0 * c + b)); }

double rhc_face_area(double r, double b, double c) {
    const double a = semi_axis(r, b, c);
    const double q = sqrt(r * r + a * a);
    // The rectangle from the chord to the asymptotes' crossing, less the region outside the
    // hyperbola.
    return 2.0 * r * (c + b) - (c / a) * ((a * a / 2.0) * (log(r + q) - log(q - r)) + r * q);
}

double rhc_centroid_depth(double r, double b, double c) {
    // The half-width at depth s below the chord is a sqrt((b + c - s)^2 / c^2 - 1). With
    // s = b - u^2 the integrands lose the square-root edge at the apex and Simpson's rule
    // converges quickly: mean depth = int s w(s) ds / int w(s) ds.
    const double a = semi_axis(r, b, c);
    auto width = [&](double s) {
        const double t = (b + c - s) / c;
        const double q = t * t - 1.0;
        return q > 0.0 ? a * sqrt(q) : 0.0;
    };
    constexpr int kIntervals = 4096;
    const double top = sqrt(b);
    const double step = top / kIntervals;
    double area = 0.0, moment = 0.0;
    for (int i = 0; i <= kIntervals; i++) {
        const double u = i * step;
        const double s = b - u * u;
        const double weight = (i == 0 || i == kIntervals) ? 1.0 : (i % 2 ? 4.0 : 2.0);
        const double dA = weight * width(s) * 2.0 * u;
        area += dA;
        moment += dA * s;
    }
    return area > 0.0 ? moment / area : 0.0;
}

}  // namespace cyl

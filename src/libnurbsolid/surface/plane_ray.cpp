// A ray as two planes, the plane residual of a surface point and one Newton step on it.
#include <nurbsolid/surface_services.h>
#include <zu/log.h>

#include <cmath>

namespace {

// Serves two tests: how far a squared length may be from 1 before normalise rescales, and the
// determinant below which brep_newton_iterate takes no step.
constexpr double kUnitTol = 1.1920928955078125e-07;
constexpr double kTinyLength = 2.220446049250313e-16;

void cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void normalise(double v[3]) {
    const double len2 = dot(v, v);
    if (std::fabs(len2 - 1.0) < kUnitTol) return;
    const double len = std::sqrt(len2);
    if (len < kTinyLength) {
        v[0] = v[1] = v[2] = 0.0;
        return;
    }
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
}

}  // namespace

int brep_get_plane_ray(const ON_3dPoint &origin, const ON_3dVector &direction, brep_plane_ray &pr) {
    const double d[3] = {direction.x, direction.y, direction.z};
    const double o[3] = {origin.x, origin.y, origin.z};
    const double ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
    const double xcap = std::min(ax, 1e73);
    int smallest;
    if (az < ay && az < xcap)
        smallest = 2;
    else if (ay < xcap)
        smallest = 1;
    else if (ax < 1e73)
        smallest = 0;
    else {
        zu_log("brep_get_plane_ray: error finding smallest component\n");
        return -1;
    }
    double c[3] = {d[0], d[1], d[2]};
    // Adding 1 along the smallest component keeps c from being parallel to a nonzero d, so the
    // cross product has a direction. For d = (0, 0, 1) the tie picks axis 0, c is (1, 0, 1),
    // normalA is (0, -1, 0) and normalB is (-1, 0, 0).
    c[smallest] += 1.0;
    cross(c, d, pr.normalA);
    normalise(pr.normalA);
    cross(pr.normalA, d, pr.normalB);
    normalise(pr.normalB);
    // Each plane is the set of X with normal . X = offset; brep_r subtracts the offset and depends
    // on this sign.
    pr.offsetA = dot(pr.normalA, o);
    pr.offsetB = dot(pr.normalB, o);
    return 0;
}

// Both residuals vanish where the surface point lies on the ray's line. The outputs are written
// only after the evaluation succeeds.
bool brep_r(const ON_Surface *surf, const brep_plane_ray &pr, const double uv[2], ON_3dPoint &pt, ON_3dVector &su,
            ON_3dVector &sv, double R[2]) {
    ON_3dPoint p;
    ON_3dVector du, dv;
    if (!surf->Ev1Der(uv[0], uv[1], p, du, dv)) return false;
    pt = p;
    su = du;
    sv = dv;
    const double P[3] = {p.x, p.y, p.z};
    R[0] = dot(pr.normalA, P) - pr.offsetA;
    R[1] = dot(pr.normalB, P) - pr.offsetB;
    return true;
}

// Solves J delta = R by Cramer's rule and returns uv - delta, without clamping to the surface
// domain. With J = diag(2, 4) and R = (1, 2), det is 8 and both parameters drop by 0.5.
void brep_newton_iterate(const brep_plane_ray &pr, const double R[2], const ON_3dVector &su, const ON_3dVector &sv,
                         const double uv[2], double out_uv[2]) {
    const double a[3] = {su.x, su.y, su.z}, b[3] = {sv.x, sv.y, sv.z};
    const double j11 = dot(pr.normalA, a), j12 = dot(pr.normalA, b);
    const double j21 = dot(pr.normalB, a), j22 = dot(pr.normalB, b);
    const double det = j11 * j22 - j12 * j21;
    // A nearly singular J has no usable inverse, so uv comes back unchanged.
    if (std::fabs(det) < kUnitTol) {
        out_uv[0] = uv[0];
        out_uv[1] = uv[1];
        return;
    }
    out_uv[0] = uv[0] - (j22 * R[0] - j12 * R[1]) / det;
    out_uv[1] = uv[1] - (j11 * R[1] - j21 * R[0]) / det;
}

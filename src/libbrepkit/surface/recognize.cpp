// Analytic shapes and surfaces: the sphere's NURBS form, cone measures, and the sphere, cylinder,
// cone and torus recognisers. A recogniser samples points and normals over the surface's spans,
// fits the shape by least squares and accepts it when every sample lies within the tolerance.
#include <brepkit/nurbs_surface.h>
#include <brepkit/shapes.h>
#include <brepkit/surface.h>

#include "surface/surface_math.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Builds the exact rational quadratic form of a sphere, measures cones, and decides whether an
// arbitrary surface is a sphere, cylinder, cone or torus. The recognisers share one path:
// take_samples collects points, normals and curvatures, a fit proposes a shape, and a final pass
// measures the samples against it. Normals or curvatures only help to find the candidate; the
// points decide. Each output pointer may be null and is written only after acceptance. Singular
// samples have no normal, so they are left out of the normal-based fits but still take part in the
// final check.
int ON_Sphere::GetNurbForm(ON_NurbsSurface &s) const {
    // Nine control points go around the axis and five from pole to pole, both at order 3, which
    // calls for 10 and 6 knots.
    if (!IsValid() || !s.Create(3, true, 3, 3, 9, 5)) return 0;
    static const double u_knots[10] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
    // Scaling by π/2 gives u the range 0 to 2π and v the range −π/2 to π/2, one quarter circle per
    // span. The parameter equals the angle at the knots but not throughout a span.
    for (int i = 0; i < 10; ++i) s.m_knot[0][i] = u_knots[i] * ON_HALFPI;
    static const double v_knots[6] = {-1, -1, 0, 0, 1, 1};
    for (int j = 0; j < 6; ++j) s.m_knot[1][j] = v_knots[j] * ON_HALFPI;
    // The circle's square and the half circle's corners, each odd point with weight √½.
    static const double cx[9] = {1, 1, 0, -1, -1, -1, 0, 1, 1}, cy[9] = {0, 1, 1, 1, 0, -1, -1, -1, 0};
    // Distance from the axis and height of the half circle's control points: south pole, corner,
    // equator, corner, north pole. At both poles rho is 0, so a whole row of nine points falls
    // together there.
    static const double rho[5] = {0, 1, 1, 1, 0}, z[5] = {-1, -1, 0, 1, 1};
    const double h = std::sqrt(0.5);
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 5; ++j) {
            // The weights of the two arcs multiply: a point that is a corner in both directions
            // gets 0.5, a corner in one gets √½, and the others get 1.
            const double w = (i % 2 ? h : 1.0) * (j % 2 ? h : 1.0);
            const ON_3dPoint p = plane.origin + plane.xaxis * (radius * rho[j] * cx[i]) +
                                 plane.yaxis * (radius * rho[j] * cy[i]) + plane.zaxis * (radius * z[j]);
            // The control point is passed in homogeneous form, so its coordinates must already be
            // multiplied by the weight.
            s.SetCV(i, j, ON_4dPoint(p.x * w, p.y * w, p.z * w, w));
        }
    return 2;
}

// The cone's plane has its origin at the apex, so the base lies at height along the z axis, on the
// opposite side when height is negative.
ON_3dPoint ON_Cone::BasePoint() const { return plane.origin + plane.zaxis * height; }

double ON_Cone::AngleInRadians() const {
    // Radius is tested first, so a cone with both measures zero reports 0. The next test keeps a
    // zero height out of the division; equal radius and height give π/4.
    if (radius == 0.0) return 0.0;
    if (height == 0.0) return ON_HALFPI;
    return std::atan(std::fabs(radius / height));
}

namespace {

// One evaluated surface point. The normal and the curvatures mean something only when has_normal
// is set, and then k[0] is not greater than k[1].
struct Sample {
    ON_3dPoint p;
    ON_3dVector n;
    bool has_normal = false;
    double k[2] = {0.0, 0.0}; // principal curvatures along the normal
};

// Parameters at which to sample one direction; an empty result means the surface gave no spans.
// Interior values come first and the two domain ends last, so the first sample taken lies inside
// the surface, away from poles on its edges.
std::vector<double> spread(const ON_Surface &s, int dir) {
    std::vector<double> out;
    const int n = s.SpanCount(dir);
    if (n < 1) return out;
    std::vector<double> sv(static_cast<size_t>(n) + 1);
    if (!s.GetSpanVector(dir, sv.data())) return out;
    // Up to 32 spans get four values each, at 0.125, 0.375, 0.625 and 0.875 of the span; beyond
    // that only the middle is used. From 256 spans on, some are skipped: 300 spans give step 2 and
    // 150 interior values.
    const int per = n > 32 ? 1 : 4;
    const int step = n > 128 ? n / 128 : 1;
    for (int i = 0; i < n; i += step)
        for (int k = 0; k < per; ++k)
            out.push_back(sv[static_cast<size_t>(i)] +
                          (sv[static_cast<size_t>(i) + 1] - sv[static_cast<size_t>(i)]) * (k + 0.5) / per);
    out.push_back(sv[0]);
    out.push_back(sv[static_cast<size_t>(n)]);
    return out;
}

// Points over the surface (span interiors and the domain's edges) with normals and principal
// curvatures where the surface is regular.
bool take_samples(const ON_Surface &s, std::vector<Sample> &out) {
    const std::vector<double> us = spread(s, 0), vs = spread(s, 1);
    if (us.empty() || vs.empty()) return false;
    for (double u : us)
        for (double v : vs) {
            // Six triples in the order S, Su, Sv, Suu, Suv, Svv.
            double d[18];
            if (!s.Evaluate(u, v, 2, 3, d)) return false;
            Sample x;
            x.p = ON_3dPoint(d[0], d[1], d[2]);
            const ON_3dVector su(d[3], d[4], d[5]), sv(d[6], d[7], d[8]);
            ON_3dVector n = ON_CrossProduct(su, sv);
            const double scale = su.Length() * sv.Length();
            // The threshold is relative to the derivative lengths, so it limits the angle between
            // them whatever the surface's size. At a pole one derivative is zero, both sides are
            // zero and the strict comparison fails, which leaves the sample without a normal.
            if (n.Length() > 1e-8 * scale && n.Unitize()) {
                x.n = n;
                x.has_normal = true;
                // First and second fundamental forms, from which the Gaussian curvature K and mean
                // curvature H follow. The determinant is the squared length of Su × Sv, so it is
                // positive once the test above has passed.
                const double E = su * su, F = su * sv, G = sv * sv;
                const double L = ON_3dVector(d[9], d[10], d[11]) * n, M = ON_3dVector(d[12], d[13], d[14]) * n,
                             N = ON_3dVector(d[15], d[16], d[17]) * n;
                const double det = E * G - F * F;
                const double K = (L * N - M * M) / det, H = (E * N - 2 * F * M + G * L) / (2 * det);
                // Where both curvatures agree, as on a sphere, H² − K is zero and rounding can
                // push it below; the clamp keeps the root from becoming NaN.
                const double root = std::sqrt(std::max(0.0, H * H - K));
                x.k[0] = H - root;
                x.k[1] = H + root;
            }
            out.push_back(x);
        }
    return true;
}

// A zero, negative or NaN tolerance falls back to ON_ZERO_TOLERANCE.
double tolerance_of(double tolerance) { return tolerance > 0.0 ? tolerance : ON_ZERO_TOLERANCE; }

// Least-squares circle through 2D points: x² + y² + D·x + E·y + F = 0, in coordinates relative to
// their centroid and scaled to their size.
bool fit_circle(const std::vector<double> &x, const std::vector<double> &y, double &cx, double &cy, double &r) {
    const size_t n = x.size();
    if (n < 3) return false;
    double mx = 0, my = 0;
    for (size_t i = 0; i < n; ++i) { mx += x[i]; my += y[i]; }
    mx /= n; my /= n;
    double s = 0;
    // Largest coordinate offset from the centroid. If it is zero the points coincide and there is
    // nothing to fit.
    for (size_t i = 0; i < n; ++i) s = std::max({s, std::fabs(x[i] - mx), std::fabs(y[i] - my)});
    if (!(s > 0)) return false;
    double a[9] = {0}, b[3] = {0};
    for (size_t i = 0; i < n; ++i) {
        // Adds this point's row to the 3×3 normal equations for D, E and F, so memory does not
        // grow with the number of points.
        const double px = (x[i] - mx) / s, py = (y[i] - my) / s, row[3] = {px, py, 1.0}, rhs = -(px * px + py * py);
        for (int p = 0; p < 3; ++p) {
            for (int q = 0; q < 3; ++q) a[p * 3 + q] += row[p] * row[q];
            b[p] += row[p] * rhs;
        }
    }
    // Collinear points make the system singular and have no circle. On success b holds the
    // solution D, E, F.
    if (!bk_solve_dense(3, a, b, 1e-13)) return false;
    // Completing the square gives centre (−D/2, −E/2) and r² = centre² − F. For (7,5), (3,5),
    // (5,7), (5,3) the scale is 2, the scaled solution is D = E = 0, F = −1, and the result is
    // centre (5, 5), radius 2.
    const double ux = -0.5 * b[0], uy = -0.5 * b[1], rr = ux * ux + uy * uy - b[2];
    if (!(rr > 0)) return false;
    cx = mx + ux * s;
    cy = my + uy * s;
    r = std::sqrt(rr) * s;
    return true;
}

// A unit vector perpendicular to a.
ON_3dVector perpendicular(const ON_3dVector &a) {
    // Crossing with an axis nearly parallel to a would give a tiny, inaccurate vector, so Y
    // replaces X once |a.x| reaches 0.9.
    ON_3dVector x = std::fabs(a.x) < 0.9 ? ON_CrossProduct(a, ON_3dVector::XAxis) : ON_CrossProduct(a, ON_3dVector::YAxis);
    x.Unitize();
    return x;
}

// Circle of points in 3D: their best plane (its normal the least-spread direction) and the
// circle fitted in it; false when the points are not spread in a plane.
bool fit_circle3d(const std::vector<ON_3dPoint> &pts, ON_3dPoint &centre, ON_3dVector &axis, double &r) {
    // The sign of the returned axis is arbitrary, as it comes from an eigenvector; IsCone
    // therefore orients it afterwards.
    if (pts.size() < 3) return false;
    ON_3dVector m(0, 0, 0);
    for (const auto &p : pts) m += ON_3dVector(p.x, p.y, p.z);
    m /= static_cast<double>(pts.size());
    double cov[9] = {0};
    for (const auto &p : pts) {
        const ON_3dVector d = ON_3dVector(p.x, p.y, p.z) - m;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) cov[i * 3 + j] += d[i] * d[j];
    }
    double val[3], vec[9];
    bk_symmetric_eigen3(cov, val, vec);
    // The eigenvalues are used in ascending order. A zero middle one means the points are
    // collinear or coincide. The smallest is a squared spread, so the ratio 1e-12 allows an
    // out-of-plane spread of about 1e-6 of the widest, whatever tolerance the recogniser was
    // given.
    if (!(val[1] > 0) || val[0] > 1e-12 * val[2] + 1e-300) return false;
    // The eigenvectors are stored as columns, so the first one sits at entries 0, 3 and 6.
    axis = ON_3dVector(vec[0], vec[3], vec[6]);
    if (!axis.Unitize()) return false;
    const ON_3dVector e1 = perpendicular(axis), e2 = ON_CrossProduct(axis, e1);
    std::vector<double> x, y;
    for (const auto &p : pts) {
        const ON_3dVector d = ON_3dVector(p.x, p.y, p.z) - m;
        x.push_back(d * e1);
        y.push_back(d * e2);
    }
    double cx, cy;
    if (!fit_circle(x, y, cx, cy, r)) return false;
    centre = ON_3dPoint(m.x, m.y, m.z) + e1 * cx + e2 * cy;
    return true;
}

} // namespace

bool ON_Surface::IsSphere(ON_Sphere *sphere, double tolerance) const {
    std::vector<Sample> s;
    // Four unknowns need at least four points. Normals are not used here, so samples at the poles
    // count fully.
    if (!take_samples(*this, s) || s.size() < 4) return false;
    const double tol = tolerance_of(tolerance);
    // x² + y² + z² + D·x + E·y + F·z + G = 0 in centred, scaled coordinates.
    ON_3dVector m(0, 0, 0);
    for (const auto &x : s) m += ON_3dVector(x.p.x, x.p.y, x.p.z);
    m /= static_cast<double>(s.size());
    double scale = 0;
    for (const auto &x : s) scale = std::max(scale, (ON_3dVector(x.p.x, x.p.y, x.p.z) - m).Length());
    if (!(scale > tol)) return false;
    double a[16] = {0}, b[4] = {0};
    for (const auto &x : s) {
        const ON_3dVector d = (ON_3dVector(x.p.x, x.p.y, x.p.z) - m) / scale;
        const double row[4] = {d.x, d.y, d.z, 1.0}, rhs = -(d * d);
        for (int p = 0; p < 4; ++p) {
            for (int q = 0; q < 4; ++q) a[p * 4 + q] += row[p] * row[q];
            b[p] += row[p] * rhs;
        }
    }
    // Fails for a flat surface, whose coplanar points make the four columns dependent.
    if (!bk_solve_dense(4, a, b, 1e-13)) return false;
    const ON_3dVector c(-0.5 * b[0], -0.5 * b[1], -0.5 * b[2]);
    const double rr = c * c - b[3];
    if (!(rr > 0)) return false;
    const ON_3dPoint centre = ON_3dPoint(m.x, m.y, m.z) + c * scale;
    const double r = std::sqrt(rr) * scale;
    for (const auto &x : s)
        if (std::fabs((x.p - centre).Length() - r) > tol) return false;
    if (sphere) {
        // Poles, when the surface has them, give the axis.
        ON_3dVector z = ON_3dVector::ZAxis;
        const ON_Interval du = Domain(0), dv = Domain(1);
        // Sides 0 and 2 are the ends of v, sides 1 and 3 the ends of u. The axis runs from the
        // pole at the lower parameter to the one at the upper; a patch without two opposite poles
        // keeps the world z axis.
        if (IsSingular(0) && IsSingular(2)) {
            z = PointAt(du.Mid(), dv[1]) - PointAt(du.Mid(), dv[0]);
        } else if (IsSingular(1) && IsSingular(3)) {
            z = PointAt(du[1], dv.Mid()) - PointAt(du[0], dv.Mid());
        }
        if (!z.Unitize()) z = ON_3dVector::ZAxis;
        sphere->plane = ON_Plane(centre, z);
        sphere->radius = r;
    }
    return true;
}

bool ON_Surface::IsCylinder(ON_Cylinder *cylinder, double tolerance) const {
    std::vector<Sample> s;
    if (!take_samples(*this, s)) return false;
    const double tol = tolerance_of(tolerance);
    // The axis is the direction every normal is perpendicular to.
    double m[9] = {0};
    int normals = 0;
    for (const auto &x : s) {
        if (!x.has_normal) continue;
        ++normals;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m[i * 3 + j] += x.n[i] * x.n[j];
    }
    if (normals < 3) return false;
    double val[3], vec[9];
    bk_symmetric_eigen3(m, val, vec);
    // The eigenvalues add up to the number of unit normals; a full cylinder gives about 0, one
    // half and one half of it. A large smallest value means no common perpendicular exists, and a
    // tiny middle one means the normals are parallel, as on a plane.
    if (val[0] > 1e-9 * normals || val[1] < 1e-6 * normals) return false;
    ON_3dVector a(vec[0], vec[3], vec[6]);
    if (!a.Unitize()) return false;
    const ON_3dVector e1 = perpendicular(a), e2 = ON_CrossProduct(a, e1);
    // Measuring from a point of the surface keeps the coordinates small when it lies far from the
    // world origin.
    const ON_3dPoint o = s.front().p;
    std::vector<double> x, y;
    for (const auto &q : s) {
        x.push_back((q.p - o) * e1);
        y.push_back((q.p - o) * e2);
    }
    double cx, cy, r;
    if (!fit_circle(x, y, cx, cy, r)) return false;
    const ON_3dPoint centre = o + e1 * cx + e2 * cy;
    double h0 = 0, h1 = 0;
    bool first = true;
    for (const auto &q : s) {
        const ON_3dVector d = q.p - centre;
        // Height along the axis, with zero at the level of the first sample; what is left of d is
        // the distance from the axis.
        const double h = d * a;
        if (std::fabs((d - a * h).Length() - r) > tol) return false;
        h0 = first ? h : std::min(h0, h);
        h1 = first ? h : std::max(h1, h);
        first = false;
    }
    if (cylinder) {
        // Since e2 = a × e1, the plane's normal is a, the direction in which both heights were
        // measured.
        cylinder->circle = ON_Circle(ON_Plane(centre, e1, e2), r);
        cylinder->height[0] = h0;
        cylinder->height[1] = h1;
    }
    return true;
}

bool ON_Surface::IsCone(ON_Cone *cone, double tolerance) const {
    std::vector<Sample> s;
    if (!take_samples(*this, s)) return false;
    const double tol = tolerance_of(tolerance);
    // Every tangent plane passes through the apex Q: n·(Q − p) = 0.
    double m[9] = {0}, b[3] = {0};
    int normals = 0;
    for (const auto &x : s) {
        if (!x.has_normal) continue;
        ++normals;
        // Normal equations for the apex: the sum of n·nᵀ times Q equals the sum of n(n·p).
        const double np = x.n * ON_3dVector(x.p.x, x.p.y, x.p.z);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) m[i * 3 + j] += x.n[i] * x.n[j];
            b[i] += x.n[i] * np;
        }
    }
    if (normals < 3) return false;
    double val[3], vec[9];
    bk_symmetric_eigen3(m, val, vec);
    if (!(val[0] > 1e-8 * val[2])) return false; // a plane or a cylinder: no apex
    if (!bk_solve_dense(3, m, b, 1e-14)) return false;
    const ON_3dPoint apex(b[0], b[1], b[2]);
    // The directions from the apex make one angle with the axis: they lie on a circle of the
    // unit sphere, whose plane's normal is the axis.
    std::vector<ON_3dPoint> dirs;
    ON_3dVector mean(0, 0, 0);
    for (const auto &x : s) {
        ON_3dVector d = x.p - apex;
        // A sample at the apex has no direction from it and must be skipped.
        if (d.Length() <= tol || !d.Unitize()) continue;
        dirs.push_back(ON_3dPoint(d.x, d.y, d.z));
        mean += d;
    }
    ON_3dPoint c;
    ON_3dVector a;
    double rr;
    // Only the axis is taken from this fit; the opening angle comes from the average cosine below.
    if (!fit_circle3d(dirs, c, a, rr)) return false;
    // Turns the axis from the apex towards the surface, so that heights come out positive.
    if (a * mean < 0) a = -a;
    double cos_angle = 0;
    for (const auto &d : dirs) cos_angle += ON_3dVector(d.x, d.y, d.z) * a;
    cos_angle /= static_cast<double>(dirs.size());
    if (!(cos_angle > 0 && cos_angle < 1)) return false;
    const double angle = std::acos(cos_angle), sa = std::sin(angle);
    double H = 0;
    for (const auto &x : s) {
        const ON_3dVector d = x.p - apex;
        const double h = d * a, rho = (d - a * h).Length();
        // A negative height would lie on the opposite half of the double cone. The second term is
        // the distance to the cone's side: at 45 degrees, h = 1 and rho = 1.1 give about 0.071.
        if (h < -tol || std::fabs(rho * cos_angle - h * sa) > tol) return false;
        H = std::max(H, h);
    }
    if (!(H > tol)) return false;
    if (cone) {
        // The cone is reported from its apex to the farthest sample, even if the surface covers
        // only a band of it. H = 2 at 45 degrees gives radius 2.
        cone->plane = ON_Plane(apex, a);
        cone->height = H;
        cone->radius = H * std::tan(angle);
    }
    return true;
}

bool ON_Surface::IsTorus(ON_Torus *torus, double tolerance) const {
    std::vector<Sample> s;
    if (!take_samples(*this, s)) return false;
    const double tol = tolerance_of(tolerance);
    const Sample *ref = nullptr;
    for (const auto &x : s)
        if (x.has_normal) {
            ref = &x;
            break;
        }
    if (!ref) return false;
    // One principal curvature is ±1/minor everywhere; the tube's centres p − minor·n (with the
    // sign of that curvature) lie on the major circle.
    for (int which = 0; which < 2; ++which) {
        const double k = ref->k[which];
        // A zero curvature has no radius and would divide by zero.
        if (!(std::fabs(k) > 0)) continue;
        const double minor = 1.0 / std::fabs(k), sign = k < 0 ? -1.0 : 1.0;
        std::vector<ON_3dPoint> centres;
        for (const auto &x : s)
            if (x.has_normal) centres.push_back(x.p + x.n * (sign * minor));
        ON_3dPoint centre;
        ON_3dVector axis;
        double major;
        // On a cylinder the centres are collinear and the fit fails; on a sphere they gather at
        // one point, leaving no major radius.
        if (!fit_circle3d(centres, centre, axis, major) || !(major > tol)) continue;
        bool ok = true;
        for (const auto &x : s) {
            const ON_3dVector d = x.p - centre;
            const double h = d * axis;
            const double rho = (d - axis * h).Length();
            // Distance from the tube's centre circle, compared with the minor radius. With radii 3
            // and 1, the top point has rho = 3 and h = 1, so hypot(0, 1) = 1 fits.
            if (std::fabs(std::hypot(rho - major, h) - minor) > tol) {
                ok = false;
                break;
            }
        }
        if (!ok) continue;
        if (torus) {
            torus->plane = ON_Plane(centre, axis);
            torus->major_radius = major;
            torus->minor_radius = minor;
        }
        return true;
    }
    return false;
}

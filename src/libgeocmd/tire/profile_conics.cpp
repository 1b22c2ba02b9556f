// Conics through points and slopes of the tire profile and their ellipses.

#include "tire_geometry.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Dense>

namespace {

// The crown rows: top at (0, top), radial semi-axis p2, through (±hw, top − p1).
void crown_rows(ConicSystem &sys, double hw, double p1, double p2, double top)
{
    double t = top - p1;
    // The second and fourth points mirror the edge and the top about the centre height top − p2.
    // With top 300, p1 10 and p2 50 the edge is at 290, its mirror at 210, the lowest point at 200
    // and the centre at 250. The point at −hw makes the conic symmetric in x.
    conic_point_row(sys, 0, hw, t);
    conic_point_row(sys, 1, hw, top - 2.0 * p2 + p1);
    conic_point_row(sys, 2, 0.0, top);
    conic_point_row(sys, 3, 0.0, top - 2.0 * p2);
    conic_point_row(sys, 4, -hw, t);
}

// Rows through (x0, y0) and (hw, ym) with slope m, mirrored about the radius between ym and ym2.
void side_rows(ConicSystem &sys, double x0, double y0, double hw, double ym, double ym2, double m)
{
    conic_point_row(sys, 0, x0, y0);
    conic_point_row(sys, 1, hw, ym);
    conic_point_row(sys, 2, hw, ym2);
    // Mirroring in height reverses the sign of dy/dx, hence −m at ym2.
    conic_slope_row(sys, 3, hw, ym, m);
    conic_slope_row(sys, 4, hw, ym2, -m);
}

} // namespace

BodyProfile tire_body_profile(const TireDimensions &d, const TreadSettings &tread, bool inner)
{
    double w = d.sidewall_width_mm;
    double p5 = d.outer_radius_mm - (tread.shape != 0 ? tread.depth_mm : 0.0);
    // Other functions read this array by index: 0 tread width, 1 crown height, 2 the crown's
    // radial semi-axis, 3 sidewall width, 4 radius of the widest point, 5 top radius, 6 hub width,
    // 7 rim radius. Keep the order in step with fit_body_conics.
    BodyProfile p = {d.tread_width_mm, d.crown_height_mm, d.sidewall_offset_mm, w,
                     d.sidewall_max_radius_mm, p5, d.hub_width_mm, d.rim_radius_mm};
    if (!inner)
        return p;
    double t = d.thickness_mm;
    // Widths lose the thickness on both sides, the top radius loses it once, and tread width and
    // crown height shrink in proportion. With w 200 and t 10, a tread width of 160 becomes 160 ·
    // 180 / 200 = 144.
    return {p[0] * (w - 2.0 * t) / w, p[1] * (p5 - t) / p5, p[2], w - 2.0 * t, p[4], p5 - t, p[6] - 2.0 * t, p[7]};
}

void conic_point_row(ConicSystem &sys, int i, double x, double y)
{
    // The conic is a·x² + b·x·y + c·y² + d·x + e·y + 1 = 0, so the fixed constant moves to the
    // right as −1. Point (2, 3) gives the row 4, 6, 9, 2, 3. A conic through the origin cannot be
    // expressed this way.
    sys.m[i] = {x * x, x * y, y * y, x, y};
    sys.r[i] = -1.0;
}

void conic_slope_row(ConicSystem &sys, int i, double x, double y, double s)
{
    // Derivative of the same equation along a direction of slope s; the constant drops out, so the
    // right side is 0. A vertical tangent has no finite s and cannot be given.
    sys.m[i] = {2.0 * x, y + s * x, 2.0 * s * y, 1.0, s};
    sys.r[i] = 0.0;
}

bool solve_conic_system(const ConicSystem &sys, ProfileConic &out)
{
    Eigen::Matrix<double, 5, 5> m;
    Eigen::Matrix<double, 5, 1> r;
    for (int i = 0; i < 5; i++) {
        for (int j = 0; j < 5; j++)
            m(i, j) = sys.m[i][j];
        r(i) = sys.r[i];
    }
    if (!m.allFinite() || !r.allFinite())
        return false;
    // Eigen's default threshold: a pivot counts above 5·ε times the largest one.
    Eigen::FullPivLU<Eigen::Matrix<double, 5, 5>> lu(m);
    // Coinciding points lose rank: crown rows with p1 equal to p2 put the edge and its mirror at
    // the same height, leaving at most four independent rows.
    if (lu.rank() != 5)
        return false;
    Eigen::Matrix<double, 5, 1> x = lu.solve(r);
    if (!x.allFinite())
        return false;
    // The negated comparison also rejects a NaN residual. On any failure out keeps its former
    // value.
    if (!((m * x - r).norm() <= 1e-6 * std::max(r.norm(), 1.0)))
        return false;
    out = {x(0), x(1), x(2), x(3), x(4)};
    return true;
}

double conic_slope(const ProfileConic &k, double x, double y)
{
    // The denominator is zero at a vertical tangent, so callers test the result with isfinite
    // before using it.
    return -(2.0 * k.a * x + k.b * y + k.d) / (k.b * x + 2.0 * k.c * y + k.e);
}

BodyConics fit_body_conics(const BodyProfile &p)
{
    BodyConics out;
    double hw = p[0] / 2.0, W = p[3] / 2.0, hr = p[6] / 2.0;
    double t = p[5] - p[1];
    // Heights t and rim radius mirrored about the widest point: with p[4] 250 and t 320, v is 180.
    double v = 2.0 * p[4] - t;
    double z = 2.0 * p[4] - p[7];

    ConicSystem sys;
    crown_rows(sys, hw, p[1], p[2], p[5]);
    if (!solve_conic_system(sys, out.crown))
        return out;
    // The crown has to be solved first, because its slope at the tread edge is imposed on the
    // shoulder so that the two join without a kink.
    double m = conic_slope(out.crown, hw, t);
    if (!std::isfinite(m))
        return out;
    side_rows(sys, W, p[4], hw, t, v, m);
    if (!solve_conic_system(sys, out.shoulder))
        return out;
    // The rim points are mirrored about p[4], as the shoulder's are, so both curves are vertical
    // where they meet at (W, p[4]).
    conic_point_row(sys, 0, W, p[4]);
    conic_point_row(sys, 1, hr, p[7]);
    conic_point_row(sys, 2, hr, z);
    conic_point_row(sys, 3, -W, p[4]);
    conic_point_row(sys, 4, -hr, p[7]);
    if (!solve_conic_system(sys, out.lower))
        return out;
    out.ok = true;
    return out;
}

ProfileEllipse conic_to_ellipse(const ProfileConic &k)
{
    ProfileEllipse out;
    double delta = 4.0 * k.a * k.c - k.b * k.b;
    // Only a positive discriminant means an ellipse; parabolas and hyperbolas are turned away.
    if (!std::isfinite(delta) || !(delta >= 1e-77))
        return out;
    // The centre is where both partial derivatives vanish. Moving the origin there leaves a·u² +
    // b·u·v + c·v² = rho.
    double cx = (k.b * k.e - 2.0 * k.c * k.d) / delta;
    double cy = (k.b * k.d - 2.0 * k.a * k.e) / delta;
    double rho = -(k.a * cx * cx + k.b * cx * cy + k.c * cy * cy + k.d * cx + k.e * cy + 1.0);
    // As written: a circle (a = c, b = 0) gives 0/0 here and fails below.
    double theta = 0.5 * std::atan(k.b / (k.a - k.c));
    double cs = std::cos(theta), sn = std::sin(theta);
    // Coefficients along the rotated axes, where the mixed term is gone; rho over each is a
    // squared semi-axis. For a = −1/9, c = −1/4 and b = d = e = 0, rho is −1 and the semi-axes are
    // 3 and 2.
    double a2 = k.a * cs * cs + k.b * sn * cs + k.c * sn * sn;
    double c2 = k.a * sn * sn - k.b * sn * cs + k.c * cs * cs;
    double q0 = rho / a2, q1 = rho / c2;
    if (!std::isfinite(q0) || !std::isfinite(q1) || !(q0 > 0.0) || !(q1 > 0.0))
        return out;
    double s0 = std::sqrt(q0), s1 = std::sqrt(q1);
    // The longer semi-axis is returned as a vector, the shorter as a length. When the second is
    // longer, its direction is theta turned by 90 degrees.
    if (s0 > s1) {
        out.ux = s0 * cs;
        out.uy = s0 * sn;
        out.minor = s1;
    } else {
        out.ux = -s1 * sn;
        out.uy = s1 * cs;
        out.minor = s0;
    }
    out.cx = cx;
    out.cy = cy;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(out.ux) || !std::isfinite(out.uy) ||
        !(out.minor > 0.0))
        return out;
    out.ok = true;
    return out;
}

bool tread_start_on_sidewall(const ProfileConic &k, double y0, double &x)
{
    // At height y0 the conic is a quadratic in x. A negative D means that this height misses the
    // curve, and x is then left untouched.
    double B = k.b * y0 + k.d;
    double D = B * B - 4.0 * k.a * (k.c * y0 * y0 + k.e * y0 + 1.0);
    if (!std::isfinite(D) || D < 0.0 || std::fabs(k.a) < 1e-77)
        return false;
    // For an ellipse with the origin outside it a is positive, so this is the larger root, on the
    // +x side.
    double r = (std::sqrt(D) - B) / (2.0 * k.a);
    if (!std::isfinite(r))
        return false;
    x = r;
    return true;
}

bool fit_squared_tread_conic(double x, double p1, double p2, double R, ProfileConic &out)
{
    ConicSystem sys;
    // Here x is already the half width, whereas fit_curved_tread_conics halves p0.
    crown_rows(sys, x, p1, p2, R);
    return solve_conic_system(sys, out);
}

CurvedTreadConics fit_curved_tread_conics(double p0, double p1, double p2, double R, double x, double y0)
{
    CurvedTreadConics out;
    double hw = p0 / 2.0, t = R - p1;
    ConicSystem sys;
    crown_rows(sys, hw, p1, p2, R);
    out.profile_ok = solve_conic_system(sys, out.profile);
    if (!out.profile_ok)
        return out;
    out.profile_ellipse = conic_to_ellipse(out.profile);
    double m = conic_slope(out.profile, hw, t);
    // The three flags record how far the fit got; side can be used only when side_ok is set, which
    // needs both earlier stages.
    out.slope_ok = out.profile_ellipse.ok && std::isfinite(m);
    if (!out.slope_ok)
        return out;
    side_rows(sys, x, y0, hw, t, 2.0 * y0 - t, m);
    out.side_ok = solve_conic_system(sys, out.side);
    return out;
}

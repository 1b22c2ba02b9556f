// Orientation: loop directions, flips, the manifold and solid tests and the solid's orientation.
#include <brepkit/brep.h>
#include <brepkit/nurbs_surface.h>
#include <brepkit/plane_surface.h>
#include <brepkit/xform.h>

#include "brep/brep_internal.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Gauss-Legendre nodes and weights on [-1, 1], 8 points.
constexpr double kGaussX[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290, -0.1834346424956498,
                               0.1834346424956498,  0.5255324099163290,  0.7966664774136267,  0.9602898564975363};
constexpr double kGaussW[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873, 0.3626837833783620,
                               0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};

// Span boundaries of a curve, each span cut in four so that long single spans integrate well;
// with `few`, only the spans of a curve of fewer than four are cut, into four.
std::vector<double> quadrature_breaks(const ON_Curve &c, bool few = false) {
    const int n = c.SpanCount();
    std::vector<double> k(static_cast<size_t>(std::max(n, 1)) + 1);
    if (n < 1 || !c.GetSpanVector(k.data())) {
        const ON_Interval d = c.Domain();
        k = {d[0], d[1]};
    }
    std::vector<double> out;
    for (size_t i = 0; i + 1 < k.size(); ++i) {
        if (!(k[i + 1] > k[i])) continue;
        const int parts = few && k.size() > 4 ? 1 : 4;
        for (int j = 0; j < parts; ++j) out.push_back(k[i] + (k[i + 1] - k[i]) * j / parts);
    }
    out.push_back(k.back());
    return out;
}

// Calls f(t, weight) at the Gauss points of each interval between consecutive breaks, by the
// rule of `count` points (nodes x, weights w; 8 points by default); false as soon as f returns
// false.
template <class F>
bool gauss_over(const std::vector<double> &breaks, F f, int count = 8, const double *x = kGaussX, const double *w = kGaussW) {
    for (size_t i = 0; i + 1 < breaks.size(); ++i) {
        const double h = 0.5 * (breaks[i + 1] - breaks[i]), m = 0.5 * (breaks[i + 1] + breaks[i]);
        for (int g = 0; g < count; ++g)
            if (!f(m + h * x[g], w[g] * h)) return false;
    }
    return true;
}

ON_3dPoint apply(const ON_Xform *x, const ON_3dPoint &p) { return x ? (*x) * p : p; }
ON_3dVector apply(const ON_Xform *x, const ON_3dVector &v) { return x ? (*x) * v : v; }

}  // namespace

namespace brep_detail {

double twice_signed_area(const std::vector<const ON_Curve *> &curves, const ON_Xform *xform, double *bbox_diag) {
    if (curves.empty()) return 0.0;
    const ON_3dPoint origin = apply(xform, curves.front()->PointAtStart());
    ON_BoundingBox box;
    double sum = 0.0;
    ON_3dVector prev_end(0.0, 0.0, 0.0);
    bool first = true;
    for (const ON_Curve *c : curves) {
        if (!c) return 0.0;
        const ON_3dVector s = apply(xform, c->PointAtStart()) - origin;
        if (!first) sum += prev_end.x * s.y - s.x * prev_end.y;  // straight gap from the previous end
        first = false;
        // Only the sign of the area is asked for: the spans of a curve of many are short enough
        // for the rule on each whole span.
        const bool ok = gauss_over(quadrature_breaks(*c, true), [&](double t, double w) {
            ON_3dPoint p;
            ON_3dVector d;
            if (!c->Ev1Der(t, p, d)) return false;
            p = apply(xform, p);
            d = apply(xform, d);
            box.Set(p, box.IsValid());
            const ON_3dVector q = p - origin;
            sum += w * (q.x * d.y - q.y * d.x);
            return true;
        });
        if (!ok) return 0.0;
        prev_end = apply(xform, c->PointAtEnd()) - origin;
    }
    if (bbox_diag) *bbox_diag = box.IsValid() ? box.Diagonal().Length() : 0.0;
    return sum;
}

int orientation_of_area(double twice_area, double diag) {
    if (!std::isfinite(twice_area) || !(diag > 0.0)) return 0;
    if (std::fabs(twice_area) <= 1e-12 * diag * diag) return 0;
    return twice_area > 0.0 ? 1 : -1;
}

double model_floor(const ON_Brep &brep) {
    double m = 0.0;
    for (const auto &v : brep.m_V)
        if (v.m_vertex_index >= 0 && v.point.IsValid())
            m = std::max({m, std::fabs(v.point.x), std::fabs(v.point.y), std::fabs(v.point.z)});
    return ON_ZERO_TOLERANCE * m;
}

}  // namespace brep_detail

int ON_ClosedCurveOrientation(const ON_Curve &curve, const ON_Xform *xform) {
    if (!curve.IsClosed()) return 0;
    double diag = 0.0;
    const double a = brep_detail::twice_signed_area({&curve}, xform, &diag);
    return brep_detail::orientation_of_area(a, diag);
}

int ON_Brep::LoopDirection(const ON_BrepLoop &loop) const {
    std::vector<const ON_Curve *> curves;
    for (int i = 0; i < loop.m_ti.Count(); ++i) {
        const ON_BrepTrim *t = Trim(loop.m_ti[i]);
        if (!t || !t->ProxyCurve()) return 0;
        curves.push_back(t);
    }
    if (curves.empty()) return 0;
    // An open chain has no direction.
    const ON_3dPoint start = curves.front()->PointAtStart(), end = curves.back()->PointAtEnd();
    double diag = 0.0;
    const double a = brep_detail::twice_signed_area(curves, nullptr, &diag);
    if (start.DistanceTo(end) > 1e-6 * std::max(diag, 1e-300)) return 0;
    return brep_detail::orientation_of_area(a, diag);
}

void ON_Brep::FlipFace(ON_BrepFace &face) {
    face.m_bRev = !face.m_bRev;
    Changed();
}

void ON_Brep::Flip() {
    for (auto &f : m_F)
        if (f.m_face_index >= 0) f.m_bRev = !f.m_bRev;
    Changed();
}

bool ON_Brep::FlipLoop(ON_BrepLoop &loop) {
    if (loop.m_brep != this) return false;
    for (int i = 0; i < loop.m_ti.Count(); ++i) {
        ON_BrepTrim *t = Trim(loop.m_ti[i]);
        if (!t || !t->Reverse()) return false;
    }
    loop.m_ti.Reverse();
    Changed();
    return true;
}

bool ON_Brep::IsManifold(bool *pbIsOriented, bool *pbHasBoundary) const {
    bool oriented = true, boundary = false, manifold = true;
    for (const auto &e : m_E) {
        if (e.m_edge_index < 0) continue;
        const int n = e.m_ti.Count();
        if (n == 1) boundary = true;
        if (n > 2) {
            manifold = false;
            oriented = false;
        }
        if (n != 2) continue;
        const ON_BrepTrim *t0 = Trim(e.m_ti[0]), *t1 = Trim(e.m_ti[1]);
        const ON_BrepFace *f0 = t0 ? t0->Face() : nullptr, *f1 = t1 ? t1->Face() : nullptr;
        if (!f0 || !f1) {
            manifold = false;
            continue;
        }
        const bool d0 = t0->m_bRev3d != f0->m_bRev, d1 = t1->m_bRev3d != f1->m_bRev;
        if (d0 == d1) oriented = false;
    }
    if (m_F.Count() == 0) manifold = false;
    if (pbIsOriented) *pbIsOriented = manifold && oriented;
    if (pbHasBoundary) *pbHasBoundary = boundary;
    return manifold;
}

bool ON_Brep::IsSolid() const {
    if (m_is_solid == 1 || m_is_solid == 2) return true;
    if (m_is_solid == 3) return false;
    bool oriented = false, boundary = true;
    return IsManifold(&oriented, &boundary) && oriented && !boundary;
}

namespace {

std::vector<double> surface_breaks(const ON_Surface &s, int dir, int parts) {
    const int n = s.SpanCount(dir);
    std::vector<double> k(static_cast<size_t>(std::max(n, 1)) + 1);
    if (n < 1 || !s.GetSpanVector(dir, k.data())) {
        const ON_Interval d = s.Domain(dir);
        k = {d[0], d[1]};
    }
    std::vector<double> out;
    for (size_t i = 0; i + 1 < k.size(); ++i)
        for (int j = 0; j < parts; ++j) out.push_back(k[i] + (k[i + 1] - k[i]) * j / parts);
    out.push_back(k.back());
    return out;
}

// Gauss-Legendre nodes and weights on [-1, 1] of 1 to 4 points.
constexpr double kGauss1X[1] = {0.0}, kGauss1W[1] = {2.0};
constexpr double kGauss2X[2] = {-0.5773502691896257, 0.5773502691896257}, kGauss2W[2] = {1.0, 1.0};
constexpr double kGauss3X[3] = {-0.7745966692414834, 0.0, 0.7745966692414834};
constexpr double kGauss3W[3] = {0.5555555555555556, 0.8888888888888888, 0.5555555555555556};
constexpr double kGauss4X[4] = {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563,
                                0.8611363115940526};
constexpr double kGauss4W[4] = {0.3478548451374538, 0.6521451548625461, 0.6521451548625461,
                                0.3478548451374538};
// The rule of n points, 1 to 4, at index n - 1.
constexpr const double *kGaussNX[4] = {kGauss1X, kGauss2X, kGauss3X, kGauss4X};
constexpr const double *kGaussNW[4] = {kGauss1W, kGauss2W, kGauss3W, kGauss4W};

// The degree of the surface in the parameter `dir` where, at every value of the other, it is a
// polynomial in that parameter (not rational, or rational with weights that do not change along
// it: a cylinder or a cone along its axis); -1 where it is not, or is not known to be.
int polynomial_degree(const ON_Surface &s, int dir) {
    if (ON_PlaneSurface::Cast(&s)) return 1;
    const ON_NurbsSurface *n = ON_NurbsSurface::Cast(&s);
    if (!n) return -1;
    if (n->IsRational())
        for (int i = 0; i < n->m_cv_count[0]; ++i)
            for (int j = 0; j < n->m_cv_count[1]; ++j)
                if (n->Weight(i, j) != n->Weight(dir == 0 ? 0 : i, dir == 0 ? j : 0)) return -1;
    return n->Degree(dir);
}

// How a face's flux is integrated in from a side of its surface's domain: along `dir`, over the
// breaks, by the Gauss rule of `count` points on each interval between them. Along a direction
// in which the integrand P·(Su × Sv) is a polynomial of each span (of degree 3p - 2 along u for
// a surface of degree p, 3q - 1 along v), the rule of fewest points that is exact for it on each
// whole span; elsewhere 8 points on each quarter of a span.
struct InnerRule {
    int dir = 0;
    std::vector<double> breaks;
    const double *x = kGaussX, *w = kGaussW;
    int count = 8;

    // `coarse` (1 to 4) takes the rule of that many points on each span, or each quarter of a
    // surface's single span, where the integrand is no polynomial of the span.
    explicit InnerRule(const ON_Surface &s, int coarse = 0) {
        int best = -1;
        for (int d = 0; d < 2; ++d) {
            const int p = polynomial_degree(s, d);
            if (p < 1) continue;
            // Points needed for the integrand's degree along d: n points are exact to 2n - 1.
            const int need = (3 * p - (d == 0 ? 2 : 1)) / 2 + 1;
            if (need <= 8 && (best < 0 || need < count)) best = d, count = need;
        }
        if (best < 0) {
            if (coarse > 0) {
                breaks = surface_breaks(s, 0, s.SpanCount(0) < 4 ? 4 : 1);
                count = coarse, x = kGaussNX[coarse - 1], w = kGaussNW[coarse - 1];
                return;
            }
            breaks = surface_breaks(s, 0, 4);
            return;
        }
        dir = best;
        breaks = surface_breaks(s, dir, 1);
        if (count <= 4)
            x = kGaussNX[count - 1], w = kGaussNW[count - 1];
        else
            count = 8;
    }

    // The integral of P·(Su × Sv) along dir from the domain's side to the coordinate of uv,
    // the other coordinate held.
    double integral(const ON_Surface &s, const ON_3dPoint &centre, const ON_3dPoint &uv) const {
        const double to = uv[dir], across = uv[1 - dir];
        double sum = 0.0;
        for (size_t i = 0; i + 1 < breaks.size() && breaks[i] < to; ++i) {
            const double lo = breaks[i],
                         hi = i + 2 < breaks.size() ? std::min(breaks[i + 1], to) : to;
            const double h = 0.5 * (hi - lo), m = 0.5 * (hi + lo);
            for (int g = 0; g < count; ++g) {
                const double t = m + h * x[g];
                ON_3dPoint p;
                ON_3dVector du, dv;
                if (dir == 0 ? s.Ev1Der(t, across, p, du, dv) : s.Ev1Der(across, t, p, du, dv))
                    sum += w[g] * h * ((p - centre) * ON_CrossProduct(du, dv));
            }
        }
        return sum;
    }
};


// Six times the volume a closed B-rep encloses: the flux of P - centre through its faces, each
// face's parameter region integrated by Green's theorem along its trims. `coarse` (0 for the
// full rules) takes that many Gauss points on each span of the trims and of the surfaces whose
// integrand is no polynomial. NaN where a face, loop or trim cannot be evaluated.
double enclosed_flux(const ON_Brep &brep, const ON_3dPoint &centre, int coarse) {
    const double nan = std::nan("");
    double flux = 0.0;
    for (const auto &f : brep.m_F) {
        if (f.m_face_index < 0) continue;
        const ON_Surface *s = f.SurfaceOf();
        if (!s) return nan;
        const InnerRule inner(*s, coarse);
        double face_flux = 0.0;
        for (int li = 0; li < f.m_li.Count(); ++li) {
            const ON_BrepLoop *loop = brep.Loop(f.m_li[li]);
            if (!loop) return nan;
            for (int k = 0; k < loop->m_ti.Count(); ++k) {
                const ON_BrepTrim *t = brep.Trim(loop->m_ti[k]);
                if (!t || !t->ProxyCurve()) return nan;
                const auto at = [&](double tp, double w) {
                    ON_3dPoint uv;
                    ON_3dVector d;
                    if (!t->Ev1Der(tp, uv, d)) return false;
                    // Green's theorem: the integral over the region is the loop integral of the
                    // inner integral along u times dv, or minus that along v times du.
                    const double along = inner.dir == 0 ? d.y : -d.x;
                    if (along != 0.0) face_flux += w * along * inner.integral(*s, centre, uv);
                    return true;
                };
                const bool ok = coarse > 0 ? gauss_over(quadrature_breaks(*t, true), at, coarse, kGaussNX[coarse - 1], kGaussNW[coarse - 1])
                                           : gauss_over(quadrature_breaks(*t), at);
                if (!ok) return nan;
            }
        }
        flux += f.m_bRev ? -face_flux : face_flux;
    }
    return flux;
}

}  // namespace

int ON_Brep::SolidOrientation() const {
    if (m_is_solid == 1) return 1;
    if (m_is_solid == 2) return -1;
    if (m_is_solid == 3 || !IsSolid()) return 0;
    const ON_BoundingBox box = BoundingBox();
    if (!box.IsValid()) return 0;
    const ON_3dPoint centre = box.Center();
    const double diag = box.Diagonal().Length(), cube = diag * diag * diag;
    // Only the sign of the volume is wanted: two coarse rules that agree closely on a volume well
    // clear of zero settle it at a fraction of the full rules' cost (trims of intersection
    // curves have hundreds of spans); anything less clear is integrated in full.
    double flux = enclosed_flux(*this, centre, 3);
    if (std::isfinite(flux)) {
        const double finer = enclosed_flux(*this, centre, 4);
        flux = std::isfinite(finer) && std::fabs(finer - flux) <= 1e-2 * std::fabs(finer) && std::fabs(finer) > 1e-9 * cube
                   ? finer
                   : enclosed_flux(*this, centre, 0);
    } else {
        flux = enclosed_flux(*this, centre, 0);
    }
    if (!std::isfinite(flux) || std::fabs(flux) <= 1e-12 * cube) return 0;
    // Kept until the B-rep changes: every edit through its members clears it.
    m_is_solid = flux > 0.0 ? 1 : 2;
    return flux > 0.0 ? 1 : -1;
}

void ON_Brep::SetSolidOrientationForExperts(int solid_orientation) {
    switch (solid_orientation) {
        case 1: m_is_solid = 1; break;
        case -1: m_is_solid = 2; break;
        case 0: m_is_solid = 3; break;
        default: m_is_solid = 0; break;
    }
}

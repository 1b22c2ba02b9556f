// Bézier surfaces: storage, evaluation through the Bernstein basis of clamped knots (no binomial
// coefficients, so any order evaluates without overflow) and the NURBS form.
#include <brepkit/nurbs_surface.h>
#include <brepkit/text_log.h>
#include <brepkit/xform.h>

#include "curve/curve_math.h"
#include "surface/surface_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Holds a grid of control points in one owned heap block and evaluates it as a polynomial or
// rational surface over the unit square. Create sizes the block and sets the strides that CV later
// turns into addresses, so the accessors, evaluation, boxes, transforms and conversion all depend
// on it having succeeded. Until then, and after Destroy, the block is null, and the methods that
// need points report failure. A rational point carries its weight in the slot after its
// coordinates, and MakeRational adds that slot by rebuilding the block.
ON_BezierSurface::ON_BezierSurface() = default;
ON_BezierSurface::ON_BezierSurface(int dim, bool rat, int order0, int order1) { Create(dim, rat, order0, order1); }
ON_BezierSurface::ON_BezierSurface(const ON_BezierSurface &o) { *this = o; }
ON_BezierSurface::~ON_BezierSurface() { Destroy(); }

ON_BezierSurface &ON_BezierSurface::operator=(const ON_BezierSurface &o) {
    if (this == &o) return *this;
    if (!o.m_cv) {
        Destroy();
        return *this;
    }
    // Create packs the points tightly whatever strides the source uses, so they are copied one at
    // a time through CV rather than as one block.
    Create(o.m_dim, o.m_is_rat != 0, o.m_order[0], o.m_order[1]);
    for (int i = 0; i < m_order[0]; ++i)
        for (int j = 0; j < m_order[1]; ++j)
            std::memcpy(CV(i, j), o.CV(i, j), sizeof(double) * static_cast<size_t>(CVSize()));
    return *this;
}

void ON_BezierSurface::Destroy() {
    delete[] m_cv;
    m_cv = nullptr;
    m_dim = m_is_rat = m_cv_capacity = 0;
    m_order[0] = m_order[1] = m_cv_stride[0] = m_cv_stride[1] = 0;
}

// The old contents are released before the arguments are checked, so a refused call leaves the
// surface empty, not unchanged.
bool ON_BezierSurface::Create(int dim, bool rat, int order0, int order1) {
    Destroy();
    if (dim < 1 || order0 < 1 || order1 < 1) return false;
    m_dim = dim;
    m_is_rat = rat ? 1 : 0;
    m_order[0] = order0;
    m_order[1] = order1;
    // CVSize depends on the dimension and the rational flag, so both are set first. With dim 3,
    // rational, orders 4 and 3, a point takes 4 doubles, the strides are 12 and 4, and the
    // capacity is 48.
    m_cv_stride[1] = CVSize();
    m_cv_stride[0] = CVSize() * order1;
    m_cv_capacity = CVSize() * order0 * order1;
    m_cv = new double[static_cast<size_t>(m_cv_capacity)]();
    // The block starts zeroed, and a zero weight is invalid, so each weight starts at 1.
    if (rat)
        for (int i = 0; i < order0; ++i)
            for (int j = 0; j < order1; ++j) CV(i, j)[dim] = 1.0;
    return true;
}

bool ON_BezierSurface::IsValid() const {
    if (!m_cv || m_dim < 1 || m_order[0] < 1 || m_order[1] < 1) return false;
    for (int i = 0; i < m_order[0]; ++i)
        for (int j = 0; j < m_order[1]; ++j) {
            const double *cv = CV(i, j);
            for (int d = 0; d < CVSize(); ++d)
                if (!ON_IsValid(cv[d])) return false;
            // Only a zero weight is refused here; negative ones pass.
            if (m_is_rat && cv[m_dim] == 0.0) return false;
        }
    return true;
}

void ON_BezierSurface::Dump(ON_TextLog &log) const {
    log.Print("ON_BezierSurface dim = %d is_rat = %d order = %d X %d\n", m_dim, m_is_rat, m_order[0], m_order[1]);
    log.PushIndent();
    for (int i = 0; i < m_order[0]; ++i)
        for (int j = 0; j < m_order[1]; ++j) {
            ON_4dPoint p;
            GetCV(i, j, p);
            if (m_is_rat)
                log.Print("CV[%2d][%2d] (%.17g, %.17g, %.17g, %.17g)\n", i, j, p.x, p.y, p.z, p.w);
            else
                log.Print("CV[%2d][%2d] (%.17g, %.17g, %.17g)\n", i, j, p.x, p.y, p.z);
        }
    log.PopIndent();
}

ON_Interval ON_BezierSurface::Domain(int dir) const {
    return dir == 0 || dir == 1 ? ON_Interval(0.0, 1.0) : ON_Interval();
}

double *ON_BezierSurface::CV(int i, int j) {
    if (!m_cv || i < 0 || j < 0 || i >= m_order[0] || j >= m_order[1]) return nullptr;
    // With strides 12 and 4, point (2, 1) starts at double 2·12 + 1·4 = 28.
    return m_cv + i * m_cv_stride[0] + j * m_cv_stride[1];
}
const double *ON_BezierSurface::CV(int i, int j) const { return const_cast<ON_BezierSurface *>(this)->CV(i, j); }

bool ON_BezierSurface::GetCV(int i, int j, ON_4dPoint &p) const {
    const double *cv = CV(i, j);
    if (!cv) return false;
    bk_cv_get_homogeneous(cv, m_dim, m_is_rat != 0, p);
    return true;
}

bool ON_BezierSurface::GetCV(int i, int j, ON_3dPoint &p) const {
    const double *cv = CV(i, j);
    return cv && bk_cv_get_point(cv, m_dim, m_is_rat != 0, p);
}

bool ON_BezierSurface::SetCV(int i, int j, const ON_3dPoint &p) {
    double *cv = CV(i, j);
    if (!cv) return false;
    bk_cv_set_point(cv, m_dim, m_is_rat != 0, p);
    return true;
}

bool ON_BezierSurface::SetCV(int i, int j, const ON_4dPoint &p) {
    double *cv = CV(i, j);
    return cv && bk_cv_set_homogeneous(cv, m_dim, m_is_rat != 0, p);
}

double ON_BezierSurface::Weight(int i, int j) const {
    const double *cv = CV(i, j);
    // A point out of range also answers 1, so the result does not tell whether the point exists.
    return cv && m_is_rat ? cv[m_dim] : 1.0;
}

bool ON_BezierSurface::SetWeight(int i, int j, double w) {
    if (!CV(i, j) || w == 0.0 || !ON_IsValid(w)) return false;
    if (!m_is_rat) {
        // A weight of 1 is already implied without a weight slot, so the surface stays
        // non-rational.
        if (w == 1.0) return true;
        MakeRational();
    }
    // MakeRational replaces the block, so the address is fetched again here; pointers taken from
    // CV earlier no longer hold. The stored coordinates are left as they are.
    CV(i, j)[m_dim] = w;
    return true;
}

bool ON_BezierSurface::MakeRational() {
    if (!m_cv) return false;
    if (m_is_rat) return true;
    ON_BezierSurface r(m_dim, true, m_order[0], m_order[1]);
    // Only the coordinates are copied, which keeps the weights of 1 that Create wrote into r.
    for (int i = 0; i < m_order[0]; ++i)
        for (int j = 0; j < m_order[1]; ++j) std::memcpy(r.CV(i, j), CV(i, j), sizeof(double) * m_dim);
    *this = r;
    return true;
}

namespace {

// Bernstein values and derivatives of the given order at t (order 1: the constant 1).
void bernstein(int order, double t, int der_count, double *out) {
    // Order 1 would give an empty knot vector, so its constant basis is written directly.
    if (order == 1) {
        out[0] = 1.0;
        for (int k = 1; k <= der_count; ++k) out[k] = 0.0;
        return;
    }
    std::vector<double> knots(static_cast<size_t>(2 * (order - 1)));
    // Order 4 gives the six knots 0, 0, 0, 1, 1, 1, a single span over the unit interval.
    for (int i = 0; i < 2 * (order - 1); ++i) knots[static_cast<size_t>(i)] = i < order - 1 ? 0.0 : 1.0;
    bk_basis_derivatives(order, knots.data(), t, der_count, out);
}

} // namespace

bool ON_BezierSurface::Evaluate(double s, double t, int der_count, int v_stride, double *value) const {
    if (!m_cv || !value || der_count < 0 || v_stride < m_dim || !std::isfinite(s) || !std::isfinite(t)) return false;
    // Each direction needs order · (der_count + 1) doubles: the basis values and then each
    // derivative. Parameters outside 0 to 1 are not refused.
    std::vector<double> bu(static_cast<size_t>(m_order[0] * (der_count + 1)));
    std::vector<double> bv(static_cast<size_t>(m_order[1] * (der_count + 1)));
    bernstein(m_order[0], s, der_count, bu.data());
    bernstein(m_order[1], t, der_count, bv.data());
    return bk_surface_combine(m_dim, m_is_rat != 0, m_order[0], m_order[1], bu.data(), bv.data(), der_count, m_cv,
                              m_cv_stride[0], m_cv_stride[1], v_stride, value);
}

ON_3dPoint ON_BezierSurface::PointAt(double s, double t) const {
    double p[3] = {0.0, 0.0, 0.0};
    // Evaluate writes m_dim coordinates, so more than three would overrun p; with fewer, the
    // remaining ones stay 0.
    if (m_dim > 3 || !Evaluate(s, t, 0, 3, p)) return ON_3dPoint::UnsetPoint;
    return ON_3dPoint(p[0], p[1], p[2]);
}

// The box encloses the control points, which bounds the surface over its domain when all weights
// are positive. On failure bbox is left untouched.
bool ON_BezierSurface::GetBoundingBox(ON_BoundingBox &bbox, bool grow) const {
    if (!m_cv) return false;
    ON_BoundingBox box;
    for (int i = 0; i < m_order[0]; ++i)
        for (int j = 0; j < m_order[1]; ++j) {
            ON_3dPoint p;
            if (!GetCV(i, j, p)) return false;
            // Point (0, 0) starts the box and every later one grows it.
            box.Set(p, i + j > 0);
        }
    if (grow && bbox.IsValid()) bbox.Union(box);
    else bbox = box;
    return true;
}

ON_BoundingBox ON_BezierSurface::BoundingBox() const {
    ON_BoundingBox b;
    GetBoundingBox(b);
    return b;
}

bool ON_BezierSurface::Transform(const ON_Xform &xform) {
    if (!m_cv || m_dim != 3) return false;
    // A projective map gives points differing weights, so the weight slot must exist before the
    // points are transformed.
    if (!bk_xform_is_affine(xform) && !m_is_rat) MakeRational();
    for (int i = 0; i < m_order[0]; ++i)
        for (int j = 0; j < m_order[1]; ++j) {
            bk_cv_transform(CV(i, j), m_dim, m_is_rat != 0, xform);
        }
    return true;
}

int ON_BezierSurface::GetNurbForm(ON_NurbsSurface &n) const {
    if (!IsValid()) return 0;
    // An order-1 direction is raised to order 2 by repeating its row, so that the form is valid.
    const int k0 = std::max(2, m_order[0]), k1 = std::max(2, m_order[1]);
    if (!n.Create(m_dim, m_is_rat != 0, k0, k1, k0, k1)) return 0;
    for (int dir = 0; dir < 2; ++dir) {
        const int k = dir == 0 ? k0 : k1;
        // These are the knots the Bernstein basis uses for order k, so the form keeps the
        // surface's parametrization and the result is 1.
        for (int i = 0; i < n.KnotCount(dir); ++i) n.m_knot[dir][i] = i < k - 1 ? 0.0 : 1.0;
    }
    for (int i = 0; i < k0; ++i)
        for (int j = 0; j < k1; ++j)
            std::memcpy(n.CV(i, j), CV(std::min(i, m_order[0] - 1), std::min(j, m_order[1] - 1)),
                        sizeof(double) * static_cast<size_t>(CVSize()));
    return 1;
}
